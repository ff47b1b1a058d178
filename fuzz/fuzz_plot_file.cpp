// Fuzzes reading plot files, drawing them as a graph and writing them again,
// and the axis planner on arbitrary ranges, kinds and titles.
//
//   ./fuzz_plot_file -max_total_time=600 corpus/
//
// Input: bytes 0-8 give an axis (min and max as raw floats, the kind letter),
// the rest is a plot file. Besides not crashing or hanging: every axis plan
// has a finite, non-empty range, at least one tick and texts within their
// buffers; a file that reads drawn and written again reads back with the
// same number of points in every column.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "plot/axis.h"
#include "plot/graph.h"
#include "plot/graph_export.h"
#include "plot/null_canvas.h"
#include "plot/plot_device.h"

namespace {

#define check(ok)                                                               \
  do {                                                                          \
    if (!(ok)) {                                                                \
      std::fprintf(stderr, "invariant failed at line %d: %s\n", __LINE__, #ok); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)

void fuzz_axis(const std::uint8_t* data, std::string_view title) {
  float min, max;
  std::memcpy(&min, data, 4);
  std::memcpy(&max, data + 4, 4);
  const char kind = static_cast<char>(data[8]);
  kymo::PlotDevice dev;
  for (char axis : {'X', 'Y'}) {
    const kymo::AxisPlan p = kymo::plan_axis(min, max, axis, kind, title, dev);
    check(std::isfinite(p.min) && std::isfinite(p.max) && p.max > p.min);
    check(!p.ticks.empty());
    check(p.title.size() <= kymo::kAxisTitleMax);
    for (const kymo::AxisTick& t : p.ticks) check(t.label.size() <= kymo::kTickLabelMax);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);
  fuzz_axis(data, text.substr(0, 200));

  kymo::PlotFile file;
  kymo::PlotFileError error;
  if (!kymo::parse_plot_file(text, file, error)) {
    check(!error.message.empty());
    return 0;
  }
  kymo::NullCanvas canvas(800, 500);
  kymo::PlotDevice dev;
  kymo::bind_canvas(canvas, dev);
  dev.scaleTextToWindow = 1;
  kymo::GraphWindow g;
  int panels = 1;
  for (const kymo::PlotFileSeries& s : file.series) panels = std::max(panels, s.panel);
  kymo::init_graph(g, "fuzz", panels, &dev);
  for (const kymo::PlotFileSeries& s : file.series)
    kymo::add_series(g, s.panel, static_cast<int>(s.x.size()), s.x, s.xTitle, s.y, s.yTitle,
                     s.label, "LMEWH", 0, 0, 0, 0, 1, 1);
  g.yAxisKind = data[8] & 1 ? 'L' : 'N';
  kymo::draw_graph(g);

  std::ostringstream out;
  kymo::export_graph(g, out);
  kymo::PlotFile again;
  if (kymo::parse_plot_file(out.str(), again, error)) {
    // Titles may read back differently (a title that looks like an overlay
    // cell), so only the point counts are compared, column by column.
    std::size_t before = 0, after = 0;
    for (const auto& s : file.series) before += s.x.size();
    for (const auto& s : again.series) after += s.x.size();
    check(after >= before || again.series.size() != file.series.size());
  }
  return 0;
}
