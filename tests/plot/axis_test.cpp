// Axis planning: ranges, nice steps, display factors, title units, label
// decimals, logarithmic ticks and the transform setup_axis leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/axis.h"
#include "plot/plot_device.h"
#include "plot/recording_canvas.h"

namespace kymo {
namespace {

std::vector<std::string> labels(const AxisPlan& plan) {
  std::vector<std::string> out;
  for (const AxisTick& t : plan.ticks) out.push_back(t.label);
  return out;
}

TEST(AxisPlan, UnitRangeOnYGivesTenthsWithOneDecimal) {
  PlotDevice dev;
  const AxisPlan p = plan_axis(0, 1, 'Y', 'N', "I (nA)", dev);
  EXPECT_EQ(axis_tick_target(0, 1, 'Y', dev), 9);
  EXPECT_FLOAT_EQ(p.step, 0.1f);
  EXPECT_EQ(p.decimals, 1);
  EXPECT_EQ(labels(p), (std::vector<std::string>{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                                                  "0.6", "0.7", "0.8", "0.9", "1.0"}));
  EXPECT_EQ(p.title, "I (nA)");
}

TEST(AxisPlan, MillisecondsBecomeSecondsOnX) {
  PlotDevice dev;
  EXPECT_EQ(axis_tick_target(0, 5000, 'X', dev), 12);
  EXPECT_EQ(nice_step(5000, 12).count, 11);
  const AxisPlan p = plan_axis(0, 5000, 'X', 'N', "Time (ms)", dev);
  EXPECT_FLOAT_EQ(p.step, 500);
  EXPECT_EQ(p.exponent, 3);
  EXPECT_EQ(p.title, "Time (s)");
  EXPECT_EQ(labels(p), (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5",
                                                  "3.0", "3.5", "4.0", "4.5", "5.0"}));
}

TEST(AxisPlan, TitleRewrites) {
  struct Case {
    const char* title;
    double factor;
    int exponent;
    const char* expected;
  };
  const Case cases[] = {
      {"Rate (Hz)", 1e-3, 3, "Rate (Hz) / 10^3"},   // no prefix for Hz
      {"Time (ms)", 1e-3, 3, "Time (s)"},
      {"I (pA)", 1e3, -3, "I (fA)"},
      {"mV", 1e-3, 3, "V"},                           // two characters: all unit
      {"Count", 1e-3, 3, "Count / 10^3"},
      {"Count", 1e3, -3, "Count / 10^-3"},
      {"I (pA) cell 2", 1e-3, 3, "I (nA) cell 2"},    // text after the unit stays
      {"Time (ms", 1e-3, 3, "Time (s"},               // no closing parenthesis
      {"Time (ms)", 1, 0, "Time (ms)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rescale_axis_title(c.title, c.factor, c.exponent), c.expected) << c.title;
}

TEST(AxisPlan, LongTitlesAreCutButKeepTheirExponent) {
  const std::string longTitle(300, 'T');
  const std::string t = rescale_axis_title(longTitle, 1e-6, 6);
  EXPECT_EQ(t.size(), kAxisTitleMax);
  EXPECT_EQ(t.substr(t.size() - 7), " / 10^6");
  PlotDevice dev;
  EXPECT_EQ(plan_axis(0, 1, 'X', 'N', longTitle, dev).title.size(), kAxisTitleMax);
  // A unit longer than its buffer is cut, never copied whole.
  const std::string longUnit = "I (" + std::string(120, 'p') + ")";
  EXPECT_LE(plan_axis(0, 5e6f, 'Y', 'N', longUnit, dev).title.size(), kAxisTitleMax);
}

TEST(AxisPlan, DegenerateAndBadRanges) {
  PlotDevice dev;
  AxisPlan p = plan_axis(0, 0, 'Y', 'N', "", dev);
  EXPECT_FLOAT_EQ(p.min, -1);
  EXPECT_FLOAT_EQ(p.max, 1);
  // 2 ... 2 widens to 1.8 ... 2.2, which are whole steps of 0.05.
  p = plan_axis(2, 2, 'Y', 'N', "", dev);
  EXPECT_NEAR(p.min, 1.8, 1e-6);
  EXPECT_NEAR(p.max, 2.2, 1e-6);
  // Reversed limits are swapped.
  p = plan_axis(10, 0, 'Y', 'N', "", dev);
  EXPECT_FLOAT_EQ(p.min, 0);
  EXPECT_FLOAT_EQ(p.max, 10);
  // Non-finite limits never reach the transform.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (auto [a, b] : {std::pair{nan, nan}, {nan, 3.0f}, {-inf, inf}, {0.0f, inf},
                      {-3e38f, 3e38f}, {1e-40f, 2e-40f}}) {
    p = plan_axis(a, b, 'X', 'N', "x", dev);
    EXPECT_TRUE(std::isfinite(p.min) && std::isfinite(p.max) && p.max > p.min) << a << " " << b;
    EXPECT_FALSE(p.ticks.empty());
    for (const AxisTick& t : p.ticks) EXPECT_LE(t.label.size(), kTickLabelMax);
  }
}

TEST(AxisPlan, AcrossZeroAtLeastTwoIntervals) {
  PlotDevice dev;
  dev.frameTop = 0.2f;
  dev.frameBottom = 0.1f;  // a thin strip: 1.2 ticks
  EXPECT_EQ(axis_tick_target(0, 1, 'Y', dev), 1);
  EXPECT_EQ(axis_tick_target(-1, 1, 'Y', dev), 2);
}

TEST(AxisPlan, KindMTakesTheCountFromTheTitle) {
  PlotDevice dev;
  const std::string title = std::string(1, '\x04') + "Volts";
  const AxisPlan p = plan_axis(0, 2, 'Y', 'M', title, dev);
  EXPECT_EQ(p.title, "Volts");
  EXPECT_FLOAT_EQ(p.step, 0.5f);
  EXPECT_EQ(labels(p), (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0"}));
  // A zero count or an empty title cannot divide by zero.
  EXPECT_EQ(plan_axis(0, 2, 'Y', 'M', std::string(1, '\0'), dev).ticks.size(), 2u);
  EXPECT_EQ(plan_axis(0, 2, 'Y', 'M', "", dev).ticks.size(), 2u);
}

TEST(AxisPlan, ExactRangeKeepsTheLimits) {
  PlotDevice dev;
  dev.exactRange = 1;
  const AxisPlan p = plan_axis(0.13f, 0.87f, 'Y', 'N', "", dev);
  EXPECT_FLOAT_EQ(p.min, 0.13f);
  EXPECT_FLOAT_EQ(p.max, 0.87f);
  ASSERT_FALSE(p.ticks.empty());
  EXPECT_GE(p.ticks.front().value, 0.13f);
  EXPECT_LE(p.ticks.back().value, 0.87f + 0.1f * p.step);
}

// An exact axis ends at the limits it is given (a zoom box's -85 ... 20 pA
// stays -85 ... 20), and its ticks are its round values between them: none
// outside the frame, each a step apart, the first and last within a step of
// the ends.
TEST(AxisPlan, ExactRangeTable) {
  struct Case {
    float min, max;
  };
  const Case cases[] = {
      {-85.0f, 20.0f},   {-85.0f, 19.5f},  // 20 lies past the end: no tick there
      {0.13f, 0.87f},    {-100.5f, 49.7f}, {-3.0f, -1.0f},
      {2.5e-4f, 7.5e-4f}, {20.0f, 50.0f},  {1000.0f, 1001.5f},
      {-0.07f, 0.031f},  {-80.0f, 20.0f},  // ends on round values keep their ticks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " ... " << c.max);
    for (char axis : {'X', 'Y'}) {
      PlotDevice dev;
      dev.exactRange = 1;
      const AxisPlan p = plan_axis(c.min, c.max, axis, 'N', "I (pA)", dev);
      EXPECT_EQ(p.min, c.min);
      EXPECT_EQ(p.max, c.max);
      ASSERT_GT(p.step, 0);
      ASSERT_FALSE(p.ticks.empty());
      const float hair = 1e-3f * p.step;
      for (std::size_t i = 0; i < p.ticks.size(); ++i) {
        EXPECT_GE(p.ticks[i].value, c.min - hair) << i;
        EXPECT_LE(p.ticks[i].value, c.max + hair) << i;
        EXPECT_FALSE(p.ticks[i].label.empty()) << i;
        if (i > 0) {
          EXPECT_NEAR(p.ticks[i].value - p.ticks[i - 1].value, p.step, hair) << i;
        }
      }
      EXPECT_LT(p.ticks.front().value - c.min, p.step + hair);
      EXPECT_LT(c.max - p.ticks.back().value, p.step + hair);
      if (c.min == -80.0f) {
        EXPECT_NEAR(p.ticks.front().value, -80.0f, hair);
        EXPECT_NEAR(p.ticks.back().value, 20.0f, hair);
      }
    }
  }
  // Without the option the same limits are rounded out to ticks.
  PlotDevice dev;
  const AxisPlan rounded = plan_axis(-85.0f, 19.5f, 'Y', 'N', "", dev);
  EXPECT_LE(rounded.min, -85.0f);
  EXPECT_GE(rounded.max, 19.5f);
  EXPECT_TRUE(rounded.min != -85.0f || rounded.max != 19.5f);
}

TEST(AxisPlan, NoNegativeZeroLabels) {
  PlotDevice dev;
  const AxisPlan p = plan_axis(-0.7f, 0.3f, 'Y', 'N', "", dev);
  for (const AxisTick& t : p.ticks) EXPECT_NE(t.label, "-0.0");
}

TEST(AxisPlan, LogarithmicAxis) {
  PlotDevice dev;
  const AxisPlan p = plan_axis(0.035f, 250, 'Y', 'L', "Rate", dev);
  EXPECT_NEAR(std::pow(10.0, p.min), 0.03, 1e-6);
  EXPECT_NEAR(std::pow(10.0, p.max), 300, 1e-3);
  std::vector<double> values;
  std::vector<std::string> shown;
  for (const AxisTick& t : p.ticks) {
    values.push_back(std::pow(10.0, t.value));
    if (!t.label.empty()) shown.push_back(t.label);
  }
  const std::vector<double> expected = {0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1, 0.2,
                                        0.3,  0.4,  0.5,  0.6,  0.7,  0.8,  0.9,  1,   2,
                                        3,    4,    5,    6,    7,    8,    9,    10,  20,
                                        30,   40,   50,   60,   70,   80,   90,   100, 200,
                                        300};
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_NEAR(values[i] / expected[i], 1, 1e-5) << i;
  EXPECT_EQ(shown, (std::vector<std::string>{"0.03", "0.1", "1", "10", "100", "300"}));
}

TEST(AxisPlan, LogarithmicAxisWithoutPositiveValues) {
  PlotDevice dev;
  AxisPlan p = plan_axis(0, 50, 'X', 'L', "", dev);  // min <= 0: max / 1000
  EXPECT_NEAR(std::pow(10.0, p.min), 0.05, 1e-6);
  EXPECT_NEAR(std::pow(10.0, p.max), 50, 1e-4);
  p = plan_axis(-5, -1, 'X', 'L', "", dev);
  EXPECT_TRUE(std::isfinite(p.min) && std::isfinite(p.max) && p.max > p.min);
  // Short axes label every tick.
  p = plan_axis(2, 9, 'X', 'L', "", dev);
  for (const AxisTick& t : p.ticks) EXPECT_FALSE(t.label.empty());
}

TEST(SetupAxis, TransformMapsTheRangeOntoTheFrame) {
  PlotDevice dev;
  dev.pixelWidth = 800;
  dev.pixelHeight = 500;
  dev.axesOn = 0;
  setup_axis(0, 5000, 'X', 'N', "Time (ms)", dev);
  setup_axis(0, 1, 'Y', 'N', "I", dev);
  EXPECT_FLOAT_EQ(dev.width, 800);
  EXPECT_FLOAT_EQ(dev.height, 500);
  EXPECT_EQ(dev.xAxisKind, 'N');
  EXPECT_EQ(dev.yAxisKind, 'N');
  EXPECT_NEAR(device_x(0, dev), 0.17 * 800, 1e-3);
  EXPECT_NEAR(device_x(5000, dev), 0.97 * 800, 1e-3);
  EXPECT_NEAR(device_y(0, dev), (1 - 0.16) * 500, 1e-3);
  EXPECT_NEAR(device_y(1, dev), (1 - 0.98) * 500, 1e-3);
  // A logarithmic axis is laid out in decades.
  setup_axis(0.035f, 250, 'Y', 'L', "", dev);
  EXPECT_EQ(dev.yAxisKind, 'L');
  EXPECT_NEAR(device_y(std::log10(300.0f), dev), (1 - 0.98) * 500, 1e-2);
  // A surface taller than 16 bits is held there, not turned upside down.
  dev.pixelHeight = 40000;
  setup_axis(0, 1, 'Y', 'N', "I", dev);
  EXPECT_FLOAT_EQ(dev.height, 32767);
  EXPECT_LT(dev.yScale, 0);
  // The caller's title is left as it was for kind M.
  const std::string title = std::string(1, '\x05') + "V";
  setup_axis(0, 5, 'Y', 'M', title, dev);
  EXPECT_EQ(title.size(), 2u);
}

TEST(SetupAxis, DrawsLineTicksLabelsAndTitle) {
  RecordingCanvas canvas(800, 500);
  PlotDevice dev;
  bind_canvas(canvas, dev);
  setup_axis(0, 5000, 'X', 'N', "Time (ms)", dev);
  // Axis line 0.02 * height below the frame, then 11 tick marks 0.012 *
  // height long toward the frame.
  const auto moves = canvas.of_kind(CanvasCall::Kind::MoveTo);
  const auto lines = canvas.of_kind(CanvasCall::Kind::LineTo);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(moves[0].describe(), "move 136 430");
  EXPECT_EQ(lines[0].describe(), "line 776 430");
  EXPECT_EQ(moves[1].describe(), "move 136 430");
  EXPECT_EQ(lines[1].describe(), "line 136 424");
  std::vector<std::string> texts;
  for (const CanvasCall& t : canvas.of_kind(CanvasCall::Kind::Text)) {
    texts.push_back(t.text);
    EXPECT_EQ(t.align.h, TextAlignH::Center);
    EXPECT_EQ(t.align.v, TextAlignV::Top);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Time (s)", "0.0", "0.5", "1.0", "1.5", "2.0", "2.5",
                                             "3.0", "3.5", "4.0", "4.5", "5.0"}));

  // A logarithmic Y axis on the left: labels right-aligned, only the
  // labelled ticks have text, the title reads upward.
  canvas.clear();
  setup_axis(0.035f, 250, 'Y', 'L', "Rate (Hz)", dev);
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo), 1 + 37);
  const auto ytexts = canvas.of_kind(CanvasCall::Kind::Text);
  ASSERT_EQ(ytexts.size(), 7u);
  EXPECT_EQ(ytexts[0].text, "0.03");
  EXPECT_EQ(ytexts[0].align.h, TextAlignH::Right);
  EXPECT_EQ(ytexts[5].text, "300");
  EXPECT_EQ(ytexts[6].text, "Rate (Hz)");
  EXPECT_EQ(canvas.font().escapement, 900);
  EXPECT_LT(ytexts[6].points[0].x, ytexts[0].points[0].x);

  // With axesOn off only the transform is set.
  canvas.clear();
  dev.axesOn = 0;
  setup_axis(0, 1, 'X', 'N', "x", dev);
  EXPECT_EQ(canvas.count(CanvasCall::Kind::LineTo), 0);
  EXPECT_EQ(canvas.count(CanvasCall::Kind::Text), 0);
}

}  // namespace
}  // namespace kymo
