// Zooming in and back out: the measurement mode's box is taken where the
// button went down and came up, and "Zoom out" walks the views the boxes
// replaced back, then goes to automatic scaling once.
#include <gtest/gtest.h>

#include <vector>

#include "display/shared_mouse.h"
#include "display/zoom_history.h"

namespace kymo {
namespace {

AnalysisSettings view_with(char type, float lower, float upper, char exact) {
  AnalysisSettings s;
  s.analysisType = type;
  s.yLowerLimit[0] = lower;
  s.yUpperLimit[0] = upper;
  s.exactMinMax = exact;
  s.autoScaleMode = 'S';
  s.cursorCount = type == 'D' ? 1 : 0;
  return s;
}

// Each step of Zoom out after two boxes, from the second box's view.
TEST(ZoomHistory, StepsBackThroughTheBoxesThenToAutomaticScaling) {
  const AnalysisSettings whole = view_with('M', -52.5f, 8.25f, 'N');
  const AnalysisSettings box1 = view_with('D', -40.0f, 5.0f, 'Y');
  const AnalysisSettings box2 = view_with('D', -33.3f, 7.1f, 'Y');
  ZoomHistory history;
  history.push(zoom_view_of(whole));
  history.push(zoom_view_of(box1));
  AnalysisSettings s = box2;

  struct Step {
    ZoomStep step;
    char type;
    float lower, upper;
    char exact, scaling;
  };
  const Step steps[] = {
      {ZoomStep::previous, 'D', -40.0f, 5.0f, 'Y', 'K'},      // box 1, its limits kept
      {ZoomStep::previous, 'M', -52.5f, 8.25f, 'N', 'K'},     // the whole sweep as drawn
      {ZoomStep::automatic, 'M', -52.5f, 8.25f, 'N', 'A'},    // scanned again
      {ZoomStep::none, 'M', -52.5f, 8.25f, 'N', 'A'},         // nothing further
  };
  for (const Step& want : steps) {
    SCOPED_TRACE(int(&want - steps));
    EXPECT_EQ(history.can_zoom_out(), want.step != ZoomStep::none);
    EXPECT_EQ(history.zoom_out(s), want.step);
    EXPECT_EQ(s.analysisType, want.type);
    EXPECT_EQ(s.yLowerLimit[0], want.lower);
    EXPECT_EQ(s.yUpperLimit[0], want.upper);
    EXPECT_EQ(s.exactMinMax, want.exact);
    EXPECT_EQ(s.autoScaleMode, want.scaling);
  }
  // A new box makes the way back open again.
  history.push(zoom_view_of(s));
  EXPECT_TRUE(history.can_zoom_out());
  EXPECT_EQ(history.depth(), 1u);
}

TEST(ZoomHistory, ViewRestoresTheCursorWindows) {
  AnalysisSettings before = view_with('H', -10, 10, 'N');
  before.cursorCount = 3;
  before.cursorEndMs[2] = 42.5f;
  before.cursorWidthMs[2] = -3.0f;
  ZoomHistory history;
  history.push(zoom_view_of(before));
  AnalysisSettings s = view_with('D', -1, 1, 'Y');
  history.zoom_out(s);
  EXPECT_EQ(s.cursorCount, 3);
  EXPECT_EQ(s.cursorEndMs[2], 42.5f);
  EXPECT_EQ(s.cursorWidthMs[2], -3.0f);
  EXPECT_EQ(zoom_view_of(s).analysisType, 'H');
}

// A press and a release are read where they happened, although the window
// has moved the pointer on before the mode polls.
TEST(SharedMouse, ButtonsAreReadWhereTheyHappened) {
  SharedMouse mouse;
  mouse.moved(100, 50);
  mouse.button(MouseEvent::leftDown, false, false);
  mouse.moved(140, 70);
  mouse.moved(180, 90);
  mouse.button(MouseEvent::leftUp, false, false);
  mouse.moved(200, 95);
  MouseState st;
  struct Poll {
    int x, y;
    int leftDown;
  };
  const std::vector<Poll> polls = {{100, 50, 1}, {180, 90, 0}, {200, 95, 0}};
  for (const Poll& want : polls) {
    const MousePoint p = mouse.read(st);
    EXPECT_EQ(p.x, want.x);
    EXPECT_EQ(p.y, want.y);
    EXPECT_EQ(st.mouseLeftDown, want.leftDown);
  }
}

}  // namespace
}  // namespace kymo
