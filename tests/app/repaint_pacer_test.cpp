// The main window repaints a run's drawing at most once per screen frame and
// never more than a frame after it changed.
#include "app/gui/repaint_pacer.h"

#include <gtest/gtest.h>

namespace {

using kymo::gui::RepaintPacer;

TEST(RepaintPacer, AtMostOncePerFrameAndNeverLaterThanOneFrame) {
  RepaintPacer pacer(16);
  EXPECT_EQ(pacer.wait_after_change(1000), 0) << "nothing shown yet";
  pacer.painted(1000);
  struct {
    long long changeAt;
    int wait;
  } cases[] = {{1000, 16}, {1005, 11}, {1015, 1}, {1016, 0}, {5000, 0}, {999, 0}};
  for (const auto& c : cases) EXPECT_EQ(pacer.wait_after_change(c.changeAt), c.wait) << c.changeAt;
}

TEST(RepaintPacer, FramesFollowTheScreenWithinBounds) {
  struct {
    double hz;
    int frameMs;
  } cases[] = {{60.0, 17}, {144.0, 7}, {1000.0, 4}, {10.0, 50}, {0.0, 16}, {-5.0, 16}};
  for (const auto& c : cases) EXPECT_EQ(RepaintPacer::frame_for(c.hz), c.frameMs) << c.hz;
  EXPECT_EQ(RepaintPacer(500).frame_ms(), RepaintPacer::kLongestFrameMs);
}

}  // namespace
