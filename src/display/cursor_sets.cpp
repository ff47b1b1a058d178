// The cursor sets the set-cursors mode stores, and the mode's loop over
// them (see cursor_modes.h); the window under the mouse is set_cursor's, in
// cursor_modes.cpp.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/cursor_windows.h"
#include "display/cursor_modes.h"
#include "display/trace_display.h"

namespace kymo {

namespace {

// The label the analysis gives set k ("1 baseline", "2 event"), written at
// the top of its window's start as the result pictures write it, so that
// the windows already placed read apart from the one being moved. A first
// window of H or I is read as the baseline it will be once the event follows.
void label_placed_window(const AnalysisSettings& settings, char analysis, int k,
                         const DisplayState& state, PlotDevice& device) {
  AnalysisSettings trial = settings;
  trial.analysisType = analysis == 'N' ? 'M' : analysis;
  trial.cursorCount = std::max(settings.cursorCount, 2);
  const std::string number = std::to_string(k + 1);
  for (const MeasuredWindow& w : measured_windows(trial)) {
    if (w.label != number && w.label.rfind(number + " ", 0) != 0) continue;
    set_xor_drawing(false, device);
    select_color(9, device);
    set_text_align(0, 2, device);  // hanging from the frame's top, inside it
    device_text(w.startMs * state.xScale + state.xOffset + 2, (1.0f - state.pictureFrameTop) * (device.height != 0 ? device.height : float(device.pixelHeight)) + 2, w.label, device);
    select_color(0, device);
    set_xor_drawing(true, device);
    return;
  }
}

}  // namespace

bool store_cursor_pick(AnalysisSettings& settings, float end, float width) {
  if (end < 0.0f && width < 0.0f) {
    // A baseline marked with the shift key: it becomes the offset period.
    settings.offsetLengthMs = -width;
    settings.offsetStartMs = -end - settings.offsetLengthMs;
    return true;
  }
  if (settings.cursorCount < 0) settings.cursorCount = 0;
  if (settings.cursorCount >= kMaxCursorSets) return false;
  settings.cursorEndMs[static_cast<std::size_t>(settings.cursorCount)] = end;
  settings.cursorWidthMs[static_cast<std::size_t>(settings.cursorCount)] = width;
  ++settings.cursorCount;
  return true;
}

bool store_dragged_window(AnalysisSettings& settings, char analysisType, float edge, float width) {
  if (edge < 0.0f && width < 0.0f) return store_cursor_pick(settings, edge, width);  // the baseline
  const float stop = std::fabs(edge);
  const CursorSet set = set_for_window(analysisType, stop - std::fabs(width), stop);
  return store_cursor_pick(settings, edge < 0.0f ? -set.endMs : set.endMs,
                           width < 0.0f ? -set.widthMs : set.widthMs);
}

void set_cursors_mode(AnalysisSettings& settings, const RecordingInfo& info,
                      const SweepData& sweep, const DisplayState& state, MouseState& mouse,
                      MouseSource& source, PlotDevice& device, CommandPanel& panel,
                      std::ostream* out) {
  const char saved = settings.analysisType;
  panel.title = kSetCursorsTitle;
  panel.buttonLabel = {"&Ok", "&Baseline", "&Max", "Mi&n"};
  panel.buttonCount = 4;
  panel.showStatus = 1;
  layout_panel(panel);
  mouse.mouseShift = 0;
  mouse.mouseControl = 0;
  settings.cursorCount = 0;
  while (settings.cursorCount < kMaxCursorSets) {
    const std::size_t k = std::size_t(settings.cursorCount);
    // The mouse moves the window's right edge; the set is stored as the
    // analysis reads it, so that it measures the window drawn.
    const WindowMs was = measured_window(saved, {settings.cursorEndMs[k], settings.cursorWidthMs[k]});
    float w = settings.cursorWidthMs[k] < 0.0f ? -(was.stopMs - was.startMs) : was.stopMs - was.startMs;
    const float e = set_cursor(settings.cursorEndMs[k] < 0.0f ? -was.stopMs : was.stopMs, w, settings,
                               info, sweep, state, mouse, source, device, panel, out);
    if (e == 0) break;
    const int before = settings.cursorCount;
    if (!store_dragged_window(settings, saved, e, w)) break;
    if (settings.cursorCount > before) label_placed_window(settings, saved, before, state, device);
  }
  settings.analysisType = saved == 'N' ? 'M' : saved;
  set_xor_drawing(false, device);
}

}  // namespace kymo
