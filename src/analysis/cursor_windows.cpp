// Cursor-window measurement: see cursor_windows.h.
#include "analysis/cursor_windows.h"

#include <algorithm>
#include <cmath>

namespace kymo {

std::vector<CursorSet> cursor_sets(const AnalysisSettings& settings) {
  const int count = std::clamp<int>(settings.cursorCount, 0, kMaxCursorSets);
  std::vector<CursorSet> sets;
  for (int s = 0; s < count; ++s) {
    sets.push_back({settings.cursorEndMs[static_cast<std::size_t>(s)],
                    settings.cursorWidthMs[static_cast<std::size_t>(s)]});
  }
  return sets;
}

WindowStat window_stat(const CursorSet& set) {
  if (set.widthMs < 0.0f) return WindowStat::maximum;
  if (set.endMs < 0.0f) return WindowStat::minimum;
  return WindowStat::mean;
}

std::vector<CursorWindowValues> measure_cursor_windows(
    std::span<const CursorSet> sets, std::span<const float> timeBase,
    std::span<const std::span<const float>> channels, char analysisType) {
  std::vector<CursorWindowValues> out;
  std::size_t n = timeBase.size();
  for (const auto& c : channels) n = std::min(n, c.size());

  for (const CursorSet& set : sets) {
    CursorWindowValues w;
    w.stat = window_stat(set);
    const WindowMs window = measured_window(analysisType, set);
    w.startMs = window.startMs;
    w.stopMs = window.stopMs;
    // A window reaching before the second sample starts at the sweep's start.
    if (timeBase.size() > 1 && w.startMs < timeBase[1]) w.startMs = 0.0f;
    w.values.assign(channels.size(), std::nullopt);

    // The samples whose times lie in [start, stop), as every window is read;
    // a time within a thousandth of an interval of a sample is that sample's.
    const float same = timeBase.size() > 1 ? 1.0e-3f * (timeBase[1] - timeBase[0]) : 0.0f;
    std::size_t first = 0;
    while (first < n && timeBase[first] < w.startMs - same) ++first;
    if (first < n) {
      // At least one sample, so a zero-width window reads the sample at its start.
      std::size_t end = first + 1;
      while (end < n && timeBase[end] < w.stopMs - same) ++end;
      for (std::size_t p = 0; p < channels.size(); ++p) {
        const auto x = channels[p];
        double sum = 0.0;  // a whole-sweep window of 10^5 samples defeats a float sum
        float lowest = 1.0e30f;
        float highest = -1.0e30f;
        for (std::size_t i = first; i < end; ++i) {
          sum += x[i];
          lowest = std::min(lowest, x[i]);
          highest = std::max(highest, x[i]);
        }
        switch (w.stat) {
          case WindowStat::mean: w.values[p] = static_cast<float>(sum / static_cast<double>(end - first)); break;
          case WindowStat::minimum: w.values[p] = lowest; break;
          case WindowStat::maximum: w.values[p] = highest; break;
        }
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

std::string cursor_request_problem(const AnalysisSettings& s) {
  const char a = s.analysisType;
  if (a != 'M' && a != 'H' && a != 'I') return {};
  const int count = std::clamp<int>(s.cursorCount, 0, kMaxCursorSets);
  const auto unset = [&](int k) {
    return s.cursorEndMs[std::size_t(k)] == 0.0f && s.cursorWidthMs[std::size_t(k)] == 0.0f;
  };
  // The desktop's way names the choice that makes the mouse place this
  // analysis's windows.
  const char* forWhat = a == 'H' ? "Halfwidth" : a == 'I' ? "Integrate" : "Measure";
  const std::string how = std::string("--cursors END:WIDTH in kymo run, or in the desktop analysis type "
                                      "SetCursors with \"Set cursors for\" ") + forWhat;
  if (a == 'M') {
    // A first set of some width with no count (a parameter file of an older
    // writer) becomes the one set when the recording is read.
    if (count < 1 && s.cursorWidthMs[0] != 0.0f) return {};
    if (count < 1)
      return "the measurement (analysis type M) needs a cursor window (" + how + "); none is set";
    for (int k = 0; k < count; ++k)
      if (unset(k))
        return "the measurement (analysis type M) needs a cursor window; cursor set " + std::to_string(k + 1) +
               " is unset (0 ms wide at 0 ms)";
    return {};
  }
  const std::string what = a == 'H' ? "the half-width (analysis type H)" : "the charge (analysis type I)";
  if (count < 2)
    return what + " needs two cursor sets, the baseline window and the event window (" + how + "); " +
           std::to_string(count) + (count == 1 ? " is" : " are") + " set";
  const int event = a == 'I' && count > 2 ? 2 : 1;
  for (int k : {0, event})
    if (s.cursorWidthMs[std::size_t(k)] == 0.0f)
      return what + " needs windows of some width; cursor set " + std::to_string(k + 1) + " (the " +
             (k == 0 ? "baseline" : "event") + " window) is 0 ms wide";
  if (measured_window(a, {s.cursorEndMs[0], s.cursorWidthMs[0]}).startMs < 0.0f)
    return what + " needs a baseline window (the first cursor set) that starts at or after 0 ms";
  return {};
}

std::vector<MeasuredWindow> measured_windows(const AnalysisSettings& s) {
  std::vector<MeasuredWindow> out;
  const char a = s.analysisType;
  const int count = std::clamp<int>(s.cursorCount, 0, kMaxCursorSets);
  const auto window = [&](int k, std::string label) {
    const WindowMs w = measured_window(a, {s.cursorEndMs[std::size_t(k)], s.cursorWidthMs[std::size_t(k)]});
    out.push_back({w.startMs, w.stopMs, std::move(label)});
  };
  if (a == 'G') {
    if (count >= 1 && s.cursorWidthMs[0] != 0.0f) window(0, "noise");
    return out;
  }
  if (a != 'M' && a != 'H' && a != 'I') return out;
  const int event = a == 'I' && count > 2 ? 2 : 1;
  for (int k = 0; k < count; ++k) {
    std::string label = std::to_string(k + 1);
    if ((a == 'H' || a == 'I') && count >= 2 && k == 0) {
      label += " baseline";
    } else if ((a == 'H' || a == 'I') && count >= 2 && k == event) {
      label += a == 'H' ? " event" : " integrated";
    } else if (a == 'H') {
      continue;  // H measures only its two windows
    } else {
      const WindowStat stat = window_stat({s.cursorEndMs[std::size_t(k)], s.cursorWidthMs[std::size_t(k)]});
      if (stat == WindowStat::minimum) label += " min";
      if (stat == WindowStat::maximum) label += " max";
    }
    window(k, std::move(label));
  }
  return out;
}

void store_cursor_windows(std::span<const CursorWindowValues> windows, int channelCount,
                          ResultTable& table, int row, int sweepNumber) {
  for (std::size_t s = 0; s < windows.size(); ++s) {
    const auto& values = windows[s].values;
    const int positions = std::min<int>(channelCount, static_cast<int>(values.size()));
    for (int p = 0; p < positions; ++p) {
      if (values[static_cast<std::size_t>(p)]) {
        table.set(static_cast<int>(s) * channelCount + p, row, *values[static_cast<std::size_t>(p)]);
      }
    }
  }
  table.set_sweep(row, sweepNumber - 1);
}

}  // namespace kymo
