// Spike detection on one channel and the post-synaptic response on another:
// trigger crossings (level or dV/dt), the choice of one spike with a dead time,
// and the response's amplitude, latency and 10-90 % rise time after it.
//
//   auto trigger = settings.triggerMode == 'D' ? kymo::derivative_trace(pre, timeBase)
//                                              : std::vector<float>(pre.begin(), pre.end());
//   kymo::SpikeOutcome out = kymo::detect_spike(settings, clock, trigger, post);
//   kymo::store_sta_row(out, table, sweepNumber);      // zeros without a spike
//   if (out.response && settings.appendStaTraces == 'Y') append the sweep
//
// The crossing list keeps the first kMaxListedCrossings crossings of a sweep;
// later ones are counted (and the one after the last listed is kept for the
// dead-time test) but never stored.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "analysis/measure_primitives.h"
#include "analysis/result_table.h"
#include "analysis/trace_offsets.h"  // the conditioning that precedes detection
#include "params/analysis_settings.h"

namespace kymo {

inline constexpr int kMaxListedCrossings = 30;

// Comment of a sweep appended for spike-triggered averaging.
inline constexpr const char* kStaAppendComment = "spike triggered ave";

struct TriggerCrossings {
  // Entries 0 .. listed()-1 are the listed crossings; entry kMaxListedCrossings
  // holds the crossing after the last listed one when there is one.
  std::array<int, kMaxListedCrossings + 1> index{};
  int total = 0;  // every crossing of the sweep

  int listed() const { return total < kMaxListedCrossings ? total : kMaxListedCrossings; }
};

// First sample of the scan: the minimum trigger latency when it lies inside
// the sweep (0 < latency < sweep duration), else 0.
int trigger_start_index(const SampleClock& clock, float minTriggerLatencyMs);

// Scans trigger[startIndex ..]: an armed detector fires on a sample above
// `level` and re-arms on a sample below it (a sample equal to the level does
// neither). With `alignToPeak` the crossing moves to the highest sample before
// the trace falls below the level again.
TriggerCrossings detect_crossings(std::span<const float> trigger, int startIndex, float level,
                                  bool alignToPeak);

// Index of crossing `spikeNumber` (1-based), unless a later crossing follows
// within `deadTimeMs` (when > 0). No spike for a number outside the list.
std::optional<int> select_spike(const TriggerCrossings& crossings, int spikeNumber,
                                float deadTimeMs, const SampleClock& clock);

struct ResponseMeasurement {
  int referenceIndex = 0;        // r: the accepted crossing
  double referenceTimeMs = 0.0;  // time of r
  int baselineFirst = 0;         // lo: baseline window is lo .. r-1
  int searchEnd = 0;             // hi: peak searched in r .. hi-1
  int peakIndex = 0;
  float extreme = 0.0f;
  float baseline = 0.0f;
  std::optional<float> t10Ms, t90Ms;  // rise crossings; none when not found
  float amplitude = 0.0f;             // extreme - baseline
  float latencyMs = 0.0f;             // t10 - time of r; 0 when t10 was not found
  std::optional<float> riseTimeMs;    // t90 - t10
};

// The response on `response` after the crossing at `referenceIndex`. The
// baseline is the mean of the peakSearchMs before r (the sample at r when that
// window is empty, i.e. r = 0); no result when no sample follows r within
// peakSearchMs.
std::optional<ResponseMeasurement> measure_response(std::span<const float> response,
                                                    int referenceIndex, const SampleClock& clock,
                                                    float peakSearchMs, bool inward);

struct SpikeOutcome {
  TriggerCrossings crossings;
  std::optional<int> accepted;                 // index of the accepted crossing
  std::optional<ResponseMeasurement> response;  // present when a spike was accepted
};

// Detection and response with the settings' trigger level, latency, dead time,
// spike number, peak search, inward flag and align-to-peak flag. `trigger` is
// the trigger channel or its derivative (trigger mode D).
SpikeOutcome detect_spike(const AnalysisSettings& settings, const SampleClock& clock,
                          std::span<const float> trigger, std::span<const float> response);

// Series 0, 1, 2 at row sweepNumber - 1: amplitude, latency, rise time (zeros
// when no spike was accepted or the rise was not found); the row's label is
// the 0-based sweep number.
void store_sta_row(const SpikeOutcome& outcome, ResultTable& table, int sweepNumber);

// Where the markers of an accepted spike go (data coordinates): a baseline line
// on the response channel from timeBase[lo] to timeBase[r], crosses (arm 5) on
// the response channel at the peak, t90 and t10 samples, and a cross (arm 7)
// on the trigger channel at the sample of r. Drawn in palette colour 9.
struct StaMarkers {
  float baselineFromMs = 0.0f, baselineToMs = 0.0f, baselineLevel = 0.0f;
  int peakSample = 0, t90Sample = 0, t10Sample = 0;  // response channel
  int triggerSample = 0;                             // trigger channel
};

std::optional<StaMarkers> sta_markers(const SpikeOutcome& outcome, const SampleClock& clock,
                                      std::span<const float> timeBase);

}  // namespace kymo
