// draw_sweep: one sweep into the channel bands of the current picture, the
// first sweep of a picture also drawing axes, titles and the calibration bar.
//
//   kymo::DrawReport r = kymo::draw_sweep(settings, info, sweep, state, ctx, 7, dev);
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/results_plot.h"
#include "display/trace_display.h"
#include "params/sweep_list.h"
#include "plot/axis.h"
#include "plot/sample_scan.h"

namespace kymo {

namespace {

float surface_w(const PlotDevice& d) { return d.width != 0 ? d.width : float(d.pixelWidth); }
float surface_h(const PlotDevice& d) { return d.height != 0 ? d.height : float(d.pixelHeight); }

bool list_is_valid(const AnalysisSettings& settings) {
  std::string text = settings.displayChannelsText;
  const SweepListResult r = read_channel_list(text, 15);
  return r.status == SweepListStatus::ok && r.list.entries.size() <= 15;
}

// Limits that cannot make an axis (never scaled, reversed, not finite) are
// replaced by the range of the data drawn, so the trace still shows.
void usable_limits(float& lower, float& upper, const float* values, int count) {
  if (std::isfinite(lower) && std::isfinite(upper) && upper > lower && std::fabs(lower) < 1e29f &&
      std::fabs(upper) < 1e29f)
    return;
  float lo = 0, hi = 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const float v = values[i];
    if (!std::isfinite(v)) continue;
    if (!any) lo = hi = v, any = true;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (!any || hi <= lo) {
    const float c = any ? lo : 0.0f;
    lo = c - 1.0f;
    hi = c + 1.0f;
  }
  lower = lo;
  upper = hi;
}

// The data range that the band's axis shows, from its frame and transform.
bool band_range(const PlotDevice& d, const BandFrame& f, float& lo, float& hi) {
  if (d.yScale == 0.0f) return false;
  const float h = surface_h(d);
  const float a = ((1.0f - f.top) * h - d.yOffset) / d.yScale;
  const float b = ((1.0f - f.bottom) * h - d.yOffset) / d.yScale;
  lo = std::min(a, b);
  hi = std::max(a, b);
  return std::isfinite(lo) && std::isfinite(hi);
}

// With clipping on, a trace is drawn flattened at the limits its axis shows:
// `values` is replaced by a clipped copy in `store` when any value lies beyond.
const float* clipped(const float* values, int count, float lo, float hi,
                     std::vector<float>& store) {
  if (detail::all_within(values, count, lo, hi)) return values;
  store.assign(values, values + count);
  for (float& v : store) v = std::clamp(v, lo, hi);
  return store.data();
}

}  // namespace

DrawReport draw_sweep(const AnalysisSettings& settings, const RecordingInfo& info,
                      const SweepData& sweep, DisplayState& state, const DrawContext& ctx,
                      int sweepNumber, PlotDevice& device) {
  DrawReport report;
  const bool blankList =
      settings.displayChannelsText.find_first_not_of(" \t") == std::string::npos;
  if (!blankList && !list_is_valid(settings) && ctx.diagnostics)
    *ctx.diagnostics << kChannelRangeError << '\n';
  std::vector<int> positions = band_positions(settings, info, &report.problems);
  if (positions.size() > std::size_t(kMaxBands)) positions.resize(kMaxBands);
  const int n = int(positions.size());
  report.bands = n;

  if (state.eraseRequest) {
    erase_device(device);
    state.notFirstSweep = 0;
    state.eraseRequest = 0;
    state.sweepColumnShown.clear();
    state.reportLine = {};
  }
  const bool newPicture = state.notFirstSweep == 0;
  if (newPicture) {
    fit_picture_frame(ctx.reportLines, info.sweepCount,
                      ctx.sweepsInList > 0 ? ctx.sweepsInList : info.sweepCount, device);
    start_sweep_column(state, device);
  }

  const std::int32_t keepCgm = device.cgmOn;
  if (settings.cgmOutput == 'N') device.cgmOn = 0;
  // "Set exact min and max": the axes end at the limits (a zoom box's range)
  // instead of being rounded out to their ticks.
  const std::int32_t keepExact = device.exactRange;
  device.exactRange = settings.exactMinMax == 'Y' ? 1 : 0;
  // Only the trace follows the caller's raster operation: a sweep drawn in
  // XOR (a pick candidate) is a mark to take off again, but the axes, titles
  // and calibration bar of its picture stay.
  select_raster_op(ROP_COPY_PEN, device);
  const float keepTop = device.frameTop, keepBottom = device.frameBottom;
  const std::int8_t keepAxes = device.axesOn;
  if (newPicture) {
    state.pictureFrameTop = keepTop;
    state.pictureFrameBottom = keepBottom;
    state.bandPosition = positions;
  }
  const bool thinning = settings.thinPointsMode != 'N' && ctx.pauseEachSweep == 'Y';

  // The window every drawn array can supply.
  std::size_t limit = sweep.timeBase.size();
  for (int p : positions) limit = std::min(limit, sweep.channel[std::size_t(p)].size());
  int start = std::max(0, state.windowStart);
  int count = std::max(0, state.windowCount);
  if (std::size_t(start) >= limit) {
    start = 0;
    count = 0;
  } else {
    count = int(std::min<std::size_t>(std::size_t(count), limit - std::size_t(start)));
  }
  const float* times = count > 0 ? sweep.timeBase.data() + start : nullptr;

  if (ctx.textOutput && !thinning) {
    std::vector<std::string> labels;
    std::vector<std::span<const float>> arrays;
    for (int p : positions) {
      labels.push_back(info.channelLabel[std::size_t(p)]);
      arrays.emplace_back(sweep.channel[std::size_t(p)]);
    }
    write_sweep_text(*ctx.textOutput, ctx.statusText, labels, sweep.timeBase, arrays, start, count);
  }

  std::vector<float> thinT, thinV, clipStore;
  for (int k = 0; k < n; ++k) {
    const int p = positions[std::size_t(k)];
    const float* values = count > 0 ? sweep.channel[std::size_t(p)].data() + start : nullptr;
    const BandFrame f = band_frame(k, n, keepBottom, keepTop);
    device.frameBottom = f.bottom;
    device.frameTop = f.top;
    if (settings.showAxes == 'N') device.axesOn = 0;

    if (newPicture) {
      if (k == 0) {
        float xmin = count > 0 ? times[0] : 0.0f;
        float xmax = count > 0 ? times[count - 1] : 1.0f;
        std::string sweeps = settings.sweepListText;
        int strictIndex = 0;
        const int m = parse_sweep_list_strict(sweeps, strictIndex, 1, std::max(1, info.sweepCount));
        xmax += offset_time_extent(settings, m);
        if (!(xmax > xmin)) xmax = xmin + 1.0f;
        setup_axis(xmin, xmax, 'X', 'N', kTimeAxisTitle, device);
        state.xScale = device.xScale;
        state.xOffset = device.xOffset;
        state.xMin = xmin;
        state.xMax = xmax;
      }
      const std::string& label = info.channelLabel[std::size_t(p)];
      float lower = settings.yLowerLimit[std::size_t(p)];
      float upper = settings.yUpperLimit[std::size_t(p)];
      usable_limits(lower, upper, values, count);
      setup_axis(lower, upper, 'Y', 'N', unit_title(label), device);
      if (settings.showZeroLines == 'Y')
        zero_lines(state.xMin, state.xMax, lower, upper, 2, device);
      state.bandTransform[std::size_t(k)] = {device.yScale, device.yOffset};
    } else {
      device.xScale = state.xScale;
      device.xOffset = state.xOffset;
      device.yScale = state.bandTransform[std::size_t(k)].yScale;
      device.yOffset = state.bandTransform[std::size_t(k)].yOffset;
    }

    float clipLo = 0.0f, clipHi = 0.0f;
    const bool clipping = settings.clipping == 'Y' && band_range(device, f, clipLo, clipHi);
    if (clipping && count > 0) values = clipped(values, count, clipLo, clipHi, clipStore);

    // Without colour every trace takes the plain pen (0): the first sweep must
    // not inherit whatever pen the device held before, which without axes is
    // the device's initial colour.
    select_color(settings.colorPlots == 'Y' ? state.traceColor : 0, device);
    apply_raster_op(device);
    // A trace drawn as a mark (a pick candidate) is drawn wider than the
    // traces kept, so that it stands out from them (only the pen's width:
    // plot files note nothing of it).
    const bool mark = device.rasterOp == ROP_XOR_PEN;
    const std::int32_t keepPenWidth = device.penWidth;
    if (mark) {
      device.penWidth = 2;
      device.penDirty = 1;
    }
    if (count > 0 && !(thinning && device.outputMode != OUTPUT_SCREEN))
      polyline(times, values, count, device);

    if (thinning && count > 0) {
      const int kept =
          thin_points(start, count, sweep.timeBase, thinT, sweep.channel[std::size_t(p)], thinV,
                      settings.thinMaxDeltaY, settings.thinMaxDeltaT, 1, settings.thinPointsMode);
      if (device.outputMode == OUTPUT_SCREEN) {
        char text[48];
        std::snprintf(text, sizeof text, "%4.0f%%", 100.0 * double(kept) / double(count));
        // The Y axis of a new picture leaves its titles' upward orientation
        // behind; the percentage reads across like the other labels.
        set_text_style(0, 0, device);
        device_text(0.85f * surface_w(device), 0.04f * surface_h(device), text, device);
      }
      if (settings.colorPlots == 'Y') select_color(state.traceColor + 8, device);
      const float* thinned = thinV.data();
      if (clipping && kept > 0) thinned = clipped(thinned, kept, clipLo, clipHi, clipStore);
      polyline(thinT.data(), thinned, kept, device);
      if (ctx.textOutput) write_thinned_text(*ctx.textOutput, thinT, thinV, kept);
    }
    select_raster_op(ROP_COPY_PEN, device);
    if (mark) {
      device.penWidth = keepPenWidth;
      device.penDirty = 1;
    }
    select_color(0, device);

    if (newPicture && settings.calibrationBar >= 1 && settings.calibrationBar <= 25) {
      const float h = surface_h(device);
      const float yTopDev = (1.0f - device.frameTop) * h;
      const float yBottomDev = (1.0f - device.frameBottom) * h;
      if (device.yScale != 0) {
        const float yTop = (yTopDev - device.yOffset) / device.yScale;
        const float yBottom = (yBottomDev - device.yOffset) / device.yScale;
        float lower = settings.yLowerLimit[std::size_t(p)];
        float upper = settings.yUpperLimit[std::size_t(p)];
        usable_limits(lower, upper, values, count);
        const CalibrationBar bar =
            calibration_bar(settings.calibrationBar, state.xMin, state.xMax, lower, upper,
                            std::min(yTop, yBottom), std::max(yTop, yBottom),
                            info.channelLabel[std::size_t(p)]);
        draw_calibration_bar(bar, device);
      }
    }
  }
  // The status text once per picture, under everything.
  if (newPicture) draw_title_lines(ctx.statusText, device);

  if (settings.colorPlots == 'Y') select_color(state.traceColor, device);
  device.frameTop = keepTop;
  device.frameBottom = keepBottom;
  sweep_number_legend(sweepNumber, ctx.sweepPosition, settings, state, device);
  state.traceColor = state.traceColor >= 6 || state.traceColor < 1 ? 1 : state.traceColor + 1;
  device.axesOn = keepAxes;
  device.cgmOn = keepCgm;
  device.exactRange = keepExact;
  apply_raster_op(device);
  if (newPicture && n > 0) state.notFirstSweep = 1;
  return report;
}

}  // namespace kymo
