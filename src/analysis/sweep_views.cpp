// Views of the recording and the current sweep: see sweep_views.h.
#include "analysis/sweep_views.h"

#include <algorithm>
#include <limits>

namespace kymo {

SampleClock sample_clock_of(const RecordingInfo& info) {
  SampleClock c;
  c.sampleIntervalMs = info.sampleIntervalMs;
  c.secondIntervalMs = info.secondIntervalMs;
  c.clockChangeIndex = info.clockChangeIndex;
  // Capped before the cast, since an unsigned count above the signed maximum would not fit the
  // clock's field.
  c.samplesPerChannel = static_cast<std::int32_t>(std::min<std::uint32_t>(
      info.samplesPerChannel, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
  c.sweepDurationMs = info.sweepDurationMs;
  return c;
}

SampleClock sample_clock_of(const RecordingInfo& info, const SweepData& sweep) {
  SampleClock c = sample_clock_of(info);
  const std::size_t n = sweep_length(sweep);
  // The clock is only ever shortened: 4000 samples of a 10000-sample recording at 0.1 ms give 4000
  // and 400 ms, while a sweep of full length keeps the recording's values.
  if (n < static_cast<std::size_t>(c.samplesPerChannel)) {
    c.samplesPerChannel = static_cast<std::int32_t>(n);
    c.sweepDurationMs = static_cast<float>(n) * info.sampleIntervalMs;
  }
  return c;
}

std::size_t sweep_length(const SweepData& sweep) {
  // The shorter of the two, so an index below the result is valid in both channel 0 and the time
  // base.
  return std::min(sweep.channel[0].size(), sweep.timeBase.size());
}

std::vector<std::span<const float>> channel_views(const SweepData& sweep, int channelCount) {
  std::vector<std::span<const float>> out;
  // A negative count gives no views, and one above the array's size is cut to it. The spans point
  // into the sweep's own vectors, so resizing a channel invalidates them.
  const int count = std::clamp(channelCount, 0, static_cast<int>(sweep.channel.size()));
  for (int p = 0; p < count; ++p) out.emplace_back(sweep.channel[static_cast<std::size_t>(p)]);
  return out;
}

std::vector<std::span<float>> channel_spans(SweepData& sweep, int channelCount) {
  std::vector<std::span<float>> out;
  const int count = std::clamp(channelCount, 0, static_cast<int>(sweep.channel.size()));
  for (int p = 0; p < count; ++p) out.emplace_back(sweep.channel[static_cast<std::size_t>(p)]);
  return out;
}

std::span<const std::int16_t> sampling_sequence(const RecordingInfo& info) {
  const auto& seq = info.header.adcSamplingSeq;
  // Clamped to the header's array so that the span stays inside it. The span refers to `info`,
  // which must outlive it.
  const auto count = static_cast<std::size_t>(std::clamp(info.channelCount, 0, static_cast<int>(seq.size())));
  return std::span<const std::int16_t>(seq.data(), count);
}

}  // namespace kymo
