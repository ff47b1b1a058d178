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
// leaving a tail to a scalar loop. The extremes, which every sweep of a run
// is scanned for, also run on eight or sixteen floats at a time where the
// processor has AVX2 or AVX-512.
#include "plot/sample_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>

// KYMO_PORTABLE_SCANS asks for the plain loops on any target; the tests build
// them that way too, to hold both versions to the same answers.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(KYMO_PORTABLE_SCANS)
#define KYMO_SAMPLE_SCAN_SSE 1
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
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
bool extremes_or_nan_sse(const float* values, int n, float& lowest, float& highest) {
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

#if defined(__GNUC__) && defined(__x86_64__)
// The same scan on eight or sixteen floats at a time, for processors with
// AVX2 or AVX-512: their min and max are _mm_min_ps and _mm_max_ps lane by
// lane, and an unordered compare of a value with itself finds NaN. n >= 4
// vectors. The lanes left at the end are combined as the SSE scan combines
// its four.
#define KYMO_EXTREMES_OR_NAN(Vec, kLanes, load, store, min, max, unordered, none, either)   \
  Vec a = load(values), b = load(values + kLanes), c = load(values + 2 * kLanes),           \
      d = load(values + 3 * kLanes);                                                        \
  Vec lo0 = a, lo1 = b, lo2 = c, lo3 = d, hi0 = a, hi1 = b, hi2 = c, hi3 = d;               \
  auto nan = either(either(unordered(a), unordered(b)), either(unordered(c), unordered(d))); \
  for (int k = 4 * kLanes; k < n; k += 4 * kLanes) {                                        \
    const float* p = values + (k + 4 * kLanes <= n ? k : n - 4 * kLanes);                   \
    a = load(p), b = load(p + kLanes), c = load(p + 2 * kLanes), d = load(p + 3 * kLanes);  \
    lo0 = min(lo0, a), lo1 = min(lo1, b), lo2 = min(lo2, c), lo3 = min(lo3, d);             \
    hi0 = max(hi0, a), hi1 = max(hi1, b), hi2 = max(hi2, c), hi3 = max(hi3, d);             \
    nan = either(nan, either(either(unordered(a), unordered(b)),                            \
                             either(unordered(c), unordered(d))));                          \
  }                                                                                         \
  alignas(64) float los[kLanes], his[kLanes];                                               \
  store(los, min(min(lo0, lo1), min(lo2, lo3)));                                            \
  store(his, max(max(hi0, hi1), max(hi2, hi3)));                                            \
  __m128 lo = _mm_load_ps(los), hi = _mm_load_ps(his);                                      \
  for (int i = 4; i < kLanes; i += 4) {                                                     \
    lo = _mm_min_ps(lo, _mm_load_ps(los + i));                                              \
    hi = _mm_max_ps(hi, _mm_load_ps(his + i));                                              \
  }                                                                                         \
  lowest = lowest_lane(lo);                                                                 \
  highest = highest_lane(hi);                                                               \
  return !none(nan);

// GCC 12's _mm512_min_ps and _mm512_max_ps start from an undefined vector,
// which it then warns of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define KYMO_UNORDERED_512(v) _mm512_cmp_ps_mask(v, v, _CMP_UNORD_Q)
#define KYMO_EITHER_512(x, y) static_cast<__mmask16>((x) | (y))
#define KYMO_NONE_512(x) ((x) == 0)
__attribute__((target("avx512f"))) bool extremes_or_nan_avx512(const float* values, int n,
                                                                float& lowest, float& highest) {
  KYMO_EXTREMES_OR_NAN(__m512, 16, _mm512_loadu_ps, _mm512_store_ps, _mm512_min_ps, _mm512_max_ps,
                       KYMO_UNORDERED_512, KYMO_NONE_512, KYMO_EITHER_512)
}
#pragma GCC diagnostic pop

#define KYMO_UNORDERED_256(v) _mm256_cmp_ps(v, v, _CMP_UNORD_Q)
#define KYMO_NONE_256(x) (_mm256_movemask_ps(x) == 0)
__attribute__((target("avx2"))) bool extremes_or_nan_avx2(const float* values, int n,
                                                          float& lowest, float& highest) {
  KYMO_EXTREMES_OR_NAN(__m256, 8, _mm256_loadu_ps, _mm256_store_ps, _mm256_min_ps, _mm256_max_ps,
                       KYMO_UNORDERED_256, KYMO_NONE_256, _mm256_or_ps)
}
#undef KYMO_EXTREMES_OR_NAN
#undef KYMO_UNORDERED_512
#undef KYMO_EITHER_512
#undef KYMO_NONE_512
#undef KYMO_UNORDERED_256
#undef KYMO_NONE_256
#endif

// The widest of the scans above that the processor has and n is long enough for.
bool extremes_or_nan(const float* values, int n, float& lowest, float& highest) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (n >= 64 && __builtin_cpu_supports("avx512f"))
    return extremes_or_nan_avx512(values, n, lowest, highest);
  if (n >= 32 && __builtin_cpu_supports("avx2"))
    return extremes_or_nan_avx2(values, n, lowest, highest);
#endif
  return extremes_or_nan_sse(values, n, lowest, highest);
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
