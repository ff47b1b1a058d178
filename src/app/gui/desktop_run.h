// "&Go" on the desktop: the run over the chosen recordings on an analysis
// thread of its own, with the command panel, the drawing surface and the
// mouse of the main window.
//
//   DesktopRun run(mainWindow, state, surface, mouse, ui);
//   QObject::connect(&run, &DesktopRun::finished, ...);   // title, menus, exit
//   run.start();            // copies the settings into the run's session
//   ...
//   run.stop();             // main window closing: cancel, wait, join
//
// The threading contract of run/run_recording.h: the settings are copied into
// the run's own session at start and the fields a run changes are taken back
// (take_back_run_settings) on the interface thread when it has ended, and
// whether the Y limits are known goes from one run to the next; in
// between the interface thread touches only the panel's pressed button (via
// the panel window), the shared mouse and the host.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/noise.h"
#include "app/gui/app_state.h"
#include "display/zoom_history.h"
#include "run/run_recording.h"

class QWidget;

namespace kymo {
class SharedMouse;
}

namespace kymo::gui {

class DrawingSurface;
class PanelWindow;
class QtRunHost;
class UiServices;

// The paths of the chosen recordings: one full path, or a folder and names.
std::vector<std::string> run_paths(const FileList& list);

class DesktopRun : public QObject {
  Q_OBJECT
 public:
  DesktopRun(QWidget* owner, AppState& state, DrawingSurface& surface, SharedMouse& mouse,
             UiServices& ui);
  ~DesktopRun() override;

  // Starts a run over the file list; false when one is running already or
  // there is nothing to run.
  bool start();
  bool running() const { return thread_.joinable(); }
  // Cancels the run at its next look at the panel, releases every wait,
  // and joins the thread (processing events meanwhile). Nothing when idle.
  void stop();

  PanelWindow* panel_window() const { return panel_; }
  QtRunHost* host() const { return host_.get(); }
  // The run's session: read only, and only what the run no longer writes
  // (tests read the picture's scales while a cursor mode polls the mouse).
  const Session* session() const { return session_.get(); }
  // The outcomes of the last run, one per file.
  const std::vector<RunOutcome>& outcomes() const { return outcomes_; }
  // The views the zoom boxes of every run so far replaced, last on top.
  ZoomHistory& zoom_history() { return zoomHistory_; }
  // The last run ended with the measurement mode's "&Zoom out".
  bool zoom_out_asked() const;

 signals:
  // The run has ended and its settings are back in the AppState.
  void finished();

 private:
  void join_and_take_back();

  QWidget* owner_;
  AppState& state_;
  DrawingSurface& surface_;
  SharedMouse& mouse_;
  UiServices& ui_;
  PanelWindow* panel_;
  std::unique_ptr<QtRunHost> host_;
  std::unique_ptr<Session> session_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::vector<RunOutcome> outcomes_;
  // The Y limits in the settings were set by a run (its scaling pass, a fixed
  // scale, "Manual Scaling" or a zoom box), so the next run may keep them.
  bool limitsKnown_ = false;
  // The G noise totals add up over every run until the program ends.
  NoiseTotals noiseTotals_;
  ZoomHistory zoomHistory_;
};

}  // namespace kymo::gui
