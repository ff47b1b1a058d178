// The scans of sample_scan.h. The SSE versions read four floats at a time
// (unaligned) and keep to the same single-precision operations as the plain
// loops, so both give the same answers:
//   _mm_min_ps(lo, x) is lo < x ? lo : x and _mm_max_ps(hi, x) is
//   hi > x ? hi : x, the same extreme of finite values (a zero may keep
//   another sign, which no row depends on),
//   _mm_cmplt_ps / _mm_cmpge_ps / _mm_cmple_ps are <, >=, <= (false for NaN),
//   x * scale + offset + 0.5f is three rounded operations, as in C++.
// Minima, maxima and "all" tests do not care how often a sample is looked at,
// so the last block of a scan may overlap the one before it instead of
// leaving a tail to a scalar loop.
#include "plot/sample_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>

// KYMO_PORTABLE_SCANS asks for the plain loops on any target; the tests build
// them that way too, to hold both versions to the same answers.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(KYMO_PORTABLE_SCANS)
#define KYMO_SAMPLE_SCAN_SSE 1
#include <emmintrin.h>
#endif

namespace kymo::detail {

namespace {

// One sample at a time: the plain version, and the SSE version's answer for
// fewer than four samples.
bool finite_extremes_plain(const float* values, int n, float& lowest, float& highest) {
  lowest = INFINITY;
  highest = -INFINITY;
  bool finite = true;
  for (int k = 0; k < n; ++k) {
    const float v = values[k];
    lowest = v < lowest ? v : lowest;
    highest = v > highest ? v : highest;
    finite = finite && std::isfinite(v);
  }
  return finite;
}

}  // namespace

#if KYMO_SAMPLE_SCAN_SSE

namespace {

inline __m128 at(const float* p) {
  return _mm_loadu_ps(p);
}
inline int lanes(__m128 mask) {
  return _mm_movemask_ps(mask);
}

float lowest_lane(__m128 v) {
  v = _mm_min_ps(v, _mm_movehl_ps(v, v));
  v = _mm_min_ss(v, _mm_shuffle_ps(v, v, 1));
  return _mm_cvtss_f32(v);
}

float highest_lane(__m128 v) {
  v = _mm_max_ps(v, _mm_movehl_ps(v, v));
  v = _mm_max_ss(v, _mm_shuffle_ps(v, v, 1));
  return _mm_cvtss_f32(v);
}

// The lowest and highest of values[0..n), n >= 4, in running extremes of
// four pairs of registers (one pair below sixteen samples); true when a value
// is NaN. The extremes are of use only without a NaN: _mm_min_ps(lo, a) is a
// where either is NaN, so a lane may take one in.
bool extremes_or_nan(const float* values, int n, float& lowest, float& highest) {
  __m128 nan;
  if (n < 16) {
    __m128 lo = at(values), hi = lo;
    nan = _mm_cmpunord_ps(lo, lo);
    for (int k = 4; k < n; k += 4) {
      const __m128 a = at(values + (k + 4 <= n ? k : n - 4));
      lo = _mm_min_ps(lo, a);
      hi = _mm_max_ps(hi, a);
      nan = _mm_or_ps(nan, _mm_cmpunord_ps(a, a));
    }
    lowest = lowest_lane(lo);
    highest = highest_lane(hi);
    return lanes(nan) != 0;
  }
  __m128 a = at(values), b = at(values + 4), c = at(values + 8), d = at(values + 12);
  __m128 lo0 = a, lo1 = b, lo2 = c, lo3 = d;
  __m128 hi0 = a, hi1 = b, hi2 = c, hi3 = d;
  nan = _mm_or_ps(_mm_cmpunord_ps(a, b), _mm_cmpunord_ps(c, d));
  for (int k = 16; k < n; k += 16) {
    const float* p = values + (k + 16 <= n ? k : n - 16);
    a = at(p), b = at(p + 4), c = at(p + 8), d = at(p + 12);
    lo0 = _mm_min_ps(lo0, a);
    lo1 = _mm_min_ps(lo1, b);
    lo2 = _mm_min_ps(lo2, c);
    lo3 = _mm_min_ps(lo3, d);
    hi0 = _mm_max_ps(hi0, a);
    hi1 = _mm_max_ps(hi1, b);
    hi2 = _mm_max_ps(hi2, c);
    hi3 = _mm_max_ps(hi3, d);
    nan = _mm_or_ps(nan, _mm_or_ps(_mm_cmpunord_ps(a, b), _mm_cmpunord_ps(c, d)));
  }
  lowest = lowest_lane(_mm_min_ps(_mm_min_ps(lo0, lo1), _mm_min_ps(lo2, lo3)));
  highest = highest_lane(_mm_max_ps(_mm_max_ps(hi0, hi1), _mm_max_ps(hi2, hi3)));
  return lanes(nan) != 0;
}

}  // namespace

bool never_decreasing(const float* xs, int n) {
  // xs[k] <= xs[k + 1] for eight k at a time, from two pairs of loads that
  // are one sample apart.
  int k = 0;
  __m128 sorted = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (; k + 8 < n; k += 8) {
    const __m128 a = _mm_cmple_ps(at(xs + k), at(xs + k + 1));
    const __m128 b = _mm_cmple_ps(at(xs + k + 4), at(xs + k + 5));
    sorted = _mm_and_ps(sorted, _mm_and_ps(a, b));
  }
  if (lanes(sorted) != 0xF) return false;
  for (; k + 1 < n; ++k)
    if (!(xs[k] <= xs[k + 1])) return false;
  return true;
}

bool finite_extremes(const float* values, int n, float& lowest, float& highest) {
  if (n < 4) return finite_extremes_plain(values, n, lowest, highest);
  return !extremes_or_nan(values, n, lowest, highest) && std::isfinite(lowest) &&
         std::isfinite(highest);
}

FirstHits first_hits(const float* values, int n, float scale, float offset, float below,
                     float atLeast) {
  FirstHits hits;
  if (n < 8) {
    for (int k = 0; k < n && (hits.below < 0 || hits.atLeast < 0); ++k) {
      const float p = values[k] * scale + offset + 0.5f;
      if (hits.below < 0 && p < below) hits.below = k;
      if (hits.atLeast < 0 && p >= atLeast) hits.atLeast = k;
    }
    return hits;
  }
  const __m128 s = _mm_set1_ps(scale), o = _mm_set1_ps(offset), half = _mm_set1_ps(0.5f);
  const __m128 b = _mm_set1_ps(below), a = _mm_set1_ps(atLeast);
  auto position = [&](const float* p) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(at(p), s), o), half);
  };
  // Four lanes of comparison masks to four bits of a 16-bit lane mask each
  // (the lanes are all ones or all zeros, which packing keeps).
  auto packed = [](__m128 m0, __m128 m1) {
    return _mm_packs_epi32(_mm_castps_si128(m0), _mm_castps_si128(m1));
  };
  // No branch on what a block holds, which is as good as random: each block
  // offers its first hit of each kind (or a number beyond kNone) and the
  // lowest offer stands; the scan ends at the block where both are known.
  // The last block may overlap the one before: samples looked at again offer
  // what they offered before.
  constexpr int kNone = 1 << 30;
  int firstBelow = kNone, firstAtLeast = kNone;
  auto offer = [&](int from, unsigned mb, unsigned ma, unsigned none) {
    firstBelow = std::min(firstBelow, from + std::countr_zero(mb | none) + (int(mb == 0) << 30));
    firstAtLeast =
        std::min(firstAtLeast, from + std::countr_zero(ma | none) + (int(ma == 0) << 30));
    return std::max(firstBelow, firstAtLeast) < kNone;
  };
  auto result = [&] {
    hits.below = firstBelow < kNone ? firstBelow : -1;
    hits.atLeast = firstAtLeast < kNone ? firstAtLeast : -1;
    return hits;
  };
  auto eight = [&](int from) {
    const __m128 p = position(values + from), q = position(values + from + 4);
    const unsigned m = unsigned(
        _mm_movemask_epi8(_mm_packs_epi16(packed(_mm_cmplt_ps(p, b), _mm_cmplt_ps(q, b)),
                                          packed(_mm_cmpge_ps(p, a), _mm_cmpge_ps(q, a)))));
    return offer(from, m & 0xFFu, m >> 8, 0x100u);
  };
  // Sixteen samples at a time; eight (twice, overlapping) below sixteen.
  if (n < 16) {
    if (!eight(0)) eight(n - 8);
    return result();
  }
  for (int k = 0;; k += 16) {
    const int from = k + 16 <= n ? k : n - 16;
    const __m128 p0 = position(values + from), p1 = position(values + from + 4);
    const __m128 p2 = position(values + from + 8), p3 = position(values + from + 12);
    const unsigned mb = unsigned(
        _mm_movemask_epi8(_mm_packs_epi16(packed(_mm_cmplt_ps(p0, b), _mm_cmplt_ps(p1, b)),
                                          packed(_mm_cmplt_ps(p2, b), _mm_cmplt_ps(p3, b)))));
    const unsigned ma = unsigned(
        _mm_movemask_epi8(_mm_packs_epi16(packed(_mm_cmpge_ps(p0, a), _mm_cmpge_ps(p1, a)),
                                          packed(_mm_cmpge_ps(p2, a), _mm_cmpge_ps(p3, a)))));
    if (offer(from, mb, ma, 0x10000u) || k + 16 >= n) return result();
  }
}

bool all_within(const float* values, int n, float lo, float hi) {
  if (n < 4) {
    for (int k = 0; k < n; ++k)
      if (!(values[k] >= lo && values[k] <= hi)) return false;
    return true;
  }
  // Every value is within exactly when none is NaN and the extremes are.
  float lowest = 0.0f, highest = 0.0f;
  return !extremes_or_nan(values, n, lowest, highest) && lowest >= lo && highest <= hi;
}

#else  // the plain loops

bool never_decreasing(const float* xs, int n) {
  bool sorted = true;
  for (int k = 0; k + 1 < n; ++k) sorted &= xs[k] <= xs[k + 1];
  return sorted;
}

bool finite_extremes(const float* values, int n, float& lowest, float& highest) {
  return finite_extremes_plain(values, n, lowest, highest);
}

FirstHits first_hits(const float* values, int n, float scale, float offset, float below,
                     float atLeast) {
  FirstHits hits;
  for (int k = 0; k < n && (hits.below < 0 || hits.atLeast < 0); ++k) {
    const float p = values[k] * scale + offset + 0.5f;
    if (hits.below < 0 && p < below) hits.below = k;
    if (hits.atLeast < 0 && p >= atLeast) hits.atLeast = k;
  }
  return hits;
}

bool all_within(const float* values, int n, float lo, float hi) {
  for (int k = 0; k < n; ++k)
    if (!(values[k] >= lo && values[k] <= hi)) return false;
  return true;
}

#endif

}  // namespace kymo::detail
