// Thin solid lines drawn straight into a 32-bit image: the main window's
// picture receives every sweep of a run as long polylines, and drawing them
// pixel by pixel here is many times faster than a general painter.
//
// Each segment covers the pixels of Bresenham's line, both ends included, so
// the line through the points of one pixel column covers exactly the rows
// from the lowest to the highest of them: a polyline reduced to the first,
// lowest, highest and last point of each column covers the same pixels as
// the whole one.
//
//   if (!kymo::gui::draw_thin_polyline(image, points, qRgb(255, 0, 0), clip))
//     painter.drawPolyline(points);   // a format this does not draw
#pragma once

#include <QImage>
#include <QPolygon>
#include <QRect>

namespace kymo::gui {

// Draws the polyline in `color` into `image`, inside `clip` (and the image).
// False, with nothing drawn, when the image is not 32 bits per pixel.
bool draw_thin_polyline(QImage& image, const QPolygon& points, QRgb color, QRect clip);

}  // namespace kymo::gui
