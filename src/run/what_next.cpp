// The average's finish and "What Next?" (see what_next.h).
#include "run/what_next.h"

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/averaging.h"
#include "display/command_panel.h"
#include "recording/append_sweep.h"
#include "recording/appended_sweep.h"
#include "run/run_drawing.h"
#include "run/scaling_scan.h"

namespace kymo {

void finish_averaging(Session& s) {
  RunState& run = s.run;
  if (!run.accumulator) return;
  run.average = finish_average(*run.accumulator, s.settings, s.info.sweepCount);
  if (!run.average) {
    report_not_done(s, "No sweep was averaged.");
    return;
  }
  const AverageResult& a = *run.average;
  // Scaled limits hold what the average's picture draws: a difference or sum
  // can reach beyond every sweep it is made of, and so can an envelope.
  if (run.limitsScanned) {
    widen_scaling_by(s, a.mean);
    if (a.lower) widen_scaling_by(s, *a.lower);
    if (a.upper) widen_scaling_by(s, *a.upper);
    apply_equal_gains(s.settings);
  }
  set_xor(s, false);
  // The average starts a picture of its own: the sweeps it was made of are
  // cleared away, so that the mean and its envelope can be read.
  s.display.eraseRequest = 1;
  draw_traces(s, a.mean, 2, 0);
  if (a.lower) draw_traces(s, *a.lower, 4, 0);
  if (a.upper) draw_traces(s, *a.upper, 4, 0);
  std::string text = "Average of " + std::to_string(a.divisor) + " sweep" +
                     (a.divisor == 1 ? "" : "s") + " (" + a.sweepsText + ")";
  if (a.divisor < 2 && !run.traceArithmetic && s.settings.errorEnvelope != 'N')
    text += "; no SD or s.e.m. from fewer than two sweeps";
  emit_text(s, text);
}

namespace {

void append_average(Session& s) {
  if (!s.run.average) {
    report_not_done(s, "There is no average to append.");
    return;
  }
  // The average and its envelope are one result: appended in one step.
  const std::vector<AppendTrace> traces =
      average_append_traces(*s.run.average, s.settings, s.run.arithmeticText);
  std::vector<AppendItem> items;
  for (const AppendTrace& t : traces) items.push_back({t.channels, t.title});
  const AppendStatus st = append_sweeps(s.info, s.settings, items);
  if (!st) {
    std::string titles;
    for (const AppendTrace& t : traces)
      titles += (titles.empty() ? "\"" : " and \"") + t.title + "\"";
    report_not_done(s, titles + " not appended: " + st.message);
    return;
  }
  for (std::size_t i = 0; i < traces.size(); ++i) {
    emit_text(s, "Appended \"" + traces[i].title + "\" as sweep " +
                     std::to_string(st.sweepCount - std::int32_t(traces.size() - 1 - i)));
    if (i < st.clippedEach.size() && st.clippedEach[i] > 0)
      emit_error(s, appended_clipping_text(st.clippedEach[i], traces[i].what));
  }
}

}  // namespace

void what_next(Session& s) {
  AnalysisSettings& st = s.settings;
  RunState& run = s.run;
  CommandPanel& panel = s.panel;
  panel.title = "What Next?";
  panel.buttonLabel = {"&Print", "&Copy", "&SetCursors", "&MeasZm"};
  panel.buttonCount = 4;
  if (st.averageMode == 'Y') {
    panel.buttonLabel[2] = "&AppendAve";
    panel.buttonCount = 3;
  }
  if (run.pickingDone) {
    panel.buttonLabel[0] = "&OK";
    panel.buttonCount = 1;
    panel.title = "Done Picking traces for average";
  }
  panel.active = 1;
  panel.focusId = PANEL_CANCEL_ID;
  panel.percent = 100;
  layout_panel(panel);
  update_progress(panel);

  const char a = st.analysisType;
  bool noWait = a == 'S' || ((a == 'M' || a == 'R' || a == 'H' || a == 'I') && st.cursorCount > 0);
  if (s.device.outputMode != OUTPUT_SCREEN) {
    noWait = true;
    s.device.outputMode = OUTPUT_SCREEN;
  }
  if (noWait) return;
  const int pressed = wait_for_button(2, st, panel, run.wait);
  if (run.pickingDone) {
    // A picked average is never printed or copied by the same answer.
    panel.pressed.store(0);
    return;
  }
  switch (pressed) {
    case PANEL_BUTTON1_ID:
      run.passAsked = PassRequest::print;  // run_recording prints
      break;
    case PANEL_BUTTON2_ID:
      run.passAsked = PassRequest::copy;   // run_recording copies
      break;
    case PANEL_BUTTON3_ID:
      if (st.averageMode == 'Y') append_average(s);
      else st.analysisType = 'S';
      break;
    case PANEL_BUTTON4_ID:
      if (st.averageMode != 'Y') run.followUp = 'C';
      break;
    default:
      break;
  }
}

}  // namespace kymo
