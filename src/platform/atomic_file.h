// Whole-file reading with a size limit, and whole-file writing that never
// leaves a half-written file behind: the new content goes to a temporary file
// in the same directory, is flushed to the disk, and is then renamed over the
// old file in one step. A failed write leaves the old file as it was. The
// writing goes through OutputFile (output_file.h), with its refusals.
//
//   std::string text;
//   if (kymo::read_whole_file("KYMTR.ini", 1 << 20, text) == kymo::FileReadStatus::Ok) ...
//   if (!kymo::write_file_atomically("KYMTR.ini", text)) report(...);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/output_file.h"

namespace kymo {

enum class FileReadStatus {
  Ok,
  Missing,     // no such file
  NotAFile,    // a directory, device, pipe ...
  Unreadable,  // exists but cannot be opened or read (permissions, I/O error)
  TooLarge,    // longer than the caller's limit; nothing is read
  NotText,     // holds bytes no text file holds (a recording, an image); left alone
};

// Reads the whole regular file at `path` into `out` when it holds at most
// `max_bytes` bytes. `out` is cleared on every failure.
FileReadStatus read_whole_file(const std::string& path, std::size_t max_bytes, std::string& out);

// Replaces (or creates) `path` with `content`. A symbolic link we trust is
// followed so the link stays a link; an existing file keeps its owner, group
// and permission bits; a device or pipe is written in place. A recording, a
// read-only file or another user's link is refused. On failure returns
// false, leaves `path` untouched and, when `error` is given, puts a short
// reason there.
bool write_file_atomically(const std::string& path, std::string_view content,
                           std::string* error = nullptr);
// The same with other rules (kymo synth may replace a recording).
bool write_file_atomically(const std::string& path, std::string_view content, const OutputRules& rules,
                           std::string* error = nullptr);

}  // namespace kymo
