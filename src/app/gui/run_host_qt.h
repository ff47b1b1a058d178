// The desktop's RunHost: the run's calls from the analysis thread reach the
// windows on the interface thread. Every call is queued to the interface
// thread; a call that needs an answer (a message box, a graph window, the
// printer or clipboard of a pass, "Manual Scaling" and the axis ranges of an
// XY plot) waits on an auto-reset event that the interface side signals when
// it is done. Once the host is stopping, no call
// waits any more, so a run being cancelled always comes to its end.
//
//   QtRunHost host(owner, panelWindow, surface, mouse, ui, dataDirectory);
//   std::thread t([&] { kymo::run_recordings(session, files, host); });
//   ...
//   host.stop();            // the window closes: cancel and let every wait go
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/gui/fit_results.h"
#include "app/gui/graph_window.h"
#include "app/gui/panel_window.h"
#include "app/gui/pass_files.h"
#include "app/gui/run_dialogs.h"
#include "app/gui/themed_canvas.h"
#include "platform/auto_reset_event.h"
#include "run/results_table.h"
#include "params/analysis_settings.h"
#include "run/run_host.h"

class QWidget;

namespace kymo {
class SharedMouse;
class SvgCanvas;
}

namespace kymo::gui {

class DrawingSurface;
class SurfaceCanvas;
class UiServices;

class QtRunHost : public QObject, public RunHost {
  Q_OBJECT
 public:
  QtRunHost(QWidget* owner, PanelWindow* panel, DrawingSurface* surface, SharedMouse* mouse,
            UiServices& ui, QString dataDirectory);
  ~QtRunHost() override;

  // RunHost, called on the analysis thread.
  PanelFrontEnd* panel() override { return &front_; }
  MouseSource* mouse() override;
  void text(std::string_view text) override;
  void error(std::string_view text) override;
  void progress(std::string_view text) override;
  bool prepare_settings(AnalysisSettings& settings, std::string& error) override;
  bool begin_pass(Session& s, PassKind kind, const std::string& path) override;
  void end_pass(Session& s, PassKind kind, const std::string& path) override;
  int show_results(ResultsGraph* results) override;
  int run_graph_window(GraphWindow& graph, int timeoutMs = 0) override;
  bool stopping() const override { return stopping_.load(); }
  bool manual_scaling(AnalysisSettings& settings) override;
  std::ostream* sweep_text() override { return files_.sweep_text(); }
  bool ask_plot_ranges(std::span<PlotRangeRow, 4> rows) override;

  // The font face of "Manual Scaling": the main parameter dialog's. Set
  // before the run starts.
  void set_dialog_font_face(std::string face) { dialogFontFace_ = std::move(face); }
  // The labels of the channels "Manual Scaling" edits (sampling positions 0
  // and 1 of the first recording), shown beside their limits. Set before
  // the run starts; empty ones show nothing.
  void set_scaling_channels(std::array<std::string, 2> labels) {
    scalingChannels_ = std::move(labels);
  }
  // The colours of the screen, the printed page and the copy.
  void set_theme(ColorTheme theme) { theme_ = theme; }
  // The program ends with this run (recordings on its command line): a copy
  // is also written beside the printed pages, since the clipboard goes
  // with the program unless a clipboard manager takes it.
  void set_copies_to_file(bool on) { copiesToFile_ = on; }
  // Each recording's picture also goes to "<data folder>/<name>.hpgl", as
  // `kymo run --hpgl` writes it.
  void set_hpgl_files(bool on) { hpglFiles_ = on; }
  // The font size of the preferences (pixels): the screen's text follows it.
  void set_font_size(int pixels) { fontSize_ = pixels; }
  // Before the run starts: the recordings it goes through, and the user's
  // settings, which every file of several keeps where it can hold them
  // (per_file_settings.h). `session` is the run's; its header is read in
  // prepare_settings.
  void set_run(std::vector<std::string> paths, const AnalysisSettings& user,
               const Session* session);

  // Interface thread: the run is being cancelled; every wait is released and
  // no new one starts; an open graph window closes.
  void stop();
  // Interface thread: the drawing surface changed size; the run applies it
  // to its device at the start of its next pass.
  void surface_resized(QSize size);

  // The last status text and the last pass report, for the main window.
  QString last_text() const;
  // Where a print pass or graph window print went, or why it failed.
  QString last_report() const;
  // The graph window open now (interface thread), or null.
  GraphWindowQt* graph_window() const { return graph_; }
  // The dialog of real rows open now ("Manual Scaling", axis ranges;
  // interface thread), or null.
  ParamDialog* rows_dialog() const { return rowsDialog_ ? rowsDialog_->dialog() : nullptr; }

 signals:
  // Emitted on the interface thread for each status text of the run.
  void status_text(const QString& text);
  // An error of the run, as `kymo run` writes it to its error stream.
  void error_text(const QString& text);
  // A progress line ("Frame #  3, sweep   3 of  20").
  void progress_text(const QString& text);
  // The run begins drawing recording `index` (1-based) of `count`.
  void recording_started(const QString& name, int index, int count);
  void graph_window_opened(GraphWindowQt* window);
  void rows_dialog_opened(ParamDialog* dialog);

 private:
  // Runs `work` on the interface thread and waits until it signalled `done`
  // (unless the host is stopping). `work` gets the event to signal.
  void call_and_wait(std::function<void(std::function<void()> done)> work);
  // Asks `rows` in the generated dialog described by `d` on the interface
  // thread and waits: the rows as the user left them when accepted, nothing
  // when cancelled or when the host is stopping.
  std::optional<std::vector<RealRow>> ask_rows(const DialogDescriptor& d,
                                               std::vector<RealRow> rows);

  QPointer<QWidget> owner_;
  PanelWindowFrontEnd front_;
  DrawingSurface* surface_;
  SharedMouse* mouse_;
  UiServices& ui_;
  QString dataDirectory_;
  std::string dialogFontFace_ = "comic sans ms";
  std::array<std::string, 2> scalingChannels_;
  PassFiles files_;  // the screen pass's metafile and sweep text (run thread)
  std::atomic<bool> stopping_{false};
  AutoResetEvent answered_;

  mutable std::mutex mutex_;  // guards the fields below
  QSize pendingSize_;
  QString lastText_;
  QString lastReport_;
  ResultsTable resultsTable_;  // for the next graph window's "Save results table..."
  FitTable fitTable_;          // for its "Fit" page
  bool fitsAlone_ = false;     // the fits have no results graph beside them

  std::vector<std::string> paths_;
  std::unique_ptr<AnalysisSettings> user_;
  const Session* session_ = nullptr;

  // The pass being drawn (analysis thread only).
  std::string currentFile_;  // the recording's name
  std::string currentPath_;  // and its path
  std::unique_ptr<SurfaceCanvas> screen_;
  std::unique_ptr<kymo::SvgCanvas> picture_;
  std::unique_ptr<ThemedCanvas> themed_;  // over screen_ or picture_
  ColorTheme theme_ = ColorTheme::light;
  int fontSize_ = 0;
  bool copiesToFile_ = false;
  bool hpglFiles_ = false;
  QPointer<GraphWindowQt> graph_;
  QPointer<RealRowsDialog> rowsDialog_;  // interface thread only
};

}  // namespace kymo::gui
