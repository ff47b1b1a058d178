// Which window a measurement cursor set stands for, in each analysis: the one
// rule the measurements, the set-cursors mode, the pictures' bands and every
// text that names a window follow, so that they cannot disagree.
//
//   kymo::WindowMs w = kymo::measured_window('H', {25.0f, 10.0f});  // 20 .. 30 ms
//   kymo::CursorSet c = kymo::set_for_window('H', 20.0f, 30.0f);    // {25, 10}
#pragma once

#include <algorithm>
#include <cmath>

namespace kymo {

// One measurement cursor set: an end point and a width in ms. A negative end
// asks M for the window's minimum, a negative width for its maximum.
struct CursorSet {
  float endMs = 0.0f;
  float widthMs = 0.0f;
};

struct WindowMs {
  float startMs = 0.0f;
  float stopMs = 0.0f;
};

// True for the analyses whose windows are centred on their end points: H and
// I (the half-width and the charge, with I's window means).
inline bool centred_windows(char analysisType) { return analysisType == 'H' || analysisType == 'I'; }

// The window of `set` that analysis `analysisType` measures. H and I read a
// set as the window centred on |end|: |end| - |width|/2 .. |end| + |width|/2;
// every other analysis (M, R, G) as the window that ends at |end|:
// |end| - |width| .. |end|.
inline WindowMs measured_window(char analysisType, const CursorSet& set) {
  const float end = std::fabs(set.endMs), width = std::fabs(set.widthMs);
  if (centred_windows(analysisType)) return {end - width / 2.0f, end + width / 2.0f};
  return {end - width, end};
}

// The set that makes analysis `analysisType` measure startMs .. stopMs (the
// inverse of measured_window), end and width not negative: the set-cursors
// mode stores a window dragged with the mouse through it.
inline CursorSet set_for_window(char analysisType, float startMs, float stopMs) {
  const float a = std::min(startMs, stopMs), b = std::max(startMs, stopMs);
  if (centred_windows(analysisType)) return {(a + b) / 2.0f, b - a};
  return {b, b - a};
}

}  // namespace kymo
