// The desktop's RunHost; see run_host_qt.h.
#include "app/gui/run_host_qt.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <utility>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include "app/gui/drawing_surface.h"
#include "app/gui/fit_results.h"
#include "app/gui/graph_window.h"
#include "app/gui/param_dialog.h"
#include "app/gui/per_file_settings.h"
#include "app/gui/picture_output.h"
#include "app/gui/qt_canvas.h"
#include "app/gui/ui_services.h"
#include "display/shared_mouse.h"
#include "platform/atomic_file.h"
#include "plot/svg_canvas.h"
#include "run/fit_sweep.h"
#include "run/session.h"

namespace kymo::gui {

namespace {

// The picture of a print or copy pass, in device units.
constexpr int kPassWidth = 1000;
constexpr int kPassHeight = 700;

QString stem_of(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).completeBaseName();
}

// "exp2 over cursor set 1 (22.6–90 ms)": the fit the settings ask for.
QString fit_description(const AnalysisSettings& st) {
  const std::optional<FitModel> model = fit_model_of_letter(st.fitModel);
  if (!model) return {};
  QString d = QString("%1 over cursor set %2").arg(fit_model_key(*model)).arg(st.fitWindow);
  const int set = st.fitWindow - 1;
  if (set >= 0 && set < std::min(st.cursorCount, kMaxCursorSets)) {
    const float end = std::fabs(st.cursorEndMs[std::size_t(set)]);
    const float start = end - std::fabs(st.cursorWidthMs[std::size_t(set)]);
    d += QString(" (%1\u2013%2 ms)").arg(double(start), 0, 'g', 4).arg(double(end), 0, 'g', 4);
  }
  return d;
}

}  // namespace

QtRunHost::QtRunHost(QWidget* owner, PanelWindow* panel, DrawingSurface* surface,
                     SharedMouse* mouse, UiServices& ui, QString dataDirectory)
    : owner_(owner),
      front_(panel),
      surface_(surface),
      mouse_(mouse),
      ui_(ui),
      dataDirectory_(std::move(dataDirectory)) {}

QtRunHost::~QtRunHost() = default;

MouseSource* QtRunHost::mouse() { return stopping_.load() ? nullptr : mouse_; }

void QtRunHost::call_and_wait(std::function<void(std::function<void()> done)> work) {
  if (stopping_.load()) return;
  // A stale signal from a call released by stop() must not end this wait.
  (void)answered_.try_wait();
  AutoResetEvent* event = &answered_;
  QMetaObject::invokeMethod(
      this, [work = std::move(work), event] { work([event] { event->set(); }); },
      Qt::QueuedConnection);
  answered_.wait();
}

void QtRunHost::text(std::string_view text) {
  const QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
  {
    std::lock_guard lock(mutex_);
    lastText_ = t;
  }
  QMetaObject::invokeMethod(this, [this, t] { emit status_text(t); }, Qt::QueuedConnection);
}

QString QtRunHost::last_text() const {
  std::lock_guard lock(mutex_);
  return lastText_;
}

QString QtRunHost::last_report() const {
  std::lock_guard lock(mutex_);
  return lastReport_;
}

void QtRunHost::progress(std::string_view text) {
  const QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
  QMetaObject::invokeMethod(this, [this, t] { emit progress_text(t); }, Qt::QueuedConnection);
}

void QtRunHost::set_run(std::vector<std::string> paths, const AnalysisSettings& user,
                        const Session* session) {
  paths_ = std::move(paths);
  user_ = std::make_unique<AnalysisSettings>(user);
  session_ = session;
}

bool QtRunHost::prepare_settings(AnalysisSettings& settings, std::string&) {
  // One recording opened alone was set up for itself at open; the files of
  // several take the header's defaults, and the user's choices go back on.
  if (user_ == nullptr || session_ == nullptr || paths_.size() < 2) return true;
  // Asked once more before the header is read, on a copy, for the frame
  // geometry alone, which the user's choices leave as they are: the notes
  // would name the file before (or none).
  if (&settings != &session_->settings) {
    // A run that sets its cursors with the mouse (analysis S) measures the
    // later files over the sets just made on the first, not over the ones
    // the run started with: they are the user's choice from here on.
    // Before the header read, the copy still holds the last file's sets.
    if (user_->analysisType == 'S' && settings.analysisType != 'S') {
      user_->cursorCount = settings.cursorCount;
      user_->cursorEndMs = settings.cursorEndMs;
      user_->cursorWidthMs = settings.cursorWidthMs;
      user_->analysisType = settings.analysisType;
    }
    return true;
  }
  for (const std::string& note : keep_user_choices(*user_, session_->info, settings)) text(note);
  return true;
}

void QtRunHost::error(std::string_view text) {
  const QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
  QMetaObject::invokeMethod(this, [this, t] { emit error_text(t); }, Qt::QueuedConnection);
  call_and_wait([this, t](std::function<void()> done) {
    ui_.warning(owner_, "Error", t);
    done();
  });
}

bool QtRunHost::begin_pass(Session& s, PassKind kind, const std::string& path) {
  currentFile_ = QFileInfo(QString::fromStdString(path)).fileName().toStdString();
  currentPath_ = path;
  if (kind == PassKind::screen) {
    const auto at = std::find(paths_.begin(), paths_.end(), path);
    const int index = at == paths_.end() ? 1 : int(at - paths_.begin()) + 1;
    const int count = std::max<int>(1, int(paths_.size()));
    const QString name = QString::fromStdString(currentFile_);
    QMetaObject::invokeMethod(
        this, [this, name, index, count] { emit recording_started(name, index, count); },
        Qt::QueuedConnection);
    QSize size;
    {
      std::lock_guard lock(mutex_);
      size = pendingSize_;
    }
    if (size.isEmpty()) size = surface_->size();
    surface_->start_picture(size);
    screen_ = std::make_unique<SurfaceCanvas>(surface_);
    // Labels a little larger than the dialogs' text, whatever the window.
    if (fontSize_ > 0) screen_->set_text_cap(fontSize_ * 5 / 4 + 2);
    themed_ = std::make_unique<ThemedCanvas>(*screen_, theme_);
    bind_canvas(*themed_, s.device);
    // The size the window had when the pass began: a resize during a pass
    // reaches the next one.
    s.device.pixelWidth = size.width();
    s.device.pixelHeight = size.height();
    s.drawing = true;
    erase_device(s.device);
    files_.begin(s, path, dataDirectory_.toStdString(), hpglFiles_);
    return true;
  }
  const int scale = kind == PassKind::copy ? std::clamp(s.settings.metafileUpscale, 1, 20) : 1;
  picture_ = std::make_unique<kymo::SvgCanvas>(kPassWidth * scale, kPassHeight * scale);
  themed_ = std::make_unique<ThemedCanvas>(*picture_, theme_);
  bind_canvas(*themed_, s.device);
  s.drawing = true;
  erase_device(s.device);
  return true;
}

void QtRunHost::end_pass(Session& s, PassKind kind, const std::string& path) {
  s.device.canvas = nullptr;
  if (kind == PassKind::screen) {
    themed_.reset();
    screen_.reset();
    surface_->notify_changed();
    for (const PassFiles::Report& r : files_.end(s)) {
      if (r.failed) error(r.text);
      else text(r.text);
    }
    return;
  }
  const QByteArray svg = QByteArray::fromStdString(picture_->document());
  themed_.reset();
  picture_.reset();
  // Named from the recording, and never over an earlier page.
  const QString pdf = unused_path(dataDirectory_, stem_of(path) + "-print", ".pdf");
  const QString copyStem = stem_of(path) + "-copy";
  // The answer is written on the interface thread and read here after the
  // wait; shared, since a stopping host stops waiting for it.
  struct Answer {
    std::mutex mutex;
    QString report;
    bool failed = false;
    bool done = false;
  };
  auto answer = std::make_shared<Answer>();
  call_and_wait([this, answer, svg, pdf, copyStem, kind](std::function<void()> done) {
    QString report;
    bool failed = false;
    if (!stopping_.load()) {
      if (owner_) owner_->setEnabled(false);
      if (kind == PassKind::copy) {
        failed = !copy_svg_to_clipboard(svg);
        report = failed ? "The clipboard refused the picture." : "Copied to the clipboard";
        if (copiesToFile_) {
          const QString file = unused_path(dataDirectory_, copyStem, ".svg");
          std::string why;
          if (write_file_atomically(file.toStdString(), svg.toStdString(), &why)) {
            report += (failed ? QString("; the picture went to ") : QString(", and to ")) + file +
                      " (the clipboard ends with the program)";
            failed = false;
          } else {
            report += "; " + file + " could not be written: " + QString::fromStdString(why);
          }
        }
      } else {
        const PrintResult r = print_svg(svg, pdf);
        failed = !r.ok;
        report = r.message;
      }
      if (owner_) owner_->setEnabled(true);
    }
    {
      std::lock_guard lock(answer->mutex);
      answer->report = report;
      answer->failed = failed;
      answer->done = true;
    }
    done();
  });
  QString report;
  bool failed = false;
  {
    std::lock_guard lock(answer->mutex);
    if (!answer->done) return;  // stopped before the interface thread got to it
    report = answer->report;
    failed = answer->failed;
  }
  {
    std::lock_guard lock(mutex_);
    lastReport_ = report;
  }
  if (failed) error(report.toStdString());
  else text(report.toStdString());
}

int QtRunHost::show_results(ResultsGraph* results) {
  // The curve fits go to the results window's "Fit" page; a run whose
  // analysis plots no results still gets a window for them.
  const std::span<const SweepResultRow> rows =
      results != nullptr    ? results->sweep_rows()
      : session_ != nullptr ? std::span<const SweepResultRow>(session_->run.sweepRows)
                            : std::span<const SweepResultRow>();
  FitTable fits = fit_table(rows, session_ != nullptr ? fit_description(session_->settings) : QString());
  const bool alone = results == nullptr && !fits.empty();
  ResultsTable table;
  // The file as the run was given it, as `kymo run --table` names it: the
  // folder and recording columns come from it.
  if (results != nullptr || alone) add_results_rows(table, currentPath_, rows);
  {
    std::lock_guard lock(mutex_);
    fitTable_ = std::move(fits);
    fitsAlone_ = alone;
    resultsTable_ = std::move(table);
  }
  if (!alone) return RunHost::show_results(results);
  GraphWindow graph;
  init_graph(graph, "Fit results", 1, nullptr);
  graph.drawingEnabled = false;
  return run_graph_window(graph);
}

int QtRunHost::run_graph_window(GraphWindow& graph, int timeoutMs) {
  // Shared with the window: a stopping host may stop waiting before it closes.
  auto result = std::make_shared<std::atomic<int>>(0);
  call_and_wait([this, &graph, result, timeoutMs](std::function<void()> done) {
    if (stopping_.load()) {  // the run is being cancelled: no new window
      done();
      return;
    }
    auto* w = new GraphWindowQt(graph, ui_, dataDirectory_);
    w->set_recording_stem(stem_of(currentFile_));
    {
      std::lock_guard lock(mutex_);
      w->set_results_table(std::exchange(resultsTable_, {}));
      w->set_fit_results(std::exchange(fitTable_, {}), !std::exchange(fitsAlone_, false));
    }
    w->on_closed = [result, done](int r) {
      result->store(r);
      done();
    };
    graph_ = w;
    w->start(timeoutMs);
    emit graph_window_opened(w);
  });
  return result->load();
}

std::optional<std::vector<RealRow>> QtRunHost::ask_rows(const DialogDescriptor& d,
                                                        std::vector<RealRow> rows) {
  // Written on the interface thread, read here after the wait; shared, since
  // a stopping host stops waiting for it.
  struct Answer {
    std::mutex mutex;
    bool done = false;
    bool accepted = false;
    std::vector<RealRow> rows;
  };
  auto answer = std::make_shared<Answer>();
  call_and_wait([this, d, rows, answer](std::function<void()> done) {
    if (stopping_.load()) {  // the run is being cancelled: no new dialog
      done();
      return;
    }
    auto* ask = new RealRowsDialog(
        owner_, d, rows, ui_, [answer, done](bool accepted, const std::vector<RealRow>& r) {
          {
            std::lock_guard lock(answer->mutex);
            answer->done = true;
            answer->accepted = accepted;
            answer->rows = r;
          }
          done();
        });
    rowsDialog_ = ask;
    emit rows_dialog_opened(ask->dialog());
  });
  std::lock_guard lock(answer->mutex);
  if (!answer->done || !answer->accepted) return std::nullopt;
  return answer->rows;
}

bool QtRunHost::manual_scaling(AnalysisSettings& settings) {
  const auto rows = ask_rows(manual_scaling_descriptor(dialogFontFace_),
                             manual_scaling_rows(settings, scalingChannels_));
  if (!rows) return false;
  take_manual_scaling(*rows, settings);
  return true;
}

bool QtRunHost::ask_plot_ranges(std::span<PlotRangeRow, 4> rows) {
  std::vector<RealRow> asked;
  for (const PlotRangeRow& r : rows) asked.push_back({std::string(r.caption), r.value});
  const auto answer = ask_rows(small_dialog_descriptor(), std::move(asked));
  if (!answer || answer->size() != rows.size()) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].value = (*answer)[i].value;
  return true;
}

void QtRunHost::stop() {
  stopping_.store(true);
  if (graph_) graph_->close();
  if (rowsDialog_) rowsDialog_->cancel();
  answered_.set();
}

void QtRunHost::surface_resized(QSize size) {
  std::lock_guard lock(mutex_);
  pendingSize_ = size;
}

}  // namespace kymo::gui
