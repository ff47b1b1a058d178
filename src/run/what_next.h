// The end of a file's sweep loop that the user sees: the average finished
// and drawn over a cleared picture, and "What Next?" on the command panel
// (print, copy, append the average, set cursors, measure).
//
//   kymo::finish_averaging(s);   // when the run averaged
//   kymo::what_next(s);          // s.run.passAsked, s.run.followUp, appends
#pragma once

#include "run/session.h"

namespace kymo {

// The average of the summed sweeps into s.run.average, drawn with its
// envelope; the scanned limits widened to hold it.
void finish_averaging(Session& s);

// Asks "What Next?" unless the run needs no answer (set cursors, a measured
// cursor analysis, a print or copy pass) and acts on it.
void what_next(Session& s);

}  // namespace kymo
