// The main window's client area; see surface_widget.h.
#include "app/gui/surface_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/gui/drawing_surface.h"

namespace kymo::gui {

SurfaceWidget::SurfaceWidget(DrawingSurface* surface, SharedMouse* mouse, QWidget* parent)
    : QWidget(parent),
      surface_(surface),
      mouse_(mouse),
      pacer_(RepaintPacer::frame_for(screen() ? screen()->refreshRate() : 0.0)) {
  setObjectName("surface");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // the cursor modes follow the pointer without a button held
  clock_.start();
  frameTimer_.setSingleShot(true);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  // Queued: changed() may come from the analysis thread.
  connect(surface_, &DrawingSurface::changed, this, &SurfaceWidget::surface_changed,
          Qt::QueuedConnection);
}

void SurfaceWidget::surface_changed() {
  if (frameTimer_.isActive()) return;  // a repaint is on its way
  const int wait = pacer_.wait_after_change(clock_.elapsed());
  if (wait == 0) update();
  else frameTimer_.start(wait);
}

void SurfaceWidget::paintEvent(QPaintEvent*) {
  pacer_.painted(clock_.elapsed());
  surface_->repainted();
  QPainter p(this);
  auto guard = surface_->lock();
  p.drawImage(0, 0, surface_->image());
}

void SurfaceWidget::resizeEvent(QResizeEvent*) { surface_->resize(size()); }

void SurfaceWidget::mousePressEvent(QMouseEvent* e) {
  const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  const bool control = (e->modifiers() & Qt::ControlModifier) != 0;
  mouse_->moved(e->position().toPoint().x(), e->position().toPoint().y());
  if (e->button() == Qt::LeftButton) mouse_->button(MouseEvent::leftDown, shift, control);
  else if (e->button() == Qt::RightButton) mouse_->button(MouseEvent::rightDown, shift, control);
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* e) {
  mouse_->moved(e->position().toPoint().x(), e->position().toPoint().y());
  if (e->button() == Qt::LeftButton) mouse_->button(MouseEvent::leftUp, false, false);
  else if (e->button() == Qt::RightButton) mouse_->button(MouseEvent::rightUp, false, false);
}

// The cursor modes poll the last position the surface saw.
void SurfaceWidget::mouseMoveEvent(QMouseEvent* e) {
  mouse_->moved(e->position().toPoint().x(), e->position().toPoint().y());
  e->accept();
}

}  // namespace kymo::gui
