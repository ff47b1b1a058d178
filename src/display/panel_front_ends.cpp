/*
 * Answers the waits of the command panel without a user. Each wait outside mode 1 takes one token
 * from the queue, turns it into a button id by the labels shown at that moment, notes the label in
 * the transcript and presses the button.
 */
#include "display/panel_front_ends.h"

#include <algorithm>
#include <cctype>

namespace kymo {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "&AppendAve" -> "appendave"; its mnemonic is 'a'.
std::string plain_label(const std::string& label) {
  std::string out;
  for (char c : label)
    if (c != '&') out += c;
  return lower(out);
}

char mnemonic(const std::string& label) {
  const auto amp = label.find('&');
  if (amp == std::string::npos || amp + 1 >= label.size()) return 0;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(label[amp + 1])));
}

}  // namespace

ScriptedPanel::ScriptedPanel(std::vector<std::string> answers)
    : answers_(answers.begin(), answers.end()) {}

void ScriptedPanel::before_wait(CommandPanel& panel, int mode) {
  // These waits leave no entry in the transcript either.
  if (mode == 1) {
    press_button(panel, PANEL_BUTTON1_ID);
    return;
  }
  int id = PANEL_CANCEL_ID;
  if (!answers_.empty()) {
    id = answer_button(panel, answers_.front());
    answers_.pop_front();
    // A token that matches no button is used up and cancels.
    if (id == 0) id = PANEL_CANCEL_ID;
  }
  transcript_.push_back(id == PANEL_CANCEL_ID ? std::string("Cancel")
                                              : panel.buttonLabel[id - PANEL_BUTTON1_ID]);
  press_button(panel, id);
}

int answer_button(const CommandPanel& panel, const std::string& token) {
  const std::string t = lower(token);
  if (t.empty()) return 0;
  if (t == "cancel") return PANEL_CANCEL_ID;
  const int count = panel.active ? std::clamp<int>(panel.buttonCount, 0, 4) : 0;
  for (int k = 0; k < count; ++k) {
    const std::string& label = panel.buttonLabel[k];
    // One letter must equal the mnemonic, while a longer token may be the start of the label:
    // "app" matches "&AppendAve".
    const bool match = t.size() == 1 ? mnemonic(label) == t[0]
                                     : plain_label(label).rfind(t, 0) == 0;
    if (match) return PANEL_BUTTON1_ID + k;
  }
  // Tested after the loop, so that a button with mnemonic S wins over cancelling.
  return t == "s" ? PANEL_CANCEL_ID : 0;
}

bool is_answer_token(const std::string& token) {
  // Whether a button has this letter is settled only at the wait.
  if (token.size() == 1) return std::isalpha(static_cast<unsigned char>(token[0])) != 0;
  const std::string t = lower(token);
  for (const char* word : {"append", "print", "copy", "cancel", "ok", "setcursors", "measzm"})
    if (t == word) return true;
  return false;
}

}  // namespace kymo
