// What appending a sweep checks and writes the same way in every recording
// version: the kind of recording that takes a sweep, the sweep's shape and
// the scaling against the header, and the sweep's values as 2-byte counts.
//
//   AppendScaling scaling;
//   if (std::string why = appended_sweep_problem(h, traces, perChannel, scaling); !why.empty()) ...
//   put_appended_samples(out, dataEnd, traces, perChannel, scaling);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recording/abf_header.h"

namespace kymo {

// Per channel (sampling position), what turns a value into counts.
struct AppendScaling {
  std::vector<float> factor;
  std::vector<float> shift;
};

// Why a recording with header `h` takes no appended sweep at all (float
// samples, not episodic); "" when it is of a kind that does.
std::string appended_kind_problem(const AbfHeader& h);

// Why `traces` cannot be appended to a recording with header `h` whose sweeps
// hold `perChannel` samples per channel (too few channels, a trace of another
// length, a scaling that gives no counts); "" when it can, with `scaling`
// filled for every channel.
std::string appended_sweep_problem(const AbfHeader& h, std::span<const std::vector<float>> traces,
                                   std::uint64_t perChannel, AppendScaling& scaling);

// Writes the sweep's samples, channels interleaved, as int16 counts into
// `out` from byte `at` on (`out` must already hold them): each value as its
// nearest count. Returns how many values lay beyond the int16 range and were
// held at its end.
std::uint64_t put_appended_samples(std::string& out, std::uint64_t at, std::span<const std::vector<float>> traces,
                                   std::uint64_t perChannel, const AppendScaling& scaling);

// "1,204 samples of the appended SD were beyond the channel's range and were
// clipped", for `clipped` samples of the appended `what`.
std::string appended_clipping_text(std::uint64_t clipped, std::string_view what);

}  // namespace kymo
