// The run's calls into the trace display (see run_drawing.h).
#include "run/run_drawing.h"

#include <algorithm>
#include <utility>

#include "analysis/spike_detect.h"
#include "display/trace_display.h"
#include "run/run_host.h"
#include "run/xy_sweep.h"

namespace kymo {

namespace {

DrawContext context_of(const Session& s) {
  DrawContext ctx;
  ctx.statusText = s.run.statusText;
  ctx.sweepPosition = s.run.sweepPosition > 0 ? s.run.sweepPosition : 1;
  ctx.sweepsInList = s.run.sweepsInList;
  ctx.pauseEachSweep = s.run.wait.pauseEachSweep;
  // The analyses that write a result line on the picture.
  const char a = s.settings.analysisType;
  ctx.reportLines = a == 'H' || a == 'I' || a == 'G' || a == 'J' || s.settings.fitModel != 'N' ? 1 : 0;
  if (s.host != nullptr && s.settings.asciiOutput == 'Y') ctx.textOutput = s.host->sweep_text();
  return ctx;
}

}  // namespace

void draw_current_sweep(Session& s, int sweepNumber) {
  if (!s.drawing || !s.device.canvas) return;
  // The XY types draw each sweep as an XY plot (xy_sweep) instead of bands.
  if (is_xy_type(s.settings.analysisType)) return;
  s.display.notFirstSweep = s.run.notFirstSweep;
  // Channel list faults were reported by run_file, picture or not.
  draw_sweep(s.settings, s.info, s.sweep, s.display, context_of(s), sweepNumber, s.device);
}

namespace {

// Runs `work` with `traces` in place of the sweep's channels (same lengths as
// the sweep arrays), then puts the channels back.
template <typename Work>
void with_traces(Session& s, const std::vector<std::vector<float>>& traces, Work work) {
  const int n = s.info.channelCount < 16 ? s.info.channelCount : 16;
  std::vector<std::vector<float>> saved(static_cast<std::size_t>(n));
  for (int p = 0; p < n && p < static_cast<int>(traces.size()); ++p) {
    auto& ch = s.sweep.channel[static_cast<std::size_t>(p)];
    saved[static_cast<std::size_t>(p)] = ch;
    const auto& t = traces[static_cast<std::size_t>(p)];
    for (std::size_t i = 0; i < ch.size() && i < t.size(); ++i) ch[i] = t[i];
  }
  work();
  for (int p = 0; p < n && p < static_cast<int>(traces.size()); ++p)
    s.sweep.channel[static_cast<std::size_t>(p)] = std::move(saved[static_cast<std::size_t>(p)]);
}

}  // namespace

void draw_traces(Session& s, const std::vector<std::vector<float>>& traces, int color,
                 int sweepNumber) {
  if (!s.drawing || !s.device.canvas) return;
  with_traces(s, traces, [&] {
    const std::int32_t savedColor = s.display.traceColor;
    const std::int32_t savedFirst = s.display.notFirstSweep;
    s.display.traceColor = color;
    s.display.notFirstSweep = 1;
    DrawContext ctx = context_of(s);
    draw_sweep(s.settings, s.info, s.sweep, s.display, ctx, sweepNumber, s.device);
    s.display.traceColor = savedColor;
    s.display.notFirstSweep = savedFirst;
  });
}

void widen_scaling_by(Session& s, const std::vector<std::vector<float>>& traces) {
  with_traces(s, traces, [&] { widen_limits(s.settings, s.info, s.sweep, s.display); });
}

void draw_report_line(Session& s, std::string_view text) {
  if (!s.drawing || !s.device.canvas) return;
  draw_report_line(text, s.display, s.device);
}

void finish_picture(Session& s) {
  if (!s.drawing || !s.device.canvas) return;
  draw_measured_windows(s);
  finish_picture(s.display, s.device);
}

void draw_text_cell(Session& s, std::string_view text, int row, int column) {
  if (!s.drawing || !s.device.canvas || text.empty()) return;
  PlotDevice& d = s.device;
  select_color(0, d);
  set_text_align(0, 0, d);
  const TextExtent a = text_extent("A", d);
  const TextExtent e = text_extent(text, d);
  const int x = column * a.cx;
  const int y = row * a.cy;
  // The cell is cleared as far as any text drawn there reached (measured
  // widths run a little short of some rendered fonts).
  s.run.textCellRight = std::max(s.run.textCellRight, x + e.cx + e.cx / 3 + 2);
  d.canvas->fill_rect({x, y - e.cy, s.run.textCellRight, y + e.cy / 4},
                      color_from_index(d.backgroundColor));
  device_text(static_cast<float>(x), static_cast<float>(y), text, d);
}

namespace {

// Puts the device into the data coordinates of the band showing `position`.
bool select_band(Session& s, int position) {
  const auto& bands = s.display.bandPosition;
  for (std::size_t k = 0; k < bands.size() && k < s.display.bandTransform.size(); ++k) {
    if (bands[k] != position) continue;
    s.device.xScale = s.display.xScale;
    s.device.xOffset = s.display.xOffset;
    s.device.yScale = s.display.bandTransform[k].yScale;
    s.device.yOffset = s.display.bandTransform[k].yOffset;
    return true;
  }
  return false;
}

void cross(Session& s, int position, int sample, float arm) {
  const auto& ch = s.sweep.channel[static_cast<std::size_t>(position)];
  if (sample < 0 || static_cast<std::size_t>(sample) >= ch.size() ||
      static_cast<std::size_t>(sample) >= s.sweep.timeBase.size())
    return;
  PlotDevice& d = s.device;
  const float x = device_x(s.sweep.timeBase[static_cast<std::size_t>(sample)], d);
  const float y = device_y(ch[static_cast<std::size_t>(sample)], d);
  device_line(x - arm, y - arm, x + arm, y + arm, d);
  device_line(x - arm, y + arm, x + arm, y - arm, d);
}

}  // namespace

void draw_measured_windows(Session& s) {
  if (!s.drawing || !s.device.canvas) return;
  const std::vector<MeasuredWindow> windows = measured_windows(s.settings);
  if (windows.empty()) return;
  PlotDevice& d = s.device;
  set_xor(s, false);
  select_color(9, d);
  set_text_align(0, 0, d);
  // Each window on every band: its edges from the band's lower to its upper
  // limit, and its label at the top of its start, so that what was measured
  // can be seen in every picture of the run.
  for (const int p : s.display.bandPosition) {
    if (p < 0 || p >= kMaxChannels || !select_band(s, p)) continue;
    const float lower = s.settings.yLowerLimit[std::size_t(p)];
    const float upper = s.settings.yUpperLimit[std::size_t(p)];
    if (!(upper > lower)) continue;
    for (const MeasuredWindow& w : windows) {
      world_line(w.startMs, lower, w.startMs, upper, d);
      world_line(w.stopMs, lower, w.stopMs, upper, d);
      world_line(w.startMs, upper, w.stopMs, upper, d);
      world_text(w.startMs, upper, w.label, d);
    }
  }
}

void draw_window_values(Session& s, std::span<const CursorWindowValues> windows) {
  if (!s.drawing || !s.device.canvas) return;
  set_xor(s, false);
  select_color(9, s.device);
  // The value measured in each window, as a line across the window on the
  // channel it was measured on.
  for (const CursorWindowValues& w : windows) {
    for (std::size_t p = 0; p < w.values.size(); ++p) {
      if (!w.values[p] || !select_band(s, int(p))) continue;
      world_line(w.startMs, *w.values[p], w.stopMs, *w.values[p], s.device);
    }
  }
}

void draw_sta_markers(Session& s, const StaMarkers& m, int responsePosition, int triggerPosition) {
  if (!s.drawing || !s.device.canvas) return;
  select_color(9, s.device);
  if (select_band(s, responsePosition)) {
    world_line(m.baselineFromMs, m.baselineLevel, m.baselineToMs, m.baselineLevel, s.device);
    cross(s, responsePosition, m.peakSample, 5);
    cross(s, responsePosition, m.t90Sample, 5);
    cross(s, responsePosition, m.t10Sample, 5);
  }
  if (select_band(s, triggerPosition)) cross(s, triggerPosition, m.triggerSample, 7);
}

bool sweeps_hidden_by_average(const Session& s) {
  return s.device.canvas != nullptr && !s.device.canvas->live() && s.device.hpglOn == 0 &&
         s.device.cgmOn == 0;
}

void draw_fit_curve(Session& s, int position, std::span<const float> times, std::span<const float> values) {
  if (!s.drawing || !s.device.canvas || times.size() < 2) return;
  select_color(0, s.device);
  if (!select_band(s, position)) return;
  for (std::size_t i = 1; i < times.size() && i < values.size(); ++i)
    world_line(times[i - 1], values[i - 1], times[i], values[i], s.device);
}

void set_xor(Session& s, bool on) {
  if (!s.device.canvas) {
    s.device.rasterOp = on ? ROP_XOR_PEN : ROP_COPY_PEN;
    return;
  }
  set_xor_drawing(on, s.device);
}

}  // namespace kymo
