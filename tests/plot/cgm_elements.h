// A small reader of the CGM binary encoding for tests, written from the
// standard independently of the writer: element headers (short and long
// form, partitions joined) and their parameter bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kymo::testing_cgm {

struct Element {
  int cls = 0;
  int id = 0;
  std::vector<std::uint8_t> params;  // all partitions joined
  std::size_t headerLength = 0;      // as written in the (first) header
  int headerWord = 0;
  int word(std::size_t i) const {
    return static_cast<std::int16_t>(params.at(2 * i) << 8 | params.at(2 * i + 1));
  }
};

// Reads elements until the data ends; fails the test on a malformed list.
inline std::vector<Element> parse(const std::string& data) {
  std::vector<Element> out;
  std::size_t pos = 0;
  const auto u16 = [&](std::size_t at) {
    return static_cast<int>(static_cast<std::uint8_t>(data.at(at)) << 8 |
                            static_cast<std::uint8_t>(data.at(at + 1)));
  };
  while (pos < data.size()) {
    Element e;
    e.headerWord = u16(pos);
    pos += 2;
    e.cls = e.headerWord >> 12;
    e.id = (e.headerWord >> 5) & 0x7F;
    std::size_t length = e.headerWord & 31;
    bool more = false;
    if (length == 31) {
      const int w = u16(pos);
      pos += 2;
      more = (w & 0x8000) != 0;
      length = w & 0x7FFF;
    }
    e.headerLength = length;
    for (;;) {
      if (pos + length > data.size()) {
        ADD_FAILURE() << "element runs past the end";
        return out;
      }
      e.params.insert(e.params.end(), data.begin() + static_cast<long>(pos),
                      data.begin() + static_cast<long>(pos + length));
      pos += length + (length % 2);  // odd lists are padded to a word
      if (!more) break;
      const int w = u16(pos);
      pos += 2;
      more = (w & 0x8000) != 0;
      length = w & 0x7FFF;
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kymo::testing_cgm
