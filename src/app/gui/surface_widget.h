// The main window's client area: shows the DrawingSurface, keeps it at the
// client size, and records the mouse buttons for the interactive cursors.
// Changes of the picture are shown paced by the screen's frames
// (repaint_pacer.h).
//
//   auto* view = new SurfaceWidget(&surface, &mouse, mainWindow);
//   mainWindow->setCentralWidget(view);
#pragma once

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "app/gui/drawing_surface.h"
#include "app/gui/repaint_pacer.h"
#include "display/shared_mouse.h"

namespace kymo::gui {

// The interactive marks over the picture, mapped by `view`.
// The colour the overlay's marks are painted in.
QColor overlay_mark_colour();
void paint_overlay(QPainter& p, const std::vector<OverlayMark>& marks, const QTransform& view);

class SurfaceWidget : public QWidget {
  Q_OBJECT
 public:
  SurfaceWidget(DrawingSurface* surface, SharedMouse* mouse, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  // The picture changed (queued from whichever thread drew).
  void surface_changed();
  void move_mouse(QPointF at);

  DrawingSurface* surface_;
  SharedMouse* mouse_;
  RepaintPacer pacer_;
  QElapsedTimer clock_;
  QTimer frameTimer_;  // a repaint held back to the next frame
};

}  // namespace kymo::gui
