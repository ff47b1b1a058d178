// The one entry point of a run, called by `kymo run` and by the desktop's
// analysis thread alike: a recording from its header to its results, with the
// print or copy pass that "What Next?" asks for.
//
//   kymo::Session s;                           // settings already set
//   MyHost host;                               // see run_host.h
//   kymo::RunOutcome o = kymo::run_recording(s, "cell.abf", host);
//   if (o.processed()) use(s.run.results, s.run.statusText, s.run.average);
//
//   std::vector<kymo::RunOutcome> all = kymo::run_recordings(s, {"a.abf", "b.abf"}, host);
//
// Threading contract
// ------------------
// A run works on its own Session and nothing else: the session is owned by
// the thread that calls run_recording for as long as the call lasts. A
// desktop program copies its settings (and, for a recording already opened,
// recordingDefaults = false) into the run's session when the user presses
// "&Go", starts the run on an analysis thread, and after the run takes back
// the fields a run changes with take_back_run_settings(). Nothing else is
// shared: the run reaches the windows only through its RunHost, whose calls
// the host forwards to its interface thread (waiting for an answer where the
// call returns one), and the panel's pressed button, which the interface
// thread sets with press_button() and the run reads and clears. Only the
// analysis thread draws on the session's PlotDevice; a window whose size
// changes tells the host, and the host applies the new size to the canvas
// inside begin_pass or between two of its own calls on the analysis thread,
// never from the interface thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/run_error.h"
#include "run/run_host.h"
#include "run/session.h"

namespace kymo {

struct RunOutcome {
  FileResult result = FileResult::notOpened;
  bool cancelled = false;                  // the sweep loop ended by Cancel
  PassRequest passAsked = PassRequest::none;  // "&Print" or "&Copy" on "What Next?"
  bool passDone = false;                   // that pass ran
  bool hasResults = false;                 // a results plot was shown
  int graphResult = 0;                     // the results window's result
  bool zoomed = false;                     // the measurement mode set a zoom box
  ZoomView zoomedFrom;                     // ... replacing this view (zoom_history.h)
  bool zoomOutAsked = false;               // the measurement mode's "&Zoom out"
  std::string file;                        // the recording as it was named
  std::vector<SweepResultRow> sweepRows;   // one per processed sweep (results_table.h)
  // What was asked for and not done, over every pass (RunState::notDone);
  // a print or copy pass that could not run counts as well.
  std::vector<std::string> notDone;
  // Size, time and SHA-256 of the recording as the run read it, when the
  // session asked for them (Session::digestInputs) and the sweep loop ran;
  // a problem instead of the digest when the file changed while it was read.
  std::optional<InputStamp> input;
  bool processed() const { return result == FileResult::processed; }
};

// One recording (see the top of this file). The per-sweep results stay in
// s.run until the next file starts.
RunOutcome run_recording(Session& s, const std::string& path, RunHost& host);

// Every recording in turn with one session: "Manual Scaling" first when the
// scaling letter is E, each file of several scaled on its first ten sweeps.
// Stops early only when memory runs out or the host is stopping. One outcome
// per file run.
std::vector<RunOutcome> run_recordings(Session& s, const std::vector<std::string>& paths,
                                       RunHost& host);

// The results plot of the file just run (null when it has none), with the y
// label of what was measured: charge for I (pA becomes pC), the width for H.
class SessionResults : public ResultsGraph {
 public:
  explicit SessionResults(Session& s) : s_(s) {}
  static bool available(const Session& s);
  ResultsPlot build(PlotDevice& device) override;
  std::span<const SweepResultRow> sweep_rows() const override;

 private:
  Session& s_;
};

// The fields of the settings that a run changes, copied from the run's
// settings back into the desktop's: analysis type, average mode, scaling
// letter, Y limits, sweep list, cursor sets, offset period, the one-shot
// spike-triggered-average fields and the plot-file state.
void take_back_run_settings(const AnalysisSettings& run, AnalysisSettings& into);

}  // namespace kymo
