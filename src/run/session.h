// One analysis session: everything a run over recordings works on, owned in
// one place so that several files can be analysed at once, each with its own
// session (no state is shared between sessions).
//
//   kymo::Session s;
//   s.settings.analysisType = 'H';
//   MyHost host;                                  // a RunHost: texts, panel, canvases
//   kymo::RunOutcome o = kymo::run_recording(s, "cell.abf", host);   // run/run_recording.h
//
// The G noise totals are the only values that outlive a file: they add up
// over every file the session analyses.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/averaging.h"
#include "analysis/gaussian_filter.h"
#include "analysis/noise.h"
#include "analysis/result_table.h"
#include "analysis/sweep_picking.h"
#include "display/command_panel.h"
#include "display/cursor_modes.h"
#include "display/display_state.h"
#include "display/mouse_source.h"
#include "params/analysis_settings.h"
#include "plot/plot_device.h"
#include "recording/abf_reader.h"
#include "recording/input_digest.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"
#include "run/sweep_results.h"

namespace kymo {

class RunHost;
class SweepPipeline;

// A second pass over a file that "What Next?" asked for.
enum class PassRequest { none, print, copy };

// The run state of one file: created fresh by run_file at its start.
struct RunState {
  ResultTable results;                         // per-sweep result series
  int windowRow = 0;                           // next row of the cursor-window series
  std::optional<AverageAccumulator> accumulator;  // when averaging or picking
  SweepPipeline* pipeline = nullptr;           // the sweep loop's, while it runs
  std::optional<AverageResult> average;        // after the averaging finish
  AutoRmsState autoRms;                        // J: accepted sweeps
  PickState pick;
  PanelWaitState wait;                         // pause-each-sweep flag, erase request
  std::string statusText;                      // titles this file's pictures
  int textCellRight = 0;                       // right edge of the texts drawn at a text cell
  std::string arithmeticText;                  // ", Subtract trace 5 from trace 3"
  std::string fileName;
  int sweepsInList = 0;                        // N of the sweep loop
  int sweepPosition = 0;                       // 1-based position being processed
  int listRequest = 0;                         // 0, 1 (again) or 2 (stop after this)
  int notFirstSweep = 0;
  int lastPosition = -1;                       // 0-based last processed position
  int averagedCount = 0;
  bool pickingDone = false;
  bool noiseCollection = false;                // analysis type G
  bool traceArithmetic = false;
  bool limitsScanned = false;                  // this file's Y limits came from a scaling pass
  bool stopRequested = false;                  // AutoRMS has its samples
  bool cancelled = false;                      // the sweep loop ended by Cancel
  char followUp = ' ';                         // 'C': measurement mode afterwards
  PassRequest passAsked = PassRequest::none;   // "&Print" or "&Copy" on "What Next?"
  bool zoomed = false;                         // the measurement mode set a zoom box
  ZoomView zoomedFrom;                         // ... replacing this view
  bool zoomOutAsked = false;                   // the measurement mode's "&Zoom out"
  // What the results plot shows: the analysis type of the measurements
  // ('M', 'R', 'H', 'I'; 0 none) and n (negative for R), and whether the
  // spike-triggered results exist.
  std::vector<int> processedSweeps;            // sweep numbers, in the order processed
  std::vector<SweepResultRow> sweepRows;       // one per processed sweep, its measurements
  char resultsType = 0;
  int resultRows = 0;
  bool staResults = false;
  // What was asked for and could not be done in this pass, in plain words
  // (also sent to the host's error): a sweep list naming no sweep, a channel
  // that is not recorded, a measurement no sweep allowed, a refused append.
  std::vector<std::string> notDone;
  int eventsMeasured = 0;                      // sweeps with an event measurement (H, I)
  std::string eventFault;                      // why the last event measurement failed
  // The recording's digest, taken from the sweep loop's reads (screen pass
  // of a session that wants it), and what it gave once the loop ended.
  std::optional<InputDigest> digest;
  std::optional<InputStamp> input;
};

struct Session {
  AnalysisSettings settings;
  RecordingInfo info;
  SweepData sweep;
  RunState run;
  DisplayState display;
  NoiseTotals noiseTotals;  // G: lasts for every file of the session
  CommandPanel panel;
  PlotDevice device;
  // The conditioning step's filter state, kept from sweep to sweep.
  GaussianFilter filter;
  // The mouse record of the interactive modes.
  MouseState mouse;
  MeasureModeState measureMode;
  // Where the run reaches the outside (texts, panel, mouse, canvases, windows);
  // set by run_recording for its duration. Null: texts are dropped.
  RunHost* host = nullptr;
  // False: sweeps are not drawn at all (no picture wanted), which spares the
  // drawing work of long runs. Texts and results are the same.
  bool drawing = true;
  // The run covers several recordings: each is scaled on its first ten sweeps.
  bool severalFiles = false;
  // The threads of each file's sweep work: 1, or 2 (long sweeps are read,
  // conditioned, scanned and summed in two halves at once). 0: 2 only when
  // the machine has an idle core at the start of the file (idle_core.h).
  // The results are the same, to the bit, for every count.
  int threads = 0;
  // True: the settings of each recording start from the defaults its header
  // suggests (RecordingInfo::defaults). False: the caller made the settings for this very
  // recording already (the desktop after opening it), and they are kept.
  bool recordingDefaults = true;
  // True: each recording's size, time and SHA-256 come back in its outcome
  // (for a sidecar), hashed from the bytes the run reads anyway.
  bool digestInputs = false;
};

void emit_text(Session& s, std::string_view text);
void emit_error(Session& s, std::string_view text);
void emit_progress(Session& s, std::string_view text);
// Reports `text` as an error and records it in s.run.notDone.
void report_not_done(Session& s, std::string_view text);

}  // namespace kymo
