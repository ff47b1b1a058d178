// Per-sweep processing of the run (see process_sweep.h).
#include "run/process_sweep.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/cursor_windows.h"
#include "analysis/event_measure.h"
#include "analysis/noise.h"
#include "analysis/spike_step.h"
#include "analysis/sweep_views.h"
#include "params/sweep_list.h"
#include "recording/append_sweep.h"
#include "recording/appended_sweep.h"
#include "run/command_values.h"
#include "run/fit_sweep.h"
#include "run/run_drawing.h"
#include "run/sweep_pipeline.h"
#include "run/sweep_results.h"
#include "run/xy_sweep.h"

namespace kymo {

namespace {

int channel_count(const Session& s) {
  return s.info.channelCount < 16 ? s.info.channelCount : 16;
}

// The sweep into the average's sums, through the loop's pipeline.
AccumulateResult add_to_average(Session& s, std::span<const std::span<const float>> channels,
                                int sweepNumber) {
  if (s.run.pipeline)
    return s.run.pipeline->accumulate(*s.run.accumulator, channels, sweepNumber, s.settings);
  return accumulate_sweep(*s.run.accumulator, channels, sweepNumber, s.settings);
}

// Picking and accumulation: the branch taken whenever an average is built.
void average_branch(Session& s, int sweepNumber) {
  RunState& run = s.run;
  AnalysisSettings& st = s.settings;
  if (!run.accumulator) return;
  if (st.averageMode == 'P' || st.averageMode == 'Q') {
    auto views = channel_views(s.sweep, channel_count(s));
    // The candidate is drawn in XOR so that a dropped sweep can be taken off.
    // Every drawing of one candidate is in the colour a kept sweep takes,
    // so that its trace and its number in the legend agree; only a kept
    // sweep moves the colour on.
    const std::int32_t colour = s.display.traceColor;
    set_xor(s, true);
    draw_current_sweep(s, sweepNumber);
    s.display.traceColor = colour;
    s.panel.title = "Pick sweeps for average";
    s.panel.buttonLabel = {"&Keep", "&Drop", "&Remaining", "&Ztextfix"};
    s.panel.buttonCount = 4;
    // The bar counts the candidates shown of those the list holds now (a
    // drop shortens the list), not what the scaling pass left behind.
    const int n = std::max(run.sweepsInList, 1);
    const int k = std::clamp(run.sweepPosition, 1, n);
    s.panel.percent = static_cast<int>(k * 100.0 / n + 0.9);
    if (s.panel.percent > 100) s.panel.percent = 100;
    char line[96];
    std::snprintf(line, sizeof line, "Frame #%3d, sweep %3d of %3d", sweepNumber, k, n);
    s.panel.status = line;
    layout_panel(s.panel);
    update_progress(s.panel);
    const int button = wait_for_button(2, st, s.panel, run.wait);
    const PickAnswer answer = pick_answer_from_button(button);
    // A Cancel answered here stops the picking; it must not also end the next file.
    if (button == PANEL_CANCEL_ID) s.panel.pressed.store(0);
    const PickOutcome out =
        apply_pick_answer(answer, sweepNumber, s.info.sweepCount, run.averagedCount, st, run.pick);
    // Every answer takes the candidate off (XOR again); a kept sweep is then
    // drawn in its own colour. Left on, a kept candidate's highlight would
    // stay over the picture.
    draw_current_sweep(s, sweepNumber);
    s.display.traceColor = colour;
    set_xor(s, false);
    if (out.drawKept) draw_current_sweep(s, sweepNumber);
    if (out.accumulate) {
      add_to_average(s, views, sweepNumber);
      run.averagedCount = run.accumulator->averagedCount;
      // The first channel shows the running mean of the sweeps kept so far.
      // It is no sweep: the legend keeps the kept sweep's own colour.
      std::vector<std::vector<float>> mean(1, running_mean(*run.accumulator, 0));
      if (!mean[0].empty()) draw_traces(s, mean, 2, 0);
    }
    run.listRequest = out.listRequest;
    if (!out.progressText.empty()) emit_progress(s, out.progressText);
    if (out.eraseSurface) s.display.eraseRequest = 1;
    // The loop looks at the panel next (and waits when sweeps are shown one
    // by one), and "&Remaining" ends the questions: from here the buttons do
    // the sweep loop's work, and say so.
    const bool picking = st.averageMode == 'P' || st.averageMode == 'Q';
    if (button != PANEL_CANCEL_ID && (!picking || st.showIndividualSweeps == 'Y'))
      sweep_loop_panel(s);
    return;
  }
  if (!sweeps_hidden_by_average(s)) draw_current_sweep(s, sweepNumber);
  const AccumulateResult r = add_to_average(s, channel_views(s.sweep, channel_count(s)), sweepNumber);
  run.averagedCount = run.accumulator->averagedCount;
  if (!r.progressText.empty()) emit_progress(s, r.progressText);
}

// Spike detection runs before drawing; its marks go on the picture after the
// sweep is drawn.
std::optional<SpikeStep> spike_step(Session& s, int sweepNumber) {
  const SpikeStep step = run_spike_step(s.settings, s.info, s.sweep);
  if (!step.error.empty()) {
    // A missing channel is the same fault on every sweep: say it once.
    if (s.run.notFirstSweep == 0) report_not_done(s, step.error);
    return std::nullopt;
  }
  store_sta_row(step.outcome, s.run.results, sweepNumber);
  add_spike_values(s.run.sweepRows.back(), step.outcome,
                   s.info.channelLabel[static_cast<std::size_t>(*step.responsePosition)]);
  if (step.outcome.response && s.settings.appendStaTraces == 'Y') {
    const AppendStatus st = append_sweep(s.info, s.settings, s.sweep.channel, kStaAppendComment);
    if (!st)
      report_not_done(s, "Sweep " + std::to_string(sweepNumber) + " not appended: " + st.message);
    else if (st.clippedSamples > 0)
      emit_error(s, appended_clipping_text(st.clippedSamples, "spike-triggered sweep"));
  }
  return step;
}

void cursor_measurement(Session& s, int sweepNumber) {
  const auto sets = cursor_sets(s.settings);
  if (sets.empty()) return;
  const int n = channel_count(s);
  auto views = channel_views(s.sweep, n);
  const std::span<const float> tb(s.sweep.timeBase.data(), sweep_length(s.sweep));
  const auto windows = measure_cursor_windows(sets, tb, views, s.settings.analysisType);
  store_cursor_windows(windows, n, s.run.results, s.run.windowRow, sweepNumber);
  draw_window_values(s, windows);
  add_window_values(s.run.sweepRows.back(), windows, s.info.channelLabel, n);
  add_command_values(s.run.sweepRows.back(), s.info, sweepNumber, windows, tb);
  ++s.run.windowRow;
}

void event_measurement(Session& s, int sweepNumber) {
  const int n = channel_count(s);
  const MeasuredChannel p =
      measured_channel_position(s.settings.displayChannelsText, sampling_sequence(s.info), n);
  if (!p.position) {
    if (s.run.notFirstSweep == 0) report_not_done(s, p.error);
    return;
  }
  const SampleClock clock = sample_clock_of(s.info, s.sweep);
  const std::span<const float> tb(s.sweep.timeBase.data(), sweep_length(s.sweep));
  const auto& ch = s.sweep.channel[static_cast<std::size_t>(*p.position)];
  const std::span<const float> x(ch.data(), sweep_length(s.sweep));
  const EventMeasurement ev = measure_event(s.settings, s.settings.analysisType, clock, tb, x);
  if (ev.status != EventStatus::measured) {
    if (ev.status == EventStatus::outsideSweep)
      s.run.eventFault = "no sweep measured: the baseline window must start at or after 0 ms and the "
                         "event window before the sweep ends (" +
                         std::to_string(static_cast<int>(s.info.sweepDurationMs)) + " ms)";
    else if (ev.status == EventStatus::emptyWindow)
      s.run.eventFault = "no sweep measured: a cursor window holds no sample";
    return;
  }
  ++s.run.eventsMeasured;
  const std::string& label = s.info.channelLabel[static_cast<std::size_t>(*p.position)];
  store_event(ev, *p.position, s.run.results, sweepNumber, label);
  if (ev.halfWidth)
    add_half_width_values(s.run.sweepRows.back(), *ev.halfWidth, s.settings, label, *p.position);
  if (ev.charge) add_charge_values(s.run.sweepRows.back(), *ev.charge, label, *p.position);
  const std::string text = event_text(ev, s.settings, label);
  if (!text.empty()) {
    emit_text(s, "Sweep " + std::to_string(sweepNumber) + ": " + text);
    draw_report_line(s, text);
  }
}

// Every processed sweep has a row of results, measured or not.
void start_row(Session& s, int sweepNumber) {
  SweepResultRow row;
  row.sweep = sweepNumber;
  if (sweepNumber >= 1 && static_cast<std::size_t>(sweepNumber) <= s.info.sweepStartTimes.size())
    row.startTimeS = s.info.sweepStartTimes[static_cast<std::size_t>(sweepNumber - 1)];
  s.run.sweepRows.push_back(std::move(row));
}

// "Offset traces": the sweep's place in the list shifts its time and values.
void offset_trace(Session& s) {
  const AnalysisSettings& st = s.settings;
  const int inList = lenient_sweep_count(st.sweepListText, s.info.sweepCount);
  const TraceOffset off = trace_offset(st.offsetTracesMode, s.run.sweepPosition - 1, inList,
                                       st.offsetRowCount, st.xOffsetMs, st.yOffsetStep);
  std::span<float> tb(s.sweep.timeBase.data(), sweep_length(s.sweep));
  abf_time_base(s.info.header, 0.0, tb);
  apply_trace_offset(off, tb, channel_spans(s.sweep, channel_count(s)));
}

// Draws the sweep, and its spike markers when the run pauses at each sweep.
// Clipping is for the picture only (draw_sweep clips a copy): every
// measurement after it sees the samples as recorded and conditioned.
void draw_with_markers(Session& s, int sweepNumber, const std::optional<SpikeStep>& spike) {
  draw_current_sweep(s, sweepNumber);
  if (!spike || s.run.wait.pauseEachSweep != 'Y') return;
  const std::span<const float> tb(s.sweep.timeBase.data(), sweep_length(s.sweep));
  if (auto marks = sta_markers(spike->outcome, sample_clock_of(s.info, s.sweep), tb))
    draw_sta_markers(s, *marks, *spike->responsePosition, *spike->triggerPosition);
}

// G: the sweep's noise window adds to the totals and to its row.
void noise_step(Session& s) {
  const SampleClock clock = sample_clock_of(s.info, s.sweep);
  const std::span<const float> x(s.sweep.channel[0].data(), sweep_length(s.sweep));
  const SampleWindow window = noise_window(s.settings, clock);
  collect_noise(s.noiseTotals, x, window);
  add_noise_values(s.run.sweepRows.back(), x, window, s.info.channelLabel[0]);
}

// J: the quiet-sweep test, its row values and its line.
void auto_rms_step(Session& s, int sweepNumber) {
  RunState& run = s.run;
  const std::span<const float> x(s.sweep.channel[0].data(), sweep_length(s.sweep));
  const SweepNoiseTest t = test_sweep_noise(run.autoRms, x, sweepNumber, s.settings.csdSpacing);
  add_auto_rms_values(run.sweepRows.back(), t, x, s.info.channelLabel[0]);
  if (!t.text.empty()) {
    draw_text_cell(s, t.text, 1, 5);
    std::string line = t.text;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    emit_text(s, "Sweep " + std::to_string(sweepNumber) + ": " + line);
  }
  if (t.stopRun) run.stopRequested = true;
}

}  // namespace

void sweep_loop_panel(Session& s) {
  s.panel.title = s.device.outputMode == OUTPUT_PRINTING   ? "Printing"
                  : s.device.outputMode == OUTPUT_METAFILE ? "Copying to Clipboard"
                                                           : "Displaying";
  s.panel.buttonLabel = {"&Ok", s.settings.showIndividualSweeps == 'Y' ? "&Swps off" : "&Swps on",
                         "&Erase", ""};
  s.panel.buttonCount = 3;
  layout_panel(s.panel);
}

void process_sweep(Session& s, int sweepNumber) {
  const AnalysisSettings& st = s.settings;
  start_row(s, sweepNumber);
  if (st.averageMode != 'N') {
    average_branch(s, sweepNumber);
    return;
  }
  set_xor(s, false);
  if (st.offsetTracesMode != 'N') offset_trace(s);
  std::optional<SpikeStep> spike;
  if (st.staChannel != 0) spike = spike_step(s, sweepNumber);
  draw_with_markers(s, sweepNumber, spike);
  if (s.run.noiseCollection) noise_step(s);
  if (st.analysisType == 'J') auto_rms_step(s, sweepNumber);

  const char a = st.analysisType;
  if (is_xy_type(a)) xy_sweep(s, sweepNumber);
  if ((a == 'M' || a == 'I' || a == 'R') && st.cursorCount > 0) cursor_measurement(s, sweepNumber);
  if (a == 'I' || a == 'H') event_measurement(s, sweepNumber);
  if (st.fitModel != 'N') fit_sweep(s, sweepNumber);
}

}  // namespace kymo
