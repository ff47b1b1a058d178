// Every label of a plot inside the picture and none on another, checked with
// the text metrics the layout uses: axis labels at the picture's edges, the
// labels of stacked bands, and legends under the X axis title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/axis.h"
#include "plot/graph.h"
#include "plot/plot_device.h"
#include "plot/recording_canvas.h"
#include "text_boxes.h"

namespace kymo {
namespace {

using testing::label_faults;
using testing::text_boxes;

struct Picture {
  RecordingCanvas canvas;
  PlotDevice dev;
  Picture(int w, int h, bool scaledText) : canvas(w, h) {
    bind_canvas(canvas, dev);
    dev.scaleTextToWindow = scaledText ? 1 : 0;
    dev.width = float(w);
    dev.height = float(h);
  }
  std::vector<std::string> faults() { return label_faults(text_boxes(canvas), canvas.size()); }
};

// A results plot's time axis that ends on the frame's edge near the picture's.
TEST(LabelLayout, LastXLabelStaysInsideThePicture) {
  Picture p(800, 500, true);
  graph_cell(1, 1, 1, p.dev);
  setup_axis(0, 0.3167f, 'X', 'N', "Time (min)", p.dev);
  setup_axis(4.4f, 4.92f, 'Y', 'N', "50% width (ms)", p.dev);
  EXPECT_EQ(p.faults(), std::vector<std::string>{});
}

// Two bands one above the other, as the trace display stacks them: the
// lowest label of the upper band and the highest of the lower one.
TEST(LabelLayout, LabelsOfStackedBandsKeepApart) {
  Picture p(1000, 700, false);
  p.dev.frameTop = 0.545f;  // the lower band of two on 0.16 .. 0.98
  p.dev.frameBottom = 0.16f;
  setup_axis(0, 100, 'X', 'N', "TIME (ms)", p.dev);
  setup_axis(-100, 50, 'Y', 'N', "Vpre (mV)", p.dev);
  p.dev.frameTop = 0.98f;
  p.dev.frameBottom = 0.595f;
  p.dev.axesOn = 1;
  setup_axis(-100, 20, 'Y', 'N', "Ipost (pA)", p.dev);
  EXPECT_EQ(p.faults(), std::vector<std::string>{});
}

// Legends of one to five series under a graph's X axis title, on the graph
// window's default size and on a small picture.
TEST(LabelLayout, LegendsSitUnderTheAxisTitle) {
  const std::vector<float> xs = {0, 0.1f, 0.2f, 0.3f};
  const std::vector<float> ys = {4.4f, 4.9f, 4.5f, 4.7f};
  for (const auto& [w, h] : {std::pair{800, 500}, std::pair{600, 400}}) {
    for (int count = 1; count <= 5; ++count) {
      Picture p(w, h, true);
      GraphWindow g;
      init_graph(g, "results", 1, &p.dev);
      g.drawingEnabled = true;
      add_series(g, 1, 4, xs, "Time (min)", ys, "50% width (ms)", "23.3ms", "M", 0, 0, 0, 0, 1, 1);
      for (int i = 1; i < count; ++i) add_overlay(g, 1, ys, "w" + std::to_string(i), "M");
      draw_graph(g);
      EXPECT_EQ(p.faults(), std::vector<std::string>{}) << w << "x" << h << ", " << count;
    }
  }
}

// Results plots whose time axis ends at or a little past a round tick, in
// windows of one, two and four panels, on picture sizes from small to large,
// with text that follows the picture and with a fixed size: every label
// whole, inside the picture and apart from the others ("0.00600.0070" once
// ran together at the right edge, where the last label is moved in to stay
// whole).
TEST(LabelLayout, XTickLabelsNeverRunTogetherOrLeaveThePicture) {
  const float xMaxes[] = {0.0067f, 0.007f, 0.0072f, 0.00505f, 0.0198f, 0.3167f, 71.3f, 1234.5f};
  // Every width from small to large, at the graph window's shape and a
  // wider one: where a label lands against the edge changes pixel by pixel.
  std::vector<std::pair<int, int>> sizes;
  for (int w = 544; w <= 1600; w += 8) sizes.insert(sizes.end(), {{w, w * 5 / 6}, {w, w * 5 / 8}});
  for (const float xMax : xMaxes) {
    for (const auto& [w, h] : sizes) {
      for (const bool scaled : {true, false}) {
        for (const int panels : {1, 2, 4}) {
          Picture p(w, h, scaled);
          for (int panel = 1; panel <= panels; ++panel) {
            graph_cell(panel, panels, 1, p.dev);
            setup_axis(0, xMax, 'X', 'N', "Time (min)", p.dev);
          }
          EXPECT_EQ(p.faults(), std::vector<std::string>{})
              << xMax << " in " << panels << " panels on " << w << "x" << h << (scaled ? ", scaled text" : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace kymo
