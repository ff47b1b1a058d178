// Measurement primitives shared by the event measurements, spike detection and
// the noise window: time <-> sample index, window means, peak search and the
// interpolated times at which an event crosses fractions of its amplitude.
//
// Every function works on one channel's samples (std::span<const float>) and
// sample windows [first, end). A question without an answer (an empty window,
// no candidate sample) gives an empty std::optional, never a NaN.
//
//   kymo::SampleClock clock{.sampleIntervalMs = 0.1f, .samplesPerChannel = 1000,
//                           .sweepDurationMs = 100.0f};
//   int lo = kymo::index_of_time(clock, 15.0f);            // 150
//   auto base = kymo::window_mean(samples, lo, lo + 50);   // std::optional<float>
//   auto peak = kymo::find_peak(samples, +1, 200, 300);    // index and value
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kymo {

// The sampling geometry of one channel, as the recording reports it. A
// non-zero second interval applies from `clockChangeIndex` on.
struct SampleClock {
  float sampleIntervalMs = 0.0f;
  float secondIntervalMs = 0.0f;
  std::int32_t clockChangeIndex = 0;
  std::int32_t samplesPerChannel = 0;
  float sweepDurationMs = 0.0f;
};

// Sample index of a time in ms, cut toward zero and clamped to
// [0, samplesPerChannel]. The upper bound is one past the last sample, so the
// result serves directly as the exclusive end of a window. Computed in single
// precision: 10 ms at 0.1 ms gives 100, not the 99 that double would give.
int index_of_time(const SampleClock& clock, float timeMs);

// The one rule for the edges of every window that cursors set (M, H, I, G, J
// and the spike windows): the samples whose times lie in [startMs, endMs).
// A time within a thousandth of an interval of a sample's time counts as that
// time, so that 20 ms at 0.1 ms is sample 200 however the division rounds.
// Clamped to [0, samplesPerChannel]; `end` is exclusive, and end <= first
// means no sample lies in the window.
struct SampleSpan {
  int first = 0;
  int end = 0;
  int count() const { return end > first ? end - first : 0; }
};
SampleSpan window_samples(const SampleClock& clock, float startMs, float endMs);

// The first sample whose time is at or after `timeMs` (the rule above),
// clamped to [0, samplesPerChannel].
int first_sample_at_or_after(const SampleClock& clock, float timeMs);

// Time in ms of a sample index, clamped to [0, sweepDurationMs].
double time_of_index(const SampleClock& clock, std::int64_t index);

// Mean of x[first .. end-1], summed in single precision. The window is cut to
// the samples that exist; an empty window has no mean.
std::optional<float> window_mean(std::span<const float> x, std::int64_t first,
                                 std::int64_t end);

struct Peak {
  int index = 0;
  float value = 0.0f;
};

// The most extreme sample of x[first .. end-1] in the direction of `sign`
// (+1: maximum, -1: minimum); ties keep the earlier sample. Samples beyond
// +-1e10 in the wrong direction never qualify: the search starts from -1e10
// (maximum) or +1e10 (minimum).
std::optional<Peak> find_peak(std::span<const float> x, int sign, std::int64_t first,
                              std::int64_t end);

// Linear interpolation of the time at which the line from (ta, va) to (tb, vb)
// reaches `level`; a flat segment gives its midpoint.
float interpolate_crossing(float va, float vb, float level, float ta, float tb);

// Times (ms) at which an event crosses fractions of its amplitude, measured from
// the baseline: level j = (peakValue - baseline) * fraction j. Before the peak
// the scan runs backwards from the peak down to stopIndex + 1, after the peak
// forwards up to endIndex - 1. With `finalCrossing` the crossing farthest from
// the peak is reported (an excursion back over the level forgets the crossing
// found so far), otherwise the one nearest the peak. Times are index * dtMs
// from the start of the sweep (no clock change).
struct CrossingTimes {
  std::vector<std::optional<float>> before;  // rising side, one per fraction
  std::vector<std::optional<float>> after;   // falling side, one per fraction
};

struct CrossingSearch {
  std::span<const float> beforeFractions;
  std::span<const float> afterFractions;
  std::int64_t stopIndex = 0;  // before-scan ends at stopIndex + 1
  std::int64_t endIndex = 0;   // after-scan ends at endIndex - 1
  int peakIndex = 0;
  float peakValue = 0.0f;
  float baseline = 0.0f;
  int sign = 1;
  bool finalCrossing = false;
};

CrossingTimes find_crossings(std::span<const float> x, float dtMs, const CrossingSearch& search);

// dx/dt in units per ms (mV/ms equals V/s): out[i] = (x[i]-x[i-1]) / (t[i]-t[i-1]),
// out[0] = 0. A zero time step (a broken time base) gives 0 rather than infinity.
std::vector<float> derivative_trace(std::span<const float> x, std::span<const float> timeBase);

// Sampling position of a channel number given in the parameters ("Display
// Channels", "SpikeTrigAve Chn#", "PostSynResp Chn#"). A number names the
// position that samples that physical channel; when no position samples it,
// it names position 15 - number (so the default response channel 14 is the
// second channel). Numbers outside 0..15, or naming no recorded position, give
// no position.
std::optional<int> channel_position(int number, std::span<const int> samplingSequence,
                                    int channelCount);
std::optional<int> channel_position(int number, std::span<const std::int16_t> samplingSequence,
                                    int channelCount);

}  // namespace kymo
