// A canvas that only remembers what it was asked to do, so that tests can
// check the geometry, the order of calls and which resources were selected.
// Text is measured with the fixed Arial metrics (text_metrics.h).
//
//   kymo::RecordingCanvas rec(640, 480);
//   kymo::bind_canvas(rec, dev);
//   kymo::device_line(1, 2, 3, 4, dev);
//   // rec.lines() == {"pen 0 1 #00ffff", "move 1 2", "line 3 4"}
#pragma once

#include <string>
#include <vector>

#include "plot/canvas.h"

namespace kymo {

struct CanvasCall {
  enum class Kind {
    SelectPen, SelectBrush, SelectFont, TextColor, RasterOp, Clip, ClearClip,
    Background, MoveTo, LineTo, Polygon, Ellipse, FillRect, Text, Repaint,
  };
  Kind kind = Kind::MoveTo;
  std::vector<CanvasPoint> points;  // MoveTo, LineTo: one point; Polygon: all
  CanvasRect rect;                  // Clip, Ellipse, FillRect
  PenSpec pen;
  BrushSpec brush;
  FontSpec font;
  ColorRef color = 0;  // TextColor, Background, FillRect
  kymo::RasterOp op = kymo::RasterOp::Copy;
  std::string text;
  TextAlign align;

  // One line, e.g. "pen 1 2 #ff0000", "move 10 20", "line 30 40",
  // "polygon 1,2 3,4 5,6", "ellipse 0 0 9 9", "fill 0 0 640 480 #ffffff",
  // "text 10 20 center top \"ms\"", "brush hollow", "font ARIAL 19 900".
  std::string describe() const;
};

class RecordingCanvas : public Canvas {
 public:
  RecordingCanvas(int width, int height) : size_{width, height} {}

  CanvasSize size() const override { return size_; }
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
  void fill_rect(const CanvasRect& rect, ColorRef color) override;
  void draw_text(CanvasPoint at, std::string_view text, TextAlign align) override;
  TextExtent measure_text(std::string_view text) const override;
  void request_repaint() override;
  bool live() const override { return live_; }
  // Tests choose whether the recording stands for a window (the default) or
  // a file.
  void set_live(bool live) { live_ = live; }

  const std::vector<CanvasCall>& calls() const { return calls_; }
  // describe() of every call, in order.
  std::vector<std::string> lines() const;
  // The calls of one kind, in order.
  std::vector<CanvasCall> of_kind(CanvasCall::Kind kind) const;
  int count(CanvasCall::Kind kind) const;
  void clear() { calls_.clear(); }

  // The selections in force now.
  const PenSpec& pen() const { return pen_; }
  const BrushSpec& brush() const { return brush_; }
  const FontSpec& font() const { return font_; }

 private:
  CanvasCall& add(CanvasCall::Kind kind);

  CanvasSize size_;
  PenSpec pen_;
  BrushSpec brush_;
  FontSpec font_;
  std::vector<CanvasCall> calls_;
  bool live_ = true;
};

}  // namespace kymo
