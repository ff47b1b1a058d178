// The texts in the picture's margins: the column of sweep numbers beside the
// frame, the result line above it, and the frame that keeps room for both
// (see trace_display.h).
#include <algorithm>
#include <string>
#include <vector>

#include "display/trace_display.h"
#include "plot/plot_device_coords.h"

namespace kymo {

namespace {

using detail::surface_height;
using detail::surface_width;
float surface_w(const PlotDevice& d) { return surface_width(d); }
float surface_h(const PlotDevice& d) { return surface_height(d); }

bool live_canvas(const PlotDevice& d) { return d.canvas != nullptr && d.canvas->live(); }

// The height of a line of plot text in the device's standard text style.
float line_height(PlotDevice& device) {
  set_text_style(0, 0, device);
  return float(text_height("A", device));
}

// Gap between the frame's right edge and the sweep numbers, and the margin
// kept at the surface's edges (fractions of the width, and device units).
constexpr float kColumnGap = 0.02f;
constexpr float kEdgeMargin = 4.0f;
// Between the ends of a run of sweep numbers: an en dash.
constexpr const char* kRunDash = "\u2013";

void clear_column_place(const SweepColumn& column, int row, PlotDevice& device) {
  if (device.canvas == nullptr) return;
  const float y = column.top + float(row) * column.step;
  device.canvas->fill_rect({int(column.x) - 1, int(y), int(surface_w(device)), int(y + column.step)},
                           color_from_index(device.backgroundColor));
}

void write_column_place(const SweepColumn& column, int row, const PictureText& t, bool clear,
                        PlotDevice& device) {
  const float y = column.top + float(row) * column.step;
  if (clear) clear_column_place(column, row, device);
  select_color(t.color, device);
  const int keepH = device.textHAlign, keepV = device.textVAlign;
  set_text_align(0, 2, device);
  device_text(column.x, y, t.text, device);
  set_text_align(keepH, keepV, device);
}

void write_report_line(std::string_view text, bool clear, PlotDevice& device) {
  const float th = line_height(device);
  const float x = surface_w(device) / 2.0f;
  const float y = th / 4.0f;
  if (clear && device.canvas != nullptr) {
    // Room for a slightly longer predecessor; the area lies above the frame
    // and its tick labels, where no trace is drawn.
    const TextExtent e = text_extent(text, device);
    const int margin = e.cx / 8 + 2;
    const int cx = int(x);
    device.canvas->fill_rect({cx - e.cx / 2 - margin, int(y), cx + e.cx / 2 + margin,
                              int(y) + e.cy},
                             color_from_index(device.backgroundColor));
  }
  select_color(0, device);
  const int keepH = device.textHAlign, keepV = device.textVAlign;
  set_text_align(1, 2, device);
  device_text(x, y, text, device);
  set_text_align(keepH, keepV, device);
}

}  // namespace

SweepColumn sweep_column(PlotDevice& device) {
  SweepColumn c;
  const float w = surface_w(device), h = surface_h(device);
  const float th = line_height(device);
  c.x = (device.frameRight + kColumnGap) * w;
  c.top = (1.0f - device.frameTop) * h;
  c.step = 1.3f * th;
  const float room = (device.frameTop - device.frameBottom) * h - th;
  c.rows = std::clamp(int(room / c.step) + 1, 1, kSweepColumnRows);
  return c;
}

void fit_picture_frame(int reportLines, int largestSweep, int sweepsInPicture,
                       PlotDevice& device) {
  const PlotDevice standard;
  device.frameTop = standard.frameTop;
  device.frameRight = standard.frameRight;
  const float w = surface_w(device), h = surface_h(device);
  if (w <= 0 || h <= 0) return;
  // Measuring must not reach the plot files before their page set-up.
  const std::int32_t keepHpgl = device.hpglOn, keepCgm = device.cgmOn;
  device.hpglOn = 0;
  device.cgmOn = 0;
  const float th = line_height(device);
  if (reportLines > 0) {
    // The lines, a quarter line above and below them, and half a line for
    // the top tick label, which is centred on the frame's top edge.
    const float needed = th * (float(reportLines) + 1.0f);
    device.frameTop = std::min(standard.frameTop, 1.0f - needed / h);
  }
  if (device.outputMode == OUTPUT_SCREEN) {
    const std::string largest = std::to_string(std::max(largestSweep, 1));
    const bool runs = sweepsInPicture > sweep_column(device).rows;
    const float widest =
        float(text_width(runs ? largest + kRunDash + largest : largest, device));
    const float right = (w - kEdgeMargin - widest) / w - kColumnGap;
    device.frameRight = std::min(standard.frameRight, right);
  }
  device.hpglOn = keepHpgl;
  device.cgmOn = keepCgm;
}

std::vector<PictureText> sweep_column_texts(const std::vector<SweepMark>& marks, int rows,
                                            std::int32_t textColor) {
  std::vector<PictureText> texts;
  rows = std::max(rows, 1);
  if (int(marks.size()) <= rows) {
    for (const SweepMark& m : marks) texts.push_back({std::to_string(m.number), m.color});
    return texts;
  }
  std::vector<int> numbers;
  numbers.reserve(marks.size());
  for (const SweepMark& m : marks) numbers.push_back(m.number);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    runs.push_back(j == i ? std::to_string(numbers[i])
                          : std::to_string(numbers[i]) + kRunDash + std::to_string(numbers[j]));
    i = j + 1;
  }
  if (int(runs.size()) > rows) {
    // The start and the end of the picture stay readable; the middle is cut.
    const std::string last = runs.back();
    runs.resize(std::size_t(std::max(rows - 2, 0)));
    if (rows >= 2) runs.push_back("\u2026");
    runs.push_back(last);
  }
  for (std::string& r : runs) texts.push_back({std::move(r), textColor});
  return texts;
}

void start_sweep_column(DisplayState& state, PlotDevice& device) {
  state.sweepMarks.clear();
  if (live_canvas(device) && device.canvas != nullptr) {
    const SweepColumn column = sweep_column(device);
    for (std::size_t row = 0; row < state.sweepColumnShown.size(); ++row)
      clear_column_place(column, int(row), device);
  }
  state.sweepColumnShown.clear();
}

void sweep_number_legend(int sweepNumber, int sweepPosition, const AnalysisSettings& settings,
                         DisplayState& state, PlotDevice& device) {
  if (device.outputMode != OUTPUT_SCREEN || sweepNumber < 1) return;
  const std::int32_t color = settings.colorPlots == 'Y' ? state.traceColor : device.colorIndex;
  const SweepMark drawn{std::max(sweepPosition, 1), sweepNumber, color};
  auto mark = std::lower_bound(
      state.sweepMarks.begin(), state.sweepMarks.end(), drawn,
      [](const SweepMark& a, const SweepMark& b) { return a.position < b.position; });
  if (mark != state.sweepMarks.end() && mark->position == drawn.position) *mark = drawn;
  else state.sweepMarks.insert(mark, drawn);
  if (!live_canvas(device)) return;
  const SweepColumn column = sweep_column(device);
  std::vector<PictureText> texts = sweep_column_texts(state.sweepMarks, column.rows, device.colorIndex);
  std::vector<PictureText>& shown = state.sweepColumnShown;
  for (std::size_t row = 0; row < std::max(texts.size(), shown.size()); ++row) {
    const PictureText none;
    const PictureText& want = row < texts.size() ? texts[row] : none;
    const PictureText& have = row < shown.size() ? shown[row] : none;
    if (want == have) continue;
    if (want.text.empty()) clear_column_place(column, int(row), device);
    else write_column_place(column, int(row), want, true, device);
  }
  shown = std::move(texts);
}

void draw_report_line(std::string_view text, DisplayState& state, PlotDevice& device) {
  if (text.empty()) return;
  if (live_canvas(device)) {
    write_report_line(text, true, device);
  } else {
    state.reportLine = {std::string(text), 0};
  }
}

void finish_picture(DisplayState& state, PlotDevice& device) {
  if (device.outputMode == OUTPUT_SCREEN && !live_canvas(device)) {
    const SweepColumn column = sweep_column(device);
    const auto texts = sweep_column_texts(state.sweepMarks, column.rows, device.colorIndex);
    for (std::size_t row = 0; row < texts.size(); ++row)
      write_column_place(column, int(row), texts[row], false, device);
  }
  if (!state.reportLine.text.empty()) write_report_line(state.reportLine.text, false, device);
  state.sweepMarks.clear();
  state.sweepColumnShown.clear();
  state.reportLine = {};
  select_color(0, device);
}

}  // namespace kymo
