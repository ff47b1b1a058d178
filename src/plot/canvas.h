// The drawing surface under a PlotDevice: the few things a picture needs from
// a back end (an SVG file, a recording for tests, a Qt widget in the GUI).
//
// The device decides WHEN a pen, brush or font changes and tells the canvas
// only then (select_pen and friends are called only with a new value), so a
// canvas may build expensive objects in those calls and reuse them for every
// primitive until the next selection.
//
// Lines follow the current-position model: move_to sets the position,
// line_to draws from it to a new point and moves it there. A canvas may gather
// a run of line_to calls into one path; the run ends at any other call.
//
// Coordinates are integer device units, origin top left, y growing downward.
//
//   SvgCanvas svg(800, 500);
//   svg.select_pen({PEN_SOLID, 1, rgb(255, 0, 0)});
//   svg.move_to({10, 10});
//   svg.line_to({100, 50});
//   svg.draw_text({20, 80}, "Time (ms)", {TextAlignH::Left, TextAlignV::Bottom});
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kymo {

// A colour as red | green << 8 | blue << 16 (red in the lowest byte, the
// layout stored pictures and callers compare against).
using ColorRef = std::uint32_t;

constexpr ColorRef rgb(int red, int green, int blue) {
  return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) |
                               ((blue & 0xFF) << 16));
}
constexpr int red_of(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int green_of(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blue_of(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// Pen styles, numbered as the drawing layer's penStyle field.
inline constexpr int PEN_SOLID = 0;
inline constexpr int PEN_DASH = 1;
inline constexpr int PEN_DOT = 2;
inline constexpr int PEN_DASH_DOT = 3;
inline constexpr int PEN_DASH_DOT_DOT = 4;

struct CanvasPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// Left/top inclusive, right/bottom exclusive, as a surface rectangle.
struct CanvasRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

struct CanvasSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// Width along the baseline and cell height of a text, in device units.
struct TextExtent {
  int cx = 0;
  int cy = 0;
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

struct PenSpec {
  int style = PEN_SOLID;  // PEN_SOLID ... PEN_DASH_DOT_DOT
  int width = 1;          // device units; 0 and 1 both mean the thinnest line
  ColorRef color = 0;
  friend bool operator==(const PenSpec&, const PenSpec&) = default;
};

struct BrushSpec {
  bool hollow = false;  // true: interiors are left untouched
  ColorRef color = 0;
  friend bool operator==(const BrushSpec&, const BrushSpec&) = default;
};

struct FontSpec {
  int height = 0;      // cell height in device units
  int escapement = 0;  // baseline angle in tenths of a degree, counter-clockwise
  std::string face;    // e.g. "ARIAL"
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

enum class TextAlignH { Left, Center, Right };
// The reference point is the bottom or the top of the text cell (not the
// baseline): that is what the layer's alignments ask for.
enum class TextAlignV { Bottom, Top };

struct TextAlign {
  TextAlignH h = TextAlignH::Left;
  TextAlignV v = TextAlignV::Bottom;
  friend bool operator==(const TextAlign&, const TextAlign&) = default;
};

// Copy paints the pen or brush colour; Xor combines it with what is there, so
// drawing the same thing twice restores the surface (rubber bands, cursors).
enum class RasterOp { Copy, Xor };

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual CanvasSize size() const = 0;

  // Resources: each call replaces the previous selection of its kind.
  virtual void select_pen(const PenSpec& pen) = 0;
  virtual void select_brush(const BrushSpec& brush) = 0;
  virtual void select_font(const FontSpec& font) = 0;
  virtual void set_text_color(ColorRef color) = 0;
  virtual void set_raster_op(RasterOp op) = 0;
  // Drawing outside the rectangle is discarded until clear_clip.
  virtual void set_clip(const CanvasRect& rect) = 0;
  virtual void clear_clip() = 0;
  // The colour the surface shows where nothing is drawn, e.g. when a window
  // is repainted before the picture is drawn again.
  virtual void set_background(ColorRef color) = 0;

  // Primitives. Lines use the pen; polygon and ellipse interiors use the
  // brush and their outlines the pen. An ellipse fills its box less the
  // right column and bottom row. fill_rect uses neither pen nor brush and
  // always paints, whatever the raster operation.
  virtual void move_to(CanvasPoint p) = 0;
  virtual void line_to(CanvasPoint p) = 0;
  virtual void polygon(std::span<const CanvasPoint> points) = 0;
  virtual void ellipse(const CanvasRect& box) = 0;
  virtual void fill_rect(const CanvasRect& rect, ColorRef color) = 0;
  // Text with the selected font (its escapement turns the baseline about
  // `at`) and the text colour; raster operations do not apply to text.
  virtual void draw_text(CanvasPoint at, std::string_view text, TextAlign align) = 0;
  // Extent of the text in the selected font, unrotated.
  virtual TextExtent measure_text(std::string_view text) const = 0;

  // Asks a window-backed canvas to repaint itself soon; files ignore it.
  virtual void request_repaint() {}

  // True when the canvas keeps only the first, lowest, highest and last point
  // of each run of line_to points in one pixel column (solid pens): the
  // drawing layer may then reduce a long polyline the same way before it
  // arrives, which changes nothing in the picture.
  virtual bool reduces_columns() const { return false; }

  // True for a window the user watches while the picture is drawn; false for
  // a picture that is read once it is finished (a file, a page, a copy).
  // Texts that change while a picture builds (the newest sweep number, the
  // newest result line) are written at once on a live canvas, replacing
  // their predecessor, and only once, in their final form, on any other.
  virtual bool live() const { return false; }

  // Conveniences over move_to/line_to.
  void line(CanvasPoint from, CanvasPoint to) {
    move_to(from);
    line_to(to);
  }
  void polyline(std::span<const CanvasPoint> points) {
    if (points.empty()) return;
    move_to(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) line_to(points[i]);
  }
};

}  // namespace kymo
