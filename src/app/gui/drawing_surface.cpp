// The main window's picture; see drawing_surface.h.
#include "app/gui/drawing_surface.h"

#include <QPainter>
#include <algorithm>

#include "app/gui/qt_canvas.h"

namespace kymo::gui {

// Keeps a picture both as pixels and as a list of drawing calls, so that it can be drawn again at
// another size. start_picture() fixes the design size and empties the list, the drawing side then
// fills image and list under the lock, and resize() replays the list through the view scale.
// Methods ending in _locked expect the mutex to be held already.
DrawingSurface::DrawingSurface(QObject* parent) : QObject(parent) {
  image_ = QImage(1, 1, QImage::Format_RGB32);
  image_.fill(background_);
}

void DrawingSurface::update_view_locked() {
  if (design_.isEmpty() || design_ == image_.size()) {
    view_ = QTransform();
    return;
  }
  // The axes scale separately: a design of 800 x 500 in an image of 1600 x 750 gives factors 2 and
  // 1.5, so the picture fills the window without keeping its proportions.
  view_ = QTransform::fromScale(double(image_.width()) / design_.width(),
                                double(image_.height()) / design_.height());
}

void DrawingSurface::toggle_mark(const OverlayMark& mark) {
  const auto at = std::find(overlay_.begin(), overlay_.end(), mark);
  if (at != overlay_.end()) overlay_.erase(at);
  else overlay_.push_back(mark);
}

void DrawingSurface::start_picture(QSize design) {
  auto guard = lock();
  list_.clear();
  overlay_.clear();
  design_ = design.expandedTo(QSize(1, 1));
  update_view_locked();
}

QSize DrawingSurface::design_size() {
  auto guard = lock();
  return design_.isEmpty() ? image_.size() : design_;
}

void DrawingSurface::clear() {
  {
    auto guard = lock();
    list_.clear();
    overlay_.clear();
    design_ = QSize();
    update_view_locked();
    image_.fill(background_);
  }
  // Emitted after the guard's block has ended: a slot that runs directly may take the mutex, which
  // is not recursive.
  emit changed();
}

bool DrawingSurface::redraw_locked() {
  image_.fill(background_);
  if (list_.empty()) return false;
  ImageCanvas canvas(&image_);
  canvas.set_view(view_);
  list_.replay(canvas);
  canvas.flush();
  return true;
}

void DrawingSurface::resize(QSize size) {
  {
    auto guard = lock();
    // A minimised window reports 0 x 0; keep a 1-pixel image so painters stay valid.
    size = size.expandedTo(QSize(1, 1));
    if (size == image_.size()) return;
    image_ = QImage(size, QImage::Format_RGB32);
    update_view_locked();
    redraw_locked();
  }
  emit changed();
}

void DrawingSurface::notify_changed() {
  // exchange() returns the old flag, so among several callers only the first emits until
  // repainted() lowers it.
  if (!repaintPending_.exchange(true)) emit changed();
}

QSize DrawingSurface::size() {
  auto guard = lock();
  return image_.size();
}

QPointF DrawingSurface::to_design(QPointF window) {
  auto guard = lock();
  return view_.inverted().map(window);
}

void DrawingSurface::set_background(QColor color) {
  auto guard = lock();
  background_ = color;
}

QColor DrawingSurface::background() {
  auto guard = lock();
  return background_;
}

}  // namespace kymo::gui
