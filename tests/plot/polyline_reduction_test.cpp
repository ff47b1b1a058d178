// Long polylines reach a column-reducing canvas as at most four points per
// pixel column (first, lowest, highest, last), and the picture stays exactly
// the one that drawing every point gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The column rule, worked out from a drawing of every point on a canvas that
// keeps every point: each run of consecutive points in one pixel column keeps
// its first point, the first to reach the run's lowest and its highest canvas
// row (in the order they came) and its last; a run of four points or fewer,
// or one with a point that cannot be drawn, keeps them all. The reduced
// drawing makes exactly the calls of the full drawing that belong to kept
// points, in the same order.
struct ColumnCase {
  std::string name;
  std::vector<float> xs, ys;
  float xScale = 0.0f, xOffset = 10.0f, yScale = -2.0f, yOffset = 200.0f;
};

std::vector<std::string> drawing(const ColumnCase& c, RecordingCanvas& canvas) {
  PlotDevice dev;
  bind_canvas(canvas, dev);
  linear_axes(dev, c.xScale, c.xOffset, c.yScale, c.yOffset);
  polyline(c.xs.data(), c.ys.data(), int(c.xs.size()), dev);
  return canvas.lines();
}

// The canvas convention: add 0.5 and cut toward zero; NaN is 0.
int canvas_int(float v) {
  if (std::isnan(v)) return 0;
  return int(std::clamp(v + 0.5f, -134217728.0f, 134217728.0f));
}

std::vector<std::string> by_the_rule(const ColumnCase& c, int& keptPoints) {
  RecordingCanvas full(800, 400);
  const std::vector<std::string> lines = drawing(c, full);
  PlotDevice dev;
  linear_axes(dev, c.xScale, c.xOffset, c.yScale, c.yOffset);
  const int n = int(c.xs.size());
  std::vector<int> column(static_cast<std::size_t>(n)), callOf(static_cast<std::size_t>(n), -1);
  std::size_t next = 0;
  for (int k = 0; k < n; ++k) {
    const float dx = device_x(c.xs[std::size_t(k)], dev), dy = device_y(c.ys[std::size_t(k)], dev);
    column[std::size_t(k)] = canvas_int(dx);
    if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
    while (full.calls().at(next).kind != CanvasCall::Kind::MoveTo &&
           full.calls().at(next).kind != CanvasCall::Kind::LineTo)
      ++next;
    callOf[std::size_t(k)] = int(next++);
  }
  std::vector<bool> kept(static_cast<std::size_t>(n), false);
  for (int first = 0; first < n;) {
    int end = first;
    while (end < n && column[std::size_t(end)] == column[std::size_t(first)]) ++end;
    const bool drawable = std::all_of(callOf.begin() + first, callOf.begin() + end,
                                      [](int call) { return call >= 0; });
    if (end - first <= 4 || !drawable) {
      for (int k = first; k < end; ++k) kept[std::size_t(k)] = true;
    } else {
      auto row = [&](int k) {
        return full.calls()[std::size_t(callOf[std::size_t(k)])].points[0].y;
      };
      int top = row(first), bottom = row(first);
      for (int k = first; k < end; ++k)
        top = std::min(top, row(k)), bottom = std::max(bottom, row(k));
      int atTop = first, atBottom = first;
      while (row(atTop) != top) ++atTop;
      while (row(atBottom) != bottom) ++atBottom;
      for (int k : {first, atTop, atBottom, end - 1}) kept[std::size_t(k)] = true;
    }
    first = end;
  }
  std::vector<bool> keepCall(lines.size(), true);
  keptPoints = 0;
  for (int k = 0; k < n; ++k) {
    if (callOf[std::size_t(k)] < 0) continue;
    keepCall[std::size_t(callOf[std::size_t(k)])] = kept[std::size_t(k)];
    keptPoints += kept[std::size_t(k)] ? 1 : 0;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (keepCall[i]) out.push_back(lines[i]);
  return out;
}

// Noise of about 5 rms in steps of 1/32, as a converter gives it.
std::vector<float> converter_noise(int n, std::uint32_t seed) {
  std::vector<float> v;
  for (int k = 0; k < n; ++k) {
    float sum = -6.0f;
    for (int j = 0; j < 12; ++j) {
      seed = seed * 1664525u + 1013904223u;
      sum += float(seed >> 8) / 16777216.0f;
    }
    v.push_back(std::round(sum * 160.0f) / 32.0f);
  }
  return v;
}

ColumnCase evenly(const std::string& name, int n, float samplesPerColumn, std::vector<float> ys) {
  ColumnCase c;
  c.name = name;
  for (int k = 0; k < n; ++k) c.xs.push_back(float(k) * 0.05f);
  c.xScale = 1.0f / (samplesPerColumn * 0.05f);
  c.ys = std::move(ys);
  return c;
}

std::vector<ColumnCase> column_cases() {
  std::vector<ColumnCase> out;
  const int n = 4000;
  const std::vector<float> noise = converter_noise(n, 5);
  out.push_back(evenly("converter noise, 66.7 points per column", n, 66.7f, noise));
  out.push_back(evenly("converter noise, 8 points per column", n, 8.0f, noise));
  out.push_back(evenly("converter noise, 4.5 points per column", n, 4.5f, noise));
  out.push_back(evenly("converter noise, 21.3 points per column", n, 21.3f, noise));

  // Integer times, 8 per column: columns start at 8m + 4.
  ColumnCase edges;
  edges.name = "flat runs, steps and spikes at the column edges";
  edges.xScale = 0.125f;
  for (int k = 0; k < n; ++k) {
    const int m = (k + 4) / 8;  // the column
    float v = float(m % 5 * 7);
    if (k % 8 == 4 && m % 3 == 0) v = 40.0f;   // a spike on a column's first point
    if (k % 8 == 3 && m % 4 == 1) v = -40.0f;  // ... on its last point
    if (k % 8 == 2 && m % 7 == 2) v += 0.25f;  // a step one point before the edge
    edges.xs.push_back(float(k));
    edges.ys.push_back(v);
  }
  out.push_back(edges);
  ColumnCase longLast = edges;
  longLast.name = "a last column one point longer than the others";
  longLast.xs.resize(n - 4);  // ends with a whole column
  longLast.ys.resize(n - 4);
  longLast.xs.push_back(longLast.xs.back());
  longLast.ys.push_back(-9.0f);
  out.push_back(longLast);

  // Positions 200.5 - 2 v: a quarter step in v is half a row, so every
  // other value lies exactly on the edge between two rows.
  ColumnCase rowEdges = evenly("values on the edges between rows", n, 23.0f, noise);
  for (float& v : rowEdges.ys) v = std::round(v * 4.0f) / 4.0f;
  out.push_back(rowEdges);

  ColumnCase gaps = evenly("NaN and infinities at every place in a column", n, 13.0f, noise);
  for (int k = 0; k < n; ++k) {
    if (k % 37 == 5 || k % 101 == 0) gaps.ys[std::size_t(k)] = kNaN;
    if (k % 53 == 7) gaps.ys[std::size_t(k)] = kInf;
    if (k % 71 == 12) gaps.ys[std::size_t(k)] = -kInf;
  }
  out.push_back(gaps);

  ColumnCase huge = evenly("rows beyond the canvas limit and beyond float range", n, 17.0f, noise);
  for (int k = 0; k < n; ++k) {
    if (k % 97 == 3) huge.ys[std::size_t(k)] = 1e8f;     // row -2e8, held at the limit
    if (k % 89 == 40) huge.ys[std::size_t(k)] = -3e38f;  // row +inf: not drawn
  }
  out.push_back(huge);

  ColumnCase above = evenly("partly above the surface", n, 19.0f, noise);
  above.yOffset = 8.0f;
  out.push_back(above);
  ColumnCase upward = evenly("y axis upward", n, 19.0f, noise);
  upward.yScale = 3.0f;
  out.push_back(upward);
  ColumnCase still = evenly("y scale zero", n, 19.0f, noise);
  still.yScale = 0.0f;
  out.push_back(still);
  ColumnCase leftOff =
      evenly("starting left of the surface (column 0 twice as wide)", n, 9.5f, noise);
  leftOff.xOffset = -150.0f;
  out.push_back(leftOff);
  ColumnCase beyond = evenly("running past the canvas limit into one last column", n, 0.02f, noise);
  beyond.xOffset = 134200000.0f;  // the limit 2^27 is passed at the 355th point
  out.push_back(beyond);
  ColumnCase reversed = evenly("time axis right to left", n, 11.0f, noise);
  reversed.xScale = -reversed.xScale;
  reversed.xOffset = 790.0f;
  out.push_back(reversed);

  ColumnCase uneven;
  uneven.name = "uneven times: bursts, repeats and gaps";
  uneven.xScale = 1.0f;
  std::uint32_t seed = 9;
  float t = 0.0f;
  const float steps[] = {0.0f, 0.01f, 0.05f, 0.05f, 0.2f, 3.0f, 0.07f, 41.0f};
  for (int k = 0; k < n; ++k) {
    seed = seed * 1664525u + 1013904223u;
    t += steps[seed >> 29];
    uneven.xs.push_back(t);
  }
  uneven.ys = noise;
  out.push_back(uneven);
  return out;
}

TEST(PolylineReduction, ReducedCallsAreTheColumnRuleAppliedToEveryPoint) {
  for (const ColumnCase& c : column_cases()) {
    SCOPED_TRACE(c.name);
    int kept = 0;
    const std::vector<std::string> expected = by_the_rule(c, kept);
    ReducingRecorder reduced(800, 400);
    EXPECT_EQ(drawing(c, reduced), expected);
    EXPECT_LT(kept, int(c.xs.size()) * 9 / 10) << "most points are left out";
  }
}

}  // namespace
}  // namespace kymo
