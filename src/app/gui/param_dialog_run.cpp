// Running a parameter dialog from any thread, and the small dialogs; see param_dialog.h.
// snapshot; the rows of a page are in param_page.cpp. See param_dialog.h.
#include "app/gui/param_dialog.h"

#include <QShortcut>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "app/gui/font_resolution.h"
#include "app/gui/param_files.h"
#include "app/gui/tab_strip.h"
#include "app/gui/ui_services.h"
#include "params/param_storage.h"
#include "platform/paths.h"

namespace kymo::gui {

int run_param_dialog(QWidget* owner, DialogDescriptor& d, const DialogActions& actions,
                     UiServices& ui) {
  // Widgets live on the user-interface thread. The analysis thread (manual
  // scaling, plot ranges) gets the dialog there and waits for it to close.
  if (QCoreApplication::instance() != nullptr &&
      QThread::currentThread() != QCoreApplication::instance()->thread()) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { run_param_dialog(nullptr, d, actions, ui); },
        Qt::BlockingQueuedConnection);
    return 0;
  }
  ParamDialog dialog(owner, d, actions, ui);
  dialog.exec();
  return 0;
}

DialogDescriptor small_dialog_descriptor() {
  DialogDescriptor d;
  d.title = "Parameters";
  d.fontSize = 13;
  d.fontFace = "comic sans ms";
  d.readSaveEnabled = 0;
  d.dialogX = 10;
  d.dialogY = 10;
  d.dialogWidth = 180;
  return d;
}

int run_small_param_dialog(std::span<ParamDescriptor> rows, const PageLayout& layout,
                           QWidget* owner, UiServices& ui, std::int32_t* result) {
  DialogDescriptor d = small_dialog_descriptor();
  d.rows = rows;
  d.pageLayout = &layout;
  const int r = run_param_dialog(owner, d, {}, ui);
  if (result != nullptr) *result = d.result;
  return r;
}

}  // namespace kymo::gui
