// ReadSweep and the preparation of SweepData; see sweep_data.h.
#include <algorithm>
#include <cstring>
#include <span>

#include "recording/sweep_data.h"

namespace kymo {

namespace {

// The time base and the channels, without the read buffer.
void prepare_arrays(const RecordingInfo& info, SweepData& data) {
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
}

}  // namespace

std::size_t sweep_buffer_bytes(const RecordingInfo& info) {
  // One element more than a sweep, as the sweep loop has always allowed.
  return (std::size_t(info.samplesPerSweep) + 1) * info.elementBytes;
}

void prepare_sweep_data(const RecordingInfo& info, SweepData& data) {
  prepare_arrays(info, data);
  resize_or_exit(data.readBuffer, sweep_buffer_bytes(info));
}

AbfError read_sweep_bytes(RecordingInfo& info, std::vector<unsigned char>& buffer,
                          std::int32_t sweep, std::size_t& samples) {
  if (!info.file.is_open()) return AbfError::NotOpen;
  if (sweep < 1 || sweep > info.sweepCount) return AbfError::BadSweepNumber;
  const SweepExtent x = sweep_extent(info, sweep);
  // A sweep the file does not hold whole is reported, never filled in.
  if (sweep_missing_samples(info, sweep) != 0) return AbfError::IncompleteSweep;
  const std::size_t n = std::min<std::size_t>(x.samples, info.samplesPerChannel);
  const std::size_t bytes = n * std::size_t(info.channelCount) * info.elementBytes;
  const std::size_t room = sweep_buffer_bytes(info);
  if (buffer.size() < room) resize_or_exit(buffer, room);
  const std::uint64_t at = std::uint64_t(info.dataOffset) + x.first * info.elementBytes;
  if (info.file.read_at(at, buffer.data(), bytes) != bytes) return AbfError::ReadFailed;
  samples = n;
  return AbfError::None;
}

void decode_sweep_bytes(const RecordingInfo& info, const std::vector<unsigned char>& buffer,
                        std::size_t samples, SweepData& data) {
  const std::size_t longest = info.samplesPerChannel;
  bool ready = data.timeBase.size() == longest;
  for (int p = 0; ready && p < info.channelCount; ++p) ready = data.channel[p].capacity() >= longest;
  if (!ready) prepare_arrays(info, data);  // `buffer` may be data's own
  // Each channel holds this sweep's samples and no more; the capacity stays
  // that of the longest sweep, so reading allocates nothing.
  const std::size_t n = std::min(samples, longest);
  for (int p = 0; p < info.channelCount; ++p) data.channel[p].resize(n);
  decode_samples(buffer.data(), info.elementBytes, info.channelCount, std::uint32_t(n),
                 info.adcFactor.data(), info.adcShift.data(), data.channel);
}

AbfError ReadSweep(RecordingInfo& info, SweepData& data, std::int32_t sweep) {
  std::size_t samples = 0;
  const AbfError e = read_sweep_bytes(info, data.readBuffer, sweep, samples);
  if (e == AbfError::None) decode_sweep_bytes(info, data.readBuffer, samples, data);
  return e;
}

}  // namespace kymo
