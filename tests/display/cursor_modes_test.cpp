// Scripted mouse sessions over a drawn picture: the set-cursors mode's clamps,
// stretching, baseline and buttons, and the measurement mode's read-out,
// relative mode and zoom box. The scripted mouse never sleeps.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "analysis/cursor_windows.h"
#include "analysis/event_measure.h"
#include "analysis/sweep_views.h"
#include "display/cursor_modes.h"
#include "display/trace_display.h"
#include "plot/recording_canvas.h"

namespace kymo {
namespace {

// A two-channel sweep of 201 samples at 1 ms (0..200 ms) drawn on 800 x 600.
struct Picture : ::testing::Test {
  AnalysisSettings settings;
  RecordingInfo info;
  SweepData sweep;
  DisplayState state;
  RecordingCanvas canvas{800, 600};
  PlotDevice dev;
  CommandPanel panel;
  MouseState mouse;
  std::ostringstream out;

  Picture() {
    info.channelCount = 2;
    info.samplesPerChannel = 201;
    for (int p = 0; p < 2; ++p) {
      info.header.adcSamplingSeq[p] = std::int16_t(p);
      info.channelLabel[p] = p == 0 ? "IN 0 (pA)" : "IN 1 (mV)";
    }
    sweep.timeBase.resize(201);
    for (int i = 0; i < 201; ++i) sweep.timeBase[i] = float(i);
    sweep.channel[0].assign(201, 0.0f);
    sweep.channel[1].assign(201, 0.0f);
    for (int i = 100; i < 201; ++i) sweep.channel[0][i] = 50.0f;  // a step at 100 ms
    settings.displayChannelsText = "0,1";
    settings.sweepListText = "1";
    for (int c = 0; c < 16; ++c) settings.yLowerLimit[c] = -100, settings.yUpperLimit[c] = 100;
    bind_canvas(canvas, dev);
    state.windowCount = 201;
    panel.active = 1;
    DrawContext ctx;
    draw_sweep(settings, info, sweep, state, ctx, 1, dev);
  }
  int px(float t) const { return int(std::lround(t * state.xScale + state.xOffset)); }
  int py(int band, float v) const {
    return int(std::lround(v * state.bandTransform[band].yScale + state.bandTransform[band].yOffset));
  }
  int mid_y(int band) const { return py(band, 0); }
};

TEST_F(Picture, SetCursorStartClampsAndWidth) {
  const CursorClamp c = cursor_clamp(200, state, dev);
  EXPECT_NEAR(c.span, 200, 1e-3);
  float e = 250, w = 0;
  w = c.span / 50;
  clamp_cursor(e, w, c);
  EXPECT_NEAR(w, 4, 1e-4);               // width 0 on a 200 ms sweep
  EXPECT_NEAR(e, 0.999f * 200, 1e-3);    // below the last sample time
  e = 1;
  w = 10;
  clamp_cursor(e, w, c);
  EXPECT_NEAR(e, 10 * 1.001f, 1e-3);     // the window may not start before 0
  e = 100;
  w = 500;
  clamp_cursor(e, w, c);
  EXPECT_NEAR(w, 0.99f * 200, 1e-3);     // the width first
  e = NAN;
  w = 4;
  clamp_cursor(e, w, c);
  EXPECT_TRUE(std::isfinite(e));
}

TEST_F(Picture, LeftClickFixesAMeanWindowAndControlClickEnds) {
  const int y = mid_y(0);
  ScriptedMouse m({{px(50), y},
                   {px(80), y},
                   {px(80), y, MouseEvent::leftDown},
                   {px(80), y, MouseEvent::leftUp},
                   {px(120), y},
                   {px(120), y, MouseEvent::leftDown, false, false, PANEL_BUTTON3_ID},
                   {px(120), y, MouseEvent::leftUp},
                   {px(150), y},
                   {px(150), y, MouseEvent::leftDown, false, true}},
                  &panel);
  settings.cursorWidthMs[0] = 10;
  settings.analysisType = 'N';
  set_cursors_mode(settings, info, sweep, state, mouse, m, dev, panel, &out);
  ASSERT_EQ(settings.cursorCount, 2);
  EXPECT_NEAR(settings.cursorEndMs[0], 80, 0.6);
  EXPECT_NEAR(settings.cursorWidthMs[0], 10, 1e-4);
  EXPECT_NEAR(settings.cursorEndMs[1], 120, 0.6);  // "&Max" with the click: width negative
  EXPECT_LT(settings.cursorWidthMs[1], 0);
  EXPECT_EQ(settings.analysisType, 'M');           // N becomes M
  EXPECT_NE(panel.status.find("Ctrl-click:done   -  Latency"), std::string::npos);
  EXPECT_NE(out.str().find("Latency"), std::string::npos);
  EXPECT_EQ(panel.title, kSetCursorsTitle);
  EXPECT_EQ(dev.rasterOp, ROP_COPY_PEN);
}

TEST_F(Picture, ReadOutShowsTheWindowValueOfEachDisplayedChannel) {
  const int y = mid_y(0);
  ScriptedMouse m({{px(50), y}, {px(150), y}}, &panel);  // then the automatic control-click
  float w = 10;
  EXPECT_EQ(set_cursor(60, w, settings, info, sweep, state, mouse, m, dev, panel, &out), 0.0f);
  // Window 140..150 ms: channel 0 is 50 there, channel 1 is 0.
  EXPECT_NE(panel.status.find("  50.0  0.0"), std::string::npos) << panel.status;
}

TEST_F(Picture, ShiftClickSetsTheBaseline) {
  const int y = mid_y(0);
  ScriptedMouse m({{px(10), y}, {px(30), y}, {px(30), y, MouseEvent::leftDown, true}}, &panel);
  settings.cursorEndMs[0] = 20;
  settings.cursorWidthMs[0] = 10;
  set_cursors_mode(settings, info, sweep, state, mouse, m, dev, panel, &out);
  EXPECT_EQ(settings.cursorCount, 0);
  EXPECT_NEAR(settings.offsetStartMs, 20, 0.6);
  EXPECT_NEAR(settings.offsetLengthMs, 10, 1e-4);
  EXPECT_GT(canvas.count(CanvasCall::Kind::Polygon), 0);  // the marked block
}

TEST_F(Picture, RightButtonStretchesAndMirrors) {
  const int y = mid_y(0);
  // Window 90..100; hold the right button and move to 60 ms: the start (90)
  // stays, the width becomes 30 and the end the mouse time.
  ScriptedMouse m({{px(100), y},
                   {px(100), y, MouseEvent::rightDown},
                   {px(60), y},
                   {px(60), y, MouseEvent::rightUp},
                   {px(60), y, MouseEvent::leftDown}},
                  &panel);
  float w = 10;
  const float e = set_cursor(100, w, settings, info, sweep, state, mouse, m, dev, panel, &out);
  EXPECT_NEAR(w, std::fabs(90 - 60), 1.0);
  EXPECT_NEAR(e, 60 * 1.0f, 1.0);  // then clamped: 60 - 30 = 30 is still >= 0
}

TEST_F(Picture, PanelButtonsEndOrFix) {
  const int y = mid_y(0);
  {
    ScriptedMouse m({{px(100), y}, {px(100), y, MouseEvent::none, false, false, PANEL_BUTTON4_ID}},
                    &panel);
    float w = 10;
    const float e = set_cursor(100, w, settings, info, sweep, state, mouse, m, dev, panel, &out);
    EXPECT_LT(e, 0);  // "Mi&n": minimum
    EXPECT_GT(w, 0);
  }
  {
    ScriptedMouse m({{px(100), y}, {px(100), y, MouseEvent::none, false, false, PANEL_BUTTON1_ID}},
                    &panel);
    float w = 10;
    EXPECT_EQ(set_cursor(100, w, settings, info, sweep, state, mouse, m, dev, panel, &out), 0.0f);
  }
  {
    ScriptedMouse m({{px(100), y}, {px(100), y, MouseEvent::none, false, false, PANEL_CANCEL_ID}},
                    &panel);
    float w = 10;
    EXPECT_EQ(set_cursor(100, w, settings, info, sweep, state, mouse, m, dev, panel, &out), 0.0f);
  }
}

// The mouse drags a baseline window over 10..25 ms and an event window over
// 40..70 ms: each placed at its start with a 5 ms window, then stretched with
// the right button to its end. Whatever the analysis, the sets stored are
// the ones it then measures over exactly those windows (in H and I centred
// on the set's end), and the pictures' bands lie there too.
TEST_F(Picture, DraggedWindowsAreTheWindowsMeasuredAndDrawn) {
  struct Window {
    float a, b;
  };
  const Window dragged[] = {{10, 25}, {40, 70}};
  struct Case {
    char type;
    float storedEnd[2];  // the set each window is stored as
    const char* eventLabel;
  } cases[] = {
      {'M', {25, 70}, "2"},
      {'H', {17.5f, 55}, "2 event"},
      {'I', {17.5f, 55}, "2 integrated"},
  };
  const int y = mid_y(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<MouseStep> steps{{px(5), y}};  // where the mouse is when the mode starts
    for (const Window& w : dragged) {
      steps.push_back({px(w.a + 5), y});
      steps.push_back({px(w.a + 5), y, MouseEvent::rightDown});
      steps.push_back({px(w.b), y});
      steps.push_back({px(w.b), y, MouseEvent::rightUp});
      steps.push_back({px(w.b), y, MouseEvent::leftDown});
      steps.push_back({px(w.b), y, MouseEvent::leftUp});
    }
    ScriptedMouse m(steps, &panel);  // then the automatic control-click
    AnalysisSettings s = settings;
    s.analysisType = c.type;
    s.cursorEndMs[0] = s.cursorEndMs[1] = 0;
    s.cursorWidthMs[0] = s.cursorWidthMs[1] = 5;
    set_cursors_mode(s, info, sweep, state, mouse, m, dev, panel, &out);
    ASSERT_EQ(s.cursorCount, 2);
    EXPECT_EQ(s.analysisType, c.type);

    const auto bands = measured_windows(s);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].label, c.eventLabel);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const Window& w = dragged[k];
      EXPECT_NEAR(s.cursorEndMs[k], c.storedEnd[k], 0.6);
      EXPECT_NEAR(s.cursorWidthMs[k], w.b - w.a, 0.6);
      const WindowMs measured = measured_window(c.type, {s.cursorEndMs[k], s.cursorWidthMs[k]});
      EXPECT_NEAR(measured.startMs, w.a, 0.6);
      EXPECT_NEAR(measured.stopMs, w.b, 0.6);
      EXPECT_NEAR(bands[std::size_t(k)].startMs, w.a, 0.6);
      EXPECT_NEAR(bands[std::size_t(k)].stopMs, w.b, 0.6);
    }
    if (c.type == 'H') continue;  // H measures no window means
    // The window means of M and I: over the dragged windows.
    const auto views = channel_views(sweep, 2);
    const auto means = measure_cursor_windows(cursor_sets(s), sweep.timeBase, views, c.type);
    ASSERT_EQ(means.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(means[std::size_t(k)].startMs, dragged[k].a, 0.6);
      EXPECT_NEAR(means[std::size_t(k)].stopMs, dragged[k].b, 0.6);
    }
  }
}

// H searches the event's peak in the dragged event window (40..70 ms) and I
// integrates it: a larger peak at 30 ms, inside the window the set would
// stand for if it were read as ending at its end point (25..55 ms), is not
// found, and the integral runs over samples 40..69.
TEST_F(Picture, HalfWidthAndChargeUseTheDraggedEventWindow) {
  const int y = mid_y(0);
  std::vector<MouseStep> steps{{px(5), y}};
  for (const float a : {10.0f, 40.0f}) {
    const float b = a == 10.0f ? 25.0f : 70.0f;
    steps.push_back({px(a + 5), y});
    steps.push_back({px(a + 5), y, MouseEvent::rightDown});
    steps.push_back({px(b), y});
    steps.push_back({px(b), y, MouseEvent::rightUp});
    steps.push_back({px(b), y, MouseEvent::leftDown});
    steps.push_back({px(b), y, MouseEvent::leftUp});
  }
  for (const char type : {'H', 'I'}) {
    SCOPED_TRACE(type);
    ScriptedMouse m(steps, &panel);
    AnalysisSettings s = settings;
    s.analysisType = type;
    s.eventPolarity = 'P';
    s.cursorEndMs[0] = s.cursorEndMs[1] = 0;
    s.cursorWidthMs[0] = s.cursorWidthMs[1] = 5;
    set_cursors_mode(s, info, sweep, state, mouse, m, dev, panel, &out);
    ASSERT_EQ(s.cursorCount, 2);
    std::vector<float> x(201, 0.0f);
    x[30] = 100.0f;
    x[60] = 20.0f;
    SampleClock clock;
    clock.sampleIntervalMs = 1.0f;
    clock.samplesPerChannel = 201;
    clock.sweepDurationMs = 201.0f;
    const EventMeasurement ev = measure_event(s, type, clock, sweep.timeBase, x);
    ASSERT_EQ(ev.status, EventStatus::measured);
    if (type == 'H') {
      ASSERT_TRUE(ev.halfWidth);
      EXPECT_EQ(ev.halfWidth->peakIndex, 60);
      EXPECT_NEAR(ev.halfWidth->amplitude, 20.0f, 1e-4);
    } else {
      ASSERT_TRUE(ev.charge);
      EXPECT_NEAR(ev.charge->firstIndex, 40, 1);  // the mouse lands on whole pixels
      EXPECT_NEAR(ev.charge->lastIndex, 69, 1);
    }
  }
}

TEST_F(Picture, TenSetsAtMost) {
  std::vector<MouseStep> steps;
  const int y = mid_y(0);
  for (int i = 0; i < 15; ++i) {
    steps.push_back({px(20.0f + 10 * i), y});
    steps.push_back({px(20.0f + 10 * i), y, MouseEvent::leftDown});
    steps.push_back({px(20.0f + 10 * i), y, MouseEvent::leftUp});
  }
  ScriptedMouse m(steps, &panel);
  set_cursors_mode(settings, info, sweep, state, mouse, m, dev, panel, &out);
  EXPECT_EQ(settings.cursorCount, kMaxCursorSets);
}

TEST_F(Picture, BadChannelListInTheReadOutIsReportedOnce) {
  settings.displayChannelsText = "0,9";  // 9 is not recorded
  const int y = mid_y(0);
  ScriptedMouse m({{px(50), y}, {px(60), y}, {px(70), y}}, &panel);
  float w = 10;
  set_cursor(60, w, settings, info, sweep, state, mouse, m, dev, panel, &out);
  const std::string s = out.str();
  const auto first = s.find("error in channel number specified");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(s.find("error in channel number specified", first + 1), std::string::npos);
}

TEST_F(Picture, PollingIgnoresTheCursorOutsideTheWindow) {
  ScriptedMouse m({{10, 10}, {900, 10}, {-1, 5}, {12, 10}});
  poll_mouse(mouse, m, dev);
  EXPECT_EQ(mouse.mouseMoved, 0);  // the first position is the previous one
  poll_mouse(mouse, m, dev);
  EXPECT_EQ(mouse.mouseMoved, 0);
  EXPECT_EQ(mouse.mouseX, 10);
  poll_mouse(mouse, m, dev);
  EXPECT_EQ(mouse.mouseX, 10);
  poll_mouse(mouse, m, dev);
  EXPECT_EQ(mouse.mouseMoved, 1);
  EXPECT_EQ(mouse.mouseDx, 2);
  EXPECT_EQ(m.slept_ms(), 4 * kMousePollMs);
}

TEST_F(Picture, MeasurementReadOutRelativeModeAndClamp) {
  MeasureModeState mm;
  const int y = py(1, 20);  // band 1 (top), value 20
  ScriptedMouse m({{px(40), y},
                   {px(50), y},
                   {px(50), y, MouseEvent::rightDown},
                   {px(50), y, MouseEvent::rightUp},
                   {px(70), py(1, 30)},
                   {px(70), 0}},  // above the frame: held on its top edge
                  &panel);
  measurement_mode(2, settings, state, mm, mouse, m, dev, panel, &out);
  EXPECT_TRUE(mm.relative);
  EXPECT_NEAR(mm.refTime, 50, 0.6);
  EXPECT_NEAR(mm.refValue, 20, 0.6);
  EXPECT_EQ(mm.y, int((1 - state.pictureFrameTop) * 600));
  EXPECT_NE(panel.status.find("Relative Mode"), std::string::npos);
  EXPECT_NE(out.str().find("'A'bs., 'R'el., 'Z'oom, 'Esc' to continue"), std::string::npos);
  EXPECT_EQ(dev.rasterOp, ROP_COPY_PEN);
}

TEST_F(Picture, MeasurementValueAtTheCrosshair) {
  MeasureModeState mm;
  ScriptedMouse m({{px(40), py(0, -30)}, {px(60), py(0, -30)}}, &panel);
  const MeasureOutcome o = measurement_mode(2, settings, state, mm, mouse, m, dev, panel, &out);
  EXPECT_NE(o.lastStatus.find("Absolute Mode"), std::string::npos);
  const PointReading r = reading_at(float(px(60)), float(py(0, -30)), state, dev);
  EXPECT_EQ(r.band, 0);
  EXPECT_NEAR(r.timeMs, 60, 0.6);
  EXPECT_NEAR(r.value, -30, 0.6);
  EXPECT_FALSE(o.zoomed);
}

TEST_F(Picture, DraggedBoxZoomsTheNextRun) {
  MeasureModeState mm;
  ScriptedMouse m({{px(30), py(1, 50)},  // the crosshair follows moves only
                   {px(40), py(1, 50)},
                   {px(40), py(1, 50), MouseEvent::leftDown},
                   {px(60), py(1, 30)},
                   {px(80), py(1, 10)},
                   {px(80), py(1, 10), MouseEvent::leftUp},
                   {px(80), py(1, 10), MouseEvent::none, false, false, PANEL_BUTTON1_ID}},
                  &panel);
  const MeasureOutcome o = measurement_mode(2, settings, state, mm, mouse, m, dev, panel, &out);
  ASSERT_TRUE(o.zoomed);
  EXPECT_EQ(o.position, 1);
  EXPECT_NEAR(settings.yLowerLimit[1], 10, 0.6);
  EXPECT_NEAR(settings.yUpperLimit[1], 50, 0.6);
  EXPECT_FLOAT_EQ(settings.yUpperLimit[0], 100);  // the other channel keeps its limits
  EXPECT_EQ(settings.analysisType, 'D');
  EXPECT_EQ(settings.cursorCount, 1);
  EXPECT_NEAR(settings.cursorEndMs[0], 80, 0.6);
  EXPECT_NEAR(settings.cursorWidthMs[0], 40, 0.6);
  EXPECT_EQ(settings.exactMinMax, 'Y');
}

TEST_F(Picture, ZoomBoxRemovesTheLastBox) {
  ZoomBoxMemory memory;
  canvas.clear();
  draw_zoom_box(10, 10, 50, 40, memory, dev);
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo), 4);
  draw_zoom_box(10, 10, 60, 40, memory, dev);  // old box again, then the new one
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo), 12);
  draw_zoom_box(10, 10, 10, 40, memory, dev);  // empty: only removes
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo), 16);
  EXPECT_FALSE(memory.shown);
  draw_zoom_box(-1, 0, 0, 0, memory, dev);
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo), 16);
}

TEST(MeasurementWithoutPicture, NoBandsNoCrash) {
  AnalysisSettings s;
  DisplayState state;  // nothing drawn yet
  RecordingCanvas canvas(200, 100);
  PlotDevice dev;
  bind_canvas(canvas, dev);
  CommandPanel panel;
  MouseState mouse;
  MeasureModeState mm;
  ScriptedMouse m({{10, 10}, {20, 20, MouseEvent::leftDown}, {50, 50}, {60, 60, MouseEvent::leftUp}});
  const MeasureOutcome o = measurement_mode(0, s, state, mm, mouse, m, dev, panel);
  EXPECT_FALSE(o.zoomed);
  EXPECT_EQ(s.analysisType, 'N');
}

}  // namespace
}  // namespace kymo
