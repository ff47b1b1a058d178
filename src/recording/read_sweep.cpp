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
  const SweepExtent x = sweep_extent(info, sweep);
  // A sweep the file does not hold whole is reported, never filled in.
  if (sweep_missing_samples(info, sweep) != 0) return AbfError::IncompleteSweep;
  const std::size_t longest = info.samplesPerChannel;
  const std::size_t n = std::min<std::size_t>(x.samples, longest);
  const std::size_t elements = n * std::size_t(info.channelCount);
  const std::size_t bytes = elements * info.elementBytes;
  bool ready = data.timeBase.size() == longest &&
               data.readBuffer.size() >= std::size_t(info.samplesPerSweep) * info.elementBytes;
  for (int p = 0; ready && p < info.channelCount; ++p) ready = data.channel[p].capacity() >= longest;
  if (!ready) prepare_sweep_data(info, data);
  // Each channel holds this sweep's samples and no more; the capacity stays
  // that of the longest sweep, so reading allocates nothing.
  for (int p = 0; p < info.channelCount; ++p) data.channel[p].resize(n);

  const std::uint64_t at = std::uint64_t(info.dataOffset) + x.first * info.elementBytes;
  if (info.file.read_at(at, data.readBuffer.data(), bytes) != bytes) return AbfError::ReadFailed;
  decode_samples(data.readBuffer.data(), info.elementBytes, info.channelCount, std::uint32_t(n),
                 info.adcFactor.data(), info.adcShift.data(), data.channel);

  return AbfError::None;
}

}  // namespace kymo
