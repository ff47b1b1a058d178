// The scaling pass, ahead of the sweep loop or along with it (see scaling_scan.h).
#include "run/scaling_scan.h"

#include <algorithm>

#include "analysis/sweep_conditioning.h"
#include "display/command_panel.h"
#include "display/trace_display.h"
#include "params/sweep_list.h"
#include "run/run_drawing.h"
#include "run/session.h"

namespace kymo {

ScalingScan::ScalingScan(Session& s, const std::vector<int>& list) {
  AnalysisSettings& st = s.settings;
  s.display.limitsValid = 1;
  s.panel.title = "Autoscaling";
  update_progress(s.panel);
  reset_limits(st);
  const std::size_t n = list.size();
  std::size_t scan = st.autoScaleMode == 'O' ? 1 : st.autoScaleMode == 'T' ? 10 : n;
  sweeps_.assign(list.begin(), list.begin() + static_cast<long>(std::min(scan, n)));
  window_ = s.display;
  s.panel.focusId = PANEL_CANCEL_ID;
}

void apply_equal_gains(AnalysisSettings& st) {
  if (st.equalGains != 'Y') return;
  for (std::size_t p = 1; p < st.yUpperLimit.size(); ++p) {
    st.yUpperLimit[p] = st.yUpperLimit[0];
    st.yLowerLimit[p] = st.yLowerLimit[0];
  }
}

bool ScalingScan::needed_ahead(const Session& s) {
  // Only a sweep drawn in the loop needs them ahead: nothing measured is
  // ever clipped, and an average whose sweeps are hidden is drawn after the
  // loop.
  return s.drawing && !(s.settings.averageMode == 'Y' && sweeps_hidden_by_average(s));
}

bool ScalingScan::take(Session& s, SweepPipeline& pipeline, const SweepData& sweep, AbfError e) {
  ++next_;
  if (e == AbfError::IncompleteSweep) return true;  // said once, in the sweep loop
  if (e != AbfError::None) {
    ended_ = true;
    return false;
  }
  pipeline.widen_limits(s.settings, s.info, sweep, window_);
  return true;
}

void ScalingScan::run_ahead(Session& s, SweepPipeline& pipeline,
                            const std::function<void(int, int)>& progress) {
  const int scan = static_cast<int>(sweeps_.size());
  while (!ended_ && next_ < sweeps_.size()) {
    const int sweepNumber = sweeps_[next_];
    const AbfError e = pipeline.read(s.info, s.settings, sweepNumber, s.sweep, s.filter);
    if (!take(s, pipeline, s.sweep, e)) break;
    if (e == AbfError::IncompleteSweep) continue;
    if (progress) progress(static_cast<int>(sweepNumber * 100.0 / scan + 0.9), sweepNumber);
    if (s.panel.pressed.load() == PANEL_CANCEL_ID) {
      s.panel.pressed.store(0);
      ended_ = true;
    }
  }
}

void ScalingScan::saw(Session& s, SweepPipeline& pipeline, int sweepNumber, AbfError e) {
  if (ended_ || next_ >= sweeps_.size() || sweeps_[next_] != sweepNumber) return;
  take(s, pipeline, s.sweep, e);
}

void ScalingScan::finish(Session& s) {
  if (finished_) return;
  finished_ = true;
  AnalysisSettings& st = s.settings;
  if (!ended_ && next_ < sweeps_.size()) {
    // Sweeps the loop did not reach (cancelled, stopped early, a list that
    // changed): read apart from the loop's sweep, which may still be shown.
    SweepData sweep;
    prepare_sweep_data(s.info, sweep);
    SweepPipeline alone(1);
    while (!ended_ && next_ < sweeps_.size()) {
      const AbfError e = alone.read(s.info, st, sweeps_[next_], sweep, s.filter);
      take(s, alone, sweep, e);
    }
  }
  // A limit no sample reached (no sweep read) must not stay at +-1e30.
  for (int p = 0; p < kMaxChannels; ++p) {
    auto& hi = st.yUpperLimit[static_cast<std::size_t>(p)];
    auto& lo = st.yLowerLimit[static_cast<std::size_t>(p)];
    if (hi < lo) {
      hi = 1.0f;
      lo = -1.0f;
    }
  }
  st.autoScaleMode = 'S';
  if (st.offsetTracesMode != 'N') {
    // In 64 bits: any "Number of Rows (or columns)" is safe.
    const long long listed = lenient_sweep_count(st.sweepListText, s.info.sweepCount);
    const long long rowCount = st.offsetRowCount;
    long long rowsUsed = listed;
    if (st.offsetTracesMode == 'C') {
      rowsUsed = rowCount > 0 ? (listed + rowCount - 1) / rowCount : listed;
    } else if (st.offsetTracesMode == 'R') {
      rowsUsed = rowCount;
    }
    const float span = static_cast<float>(rowsUsed - 1) * st.yOffsetStep;
    if (span >= 0.0f) st.yUpperLimit[0] += span;
    else st.yLowerLimit[0] += span;
  }
  apply_equal_gains(st);
}

}  // namespace kymo
