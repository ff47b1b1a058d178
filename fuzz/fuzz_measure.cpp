// Fuzzes the analysis numerics with arbitrary sweeps and parameters: cursor
// windows, half-width and charge, spike detection and response, the noise
// window and test, averaging. The sanitizers watch every read; the checks
// below watch that a result with an answer is a finite number whenever the
// samples are.
//
// Input: 48 bytes of parameters (see Params), then int16 samples for two
// channels, interleaved.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "analysis/averaging.h"
#include "analysis/cursor_windows.h"
#include "analysis/event_measure.h"
#include "analysis/noise.h"
#include "analysis/spike_detect.h"

namespace {

struct Params {
  std::int16_t cursorEnd[3];     // 0.01 ms
  std::int16_t cursorWidth[3];   // 0.01 ms
  std::int16_t triggerLevel;     // units
  std::int16_t latency;          // 0.01 ms
  std::int16_t deadTime;         // 0.01 ms
  std::int16_t peakSearch;       // 0.01 ms
  std::int16_t halfPercent;
  std::int16_t secondPercent;
  std::uint8_t spikeNumber;
  std::uint8_t flags;            // polarity, final crossing, align, inward, trigger mode D
  std::uint8_t cursorCount;
  std::uint8_t intervalTenthMs;  // sample interval in 0.01 ms
  std::int16_t secondInterval;   // 0.01 ms, clock change at half the sweep
  std::uint8_t pad[18];
};
static_assert(sizeof(Params) == 48);

void check_finite(float v) {
  if (!std::isfinite(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(Params)) return 0;
  Params p;
  std::memcpy(&p, data, sizeof p);
  const std::size_t samples = (size - sizeof p) / 4;
  std::vector<float> a(samples), b(samples), t(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    std::int16_t va, vb;
    std::memcpy(&va, data + sizeof p + 4 * i, 2);
    std::memcpy(&vb, data + sizeof p + 4 * i + 2, 2);
    a[i] = va;
    b[i] = vb * 0.01f;
  }

  kymo::SampleClock clock;
  clock.sampleIntervalMs = (1 + p.intervalTenthMs) * 0.01f;
  clock.secondIntervalMs = p.secondInterval * 0.01f;
  clock.clockChangeIndex = static_cast<std::int32_t>(samples / 2);
  clock.samplesPerChannel = static_cast<std::int32_t>(samples);
  clock.sweepDurationMs = static_cast<float>(samples) * clock.sampleIntervalMs;
  for (std::size_t i = 0; i < samples; ++i) t[i] = static_cast<float>(kymo::time_of_index(clock, static_cast<std::int64_t>(i)));

  kymo::AnalysisSettings s;
  s.cursorCount = p.cursorCount % 5;
  for (int k = 0; k < 3; ++k) {
    s.cursorEndMs[k] = p.cursorEnd[k] * 0.01f;
    s.cursorWidthMs[k] = p.cursorWidth[k] * 0.01f;
  }
  s.triggerLevel = p.triggerLevel;
  s.minTriggerLatencyMs = p.latency * 0.01f;
  s.deadTimeMs = p.deadTime * 0.01f;
  s.peakSearchMs = p.peakSearch * 0.01f;
  s.halfWidthPercent = p.halfPercent;
  s.secondWidthPercent = p.secondPercent;
  s.triggerSpikeNumber = p.spikeNumber % 40;
  s.eventPolarity = "APN"[p.flags % 3];
  s.halfWidthFinalCrossing = (p.flags & 4) ? 'Y' : 'N';
  s.alignToPeak = (p.flags & 8) ? 'Y' : 'N';
  s.inwardEvents = (p.flags & 16) ? 'Y' : 'N';
  s.analysisType = (p.flags & 64) ? 'G' : 'D';

  const std::span<const float> channels[2] = {a, b};
  const auto sets = kymo::cursor_sets(s);
  for (const auto& w : kymo::measure_cursor_windows(sets, t, channels)) {
    for (const auto& v : w.values) {
      if (v) check_finite(*v);
    }
  }

  kymo::ResultTable table;
  for (char type : {'H', 'I'}) {
    const auto ev = kymo::measure_event(s, type, clock, t, a);
    kymo::store_event(ev, 1, table, 3);
    (void)kymo::event_text(ev, s, "Im (pA)");
    if (ev.charge) check_finite(ev.charge->chargePc);
    if (ev.halfWidth) check_finite(ev.halfWidth->amplitude);
  }

  const auto trigger = (p.flags & 32) ? kymo::derivative_trace(a, t) : a;
  const auto spike = kymo::detect_spike(s, clock, trigger, b);
  if (spike.crossings.listed() > kymo::kMaxListedCrossings) std::abort();
  kymo::store_sta_row(spike, table, 2);
  (void)kymo::sta_markers(spike, clock, t);

  kymo::NoiseTotals totals;
  kymo::collect_noise(totals, a, kymo::noise_window(s, clock));
  (void)kymo::noise_report_text(totals, clock.sampleIntervalMs);
  kymo::AutoRmsState rms;
  (void)kymo::test_sweep_noise(rms, a, 1, 0.107f);

  kymo::AverageAccumulator acc = kymo::make_accumulator(2, static_cast<int>(samples));
  kymo::accumulate_sweep(acc, channels, 1, s);
  kymo::accumulate_sweep(acc, channels, 2, s);
  s.errorEnvelope = 'M';
  s.sweepListText = "1,2";
  if (const auto avg = kymo::finish_average(acc, s, 2)) {
    for (const auto& c : *avg->envelope) {
      for (float v : c) check_finite(v);
    }
  }
  return 0;
}
