// The main window's menus, docks, run reports and dropped files; see main_window.h.
#include "app/gui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSessionManager>
#include <QTimer>

#include "app/gui/about_box.h"
#include "app/gui/desktop_run.h"
#include "app/gui/help_window.h"
#include "app/gui/open_recordings.h"
#include "app/gui/panel_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/param_files.h"
#include "app/gui/preferences.h"
#include "app/gui/qt_canvas.h"
#include "app/gui/recordings_overview.h"
#include "app/gui/run_host_qt.h"
#include "app/gui/surface_widget.h"
#include "app/gui/themed_canvas.h"
#include "app/gui/ui_services.h"
#include "analysis/cursor_windows.h"
#include "display/cursor_modes.h"
#include "params/param_storage.h"

namespace kymo::gui {

// Each item made by add keeps its command number as the action's data and passes it to
// run_command, so a click and a shortcut take the same path. The HP-GL item has no number and
// writes state_.hpglFiles directly. "&Help" has to stay the last entry, because build_docks puts
// "&View" in front of whatever is last.
void MainWindow::build_menu() {
  auto add = [this](QMenu* menu, const QString& text, int command) {
    QAction* a = menu->addAction(text);
    a->setData(command);
    connect(a, &QAction::triggered, this, [this, command] { run_command(command); });
    return a;
  };
  QMenuBar* bar = menuBar();
  bar->setObjectName("gmenu");
  QMenu* file = bar->addMenu("&File");
  // The text after the tab is only what the menu displays at its right edge; the key works because
  // of setShortcut, so the two have to be changed together.
  add(file, "&Open...\tCtrl+O", kCmdOpen)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  // Beside the metafile of "Enable CGM output": the picture for a plotter.
  QAction* hpgl = file->addAction("Write &HP-GL plot files");
  hpgl->setObjectName("hpglFiles");
  hpgl->setCheckable(true);
  hpgl->setChecked(state_.hpglFiles);
  hpgl->setToolTip("Each run also writes its picture as <recording>.hpgl in the data folder.");
  connect(hpgl, &QAction::toggled, this, [this](bool on) { state_.hpglFiles = on; });
  add(file, "E&xit", kCmdExit);
  QMenu* params = bar->addMenu("Para&meters");
  add(params, "&Edit \tAlt+E", kCmdEdit)->setShortcut(QKeySequence(Qt::ALT | Qt::Key_E));
  params->addSeparator();
  add(params, "&Read\tAlt+R", kCmdRead)
      ->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_R), QKeySequence(Qt::Key_F8)});
  add(params, "&Save\tAlt+S", kCmdSave)
      ->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_S), QKeySequence(Qt::Key_F9)});
  params->addSeparator();
  add(params, "&Preferences\tAlt+P", kCmdPreferences)
      ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
  // "&Go" sits in the bar as a plain action without a drop-down, so one click starts the command.
  // The helper above needs a QMenu, hence the number and the connection are set by hand.
  QAction* go = bar->addAction("&Go");
  go->setData(kCmdGo);
  go->setShortcut(QKeySequence(Qt::Key_F10));
  connect(go, &QAction::triggered, this, [this] { run_command(kCmdGo); });
  QMenu* help = bar->addMenu("&Help");
  add(help, "&Help", kCmdHelp)->setShortcut(QKeySequence(Qt::Key_F1));
  add(help, "About...", kCmdAbout);
  // Shortcuts work while the window has the focus, menus open or not.
  for (QAction* a : findChildren<QAction*>()) a->setShortcutContext(Qt::WindowShortcut);
}

// run_ must exist, since it supplies the panel, and build_menu must have filled the bar. The slot
// for doing uses runStatus_, which is created further down, so the panel must not emit that signal
// before this method is through.
void MainWindow::build_docks() {
  // The command panel: a bar under the picture, part of the window, shown
  // while a run goes; dragged out, it floats.
  panelDock_ = new QDockWidget("Command panel", this);
  panelDock_->setObjectName("panelDock");
  // Without the closable feature the dock has no close button; PanelWindow::set_shown shows and
  // hides it.
  panelDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  panelDock_->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
  PanelWindow* panel = run_->panel_window();
  // setWidget makes the dock the panel's parent, which is how PanelWindow::set_shown finds the
  // dock.
  panelDock_->setWidget(panel);
  addDockWidget(Qt::BottomDockWidgetArea, panelDock_);
  panelDock_->hide();
  connect(panel, &PanelWindow::doing, this, [this](const QString& t) {
    if (!t.isEmpty()) runStatus_->setText(t);
  });

  // The run log: every line a run reports, as `kymo run` prints them.
  log_ = new QPlainTextEdit;
  log_->setObjectName("runLog");
  log_->setReadOnly(true);
  log_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Beyond this many lines the log drops its oldest ones, so long sessions do not grow it without
  // limit.
  log_->setMaximumBlockCount(20000);
  log_->setPlaceholderText("The reports of each run appear here.");
  logDock_ = new QDockWidget("Run log", this);
  logDock_->setObjectName("logDock");
  logDock_->setWidget(log_);
  addDockWidget(Qt::BottomDockWidgetArea, logDock_);
  // Starting height of four text lines plus 12 pixels: a line spacing of 16 gives 76. The user can
  // still drag it.
  resizeDocks({logDock_}, {QFontMetrics(log_->font()).lineSpacing() * 4 + 12}, Qt::Vertical);

  runStatus_ = new QLabel;
  runStatus_->setObjectName("runStatus");
  runStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addWidget(runStatus_, 2);

  QMenu* view = new QMenu("&View", this);
  QAction* logAction = logDock_->toggleViewAction();
  logAction->setText("Run &log");
  logAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  view->addAction(logAction);
  QAction* classic = view->addAction("&Classic colours");
  classic->setCheckable(true);
  classic->setObjectName("classicColours");
  classic->setChecked(state_.classicColors);  // as KYMTR.ini had it
  classic->setToolTip("The lavender surface and bright palette of earlier versions; "
                      "otherwise a white surface with colours every reader can tell apart.");
  // Connected after setChecked, so restoring the stored choice neither repaints the canvas nor
  // writes the preferences. The background index is read at each toggle, not captured here.
  connect(classic, &QAction::toggled, this, [this](bool on) {
    state_.classicColors = on;
    canvas_->set_background(themed_surface(on ? ColorTheme::classic : ColorTheme::light,
                                           color_from_index(device_.backgroundColor)));
    store_colours(state_);  // kept for the next start at once
  });
  view->addSeparator();
  QAction* zoomOut = view->addAction("Zoom &out\tCtrl+-");
  zoomOut->setData(kCmdZoomOut);
  zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
  zoomOut->setShortcutContext(Qt::WindowShortcut);
  zoomOut->setStatusTip("Back to the picture before the last zoom box, then to automatic scaling");
  connect(zoomOut, &QAction::triggered, this, [this] { run_command(kCmdZoomOut); });
  menuBar()->insertMenu(menuBar()->actions().last(), view);  // before "&Help"
}

QString MainWindow::run_status() const { return runStatus_->text(); }

// "a\nb\n" adds the lines a and b to the log and leaves b in the status bar. Text without any
// non-empty line logs nothing and clears the status.
void MainWindow::report(const QString& line) {
  for (const QString& l : line.split('\n', Qt::SkipEmptyParts)) log_->appendPlainText(l);
  lastReport_ = line.section('\n', -1, -1, QString::SectionSkipEmpty);
  runStatus_->setText(lastReport_);
}

// Connect once per host: a second call for the same host would log every line twice.
void MainWindow::connect_run_reports() {
  QtRunHost* host = run_->host();
  if (host == nullptr) return;
  connect(host, &QtRunHost::status_text, this, &MainWindow::report);
  connect(host, &QtRunHost::error_text, this, &MainWindow::report);
  // Progress goes to the status label alone and changes neither the log nor lastReport_.
  connect(host, &QtRunHost::progress_text, this,
          [this](const QString& t) { runStatus_->setText(t.trimmed()); });
  connect(host, &QtRunHost::recording_started, this,
          [this](const QString& name, int index, int count) {
            set_main_title(this, name);
            show_current_recording(this, name, index, count);
            if (count > 1) report(QString("Recording %1 of %2: %3").arg(index).arg(count).arg(name));
          });
}

// One local .abf file among the dragged items is enough to accept; dropEvent leaves out the
// others. An event not accepted here makes Qt refuse the drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (run_->running() || !e->mimeData()->hasUrls()) return;
  for (const QUrl& url : e->mimeData()->urls()) {
    if (url.isLocalFile() && url.toLocalFile().endsWith(".abf", Qt::CaseInsensitive)) {
      e->acceptProposedAction();
      return;
    }
  }
}

void MainWindow::dropEvent(QDropEvent* e) {
  // Checked again because a run may have started since the drag entered the window.
  if (run_->running()) return;
  QStringList files;
  for (const QUrl& url : e->mimeData()->urls()) {
    if (url.isLocalFile() && url.toLocalFile().endsWith(".abf", Qt::CaseInsensitive))
      files << url.toLocalFile();
  }
  if (files.isEmpty()) return;
  e->acceptProposedAction();
  open_dropped_recordings(this, state_, ui_, files);
  // Runs whether or not the file could be read: for an unreadable single file finish_open has
  // already put the earlier choice back.
  after_open();
}

}  // namespace kymo::gui
