// Conditioning of a freshly read sweep: removal of the DC offset measured in a
// quiet period at the start of the sweep (the filter is gaussian_filter.h).
//
//   float start = 1.0f, length = 2.0f;         // from the settings, may be corrected
//   kymo::subtract_offset_period(channel0, timeBase, start, length, sweepDurationMs);
//
// Samples whose times lie in [start, start + length) are averaged and their
// mean subtracted from every sample. A period that does not fit the sweep is
// corrected in place (the caller keeps the corrected values in its settings).
#pragma once

#include <span>

namespace kymo {

// Returns the mean that was subtracted (0 when `samples` is empty).
float subtract_offset_period(std::span<float> samples, std::span<const float> timeBase,
                             float& offsetStartMs, float& offsetLengthMs, float sweepDurationMs);

}  // namespace kymo
