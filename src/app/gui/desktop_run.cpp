// The desktop's analysis thread; see desktop_run.h.
#include "app/gui/desktop_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <array>
#include <chrono>

#include "app/gui/drawing_surface.h"
#include "app/gui/panel_window.h"
#include "app/gui/run_host_qt.h"
#include "app/gui/ui_services.h"
#include "display/shared_mouse.h"
#include "platform/paths.h"
#include "recording/abf_reader.h"
#include "recording/recording_info.h"

namespace kymo::gui {

std::vector<std::string> run_paths(const FileList& list) {
  std::vector<std::string> paths;
  if (list.empty()) return paths;
  if (list.entries.size() == 1) {
    paths.push_back(list.entries.front());
    return paths;
  }
  const QDir dir(QString::fromStdString(list.entries.front()));
  for (std::size_t i = 1; i < list.entries.size(); ++i) {
    if (list.entries[i].empty()) break;
    paths.push_back(dir.filePath(QString::fromStdString(list.entries[i])).toStdString());
  }
  return paths;
}

namespace {

// The labels of the first two channels of a recording ("Vpre (mV)"); empty
// when its header cannot be read (the run then says why).
std::array<std::string, 2> first_channels(const std::string& path) {
  std::array<std::string, 2> labels;
  const Expected<AbfReader, AbfError> reader = AbfReader::open(path);
  if (!reader) return labels;
  const RecordingInfo& info = reader->info();
  for (int p = 0; p < 2 && p < info.channelCount; ++p)
    labels[std::size_t(p)] = info.channelLabel[std::size_t(p)];
  return labels;
}

}  // namespace

DesktopRun::DesktopRun(QWidget* owner, AppState& state, DrawingSurface& surface,
                       SharedMouse& mouse, UiServices& ui)
    : owner_(owner), state_(state), surface_(surface), mouse_(mouse), ui_(ui) {
  panel_ = new PanelWindow(owner);
  panel_->hide();
}

DesktopRun::~DesktopRun() { stop(); }

bool DesktopRun::start() {
  if (running()) return false;
  const std::vector<std::string> paths = run_paths(state_.fileList);
  if (paths.empty()) return false;
  // Recordings are named by their full paths; the data directory is where
  // the pages of a run without a printer go. The default one is made when it
  // is missing; a chosen one that is missing is said, and the run goes on.
  const QString dataDirectory = QString::fromStdString(state_.dataDirectory);
  bool found = !dataDirectory.isEmpty() && QFileInfo(dataDirectory).isDir();
  if (!found && state_.dataDirectory == default_data_directory())
    found = QDir().mkpath(dataDirectory);
  if (!found) ui_.warning(owner_, "Exiting on error", "Couln't find the data path");

  session_ = std::make_unique<Session>();
  Session& s = *session_;
  s.settings = state_.settings;
  // A recording opened alone has had its settings made for it already.
  s.recordingDefaults = !(paths.size() == 1 && state_.headerLoaded);
  s.device.scaleTextToWindow = 1;
  s.device.backgroundColor = 9;
  s.device.textColor = 8;
  s.device.markerColor = 4;
  // Limits known from an earlier run stay known: "Keep Same" keeps them.
  s.display.limitsValid = limitsKnown_ ? 1 : 0;
  s.noiseTotals = noiseTotals_;
  // Made before the thread starts and never replaced: the panel window
  // presses through it at any moment.
  s.panel.event = std::make_shared<AutoResetEvent>();
  panel_->attach(&s.panel);
  mouse_.clear();

  host_ = std::make_unique<QtRunHost>(owner_, panel_, &surface_, &mouse_, ui_,
                                      QString::fromStdString(state_.dataDirectory));
  host_->set_dialog_font_face(state_.mainDescriptor.fontFace);
  if (s.settings.autoScaleMode == 'E') host_->set_scaling_channels(first_channels(paths.front()));
  host_->set_font_size(state_.mainDescriptor.fontSize);
  host_->set_copies_to_file(state_.commandLineFlag);
  host_->set_hpgl_files(state_.hpglFiles);
  host_->set_theme(state_.classicColors ? ColorTheme::classic : ColorTheme::light);
  host_->surface_resized(surface_.size());
  host_->set_run(paths, state_.settings, session_.get());
  done_.store(false);
  outcomes_.clear();
  thread_ = std::thread([this, paths] {
    outcomes_ = run_recordings(*session_, paths, *host_);
    done_.store(true);
    QMetaObject::invokeMethod(this, [this] { join_and_take_back(); }, Qt::QueuedConnection);
  });
  return true;
}

void DesktopRun::join_and_take_back() {
  if (!thread_.joinable()) return;
  thread_.join();
  panel_->attach(nullptr);
  panel_->set_shown(false);
  take_back_run_settings(session_->settings, state_.settings);
  limitsKnown_ = session_->display.limitsValid != 0;
  noiseTotals_ = session_->noiseTotals;
  for (const RunOutcome& o : outcomes_)
    if (o.zoomed) zoomHistory_.push(o.zoomedFrom);
  emit finished();
}

bool DesktopRun::zoom_out_asked() const {
  for (const RunOutcome& o : outcomes_)
    if (o.zoomOutAsked) return true;
  return false;
}

void DesktopRun::stop() {
  if (!thread_.joinable()) return;
  host_->stop();
  // Cancel at every look at the panel until the run has ended; queued calls
  // of the run are served meanwhile.
  while (!done_.load()) {
    press_button(session_->panel, PANEL_CANCEL_ID);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  join_and_take_back();
}

}  // namespace kymo::gui
