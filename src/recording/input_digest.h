// The SHA-256 of a recording taken from the reads a run makes anyway, so
// that a sidecar's digest costs no second read of the file. The sweeps come
// front to back: each one's bytes are hashed where they lie in the read
// buffer, and what the run does not read (the header, the sections, sweeps
// left out) is read here in file order, so that the digest is that of the
// whole file, byte for byte the one sha256sum gives.
//
//   kymo::InputDigest digest(info.file);
//   for each sweep k read into data:  digest.saw_sweep(info, data, k);
//   kymo::InputStamp d = digest.finish(info.file);  // before the file closes
//
// A read behind what is hashed already (a sweep read twice, a list out of
// order) changes nothing, and one ahead reads the bytes between first: the
// digest is right for any order, and costs a separate pass at worst. A file
// read whole at its open (AbfFile::image) is hashed from that image once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sha256.h"
#include "recording/abf_file.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

// A recording as a sidecar names it: what it was when it was read.
struct InputStamp {
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;  // since the epoch
  std::string sha256;                // 64 lowercase hex digits; empty with a problem
  std::string problem;               // why there is no digest
};

class InputDigest {
 public:
  // Starts on `file`, which is open.
  explicit InputDigest(const AbfFile& file) : start_(file.stamp()) {}

  // `size` bytes at `offset` of `file`, as a read returned them.
  void saw(AbfFile& file, std::uint64_t offset, const unsigned char* bytes, std::size_t size);

  // Sweep `sweep` as it lies in data.readBuffer after a whole read of it.
  void saw_sweep(RecordingInfo& info, const SweepData& data, std::int32_t sweep);

  // The rest of the file hashed and the digest. None, and the problem said,
  // when the file changed since the start (a write) or could not be read:
  // what was hashed would then name no file that existed. A file read whole
  // at its open gets the digest of that image, the bytes the run analysed.
  InputStamp finish(AbfFile& file);

 private:
  // Reads and hashes the file up to `end`; false when a read fails.
  bool hash_up_to(AbfFile& file, std::uint64_t end);

  FileStamp start_;
  Sha256 hash_;
  std::uint64_t next_ = 0;  // the bytes before it are hashed
  bool failed_ = false;
};

}  // namespace kymo
