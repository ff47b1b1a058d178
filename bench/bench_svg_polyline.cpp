// A sweep-sized polyline (1,000,000 points) drawn through the drawing layer
// onto the SVG canvas, document included: the cost of putting a long trace
// into a picture file. Target: well under 0.2 s per picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plot/plot_device.h"
#include "plot/svg_canvas.h"

namespace {

struct Trace {
  std::vector<float> xs, ys;
  explicit Trace(std::size_t n) : xs(n), ys(n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) * 0.01f;  // ms
      xs[i] = t;
      ys[i] = 50.0f * std::sin(t * 0.37f) * std::exp(-t / 4000.0f) +
              5.0f * std::sin(t * 13.1f);  // pA, with fast noise-like ripple
    }
  }
};

void set_transform(kymo::PlotDevice& dev, float xmax) {
  dev.width = static_cast<float>(dev.pixelWidth);
  dev.height = static_cast<float>(dev.pixelHeight);
  dev.xScale = (dev.frameRight - dev.frameLeft) * dev.width / xmax;
  dev.xOffset = dev.frameLeft * dev.width;
  const float k = (dev.frameTop - dev.frameBottom) * dev.height / 120.0f;
  dev.yScale = -k;
  dev.yOffset = dev.height - (dev.height * dev.frameBottom + 60.0f * k);
  dev.xAxisKind = dev.yAxisKind = 'N';
}

void run(benchmark::State& state, bool reduce) {
  const Trace trace(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    kymo::SvgCanvas svg(1200, 800, kymo::SvgOptions{reduce});
    kymo::PlotDevice dev;
    kymo::bind_canvas(svg, dev);
    set_transform(dev, trace.xs.back());
    kymo::select_color(1, dev);
    kymo::polyline(trace.xs.data(), trace.ys.data(), static_cast<int>(trace.xs.size()), dev);
    std::string doc = svg.document();
    benchmark::DoNotOptimize(doc.data());
    state.counters["bytes"] = static_cast<double>(doc.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SvgPolylineReduced(benchmark::State& state) { run(state, true); }
void BM_SvgPolylineFull(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_SvgPolylineReduced)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgPolylineFull)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
