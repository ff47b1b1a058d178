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
  paint_overlay(p, surface_->overlay(), surface_->view());
}

// Violet: no trace colour of either theme (the classic palette and its
// light stand-ins after Okabe and Ito) lies near it, so that a mark is
// never taken for a trace; it is dark enough to read on white and on the
// classic lavender.
QColor overlay_mark_colour() { return QColor(110, 0, 220); }

void paint_overlay(QPainter& p, const std::vector<OverlayMark>& marks, const QTransform& view) {
  if (marks.empty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The mark's colour with a light halo under it, so a mark shows on any
  // background and over any trace. Thin marks (the crosshair) stay thin
  // enough to read the data beside them; wider pens (a window being moved,
  // a pick candidate's trace) stand out.
  const QColor mark = overlay_mark_colour();
  const QColor halo(255, 255, 255, 170);
  QColor fill = mark;
  fill.setAlpha(50);
  for (int pass = 0; pass < 2; ++pass) {
    for (const OverlayMark& m : marks) {
      const double ink = m.width <= 1 ? 1.5 : m.width + 1.0;
      QPen pen(pass == 0 ? halo : mark, pass == 0 ? ink + 2.0 : ink);
      pen.setCosmetic(true);
      if (pass == 1) {
        switch (m.style) {
          case PEN_DASH: pen.setStyle(Qt::DashLine); break;
          case PEN_DOT: pen.setStyle(Qt::DotLine); break;
          case PEN_DASH_DOT: pen.setStyle(Qt::DashDotLine); break;
          case PEN_DASH_DOT_DOT: pen.setStyle(Qt::DashDotDotLine); break;
          default: break;
        }
      }
      p.setPen(pen);
      // A closed mark (the baseline's block) is a tinted area.
      p.setBrush(pass == 1 && m.kind == OverlayMark::Kind::Polygon ? QBrush(fill) : QBrush(Qt::NoBrush));
      const QPolygonF pts = view.map(QPolygonF(m.points));
      switch (m.kind) {
        case OverlayMark::Kind::Lines: p.drawPolyline(pts); break;
        case OverlayMark::Kind::Polygon: p.drawPolygon(pts); break;
        case OverlayMark::Kind::Ellipse:
          if (pts.size() == 2) p.drawEllipse(QRectF(pts[0], pts[1]));
          break;
      }
    }
  }
  p.restore();
}

void SurfaceWidget::resizeEvent(QResizeEvent*) { surface_->resize(size()); }

// The run measures in the coordinates it drew in, whatever the window's size.
void SurfaceWidget::move_mouse(QPointF at) {
  const QPoint p = surface_->to_design(at).toPoint();
  mouse_->moved(p.x(), p.y());
}

void SurfaceWidget::mousePressEvent(QMouseEvent* e) {
  const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
  const bool control = (e->modifiers() & Qt::ControlModifier) != 0;
  move_mouse(e->position());
  if (e->button() == Qt::LeftButton) mouse_->button(MouseEvent::leftDown, shift, control);
  else if (e->button() == Qt::RightButton) mouse_->button(MouseEvent::rightDown, shift, control);
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* e) {
  move_mouse(e->position());
  if (e->button() == Qt::LeftButton) mouse_->button(MouseEvent::leftUp, false, false);
  else if (e->button() == Qt::RightButton) mouse_->button(MouseEvent::rightUp, false, false);
}

// The cursor modes poll the last position the surface saw.
void SurfaceWidget::mouseMoveEvent(QMouseEvent* e) {
  move_mouse(e->position());
  e->accept();
}

}  // namespace kymo::gui
