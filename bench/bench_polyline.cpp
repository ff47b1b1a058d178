// A 50,000-point sweep trace drawn through polyline() at 1000 x 700, the
// picture of `kymo run --picture`.
//
//   BM_PolylineReduced       a smooth trace with ripple on the SVG canvas,
//                            reduced to the columns by the drawing layer
//   BM_PolylinePointByPoint  the same trace through move_to / draw_to, as
//                            every point went before
//   BM_PolylineNoise/0       a noisy recorded trace (Gaussian noise, 5 pA rms,
//                            ADC steps) on a canvas that reduces columns and
//                            keeps nothing: the drawing layer alone
//   BM_PolylineNoise/1       the same trace on the SVG canvas
//   BM_PolylineFlat          a channel that stays at one value, on the SVG canvas
//
//   build/rel/bench/bench_polyline
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "plot/null_canvas.h"
#include "plot/plot_device.h"
#include "plot/svg_canvas.h"

namespace {

constexpr int kPoints = 50000;

struct Trace {
  std::vector<float> t, v;
  Trace() : t(kPoints), v(kPoints) {
    for (int i = 0; i < kPoints; ++i) t[std::size_t(i)] = float(i) * 0.05f;
  }
};

Trace smooth_trace() {
  Trace tr;
  for (int i = 0; i < kPoints; ++i)
    tr.v[std::size_t(i)] =
        float(40 * std::sin(i * 0.001) + 8 * std::sin(i * 0.9) * std::cos(i * 0.37));
  return tr;
}

// Gaussian noise of 5 rms (the sum of twelve uniform numbers), held to steps
// of 1/32 as a 16-bit converter gives them.
Trace noise_trace() {
  Trace tr;
  std::uint32_t state = 12345;
  auto uniform = [&state] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / 16777216.0f;
  };
  for (int i = 0; i < kPoints; ++i) {
    float sum = -6.0f;
    for (int k = 0; k < 12; ++k) sum += uniform();
    tr.v[std::size_t(i)] = std::round(sum * 5.0f * 32.0f) / 32.0f;
  }
  return tr;
}

// A canvas that reduces columns and keeps nothing.
class ReducingNullCanvas : public kymo::NullCanvas {
 public:
  using NullCanvas::NullCanvas;
  bool reduces_columns() const override { return true; }
};

void set_axes(kymo::PlotDevice& dev) {
  dev.xScale = 800.0f / (kPoints * 0.05f);
  dev.xOffset = 170.0f;
  dev.yScale = -6.0f;
  dev.yOffset = 350.0f;
  dev.xAxisKind = dev.yAxisKind = 'N';
}

void draw_on(benchmark::State& state, const Trace& tr, kymo::Canvas& canvas, bool pointByPoint) {
  kymo::PlotDevice dev;
  kymo::bind_canvas(canvas, dev);
  set_axes(dev);
  for (auto _ : state) {
    if (pointByPoint) {
      kymo::apply_pen(dev);
      kymo::move_to(tr.t[0], tr.v[0], dev);
      for (int i = 1; i < kPoints; ++i)
        kymo::draw_to(tr.t[std::size_t(i)], tr.v[std::size_t(i)], dev);
    } else {
      kymo::polyline(tr.t.data(), tr.v.data(), kPoints, dev);
    }
    // Clears the picture (and ends the line) so that elements do not pile up.
    canvas.fill_rect({0, 0, 1000, 700}, 0xffffff);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PolylineReduced(benchmark::State& state) {
  kymo::SvgCanvas svg(1000, 700);
  draw_on(state, smooth_trace(), svg, false);
}
void BM_PolylinePointByPoint(benchmark::State& state) {
  kymo::SvgCanvas svg(1000, 700);
  draw_on(state, smooth_trace(), svg, true);
}
void BM_PolylineNoise(benchmark::State& state) {
  ReducingNullCanvas none(1000, 700);
  kymo::SvgCanvas svg(1000, 700);
  draw_on(state, noise_trace(), state.range(0) == 0 ? static_cast<kymo::Canvas&>(none) : svg,
          false);
}
void BM_PolylineFlat(benchmark::State& state) {
  Trace tr;
  kymo::SvgCanvas svg(1000, 700);
  draw_on(state, tr, svg, false);
}
BENCHMARK(BM_PolylineReduced);
BENCHMARK(BM_PolylinePointByPoint);
BENCHMARK(BM_PolylineNoise)->Arg(0)->Arg(1);
BENCHMARK(BM_PolylineFlat);

}  // namespace
