#include "display/shared_mouse.h"

#include <chrono>

#include "platform/clock.h"

namespace kymo {

void SharedMouse::button(MouseEvent event, bool shift, bool control) {
  std::lock_guard lock(mutex_);
  pending_.push_back({event, shift, control, position_});
}

void SharedMouse::moved(int x, int y) {
  std::lock_guard lock(mutex_);
  position_ = {x, y};
}

void SharedMouse::clear() {
  std::lock_guard lock(mutex_);
  pending_.clear();
}

MousePoint SharedMouse::read(MouseState& state) {
  std::lock_guard lock(mutex_);
  // One event per poll, as the modes see each press and release on its own,
  // each where it happened: a zoom box starts where the button went down,
  // however far the pointer has moved before the poll.
  if (!pending_.empty()) {
    const Pending p = pending_.front();
    pending_.erase(pending_.begin());
    apply_mouse_event(p.event, p.shift, p.control, state);
    return p.at;
  }
  return position_;
}

void SharedMouse::sleep_ms(int ms) { kymo::sleep_ms(ms); }

}  // namespace kymo
