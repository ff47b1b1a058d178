// Long polylines reach a column-reducing canvas as at most four points per
// pixel column (first, lowest, highest, last), and the picture stays exactly
// the one that drawing every point gives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "plot/plot_device.h"
#include "plot/recording_canvas.h"
#include "plot/svg_canvas.h"

namespace kymo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void linear_axes(PlotDevice& dev, float xScale, float xOffset, float yScale, float yOffset) {
  dev.xScale = xScale;
  dev.xOffset = xOffset;
  dev.yScale = yScale;
  dev.yOffset = yOffset;
  dev.xAxisKind = 'N';
  dev.yAxisKind = 'N';
}

// The picture of one trace on an 800 x 400 SVG, drawn through polyline() or
// point by point.
std::string picture(const std::vector<float>& xs, const std::vector<float>& ys, float xScale,
                    float xOffset, bool pointByPoint) {
  SvgCanvas svg(800, 400);
  PlotDevice dev;
  bind_canvas(svg, dev);
  linear_axes(dev, xScale, xOffset, -2.0f, 200.0f);
  select_color(1, dev);
  if (pointByPoint) {
    apply_pen(dev);
    move_to(xs[0], ys[0], dev);
    for (std::size_t i = 1; i < xs.size(); ++i) draw_to(xs[i], ys[i], dev);
  } else {
    polyline(xs.data(), ys.data(), int(xs.size()), dev);
  }
  return svg.document();
}

struct Trace {
  const char* name = "";
  std::vector<float> xs, ys;
  float xScale = 0.016f, xOffset = 0.0f;  // 50,000 ms over 800 pixels
};

std::vector<Trace> traces() {
  std::vector<Trace> out;
  const int n = 50000;
  Trace dense;
  dense.name = "dense noisy trace";
  for (int i = 0; i < n; ++i) {
    dense.xs.push_back(float(i));
    dense.ys.push_back(float(40 * std::sin(i * 0.001) + 30 * std::sin(i * 0.7) * std::cos(i * 0.13)));
  }
  out.push_back(dense);
  Trace steps = dense;
  steps.name = "steps, plateaus and a flat run";
  for (int i = 0; i < n; ++i) steps.ys[std::size_t(i)] = float((i / 777) % 5 * 20 - 40) + (i > 30000 ? 0.0f : float(i % 3));
  out.push_back(steps);
  Trace gaps = dense;
  gaps.name = "NaN and infinite values";
  gaps.ys[100] = kNaN;
  gaps.ys[101] = kNaN;
  gaps.ys[20000] = kInf;
  gaps.ys[n - 1] = kNaN;
  gaps.ys[0] = kNaN;
  out.push_back(gaps);
  Trace reversed = dense;
  reversed.name = "time axis drawn right to left";
  reversed.xScale = -0.016f;
  reversed.xOffset = 800.0f;
  out.push_back(reversed);
  Trace repeated = dense;
  repeated.name = "repeated and unsorted times";
  for (int i = 0; i < n; ++i) repeated.xs[std::size_t(i)] = float(i / 4 * 4);
  out.push_back(repeated);
  repeated.name = "one time out of order";
  repeated.xs[30000] = 10.0f;
  out.push_back(repeated);
  Trace shifted = dense;
  shifted.name = "offset trace partly off the surface";
  for (float& x : shifted.xs) x += 30000.0f;
  out.push_back(shifted);
  Trace sparse;
  sparse.name = "fewer points than columns";
  for (int i = 0; i < 300; ++i) {
    sparse.xs.push_back(float(i) * 160.0f);
    sparse.ys.push_back(float(i % 17));
  }
  out.push_back(sparse);
  return out;
}

TEST(PolylineReduction, PictureIsTheOneOfEveryPoint) {
  for (const Trace& t : traces()) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(picture(t.xs, t.ys, t.xScale, t.xOffset, false),
              picture(t.xs, t.ys, t.xScale, t.xOffset, true));
  }
}

// A canvas that reduces columns itself and records what reaches it.
class ReducingRecorder : public RecordingCanvas {
 public:
  using RecordingCanvas::RecordingCanvas;
  bool reduces_columns() const override { return true; }
};

std::vector<CanvasPoint> points_of(const RecordingCanvas& rec) {
  std::vector<CanvasPoint> out;
  for (const CanvasCall& c : rec.calls())
    if (c.kind == CanvasCall::Kind::MoveTo || c.kind == CanvasCall::Kind::LineTo)
      out.push_back(c.points.at(0));
  return out;
}

TEST(PolylineReduction, AtMostFourPointsPerColumnWithTheExtremes) {
  const Trace t = traces().front();
  ReducingRecorder reduced(800, 400);
  RecordingCanvas full(800, 400);
  for (RecordingCanvas* rec : {static_cast<RecordingCanvas*>(&reduced), &full}) {
    PlotDevice dev;
    bind_canvas(*rec, dev);
    linear_axes(dev, t.xScale, t.xOffset, -2.0f, 200.0f);
    polyline(t.xs.data(), t.ys.data(), int(t.xs.size()), dev);
  }
  const std::vector<CanvasPoint> kept = points_of(reduced), all = points_of(full);
  ASSERT_EQ(all.size(), t.xs.size());
  std::map<int, std::vector<int>> keptRows, allRows;
  for (CanvasPoint p : kept) keptRows[p.x].push_back(p.y);
  for (CanvasPoint p : all) allRows[p.x].push_back(p.y);
  ASSERT_EQ(keptRows.size(), allRows.size());
  for (auto& [x, rows] : allRows) {
    SCOPED_TRACE(x);
    const std::vector<int>& k = keptRows[x];
    EXPECT_LE(k.size(), 4u);
    EXPECT_EQ(k.front(), rows.front());
    EXPECT_EQ(k.back(), rows.back());
    EXPECT_EQ(*std::min_element(k.begin(), k.end()), *std::min_element(rows.begin(), rows.end()));
    EXPECT_EQ(*std::max_element(k.begin(), k.end()), *std::max_element(rows.begin(), rows.end()));
  }
}

TEST(PolylineReduction, PlotFilesAndDashedPensGetEveryPoint) {
  const Trace t = traces().front();
  for (int dashed : {0, 1}) {
    ReducingRecorder rec(800, 400);
    PlotDevice dev;
    bind_canvas(rec, dev);
    linear_axes(dev, t.xScale, t.xOffset, -2.0f, 200.0f);
    if (dashed) set_line_style(PEN_DASH, 1, dev);
    else dev.cgmOn = 1;  // a CGM mirror without a stream writes nothing
    polyline(t.xs.data(), t.ys.data(), int(t.xs.size()), dev);
    EXPECT_EQ(points_of(rec).size(), t.xs.size()) << dashed;
  }
}

}  // namespace
}  // namespace kymo
