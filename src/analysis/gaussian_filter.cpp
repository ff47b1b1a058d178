#include "analysis/gaussian_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kymo {

// The convolution runs on the widest vectors the processor has (AVX-512,
// AVX2, or the baseline's), chosen at run time. Every output keeps its own
// sum in one lane, in the same order at any width, and nothing is contracted
// into fused multiply-adds (see the top CMakeLists.txt), so each width gives the same
// bits for a sample as the scalar loop.
// KYMO_FILTER_MAX_BITS (256 or 128) keeps to narrower vectors than the
// processor has: the tests check each width on the machine they run on.
#if defined(__GNUC__) && defined(__x86_64__)
#define KYMO_WIDE_VECTORS 1
#endif
#ifndef KYMO_FILTER_MAX_BITS
#define KYMO_FILTER_MAX_BITS 512
#endif

int gaussian_coefficients(float intervalUs, float cutoffHz, GaussianFilter& f) {
  const float sigma = 0.132505f / (intervalUs * cutoffHz / 1000000.0f);
  if (!(sigma > 0.0f) || std::isnan(sigma)) return 0;
  if (sigma == f.sigma && f.halfWidth > 0) return f.halfWidth;

  const float fourSigma = 4.0f * sigma;
  int n = fourSigma >= float(kGaussianMaxHalfWidth) ? kGaussianMaxHalfWidth : int(fourSigma);
  n = std::max(n, 1);
  f.table.fill(0.0f);
  if (sigma >= kGaussianThreePointSigma) {
    f.table[0] = 1.0f;
    float sum = 1.0f;
    for (int i = 1; i <= n; ++i) {
      f.table[i] = std::exp(-float(i * i) / (2.0f * sigma * sigma));
      sum += 2.0f * f.table[i];
    }
    // Normalised over the full window so that a flat trace stays where it is.
    for (int i = 0; i <= n; ++i) f.table[i] /= sum;
  } else {
    n = 1;
    f.table[1] = sigma * sigma / 2.0f;
    f.table[0] = 1.0f - sigma * sigma;
  }
  f.sigma = sigma;
  f.halfWidth = n;
  return n;
}

namespace {

// One output with the missing neighbours of either end taking the centre.
inline float convolve_one(const float* x, std::size_t count, std::size_t i, std::size_t k,
                          const float* table) {
  float acc = table[0] * x[i];
  for (std::size_t d = 1; d <= k; ++d) {
    const float left = i >= d ? x[i - d] : x[i];
    const float right = i + d < count ? x[i + d] : x[i];
    acc += table[d] * (left + right);
  }
  return acc;
}

// Outputs [from, to), all of whose neighbours lie inside the sweep. Each
// output keeps its sum in a register over all distances, in the same order as
// the scalar loop: centre first, then distance 1, 2, ... n.
inline void convolve_interior_scalar(const float* x, std::size_t from, std::size_t to,
                                     std::size_t k, float* y, const float* table) {
  for (std::size_t i = from; i < to; ++i) {
    float acc = table[0] * x[i];
    for (std::size_t d = 1; d <= k; ++d) acc += table[d] * (x[i - d] + x[i + d]);
    y[i] = acc;
  }
}

#if defined(__GNUC__)
// Eight or sixteen floats in one value; the compiler splits them over the
// registers the target has. Unaligned<> is the same value read and written
// at any float address.
typedef float Lanes8 __attribute__((vector_size(32)));
typedef float Lanes16 __attribute__((vector_size(64)));
template <class Lanes>
struct Unaligned;
template <>
struct Unaligned<Lanes8> {
  typedef float type __attribute__((vector_size(32), aligned(4), may_alias));
};
template <>
struct Unaligned<Lanes16> {
  typedef float type __attribute__((vector_size(64), aligned(4), may_alias));
};
#define KYMO_LANES(p) (*reinterpret_cast<const At*>(p))

// Four vectors of outputs at a time; the rest one by one.
template <class Lanes>
[[gnu::always_inline]] inline void convolve_interior_lanes(const float* x, std::size_t from,
                                                           std::size_t to, std::size_t k,
                                                           float* y, const float* table) {
  using At = typename Unaligned<Lanes>::type;
  constexpr std::size_t kLanes = sizeof(Lanes) / sizeof(float);
  std::size_t i = from;
  for (; i + 4 * kLanes <= to; i += 4 * kLanes) {
    const float* c = x + i;
    Lanes a0 = table[0] * KYMO_LANES(c);
    Lanes a1 = table[0] * KYMO_LANES(c + kLanes);
    Lanes a2 = table[0] * KYMO_LANES(c + 2 * kLanes);
    Lanes a3 = table[0] * KYMO_LANES(c + 3 * kLanes);
    for (std::size_t d = 1; d <= k; ++d) {
      const float w = table[d];
      a0 += w * (KYMO_LANES(c - d) + KYMO_LANES(c + d));
      a1 += w * (KYMO_LANES(c + kLanes - d) + KYMO_LANES(c + kLanes + d));
      a2 += w * (KYMO_LANES(c + 2 * kLanes - d) + KYMO_LANES(c + 2 * kLanes + d));
      a3 += w * (KYMO_LANES(c + 3 * kLanes - d) + KYMO_LANES(c + 3 * kLanes + d));
    }
    *reinterpret_cast<At*>(y + i) = a0;
    *reinterpret_cast<At*>(y + i + kLanes) = a1;
    *reinterpret_cast<At*>(y + i + 2 * kLanes) = a2;
    *reinterpret_cast<At*>(y + i + 3 * kLanes) = a3;
  }
  convolve_interior_scalar(x, i, to, k, y, table);
}
#undef KYMO_LANES
#endif

#if defined(KYMO_WIDE_VECTORS)
__attribute__((target("avx512f"))) void convolve_interior_avx512(
    const float* x, std::size_t from, std::size_t to, std::size_t k, float* y, const float* table) {
  convolve_interior_lanes<Lanes16>(x, from, to, k, y, table);
}

__attribute__((target("avx2"))) void convolve_interior_avx2(
    const float* x, std::size_t from, std::size_t to, std::size_t k, float* y, const float* table) {
  convolve_interior_lanes<Lanes8>(x, from, to, k, y, table);
}
#endif

void convolve_interior(const float* x, std::size_t from, std::size_t to, std::size_t k, float* y,
                       const float* table) {
#if defined(KYMO_WIDE_VECTORS)
  if (KYMO_FILTER_MAX_BITS >= 512 && __builtin_cpu_supports("avx512f"))
    return convolve_interior_avx512(x, from, to, k, y, table);
  if (KYMO_FILTER_MAX_BITS >= 256 && __builtin_cpu_supports("avx2"))
    return convolve_interior_avx2(x, from, to, k, y, table);
#endif
#if defined(__GNUC__)
  convolve_interior_lanes<Lanes8>(x, from, to, k, y, table);
#else
  convolve_interior_scalar(x, from, to, k, y, table);
#endif
}

}  // namespace

void gaussian_convolve_part(const float* x, std::size_t count, std::size_t from,
                            std::size_t to, int n, float* y, const float* table) {
  to = std::min(to, count);
  if (to <= from) return;
  const std::size_t k = std::size_t(n);
  // Near the ends the missing neighbours take the centre sample, so a step at
  // the first sample stays sharp instead of being pulled toward zero.
  const std::size_t lo = std::min(k, count);
  std::size_t i = from;
  for (const std::size_t a = std::min(to, lo); i < a; ++i) y[i] = convolve_one(x, count, i, k, table);
  if (count > 2 * k) {
    const std::size_t b = std::min(to, count - k);
    if (i < b) {
      convolve_interior(x, i, b, k, y, table);
      i = b;
    }
  }
  for (; i < to; ++i) y[i] = convolve_one(x, count, i, k, table);
}

int gaussian_filter_begin(GaussianFilter& f, std::size_t count, float cutoffHz, float intervalUs) {
  if (!(cutoffHz > 0.0f) || !(intervalUs > 0.0f) || count == 0) return 0;
  const int n = gaussian_coefficients(intervalUs, cutoffHz, f);
  if (n <= 0) return 0;
  // A work buffer that cannot be had throws: the run reports it and stops,
  // rather than go on with a sweep left unfiltered.
  if (f.work.size() < count) {
    // More than a vector may hold is memory that cannot be had, like any other.
    if (count > f.work.max_size()) throw std::bad_alloc();
    f.work.resize(count);
  }
  return n;
}

namespace {

// Around the split point each half reads the input up to n samples into the
// other half: those 2n samples are written back only once both are done.
struct Seam {
  std::size_t from, to;
};
Seam seam_of(std::size_t count, int n, std::size_t mid) {
  const std::size_t k = std::size_t(n);
  return {mid > k ? mid - k : 0, std::min(count, mid + k)};
}

}  // namespace

void gaussian_filter_half(GaussianFilter& f, float* samples, std::size_t count, int n,
                          std::size_t mid, int part) {
  float* out = f.work.data();
  const std::size_t from = part == 0 ? 0 : mid, to = part == 0 ? mid : count;
  gaussian_convolve_part(samples, count, from, to, n, out, f.table.data());
  // Each half writes back only what the other never reads.
  const Seam seam = seam_of(count, n, mid);
  const std::size_t copyFrom = part == 0 ? 0 : seam.to;
  const std::size_t copyTo = part == 0 ? seam.from : count;
  if (copyTo > copyFrom)
    std::memcpy(samples + copyFrom, out + copyFrom, (copyTo - copyFrom) * sizeof(float));
}

void gaussian_filter_seam(GaussianFilter& f, float* samples, std::size_t count, int n,
                          std::size_t mid) {
  const Seam seam = seam_of(count, n, mid);
  if (seam.to > seam.from)
    std::memcpy(samples + seam.from, f.work.data() + seam.from, (seam.to - seam.from) * sizeof(float));
}

int gaussian_filter(GaussianFilter& f, float* samples, std::size_t count, float cutoffHz,
                    float intervalUs) {
  if (samples == nullptr) return 0;
  const int n = gaussian_filter_begin(f, count, cutoffHz, intervalUs);
  if (n <= 0) return 0;
  gaussian_convolve_part(samples, count, 0, count, n, f.work.data(), f.table.data());
  std::memcpy(samples, f.work.data(), count * sizeof(float));
  return 0;
}

}  // namespace kymo
