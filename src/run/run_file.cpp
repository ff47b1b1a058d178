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
#include "plot/hpgl_writer.h"
#include "recording/abf_library.h"
#include "recording/append_sweep.h"
#include "recording/appended_sweep.h"
#include "run/process_sweep.h"
#include "run/run_drawing.h"
#include "run/run_host.h"
#include "run/scaling_scan.h"
#include "run/sweep_halves.h"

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

void adjust_modes(Session& s, char& savedType) {
  AnalysisSettings& st = s.settings;
  RunState& run = s.run;
  run.noiseCollection = st.analysisType == 'G';
  savedType = st.analysisType == 'S' ? 'M' : st.analysisType;
  if (st.analysisType == 'H' || st.analysisType == 'I') st.averageMode = 'N';
  if (st.staChannel != 0) {
    st.averageMode = 'N';
    st.equalGains = 'N';
    if (st.analysisType != 'N' && st.analysisType != 'D') st.analysisType = 'N';
  }
  if (st.traceArithmetic == 'S' || st.traceArithmetic == 'A') {
    run.traceArithmetic = true;
    st.averageMode = 'Y';
  }
  if (st.analysisType == 'M') st.averageMode = 'N';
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

void finish_averaging(Session& s) {
  RunState& run = s.run;
  if (!run.accumulator) return;
  run.average = finish_average(*run.accumulator, s.settings, s.info.sweepCount);
  if (!run.average) {
    emit_text(s, "No sweep was averaged.");
    return;
  }
  const AverageResult& a = *run.average;
  // Scaled limits hold what the average's picture draws: a difference or sum
  // can reach beyond every sweep it is made of, and so can an envelope.
  if (run.limitsScanned) {
    widen_scaling_by(s, a.mean);
    if (a.lower) widen_scaling_by(s, *a.lower);
    if (a.upper) widen_scaling_by(s, *a.upper);
    if (s.settings.equalGains == 'Y') {
      for (int p = 1; p < kMaxChannels; ++p) {
        s.settings.yUpperLimit[static_cast<std::size_t>(p)] = s.settings.yUpperLimit[0];
        s.settings.yLowerLimit[static_cast<std::size_t>(p)] = s.settings.yLowerLimit[0];
      }
    }
  }
  set_xor(s, false);
  // The average starts a picture of its own: the sweeps it was made of are
  // cleared away, so that the mean and its envelope can be read.
  s.display.eraseRequest = 1;
  draw_traces(s, a.mean, 2, 0);
  if (a.lower) draw_traces(s, *a.lower, 4, 0);
  if (a.upper) draw_traces(s, *a.upper, 4, 0);
  std::string text = "Average of " + std::to_string(a.divisor) + " sweep" +
                     (a.divisor == 1 ? "" : "s") + " (" + a.sweepsText + ")";
  if (a.divisor < 2 && !run.traceArithmetic && s.settings.errorEnvelope != 'N')
    text += "; no SD or s.e.m. from fewer than two sweeps";
  emit_text(s, text);
}

void append_average(Session& s) {
  if (!s.run.average) {
    emit_error(s, "There is no average to append.");
    return;
  }
  for (const AppendTrace& t :
       average_append_traces(*s.run.average, s.settings, s.run.arithmeticText)) {
    const AppendStatus st = append_sweep(s.info, s.settings, t.channels, t.title);
    if (!st) {
      report_not_done(s, "\"" + t.title + "\" not appended: " + st.message);
      return;
    }
    emit_text(s, "Appended \"" + t.title + "\" as sweep " + std::to_string(st.sweepCount));
    if (st.clippedSamples > 0) emit_error(s, appended_clipping_text(st.clippedSamples, t.what));
  }
}

void what_next(Session& s) {
  AnalysisSettings& st = s.settings;
  RunState& run = s.run;
  CommandPanel& panel = s.panel;
  panel.title = "What Next?";
  panel.buttonLabel = {"&Print", "&Copy", "&SetCursors", "&MeasZm"};
  panel.buttonCount = 4;
  if (st.averageMode == 'Y') {
    panel.buttonLabel[2] = "&AppendAve";
    panel.buttonCount = 3;
  }
  if (run.pickingDone) {
    panel.buttonLabel[0] = "&OK";
    panel.buttonCount = 1;
    panel.title = "Done Picking traces for average";
  }
  panel.active = 1;
  panel.focusId = PANEL_CANCEL_ID;
  panel.percent = 100;
  layout_panel(panel);
  update_progress(panel);

  const char a = st.analysisType;
  bool noWait = a == 'S' || ((a == 'M' || a == 'R' || a == 'H' || a == 'I') && st.cursorCount > 0);
  if (s.device.outputMode != OUTPUT_SCREEN) {
    noWait = true;
    s.device.outputMode = OUTPUT_SCREEN;
  }
  if (noWait) return;
  const int pressed = wait_for_button(2, st, panel, run.wait);
  if (run.pickingDone) {
    // A picked average is never printed or copied by the same answer.
    panel.pressed.store(0);
    return;
  }
  switch (pressed) {
    case PANEL_BUTTON1_ID:
      run.passAsked = PassRequest::print;  // run_recording prints
      break;
    case PANEL_BUTTON2_ID:
      run.passAsked = PassRequest::copy;   // run_recording copies
      break;
    case PANEL_BUTTON3_ID:
      if (st.averageMode == 'Y') append_average(s);
      else st.analysisType = 'S';
      break;
    case PANEL_BUTTON4_ID:
      if (st.averageMode != 'Y') run.followUp = 'C';
      break;
    default:
      break;
  }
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

int run_file(Session& s, const std::string& path) {
  AnalysisSettings& st = s.settings;
  s.run = RunState{};
  RunState& run = s.run;
  run.fileName = path;

  // 1. Opening: the header is checked again, the file may have changed since.
  AbfLibraryInit(s.library);
  {
    AbfHeader header;
    AbfInitHeader(header);
    AbfFile handle;
    std::uint32_t perChannel =
        st.scopePointsPerSweep > 0 ? static_cast<std::uint32_t>(st.scopePointsPerSweep) : 0;
    std::uint32_t sweeps = 0;
    AbfError err = AbfError::None;
    if (!AbfOpenRead(s.library, path, handle, 0, header, perChannel, sweeps, err)) {
      emit_error(s, std::string("Error opening file\n") + abf_error_text(err));
      return 0;
    }
    AbfClose(handle, err);
  }
  if (s.info.path == path && !s.info.file.is_open()) {
    const AbfError e = s.info.file.open(path);
    if (e != AbfError::None) {
      emit_error(s, std::string("Error opening file\n") + abf_error_text(e));
      return 0;
    }
  } else if (s.info.path != path) {
    const AbfError e = GetInfo(s.library, st, s.info, path);
    if (e != AbfError::None) {
      emit_error(s, std::string("Error opening file\n") + abf_error_text(e));
      return 0;
    }
    for (const std::string& d : apply_recording_defaults(s.info.defaults, st)) emit_error(s, d);
    // What the reader read around: counts that disagree, a file cut short.
    for (const std::string& w : s.info.warnings) emit_error(s, s.info.baseName + ": " + w);
  }
  if (s.info.channelCount <= 0 || s.info.samplesPerChannel == 0) {
    emit_error(s, "\nError trying to read data!");
    return 0;
  }

  // 2. Mode adjustments.
  char savedType = 'M';
  adjust_modes(s, savedType);

  // 3. Working arrays.
  if (st.averageMode == 'Y' || st.averageMode == 'P' || st.averageMode == 'Q')
    run.accumulator = make_accumulator(s.info.channelCount,
                                       static_cast<int>(s.info.samplesPerChannel));
  prepare_sweep_data(s.info, s.sweep);

  // 4. The sweep list.
  std::vector<int> list = strict_list(s, s.info.sweepCount);
  if (list.empty()) report_not_done(s, sweep_list_fault(st, s.info.sweepCount));
  // Channels the picture and the measurements are asked for that the
  // recording does not hold: said once per file, picture or not.
  {
    std::vector<std::string> problems;
    band_positions(st, s.info, &problems);
    for (const std::string& p : problems) report_not_done(s, p);
  }
  s.device.axesOn = st.showAxes == 'Y' ? 1 : 0;
  // The traces drawn and scaled: the whole sweep but its last sample, or the
  // first cursor set's window for D (a zoom box) and G.
  const SampleWindow window = noise_window(st, sample_clock_of(s.info));
  s.display.windowStart = window.first;
  s.display.windowCount = window.count;

  // 5.-8. Vertical scaling.
  switch (st.autoScaleMode) {
    case 'F':
      s.display.limitsValid = 1;
      st.autoScaleMode = 'S';
      break;
    case 'O':
    case 'T':
    case 'A':
      s.display.limitsValid = 0;
      break;
    default:
      break;
  }
  // The scaling pass runs whether or not a picture is made: the limits it
  // finds clip the samples that the measurements see, and the run leaves them
  // in the settings.
  // Long sweeps are read, conditioned, scanned and summed in two halves at
  // once, in this pass and in the sweep loop.
  std::unique_ptr<SweepHalves> halves;
  if (s.secondThread && s.info.samplesPerChannel >= SweepHalves::kMinSamples)
    halves = std::make_unique<SweepHalves>();
  std::optional<ScalingScan> scan;
  if (!s.display.limitsValid && !list.empty()) {
    scan.emplace(s, list);
    if (ScalingScan::needed_ahead(s)) {
      int lastPercent = -1;
      scan->run_ahead(s, halves.get(), [&](int value, int sweepNumber) {
        progress_line(s, lastPercent, value, frame_text("Frame %3d", sweepNumber));
      });
      scan->finish(s);
    }
    run.limitsScanned = true;
  }
  if (st.equalGains == 'Y') {
    for (int p = 1; p < kMaxChannels; ++p) {
      st.yUpperLimit[static_cast<std::size_t>(p)] = st.yUpperLimit[0];
      st.yLowerLimit[static_cast<std::size_t>(p)] = st.yLowerLimit[0];
    }
  }
  show_panel(s.panel, false);
  run.notFirstSweep = 0;

  // 10. Status text.
  if (run.traceArithmetic) {
    if (auto pair = trace_arithmetic_pair(st.sweepListText, s.info.sweepCount))
      run.arithmeticText = trace_arithmetic_text(st.traceArithmetic, *pair);
  }
  run.statusText = build_status_text(st, path, run.traceArithmetic, s.info.sweepCount);
  emit_text(s, run.statusText);

  // 11. The sweep loop.
  s.panel.title = s.device.outputMode == OUTPUT_PRINTING   ? "Printing"
                  : s.device.outputMode == OUTPUT_METAFILE ? "Copying to Clipboard"
                                                           : "Displaying";
  s.panel.buttonLabel = {"&Ok", st.showIndividualSweeps == 'Y' ? "&Swps off" : "&Swps on",
                         "&Erase", ""};
  s.panel.buttonCount = 3;
  s.panel.active = 1;
  show_panel(s.panel, true);
  layout_panel(s.panel);
  s.display.traceColor = 1;
  s.display.notFirstSweep = 0;
  int n = static_cast<int>(list.size());
  run.sweepsInList = n;
  int lastPercent = -1;
  bool stopAfter = false;
  // The sums borrow the halves' pair, and give it back before the halves go
  // (also when the run ends by an exception).
  struct LentPair {
    std::optional<AverageAccumulator>& accumulator;
    ~LentPair() {
      if (accumulator) accumulator->pair = nullptr;
    }
  } lent{run.accumulator};
  if (run.accumulator) run.accumulator->pair = pair_of(halves.get());
  for (int k = 1; k <= n; ++k) {
    const int sweepNumber = list[static_cast<std::size_t>(k - 1)];
    const AbfError e =
        read_conditioned(halves.get(), s.info, st, sweepNumber, s.sweep, s.filter);
    if (e != AbfError::None && scan) scan->saw(s, sweepNumber, e);
    if (e == AbfError::IncompleteSweep) {
      // Never read as zeros: the sweep is left out of the run, and said so.
      emit_error(s, "Sweep " + std::to_string(sweepNumber) + " left out: the file ends inside sweep " +
                        std::to_string(sweepNumber) + ": " +
                        std::to_string(sweep_missing_samples(s.info, sweepNumber)) + " samples are missing");
      continue;
    }
    if (e != AbfError::None) {
      emit_error(s, "Sweep " + std::to_string(sweepNumber) + " could not be read: " +
                        abf_error_text(e));
      break;
    }
    if (scan) scan->saw(s, sweepNumber, e, pair_of(halves.get()));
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
    const int answer = wait_for_button(1, st, s.panel, run.wait);
    if (answer != 0) lastPercent = -1;
    if (answer == PANEL_CANCEL_ID) {
      run.cancelled = true;
      break;
    }
    if (stopAfter) break;
    if (run.stopRequested) break;  // AutoRMS has the samples it needs
  }

  // The loop's sweep is the last one read again, also when the average took
  // its buffers.
  if (run.accumulator) {
    give_back_last(*run.accumulator,
                   std::span<std::vector<float>>(s.sweep.channel.data(), s.sweep.channel.size()));
  }
  if (scan) scan->finish(s);

  // 13. Picking finish.
  if (st.averageMode == 'P' || st.averageMode == 'Q') {
    st.averageMode = 'Y';
    run.notFirstSweep = 0;
    set_xor(s, false);
    run.pickingDone = true;
    compact_sweep_list(st.sweepListText, s.info.sweepCount);
  }
  // 14. Averaging finish.
  if (st.averageMode == 'Y') finish_averaging(s);
  // 15. Noise reports.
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

  // An event measurement that no sweep allowed.
  if ((st.analysisType == 'H' || st.analysisType == 'I') && st.cursorCount >= 2 &&
      run.lastPosition >= 0 && run.eventsMeasured == 0 && !run.eventFault.empty())
    report_not_done(s, run.eventFault);

  // 16. What next?
  what_next(s);

  // 17. Results and clean-up.
  {
    const char a = st.analysisType;
    if ((a == 'M' || a == 'R' || a == 'H' || a == 'I') && st.cursorCount > 0) {
      run.resultsType = a;
      run.resultRows = a == 'R' ? -(run.lastPosition + 1) : run.lastPosition + 1;
    }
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

  // 18. Follow-up modes, with the host's mouse; without one the cursors stay.
  MouseSource* mouse = s.host != nullptr ? s.host->mouse() : nullptr;
  if (run.followUp == 'C' && mouse != nullptr) {
    s.panel.title = kMeasureTitle;
    s.panel.buttonLabel = {"&Ok", "&Abs. Mode", "", ""};
    s.panel.buttonCount = 2;
    layout_panel(s.panel);
    s.mouse = MouseState{};
    s.measureMode = MeasureModeState{};
    const MeasureOutcome z = measurement_mode(s.info.channelCount, st, s.display, s.measureMode,
                                              s.mouse, *mouse, s.device, s.panel);
    run.zoomed = z.zoomed;
  }
  if (st.analysisType == 'S') {
    if (mouse != nullptr) {
      s.mouse = MouseState{};
      // The windows are placed for the analysis they are measured by, whose
      // type decides how a dragged window becomes a cursor set.
      st.analysisType = savedType;
      set_cursors_mode(st, s.info, s.sweep, s.display, s.mouse, *mouse, s.device, s.panel);
    }
    st.analysisType = savedType == 'N' ? 'M' : savedType;
  }

  // 19.-20.
  if (st.traceArithmetic != 'N') st.averageMode = 'N';
  end_plot_page(s.device);
  s.info.file.close();
  s.panel.active = 0;
  layout_panel(s.panel);
  return 1;
}

}  // namespace kymo
