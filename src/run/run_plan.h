// What one file's run does, decided once from the settings and the recording
// before the first sweep is read: the analysis and the averaging the run
// performs after their letters were fitted to one another, where the Y limits
// come from, and what the run counts or collects. plan_run has no side
// effects; adopt_plan writes the fitted letters into the settings the run
// works with (they are also what the run leaves behind).
//
//   const kymo::RunPlan plan = kymo::plan_run(s.settings, s.info);
//   kymo::adopt_plan(plan, s.settings);
//   if (plan.averaging()) make the accumulator;
//   if (plan.limits == kymo::LimitsSource::scanned) run the scaling pass;
//
// The enums hold the letters of the parameter files as their values, so a
// stored letter and a plan's value convert both ways with a cast.
#pragma once

#include "params/analysis_settings.h"
#include "recording/recording_info.h"

namespace kymo {

enum class AnalysisKind : char {
  measure = 'M',
  setCursors = 'S',
  displayCursors = 'D',
  none = 'N',
  halfWidth = 'H',
  integrate = 'I',
  rmsNoise = 'G',
  autoRms = 'J',
  csd = 'C',
  slope = 'F',
};

enum class AverageKind : char { yes = 'Y', pick = 'P', pickAlt = 'Q', no = 'N' };

enum class ArithmeticKind : char { subtract = 'S', add = 'A', none = 'N' };

// Where the file's Y limits come from.
enum class LimitsSource {
  asBefore,  // S: kept from the file before
  typedIn,   // F: the settings' limits, valid at once (the letter becomes S)
  // K, and E (the limits "Manual Scaling" left, or those a parameter file or
  // --set gave kymo run): the settings' limits, valid even on a session's
  // first run; a channel given no range is drawn over its data and not
  // clipped.
  kept,
  scanned,   // A, O, T: a scaling pass over the first listed sweeps
};

struct RunPlan {
  AnalysisKind analysis = AnalysisKind::measure;  // what the sweep loop measures
  // The analysis the settings return to after a set-cursors follow-up, and
  // whose windows it places: the run's own, or for S the "Set cursors for"
  // choice (M, H, I or G).
  AnalysisKind afterSetCursors = AnalysisKind::measure;
  AverageKind average = AverageKind::no;
  ArithmeticKind arithmetic = ArithmeticKind::none;
  bool spikes = false;          // spike detection on a channel (STA)
  bool equalGains = false;      // every channel takes the first one's limits
  // G's noise of each sweep is collected (also when spike detection turned
  // the analysis off, so that the table keeps each sweep's noise).
  bool noiseCollection = false;
  LimitsSource limits = LimitsSource::asBefore;

  bool averaging() const { return average == AverageKind::yes || picking(); }
  bool picking() const { return average == AverageKind::pick || average == AverageKind::pickAlt; }
  bool traceArithmetic() const { return arithmetic != ArithmeticKind::none; }
};

// The letters fitted to one another: H, I, M and spike detection measure
// single sweeps (no average); spike detection runs alone (analysis N unless
// D) and with unequal gains; trace arithmetic is an average of two sweeps.
RunPlan plan_run(const AnalysisSettings& settings, const RecordingInfo& info);

// The plan's letters into `settings`: analysis, average, equal gains, and F
// scaling settled to S.
void adopt_plan(const RunPlan& plan, AnalysisSettings& settings);

}  // namespace kymo
