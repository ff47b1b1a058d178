// Thin lines straight into an image; see raster_lines.h.
#include "app/gui/raster_lines.h"

#include <algorithm>
#include <cstdlib>

namespace kymo::gui {

namespace {

void segment(QRgb* bits, qsizetype stride, QPoint a, QPoint b, QRgb color, const QRect& clip) {
  int x0 = a.x(), y0 = a.y();
  const int x1 = b.x(), y1 = b.y();
  // A segment that misses the clip draws nothing (and is not walked).
  if (std::max(x0, x1) < clip.left() || std::min(x0, x1) > clip.right() ||
      std::max(y0, y1) < clip.top() || std::min(y0, y1) > clip.bottom())
    return;
  if (x0 == x1) {  // the common case of a reduced sweep: one column
    if (x0 < clip.left() || x0 > clip.right()) return;
    const int top = std::max(std::min(y0, y1), clip.top());
    const int bottom = std::min(std::max(y0, y1), clip.bottom());
    QRgb* p = bits + qsizetype(top) * stride + x0;
    for (int y = top; y <= bottom; ++y, p += stride) *p = color;
    return;
  }
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (clip.contains(x0, y0)) bits[qsizetype(y0) * stride + x0] = color;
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
  for (qsizetype i = 1; i < points.size(); ++i)
    segment(bits, stride, points[i - 1], points[i], color, clip);
  return true;
}

}  // namespace kymo::gui
