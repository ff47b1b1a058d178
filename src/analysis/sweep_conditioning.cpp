#include "analysis/sweep_conditioning.h"

#include <algorithm>

namespace kymo {

float subtract_offset_period(std::span<float> samples, std::span<const float> timeBase,
                             float& offsetStartMs, float& offsetLengthMs, float sweepDurationMs) {
  const std::size_t count = std::min(samples.size(), timeBase.size());
  if (offsetStartMs > sweepDurationMs) offsetStartMs = 0.0f;
  if (offsetStartMs + offsetLengthMs > sweepDurationMs)
    offsetLengthMs = sweepDurationMs * 0.99f - offsetStartMs;
  if (count == 0) return 0.0f;

  std::size_t i = 0;
  while (i < count && !(timeBase[i] >= offsetStartMs)) ++i;
  // A period that starts after the last sample time (between it and the
  // sweep's end, or a NaN start) measures the last sample alone.
  if (i == count) i = count - 1;
  const float end = offsetStartMs + offsetLengthMs;
  double sum = samples[i];
  std::size_t taken = 1;
  for (std::size_t j = i + 1; j < count && timeBase[j] < end; ++j) {
    sum += samples[j];
    ++taken;
  }
  const float mean = static_cast<float>(sum / double(taken));
  for (std::size_t j = 0; j < samples.size(); ++j) samples[j] -= mean;
  return mean;
}

void condition_sweep(AnalysisSettings& settings, const RecordingInfo& info, SweepData& data,
                     GaussianFilter& filter, ConditionOptions options) {
  // Each sweep over its own samples: sweeps may be shorter than the longest.
  const std::size_t n = std::min<std::size_t>(data.channel[0].size(), data.timeBase.size());
  const float durationMs = n < info.samplesPerChannel ? float(n) * info.sampleIntervalMs : info.sweepDurationMs;
  if (options.offsetCorrection && settings.offsetLengthMs != 0.0f) {
    subtract_offset_period(data.channel[0], std::span<const float>(data.timeBase.data(), n),
                           settings.offsetStartMs, settings.offsetLengthMs, durationMs);
  }
  if (options.filter && settings.filterHz > 0.0f) {
    gaussian_filter(filter, data.channel[0].data(), n, settings.filterHz, info.sampleIntervalMs * 1000.0f);
  }
}

}  // namespace kymo
