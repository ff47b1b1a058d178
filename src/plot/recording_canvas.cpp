// The call-recording canvas used by tests.
#include "plot/recording_canvas.h"

#include <algorithm>
#include <cstdio>

#include "plot/text_metrics.h"

namespace kymo {
namespace {

// Draws nothing: each drawing call becomes one CanvasCall appended to calls_, holding its kind and
// the arguments that came with it. The drawing methods go through add, then fill in the fields
// their kind uses, so calls_ keeps the exact order in which the drawing layer made its calls.
// describe turns a record into one line of text, and lines, of_kind and count read the list back
// without changing it. The font selected last is also kept as state, because measuring text
// depends on it.
std::string hex(ColorRef c) {
  // Exactly enough for '#', six hex digits and the closing NUL, as long as each component is at
  // most 255; snprintf would cut off anything longer.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", red_of(c), green_of(c), blue_of(c));
  return buf;
}

std::string rect_text(const CanvasRect& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right) + " " + std::to_string(r.bottom);
}

}  // namespace

// Only the fields that belong to the kind are read; the others still hold their defaults. A move
// to (3, 7) gives "move 3 7".
std::string CanvasCall::describe() const {
  using K = Kind;
  switch (kind) {
    case K::SelectPen:
      return "pen " + std::to_string(pen.style) + " " + std::to_string(pen.width) + " " +
             hex(pen.color);
    case K::SelectBrush:
      return brush.hollow ? "brush hollow" : "brush " + hex(brush.color);
    case K::SelectFont:
      return "font " + font.face + " " + std::to_string(font.height) + " " +
             std::to_string(font.escapement);
    case K::TextColor: return "text-color " + hex(color);
    // Any operation other than Xor reads as copy.
    case K::RasterOp: return op == kymo::RasterOp::Xor ? "rop xor" : "rop copy";
    case K::Clip: return "clip " + rect_text(rect);
    case K::ClearClip: return "clear-clip";
    case K::Background: return "background " + hex(color);
    case K::MoveTo:
      // Relies on points holding an entry, which move_to, line_to and draw_text ensure; a record
      // built by hand must do the same.
      return "move " + std::to_string(points[0].x) + " " + std::to_string(points[0].y);
    case K::LineTo:
      return "line " + std::to_string(points[0].x) + " " + std::to_string(points[0].y);
    case K::Polygon: {
      std::string s = "polygon";
      // Vertices (1,2) and (3,4) give "polygon 1,2 3,4"; an empty list leaves the bare word.
      for (const CanvasPoint& p : points)
        s.append(" ").append(std::to_string(p.x)).append(",").append(std::to_string(p.y));
      return s;
    }
    case K::Ellipse: return "ellipse " + rect_text(rect);
    case K::FillRect: return "fill " + rect_text(rect) + " " + hex(color);
    case K::Text: {
      // Indexed by the enumerators' numeric values, so the order here must match TextAlignH, and
      // kV must match TextAlignV.
      static const char* const kH[] = {"left", "center", "right"};
      static const char* const kV[] = {"bottom", "top"};
      return "text " + std::to_string(points[0].x) + " " + std::to_string(points[0].y) +
             " " + kH[static_cast<int>(align.h)] + " " + kV[static_cast<int>(align.v)] +
             " \"" + text + "\"";
    }
    case K::Repaint: return "repaint";
  }
  return "?";
}

// The returned reference is for filling in the new record at once; no caller holds it across a
// second add, which may move the stored calls.
CanvasCall& RecordingCanvas::add(CanvasCall::Kind kind) {
  calls_.emplace_back();
  calls_.back().kind = kind;
  return calls_.back();
}

void RecordingCanvas::select_pen(const PenSpec& pen) {
  pen_ = pen;
  add(CanvasCall::Kind::SelectPen).pen = pen;
}

void RecordingCanvas::select_brush(const BrushSpec& brush) {
  brush_ = brush;
  add(CanvasCall::Kind::SelectBrush).brush = brush;
}

void RecordingCanvas::select_font(const FontSpec& font) {
  font_ = font;
  add(CanvasCall::Kind::SelectFont).font = font;
}

void RecordingCanvas::set_text_color(ColorRef color) {
  add(CanvasCall::Kind::TextColor).color = color;
}

void RecordingCanvas::set_raster_op(RasterOp op) { add(CanvasCall::Kind::RasterOp).op = op; }

void RecordingCanvas::set_clip(const CanvasRect& rect) {
  add(CanvasCall::Kind::Clip).rect = rect;
}

void RecordingCanvas::clear_clip() { add(CanvasCall::Kind::ClearClip); }

void RecordingCanvas::set_background(ColorRef color) {
  add(CanvasCall::Kind::Background).color = color;
}

void RecordingCanvas::move_to(CanvasPoint p) { add(CanvasCall::Kind::MoveTo).points = {p}; }

void RecordingCanvas::line_to(CanvasPoint p) { add(CanvasCall::Kind::LineTo).points = {p}; }

void RecordingCanvas::polygon(std::span<const CanvasPoint> points) {
  // Copied because the span only borrows the caller's vertices, which may be gone when the record
  // is read.
  add(CanvasCall::Kind::Polygon).points.assign(points.begin(), points.end());
}

void RecordingCanvas::ellipse(const CanvasRect& box) {
  add(CanvasCall::Kind::Ellipse).rect = box;
}

void RecordingCanvas::fill_rect(const CanvasRect& rect, ColorRef color) {
  CanvasCall& call = add(CanvasCall::Kind::FillRect);
  call.rect = rect;
  call.color = color;
}

void RecordingCanvas::draw_text(CanvasPoint at, std::string_view text, TextAlign align) {
  CanvasCall& call = add(CanvasCall::Kind::Text);
  call.points = {at};
  call.text = std::string(text);
  call.align = align;
}

TextExtent RecordingCanvas::measure_text(std::string_view text) const {
  // Uses only the height of the last selected font, not its face or escapement, and records no
  // call.
  return arial_text_extent(text, font_.height);
}

void RecordingCanvas::request_repaint() { add(CanvasCall::Kind::Repaint); }

std::vector<std::string> RecordingCanvas::lines() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const CanvasCall& c : calls_) out.push_back(c.describe());
  return out;
}

// Returns copies, so the result stays usable while recording goes on.
std::vector<CanvasCall> RecordingCanvas::of_kind(CanvasCall::Kind kind) const {
  std::vector<CanvasCall> out;
  for (const CanvasCall& c : calls_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

int RecordingCanvas::count(CanvasCall::Kind kind) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [kind](const CanvasCall& c) { return c.kind == kind; }));
}

}  // namespace kymo
