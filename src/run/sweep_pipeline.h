// The sweep pipeline of a run: each sweep read from the file, decoded,
// offset, filtered, scanned for the Y limits and summed into the average. It
// owns the run's only helper thread: with two threads, a long sweep goes
// through every step in two halves at once, one on the calling thread and
// one on the helper, each on the samples it read (little data moves between
// processor cores, which costs about as much as the work itself). The
// kernels it calls (decode, offset, filter, scan, sum) work on ranges and
// never see a thread. Results are the same, to the bit, for one thread or
// two: a sweep read here is the one read_sweep and condition_sweep give.
//
//   kymo::SweepPipeline pipeline(2);      // or 1
//   for each sweep number k:
//     AbfError e = pipeline.read(s.info, s.settings, k, s.sweep, s.filter);
//     pipeline.widen_limits(s.settings, s.info, s.sweep, window);   // scaling pass
//     pipeline.accumulate(acc, channels, k, s.settings);            // average
//
// Short sweeps are handled on the calling thread alone, and so is everything
// when no helper thread can be had.
#pragma once

#include <memory>
#include <span>

#include "analysis/averaging.h"
#include "analysis/gaussian_filter.h"
#include "display/display_state.h"
#include "params/analysis_settings.h"
#include "platform/halves.h"
#include "recording/recording_error.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

class WorkPair;

class SweepPipeline {
 public:
  // Sweeps shorter than this go through on one thread.
  static constexpr std::size_t kMinSamples = kMinHalvedItems;

  // `threads` 2 starts the helper thread; 1 (or any other) does not.
  explicit SweepPipeline(int threads);
  ~SweepPipeline();
  SweepPipeline(const SweepPipeline&) = delete;
  SweepPipeline& operator=(const SweepPipeline&) = delete;

  // Whether a helper thread shares the work.
  bool shared() const;

  // read_sweep, then condition_sweep (the corrections of an offset period that
  // does not fit are written back to `settings`). Returns read_sweep's answer;
  // the sweep is conditioned when it is None. A read that fails half way
  // gives ReadFailed, and the sweep's samples are then not to be used.
  AbfError read(RecordingInfo& info, AnalysisSettings& settings, int sweepNumber, SweepData& data,
                GaussianFilter& filter);

  // widen_limits (trace_display.h), in the halves the sweep was read in.
  void widen_limits(AnalysisSettings& settings, const RecordingInfo& info, const SweepData& sweep,
                    const DisplayState& state);

  // accumulate_sweep (averaging.h), in the halves the sweep was read in.
  AccumulateResult accumulate(AverageAccumulator& acc,
                              std::span<const std::span<const float>> channels, int sweepNumber,
                              const AnalysisSettings& settings);

 private:
  std::unique_ptr<WorkPair> pair_;
};

}  // namespace kymo
