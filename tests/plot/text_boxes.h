// The boxes of the texts a picture holds, measured with the same Arial
// metrics the plot code lays out with, and the faults a reader would see:
// a text that leaves the picture or lies on another one.
//
//   std::vector<TextBox> boxes = text_boxes(recording);
//   EXPECT_EQ(label_faults(boxes, recording.size()), std::vector<std::string>{});
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "plot/recording_canvas.h"
#include "plot/text_metrics.h"

namespace kymo::testing {

struct TextBox {
  std::string text;
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The cell of every text drawn, in the font selected when it was drawn. The
// cell runs from the top of the ascent to the bottom of the descent.
inline std::vector<TextBox> text_boxes(const RecordingCanvas& canvas) {
  std::vector<TextBox> boxes;
  FontSpec font;
  for (const CanvasCall& c : canvas.calls()) {
    if (c.kind == CanvasCall::Kind::SelectFont) font = c.font;
    if (c.kind == CanvasCall::Kind::Text) {
      const TextExtent e = arial_text_extent(c.text, font.height);
      const float x = float(c.points[0].x), y = float(c.points[0].y);
      // Along the baseline, from the reference point.
      float a0 = 0, a1 = float(e.cx);
      if (c.align.h == TextAlignH::Center) a0 = -a1 / 2, a1 /= 2;
      if (c.align.h == TextAlignH::Right) a0 = -a1, a1 = 0;
      // Across it, toward the top of the letters: the cell lies above a bottom
      // reference and below a top one.
      const float c0 = c.align.v == TextAlignV::Bottom ? 0.0f : -float(e.cy);
      const float c1 = c0 + float(e.cy);
      TextBox b{c.text};
      const int angle = ((font.escapement % 3600) + 3600) % 3600;
      if (angle == 900) {  // reading upward: along is -y, up is -x
        b.left = x - c1, b.right = x - c0, b.top = y - a1, b.bottom = y - a0;
      } else if (angle == 2700) {  // reading downward: along is +y, up is +x
        b.left = x + c0, b.right = x + c1, b.top = y + a0, b.bottom = y + a1;
      } else {
        b.left = x + a0, b.right = x + a1, b.top = y - c1, b.bottom = y - c0;
      }
      boxes.push_back(b);
    }
  }
  return boxes;
}

inline std::string describe(const TextBox& b) {
  return "\"" + b.text + "\" [" + std::to_string(int(b.left)) + "," + std::to_string(int(b.top)) +
         " .. " + std::to_string(int(b.right)) + "," + std::to_string(int(b.bottom)) + "]";
}

// Texts that leave the w x h picture, and pairs that overlap by more than
// `slack` device units both ways (cells of stacked lines may touch).
inline std::vector<std::string> label_faults(const std::vector<TextBox>& boxes, CanvasSize size,
                                             float slack = 1.0f) {
  std::vector<std::string> faults;
  for (const TextBox& b : boxes)
    if (b.left < -slack || b.top < -slack || b.right > float(size.width) + slack ||
        b.bottom > float(size.height) + slack)
      faults.push_back("outside: " + describe(b));
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const TextBox& a = boxes[i];
      const TextBox& b = boxes[j];
      const float dx = std::min(a.right, b.right) - std::max(a.left, b.left);
      const float dy = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      if (dx > slack && dy > slack) faults.push_back("overlap: " + describe(a) + " " + describe(b));
    }
  return faults;
}

}  // namespace kymo::testing
