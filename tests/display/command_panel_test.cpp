// The panel's waiting logic decides whether a run pauses, cancels or goes on;
// these tests drive it the way the window and the scripts do.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "display/command_panel.h"
#include "display/panel_front_ends.h"
#include "platform/auto_reset_event.h"

namespace kymo {
namespace {

struct PanelFixture : ::testing::Test {
  AnalysisSettings settings;
  CommandPanel panel;
  PanelWaitState state;
  PanelFixture() {
    panel.event = std::make_shared<AutoResetEvent>();
    panel.active = 1;
  }
};

TEST(AutoResetEventTest, OneSetReleasesOneWaitAndResets) {
  AutoResetEvent event;
  EXPECT_FALSE(event.try_wait());
  event.set();
  event.set();  // still one signal
  EXPECT_TRUE(event.try_wait());
  EXPECT_FALSE(event.try_wait());

  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.set();
  });
  event.wait();  // returns only because of the other thread
  waker.join();
  EXPECT_FALSE(event.try_wait());
}

TEST_F(PanelFixture, PressFromAnotherThreadEndsAWait) {
  std::thread ui([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    press_button(panel, PANEL_BUTTON1_ID);
  });
  EXPECT_EQ(wait_for_button(2, settings, panel, state), PANEL_BUTTON1_ID);
  ui.join();
  EXPECT_EQ(panel.pressed.load(), 0);
}

TEST_F(PanelFixture, PendingCancelIsReturnedAndCleared) {
  press_button(panel, PANEL_CANCEL_ID);
  EXPECT_EQ(wait_for_button(2, settings, panel, state), PANEL_CANCEL_ID);
  EXPECT_EQ(panel.pressed.load(), 0);
}

TEST_F(PanelFixture, CancelDuringAWaitStaysPendingForTheNextLook) {
  std::thread ui([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    press_button(panel, PANEL_CANCEL_ID);
  });
  EXPECT_EQ(wait_for_button(2, settings, panel, state), 0);  // r unchanged
  ui.join();
  EXPECT_EQ(panel.pressed.load(), PANEL_CANCEL_ID);
  EXPECT_EQ(wait_for_button(1, settings, panel, state), PANEL_CANCEL_ID);
}

TEST_F(PanelFixture, PollingNeverBlocks) {
  EXPECT_EQ(wait_for_button(0, settings, panel, state), 1);
  settings.showIndividualSweeps = 'N';
  EXPECT_EQ(wait_for_button(1, settings, panel, state), 0);
  press_button(panel, PANEL_BUTTON3_ID);
  EXPECT_EQ(wait_for_button(0, settings, panel, state), PANEL_BUTTON3_ID);
  EXPECT_TRUE(state.eraseRequest);
}

TEST_F(PanelFixture, SweepDisplaySwitchTogglesAndRelabels) {
  panel.buttonLabel = {"&Ok", "&Swps off", "&Erase", ""};
  press_button(panel, PANEL_BUTTON2_ID);
  EXPECT_EQ(wait_for_button(1, settings, panel, state), PANEL_BUTTON2_ID);
  EXPECT_EQ(settings.showIndividualSweeps, 'N');
  EXPECT_EQ(panel.buttonLabel[1], "&Swps on");
  EXPECT_EQ(panel.pressed.load(), 0);

  // A second button that is no display switch changes nothing.
  panel.buttonLabel = {"&Keep", "&Drop", "&Remaining", "&Ztextfix"};
  press_button(panel, PANEL_BUTTON2_ID);
  EXPECT_EQ(wait_for_button(2, settings, panel, state), PANEL_BUTTON2_ID);
  EXPECT_EQ(settings.showIndividualSweeps, 'N');
}

TEST_F(PanelFixture, PendingFourthButtonSwitchesPausing) {
  press_button(panel, PANEL_BUTTON4_ID);
  EXPECT_EQ(wait_for_button(0, settings, panel, state), PANEL_BUTTON4_ID);
  EXPECT_EQ(state.pauseEachSweep, 'N');
  // Without pausing a pending press is reported but left pending.
  press_button(panel, PANEL_BUTTON1_ID);
  EXPECT_EQ(wait_for_button(2, settings, panel, state), PANEL_BUTTON1_ID);
  EXPECT_EQ(panel.pressed.load(), PANEL_BUTTON1_ID);
  panel.pressed = 0;
  // Switching pausing back on: the poll answers 1, the press has no effect.
  press_button(panel, PANEL_BUTTON4_ID);
  EXPECT_EQ(wait_for_button(0, settings, panel, state), 1);
  EXPECT_EQ(state.pauseEachSweep, 'Y');
}

TEST(PanelLayout, ButtonsShrinkWhenTheRowIsFull) {
  const auto slots = panel_button_slots(330, 75, 20, 40, true, 4);
  ASSERT_EQ(slots.size(), 5u);
  for (const ButtonSlot& s : slots) EXPECT_EQ(s.width, 52);
  EXPECT_EQ(slots[0].x, 11);
  EXPECT_EQ(slots[1].x, 11 + 63);
  EXPECT_EQ(slots[4].id, PANEL_CANCEL_ID);
  EXPECT_EQ(slots[3].id, PANEL_BUTTON4_ID);
}

TEST(PanelLayout, InactivePanelShowsCancelAloneCentred) {
  const auto slots = panel_button_slots(300, 60, 20, 40, false, 4);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].id, PANEL_CANCEL_ID);
  EXPECT_EQ(slots[0].x, 120);
  EXPECT_EQ(slots[0].x * 2 + slots[0].width, 300);
}

TEST(PanelProgress, TextAndSplit) {
  EXPECT_EQ(progress_text(45), "45 % ");
  EXPECT_EQ(progress_split(0, 200), 0);
  EXPECT_EQ(progress_split(100, 200), 200);
  EXPECT_EQ(progress_split(45, 201), 90);
}

TEST_F(PanelFixture, ScriptAnswersByMnemonicOrLabel) {
  panel.buttonLabel = {"&Keep", "&Drop", "&Remaining", "&Ztextfix"};
  EXPECT_EQ(answer_button(panel, "K"), PANEL_BUTTON1_ID);
  EXPECT_EQ(answer_button(panel, "z"), PANEL_BUTTON4_ID);
  EXPECT_EQ(answer_button(panel, "S"), PANEL_CANCEL_ID);  // stop picking
  EXPECT_EQ(answer_button(panel, "append"), 0);
  panel.buttonCount = 3;
  panel.buttonLabel = {"&Print", "&Copy", "&AppendAve", ""};
  EXPECT_EQ(answer_button(panel, "append"), PANEL_BUTTON3_ID);
  EXPECT_EQ(answer_button(panel, "copy"), PANEL_BUTTON2_ID);
  EXPECT_EQ(answer_button(panel, "cancel"), PANEL_CANCEL_ID);
  EXPECT_TRUE(is_answer_token("print"));
  EXPECT_FALSE(is_answer_token("printer"));
}

TEST_F(PanelFixture, ScriptedPanelAnswersWaitsThenCancels) {
  ScriptedPanel script({"D", "K"});
  panel.frontEnd = &script;
  panel.buttonLabel = {"&Keep", "&Drop", "&Remaining", "&Ztextfix"};
  EXPECT_EQ(wait_for_button(2, settings, panel, state), PANEL_BUTTON2_ID);
  EXPECT_EQ(wait_for_button(2, settings, panel, state), PANEL_BUTTON1_ID);
  EXPECT_EQ(wait_for_button(1, settings, panel, state), PANEL_BUTTON1_ID);  // sweep loop
  EXPECT_EQ(wait_for_button(2, settings, panel, state), 0);  // list used up: Cancel pending
  EXPECT_EQ(wait_for_button(0, settings, panel, state), PANEL_CANCEL_ID);
  EXPECT_EQ(script.transcript(), (std::vector<std::string>{"&Drop", "&Keep", "Cancel"}));
}

TEST_F(PanelFixture, NullPanelNeverBlocks) {
  NullPanel null;
  panel.frontEnd = &null;
  EXPECT_EQ(wait_for_button(2, settings, panel, state), 0);
  EXPECT_EQ(panel.pressed.load(), PANEL_CANCEL_ID);
}

}  // namespace
}  // namespace kymo
