// kymotrac: the desktop program. Opens the main window and follows the
// start-up mode of the preferences (by default: choose recordings, then edit
// the parameters).
//
//   kymotrac                 # file dialog, then the parameter dialog
//   kymotrac cell1.abf       # the given recordings
#include <QApplication>
#include <QIcon>

#include "app/gui/app_state.h"
#include "app/gui/main_window.h"
#include "app/gui/ui_services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("kymotrac");
  QApplication::setApplicationDisplayName("Kymotrac");
  QApplication::setDesktopFileName("kymotrac");
  QApplication::setWindowIcon(QIcon(":/kymotrac.svg"));
  // The program ends only when asked to, not when its last window hides
  // (the main window stays hidden while the parameter dialog is open).
  QApplication::setQuitOnLastWindowClosed(false);

  kymo::gui::AppState state;
  kymo::gui::MainWindow window(state, kymo::gui::default_ui_services());
  QObject::connect(&window, &kymo::gui::MainWindow::quit_requested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  window.start(QApplication::arguments().mid(1));
  return QApplication::exec();
}
