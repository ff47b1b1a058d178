// The run's entry point (see run_recording.h).
#include "run/run_recording.h"

#include <limits>
#include <new>
#include <set>
#include <sstream>

#include "display/panel_front_ends.h"
#include "display/results_plot.h"
#include "format/number_format.h"
#include "platform/auto_reset_event.h"
#include "recording/alloc_or_exit.h"
#include "run/run_drawing.h"
#include "run/run_file.h"

namespace kymo {

namespace {

// Header, defaults and the host's settings; false when the file cannot run.
bool prepare_file(Session& s, const std::string& path, RunHost& host, RunOutcome& outcome) {
  if (s.recordingDefaults) {
    // The frame geometry the host will ask for ("Override Frame Length?",
    // "Scope mode # of points/swp") cuts the sweeps the header read gives:
    // read it with them, as the desktop and kymo export do, not with the
    // settings the host's own are applied over afterwards.
    AnalysisSettings asked = s.settings;
    std::string ignored;
    if (host.prepare_settings(asked, ignored)) {
      s.settings.scopePointsPerSweep = asked.scopePointsPerSweep;
      s.settings.overrideFrameLength = asked.overrideFrameLength;
    }
  }
  Expected<AbfReader, AbfError> reader = AbfReader::open(path, read_request(s.settings));
  if (!reader) {
    host.error("Error in KyMtr: " + path + ": " + abf_error_text(reader.error()));
    outcome.result = FileResult::notOpened;
    return false;
  }
  s.info = std::move(*reader).release();
  // What the reader read around (counts that disagree, a file cut short),
  // as `kymo info` says it: each says which count is used.
  for (const std::string& w : s.info.warnings) host.error(s.info.baseName + ": " + w);
  if (s.recordingDefaults)
    for (const std::string& d : apply_recording_defaults(s.info.defaults, s.settings)) host.error(d);
  s.recordingDefaults = true;
  std::string why;
  if (!host.prepare_settings(s.settings, why)) {
    host.error("Error in KyMtr: " + why);
    outcome.result = FileResult::settingsRefused;
    return false;
  }
  if (s.severalFiles) s.settings.autoScaleMode = 'T';
  return true;
}

// One pass of run_file into the host's canvas of `kind`.
bool run_pass(Session& s, const std::string& path, RunHost& host, PassKind kind, bool& processed) {
  if (!host.begin_pass(s, kind, path)) return false;
  s.device.outputMode = kind == PassKind::print  ? OUTPUT_PRINTING
                        : kind == PassKind::copy ? OUTPUT_METAFILE
                                                 : OUTPUT_SCREEN;
  processed = run_file(s, path);
  finish_picture(s);
  s.device.outputMode = OUTPUT_SCREEN;
  host.end_pass(s, kind, path);
  return true;
}

RunOutcome run_one(Session& s, const std::string& path, RunHost& host) {
  RunOutcome outcome;
  outcome.file = path;
  if (!prepare_file(s, path, host, outcome)) return outcome;

  // The panel's event is made once and never replaced, so that a window on
  // another thread may press buttons at any moment; each file starts with it
  // reset and no press pending.
  if (!s.panel.event) s.panel.event = std::make_shared<AutoResetEvent>();
  (void)s.panel.event->try_wait();
  s.panel.pressed.store(0);
  bool ok = false;
  run_pass(s, path, host, PassKind::screen, ok);
  if (!ok) {
    host.error("Error in KyMtr: " + path);
    outcome.result = FileResult::notOpened;
    return outcome;
  }
  outcome.result = FileResult::processed;
  outcome.cancelled = s.run.cancelled;
  outcome.zoomed = s.run.zoomed;
  outcome.zoomedFrom = s.run.zoomedFrom;
  outcome.zoomOutAsked = s.run.zoomOutAsked;
  outcome.passAsked = s.run.passAsked;
  outcome.sweepRows = s.run.sweepRows;
  outcome.notDone = s.run.notDone;
  outcome.input = s.run.input;

  if (SessionResults::available(s)) {
    SessionResults results(s);
    outcome.hasResults = true;
    outcome.graphResult = host.show_results(&results);
  } else {
    outcome.graphResult = host.show_results(nullptr);
  }

  // "&Print" and "&Copy": the file once more into a page or a picture.
  if (outcome.passAsked != PassRequest::none) {
    const PassKind kind =
        outcome.passAsked == PassRequest::print ? PassKind::print : PassKind::copy;
    bool again = false;
    outcome.passDone = run_pass(s, path, host, kind, again);
    if (!outcome.passDone) {
      outcome.notDone.push_back(std::string(kind == PassKind::print ? "print" : "copy") +
                                " pass not run");
    } else {
      outcome.notDone.insert(outcome.notDone.end(), s.run.notDone.begin(), s.run.notDone.end());
    }
  }
  s.panel.pressed.store(0);
  s.settings.autoScaleMode = 'K';
  return outcome;
}

}  // namespace

RunOutcome run_recording(Session& s, const std::string& path, RunHost& host) {
  s.host = &host;
  s.panel.frontEnd = host.panel();
  RunOutcome outcome;
  try {
    outcome = run_one(s, path, host);
  } catch (const AllocFailure& failure) {
    // The arrays of this file could not be had: the run reports it and ends.
    host.error(failure.what());
    s.info.file.close();
    s.device.canvas = nullptr;
    outcome.result = FileResult::outOfMemory;
  } catch (const std::bad_alloc&) {
    // Memory ran out later in the run (a held sweep, results, text): the
    // same report and end, never an abort.
    host.error("Out of memory: the run of " + path + " stopped");
    s.info.file.close();
    s.device.canvas = nullptr;
    outcome.result = FileResult::outOfMemory;
  }
  s.panel.frontEnd = nullptr;
  s.host = nullptr;
  return outcome;
}

std::vector<RunOutcome> run_recordings(Session& s, const std::vector<std::string>& paths,
                                       RunHost& host) {
  std::vector<RunOutcome> outcomes;
  if (s.settings.autoScaleMode == 'E') {
    // E: the limits are the ones "Manual Scaling" shows, accepted or not; no
    // scaling pass may replace them.
    host.manual_scaling(s.settings);
    s.display.limitsValid = 1;
  }
  s.severalFiles = paths.size() > 1;
  for (const std::string& path : paths) {
    if (host.stopping()) break;
    outcomes.push_back(run_recording(s, path, host));
    if (outcomes.back().result == FileResult::outOfMemory) break;
  }
  s.severalFiles = false;
  return outcomes;
}

std::span<const SweepResultRow> SessionResults::sweep_rows() const { return s_.run.sweepRows; }

bool SessionResults::available(const Session& s) {
  return s.run.staResults || s.run.resultsType != 0;
}

namespace {

// The results plot's table: row k is the k-th processed sweep.
ResultTable plotted_rows(const std::vector<SweepResultRow>& rows) {
  ResultTable table;
  std::set<int> series;
  for (const SweepResultRow& row : rows)
    for (const ResultValue& v : row.values)
      if (v.series >= 0) series.insert(v.series);
  const float none = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int r = static_cast<int>(k);
    table.set_sweep(r, rows[k].sweep - 1);
    for (int i : series) table.set(i, r, none);
    // A later value of the same series wins: the charge over the first
    // window's mean, as the measurements have always stored them.
    for (const ResultValue& v : rows[k].values)
      if (v.series >= 0) table.set(v.series, r, v.value.value_or(none));
  }
  return table;
}

}  // namespace

ResultsPlot SessionResults::build(PlotDevice& device) {
  const RunState& run = s_.run;
  // The spike-triggered results are asked for with the mode letter Q; the
  // copy keeps the run's settings as they are.
  AnalysisSettings settings = s_.settings;
  // One row per processed sweep, at that sweep's x, whatever the sweep list;
  // a value not found is a gap, not a point.
  const ResultTable shown = plotted_rows(run.sweepRows);
  const int n = static_cast<int>(run.sweepRows.size());
  if (run.staResults) settings.xAxisMode = 'Q';
  // The y label says what was measured: charge for I (pA becomes pC), the
  // width for H; only the first cursor set is plotted for both. The labels
  // are the recording's again afterwards.
  const auto savedLabels = s_.info.channelLabel;
  if (!run.staResults && (run.resultsType == 'H' || run.resultsType == 'I')) {
    settings.cursorCount = 1;
    for (auto& label : s_.info.channelLabel) {
      if (run.resultsType == 'H') {
        label = compact_number(settings.halfWidthPercent, 2) + "% width (ms)";
      } else {
        // Charge for a current (pA becomes pC), else the integral's own unit.
        const IntegralUnit u = integral_unit(label_unit(label));
        const std::string name = label_name(label);
        label = (name.empty() ? std::string() : name + " ") + "(" + u.unit + ")";
      }
    }
  }
  std::ostringstream diagnostics;
  ResultsPlot plot = plot_results(settings, s_.info, shown, n, device, &diagnostics);
  s_.info.channelLabel = savedLabels;
  plot.graph.caption = run.statusText;
  if (!diagnostics.str().empty()) plot.problems.insert(plot.problems.begin(), diagnostics.str());
  return plot;
}

void take_back_run_settings(const AnalysisSettings& run, AnalysisSettings& into) {
  into.analysisType = run.analysisType;
  into.averageMode = run.averageMode;
  into.autoScaleMode = run.autoScaleMode;
  into.yUpperLimit = run.yUpperLimit;
  into.yLowerLimit = run.yLowerLimit;
  into.sweepListText = run.sweepListText;
  into.firstSweep = run.firstSweep;
  into.lastSweep = run.lastSweep;
  into.cursorEndMs = run.cursorEndMs;
  into.cursorWidthMs = run.cursorWidthMs;
  into.cursorCount = run.cursorCount;
  into.exactMinMax = run.exactMinMax;
  into.offsetStartMs = run.offsetStartMs;
  into.offsetLengthMs = run.offsetLengthMs;
  into.staChannel = run.staChannel;
  into.appendStaTraces = run.appendStaTraces;
  into.plotFileState = run.plotFileState;
  into.scopePointsPerSweep = run.scopePointsPerSweep;
  into.displayChannelsText = run.displayChannelsText;
  into.equalGains = run.equalGains;
}

}  // namespace kymo
