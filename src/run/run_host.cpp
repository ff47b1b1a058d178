#include "run/run_host.h"

#include "display/results_plot.h"
#include "plot/plot_device.h"

namespace kymo {

int RunHost::show_results(ResultsGraph* results) {
  if (results == nullptr) return 0;
  PlotDevice device;
  ResultsPlot plot = results->build(device);
  return run_graph_window(plot.graph);
}

}  // namespace kymo
