// Cursor-window measurement: the mean, minimum or maximum of every channel in
// the windows of the measurement cursor sets, one result row per call.
//
// A cursor set (end, width) covers |end| - |width| .. |end| ms, or, in H and
// I, |end| - |width|/2 .. |end| + |width|/2 (measured_window). A negative end
// asks for the window's minimum, a negative width for its maximum (the maximum
// wins when both are negative), otherwise the mean.
//
//   auto sets = kymo::cursor_sets(settings);           // the sets in use
//   auto windows = kymo::measure_cursor_windows(sets, timeBase, channels);
//   kymo::store_cursor_windows(windows, channelCount, table, row++, sweepNumber);
//   // draw windows[s].values[p] on channel p from startMs to stopMs
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/result_table.h"
#include "params/analysis_settings.h"
#include "params/cursor_window.h"  // CursorSet, measured_window

namespace kymo {

// The first `cursorCount` sets (at most kMaxCursorSets; none when negative).
std::vector<CursorSet> cursor_sets(const AnalysisSettings& settings);

enum class WindowStat { mean, minimum, maximum };

WindowStat window_stat(const CursorSet& set);

struct CursorWindowValues {
  float startMs = 0.0f;  // where the horizontal result line starts
  float stopMs = 0.0f;   // and ends
  WindowStat stat = WindowStat::mean;
  // One value per channel position; empty when the window lies after the
  // last sample (nothing to measure).
  std::vector<std::optional<float>> values;
};

// `channels` holds one span per sampling position, each as long as timeBase.
// Each set is read as analysis `analysisType` reads it (measured_window).
std::vector<CursorWindowValues> measure_cursor_windows(
    std::span<const CursorSet> sets, std::span<const float> timeBase,
    std::span<const std::span<const float>> channels, char analysisType = 'M');

// Why the analysis that `settings` ask for cannot run on any recording for
// want of cursor windows, said as the user would fix it; "" when it can.
// M needs a cursor set, H and I a baseline and an event window; a set left at
// 0 ms wide at 0 ms is no window, and a baseline window must start at or
// after 0 ms. `kymo run` refuses such a request (exit 2) and the desktop says
// so before its run starts: both ask this one function.
std::string cursor_request_problem(const AnalysisSettings& settings);

// A window the analysis of `settings` measures, as the pictures show it.
struct MeasuredWindow {
  float startMs = 0.0f;
  float stopMs = 0.0f;
  std::string label;  // "1", "2 max" for M; "baseline", "event", "integrated" for H and I; "noise" for G
};

// Every window the analysis measures, read as the measurements read them
// (measured_window):
// the sets in use for M, baseline and event windows for H and I (with the
// other sets of I, which it measures as M does), the noise window of G.
// Empty for an analysis without cursor windows.
std::vector<MeasuredWindow> measured_windows(const AnalysisSettings& settings);

// Stores set s, position p at series s * channelCount + p, row `row`, and the
// 0-based sweep number in the row's label. A value with no answer leaves its
// cell unwritten (0).
void store_cursor_windows(std::span<const CursorWindowValues> windows, int channelCount,
                          ResultTable& table, int row, int sweepNumber);

}  // namespace kymo
