// Analysis types X, Y, Z and W: each sweep as an XY plot (channel 1 against
// channel 0, or channel 0 against the command), with the least-squares line
// of Y and W in the report and the results table, and the XY text when
// "ASCII output" is Yes.
//
//   if (is_xy_type(s.settings.analysisType)) xy_sweep(s, sweepNumber);
//
// The fit is computed whether or not a picture is drawn; a sweep that cannot
// be plotted (one channel and no command, a window outside the sweep) is
// reported as not done.
#pragma once

#include "run/session.h"

namespace kymo {

inline bool is_xy_type(char a) { return a == 'X' || a == 'Y' || a == 'Z' || a == 'W'; }

void xy_sweep(Session& s, int sweepNumber);

}  // namespace kymo
