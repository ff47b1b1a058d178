// The in-order digest of a recording (see input_digest.h).
#include "recording/input_digest.h"

#include <algorithm>
#include <vector>

namespace kymo {

bool InputDigest::hash_up_to(AbfFile& file, std::uint64_t end) {
  // Gaps are small (a header, a section, a sweep left out) but may be a whole
  // file: read in pieces that stay in the cache while they are hashed.
  constexpr std::size_t kPiece = 256 * 1024;
  std::vector<unsigned char> piece;
  while (!failed_ && next_ < end) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - next_, kPiece));
    if (piece.size() < n) piece.resize(n);
    if (file.read_at(next_, piece.data(), n) != n) {
      failed_ = true;
      break;
    }
    hash_.update(piece.data(), n);
    next_ += n;
  }
  return !failed_;
}

void InputDigest::saw(AbfFile& file, std::uint64_t offset, const unsigned char* bytes,
                      std::size_t size) {
  // A file read whole at its open is hashed from that image at the end.
  if (failed_ || size == 0 || file.image() != nullptr) return;
  const std::uint64_t end = offset + size;
  if (end <= next_) return;  // hashed already
  if (offset > next_ && !hash_up_to(file, offset)) return;
  const std::uint64_t skip = next_ - offset;  // the front of it was hashed already
  hash_.update(bytes + skip, static_cast<std::size_t>(size - skip));
  next_ = end;
}

void InputDigest::saw_sweep(RecordingInfo& info, const SweepData& data, std::int32_t sweep) {
  if (info.channelCount <= 0) return;
  const std::size_t perSample = std::size_t(info.channelCount) * info.elementBytes;
  // The samples a whole read of the sweep fills (as begin_sweep_read counts them).
  const std::size_t samples =
      std::min<std::size_t>(sweep_extent(info, sweep).samples, info.samplesPerChannel);
  const std::size_t size = samples * perSample;
  if (size > data.readBuffer.size()) return;
  const std::uint64_t at =
      std::uint64_t(info.dataOffset) + sweep_extent(info, sweep).first * info.elementBytes;
  saw(info.file, at, data.readBuffer.data(), size);
}

InputStamp InputDigest::finish(AbfFile& file) {
  InputStamp s;
  s.size = start_.size;
  s.modifiedSeconds = start_.modifiedNs >= 0 ? start_.modifiedNs / 1000000000
                                             : -((-start_.modifiedNs + 999999999) / 1000000000);
  if (file.is_open() && file.image() != nullptr && file.stamp() == start_ && next_ == 0) {
    // The image is the file as stamped (the open read it again when it
    // changed meanwhile), and the bytes analysed are those: a write since
    // changes neither.
    hash_.update(file.image(), static_cast<std::size_t>(start_.size));
    s.sha256 = hash_.hex();
  } else if (!file.is_open() || !(file.stamp() == start_) || !hash_up_to(file, start_.size)) {
    s.problem = "could not be read whole";
  } else if (!file.unchanged()) {
    s.problem = "changed while it was read; no digest names the bytes analysed";
  } else {
    s.sha256 = hash_.hex();
  }
  failed_ = true;  // spent
  return s;
}

}  // namespace kymo
