// A canvas that keeps a picture as an SVG 1.1 document, for files that
// browsers and Inkscape open. Text stays text (Arial, measured with the fixed
// Arial metrics of text_metrics.h), dashed pens become dash arrays.
//
//   kymo::SvgCanvas svg(800, 500);
//   kymo::PlotDevice dev;
//   kymo::bind_canvas(svg, dev);
//   ... draw through the device ...
//   if (!svg.save("figure.svg")) ...
//
// XOR drawing: SVG cannot combine colours with what lies beneath, so an
// element drawn in XOR mode is kept like any other, except that drawing the
// very same element again in XOR mode (same geometry, pen, brush and clip)
// removes it, which is what XOR drawing is used for: rubber bands and cursors
// that are drawn and then drawn again to erase them.
//
// Long polylines: with `reducePolylines` (the default) each run of consecutive
// points that fall in one pixel column is kept as its first, lowest, highest
// and last point, in the order they came. The line through a column then
// covers the same pixels as the full line (all the points of the run lie
// between the lowest and highest one on the same column, and the joins to the
// neighbouring columns start at the same first and last point), so the picture
// is the same at the canvas size while a million-point trace shrinks to a few
// points per column. Dashed pens keep every point, since their dashes follow
// the length of the path.
#pragma once

#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "plot/canvas.h"

namespace kymo {

struct SvgOptions {
  bool reducePolylines = true;
};

class SvgCanvas : public Canvas {
 public:
  SvgCanvas(int width, int height, SvgOptions options = {});

  CanvasSize size() const override { return {width_, height_}; }
  void select_pen(const PenSpec& pen) override;
  void select_brush(const BrushSpec& brush) override;
  void select_font(const FontSpec& font) override;
  void set_text_color(ColorRef color) override;
  void set_raster_op(RasterOp op) override;
  void set_clip(const CanvasRect& rect) override;
  void clear_clip() override;
  void set_background(ColorRef color) override;
  void move_to(CanvasPoint p) override;
  void line_to(CanvasPoint p) override;
  void polygon(std::span<const CanvasPoint> points) override;
  void ellipse(const CanvasRect& box) override;
  // Always paints, whatever the raster operation.
  void fill_rect(const CanvasRect& rect, ColorRef color) override;
  void draw_text(CanvasPoint at, std::string_view text, TextAlign align) override;
  TextExtent measure_text(std::string_view text) const override;
  bool reduces_columns() const override { return options_.reducePolylines; }

  // The whole document; an open line is ended first.
  std::string document();
  void write(std::ostream& out);
  // Writes the document to a file; false when the file cannot be written.
  // Through the safe write (platform/atomic_file.h); false with `error` set.
  bool save(const std::string& path, std::string* error = nullptr);

  // Elements currently in the picture (XOR pairs removed), for tests.
  std::size_t element_count();

 private:
  void flush_path();
  void add_path_point(CanvasPoint p);
  void flush_column();
  void emit_path_point(CanvasPoint p);
  void add_element(std::string&& markup, bool xorTracked);
  void append_stroke(std::string& out) const;
  void append_fill(std::string& out) const;
  void append_clip(std::string& out) const;

  struct Element {
    std::string markup;
    bool live = true;
  };

  int width_;
  int height_;
  SvgOptions options_;
  PenSpec pen_;
  BrushSpec brush_;
  FontSpec font_;
  ColorRef textColor_ = 0;
  ColorRef background_ = rgb(255, 255, 255);
  RasterOp rop_ = RasterOp::Copy;
  int clipId_ = 0;  // 0: no clip; else the id of the current clipPath
  std::vector<std::string> clipDefs_;
  std::vector<Element> elements_;
  // Live XOR elements by their markup, to cancel one drawn a second time.
  std::unordered_map<std::string, std::vector<std::size_t>> xorLive_;

  // The open line: the current position and the points kept so far.
  CanvasPoint position_;
  std::vector<CanvasPoint> path_;
  bool reducing_ = false;
  // The run of points in one pixel column (see the file comment).
  bool columnOpen_ = false;
  CanvasPoint columnFirst_, columnLow_, columnHigh_, columnLast_;
  std::uint64_t lowSeq_ = 0, highSeq_ = 0, seq_ = 0;
};

}  // namespace kymo
