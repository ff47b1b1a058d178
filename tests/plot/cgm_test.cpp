// The CGM mirror: element headers, parameters and the incremental polyline,
// read back with a small parser of the binary encoding (cgm_elements.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cgm_elements.h"
#include "plot/cgm_writer.h"
#include "plot/plot_device.h"
#include "plot/recording_canvas.h"

namespace kymo {
namespace {

using testing_cgm::Element;
using testing_cgm::parse;

// Checks the bytes that the drawing layer mirrors into a CGM stream while it draws. The fixture
// binds a 1000 x 500 recording canvas to a device, starts the mirror and marks where the opening
// elements end. A test then typically makes a few drawing calls, passes the bytes from take() to
// parse() and compares ids and parameters. Device points land in an area of x 100 to 10300 and y
// 7700 down to 100, so here x becomes 100 + 10.2 x and y becomes 7700 - 15.2 y.
struct Cgm {
  RecordingCanvas canvas{1000, 500};
  PlotDevice dev;
  std::ostringstream out;
  CgmOutput cgm;
  std::size_t mark = 0;
  Cgm() {
    bind_canvas(canvas, dev);
    dev.xScale = 1;
    dev.yScale = 1;
    dev.width = 1000;
    dev.height = 500;
    dev.xAxisKind = dev.yAxisKind = 'N';
    begin_cgm(out, cgm, dev, "test");
    // begin_cgm has already written the opening elements, so the mark goes after them. Otherwise
    // the first take() would return them too and shift a test's element indices.
    mark = out.str().size();
  }
  // The bytes written since the last call.
  std::string take() {
    const std::string all = out.str();
    const std::string s = all.substr(mark);
    mark = all.size();
    return s;
  }
};

TEST(Cgm, OpeningElementsDeclareTheEncodingAndTheVdcExtent) {
  Cgm c;
  const auto elements = parse(c.out.str());
  const std::vector<std::pair<int, int>> expected = {
      {0, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 7}, {1, 10},
      {1, 11}, {1, 13}, {0, 3}, {2, 2}, {2, 6}, {2, 7}, {0, 4}, {5, 30}};
  ASSERT_EQ(elements.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(elements[i].cls, expected[i].first) << i;
    EXPECT_EQ(elements[i].id, expected[i].second) << i;
  }
  EXPECT_EQ(elements[3].word(0), 0);   // VDC type integer
  EXPECT_EQ(elements[4].word(0), 16);  // integer precision
  EXPECT_EQ(elements[5].word(0), 16);  // colour precision
  EXPECT_EQ(elements[10].word(0), 1);  // direct colour
  // The extent must hold the area drawn in, 100..10300 by 100..7700, but may be larger, so its
  // corners are held to bounds and not to exact values.
  const Element& extent = elements[11];
  EXPECT_LE(extent.word(0), 100);
  EXPECT_LE(extent.word(1), 100);
  EXPECT_GE(extent.word(2), 10300);
  EXPECT_GE(extent.word(3), 7700);
  EXPECT_EQ(c.dev.cgmOn, 1);
}

TEST(Cgm, IncrementalPolylineEndsAtTheNextElement) {
  Cgm c;
  move_to(0, 0, c.dev);
  draw_to(500, 250, c.dev);
  draw_to(1000, 500, c.dev);
  draw_to(250, 0, c.dev);
  // A colour change is an element of its own, so it ends the polyline that the draws were
  // extending.
  select_color(4, c.dev);
  const std::string bytes = c.take();
  const auto elements = parse(bytes);
  ASSERT_EQ(elements.size(), 2u);
  const Element& line = elements[0];
  // 16447 is 0x403F: class 4, id 1 and 31 in the length bits, which says that the real length is
  // in the next word. Four points of two 16-bit words make the 16 bytes there.
  EXPECT_EQ(line.headerWord, 16447);
  EXPECT_EQ(line.headerLength, 16u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x40\x3f\x00\x10", 4));
  const int expected[] = {100, 7700, 5200, 3900, 10300, 100, 2650, 7700};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(line.word(static_cast<std::size_t>(i)), expected[i]) << i;
  // LINE COLOUR of red, written as black.
  EXPECT_EQ(elements[1].headerWord, 0x5086);
  EXPECT_EQ(elements[1].params, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
}

TEST(Cgm, ColoursAreBlackExceptWhite) {
  Cgm c;
  // Each colour component takes 16 bits, so 255 is the bytes 0, 255. Index 6 is 153, 102, 41 in
  // the palette and still comes out as zeros.
  select_color(15, c.dev);
  select_color(6, c.dev);
  const auto elements = parse(c.take());
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].params, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255}));
  EXPECT_EQ(elements[1].params, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
}

TEST(Cgm, VdcCornersAndLengths) {
  PlotDevice d;
  d.width = 640;
  d.height = 480;
  const CgmPoint topLeft = cgm_from_device(0, 0, d);
  const CgmPoint bottomRight = cgm_from_device(640, 480, d);
  EXPECT_EQ(topLeft.x, 100);
  EXPECT_EQ(topLeft.y, 7700);
  EXPECT_EQ(bottomRight.x, 10300);
  EXPECT_EQ(bottomRight.y, 100);
  // Lengths use the vertical scale: 48 * 7600 / 480 = 760, where the horizontal one would give 48
  // * 10200 / 640 = 765.
  EXPECT_EQ(cgm_length(48, d), 760);
  // Far off the surface the values are held at 16 bits, not wrapped.
  EXPECT_EQ(cgm_from_device(1e6f, -1e6f, d).x, 32767);
  EXPECT_EQ(cgm_from_device(-1e6f, 1e6f, d).x, -32768);
  // A device with no size yet gives numbers, not a division by zero.
  PlotDevice empty;
  EXPECT_EQ(cgm_from_device(0, 0, empty).x, 100);
}

TEST(Cgm, TextElementOfMs) {
  Cgm c;
  device_text(0, 500, "ms", c.dev);
  const std::string bytes = c.take();
  const auto elements = parse(bytes);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].cls, 5);  // TEXT COLOUR
  EXPECT_EQ(elements[0].id, 14);
  const Element& text = elements[1];
  EXPECT_EQ(text.cls, 4);
  EXPECT_EQ(text.id, 4);
  EXPECT_EQ(text.headerLength, 10u);
  // The point (0, 500) maps to (100, 100), two bytes each. Then come the final flag 1, the count
  // byte 2, the letters and a zero that makes the list even; the header length of 10 counts that
  // zero.
  EXPECT_EQ(text.params, (std::vector<std::uint8_t>{0, 100, 0, 100, 0, 1, 2, 'm', 's', 0}));
}

TEST(Cgm, OddTextHasNoPadAndLongTextIsCut) {
  Cgm c;
  device_text(0, 0, "abc", c.dev);
  auto elements = parse(c.take());
  EXPECT_EQ(elements.at(1).headerLength, 10u);  // 6 + 1 + 3
  // The count is one byte, and 255 in it announces a long string in CGM, so the text is cut to 254
  // characters. 6 + 1 + 254 is odd, hence one pad byte.
  device_text(0, 0, std::string(1000, 'x'), c.dev);
  elements = parse(c.take());
  const Element& text = elements.at(1);
  EXPECT_EQ(text.params.at(6), 254);
  EXPECT_EQ(text.headerLength, 6u + 1 + 254 + 1);
}

TEST(Cgm, AttributeElements) {
  Cgm c;
  set_line_style(2, 1, c.dev);
  set_text_size(18, c.dev);
  set_text_align(2, 1, c.dev);
  set_text_style(1, 0, c.dev);
  auto e = parse(c.take());
  ASSERT_EQ(e.size(), 6u);  // the trailing apply_font writes no CGM
  EXPECT_EQ(e[0].id, 2);
  EXPECT_EQ(e[0].word(0), 3);  // dot
  EXPECT_EQ(e[1].id, 15);
  EXPECT_EQ(e[1].word(0), 250);  // 18 * 1000 / 72
  EXPECT_EQ(e[2].id, 18);
  EXPECT_EQ(e[2].params, (std::vector<std::uint8_t>{0, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(e[3].id, 15);  // set_text_style: size, orientation, alignment
  EXPECT_EQ(e[4].id, 16);
  EXPECT_EQ(e[4].word(0), -1024);  // up vector of upward text: (-1, 0)
  EXPECT_EQ(e[4].word(1), 0);
  EXPECT_EQ(e[4].word(2), 0);  // base vector (0, 1)
  EXPECT_EQ(e[4].word(3), 1024);
  EXPECT_EQ(e[5].id, 18);

  set_fill_style(0, 4, 0, c.dev);
  e = parse(c.take());
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].id, 22);
  EXPECT_EQ(e[0].word(0), 1);  // solid
  EXPECT_EQ(e[1].id, 23);      // fill: the background (white)
  EXPECT_EQ(e[1].word(0), 255);
  EXPECT_EQ(e[2].id, 29);  // edge: red, as black
  EXPECT_EQ(e[2].word(0), 0);
}

TEST(Cgm, LinesPolygonsAndCircles) {
  Cgm c;
  device_line(0, 0, 1000, 500, c.dev);
  const float xs[] = {0, 1000, 1000};
  const float ys[] = {0, 0, 500};
  polygon(3, xs, ys, c.dev);
  circle(500, 250, 50, c.dev);
  const auto e = parse(c.take());
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].headerWord, 4 << 12 | 1 << 5 | 8);
  EXPECT_EQ(e[1].headerWord, 4 << 12 | 7 << 5 | 12);
  EXPECT_EQ(e[2].headerWord, 4 << 12 | 12 << 5 | 6);
  EXPECT_EQ(e[2].word(0), 5200);
  EXPECT_EQ(e[2].word(1), 3900);
  EXPECT_EQ(e[2].word(2), 760);
}

TEST(Cgm, DrawWithoutMoveContinuesFromTheLastPoint) {
  Cgm c;
  device_line(0, 0, 500, 250, c.dev);
  // device_line writes an element of its own but leaves the current point at its end. This draw
  // therefore opens a new polyline at (500, 250), which end_cgm has to finish before END PICTURE.
  draw_to(1000, 500, c.dev);
  end_cgm(c.dev);
  const auto e = parse(c.take());
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].headerWord, 16447);
  EXPECT_EQ(e[1].headerLength, 8u);
  EXPECT_EQ(e[1].word(0), 5200);
  EXPECT_EQ(e[1].word(2), 10300);
  EXPECT_EQ(e[2].headerWord, 0x00A0);  // END PICTURE
  EXPECT_EQ(e[3].headerWord, 0x0040);  // END METAFILE
}

TEST(Cgm, LongPolylinesSplitIntoJoinedElements) {
  Cgm c;
  // 20000 points need 80000 bytes, and one length word can state at most 32767. That is room for
  // 8191 whole points, so at least three elements are needed.
  const int n = 20000;
  move_to(0, 0, c.dev);
  for (int i = 1; i < n; ++i) draw_to(static_cast<float>(i % 1000), static_cast<float>(i % 500), c.dev);
  move_to(0, 0, c.dev);  // a lone point: no element
  end_cgm(c.dev);
  const auto e = parse(c.take());
  std::size_t points = 0;
  int previousLastX = -1, previousLastY = -1;
  for (const Element& el : e) {
    if (el.cls != 4 || el.id != 1) continue;
    ASSERT_LE(el.headerLength, 32767u);
    const std::size_t count = el.params.size() / 4;
    ASSERT_GE(count, 2u);
    if (previousLastX >= 0) {
      EXPECT_EQ(el.word(0), previousLastX);  // joined to the previous element
      EXPECT_EQ(el.word(1), previousLastY);
      // The shared point stands in both elements but counts once, so the total equals the move
      // plus the 19999 draws.
      --points;
    }
    points += count;
    previousLastX = el.word(2 * count - 2);
    previousLastY = el.word(2 * count - 1);
  }
  EXPECT_EQ(points, static_cast<std::size_t>(n));
}

TEST(Cgm, LongPolygonsArePartitioned) {
  Cgm c;
  std::vector<float> xs(9000), ys(9000);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    xs[i] = static_cast<float>(i % 1000);
    ys[i] = static_cast<float>(i % 7);
  }
  // 36000 bytes exceed one partition. Cutting a polygon into separate elements, as for polylines,
  // would fill different shapes, so it stays one element whose partitions parse() joins.
  polygon(9000, xs.data(), ys.data(), c.dev);
  const auto e = parse(c.take());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].id, 7);
  EXPECT_EQ(e[0].params.size(), 9000u * 4);
}

TEST(Cgm, StatusTextFontAndAxisTextColour) {
  Cgm c;
  cgm_text_font_index(3, c.dev);
  cgm_text_colour(15, c.dev);
  const auto e = parse(c.take());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].headerWord, 5 << 12 | 10 << 5 | 2);
  EXPECT_EQ(e[0].word(0), 3);
  EXPECT_EQ(e[1].headerWord, 5 << 12 | 14 << 5 | 6);
}

TEST(Cgm, MirrorOffAndEndedWriteNothing) {
  Cgm c;
  c.dev.cgmOn = 0;
  device_line(0, 0, 1, 1, c.dev);
  EXPECT_EQ(c.take(), "");
  c.dev.cgmOn = 1;
  end_cgm(c.dev);
  EXPECT_EQ(c.dev.cgmOn, 0);
  EXPECT_EQ(c.dev.cgmStream, nullptr);
  // Throws away END PICTURE and END METAFILE, so that the last check sees what the second end_cgm
  // and the line add.
  c.take();
  end_cgm(c.dev);
  device_line(0, 0, 1, 1, c.dev);
  EXPECT_EQ(c.take(), "");
}

}  // namespace
}  // namespace kymo
