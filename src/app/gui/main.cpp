// kymotrac: the desktop program. Opens the main window and follows the
// start-up mode of the preferences (by default: choose recordings, then edit
// the parameters).
//
//   kymotrac                 # file dialog, then the parameter dialog
//   kymotrac cell1.abf       # the given recordings
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

#include "app/gui/app_state.h"
#include "app/gui/main_window.h"
#include "app/gui/ui_services.h"
#include "platform/heap_pages.h"

namespace {

// --help and --version answer before any window (or display) is needed.
bool answered_without_window(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: kymotrac [RECORDING.abf ...]\n"
          "Kymotrac, the desktop program for episodic ABF recordings.\n"
          "Without recordings it asks for them (or follows the start-up mode of the\n"
          "preferences); with recordings it opens them. Press F10 (File > Go) to analyse.\n"
          "  --help      this text\n"
          "  --version   the program's version\n"
          "For scripts and batches use kymo (kymo --help).\n");
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kymotrac (Kymotrac) 15.41\n");
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  kymo::use_large_heap_pages();
  if (answered_without_window(argc, argv)) return 0;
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
