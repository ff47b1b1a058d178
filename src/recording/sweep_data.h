// The current sweep in user units, and ReadSweep, which fills it from the
// open recording.
//
//   kymo::SweepData sweep;
//   kymo::prepare_sweep_data(info, sweep);          // once per file
//   for (int k = 1; k <= info.sweepCount; ++k) {
//     if (kymo::ReadSweep(info, sweep, k) != kymo::AbfError::None) break;
//     use(sweep.channel[0], sweep.timeBase);        // as recorded, in user units
//   }
//
// ReadSweep only decodes; the offset-period correction and the filter are the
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
  std::array<std::vector<float>, 16> channel;
  // Kept from sweep to sweep.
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
AbfError ReadSweep(RecordingInfo& info, SweepData& data, std::int32_t sweep);

// The size of a read buffer that holds any sweep of the recording.
std::size_t sweep_buffer_bytes(const RecordingInfo& info);

// ReadSweep in two steps, for a sweep read on one thread and decoded on
// another. read_sweep_bytes checks the sweep as ReadSweep does and reads its
// bytes into `buffer` (grown to sweep_buffer_bytes when smaller), with its number of
// samples per channel in `samples`; decode_sweep_bytes then fills `data`
// from them as ReadSweep would.
AbfError read_sweep_bytes(RecordingInfo& info, std::vector<unsigned char>& buffer,
                          std::int32_t sweep, std::size_t& samples);
void decode_sweep_bytes(const RecordingInfo& info, const std::vector<unsigned char>& buffer,
                        std::size_t samples, SweepData& data);

// The de-multiplexing and scaling step alone: `samplesPerChannel` samples of
// `channels` channels from the interleaved `raw` elements (int16 counts when
// elementBytes is 2, stored floats when 4) into out[p].
void decode_samples(const unsigned char* raw, std::uint32_t elementBytes, int channels,
                    std::uint32_t samplesPerChannel, const float* factor, const float* shift,
                    std::array<std::vector<float>, 16>& out);

}  // namespace kymo
