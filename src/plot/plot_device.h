// The drawing layer every picture goes through: a PlotDevice holds one
// drawing target (a Canvas), the plot frame, the world-to-device transform of
// the current plot and the current pen, brush, text and fill attributes.
// Each primitive draws on the canvas and, while the device's switches say so,
// writes the same primitive as HP-GL text (hpgl_writer.h) and as binary CGM
// elements (cgm_writer.h).
//
// Colours are indices 0-15 into a fixed palette. World coordinates are the
// data units of the current plot (device x = x * xScale + xOffset, device
// y = y * yScale + yOffset, set up by the axes); device coordinates are canvas
// units, origin top left, y downward. Operations take the device last.
//
//   kymo::SvgCanvas svg(800, 500);
//   kymo::PlotDevice dev;
//   kymo::bind_canvas(svg, dev);
//   kymo::select_color(4, dev);                 // red
//   kymo::device_line(10, 10, 200, 120, dev);
//   kymo::set_text_align(1, 1, dev);            // centred both ways
//   kymo::device_text(400, 250, "Time (ms)", dev);
//
// Pens and brushes are made lazily: attribute changes only mark them dirty,
// and the next primitive that needs one selects a new one on the canvas. So a
// long run of segments in one colour selects one pen, and a canvas sees a
// selection only when something changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "plot/canvas.h"

namespace kymo {

struct HpglOutput;  // hpgl_writer.h
struct CgmOutput;   // cgm_writer.h

// Raster operation codes kept in PlotDevice::rasterOp (the numbering the
// drawing layer's callers pass around). Only ROP_XOR_PEN draws in XOR; every
// other code draws in copy mode.
inline constexpr int ROP_BLACK = 1;
inline constexpr int ROP_XOR_PEN = 7;
inline constexpr int ROP_COPY_PEN = 13;

// Output modes, set by the run and read by its callers.
inline constexpr int OUTPUT_SCREEN = 0;
inline constexpr int OUTPUT_PRINTING = 1;
inline constexpr int OUTPUT_METAFILE = 2;

inline constexpr std::string_view kFontFace = "ARIAL";

struct PlotDevice {
  std::int8_t backgroundColor = 15;
  std::int8_t markerColor = 1;
  std::int8_t markerStyle = 0;    // marker shape code 0-9
  std::int8_t hollowMarkers = 1;  // non-zero: marker interiors not painted
  std::int8_t axesOn = 1;
  std::int8_t lineColor = 0;
  std::int8_t textColor = 0;
  std::int8_t axisColor = 0;
  std::int8_t fillHollow = 1;  // current fill: interior transparent
  std::int8_t fillOpen = 0;    // current fill: interior in the background colour
  std::int8_t fillColor = 1;
  std::int8_t colorFills = 1;  // HPGL shading follows the fill colour
  char yAxisSide = 'L';        // 'L' left of the frame, anything else right
  char xAxisSide = 'B';        // 'B' below the frame, anything else above
  // The plot frame as fractions of the surface; y measured from the BOTTOM.
  float frameLeft = 0.17f;
  float frameTop = 0.98f;
  float frameRight = 0.97f;
  float frameBottom = 0.16f;
  std::int32_t textOrientation = 0;  // quarter turns counter-clockwise
  std::int32_t exactRange = 0;
  std::int32_t askRanges = 0;
  std::int32_t textVAlign = 0;  // 0 bottom, 1 centre, 2 top
  std::int32_t textHAlign = 0;  // 0 left, 1 centre, 2 right
  std::int32_t hpglOn = 0;
  std::int32_t hpgl2Mode = 1;
  std::int32_t hpglRotated = 0;
  std::int32_t cgmOn = 0;
  std::int32_t brushCreated = 0;
  std::int32_t brushDirty = 1;
  ColorRef brushRgb = rgb(0, 255, 255);
  std::int32_t penWidth = 1;
  std::int32_t penDirty = 1;
  std::int32_t penStyle = 0;  // PEN_SOLID ... PEN_DASH_DOT_DOT
  std::int32_t penCreated = 0;
  ColorRef penRgb = rgb(0, 255, 255);
  ColorRef textRgb = rgb(0, 255, 255);
  std::int32_t fontCreated = 0;
  std::int32_t fontOrientation = 0;  // quarter turns for the font's escapement
  float fontSize = 14.0f;            // points
  std::int32_t outputMode = OUTPUT_SCREEN;
  float fontScale = 1.4f;  // device units per point when the font is made
  // What the layer last selected on the canvas (valid while the matching
  // *Created flag is set); the canvas keeps whatever was there before.
  PenSpec currentPen;
  FontSpec currentFont;
  BrushSpec currentBrush;
  ColorRef currentTextRgb = 0;
  Canvas* canvas = nullptr;  // the drawing surface, not owned
  std::int32_t scaleTextToWindow = 0;
  float bottomMarginUnit = 0.15f;
  std::int32_t rasterOp = ROP_BLACK;
  std::int32_t repaintByInvalidate = 1;
  std::int32_t pixelWidth = 0;
  std::int32_t pixelHeight = 0;
  float xScale = 0;
  float xOffset = 0;
  float yOffset = 0;
  float yScale = 0;
  float width = 0;
  float height = 0;
  char xAxisKind = 0;  // 'N', 'M' linear; anything else logarithmic
  char yAxisKind = 0;
  std::int32_t penX = 0;
  std::int32_t penY = 0;
  std::int32_t colorIndex = 0;
  HpglOutput* hpglStream = nullptr;  // not owned; see begin_hpgl
  CgmOutput* cgmStream = nullptr;    // not owned; see begin_cgm
  // Set after move_to or draw_to met a coordinate that is not finite: the
  // next finite draw_to starts a new line instead of joining across the gap.
  bool penLifted = false;
};

// Palette and colours --------------------------------------------------------

// The palette entry of the low 8 bits of `index`; black when the top 8 bits
// are set or the index has no entry (16-255).
ColorRef color_from_index(std::int32_t index);

// Surface ---------------------------------------------------------------------

// Makes `canvas` the device's surface and takes its size as pixelWidth and
// pixelHeight; the selections of the previous canvas are forgotten.
void bind_canvas(Canvas& canvas, PlotDevice& device);

// State -----------------------------------------------------------------------

void select_color(int index, PlotDevice& device);
void set_line_style(int style, int width, PlotDevice& device);
void set_fill_style(int open, int color, int hollow, PlotDevice& device);
void set_text_size(float points, PlotDevice& device);
// sizeIndex is 0 for every caller except the trace display's status text.
void set_text_style(int orientation, float sizeIndex, PlotDevice& device);
void set_text_align(int h, int v, PlotDevice& device);
// Applies device.rasterOp to the canvas.
void apply_raster_op(PlotDevice& device);
// Applies a raster operation code without storing it in rasterOp (the data
// series drawing switches to XOR and back this way).
void select_raster_op(int rop, PlotDevice& device);
TextExtent text_extent(std::string_view text, PlotDevice& device);
int text_width(std::string_view text, PlotDevice& device);
int text_height(std::string_view text, PlotDevice& device);

// Lazy resources, run by the primitives; callers need not call them.
void apply_pen(PlotDevice& device);
void apply_brush(PlotDevice& device);
void apply_font(PlotDevice& device);

// Transform -------------------------------------------------------------------

inline float device_x(float x, const PlotDevice& device) {
  return x * device.xScale + device.xOffset;
}
inline float device_y(float y, const PlotDevice& device) {
  return y * device.yScale + device.yOffset;
}

// Primitives (world coordinates unless the name says device) ------------------
// A coordinate that is NaN or infinite never reaches an output: the element is
// skipped (a polygon drops that vertex; a line broken by it starts anew).

void device_line(float x0, float y0, float x1, float y1, PlotDevice& device);
void world_line(float x0, float y0, float x1, float y1, PlotDevice& device);
void move_to(float x, float y, PlotDevice& device);
void draw_to(float x, float y, PlotDevice& device);
void polyline(const float* xs, const float* ys, int n, PlotDevice& device);
void polygon(int n, const float* xs, const float* ys, PlotDevice& device);
void world_rect(float x0, float y0, float x1, float y1, PlotDevice& device);
// Centre in world coordinates, radius in device units.
void circle(float x, float y, float r, PlotDevice& device);
void device_text(float x, float y, std::string_view text, PlotDevice& device);
void world_text(float x, float y, std::string_view text, PlotDevice& device);

// Surface and layout -----------------------------------------------------------

// Paints the whole surface in the background colour, which also becomes the
// colour the canvas repaints with.
void erase_device(PlotDevice& device);
void zero_lines(float xmin, float xmax, float ymin, float ymax, int style,
                PlotDevice& device);
// Frame of plot k (1-based) of n in a grid; extra widens the bottom margin.
void layout_grid(int k, int n, int extra, PlotDevice& device);
void set_frame_cell(int k, int rows, int columns, int extra, PlotDevice& device);
// Switches the HPGL mirror off, writes the trailer of HP-GL/2 mode, flushes.
void end_hpgl(PlotDevice& device);
// Called at the end of every file's run; it writes nothing anywhere.
void end_plot_page(PlotDevice& device);

}  // namespace kymo
