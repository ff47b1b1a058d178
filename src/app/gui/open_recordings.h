// Choosing the recordings the next run processes: a multi-selection file
// dialog, or, with "Auto read next?", the file numbered after the current one.
// A single chosen recording has its header read at once, which sets the
// "Sweeps" range and the parameter dialog's title ("Kymtr - cell1 - 20 sweeps").
//
//   kymo::gui::open_recordings(mainWindow, state, ui);
//   if (!state.fileList.empty()) enable_go();
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "app/gui/app_state.h"

class QWidget;

namespace kymo::gui {

class UiServices;

// The file dialog's filter as the user sees it, and as Qt needs it (Qt
// separates patterns with blanks).
inline constexpr const char* kRecordingsFilter = "Axon data Files (*.abf;*.dat)";
QString recordings_filter_for_qt();

// The folder the recordings dialog starts in: the data directory, or its
// nearest existing parent.
QString prepare_recordings_dialog(const std::string& dataDirectory);

// Shows the file dialog and fills the file list and display name. Returns
// false (changing nothing) when the user cancels.
bool choose_recordings(QWidget* owner, AppState& state, UiServices& ui);

// The Open command. Returns 0.
int open_recordings(QWidget* owner, AppState& state, UiServices& ui);

// The files become the chosen recordings, as a choice in the dialog would
// (several come from one folder). False for none.
bool take_recordings(AppState& state, const QStringList& files);

// What was chosen before an open; it comes back when the new choice is not
// a readable recording.
struct OpenedBefore {
  FileList fileList;
  bool singleFileChoice = false;
  bool headerLoaded = false;
  std::string dataDirectory;
  std::string title;
  std::string displayName;
};

// The rest of an open once the files are chosen: the header of a single
// recording is read and its defaults applied.
int finish_open(QWidget* owner, AppState& state, UiServices& ui, const OpenedBefore& before);

// Recordings dropped on the main window, opened as if chosen in the dialog.
int open_dropped_recordings(QWidget* owner, AppState& state, UiServices& ui,
                            const QStringList& files);

// The steps after one recording has been chosen: read its header and make
// the parameter set ready for it. Returns false, after telling the user,
// when the file is no readable recording; nothing else changes then.
bool load_single_recording(QWidget* owner, AppState& state, UiServices& ui,
                           const std::string& path);

// Reads the current single recording's header again (after the points per
// sweep or the frame-length override changed): the "Sweeps" range and the
// dialog title follow the new sweep count; the other settings stay. Returns
// false, after telling the user, when the header cannot be read.
bool reread_header(QWidget* owner, AppState& state, UiServices& ui);

}  // namespace kymo::gui
