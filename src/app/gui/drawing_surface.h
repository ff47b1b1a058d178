// The main window's picture: an image that the analysis thread draws into and
// the window shows. The image is guarded by a mutex; after drawing, the
// drawing side calls changed(), which reaches the window as a queued signal,
// so the window repaints on its own thread.
//
//   DrawingSurface surface;
//   {
//     auto lock = surface.lock();
//     QPainter p(&surface.image());   // only while the lock is held
//     ...
//   }
//   surface.notify_changed();          // any thread
#pragma once

#include <atomic>

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSize>

namespace kymo::gui {

class DrawingSurface : public QObject {
  Q_OBJECT
 public:
  explicit DrawingSurface(QObject* parent = nullptr);

  [[nodiscard]] QMutexLocker<QMutex> lock() { return QMutexLocker<QMutex>(&mutex_); }
  // The image; use only while holding lock().
  QImage& image() { return image_; }

  // New size in pixels (the window's client area). The old picture is kept
  // in the top-left corner; uncovered parts take the background colour.
  void resize(QSize size);
  QSize size();
  void set_background(QColor color);

  // Emits changed() unless a repaint is already on its way; the window calls
  // repainted() when it has drawn, so bursts of drawing cost one event.
  void notify_changed();
  void repainted() { repaintPending_ = false; }

 signals:
  // Emitted by whoever drew; connected queued to the window's update().
  void changed();

 private:
  QMutex mutex_;
  QImage image_;
  QColor background_{Qt::white};
  std::atomic<bool> repaintPending_{false};
};

}  // namespace kymo::gui
