#include "run/run_host.h"

#include <filesystem>

#include "display/results_plot.h"
#include "plot/plot_device.h"

namespace kymo {

int RunHost::show_results(ResultsGraph* results) {
  if (results == nullptr) return 0;
  PlotDevice device;
  ResultsPlot plot = results->build(device);
  return run_graph_window(plot.graph);
}

std::string sweep_text_path(const std::string& recording, const std::string& folder) {
  const std::filesystem::path file(recording);
  // The stem plus a suffix of its own: never the recording's name, whatever
  // its extension.
  const std::string name = file.stem().string() + "_sweeps.txt";
  if (!folder.empty()) return (std::filesystem::path(folder) / name).string();
  return (file.parent_path() / name).string();
}

}  // namespace kymo
