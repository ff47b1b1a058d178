// One sweep of the 100 MB benchmark recording (2 channels x 50,000 samples:
// Gaussian noise of 5 pA rms in ADC steps, and a flat channel) drawn as
// `kymo run --picture` draws each sweep: overlaid on a 1000 x 700 SVG
// picture, with clipping on (every value is within the axes, as after the
// run's clipping) or off.
//
//   build/rel/bench/bench_draw_sweep
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "display/trace_display.h"
#include "plot/svg_canvas.h"

namespace {

constexpr int kSamples = 50000;

struct Sweep {
  kymo::RecordingInfo info;
  kymo::SweepData data;
  Sweep() {
    info.channelCount = 2;
    info.sweepCount = 500;
    info.samplesPerChannel = kSamples;
    data.timeBase.resize(kSamples);
    for (int i = 0; i < kSamples; ++i) data.timeBase[std::size_t(i)] = float(i) * 0.05f;
    std::uint32_t state = 7;
    auto uniform = [&state] {
      state = state * 1664525u + 1013904223u;
      return float(state >> 8) / 16777216.0f;
    };
    for (int p = 0; p < 2; ++p) {
      info.header.adcSamplingSeq[std::size_t(p)] = static_cast<std::int16_t>(p);
      info.channelLabel[std::size_t(p)] = p == 0 ? "AI0 (pA)" : "AI1 (pA)";
      auto& c = data.channel[std::size_t(p)];
      c.assign(kSamples, 0.0f);
      if (p != 0) continue;
      for (float& v : c) {
        float sum = -6.0f;
        for (int k = 0; k < 12; ++k) sum += uniform();
        v = std::round(sum * 5.0f * 32.0f) / 32.0f;
      }
    }
  }
};

void BM_DrawSweepPicture(benchmark::State& state) {
  const Sweep sw;
  kymo::AnalysisSettings s;
  s.displayChannelsText = "0,1";
  s.sweepListText = "1..500";
  s.clipping = state.range(0) != 0 ? 'Y' : 'N';
  s.thinPointsMode = 'N';
  for (int c = 0; c < 16; ++c) s.yLowerLimit[c] = -30, s.yUpperLimit[c] = 30;
  kymo::SvgCanvas svg(1000, 700);
  kymo::PlotDevice dev;
  kymo::bind_canvas(svg, dev);
  kymo::DisplayState st;
  st.windowCount = kSamples - 1;
  kymo::DrawContext ctx;
  ctx.statusText = "File = big.abf, Sweeps = 1..500";
  ctx.pauseEachSweep = 'N';
  kymo::draw_sweep(s, sw.info, sw.data, st, ctx, 1, dev);
  int sweep = 2;
  for (auto _ : state) {
    kymo::draw_sweep(s, sw.info, sw.data, st, ctx, sweep, dev);
    if (++sweep > 100) {
      // A fresh picture now and then, so that the kept lines do not pile up.
      state.PauseTiming();
      st.eraseRequest = 1;
      kymo::draw_sweep(s, sw.info, sw.data, st, ctx, 1, dev);
      sweep = 2;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kSamples);
}
BENCHMARK(BM_DrawSweepPicture)->Arg(1)->Arg(0);

}  // namespace
