// A 50,000-point sweep trace drawn through polyline() on the SVG canvas at
// 1000 x 700, the picture of `kymo run --picture`: with the column reduction
// of the drawing layer (the canvas reduces columns) and point by point
// (move_to / draw_to, as every point went before).
//
//   build/rel/bench/bench_polyline
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plot/plot_device.h"
#include "plot/svg_canvas.h"

namespace {

constexpr int kPoints = 50000;

struct Trace {
  std::vector<float> t, v;
  Trace() : t(kPoints), v(kPoints) {
    for (int i = 0; i < kPoints; ++i) {
      t[std::size_t(i)] = float(i) * 0.05f;
      v[std::size_t(i)] = float(40 * std::sin(i * 0.001) + 8 * std::sin(i * 0.9) * std::cos(i * 0.37));
    }
  }
};

void draw_trace(benchmark::State& state, bool pointByPoint) {
  const Trace tr;
  kymo::SvgCanvas svg(1000, 700);
  kymo::PlotDevice dev;
  kymo::bind_canvas(svg, dev);
  dev.xScale = 800.0f / (kPoints * 0.05f);
  dev.xOffset = 170.0f;
  dev.yScale = -6.0f;
  dev.yOffset = 350.0f;
  dev.xAxisKind = dev.yAxisKind = 'N';
  for (auto _ : state) {
    if (pointByPoint) {
      kymo::apply_pen(dev);
      kymo::move_to(tr.t[0], tr.v[0], dev);
      for (int i = 1; i < kPoints; ++i) kymo::draw_to(tr.t[std::size_t(i)], tr.v[std::size_t(i)], dev);
    } else {
      kymo::polyline(tr.t.data(), tr.v.data(), kPoints, dev);
    }
    // Clears the picture (and ends the line) so that elements do not pile up.
    svg.fill_rect({0, 0, 1000, 700}, 0xffffff);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PolylineReduced(benchmark::State& state) { draw_trace(state, false); }
void BM_PolylinePointByPoint(benchmark::State& state) { draw_trace(state, true); }
BENCHMARK(BM_PolylineReduced);
BENCHMARK(BM_PolylinePointByPoint);

}  // namespace
