// The mouse of a window on another thread, as a MouseSource: the window's
// thread reports presses, releases and positions; the analysis thread polls.
// Events are kept in order and handed over one per poll, so a click shorter
// than one poll is never lost.
//
//   kymo::SharedMouse mouse;                                   // shared by both threads
//   mouse.button(kymo::MouseEvent::leftDown, shift, control);  // window thread
//   mouse.moved(x, y);                                         // window thread
//   kymo::poll_mouse(state, mouse, device);                    // analysis thread
#pragma once

#include <mutex>
#include <vector>

#include "display/mouse_source.h"

namespace kymo {

class SharedMouse : public MouseSource {
 public:
  // Any thread.
  void button(MouseEvent event, bool shift, bool control);
  void moved(int x, int y);
  // Forgets pending presses (a new mode starts from a quiet mouse).
  void clear();

  // The polling side: the oldest pending event written into `state`.
  MousePoint read(MouseState& state) override;
  void sleep_ms(int ms) override;

 private:
  struct Pending {
    MouseEvent event;
    bool shift;
    bool control;
    MousePoint at;  // the pointer when it happened
  };
  std::mutex mutex_;
  std::vector<Pending> pending_;
  MousePoint position_{-1, -1};
};

}  // namespace kymo
