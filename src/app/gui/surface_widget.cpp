// The main window's client area; see surface_widget.h.
#include "app/gui/surface_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/gui/drawing_surface.h"

namespace kymo::gui {

SurfaceWidget::SurfaceWidget(DrawingSurface* surface, MouseState* mouse, QWidget* parent)
    : QWidget(parent), surface_(surface), mouse_(mouse) {
  setObjectName("surface");
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Queued: changed() may come from the analysis thread.
  connect(surface_, &DrawingSurface::changed, this, qOverload<>(&QWidget::update),
          Qt::QueuedConnection);
}

void SurfaceWidget::paintEvent(QPaintEvent*) {
  surface_->repainted();
  QPainter p(this);
  auto guard = surface_->lock();
  p.drawImage(0, 0, surface_->image());
}

void SurfaceWidget::resizeEvent(QResizeEvent*) { surface_->resize(size()); }

void SurfaceWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    mouse_->mouseShift = (e->modifiers() & Qt::ShiftModifier) ? 4 : 0;
    mouse_->mouseControl = (e->modifiers() & Qt::ControlModifier) ? 8 : 0;
    mouse_->mouseLeftUp = 0;
    mouse_->mouseLeftDown = 1;
  } else if (e->button() == Qt::RightButton) {
    mouse_->mouseRightUp = 0;
    mouse_->mouseRightDown = 1;
  }
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    mouse_->mouseLeftDown = 0;
    mouse_->mouseLeftUp = 1;
  } else if (e->button() == Qt::RightButton) {
    mouse_->mouseRightDown = 0;
    mouse_->mouseRightUp = 1;
  }
}

// Moves are consumed: the cursor modes poll the pointer position themselves.
void SurfaceWidget::mouseMoveEvent(QMouseEvent* e) { e->accept(); }

}  // namespace kymo::gui
