// plot_xy: one series on its own axes in a cell of the plot grid.
#include "plot/plot_xy.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "plot/axis.h"
#include "plot/canvas.h"
#include "plot/plot_device.h"
#include "plot/series.h"

namespace kymo {
namespace {

constexpr float kStartMin = 1.0e37f;
constexpr float kStartMax = -1.0e37f;

void widen(float v, float& lo, float& hi) {
  if (!std::isfinite(v)) return;
  lo = std::min(lo, v);
  hi = std::max(hi, v);
}

void settle(float& lo, float& hi) {
  if (lo > hi) {
    lo = 0;
    hi = 1;
  }
}

}  // namespace

PlotRanges plot_xy_ranges(int n, std::span<const float> xs, std::span<const float> ys,
                          std::string_view style) {
  PlotRanges r{kStartMin, kStartMax, kStartMin, kStartMax};
  const std::size_t count =
      std::min<std::size_t>(std::max(n, 0), std::min(xs.size(), ys.size()));
  const bool errors = parse_series_style(style).errorBars;
  for (std::size_t i = 0; i < count; ++i) {
    widen(xs[i], r.xMin, r.xMax);
    const std::size_t e = static_cast<std::size_t>(n) + i;
    if (errors && e < ys.size()) {
      widen(ys[i] + ys[e], r.yMin, r.yMax);
      widen(ys[i] - ys[e], r.yMin, r.yMax);
    } else {
      widen(ys[i], r.yMin, r.yMax);
    }
  }
  settle(r.xMin, r.xMax);
  settle(r.yMin, r.yMax);
  return r;
}

void plot_xy(int plotIndex, int plotCount, int n, std::span<const float> xs,
             std::string_view xTitle, std::span<const float> ys, std::string_view yTitle,
             std::string_view style, PlotDevice& dev, const PlotRangeAsker& askRanges) {
  layout_grid(plotIndex, plotCount, 0, dev);
  PlotRanges r = plot_xy_ranges(n, xs, ys, style);
  bool given = false;
  if (dev.askRanges && askRanges) {
    std::array<PlotRangeRow, 4> rows = {{{"Minimum X value", r.xMin},
                                         {"Maximum X value", r.xMax},
                                         {"Minimum Y value", r.yMin},
                                         {"Maximum Y value", r.yMax}}};
    given = askRanges(rows);
    if (given) r = {rows[0].value, rows[1].value, rows[2].value, rows[3].value};
  }
  // Every surface gets its background painted here, a window as well as a
  // file, so the picture never depends on a repaint arriving in time. Only
  // the first plot of a grid clears: later ones must not wipe their
  // neighbours.
  if (plotIndex <= 1) erase_device(dev);
  setup_axis(r.xMin, r.xMax, 'X', 'N', xTitle, dev);
  setup_axis(r.yMin, r.yMax, 'Y', 'N', yTitle, dev);
  // Ranges the user narrowed leave points outside: they stay inside the
  // frame, off the axes and their labels.
  if (given) clip_to_frame(dev);
  draw_series(xs, ys, n, style, "", 0, 0, dev);
  if (given) clear_frame_clip(dev);
}

void clip_to_frame(PlotDevice& dev) {
  if (dev.canvas == nullptr) return;
  const float w = dev.width, h = dev.height;
  dev.canvas->set_clip({int(std::floor(dev.frameLeft * w)), int(std::floor((1 - dev.frameTop) * h)),
                        int(std::ceil(dev.frameRight * w)) + 1, int(std::ceil((1 - dev.frameBottom) * h)) + 1});
}

void clear_frame_clip(PlotDevice& dev) {
  if (dev.canvas != nullptr) dev.canvas->clear_clip();
}

}  // namespace kymo
