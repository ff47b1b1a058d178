// Data series on a recording canvas: marker sizes and shapes, line gaps,
// error bars, histograms, legends, logarithmic axes and unusable values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/plot_device.h"
#include "plot/recording_canvas.h"
#include "plot/series.h"

namespace kymo {
namespace {

using Kind = CanvasCall::Kind;
constexpr double kPi = 3.1415927410125732;

// A device on an 800 x 500 canvas with the default frame and a simple
// transform: device x = 10 x, device y = 500 - 10 y.
struct SeriesFixture : ::testing::Test {
  RecordingCanvas canvas{800, 500};
  PlotDevice dev;
  void SetUp() override {
    bind_canvas(canvas, dev);
    dev.width = 800;
    dev.height = 500;
    dev.xScale = 10;
    dev.xOffset = 0;
    dev.yScale = -10;
    dev.yOffset = 500;
    dev.xAxisKind = dev.yAxisKind = 'N';
  }
  std::vector<CanvasCall> lines() const {
    // A segment is a move followed by a line.
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : canvas.calls())
      if (c.kind == Kind::LineTo) out.push_back(c);
    return out;
  }
};

TEST_F(SeriesFixture, MarkerSizeFollowsTheFrame) {
  // b = (0.82 + 0.80) / 2 = 0.81 > 0.5: 0.81 * 500 / 60 * 0.9
  EXPECT_FLOAT_EQ(marker_size(dev), 0.81f * 500 / 60 * 0.9f);
  dev.frameLeft = 0.1f, dev.frameRight = 0.35f, dev.frameBottom = 0.1f, dev.frameTop = 0.35f;
  EXPECT_FLOAT_EQ(marker_size(dev), 0.25f * 500 / 60 * 1.2f);  // b < 0.3
  dev.height = 20;
  EXPECT_FLOAT_EQ(marker_size(dev), 2);  // never below 2
}

TEST_F(SeriesFixture, EveryShapeHasTheAreaOfTheCircle) {
  const float s = 6;
  const MarkerSizes m = marker_sizes(s, dev);
  const double circle = kPi * s * s;
  const double sx = 10, sy = 10;  // device units per world unit
  EXPECT_NEAR(m.sx, 0.6, 1e-6);
  EXPECT_NEAR(m.sy, 0.6, 1e-6);
  EXPECT_NEAR(4 * m.squareHalfX * m.squareHalfY * sx * sy, circle, 1e-3);
  const double triangle =
      m.triangleHalfBase * (m.triangleApex + m.triangleBase) * sx * sy;
  EXPECT_NEAR(triangle, circle, 1e-3);
  EXPECT_NEAR(2 * m.diamondHalfWidth * m.diamondHalfHeight * sx * sy, circle, 1e-3);
  EXPECT_NEAR(m.diamondHalfHeight / m.diamondHalfWidth, 1.44, 1e-5);
  // Equilateral: the apex lies twice as far from the centroid as the base.
  EXPECT_NEAR(m.triangleApex, 2 * m.triangleBase, 1e-5);
  EXPECT_NEAR(m.triangleHalfBase * 2, m.triangleApex * std::sqrt(3.0), 1e-5);
}

TEST_F(SeriesFixture, MarkerShapesAndFills) {
  const float s = 6;
  const MarkerSizes m = marker_sizes(s, dev);
  dev.hollowMarkers = 0;
  // Even shapes are filled with the marker colour, odd ones with the background.
  select_color(4, dev);
  set_fill_style(0, 4, 0, dev);
  draw_marker(20, 20, s, 0, dev);
  EXPECT_EQ(canvas.brush().color, rgb(255, 0, 0));
  EXPECT_EQ(canvas.of_kind(Kind::Ellipse).back().describe(), "ellipse 194 294 206 306");
  set_fill_style(1, 4, 0, dev);
  draw_marker(20, 20, s, 3, dev);
  EXPECT_EQ(canvas.brush().color, rgb(255, 255, 255));
  const std::vector<CanvasPoint> square = canvas.of_kind(Kind::Polygon).back().points;
  ASSERT_EQ(square.size(), 5u);
  EXPECT_EQ(square[0].x, static_cast<int>(200 - m.squareHalfX * 10));
  // Triangles: apex up puts the apex above (smaller device y), down below.
  draw_marker(20, 20, s, 4, dev);
  std::vector<CanvasPoint> tri = canvas.of_kind(Kind::Polygon).back().points;
  ASSERT_EQ(tri.size(), 4u);
  EXPECT_EQ(tri[2].y, static_cast<int>(300 - m.triangleApex * 10));
  EXPECT_EQ(tri[0].y, static_cast<int>(300 + m.triangleBase * 10));
  draw_marker(20, 20, s, 7, dev);
  tri = canvas.of_kind(Kind::Polygon).back().points;
  EXPECT_EQ(tri[2].y, static_cast<int>(300 + m.triangleApex * 10));
  draw_marker(20, 20, s, 8, dev);
  EXPECT_EQ(canvas.of_kind(Kind::Polygon).back().points.size(), 5u);
  // Codes outside 0-9 draw nothing.
  const std::size_t before = canvas.calls().size();
  draw_marker(20, 20, s, 10, dev);
  draw_marker(20, 20, s, -3, dev);
  EXPECT_EQ(canvas.calls().size(), before);
}

TEST_F(SeriesFixture, StyleLettersAreReadOnceAndCut) {
  const SeriesStyle st = parse_series_style("lmsxewudh");
  EXPECT_TRUE(st.lines && st.markers && st.shorten && st.xorMode && st.errorBars && st.caps &&
              st.noLower && st.noUpper && st.histogram);
  // Only the first 19 characters count.
  const SeriesStyle cut = parse_series_style(std::string(19, ' ') + "LM");
  EXPECT_FALSE(cut.lines || cut.markers);
}

TEST_F(SeriesFixture, LogAxisSkipsNonPositivePointsAndBreaksTheLine) {
  dev.yAxisKind = 'L';
  dev.yOffset = 300;
  const std::vector<float> xs = {1, 2, 3}, ys = {10, -1, 100};
  draw_series(xs, ys, 3, "LM", "", 0, 0, dev);
  EXPECT_EQ(canvas.count(Kind::Ellipse), 2);
  EXPECT_EQ(canvas.count(Kind::LineTo), 0);
  const auto ellipses = canvas.of_kind(Kind::Ellipse);
  // log10(10) = 1 and log10(100) = 2.
  EXPECT_EQ((ellipses[0].rect.top + ellipses[0].rect.bottom) / 2, 290);
  EXPECT_EQ((ellipses[1].rect.top + ellipses[1].rect.bottom) / 2, 280);
}

TEST_F(SeriesFixture, NonFiniteValuesAreSkippedLikeInvalidPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> xs = {1, 2, 3, 4, nan, 6}, ys = {1, inf, 3, 4, 5, 6};
  draw_series(xs, ys, 6, "LM", "", 0, 0, dev);
  EXPECT_EQ(canvas.count(Kind::Ellipse), 4);  // points 1, 3, 4, 6
  ASSERT_EQ(lines().size(), 1u);              // only 3 -> 4 is joined
  EXPECT_EQ(lines()[0].describe(), "line 40 460");
  for (const CanvasCall& c : canvas.calls())
    for (const CanvasPoint& p : c.points) EXPECT_LT(std::abs(p.x) + std::abs(p.y), 100000);
}

TEST_F(SeriesFixture, ShortenedLinesStopAtTheMarkers) {
  const float s = marker_size(dev);
  const float gap = 1.1f * s / std::sqrt(2.0f);
  // Same device x, going up and going down: the gap is 1.1 s / sqrt(2) at each end.
  for (const auto& ys : {std::vector<float>{10, 20}, std::vector<float>{20, 10}}) {
    canvas.clear();
    draw_series(std::vector<float>{5, 5}, ys, 2, "LMS", "", 0, 0, dev);
    const auto moves = canvas.of_kind(Kind::MoveTo);
    ASSERT_EQ(lines().size(), 1u);
    const float y0 = 500 - 10 * ys[0], y1 = 500 - 10 * ys[1];
    const float dir = y1 > y0 ? 1.0f : -1.0f;
    EXPECT_EQ(moves.back().points[0].y, static_cast<int>(y0 + dir * gap + 0.5f));
    EXPECT_EQ(lines()[0].points[0].y, static_cast<int>(y1 - dir * gap + 0.5f));
  }
  // Closer than twice the gap: no line.
  canvas.clear();
  draw_series(std::vector<float>{5, 5}, std::vector<float>{10, 10.9f}, 2, "LMS", "", 0, 0, dev);
  EXPECT_TRUE(lines().empty());
  // A slanted line running to the left is shortened, not dropped.
  canvas.clear();
  draw_series(std::vector<float>{20, 10}, std::vector<float>{10, 12}, 2, "LMS", "", 0, 0, dev);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_LT(lines()[0].points[0].x, 200);
  EXPECT_GT(lines()[0].points[0].x, 100);
}

TEST_F(SeriesFixture, ErrorBars) {
  dev.markerStyle = 0;
  const float s = marker_size(dev);
  const float ext = s / 10;  // circle: sy = s / 10 world units
  // Point 0: error below the marker's extent, no bar; point 1: bars and caps.
  const std::vector<float> xs = {10, 20}, ys = {10, 10, ext * 0.5f, 3};
  draw_series(xs, ys, 2, "MEW", "", 0, 0, dev);
  // Two caps and two bars, all for the second point (device x 200 +- 0.8 s).
  const auto segs = lines();
  ASSERT_EQ(segs.size(), 4u);
  for (const CanvasCall& c : segs) EXPECT_NEAR(c.points[0].x, 200, 0.8 * s + 1);
  canvas.clear();
  draw_series(xs, ys, 2, "MEU", "", 0, 0, dev);  // upper bar only, no caps
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].points[0].y, static_cast<int>(500 - 10 * (10 + ext) + 0.5f));
  canvas.clear();
  draw_series(xs, ys, 2, "MED", "", 0, 0, dev);  // lower bar only
  ASSERT_EQ(lines().size(), 1u);
  // Error values missing from a short array give no bar and no overrun.
  canvas.clear();
  draw_series(xs, std::vector<float>{10, 10, 3}, 2, "E", "", 0, 0, dev);
  EXPECT_EQ(lines().size(), 2u);  // the first point's bars only
}

TEST_F(SeriesFixture, HistogramStartsAtZero) {
  const std::vector<float> xs = {5, 6, 7}, ys = {1, 3, 2};
  draw_series(xs, ys, 3, "H", "", 0, 0, dev);
  std::vector<std::string> got;
  for (const CanvasCall& c : canvas.calls())
    if (c.kind == Kind::MoveTo || c.kind == Kind::LineTo) got.push_back(c.describe());
  EXPECT_EQ(got, (std::vector<std::string>{"move 0 490", "line 10 490", "line 10 470",
                                           "line 20 470", "line 20 480", "line 30 480"}));
}

TEST_F(SeriesFixture, LegendColumnsAndRows) {
  const std::vector<float> xs = {1}, ys = {1};
  struct Case {
    int index;
    int column;
    int row;
  };
  for (const Case c : {Case{0, 0, 0}, Case{2, 2, 0}, Case{4, 1, 1}, Case{5, 2, 1}}) {
    canvas.clear();
    draw_series(xs, ys, 1, "L", "cell\nsecond line", 6, c.index, dev);
    const auto texts = canvas.of_kind(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "cell");
    const float column = (0.97f - 0.17f) * 800 / 3;
    EXPECT_NEAR(texts[0].points[0].x, 0.17f * 800 + c.column * column + column / 10, 1);
    // Rows lie under the X axis title (axis line 0.02 of the height below the
    // frame, title 1.25 lines below the axis line, one line high): the first
    // 2.9 lines below the axis line, the next 1.1 lines apart; the text is
    // centred vertically on its row.
    const float line = float(text_height("A", dev));
    const float y = (1 - 0.16f) * 500 + 10 + (2.9f + 1.1f * c.row) * line;
    EXPECT_NEAR(texts[0].points[0].y, y + text_height("cell", dev) / 2, 1);
  }
}

TEST_F(SeriesFixture, XorModeIsUndoneAfterTheSeries) {
  draw_series(std::vector<float>{1, 2}, std::vector<float>{1, 2}, 2, "LX", "", 0, 0, dev);
  const auto ops = canvas.of_kind(Kind::RasterOp);
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops.front().op, RasterOp::Xor);
  EXPECT_EQ(ops.back().op, RasterOp::Copy);
  EXPECT_EQ(dev.colorFills, 1);
}

TEST_F(SeriesFixture, CountBeyondTheArraysIsLimited) {
  const std::vector<float> xs = {1, 2}, ys = {1, 2, 3};
  draw_series(xs, ys, 1000, "LMH", "", 0, 0, dev);
  EXPECT_EQ(canvas.count(Kind::Ellipse), 2);
}

}  // namespace
}  // namespace kymo
