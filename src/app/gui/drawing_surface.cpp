// The main window's picture; see drawing_surface.h.
#include "app/gui/drawing_surface.h"

#include <QPainter>

namespace kymo::gui {

DrawingSurface::DrawingSurface(QObject* parent) : QObject(parent) {
  image_ = QImage(1, 1, QImage::Format_RGB32);
  image_.fill(background_);
}

void DrawingSurface::resize(QSize size) {
  {
    auto guard = lock();
    // A minimised window reports 0 x 0; keep a 1-pixel image so painters stay valid.
    size = size.expandedTo(QSize(1, 1));
    if (size == image_.size()) return;
    QImage next(size, QImage::Format_RGB32);
    next.fill(background_);
    // The 1-pixel placeholder holds no picture.
    if (image_.width() > 1 || image_.height() > 1) {
      QPainter p(&next);
      p.drawImage(0, 0, image_);
    }
    image_ = std::move(next);
  }
  emit changed();
}

void DrawingSurface::notify_changed() {
  if (!repaintPending_.exchange(true)) emit changed();
}

QSize DrawingSurface::size() {
  auto guard = lock();
  return image_.size();
}

void DrawingSurface::set_background(QColor color) {
  auto guard = lock();
  background_ = color;
}

}  // namespace kymo::gui
