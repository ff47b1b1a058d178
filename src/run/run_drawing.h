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

#include "run/session.h"

namespace kymo {

// Draws session.sweep as sweep `sweepNumber` (nothing when drawing is off).
void draw_current_sweep(Session& s, int sweepNumber);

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

// A text at text row `row`, column `column` of the surface (in units of the
// height and width of the character "A"), standing on the row's line. Its
// cell is painted in the background first, so that a text each sweep writes
// there replaces its predecessor.
void draw_text_cell(Session& s, std::string_view text, int row, int column);

// The scaling pass: limits reset, then widened sweep by sweep.
void reset_scaling(Session& s);
void widen_scaling(Session& s);
// The limits widened further by `traces` (one per sampling position), so that
// a trace computed from the sweeps (difference, sum, average, envelope) fits.
void widen_scaling_by(Session& s, const std::vector<std::vector<float>>& traces);

// Extra room the X axis needs for offset traces.
float offset_extent_ms(const Session& s, int sweepsInList);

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
