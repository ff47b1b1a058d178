// Spike detection and response measurement: see spike_detect.h.
#include "analysis/spike_detect.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kymo {

// Finds spikes as upward level crossings in a trigger trace, picks one by number, and measures the
// response that follows it in a second trace. detect_spike runs the chain: start index, crossings,
// selection, then measurement, each step working on the sample index the previous one gave. The
// two traces must therefore share the same sample numbering. The outcome is then turned into a
// result table row or into markers for drawing, and both cope with a sweep that gave no response.
int trigger_start_index(const SampleClock& clock, float minTriggerLatencyMs) {
  if (minTriggerLatencyMs > 0.0f && minTriggerLatencyMs < clock.sweepDurationMs &&
      clock.sampleIntervalMs > 0.0f) {
    const float i = minTriggerLatencyMs / clock.sampleIntervalMs;
    // Capping the float first keeps the conversion to int in range. The cast truncates: 1.2 ms at
    // 0.5 ms per sample gives 2.
    return std::clamp(static_cast<int>(std::min(i, 2.0e9f)), 0, std::max(clock.samplesPerChannel, 0));
  }
  return 0;
}

// A crossing fires on a sample above the level, and the detector rearms only on one below it; a
// sample exactly at the level does neither. With level 0, the samples -1, 2, 5, 3, -1, 4 give
// crossings at 1 and 5, or at 2 and 5 when aligned to the peak. A trace already above the level at
// the start index counts as a crossing there.
TriggerCrossings detect_crossings(std::span<const float> trigger, int startIndex, float level,
                                  bool alignToPeak) {
  TriggerCrossings c;
  bool armed = true;
  float peak = 0.0f;
  const auto n = static_cast<int>(trigger.size());
  for (int i = std::max(startIndex, 0); i < n; ++i) {
    const float v = trigger[static_cast<std::size_t>(i)];
    // The slot of the newest crossing; crossings past the stored ones are only counted.
    const int slot = c.total - 1;
    if (armed) {
      if (v > level) {
        if (c.total < static_cast<int>(c.index.size())) c.index[static_cast<std::size_t>(c.total)] = i;
        ++c.total;
        peak = v;
        armed = false;
      }
    } else {
      // Moves the stored index to the highest sample so far; on equal maxima the first one stays.
      if (alignToPeak && v > peak) {
        peak = v;
        if (slot >= 0 && slot < static_cast<int>(c.index.size())) c.index[static_cast<std::size_t>(slot)] = i;
      }
      if (v < level) armed = true;
    }
  }
  return c;
}

std::optional<int> select_spike(const TriggerCrossings& crossings, int spikeNumber,
                                float deadTimeMs, const SampleClock& clock) {
  if (spikeNumber < 1 || spikeNumber > crossings.listed()) return std::nullopt;
  const int self = crossings.index[static_cast<std::size_t>(spikeNumber - 1)];
  if (deadTimeMs > 0.0f && spikeNumber < crossings.total) {
    // spikeNumber <= kMaxListedCrossings, so the next crossing is stored.
    const int next = crossings.index[static_cast<std::size_t>(spikeNumber)];
    // Only the gap to the following crossing is checked. With a dead time of 5 ms, crossings at 10
    // and 12 ms reject the first; a gap of exactly 5 ms is accepted. Under peak alignment the gap
    // runs from peak to peak.
    if (time_of_index(clock, next) - time_of_index(clock, self) < deadTimeMs) return std::nullopt;
  }
  return self;
}

// Gives nothing when the reference lies outside the response or no peak is found. A missing 10 %
// or 90 % crossing still leaves a valid result with those times unset.
std::optional<ResponseMeasurement> measure_response(std::span<const float> response,
                                                    int referenceIndex, const SampleClock& clock,
                                                    float peakSearchMs, bool inward) {
  const auto n = static_cast<int>(response.size());
  if (referenceIndex < 0 || referenceIndex >= n) return std::nullopt;
  ResponseMeasurement m;
  m.referenceIndex = referenceIndex;
  m.referenceTimeMs = time_of_index(clock, referenceIndex);
  const auto tr = static_cast<float>(m.referenceTimeMs);
  // The baseline [tr - search, tr) and the peak search [tr, tr + search):
  // the samples whose times lie in each, as every window is read.
  m.baselineFirst = first_sample_at_or_after(clock, tr - peakSearchMs);
  m.searchEnd = first_sample_at_or_after(clock, tr + peakSearchMs);
  const int sign = inward ? -1 : 1;

  const std::optional<Peak> peak = find_peak(response, sign, referenceIndex, m.searchEnd);
  if (!peak) return std::nullopt;
  m.peakIndex = peak->index;
  m.extreme = peak->value;
  // When the window yields no mean, the response at the reference sample serves as the baseline.
  m.baseline = window_mean(response, m.baselineFirst, referenceIndex)
                   .value_or(response[static_cast<std::size_t>(referenceIndex)]);

  const std::array<float, 2> rise{0.1f, 0.9f};
  CrossingSearch search;
  search.beforeFractions = rise;
  search.stopIndex = referenceIndex;
  search.endIndex = referenceIndex;
  search.peakIndex = m.peakIndex;
  search.peakValue = m.extreme;
  search.baseline = m.baseline;
  search.sign = sign;
  search.finalCrossing = true;
  const CrossingTimes t = find_crossings(response, clock.sampleIntervalMs, search);
  // A crossing time of 0 or less counts as not found, so the rise time needs both times above
  // zero.
  if (t.before[0] && *t.before[0] > 0.0f) m.t10Ms = t.before[0];
  if (t.before[1] && *t.before[1] > 0.0f) m.t90Ms = t.before[1];
  if (m.t10Ms && m.t90Ms) m.riseTimeMs = *m.t90Ms - *m.t10Ms;

  // The amplitude keeps its sign: an inward response from -20 to -120 gives -100.
  m.amplitude = m.extreme - m.baseline;
  // Without a 10 % crossing there is no latency to report; 0 - tr would be a
  // negative latency that looks like a measurement.
  if (m.peakIndex > referenceIndex && m.t10Ms) m.latencyMs = *m.t10Ms - tr;
  return m;
}

SpikeOutcome detect_spike(const AnalysisSettings& s, const SampleClock& clock,
                          std::span<const float> trigger, std::span<const float> response) {
  SpikeOutcome out;
  out.crossings = detect_crossings(trigger, trigger_start_index(clock, s.minTriggerLatencyMs),
                                   s.triggerLevel, s.alignToPeak == 'Y');
  out.accepted = select_spike(out.crossings, s.triggerSpikeNumber, s.deadTimeMs, clock);
  if (out.accepted) {
    out.response = measure_response(response, *out.accepted, clock, s.peakSearchMs,
                                    s.inwardEvents == 'Y');
  }
  return out;
}

// Writes the row even without a response, as zeros, so that sweep 7 has its row 6 and stays
// labelled. Series 0, 1 and 2 are amplitude, latency and rise time, the order in which the results
// graph reads them.
void store_sta_row(const SpikeOutcome& outcome, ResultTable& table, int sweepNumber) {
  const int row = sweepNumber - 1;
  const ResponseMeasurement* r = outcome.response ? &*outcome.response : nullptr;
  table.set(0, row, r ? r->amplitude : 0.0f);
  table.set(1, row, r ? r->latencyMs : 0.0f);
  table.set(2, row, r && r->riseTimeMs ? *r->riseTimeMs : 0.0f);
  table.set_sweep(row, sweepNumber - 1);
}

std::optional<StaMarkers> sta_markers(const SpikeOutcome& outcome, const SampleClock& clock,
                                      std::span<const float> timeBase) {
  if (!outcome.response) return std::nullopt;
  const ResponseMeasurement& r = *outcome.response;
  // Clamps the index because a window end may be one past the last sample; an empty time base
  // gives 0.
  const auto at = [&](int i) {
    return timeBase.empty() ? 0.0f
                            : timeBase[static_cast<std::size_t>(
                                  std::clamp<int>(i, 0, static_cast<int>(timeBase.size()) - 1))];
  };
  // A sample index for a time, kept on an existing sample (index_of_time may
  // answer one past the end).
  const int last = std::max(clock.samplesPerChannel - 1, 0);
  // An unset time falls back to the sample for 0 ms, so a missing 10 % or 90 % crossing puts its
  // marker there.
  const auto sample = [&](std::optional<float> t) {
    return std::min(index_of_time(clock, t.value_or(0.0f)), last);
  };
  StaMarkers m;
  m.baselineFromMs = at(r.baselineFirst);
  m.baselineToMs = at(r.referenceIndex);
  m.baselineLevel = r.baseline;
  m.peakSample = r.peakIndex;
  m.t90Sample = sample(r.t90Ms);
  m.t10Sample = sample(r.t10Ms);
  m.triggerSample = std::min(index_of_time(clock, static_cast<float>(r.referenceTimeMs)), last);
  return m;
}

}  // namespace kymo
