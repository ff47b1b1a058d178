// Output routing of a session and the cursor store shared by the set-cursors
// mode and `kymo run --cursors`.
#include "analysis/session.h"

namespace kymo {

void emit_text(Session& s, std::string_view text) {
  if (s.output.text) s.output.text(text);
}

void emit_error(Session& s, std::string_view text) {
  if (s.output.error) s.output.error(text);
}

void emit_progress(Session& s, std::string_view text) {
  if (s.output.progress) s.output.progress(text);
}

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

}  // namespace kymo
