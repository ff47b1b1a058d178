/*
 * Reads the synch array and the tags of a recording into vectors, in file order. Both readers cut
 * the entry count claimed by the header down to what the file can hold, read the section in one
 * piece and copy fields out of each entry at fixed offsets. A section that is absent or out of
 * range gives an empty vector, not an error, so callers must cope with fewer entries than the
 * header claims.
 */
#include "recording/abf_sections.h"

#include <algorithm>
#include <cstring>

namespace kymo {
namespace {

// How many `entrySize`-byte entries from block `block` fit in the file, of the
// `claimed` ones. A section inside the header is no section.
std::uint64_t entries_in_file(const AbfHeader& h, std::int32_t block, std::int32_t claimed,
                              std::uint32_t entrySize, std::uint64_t fileSize) {
  if (block <= 0 || claimed <= 0) return 0;
  // Widened before the multiplication, which could overflow 32 bits for a large block number.
  const std::uint64_t offset = std::uint64_t(block) * kAbfBlockSize;
  if (offset < h.headerSize || offset >= fileSize) return 0;
  // The check above keeps the subtraction from wrapping. A partial last entry is dropped: 100
  // bytes left at 16 bytes each allow 6 entries.
  return std::min<std::uint64_t>(std::uint64_t(claimed), (fileSize - offset) / entrySize);
}

}  // namespace

std::vector<AbfSynchEntry> read_abf_synch(const AbfHeader& h, AbfFile& file,
                                          std::uint64_t limit) {
  std::vector<AbfSynchEntry> out;
  // Stride between entries. The lower bound keeps the fixed field offsets inside each entry and
  // the divisor above zero.
  const std::uint32_t size = std::max(h.synchEntryBytes, kAbfSynchEntrySize);
  const std::uint64_t n =
      std::min(limit, entries_in_file(h, h.synchArrayBlock, h.synchArraySize, size, file.size()));
  if (n == 0) return out;
  std::vector<unsigned char> bytes(n * size);
  const std::size_t got =
      file.read_at(std::uint64_t(h.synchArrayBlock) * kAbfBlockSize, bytes.data(), bytes.size());
  // A short read keeps just the entries that arrived complete.
  const std::size_t whole = got / size;
  out.resize(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    std::memcpy(&out[i].start, &bytes[i * size + kAbfSynchStartOffset], 4);
    std::memcpy(&out[i].length, &bytes[i * size + kAbfSynchLengthOffset], 4);
  }
  return out;
}

std::vector<AbfTag> read_abf_tags(const AbfHeader& h, AbfFile& file) {
  std::vector<AbfTag> out;
  const std::uint32_t size = std::max(h.tagEntryBytes, kAbfTagSize);
  const std::uint64_t n = entries_in_file(h, h.tagSectionBlock, h.numTagEntries, size, file.size());
  if (n == 0) return out;
  std::vector<unsigned char> bytes(n * size);
  const std::size_t got =
      file.read_at(std::uint64_t(h.tagSectionBlock) * kAbfBlockSize, bytes.data(), bytes.size());
  const std::size_t whole = got / size;
  out.resize(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    const unsigned char* t = &bytes[i * size];
    // Copied bytewise, as a stride taken from the header need not leave the fields aligned.
    std::memcpy(&out[i].time, t + kAbfTagTimeOffset, 4);
    const char* c = reinterpret_cast<const char*>(t + kAbfTagCommentOffset);
    // Not terminated when the comment fills all 56 characters.
    out[i].comment.assign(c, std::find(c, c + kAbfTagCommentSize, '\0'));
    // Acquisition programs pad comments with blanks as well as zeros.
    while (!out[i].comment.empty() && out[i].comment.back() == ' ') out[i].comment.pop_back();
    std::memcpy(&out[i].type, t + kAbfTagTypeOffset, 2);
    std::memcpy(&out[i].voice, t + kAbfTagVoiceOffset, 2);
  }
  return out;
}

}  // namespace kymo
