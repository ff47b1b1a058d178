// Drawing a data series on a plot whose axes are set up: lines, markers of
// equal area, error bars, a histogram outline and a legend entry, chosen by a
// short style text.
//
//   kymo::setup_axis(0, 10, 'X', 'N', "Sweep", dev);
//   kymo::setup_axis(0, 50, 'Y', 'N', "Amplitude (pA)", dev);
//   kymo::draw_series(xs, ys, n, "LM", "cell 1", 2, 0, dev);   // legend column 0 of 2
//   kymo::draw_series(xs, ysAndErrors, n, "MEW", "", 0, 0, dev);  // capped error bars
//
// Style letters (any case, each counts once, anywhere in the first 19
// characters): L lines, M markers, S shorten lines to stop short of the
// markers, X draw in XOR, E error bars (ys holds n errors after the n values),
// W caps on the bars, U no lower bars, D no upper bars, H histogram outline.
//
// Points that cannot be shown are skipped and break the line: values that are
// not finite, and values <= 0 on a logarithmic axis.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>
#include <string>

namespace kymo {

struct PlotDevice;

// Style texts are read up to this many characters.
inline constexpr std::size_t kSeriesStyleMax = 19;

struct SeriesStyle {
  bool lines = false;       // L
  bool markers = false;     // M
  bool shorten = false;     // S
  bool xorMode = false;     // X
  bool errorBars = false;   // E
  bool caps = false;        // W
  bool noLower = false;     // U
  bool noUpper = false;     // D
  bool histogram = false;   // H
};

SeriesStyle parse_series_style(std::string_view style);

// True for the axis kinds drawn in decades (anything but 'N' and 'M'; 0, the
// kind of a device whose axes were never set up, counts as linear).
bool is_log_axis_kind(char kind);

// Marker size s in device units for the device's frame and surface.
float marker_size(const PlotDevice& device);

// The world sizes of every marker shape for size s on the current axes; all
// shapes enclose the area of the circle of radius s.
struct MarkerSizes {
  float sx = 0, sy = 0;                  // s in world units on x and y
  float squareHalfX = 0, squareHalfY = 0;
  float triangleHalfBase = 0;            // x
  float triangleApex = 0;                // centroid to apex, y
  float triangleBase = 0;                // centroid to base, y
  float diamondHalfWidth = 0, diamondHalfHeight = 0;
};
MarkerSizes marker_sizes(float s, const PlotDevice& device);

// How far a marker reaches above and below its centre (world y); error
// bars start there.
struct MarkerExtent {
  float above = 0;
  float below = 0;
};
MarkerExtent marker_extent(int shape, const MarkerSizes& sizes);

// One marker at world (x, y) with device size s. Shapes: 0/1 circle, 2/3
// square, 4/5 triangle apex up, 6/7 apex down, 8/9 diamond; any other value
// draws nothing.
void draw_marker(float x, float y, float s, int shape, PlotDevice& device);

// Draws n points of xs and ys (n is limited to what the arrays hold; with E,
// error values missing from ys give no bar). seriesCount > 0 adds a legend
// entry for series seriesIndex (0-based) below the frame: columns by
// seriesIndex mod 3, a row further down for every three series. Only the
// label's first line is shown.
void draw_series(std::span<const float> xs, std::span<const float> ys, int n,
                 std::string_view style, std::string_view label, int seriesCount,
                 int seriesIndex, PlotDevice& device);

// Where one legend entry goes: its first row below the frame, its column
// (0 to columns - 1) and its text, one element per line.
struct LegendPlace {
  int row = 0;
  int column = 0;
  int columns = 3;
  std::vector<std::string> lines;
};

// The places of a panel's legend entries (labels in drawing order) on the
// device's frame: three to a row when every label fits in its third of the
// frame; otherwise one to a row, a label too long for the room between its
// start and the right edge of the surface broken into lines (after a blank
// or comma where one falls, else where the room ends). Only a label's first
// line is used.
std::vector<LegendPlace> place_legends(std::span<const std::string> labels, PlotDevice& device);
// The rows the places take.
int legend_rows(std::span<const LegendPlace> places);

// draw_series with its legend entry at `place` (none when null).
void draw_series(std::span<const float> xs, std::span<const float> ys, int n,
                 std::string_view style, const LegendPlace* place, PlotDevice& device);

// Device y of the middle of legend row `row` (0 first): below the X axis
// title of the device's frame, one text line and a little apart.
float legend_row_y(int row, PlotDevice& device);
// The part of the surface height that `rows` legend rows need below the
// frame's bottom edge, axis and title included.
float legend_room(int rows, PlotDevice& device);

}  // namespace kymo
