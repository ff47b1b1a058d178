// The main window's client area: shows the DrawingSurface, keeps it at the
// client size, and records the mouse buttons for the interactive cursors.
//
//   auto* view = new SurfaceWidget(&surface, &mouse, mainWindow);
//   mainWindow->setCentralWidget(view);
#pragma once

#include <QWidget>

#include "display/shared_mouse.h"

namespace kymo::gui {

class DrawingSurface;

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
  DrawingSurface* surface_;
  SharedMouse* mouse_;
};

}  // namespace kymo::gui
