// Drawing sweeps in channel bands: the plot frame is cut into one horizontal
// band per listed display channel, each with its own Y axis and title, a
// common time axis, optional zero lines and calibration bar, the trace in a
// colour that changes from sweep to sweep, a column of sweep numbers and the
// file's status text. The first sweep of a picture draws axes and titles and
// stores each band's transform; later sweeps are overlaid with those scales.
//
//   kymo::DrawContext ctx;
//   ctx.statusText = "cell1.abf  Sweeps 1..20";
//   ctx.sweepPosition = 1;               // 1-based position in the sweep list
//   kymo::DrawReport r = kymo::draw_sweep(settings, info, sweep, state, ctx, 1, dev);
//   for (auto& m : r.problems) show(m);  // e.g. a listed channel not recorded
//
// Band k (k = 0 at the bottom) shows the channel that the k-th entry of
// "Display Channels (top to bottom)" names, mapped to a sampling position by
// channel_position (physical channel n, else position 15 - n). An entry that
// names no recorded channel is reported and gets no band. A band's Y limits
// are those of the position it shows.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_state.h"
#include "params/analysis_settings.h"
#include "plot/plot_device.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo {

// The printed diagnostic for a channel list outside 0..15.
inline constexpr std::string_view kChannelRangeError = "ERROR: channel number > 15 or < 0!!!";
inline constexpr std::string_view kTimeAxisTitle = "TIME (ms)";
// Longest line of the status text under the picture.
inline constexpr std::size_t kTitleLineMax = 78;

// What the run knows about the sweep being drawn besides the records.
struct DrawContext {
  std::string statusText;      // written under a new picture
  int sweepPosition = 1;       // 1-based position of the sweep in the run's list
  int sweepsInList = 0;        // sweeps the run's list holds (0: the recording's count)
  char pauseEachSweep = 'Y';   // the sweep loop waits after each sweep
  // Where printed diagnostics go (the channel range error); none when null.
  std::ostream* diagnostics = nullptr;
  // The run's text output of sweeps, when one is open (write_sweep_text).
  std::ostream* textOutput = nullptr;
  // Result lines the run writes above the plot (draw_report_line): a new
  // picture keeps that many text lines free above its frame.
  int reportLines = 0;
};

struct DrawReport {
  int bands = 0;                       // bands laid out
  std::vector<std::string> problems;   // plain-words reports, one per fault
};

// The bands a channel list gives for this recording: sampling positions,
// bottom band first. Entries naming no recorded channel are skipped with a
// report in `problems`; a list that is not a valid 0..15 list gives no bands.
std::vector<int> band_positions(const AnalysisSettings& settings, const RecordingInfo& info,
                                std::vector<std::string>* problems = nullptr);

// Frame fractions of band k of n within the frame bottom..top.
struct BandFrame {
  float bottom = 0.0f;
  float top = 0.0f;
};
float band_gap(int n);  // 0.05, or 0.015 for more than 7 bands
BandFrame band_frame(int k, int n, float frameBottom, float frameTop);

// Draws the current sweep (all of `sweep`'s arrays that the bands name).
DrawReport draw_sweep(const AnalysisSettings& settings, const RecordingInfo& info,
                      const SweepData& sweep, DisplayState& state, const DrawContext& ctx,
                      int sweepNumber, PlotDevice& device);

// The scaling pass's update: every channel's limits widened to hold every
// sample of the state's analysis window (clamped to the arrays).
void widen_limits(AnalysisSettings& settings, const RecordingInfo& info, const SweepData& sweep,
                  const DisplayState& state);

// widen_limits in two parts, each channel's window split at the half point
// of its samples, for a caller that scans both at once; the extremes of
// finite samples combine exactly, so the limits are widen_limits'.
//   kymo::LimitScan scan = kymo::begin_limit_scan(info, sweep, state);
//   kymo::scan_limits_part(scan, sweep, 0);   // and part 1, anywhere
//   kymo::end_limit_scan(scan, sweep, settings);
struct LimitScan {
  struct Part {
    bool finite = true;  // no NaN or infinity (or no samples)
    bool any = false;
    float lo = 0.0f, hi = 0.0f;
  };
  int channels = 0;
  long long from[kMaxChannels] = {}, split[kMaxChannels] = {}, to[kMaxChannels] = {};
  long long longest = 0;  // the longest window, in samples
  Part parts[2][kMaxChannels];
};
LimitScan begin_limit_scan(const RecordingInfo& info, const SweepData& sweep,
                           const DisplayState& state);
void scan_limits_part(LimitScan& scan, const SweepData& sweep, int part);
void end_limit_scan(const LimitScan& scan, const SweepData& sweep, AnalysisSettings& settings);

// Limits set to -1e30 / +1e30 so that widen_limits starts afresh.
void reset_limits(AnalysisSettings& settings);

// Reduces times/values[start .. start + count) into outTimes/outValues
// (which the function sizes) by mode 'Y', 'D' or 'A'; returns the points kept.
int thin_points(int start, int count, const std::vector<float>& times,
                std::vector<float>& outTimes, const std::vector<float>& values,
                std::vector<float>& outValues, float maxDy, float maxDt, int group, char mode);

// "CURRENT (pA)" for "pA", "POTENTIAL (mV)" for "mV", other texts unchanged.
std::string unit_title(std::string_view text);

// The sweep number beside the plot, in the column of the picture's sweeps
// (screen only; none for a sweep number below 1, such as an average's). A
// live canvas shows the column at once, rewriting only the places that
// change; any other canvas gets it from finish_picture. Places are never
// written over with a later number: see sweep_column_texts.
void sweep_number_legend(int sweepNumber, int sweepPosition, const AnalysisSettings& settings,
                         DisplayState& state, PlotDevice& device);

// A new picture's column: its sweeps forgotten and, on a live canvas that
// was not erased for it, the places the last picture showed cleared.
void start_sweep_column(DisplayState& state, PlotDevice& device);

// What the column's places say for the picture's `sweeps` and `rows`
// places. While the sweeps fit, one number a place in the order of the list, each in
// its trace's colour. With more sweeps than places, runs of consecutive
// numbers in ascending order, "1–5", "8", "10–20", in `textColor`; when even
// the runs are more than the places, the first ones, "…" and the last run.
std::vector<PictureText> sweep_column_texts(const PictureSweeps& sweeps, int rows,
                                            std::int32_t textColor);

// Where the column of sweep numbers stands on the device: left edge, top of
// the first place, distance between places and the places that fit beside
// the frame (at most kSweepColumnRows).
struct SweepColumn {
  float x = 0.0f;
  float top = 0.0f;
  float step = 0.0f;
  int rows = kSweepColumnRows;
};
SweepColumn sweep_column(PlotDevice& device);

// The frame of a new picture: the default frame, its top lowered to keep
// `reportLines` text lines free above it, its right edge moved in so that the
// sweep numbers up to `largestSweep` fit between it and the surface's edge
// (when the numbers are drawn, that is on screen output). When the picture
// may show more sweeps (`sweepsInPicture`) than the column has places, the
// room is that of a run, "largest–largest".
void fit_picture_frame(int reportLines, int largestSweep, int sweepsInPicture, PlotDevice& device);

// A result line in the title area above the plot frame, centred (the frame
// keeps room for it when DrawContext::reportLines is 1). A live canvas shows each line at once over the last one
// (only the title area is cleared for it); any other canvas keeps the last
// line for finish_picture, so a file shows it once.
void draw_report_line(std::string_view text, DisplayState& state, PlotDevice& device);

// Writes the texts a picture that is not live keeps for its end (the column
// of sweep numbers, the last result line) and forgets them.
void finish_picture(DisplayState& state, PlotDevice& device);

// XOR drawing (on) or copy drawing (off), stored in the device and applied.
void set_xor_drawing(bool on, PlotDevice& device);

// The calibration bar's geometry in band data units.
struct CalibrationBar {
  float xLength = 0.0f, yLength = 0.0f;
  std::string xLabel, yLabel;
  float x0 = 0.0f, y0 = 0.0f;
};
// Position v (1..25) in a band from xmin..xmax and yBottom..yTop (the band's
// edges in data units), Y length from the limits yLower..yUpper; unit of the
// Y label taken from `channelLabel`.
CalibrationBar calibration_bar(int v, float xmin, float xmax, float yLower, float yUpper,
                               float yBottom, float yTop, std::string_view channelLabel);
void draw_calibration_bar(const CalibrationBar& bar, PlotDevice& device);

// The status text cut into lines of at most kTitleLineMax characters; a break
// goes after a comma or blank within the last fifth of a line when there is one.
std::vector<std::string> title_lines(std::string_view text);
void draw_title_lines(std::string_view text, PlotDevice& device);

// The extra time the X axis needs for offset traces: (m - 1) * X offset, m
// the sweeps in the list (Yes), the rows (Columns) or the columns (Rows).
// The offsets themselves are applied by the run (analysis/trace_offsets.h).
float offset_time_extent(const AnalysisSettings& settings, int sweepCountInList);

}  // namespace kymo
