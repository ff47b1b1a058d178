// read_sweep and the preparation of SweepData; see sweep_data.h.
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
  abf_time_base(info.header, 0.0, data.timeBase);
  for (int p = 0; p < kAbfMaxChannels; ++p) {
    if (p < info.channelCount) {
      resize_or_exit(data.channel[p], n);
    } else {
      data.channel[p].clear();
    }
  }
}

// One element more than a sweep, as the sweep loop has always allowed.
std::size_t sweep_buffer_bytes(const RecordingInfo& info) {
  return (std::size_t(info.samplesPerSweep) + 1) * info.elementBytes;
}

// The checks of a sweep to be read, and its samples per channel.
AbfError check_sweep(const RecordingInfo& info, std::int32_t sweep, std::size_t& samples) {
  if (!info.file.is_open()) return AbfError::NotOpen;
  if (sweep < 1 || sweep > info.sweepCount) return AbfError::BadSweepNumber;
  // A sweep the file does not hold whole is reported, never filled in.
  if (sweep_missing_samples(info, sweep) != 0) return AbfError::IncompleteSweep;
  samples = std::min<std::size_t>(sweep_extent(info, sweep).samples, info.samplesPerChannel);
  return AbfError::None;
}

void make_ready(const RecordingInfo& info, SweepData& data) {
  const std::size_t longest = info.samplesPerChannel;
  bool ready = data.timeBase.size() == longest && data.readBuffer.size() >= sweep_buffer_bytes(info);
  for (int p = 0; ready && p < info.channelCount; ++p) ready = data.channel[p].capacity() >= longest;
  if (!ready) prepare_sweep_data(info, data);
}

}  // namespace

void prepare_sweep_data(const RecordingInfo& info, SweepData& data) {
  prepare_arrays(info, data);
  resize_or_exit(data.readBuffer, sweep_buffer_bytes(info));
}

AbfError begin_sweep_read(RecordingInfo& info, SweepData& data, std::int32_t sweep,
                          std::size_t& samples) {
  std::size_t n = 0;
  const AbfError e = check_sweep(info, sweep, n);
  if (e != AbfError::None) return e;
  make_ready(info, data);
  for (int p = 0; p < info.channelCount; ++p) data.channel[p].resize(n);
  samples = n;
  return AbfError::None;
}

bool read_sweep_range(RecordingInfo& info, SweepData& data, std::int32_t sweep, std::size_t from,
                      std::size_t to) {
  if (to <= from) return true;
  const std::size_t perSample = std::size_t(info.channelCount) * info.elementBytes;
  const std::size_t size = (to - from) * perSample;
  const std::uint64_t at =
      std::uint64_t(info.dataOffset) + sweep_extent(info, sweep).first * info.elementBytes + from * perSample;
  const unsigned char* bytes = nullptr;
  if (const unsigned char* image = info.file.image()) {
    // A file read whole at its open is decoded where it lies, with the same
    // limit a read has: the end of the file.
    if (at > info.file.size() || size > info.file.size() - at) return false;
    bytes = image + at;
  } else {
    unsigned char* buffer = data.readBuffer.data() + from * perSample;
    if (info.file.read_at(at, buffer, size) != size) return false;
    bytes = buffer;
  }
  decode_samples_at(bytes, info.elementBytes, info.channelCount, from, std::uint32_t(to - from),
                    info.adcFactor.data(), info.adcShift.data(), data.channel);
  return true;
}

AbfError read_sweep(RecordingInfo& info, SweepData& data, std::int32_t sweep) {
  std::size_t n = 0;
  const AbfError e = begin_sweep_read(info, data, sweep, n);
  if (e != AbfError::None) return e;
  return read_sweep_range(info, data, sweep, 0, n) ? AbfError::None : AbfError::ReadFailed;
}

}  // namespace kymo
