// Digital Gaussian low-pass filter for sweeps: 3 dB down at the cut-off fc,
// standard deviation in time sqrt(ln 2) / (2 pi fc) ~= 0.132505 / fc.
//
//   kymo::GaussianFilter filter;                   // keep it for a whole run
//   kymo::gaussian_filter(filter, samples.data(), samples.size(), 1000.0f, 20.0f);
//
// The coefficients are computed again only when sigma changes, and the work
// buffer is kept between calls, so filtering sweep after sweep allocates
// nothing. The kernel is symmetric: each output costs n + 1 multiplications.
// The filter never starts a thread: a caller that has two can filter the two
// halves of a sweep at once (gaussian_filter_begin/half/seam); every output
// sample is computed by the same operations in the same order either way, so
// the result does not depend on the split.
#pragma once

#include <array>
#include <cstddef>
#include <vector>


namespace kymo {

inline constexpr int kGaussianMaxHalfWidth = 52;
// Below this sigma the sampled bell is too narrow to describe; a three-point
// kernel with the same variance stands in for it.
inline constexpr float kGaussianThreePointSigma = 0.62f;

// Coefficients and work buffer carried from sweep to sweep.
struct GaussianFilter {
  std::array<float, kGaussianMaxHalfWidth + 1> table{};  // [0] centre, [i] distance i
  float sigma = 0.0f;      // sigma (in samples) of the table; 0 = none yet
  int halfWidth = 0;       // n of the table
  std::vector<float> work; // output buffer, grown as needed
};

// Filters samples[0..count) in place; returns 0. A cut-off or interval that
// is not a positive number leaves the samples unchanged; a work buffer that
// cannot be had throws AllocFailure.
int gaussian_filter(GaussianFilter& filter, float* samples, std::size_t count, float cutoffHz,
                    float intervalUs);

// gaussian_filter in parts, for a sweep filtered by two threads at once:
//   const int n = kymo::gaussian_filter_begin(filter, count, cutoffHz, intervalUs);
//   if (n > 0) {
//     on each thread, part 0 and 1: kymo::gaussian_filter_half(filter, samples, count, n, mid, part);
//     once both are done:           kymo::gaussian_filter_seam(filter, samples, count, n, mid);
//   }
// with the same split point `mid` throughout. The result is gaussian_filter's.
// begin is 0 when the samples stay as they are (no cut-off); it throws
// std::bad_alloc when the work buffer cannot be had.
int gaussian_filter_begin(GaussianFilter& filter, std::size_t count, float cutoffHz,
                          float intervalUs);
void gaussian_filter_half(GaussianFilter& filter, float* samples, std::size_t count, int n,
                          std::size_t mid, int part);
void gaussian_filter_seam(GaussianFilter& filter, float* samples, std::size_t count, int n,
                          std::size_t mid);

// Ensures filter.table holds the weights for this interval and cut-off and
// returns the half-width n (1..52); recomputes only when sigma changed.
// Returns 0 when sigma is not a positive number.
int gaussian_coefficients(float intervalUs, float cutoffHz, GaussianFilter& filter);

// output[i] for from <= i < to = sum over |k| <= n of table[|k|] * input[i + k],
// where an index outside [0, count) takes input[i] instead; a sweep may be
// done in parts, in any order, with the same result.
void gaussian_convolve_part(const float* input, std::size_t count, std::size_t from,
                            std::size_t to, int n, float* output, const float* table);

}  // namespace kymo
