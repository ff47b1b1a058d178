// Choosing recordings; see open_recordings.h.
#include "app/gui/open_recordings.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>

#include "app/gui/next_name.h"
#include "app/gui/ui_services.h"
#include "params/param_storage.h"

namespace kymo::gui {

namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

QString recordings_filter_for_qt() {
  QString filter = kRecordingsFilter;
  return filter.replace(';', ' ');
}

QString prepare_recordings_dialog(const std::string& dataDirectory) {
  std::string dir = dataDirectory;
  trim_to_existing_directory(dir);
  return QString::fromStdString(dir);
}

bool choose_recordings(QWidget* owner, AppState& state, UiServices& ui) {
  const QStringList files =
      ui.open_files(owner, prepare_recordings_dialog(state.dataDirectory), recordings_filter_for_qt());
  return take_recordings(state, files);
}

bool take_recordings(AppState& state, const QStringList& files) {
  if (files.isEmpty()) return false;
  state.fileList.clear();
  if (files.size() == 1) {
    const std::string path = QDir::cleanPath(files.front()).toStdString();
    state.fileList.entries.push_back(path);
    state.displayName = file_name_of(path);
    state.singleFileChoice = QFileInfo(files.front()).fileName().contains('.');
    return true;
  }
  // Several files come from one folder: the folder, then the names.
  state.fileList.entries.push_back(QFileInfo(files.front()).absolutePath().toStdString());
  for (const QString& f : files) state.fileList.entries.push_back(QFileInfo(f).fileName().toStdString());
  state.displayName = state.fileList.entries[1];
  state.singleFileChoice = false;
  return true;
}

namespace {

// The recording's header read with its message; on success the "Sweeps"
// range and the dialog title follow the recording.
bool read_header(QWidget* owner, AppState& state, UiServices& ui, const std::string& path) {
  Expected<AbfReader, AbfError> reader = AbfReader::open(path, read_request(state.settings));
  if (!reader) {
    ui.warning(owner, "Error",
               QString("%1%2\n%3")
                   .arg(QString::fromLatin1(kOpenErrorText), QString::fromStdString(path),
                        QString::fromUtf8(abf_error_text(reader.error()))));
    return false;
  }
  state.recording = std::move(*reader).release();
  // Cursor sets are kept from recording to recording; those this one cannot
  // hold are dropped, and the user is told which.
  const std::vector<std::string> dropped = apply_recording_defaults(state.recording.defaults, state.settings);
  if (!dropped.empty()) {
    std::string text;
    for (const std::string& d : dropped) text += (text.empty() ? "" : "\n") + d;
    ui.warning(owner, "Cursor sets", QString::fromStdString(text));
  }
  if (!state.mainDescriptor.rows.empty()) {
    ParamDescriptor& sweeps = state.mainDescriptor.rows[kSweepsRow];
    sweeps.minValue = 1;
    sweeps.maxValue = state.recording.sweepCount;
  }
  state.mainDescriptor.title = "Kymtr - " + state.recording.baseName + " - " +
                               std::to_string(state.recording.sweepCount) + " sweeps";
  // A recording read around damage says so where its sweeps are counted.
  if (!state.recording.warnings.empty())
    state.mainDescriptor.title += " - warning: " + state.recording.warnings.front();
  return true;
}

}  // namespace

bool reread_header(QWidget* owner, AppState& state, UiServices& ui) {
  if (state.fileList.empty() || !state.singleFileChoice) return false;
  return read_header(owner, state, ui, state.fileList.entries.front());
}

bool load_single_recording(QWidget* owner, AppState& state, UiServices& ui,
                           const std::string& path) {
  AnalysisSettings& s = state.settings;
  if (!read_header(owner, state, ui, path)) return false;
  state.headerLoaded = true;
  s.autoScaleMode = 'T';
  s.analysisType = 'N';
  s.asciiOutput = 'N';
  s.averageMode = 'N';
  s.traceArithmetic = 'N';
  s.offsetTracesMode = 'N';
  s.thinPointsMode = 'N';
  s.showIndividualSweeps = 'N';
  s.offsetLengthMs = 0;
  s.offsetStartMs = 0;
  return true;
}

int open_recordings(QWidget* owner, AppState& state, UiServices& ui) {
  AnalysisSettings& s = state.settings;
  const std::string previousName = state.displayName;
  bool chosen = false;
  if (s.autoReadNext == 'Y') {
    if (state.displayName.empty()) {
      s.autoReadNext = 'N';
    } else {
      const std::string next = next_numbered_name(state.displayName);
      const std::string path = state.dataDirectory + "/" + next;
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) {
        // Only a file that exists becomes the current one; otherwise the
        // name and title stay as they were and the dialog opens.
        state.displayName = next;
        state.fileList.clear();
        state.fileList.entries.push_back(path);
        state.singleFileChoice = true;  // one file, whatever the last dialog returned
        chosen = true;
      } else {
        s.autoReadNext = 'N';
      }
    }
  }
  // What was chosen before stays chosen when the new choice cannot be read.
  const FileList previousList = state.fileList;
  const bool previousSingle = state.singleFileChoice;
  const bool previousLoaded = state.headerLoaded;
  const std::string previousDirectory = state.dataDirectory;
  const std::string previousTitle = state.mainDescriptor.title;
  if (s.autoReadNext != 'Y' && !chosen) {
    // A cancelled dialog keeps the recordings chosen before.
    if (!choose_recordings(owner, state, ui)) return 0;
    chosen = true;
  }
  if (!chosen || state.fileList.empty()) return 0;
  return finish_open(owner, state, ui, {previousList, previousSingle, previousLoaded,
                                        previousDirectory, previousTitle, previousName});
}

int open_dropped_recordings(QWidget* owner, AppState& state, UiServices& ui,
                            const QStringList& files) {
  const OpenedBefore before{state.fileList, state.singleFileChoice, state.headerLoaded,
                            state.dataDirectory, state.mainDescriptor.title, state.displayName};
  if (!take_recordings(state, files)) return 0;
  return finish_open(owner, state, ui, before);
}

int finish_open(QWidget* owner, AppState& state, UiServices& ui, const OpenedBefore& before) {
  state.dataDirectory = state.fileList.entries.front();
  state.headerLoaded = false;
  // Several recordings: no one header bounds the sweep numbers, and the
  // dialog's title names none of them.
  if (!state.singleFileChoice) {
    forget_sweep_range(state.mainDescriptor);
    state.mainDescriptor.title = kMainDialogTitle;
  }
  if (state.singleFileChoice) {
    const std::string path = state.fileList.entries.front();
    state.dataDirectory = directory_of(path);
    if (!load_single_recording(owner, state, ui, path)) {
      // Not a recording: the recording chosen before stays the current one,
      // with its header, title and sweep range.
      state.fileList = before.fileList;
      state.singleFileChoice = before.singleFileChoice;
      state.headerLoaded = before.headerLoaded;
      state.dataDirectory = before.dataDirectory;
      state.mainDescriptor.title = before.title;
      state.displayName = before.displayName;
      if (!state.mainDescriptor.rows.empty() && before.headerLoaded) {
        ParamDescriptor& sweeps = state.mainDescriptor.rows[kSweepsRow];
        sweeps.minValue = 1;
        sweeps.maxValue = state.recording.sweepCount;
      }
    }
  }
  return 0;
}

}  // namespace kymo::gui
