// The run plan of one file (see run_plan.h).
#include "run/run_plan.h"

namespace kymo {

RunPlan plan_run(const AnalysisSettings& st, const RecordingInfo&) {
  RunPlan p;
  p.analysis = static_cast<AnalysisKind>(st.analysisType);
  p.average = static_cast<AverageKind>(st.averageMode);
  p.arithmetic = static_cast<ArithmeticKind>(st.traceArithmetic);
  p.spikes = st.staChannel != 0;
  p.equalGains = st.equalGains == 'Y';
  p.noiseCollection = p.analysis == AnalysisKind::rmsNoise;
  // Set cursors places the windows of the analysis chosen for it (M unless
  // "Set cursors for" names H, I or G), which the letter then becomes.
  p.afterSetCursors = p.analysis;
  if (p.analysis == AnalysisKind::setCursors) {
    const char f = st.setCursorsFor;
    p.afterSetCursors = f == 'H' || f == 'I' || f == 'G' ? static_cast<AnalysisKind>(f) : AnalysisKind::measure;
  }
  if (p.analysis == AnalysisKind::halfWidth || p.analysis == AnalysisKind::integrate)
    p.average = AverageKind::no;
  if (p.spikes) {
    p.average = AverageKind::no;
    p.equalGains = false;
    if (p.analysis != AnalysisKind::none && p.analysis != AnalysisKind::displayCursors)
      p.analysis = AnalysisKind::none;
  }
  if (p.arithmetic == ArithmeticKind::subtract || p.arithmetic == ArithmeticKind::add)
    p.average = AverageKind::yes;
  else
    p.arithmetic = ArithmeticKind::none;
  if (p.analysis == AnalysisKind::measure) p.average = AverageKind::no;
  switch (st.autoScaleMode) {
    case 'F': p.limits = LimitsSource::typedIn; break;
    case 'E':
    case 'K': p.limits = LimitsSource::kept; break;
    case 'O':
    case 'T':
    case 'A': p.limits = LimitsSource::scanned; break;
    default: p.limits = LimitsSource::asBefore; break;
  }
  return p;
}

void adopt_plan(const RunPlan& plan, AnalysisSettings& st) {
  st.analysisType = static_cast<char>(plan.analysis);
  st.averageMode = static_cast<char>(plan.average);
  if (plan.spikes) st.equalGains = 'N';
  if (plan.limits == LimitsSource::typedIn) st.autoScaleMode = 'S';
}

}  // namespace kymo
