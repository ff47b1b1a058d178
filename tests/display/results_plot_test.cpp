// Results plots built from a result table, XY plots with their fitted line,
// the least-squares fit and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "display/results_plot.h"
#include "display/trace_display.h"
#include "../plot/text_boxes.h"
#include "format/number_format.h"
#include "plot/graph.h"
#include "plot/recording_canvas.h"

namespace kymo {
namespace {

TEST(FitLineTest, ExactLineAndDegenerateCases) {
  const float xs[] = {0, 1, 2}, ys[] = {1, 3, 5};
  const LineFit f = fit_line(xs, ys, 3);
  EXPECT_DOUBLE_EQ(f.slope, 2);
  EXPECT_DOUBLE_EQ(f.intercept, 1);
  EXPECT_DOUBLE_EQ(f.r2, 1);
  EXPECT_EQ(fit_text(f), ", slope = 2, y intercept = 1, r2 = 1, x intercept = -0.5");

  const float same[] = {4, 4, 4};
  const LineFit v = fit_line(same, ys, 3);  // vertical: no finite slope
  EXPECT_DOUBLE_EQ(v.slope, 1.0e15);
  EXPECT_DOUBLE_EQ(v.intercept, 0);
  EXPECT_TRUE(std::isfinite(fit_line(xs, ys, 0).r2));
  EXPECT_DOUBLE_EQ(fit_line(xs, ys, 99).slope, 2);  // n held to the arrays

  const float noisy[] = {1, 2, 4};
  const LineFit g = fit_line(xs, noisy, 3);
  EXPECT_NEAR(g.slope, 1.5, 1e-9);
  EXPECT_GT(g.r2, 0.9);
  EXPECT_LT(g.r2, 1.0);
}

TEST(ResultsTitlesTest, UnitTitles) {
  EXPECT_EQ(unit_title("pA"), "CURRENT (pA)");
  EXPECT_EQ(unit_title("mV"), "POTENTIAL (mV)");
  EXPECT_EQ(unit_title("dV/dt"), "dV/dt");
}

struct ResultsFixture : ::testing::Test {
  AnalysisSettings settings;
  RecordingInfo info;
  ResultTable table;
  PlotDevice dev;
  ResultsFixture() {
    info.channelCount = 2;
    info.header.adcSamplingSeq = {0, 1};
    info.channelLabel[0] = "IN 0 (pA)";
    info.channelLabel[1] = "IN 1 (mV)";
    info.sweepStartTimes = {0, 60, 120, 180};
    settings.cursorCount = 2;
    settings.cursorEndMs[0] = 12.5f;
    settings.cursorEndMs[1] = 40;
    // Sweeps 2 and 4 (0-based 1 and 3) processed; cursor set i, position p at
    // series i * 2 + p.
    table.set_sweep(0, 1);
    table.set_sweep(1, 3);
    for (int s = 0; s < 4; ++s)
      for (int r = 0; r < 2; ++r) table.set(s, r, float(10 * s + r));
  }
};

TEST_F(ResultsFixture, SeriesOfTheFirstDisplayedChannelAgainstTime) {
  settings.displayChannelsText = "1";
  settings.xAxisMode = 'T';
  ResultsPlot rp = plot_results(settings, info, table, 2, dev);
  ASSERT_EQ(rp.graph.series.size(), 1u);
  ASSERT_EQ(rp.graph.overlays.size(), 1u);
  const GraphSeries& s = rp.graph.series[0];
  EXPECT_EQ(rp.graph.title, "Right click or close window to continue");
  EXPECT_EQ(s.xTitle, "Time (min)");
  EXPECT_EQ(s.yTitle, "IN 1 (mV)");
  EXPECT_EQ(s.label, "mean, window 12.5 to 12.5 ms");
  EXPECT_EQ(s.style, "M");
  EXPECT_EQ(s.points, 2);
  EXPECT_FLOAT_EQ(s.x[0], 1);  // 60 s
  EXPECT_FLOAT_EQ(s.x[1], 3);
  EXPECT_FLOAT_EQ(s.y[0], 10);  // set 0, position 1
  EXPECT_FLOAT_EQ(rp.graph.overlays[0].y[1], 31);  // set 1, position 1
  EXPECT_EQ(rp.graph.overlays[0].label, "mean, window 40 to 40 ms");
  EXPECT_TRUE(rp.graph.multiSeries);
  EXPECT_EQ(rp.graph.windowX, 700);
  EXPECT_EQ(rp.graph.windowHeight, 500);
  // The content survives a move (the series borrow heap arrays).
  ResultsPlot moved = std::move(rp);
  EXPECT_FLOAT_EQ(moved.graph.series[0].y[1], 11);
}

TEST_F(ResultsFixture, EpisodeNumbersSpikeResultsAndNegativeCounts) {
  settings.displayChannelsText = "0";
  settings.xAxisMode = 'Q';
  ResultsPlot rp = plot_results(settings, info, table, -2, dev);
  EXPECT_EQ(settings.xAxisMode, 'T');
  // Every stored series (amplitude, latency, rise time), whatever the cursor
  // count, each in a band of its own.
  ASSERT_EQ(rp.graph.series.size(), 3u);
  EXPECT_TRUE(rp.graph.overlays.empty());
  EXPECT_EQ(rp.graph.panelCount, 3);
  EXPECT_EQ(rp.graph.series[0].yTitle, "Spike trig ave results");
  EXPECT_EQ(rp.graph.series[0].label, "response amplitude");
  EXPECT_EQ(rp.graph.series[2].yTitle, "rise time (ms)");
  EXPECT_EQ(rp.graph.series[2].label, "response rise time 10-90 % (ms)");
  // Drawn in the graph window's size and in kymo's, with the run's caption:
  // no text leaves the picture or lies on another.
  for (const CanvasSize size : {CanvasSize{600, 500}, CanvasSize{800, 500}}) {
    RecordingCanvas canvas(size.width, size.height);
    PlotDevice d;
    bind_canvas(canvas, d);
    settings.xAxisMode = 'Q';
    ResultsPlot drawn = plot_results(settings, info, table, 2, d);
    drawn.graph.caption = "File = demo.abf, Sweeps = 1..20";
    draw_graph(drawn.graph);
    EXPECT_EQ(testing::label_faults(testing::text_boxes(canvas), canvas.size()),
              std::vector<std::string>{})
        << size.width;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rp.graph.series[std::size_t(i)].panel, i + 1);
    EXPECT_EQ(rp.graph.series[std::size_t(i)].points, 2);
    EXPECT_FLOAT_EQ(rp.graph.series[std::size_t(i)].y[1], float(10 * i + 1));  // result series i
  }
  settings.xAxisMode = 'N';
  ResultsPlot n = plot_results(settings, info, table, 2, dev);
  EXPECT_EQ(n.graph.series[0].xTitle, "Episode Number");
  EXPECT_FLOAT_EQ(n.graph.series[0].x[1], 4);
}

TEST_F(ResultsFixture, LongLegendLabelsStayInsideThePictureApart) {
  // Three cursor sets with long window texts: side by side they would run
  // into each other and past the right edge; stacked or broken they fit.
  settings.displayChannelsText = "0";
  settings.xAxisMode = 'N';
  settings.cursorCount = 3;
  for (int i = 0; i < 3; ++i) {
    settings.cursorEndMs[std::size_t(i)] = 1234.567f + float(i);
    settings.cursorWidthMs[std::size_t(i)] = 987.654f;
  }
  for (int s = 4; s < 6; ++s)
    for (int r = 0; r < 2; ++r) table.set(s, r, float(s + r));
  for (const CanvasSize size : {CanvasSize{600, 500}, CanvasSize{800, 500}, CanvasSize{450, 400}}) {
    SCOPED_TRACE(size.width);
    RecordingCanvas canvas(size.width, size.height);
    PlotDevice d;
    bind_canvas(canvas, d);
    ResultsPlot rp = plot_results(settings, info, table, 2, d);
    ASSERT_EQ(rp.graph.series.size() + rp.graph.overlays.size(), 3u);
    draw_graph(rp.graph);
    const auto boxes = testing::text_boxes(canvas);
    EXPECT_EQ(testing::label_faults(boxes, canvas.size()), std::vector<std::string>{});
    // Every word of every label is shown.
    std::string shown;
    for (const auto& b : boxes) shown += b.text + " ";
    for (int i = 0; i < 3; ++i)
      EXPECT_NE(shown.find(compact_number(1234.567f + float(i), 4)), std::string::npos) << shown;
  }
}

TEST_F(ResultsFixture, ChannelListsThatNameNothingGiveAnEmptyWindow) {
  const struct {
    const char* list;
    bool printed;
  } cases[] = {{"20", true}, {"", true}, {"9", false}};
  for (const auto& c : cases) {
    settings.displayChannelsText = c.list;
    std::ostringstream out;
    ResultsPlot rp = plot_results(settings, info, table, 2, dev, &out);
    EXPECT_TRUE(rp.graph.series.empty()) << c.list;
    EXPECT_EQ(rp.problems.size(), 1u) << c.list;
    EXPECT_EQ(out.str().find("ERROR: channel number > 15 or < 0!!!") != std::string::npos,
              c.printed)
        << c.list;
  }
}

TEST(StimulusTest, NoRecordingGivesZero) {
  RecordingInfo info;
  std::string unit = "x";
  EXPECT_FLOAT_EQ(stimulus_value(info, 1, 0, 0, unit), 0);
  EXPECT_FLOAT_EQ(stimulus_value(info, 1, 0, 5, unit), 0);
  EXPECT_FLOAT_EQ(stimulus_value(info, -3, 2, -1, unit), 0);
}

TEST(ChannelXyTest, TwoChannelsWithFittedLine) {
  AnalysisSettings settings;
  settings.analysisType = 'Y';
  RecordingInfo info;
  info.channelCount = 2;
  info.channelLabel[0] = "IN 0 (pA)";
  info.channelLabel[1] = "IN 1 (mV)";
  SweepData sweep;
  for (int i = 0; i < 10; ++i) {
    sweep.timeBase.push_back(float(i));
    sweep.channel[1].push_back(float(i));          // x
    sweep.channel[0].push_back(2.0f * i + 1.0f);   // y
  }
  DisplayState state;
  state.windowCount = 9;
  RecordingCanvas canvas(600, 400);
  PlotDevice dev;
  bind_canvas(canvas, dev);
  std::ostringstream text;
  const XyPlotResult r =
      plot_channel_xy(settings, info, sweep, state, "cell1", 1, dev, &text);
  ASSERT_TRUE(r.drawn);
  ASSERT_TRUE(r.fitted);
  EXPECT_EQ(r.xs.size(), 9u);
  EXPECT_NEAR(r.fit.slope, 2, 1e-9);
  EXPECT_NEAR(r.fit.intercept, 1, 1e-9);
  EXPECT_EQ(r.statusText, "cell1, slope = 2, y intercept = 1, r2 = 1, x intercept = -0.5");
  EXPECT_EQ(dev.rasterOp, ROP_XOR_PEN);
  const std::string t = text.str();
  EXPECT_EQ(t.rfind("\"cell1, slope = 2", 0), 0u);
  EXPECT_NE(t.find("\"x values\"\t\"y values\"\n0.000000\t1.000000\n"), std::string::npos);

  // Flipped axes swap the roles.
  settings.flipXYAxes = 'Y';
  const XyPlotResult f = plot_channel_xy(settings, info, sweep, state, "", 1, dev);
  EXPECT_NEAR(f.fit.slope, 0.5, 1e-9);

  // One channel and no stimulus to plot against: reported, nothing read.
  info.channelCount = 1;
  settings.analysisType = 'X';
  const XyPlotResult one = plot_channel_xy(settings, info, sweep, state, "", 1, dev);
  EXPECT_EQ(settings.analysisType, 'Z');
  EXPECT_FALSE(one.drawn);
  EXPECT_EQ(one.problems.size(), 1u);
}

TEST(TextFormsTest, SweepAndThinnedText) {
  std::ostringstream out;
  const std::string labels[] = {"IN 0 (pA)", "IN 1 (mV)"};
  const float t[] = {0, 0.1f, 0.2f};
  const float a[] = {1.5f, 2, 3}, b[] = {-1, 0, 12345.6f};
  const std::span<const float> ch[] = {a, b};
  write_sweep_text(out, "cell1", labels, t, ch, 1, 10);  // count held to the arrays
  EXPECT_EQ(out.str(), "\"cell1\"\n\"ms\", \"IN 0 (pA)\", \"IN 1 (mV)\"\n0.1, 2, 0\n0.2, 3, 12350\n");
  std::ostringstream th;
  write_thinned_text(th, t, a, 2);
  EXPECT_EQ(th.str(), "0, 1.5\n0.1, 2\n\n");
}

}  // namespace
}  // namespace kymo

namespace kymo {
namespace {

// Each legend names the measurement and the window it was made in.
TEST(ResultsSeriesLabel, NamesWhatWasMeasuredAndWhere) {
  AnalysisSettings s;
  s.cursorEndMs[0] = 10;
  s.cursorWidthMs[0] = 10;
  s.cursorEndMs[1] = 26;  // H and I centre a window on its end point
  s.cursorWidthMs[1] = 12;
  s.halfWidthPercent = 50;
  s.analysisType = 'H';
  EXPECT_EQ(results_series_label(s, 0, false), "50 % width, event window 20 to 32 ms");
  s.analysisType = 'I';
  EXPECT_EQ(results_series_label(s, 0, false), "charge, event window 20 to 32 ms");
  s.cursorCount = 3;  // I integrates the third set when there is one
  s.cursorEndMs[2] = 50;
  s.cursorWidthMs[2] = 5;
  EXPECT_EQ(results_series_label(s, 0, false), "charge, event window 47.5 to 52.5 ms");
  s.analysisType = 'M';
  s.cursorEndMs[0] = -20;
  s.cursorWidthMs[0] = 5;
  EXPECT_EQ(results_series_label(s, 0, false), "minimum, window 15 to 20 ms");
  EXPECT_EQ(results_series_label(s, 1, false), "mean, window 14 to 26 ms");
  EXPECT_EQ(results_series_label(s, 1, true), "response latency (ms)");
}

}  // namespace
}  // namespace kymo
