// apply_recording_defaults; see recording_defaults.h.
#include "params/recording_defaults.h"

#include <algorithm>

#include "format/number_format.h"
#include "params/cursor_window.h"

namespace kymo {

std::vector<std::string> apply_recording_defaults(const RecordingDefaults& d, AnalysisSettings& settings) {
  settings.scopePointsPerSweep = d.scopePointsPerSweep;
  settings.displayChannelsText = d.displayChannelsText;
  settings.sweepListText = d.sweepListText;
  settings.firstSweep = d.firstSweep;
  settings.lastSweep = d.lastSweep;
  std::vector<std::string> dropped;
  int count = std::clamp<int>(settings.cursorCount, 0, kMaxCursorSets);
  if (count == 0) {
    // A set left at 0 ms wide is no window: counting it would make M measure
    // the first sample and call it a mean.
    const WindowMs first =
        measured_window(settings.analysisType, {settings.cursorEndMs[0], settings.cursorWidthMs[0]});
    if (settings.cursorWidthMs[0] != 0.0f && first.startMs >= 0.0f && first.stopMs < d.sweepDurationMs)
      settings.cursorCount = 1;
    return dropped;
  }
  // Sets the user made are kept from recording to recording; a window that
  // starts where this recording has no samples could only measure nothing.
  for (int k = 0, shown = 1; k < count; ++shown) {
    const std::size_t i = std::size_t(k);
    const WindowMs w = measured_window(settings.analysisType, {settings.cursorEndMs[i], settings.cursorWidthMs[i]});
    const float start = w.startMs, end = w.stopMs;
    if (d.sweepDurationMs <= 0.0f || start < d.sweepDurationMs) {
      ++k;
      continue;
    }
    dropped.push_back("Cursor set " + std::to_string(shown) + " (" + compact_number(start, 4) + " to " +
                      compact_number(end, 4) + " ms) starts after the sweeps of this recording end (" +
                      compact_number(d.sweepDurationMs, 4) + " ms) and was dropped");
    for (int j = k; j + 1 < count; ++j) {
      settings.cursorEndMs[std::size_t(j)] = settings.cursorEndMs[std::size_t(j + 1)];
      settings.cursorWidthMs[std::size_t(j)] = settings.cursorWidthMs[std::size_t(j + 1)];
    }
    --count;
  }
  settings.cursorCount = count;
  return dropped;
}

}  // namespace kymo
