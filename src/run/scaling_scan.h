// The scaling pass: the Y limits of the picture over the first listed sweeps
// (all of them, one or ten, by the scaling letter), as conditioned for the
// sweep loop.
//
// When the limits are needed before the first sweep (a sweep is drawn in the
// loop) the pass reads its sweeps ahead of the loop. Otherwise it rides along with the sweep loop, which reads and
// conditions the same sweeps anyway, and reads afterwards only what the loop
// did not reach. The limits it leaves are the same either way.
//
//   ScalingScan scan(s, list);
//   if (scan.needed_ahead(s)) scan.run_ahead(s, pipeline, progress);
//   ... in the loop, after each read:  scan.saw(s, sweepNumber, error);
//   scan.finish(s);   // after the loop: the settled limits, scaling letter S
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "display/display_state.h"
#include "recording/recording_error.h"
#include "recording/sweep_data.h"
#include "run/sweep_pipeline.h"

namespace kymo {

struct Session;

// "Equal gains": every channel takes the limits of the first.
void apply_equal_gains(AnalysisSettings& settings);

class ScalingScan {
 public:
  // Starts the pass: the limits are reset. `list` is the sweep list of the
  // loop as it stands before the first sweep.
  ScalingScan(Session& s, const std::vector<int>& list);

  // True when the limits must be known before the loop starts.
  static bool needed_ahead(const Session& s);

  // The whole pass before the loop, read through `pipeline`.
  // `progress`(percent, sweepNumber) follows each sweep; a Cancel on the
  // panel ends the pass early.
  void run_ahead(Session& s, SweepPipeline& pipeline,
                 const std::function<void(int, int)>& progress);

  // In the loop: sweep `sweepNumber` was read into s.sweep through
  // `pipeline` with `e`, and conditioned when `e` is None.
  void saw(Session& s, SweepPipeline& pipeline, int sweepNumber, AbfError e);

  // Reads what the loop did not reach, then settles the limits.
  void finish(Session& s);

 private:
  // One sweep read with `e`; false once the pass has ended.
  bool take(Session& s, SweepPipeline& pipeline, const SweepData& sweep, AbfError e);

  std::vector<int> sweeps_;   // the sweeps the pass scans, in order
  std::size_t next_ = 0;      // the next of them
  bool ended_ = false;        // a sweep could not be read, or the pass was cancelled
  bool finished_ = false;
  DisplayState window_;       // the sample window the limits cover
};

}  // namespace kymo
