// Graph content: the panel grid, drawing panels with fixed and automatic
// ranges, the tab-separated export (exact text) and reading it back, and the
// one-series plot.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plot/graph.h"
#include "plot/graph_export.h"
#include "plot/plot_device.h"
#include "plot/plot_xy.h"
#include "plot/recording_canvas.h"

namespace kymo {
namespace {

using Kind = CanvasCall::Kind;

// Returns the export as a string, so that tests can compare it whole, tabs and line ends included.
std::string exported(const GraphWindow& g) {
  std::ostringstream out;
  export_graph(g, out);
  return out.str();
}

TEST(GraphCell, GridsAndLegendRoom) {
  PlotDevice dev;
  // Three panels: 2 x 2, the fourth cell stays empty.
  graph_cell(1, 3, 1, dev);
  // Each cell of the 2 x 2 grid is 0.5 wide and high. Panel 1 starts at 0 and ends at 0.5, so the
  // frame runs from 0 + 0.15 to 0.5 - 0.02, and its top is 1 - 0.07.
  EXPECT_FLOAT_EQ(dev.frameLeft, 0.15f);
  EXPECT_FLOAT_EQ(dev.frameRight, 0.48f);
  EXPECT_FLOAT_EQ(dev.frameTop, 0.93f);
  // The cell's floor at 0.5, a margin of 0.1 for the axis, and 0.04 for one legend row.
  EXPECT_FLOAT_EQ(dev.frameBottom, 0.5f + 0.1f + 0.04f);
  graph_cell(3, 3, 4, dev);  // second row, first column; two legend rows
  EXPECT_FLOAT_EQ(dev.frameLeft, 0.15f);
  EXPECT_FLOAT_EQ(dev.frameTop, 0.43f);
  EXPECT_FLOAT_EQ(dev.frameBottom, 0.1f + 0.08f);
  // Two panels side by side; panel numbers are held to the grid.
  graph_cell(2, 2, 1, dev);
  EXPECT_FLOAT_EQ(dev.frameLeft, 0.65f);
  // Panel 9 of 2 is treated as panel 2 and lands on the same frame as the call before.
  graph_cell(9, 2, 1, dev);
  EXPECT_FLOAT_EQ(dev.frameLeft, 0.65f);
  graph_cell(1, 0, 0, dev);  // no panels counts as one
  EXPECT_FLOAT_EQ(dev.frameRight, 0.98f);
}

TEST(GraphRecord, DefaultsAndCopies) {
  GraphWindow g;
  std::string label = "first";
  init_graph(g, "Results", 1, nullptr);
  const std::vector<float> x = {1, 2}, y = {3, 4};
  // Ten points are asked for although the arrays hold two, and the style is 40 characters long;
  // both have to be cut down.
  add_series(g, 1, 10, x, "T", y, "V", label, std::string(40, 'M'), 0, 0, 0, 0, 1, 1);
  // The series must keep its own text when the caller's string changes afterwards.
  label = "changed";
  EXPECT_EQ(g.series[0].label, "first");
  EXPECT_EQ(g.series[0].points, 2);  // held to the arrays
  EXPECT_EQ(g.series[0].style.size(), 19u);
  EXPECT_EQ(default_export_name(g), "plotfile.TXT");
  g.caption = "cell1";
  EXPECT_EQ(default_export_name(g), "cell1.TXT");
  const GraphPlacement p = graph_placement(g);
  EXPECT_EQ(p.x, 200);
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 500);
  g.menuLabels[1] = "Copy the picture to the clipboard";
  EXPECT_EQ(graph_menu_label(g, 0), "&Stop Plotting");
  // Cut to 19 characters, the same limit as the style above; entries left empty show their default
  // text.
  EXPECT_EQ(graph_menu_label(g, 1), "Copy the picture to");
  EXPECT_EQ(graph_menu_label(g, 3), "&Write Plot File");
}

// Two series of 5 and 3 points in panel 1, with the same titles but different x values. The y
// values of B are chosen to show rounding and exponents in the text.
struct ExportFixture : ::testing::Test {
  const std::vector<float> ax = {1, 2, 3, 4, 5}, ay = {10, 20, 30, 40, 50};
  const std::vector<float> bx = {0.5f, 1.5f, 2.5f}, by = {1234.5f, 0.001234f, -7};
  GraphWindow g;
  void SetUp() override {
    init_graph(g, "Results", 1, nullptr);
    add_series(g, 1, 5, ax, "T", ay, "V", "A", "LM", 0, 0, 0, 0, 1, 1);
    add_series(g, 1, 3, bx, "T", by, "V", "B", "LM", 0, 0, 0, 0, 1, 1);
  }
};

TEST_F(ExportFixture, ShorterSeriesGetEmptyCells) {
  // B has x values of its own and so gets its own T column; its cells stay empty after row 3, but
  // the tabs remain. Numbers carry three significant digits: 1234.5 becomes 1.23e+03 and 0.001234
  // becomes 0.00123.
  EXPECT_EQ(exported(g),
            "T\tV-A\tT\tV-B\n"
            "1\t10\t0.5\t1.23e+03\n"
            "2\t20\t1.5\t0.00123\n"
            "3\t30\t2.5\t-7\n"
            "4\t40\t\t\n"
            "5\t50\t\t\n");
}

TEST_F(ExportFixture, CaptionPanelsAndOverlays) {
  const std::vector<float> over = {7, 8, 9, 10, 11, 12};  // longer than its series
  const std::vector<float> cx = {100}, cy = {200};
  // The tab must come out as a space, because a tab separates cells in this format.
  g.caption = "cell\t1";
  g.panelCount = 2;
  add_series(g, 2, 1, cx, "X2", cy, "Y2", "C", "M", 0, 0, 0, 0, 1, 1);
  // An overlay borrows the x column of its series and adds just a y column. Its sixth value, 12,
  // has no x in the five points of A and is dropped.
  add_overlay(g, 1, over, "fit", "L");
  g.series[1].panel = 0;  // a series outside the panels is not written
  EXPECT_EQ(exported(g),
            "cell 1\n"
            "T\tV-A\tV-fit\tX2\tY2-C\n"
            "1\t10\t7\t100\t200\n"
            "2\t20\t8\t\t\n"
            "3\t30\t9\t\t\n"
            "4\t40\t10\t\t\n"
            "5\t50\t11\t\t\n");
}

// The overlay has three values against five of A, so the reader has to tell empty cells at the end
// of a column from missing data.
TEST_F(ExportFixture, ReadsBackWhatItWrites) {
  const std::vector<float> over = {7, 8, 9};
  add_overlay(g, 1, over, "fit", "L");
  g.caption = "cell1";
  PlotFile file;
  PlotFileError error;
  ASSERT_TRUE(parse_plot_file(exported(g), file, error)) << error.message;
  EXPECT_EQ(file.caption, "cell1");
  ASSERT_EQ(file.series.size(), 3u);
  EXPECT_EQ(file.series[0].label, "A");
  EXPECT_TRUE(file.series[1].overlay);
  EXPECT_EQ(file.series[1].label, "fit");
  // The overlay gets the x values of A, shortened to the three rows in which it has a y.
  EXPECT_EQ(file.series[1].x, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(file.series[1].y, over);
  EXPECT_EQ(file.series[2].label, "B");
  // B repeats the y title V and therefore stays in panel 1 rather than opening a new one.
  EXPECT_EQ(file.series[2].panel, 1);
  EXPECT_EQ(file.series[0].x, ax);
  EXPECT_EQ(file.series[2].y.size(), 3u);
  // Reading back is not exact: 1234.5 was written as 1.23e+03, so 1230 returns.
  EXPECT_FLOAT_EQ(file.series[2].y[0], 1230);
}

TEST(PlotFile, TitlesAndPanels) {
  std::string t, l;
  // Neither the first nor the last hyphen divides this title; the one after the closing bracket
  // does, leaving hyphens on both sides intact.
  split_title_label("Peak-to-peak (pA)-cell-2", t, l);
  EXPECT_EQ(t, "Peak-to-peak (pA)");
  EXPECT_EQ(l, "cell-2");
  split_title_label("V-A", t, l);
  EXPECT_EQ(t, "V");
  EXPECT_EQ(l, "A");
  split_title_label("V", t, l);
  EXPECT_EQ(t, "V");
  EXPECT_EQ(l, "");
  PlotFile file;
  PlotFileError error;
  // Windows line ends are accepted, and nan counts as a number, unlike the x4 of the malformed
  // files.
  ASSERT_TRUE(parse_plot_file("T\tV-A\tT\tW-B\r\n1\t2\t3\tnan\r\n", file, error));
  ASSERT_EQ(file.series.size(), 2u);
  EXPECT_EQ(file.series[1].panel, 2);  // other y title: its own panel
  EXPECT_TRUE(std::isnan(file.series[1].y[0]));
}

TEST(PlotFile, MalformedFilesNameTheLine) {
  struct Case {
    const char* text;
    std::size_t line;
  };
  const Case cases[] = {
      {"", 1},
      {"\n\n", 3},
      {"T\tV-A\tX\n1\t2\n", 1},            // x title without a y column
      {"T\tV-A\n1\t2\n3\tx4\n", 3},        // not a number
      {"T\tV-A\n1\t2\n3\t4\t5\n", 3},      // more cells than the header
      {"caption\nT\tV-A\n1\t\n", 3},       // x without y
  };
  // A fresh error for each case, so a line number left from the case before cannot satisfy the
  // check.
  for (const Case& c : cases) {
    PlotFile file;
    PlotFileError error;
    EXPECT_FALSE(parse_plot_file(c.text, file, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_FALSE(error.message.empty());
  }
}

TEST(PlotFile, ExportToAFile) {
  const auto dir = std::filesystem::temp_directory_path() / "kymo_graph_test";
  std::filesystem::create_directories(dir);
  GraphWindow g;
  const std::vector<float> x = {1}, y = {2};
  add_series(g, 1, 1, x, "T", y, "V", "A", "M", 0, 0, 0, 0, 1, 1);
  const std::string path = (dir / "out.txt").string();
  ASSERT_TRUE(export_graph_file(g, path));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "T\tV-A\n1\t2\n");
  std::string error;
  // The directory missing is not created for the caller, so opening fails. The error argument can
  // be left out, as the successful call above does.
  EXPECT_FALSE(export_graph_file(g, (dir / "missing" / "out.txt").string(), &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

// Draws on an 800 x 500 canvas that records its calls. The canvas is bound to the device before
// the graph receives that device.
struct DrawFixture : ::testing::Test {
  RecordingCanvas canvas{800, 500};
  PlotDevice dev;
  GraphWindow g;
  void SetUp() override {
    bind_canvas(canvas, dev);
    dev.scaleTextToWindow = 1;
    init_graph(g, "Results", 1, &dev);
  }
};

TEST_F(DrawFixture, DisabledDrawingOnlyErases) {
  const std::vector<float> x = {1, 2}, y = {3, 4};
  add_series(g, 1, 2, x, "T", y, "V", "A", "LM", 0, 0, 0, 0, 1, 1);
  g.drawingEnabled = false;
  draw_graph(g);
  // The whole call list is compared, so a stray axis, legend or text would fail here as well.
  EXPECT_EQ(canvas.lines(),
            (std::vector<std::string>{"background #ffffff", "fill 0 0 800 500 #ffffff"}));
}

TEST_F(DrawFixture, FixedRangesAndColours) {
  const std::vector<float> x = {1, 2}, y = {3, 4}, over = {5, 6};
  // The closing pair of zeros makes both ranges fixed; the other tests pass 1, 1 for automatic
  // ones.
  add_series(g, 1, 2, x, "Time (ms)", y, "V", "A", "LM", 0, 100, 0, 10, 0, 0);
  // The empty titles here must not replace Time (ms), which the text check below still looks for.
  add_series(g, 1, 2, x, "", y, "", "B", "LM", 0, 0, 0, 0, 0, 0);
  add_overlay(g, 1, over, "fit", "M");
  g.caption = "cell1";
  draw_graph(g);
  // The last fixed range wins: 0 ... 0 widens to -1 ... 1.
  EXPECT_NEAR(device_x(-1, dev), dev.frameLeft * 800, 0.01);
  EXPECT_NEAR(device_x(1, dev), dev.frameRight * 800, 0.01);
  // Series 0, 1 and the overlay get colours 1, 2, 3.
  EXPECT_EQ(dev.markerColor, 3);
  // Three curves of two points give 6 markers, and the legend adds one for each curve. Points
  // beyond the -1 ... 1 range are still drawn and counted.
  EXPECT_EQ(canvas.count(Kind::Ellipse), 6 + 3);  // points plus legend markers
  const auto texts = canvas.of_kind(Kind::Text);
  bool caption = false, title = false;
  for (const CanvasCall& t : texts) {
    // The caption is anchored at 400, the middle of the 800-pixel canvas.
    caption |= t.text == "cell1" && t.points[0].x == 400;
    title |= t.text == "Time (ms)";
  }
  EXPECT_TRUE(caption);
  EXPECT_TRUE(title);
}

TEST_F(DrawFixture, EmptyPanelsAndUnusableValuesStayFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Point 1 lacks its x and point 2 its y, so just (2, 5) is usable. An automatic range over a
  // single point has no width and must be widened before it is divided by.
  const std::vector<float> x = {nan, 1, 2}, y = {1, nan, 5};
  g.panelCount = 3;
  add_series(g, 1, 3, x, "T", y, "V", "A", "LM", 0, 0, 0, 0, 1, 1);
  add_overlay(g, 3, y, "orphan", "L");  // panel 3 has no series
  draw_graph(g);
  EXPECT_TRUE(std::isfinite(dev.xScale) && std::isfinite(dev.yScale));
  // The limit lies far beyond the canvas: points outside the frame may pass, runaway coordinates
  // may not.
  for (const CanvasCall& c : canvas.calls())
    for (const CanvasPoint& p : c.points) EXPECT_LT(std::abs(p.x) + std::abs(p.y), 100000);
}

// Printing borrows the graph's device for another surface. Canvas, pixel size and scales must all
// be put back, or later window drawing would go to the page or use its scales.
TEST_F(DrawFixture, PrintingDrawsOnAnotherSurfaceAndGivesTheDeviceBack) {
  const std::vector<float> x = {1, 2}, y = {3, 4};
  add_series(g, 1, 2, x, "T", y, "V", "A", "LM", 0, 0, 0, 0, 1, 1);
  draw_graph(g);
  // Taken after a first draw_graph, so that there is a real window scale to compare with.
  const float windowScale = dev.xScale;
  RecordingCanvas page(4800, 6600);
  draw_graph_to(g, page, 4800, 3300);  // full width, upper half of the page
  EXPECT_EQ(page.of_kind(Kind::FillRect).at(0).describe(), "fill 0 0 4800 3300 #ffffff");
  EXPECT_EQ(dev.canvas, &canvas);
  EXPECT_EQ(dev.pixelWidth, 800);
  EXPECT_FLOAT_EQ(dev.xScale, windowScale);
  const std::size_t before = canvas.calls().size();
  // The recorded calls must grow on the window's canvas, which shows that drawing goes there
  // again.
  draw_graph(g);
  EXPECT_GT(canvas.calls().size(), before);
}

TEST(PlotXy, RangesAndTheAsker) {
  const std::vector<float> x = {1, 2, 3}, y = {5, 6, 7, 1, 1, 4};
  // With E in the style, y holds the three values followed by their three errors: the lowest end
  // is 7 - 4 = 3 and the highest 7 + 4 = 11. Without E the errors are ignored and the minimum is
  // 5.
  PlotRanges r = plot_xy_ranges(3, x, y, "ME");
  EXPECT_FLOAT_EQ(r.yMin, 3);
  EXPECT_FLOAT_EQ(r.yMax, 11);
  r = plot_xy_ranges(3, x, y, "M");
  EXPECT_FLOAT_EQ(r.yMin, 5);
  EXPECT_FLOAT_EQ(r.xMax, 3);
  // No points give the range 0 ... 1, so there is still something to draw an axis over.
  r = plot_xy_ranges(0, x, y, "M");
  EXPECT_FLOAT_EQ(r.xMin, 0);
  EXPECT_FLOAT_EQ(r.xMax, 1);

  RecordingCanvas canvas(640, 480);
  PlotDevice dev;
  bind_canvas(canvas, dev);
  dev.askRanges = 1;
  std::vector<std::string> captions;
  // The asker gets four rows in a fixed order, minimum before maximum and x before y, changes them
  // in place and returns true to accept.
  plot_xy(1, 1, 3, x, "x", y, "y", "LM", dev, [&](std::span<PlotRangeRow, 4> rows) {
    for (const PlotRangeRow& row : rows) captions.push_back(std::string(row.caption));
    rows[1].value = 100;
    return true;
  });
  EXPECT_EQ(captions, (std::vector<std::string>{"Minimum X value", "Maximum X value",
                                                "Minimum Y value", "Maximum Y value"}));
  // The typed maximum of 100 replaces the 3 found in the data and so lies at the right edge of the
  // frame.
  EXPECT_NEAR(device_x(100, dev), dev.frameRight * 640, 0.01);
  EXPECT_EQ(canvas.count(Kind::Ellipse), 3);
}

TEST(PlotXy, RangesTheUserNarrowedKeepTheSeriesInsideTheFrame) {
  // Points outside ranges the user typed would be drawn over the axes and
  // their labels; the series is clipped to the frame then, and only then.
  const std::vector<float> x = {1, 2, 30}, y = {5, 6, 70};
  // With none the asker stays empty although askRanges is set; plot_xy then has to draw with the
  // ranges of the data.
  enum class Asked { accepted, declined, none };
  for (const Asked a : {Asked::accepted, Asked::declined, Asked::none}) {
    RecordingCanvas canvas(640, 480);
    PlotDevice dev;
    bind_canvas(canvas, dev);
    dev.askRanges = 1;
    PlotRangeAsker asker;
    if (a != Asked::none)
      asker = [&](std::span<PlotRangeRow, 4> rows) {
        rows[1].value = 3;  // x up to 3: the third point lies outside
        rows[3].value = 8;
        // The declined asker has changed the rows as well, so this also shows that edits are
        // dropped when it returns false.
        return a == Asked::accepted;
      };
    plot_xy(1, 1, 3, x, "x", y, "y", "LM", dev, asker);
    const auto& calls = canvas.calls();
    const auto clip = std::find_if(calls.begin(), calls.end(),
                                   [](const CanvasCall& c) { return c.kind == Kind::Clip; });
    if (a != Asked::accepted) {
      EXPECT_EQ(clip, calls.end()) << int(a);
      continue;
    }
    ASSERT_NE(clip, calls.end());
    EXPECT_NEAR(clip->rect.left, dev.frameLeft * 640, 1);
    EXPECT_NEAR(clip->rect.right, dev.frameRight * 640 + 1, 1);
    // Frame fractions count from the bottom and canvas rows from the top, hence 1 - frameTop: a
    // frameTop of 0.9 would be row 48 of 480.
    EXPECT_NEAR(clip->rect.top, (1 - dev.frameTop) * 480, 1);
    EXPECT_NEAR(clip->rect.bottom, (1 - dev.frameBottom) * 480 + 1, 1);
    // Every marker is drawn after the clip and before it is lifted.
    const auto lifted = std::find_if(clip, calls.end(),
                                     [](const CanvasCall& c) { return c.kind == Kind::ClearClip; });
    ASSERT_NE(lifted, calls.end());
    // The point (30, 70) is still sent to the canvas; the clip hides it, not a test of its
    // coordinates.
    EXPECT_EQ(std::count_if(clip, lifted, [](const CanvasCall& c) { return c.kind == Kind::Ellipse; }), 3);
  }
}

}  // namespace
}  // namespace kymo
