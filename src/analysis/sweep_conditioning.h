// Conditioning of a freshly read sweep: removal of the DC offset measured in a
// quiet period at the start of the sweep, then the Gaussian filter
// (gaussian_filter.h), both on the first channel only.
//
//   kymo::GaussianFilter filter;               // the run keeps it from sweep to sweep
//   kymo::read_sweep(info, sweep, k);
//   kymo::condition_sweep(settings, info, sweep, filter);
//
//   float start = 1.0f, length = 2.0f;         // from the settings, may be corrected
//   kymo::subtract_offset_period(channel0, timeBase, start, length, sweepDurationMs);
//
// Samples whose times lie in [start, start + length) are averaged and their
// mean subtracted from every sample. A period that does not fit the sweep is
// corrected in place (the caller keeps the corrected values in its settings).
#pragma once

#include <optional>
#include <span>

#include "analysis/gaussian_filter.h"
#include "params/analysis_settings.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

// Which steps condition_sweep takes.
struct ConditionOptions {
  bool offsetCorrection = true;  // subtract the offset period when its length is not 0
  bool filter = true;            // the Gaussian filter when filterHz > 0
};

// Corrects the offset period and filters channel 0 of `data` as the settings
// ask; corrections of an offset period that does not fit the sweep are written
// back to the settings. `filter` carries the coefficients between sweeps.
void condition_sweep(AnalysisSettings& settings, const RecordingInfo& info, SweepData& data,
                     GaussianFilter& filter, ConditionOptions options = {});

// Returns the mean that was subtracted (0 when `samples` is empty).
float subtract_offset_period(std::span<float> samples, std::span<const float> timeBase,
                             float& offsetStartMs, float& offsetLengthMs, float sweepDurationMs);

// subtract_offset_period's first steps alone, for a sweep corrected in
// parts: the period's samples [first, end) among the first `count`, with the
// period corrected as subtract_offset_period corrects it (nothing when
// `count` is 0), then their mean, which it subtracts from every sample.
struct OffsetPeriod {
  std::size_t first = 0;
  std::size_t end = 0;
};
std::optional<OffsetPeriod> offset_period_samples(std::span<const float> timeBase,
                                                  std::size_t count, float& offsetStartMs,
                                                  float& offsetLengthMs, float sweepDurationMs);
float offset_period_mean(std::span<const float> samples, OffsetPeriod period);
// Every sample less `mean`.
void subtract_mean(std::span<float> samples, float mean);

// What condition_sweep does, step by step, for a sweep conditioned in parts.
struct ConditionSteps {
  std::size_t samples = 0;    // of channel 0 that are conditioned
  float durationMs = 0.0f;    // the sweep's own duration
  bool offset = false;        // subtract the offset period
  bool filter = false;        // then filter
};
ConditionSteps condition_steps(const AnalysisSettings& settings, const RecordingInfo& info,
                               const SweepData& data, ConditionOptions options = {});

}  // namespace kymo
