// The main window's kept picture; see display_list.h.
#include "app/gui/display_list.h"

namespace kymo::gui {

// Records canvas calls as an ordered list of small ops and plays them back on another canvas. Each
// recording call stores its argument in an array for that type and then appends an op with the
// kind and the index of the argument, so ops_ alone carries the drawing order. Lines and polygons
// share points_ and reach it through stretches of a first index and a count. Indices stay good
// because the arrays only grow until clear() empties them together.
void DisplayList::clear() {
  ops_.clear();
  pens_.clear();
  brushes_.clear();
  fonts_.clear();
  colors_.clear();
  rects_.clear();
  points_.clear();
  stretches_.clear();
  texts_.clear();
  fills_.clear();
}

void DisplayList::pen(const PenSpec& pen) {
  pens_.push_back(pen);
  add(Kind::Pen, pens_.size() - 1);
}

void DisplayList::brush(const BrushSpec& brush) {
  brushes_.push_back(brush);
  add(Kind::Brush, brushes_.size() - 1);
}

void DisplayList::font(const FontSpec& font) {
  fonts_.push_back(font);
  add(Kind::Font, fonts_.size() - 1);
}

void DisplayList::text_color(ColorRef color) {
  colors_.push_back(color);
  add(Kind::TextColor, colors_.size() - 1);
}

void DisplayList::clip(const CanvasRect& rect) {
  rects_.push_back(rect);
  add(Kind::Clip, rects_.size() - 1);
}

// There is no argument to keep, so the index 0 is a filler that replay() does not read.
void DisplayList::clear_clip() { add(Kind::ClearClip, 0); }

void DisplayList::background(ColorRef color) {
  colors_.push_back(color);
  add(Kind::Background, colors_.size() - 1);
}

void DisplayList::move(CanvasPoint p) {
  points_.push_back(p);
  add(Kind::Move, points_.size() - 1);
}

void DisplayList::line(CanvasPoint p) {
  // A line continues the stretch it follows; a sweep is one op.
  if (!ops_.empty() && ops_.back().kind == Kind::Lines) {
    Stretch& s = stretches_[ops_.back().index];
    // The stretch can grow only while it ends where points_ ends. After a move stored as point 0,
    // the first line opens stretch {1, 1} and the next makes it {1, 2}; a pen change between them
    // opens a new stretch.
    if (s.first + s.count == points_.size()) {
      points_.push_back(p);
      ++s.count;
      return;
    }
  }
  stretches_.push_back({std::uint32_t(points_.size()), 1});
  points_.push_back(p);
  add(Kind::Lines, stretches_.size() - 1);
}

void DisplayList::polygon(std::span<const CanvasPoint> points) {
  stretches_.push_back({std::uint32_t(points_.size()), std::uint32_t(points.size())});
  points_.insert(points_.end(), points.begin(), points.end());
  add(Kind::Polygon, stretches_.size() - 1);
}

void DisplayList::ellipse(const CanvasRect& box) {
  rects_.push_back(box);
  add(Kind::Ellipse, rects_.size() - 1);
}

void DisplayList::fill(const CanvasRect& rect, ColorRef color) {
  fills_.push_back({rect, color});
  add(Kind::Fill, fills_.size() - 1);
}

void DisplayList::text(CanvasPoint at, std::string_view text, TextAlign align) {
  // The view is copied into a string, since the caller's characters may be gone by the time of the
  // replay.
  texts_.push_back({at, std::string(text), align});
  add(Kind::Text, texts_.size() - 1);
}

void DisplayList::replay(Canvas& c) const {
  // The list holds no op for the raster mode, so it is set once here and holds for the whole
  // replay.
  c.set_raster_op(RasterOp::Copy);
  for (const Op& op : ops_) {
    switch (op.kind) {
      case Kind::Pen: c.select_pen(pens_[op.index]); break;
      case Kind::Brush: c.select_brush(brushes_[op.index]); break;
      case Kind::Font: c.select_font(fonts_[op.index]); break;
      case Kind::TextColor: c.set_text_color(colors_[op.index]); break;
      case Kind::Clip: c.set_clip(rects_[op.index]); break;
      case Kind::ClearClip: c.clear_clip(); break;
      case Kind::Background: c.set_background(colors_[op.index]); break;
      case Kind::Move: c.move_to(points_[op.index]); break;
      case Kind::Lines: {
        const Stretch& s = stretches_[op.index];
        for (std::uint32_t i = 0; i < s.count; ++i) c.line_to(points_[s.first + i]);
        break;
      }
      case Kind::Polygon: {
        const Stretch& s = stretches_[op.index];
        c.polygon(std::span<const CanvasPoint>(points_.data() + s.first, s.count));
        break;
      }
      case Kind::Ellipse: c.ellipse(rects_[op.index]); break;
      case Kind::Fill: c.fill_rect(fills_[op.index].rect, fills_[op.index].color); break;
      case Kind::Text: {
        const Text& t = texts_[op.index];
        c.draw_text(t.at, t.text, t.align);
        break;
      }
    }
  }
}

}  // namespace kymo::gui
