// A canvas that draws nothing but measures text like the file canvases, for
// pictures that only go to the HPGL or CGM mirrors of a PlotDevice.
//
//   kymo::NullCanvas none(800, 500);
//   kymo::bind_canvas(none, dev);
//   kymo::begin_cgm(out, cgm, dev, "picture");
//   kymo::draw_graph(graph);        // only the metafile receives it
//   kymo::end_cgm(dev);
#pragma once

#include "plot/canvas.h"
#include "plot/text_metrics.h"

namespace kymo {

class NullCanvas : public Canvas {
 public:
  NullCanvas(int width, int height) : size_{width, height} {}

  CanvasSize size() const override { return size_; }
  void select_pen(const PenSpec&) override {}
  void select_brush(const BrushSpec&) override {}
  void select_font(const FontSpec& font) override { fontHeight_ = font.height; }
  void set_text_color(ColorRef) override {}
  void set_raster_op(RasterOp) override {}
  void set_clip(const CanvasRect&) override {}
  void clear_clip() override {}
  void set_background(ColorRef) override {}
  void move_to(CanvasPoint) override {}
  void line_to(CanvasPoint) override {}
  void polygon(std::span<const CanvasPoint>) override {}
  void ellipse(const CanvasRect&) override {}
  void fill_rect(const CanvasRect&, ColorRef) override {}
  void draw_text(CanvasPoint, std::string_view, TextAlign) override {}
  // The same measure as the SVG canvas, so that a layout does not depend on
  // which file it goes to.
  TextExtent measure_text(std::string_view text) const override {
    return arial_text_extent(text, fontHeight_);
  }

 private:
  CanvasSize size_;
  int fontHeight_ = 0;
};

}  // namespace kymo
