// Noise analysis of the first channel: RMS noise over an analysis window (G),
// and the automatic choice of quiet sweeps by skewness and kurtosis (J).
//
// G totals last for the whole program run (over every file and run), so the
// session owns one NoiseTotals; AutoRmsState is fresh for each file.
//
//   kymo::NoiseTotals totals;                         // session-owned
//   auto window = kymo::noise_window(settings, clock);
//   kymo::collect_noise(totals, channel0, window);    // every sweep drawn
//   std::string g = kymo::noise_report_text(totals, clock.sampleIntervalMs);
//
//   kymo::AutoRmsState rms;                           // per file
//   auto t = kymo::test_sweep_noise(rms, channel0, sweepNumber, settings.csdSpacing);
//   if (t.stopRun) panel pressed = Cancel;            // 10,000 kept samples
//   if (auto j = kymo::auto_rms_report(rms, clock.sampleIntervalMs)) {
//     draw j->text; settings.sweepListText = j->sweepListText; }
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/measure_primitives.h"
#include "params/analysis_settings.h"

namespace kymo {

struct SampleWindow {
  int first = 0;
  int count = 0;
};

// The samples the noise is taken from: for analysis types D and G with a
// cursor set of non-zero width, the samples whose times lie in
// [end - width, end) of set 0 (window_samples); otherwise all samples but the
// last. Never reaches past the channel's last sample; empty when the cursor
// window is.
SampleWindow noise_window(const AnalysisSettings& settings, const SampleClock& clock);

struct NoiseTotals {
  double sum = 0.0;
  double sumSq = 0.0;
  std::int64_t count = 0;
};

// Adds the window's samples of the first channel.
void collect_noise(NoiseTotals& totals, std::span<const float> x, const SampleWindow& window);

struct RmsReport {
  double mean = 0.0;
  double sd = 0.0;  // population SD: the RMS noise
  std::int64_t count = 0;
  double seconds = 0.0;  // count x interval, in s
};

// No report without samples.
std::optional<RmsReport> rms_report(const NoiseTotals& totals, float sampleIntervalMs);

// "Mean = 0.12, sd (rms noise) = 3.4, 20000 samples =  2 seconds.", or a plain
// statement that no samples were collected.
std::string noise_report_text(const NoiseTotals& totals, float sampleIntervalMs);

inline constexpr double kAutoRmsStopSamples = 10000.0;

struct AutoRmsState {
  double keptDeviationSum = 0.0;  // sum over kept sweeps of squared deviations
  double keptSampleCount = 0.0;
  std::vector<int> keptSweeps;
};

struct SweepNoiseTest {
  bool tested = false;  // false for sweeps of fewer than 2 samples
  double skew = 0.0;
  double kurtosis = 0.0;  // excess kurtosis
  bool kept = false;
  bool stopRun = false;   // 10,000 kept samples reached: end the sweep loop
  std::string text;       // "skew=0.01, kurtosis= -0.03 kept swp num 4   "
};

// Tests one sweep; a kept sweep adds to `state`. Sweeps are kept while
// |skew| < limit and |kurtosis| < limit (the "SkewVal" parameter).
SweepNoiseTest test_sweep_noise(AutoRmsState& state, std::span<const float> x, int sweepNumber,
                                float limit);

struct AutoRmsReport {
  double sd = 0.0;
  double cutoff = 0.0;  // 3 x SD
  std::string text;
  std::string sweepListText;  // kept sweeps joined by "," (below 539 characters)
};

// No report when no sweep was kept.
std::optional<AutoRmsReport> auto_rms_report(const AutoRmsState& state, float sampleIntervalMs);

}  // namespace kymo
