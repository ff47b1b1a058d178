// Scans over whole traces that drawing runs before a trace reaches a canvas:
// is it in time order, what are its extremes, where does it first reach a
// pixel row, does it stay within a range. Four samples at a time with SSE
// where the target has it, one at a time elsewhere, with the same answers:
// each scan compares and transforms every sample exactly as its comment
// below says, one sample at a time.
//
//   float lo, hi;
//   if (kymo::detail::finite_extremes(ys, n, lo, hi)) ...
#pragma once

namespace kymo::detail {

// True when xs[0..n) never decreases: xs[k] <= xs[k + 1] for every k, so a
// NaN anywhere (compared false) makes it false.
bool never_decreasing(const float* xs, int n);

// The lowest and highest of values[0..n), n >= 1. False when a value is NaN
// or infinite; lowest and highest are then of no use.
bool finite_extremes(const float* values, int n, float& lowest, float& highest);

// The first k in [0, n) with position(k) < below and the first with
// position(k) >= atLeast, where position(k) = values[k] * scale + offset + 0.5f
// in single precision, in that order; -1 where there is none. The scan stops
// once both are found.
struct FirstHits {
  int below = -1;
  int atLeast = -1;
};
FirstHits first_hits(const float* values, int n, float scale, float offset, float below,
                     float atLeast);

// True when lo <= values[k] <= hi for every k in [0, n) (a NaN is not).
bool all_within(const float* values, int n, float lo, float hi);

}  // namespace kymo::detail
