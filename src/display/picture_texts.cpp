// The texts in the picture's margins: the column of sweep numbers beside the
// frame, the result line above it, and the frame that keeps room for both
// (see trace_display.h).
#include <algorithm>
#include <iterator>
#include <map>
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
// Runs stand for sweeps of many colours: they take the text's colour.
constexpr std::int32_t kRunsColor = 0;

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

// A number joins the runs: it extends the run ending just below it, the one
// starting just above it, or both (which then become one).
void add_number(std::map<int, int>& runs, int n) {
  auto above = runs.find(n + 1);
  auto below = runs.lower_bound(n);
  const bool joinsBelow = below != runs.begin() && std::prev(below)->second == n - 1;
  if (joinsBelow) {
    auto run = std::prev(below);
    run->second = above != runs.end() ? above->second : n;
    if (above != runs.end()) runs.erase(above);
  } else if (above != runs.end()) {
    const int last = above->second;
    runs.erase(above);
    runs[n] = last;
  } else {
    runs[n] = n;
  }
}

// A number leaves the runs: its run loses it at an end or is split in two.
void remove_number(std::map<int, int>& runs, int n) {
  auto run = runs.upper_bound(n);
  if (run == runs.begin()) return;
  --run;
  const int first = run->first, last = run->second;
  if (n > last) return;
  runs.erase(run);
  if (first < n) runs[first] = n - 1;
  if (n < last) runs[n + 1] = last;
}

void count_number(PictureSweeps& sweeps, int n, int change) {
  int& count = sweeps.numberCount[n];
  const int before = count;
  count += change;
  if (before == 0 && count > 0) add_number(sweeps.runs, n);
  if (before > 0 && count == 0) {
    remove_number(sweeps.runs, n);
    sweeps.numberCount.erase(n);
  }
}

void mark_sweep(PictureSweeps& sweeps, const SweepMark& drawn) {
  auto& marks = sweeps.marks;
  // Sweeps come in list order, so the place is nearly always the last.
  auto at = marks.empty() || marks.back().position < drawn.position
                ? marks.end()
                : std::lower_bound(marks.begin(), marks.end(), drawn,
                                   [](const SweepMark& a, const SweepMark& b) {
                                     return a.position < b.position;
                                   });
  if (at != marks.end() && at->position == drawn.position) {
    count_number(sweeps, at->number, -1);
    *at = drawn;
  } else {
    marks.insert(at, drawn);
  }
  count_number(sweeps, drawn.number, +1);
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

std::vector<PictureText> sweep_column_texts(const PictureSweeps& sweeps, int rows,
                                            std::int32_t textColor) {
  std::vector<PictureText> texts;
  rows = std::max(rows, 1);
  if (int(sweeps.marks.size()) <= rows) {
    for (const SweepMark& m : sweeps.marks) texts.push_back({std::to_string(m.number), m.color});
    return texts;
  }
  const auto text_of = [&](const std::pair<const int, int>& run) {
    return PictureText{run.first == run.second ? std::to_string(run.first)
                                               : std::to_string(run.first) + kRunDash +
                                                     std::to_string(run.second),
                       textColor};
  };
  // When the runs are more than the places, the start and the end of the
  // picture stay readable and the middle is cut.
  const bool cut = int(sweeps.runs.size()) > rows;
  const int first = cut ? std::max(rows - 2, 0) : int(sweeps.runs.size());
  for (auto it = sweeps.runs.begin(); int(texts.size()) < first; ++it) texts.push_back(text_of(*it));
  if (cut) {
    if (rows >= 2) texts.push_back({"\u2026", textColor});
    texts.push_back(text_of(*sweeps.runs.rbegin()));
  }
  return texts;
}

void start_sweep_column(DisplayState& state, PlotDevice& device) {
  state.sweeps = {};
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
  mark_sweep(state.sweeps, {std::max(sweepPosition, 1), sweepNumber, color});
  if (!live_canvas(device)) return;
  const SweepColumn column = sweep_column(device);
  std::vector<PictureText> texts = sweep_column_texts(state.sweeps, column.rows, kRunsColor);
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
    const auto texts = sweep_column_texts(state.sweeps, column.rows, kRunsColor);
    for (std::size_t row = 0; row < texts.size(); ++row)
      write_column_place(column, int(row), texts[row], false, device);
  }
  if (!state.reportLine.text.empty()) write_report_line(state.reportLine.text, false, device);
  state.sweeps = {};
  state.sweepColumnShown.clear();
  state.reportLine = {};
  select_color(0, device);
}

}  // namespace kymo
