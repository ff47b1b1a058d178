// One recording from opening to closing (see run_file.h).
#include "run/run_file.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/averaging.h"
#include "analysis/cursor_windows.h"
#include "analysis/noise.h"
#include "analysis/sweep_conditioning.h"
#include "analysis/sweep_views.h"
#include "analysis/trace_arithmetic.h"
#include "display/trace_display.h"
#include "format/number_format.h"
#include "params/sweep_list.h"
#include "platform/idle_core.h"
#include "plot/hpgl_writer.h"
#include "recording/abf_library.h"
#include "recording/append_sweep.h"
#include "recording/appended_sweep.h"
#include "run/process_sweep.h"
#include "run/run_drawing.h"
#include "run/run_host.h"
#include "run/run_plan.h"
#include "run/scaling_scan.h"
#include "run/sweep_pipeline.h"
#include "run/fit_sweep.h"
#include "run/what_next.h"

namespace kymo {

namespace {

// The sweeps of the list that the recording holds. A list that reaches past
// the last sweep runs the sweeps that exist: the list becomes their text and
// the run says so once.
std::vector<int> strict_list(Session& s, int sweepsInFile) {
  AnalysisSettings& st = s.settings;
  if (sweepsInFile < 1) return {};
  const std::string asked = st.sweepListText;
  SweepsInRecording r = read_sweeps_in_recording(st.sweepListText, sweepsInFile);
  if (r.status != SweepListStatus::ok || r.sweeps.empty()) return {};
  if (r.pastEnd) {
    st.sweepListText = sweep_list_in_order(r.sweeps);
    emit_error(s, "Sweeps \"" + asked + "\" reach past the last sweep of this recording (it holds " +
                      std::to_string(sweepsInFile) + (sweepsInFile == 1 ? " sweep" : " sweeps") +
                      ", 1.." + std::to_string(sweepsInFile) + "); sweeps " + st.sweepListText +
                      " are run");
  }
  return std::vector<int>(r.sweeps.begin(), r.sweeps.end());
}

std::string sweep_list_fault(const AnalysisSettings& st, int sweepsInFile) {
  return "Sweeps \"" + st.sweepListText + "\" names no sweep of this recording (it holds " +
         std::to_string(sweepsInFile) + " sweeps, 1.." + std::to_string(sweepsInFile) + ")";
}

void progress_line(Session& s, int& lastPercent, int value, const std::string& text) {
  if (value <= lastPercent) return;
  lastPercent = value;
  s.panel.percent = value > 100 ? 100 : value;
  s.panel.status = text;
  update_progress(s.panel);
  emit_progress(s, text);
}

std::string frame_text(const char* format, int a, int b = 0, int c = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

}  // namespace

std::string build_status_text(const AnalysisSettings& st, const std::string& fileName,
                              bool traceArithmetic, int sweepsInFile) {
  std::string t = "File = " + fileName;
  if (traceArithmetic) {
    std::string list = st.sweepListText;
    const int max = sweepsInFile > 0 ? sweepsInFile : 1;
    const int a = parse_sweep_list(list, 1, 1, max);
    const int b = parse_sweep_list(list, 2, 1, max);
    if (st.traceArithmetic == 'S')
      t += ", Subtract trace " + compact_number(b, 3) + " from trace " + compact_number(a, 3);
    else
      t += ", Add trace " + compact_number(b, 3) + ", to trace " + compact_number(a, 3);
  } else {
    t += ", Sweeps = " + st.sweepListText;
  }
  if (st.averageMode != 'N' && !traceArithmetic) {
    if (st.errorEnvelope == 'S') t += ", SD";
    else if (st.errorEnvelope == 'M') t += ", sem";
  }
  if (!st.commentText.empty()) t += ", " + st.commentText;
  if (st.analysisType == 'C') t += ", CSD";
  if (st.analysisType == 'I') {
    // The window integrated, as measured and drawn: centred on its end point.
    const std::size_t m = st.cursorCount > 2 ? 2 : 1;
    const WindowMs w = measured_window('I', {st.cursorEndMs[m], st.cursorWidthMs[m]});
    t += ", Integrate from " + compact_number(w.startMs, 4) + " to " + compact_number(w.stopMs, 4) + " ms";
  }
  if (st.filterHz != 0.0f) t += ", Filter = " + compact_number(st.filterHz, 3) + "Hz";
  if (st.offsetLengthMs != 0.0f) {
    t += ", DC offset: " + compact_number(st.offsetStartMs, 4) + " - " +
         compact_number(st.offsetStartMs + st.offsetLengthMs, 4) + " ms";
  }
  return t;
}

namespace {

// Opens the recording for this pass; false (said to the host) when it
// cannot be read. The header is parsed once a pass: a file whose header was
// read by this pass is open already, and one closed since (a print or copy
// pass) is checked again, as it may have changed since.
bool open_recording(Session& s, const std::string& path) {
  AbfError e = AbfError::None;
  if (s.info.path == path && !s.info.file.is_open()) {
    e = reopen_recording(s.info, read_request(s.settings));
  } else if (s.info.path != path) {
    Expected<AbfReader, AbfError> reader = AbfReader::open(path, read_request(s.settings));
    e = reader ? AbfError::None : reader.error();
    if (reader) {
      s.info = std::move(*reader).release();
      for (const std::string& d : apply_recording_defaults(s.info.defaults, s.settings))
        emit_error(s, d);
      // What the reader read around: counts that disagree, a file cut short.
      for (const std::string& w : s.info.warnings) emit_error(s, s.info.baseName + ": " + w);
    }
  }
  if (e != AbfError::None) {
    emit_error(s, std::string("Error opening file\n") + abf_error_text(e));
    return false;
  }
  if (s.info.channelCount <= 0 || s.info.samplesPerChannel == 0) {
    emit_error(s, "\nError trying to read data!");
    return false;
  }
  return true;
}

// The working arrays, the sweep list and the drawn window; what the
// recording cannot hold is said once per file, picture or not.
std::vector<int> prepare_sweeps(Session& s, const RunPlan& plan) {
  if (plan.averaging())
    s.run.accumulator = make_accumulator(s.info.channelCount,
                                         static_cast<int>(s.info.samplesPerChannel));
  prepare_sweep_data(s.info, s.sweep);
  std::vector<int> list = strict_list(s, s.info.sweepCount);
  if (list.empty()) report_not_done(s, sweep_list_fault(s.settings, s.info.sweepCount));
  std::vector<std::string> problems;
  band_positions(s.settings, s.info, &problems);
  for (const std::string& p : problems) report_not_done(s, p);
  s.device.axesOn = s.settings.showAxes == 'Y' ? 1 : 0;
  // The traces drawn and scaled: the whole sweep but its last sample, or the
  // first cursor set's window for D (a zoom box) and G.
  const SampleWindow window = noise_window(s.settings, sample_clock_of(s.info));
  s.display.windowStart = window.first;
  s.display.windowCount = window.count;
  return list;
}

// The Y limits: kept, typed in, or a scaling pass that reads its sweeps
// ahead of the loop when a sweep is drawn in it, and rides along otherwise.
// The run leaves the limits it finds in the settings, picture or not.
std::optional<ScalingScan> scale(Session& s, const RunPlan& plan, const std::vector<int>& list,
                                 SweepPipeline& pipeline) {
  if (plan.limits == LimitsSource::typedIn || plan.limits == LimitsSource::kept)
    s.display.limitsValid = 1;
  if (plan.limits == LimitsSource::scanned) s.display.limitsValid = 0;
  std::optional<ScalingScan> scan;
  if (!s.display.limitsValid && !list.empty()) {
    scan.emplace(s, list);
    if (ScalingScan::needed_ahead(s)) {
      int lastPercent = -1;
      scan->run_ahead(s, pipeline, [&](int value, int sweepNumber) {
        progress_line(s, lastPercent, value, frame_text("Frame %3d", sweepNumber));
      });
      scan->finish(s);
    }
    s.run.limitsScanned = true;
  }
  apply_equal_gains(s.settings);
  show_panel(s.panel, false);
  return scan;
}

// The status text that titles the file, and the panel of the sweep loop.
void announce(Session& s, const std::string& path) {
  const AnalysisSettings& st = s.settings;
  RunState& run = s.run;
  run.notFirstSweep = 0;
  if (run.traceArithmetic) {
    if (auto pair = trace_arithmetic_pair(st.sweepListText, s.info.sweepCount))
      run.arithmeticText = trace_arithmetic_text(st.traceArithmetic, *pair);
  }
  run.statusText = build_status_text(st, path, run.traceArithmetic, s.info.sweepCount);
  emit_text(s, run.statusText);
  s.panel.active = 1;
  // The scaling pass filled the bar; the loop's own progress starts empty.
  s.panel.percent = 0;
  show_panel(s.panel, true);
  sweep_loop_panel(s);
  s.display.traceColor = 1;
  s.display.notFirstSweep = 0;
}

enum class SweepRead { ok, leftOut, failed };

// Sweep `sweepNumber` into s.sweep, conditioned, and seen by the scan.
SweepRead read_sweep(Session& s, int sweepNumber, SweepPipeline& pipeline,
                     std::optional<ScalingScan>& scan) {
  const AbfError e = pipeline.read(s.info, s.settings, sweepNumber, s.sweep, s.filter);
  if (scan) scan->saw(s, pipeline, sweepNumber, e);
  if (e == AbfError::None) {
    if (s.run.digest) s.run.digest->saw_sweep(s.info, s.sweep, sweepNumber);
    return SweepRead::ok;
  }
  const std::string sweep = "Sweep " + std::to_string(sweepNumber);
  if (e == AbfError::IncompleteSweep) {
    // Never read as zeros: the sweep is left out of the run, and said so.
    emit_error(s, sweep + " left out: the file ends inside sweep " + std::to_string(sweepNumber) +
                      ": " + std::to_string(sweep_missing_samples(s.info, sweepNumber)) +
                      " samples are missing");
    return SweepRead::leftOut;
  }
  emit_error(s, sweep + " could not be read: " + abf_error_text(e));
  return SweepRead::failed;
}

// The sweep loop over `list`, which picking may change as it goes.
void sweep_loop(Session& s, std::vector<int> list, SweepPipeline& pipeline,
                std::optional<ScalingScan>& scan) {
  RunState& run = s.run;
  int n = static_cast<int>(list.size());
  run.sweepsInList = n;
  int lastPercent = -1;
  bool stopAfter = false;
  // The average's sums go through the pipeline too (process_sweep), until
  // the loop ends, also by an exception.
  struct Lent {
    SweepPipeline*& pipeline;
    ~Lent() { pipeline = nullptr; }
  } lent{run.pipeline};
  run.pipeline = &pipeline;
  for (int k = 1; k <= n; ++k) {
    const int sweepNumber = list[static_cast<std::size_t>(k - 1)];
    const SweepRead read = read_sweep(s, sweepNumber, pipeline, scan);
    if (read == SweepRead::leftOut) continue;
    if (read == SweepRead::failed) break;
    if (k >= 2) run.notFirstSweep = 1;
    run.sweepPosition = k;
    run.listRequest = 0;
    if (run.wait.eraseRequest) {
      s.display.eraseRequest = 1;
      run.wait.eraseRequest = false;
    }
    process_sweep(s, sweepNumber);
    run.lastPosition = k - 1;
    run.processedSweeps.push_back(sweepNumber);
    if (run.listRequest != 0) {
      list = strict_list(s, s.info.sweepCount);
      n = static_cast<int>(list.size());
      run.sweepsInList = n;
      if (run.listRequest == 2) stopAfter = true;
      else --k;
    }
    const int value = n > 0 ? static_cast<int>(k * 100.0 / n + 0.9) : 100;
    progress_line(s, lastPercent, value,
                  frame_text("Frame #%3d, sweep %3d of %3d", sweepNumber, k, n));
    const int answer = wait_for_button(1, s.settings, s.panel, run.wait);
    if (answer != 0) lastPercent = -1;
    if (answer == PANEL_CANCEL_ID) {
      run.cancelled = true;
      break;
    }
    if (stopAfter || run.stopRequested) break;  // stopRequested: AutoRMS has its samples
  }
}

// After the loop: the limits settled, picking and averaging finished, the
// noise reports, and an event measurement that no sweep allowed.
void finish_loop(Session& s, std::optional<ScalingScan>& scan) {
  AnalysisSettings& st = s.settings;
  RunState& run = s.run;
  if (scan) scan->finish(s);
  if (st.averageMode == 'P' || st.averageMode == 'Q') {
    st.averageMode = 'Y';
    run.notFirstSweep = 0;
    set_xor(s, false);
    run.pickingDone = true;
    compact_sweep_list(st.sweepListText, s.info.sweepCount);
  }
  if (st.averageMode == 'Y') {
    finish_averaging(s);
    // A run that averages fits the average: its sweeps were summed, not measured.
    fit_average(s);
  }
  if (st.analysisType == 'G') {
    const std::string text = noise_report_text(s.noiseTotals, s.info.sampleIntervalMs);
    emit_text(s, text);
    draw_report_line(s, text);
  } else if (st.analysisType == 'J') {
    if (auto j = auto_rms_report(run.autoRms, s.info.sampleIntervalMs)) {
      emit_text(s, j->text);
      draw_report_line(s, j->text);
      st.sweepListText = j->sweepListText;
    } else {
      emit_text(s, "AutoRMS: no sweep passed the skewness and kurtosis test.");
    }
  }
  if ((st.analysisType == 'H' || st.analysisType == 'I') && st.cursorCount >= 2 &&
      run.lastPosition >= 0 && run.eventsMeasured == 0 && !run.eventFault.empty())
    report_not_done(s, run.eventFault);
}

// What the results plot shows, and the one-shot settings of the run reset.
void settle_results(Session& s) {
  AnalysisSettings& st = s.settings;
  RunState& run = s.run;
  const char a = st.analysisType;
  if ((a == 'M' || a == 'R' || a == 'H' || a == 'I') && st.cursorCount > 0) {
    run.resultsType = a;
    run.resultRows = a == 'R' ? -(run.lastPosition + 1) : run.lastPosition + 1;
  }
  if (st.staChannel != 0) {
    run.staResults = run.lastPosition >= 0;
    s.device.axesOn = 1;
    st.staChannel = 0;          // one-shot per run
    st.appendStaTraces = 'N';
  }
  if (st.plotFileState != 'N') {
    end_hpgl(s.device);         // plot files are written directly, never run through a shell
    st.plotFileState = 'N';
  }
  run.accumulator.reset();
}

// What the windows placed with the mouse will be, said before the first.
std::string set_cursors_guide(char analysis) {
  switch (analysis) {
    case 'H': return "Set cursors for the half-width: the first window is the baseline, the second the event.";
    case 'I':
      return "Set cursors for the charge: the first window is the baseline, the second is integrated "
             "(with three or more, the third).";
    case 'G': return "Set cursors for the RMS noise: the first window holds the noise.";
    default: return {};
  }
}

// The windows the mode left, as the analysis the run returns to measures
// them, and that analysis.
std::string placed_windows_text(const AnalysisSettings& st) {
  const std::vector<MeasuredWindow> windows = measured_windows(st);
  std::string t = "Cursor sets for analysis type " + std::string(1, st.analysisType) + ":";
  if (windows.empty()) t += " none";
  for (std::size_t k = 0; k < windows.size(); ++k)
    t += (k == 0 ? " " : ", ") + windows[k].label + " (" + compact_number(windows[k].startMs, 4) + " to " +
         compact_number(windows[k].stopMs, 4) + " ms)";
  return t + ".";
}

// The interactive follow-ups with the host's mouse (measurement mode, set
// cursors); without a mouse the cursors stay as they are.
void follow_up(Session& s, const RunPlan& plan) {
  AnalysisSettings& st = s.settings;
  MouseSource* mouse = s.host != nullptr ? s.host->mouse() : nullptr;
  if (s.run.followUp == 'C' && mouse != nullptr) {
    s.panel.title = kMeasureTitle;
    s.panel.buttonLabel = {"&Ok", "&Abs. Mode", kZoomOutLabel, ""};
    s.panel.buttonCount = 3;
    layout_panel(s.panel);
    s.mouse = MouseState{};
    s.measureMode = MeasureModeState{};
    const MeasureOutcome z = measurement_mode(s.info.channelCount, st, s.display, s.measureMode,
                                              s.mouse, *mouse, s.device, s.panel);
    s.run.zoomed = z.zoomed;
    s.run.zoomedFrom = z.before;
    s.run.zoomOutAsked = z.zoomOut;
  }
  if (st.analysisType == 'S') {
    if (mouse != nullptr) {
      s.mouse = MouseState{};
      // The windows are placed for the analysis they are measured by, whose
      // type decides how a dragged window becomes a cursor set.
      st.analysisType = static_cast<char>(plan.afterSetCursors);
      if (const std::string how = set_cursors_guide(st.analysisType); !how.empty()) emit_text(s, how);
      set_cursors_mode(st, s.info, s.sweep, s.display, s.mouse, *mouse, s.device, s.panel);
      emit_text(s, placed_windows_text(st));
    }
    const AnalysisKind back = plan.afterSetCursors;
    st.analysisType = static_cast<char>(back == AnalysisKind::none ? AnalysisKind::measure : back);
  }
}

void close_file(Session& s) {
  if (s.settings.traceArithmetic != 'N') s.settings.averageMode = 'N';
  end_plot_page(s.device);
  s.info.file.close();
  s.panel.active = 0;
  layout_panel(s.panel);
}

}  // namespace

bool run_file(Session& s, const std::string& path) {
  s.run = RunState{};
  s.run.fileName = path;
  if (!open_recording(s, path)) return false;
  const RunPlan plan = plan_run(s.settings, s.info);
  adopt_plan(plan, s.settings);
  s.run.noiseCollection = plan.noiseCollection;
  s.run.traceArithmetic = plan.traceArithmetic();
  const std::vector<int> list = prepare_sweeps(s, plan);
  // Long sweeps are read, conditioned, scanned and summed in two halves at
  // once, in the scaling pass and in the sweep loop, when two threads are
  // wanted (or a core is idle).
  const bool two = s.info.samplesPerChannel >= SweepPipeline::kMinSamples &&
                   (s.threads == 2 || (s.threads == 0 && idle_core_available()));
  SweepPipeline pipeline(two ? 2 : 1);
  std::optional<ScalingScan> scan = scale(s, plan, list, pipeline);
  announce(s, path);
  // The digest rides along with the loop's reads, and is done before "What
  // Next?" may append to the file. A print or copy pass reads the same file
  // again and needs none.
  if (s.digestInputs && s.device.outputMode == OUTPUT_SCREEN) s.run.digest.emplace(s.info.file);
  sweep_loop(s, list, pipeline, scan);
  if (s.run.digest) {
    s.run.input = s.run.digest->finish(s.info.file);
    s.run.digest.reset();
  }
  finish_loop(s, scan);
  what_next(s);
  settle_results(s);
  follow_up(s, plan);
  close_file(s);
  return true;
}

}  // namespace kymo
