// Colours for people: the drawing layer paints with a fixed 16-colour
// palette (lavender surface, grey text, pure red, green and blue traces).
// A ThemedCanvas passes every call on to another canvas with the colours of
// a theme: "Light" (white surface, dark text, traces in a palette that
// colour-blind readers can tell apart) or "Classic" (the palette as it is).
// In both, a line or mark in the surface's own colour is drawn in a colour
// that stands out from it, so that no marker vanishes into the background.
//
//   kymo::gui::ThemedCanvas themed(svg, kymo::gui::ColorTheme::light);
//   kymo::bind_canvas(themed, device);
#pragma once

#include "plot/canvas.h"

namespace kymo::gui {

enum class ColorTheme { light, classic };

// The colour `c` of the palette as `theme` shows it: as a surface
// (background, fills) or as ink (lines, marks, text).
ColorRef themed_surface(ColorTheme theme, ColorRef c);
ColorRef themed_ink(ColorTheme theme, ColorRef c, ColorRef surface);

class ThemedCanvas : public Canvas {
 public:
  // `inner` must outlive this canvas.
  ThemedCanvas(Canvas& inner, ColorTheme theme) : inner_(inner), theme_(theme) {}

  CanvasSize size() const override { return inner_.size(); }
  void select_pen(const PenSpec& pen) override;
  void select_brush(const BrushSpec& brush) override;
  void select_font(const FontSpec& font) override { inner_.select_font(font); }
  void set_text_color(ColorRef color) override;
  void set_raster_op(RasterOp op) override { inner_.set_raster_op(op); }
  void set_clip(const CanvasRect& rect) override { inner_.set_clip(rect); }
  void clear_clip() override { inner_.clear_clip(); }
  void set_background(ColorRef color) override;
  void move_to(CanvasPoint p) override { inner_.move_to(p); }
  void line_to(CanvasPoint p) override { inner_.line_to(p); }
  void polygon(std::span<const CanvasPoint> points) override { inner_.polygon(points); }
  void ellipse(const CanvasRect& box) override { inner_.ellipse(box); }
  void fill_rect(const CanvasRect& rect, ColorRef color) override;
  void draw_text(CanvasPoint at, std::string_view text, TextAlign align) override {
    inner_.draw_text(at, text, align);
  }
  TextExtent measure_text(std::string_view text) const override { return inner_.measure_text(text); }
  void request_repaint() override { inner_.request_repaint(); }
  bool reduces_columns() const override { return inner_.reduces_columns(); }
  bool live() const override { return inner_.live(); }

 private:
  Canvas& inner_;
  ColorTheme theme_;
  ColorRef surface_ = rgb(255, 255, 255);  // as drawn (themed)
  ColorRef paletteSurface_ = rgb(255, 255, 255);  // as asked
  ColorRef textColor_ = 0;  // as asked, themed again when the surface changes
};

}  // namespace kymo::gui
