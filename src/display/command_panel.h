// The command panel: the one small window through which a run talks to the
// user — a title line, a status line, a progress bar, up to four command
// buttons and "&Cancel". The analysis thread writes the texts, labels and
// progress and waits for a press; the window side (a Qt window in kymotrac,
// a script in kymo, nothing in tests) shows them and reports presses.
//
//   CommandPanel panel;                       // the run's record
//   ScriptedPanel script({"K", "D", "cancel"});
//   panel.frontEnd = &script;
//   panel.event = std::make_shared<AutoResetEvent>();
//   panel.buttonLabel = {"&Keep", "&Drop", "&Remaining", "&Ztextfix"};
//   layout_panel(panel);
//   int answer = wait_for_button(2, settings, panel, flags);   // 33004 for "K"
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "params/analysis_settings.h"
#include "platform/auto_reset_event.h"

namespace kymo {

// Control identifiers of the panel.
inline constexpr int PANEL_TITLE_ID = 33000;
inline constexpr int PANEL_STATUS_ID = 33001;
inline constexpr int PANEL_BUTTON1_ID = 33004;  // "&Print", "&Keep", "&Ok", ...
inline constexpr int PANEL_BUTTON2_ID = 33005;
inline constexpr int PANEL_BUTTON3_ID = 33006;
inline constexpr int PANEL_BUTTON4_ID = 33007;
inline constexpr int PANEL_CANCEL_ID = 33008;
inline constexpr int PANEL_PROGRESS_ID = 33012;

struct CommandPanel;

// What the window side shows: a copy of the panel's texts and layout, so that
// the user-interface thread never reads fields the analysis thread is writing.
struct PanelView {
  std::string title;
  std::string status;
  bool showTitle = true;
  bool showStatus = false;
  bool showCancel = true;
  bool active = false;
  int buttonCount = 4;
  std::array<std::string, 4> buttonLabel;
  int percent = 0;
  int focusId = PANEL_BUTTON1_ID;
  // The question this layout asks (see CommandPanel::issuedToken).
  std::uint32_t token = 0;
};

// The window side of the panel. Calls come from the analysis thread; a GUI
// implementation forwards them to its own thread.
class PanelFrontEnd {
 public:
  virtual ~PanelFrontEnd() = default;
  virtual void show(bool visible) = 0;
  // Buttons relabelled, placed and shown; the focus on view.focusId.
  virtual void layout(const PanelView& view) = 0;
  // Title, status and progress bar redrawn.
  virtual void progress(const PanelView& view) = 0;
  // Called right before the analysis thread blocks on the panel's event.
  // mode is the wait_for_button mode; panel.issuedToken names this wait. A
  // scripted front end answers here.
  virtual void before_wait(CommandPanel& panel, int mode) {}
};

// The record the analysis thread and the window share.
struct CommandPanel {
  std::int32_t fontSize = 16;
  std::string title = "FancyDialog";
  std::string status = "Line 2";
  std::int32_t showTitle = 1;
  std::int32_t showStatus = 0;
  std::int32_t showCancel = 1;
  std::int32_t x = 15, y = 15;
  std::int32_t width = 220, height = 70;
  float barMargin = 0.1f;
  float barBottom = 0.5f;
  float barHeight = 0.2f;
  std::int32_t buttonWidth = 50;
  std::int32_t buttonHeight = 14;
  std::string fontFace = "MS Sans Serif";
  std::uint32_t barColor = 0x00FF0000;      // 0x00BBGGRR: blue
  std::uint32_t barTextColor = 0x00FFFFFF;  // white
  // The one pending press. One writer on each side: the window sets it, the
  // analysis thread clears it; atomic so that both see whole values.
  std::atomic<std::int32_t> pressed{0};
  // Which question a press answers. Every layout and every wait that blocks
  // issues a new token, and the window stamps each press with the last token
  // it was shown, so the run can tell a press meant for what it asks now
  // from one made on a question it has already had its answer to (a second
  // click, a press while it worked between two questions). pressToken and
  // pressed change together under pressMutex.
  std::atomic<std::uint32_t> issuedToken{0};
  std::uint32_t layoutToken = 0;  // analysis thread: the last layout's token
  std::uint32_t spentToken = 0;   // analysis thread: presses up to it are answered
  std::uint32_t pressToken = 0;
  std::mutex pressMutex;
  std::int32_t active = 0;
  std::shared_ptr<AutoResetEvent> event;  // created per file by the run
  std::array<std::string, 4> buttonLabel{"&OK", "&Swps on", "&Epis on", "&Display"};
  std::int32_t buttonCount = 4;
  std::int32_t percent = 0;
  std::int32_t charHeight = 0;
  std::int32_t focusId = PANEL_BUTTON1_ID;
  PanelFrontEnd* frontEnd = nullptr;  // not owned; null: nothing is shown
};

// Flags of the sweep loop that the panel's answers change.
struct PanelWaitState {
  char pauseEachSweep = 'Y';  // the loop waits after each sweep
  bool eraseRequest = false;  // set by "&Erase" (the third button)
};

// The window side reports a press: store it and wake a waiting run. The
// press was made on the question of `token` (a window passes the token of
// the layout or wait it showed last); kPressedNow, or no token, means on
// whatever the run asks now (scripts answer that way). "&Cancel" counts
// whatever its token.
inline constexpr std::uint32_t kPressedNow = 0xFFFFFFFFu;
void press_button(CommandPanel& panel, int id, std::uint32_t token = kPressedNow);

// Relabel, place and show the buttons (through the front end).
void layout_panel(CommandPanel& panel);
// Redraw the title, status and progress bar (through the front end).
void update_progress(CommandPanel& panel);
void show_panel(CommandPanel& panel, bool visible);
PanelView panel_view(const CommandPanel& panel);

// The analysis thread's way to learn which button was pressed.
//   mode 0: poll, never wait (returns 1 when nothing is pending);
//   mode 1: wait when "Individual Sweep Display" is Y;
//   mode 2 and more: always wait; the answer taken, later presses on the
//   same question are dropped.
// A press made on an earlier layout, or on a question already answered, is
// dropped unless it is Cancel. Returns the identifier acted on, 33008 for
// Cancel.
int wait_for_button(int mode, AnalysisSettings& settings, CommandPanel& panel,
                    PanelWaitState& state);

// Button row geometry, in pixels: panelWidth is the panel's outer width,
// cancelWidth and cancelHeight the size of "&Cancel", y its top.
struct ButtonSlot {
  int id;
  int x, y, width, height;
};
std::vector<ButtonSlot> panel_button_slots(int panelWidth, int cancelWidth, int cancelHeight,
                                           int y, bool active, int buttonCount);

// The progress bar's split point and text ("45 % ").
int progress_split(int percent, int clientWidth);
std::string progress_text(int percent);

}  // namespace kymo
