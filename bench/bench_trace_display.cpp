// The trace display's cost per sweep: a first sweep (axes, titles) and an
// overlaid later sweep of four channels, and the thinning of long traces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "display/trace_display.h"
#include "plot/null_canvas.h"

namespace {

// Synthetic four-channel recording built once, before timing starts. The time base and every
// channel must hold samplesPerChannel values; at 0.05 per step, 10000 samples end at 499.95.
struct Sweep {
  kymo::RecordingInfo info;
  kymo::SweepData data;
  explicit Sweep(int samples) {
    info.channelCount = 4;
    info.samplesPerChannel = static_cast<std::uint32_t>(samples);
    data.timeBase.resize(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) data.timeBase[static_cast<std::size_t>(i)] = float(i) * 0.05f;
    for (int p = 0; p < 4; ++p) {
      info.header.adcSamplingSeq[static_cast<std::size_t>(p)] = static_cast<std::int16_t>(p);
      info.channelLabel[static_cast<std::size_t>(p)] = "IN (pA)";
      auto& c = data.channel[static_cast<std::size_t>(p)];
      c.resize(static_cast<std::size_t>(samples));
      // Channel p runs p + 1 times as fast as channel 0, whose period is about 3142 samples; the
      // amplitude of 40 stays inside the limits of -50 to 50 that draw() sets.
      for (int i = 0; i < samples; ++i)
        c[static_cast<std::size_t>(i)] = 40.0f * std::sin(float(i) * 0.002f * float(p + 1));
    }
  }
};

void draw(benchmark::State& state, bool first) {
  const Sweep sw(static_cast<int>(state.range(0)));
  kymo::AnalysisSettings s;
  s.displayChannelsText = "0,1,2,3";
  s.sweepListText = "1..10";
  for (int c = 0; c < 16; ++c) s.yLowerLimit[c] = -50, s.yUpperLimit[c] = 50;
  kymo::NullCanvas canvas(1024, 768);
  kymo::PlotDevice dev;
  kymo::bind_canvas(canvas, dev);
  kymo::DisplayState st;
  st.windowCount = static_cast<int>(state.range(0)) - 1;
  kymo::DrawContext ctx;
  ctx.statusText = "bench.abf  sweeps 1..10";
  // Sweep 1 is drawn outside the timed loop, so the overlay case starts with the state and device
  // already used by one sweep.
  kymo::draw_sweep(s, sw.info, sw.data, st, ctx, 1, dev);
  for (auto _ : state) {
    // Cleared before each pass, since st outlives the iteration; otherwise only the first pass
    // could count as a first sweep.
    if (first) st.notFirstSweep = 0;
    kymo::draw_sweep(s, sw.info, sw.data, st, ctx, 2, dev);
  }
  // Items are samples over all four channels: 40000 per pass for an argument of 10000.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
}

void BM_DrawSweepFirst(benchmark::State& state) { draw(state, true); }
void BM_DrawSweepOverlay(benchmark::State& state) { draw(state, false); }
BENCHMARK(BM_DrawSweepFirst)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DrawSweepOverlay)->Arg(10000)->Arg(100000);

void BM_ThinPoints(benchmark::State& state) {
  const Sweep sw(static_cast<int>(state.range(0)));
  // Declared outside the loop so that later passes can reuse their storage.
  std::vector<float> ot, ov;
  // The mode letter travels as an integer benchmark argument and is narrowed back here.
  const char mode = static_cast<char>(state.range(1));
  for (auto _ : state) {
    const int kept = kymo::thin_points(0, static_cast<int>(state.range(0)), sw.data.timeBase, ot,
                                       sw.data.channel[0], ov, 1.0f, 2.0f, 1, mode);
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ThinPoints)->Args({100000, 'Y'})->Args({100000, 'D'})->Args({100000, 'A'});

}  // namespace
