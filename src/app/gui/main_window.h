// The main window "KYMTR": menu "gmenu" with its accelerators, the parameter
// set and preferences (AppState), the commands, the start-up modes O, H and
// N, the drawing surface the analysis draws on, and the mouse state the
// interactive cursors poll.
//
//   kymo::gui::AppState state;
//   kymo::gui::MainWindow window(state, kymo::gui::default_ui_services());
//   QObject::connect(&window, &MainWindow::quit_requested, &app, &QApplication::quit);
//   window.start(QApplication::arguments().mid(1));
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "app/gui/app_state.h"
#include "app/gui/drawing_surface.h"
#include "app/gui/main_commands.h"
#include "display/shared_mouse.h"
#include "plot/plot_device.h"

class QAction;
class QDockWidget;
class QLabel;
class QPlainTextEdit;
class QTextBrowser;

namespace kymo::gui {

class DesktopRun;
class ParamDialog;
class SurfaceCanvas;
class UiServices;

// Title "KYMTR - <name>", or "KYMTR - (untitled)" for an empty name.
void set_main_title(QWidget* window, const QString& name);
// A box captioned "KYMTR" with a warning icon; %s in `format` becomes the name
// (or "(untitled)").
void warn_box(QWidget* window, UiServices& ui, const QString& format, const QString& name);
// Replaces the text of the menu item with that command number, in the menu
// bar or any of its drop-down menus. Returns false when there is none.
bool set_menu_item_text(QMainWindow* window, int command, const QString& text);

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Window creation: builds the table, reads (and completes) KYMTR.ini,
  // prepares the parameter files, binds the drawing surface and greys "&Go".
  // `state` must not have been initialised yet, but HOME/XDG_CONFIG_HOME may
  // point anywhere (tests use a temporary folder).
  MainWindow(AppState& state, UiServices& ui, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up after creation: without arguments mode 'O' shows the
  // window and the others post the Open command; file arguments are checked
  // (the first must be an .abf recording).
  void start(const QStringList& arguments);

  // Runs the command now / from the event loop, as the menu would.
  void run_command(int command);
  void post_command(int command);
  QAction* command_action(int command) const;

  AppState& state() { return state_; }
  SharedMouse& mouse() { return mouse_; }
  DrawingSurface& surface() { return surface_; }
  PlotDevice& plot_device() { return device_; }

  // Called with every parameter dialog just before it runs modally; tests
  // use it to press buttons. Unset in the program.
  std::function<void(ParamDialog&)> on_param_dialog;

  // The analysis run of "&Go" (desktop_run.h).
  DesktopRun& run() { return *run_; }

  // The run log: every report line of the runs, selectable and copyable.
  QPlainTextEdit* run_log() const { return log_; }
  QDockWidget* log_dock() const { return logDock_; }
  // The dock that holds the command panel under the picture.
  QDockWidget* panel_dock() const { return panelDock_; }
  // The status bar's line of what the run does or said last.
  QString run_status() const;
  // Adds a line to the run log and shows it in the status bar.
  void report(const QString& line);

 signals:
  // The program should end (the parameter dialog was closed in mode 'H' or
  // 'N', or the window was closed). Connected to QApplication::quit.
  void quit_requested();
  // "&Go" was chosen and a run started.
  void go_requested();
  // A run has ended and its settings are back (after the title and menus).
  void run_finished();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void build_menu();
  void build_docks();
  void after_open();
  void connect_run_reports();
  void edit_parameters();
  void open_command();
  void save_and_quit();
  void start_run();
  void end_run();
  void update_go();
  void set_run_menus_enabled(bool enabled);
  // "Zoom out" (kCmdZoomOut): the view before the last zoom box, then
  // automatic scaling, drawn by a new run; in the measurement mode, its
  // panel's "&Zoom out".
  void zoom_out();

  AppState& state_;
  UiServices& ui_;
  SharedMouse mouse_;
  DrawingSurface surface_;
  std::unique_ptr<SurfaceCanvas> canvas_;
  PlotDevice device_;
  QPointer<QTextBrowser> help_;
  std::unique_ptr<DesktopRun> run_;
  QDockWidget* panelDock_ = nullptr;
  QDockWidget* logDock_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QLabel* runStatus_ = nullptr;
  QString lastReport_;  // of the run going or last ended
  bool quitting_ = false;
  bool dialogClosedByGo_ = false;  // the parameter dialog opens again after the run
  bool closing_ = false;           // the window is closing: a run's end starts nothing
};

}  // namespace kymo::gui
