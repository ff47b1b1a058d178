// ReadSweep and the preparation of SweepData; see sweep_data.h.
#include <algorithm>
#include <cstring>
#include <span>

#include "recording/sweep_data.h"

namespace kymo {

void prepare_sweep_data(const RecordingInfo& info, SweepData& data) {
  const std::size_t n = info.samplesPerChannel;
  resize_or_exit(data.timeBase, n);
  AbfTimeBase(info.header, 0.0, data.timeBase);
  for (int p = 0; p < kAbfMaxChannels; ++p) {
    if (p < info.channelCount) {
      resize_or_exit(data.channel[p], n);
    } else {
      data.channel[p].clear();
    }
  }
  // One element more than a sweep, as the sweep loop has always allowed.
  resize_or_exit(data.readBuffer, (std::size_t(info.samplesPerSweep) + 1) * info.elementBytes);
}

AbfError ReadSweep(RecordingInfo& info, SweepData& data, std::int32_t sweep) {
  if (!info.file.is_open()) return AbfError::NotOpen;
  if (sweep < 1 || sweep > info.sweepCount) return AbfError::BadSweepNumber;
  const std::size_t n = info.samplesPerChannel;
  const std::size_t bytes = std::size_t(info.samplesPerSweep) * info.elementBytes;
  bool ready = data.timeBase.size() == n && data.readBuffer.size() >= bytes;
  for (int p = 0; ready && p < info.channelCount; ++p) ready = data.channel[p].size() == n;
  if (!ready) prepare_sweep_data(info, data);

  const std::uint64_t at =
      std::uint64_t(info.dataOffset) + std::uint64_t(sweep - 1) * std::uint64_t(bytes);
  const std::size_t got = info.file.read_at(at, data.readBuffer.data(), bytes);
  // Beyond the end of a cut-short file: zero counts.
  if (got < bytes) std::memset(data.readBuffer.data() + got, 0, bytes - got);
  decode_samples(data.readBuffer.data(), info.elementBytes, info.channelCount,
                 info.samplesPerChannel, info.adcFactor.data(), info.adcShift.data(),
                 data.channel);

  return AbfError::None;
}

}  // namespace kymo
