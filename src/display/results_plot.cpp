// Results plots, XY plots with their least-squares line, and the text forms
// of sweeps and XY plots (see results_plot.h).
//
//   kymo::ResultsPlot rp = kymo::plot_results(settings, info, table, n, graphDevice);
#include "display/results_plot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "analysis/cursor_windows.h"
#include "analysis/measure_primitives.h"
#include "analysis/sweep_views.h"
#include "display/trace_display.h"
#include "format/number_format.h"
#include "params/sweep_list.h"
#include "plot/series.h"
#include "recording/abf_library.h"
#include "recording/stimulus_waveform.h"

namespace kymo {

namespace {

// Each column is its own heap object, so a returned reference stays valid while further columns
// are added. plot_results relies on this: it holds the x column while it creates the y columns.
std::vector<float>& new_column(ResultsPlot& rp, std::size_t n) {
  rp.columns.push_back(std::make_unique<std::vector<float>>(n, 0.0f));
  return *rp.columns.back();
}

// The command the analysis plots against (stimulus_command_output) of one
// sweep, samplesPerChannel values; empty when the recording has none to give
// (a stored waveform file, a protocol that breaks the format).
std::vector<float> waveform_of(const RecordingInfo& info, int sweep) {
  std::vector<float> w;
  if (info.samplesPerChannel == 0 || sweep < 1 || sweep > info.sweepCount) return w;
  StimulusProtocol p;
  if (!read_stimulus_protocol(info.path, info.header, p)) return w;
  const int out = stimulus_command_output(p);
  w.assign(info.samplesPerChannel, 0.0f);
  // A failed call may leave part of the values behind. Clearing them lets callers test for failure
  // with empty().
  if (out < 0 || !command_waveform(p, out, std::uint32_t(sweep), w)) w.clear();
  return w;
}

// The first sample of epoch `epoch` of that command in `sweep`, or 0.
std::uint32_t epoch_first_sample(const RecordingInfo& info, int sweep, int epoch) {
  // A missing protocol or an epoch that was not played also gives 0, so stimulus_value then reads
  // the command at the first sample of the sweep.
  StimulusProtocol p;
  std::vector<SweepEpoch> epochs;
  if (sweep < 1 || !read_stimulus_protocol(info.path, info.header, p)) return 0;
  const int out = stimulus_command_output(p);
  if (out < 0 || !sweep_epochs(p, out, std::uint32_t(sweep), epochs)) return 0;
  for (const SweepEpoch& e : epochs)
    if (e.number == epoch && e.played) return e.first;
  return 0;
}

}  // namespace

std::string stimulus_unit(const RecordingInfo& info) {
  StimulusProtocol p;
  if (read_stimulus_protocol(info.path, info.header, p)) {
    const int out = stimulus_command_output(p);
    if (out >= 0) return p.outputs[std::size_t(out)].unit;
  }
  // Without a readable protocol the unit comes from the file header, a field of at most 8
  // characters. Trailing blanks go first, then everything from the first NUL on: "mV" followed by
  // six blanks becomes "mV", and a field of blanks becomes empty.
  std::string unit = info.header.dacChannelUnit0.substr(0, 8);
  const auto end = unit.find_last_not_of(' ');
  unit.erase(end == std::string::npos ? 0 : end + 1);
  const auto nul = unit.find('\0');
  if (nul != std::string::npos) unit.erase(nul);
  return unit;
}

// Sample 0 asks for the first sample of the epoch; a positive sample is used directly and the
// epoch is ignored. A negative sample, or one past the sweep, gives 0. The unit is set before any
// of these checks, so it is filled in even when the value is not available.
float stimulus_value(const RecordingInfo& info, int sweep, int epoch, int sample,
                     std::string& unit) {
  unit = stimulus_unit(info);
  const long long samples = info.samplesPerChannel;
  long long index = -1;
  if (sample == 0) {
    index = epoch_first_sample(info, sweep, epoch);
  } else if (sample > 0 && sample < samples) {
    index = sample;
  }
  if (index < 0 || index >= samples) return 0.0f;
  const std::vector<float> w = waveform_of(info, sweep);
  // The waveform is empty when the command can't be computed, hence the second range check.
  return std::size_t(index) < w.size() ? w[std::size_t(index)] : 0.0f;
}

namespace {

std::string window_text(float fromMs, float toMs) {
  return compact_number(fromMs, 4) + " to " + compact_number(toMs, 4) + " ms";
}

}  // namespace

std::string results_series_label(const AnalysisSettings& settings, int set, bool sta) {
  if (sta) {
    static constexpr const char* kSta[] = {"response amplitude", "response latency (ms)",
                                           "response rise time 10-90 % (ms)"};
    // Sets are counted from 0 but named from 1: set 3 reads "spike-triggered value 4".
    return set >= 0 && set < 3 ? kSta[set] : "spike-triggered value " + std::to_string(set + 1);
  }
  const char a = settings.analysisType;
  // These two types ignore the set number, so every set gets the same label.
  if (a == 'H' || a == 'I') {
    // The event window is the second cursor set (the third for I with three
    // or more), named as it is measured and drawn.
    const std::size_t m = a == 'I' && settings.cursorCount > 2 ? 2 : 1;
    const WindowMs w = measured_window(a, {settings.cursorEndMs[m], settings.cursorWidthMs[m]});
    const std::string where = ", event window " + window_text(w.startMs, w.stopMs);
    if (a == 'I') return "charge" + where;
    return compact_number(settings.halfWidthPercent, 2) + " % width" + where;
  }
  // Keeps the index inside the cursor arrays; such a set has an empty label.
  if (set < 0 || set >= kMaxCursorSets) return {};
  const CursorSet c{settings.cursorEndMs[std::size_t(set)], settings.cursorWidthMs[std::size_t(set)]};
  const WindowStat stat = window_stat(c);
  const char* what = stat == WindowStat::minimum   ? "minimum"
                     : stat == WindowStat::maximum ? "maximum"
                                                   : "mean";
  const WindowMs w = measured_window(a, c);
  return std::string(what) + ", window " + window_text(w.startMs, w.stopMs);
}

// Builds the graph in three stages: find the display channel, fill one x column from the sweep of
// each table row, then add one y column per series against it. When the channel can't be resolved,
// the result comes back without series and the reason stands in its problems. The caller's
// settings can change, see the x axis mode below.
ResultsPlot plot_results(AnalysisSettings& settings, const RecordingInfo& info,
                         const ResultTable& table, int n, PlotDevice& device,
                         std::ostream* diagnostics) {
  ResultsPlot rp;
  GraphWindow& g = rp.graph;
  init_graph(g, kResultsWindowTitle, 1, &device);
  g.windowX = 700;
  g.windowY = 150;
  g.windowWidth = 600;
  g.windowHeight = 500;
  g.multiSeries = true;
  g.drawingEnabled = true;

  // A negative count stands for its magnitude, so -12 plots 12 rows. INT32_MIN has no positive
  // counterpart in 32 bits and is replaced before it would be negated.
  if (n < 0) n = n == INT32_MIN ? kMaxResultRows : -n;
  n = std::min(n, kMaxResultRows);
  // The flag must be taken before the mode is overwritten. Spike-triggered results are plotted
  // against time, and the caller's settings keep 'T' after the return.
  const bool sta = settings.xAxisMode == 'Q';
  if (sta) settings.xAxisMode = 'T';

  const int channels = held_channels(info);
  std::string list = settings.displayChannelsText;
  const SweepListResult read = read_channel_list(list, 15);
  if (read.status != SweepListStatus::ok || read.list.entries.empty()) {
    if (diagnostics) *diagnostics << kChannelRangeError << '\n';
    rp.problems.push_back("The display channel list names no channel 0 to 15; nothing is plotted.");
    return rp;
  }
  // Only the first channel of the list is plotted.
  const int number = read.list.entries.front();
  // The list holds channel numbers, but labels and results are indexed by the channel's place in
  // the sampling sequence, so the number is translated first.
  const std::optional<int> position = channel_position(number, sampling_sequence(info), channels);
  if (!position || *position < 0 || *position >= channels) {
    rp.problems.push_back("Display channel " + std::to_string(number) +
                          " is not recorded in this file; nothing is plotted.");
    return rp;
  }
  const int p = *position;
  const std::string yTitle = unit_title(info.channelLabel[std::size_t(p)]);

  std::vector<float>& xs = new_column(rp, std::size_t(n));
  std::string xTitle;
  const char mode = settings.xAxisMode;
  std::string unit;
  int cursorSample = 0;
  if (mode == 'V' && info.sampleIntervalMs > 0) {
    const double s = std::floor(double(settings.cursorEndMs[0]) / info.sampleIntervalMs);
    // A cursor at 25 ms with 0.5 ms per sample gives sample 50. A cursor before sample 1 becomes
    // -1 rather than 0, because stimulus_value would take 0 as a request for the epoch's start; -1
    // makes x 0.
    cursorSample = s >= 1 && s < double(info.samplesPerChannel) ? int(s) : -1;
  }
  for (int r = 0; r < n; ++r) {
    const int s = table.sweep(r);
    // 1-based sweep number; a row label no recording could hold names none.
    const int sweep = s >= 0 && s < INT32_MAX ? s + 1 : 0;
    float x = 0;
    switch (mode) {
      case 'N':
        // Added as double, since the largest 32-bit label plus 1 would overflow an int.
        x = float(double(s) + 1.0);
        break;
      case 'V':
        x = stimulus_value(info, sweep, 0, cursorSample, unit);
        break;
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F':
        // The letters A to F select epochs 0 to 5, so 'C' reads epoch 2 at its first sample.
        x = stimulus_value(info, sweep, mode - 'A', 0, unit);
        break;
      default:  // T
        // Start times are divided by 60 for the axis in minutes: 90 becomes 1.5. A row label
        // without a start time is placed at 0.
        x = s >= 0 && std::size_t(s) < info.sweepStartTimes.size()
                ? info.sweepStartTimes[std::size_t(s)] / 60.0f
                : 0.0f;
        break;
    }
    xs[std::size_t(r)] = x;
  }
  if (mode == 'N')
    xTitle = "Episode Number";
  else if (mode == 'V' || (mode >= 'A' && mode <= 'F'))
    xTitle = unit_title(stimulus_unit(info));
  else
    xTitle = "Time (min)";

  if (sta) {
    // Amplitude, latency and rise time are stored for every triggered sweep,
    // whatever the cursor count: each gets a band of its own, since their
    // units differ, with its legend naming it. The first band keeps the
    // title of the whole plot.
    g.panelCount = kStaSeries;
    for (int i = 0; i < kStaSeries; ++i) {
      std::vector<float>& ys = new_column(rp, std::size_t(n));
      // These quantities are read by their own index, with no channel in it, unlike the cursor
      // results below.
      for (int r = 0; r < n; ++r) ys[std::size_t(r)] = table.value(i, r);
      // Short axis titles keep to the height of a band; the legend says it all.
      static constexpr const char* kTitles[kStaSeries] = {kStaResultsTitle, "latency (ms)",
                                                          "rise time (ms)"};
      const std::string label = results_series_label(settings, i, true);
      const std::string title = kTitles[i];
      add_series(g, i + 1, n, xs, xTitle, ys, title, label, "M", 0, 0, 0, 0, 1, 1);
    }
    return rp;
  }
  const int sets = std::clamp(settings.cursorCount, 0, kMaxCursorSets);
  for (int i = 0; i < sets; ++i) {
    // Results lie channel by channel within each cursor set. With 2 channels, set 1 at position 1
    // is series 1 * 2 + 1 = 3.
    const int series = i * channels + p;
    std::vector<float>& ys = new_column(rp, std::size_t(n));
    for (int r = 0; r < n; ++r) ys[std::size_t(r)] = table.value(series, r);
    const std::string label = results_series_label(settings, i, false);
    // The first set brings the x column and both axis titles; later sets are laid over it in the
    // same panel and pass only their y values.
    if (i == 0)
      add_series(g, 1, n, xs, xTitle, ys, yTitle, label, "M", 0, 0, 0, 0, 1, 1);
    else
      add_overlay(g, 1, ys, label, "M");
  }
  return rp;
}

// Least squares from running sums, kept in double because differences of large sums would lose too
// many digits in float. The points (0,0), (1,2), (2,1) give den = 3 * 5 - 3 * 3 = 6, slope (3 * 4
// - 3 * 3) / 6 = 0.5, intercept (5 * 3 - 3 * 4) / 6 = 0.5 and r2 = 3 * 3 / (6 * 6) = 0.25.
LineFit fit_line(std::span<const float> xs, std::span<const float> ys, int n) {
  // A count beyond the shorter array is cut, and a negative one becomes 0.
  n = std::max(0, std::min<int>(n, int(std::min(xs.size(), ys.size()))));
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  for (int i = 0; i < n; ++i) {
    const double x = xs[std::size_t(i)], y = ys[std::size_t(i)];
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  LineFit f;
  const double den = n * sxx - sx * sx;
  // Reached with no points, with a single point or when x doesn't vary. A huge finite slope is
  // returned instead of dividing by zero.
  if (den == 0) {
    f.slope = 1.0e15;
    f.intercept = 0;
  } else {
    f.slope = (n * sxy - sx * sy) / den;
    f.intercept = (sxx * sy - sx * sxy) / den;
  }
  const double num = n * sxy - sx * sy;
  // The same scaling as den, so the factors of n cancel in r2 and no means are needed.
  const double varY = n * syy - sy * sy;
  if (num == 0)
    f.r2 = 1;
  else if (den == 0 || varY == 0)
    f.r2 = 1;  // all points on a vertical or horizontal line
  else
    f.r2 = num * num / (den * varY);
  return f;
}

// Begins with a comma because it is appended to the status text. The x intercept is where the line
// crosses y = 0: slope 0.5 and y intercept 0.5 give -1.
std::string fit_text(const LineFit& fit) {
  return ", slope = " + compact_number(fit.slope, 3) +
         ", y intercept = " + compact_number(fit.intercept, 3) +
         ", r2 = " + compact_number(fit.r2, 5) +
         ", x intercept = " + compact_number(-fit.intercept / fit.slope, 3);
}

// Types X and Y plot channel 0 against channel 1, Z and W plot channel 0 against the stimulus; Y
// and W also get a fitted line. The data are cut to the analysis window, flipped, thinned, drawn,
// fitted and written out in that order, so each step sees the result of the ones before. Early
// returns happen before anything is drawn and leave a message in problems.
XyPlotResult plot_channel_xy(AnalysisSettings& settings, const RecordingInfo& info,
                             const SweepData& sweep, const DisplayState& state,
                             std::string_view statusText, int sweepNumber, PlotDevice& device,
                             std::ostream* text, const PlotRangeAsker& askRanges) {
  XyPlotResult result;
  result.statusText = std::string(statusText);
  const int channels = held_channels(info);
  // With one channel there is nothing to plot against but the stimulus. The new type is written
  // back to the caller's settings.
  if (channels == 1 && settings.analysisType == 'X') settings.analysisType = 'Z';
  if (channels == 1 && settings.analysisType == 'Y') settings.analysisType = 'W';
  const char type = settings.analysisType;
  const bool stimulus = type == 'Z' || type == 'W';

  if (channels < 1 || (!stimulus && channels < 2)) {
    result.problems.push_back("An XY plot needs two recorded channels or a stimulus.");
    return result;
  }
  // The window all arrays used can supply.
  std::size_t limit = sweep.channel[0].size();
  if (!stimulus) limit = std::min(limit, sweep.channel[1].size());
  std::vector<float> wave;
  if (stimulus) {
    wave = waveform_of(info, sweepNumber);
    if (wave.empty()) {
      result.problems.push_back("Sweep " + std::to_string(sweepNumber) +
                                " has no stimulus waveform to plot against.");
      return result;
    }
    limit = std::min(limit, wave.size());
  }
  const std::size_t start = std::size_t(std::max(0, state.windowStart));
  // Also guarantees that limit - start below can't wrap around, as both are unsigned.
  if (start >= limit) {
    result.problems.push_back("The analysis window lies outside the sweep.");
    return result;
  }
  // A window of 200 samples from 900 in a sweep of 1000 keeps 100.
  const std::size_t count = std::min<std::size_t>(std::size_t(std::max(0, state.windowCount)),
                                                  limit - start);
  std::string xTitle, yTitle;
  const std::vector<float>& y0 = sweep.channel[0];
  if (stimulus) {
    result.xs.assign(wave.begin() + long(start), wave.begin() + long(start + count));
    result.ys.assign(y0.begin() + long(start), y0.begin() + long(start + count));
    xTitle = stimulus_unit(info);
    yTitle = info.channelLabel[0];
  } else {
    const std::vector<float>& x1 = sweep.channel[1];
    result.xs.assign(x1.begin() + long(start), x1.begin() + long(start + count));
    result.ys.assign(y0.begin() + long(start), y0.begin() + long(start + count));
    xTitle = info.channelLabel[1];
    yTitle = info.channelLabel[0];
    // Data and titles must be swapped together. The flip comes before the fit, so the line is
    // fitted to the axes as drawn; plots against the stimulus are not flipped.
    if (settings.flipXYAxes == 'Y') {
      std::swap(result.xs, result.ys);
      std::swap(xTitle, yTitle);
    }
  }
  if (settings.thinPointsMode == 'A' || settings.thinPointsMode == 'D') {
    // Thinning writes to separate arrays that then replace the originals, so the plot, the fit and
    // the text all use the thinned points. The point count is taken only afterwards.
    std::vector<float> tx, ty;
    thin_points(0, int(result.xs.size()), result.xs, tx, result.ys, ty, settings.thinMaxDeltaY,
                settings.thinMaxDeltaT, 1, settings.thinPointsMode);
    result.xs = std::move(tx);
    result.ys = std::move(ty);
  }
  const int n = int(result.xs.size());
  // The flag is raised for this one plot and lowered right after, so later plots on the device
  // don't see it.
  device.askRanges = 1;
  plot_xy(1, 1, n, result.xs, xTitle, result.ys, yTitle, "L", device, askRanges);
  device.askRanges = 0;
  // The device stays in this mode on return; the fitted line below is drawn with it too.
  device.rasterOp = ROP_XOR_PEN;
  apply_raster_op(device);
  result.drawn = true;

  if (type == 'Y' || type == 'W') {
    result.fit = fit_line(result.xs, result.ys, n);
    result.fitted = true;
    result.statusText += fit_text(result.fit);
    // Turns the frame's edges back into data values, so the line spans the whole frame and not
    // just the points. With width 1000, frameRight 0.9, xOffset 100 and xScale 8 the right end is
    // (900 - 100) / 8 = 100. A scale of 0 can't be inverted, and then no line is drawn.
    if (device.xScale != 0) {
      const float xr = (device.frameRight * device.width - device.xOffset) / device.xScale;
      const float xl = (device.frameLeft * device.width - device.xOffset) / device.xScale;
      const float lx[2] = {xr, xl};
      const float ly[2] = {float(result.fit.slope * xr + result.fit.intercept),
                           float(result.fit.slope * xl + result.fit.intercept)};
      set_line_style(1, 1, device);
      // A steep line leaves the frame at its top or bottom: not over the axes.
      clip_to_frame(device);
      draw_series(lx, ly, 2, "L", "", 0, 0, device);
      // Clipping and line style are put back here, or they would affect whatever is drawn next.
      clear_frame_clip(device);
      set_line_style(0, 1, device);
    }
  }
  // Written last, so the quoted first line already holds the fit results.
  if (text) write_xy_text(*text, result.statusText, result.xs, result.ys, n);
  return result;
}

void write_sweep_text(std::ostream& out, std::string_view statusText,
                      std::span<const std::string> labels, std::span<const float> times,
                      std::span<const std::span<const float>> channels, int start, int count) {
  out << '"' << statusText << "\"\n\"ms\"";
  for (const std::string& l : labels) out << ", \"" << l << '"';
  out << '\n';
  // The heading lines are written even when there are no samples.
  if (start < 0 || count <= 0) return;
  // The sum is formed in size_t, where two large ints can't overflow. The range ends at the
  // shortest of the arrays: start 10 and count 5 with 12 times write rows 10 and 11.
  std::size_t end = std::min(times.size(), std::size_t(start) + std::size_t(count));
  for (const auto& c : channels) end = std::min(end, c.size());
  for (std::size_t i = std::size_t(start); i < end; ++i) {
    out << compact_number(times[i], 5);
    for (const auto& c : channels) out << ", " << compact_number(c[i], 4);
    out << '\n';
  }
}

void write_thinned_text(std::ostream& out, std::span<const float> xs, std::span<const float> ys,
                        int n) {
  const std::size_t m = std::min<std::size_t>(std::size_t(std::max(n, 0)), std::min(xs.size(), ys.size()));
  for (std::size_t i = 0; i < m; ++i)
    out << compact_number(xs[i], 5) << ", " << compact_number(ys[i], 4) << '\n';
  // The empty line closes the block, even one without points, so that blocks written one after
  // another stay apart.
  out << '\n';
}

void write_xy_text(std::ostream& out, std::string_view statusText, std::span<const float> xs,
                   std::span<const float> ys, int n) {
  out << '"' << statusText << "\"\n\"x values\"\t\"y values\"\n";
  const std::size_t m = std::min<std::size_t>(std::size_t(std::max(n, 0)), std::min(xs.size(), ys.size()));
  // Large enough for any pair: a float in %f takes at most 47 characters, so two with tab, newline
  // and terminator need 97.
  char line[128];
  for (std::size_t i = 0; i < m; ++i) {
    std::snprintf(line, sizeof line, "%f\t%f\n", double(xs[i]), double(ys[i]));
    out << line;
  }
}

}  // namespace kymo
