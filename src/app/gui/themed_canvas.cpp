// Colour themes of the pictures; see themed_canvas.h.
#include "app/gui/themed_canvas.h"

#include <array>
#include <utility>

namespace kymo::gui {

namespace {

// The palette's strong colours and their stand-ins on a white surface,
// after Okabe and Ito: told apart with any of the common colour-vision
// deficiencies, and dark enough to read on white.
constexpr std::array<std::pair<ColorRef, ColorRef>, 14> kLightInk = {{
    {rgb(0, 0, 255), rgb(0, 114, 178)},        // blue
    {rgb(0, 255, 0), rgb(0, 158, 115)},        // green
    {rgb(0, 255, 255), rgb(86, 180, 233)},     // cyan: sky blue
    {rgb(255, 0, 0), rgb(213, 94, 0)},         // red: vermilion
    {rgb(255, 0, 255), rgb(204, 121, 167)},    // magenta: reddish purple
    {rgb(255, 255, 0), rgb(230, 159, 0)},      // yellow: orange
    {rgb(128, 128, 128), rgb(51, 51, 51)},     // grey text and axes: near black
    {rgb(204, 204, 204), rgb(140, 140, 140)},  // light grey
    {rgb(204, 204, 255), rgb(0, 0, 0)},        // lavender ink (markers): black
    {rgb(204, 255, 204), rgb(0, 110, 80)},
    {rgb(204, 255, 255), rgb(0, 110, 150)},
    {rgb(255, 204, 204), rgb(170, 60, 0)},
    {rgb(255, 204, 255), rgb(150, 70, 130)},
    {rgb(153, 102, 41), rgb(140, 90, 30)},
}};

int lightness(ColorRef c) { return (red_of(c) * 299 + green_of(c) * 587 + blue_of(c) * 114) / 1000; }

// Far enough apart to be seen as different.
bool too_close(ColorRef a, ColorRef b) {
  const int dr = red_of(a) - red_of(b), dg = green_of(a) - green_of(b), db = blue_of(a) - blue_of(b);
  return dr * dr + dg * dg + db * db < 40 * 40;
}

}  // namespace

ColorRef themed_surface(ColorTheme theme, ColorRef c) {
  if (theme == ColorTheme::light && c == rgb(204, 204, 255)) return rgb(255, 255, 255);
  return c;
}

ColorRef themed_ink(ColorTheme theme, ColorRef c, ColorRef surface) {
  ColorRef ink = c;
  if (theme == ColorTheme::light) {
    for (const auto& [from, to] : kLightInk) {
      if (from == c) {
        ink = to;
        break;
      }
    }
  }
  // A mark in the surface's own colour would vanish.
  if (too_close(ink, surface)) ink = lightness(surface) > 128 ? rgb(0, 0, 0) : rgb(255, 255, 255);
  return ink;
}

void ThemedCanvas::select_pen(const PenSpec& pen) {
  PenSpec p = pen;
  p.color = themed_ink(theme_, pen.color, surface_);
  inner_.select_pen(p);
}

void ThemedCanvas::select_brush(const BrushSpec& brush) {
  BrushSpec b = brush;
  b.color = themed_ink(theme_, brush.color, surface_);
  inner_.select_brush(b);
}

void ThemedCanvas::set_text_color(ColorRef color) {
  textColor_ = color;
  inner_.set_text_color(themed_ink(theme_, color, surface_));
}

void ThemedCanvas::set_background(ColorRef color) {
  paletteSurface_ = color;
  surface_ = themed_surface(theme_, color);
  inner_.set_background(surface_);
}

void ThemedCanvas::fill_rect(const CanvasRect& rect, ColorRef color) {
  // Fills in the surface's colour are surface; others are marks.
  const ColorRef c = color == paletteSurface_ || color == rgb(204, 204, 255) || color == rgb(255, 255, 255)
                         ? themed_surface(theme_, color)
                         : themed_ink(theme_, color, surface_);
  inner_.fill_rect(rect, c);
}

}  // namespace kymo::gui
