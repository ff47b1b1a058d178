// Drawing long data series and whole graphs through the device: the cost of
// the series layer itself (on a canvas that draws nothing) and with the SVG
// canvas behind it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plot/axis.h"
#include "plot/graph.h"
#include "plot/null_canvas.h"
#include "plot/plot_device.h"
#include "plot/series.h"
#include "plot/svg_canvas.h"

namespace {

// Holds a sine of amplitude 50 sampled every 0.1 on x, the input of both benchmarks. The first
// sets up its device and axes once and times only draw_series on a canvas without output. The
// second times the whole path from a new canvas through init_graph, add_series and draw_graph to
// the finished SVG document. The sample count must be at least 1 where the x axis ends at
// x.back().
struct Data {
  std::vector<float> x, y;
  explicit Data(std::size_t n) : x(n), y(n) {
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = static_cast<float>(i) * 0.1f;
      y[i] = std::sin(static_cast<float>(i) * 0.001f) * 50;
    }
  }
};

void BM_SeriesLinesAndMarkers(benchmark::State& state) {
  const Data d(static_cast<std::size_t>(state.range(0)));
  kymo::NullCanvas canvas(800, 500);
  kymo::PlotDevice dev;
  kymo::bind_canvas(canvas, dev);
  // For 1000 points the axis ends at 99.9, the last sample.
  kymo::setup_axis(0, d.x.back(), 'X', 'N', "Time (ms)", dev);
  kymo::setup_axis(-50, 50, 'Y', 'N', "I (pA)", dev);
  for (auto _ : state)
    kymo::draw_series(d.x, d.y, static_cast<int>(d.x.size()), "LM", "", 0, 0, dev);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SeriesLinesAndMarkers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GraphToSvg(benchmark::State& state) {
  const Data d(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Made anew in each pass, so every document starts empty. The graph is given the device's
    // address, and being declared last it is destroyed before the device and canvas.
    kymo::SvgCanvas svg(800, 500);
    kymo::PlotDevice dev;
    kymo::bind_canvas(svg, dev);
    dev.scaleTextToWindow = 1;
    kymo::GraphWindow g;
    kymo::init_graph(g, "bench", 2, &dev);
    kymo::add_series(g, 1, static_cast<int>(d.x.size()), d.x, "Time (ms)", d.y, "I (pA)", "A",
                     "L", 0, 0, 0, 0, 1, 1);
    kymo::add_series(g, 2, static_cast<int>(d.x.size()), d.x, "Time (ms)", d.y, "I (pA)", "B",
                     "L", 0, 0, 0, 0, 1, 1);
    kymo::draw_graph(g);
    benchmark::DoNotOptimize(svg.document());
  }
  // Twice the argument, because both series draw all the points.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_GraphToSvg)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
