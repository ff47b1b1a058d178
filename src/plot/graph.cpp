// Graph content: building the record, the panel grid and drawing every panel
// with its axes, series, overlays and legends.
#include "plot/graph.h"

#include <algorithm>
#include <cmath>

#include "plot/axis.h"
#include "plot/plot_device.h"
#include "plot/series.h"
#include "plot/text_fit.h"

namespace kymo {
namespace {

// Range limits before any value is seen; a panel that keeps them has no data.
constexpr float kNoMax = -1.0e30f;
constexpr float kNoMin = 1.0e30f;

// Series colours cycle through the palette without white (15), the
// background of a graph.
constexpr int kSeriesColours = 14;

struct Range {
  float min = kNoMin;
  float max = kNoMax;
  void widen(std::span<const float> values, int points) {
    const std::size_t n = std::min<std::size_t>(values.size(), std::max(points, 0));
    for (std::size_t i = 0; i < n; ++i) {
      const float v = values[i];
      if (!std::isfinite(v)) continue;  // a gap in the data, not a limit
      min = std::min(min, v);
      max = std::max(max, v);
    }
  }
  void set(float lo, float hi) {
    min = lo;
    max = hi;
  }
  // A panel without a single value gets 0 ... 1 instead of +-1e30.
  void settle() {
    if (min == kNoMin && max == kNoMax) set(0, 1);
  }
};

const std::string& first_title(const GraphWindow& g, int panel, bool x) {
  static const std::string kNone;
  for (const GraphSeries& s : g.series) {
    if (s.panel != panel) continue;
    const std::string& t = x ? s.xTitle : s.yTitle;
    if (!t.empty()) return t;
  }
  return kNone;
}

void draw_panel(const GraphWindow& g, int panel, int panels, PlotDevice& dev) {
  int j = 0;
  const GraphSeries* last = nullptr;
  Range xr, yr;
  for (const GraphSeries& s : g.series) {
    if (s.panel != panel) continue;
    ++j;
    last = &s;
    if (s.xAuto < 1) xr.set(s.xMin, s.xMax);
    else xr.widen(s.x, s.points);
    if (s.yAuto < 1) {
      yr.set(s.yMin, s.yMax);
    } else {
      yr.widen(s.y, s.points);
      for (const GraphOverlay& o : g.overlays)
        if (o.panel == panel) yr.widen(o.y, s.points);
    }
  }
  xr.settle();
  yr.settle();

  int k = j;
  for (const GraphOverlay& o : g.overlays)
    if (o.panel == panel) ++k;
  graph_cell(panel, panels, j, dev);
  // The legend rows lie under the X axis title; the cell's margin is widened
  // when the text of this surface needs more room than it gives.
  dev.width = static_cast<float>(dev.pixelWidth);
  dev.height = static_cast<float>(std::clamp(dev.pixelHeight, 0, 32767));
  std::vector<LegendPlace> places;
  if (k > 0) {
    const float cellFloor = dev.frameBottom - static_cast<float>(std::max(j, 0) / 3 + 1) * 0.04f -
                            0.1f;
    // Measuring must not reach the plot files before their page set-up.
    const std::int32_t keepHpgl = dev.hpglOn, keepCgm = dev.cgmOn;
    dev.hpglOn = 0;
    dev.cgmOn = 0;
    // Long labels are stacked and broken to stay inside the picture; the
    // cell makes room for every row they take.
    std::vector<std::string> labels;
    for (const GraphSeries& s : g.series)
      if (s.panel == panel) labels.push_back(s.label);
    if (last != nullptr)
      for (const GraphOverlay& o : g.overlays)
        if (o.panel == panel) labels.push_back(o.label);
    places = place_legends(labels, dev);
    const float needed = cellFloor + legend_room(std::max(legend_rows(places), (k - 1) / 3 + 1), dev);
    dev.hpglOn = keepHpgl;
    dev.cgmOn = keepCgm;
    if (needed > dev.frameBottom && needed < dev.frameTop - 0.1f) dev.frameBottom = needed;
  }
  const auto place_of = [&](int index) -> const LegendPlace* {
    return index >= 0 && std::size_t(index) < places.size() ? &places[std::size_t(index)] : nullptr;
  };
  setup_axis(xr.min, xr.max, 'X', g.xAxisKind, first_title(g, panel, true), dev);
  setup_axis(yr.min, yr.max, 'Y', g.yAxisKind, first_title(g, panel, false), dev);

  int i = 0;
  auto colour_next = [&] {
    const int c = 1 + i % kSeriesColours;
    dev.markerColor = static_cast<std::int8_t>(c);
    dev.lineColor = static_cast<std::int8_t>(c);
  };
  for (const GraphSeries& s : g.series) {
    if (s.panel != panel) continue;
    colour_next();
    draw_series(s.x, s.y, s.points, s.style, place_of(i), dev);
    ++i;
  }
  // Overlays share the x values and point count of the panel's last series;
  // a panel without series has nothing to draw them against.
  if (last == nullptr) return;
  for (const GraphOverlay& o : g.overlays) {
    if (o.panel != panel) continue;
    colour_next();
    draw_series(last->x, o.y, last->points, o.style, place_of(i), dev);
    ++i;
  }
}

}  // namespace

void init_graph(GraphWindow& graph, std::string_view title, int panelCount, PlotDevice* device) {
  graph.title = std::string(title);
  graph.panelCount = panelCount;
  graph.device = device;
  graph.series.clear();
  graph.overlays.clear();
}

void add_series(GraphWindow& graph, int panel, int points, std::span<const float> xs,
                std::string_view xTitle, std::span<const float> ys, std::string_view yTitle,
                std::string_view label, std::string_view style, float xMin, float xMax,
                float yMin, float yMax, int xAuto, int yAuto) {
  GraphSeries s;
  s.panel = panel;
  s.points = static_cast<int>(
      std::min<std::size_t>(std::max(points, 0), std::min(xs.size(), ys.size())));
  s.x = xs;
  s.y = ys;
  s.xTitle = xTitle;
  s.yTitle = yTitle;
  s.label = label;
  s.style = fit_text(style, kSeriesStyleMax);
  s.xMin = xMin;
  s.xMax = xMax;
  s.yMin = yMin;
  s.yMax = yMax;
  s.xAuto = xAuto;
  s.yAuto = yAuto;
  graph.series.push_back(std::move(s));
}

void add_overlay(GraphWindow& graph, int panel, std::span<const float> ys,
                 std::string_view label, std::string_view style) {
  graph.overlays.push_back(
      {panel, ys, std::string(label), fit_text(style, kSeriesStyleMax)});
}

GraphPlacement graph_placement(const GraphWindow& g) {
  return {g.windowX > 0 ? g.windowX : kGraphDefaultX, g.windowY > 0 ? g.windowY : kGraphDefaultY,
          g.windowWidth > 0 ? g.windowWidth : kGraphDefaultWidth,
          g.windowHeight > 0 ? g.windowHeight : kGraphDefaultHeight};
}

std::string graph_menu_label(const GraphWindow& g, int item) {
  static constexpr std::string_view kDefaults[4] = {"&Stop Plotting", "&Copy", "&Print",
                                                    "&Write Plot File"};
  if (item < 0 || item > 3) return {};
  if (item < 3 && !g.menuLabels[item].empty())
    return fit_text(g.menuLabels[item], kGraphMenuLabelMax);
  return std::string(kDefaults[item]);
}

void graph_cell(int p, int n, int j, PlotDevice& dev) {
  if (n < 1) n = 1;
  p = std::clamp(p, 1, n);
  int rows = 1, columns = n;
  if (n >= 3) {
    columns = static_cast<int>(std::floor(std::sqrt(static_cast<double>(n)) + 0.5));
    rows = (n + columns - 1) / columns;
  }
  const int i = p - 1;
  const int c = i % columns + 1;
  const int r = rows - i / columns;
  dev.frameLeft = static_cast<float>(c - 1) / columns + 0.15f;
  dev.frameRight = static_cast<float>(c) / columns - 0.02f;
  dev.frameTop = static_cast<float>(r) / rows - 0.07f;
  dev.frameBottom =
      static_cast<float>(r - 1) / rows + 0.1f + static_cast<float>(std::max(j, 0) / 3 + 1) * 0.04f;
}

void draw_graph(const GraphWindow& g) {
  if (g.device == nullptr) return;
  PlotDevice& dev = *g.device;
  erase_device(dev);
  if (!g.drawingEnabled) return;
  const int panels = std::min(g.panelCount, kGraphMostPanels);
  for (int panel = 1; panel <= panels; ++panel) draw_panel(g, panel, panels, dev);
  if (g.caption) {
    select_color(0, dev);
    set_text_size(12, dev);
    set_text_align(1, 2, dev);
    device_text(static_cast<float>(dev.pixelWidth / 2), 1, *g.caption, dev);
  }
}

void draw_graph_to(const GraphWindow& g, Canvas& canvas, int width, int height) {
  if (g.device == nullptr) return;
  PlotDevice& dev = *g.device;
  // The copy keeps the window's canvas with its selections; the other
  // surface starts with none of them, as any new surface does.
  const PlotDevice saved = dev;
  bind_canvas(canvas, dev);
  dev.pixelWidth = width;
  dev.pixelHeight = height;
  draw_graph(g);
  dev = saved;
}

}  // namespace kymo
