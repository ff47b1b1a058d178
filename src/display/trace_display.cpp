// Drawing one sweep in channel bands (see trace_display.h).
//
//   kymo::draw_sweep(settings, info, sweep, state, ctx, sweepNumber, dev);
#include "display/trace_display.h"

#include <algorithm>
#include <cmath>

#include "analysis/measure_primitives.h"
#include "analysis/sweep_views.h"
#include "format/number_format.h"
#include "params/sweep_list.h"
#include "platform/halves.h"
#include "plot/axis.h"
#include "plot/cgm_writer.h"
#include "plot/sample_scan.h"

namespace kymo {

namespace {

// The device's own height wins; a height of 0 means it is not set, and the pixel height stands in.
float surface_h(const PlotDevice& d) { return d.height != 0 ? d.height : float(d.pixelHeight); }

// The text between the parentheses of a channel label; the whole label
// when it has none.
std::string unit_of_label(std::string_view label) {
  // "I (nA)" gives "nA". An opening parenthesis that is never closed gives everything after it,
  // and only the first pair counts.
  const auto open = label.find('(');
  if (open == std::string_view::npos) return std::string(label);
  const auto close = label.find(')', open + 1);
  if (close == std::string_view::npos) return std::string(label.substr(open + 1));
  return std::string(label.substr(open + 1, close - open - 1));
}

}  // namespace

// The gap is in the same units as the frame that band_frame divides, not a share of one band.
float band_gap(int n) { return n > 7 ? 0.015f : 0.05f; }

// Band k counts from 0 upward from frameBottom. Bands start s / n apart, while their height is
// reduced by an equal share of all the gaps, so the top band ends a little below frameTop. For n =
// 2 in a frame from 0 to 1 the height is (1 - 0.05) / 2 = 0.475, giving 0 to 0.475 and 0.5 to
// 0.975. The frame must be taller than (n - 1) gaps, or the height turns negative.
BandFrame band_frame(int k, int n, float frameBottom, float frameTop) {
  if (n < 1) return {frameBottom, frameTop};
  const float s = frameTop - frameBottom;
  const float step = s / float(n);
  const float h = (s - float(n - 1) * band_gap(n)) / float(n);
  const float bottom = frameBottom + float(k) * step;
  return {bottom, bottom + h};
}

// Returns sampling positions, which index SweepData::channel, and not the channel numbers the user
// typed. The order of the list is kept. A bad list gives an empty result, while a channel that was
// not recorded is merely skipped, so the result can be shorter than the list. `problems` may be
// null.
std::vector<int> band_positions(const AnalysisSettings& settings, const RecordingInfo& info,
                                std::vector<std::string>* problems) {
  std::vector<int> positions;
  std::string text = settings.displayChannelsText;
  const SweepListResult list = read_channel_list(text, 15);
  if (list.status != SweepListStatus::ok || list.list.entries.size() > 15) {
    if (problems)
      problems->push_back("The display channel list \"" + settings.displayChannelsText +
                          "\" is not a list of channel numbers 0 to 15; no channel is drawn.");
    return positions;
  }
  const int channels = held_channels(info);
  const auto sequence = sampling_sequence(info);
  for (std::int32_t number : list.list.entries) {
    const std::optional<int> p = channel_position(number, sequence, channels);
    if (!p || *p < 0 || *p >= channels) {
      if (problems)
        problems->push_back("Display channel " + std::to_string(number) +
                            " is not recorded in this file; it is left out.");
      continue;
    }
    positions.push_back(*p);
  }
  return positions;
}

// With XOR, drawing the same shape a second time restores what was below it; the mode stays on the
// device until it is switched off here.
void set_xor_drawing(bool on, PlotDevice& device) {
  device.rasterOp = on ? ROP_XOR_PEN : ROP_COPY_PEN;
  apply_raster_op(device);
}

// Only the last character decides, and case matters: "nA" becomes "CURRENT (nA)", "mV" becomes
// "POTENTIAL (mV)", and other texts pass unchanged.
std::string unit_title(std::string_view text) {
  if (text.empty()) return {};
  switch (text.back()) {
    case 'A':
      return "CURRENT (" + std::string(text) + ")";
    case 'V':
      return "POTENTIAL (" + std::string(text) + ")";
    default:
      return std::string(text);
  }
}

// The limits start inverted, upper far below lower, so that the first ordinary sample replaces
// both. Call this before the first sweep of a group: the scan only widens. A channel without
// samples in the window stays inverted.
void reset_limits(AnalysisSettings& settings) {
  settings.yUpperLimit.fill(-1.0e30f);
  settings.yLowerLimit.fill(1.0e30f);
}

// First of three steps: fixes each channel's sample range and cuts it in two. scan_limits_part
// then handles part 0 and part 1, in either order since each writes only its own results, and
// end_limit_scan merges them once both are done.
LimitScan begin_limit_scan(const RecordingInfo& info, const SweepData& sweep,
                           const DisplayState& state) {
  LimitScan scan;
  scan.channels = held_channels(info);
  for (int c = 0; c < scan.channels; ++c) {
    const auto& v = sweep.channel[std::size_t(c)];
    const long long from = std::max<long long>(0, state.windowStart);
    const long long to =
        std::min<long long>(static_cast<long long>(v.size()), from + std::max(0, state.windowCount));
    scan.from[c] = from;
    scan.to[c] = to;
    // The cut comes from the whole channel and is then held inside the window, so a window lying
    // in one half leaves the other part empty. The inner max keeps the clamp bounds in order when
    // the window starts beyond the last sample.
    scan.split[c] = std::clamp<long long>(static_cast<long long>(half_point(v.size())), from,
                                          std::max(from, to));
    scan.longest = std::max(scan.longest, to - from);
  }
  return scan;
}

void scan_limits_part(LimitScan& scan, const SweepData& sweep, int part) {
  for (int c = 0; c < scan.channels; ++c) {
    const long long a = part == 0 ? scan.from[c] : scan.split[c];
    const long long b = part == 0 ? scan.split[c] : scan.to[c];
    LimitScan::Part& r = scan.parts[part][c];
    // An empty part leaves `any` untouched, which is how the merge knows to ignore its lo and hi.
    if (a >= b) continue;
    r.any = true;
    r.finite = detail::finite_extremes(sweep.channel[std::size_t(c)].data() + a, int(b - a), r.lo, r.hi);
  }
}

// Widens the limits already in the settings instead of replacing them, so several sweeps can share
// one range.
void end_limit_scan(const LimitScan& scan, const SweepData& sweep, AnalysisSettings& settings) {
  for (int c = 0; c < scan.channels; ++c) {
    if (scan.from[c] >= scan.to[c]) continue;
    float& upper = settings.yUpperLimit[std::size_t(c)];
    float& lower = settings.yLowerLimit[std::size_t(c)];
    const LimitScan::Part& p0 = scan.parts[0][c];
    const LimitScan::Part& p1 = scan.parts[1][c];
    // The stored extremes are used only if both parts were finite; otherwise the channel is walked
    // again sample by sample below.
    if (p0.finite && p1.finite) {
      for (const LimitScan::Part* p : {&p0, &p1}) {
        if (!p->any) continue;
        upper = std::max(upper, p->hi);
        lower = std::min(lower, p->lo);
      }
      continue;
    }
    // A NaN compares false and so never enters a limit; an infinity does.
    const float* x = sweep.channel[std::size_t(c)].data();
    for (long long i = scan.from[c]; i < scan.to[c]; ++i) {
      upper = x[i] > upper ? x[i] : upper;
      lower = x[i] < lower ? x[i] : lower;
    }
  }
}

// The three scan steps in sequence, for callers that do not run the parts themselves.
void widen_limits(AnalysisSettings& settings, const RecordingInfo& info, const SweepData& sweep,
                  const DisplayState& state) {
  LimitScan scan = begin_limit_scan(info, sweep, state);
  scan_limits_part(scan, sweep, 0);
  scan_limits_part(scan, sweep, 1);
  end_limit_scan(scan, sweep, settings);
}

// Fills the output vectors afresh and returns the number of points. Mode D takes every d-th sample
// and A the mean of each d samples, with maxDt serving as the stride d; any other mode thins
// adaptively, and there maxDt is a time distance.
int thin_points(int start, int count, const std::vector<float>& times, std::vector<float>& outTimes,
                const std::vector<float>& values, std::vector<float>& outValues, float maxDy,
                float maxDt, int group, char mode) {
  outTimes.clear();
  outValues.clear();
  const long long available = static_cast<long long>(std::min(times.size(), values.size()));
  if (start < 0 || count <= 0 || start >= available) return 0;
  count = int(std::min<long long>(count, available - start));
  const int end = start + count;

  if (mode == 'D' || mode == 'A') {
    // The stride is cut to a whole number and held between 1 and count: 2.9 becomes 2. The range
    // is checked before the conversion to int, since converting a float that does not fit is
    // undefined.
    float dRaw = std::isfinite(maxDt) ? std::floor(maxDt) : 1.0f;
    const int d = dRaw < 1.0f ? 1 : dRaw > float(count) ? count : int(dRaw);
    // No group starts within the last d samples. With 10 samples and d = 3, groups start at 0, 3
    // and 6.
    for (long long i = start; i < static_cast<long long>(end) - d; i += d) {
      if (mode == 'D') {
        outTimes.push_back(times[std::size_t(i)]);
        outValues.push_back(values[std::size_t(i)]);
      } else {
        double st = 0, sv = 0;
        for (int j = 0; j < d; ++j) {
          st += times[std::size_t(i + j)];
          sv += values[std::size_t(i + j)];
        }
        outTimes.push_back(float(st / d));
        outValues.push_back(float(sv / d));
      }
    }
    return int(outTimes.size());
  }

  // 'Y': keep a point when it moved far enough in time or value.
  group = std::max(1, group);
  int lastKept = -1;  // index of the last sample walked that entered the output
  float lastT = 0, lastV = 0;
  int prevIndex = -1;
  float prevT = 0, prevV = 0;
  for (int i = start; i + group <= end; i += group) {
    double st = 0, sv = 0;
    for (int j = 0; j < group; ++j) {
      st += times[std::size_t(i + j)];
      sv += values[std::size_t(i + j)];
    }
    const float t = float(st / group), v = float(sv / group);
    // The comparison is with the last point kept, not the previous group, so a slow drift adds up
    // until it passes maxDy. The first group is always kept.
    const bool keep = lastKept < 0 || t - lastT > maxDt || std::fabs(v - lastV) > maxDy;
    if (keep) {
      // After a skipped stretch the group just before the jump is added too, or the line would
      // slope across the whole stretch. With group 1, maxDy 1, a large maxDt and values 0, 0, 0,
      // 0, 5, the samples kept are 0, 3 and 4.
      if (lastKept >= 0 && i - lastKept > 2 * group && prevIndex > lastKept) {
        outTimes.push_back(prevT);  // keeps the corner of a step
        outValues.push_back(prevV);
      }
      outTimes.push_back(t);
      outValues.push_back(v);
      lastKept = i;
      lastT = t;
      lastV = v;
    }
    prevIndex = i;
    prevT = t;
    prevV = v;
  }
  // Adds the raw last sample so the trace reaches the end of the window, unless count points are
  // already out. With groups larger than 1, lastKept is a group's first index and never equals end
  // - 1.
  if (int(outTimes.size()) < count && lastKept != end - 1) {
    outTimes.push_back(times[std::size_t(end - 1)]);
    outValues.push_back(values[std::size_t(end - 1)]);
  }
  return int(outTimes.size());
}

// Each bar aims at a fifth of its axis span, and its length comes from the same formatting call as
// its label. `v` is a place counted from 1, three to a row from the top left: v = 5 is the middle
// column of the second row.
CalibrationBar calibration_bar(int v, float xmin, float xmax, float yLower, float yUpper,
                               float yBottom, float yTop, std::string_view channelLabel) {
  CalibrationBar bar;
  float rx = 0, ry = 0;
  bar.xLabel = format_with_prefix("ms", (xmax - xmin) / 5.0, 1, rx);
  bar.yLabel = format_with_prefix(unit_of_label(channelLabel), (yUpper - yLower) / 5.0, 1, ry);
  bar.xLength = rx;
  bar.yLength = ry;
  const int c = (v - 1) % 3, r = (v - 1) / 3;
  const float hgt = yTop - yBottom;
  bar.x0 = xmin + float(c) * (xmax - xmin) / 3.0f;
  // y0 is the lower end of the upright stroke, so subtracting the bar's length puts its top on the
  // row's line.
  bar.y0 = yTop - float(r) * (0.95f * hgt / 5.0f) - bar.yLength;
  return bar;
}

// One open stroke, along the bottom and up the right side. The caller's text alignment is put back
// afterwards, but the text style is left at 0, 0.
void draw_calibration_bar(const CalibrationBar& bar, PlotDevice& device) {
  const float xs[3] = {bar.x0, bar.x0 + bar.xLength, bar.x0 + bar.xLength};
  const float ys[3] = {bar.y0, bar.y0, bar.y0 + bar.yLength};
  polyline(xs, ys, 3, device);
  const int keepH = device.textHAlign, keepV = device.textVAlign;
  set_text_align(1, 2, device);
  set_text_style(0, 0, device);
  world_text(bar.x0 + bar.xLength / 2, bar.y0 - bar.yLength / 5, bar.xLabel, device);
  set_text_style(1, 0, device);
  world_text(bar.x0 + bar.xLength + bar.xLength / 5, bar.y0 + bar.yLength / 2, bar.yLabel, device);
  set_text_style(0, 0, device);
  set_text_align(keepH, keepV, device);
}

// Empty lines are dropped, and a paragraph longer than kTitleLineMax is broken into several lines.
std::vector<std::string> title_lines(std::string_view text) {
  std::vector<std::string> lines;
  // Line ends in the text start new lines of their own.
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view para = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    while (para.size() > kTitleLineMax) {
      std::size_t cut = kTitleLineMax;
      // Looks for a comma or blank in the last fifth of the line and cuts behind it, so the
      // separator stays on the upper line. If the limit were 100, characters 100 down to 81 would
      // be tried; without a match the cut falls at the limit, even inside a word.
      for (std::size_t i = kTitleLineMax; i > kTitleLineMax - kTitleLineMax / 5; --i) {
        const char c = para[i - 1];
        if (c == ',' || c == ' ') {
          cut = i;
          break;
        }
      }
      lines.emplace_back(para.substr(0, cut));
      para = para.substr(cut);
    }
    if (!para.empty()) lines.emplace_back(para);
  }
  return lines;
}

void draw_title_lines(std::string_view text, PlotDevice& device) {
  const std::vector<std::string> lines = title_lines(text);
  if (lines.empty()) return;
  const int keepH = device.textHAlign, keepV = device.textVAlign;
  set_text_align(0, 0, device);
  set_text_style(0, 0, device);
  const float th = float(text_height("A", device));
  const float h = surface_h(device);
  select_color(device.textColor, device);
  // A metafile shows the status text in its own font (3) and the rest of the
  // picture in the first one.
  cgm_text_font_index(3, device);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The last line sits at the surface height and earlier ones one text height less each: three
    // lines of height 10 on a surface of 400 go to 380, 390 and 400.
    const float y = h - float(lines.size() - 1 - i) * th;
    device_text(0, y, lines[i], device);
  }
  cgm_text_font_index(1, device);
  set_text_align(keepH, keepV, device);
}

// The extra time the axis needs for shifted traces. m is the number of different time shifts,
// counting the unshifted first one; a mode other than Y, C or R needs none.
float offset_time_extent(const AnalysisSettings& s, int sweepCountInList) {
  int m = 1;
  switch (s.offsetTracesMode) {
    case 'Y':
      m = sweepCountInList;
      break;
    case 'C':
      m = s.offsetRowCount;
      break;
    case 'R':
      // Adding 0.99 before the cut rounds up: 7 sweeps in 3 rows need 3 columns, 6 sweeps need 2.
      // A row count of 0 leaves m at 1 and so no extension.
      if (s.offsetRowCount > 0)
        m = int(float(sweepCountInList) / float(s.offsetRowCount) + 0.99f);
      break;
    default:
      return 0.0f;
  }
  // The traces are moved by whole milliseconds (a step of them for Yes, a
  // cut product for rows and columns); the axis ends where the last one does.
  const float steps = float(std::max(m, 1) - 1);
  // The order of cutting matters: with 4 shifts of 2.5 ms, Y gives 3 * 2 = 6 ms, while C and R cut
  // 7.5 to 7 ms.
  if (s.offsetTracesMode == 'Y') return steps * std::trunc(s.xOffsetMs);
  return std::trunc(steps * s.xOffsetMs);
}

}  // namespace kymo
