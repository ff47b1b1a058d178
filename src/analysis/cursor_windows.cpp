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
    std::span<const std::span<const float>> channels) {
  std::vector<CursorWindowValues> out;
  std::size_t n = timeBase.size();
  for (const auto& c : channels) n = std::min(n, c.size());

  for (const CursorSet& set : sets) {
    CursorWindowValues w;
    w.stat = window_stat(set);
    w.startMs = std::fabs(set.endMs) - std::fabs(set.widthMs);
    w.stopMs = w.startMs + std::fabs(set.widthMs);
    // A window reaching before the second sample starts at the sweep's start.
    if (timeBase.size() > 1 && w.startMs < timeBase[1]) w.startMs = 0.0f;
    w.values.assign(channels.size(), std::nullopt);

    std::size_t first = 0;
    while (first < n && timeBase[first] < w.startMs) ++first;
    if (first < n) {
      // At least one sample, so a zero-width window reads the sample at its start.
      std::size_t end = first + 1;
      while (end < n && timeBase[end] < w.stopMs) ++end;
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
