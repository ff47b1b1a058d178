// Front ends of the command panel that have no window.
//
// ScriptedPanel answers every wait from a list, as `kymo run --answers` does:
// tokens name a button by its mnemonic letter ("K" for "&Keep") or by its
// label ("append" for "&AppendAve", "print", "copy"), and "cancel" (or a "S"
// that names no button: stop picking) presses Cancel. Waits of the sweep loop
// (mode 1) are answered with the first button at once and take no token. When
// the list is used up every further wait is cancelled.
//
// NullPanel shows nothing and cancels any wait, so a run never blocks.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "display/command_panel.h"

namespace kymo {

class ScriptedPanel : public PanelFrontEnd {
 public:
  explicit ScriptedPanel(std::vector<std::string> answers = {});

  void show(bool visible) override {}
  void layout(const PanelView& view) override {}
  void progress(const PanelView& view) override { lastView_ = view; }
  void before_wait(CommandPanel& panel, int mode) override;

  // "&Keep" for K, "Cancel" for a cancel: what each answered wait pressed.
  const std::vector<std::string>& transcript() const { return transcript_; }
  const PanelView& last_view() const { return lastView_; }

 private:
  std::deque<std::string> answers_;
  std::vector<std::string> transcript_;
  PanelView lastView_;
};

class NullPanel : public PanelFrontEnd {
 public:
  void show(bool visible) override {}
  void layout(const PanelView& view) override {}
  void progress(const PanelView& view) override {}
  void before_wait(CommandPanel& panel, int mode) override { press_button(panel, PANEL_CANCEL_ID); }
};

// The button an answer token names on the panel as it is labelled now;
// PANEL_CANCEL_ID for "cancel" and for a "S" that names no button, 0 for none.
int answer_button(const CommandPanel& panel, const std::string& token);

// Whether a token can ever be an answer ("K", "D", "R", "Z", "S", "append",
// "print", "copy", "cancel", "ok", or any single letter).
bool is_answer_token(const std::string& token);

}  // namespace kymo
