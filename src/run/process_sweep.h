// The work done on each sweep of a run, after it was read: the average branch
// (picking and accumulation), or trace offsets, spike detection with the
// response measurement and appending, drawing, the AutoRMS test and the
// cursor and event measurements, in that order. Clipping is the picture's
// alone: the measurements see the samples as recorded and conditioned.
//
//   kymo::read_sweep(s.info, s.sweep, 7);
//   s.run.sweepPosition = 3;
//   kymo::process_sweep(s, 7);
//   if (s.run.listRequest == 2) stop after this sweep;
#pragma once

#include "run/session.h"

namespace kymo {

void process_sweep(Session& s, int sweepNumber);

// The command panel of the sweep loop: titled by the output ("Displaying",
// "Printing", "Copying to Clipboard"), with "&Ok", "&Swps off" or
// "&Swps on", and "&Erase". Laid out at once.
void sweep_loop_panel(Session& s);

}  // namespace kymo
