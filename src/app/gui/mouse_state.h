// Mouse buttons as the interactive cursors see them: written by the window on
// the user-interface thread, polled by the analysis thread. Atomics make the
// polling well defined without a lock.
//
//   if (mouse.leftDown.load()) ...   // analysis thread
#pragma once

#include <atomic>
#include <cstdint>

namespace kymo::gui {

struct MouseState {
  std::atomic<std::int32_t> mouseLeftDown{0};
  std::atomic<std::int32_t> mouseLeftUp{0};
  std::atomic<std::int32_t> mouseRightDown{0};
  std::atomic<std::int32_t> mouseRightUp{0};
  std::atomic<std::int32_t> mouseShift{0};    // 4 when Shift was held at the last left press
  std::atomic<std::int32_t> mouseControl{0};  // 8 when Ctrl was held at the last left press

  void clear() {
    mouseLeftDown = mouseLeftUp = mouseRightDown = mouseRightUp = 0;
    mouseShift = mouseControl = 0;
  }
};

}  // namespace kymo::gui
