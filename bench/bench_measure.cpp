// Per-sweep cost of the analysis numerics on sweeps of real size (60,000
// samples per channel at 0.05 ms, as in the longer shared recordings): event
// measurement, spike detection with many crossings, averaging, noise test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

#include "analysis/averaging.h"
#include "analysis/cursor_windows.h"
#include "analysis/event_measure.h"
#include "analysis/noise.h"
#include "analysis/spike_detect.h"

namespace {

// The benchmarks here build their input once, before the timed loop, and then time repeated kymo
// calls on it, so the cost of the helpers stays out of the figures. clock_of() and time_base()
// describe the same sweep of 60,000 x 0.05 = 3000 ms, and trace() supplies the signal. Results
// pass through DoNotOptimize, so the compiler cannot drop work whose outcome is unused.
constexpr int kSamples = 60000;
constexpr float kDt = 0.05f;

kymo::SampleClock clock_of() {
  kymo::SampleClock c;
  c.sampleIntervalMs = kDt;
  c.samplesPerChannel = kSamples;
  c.sweepDurationMs = kSamples * kDt;
  c.clockChangeIndex = kSamples / 2;
  return c;
}

std::vector<float> time_base() {
  std::vector<float> t(kSamples);
  for (int i = 0; i < kSamples; ++i) t[i] = i * kDt;
  return t;
}

// A noisy trace with an event at 1000 ms and a spike every 2 ms.
std::vector<float> trace() {
  std::vector<float> x(kSamples);
  // The fixed seed makes every call return the same samples, so benchmarks that call trace() twice
  // get two identical channels.
  unsigned seed = 12345;
  for (int i = 0; i < kSamples; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 30 of the state give 0 to 32767, so the noise runs from -0.5 to just under 0.5.
    const double noise = ((seed >> 16) & 0x7fff) / 32768.0 - 0.5;
    const double t = i * kDt;
    // The event bottoms out about 4.8 ms after its onset, near -35.8 before noise and spikes are
    // added.
    const double event = t > 1000 ? -50.0 * std::exp(-(t - 1000) / 20.0) * (1 - std::exp(-(t - 1000) / 2.0)) : 0.0;
    // Three samples of every 40 are raised, 0.15 ms in each 2 ms, which makes 1500 spikes per
    // sweep.
    const double spike = (i % 40) < 3 ? 80.0 : 0.0;
    x[i] = static_cast<float>(noise + event + spike);
  }
  return x;
}

void BM_HalfWidth(benchmark::State& state) {
  const auto t = time_base();
  const auto x = trace();
  kymo::AnalysisSettings s;
  s.cursorCount = 2;
  s.cursorEndMs = {500.0f, 1250.0f};
  s.cursorWidthMs = {400.0f, 500.0f};
  const auto clock = clock_of();
  for (auto _ : state) benchmark::DoNotOptimize(kymo::measure_event(s, 'H', clock, t, x));
}
BENCHMARK(BM_HalfWidth);

void BM_CursorWindows(benchmark::State& state) {
  const auto t = time_base();
  const auto a = trace(), b = trace();
  const std::span<const float> channels[2] = {a, b};
  const kymo::CursorSet sets[3] = {{1000, 500}, {-2000, 500}, {2900, -800}};
  for (auto _ : state) benchmark::DoNotOptimize(kymo::measure_cursor_windows(sets, t, channels));
}
BENCHMARK(BM_CursorWindows);

void BM_SpikeDetection1500Crossings(benchmark::State& state) {
  const auto x = trace();
  const auto t = time_base();
  kymo::AnalysisSettings s;
  s.triggerLevel = 40.0f;
  s.alignToPeak = 'Y';
  s.triggerMode = 'D';
  const auto clock = clock_of();
  for (auto _ : state) {
    // Derived inside the loop, so the figure covers the trigger trace as well as the detection.
    const auto trigger = kymo::derivative_trace(x, t);
    benchmark::DoNotOptimize(kymo::detect_spike(s, clock, trigger, x));
  }
}
BENCHMARK(BM_SpikeDetection1500Crossings);

void BM_AccumulateTwoChannels(benchmark::State& state) {
  const auto a = trace(), b = trace();
  const std::span<const float> channels[2] = {a, b};
  kymo::AnalysisSettings s;
  auto acc = kymo::make_accumulator(2, kSamples);
  for (auto _ : state) kymo::accumulate_sweep(acc, channels, 1, s);
  benchmark::DoNotOptimize(acc.sum[0][0]);
}
BENCHMARK(BM_AccumulateTwoChannels);

void BM_NoiseTest(benchmark::State& state) {
  const auto x = trace();
  for (auto _ : state) {
    // A new state for each pass, so no test starts from what an earlier one left behind.
    kymo::AutoRmsState rms;
    benchmark::DoNotOptimize(kymo::test_sweep_noise(rms, x, 1, 0.107f));
  }
}
BENCHMARK(BM_NoiseTest);

}  // namespace
