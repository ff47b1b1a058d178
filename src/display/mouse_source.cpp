// Polling the mouse and the scripted mouse of tests and scripts.
//
//   kymo::poll_mouse(state, source, dev);
#include "display/mouse_source.h"

#include "display/command_panel.h"

namespace kymo {

// Shift and control are stored by a left press only. A release or a right-button event leaves them
// alone, so a mode can still read them after the button is up.
void apply_mouse_event(MouseEvent event, bool shift, bool control, MouseState& s) {
  switch (event) {
    case MouseEvent::leftDown:
      s.mouseLeftDown = 1;
      s.mouseLeftUp = 0;
      s.mouseShift = shift ? 1 : 0;
      s.mouseControl = control ? 1 : 0;
      break;
    case MouseEvent::leftUp:
      s.mouseLeftDown = 0;
      s.mouseLeftUp = 1;
      break;
    case MouseEvent::rightDown:
      s.mouseRightDown = 1;
      s.mouseRightUp = 0;
      break;
    case MouseEvent::rightUp:
      s.mouseRightDown = 0;
      s.mouseRightUp = 1;
      break;
    case MouseEvent::none:
      break;
  }
}

void poll_mouse(MouseState& state, MouseSource& source, const PlotDevice& device) {
  source.sleep_ms(kMousePollMs);
  const MousePoint p = source.read(state);
  // read has already written the button fields, so a click outside the window still counts.
  // Position and deltas keep their last values.
  if (p.x < 0 || p.y < 0 || p.x >= device.pixelWidth || p.y >= device.pixelHeight) {
    state.mouseMoved = 0;
    return;
  }
  // Without this the first poll would report a jump from 0,0 to the cursor.
  if (!state.positionSeen) {
    state.positionSeen = true;
    state.mouseX = p.x;
    state.mouseY = p.y;
  }
  if (p.x != state.mouseX || p.y != state.mouseY) {
    state.mouseDx = p.x - state.mouseX;
    state.mouseDy = p.y - state.mouseY;
    state.mouseMoved = 1;
  } else {
    state.mouseMoved = 0;
  }
  state.mouseX = p.x;
  state.mouseY = p.y;
}

MousePoint ScriptedMouse::read(MouseState& state) {
  ++polls_;
  // The cursor stays at the last step's position, so the closing click causes no movement of its
  // own.
  if (next_ >= steps_.size()) {
    // Out of steps: a control-click ends whatever mode is running.
    apply_mouse_event(MouseEvent::leftDown, false, true, state);
    return last_;
  }
  const MouseStep& s = steps_[next_++];
  apply_mouse_event(s.event, s.shift, s.control, state);
  // The panel button is pressed after the mouse event is in the state. 0 means no button.
  if (s.panelButton != 0 && panel_ != nullptr) press_button(*panel_, s.panelButton);
  last_ = {s.x, s.y};
  return last_;
}

}  // namespace kymo
