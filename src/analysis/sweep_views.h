// Views of the recording and the current sweep in the form the measurement
// code takes: the sampling clock of one channel, one span per sampling
// position, and the sampling sequence for channel numbers.
//
//   const kymo::SampleClock clock = kymo::sample_clock_of(info);
//   auto channels = kymo::channel_views(sweep, info.channelCount);
//   auto p = kymo::channel_position(settings.postSynChannel, kymo::sampling_sequence(info),
//                                   info.channelCount);
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/measure_primitives.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

SampleClock sample_clock_of(const RecordingInfo& info);

// The same for the sweep in `sweep`, which may be shorter than the longest of
// the recording: its own samples and duration.
SampleClock sample_clock_of(const RecordingInfo& info, const SweepData& sweep);

// Samples per channel of the sweep in `sweep` (sweeps may differ in length).
std::size_t sweep_length(const SweepData& sweep);

// The first `channelCount` sampling positions (at most 16), read-only.
std::vector<std::span<const float>> channel_views(const SweepData& sweep, int channelCount);

// The same, writable (trace offsets, clipping).
std::vector<std::span<float>> channel_spans(SweepData& sweep, int channelCount);

// The physical channel sampled at each position (first channelCount entries).
std::span<const std::int16_t> sampling_sequence(const RecordingInfo& info);

}  // namespace kymo
