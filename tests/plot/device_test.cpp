// The drawing layer against a recording canvas: palette, lazy pens, brushes
// and fonts, primitive geometry, fill rules, text alignment and centring,
// frame layout, and coordinates that are not finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/plot_device.h"
#include "plot/recording_canvas.h"

namespace kymo {
namespace {

using Kind = CanvasCall::Kind;
using Lines = std::vector<std::string>;

// Drives the drawing layer with a canvas that records its calls, then compares those calls with
// what each primitive should produce. The fixture makes world and device coordinates equal, so
// expected numbers can be read off the arguments. The device holds the wanted pen and brush as
// state and sends a change when a shape next needs it, while fonts and text colour go out with the
// setting call. Tests therefore often set state, call take() to drop the calls this caused, and
// then draw. The layout tests need no canvas and look at the frame fields alone.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A device on a 1000 x 500 recording canvas whose world coordinates are
// device coordinates (unit scale, no offset, linear axes).
struct Fixture {
  RecordingCanvas canvas{1000, 500};
  PlotDevice dev;
  Fixture() {
    bind_canvas(canvas, dev);
    dev.xScale = 1;
    dev.yScale = 1;
    dev.width = 1000;
    dev.height = 500;
    dev.xAxisKind = 'N';
    dev.yAxisKind = 'N';
  }
  // The calls after the set-up so far, then forgets them.
  Lines take() {
    // The lines are fetched before clear() empties the record. The device still knows which pen
    // and brush it selected, so the next take() lists just what changes.
    Lines l = canvas.lines();
    canvas.clear();
    return l;
  }
};

TEST(Palette, EntriesAndOutOfRangeIndices) {
  struct Case {
    std::int32_t index;
    ColorRef expected;
  };
  const Case cases[] = {
      {0, rgb(0, 0, 0)},         {4, rgb(255, 0, 0)},       {6, rgb(153, 102, 41)},
      {9, rgb(204, 204, 255)},   {15, rgb(255, 255, 255)},  {16, rgb(0, 0, 0)},
      {0x0104, rgb(255, 0, 0)},  // only the low 8 bits count
      {0x01000004, rgb(0, 0, 0)},  // top 8 bits set: black
      {-1, rgb(0, 0, 0)},
  };
  // The index is read in parts: 0x0104 has 4 in its low byte and gives red, while 0x01000004 and
  // -1 have a top byte that is not zero and give black. 16 lies just past the white entry 15 and
  // is black too.
  for (const Case& c : cases) EXPECT_EQ(color_from_index(c.index), c.expected) << c.index;
  // Red sits in the low byte and blue in the third, so a value built in RRGGBB order would swap
  // the two.
  EXPECT_EQ(color_from_index(6), 153u | 102u << 8 | 41u << 16);
}

TEST(DeviceInit, InitialValues) {
  const PlotDevice d;
  EXPECT_EQ(d.backgroundColor, 15);
  EXPECT_EQ(d.fillHollow, 1);
  EXPECT_EQ(d.fillColor, 1);
  EXPECT_EQ(d.yAxisSide, 'L');
  EXPECT_FLOAT_EQ(d.frameLeft, 0.17f);
  EXPECT_FLOAT_EQ(d.frameTop, 0.98f);
  EXPECT_FLOAT_EQ(d.frameRight, 0.97f);
  EXPECT_FLOAT_EQ(d.frameBottom, 0.16f);
  EXPECT_EQ(d.hpgl2Mode, 1);
  EXPECT_EQ(d.brushDirty, 1);
  EXPECT_EQ(d.penRgb, rgb(0, 255, 255));
  EXPECT_FLOAT_EQ(d.fontSize, 14.0f);
  EXPECT_FLOAT_EQ(d.fontScale, 1.4f);
  EXPECT_FLOAT_EQ(d.bottomMarginUnit, 0.15f);
  EXPECT_EQ(d.rasterOp, 1);
  EXPECT_EQ(d.repaintByInvalidate, 1);
}

TEST(DevicePrimitives, WhiteLineAfterSelectingFifteen) {
  Fixture f;
  select_color(15, f.dev);
  // Drops the font and text colour that the selection sends at once. The pen waits for the line,
  // so it is still to come in the list below.
  f.take();
  device_line(10.2f, 20.7f, 30.4f, 40.5f, f.dev);
  EXPECT_EQ(f.take(), (Lines{"pen 0 1 #ffffff", "move 10 21", "line 30 41"}));
}

TEST(DeviceResources, OnePenForARunOfLinesInOneColour) {
  Fixture f;
  select_color(2, f.dev);
  for (int i = 0; i < 50; ++i) device_line(0, 0, 10, static_cast<float>(i), f.dev);
  select_color(2, f.dev);  // same colour again: marked dirty, same pen
  world_line(0, 0, 5, 5, f.dev);
  EXPECT_EQ(f.canvas.count(Kind::SelectPen), 1);
  EXPECT_EQ(f.canvas.count(Kind::SelectBrush), 0);  // nothing was filled
}

TEST(DeviceResources, OnlyWhatChangedIsSelectedAgain) {
  Fixture f;
  select_color(1, f.dev);
  device_line(0, 0, 1, 1, f.dev);
  f.take();

  set_line_style(PEN_DASH, 1, f.dev);  // pen only
  device_line(0, 0, 1, 1, f.dev);
  EXPECT_EQ(f.take(), (Lines{"pen 1 1 #0000ff", "move 0 0", "line 1 1"}));

  select_color(4, f.dev);  // text colour at once, font unchanged
  EXPECT_EQ(f.take(), (Lines{"text-color #ff0000"}));

  set_text_size(20, f.dev);  // font only
  // The font height is the size times fontScale: 20 * 1.4 = 28. In the same way the default size
  // 14 gives 19.6, which is cut to 19 in the next test.
  EXPECT_EQ(f.take(), (Lines{"font ARIAL 28 0"}));

  set_fill_style(0, 4, 0, f.dev);
  world_rect(0, 0, 2, 2, f.dev);  // pen (colour changed) and brush
  EXPECT_EQ(f.take(), (Lines{"pen 1 1 #ff0000", "brush #ff0000", "polygon 0,2 0,0 2,0 2,2 0,2"}));
  world_rect(0, 0, 2, 2, f.dev);  // nothing changed
  EXPECT_EQ(f.take(), (Lines{"polygon 0,2 0,0 2,0 2,2 0,2"}));
}

TEST(DeviceResources, FirstFontAndTextColourComeWithTheFirstTextChange) {
  Fixture f;
  select_color(0, f.dev);
  EXPECT_EQ(f.take(), (Lines{"font ARIAL 19 0", "text-color #000000"}));
  set_text_style(1, 0, f.dev);
  // Escapement is in tenths of a degree, so upward text has 900. The text colour has not changed
  // and is not sent again.
  EXPECT_EQ(f.take(), (Lines{"font ARIAL 19 900"}));
}

TEST(DeviceResources, NewCanvasGetsFreshSelections) {
  Fixture f;
  select_color(3, f.dev);
  device_line(0, 0, 1, 1, f.dev);
  RecordingCanvas other(200, 100);
  // Binding has to forget what the old canvas had selected. Otherwise the unchanged pen would
  // count as already selected, and the new canvas would get lines without one.
  bind_canvas(other, f.dev);
  EXPECT_EQ(f.dev.pixelWidth, 200);
  EXPECT_EQ(f.dev.pixelHeight, 100);
  device_line(0, 0, 1, 1, f.dev);
  EXPECT_EQ(other.lines(), (Lines{"pen 0 1 #00ffff", "move 0 0", "line 1 1"}));
}

TEST(DevicePrimitives, MoveDrawAndPolylineRoundHalfUp) {
  Fixture f;
  f.dev.xScale = 2;
  f.dev.xOffset = 10;
  f.dev.yScale = -1;
  f.dev.yOffset = 400;
  select_color(0, f.dev);
  f.take();
  const float xs[] = {0, 1.3f, 2};
  const float ys[] = {0, 10.6f, -3};
  polyline(xs, ys, 3, f.dev);
  // The second point is x = 1.3 * 2 + 10 = 12.6, rounded to 13, and y = 400 - 10.6 = 389.4,
  // rounded to 389.
  EXPECT_EQ(f.take(), (Lines{"pen 0 1 #000000", "move 10 400", "line 13 389", "line 14 403"}));
  // penX and penY still hold the start of the polyline, since drawing its segments does not move
  // them.
  EXPECT_EQ(f.dev.penX, 10);
  EXPECT_EQ(f.dev.penY, 400);
}

TEST(DevicePrimitives, PolylineOnALogarithmicAxisDrawsNothing) {
  for (const char* kinds : {"LN", "NL", "LL"}) {
    Fixture f;
    f.dev.xAxisKind = kinds[0];
    f.dev.yAxisKind = kinds[1];
    const float xs[] = {1, 2, 3};
    polyline(xs, xs, 3, f.dev);
    EXPECT_EQ(f.canvas.count(Kind::MoveTo) + f.canvas.count(Kind::LineTo), 0) << kinds;
  }
}

TEST(DevicePrimitives, WorldRectIsAFivePointPolygonCutWithoutRounding) {
  Fixture f;
  set_fill_style(0, 1, 0, f.dev);
  f.take();
  world_rect(1.7f, 2.9f, 5.9f, 8.2f, f.dev);
  const auto polys = f.canvas.of_kind(Kind::Polygon);
  ASSERT_EQ(polys.size(), 1u);
  // Cutting gives 1, 2, 5 and 8, where rounding would give 2, 3, 6 and 8. The outline starts at
  // the bottom left, goes up, right and down, and repeats the first point to close.
  EXPECT_EQ(polys[0].describe(), "polygon 1,8 1,2 5,2 5,8 1,8");
}

// Circle and polygon interiors: hollow leaves it alone, open paints the
// background colour, neither paints the current colour.
TEST(DeviceFills, CircleAndPolygonFillRules) {
  struct Case {
    int open, hollow;
    const char* brush;
  };
  const Case cases[] = {
      {0, 1, "brush hollow"},
      {1, 1, "brush hollow"},
      {1, 0, "brush #ccccff"},  // background 9
      {0, 0, "brush #ff0000"},  // current colour 4
  };
  for (const Case& c : cases) {
    Fixture f;
    f.dev.backgroundColor = 9;
    select_color(4, f.dev);
    set_fill_style(c.open, 4, c.hollow, f.dev);
    f.take();
    circle(10, 20, 4, f.dev);
    const auto brushes = f.canvas.of_kind(Kind::SelectBrush);
    ASSERT_EQ(brushes.size(), 1u) << c.brush;
    EXPECT_EQ(brushes[0].describe(), c.brush);
    EXPECT_EQ(f.canvas.of_kind(Kind::Ellipse)[0].describe(), "ellipse 6 16 14 24");

    f.take();
    const float xs[] = {0, 10, 5};
    const float ys[] = {0, 0, 8};
    // The hollow brush of the circle stays selected for a hollow polygon; a
    // solid fill selects its brush again.
    polygon(3, xs, ys, f.dev);
    const auto again = f.canvas.of_kind(Kind::SelectBrush);
    if (c.hollow != 0)
      EXPECT_TRUE(again.empty());
    else
      EXPECT_TRUE(again.empty() || again[0].describe() == c.brush);
    // Read from the canvas's current brush and not from its calls, because a hollow polygon makes
    // no brush call here to inspect.
    EXPECT_EQ(f.canvas.brush().hollow, c.hollow != 0);
  }
}

TEST(DeviceFills, HollowThenSolidSelectsTheSolidBrushAgain) {
  Fixture f;
  select_color(2, f.dev);
  set_fill_style(0, 2, 1, f.dev);
  circle(5, 5, 2, f.dev);
  // Leaving hollow has to send a brush even though colour 2 stays the same throughout.
  set_fill_style(0, 2, 0, f.dev);
  circle(5, 5, 2, f.dev);
  const auto brushes = f.canvas.of_kind(Kind::SelectBrush);
  ASSERT_EQ(brushes.size(), 2u);
  EXPECT_EQ(brushes[0].describe(), "brush hollow");
  EXPECT_EQ(brushes[1].describe(), "brush #00ff00");
}

TEST(DeviceFills, SolidFillAfterAnOpenFillUsesTheCurrentColourAgain) {
  Fixture f;
  select_color(4, f.dev);
  set_fill_style(1, 4, 0, f.dev);
  circle(5, 5, 2, f.dev);
  // The open fill left the background colour in the brush. The device must notice that the colour
  // wanted now differs from the selected one, or the second circle would stay white.
  set_fill_style(0, 4, 0, f.dev);
  circle(5, 5, 2, f.dev);
  const auto brushes = f.canvas.of_kind(Kind::SelectBrush);
  ASSERT_EQ(brushes.size(), 2u);
  EXPECT_EQ(brushes[0].describe(), "brush #ffffff");
  EXPECT_EQ(brushes[1].describe(), "brush #ff0000");
}

TEST(DeviceText, AlignmentFlags) {
  struct Case {
    int h, v;
    const char* expected;
  };
  // Values such as 7 and 9 fall back to left and bottom. Vertical 1 is not in the table because it
  // moves the point, which the next test covers.
  const Case cases[] = {
      {0, 0, "text 100 200 left bottom \"A\""},
      {1, 0, "text 100 200 center bottom \"A\""},
      {2, 2, "text 100 200 right top \"A\""},
      {7, 9, "text 100 200 left bottom \"A\""},
  };
  for (const Case& c : cases) {
    Fixture f;
    set_text_align(c.h, c.v, f.dev);
    device_text(100.9f, 200.9f, "A", f.dev);  // cut, not rounded
    EXPECT_EQ(f.canvas.of_kind(Kind::Text).at(0).describe(), c.expected);
  }
}

TEST(DeviceText, CentringMovesThePoint) {
  Fixture f;
  set_text_style(0, 0, f.dev);
  // Measured once, with horizontal text. The upward case below expects a shift from the same
  // numbers, so the extent must not turn with the orientation.
  const TextExtent e = text_extent("Time (ms)", f.dev);
  ASSERT_GT(e.cy, 0);

  set_text_align(0, 0, f.dev);
  device_text(100, 200, "Time (ms)", f.dev);
  set_text_align(0, 1, f.dev);
  device_text(100, 200, "Time (ms)", f.dev);
  auto texts = f.canvas.of_kind(Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  // Centred text sits half its height lower, still bottom-aligned.
  EXPECT_EQ(texts[0].points[0], (CanvasPoint{100, 200}));
  EXPECT_EQ(texts[1].points[0], (CanvasPoint{100, 200 + e.cy / 2}));
  EXPECT_EQ(texts[1].align.v, TextAlignV::Bottom);

  // Upward text moves right by a third of its length; others stay put.
  f.canvas.clear();
  set_text_style(1, 0, f.dev);
  set_text_align(1, 1, f.dev);
  device_text(100, 200, "Time (ms)", f.dev);
  set_text_style(3, 0, f.dev);
  // The alignment (1, 1) is still set, yet text of orientation 3 stays at the given point.
  device_text(100, 200, "Time (ms)", f.dev);
  texts = f.canvas.of_kind(Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].points[0], (CanvasPoint{100 + e.cx / 3, 200}));
  EXPECT_EQ(texts[1].points[0], (CanvasPoint{100, 200}));
}

TEST(DeviceText, SizeFromWindowOrSizeIndex) {
  Fixture f;
  set_text_style(0, 0, f.dev);
  EXPECT_FLOAT_EQ(f.dev.fontSize, 14);
  set_text_style(0, -0.3f, f.dev);
  // The index is an offset from 1: 0 gives the full 14, and -0.3 gives (1 - 0.3) * 14 = 9.8.
  EXPECT_FLOAT_EQ(f.dev.fontSize, 0.7f * 14);
  f.dev.scaleTextToWindow = 1;
  set_text_style(2, 0, f.dev);
  // The surface's diagonal sets the size: sqrt(1250000) is about 1118, and over 65 that is 17.2.
  // The font height below is then 17.2 * 1.4 = 24.08, cut to 24.
  EXPECT_FLOAT_EQ(f.dev.fontSize, std::sqrt(1000.0f * 1000 + 500.0f * 500) / 65);
  EXPECT_EQ(f.canvas.font().height, static_cast<int>(f.dev.fontSize * 1.4f));
  EXPECT_EQ(f.canvas.font().escapement, 1800);
}

TEST(DeviceText, MeasuresWithArialMetrics) {
  Fixture f;
  f.dev.fontScale = 1;
  set_text_size(2047, f.dev);  // a cell of 2047 units
  const TextExtent e = text_extent("m1 A", f.dev);
  EXPECT_EQ(e.cy, 2047);
  // The four numbers are the widths of m, 1, space and A. They add up to 4780, and 4780 * 2047 /
  // 2288 = 4276.51, which rounds to 4277.
  EXPECT_EQ(e.cx, static_cast<int>(std::lround((1706 + 1139 + 569 + 1366) * 2047.0 / 2288)));
  EXPECT_EQ(text_width("", f.dev), 0);
  EXPECT_EQ(text_height("x", f.dev), 2047);
}

TEST(DeviceText, TextEndsAtNulAndHugeTextIsSafe) {
  Fixture f;
  set_text_style(0, 0, f.dev);
  device_text(1, 1, std::string_view("ab\0cd", 5), f.dev);
  EXPECT_EQ(f.canvas.of_kind(Kind::Text).at(0).text, "ab");
  const std::string huge(1 << 20, 'W');
  // Centring needs the text's extent, so the huge string goes through measuring as well and must
  // still arrive uncut.
  set_text_align(1, 1, f.dev);
  device_text(1, 1, huge, f.dev);
  EXPECT_EQ(f.canvas.of_kind(Kind::Text).at(1).text.size(), huge.size());
}

TEST(DeviceNonFinite, SkippedNeverDrawnAsGarbage) {
  Fixture f;
  select_color(0, f.dev);
  f.take();
  // One bad coordinate or radius drops the whole shape. Skipping just the start of this line would
  // leave a stray LineTo, which the count below would catch.
  device_line(kNaN, 0, 1, 1, f.dev);
  device_line(0, 0, kInf, 1, f.dev);
  circle(kNaN, 1, 3, f.dev);
  circle(1, 1, kInf, f.dev);
  device_text(kNaN, 5, "x", f.dev);
  world_text(5, -kInf, "x", f.dev);
  EXPECT_EQ(f.canvas.count(Kind::MoveTo) + f.canvas.count(Kind::LineTo) +
                f.canvas.count(Kind::Ellipse) + f.canvas.count(Kind::Text),
            0);
}

TEST(DeviceNonFinite, AGapBreaksTheLine) {
  Fixture f;
  select_color(0, f.dev);
  f.take();
  const float xs[] = {0, 1, kNaN, 3, 4};
  const float ys[] = {0, 1, 2, 3, 4};
  polyline(xs, ys, 5, f.dev);
  EXPECT_EQ(f.take(), (Lines{"pen 0 1 #000000", "move 0 0", "line 1 1", "move 3 3", "line 4 4"}));
  // A non-finite start starts the line at the first finite point.
  move_to(kInf, 0, f.dev);
  draw_to(7, 7, f.dev);
  draw_to(8, 8, f.dev);
  EXPECT_EQ(f.take(), (Lines{"move 7 7", "line 8 8"}));
}

TEST(DeviceNonFinite, PolygonDropsBadVertices) {
  Fixture f;
  set_fill_style(0, 1, 0, f.dev);
  const float xs[] = {0, kNaN, 10, 10};
  const float ys[] = {0, 5, 0, 10};
  polygon(4, xs, ys, f.dev);
  // The bad corner is dropped and the other three still make a polygon, so one gap in the data
  // does not lose the shape.
  EXPECT_EQ(f.canvas.of_kind(Kind::Polygon).at(0).describe(), "polygon 0,0 10,0 10,10");
}

TEST(DeviceNonFinite, HugeCoordinatesAreHeldNotWrapped) {
  Fixture f;
  // 1e30 and 3e9 are both beyond a 32-bit int, where a plain float to int conversion is undefined
  // in C++. The checks look at signs, since a wrapped value could put a far right point on the far
  // left.
  device_line(-1e30f, 0, 1e30f, 3e9f, f.dev);
  const auto moves = f.canvas.of_kind(Kind::MoveTo);
  const auto lines = f.canvas.of_kind(Kind::LineTo);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_LT(moves[0].points[0].x, 0);
  EXPECT_GT(lines[0].points[0].x, 0);
  EXPECT_GT(lines[0].points[0].y, 0);
}

TEST(DeviceSurface, EraseFillsTheSurfaceWithTheBackground) {
  Fixture f;
  f.dev.backgroundColor = 9;
  erase_device(f.dev);
  EXPECT_EQ(f.take(), (Lines{"background #ccccff", "fill 0 0 1000 500 #ccccff"}));
}

TEST(DeviceSurface, RasterOperation) {
  Fixture f;
  f.dev.rasterOp = ROP_XOR_PEN;
  apply_raster_op(f.dev);
  f.dev.rasterOp = ROP_COPY_PEN;
  apply_raster_op(f.dev);
  select_raster_op(ROP_XOR_PEN, f.dev);
  EXPECT_EQ(f.take(), (Lines{"rop xor", "rop copy", "rop xor"}));
  // select_raster_op sends its operation without storing it, so the device still holds the copy
  // mode set before.
  EXPECT_EQ(f.dev.rasterOp, ROP_COPY_PEN);
}

TEST(DeviceSurface, ZeroLinesOnlyWhereZeroIsInside) {
  Fixture f;
  f.dev.xOffset = 300;
  f.dev.yOffset = 250;
  f.dev.axisColor = 8;
  // The x range -1 to 1 holds zero and the y range 2 to 3 does not, so just the vertical line
  // appears, at the device x of world 0, which is xOffset = 300.
  zero_lines(-1, 1, 2, 3, PEN_DOT, f.dev);
  const auto moves = f.canvas.of_kind(Kind::MoveTo);
  const auto lines = f.canvas.of_kind(Kind::LineTo);
  ASSERT_EQ(moves.size(), 1u);
  // From the frame top (1 - 0.98) * 500 to the frame bottom (1 - 0.16) * 500.
  EXPECT_EQ(moves[0].describe(), "move 300 10");
  EXPECT_EQ(lines[0].describe(), "line 300 420");
  EXPECT_EQ(f.canvas.of_kind(Kind::SelectPen).at(0).describe(), "pen 2 1 #808080");
  // The dotted style is for the zero lines alone. If it stayed set, the next shape's outline would
  // be dotted too.
  EXPECT_EQ(f.dev.penStyle, 0);

  f.canvas.clear();
  // Zero on the edge of a range, as in 0 to 1, does not count as inside. The horizontal line runs
  // from 0.17 * 1000 = 170 to 0.97 * 1000 = 970.
  zero_lines(0, 1, -2, 3, PEN_DOT, f.dev);
  ASSERT_EQ(f.canvas.count(Kind::MoveTo), 1);
  EXPECT_EQ(f.canvas.of_kind(Kind::MoveTo)[0].describe(), "move 170 250");
  EXPECT_EQ(f.canvas.of_kind(Kind::LineTo)[0].describe(), "line 970 250");
}

// Edges are fractions of the surface, the vertical ones measured from the bottom, so top is larger
// than bottom.
struct Frame {
  float left, top, right, bottom;
};

Frame frame_of(int k, int n, int extra = 0) {
  PlotDevice d;
  layout_grid(k, n, extra, d);
  return {d.frameLeft, d.frameTop, d.frameRight, d.frameBottom};
}

TEST(DeviceLayout, FourPlotsMakeATwoByTwoGrid) {
  const Frame first = frame_of(1, 4);
  EXPECT_FLOAT_EQ(first.left, 0.15f);
  EXPECT_FLOAT_EQ(first.right, 0.48f);
  EXPECT_FLOAT_EQ(first.top, 0.96f);
  // The margin is (2 / 3 * 0.4 + 1) * 0.15 = 0.19, and the upper row starts at 0.5, which makes
  // 0.69. With 4 extra rows the 2 becomes 6 and the margin 0.27.
  EXPECT_FLOAT_EQ(first.bottom, static_cast<float>(0.5 + (2.0 / 3 * 0.4 + 1) * 0.15));
  const Frame last = frame_of(4, 4);
  EXPECT_FLOAT_EQ(last.left, 0.65f);
  EXPECT_FLOAT_EQ(last.right, 0.98f);
  EXPECT_FLOAT_EQ(last.top, 0.46f);
  EXPECT_FLOAT_EQ(last.bottom, static_cast<float>((2.0 / 3 * 0.4 + 1) * 0.15));
  // Extra legend rows widen the bottom margin.
  EXPECT_FLOAT_EQ(frame_of(4, 4, 4).bottom, static_cast<float>((6.0 / 3 * 0.4 + 1) * 0.15));
}

// Every plot of n gets a cell of its own; the grid's shape per count.
TEST(DeviceLayout, GridShapes) {
  struct Case {
    int n, rows, columns;
  };
  const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 2, 2},
                        {5, 2, 3}, {6, 2, 3}, {7, 3, 3}, {9, 3, 3}, {10, 4, 3}};
  for (const Case& c : cases) {
    // Zero plots are laid out as one, so the loop still visits cell 1 while layout_grid gets the 0
    // itself.
    const int n = c.n < 1 ? 1 : c.n;
    std::vector<std::pair<float, float>> cells;
    for (int k = 1; k <= n; ++k) {
      const Frame f = frame_of(k, c.n);
      cells.emplace_back(f.left, f.top);
      PlotDevice d;
      set_frame_cell(k, c.rows, c.columns, 0, d);
      EXPECT_FLOAT_EQ(f.left, d.frameLeft) << c.n << " " << k;
      EXPECT_FLOAT_EQ(f.top, d.frameTop) << c.n << " " << k;
    }
    std::sort(cells.begin(), cells.end());
    // Sorting puts equal cells next to each other, and unique() would return an earlier end if it
    // dropped one.
    EXPECT_EQ(std::unique(cells.begin(), cells.end()), cells.end()) << c.n;
  }
}

TEST(DeviceLayout, CellIndexWrapsAndBadArgumentsStayInside) {
  PlotDevice a, b;
  set_frame_cell(5, 2, 2, 0, a);
  set_frame_cell(1, 2, 2, 0, b);
  EXPECT_FLOAT_EQ(a.frameLeft, b.frameLeft);
  EXPECT_FLOAT_EQ(a.frameTop, b.frameTop);
  // The extreme values try arithmetic on k, where a step such as k - 1 can overflow and a
  // remainder can turn negative. Zero rows and -3 columns must not lead to a division by zero.
  for (const int k : {0, -7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    PlotDevice d;
    set_frame_cell(k, 0, -3, 0, d);
    layout_grid(k, std::numeric_limits<int>::max(), 0, d);
    EXPECT_GE(d.frameLeft, 0.0f);
    EXPECT_LE(d.frameRight, 1.0f);
    EXPECT_LE(d.frameTop, 1.0f);
  }
}

TEST(DeviceSurface, NoCanvasIsHarmless) {
  // No canvas is bound, so each call has to return without one, and measuring gives a zero extent.
  PlotDevice d;
  select_color(3, d);
  device_line(0, 0, 1, 1, d);
  circle(0, 0, 1, d);
  device_text(0, 0, "x", d);
  erase_device(d);
  EXPECT_EQ(text_extent("x", d), (TextExtent{0, 0}));
}

}  // namespace
}  // namespace kymo
