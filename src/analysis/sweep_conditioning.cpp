/*
 * Removes a sweep's DC offset, measured as the mean of a period, and then smooths the first
 * channel. condition_steps decides from the settings and the sweep's own length what is to be
 * done, and condition_sweep carries it out in place. The period is first made to fit the sweep,
 * and the corrected start and length go back through the references into the settings, so later
 * sweeps start from them.
 */
#include "analysis/sweep_conditioning.h"

#include <algorithm>

#include "platform/vector_clones.h"

namespace kymo {

namespace {

KYMO_VECTOR_CLONES
void subtract_from(float* __restrict x, std::size_t n, float value) {
  for (std::size_t i = 0; i < n; ++i) x[i] -= value;
}

}  // namespace

void subtract_mean(std::span<float> samples, float mean) {
  subtract_from(samples.data(), samples.size(), mean);
}

std::optional<OffsetPeriod> offset_period_samples(std::span<const float> timeBase,
                                                  std::size_t count, float& offsetStartMs,
                                                  float& offsetLengthMs, float sweepDurationMs) {
  count = std::min(count, timeBase.size());
  // The start is corrected before the length, which depends on it. With a 100 ms sweep, start 120
  // and length 150 become 0 and 99.
  if (offsetStartMs > sweepDurationMs) offsetStartMs = 0.0f;
  // The trimmed period ends at 99 % of the sweep: start 10 and length 95 of 100 ms give length 89.
  // A start beyond 99 % makes the length negative, and the scan below then takes a single sample.
  if (offsetStartMs + offsetLengthMs > sweepDurationMs)
    offsetLengthMs = sweepDurationMs * 0.99f - offsetStartMs;
  if (count == 0) return std::nullopt;

  std::size_t i = 0;
  while (i < count && !(timeBase[i] >= offsetStartMs)) ++i;
  // A period that starts after the last sample time (between it and the
  // sweep's end, or a NaN start) measures the last sample alone.
  if (i == count) i = count - 1;
  const float end = offsetStartMs + offsetLengthMs;
  // Starting at i + 1 keeps at least one sample in the period, so the divisor in
  // offset_period_mean is never zero.
  std::size_t j = i + 1;
  while (j < count && timeBase[j] < end) ++j;
  return OffsetPeriod{i, j};
}

float offset_period_mean(std::span<const float> samples, OffsetPeriod period) {
  // Summed in double, so a long period loses little to rounding. The period must not be empty,
  // since its first sample is read unconditionally.
  double sum = samples[period.first];
  for (std::size_t j = period.first + 1; j < period.end; ++j) sum += samples[j];
  return static_cast<float>(sum / double(period.end - period.first));
}

float subtract_offset_period(std::span<float> samples, std::span<const float> timeBase,
                             float& offsetStartMs, float& offsetLengthMs, float sweepDurationMs) {
  const std::optional<OffsetPeriod> period = offset_period_samples(
      timeBase, samples.size(), offsetStartMs, offsetLengthMs, sweepDurationMs);
  if (!period) return 0.0f;
  const float mean = offset_period_mean(samples, *period);
  subtract_mean(samples, mean);
  return mean;
}

ConditionSteps condition_steps(const AnalysisSettings& settings, const RecordingInfo& info,
                               const SweepData& data, ConditionOptions options) {
  ConditionSteps c;
  // Each sweep over its own samples: sweeps may be shorter than the longest.
  c.samples = std::min<std::size_t>(data.channel[0].size(), data.timeBase.size());
  // A sweep shorter than the longest gets its duration from its own samples: 5000 at 0.1 ms make
  // 500 ms.
  c.durationMs = c.samples < info.samplesPerChannel ? float(c.samples) * info.sampleIntervalMs
                                                    : info.sweepDurationMs;
  c.offset = options.offsetCorrection && settings.offsetLengthMs != 0.0f;
  c.filter = options.filter && settings.filterHz > 0.0f;
  return c;
}

void condition_sweep(AnalysisSettings& settings, const RecordingInfo& info, SweepData& data,
                     GaussianFilter& filter, ConditionOptions options) {
  const ConditionSteps c = condition_steps(settings, info, data, options);
  if (c.offset) {
    subtract_offset_period(data.channel[0], std::span<const float>(data.timeBase.data(), c.samples),
                           settings.offsetStartMs, settings.offsetLengthMs, c.durationMs);
  }
  if (c.filter) {
    // The interval is passed in microseconds: 0.1 ms becomes 100.
    gaussian_filter(filter, data.channel[0].data(), c.samples, settings.filterHz,
                    info.sampleIntervalMs * 1000.0f);
  }
}

}  // namespace kymo
