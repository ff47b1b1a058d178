// Band layout, the helpers of the trace display, and whole sweeps drawn on a
// recording canvas: which channel each band shows, what a first and a later
// sweep draw, and that channel lists naming absent channels never read
// outside the sweep arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "display/trace_display.h"
#include "plot/recording_canvas.h"
#include "../plot/text_boxes.h"

namespace kymo {
namespace {

TEST(BandLayoutTest, FourAndEightChannelsOnTheDefaultFrame) {
  const float h4 = (0.82f - 3 * 0.05f) / 4;
  BandFrame b0 = band_frame(0, 4, 0.16f, 0.98f);
  EXPECT_NEAR(b0.bottom, 0.16f, 1e-6);
  EXPECT_NEAR(b0.top, 0.16f + h4, 1e-6);
  BandFrame b3 = band_frame(3, 4, 0.16f, 0.98f);
  EXPECT_NEAR(b3.bottom, 0.16f + 3 * 0.205f, 1e-6);
  EXPECT_NEAR(b3.top, 0.16f + 3 * 0.205f + h4, 1e-6);

  const float h8 = (0.82f - 7 * 0.015f) / 8;
  BandFrame e1 = band_frame(1, 8, 0.16f, 0.98f);
  EXPECT_NEAR(e1.top - e1.bottom, h8, 1e-6);
  EXPECT_NEAR(e1.bottom, 0.16f + 0.82f / 8, 1e-6);
  EXPECT_FLOAT_EQ(band_gap(7), 0.05f);
  EXPECT_FLOAT_EQ(band_gap(8), 0.015f);
}

TEST(UnitTitleTest, CurrentPotentialOrUnchanged) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"pA", "CURRENT (pA)"},   {"mV", "POTENTIAL (mV)"}, {"IN 0 (pA)", "IN 0 (pA)"},
               {"Hz", "Hz"},             {"", ""},                 {"nA", "CURRENT (nA)"}};
  for (const auto& c : cases) EXPECT_EQ(unit_title(c.in), c.out) << c.in;
}

TEST(ThinPointsTest, DecimateAndAverage) {
  std::vector<float> t(1000), v(1000), ot, ov;
  for (int i = 0; i < 1000; ++i) t[i] = float(i), v[i] = float(i % 7);
  EXPECT_EQ(thin_points(0, 1000, t, ot, v, ov, 1, 5, 1, 'D'), 199);
  EXPECT_FLOAT_EQ(ot[1], 5);
  EXPECT_FLOAT_EQ(ot.back(), 990);
  EXPECT_EQ(thin_points(0, 1000, t, ot, v, ov, 1, 5, 1, 'A'), 199);
  EXPECT_FLOAT_EQ(ot[0], 2);                              // mean of times 0..4
  EXPECT_FLOAT_EQ(ov[0], 2);                              // mean of values 0..4
  // A count beyond the arrays is held to them; nonsense d is at least 1.
  EXPECT_EQ(thin_points(990, 500, t, ot, v, ov, 1, 0.2f, 1, 'D'), 9);
  EXPECT_EQ(thin_points(-3, 10, t, ot, v, ov, 1, 5, 1, 'D'), 0);
}

TEST(ThinPointsTest, YesKeepsStepsAndTheLastSample) {
  // Flat at 0 for 50 samples, then a step to 10.
  std::vector<float> t(100), v(100), ot, ov;
  for (int i = 0; i < 100; ++i) t[i] = float(i), v[i] = i < 50 ? 0.0f : 10.0f;
  const int kept = thin_points(0, 100, t, ot, v, ov, 1.0f, 1000.0f, 1, 'Y');
  // first point, corner before the step, the step, the last sample
  ASSERT_EQ(kept, 4);
  EXPECT_FLOAT_EQ(ot[0], 0);
  EXPECT_FLOAT_EQ(ot[1], 49);
  EXPECT_FLOAT_EQ(ov[1], 0);
  EXPECT_FLOAT_EQ(ot[2], 50);
  EXPECT_FLOAT_EQ(ot[3], 99);
}

TEST(CalibrationBarTest, PositionFiveOnAHundredMilliseconds) {
  const CalibrationBar bar = calibration_bar(5, 0, 100, -50, 50, -50, 50, "IN 0 (pA)");
  EXPECT_FLOAT_EQ(bar.xLength, 20);
  EXPECT_NEAR(bar.x0, 100.0f / 3, 1e-4);
  EXPECT_FLOAT_EQ(bar.yLength, 20);
  EXPECT_NEAR(bar.y0, 50 - 0.95f * 100 / 5 - 20, 1e-4);  // row 1
  EXPECT_EQ(bar.xLabel, "20 ms");
  EXPECT_EQ(bar.yLabel, "20 pA");
  // One significant digit: 37 ms becomes 40 ms.
  EXPECT_FLOAT_EQ(calibration_bar(1, 0, 185, 0, 1, 0, 1, "V").xLength, 40);
}

TEST(TitleLinesTest, BreaksAfterCommaOrBlankNearTheEnd) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "ab,";  // 90 characters
  const auto lines = title_lines(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 78u);  // "ab," ends exactly at 78
  EXPECT_EQ(lines[0] + lines[1], text);
  const auto hard = title_lines(std::string(200, 'x'));
  ASSERT_EQ(hard.size(), 3u);
  EXPECT_EQ(hard[0].size(), 78u);
  for (const auto& l : title_lines("a b " + std::string(100, 'y'))) EXPECT_LE(l.size(), 78u);
  EXPECT_TRUE(title_lines("").empty());
}

TEST(OffsetExtentTest, TimeAxisGrowsForOffsetTraces) {
  AnalysisSettings s;
  s.xOffsetMs = 10;
  EXPECT_FLOAT_EQ(offset_time_extent(s, 10), 0);  // no offsets
  s.offsetTracesMode = 'Y';
  EXPECT_FLOAT_EQ(offset_time_extent(s, 10), 90);
  s.offsetTracesMode = 'C';
  s.offsetRowCount = 3;
  EXPECT_FLOAT_EQ(offset_time_extent(s, 10), 20);
  s.offsetTracesMode = 'R';
  EXPECT_FLOAT_EQ(offset_time_extent(s, 10), 30);  // int(10 / 3 + 0.99) = 4 columns
  s.offsetRowCount = 0;  // no rows given must not divide by zero
  EXPECT_FLOAT_EQ(offset_time_extent(s, 10), 0);
  // The axis ends where the last trace does: traces move by whole ms.
  s.xOffsetMs = 10.7f;
  s.offsetTracesMode = 'Y';
  EXPECT_FLOAT_EQ(offset_time_extent(s, 5), 40);  // 4 steps of 10 ms
  s.offsetTracesMode = 'C';
  s.offsetRowCount = 3;
  EXPECT_FLOAT_EQ(offset_time_extent(s, 10), 21);  // the third column at cut(2 x 10.7)
}

// A recording of `channels` channels sampled as physical channels 0, 1, ...
// with 100 samples at 1 ms; position p holds the constant value 10 * (p + 1).
struct Recording {
  RecordingInfo info;
  SweepData sweep;
  explicit Recording(int channels) {
    info.channelCount = channels;
    info.samplesPerChannel = 100;
    for (int p = 0; p < channels; ++p) {
      info.header.adcSamplingSeq[p] = std::int16_t(p);
      info.channelLabel[p] = "CH" + std::to_string(p) + " (pA)";
    }
    sweep.timeBase.resize(100);
    for (int i = 0; i < 100; ++i) sweep.timeBase[i] = float(i);
    for (int p = 0; p < channels; ++p) sweep.channel[p].assign(100, 10.0f * float(p + 1));
  }
};

struct DrawFixture : ::testing::Test {
  AnalysisSettings settings;
  DisplayState state;
  DrawContext ctx;
  RecordingCanvas canvas{800, 600};
  PlotDevice dev;
  DrawFixture() {
    bind_canvas(canvas, dev);
    state.windowStart = 0;
    state.windowCount = 99;
    settings.sweepListText = "1..10";
    for (int c = 0; c < 16; ++c) {
      settings.yLowerLimit[c] = 0;
      settings.yUpperLimit[c] = 100;
    }
  }
  std::vector<CanvasCall> texts() { return canvas.of_kind(CanvasCall::Kind::Text); }
  bool has_text(const std::string& t) {
    for (const auto& c : texts())
      if (c.text == t) return true;
    return false;
  }
};

TEST_F(DrawFixture, BandsFollowTheListedChannels) {
  Recording r(3);
  settings.displayChannelsText = "2,1";  // bottom band channel 2, then channel 1
  const DrawReport rep = draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  EXPECT_TRUE(rep.problems.empty());
  ASSERT_EQ(rep.bands, 2);
  EXPECT_EQ(state.bandPosition, (std::vector<int>{2, 1}));
  EXPECT_TRUE(has_text("CH2 (pA)"));
  EXPECT_TRUE(has_text("CH1 (pA)"));
  EXPECT_FALSE(has_text("CH0 (pA)"));
  EXPECT_TRUE(has_text("TIME (ms)"));
  EXPECT_EQ(state.notFirstSweep, 1);
  EXPECT_EQ(state.traceColor, 2);
  // The bottom band's trace (value 30 on 0..100) lies in the bottom band.
  const BandFrame f = band_frame(0, 2, 0.16f, 0.98f);
  const float y = state.bandTransform[0].yScale * 30 + state.bandTransform[0].yOffset;
  EXPECT_GT(y, (1 - f.top) * 600);
  EXPECT_LT(y, (1 - f.bottom) * 600);
  // The frame is given back.
  EXPECT_FLOAT_EQ(dev.frameTop, 0.98f);
  EXPECT_FLOAT_EQ(dev.frameBottom, 0.16f);
}

TEST_F(DrawFixture, FourBandsEachTraceInsideItsBand) {
  Recording r(4);
  settings.displayChannelsText = "0,1,2,3";
  settings.calibrationBar = 5;
  ctx.statusText = std::string(100, 'x');  // two title lines
  draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  // Each band's trace is the constant 10 * (p + 1): its row must lie within
  // band k's pixel rows of the 0.16..0.98 frame.
  for (int k = 0; k < 4; ++k) {
    const BandFrame f = band_frame(k, 4, 0.16f, 0.98f);
    const float v = 10.0f * float(k + 1);
    const float y = state.bandTransform[k].yScale * v + state.bandTransform[k].yOffset;
    EXPECT_GE(y, (1 - f.top) * 600 - 0.5f) << k;
    EXPECT_LE(y, (1 - f.bottom) * 600 + 0.5f) << k;
    int hits = 0;
    for (const auto& c : canvas.of_kind(CanvasCall::Kind::LineTo))
      if (std::abs(c.points[0].y - int(y)) <= 1) ++hits;
    EXPECT_GT(hits, 0) << "no trace segment on band " << k;
  }
  // Calibration bar labels in every band, 20 ms on a 0..98 ms axis.
  int barLabels = 0;
  for (const auto& c : texts()) barLabels += c.text == "20 ms";
  EXPECT_EQ(barLabels, 4);
  // Title lines: the last stands on the bottom edge, the first one line higher.
  std::vector<CanvasCall> titles;
  for (const auto& c : texts())
    if (!c.text.empty() && c.text[0] == 'x') titles.push_back(c);
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].text.size(), 78u);
  EXPECT_EQ(titles[1].points[0].y, 600);
  EXPECT_LT(titles[0].points[0].y, 600);
  EXPECT_EQ(titles[0].points[0].x, 0);
}

TEST_F(DrawFixture, ClippingHoldsEveryTraceToTheRangeItsAxisShows) {
  // Limits 0..37 give an axis that runs to a whole tick above 37; a trace
  // that reaches 39 and then 500 is flattened at the axis, never at 37, and
  // drawn as it is with clipping off.
  Recording r(1);
  settings.displayChannelsText = "0";
  settings.yUpperLimit[0] = 37;
  for (int i = 0; i < 100; ++i) r.sweep.channel[0][i] = i < 40 ? 10.0f : i < 70 ? 39.0f : 500.0f;
  for (char clipping : {'Y', 'N'}) {
    SCOPED_TRACE(clipping);
    settings.clipping = clipping;
    canvas.clear();
    state = DisplayState{};
    state.windowCount = 99;
    draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
    const BandFrame f = band_frame(0, 1, 0.16f, 0.98f);
    const float top = (1 - f.top) * 600;
    const auto& t = state.bandTransform[0];
    const float axisTop = (top - t.yOffset) / t.yScale;
    ASSERT_GT(axisTop, 39.5f);
    int highest = 600, at39 = 0;
    for (const auto& c : canvas.of_kind(CanvasCall::Kind::LineTo)) {
      highest = std::min(highest, c.points[0].y);
      if (std::abs(c.points[0].y - int(t.yScale * 39 + t.yOffset)) <= 1) ++at39;
    }
    EXPECT_GT(at39, 0) << "39 lies inside the axis and is drawn as it is";
    if (clipping == 'Y') EXPECT_GE(highest, int(top) - 1);
    else EXPECT_LT(highest, int(top) - 100);
  }
}

TEST_F(DrawFixture, ThinningShowsThePercentageKept) {
  Recording r(1);
  settings.displayChannelsText = "0";
  settings.thinPointsMode = 'D';
  settings.thinMaxDeltaT = 5;
  draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  EXPECT_TRUE(has_text("  19%"));  // 19 of 99 samples
  // Printing draws only the reduced trace.
  canvas.clear();
  dev.outputMode = OUTPUT_PRINTING;
  state.notFirstSweep = 1;
  draw_sweep(settings, r.info, r.sweep, state, ctx, 2, dev);
  EXPECT_FALSE(has_text("  19%"));
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo), 18);
}

TEST_F(DrawFixture, ThinningPercentageReadsAcross) {
  // The first sweep of a picture draws the rotated Y title just before the
  // percentage; the percentage must not inherit its orientation.
  Recording r(1);
  settings.displayChannelsText = "0";
  settings.thinPointsMode = 'D';
  settings.thinMaxDeltaT = 5;
  draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  FontSpec font;
  bool found = false;
  for (const auto& c : canvas.calls()) {
    if (c.kind == CanvasCall::Kind::SelectFont) font = c.font;
    if (c.kind == CanvasCall::Kind::Text && c.text == "  19%") {
      found = true;
      EXPECT_EQ(font.escapement, 0);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(DrawFixture, WithoutColourEveryTraceTakesThePlainPen) {
  // With and without axes, with the device's pen left at a colour by
  // whatever drew before: every trace of every sweep is drawn in colour 0.
  Recording r(2);
  settings.displayChannelsText = "0,1";
  settings.colorPlots = 'N';
  for (const char axes : {'Y', 'N'}) {
    SCOPED_TRACE(axes);
    settings.showAxes = axes;
    state = DisplayState{};
    state.windowCount = 99;
    canvas.clear();
    dev.axisColor = dev.textColor = 8;
    select_color(3, dev);
    for (int sweep = 1; sweep <= 3; ++sweep)
      draw_sweep(settings, r.info, r.sweep, state, ctx, sweep, dev);
    // The traces are the constants 10 and 20: segments at their rows, right
    // of the frame's left edge (where the tick marks end).
    auto on_trace = [&](const CanvasPoint& p) {
      if (p.x <= int(dev.frameLeft * 800) + 1) return false;
      for (int k = 0; k < 2; ++k) {
        const float y = state.bandTransform[k].yScale * 10.0f * float(k + 1) +
                        state.bandTransform[k].yOffset;
        if (std::abs(float(p.y) - y) <= 1.0f) return true;
      }
      return false;
    };
    ColorRef pen = 0;
    int traceSegments = 0;
    for (const auto& c : canvas.calls()) {
      if (c.kind == CanvasCall::Kind::SelectPen) pen = c.pen.color;
      if (c.kind == CanvasCall::Kind::LineTo && on_trace(c.points[0])) {
        ++traceSegments;
        if (pen != color_from_index(0)) {
          ADD_FAILURE() << "a segment drawn in " << std::hex << pen;
          break;
        }
      }
    }
    EXPECT_GT(traceSegments, 0);
  }
}

TEST_F(DrawFixture, SweepTextOutputFollowsTheBands) {
  Recording r(2);
  settings.displayChannelsText = "1";
  ctx.statusText = "cell1";
  std::ostringstream text;
  ctx.textOutput = &text;
  state.windowCount = 2;
  draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  EXPECT_EQ(text.str(), "\"cell1\"\n\"ms\", \"CH1 (pA)\"\n0, 20\n1, 20\n");
}

TEST_F(DrawFixture, LaterSweepsOverlayWithoutAxes) {
  Recording r(2);
  settings.displayChannelsText = "0,1";
  ctx.statusText = "cell1  sweeps 1..10";
  draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  const auto first = state.bandTransform;
  EXPECT_TRUE(has_text("cell1  sweeps 1..10"));
  canvas.clear();
  dev.yScale = 123;  // something else drew meanwhile
  ctx.sweepPosition = 2;
  draw_sweep(settings, r.info, r.sweep, state, ctx, 2, dev);
  EXPECT_FALSE(has_text("TIME (ms)"));
  EXPECT_FALSE(has_text("cell1  sweeps 1..10"));
  EXPECT_TRUE(has_text("2"));  // the sweep-number legend
  EXPECT_EQ(state.bandTransform[1].yScale, first[1].yScale);
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo) > 0, true);
  // Colours cycle 1..6.
  for (int i = 0; i < 5; ++i) draw_sweep(settings, r.info, r.sweep, state, ctx, 3 + i, dev);
  EXPECT_EQ(state.traceColor, 2);
}

TEST_F(DrawFixture, EraseRequestStartsANewPicture) {
  Recording r(1);
  settings.displayChannelsText = "0";
  draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  canvas.clear();
  state.eraseRequest = 1;
  draw_sweep(settings, r.info, r.sweep, state, ctx, 2, dev);
  EXPECT_EQ(state.eraseRequest, 0);
  EXPECT_TRUE(has_text("TIME (ms)"));
}

TEST_F(DrawFixture, AbsentChannelsAreReportedAndNeverRead) {
  Recording r(2);  // positions 0 and 1 only; their arrays hold 100 samples
  struct Case {
    const char* list;
    int bands;
    int problems;
    bool printed;
  } cases[] = {
      {"0,9", 1, 1, false},    // 9 is not recorded (and 15 - 9 = 6 is no position)
      {"15", 1, 0, false},     // 15 names no physical channel: position 15 - 15 = 0
      {"7,8,9", 0, 3, false},  // nothing recorded: no band at all
      {"0,16", 0, 1, true},    // outside 0..15
      {"abc", 0, 1, true},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    ctx.diagnostics = &out;
    state = DisplayState{};
    state.windowCount = 99;
    settings.displayChannelsText = c.list;
    const DrawReport rep = draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
    EXPECT_EQ(rep.bands, c.bands) << c.list;
    EXPECT_EQ(int(rep.problems.size()), c.problems) << c.list;
    EXPECT_EQ(out.str().find("ERROR: channel number > 15 or < 0!!!") != std::string::npos,
              c.printed)
        << c.list;
  }
  settings.displayChannelsText = "0,9";
  const DrawReport rep = draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  ASSERT_EQ(rep.problems.size(), 1u);
  EXPECT_NE(rep.problems[0].find("channel 9"), std::string::npos);
}

TEST_F(DrawFixture, WindowBeyondTheArraysIsHeldToThem) {
  Recording r(1);
  settings.displayChannelsText = "0";
  state.windowStart = 50;
  state.windowCount = 100000;  // past the 100 samples
  EXPECT_EQ(draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev).bands, 1);
  state = DisplayState{};
  state.windowStart = 5000;
  state.windowCount = 10;
  EXPECT_EQ(draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev).bands, 1);
}

TEST_F(DrawFixture, UnscaledLimitsStillGiveAnAxis) {
  Recording r(1);
  settings.displayChannelsText = "0";
  reset_limits(settings);  // a scaling pass that never ran
  draw_sweep(settings, r.info, r.sweep, state, ctx, 1, dev);
  EXPECT_TRUE(std::isfinite(state.bandTransform[0].yScale));
  EXPECT_NE(state.bandTransform[0].yScale, 0);
}

TEST(WidenLimitsTest, CoversTheWindowOfEveryChannel) {
  Recording r(2);
  r.sweep.channel[1][3] = -7;
  r.sweep.channel[1][99] = 1000;  // the last sample lies outside the window
  AnalysisSettings s;
  reset_limits(s);
  DisplayState state;
  state.windowCount = 99;
  widen_limits(s, r.info, r.sweep, state);
  EXPECT_FLOAT_EQ(s.yLowerLimit[0], 10);
  EXPECT_FLOAT_EQ(s.yUpperLimit[0], 10);
  EXPECT_FLOAT_EQ(s.yLowerLimit[1], -7);
  EXPECT_FLOAT_EQ(s.yUpperLimit[1], 20);
  state.windowCount = 100000;  // held to the arrays
  widen_limits(s, r.info, r.sweep, state);
  EXPECT_FLOAT_EQ(s.yUpperLimit[1], 1000);
}

TEST_F(DrawFixture, XorDrawingIsStoredAndApplied) {
  set_xor_drawing(true, dev);
  EXPECT_EQ(dev.rasterOp, ROP_XOR_PEN);
  EXPECT_EQ(canvas.of_kind(CanvasCall::Kind::RasterOp).back().op, RasterOp::Xor);
  set_xor_drawing(false, dev);
  EXPECT_EQ(canvas.of_kind(CanvasCall::Kind::RasterOp).back().op, RasterOp::Copy);
}

}  // namespace
}  // namespace kymo

namespace kymo {
namespace {

// Texts beside and above the traces of a long run: the sweep-number column
// stands wholly inside the picture, a file picture shows each place once with
// its last number, and the result line lies above the frame and its labels.
struct PictureTextsFixture : DrawFixture {
  Recording r{1};
  PictureTextsFixture() {
    settings.displayChannelsText = "0";
    r.info.sweepCount = 25;
    ctx.reportLines = 1;
  }
  void draw_run(int sweeps) {
    for (int k = 1; k <= sweeps; ++k) {
      ctx.sweepPosition = k;
      draw_sweep(settings, r.info, r.sweep, state, ctx, k, dev);
      draw_report_line("Peak=" + std::to_string(k) + " pA, 50%wd=4.6ms", state, dev);
    }
  }
  std::vector<kymo::testing::TextBox> boxes_of(std::string_view prefix, bool numbers) {
    std::vector<kymo::testing::TextBox> out;
    for (const auto& b : kymo::testing::text_boxes(canvas)) {
      const bool isNumber = !b.text.empty() && b.text.find_first_not_of("0123456789") == std::string::npos;
      const bool beside = b.left > dev.frameRight * 800 + 1;
      if (numbers ? isNumber && beside : b.text.rfind(prefix, 0) == 0) out.push_back(b);
    }
    return out;
  }
};

// The texts a reader sees: every text drawn, less those a later fill painted
// over (a live canvas clears a place before it writes there again).
std::vector<kymo::testing::TextBox> visible_texts(const RecordingCanvas& canvas) {
  const std::vector<kymo::testing::TextBox> drawn = kymo::testing::text_boxes(canvas);
  std::vector<kymo::testing::TextBox> seen;
  std::size_t next = 0;
  for (const CanvasCall& c : canvas.calls()) {
    if (c.kind == CanvasCall::Kind::FillRect) {
      std::erase_if(seen, [&](const kymo::testing::TextBox& b) {
        const float x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
        return x >= float(c.rect.left) && x < float(c.rect.right) && y >= float(c.rect.top) &&
               y < float(c.rect.bottom);
      });
    }
    if (c.kind == CanvasCall::Kind::Text) seen.push_back(drawn[next++]);
  }
  return seen;
}

// A run's sweeps as (place in the list, sweep number), and what the column
// beside the frame must say at the end; "..." stands for the runs left out.
struct ColumnCase {
  const char* name;
  std::vector<std::pair<int, int>> drawn;
  std::vector<std::string> expected;
};

std::vector<std::pair<int, int>> in_turn(std::vector<int> numbers) {
  std::vector<std::pair<int, int>> out;
  for (std::size_t i = 0; i < numbers.size(); ++i) out.push_back({int(i) + 1, numbers[i]});
  return out;
}
std::vector<int> range(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int k = from; k <= to; k += step) v.push_back(k);
  return v;
}

TEST_F(PictureTextsFixture, SweepColumnNeverWritesANumberOverAnother) {
  // Sweep 3 taken off and sweep 26 drawn at its place, as a dropped pick.
  std::vector<std::pair<int, int>> replaced = in_turn(range(1, 25));
  replaced.push_back({3, 26});
  std::vector<int> gaps = range(1, 5);
  gaps.push_back(8);
  for (int k : range(10, 25)) gaps.push_back(k);
  const ColumnCase cases[] = {
      {"fewer sweeps than places", in_turn(range(1, 5)), {"1", "2", "3", "4", "5"}},
      {"a list in its own order", in_turn({7, 3, 5}), {"7", "3", "5"}},
      {"a dropped pick gives its place to the next sweep", {{1, 1}, {2, 2}, {2, 3}, {3, 4}},
       {"1", "3", "4"}},
      {"more sweeps than places", in_turn(range(1, 25)), {"1\u201325"}},
      {"runs of consecutive sweeps", in_turn(gaps), {"1\u20135", "8", "10\u201325"}},
      {"a replaced sweep leaves its run", replaced, {"1\u20132", "4\u201326"}},
      {"more runs than places", in_turn(range(1, 49, 2)), {}},
  };
  for (const bool live : {true, false}) {
    for (const ColumnCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (live ? ", live" : ", file"));
      canvas.clear();
      canvas.set_live(live);
      state = DisplayState{};
      state.windowCount = 99;
      int largest = 0;
      for (const auto& [place, number] : c.drawn) largest = std::max(largest, number);
      r.info.sweepCount = largest;
      for (const auto& [place, number] : c.drawn) {
        ctx.sweepPosition = place;
        draw_sweep(settings, r.info, r.sweep, state, ctx, number, dev);
      }
      finish_picture(state, dev);
      std::vector<std::string> expected = c.expected;
      if (expected.empty()) {
        // Isolated numbers 1, 3, ... 49: the first runs, "…" and the last.
        const int rows = sweep_column(dev).rows;
        ASSERT_LT(rows, 25);
        for (int k = 0; k < rows - 2; ++k) expected.push_back(std::to_string(2 * k + 1));
        expected.push_back("\u2026");
        expected.push_back("49");
      }
      std::vector<std::string> column;
      std::vector<kymo::testing::TextBox> boxes = visible_texts(canvas);
      for (const auto& b : boxes)
        if (b.left > dev.frameRight * 800 + 1) column.push_back(b.text);
      EXPECT_EQ(column, expected);
      EXPECT_EQ(kymo::testing::label_faults(boxes, canvas.size()), std::vector<std::string>{});
    }
  }
}

TEST_F(PictureTextsFixture, FilePictureShowsTheLastResultLineOnce) {
  canvas.set_live(false);
  draw_run(25);
  EXPECT_TRUE(boxes_of("", true).empty()) << "numbers are written when the picture is finished";
  finish_picture(state, dev);
  EXPECT_EQ(kymo::testing::label_faults(kymo::testing::text_boxes(canvas), canvas.size()),
            std::vector<std::string>{});
  // One result line, the last, and nothing painted over the traces for it.
  const auto lines = boxes_of("Peak=", false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Peak=25 pA, 50%wd=4.6ms");
  EXPECT_LE(lines[0].bottom, (1 - dev.frameTop) * 600);
  for (const auto& f : canvas.of_kind(CanvasCall::Kind::FillRect))
    EXPECT_EQ(f.rect, (CanvasRect{0, 0, 800, 600})) << "only the erase paints the surface";
}

TEST_F(PictureTextsFixture, LiveCanvasReplacesLinesOnlyOutsideTheFrame) {
  canvas.set_live(true);
  draw_run(3);
  EXPECT_EQ(boxes_of("Peak=", false).size(), 3u);
  const float frameTop = (1 - dev.frameTop) * 600;
  const float frameRight = dev.frameRight * 800;
  for (const auto& f : canvas.of_kind(CanvasCall::Kind::FillRect)) {
    if (f.rect == CanvasRect{0, 0, 800, 600}) continue;
    // Above the frame's top tick label (half a line over the frame) or right of the frame.
    const bool above = float(f.rect.bottom) <= frameTop - 9.0f;
    const bool beside = float(f.rect.left) > frameRight;
    EXPECT_TRUE(above || beside) << f.describe();
  }
  EXPECT_EQ(canvas.count(CanvasCall::Kind::FillRect) > 3, true);
}

TEST_F(DrawFixture, AveragesAndDifferencesGetNoSweepNumber) {
  Recording r(1);
  settings.displayChannelsText = "0";
  draw_sweep(settings, r.info, r.sweep, state, ctx, 0, dev);
  for (const auto& t : texts())
    EXPECT_LE(t.points[0].x, int(dev.frameRight * 800) + 1) << "\"" << t.text << "\" beside the plot";
}

}  // namespace
}  // namespace kymo
