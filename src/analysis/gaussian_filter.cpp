#include "analysis/gaussian_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kymo {

// The convolution is also compiled for AVX2 and picked at run time where the
// processor has it (no fused multiply-add either way, so the same bits).
// Not under ThreadSanitizer: the loader picks the clone before its run-time
// is ready.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_THREAD__)
#define KYMO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KYMO_VECTOR_CLONES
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

KYMO_VECTOR_CLONES
void gaussian_convolve(std::size_t first, std::size_t end, int n, const float* input,
                       float* output, const float* table) {
  if (end <= first) return;
  const std::size_t count = end - first;
  const float* x = input + first;
  float* y = output + first;
  const std::size_t k = std::size_t(n);
  if (count <= 2 * k) {
    // Short sweep: every sample is near an end.
    for (std::size_t i = 0; i < count; ++i) {
      float acc = table[0] * x[i];
      for (std::size_t d = 1; d <= k; ++d) {
        const float left = i >= d ? x[i - d] : x[i];
        const float right = i + d < count ? x[i + d] : x[i];
        acc += table[d] * (left + right);
      }
      y[i] = acc;
    }
    return;
  }
  // Interior: one pass per distance, which the compiler turns into vector
  // code, over blocks small enough to stay in the first-level cache for all
  // 2n + 1 passes; the ends are done separately below.
  const std::size_t lo = k, hi = count - k;
  constexpr std::size_t kBlock = 1024;
  for (std::size_t b = lo; b < hi; b += kBlock) {
    const std::size_t e = std::min(hi, b + kBlock);
    for (std::size_t i = b; i < e; ++i) y[i] = table[0] * x[i];
    for (std::size_t d = 1; d <= k; ++d) {
      const float w = table[d];
      for (std::size_t i = b; i < e; ++i) y[i] += w * (x[i - d] + x[i + d]);
    }
  }
  // Near the ends the missing neighbours take the centre sample, so a step at
  // the first sample stays sharp instead of being pulled toward zero.
  for (std::size_t i = 0; i < lo; ++i) {
    float acc = table[0] * x[i];
    for (std::size_t d = 1; d <= k; ++d) acc += table[d] * ((i >= d ? x[i - d] : x[i]) + x[i + d]);
    y[i] = acc;
  }
  for (std::size_t i = hi; i < count; ++i) {
    float acc = table[0] * x[i];
    for (std::size_t d = 1; d <= k; ++d)
      acc += table[d] * (x[i - d] + (i + d < count ? x[i + d] : x[i]));
    y[i] = acc;
  }
}

int gaussian_filter(GaussianFilter& f, float* samples, std::size_t count, float cutoffHz,
                    float intervalUs) {
  if (!(cutoffHz > 0.0f) || !(intervalUs > 0.0f) || count == 0 || samples == nullptr) return 0;
  const int n = gaussian_coefficients(intervalUs, cutoffHz, f);
  if (n <= 0) return 0;
  if (f.work.size() < count) {
    try {
      f.work.resize(count);
    } catch (const std::bad_alloc&) {
      error_beep(f.beep);  // the sweep stays unfiltered
      return 0;
    }
  }
  gaussian_convolve(0, count, n, samples, f.work.data(), f.table.data());
  std::memcpy(samples, f.work.data(), count * sizeof(float));
  return 0;
}

}  // namespace kymo
