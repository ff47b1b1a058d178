// Zooming back out; see zoom_history.h.
#include "display/zoom_history.h"

namespace kymo {

ZoomView zoom_view_of(const AnalysisSettings& s) {
  ZoomView v;
  v.analysisType = s.analysisType;
  v.autoScaleMode = s.autoScaleMode;
  v.exactMinMax = s.exactMinMax;
  v.yUpperLimit = s.yUpperLimit;
  v.yLowerLimit = s.yLowerLimit;
  v.cursorEndMs = s.cursorEndMs;
  v.cursorWidthMs = s.cursorWidthMs;
  v.cursorCount = s.cursorCount;
  return v;
}

void ZoomHistory::push(const ZoomView& before) {
  views_.push_back(before);
  automatic_ = false;
}

ZoomStep ZoomHistory::zoom_out(AnalysisSettings& s) {
  if (!views_.empty()) {
    const ZoomView v = views_.back();
    views_.pop_back();
    s.analysisType = v.analysisType;
    s.exactMinMax = v.exactMinMax;
    s.yUpperLimit = v.yUpperLimit;
    s.yLowerLimit = v.yLowerLimit;
    s.cursorEndMs = v.cursorEndMs;
    s.cursorWidthMs = v.cursorWidthMs;
    s.cursorCount = v.cursorCount;
    // The limits that picture was drawn with, not a new scan: going back
    // shows the same picture again.
    s.autoScaleMode = 'K';
    return ZoomStep::previous;
  }
  if (automatic_) return ZoomStep::none;
  automatic_ = true;
  s.autoScaleMode = 'A';
  s.exactMinMax = 'N';
  return ZoomStep::automatic;
}

}  // namespace kymo
