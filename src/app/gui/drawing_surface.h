// The main window's picture: an image that the analysis thread draws into and
// the window shows. The image is guarded by a mutex; after drawing, the
// drawing side calls changed(), which reaches the window as a queued signal,
// so the window repaints on its own thread.
//
// A pass draws in the coordinates of its "design size" (the window's size
// when the pass began). Everything it draws is kept in a display list, so
// the picture is drawn again, filling the window, whenever the window
// changes size; the view scale maps design coordinates to image pixels.
// Marks drawn with XOR (cursors, crosshair, rubber bands, pick candidates)
// live on an overlay above the picture instead: drawing the same mark again
// takes it away, as XOR would, and the window draws them solid on top.
//
//   DrawingSurface surface;
//   surface.start_picture(QSize(800, 500));   // a pass begins
//   {
//     auto lock = surface.lock();
//     surface.list().move({0, 0});            // kept for a redraw
//     QPainter p(&surface.image());           // only while the lock is held
//     ...
//   }
//   surface.notify_changed();                 // any thread
#pragma once

#include <atomic>
#include <vector>

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPolygon>
#include <QSize>
#include <QTransform>

#include "app/gui/display_list.h"

namespace kymo::gui {

// One interactive mark on the overlay, in design coordinates, with the
// width and style of the pen it was drawn with (PEN_SOLID, PEN_DASH ...).
struct OverlayMark {
  enum class Kind { Lines, Polygon, Ellipse };
  Kind kind = Kind::Lines;
  QPolygon points;  // Ellipse: the box's corners
  int width = 1;
  int style = 0;
  friend bool operator==(const OverlayMark&, const OverlayMark&) = default;
};

class DrawingSurface : public QObject {
  Q_OBJECT
 public:
  explicit DrawingSurface(QObject* parent = nullptr);

  [[nodiscard]] QMutexLocker<QMutex> lock() { return QMutexLocker<QMutex>(&mutex_); }
  // The image, the display list and the overlay; use only while holding lock().
  QImage& image() { return image_; }
  DisplayList& list() { return list_; }
  const std::vector<OverlayMark>& overlay() const { return overlay_; }
  // Adds the mark, or takes it away when it is there already (XOR).
  void toggle_mark(const OverlayMark& mark);
  // Design coordinates to image pixels (lock held).
  QTransform view() const { return view_; }

  // A pass begins at `design` size: what was kept goes; the image stays
  // until the pass erases it.
  void start_picture(QSize design);
  QSize design_size();
  // Forgets the picture and shows the background only.
  void clear();
  // The picture drawn again at the image's size from the display list.
  // Lock held. Returns false when there is nothing kept.
  bool redraw_locked();

  // New size in pixels (the window's client area). The kept picture is
  // drawn again to fill it.
  void resize(QSize size);
  QSize size();
  void set_background(QColor color);
  QColor background();
  // Where a window pixel lies in design coordinates (for the mouse).
  QPointF to_design(QPointF window);

  // Emits changed() unless a repaint is already on its way; the window calls
  // repainted() when it has drawn, so bursts of drawing cost one event.
  void notify_changed();
  void repainted() { repaintPending_ = false; }

 signals:
  // Emitted by whoever drew; connected queued to the window's update().
  void changed();

 private:
  void update_view_locked();

  QMutex mutex_;
  QImage image_;
  DisplayList list_;
  std::vector<OverlayMark> overlay_;
  QSize design_;
  QTransform view_;
  QColor background_{Qt::white};
  std::atomic<bool> repaintPending_{false};
};

}  // namespace kymo::gui
