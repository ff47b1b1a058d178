// What the main window shows before a run draws on it: the chosen
// recordings (name, sweeps, channels, sample interval) and the key that
// starts a run; and the status bar line that names the current recording,
// also while a run goes through several.
//
//   kymo::gui::install_recordings_overview(mainWindow, surfaceWidget, &surface);
//   kymo::gui::update_recordings_overview(mainWindow, state);   // after Open
//   kymo::gui::show_current_recording(mainWindow, "a2.abf", 2, 3);  // in a run
#pragma once

#include <QLabel>
#include <QString>
#include <vector>

#include "app/gui/app_state.h"

class QMainWindow;

namespace kymo::gui {

class DrawingSurface;

// One chosen recording as its header describes it.
struct RecordingSummary {
  QString name;            // file name without folder
  int sweeps = 0;
  int channels = 0;
  double sampleIntervalUs = 0;  // one channel
  QString problem;         // why the header could not be read; empty when it was
  QString warning;         // what the reader read around (a file that ends early ...)
};

// Reads the header of every recording in the file list (at most `limit`),
// changing nothing in `state`.
std::vector<RecordingSummary> summarize_recordings(const AppState& state, int limit = 50);

// Number of recordings in the file list.
int chosen_recording_count(const AppState& state);

// The overview's text (rich text) for these recordings; `more` counts those
// not read.
QString recordings_overview_text(const std::vector<RecordingSummary>& recordings, int more);

// The overview over the main window's drawing area. It follows the area's
// size, lets the mouse through, and hides as soon as something is drawn on
// the surface.
class RecordingsOverview : public QLabel {
  Q_OBJECT
 public:
  explicit RecordingsOverview(QWidget* area);
  // The picture under the overview, cleared whenever the overview shows.
  DrawingSurface* surface = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

void install_recordings_overview(QMainWindow* window, QWidget* area, DrawingSurface* surface);
// Shows the chosen recordings again, and names the current one in the
// status bar.
void update_recordings_overview(QMainWindow* window, const AppState& state);
// The overview of the window, or null.
RecordingsOverview* recordings_overview(QMainWindow* window);

// The status bar line: "Recording 2 of 3: a2.abf", or "Recording: a.abf" for
// one; "No recording chosen" for an empty name.
void show_current_recording(QMainWindow* window, const QString& name, int index = 1,
                            int count = 1);
// The status bar line's current text.
QString current_recording_line(QMainWindow* window);

}  // namespace kymo::gui
