// The current sweep in user units, and read_sweep, which fills it from the
// open recording.
//
//   kymo::SweepData sweep;
//   kymo::prepare_sweep_data(info, sweep);          // once per file
//   for (int k = 1; k <= info.sweepCount; ++k) {
//     if (kymo::read_sweep(info, sweep, k) != kymo::AbfError::None) break;
//     use(sweep.channel[0], sweep.timeBase);        // as recorded, in user units
//   }
//
// read_sweep only decodes; the offset-period correction and the filter are the
// run's conditioning step (analysis/sweep_conditioning.h). The read buffer and
// the sweep arrays are kept in SweepData, so reading sweep after sweep
// allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "recording/alloc_or_exit.h"
#include "recording/recording_info.h"

namespace kymo {

struct SweepData {
  std::vector<float> timeBase;                   // ms from the sweep start, per sample
  // By sampling position; each holds the samples of the sweep last read
  // (sweeps may differ in length), with room for the longest.
  std::array<std::vector<float>, kMaxChannels> channel;
  // Kept from sweep to sweep; the bytes of the sweep last read when they
  // came from the disk (a file read whole at its open is decoded from its
  // image, and this is left as it was).
  std::vector<unsigned char> readBuffer;
};

// Sizes the arrays for the recording (samplesPerChannel each, channelCount
// channels) and fills timeBase from 0 ms. Throws AllocFailure when memory
// runs out.
void prepare_sweep_data(const RecordingInfo& info, SweepData& data);

// Reads 1-based `sweep` into data.channel (preparing data first if needed),
// decoded into user units; each channel is resized to the sweep's own
// length. Fails (changing nothing) for a sweep number outside 1..sweepCount,
// a recording that is not open, and a sweep that the file does not hold
// whole (IncompleteSweep: nothing is made up for the missing samples).
AbfError read_sweep(RecordingInfo& info, SweepData& data, std::int32_t sweep);

// read_sweep in parts, for one sweep read by two threads at once:
//   std::size_t n = 0;
//   if (begin_sweep_read(info, data, k, n) == AbfError::None)   // checks, sizes
//     on each thread: ok = read_sweep_range(info, data, k, from, to);
// with ranges that do not overlap and together cover [0, n). begin_sweep_read
// fails as read_sweep does and reads nothing; read_sweep_range reads and
// decodes the samples [from, to) of every channel and is false when the
// file would not give them (the sweep's samples are then not to be used).
AbfError begin_sweep_read(RecordingInfo& info, SweepData& data, std::int32_t sweep,
                          std::size_t& samples);
bool read_sweep_range(RecordingInfo& info, SweepData& data, std::int32_t sweep, std::size_t from,
                      std::size_t to);

// The de-multiplexing and scaling step alone: `count` samples of `channels`
// channels from the interleaved `raw` elements (int16 counts when
// elementBytes is 2, stored floats when 4) into out[p][first...].
void decode_samples_at(const unsigned char* raw, std::uint32_t elementBytes, int channels,
                       std::size_t first, std::uint32_t count, const float* factor,
                       const float* shift, std::array<std::vector<float>, kMaxChannels>& out);

}  // namespace kymo
