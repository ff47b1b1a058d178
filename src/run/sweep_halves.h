// Reads and conditions each sweep of the sweep loop in two halves at once,
// one on the loop's thread and one on a helper, from the bytes in the file
// to the conditioned samples; the average's sums can then be added in the
// same halves (pair()). Each thread works on the samples it read, so little
// data moves between processor cores, which costs about as much as the work
// itself. A sweep read this way is the same, bit for bit, as one read by
// ReadSweep and conditioned by condition_sweep.
//
//   kymo::SweepHalves halves;
//   for each sweep number k:
//     AbfError e = halves.read(s.info, s.settings, k, s.sweep, s.filter);
//
// Short sweeps, and everything when no helper thread can be had, are read and
// conditioned on the calling thread alone. read_conditioned() takes the
// halves when a loop has them, and ReadSweep and condition_sweep otherwise.
#pragma once

#include "analysis/gaussian_filter.h"
#include "params/analysis_settings.h"
#include "platform/work_pair.h"
#include "recording/abf_error.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

class SweepHalves {
 public:
  // Sweeps shorter than this are read on one thread.
  static constexpr std::size_t kMinSamples = WorkPair::kMinSharedItems;

  // ReadSweep, then condition_sweep (the corrections of an offset period that
  // does not fit are written back to `settings`). Returns ReadSweep's answer;
  // the sweep is conditioned when it is None. A read that fails half way
  // gives ReadFailed, and the sweep's samples are then not to be used.
  AbfError read(RecordingInfo& info, AnalysisSettings& settings, int sweepNumber, SweepData& data,
                GaussianFilter& filter);

  // The two threads, to be lent to the average's sums.
  WorkPair& pair() { return pair_; }

 private:
  WorkPair pair_;
};

// halves->read(...), or with no halves ReadSweep and then (when it read the
// sweep) condition_sweep on the calling thread.
AbfError read_conditioned(SweepHalves* halves, RecordingInfo& info, AnalysisSettings& settings,
                          int sweepNumber, SweepData& data, GaussianFilter& filter);

// The halves' two threads, or none.
inline WorkPair* pair_of(SweepHalves* halves) { return halves ? &halves->pair() : nullptr; }

}  // namespace kymo
