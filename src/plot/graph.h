// The content of a graph window: data series arranged in panels, each panel
// with its own axes, overlays that share a panel's x values, a caption, and
// the device everything is drawn on. The window, printing and the clipboard
// only bring a canvas (and a window) and call draw_graph; the tab-separated
// export is in graph_export.h.
//
//   kymo::GraphWindow g;
//   kymo::init_graph(g, "Results", 2, &dev);
//   kymo::add_series(g, 1, n, times, "Time (ms)", peaks, "Peak (pA)", "cell 1", "LM",
//                    0, 0, 0, 0, 1, 1);
//   kymo::add_overlay(g, 1, fitted, "fit", "L");
//   g.caption = "cell1.abf";
//   kymo::draw_graph(g);   // on *g.device
//
// Series and overlays borrow their value arrays (the caller keeps them alive
// while the record is drawn or exported); texts are the record's own copies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kymo {

struct PlotDevice;
class Canvas;

// Room of a popup-menu caption, terminator not counted.
inline constexpr std::size_t kGraphMenuLabelMax = 19;

// Window placement used where the record gives a value <= 0.
inline constexpr int kGraphDefaultX = 200;
inline constexpr int kGraphDefaultY = 200;
inline constexpr int kGraphDefaultWidth = 800;
inline constexpr int kGraphDefaultHeight = 500;

// More panels than a picture can show; draw_graph lays out and draws at
// most this many (a corrupt count must not keep it busy for hours).
inline constexpr int kGraphMostPanels = 100;

// The result of a window closed with "&Stop Plotting".
inline constexpr int kGraphStopPlotting = 99;

struct GraphSeries {
  int panel = 1;   // 1-based
  int points = 0;  // at most what x and y hold
  std::span<const float> x;  // not owned
  std::span<const float> y;  // not owned; with style E, points errors follow
  std::string xTitle;
  std::string yTitle;
  std::string label;  // legend text
  std::string style;  // style letters, see series.h
  // Fixed ranges, used for an axis whose *Auto value is below 1.
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  std::int32_t xAuto = 1, yAuto = 1;
};

struct GraphOverlay {
  int panel = 1;
  std::span<const float> y;  // not owned; drawn against a series of its panel
  std::string label;
  std::string style;
};

struct GraphWindow {
  // Replacement captions for the first three popup-menu items; empty keeps
  // the default ("&Stop Plotting", "&Copy", "&Print").
  std::array<std::string, 3> menuLabels;
  std::string title;
  std::vector<GraphSeries> series;
  std::optional<std::string> caption;  // drawn at the top; default export name
  std::int32_t panelCount = 1;
  bool multiSeries = false;
  std::vector<GraphOverlay> overlays;
  PlotDevice* device = nullptr;  // not owned
  std::int32_t result = 0;       // 0, or kGraphStopPlotting
  std::int32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  bool drawingEnabled = true;
  bool quitOnDestroy = false;
  // Scale kinds of every panel's axes ('N' linear; 'L' logarithmic).
  char xAxisKind = 'N';
  char yAxisKind = 'N';
};

// Starts a record: the title copied, no series and no overlays.
void init_graph(GraphWindow& graph, std::string_view title, int panelCount, PlotDevice* device);

// Appends one series; `points` is limited to what xs and ys hold.
void add_series(GraphWindow& graph, int panel, int points, std::span<const float> xs,
                std::string_view xTitle, std::span<const float> ys, std::string_view yTitle,
                std::string_view label, std::string_view style, float xMin, float xMax,
                float yMin, float yMax, int xAuto, int yAuto);

void add_overlay(GraphWindow& graph, int panel, std::span<const float> ys,
                 std::string_view label, std::string_view style);

// Placement with the defaults for values <= 0.
struct GraphPlacement {
  int x, y, width, height;
};
GraphPlacement graph_placement(const GraphWindow& graph);

// The caption of popup-menu item i (0-3), with the record's replacements.
std::string graph_menu_label(const GraphWindow& graph, int item);

// Sets the device frame of panel p of n; j series in the panel leave room
// for their legend rows below the frame.
void graph_cell(int p, int n, int j, PlotDevice& device);

// Paints the whole picture on graph.device (nothing without a device).
void draw_graph(const GraphWindow& graph);

// Paints the picture on another surface of the given size (a printed page:
// the printer's width and half its height; a clipboard picture: the window's
// size) with the record's device, and then gives the device back its own
// canvas, size and state.
void draw_graph_to(const GraphWindow& graph, Canvas& canvas, int width, int height);

}  // namespace kymo
