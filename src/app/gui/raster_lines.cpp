// Thin lines straight into an image; see raster_lines.h.
#include "app/gui/raster_lines.h"

#include <algorithm>
#include <cstdlib>

namespace kymo::gui {

namespace {

inline bool inside(const QRect& clip, int x, int y) {
  return x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom();
}

// Rows top..bottom of column x.
void column(QRgb* bits, qsizetype stride, int x, int top, int bottom, QRgb color,
            const QRect& clip) {
  if (x < clip.left() || x > clip.right()) return;
  top = std::max(top, clip.top());
  bottom = std::min(bottom, clip.bottom());
  QRgb* p = bits + qsizetype(top) * stride + x;
  for (int y = top; y <= bottom; ++y, p += stride) *p = color;
}

void segment(QRgb* bits, qsizetype stride, QPoint a, QPoint b, QRgb color, const QRect& clip) {
  int x0 = a.x(), y0 = a.y();
  const int x1 = b.x(), y1 = b.y();
  // A segment that misses the clip draws nothing (and is not walked).
  if (std::max(x0, x1) < clip.left() || std::min(x0, x1) > clip.right() ||
      std::max(y0, y1) < clip.top() || std::min(y0, y1) > clip.bottom())
    return;
  if (x0 == x1) {
    column(bits, stride, x0, std::min(y0, y1), std::max(y0, y1), color, clip);
    return;
  }
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (inside(clip, x0, y0)) bits[qsizetype(y0) * stride + x0] = color;
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

}  // namespace

bool draw_thin_polyline(QImage& image, const QPolygon& points, QRgb color, QRect clip) {
  const auto format = image.format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied)
    return false;
  clip = clip.intersected(image.rect());
  if (clip.isEmpty() || points.isEmpty()) return true;
  QRgb* bits = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  color |= 0xff000000u;
  if (points.size() == 1) {
    segment(bits, stride, points[0], points[0], color, clip);
    return true;
  }
  // Points in one column (a reduced sweep has up to four in each) cover the
  // rows from their lowest to their highest: that span is filled once.
  const qsizetype n = points.size();
  qsizetype i = 0;
  while (i + 1 < n) {
    const int x = points[i].x();
    if (points[i + 1].x() != x) {
      segment(bits, stride, points[i], points[i + 1], color, clip);
      ++i;
      continue;
    }
    int top = points[i].y(), bottom = top;
    qsizetype j = i + 1;
    for (; j < n && points[j].x() == x; ++j) {
      top = std::min(top, points[j].y());
      bottom = std::max(bottom, points[j].y());
    }
    column(bits, stride, x, top, bottom, color, clip);
    i = j - 1;  // the last point of the column starts the next segment
  }
  return true;
}

}  // namespace kymo::gui
