// The chosen recordings on the main window; see recordings_overview.h.
#include "app/gui/recordings_overview.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QStatusBar>

#include "app/gui/drawing_surface.h"
#include "recording/abf_reader.h"
#include "recording/recording_info.h"

namespace kymo::gui {

namespace {

// Turns the file list in AppState into a rich text table laid over the drawing area, and keeps a
// status bar label that names the recording in use. chosen_paths expands the list,
// summarize_recordings opens each header, recordings_overview_text builds the HTML, and
// update_recordings_overview runs that chain and shows the result. The overlay gives way through
// the surface's changed signal, once has_drawing finds a pixel unlike the first.
// install_recordings_overview has to run first, because the later functions find both labels by
// object name and skip one that isn't there.
constexpr const char* kOverviewName = "recordingsOverview";
constexpr const char* kStatusName = "currentRecording";

// With no slash the whole string is the name; otherwise "/data/a.abf" gives "a.abf".
QString file_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The paths of the file list: one full path, or a folder and its names.
std::vector<std::string> chosen_paths(const AppState& state) {
  std::vector<std::string> paths;
  const auto& e = state.fileList.entries;
  if (state.fileList.empty()) return paths;
  if (e.size() == 1) {
    paths.push_back(e.front());
    return paths;
  }
  // Entry 0 is the folder here, so names start at 1. An entry that is already absolute is kept:
  // {"/data", "a.abf", "/x/b.abf"} gives "/data/a.abf" and "/x/b.abf".
  for (std::size_t i = 1; i < e.size(); ++i) {
    paths.push_back(!e[i].empty() && e[i].front() == '/' ? e[i] : e.front() + "/" + e[i]);
  }
  return paths;
}

// True when some pixel differs from the first: something was drawn on the
// uniform background.
bool has_drawing(DrawingSurface& surface) {
  // Held for the whole scan, so that a run on another thread can't draw into the image while its
  // rows are read.
  auto guard = surface.lock();
  const QImage& image = surface.image();
  // The scan reads pixels as 32-bit QRgb values, so any other format, a null image's included,
  // counts as drawn without being looked at.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    return true;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (line[x] != first) return true;
    }
  }
  return false;
}

// Names and messages go into rich text: unescaped, a file called "a<b.abf" would be parsed as
// markup.
QString html_escape(const QString& s) { return s.toHtmlEscaped(); }

}  // namespace

int chosen_recording_count(const AppState& state) {
  return static_cast<int>(chosen_paths(state).size());
}

std::vector<RecordingSummary> summarize_recordings(const AppState& state, int limit) {
  std::vector<RecordingSummary> out;
  for (const std::string& path : chosen_paths(state)) {
    // Unreadable files count towards the limit too, since they also get an entry; a limit of 0
    // opens nothing.
    if (static_cast<int>(out.size()) >= limit) break;
    RecordingSummary s;
    s.name = file_name(path);
    const Expected<AbfReader, AbfError> reader = AbfReader::open(path, read_request(state.settings));
    if (!reader) {
      s.problem = QString::fromUtf8(abf_error_text(reader.error()));
    } else {
      const RecordingInfo& info = reader->info();
      s.sweeps = info.sweepCount;
      s.channels = info.channelCount;
      // Milliseconds to microseconds: 0.1 ms becomes 100.
      s.sampleIntervalUs = info.sampleIntervalMs * 1000.0;
      for (const std::string& w : info.warnings)
        s.warning += (s.warning.isEmpty() ? "" : "; ") + QString::fromStdString(w);
    }
    out.push_back(std::move(s));
  }
  return out;
}

// An empty list gives the opening prompt whatever `more` is. Otherwise the heading counts read and
// unread together: 50 summaries with `more` = 10 read "Chosen recordings (60)" above 50 entries
// and "... and 10 more."
QString recordings_overview_text(const std::vector<RecordingSummary>& recordings, int more) {
  QString html = "<div style='margin:12px'>";
  if (recordings.empty()) {
    html += "<p style='font-size:large'><b>Open a recording (Ctrl+O) or drop one here.</b></p>"
            "<p>No recording chosen. <b>File &gt; Open...</b> chooses one or several "
            "recordings; then <b>Parameters &gt; Edit</b> (Alt+E) sets the analysis and "
            "<b>Go</b> (F10) runs it.</p>";
  } else {
    html += QString("<p><b>%1</b></p>")
                .arg(recordings.size() + more == 1
                         ? QString("Chosen recording")
                         : QString("Chosen recordings (%1)").arg(recordings.size() + more));
    html += "<table cellspacing='0' cellpadding='3'>"
            "<tr><th align='left'>Name</th><th align='right'>Sweeps</th>"
            "<th align='right'>Channels</th><th align='right'>Sample interval</th></tr>";
    for (const RecordingSummary& r : recordings) {
      if (!r.problem.isEmpty()) {
        html += QString("<tr><td>%1</td><td colspan='3'><i>not readable: %2</i></td></tr>")
                    .arg(html_escape(r.name), html_escape(r.problem));
      } else {
        html += QString("<tr><td>%1</td><td align='right'>%2</td><td align='right'>%3</td>"
                        "<td align='right'>%4 &micro;s</td></tr>")
                    .arg(html_escape(r.name))
                    .arg(r.sweeps)
                    .arg(r.channels)
                    .arg(QString::number(r.sampleIntervalUs, 'g', 6));
        if (!r.warning.isEmpty())
          html += QString("<tr><td colspan='4' style='color:#a04000'><b>Warning:</b> %1</td></tr>")
                      .arg(html_escape(r.warning));
      }
    }
    html += "</table>";
    if (more > 0) html += QString("<p>... and %1 more.</p>").arg(more);
    html += "<p>Press <b>F10</b> (<b>Go</b>) to start the run; <b>Alt+E</b> edits the "
            "parameters first.</p>";
  }
  html += "</div>";
  return html;
}

RecordingsOverview::RecordingsOverview(QWidget* area) : QLabel(area) {
  setObjectName(kOverviewName);
  setTextFormat(Qt::RichText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(true);
  // Clicks and drops have to reach the drawing area underneath, which the label covers completely.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(false);
  setContentsMargins(16, 12, 16, 12);
  setGeometry(area->rect());
  // No layout manages the label, so it watches its parent's resize events to keep covering it.
  area->installEventFilter(this);
}

bool RecordingsOverview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize)
    setGeometry(static_cast<QWidget*>(watched)->rect());
  // The event is passed on rather than consumed, so the area still handles its own resize.
  return QLabel::eventFilter(watched, event);
}

void install_recordings_overview(QMainWindow* window, QWidget* area, DrawingSurface* surface) {
  auto* overview = new RecordingsOverview(area);
  overview->surface = surface;
  overview->setText(recordings_overview_text({}, 0));
  // Whatever a run draws takes the overview's place. A resize also reports
  // a change, so only a picture that is more than its background counts.
  if (surface != nullptr) {
    // With the overview as context object, the connection ends when the label is destroyed and the
    // lambda runs in the label's thread, even if the signal comes from another one.
    QObject::connect(surface, &DrawingSurface::changed, overview, [overview, surface] {
      // The cheap test comes first: once the overview is hidden, changes during a run no longer
      // cost a lock and a pixel scan. isHidden() is also false before the window is first shown,
      // when isVisible() would be too.
      if (overview->isHidden() || !has_drawing(*surface)) return;
      overview->hide();
    });
  }
  auto* line = new QLabel(window);
  line->setObjectName(kStatusName);
  window->statusBar()->addWidget(line, 1);
  show_current_recording(window, QString());
}

RecordingsOverview* recordings_overview(QMainWindow* window) {
  return window->findChild<RecordingsOverview*>(kOverviewName);
}

void update_recordings_overview(QMainWindow* window, const AppState& state) {
  RecordingsOverview* overview = recordings_overview(window);
  const int count = chosen_recording_count(state);
  if (overview != nullptr) {
    constexpr int kListed = 50;
    const auto list = summarize_recordings(state, kListed);
    // The list stops at kListed, so the difference is what was left unread: 60 chosen minus 50
    // listed passes 10.
    overview->setText(recordings_overview_text(list, count - static_cast<int>(list.size())));
    // The overview stands on a clean surface, never over an old picture.
    if (overview->surface != nullptr) overview->surface->clear();
    // Shown after the clear: with old traces still in the image, the next change signal would find
    // them and hide the overview again.
    overview->show();
    overview->raise();
  }
  if (count == 0) {
    show_current_recording(window, QString());
  } else {
    // The first of the list is named as current; an empty displayName would read "No recording
    // chosen" despite the count.
    show_current_recording(window, QString::fromStdString(state.displayName), 1, count);
    // A damaged recording is said at once, not only when it runs.
    if (count == 1 && state.headerLoaded && !state.recording.warnings.empty()) {
      // Appends to the text show_current_recording has just set, so it must come after that call.
      // The first warning alone goes here; the overview's table joins them all.
      if (auto* line = window->findChild<QLabel*>(kStatusName))
        line->setText(line->text() + QString(" - warning: %1")
                                         .arg(QString::fromStdString(state.recording.warnings.front())));
    }
  }
}

// index and count matter for several recordings; with a count of 1 or less, the name stands alone.
void show_current_recording(QMainWindow* window, const QString& name, int index, int count) {
  auto* line = window->findChild<QLabel*>(kStatusName);
  if (line == nullptr) return;
  if (name.isEmpty()) {
    line->setText("No recording chosen");
  } else if (count > 1) {
    line->setText(QString("Recording %1 of %2: %3").arg(index).arg(count).arg(name));
  } else {
    line->setText(QString("Recording: %1").arg(name));
  }
}

QString current_recording_line(QMainWindow* window) {
  auto* line = window->findChild<QLabel*>(kStatusName);
  return line != nullptr ? line->text() : QString();
}

}  // namespace kymo::gui
