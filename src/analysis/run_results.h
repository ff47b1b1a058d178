// The results graph of a file: the per-sweep measurements of the run plotted
// against time, episode number or a stimulus value, as graph window content
// that can be drawn on any canvas or exported as a tab-separated plot file.
//
//   kymo::run_file(s, "cell.abf");
//   auto plot = kymo::make_results_plot(s);
//   if (plot) kymo::export_graph(plot->graph, std::cout);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/session.h"
#include "plot/graph.h"

namespace kymo {

// The graph with the arrays its series borrow.
struct ResultsPlot {
  GraphWindow graph;
  std::vector<float> x;
  std::vector<std::vector<float>> y;
  std::string problem;  // why a series is missing, in plain words
};

// None when the file produced no per-sweep results.
std::unique_ptr<ResultsPlot> make_results_plot(const Session& s);

// The stimulus of `sweep` (1-based) at `sample`, or at the first sample of
// epoch `epoch` (0..9 for A..J) when epoch >= 0; 0 when there is none.
float stimulus_value(const RecordingInfo& info, int sweep, int epoch, int sample);

// Ordinary least squares y = slope x + intercept with r squared.
struct LineFit {
  double slope = 0.0, intercept = 0.0, r2 = 1.0;
};
LineFit fit_line(const float* xs, const float* ys, int n);

}  // namespace kymo
