#include "display/command_panel.h"

#include <cmath>
#include <cstdio>

namespace kymo {

namespace {

// Clears `pressed` only when it still holds `id`: a Cancel that arrives from
// the window in the meantime must not be lost.
void clear_pressed(CommandPanel& panel, int id) {
  std::int32_t expected = id;
  panel.pressed.compare_exchange_strong(expected, 0);
}

// The pending press when it answers what the run asks now; a press made on
// an earlier layout or on an answered question is dropped here. Cancel
// always stands.
int fresh_press(CommandPanel& panel) {
  std::lock_guard lock(panel.pressMutex);
  const int p = panel.pressed.load();
  if (p == 0 || p == PANEL_CANCEL_ID) return p;
  if (panel.pressToken < panel.layoutToken || panel.pressToken <= panel.spentToken) {
    panel.pressed.store(0);
    return 0;
  }
  return p;
}

bool is_sweep_display_switch(const std::string& label) {
  return label == "&Swps on" || label == "&Swps off";
}

}  // namespace

void press_button(CommandPanel& panel, int id, std::uint32_t token) {
  {
    std::lock_guard lock(panel.pressMutex);
    panel.pressToken = token;
    panel.pressed.store(id);
  }
  if (panel.event) panel.event->set();
}

PanelView panel_view(const CommandPanel& panel) {
  PanelView view;
  view.title = panel.title;
  view.status = panel.status;
  view.showTitle = panel.showTitle != 0;
  view.showStatus = panel.showStatus != 0;
  view.showCancel = panel.showCancel != 0;
  view.active = panel.active != 0;
  view.buttonCount = panel.buttonCount;
  view.buttonLabel = panel.buttonLabel;
  view.percent = panel.percent;
  view.focusId = panel.focusId;
  view.token = panel.issuedToken.load();
  return view;
}

void layout_panel(CommandPanel& panel) {
  panel.focusId = PANEL_BUTTON1_ID;
  panel.layoutToken = ++panel.issuedToken;
  if (panel.frontEnd) panel.frontEnd->layout(panel_view(panel));
}

void update_progress(CommandPanel& panel) {
  if (panel.frontEnd) panel.frontEnd->progress(panel_view(panel));
}

void show_panel(CommandPanel& panel, bool visible) {
  if (panel.frontEnd) panel.frontEnd->show(visible);
}

int wait_for_button(int mode, AnalysisSettings& settings, CommandPanel& panel,
                    PanelWaitState& state) {
  int r = fresh_press(panel);
  if (r == PANEL_CANCEL_ID) {
    clear_pressed(panel, PANEL_CANCEL_ID);
    return PANEL_CANCEL_ID;
  }
  // A fourth-button press already pending when a wait starts switches the
  // pause-each-sweep flag; it reaches the caller only when it turned pausing
  // off (the set-cursors mode polls for "Mi&n" this way).
  if (r == PANEL_BUTTON4_ID) {
    clear_pressed(panel, PANEL_BUTTON4_ID);
    state.pauseEachSweep = state.pauseEachSweep == 'Y' ? 'N' : 'Y';
    if (state.pauseEachSweep == 'Y') r = 0;
  }
  if (state.pauseEachSweep != 'Y') return r;

  bool wait = false;
  if (mode == 0) {
    r = 1;
  } else if (mode == 1) {
    wait = settings.showIndividualSweeps == 'Y';
  } else {
    wait = true;
  }
  // Without an event nobody could ever wake us: look once instead.
  if (!panel.event) wait = false;

  for (;;) {
    if (wait) {
      ++panel.issuedToken;
      if (panel.frontEnd) panel.frontEnd->before_wait(panel, mode);
      panel.event->wait();
    }
    const int p = fresh_press(panel);
    // A question takes one answer: whatever was pressed on it, or on the
    // layout its answer brings, until now is spent.
    auto answered = [&](int id) {
      if (mode >= 2) panel.spentToken = panel.issuedToken.load();
      return id;
    };
    switch (p) {
      case PANEL_BUTTON1_ID:
        clear_pressed(panel, p);
        return answered(PANEL_BUTTON1_ID);
      case PANEL_CANCEL_ID:
        // Left pending: the caller sees the Cancel at its next look.
        return r;
      case PANEL_BUTTON2_ID:
        if (is_sweep_display_switch(panel.buttonLabel[1])) {
          settings.showIndividualSweeps = settings.showIndividualSweeps == 'Y' ? 'N' : 'Y';
          panel.buttonLabel[1] = settings.showIndividualSweeps == 'Y' ? "&Swps off" : "&Swps on";
        }
        clear_pressed(panel, p);
        layout_panel(panel);  // relabels and moves the focus to the first button
        return answered(PANEL_BUTTON2_ID);
      case PANEL_BUTTON3_ID:
        state.eraseRequest = true;
        clear_pressed(panel, p);
        return answered(PANEL_BUTTON3_ID);
      case PANEL_BUTTON4_ID:
        clear_pressed(panel, p);
        return answered(PANEL_BUTTON4_ID);
      default:
        if (!wait) return r;
        break;  // a stale signal: wait again
    }
  }
}

std::vector<ButtonSlot> panel_button_slots(int panelWidth, int cancelWidth, int cancelHeight,
                                           int y, bool active, int buttonCount) {
  if (buttonCount < 1) buttonCount = 1;
  if (buttonCount > 4) buttonCount = 4;
  const int n = 1 + (active ? buttonCount : 0);
  int w = cancelWidth;
  if (0.8 * panelWidth < static_cast<double>(n) * w) {
    w = static_cast<int>((panelWidth / n) * 0.8);
  }
  const int gap = (panelWidth - n * w) / (n + 1);
  std::vector<ButtonSlot> slots;
  for (int k = 1; k <= n; ++k) {
    const int id = k < n ? PANEL_BUTTON1_ID + k - 1 : PANEL_CANCEL_ID;
    slots.push_back({id, gap + (k - 1) * (w + gap), y, w, cancelHeight});
  }
  return slots;
}

int progress_split(int percent, int clientWidth) {
  return static_cast<int>(std::lround(static_cast<double>(percent) * clientWidth / 100.0));
}

std::string progress_text(int percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%d %% ", percent);
  return text;
}

}  // namespace kymo
