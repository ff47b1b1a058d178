// Copying the first bytes of one open file into another at the speed of the
// file system: a shared copy of the blocks where it can make one (FICLONE,
// then copy_file_range, which also lets NFS and others copy on the server),
// else large blocks through a small buffer. Memory stays a few MiB whatever
// the size.
//
//   if (!kymo::copy_file_prefix(in, out, bytes, &why)) fail(why);
#pragma once

#include <cstdint>
#include <string>

namespace kymo {

// Makes `out` (empty, open for writing) hold the first `bytes` bytes of
// `in`; afterwards `out` is exactly `bytes` long. False with a reason.
bool copy_file_prefix(int in, int out, std::uint64_t bytes, std::string* error);

}  // namespace kymo
