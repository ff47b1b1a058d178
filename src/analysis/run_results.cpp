// The results graph of a file (see run_results.h).
#include "analysis/run_results.h"

#include <optional>

#include "analysis/measure_primitives.h"
#include "analysis/sweep_list.h"
#include "analysis/sweep_views.h"
#include "display/trace_display.h"
#include "plot/number_format.h"
#include "recording/abf_library.h"

namespace kymo {

// Turns the per-sweep results held in the session's run state into a graph of one or more series
// over a shared x axis. Result rows are chosen first, then each row's sweep index gives its x
// value, and the same rows are read from every plotted series, so x and y stay in step. Stimulus
// axes take each x from the sweep's command waveform. The line fit stands apart and works on plain
// arrays.
float stimulus_value(const RecordingInfo& info, int sweep, int epoch, int sample) {
  if (sweep < 1 || info.samplesPerChannel == 0) return 0.0f;
  AbfError err = AbfError::None;
  if (epoch >= 0) {
    std::uint32_t first = 0, last = 0;
    // An epoch overrides the caller's sample. If its limits can't be read, sample 0 is used
    // instead of giving up.
    if (!AbfEpochLimits(info.header, 0, static_cast<std::uint32_t>(sweep), epoch, first, last, err))
      first = 0;
    sample = static_cast<int>(first);
  }
  if (sample < 0 || static_cast<std::uint32_t>(sample) >= info.samplesPerChannel) return 0.0f;
  std::vector<float> wave(info.samplesPerChannel, 0.0f);
  if (!AbfWaveform(info.header, 0, static_cast<std::uint32_t>(sweep), wave, err)) return 0.0f;
  return wave[static_cast<std::size_t>(sample)];
}

// Uses running sums in double, so float products lose little precision. For (0,1), (1,3), (2,5):
// den = 3*5 - 3*3 = 6, slope = (3*13 - 3*9)/6 = 2, intercept = (5*9 - 3*13)/6 = 1.
LineFit fit_line(const float* xs, const float* ys, int n) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  for (int i = 0; i < n; ++i) {
    sx += xs[i];
    sy += ys[i];
    sxx += double(xs[i]) * xs[i];
    sxy += double(xs[i]) * ys[i];
    syy += double(ys[i]) * ys[i];
  }
  LineFit f;
  const double den = n * sxx - sx * sx;
  // The denominator is zero when all x are equal or there are fewer than two points; the huge
  // slope stands for a vertical line and avoids dividing by zero.
  if (den == 0.0) {
    f.slope = 1.0e15;
    f.intercept = 0.0;
  } else {
    f.slope = (n * sxy - sx * sy) / den;
    f.intercept = (sxx * sy - sx * sxy) / den;
  }
  const double num = n * sxy - sx * sy;
  const double d2 = den * (n * syy - sy * sy);
  f.r2 = num == 0.0 || d2 == 0.0 ? 1.0 : num * num / d2;
  return f;
}

// Returns null when there is nothing to plot, but a plot without series and with `problem` set
// when the display channel is not recorded. Callers must tell the two apart.
std::unique_ptr<ResultsPlot> make_results_plot(const Session& s) {
  const RunState& run = s.run;
  const AnalysisSettings& st = s.settings;
  const bool sta = run.staResults;
  if (!sta && run.resultsType == 0) return nullptr;
  auto plot = std::make_unique<ResultsPlot>();
  init_graph(plot->graph, "Right click or close window to continue", 1, nullptr);
  plot->graph.caption = run.statusText;
  plot->graph.multiSeries = true;

  // Rows: cursor windows fill rows 0, 1, ... in processing order; the event
  // and spike results sit at row sweep number - 1.
  std::vector<int> rows;
  if (!sta && (run.resultsType == 'M' || run.resultsType == 'R')) {
    for (int r = 0; r < run.windowRow; ++r) rows.push_back(r);
  } else {
    for (int sw : run.processedSweeps) rows.push_back(sw - 1);
  }
  if (rows.empty()) return nullptr;

  // x values.
  const char mode = sta ? 'T' : st.xAxisMode;
  std::string xTitle = "Time (min)";
  if (mode == 'N') xTitle = "Episode Number";
  else if (mode != 'T') xTitle = "Stimulus";
  for (int r : rows) {
    // The table stores 0-based sweep indices, hence the + 1 wherever an episode number or a
    // 1-based sweep is needed.
    const int index = run.results.sweep(r);
    float x = 0.0f;
    if (mode == 'T') {
      x = index >= 0 && static_cast<std::size_t>(index) < s.info.sweepStartTimes.size()
              ? s.info.sweepStartTimes[static_cast<std::size_t>(index)] / 60.0f
              : 0.0f;
    } else if (mode == 'N') {
      x = static_cast<float>(index + 1);
    } else if (mode == 'V') {
      const SampleClock clock = sample_clock_of(s.info);
      x = stimulus_value(s.info, index + 1, -1, index_of_time(clock, st.cursorEndMs[0]));
    } else {
      // The remaining modes are epoch letters: 'C' - 'A' = 2 selects the third epoch.
      x = stimulus_value(s.info, index + 1, mode - 'A', 0);
    }
    plot->x.push_back(x);
  }

  const int channels = s.info.channelCount < 16 ? s.info.channelCount : 16;
  std::vector<std::pair<int, std::string>> series;  // result series and label
  std::string yTitle;
  if (sta) {
    yTitle = "Spike trig ave results";
    series = {{0, "Amplitude"}, {1, "Latency (ms)"}, {2, "Rise time (ms)"}};
  } else {
    std::string list = st.displayChannelsText;
    const int c = parse_sweep_list(list, 1, 0, 15);
    const std::optional<int> p = channel_position(c, sampling_sequence(s.info), channels);
    if (!p) {
      plot->problem = "Display channel " + std::to_string(c) + " is not recorded in this file";
      return plot;
    }
    yTitle = unit_title(s.info.channelLabel[static_cast<std::size_t>(*p)]);
    // Amperes become coulombs for type I: a title starting "pA" then starts "pC".
    if (run.resultsType == 'I' && yTitle.size() > 1 && yTitle[1] == 'A') yTitle[1] = 'C';
    if (run.resultsType == 'H') yTitle = compact_number(st.halfWidthPercent, 2) + "% width (ms)";
    const int sets = run.resultsType == 'H' || run.resultsType == 'I' ? 1 : st.cursorCount;
    // Series are laid out set by set, one per channel: with 2 channels, set 1 at position 1 is
    // series 3. The second bound keeps the index inside the cursor arrays.
    for (int i = 0; i < sets && i < kMaxCursorSets; ++i)
      series.emplace_back(i * channels + *p,
                          compact_number(st.cursorEndMs[static_cast<std::size_t>(i)], 3) + "ms");
  }
  // All columns are in place before the first series is added, because the graph borrows these
  // arrays and y must not grow afterwards.
  plot->y.reserve(series.size());
  for (const auto& [index, label] : series) {
    std::vector<float> ys;
    for (int r : rows) ys.push_back(run.results.value(index, r));
    plot->y.push_back(std::move(ys));
  }
  const int n = static_cast<int>(rows.size());
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (i == 0)
      add_series(plot->graph, 1, n, plot->x, xTitle, plot->y[0], yTitle, series[0].second, "M",
                 0, 0, 0, 0, 1, 1);
    else
      add_overlay(plot->graph, 1, plot->y[i], series[i].second, "M");
  }
  return plot;
}

}  // namespace kymo
