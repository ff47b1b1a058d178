// What a run drew on the main window, kept so that the picture can be drawn
// again at another size: every canvas call of a pass in the coordinates the
// pass drew in (its "design size"), compact enough for hundreds of sweeps.
// Runs of line_to points are kept as one stretch of points.
//
//   kymo::gui::DisplayList list;
//   list.pen({PEN_SOLID, 1, rgb(0, 0, 0)});
//   list.move({0, 0});
//   list.line({100, 50});
//   list.replay(canvas);     // any Canvas, e.g. an ImageCanvas with a view scale
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "plot/canvas.h"

namespace kymo::gui {

class DisplayList {
 public:
  void clear();
  bool empty() const { return ops_.empty(); }
  std::size_t op_count() const { return ops_.size(); }
  std::size_t point_count() const { return points_.size(); }

  void pen(const PenSpec& pen);
  void brush(const BrushSpec& brush);
  void font(const FontSpec& font);
  void text_color(ColorRef color);
  void clip(const CanvasRect& rect);
  void clear_clip();
  void background(ColorRef color);
  void move(CanvasPoint p);
  void line(CanvasPoint p);
  void polygon(std::span<const CanvasPoint> points);
  void ellipse(const CanvasRect& box);
  void fill(const CanvasRect& rect, ColorRef color);
  void text(CanvasPoint at, std::string_view text, TextAlign align);

  // Every call again, in order, in copy mode.
  void replay(Canvas& canvas) const;

 private:
  enum class Kind : std::uint8_t {
    Pen, Brush, Font, TextColor, Clip, ClearClip, Background, Move, Lines, Polygon, Ellipse,
    Fill, Text,
  };
  struct Op {
    Kind kind;
    std::uint32_t index;  // into the array of its kind
  };
  struct Stretch {
    std::uint32_t first;  // into points_
    std::uint32_t count;
  };
  struct Text {
    CanvasPoint at;
    std::string text;
    TextAlign align;
  };
  void add(Kind kind, std::size_t index) { ops_.push_back({kind, std::uint32_t(index)}); }

  std::vector<Op> ops_;
  std::vector<PenSpec> pens_;
  std::vector<BrushSpec> brushes_;
  std::vector<FontSpec> fonts_;
  std::vector<ColorRef> colors_;
  std::vector<CanvasRect> rects_;
  std::vector<CanvasPoint> points_;
  std::vector<Stretch> stretches_;
  std::vector<Text> texts_;
  struct Fill {
    CanvasRect rect;
    ColorRef color;
  };
  std::vector<Fill> fills_;
};

}  // namespace kymo::gui
