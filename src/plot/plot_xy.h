// The complete one-series plot of the results plots: cell in the plot grid,
// ranges from the data (optionally corrected by the user), a cleared surface
// (by the first plot of a grid), both axes and the series.
//
//   kymo::plot_xy(1, 2, n, sweeps, "Sweep", peaks, "Peak (pA)", "LM", dev);
//
//   // With the device's askRanges set, the GUI offers the four ranges:
//   kymo::plot_xy(1, 1, n, xs, "x", ys, "y", "M", dev,
//                 [](std::span<kymo::PlotRangeRow, 4> rows) {
//                   return run_small_dialog(rows);   // false: keep the ranges
//                 });
#pragma once

#include <functional>
#include <span>
#include <string_view>

namespace kymo {

struct PlotDevice;

// One row of the ranges dialog: its caption and the value the user edits.
struct PlotRangeRow {
  std::string_view caption;
  float value = 0;
};

// Shows the rows (captions "Minimum X value", "Maximum X value", "Minimum Y
// value", "Maximum Y value") and returns true when the edited values are to
// be used.
using PlotRangeAsker = std::function<bool(std::span<PlotRangeRow, 4> rows)>;

// The data ranges plot_xy uses: x over xs, y over ys, or with style letter E
// over ys[i] - ys[n + i] ... ys[i] + ys[n + i]. Values that are not finite
// are left out; without any value the range is 0 ... 1.
struct PlotRanges {
  float xMin, xMax, yMin, yMax;
};
PlotRanges plot_xy_ranges(int n, std::span<const float> xs, std::span<const float> ys,
                          std::string_view style);

void plot_xy(int plotIndex, int plotCount, int n, std::span<const float> xs,
             std::string_view xTitle, std::span<const float> ys, std::string_view yTitle,
             std::string_view style, PlotDevice& device, const PlotRangeAsker& askRanges = {});

// Drawing on the device's canvas stays inside the current plot's frame until
// clear_frame_clip (the plot files the device mirrors to are not clipped).
// plot_xy clips its series so when the user gave the ranges.
void clip_to_frame(PlotDevice& device);
void clear_frame_clip(PlotDevice& device);

}  // namespace kymo
