// Zooming back out. A zoom box of the measurement mode changes what the next
// run shows (the analysis becomes D over the box's time span, the band's Y
// limits become the box's, exactly); the view it replaced is kept on a
// stack, so "Zoom out" can go back one box at a time and, after the last,
// to automatic scaling.
//
//   kymo::ZoomHistory history;                       // kept between runs
//   const kymo::ZoomView before = kymo::zoom_view_of(settings);
//   ... the zoom box changes settings ...
//   history.push(before);
//   if (history.zoom_out(settings) != kymo::ZoomStep::none) rerun();
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "params/analysis_settings.h"

namespace kymo {

// The settings a zoom box changes: everything needed to draw the picture it
// was drawn on again.
struct ZoomView {
  char analysisType = 'N';
  char autoScaleMode = 'A';
  char exactMinMax = 'N';
  std::array<float, kMaxChannels> yUpperLimit{};
  std::array<float, kMaxChannels> yLowerLimit{};
  std::array<float, kMaxCursorSets> cursorEndMs{};
  std::array<float, kMaxCursorSets> cursorWidthMs{};
  std::int32_t cursorCount = 0;
  friend bool operator==(const ZoomView&, const ZoomView&) = default;
};

ZoomView zoom_view_of(const AnalysisSettings& settings);

// What a step of "Zoom out" did.
enum class ZoomStep {
  none,       // nothing to go back to: automatic scaling already
  previous,   // the view before the last zoom box, its limits kept exactly
  automatic,  // no zoom left: the limits are scanned again, rounded to ticks
};

class ZoomHistory {
 public:
  // A zoom box replaced `before`.
  void push(const ZoomView& before);
  bool empty() const { return views_.empty(); }
  std::size_t depth() const { return views_.size(); }
  // Whether a step would change anything.
  bool can_zoom_out() const { return !views_.empty() || !automatic_; }
  // One step back: the last view replaced is restored into `settings`, its
  // Y limits kept as they were drawn ("Keep Same"); with none left, the run
  // scales automatically again and the axes are rounded to their ticks.
  ZoomStep zoom_out(AnalysisSettings& settings);

 private:
  std::vector<ZoomView> views_;
  bool automatic_ = false;  // the last step went to automatic scaling
};

}  // namespace kymo
