// The measurement mode and the window of the set-cursors mode (see cursor_modes.h);
// the sets it stores are in cursor_sets.cpp.
//
//   kymo::set_cursors_mode(settings, info, sweep, state, mouse, source, dev, panel);
#include "display/cursor_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/cursor_windows.h"
#include "analysis/measure_primitives.h"
#include "analysis/sweep_views.h"
#include "display/trace_display.h"
#include "params/sweep_list.h"

namespace kymo {

namespace {

// Runs two mouse loops over a plotted sweep: one reads values under a crosshair and lets the user
// drag a zoom box, the other moves a time window and measures in it. Marks are drawn in XOR mode,
// where drawing a line twice restores the picture, so a mark must be erased with the same
// coordinates and pen before its position changes. Each turn polls the mouse, redraws after a
// movement, then asks the command panel without blocking. Pixels become times and values through
// the scales and offsets in DisplayState. Results go back through the outcome and settings, or
// through the returned end and width.
constexpr int kMarkColor = 3;  // cyan
// Pen widths: the edges of a window being moved stand out from the thin
// crosshair that follows the pointer.
constexpr int kWindowPenWidth = 2;

float surface_w(const PlotDevice& d) { return d.width != 0 ? d.width : float(d.pixelWidth); }
float surface_h(const PlotDevice& d) { return d.height != 0 ? d.height : float(d.pixelHeight); }

std::string printf_text(const char* format, double a, double b, const char* c = nullptr,
                        const char* d = nullptr) {
  char buffer[256];
  if (d != nullptr)
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
  else if (c != nullptr)
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
  else
    std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// Device rows of the picture's frame top and bottom.
float frame_top_px(const DisplayState& s, const PlotDevice& d) {
  // Frame positions are fractions counted up from the bottom, while device rows count down from
  // the top: 0.9 on a surface 500 high is row 50.
  return (1.0f - s.pictureFrameTop) * surface_h(d);
}
float frame_bottom_px(const DisplayState& s, const PlotDevice& d) {
  return (1.0f - s.pictureFrameBottom) * surface_h(d);
}

}  // namespace

// Under XOR a second call with the same point removes the cross, so callers keep the point they
// drew until they erase it.
void draw_crosshair(int x, int y, const PixelBox& frame, PlotDevice& device) {
  select_color(kMarkColor, device);
  set_line_style(PEN_SOLID, 1, device);
  device_line(float(frame.left), float(y), float(frame.right), float(y), device);
  device_line(float(x), float(frame.top), float(x), float(frame.bottom), device);
}

void show_marks(PlotDevice& device) {
  if (device.canvas != nullptr) device.canvas->request_repaint();
}

void draw_zoom_box(int x1, int y1, int x2, int y2, ZoomBoxMemory& memory, PlotDevice& device) {
  if (x1 < 0) {
    memory.shown = false;
    return;
  }
  select_color(kMarkColor, device);
  set_line_style(PEN_DASH, 1, device);
  auto box = [&device](int a, int b, int c, int d) {
    device_line(float(a), float(b), float(c), float(b), device);
    device_line(float(c), float(b), float(c), float(d), device);
    device_line(float(c), float(d), float(a), float(d), device);
    device_line(float(a), float(d), float(a), float(b), device);
  };
  if (memory.shown) box(memory.x1, memory.y1, memory.x2, memory.y2);
  memory.shown = false;
  // A box without width or height is not drawn, since two of its sides would fall on each other
  // and cancel under XOR. Passing one therefore only erases the old box.
  if (x1 != x2 && y1 != y2) {
    box(x1, y1, x2, y2);
    memory = {true, x1, y1, x2, y2};
  }
  set_line_style(PEN_SOLID, 1, device);
}

void draw_cursor_lines(int x1, int y1, int x2, int y2, PlotDevice& device) {
  select_color(kMarkColor, device);
  device_line(float(x1), float(y1), float(x1), float(y2), device);
  // Drawing the same line twice under XOR would erase it.
  if (x2 != x1) device_line(float(x2), float(y1), float(x2), float(y2), device);
}

std::optional<int> band_at(float y, const DisplayState& state, const PlotDevice& device) {
  const int n = int(std::min<std::size_t>(state.bandPosition.size(), kMaxBands));
  if (n == 0) return std::nullopt;
  const float h = surface_h(device);
  if (h <= 0) return 0;
  // With a frame from 0.1 to 0.9 and four bands, step is 0.2. Row 100 of 500 lies 0.8 up, (0.8 -
  // 0.1) / 0.2 is 3.5, and the point is in band 3.
  const float fromBottom = 1.0f - y / h;
  const float step = (state.pictureFrameTop - state.pictureFrameBottom) / float(n);
  if (!(step > 0)) return 0;
  const float k = std::floor((fromBottom - state.pictureFrameBottom) / step);
  if (!(k >= 0)) return 0;  // NaN lands in the bottom band too
  return int(std::min(k, float(n - 1)));
}

// Inverts pixel = value * scale + offset on both axes; a zero scale leaves that field at its
// default rather than dividing by zero.
PointReading reading_at(float x, float y, const DisplayState& state, const PlotDevice& device) {
  PointReading r;
  if (state.xScale != 0) r.timeMs = (x - state.xOffset) / state.xScale;
  if (const auto k = band_at(y, state, device)) {
    r.band = *k;
    const BandTransform& t = state.bandTransform[std::size_t(*k)];
    if (t.yScale != 0) r.value = (y - t.yOffset) / t.yScale;
  }
  return r;
}

// Loops until Ok, Cancel, the third button or a Ctrl-click. A drag only records a box; it becomes
// new limits after the loop, so the user can draw another before leaving. The mode argument keeps
// the crosshair and the reference point between calls.
MeasureOutcome measurement_mode(int channelCount, AnalysisSettings& settings,
                                const DisplayState& state, MeasureModeState& mode,
                                MouseState& mouse, MouseSource& source, PlotDevice& device,
                                CommandPanel& panel, std::ostream* out) {
  // The picture's bands decide what is read; a list is only checked for
  // channel numbers 0..15, whatever the recording holds.
  (void)channelCount;
  MeasureOutcome outcome;
  const float w = surface_w(device), h = surface_h(device);
  const float left = device.frameLeft * w, right = device.frameRight * w;
  const float top = frame_top_px(state, device), bottom = frame_bottom_px(state, device);
  const PixelBox frame{int(left), int(top), int(right), int(bottom)};
  if (!mode.crosshairSet) {
    mode.x = int((device.frameLeft + device.frameRight) / 2 * w);
    mode.y = int(h - (state.pictureFrameBottom + state.pictureFrameTop) / 2 * h);
    mode.crosshairSet = true;
  }
  set_xor_drawing(true, device);
  draw_zoom_box(-1, 0, 0, 0, mode.box, device);

  panel.title = kMeasureTitle;
  panel.buttonLabel[0] = "&Ok";
  panel.buttonLabel[1] = "&Abs. Mode";
  panel.buttonLabel[2] = kZoomOutLabel;
  panel.buttonCount = 3;
  panel.showStatus = 1;
  // The new layout gets a new token, so a pending press stamped with an earlier one is dropped,
  // unless it is Cancel.
  layout_panel(panel);

  {
    std::string text = settings.displayChannelsText;
    const SweepListResult list = read_channel_list(text, 15);
    if ((list.status != SweepListStatus::ok || list.list.entries.size() > 15) && out)
      *out << kChannelRangeError << '\n';
  }
  const bool bands = !state.bandPosition.empty();
  bool shown = false;
  auto clamp_cross = [&] {
    // std::clamp needs an upper bound not below the lower one, which the inner max ensures even
    // for an inverted frame.
    mode.x = int(std::clamp(float(mode.x), left, std::max(left, right)));
    mode.y = int(std::clamp(float(mode.y), top, std::max(top, bottom)));
  };
  clamp_cross();
  if (bands) {
    draw_crosshair(mode.x, mode.y, frame, device);
    shown = true;
    show_marks(device);
  }
  auto read_out = [&](bool toStatus) {
    PointReading r = reading_at(float(mode.x), float(mode.y), state, device);
    if (mode.relative) {
      r.timeMs -= mode.refTime;
      r.value -= mode.refValue;
    }
    const char* modeText = mode.relative ? "Relative Mode" : "Absolute Mode";
    if (toStatus) {
      panel.status = printf_text("%5.2fms, %6.2f pA (mV) > %s <", r.timeMs, r.value, modeText);
      outcome.lastStatus = panel.status;
      update_progress(panel);
    } else if (out) {
      *out << printf_text("\r %6.2f ms %7.2f pA (mV) >%s< %s ", r.timeMs, r.value, modeText,
                          "'A'bs., 'R'el., 'Z'oom, 'Esc' to continue");
    }
  };
  read_out(false);

  bool dragging = false;
  bool boxDone = false;
  int bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  int fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
  for (;;) {
    poll_mouse(mouse, source, device);
    const bool moved = mouse.mouseMoved != 0;
    if (moved) {
      // The old cross goes before mode.x and mode.y change, as it can be erased only at the point
      // where it was drawn.
      if (shown) draw_crosshair(mode.x, mode.y, frame, device);
      shown = false;
      mode.x = mouse.mouseX;
      mode.y = mouse.mouseY;
    }
    clamp_cross();
    if (moved) {
      if (dragging) {
        bx2 = mode.x;
        by2 = mode.y;
        draw_zoom_box(bx1, by1, bx2, by2, mode.box, device);
      }
      if (bands) {
        draw_crosshair(mode.x, mode.y, frame, device);
        shown = true;
      }
      show_marks(device);
      read_out(true);
    }
    // A new state starts with pauseEachSweep at 'Y', so mode 0 takes a pending press and returns
    // at once; with nothing pressed it gives 1, which matches no button.
    PanelWaitState waitState;
    const int b = wait_for_button(0, settings, panel, waitState);
    if (b == PANEL_BUTTON1_ID || b == PANEL_CANCEL_ID) break;
    if (b == PANEL_BUTTON3_ID) {
      // Back to the view before the last zoom: whoever keeps the views
      // restores it; a box dragged here is not applied.
      outcome.zoomOut = true;
      boxDone = false;
      break;
    }
    // Tested before the drag starts below, so a Ctrl-click ends the mode and does not open a box.
    if (mouse.mouseLeftDown && mouse.mouseControl) {
      mouse.mouseLeftDown = 0;
      mouse.mouseControl = 0;
      break;
    }
    if (b == PANEL_BUTTON2_ID && mode.relative) {
      mode.relative = false;
      read_out(true);
    }
    if (mouse.mouseRightDown) {
      const PointReading r = reading_at(float(mode.x), float(mode.y), state, device);
      mode.relative = true;
      mode.refTime = r.timeMs;
      mode.refValue = r.value;
    }
    if (mouse.mouseLeftDown && !dragging) {
      dragging = true;
      bx1 = bx2 = mode.x;
      by1 = by2 = mode.y;
    } else if (dragging && !mouse.mouseLeftDown) {
      dragging = false;
      mouse.mouseLeftUp = 0;
      // A plain click leaves an earlier box valid: finished corners are copied to fx and fy
      // because the next press overwrites bx and by.
      if (bx1 != bx2 && by1 != by2) {
        boxDone = true;
        fx1 = bx1, fy1 = by1, fx2 = bx2, fy2 = by2;
      }
    }
  }
  // Leave the picture as it was: the marks are removed (XOR), copy mode back.
  if (shown) draw_crosshair(mode.x, mode.y, frame, device);
  // A box of no size makes draw_zoom_box erase the old one and draw nothing.
  if (mode.box.shown) draw_zoom_box(mode.box.x1, mode.box.y1, mode.box.x1, mode.box.y1, mode.box, device);
  select_color(0, device);
  set_xor_drawing(false, device);
  show_marks(device);

  if (boxDone && bands && state.xScale != 0) {
    if (fx1 > fx2) std::swap(fx1, fx2);
    if (fy1 > fy2) std::swap(fy1, fy2);
    // The band the box was drawn in (its centre), which is also where the
    // crosshair was when the drag ended.
    const auto k = band_at(0.5f * float(fy1 + fy2), state, device);
    const int p = state.bandPosition[std::size_t(*k)];
    const BandTransform& t = state.bandTransform[std::size_t(*k)];
    if (p >= 0 && p < kMaxChannels && t.yScale != 0) {
      // Taken before the limits change, so that the caller can go back to this view.
      outcome.before = zoom_view_of(settings);
      const float v1 = (float(fy1) - t.yOffset) / t.yScale;
      const float v2 = (float(fy2) - t.yOffset) / t.yScale;
      settings.yLowerLimit[std::size_t(p)] = std::min(v1, v2);
      settings.yUpperLimit[std::size_t(p)] = std::max(v1, v2);
      settings.analysisType = 'D';
      // The box becomes one cursor window, given by its end and width: with 2 pixels per ms and an
      // offset of 100, pixels 200 to 300 give an end of 100 ms and a width of 50 ms.
      settings.cursorEndMs[0] = (float(fx2) - state.xOffset) / state.xScale;
      settings.cursorWidthMs[0] = float(fx2 - fx1) / std::fabs(state.xScale);
      settings.cursorCount = 1;
      settings.exactMinMax = 'Y';
      // The next run must use these limits rather than scale again.
      settings.autoScaleMode = 'K';
      outcome.zoomed = true;
      outcome.position = p;
    }
  }
  return outcome;
}

CursorClamp cursor_clamp(float lastSampleTime, const DisplayState& state, const PlotDevice& device) {
  CursorClamp c;
  c.lastTime = lastSampleTime;
  const float w = surface_w(device);
  if (state.xScale != 0) {
    c.xLeft = (device.frameLeft * w - state.xOffset) / state.xScale;
    c.xRight = (device.frameRight * w - state.xOffset) / state.xScale;
  } else {
    c.xLeft = 0;
    c.xRight = lastSampleTime;
  }
  // The width limit is the shorter of the sweep and the visible stretch: 500 ms recorded with 100
  // to 300 ms in view gives 200.
  c.span = lastSampleTime;
  if (c.xRight - c.xLeft < c.span) c.span = c.xRight - c.xLeft;
  return c;
}

// The order matters: the width is cut first so that both edges can fit, then the end is pulled in
// from the right, and last the start is pushed in from the left. With 0 to 100 ms recorded and in
// view, e = 10 and w = 30 would start at -20, so e becomes 30.03 and the window starts at 0.03.
// The factors place an edge just inside its limit rather than on it.
void clamp_cursor(float& e, float& w, const CursorClamp& c) {
  if (!std::isfinite(e)) e = c.lastTime;
  if (!std::isfinite(w)) w = 0;
  w = std::min(w, 0.99f * c.span);
  if (e >= c.xRight) e = 0.999f * c.xRight;
  if (e >= c.lastTime) e = 0.999f * c.lastTime;
  if (e - w < c.xLeft) e = (c.xLeft + w) * 1.001f;
  if (e - w < 0) e = w * 1.001f;
  // A negative end has a meaning in set_cursor's result, so a position is not left negative here.
  e = std::fabs(e);
}

namespace {

// The values shown in the set-cursors read-out: one per listed display
// channel that names a recorded one.
struct ReadoutChannels {
  std::vector<int> positions;
  bool faulty = false;
};

// A list that cannot be read yields no positions; a channel that was not recorded is left out and
// the others stay. Both cases set faulty.
ReadoutChannels readout_channels(const AnalysisSettings& settings, const RecordingInfo& info) {
  ReadoutChannels r;
  std::string text = settings.displayChannelsText;
  const SweepListResult list = read_channel_list(text, 15);
  if (list.status != SweepListStatus::ok) {
    r.faulty = true;
    return r;
  }
  const int channels = held_channels(info);
  for (std::int32_t number : list.list.entries) {
    const auto p = channel_position(number, sampling_sequence(info), channels);
    if (p && *p >= 0 && *p < channels)
      r.positions.push_back(*p);
    else
      r.faulty = true;
  }
  return r;
}

}  // namespace

// Moves one window until the user places it or finishes. It returns the window's end and writes
// its width to `width`, with the choice in the signs: both positive for a plain click, a negative
// width for the third button, a negative end for the fourth, and both negative for a baseline
// (second button or Shift-click). A result of 0 means finished and leaves `width` alone.
float set_cursor(float end, float& width, AnalysisSettings& settings,
                 const RecordingInfo& info, const SweepData& sweep, const DisplayState& state,
                 MouseState& mouse, MouseSource& source, PlotDevice& device, CommandPanel& panel,
                 std::ostream* out) {
  set_xor_drawing(true, device);
  if (sweep.timeBase.empty() || state.xScale == 0) return 0;
  device.xScale = state.xScale;
  device.xOffset = state.xOffset;
  const int channels = held_channels(info);
  const auto views = channel_views(sweep, channels);
  const CursorClamp c = cursor_clamp(sweep.timeBase.back(), state, device);
  const ReadoutChannels readout = readout_channels(settings, info);
  bool reported = false;

  float w = std::fabs(width);
  if (w == 0 || !std::isfinite(w)) w = c.span / 50;
  float e = end;
  clamp_cursor(e, w, c);

  const int yTop = int(frame_top_px(state, device));
  const int yBottom = int(frame_bottom_px(state, device));
  auto px = [&](float t) { return int(t * state.xScale + state.xOffset); };
  // The window being moved: both its edges, in a wider pen than the marks
  // of the windows already placed.
  auto lines = [&] {
    // Reads e and w as they are now, so to erase the window this must run before either one
    // changes.
    set_line_style(PEN_SOLID, kWindowPenWidth, device);
    draw_cursor_lines(px(e - w), yTop, px(e), yBottom, device);
    set_line_style(PEN_SOLID, 1, device);
  };
  // The window drawn, e - w .. e, is the window the analysis will measure;
  // the read-out names the set it is stored as (its centre in H and I).
  const char type = settings.analysisType;
  auto stored = [&] { return set_for_window(type, e - w, e); };
  auto measure = [&] {
    const CursorSet set = stored();
    return measure_cursor_windows(std::span<const CursorSet>(&set, 1), sweep.timeBase, views, type);
  };
  lines();
  show_marks(device);
  measure();
  if (out) *out << printf_text("Latency %.1f ms, Span %.1f ms, Amp.", stored().endMs, w) << '\n';

  for (;;) {
    poll_mouse(mouse, source, device);
    if (mouse.mouseMoved) {
      lines();  // removes them
      const float t = (float(mouse.mouseX) - state.xOffset) / state.xScale;
      if (mouse.mouseRightDown) {
        // With the right button held, the start edge stays while the pointer is to its right: a
        // window of 40 to 50 ms with the pointer at 65 gets a width of 25 and covers 40 to 65.
        w = std::fabs((e - w) - t);
        if (w == 0) w = 0.01f;
      }
      e = t;
      clamp_cursor(e, w, c);
      lines();
      show_marks(device);
      const auto windows = measure();
      std::string status = printf_text(
          "Ctrl-click:done   -  Latency %.1f ms, Span %.1f ms, Amp.", stored().endMs, w);
      if (readout.faulty && !reported) {
        if (out) *out << kChannelSpecError << '\n';
        reported = true;
      }
      for (int p : readout.positions) {
        if (windows.empty() || std::size_t(p) >= windows[0].values.size() ||
            !windows[0].values[std::size_t(p)])
          continue;
        char v[64];
        std::snprintf(v, sizeof v, "  %.1f", double(*windows[0].values[std::size_t(p)]));
        status += v;
      }
      panel.status = status;
      update_progress(panel);
    }
    // A state kept from turn to turn would hold 'N' after a fourth-button press, and the next such
    // press would not be returned.
    PanelWaitState waitState;
    const int b = wait_for_button(0, settings, panel, waitState);
    const bool click = mouse.mouseLeftDown != 0;
    if (b == PANEL_BUTTON1_ID || b == PANEL_CANCEL_ID || (click && mouse.mouseControl)) {
      mouse.mouseLeftDown = 0;
      mouse.mouseControl = 0;
      lines();
      select_color(0, device);
      show_marks(device);
      return 0;
    }
    if (!(click || b == PANEL_BUTTON2_ID || b == PANEL_BUTTON3_ID || b == PANEL_BUTTON4_ID))
      continue;
    lines();  // removed; drawn again below in the fixed style
    // The clamp leaves e and w without a minus sign, so one can mark the choice and the magnitude
    // is still there.
    if (b == PANEL_BUTTON3_ID) w = -w;
    if (b == PANEL_BUTTON4_ID) e = -e;
    if (b == PANEL_BUTTON2_ID || (click && mouse.mouseShift)) {
      e = -std::fabs(e);
      w = -std::fabs(w);
      // A solid block over the window's span marks the baseline.
      const float keepScale = device.yScale, keepOffset = device.yOffset;
      // The block takes time on x but frame pixel rows on y, so the y transform is set to pass
      // rows through and is put back afterwards, as is the fill style.
      device.yScale = 1;
      device.yOffset = 0;
      const std::int8_t keepOpen = device.fillOpen, keepColor = device.fillColor,
                        keepHollow = device.fillHollow;
      select_color(kMarkColor, device);
      set_fill_style(0, kMarkColor, 0, device);
      world_rect(std::fabs(e) - std::fabs(w), float(yTop), std::fabs(e), float(yBottom), device);
      set_fill_style(keepOpen, keepColor, keepHollow, device);
      device.yScale = keepScale;
      device.yOffset = keepOffset;
      panel.pressed.store(0);
    } else {
      const float ae = std::fabs(e), aw = std::fabs(w);
      set_line_style(1, 1, device);
      draw_cursor_lines(px(ae - aw), yTop, px(ae), yBottom, device);
      set_line_style(0, 1, device);
    }
    // Clears the click so that the next call does not take it for its own.
    mouse.mouseLeftDown = 0;
    mouse.mouseShift = 0;
    select_color(0, device);
    show_marks(device);
    width = w;
    return e;
  }
}

}  // namespace kymo
