// The one mouse record of the program, as the interactive modes see it: the button fields the plot
// window sets, the position fields the polling sets, and the source that
// supplies both (the GUI's window, or a script in tests and in kymo).
//
//   kymo::ScriptedMouse mouse({{100, 80}, {120, 80, kymo::MouseEvent::leftDown}});
//   kymo::MouseState st;
//   kymo::poll_mouse(st, mouse, dev);   // waits 20 ms through the source
//   if (st.mouseMoved) follow(st.mouseX, st.mouseY);
//
// The modes poll every 20 ms. The wait is the source's own, so a scripted
// source runs a whole session at once.
#pragma once

#include <cstdint>
#include <vector>

#include "plot/plot_device.h"

namespace kymo {

struct CommandPanel;

inline constexpr int kMousePollMs = 20;

struct MouseState {
  std::int32_t mouseLeftDown = 0;
  std::int32_t mouseLeftUp = 0;
  std::int32_t mouseRightDown = 0;
  std::int32_t mouseRightUp = 0;
  std::int32_t mouseShift = 0;    // shift held at the last left press
  std::int32_t mouseControl = 0;  // control held at the last left press
  std::int32_t mouseX = 0, mouseY = 0;  // client pixels of the plot window
  std::int32_t mouseMoved = 0;
  std::int32_t mouseDx = 0, mouseDy = 0;
  bool positionSeen = false;  // the first position is taken as the previous one
};

struct MousePoint {
  int x = 0;
  int y = 0;
};

class MouseSource {
 public:
  virtual ~MouseSource() = default;
  // The cursor in client pixels of the plot window (it may lie outside).
  // Button presses and releases since the last call are first written into
  // the button fields of `state`, as the window's message handler does.
  virtual MousePoint read(MouseState& state) = 0;
  // The pause between two polls.
  virtual void sleep_ms(int ms) = 0;
};

// One poll: sleep, read, and update the position fields. A position outside
// [0, pixelWidth) x [0, pixelHeight) only clears mouseMoved.
void poll_mouse(MouseState& state, MouseSource& source, const PlotDevice& device);

enum class MouseEvent { none, leftDown, leftUp, rightDown, rightUp };

// One scripted poll: where the cursor is, what happened to the buttons, and
// optionally a panel button pressed at that moment.
struct MouseStep {
  int x = 0;
  int y = 0;
  MouseEvent event = MouseEvent::none;
  bool shift = false;
  bool control = false;
  int panelButton = 0;  // e.g. PANEL_BUTTON1_ID; 0 none
};

// Plays its steps one per poll and never sleeps. After the last step it ends
// any mode with a control-click, so a script that forgets to finish cannot
// leave a test hanging.
class ScriptedMouse : public MouseSource {
 public:
  explicit ScriptedMouse(std::vector<MouseStep> steps, CommandPanel* panel = nullptr)
      : steps_(std::move(steps)), panel_(panel) {}
  MousePoint read(MouseState& state) override;
  void sleep_ms(int ms) override { sleptMs_ += ms; }
  int polls() const { return polls_; }
  long long slept_ms() const { return sleptMs_; }
  bool finished() const { return next_ >= steps_.size(); }

 private:
  std::vector<MouseStep> steps_;
  CommandPanel* panel_ = nullptr;
  std::size_t next_ = 0;
  int polls_ = 0;
  long long sleptMs_ = 0;
  MousePoint last_;
};

// Writes a button event into the state the way the plot window does.
void apply_mouse_event(MouseEvent event, bool shift, bool control, MouseState& state);

}  // namespace kymo
