// The current sweep in user units, and ReadSweep, which fills it from the
// open recording.
//
//   kymo::SweepData sweep;
//   kymo::prepare_sweep_data(info, sweep);          // once per file
//   for (int k = 1; k <= info.sweepCount; ++k) {
//     if (kymo::ReadSweep(settings, info, sweep, k) != kymo::AbfError::None) break;
//     use(sweep.channel[0], sweep.timeBase);        // channel 0 offset-corrected and filtered
//   }
//
// The read buffer, the sweep arrays and the filter's coefficients are kept in
// SweepData, so reading sweep after sweep allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/gaussian_filter.h"
#include "params/analysis_settings.h"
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
  GaussianFilter filter;
};

// Sizes the arrays for the recording (samplesPerChannel each, channelCount
// channels) and fills timeBase from 0 ms. Ends the process through
// AllocOrExit when memory runs out.
void prepare_sweep_data(const RecordingInfo& info, SweepData& data,
                        AllocFailureHook hook = nullptr);

// What ReadSweep does besides reading.
struct ReadOptions {
  bool offsetCorrection = true;  // subtract the offset period when its length is not 0
  bool filter = true;            // the Gaussian filter when filterHz > 0
};

// Reads 1-based `sweep` into data.channel (preparing data first if needed),
// then corrects the offset period and filters channel 0 as the settings ask;
// corrections of an offset period that does not fit the sweep are written back
// to the settings. Each channel is resized to the sweep's own length. Fails
// for a sweep number outside 1..sweepCount, a recording that is not open, and
// a sweep that the file does not hold whole (IncompleteSweep: nothing is
// made up for the missing samples).
AbfError ReadSweep(AnalysisSettings& settings, RecordingInfo& info, SweepData& data,
                   std::int32_t sweep, ReadOptions options = {},
                   AllocFailureHook hook = nullptr);

// The de-multiplexing and scaling step alone: `samplesPerChannel` samples of
// `channels` channels from the interleaved `raw` elements (int16 counts when
// elementBytes is 2, stored floats when 4) into out[p].
void decode_samples(const unsigned char* raw, std::uint32_t elementBytes, int channels,
                    std::uint32_t samplesPerChannel, const float* factor, const float* shift,
                    std::array<std::vector<float>, 16>& out);

}  // namespace kymo
