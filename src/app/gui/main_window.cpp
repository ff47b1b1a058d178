// The main window; see main_window.h.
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

namespace {

constexpr const char* kGoUnavailable = "Choose recordings with \"&Open\" first.";

QString untitled_or(const QString& name) { return name.isEmpty() ? "(untitled)" : name; }

}  // namespace

void set_main_title(QWidget* window, const QString& name) {
  window->setWindowTitle(QString("%1 - %2").arg(kShortName, untitled_or(name)));
}

void warn_box(QWidget* window, UiServices& ui, const QString& format, const QString& name) {
  QString text = format;
  text.replace("%s", untitled_or(name));
  ui.warning(window, kShortName, text);
}

bool set_menu_item_text(QMainWindow* window, int command, const QString& text) {
  const QList<QAction*> top = window->menuBar()->actions();
  for (QAction* a : top) {
    if (a->data().toInt() == command) {
      a->setText(text);
      return true;
    }
  }
  for (QAction* a : top) {
    if (QMenu* menu = a->menu()) {
      for (QAction* item : menu->actions()) {
        if (item->data().toInt() == command) {
          item->setText(text);
          return true;
        }
      }
    }
  }
  return false;
}

MainWindow::MainWindow(AppState& state, UiServices& ui, QWidget* parent)
    : QMainWindow(parent), state_(state), ui_(ui) {
  setObjectName("KYMTR");
  // Large enough for a picture, never larger than the screen (also at 2x
  // scaling, where the screen has half the logical pixels).
  const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  resize(std::min(1000, avail.width() * 9 / 10), std::min(720, avail.height() * 85 / 100));
  move(avail.center() - rect().center());
  setAcceptDrops(true);
  build_menu();

  // Creation, in the order the parts depend on each other.
  mouse_.clear();
  init_app_state(state_);
  for (const std::string& e : state_.tableErrors) {
    ui_.warning(this, "Exiting on error", QString::fromStdString(e));
  }
  set_menu_item_text(this, kCmdAbout, QString("About %1...").arg(kShortName));
  for (const QString& problem : read_preferences(state_)) ui_.warning(this, "Error", problem);
  size_main_dialog(state_.mainDescriptor);
  if (auto e = prepare_parameter_file_dialogs(state_.mainDescriptor)) {
    ui_.warning(this, "Exiting on error", QString::fromStdString(*e));
  }

  auto* view = new SurfaceWidget(&surface_, &mouse_, this);
  setCentralWidget(view);
  install_recordings_overview(this, view, &surface_);
  canvas_ = std::make_unique<SurfaceCanvas>(&surface_);
  bind_canvas(*canvas_, device_);
  device_.scaleTextToWindow = 1;
  device_.backgroundColor = 9;
  device_.textColor = 8;
  device_.markerColor = 4;
  canvas_->set_background(themed_surface(state_.classicColors ? ColorTheme::classic : ColorTheme::light,
                                         color_from_index(device_.backgroundColor)));

  run_ = std::make_unique<DesktopRun>(this, state_, surface_, mouse_, ui_);
  connect(run_.get(), &DesktopRun::finished, this, [this] { end_run(); });
  build_docks();
  update_go();

  // Logging off or shutting down may always go on: nothing is asked. The
  // window's close (which saves) follows when the session ends.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager&) {});
}

MainWindow::~MainWindow() { run_->stop(); }

QAction* MainWindow::command_action(int command) const {
  for (QAction* a : menuBar()->actions()) {
    if (a->data().toInt() == command) return a;
    if (QMenu* menu = a->menu()) {
      for (QAction* item : menu->actions()) {
        if (item->data().toInt() == command) return item;
      }
    }
  }
  return nullptr;
}

void MainWindow::start(const QStringList& arguments) {
  if (arguments.isEmpty()) {
    if (state_.mainDescriptor.mainWindowMode == 'O') {
      show();
    } else {
      post_command(kCmdOpen);
    }
  } else {
    // Names on the command line are relative to where the program started.
    state_.fileList.clear();
    state_.fileList.entries.push_back(QDir::currentPath().toStdString());
    for (const QString& a : arguments) state_.fileList.entries.push_back(a.toStdString());
    state_.commandLineFlag = true;
    state_.displayName = arguments.front().toStdString();
    update_go();
    if (arguments.front().contains(".abf") || arguments.front().contains(".ABF")) {
      post_command(kCmdGo);
    } else {
      ui_.warning(this, "This is not an ABF File!!", arguments.front());
    }
    show();
  }
  set_main_title(this, QString::fromStdString(state_.displayName));
  update_recordings_overview(this, state_);
}

void MainWindow::post_command(int command) {
  QTimer::singleShot(0, this, [this, command] { run_command(command); });
}

void MainWindow::run_command(int command) {
  switch (command) {
    case kCmdOpen:
      open_command();
      break;
    case kCmdExit:
      close();
      break;
    case kCmdHelp:
      if (!show_user_guide(this, help_)) {
        warn_box(this, ui_, "The user guide of %s is not installed.", kShortName);
      }
      break;
    case kCmdAbout: {
      AboutBox box(this);
      place_on_screen(&box, this);
      box.exec();
      break;
    }
    case kCmdGo:
      update_go();  // the file list may have changed since
      if (command_action(kCmdGo)->isEnabled()) start_run();
      break;
    case kCmdEdit:
      edit_parameters();
      break;
    case kCmdRead:
      read_parameter_file(this, state_.mainDescriptor, ui_);
      activateWindow();
      break;
    case kCmdSave:
      save_parameter_file(this, state_.mainDescriptor, ui_);
      activateWindow();
      break;
    case kCmdPreferences:
      preferences_dialog(this, state_, ui_);
      activateWindow();
      break;
    case kCmdZoomOut:
      zoom_out();
      break;
    default:
      break;
  }
}

void MainWindow::open_command() {
  open_recordings(this, state_, ui_);
  after_open();
  if (state_.mainDescriptor.mainWindowMode != 'O') post_command(kCmdEdit);
}

void MainWindow::after_open() {
  set_main_title(this, QString::fromStdString(state_.displayName));
  update_recordings_overview(this, state_);
  update_go();
}

void MainWindow::edit_parameters() {
  DialogDescriptor& d = state_.mainDescriptor;
  const char mode = d.mainWindowMode;
  if (mode != 'O') hide();
  const std::int32_t points = state_.settings.scopePointsPerSweep;
  const char override = state_.settings.overrideFrameLength;
  d.openClosesDialog = 1;

  DialogActions actions;
  actions.goAvailable = !state_.fileList.empty() && !run_->running();
  actions.goUnavailableReason = kGoUnavailable;
  // A dialog that stays open on "&Go" starts the run beside it.
  actions.go = [this](QWidget*) {
    run_command(kCmdGo);
    return 0;
  };
  {
    ParamDialog dialog(this, d, actions, ui_);
    if (on_param_dialog) on_param_dialog(dialog);
    if (!dialog.is_closed()) dialog.exec();
  }

  if (points != state_.settings.scopePointsPerSweep ||
      override != state_.settings.overrideFrameLength) {
    reread_header(this, state_, ui_);
  }
  // Accepted values reach KYMTR.ini at once, not only when the program ends.
  if (d.result != kDialogCancelled) store_parameters(state_);
  if (mode == 'N' || (mode == 'H' && d.result == kDialogCancelled)) {
    save_and_quit();
    return;
  }
  show();
  activateWindow();
  if (d.goClosesDialog && d.result == kDialogGo) {
    dialogClosedByGo_ = true;
    post_command(kCmdGo);
  }
  if (d.openClosesDialog && d.result == kDialogOpen) post_command(kCmdOpen);
}

void MainWindow::save_and_quit() {
  write_data_directory_and_parameters(state_);
  quitting_ = true;
  emit quit_requested();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // A run still going is cancelled at its next look at the panel; the
  // program waits for its thread before it ends.
  closing_ = true;
  run_->stop();
  if (!quitting_) {
    write_data_directory_and_parameters(state_);
    quitting_ = true;
    emit quit_requested();
  }
  e->accept();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The surface follows the client area (SurfaceWidget resizes it); the
  // device takes the new size for the next picture.
  const QSize s = centralWidget() ? centralWidget()->size() : size();
  device_.pixelWidth = s.width();
  device_.pixelHeight = s.height();
  // A run takes the new size at its next pass, through its host.
  if (run_ && run_->host() != nullptr) run_->host()->surface_resized(s);
}

// "&Open", the "Para&meters" menu and "&Go", which a run must not meet.
void MainWindow::set_run_menus_enabled(bool enabled) {
  command_action(kCmdOpen)->setEnabled(enabled);
  QAction* edit = command_action(kCmdEdit);
  for (QAction* a : menuBar()->actions()) {
    if (a->menu() != nullptr && a->menu()->actions().contains(edit)) a->setEnabled(enabled);
  }
  command_action(kCmdGo)->setEnabled(enabled);
}

// "&Go" needs recordings and no run going.
void MainWindow::update_go() {
  QAction* go = command_action(kCmdGo);
  const bool can = !state_.fileList.empty() && !run_->running();
  go->setEnabled(can);
  go->setToolTip(can ? QString() : QString(kGoUnavailable));
  go->setStatusTip(can ? QString() : QString(kGoUnavailable));
  if (QAction* zoomOut = command_action(kCmdZoomOut))
    zoomOut->setEnabled(run_->running() || run_->zoom_history().can_zoom_out());
}

void MainWindow::start_run() {
  if (run_->running() || state_.fileList.empty()) return;
  // A measurement without its cursor windows is refused before any file is
  // run, with the words kymo run uses.
  if (const std::string why = cursor_request_problem(state_.settings); !why.empty()) {
    ui_.warning(this, kProgramTitle, QString::fromStdString("Cannot start the run: " + why));
    return;
  }
  // The commands that could start a second run or change the parameters
  // wait for the end of this one.
  set_run_menus_enabled(false);
  command_action(kCmdGo)->setEnabled(false);
  set_main_title(this, QString::fromStdString(state_.displayName));
  show_current_recording(this, QString::fromStdString(state_.displayName), 1,
                         chosen_recording_count(state_));
  show();
  // The overview goes and the panel's bar comes before the run takes the
  // picture's size.
  if (auto* overview = recordings_overview(this)) overview->hide();
  surface_.clear();
  panelDock_->show();
  // The log beside the panel where the window is wide enough for both,
  // otherwise under it.
  const int logWidth = QFontMetrics(log_->font()).averageCharWidth() * 30;
  const bool sideBySide = run_->panel_window()->minimumWidth() + logWidth < width();
  if (!logDock_->isFloating() && dockWidgetArea(logDock_) == Qt::BottomDockWidgetArea &&
      !panelDock_->isFloating())
    splitDockWidget(panelDock_, logDock_, sideBySide ? Qt::Horizontal : Qt::Vertical);
  if (layout() != nullptr) layout()->activate();
  lastReport_.clear();
  if (!run_->start()) {
    end_run();
    return;
  }
  connect_run_reports();
  update_go();  // "Zoom out" reaches the measurement mode while the run goes
  emit go_requested();
}

void MainWindow::end_run() {
  set_run_menus_enabled(true);
  // The panel's bar has gone: the picture, not the log, takes its room, and
  // the status bar keeps the run's last report rather than its last frame.
  resizeDocks({logDock_}, {QFontMetrics(log_->font()).lineSpacing() * 4 + 12}, Qt::Vertical);
  if (!lastReport_.isEmpty()) runStatus_->setText(lastReport_);
  update_go();
  // What the run changed (cursor sets, scaling, sweep list ...) is kept even
  // if the program ends abnormally later.
  store_parameters(state_);
  const auto& outcomes = run_->outcomes();
  bool failed = false;
  bool cancelled = false;
  for (const RunOutcome& o : outcomes) {
    failed = failed || !o.processed();
    cancelled = cancelled || o.cancelled;
  }
  if (!outcomes.empty() && !failed && !cancelled)
    set_main_title(this, QString::fromStdString(state_.displayName) + "->Done");
  if (quitting_ || closing_) return;
  // The end-of-run box; a start from the command line ends by itself instead.
  if (state_.mainDescriptor.statusBoxOn && !outcomes.empty() && !state_.commandLineFlag)
    ui_.warning(this, kProgramTitle, "OK");
  activateWindow();
  emit run_finished();
  // A start with recordings on the command line ends with its run.
  if (state_.commandLineFlag) {
    post_command(kCmdExit);
    return;
  }
  // The measurement mode's "&Zoom out": the view before, shown at once.
  if (run_->zoom_out_asked()) {
    post_command(kCmdZoomOut);
    return;
  }
  if (dialogClosedByGo_) {
    dialogClosedByGo_ = false;
    post_command(kCmdEdit);
  }
}

void MainWindow::zoom_out() {
  if (run_->running()) {
    // Only the measurement mode has a zoom to undo while a run goes: its
    // panel button answers.
    QPushButton* b = run_->panel_window()->button(PANEL_BUTTON3_ID);
    if (b != nullptr && b->isVisible() && b->text() == kZoomOutLabel)
      run_->panel_window()->press(PANEL_BUTTON3_ID);
    return;
  }
  const ZoomStep step = run_->zoom_history().zoom_out(state_.settings);
  update_go();
  if (step == ZoomStep::none) {
    report("Zoom out: the scaling is automatic already.");
    return;
  }
  report(step == ZoomStep::previous ? "Zoom out: the view before the last zoom box."
                                    : "Zoom out: automatic scaling.");
  store_parameters(state_);
  run_command(kCmdGo);
}

}  // namespace kymo::gui
