// Epoch limits and stimulus waveforms from the recording's epoch table.
//
// A sweep starts with (samples per channel / 64) samples at the holding level;
// the enabled epochs follow in order, sweep k taking init + (k - 1) * increment
// for level and duration; a ramp runs linearly from the previous level; after
// the last epoch the holding level returns, or the last level stays when the
// inter-episode level says so.
#include <algorithm>
#include <cstdint>

#include "recording/abf_library.h"

namespace kymo {
namespace {

// The DAC whose table describes the stimulus; old files have only DAC 0.
int stimulus_dac(const AbfHeader& h) {
  if (!h.extendedHeader) return 0;
  return h.activeDacChannel == 1 ? 1 : 0;
}

bool has_epoch_table(const AbfHeader& h, int dac) {
  return h.waveformEnable[dac] != 0 && h.waveformSource[dac] == kAbfWaveformFromEpochs;
}

std::uint32_t samples_per_channel(const AbfHeader& h) {
  const int channels = std::clamp<int>(h.adcNumChannels, 1, kAbfMaxChannels);
  return h.numSamplesPerEpisode > 0 ? std::uint32_t(h.numSamplesPerEpisode) / channels : 0;
}

// Duration in samples of epoch `e` of `dac` in 1-based `sweep`; 0 when off or
// when the increments drive it below zero.
std::int64_t epoch_duration(const AbfHeader& h, int dac, int e, std::uint32_t sweep) {
  const int i = dac * kAbfEpochsPerDac + e;
  if (h.epochType[i] == kAbfEpochOff) return 0;
  const std::int64_t d =
      std::int64_t(h.epochInitDuration[i]) + std::int64_t(sweep - 1) * h.epochDurationInc[i];
  return std::max<std::int64_t>(d, 0);
}

float epoch_level(const AbfHeader& h, int dac, int e, std::uint32_t sweep) {
  const int i = dac * kAbfEpochsPerDac + e;
  return h.epochInitLevel[i] + float(sweep - 1) * h.epochLevelInc[i];
}

// The stimulus DAC of a recording whose sweep `sweep` has an epoch table to
// read; -1 with `error` set otherwise.
int epoch_table_dac(const AbfHeader& h, std::uint32_t sweep, AbfError& error) {
  const int dac = stimulus_dac(h);
  if (!has_epoch_table(h, dac)) {
    error = AbfError::NoEpochTable;
    return -1;
  }
  if (sweep < 1) {
    error = AbfError::BadSweepNumber;
    return -1;
  }
  return dac;
}

}  // namespace

AbfError abf_epoch_limits(const AbfHeader& h, std::uint32_t sweep, int epoch, std::uint32_t& first,
                          std::uint32_t& last) {
  AbfError error = AbfError::None;
  const int dac = epoch_table_dac(h, sweep, error);
  if (dac < 0) return error;
  if (epoch < 0 || epoch >= kAbfEpochsPerDac || epoch_duration(h, dac, epoch, sweep) == 0)
    return AbfError::BadEpoch;
  std::int64_t start = samples_per_channel(h) / 64;
  for (int e = 0; e < epoch; ++e) start += epoch_duration(h, dac, e, sweep);
  const std::int64_t end = start + epoch_duration(h, dac, epoch, sweep) - 1;
  constexpr std::int64_t kMax = 0xffffffffLL;
  first = static_cast<std::uint32_t>(std::min(start, kMax));
  last = static_cast<std::uint32_t>(std::min(end, kMax));
  return AbfError::None;
}

AbfError abf_waveform(const AbfHeader& h, std::uint32_t sweep, std::span<float> waveform) {
  AbfError error = AbfError::None;
  const int dac = epoch_table_dac(h, sweep, error);
  if (dac < 0) return error;
  const std::size_t n = std::min<std::size_t>(waveform.size(), samples_per_channel(h));
  const float holding = h.dacHoldingLevel[dac];
  std::size_t pos = 0;
  const std::size_t lead = std::min<std::size_t>(n, samples_per_channel(h) / 64);
  for (; pos < lead; ++pos) waveform[pos] = holding;
  float previous = holding;
  for (int e = 0; e < kAbfEpochsPerDac && pos < n; ++e) {
    const std::int64_t d = epoch_duration(h, dac, e, sweep);
    if (d == 0) continue;
    const float level = epoch_level(h, dac, e, sweep);
    const bool ramp = h.epochType[dac * kAbfEpochsPerDac + e] == kAbfEpochRamp;
    for (std::int64_t j = 0; j < d && pos < n; ++j, ++pos) {
      // A ramp reaches its level on its last sample.
      waveform[pos] = ramp ? previous + (level - previous) * float(j + 1) / float(d) : level;
    }
    previous = level;
  }
  const float after = h.interEpisodeLevel[dac] != 0 ? previous : holding;
  for (; pos < n; ++pos) waveform[pos] = after;
  return AbfError::None;
}

}  // namespace kymo
