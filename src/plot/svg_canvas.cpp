// SVG 1.1 output of the canvas interface (see svg_canvas.h for the XOR and
// polyline-reduction rules).
//
// Line geometry sits in a group shifted by half a unit: integer device
// coordinates name pixels, and a one-unit line through the middle of a pixel
// row is crisp instead of smeared over two rows. Filled rectangles are
// written half a unit back so that they still cover whole pixels.
#include "plot/svg_canvas.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <utility>

#include "platform/atomic_file.h"
#include "plot/text_metrics.h"

namespace kymo {
namespace {

void append_int(std::string& out, long long v) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, result.ptr);
}

// Appends twice/2, which is a whole or a half number.
void append_half(std::string& out, long long twice) {
  if (twice < 0) {
    out += '-';
    twice = -twice;
  }
  append_int(out, twice / 2);
  if (twice % 2 != 0) out += ".5";
}

void append_color(std::string& out, ColorRef c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", red_of(c), green_of(c), blue_of(c));
  out += buf;
}

void append_points(std::string& out, std::span<const CanvasPoint> points) {
  out += " points=\"";
  // Gathered in blocks on the stack and appended a block at a time.
  char block[4096];
  char* p = block;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (p > block + sizeof block - 32) {  // room for a point: 2 x 11 characters, 2 separators
      out.append(block, p);
      p = block;
    }
    if (i != 0) *p++ = ' ';
    p = std::to_chars(p, p + 11, points[i].x).ptr;  // an int has at most 11 characters
    *p++ = ',';
    p = std::to_chars(p, p + 11, points[i].y).ptr;
  }
  out.append(block, p);
  out += '"';
}

// Text as XML character data: markup characters escaped, control characters
// (which XML forbids) left out, everything beyond ASCII as character
// references so that the document is plain ASCII whatever the text's coding.
void append_escaped(std::string& out, std::string_view text) {
  const bool utf8 = is_valid_utf8(text);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos, utf8);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFE ||
            c == 0xFFFF)
          break;
        if (c < 0x80) {
          out += static_cast<char>(c);
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(c));
          out += buf;
        }
    }
  }
}

// Windows cosmetic pens' dash patterns, in device units.
const char* dash_array(int style) {
  switch (style) {
    case PEN_DASH: return "18,6";
    case PEN_DOT: return "3,3";
    case PEN_DASH_DOT: return "9,6,3,6";
    case PEN_DASH_DOT_DOT: return "9,3,3,3,3,3";
    default: return nullptr;
  }
}

bool is_dashed(const PenSpec& pen) {
  // Wide pens draw solid whatever their style, as on screen.
  return pen.width <= 1 && dash_array(pen.style) != nullptr;
}

}  // namespace

SvgCanvas::SvgCanvas(int width, int height, SvgOptions options)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height), options_(options) {}

void SvgCanvas::select_pen(const PenSpec& pen) {
  flush_path();
  pen_ = pen;
}

void SvgCanvas::select_brush(const BrushSpec& brush) {
  flush_path();
  brush_ = brush;
}

void SvgCanvas::select_font(const FontSpec& font) {
  flush_path();
  font_ = font;
}

void SvgCanvas::set_text_color(ColorRef color) {
  flush_path();
  textColor_ = color;
}

void SvgCanvas::set_raster_op(RasterOp op) {
  flush_path();
  rop_ = op;
}

void SvgCanvas::set_clip(const CanvasRect& rect) {
  flush_path();
  std::string def = "<clipPath id=\"c";
  append_int(def, static_cast<long long>(clipDefs_.size()) + 1);
  def += "\"><rect x=\"";
  append_half(def, 2LL * rect.left - 1);
  def += "\" y=\"";
  append_half(def, 2LL * rect.top - 1);
  def += "\" width=\"";
  append_int(def, rect.right > rect.left ? static_cast<long long>(rect.right) - rect.left : 0);
  def += "\" height=\"";
  append_int(def, rect.bottom > rect.top ? static_cast<long long>(rect.bottom) - rect.top : 0);
  def += "\"/></clipPath>";
  clipDefs_.push_back(std::move(def));
  clipId_ = static_cast<int>(clipDefs_.size());
}

void SvgCanvas::clear_clip() {
  flush_path();
  clipId_ = 0;
}

void SvgCanvas::set_background(ColorRef color) { background_ = color; }

void SvgCanvas::move_to(CanvasPoint p) {
  flush_path();
  position_ = p;
}

void SvgCanvas::line_to(CanvasPoint p) {
  if (path_.empty() && !columnOpen_) {
    reducing_ = options_.reducePolylines && !is_dashed(pen_);
    add_path_point(position_);
  }
  add_path_point(p);
  position_ = p;
}

void SvgCanvas::add_path_point(CanvasPoint p) {
  if (!reducing_) {
    path_.push_back(p);
    return;
  }
  ++seq_;
  if (columnOpen_ && p.x == columnFirst_.x) {
    if (p.y < columnLow_.y) {
      columnLow_ = p;
      lowSeq_ = seq_;
    }
    if (p.y > columnHigh_.y) {
      columnHigh_ = p;
      highSeq_ = seq_;
    }
    columnLast_ = p;
    return;
  }
  flush_column();
  columnOpen_ = true;
  columnFirst_ = columnLow_ = columnHigh_ = columnLast_ = p;
  lowSeq_ = highSeq_ = seq_;
}

void SvgCanvas::flush_column() {
  if (!columnOpen_) return;
  columnOpen_ = false;
  emit_path_point(columnFirst_);
  const bool lowFirst = lowSeq_ <= highSeq_;
  emit_path_point(lowFirst ? columnLow_ : columnHigh_);
  emit_path_point(lowFirst ? columnHigh_ : columnLow_);
  emit_path_point(columnLast_);
}

void SvgCanvas::emit_path_point(CanvasPoint p) {
  if (!path_.empty() && path_.back() == p) return;
  path_.push_back(p);
}

void SvgCanvas::flush_path() {
  flush_column();
  if (path_.size() >= 2) {
    std::string markup;
    markup.reserve(path_.size() * 10 + 128);  // "1234,567 " per point
    markup += "<polyline";
    append_points(markup, path_);
    markup += " fill=\"none\"";
    append_stroke(markup);
    append_clip(markup);
    markup += "/>";
    add_element(std::move(markup), rop_ == RasterOp::Xor);
  }
  path_.clear();  // keeps its capacity for the next line
}

void SvgCanvas::append_stroke(std::string& out) const {
  out += " stroke=\"";
  append_color(out, pen_.color);
  out += '"';
  if (pen_.width > 1) {
    out += " stroke-width=\"";
    append_int(out, pen_.width);
    out += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
  }
  if (is_dashed(pen_)) {
    out += " stroke-dasharray=\"";
    out += dash_array(pen_.style);
    out += '"';
  }
}

void SvgCanvas::append_fill(std::string& out) const {
  if (brush_.hollow) {
    out += " fill=\"none\"";
    return;
  }
  out += " fill=\"";
  append_color(out, brush_.color);
  out += '"';
}

void SvgCanvas::append_clip(std::string& out) const {
  if (clipId_ == 0) return;
  out += " clip-path=\"url(#c";
  append_int(out, clipId_);
  out += ")\"";
}

void SvgCanvas::add_element(std::string&& markup, bool xorTracked) {
  if (xorTracked) {
    auto found = xorLive_.find(markup);
    if (found != xorLive_.end() && !found->second.empty()) {
      // The second XOR drawing of an element restores what was beneath.
      elements_[found->second.back()].live = false;
      found->second.pop_back();
      return;
    }
    xorLive_[markup].push_back(elements_.size());
  }
  elements_.push_back({std::move(markup), true});
}

void SvgCanvas::polygon(std::span<const CanvasPoint> points) {
  flush_path();
  if (points.size() < 2) return;
  std::string markup = "<polygon";
  append_points(markup, points);
  append_fill(markup);
  append_stroke(markup);
  append_clip(markup);
  markup += "/>";
  add_element(std::move(markup), rop_ == RasterOp::Xor);
}

void SvgCanvas::ellipse(const CanvasRect& box) {
  flush_path();
  long long left = box.left, right = box.right, top = box.top, bottom = box.bottom;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // The box's right and bottom edges are outside the figure.
  if (right - left < 2 || bottom - top < 2) return;
  std::string markup = "<ellipse cx=\"";
  append_half(markup, left + right - 1);
  markup += "\" cy=\"";
  append_half(markup, top + bottom - 1);
  markup += "\" rx=\"";
  append_half(markup, right - left - 1);
  markup += "\" ry=\"";
  append_half(markup, bottom - top - 1);
  markup += '"';
  append_fill(markup);
  append_stroke(markup);
  append_clip(markup);
  markup += "/>";
  add_element(std::move(markup), rop_ == RasterOp::Xor);
}

void SvgCanvas::fill_rect(const CanvasRect& rect, ColorRef color) {
  flush_path();
  long long left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right == left || bottom == top) return;
  if (clipId_ == 0 && left <= 0 && top <= 0 && right >= width_ && bottom >= height_) {
    // Nothing drawn before can show through: start the picture afresh.
    elements_.clear();
    xorLive_.clear();
  }
  std::string markup = "<rect x=\"";
  append_half(markup, 2 * left - 1);
  markup += "\" y=\"";
  append_half(markup, 2 * top - 1);
  markup += "\" width=\"";
  append_int(markup, right - left);
  markup += "\" height=\"";
  append_int(markup, bottom - top);
  markup += "\" fill=\"";
  append_color(markup, color);
  markup += '"';
  append_clip(markup);
  markup += "/>";
  add_element(std::move(markup), false);
}

void SvgCanvas::draw_text(CanvasPoint at, std::string_view text, TextAlign align) {
  flush_path();
  if (text.empty() || font_.height <= 0) return;
  const double cell = font_.height;
  // The reference point is the bottom or the top of the cell; SVG places the
  // baseline, which lies the descent above the bottom.
  const double baseline = align.v == TextAlignV::Top
                              ? cell * kArialAscent / kArialCell
                              : -cell * kArialDescent / kArialCell;
  const double em = cell * kArialUnitsPerEm / kArialCell;
  char buf[160];
  std::string markup = "<text x=\"";
  append_int(markup, at.x);
  std::snprintf(buf, sizeof buf, "\" y=\"%.2f\" font-size=\"%.2f\"", at.y + baseline, em);
  markup += buf;
  const int angle = ((font_.escapement % 3600) + 3600) % 3600;
  if (angle != 0) {
    std::snprintf(buf, sizeof buf, " transform=\"rotate(%.1f %d %d)\"", -angle / 10.0,
                  at.x, at.y);
    markup += buf;
  }
  markup += " font-family=\"Arial, 'Liberation Sans', Helvetica, sans-serif\"";
  if (align.h == TextAlignH::Center) markup += " text-anchor=\"middle\"";
  if (align.h == TextAlignH::Right) markup += " text-anchor=\"end\"";
  markup += " fill=\"";
  append_color(markup, textColor_);
  markup += '"';
  append_clip(markup);
  markup += " stroke=\"none\" xml:space=\"preserve\">";
  append_escaped(markup, text);
  markup += "</text>";
  add_element(std::move(markup), false);
}

TextExtent SvgCanvas::measure_text(std::string_view text) const {
  return arial_text_extent(text, font_.height);
}

std::string SvgCanvas::document() {
  flush_path();
  const int w = width_ > 0 ? width_ : 1;
  const int h = height_ > 0 ? height_ : 1;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  append_int(out, w);
  out += "\" height=\"";
  append_int(out, h);
  out += "\" viewBox=\"0 0 ";
  append_int(out, w);
  out += ' ';
  append_int(out, h);
  out += "\">\n";
  if (!clipDefs_.empty()) {
    out += "<defs>\n";
    for (const std::string& def : clipDefs_) out += def + "\n";
    out += "</defs>\n";
  }
  out += "<rect width=\"100%\" height=\"100%\" fill=\"";
  append_color(out, background_);
  out += "\"/>\n<g transform=\"translate(0.5 0.5)\">\n";
  std::size_t total = out.size() + 16;
  for (const Element& e : elements_) total += e.live ? e.markup.size() + 1 : 0;
  out.reserve(total);
  for (const Element& e : elements_) {
    if (!e.live) continue;
    out += e.markup;
    out += '\n';
  }
  out += "</g>\n</svg>\n";
  return out;
}

void SvgCanvas::write(std::ostream& out) { out << document(); }

bool SvgCanvas::save(const std::string& path, std::string* error) {
  // Written whole or not at all: a failed write leaves an older picture as it was.
  std::ostringstream text;
  write(text);
  return write_file_atomically(path, text.str(), error);
}

std::size_t SvgCanvas::element_count() {
  flush_path();
  std::size_t n = 0;
  for (const Element& e : elements_) n += e.live ? 1 : 0;
  return n;
}

}  // namespace kymo
