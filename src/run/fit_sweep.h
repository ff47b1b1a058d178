// The curve fit of each sweep ("Curve fit" on the Fit page, `kymo run --fit`),
// or of the average when the run averages: the channel the event
// measurements read (the first entry of "Display Channels") over one cursor
// window, with every parameter, its SE and its 95 % interval in the results
// table, the fit's line in the report, and the fitted curve drawn over the
// trace.
//
//   if (s.settings.fitModel != 'N') fit_sweep(s, sweepNumber);
//   finish_averaging(s); fit_average(s);      // a row "average" in the table
//
// A fit that cannot be made (window outside the sweep, too few points, NaN,
// a flat trace, no convergence, parameters not identifiable) is reported as
// not done for that sweep and leaves its cells empty.
#pragma once

#include <optional>

#include "analysis/curve_fit.h"
#include "run/session.h"

namespace kymo {

// The model a "Curve fit" letter names ("N123RBL"); none for 'N' or an unknown letter.
std::optional<FitModel> fit_model_of_letter(char letter);
// The letter of a model key ("exp2" gives '2'); 0 for an unknown key.
char fit_letter_of_key(std::string_view key);

void fit_sweep(Session& s, int sweepNumber);

// The same fit of the run's average (s.run.average, after finish_averaging),
// in a row of its own whose sweep is kAverageSweepRow ("average" in the
// table), with the fitted curve drawn over the average.
void fit_average(Session& s);

}  // namespace kymo
