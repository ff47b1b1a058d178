// Everything the main window keeps for the life of the program: the one
// parameter set with its table and dialog descriptor, the preferences, the
// chosen recordings, and where the initialisation file lives.
//
//   kymo::gui::AppState state;
//   kymo::gui::init_app_state(state);   // table built, defaults in place
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "params/analysis_settings.h"
#include "params/dialog_descriptor.h"
#include "params/parameter_table.h"
#include "recording/abf_reader.h"
#include "recording/recording_info.h"

class QWidget;

namespace kymo::gui {

// The recordings the next run processes. `entries[0]` is the directory of the
// names that follow, or, for one file, its full path; empty when nothing is
// chosen.
struct FileList {
  std::vector<std::string> entries;
  bool empty() const { return entries.empty() || entries.front().empty(); }
  void clear() { entries.clear(); }
};

// What the buttons "&Go", "&Open" and "&Prefs." of a generated dialog do when
// they do not just close it. Each gets the dialog as parent for its windows.
struct DialogActions {
  std::function<int(QWidget*)> go;
  std::function<int(QWidget*)> open;
  std::function<void(QWidget*)> prefs;
  // "&Go" is shown but greyed, with this reason as its tooltip, when false.
  bool goAvailable = true;
  std::string goUnavailableReason;
};

// The parameter dialog's title while no single recording is chosen.
inline constexpr const char* kMainDialogTitle = "Windows Kymotrac";

struct AppState {
  // The pictures\' colours: light (the default) or the classic palette.
  bool classicColors = false;
  // File > "Write HP-GL plot files": each run's picture also as HP-GL.
  bool hpglFiles = false;
  AnalysisSettings settings;
  ParameterTable table;
  DialogDescriptor mainDescriptor;
  FileList fileList;
  std::string displayName;      // current recording's file name, no directory
  std::string dataDirectory;    // where recordings are looked for
  std::string iniPath;          // KYMTR.ini
  bool commandLineFlag = false; // the file list came from the command line
  bool singleFileChoice = false;// the last file dialog returned one file
  bool headerLoaded = false;    // the current recording's header has been read
  RecordingInfo recording;      // the header read at opening, valid when headerLoaded
  std::vector<std::string> tableErrors;  // from building the table, shown once
};

// Builds the table over `settings` and gives the main descriptor its values
// (title "Windows Kymotrac", font "comic sans ms" 13, buttons "&Go" and
// "&Open" that close the dialog, mode 'H', files "*.kyt" in ~/labparms).
// "Sweeps" accepts any list until a recording's header is read.
// The data directory is ~/lab and the initialisation file KYMTR.ini in the
// user's configuration folder; nothing is read or written here.
void init_app_state(AppState& state);

// No single recording's header is known (several files chosen, or none
// yet): the "Sweeps" row accepts any valid list of sweep numbers.
void forget_sweep_range(DialogDescriptor& d);

// The parameter dialog's size in dialog units from the font size: 240 x 260
// at size 13.1, truncated (238 x 258 for 13).
void size_main_dialog(DialogDescriptor& d);

}  // namespace kymo::gui
