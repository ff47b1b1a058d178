// The measurements of each processed sweep, by name and unit, as the run
// collects them for the results table and the results plot.
//
//   kymo::SweepResultRow row{.sweep = 4, .startTimeS = 30.0f};
//   kymo::add_half_width_values(row, *event.halfWidth, settings, "Im (pA)", position);
//   // row.values: "baseline (pA)", "peak (pA)", "half-width 50 % (ms)", ...
//
// A value that was not found (a width whose crossing is missing, a sweep
// without an accepted spike) has no value: an empty cell in the table and no
// point in the results plot, never -1 or 0.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/cursor_windows.h"
#include "analysis/event_measure.h"
#include "analysis/noise.h"
#include "analysis/spike_detect.h"
#include "params/analysis_settings.h"

namespace kymo {

struct ResultValue {
  std::string column;          // plain name with its unit: "half-width 50 % (ms)"
  std::optional<float> value;  // none: not found
  int series = -1;             // the results plot's series this value feeds; -1 none
};

struct SweepResultRow {
  int sweep = 0;            // 1-based sweep number
  float startTimeS = 0.0f;  // the sweep's start, in s from the start of the recording
  std::vector<ResultValue> values;
  // Why the sweep's curve fit gave no numbers (its cells are empty); empty
  // when it was fitted or no fit was asked for.
  std::string fitProblem;
};

// The channel's name without its unit: "Im (pA)" gives "Im".
std::string label_name(std::string_view label);

// M, R and I: the value of every cursor window on every channel, e.g.
// "mean Im 15–20 ms (pA)"; window s of position p feeds series s x count + p.
void add_window_values(SweepResultRow& row, std::span<const CursorWindowValues> windows,
                       std::span<const std::string> labels, int channelCount);

// H: baseline, peak (from the baseline), half-width, second width, 10–90 %
// rise, and the crossing times they come from. The half-width feeds series
// `position`.
void add_half_width_values(SweepResultRow& row, const HalfWidthResult& r,
                           const AnalysisSettings& settings, const std::string& label,
                           int position);

// I: the baseline and the charge (or integral, in the unit integral_unit gives);
// the charge feeds series `position`.
void add_charge_values(SweepResultRow& row, const ChargeResult& r, const std::string& label,
                       int position);

// Spike detection: the number of crossings, the spike's time, and the
// response's baseline, peak, latency and 10–90 % rise, which feed series 0, 1
// and 2. `label` is the response channel's.
void add_spike_values(SweepResultRow& row, const SpikeOutcome& outcome, const std::string& label);

// G: mean and RMS noise (population SD) of the sweep's noise window.
void add_noise_values(SweepResultRow& row, std::span<const float> x, const SampleWindow& window,
                      const std::string& label);

// J: the sweep's skewness and kurtosis, whether it was kept, and its RMS noise.
void add_auto_rms_values(SweepResultRow& row, const SweepNoiseTest& test, std::span<const float> x,
                         const std::string& label);

}  // namespace kymo
