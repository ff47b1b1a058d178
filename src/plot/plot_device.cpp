// The PlotDevice state: palette, attribute operations and the lazy pen,
// brush and font rules. Primitives are in plot_device_draw.cpp, surface and
// frame layout in plot_device_layout.cpp.
//
//   kymo::select_color(15, dev);   // pen, brush and text become white,
//   kymo::device_line(...);        // the pen is made here, once per change
#include <array>
#include <cmath>
#include <string>

#include "plot/cgm_writer.h"
#include "plot/hpgl_writer.h"
#include "plot/plot_device.h"
#include "plot/plot_device_coords.h"

namespace kymo {
namespace {

constexpr std::array<ColorRef, 16> kPalette = {
    rgb(0, 0, 0),       rgb(0, 0, 255),     rgb(0, 255, 0),     rgb(0, 255, 255),
    rgb(255, 0, 0),     rgb(255, 0, 255),   rgb(153, 102, 41),  rgb(204, 204, 204),
    rgb(128, 128, 128), rgb(204, 204, 255), rgb(204, 255, 204), rgb(204, 255, 255),
    rgb(255, 204, 204), rgb(255, 204, 255), rgb(255, 255, 0),   rgb(255, 255, 255),
};

// Pens wider than this are a caller's mistake; canvases need not allocate
// for them.
constexpr int kMaxPenWidth = 1000;
// Font cell heights beyond this are a caller's mistake as well.
constexpr float kMaxFontHeight = 16384.0f;

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

ColorRef color_from_index(std::int32_t index) {
  const auto bits = static_cast<std::uint32_t>(index);
  if ((bits >> 24) != 0) return rgb(0, 0, 0);
  const std::uint32_t low = bits & 0xFF;
  // 16-255 have no entry; black keeps a stray index harmless.
  return low < kPalette.size() ? kPalette[low] : rgb(0, 0, 0);
}

void bind_canvas(Canvas& canvas, PlotDevice& device) {
  device.canvas = &canvas;
  const CanvasSize size = canvas.size();
  device.pixelWidth = size.width;
  device.pixelHeight = size.height;
  // A new surface has none of our selections yet.
  device.penCreated = 0;
  device.brushCreated = 0;
  device.fontCreated = 0;
  device.penDirty = 1;
  device.brushDirty = 1;
}

void select_color(int index, PlotDevice& device) {
  device.colorIndex = index;
  hpgl_select_pen(index, device);
  cgm_line_colour(index, device);
  const ColorRef c = color_from_index(index);
  device.penRgb = c;
  device.textRgb = c;
  device.brushRgb = c;
  device.penDirty = 1;
  device.brushDirty = 1;
  apply_font(device);
}

void set_line_style(int style, int width, PlotDevice& device) {
  device.penStyle = style;
  device.penWidth = width;
  device.penDirty = 1;
  hpgl_line_type(style, device);
  cgm_line_type(style, device);
}

void set_fill_style(int open, int color, int hollow, PlotDevice& device) {
  device.fillOpen = static_cast<std::int8_t>(open);
  device.fillColor = static_cast<std::int8_t>(color);
  device.fillHollow = static_cast<std::int8_t>(hollow);
  hpgl_fill_type(open, color, hollow, device);
  cgm_fill_style(open, color, hollow, device);
}

void set_text_size(float points, PlotDevice& device) {
  device.fontSize = points;
  cgm_char_height(points, device);
  hpgl_char_size(points, device);
  apply_font(device);
}

void set_text_style(int orientation, float sizeIndex, PlotDevice& device) {
  device.textOrientation = orientation;
  float size = 0;
  if (device.scaleTextToWindow != 0) {
    const float w = detail::surface_width(device);
    const float h = detail::surface_height(device);
    size = std::sqrt(h * h + w * w) / 65.0f;
  } else {
    size = (sizeIndex + 1.0f) * 14.0f;
  }
  set_text_size(size, device);
  cgm_char_orientation(orientation, device);
  cgm_text_alignment(device.textHAlign, device.textVAlign, device);
  device.fontOrientation = orientation;
  apply_font(device);
}

void set_text_align(int h, int v, PlotDevice& device) {
  device.textHAlign = h;
  device.textVAlign = v;
  cgm_text_alignment(h, v, device);
}

void select_raster_op(int rop, PlotDevice& device) {
  if (device.canvas == nullptr) return;
  device.canvas->set_raster_op(rop == ROP_XOR_PEN ? RasterOp::Xor : RasterOp::Copy);
}

void apply_raster_op(PlotDevice& device) { select_raster_op(device.rasterOp, device); }

TextExtent text_extent(std::string_view text, PlotDevice& device) {
  apply_font(device);
  if (device.canvas == nullptr) return {};
  return device.canvas->measure_text(text.substr(0, text.find('\0')));
}

int text_width(std::string_view text, PlotDevice& device) {
  return text_extent(text, device).cx;
}

int text_height(std::string_view text, PlotDevice& device) {
  return text_extent(text, device).cy;
}

void apply_pen(PlotDevice& device) {
  if (device.penDirty == 0 || device.canvas == nullptr) return;
  const bool known = device.penStyle >= PEN_SOLID && device.penStyle <= PEN_DASH_DOT_DOT;
  const PenSpec pen{known ? device.penStyle : PEN_SOLID,
                    clamp_int(device.penWidth, 0, kMaxPenWidth), device.penRgb};
  // The canvas hears of a pen only when it differs from the one it has.
  if (device.penCreated == 0 || !(pen == device.currentPen)) {
    device.canvas->select_pen(pen);
    device.currentPen = pen;
  }
  device.penCreated = 1;
  device.penDirty = 0;
}

void apply_brush(PlotDevice& device) {
  if (device.brushDirty == 0 || device.canvas == nullptr) return;
  const BrushSpec brush{false, device.brushRgb};
  if (device.brushCreated == 0 || !(brush == device.currentBrush)) {
    device.canvas->select_brush(brush);
    device.currentBrush = brush;
  }
  device.brushCreated = 1;
  device.brushDirty = 0;
}

void apply_font(PlotDevice& device) {
  if (device.canvas == nullptr) return;
  float h = device.fontSize * device.fontScale;
  if (!(h >= 0)) h = 0;  // negative or NaN sizes give no text rather than garbage
  if (h > kMaxFontHeight) h = kMaxFontHeight;
  // Whole turns change nothing, and reducing first keeps the product in range.
  const int quarter = ((device.fontOrientation % 4) + 4) % 4;
  FontSpec font{static_cast<int>(h), quarter * 900, std::string(kFontFace)};
  const bool first = device.fontCreated == 0;
  if (first || !(font == device.currentFont)) {
    device.canvas->select_font(font);
    device.currentFont = std::move(font);
  }
  if (first || device.textRgb != device.currentTextRgb) {
    device.canvas->set_text_color(device.textRgb);
    device.currentTextRgb = device.textRgb;
  }
  device.fontCreated = 1;
}

}  // namespace kymo
