// One analysis session: everything a run over recordings works on, owned in
// one place so that several files can be analysed at once, each with its own
// session (no state is shared between sessions).
//
//   kymo::Session s;
//   s.settings.analysisType = 'H';
//   s.output.text = [](std::string_view t) { std::puts(std::string(t).c_str()); };
//   kymo::SvgCanvas svg(800, 600);
//   kymo::bind_canvas(svg, s.device);
//   if (kymo::GetInfo(s.library, s.settings, s.info, "cell.abf") == kymo::AbfError::None)
//     kymo::run_file(s, "cell.abf");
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
#include "analysis/noise.h"
#include "analysis/result_table.h"
#include "analysis/sweep_picking.h"
#include "display/command_panel.h"
#include "display/display_state.h"
#include "params/analysis_settings.h"
#include "plot/plot_device.h"
#include "recording/abf_library.h"
#include "recording/alloc_or_exit.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

// Where a run's texts go. Unset callbacks drop their texts.
struct RunOutput {
  // The status text of each file, the noise reports and the event texts.
  std::function<void(std::string_view)> text;
  // Message boxes of the run ("Error opening file", appends refused, ...).
  std::function<void(std::string_view)> error;
  // Progress lines ("Frame #  3, sweep   3 of  20").
  std::function<void(std::string_view)> progress;
};

// The run state of one file: created fresh by run_file at its start.
struct RunState {
  ResultTable results;                         // per-sweep result series
  int windowRow = 0;                           // next row of the cursor-window series
  std::optional<AverageAccumulator> accumulator;  // when averaging or picking
  std::optional<AverageResult> average;        // after the averaging finish
  AutoRmsState autoRms;                        // J: accepted sweeps
  PickState pick;
  PanelWaitState wait;                         // pause-each-sweep flag, erase request
  std::string statusText;                      // titles this file's pictures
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
  bool stopRequested = false;                  // AutoRMS has its samples
  bool cancelled = false;                      // the sweep loop ended by Cancel
  char followUp = ' ';                         // 'C': measurement mode afterwards
  // What the results plot shows: the analysis type of the measurements
  // ('M', 'R', 'H', 'I'; 0 none) and n (negative for R), and whether the
  // spike-triggered results exist.
  std::vector<int> processedSweeps;            // sweep numbers, in the order processed
  char resultsType = 0;
  int resultRows = 0;
  bool staResults = false;
};

// Hooks for the interactive modes, which need a mouse. Without them the run
// skips the modes and keeps the cursors it has.
struct InteractiveModes {
  // The set-cursors mode: returns the (end, width) pairs the user set, in order.
  std::function<std::vector<std::pair<float, float>>(struct Session&)> setCursors;
  std::function<void(struct Session&)> measurement;
};

struct Session {
  AnalysisSettings settings;
  RecordingInfo info;
  SweepData sweep;
  AbfLibrary library;
  RunState run;
  DisplayState display;
  NoiseTotals noiseTotals;  // G: lasts for every file of the session
  CommandPanel panel;
  PlotDevice device;
  RunOutput output;
  InteractiveModes modes;
  AllocFailureHook allocHook = nullptr;
  // False: sweeps are not drawn at all (no picture wanted), which spares the
  // drawing work of long runs. Texts and results are the same.
  bool drawing = true;
};

void emit_text(Session& s, std::string_view text);
void emit_error(Session& s, std::string_view text);
void emit_progress(Session& s, std::string_view text);

// Stores one value of the set-cursors mode as that mode does: an end point
// (with its width) becomes the next cursor set, unless both are negative, which
// marks the baseline: the offset period becomes -width ms long and starts at
// -end - length. False when ten sets already exist (nothing stored).
bool store_cursor_pick(AnalysisSettings& settings, float end, float width);

}  // namespace kymo
