// The results of a run as pictures and texts: the per-sweep measurements
// plotted against time, sweep number or a stimulus value (plot_results, which
// returns the content of a graph window), one channel plotted against another
// or against the stimulus with a least-squares line (plot_channel_xy), and
// the text forms of sweeps and XY plots.
//
//   kymo::PlotDevice graphDevice;
//   kymo::ResultsPlot rp = kymo::plot_results(settings, info, table, n, graphDevice);
//   kymo::draw_graph(rp.graph);                 // or write it with export_graph
//
//   kymo::LineFit f = kymo::fit_line(xs, ys, 3);   // (0,1),(1,3),(2,5): slope 2, intercept 1
//
// The results plot's channel is the first entry of "Display Channels (top to
// bottom)", mapped to a sampling position like the bands of the trace display.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/result_table.h"
#include "display/display_state.h"
#include "params/analysis_settings.h"
#include "plot/graph.h"
#include "plot/plot_device.h"
#include "plot/plot_xy.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

inline constexpr const char* kResultsWindowTitle = "Right click or close window to continue";
inline constexpr const char* kStaResultsTitle = "Spike trig ave results";
// Series the spike-triggered results store per sweep: response amplitude,
// latency and rise time.
inline constexpr int kStaSeries = 3;

// A graph window's content together with the arrays its series borrow. Move
// it as a whole (the series point into `columns`); it cannot be copied.
struct ResultsPlot {
  GraphWindow graph;
  std::vector<std::unique_ptr<std::vector<float>>> columns;  // x first, then one per series
  std::vector<std::string> problems;                         // plain-words reports
  ResultsPlot() = default;
  ResultsPlot(const ResultsPlot&) = delete;
  ResultsPlot& operator=(const ResultsPlot&) = delete;
  ResultsPlot(ResultsPlot&&) = default;
  ResultsPlot& operator=(ResultsPlot&&) = default;
};

// The legend of result series `set`: what was measured and where, e.g.
// "50 % width, event window 20 to 32 ms", "mean, window 15 to 20 ms", or for
// the spike-triggered results (`sta`) "response latency (ms)".
std::string results_series_label(const AnalysisSettings& settings, int set, bool sta);

// n processed sweeps (a negative n counts as -n); row r of `table` belongs to
// the sweep table.sweep(r). Mode letter Q becomes T in the settings.
// `device` is the graph's own device (not owned; must outlive the plot).
ResultsPlot plot_results(AnalysisSettings& settings, const RecordingInfo& info,
                         const ResultTable& table, int n, PlotDevice& device,
                         std::ostream* diagnostics = nullptr);

// The stimulus value of 1-based `sweep`: at the first sample of epoch
// `epoch` (0 = A) when sample is 0, at `sample` when it lies inside the sweep,
// else 0. `unit` receives the stimulus unit.
float stimulus_value(const RecordingInfo& info, int sweep, int epoch, int sample,
                     std::string& unit);

// The stimulus unit of the recording (its first output's unit, blanks cut).
std::string stimulus_unit(const RecordingInfo& info);

struct LineFit {
  double slope = 0;
  double intercept = 0;
  double r2 = 0;
};
LineFit fit_line(std::span<const float> xs, std::span<const float> ys, int n);

// ", slope = 2, y intercept = 1, r2 = 1, x intercept = -0.5"
std::string fit_text(const LineFit& fit);

struct XyPlotResult {
  bool drawn = false;
  bool fitted = false;
  LineFit fit;
  std::string statusText;           // with the regression texts for Y and W
  std::vector<float> xs, ys;        // the points plotted
  std::vector<std::string> problems;
};

// One sweep as an XY plot: channel 1 against channel 0 (types X and Y),
// or channel 0 against the stimulus (Z and W, or X and Y of a one-channel
// recording); Y and W add a least-squares line. The points come from the
// state's analysis window. `text`, when given, receives the XY text form.
XyPlotResult plot_channel_xy(AnalysisSettings& settings, const RecordingInfo& info,
                             const SweepData& sweep, const DisplayState& state,
                             std::string_view statusText, int sweepNumber, PlotDevice& device,
                             std::ostream* text = nullptr, const PlotRangeAsker& askRanges = {});

// Text forms -----------------------------------------------------------------

// A sweep: the status text, a header of channel labels, then one line per
// sample of the window: time, then each channel's value.
void write_sweep_text(std::ostream& out, std::string_view statusText,
                      std::span<const std::string> labels, std::span<const float> times,
                      std::span<const std::span<const float>> channels, int start, int count);
// A thinned trace: "x, y" lines, then an empty line.
void write_thinned_text(std::ostream& out, std::span<const float> xs, std::span<const float> ys,
                        int n);
// An XY plot: the status text, the column titles, then "x\ty" lines.
void write_xy_text(std::ostream& out, std::string_view statusText, std::span<const float> xs,
                   std::span<const float> ys, int n);

}  // namespace kymo
