// A recording file held whole in memory while it is written or appended to:
// values read and written at byte offsets (little-endian, as the files and
// this machine are), and offsets rounded up to whole 512-byte blocks.
//
//   std::string image(kymo::round_up_block(size), '\0');
//   kymo::put_at<std::int32_t>(image, 4, 2);
//   auto n = kymo::get_at<std::int32_t>(image, 4);
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "recording/abf_layout.h"

namespace kymo {

inline std::uint64_t round_up_block(std::uint64_t n) {
  return (n + kAbfBlockSize - 1) / kAbfBlockSize * kAbfBlockSize;
}

template <typename T>
T get_at(const std::string& image, std::uint64_t offset) {
  T v;
  std::memcpy(&v, image.data() + offset, sizeof(T));
  return v;
}

template <typename T>
void put_at(std::string& image, std::uint64_t offset, T value) {
  std::memcpy(image.data() + offset, &value, sizeof(T));
}

// A tag's comment at tag entry `tag`: recorders fill the 56 characters with
// blanks behind the text (readers show a NUL as a character of its own).
inline void put_tag_comment(std::string& image, std::uint64_t tag, std::string_view comment) {
  const std::size_t n = comment.size() < kAbfTagCommentSize ? comment.size() : kAbfTagCommentSize;
  std::memset(image.data() + tag + kAbfTagCommentOffset, ' ', kAbfTagCommentSize);
  std::memcpy(image.data() + tag + kAbfTagCommentOffset, comment.data(), n);
}

}  // namespace kymo
