// A picture that uses every primitive of the drawing layer, for the tests
// that check whole files (SVG, HP-GL, CGM): a frame, a dashed zero line, a
// damped sine as a polyline, markers of each fill kind and texts in every
// alignment and orientation.
#pragma once

#include <cmath>

#include "plot/plot_device.h"

namespace kymo::testing {

// World: x 0..10, y -1..1 in the default frame of a w x h surface.
inline void set_demo_transform(PlotDevice& d) {
  d.width = static_cast<float>(d.pixelWidth);
  d.height = static_cast<float>(d.pixelHeight);
  d.xScale = (d.frameRight - d.frameLeft) * d.width / 10.0f;
  d.xOffset = d.frameLeft * d.width;
  const float k = (d.frameTop - d.frameBottom) * d.height / 2.0f;
  d.yScale = -k;
  d.yOffset = d.height - (d.height * d.frameBottom + 1.0f * k);
  d.xAxisKind = 'N';
  d.yAxisKind = 'N';
}

// LibreOffice (7.4) refuses any CGM with rotated text, though the standard
// allows it; `rotatedText` false leaves the upward title out for it.
inline void draw_demo_picture(PlotDevice& d, bool rotatedText = true) {
  set_demo_transform(d);
  erase_device(d);
  // Frame.
  select_color(0, d);
  set_line_style(PEN_SOLID, 2, d);
  world_line(0, -1, 10, -1, d);
  world_line(0, -1, 0, 1, d);
  set_line_style(PEN_SOLID, 1, d);
  zero_lines(-1, 10, -1, 1, PEN_DASH, d);
  // Trace.
  select_color(1, d);
  constexpr int kPoints = 2000;
  float xs[kPoints];
  float ys[kPoints];
  for (int i = 0; i < kPoints; ++i) {
    const float t = 10.0f * static_cast<float>(i) / (kPoints - 1);
    xs[i] = t;
    ys[i] = std::exp(-t / 4) * std::sin(3 * t);
  }
  polyline(xs, ys, kPoints, d);
  // Markers: hollow circle, open (background) square, filled triangle.
  select_color(4, d);
  set_fill_style(0, 4, 1, d);
  circle(2, 0.5f, 8, d);
  set_fill_style(1, 4, 0, d);
  world_rect(3.8f, 0.6f, 4.2f, 0.4f, d);
  set_fill_style(0, 4, 0, d);
  const float tx[] = {5.8f, 6.2f, 6.0f, 5.8f};
  const float ty[] = {0.4f, 0.4f, 0.65f, 0.4f};
  polygon(4, tx, ty, d);
  circle(8, 0.5f, 8, d);
  // Texts.
  select_color(0, d);
  set_text_style(0, 0, d);
  set_text_align(1, 2, d);
  world_text(5, -1.05f, "Time (ms) <&> \xC2\xB5" "A", d);
  set_text_align(2, 1, d);
  world_text(-0.1f, 0, "0.0", d);
  if (rotatedText) {
    set_text_style(1, 0, d);
    set_text_align(1, 0, d);
    world_text(-0.8f, 0, "I (pA)", d);
  }
  set_text_style(0, 0, d);
  set_text_align(0, 0, d);
  world_text(6.5f, 0.85f, "cell 1", d);
}

}  // namespace kymo::testing
