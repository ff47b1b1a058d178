// When the main window repaints while a run draws into its picture: at most
// once per screen frame (more would never be seen, and each repaint holds the
// picture that the run draws into), and never later than one frame after the
// picture changed, so the traces build up smoothly. A frame is the screen's
// refresh interval, kept between 4 and 50 ms.
//
//   RepaintPacer pacer(RepaintPacer::frame_for(screen->refreshRate()));
//   on a change at t:  int wait = pacer.wait_after_change(t);   // 0: repaint now
//   on a repaint at t: pacer.painted(t);
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kymo::gui {

class RepaintPacer {
 public:
  static constexpr int kLongestFrameMs = 50;
  static constexpr int kShortestFrameMs = 4;

  static int frame_for(double refreshHz) {
    if (!(refreshHz > 0.0) || !std::isfinite(refreshHz)) return 16;
    const double ms = std::ceil(1000.0 / refreshHz);
    return static_cast<int>(std::clamp(ms, double(kShortestFrameMs), double(kLongestFrameMs)));
  }

  explicit RepaintPacer(int frameMs) : frameMs_(std::clamp(frameMs, kShortestFrameMs, kLongestFrameMs)) {}

  // The picture changed at `nowMs`: milliseconds to wait before repainting.
  int wait_after_change(std::int64_t nowMs) const {
    if (!painted_) return 0;
    const std::int64_t since = nowMs - lastPaintMs_;
    if (since < 0 || since >= frameMs_) return 0;
    return static_cast<int>(frameMs_ - since);
  }
  void painted(std::int64_t nowMs) {
    painted_ = true;
    lastPaintMs_ = nowMs;
  }
  int frame_ms() const { return frameMs_; }

 private:
  int frameMs_;
  bool painted_ = false;
  std::int64_t lastPaintMs_ = 0;
};

}  // namespace kymo::gui
