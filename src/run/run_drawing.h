// The run's calls into the trace display, kept apart from the numerics so
// that the two sets of headers never meet in one file.
//
//   kymo::draw_current_sweep(session, 7);               // sweep 7 as read
//   kymo::draw_traces(session, average.mean, 2, 1);     // the mean in colour 2
//   kymo::draw_report_line(session, "Charge = 1.01 pC");
//   kymo::finish_picture(session);                       // when the pass ends
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "analysis/cursor_windows.h"
#include "run/session.h"

namespace kymo {

// Draws session.sweep as sweep `sweepNumber` (nothing when drawing is off).
void draw_current_sweep(Session& s, int sweepNumber);

// True when the sweeps an average is made of are not drawn: a picture that
// is read once it is finished (a file, a page, a copy) shows the average in
// their place. Plot files keep every page, so they still get them.
bool sweeps_hidden_by_average(const Session& s);

// Draws `traces` (one per sampling position) in palette colour `color` over
// the picture, in place of the sweep's channels, which are put back.
void draw_traces(Session& s, const std::vector<std::vector<float>>& traces, int color,
                 int sweepNumber);

// A result text centred in the title area above the plot (the newest one on
// a live canvas at once; a file's last one when the picture is finished).
void draw_report_line(Session& s, std::string_view text);

// The end of a pass: a picture that is not live gets the texts it kept for
// its end (the sweep numbers, the last result line).
void finish_picture(Session& s);

// The windows the analysis measures (measured_windows) as labelled bands on
// every band of the picture; finish_picture draws them.
void draw_measured_windows(Session& s);

// The values of M's windows as lines across their windows.
void draw_window_values(Session& s, std::span<const CursorWindowValues> windows);

// A text at text row `row`, column `column` of the surface (in units of the
// height and width of the character "A"), standing on the row's line. Its
// cell is painted in the background first, so that a text each sweep writes
// there replaces its predecessor.
void draw_text_cell(Session& s, std::string_view text, int row, int column);

// The limits widened by `traces` (one per sampling position), so that
// a trace computed from the sweeps (difference, sum, average, envelope) fits.
void widen_scaling_by(Session& s, const std::vector<std::vector<float>>& traces);

// The marks of an accepted spike (palette colour 9): the baseline line and
// crosses at the peak, t90 and t10 samples on the response channel, a larger
// cross at the trigger sample on the trigger channel. Nothing for a position
// that has no band in the picture.
void draw_sta_markers(Session& s, const struct StaMarkers& marks, int responsePosition,
                      int triggerPosition);

// A fitted curve (times in ms, values in the channel's unit) over the band
// of sampling position `position` (palette colour 0, black); nothing when that
// position has no band.
void draw_fit_curve(Session& s, int position, std::span<const float> times, std::span<const float> values);

// XOR drawing on or off.
void set_xor(Session& s, bool on);

}  // namespace kymo
