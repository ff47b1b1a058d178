// HP-GL pictures read back through hp2xx, for the tests of kymo's and the
// desktop's plot files: the black-and-white bitmap hp2xx writes and the long
// horizontal lines in it (the time axis, flat traces).
//
//   // hp2xx -q -m pbm -f out.pbm in.plt
//   kymo::testing_hpgl::Bitmap b;
//   ASSERT_TRUE(kymo::testing_hpgl::read_pbm(pbmText, b));
//   auto lines = kymo::testing_hpgl::long_lines(b, b.width / 2);   // top to bottom
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace kymo::testing_hpgl {

// A black-and-white bitmap (PBM, binary P4) as hp2xx writes it.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<std::vector<bool>> ink;  // [row][column]
};

inline bool read_pbm(const std::string& data, Bitmap& b) {
  std::istringstream in(data);
  std::string magic;
  in >> magic >> b.width >> b.height;
  if (magic != "P4" || b.width <= 0 || b.height <= 0) return false;
  in.get();  // the single white-space byte before the pixels
  const int rowBytes = (b.width + 7) / 8;
  b.ink.assign(std::size_t(b.height), std::vector<bool>(std::size_t(b.width)));
  std::vector<char> row(std::size_t(rowBytes), 0);
  for (int y = 0; y < b.height; ++y) {
    if (!in.read(row.data(), rowBytes)) return false;
    for (int x = 0; x < b.width; ++x)
      b.ink[std::size_t(y)][std::size_t(x)] =
          (static_cast<unsigned char>(row[std::size_t(x / 8)]) >> (7 - x % 8) & 1) != 0;
  }
  return true;
}

// The long horizontal lines of a bitmap: for each group of neighbouring rows
// whose longest run of ink is at least `minLength`, that run's ends.
struct Line {
  int row = 0, first = 0, last = 0;
};
inline std::vector<Line> long_lines(const Bitmap& b, int minLength) {
  std::vector<Line> lines;
  int lastRow = -10;
  for (int y = 0; y < b.height; ++y) {
    Line best{y, 0, -1};
    for (int x = 0; x < b.width;) {
      if (!b.ink[std::size_t(y)][std::size_t(x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < b.width && b.ink[std::size_t(y)][std::size_t(end + 1)]) ++end;
      if (end - x > best.last - best.first) best = {y, x, end};
      x = end + 1;
    }
    if (best.last - best.first + 1 < minLength) continue;
    if (y == lastRow + 1 && !lines.empty()) {
      Line& l = lines.back();  // the same line, drawn thicker than a pixel
      l.first = std::min(l.first, best.first);
      l.last = std::max(l.last, best.last);
    } else {
      lines.push_back(best);
    }
    lastRow = y;
  }
  return lines;
}

}  // namespace kymo::testing_hpgl
