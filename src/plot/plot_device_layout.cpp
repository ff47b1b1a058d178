// Surface-wide operations of the drawing layer: erasing, zero lines, the
// grid of plot frames and the end of plotter output.
//
//   kymo::layout_grid(3, 4, 0, dev);   // plot 3 of 4: bottom left of 2 x 2
#include <cstdint>

#include "plot/hpgl_writer.h"
#include "plot/plot_device.h"

namespace kymo {
namespace {

std::int64_t positive_mod(std::int64_t a, std::int64_t m) {
  const std::int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void erase_device(PlotDevice& device) {
  if (device.canvas == nullptr) return;
  const ColorRef background = color_from_index(device.backgroundColor);
  device.canvas->set_background(background);
  device.canvas->fill_rect({0, 0, device.pixelWidth, device.pixelHeight}, background);
}

void zero_lines(float xmin, float xmax, float ymin, float ymax, int style,
                PlotDevice& device) {
  select_color(device.axisColor, device);
  set_line_style(style, 1, device);
  if (xmin < 0 && xmax > 0)
    device_line(device.xOffset, (1 - device.frameTop) * device.height, device.xOffset,
                (1 - device.frameBottom) * device.height, device);
  if (ymin < 0 && ymax > 0)
    device_line(device.frameLeft * device.width, device.yOffset,
                device.frameRight * device.width, device.yOffset, device);
  set_line_style(0, 1, device);
}

void layout_grid(int k, int n, int extra, PlotDevice& device) {
  if (n < 1) n = 1;
  std::int64_t rows = 1;
  std::int64_t columns = n;
  if (n > 3) {
    rows = (n - 1) / 3 + 1;
    columns = n / (rows + 1) + 1;
    // 5 and 7 plots would get fewer cells than plots, and the last plot would
    // be drawn over the first; a further column gives every plot its cell.
    while (rows * columns < n) ++columns;
  }
  set_frame_cell(k, static_cast<int>(rows), static_cast<int>(columns), extra, device);
}

void set_frame_cell(int k, int rows, int columns, int extra, PlotDevice& device) {
  if (rows < 1) rows = 1;
  if (columns < 1) columns = 1;
  const std::int64_t cells = static_cast<std::int64_t>(rows) * columns;
  const std::int64_t i = positive_mod(static_cast<std::int64_t>(k) - 1, cells);
  const double c = static_cast<double>(i % columns + 1);
  const double r = static_cast<double>(rows - i / columns);
  device.frameLeft = static_cast<float>((c - 1) / columns + 0.15);
  device.frameRight = static_cast<float>(c / columns - 0.02);
  device.frameTop = static_cast<float>(r / rows - 0.04);
  device.frameBottom = static_cast<float>(
      (r - 1) / rows + ((extra + 2.0) / 3.0 * 0.4 + 1) * device.bottomMarginUnit);
}

void end_hpgl(PlotDevice& device) {
  device.hpglOn = 0;
  HpglOutput* out = device.hpglStream;
  if (out == nullptr || out->stream == nullptr) return;
  if (device.hpgl2Mode != 0) *out->stream << "\x1b%1A\x1b" "E";
  out->stream->flush();
}

void end_plot_page(PlotDevice&) {}

}  // namespace kymo
