// Text for a stdio file gathered in a large block and written a block at a
// time; numbers are formatted with std::to_chars. Floats take the shortest
// form that reads back as the same float.
//
//   kymo::cli::BlockWriter w(file);
//   w.put_int(3); w.put('\t'); w.put_float(0.05f); w.put('\n');
//   if (!w.flush()) ...;                    // also reports an earlier failed write
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace kymo::cli {

class BlockWriter {
 public:
  explicit BlockWriter(std::FILE* file, std::size_t blockBytes = std::size_t(1) << 20)
      : file_(file), block_(blockBytes < kRoom * 2 ? kRoom * 2 : blockBytes) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void put(char c) {
    make_room();
    block_[used_++] = c;
  }
  void put(std::string_view text) {
    for (char c : text) put(c);
  }
  // A text of at most 16 characters; its first 16 bytes must be readable.
  void put_short(const char* text, std::size_t length) {
    make_room();
    std::memcpy(at(), text, 16);
    used_ += length;
  }
  void put_int(long long v) {
    make_room();
    used_ = std::size_t(std::to_chars(at(), end(), v).ptr - block_.data());
  }
  void put_float(float v) {
    make_room();
    used_ = std::size_t(std::to_chars(at(), end(), v).ptr - block_.data());
  }
  // Writes what is gathered; false when this or any earlier write failed.
  bool flush();
  bool ok() const { return ok_; }

 private:
  // More than the longest number (a float's shortest form has at most 15
  // characters, a long long 20).
  static constexpr std::size_t kRoom = 64;
  char* at() { return block_.data() + used_; }
  char* end() { return block_.data() + block_.size(); }
  void make_room() {
    if (block_.size() - used_ < kRoom) flush();
  }

  std::FILE* file_;
  std::vector<char> block_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

// The shortest texts of floats seen recently, so that the few thousand
// distinct values of a recording's samples are each formatted once: a table
// indexed by a hash of the float's bits, a new value replacing an old one.
class FloatTextCache {
 public:
  FloatTextCache() : table_(kEntries) {}
  void put(BlockWriter& out, float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    Entry& e = table_[(bits * 0x9E3779B1u) >> (32 - kIndexBits)];
    if (e.length == 0 || e.bits != bits) {
      e.bits = bits;
      e.length = std::uint8_t(std::to_chars(e.text, e.text + sizeof e.text, v).ptr - e.text);
    }
    out.put_short(e.text, e.length);
  }

 private:
  static constexpr int kIndexBits = 16;
  static constexpr std::size_t kEntries = std::size_t(1) << kIndexBits;
  struct Entry {
    std::uint32_t bits = 0;
    std::uint8_t length = 0;  // 0: empty
    char text[16] = {};       // a float's shortest form has at most 15 characters
  };
  std::vector<Entry> table_;
};

}  // namespace kymo::cli
