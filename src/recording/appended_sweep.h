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
// `out` from byte `at` on (`out` must already hold them).
void put_appended_samples(std::string& out, std::uint64_t at, std::span<const std::vector<float>> traces,
                          std::uint64_t perChannel, const AppendScaling& scaling);

}  // namespace kymo
