// The Gaussian sweep filter and the offset-period correction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "analysis/gaussian_filter.h"
#include "analysis/sweep_conditioning.h"
#include "recording/alloc_or_exit.h"

namespace {

float weight_sum(const kymo::GaussianFilter& f) {
  float s = f.table[0];
  for (int i = 1; i <= f.halfWidth; ++i) s += 2 * f.table[i];
  return s;
}

TEST(GaussianCoefficients, HalfWidthAndFormFollowSigma) {
  struct Case {
    float intervalUs, cutoffHz;
    int n;
  } cases[] = {
      {50, 1000, 10},   // sigma 2.65
      {20, 1000, 26},   // sigma 6.6
      {50, 5000, 1},    // sigma 0.53: three-point form
      {50, 10, 52},     // sigma 265: capped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutoffHz);
    kymo::GaussianFilter f;
    EXPECT_EQ(kymo::gaussian_coefficients(c.intervalUs, c.cutoffHz, f), c.n);
    EXPECT_NEAR(weight_sum(f), 1.0f, 1e-6);
  }
  kymo::GaussianFilter f;
  kymo::gaussian_coefficients(50, 5000, f);
  const float sigma = 0.132505f / 0.25f;
  EXPECT_NEAR(f.table[1], sigma * sigma / 2, 1e-7);  // ~0.140
  EXPECT_NEAR(f.table[0], 1 - sigma * sigma, 1e-7); // ~0.719
}

TEST(GaussianCoefficients, AreComputedOnlyWhenSigmaChanges) {
  kymo::GaussianFilter f;
  ASSERT_EQ(kymo::gaussian_coefficients(50, 1000, f), 10);
  f.table[3] = 42.0f;  // a recomputation would overwrite this
  EXPECT_EQ(kymo::gaussian_coefficients(50, 1000, f), 10);
  EXPECT_EQ(f.table[3], 42.0f);
  EXPECT_EQ(kymo::gaussian_coefficients(50, 2000, f), 5);
  EXPECT_NE(f.table[3], 42.0f);
}

// Direct evaluation of the filter's definition.
std::vector<float> reference(const std::vector<float>& x, const kymo::GaussianFilter& f) {
  const int n = f.halfWidth, count = int(x.size());
  std::vector<float> y(x.size());
  for (int i = 0; i < count; ++i) {
    double acc = 0;
    for (int j = i - n; j <= i + n; ++j) {
      const float v = (j < 0 || j >= count) ? x[i] : x[j];
      acc += f.table[std::abs(j - i)] * v;
    }
    y[i] = float(acc);
  }
  return y;
}

TEST(GaussianFilter, MatchesItsDefinitionIncludingBothEnds) {
  for (std::size_t count : {5u, 30u, 1000u}) {  // shorter and longer than the window
    SCOPED_TRACE(count);
    std::vector<float> x(count);
    for (std::size_t i = 0; i < count; ++i) x[i] = float(std::sin(i * 0.3) * 10 + (i % 7));
    kymo::GaussianFilter f;
    std::vector<float> y = x;
    EXPECT_EQ(kymo::gaussian_filter(f, y.data(), y.size(), 1000, 50), 0);
    const std::vector<float> want = reference(x, f);
    for (std::size_t i = 0; i < count; ++i) EXPECT_NEAR(y[i], want[i], 1e-4) << i;
  }
}

// A noisy trace with events, long enough to be shared between two threads.
std::vector<float> long_trace(std::size_t count) {
  std::vector<float> x(count);
  std::uint32_t r = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    r = r * 1664525u + 1013904223u;
    const float noise = float(r >> 8) / float(1 << 24) - 0.5f;
    x[i] = -65.0f + 4.0f * noise + ((i / 3000) % 2 ? 80.0f : 0.0f) + float(i % 11) * 0.0625f;
  }
  return x;
}

// The filter's sum written the plain way, one sample at a time: the centre
// term, then the pairs at distance 1, 2, ... n, in single precision.
float paired_sum(const std::vector<float>& x, std::size_t i, const kymo::GaussianFilter& f) {
  const std::size_t n = std::size_t(f.halfWidth), count = x.size();
  float acc = f.table[0] * x[i];
  for (std::size_t d = 1; d <= n; ++d)
    acc += f.table[d] * ((i >= d ? x[i - d] : x[i]) + (i + d < count ? x[i + d] : x[i]));
  return acc;
}

TEST(GaussianFilter, VectorCodeGivesThePlainSumAndStaysNearTheExactOne) {
  for (float cutoff : {1000.0f, 300.0f, 5000.0f}) {  // n = 10, 35, 1 at 50 us
    SCOPED_TRACE(cutoff);
    const std::vector<float> x = long_trace(40000);
    kymo::GaussianFilter f;
    std::vector<float> y = x;
    kymo::gaussian_filter(f, y.data(), y.size(), cutoff, 50);
    const std::vector<float> exact = reference(x, f);  // summed in double
    int worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(y[i], paired_sum(x, i, f)) << i;
      // Pairing symmetric taps rounds differently from the term-by-term sum;
      // measured in ulps of the sum of the terms' sizes, the difference stays
      // within the rounding of a single-precision sum of 2n + 1 terms.
      float size = 0.0f;
      for (long j = long(i) - f.halfWidth; j <= long(i) + f.halfWidth; ++j) {
        const bool in = j >= 0 && j < long(x.size());
        size += f.table[std::size_t(std::labs(j - long(i)))] * std::fabs(in ? x[std::size_t(j)] : x[i]);
      }
      const float ulp = std::nextafter(size, INFINITY) - size;
      worst = std::max(worst, int(std::ceil(std::fabs(y[i] - exact[i]) / ulp)));
    }
    EXPECT_LE(worst, 8);
  }
}

TEST(GaussianFilter, ResultDoesNotDependOnThreadsOrParts) {
  for (std::size_t count : {std::size_t(16384), std::size_t(50000), std::size_t(40001)}) {
    SCOPED_TRACE(count);
    const std::vector<float> x = long_trace(count);
    kymo::GaussianFilter one, two;
    std::vector<float> a = x, b = x;
    kymo::gaussian_filter(one, a.data(), a.size(), 1000, 50);
    // In halves, as two threads filter a sweep: the second half first, as
    // the helper may finish before the caller.
    const int n = kymo::gaussian_filter_begin(two, count, 1000, 50);
    ASSERT_GT(n, 0);
    const std::size_t mid = (count / 2) & ~std::size_t(63);
    kymo::gaussian_filter_half(two, b.data(), count, n, mid, 1);
    kymo::gaussian_filter_half(two, b.data(), count, n, mid, 0);
    kymo::gaussian_filter_seam(two, b.data(), count, n, mid);
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), count * sizeof(float)));
    // Any cut into parts, done in any order, gives the same bits too.
    std::vector<float> parts(count);
    const std::size_t cuts[] = {0, 3, 10, 17, 999, count / 2 + 5, count - 11, count - 1, count};
    for (std::size_t c = std::size(cuts) - 1; c-- > 0;)
      kymo::gaussian_convolve_part(x.data(), count, cuts[c], cuts[c + 1], one.halfWidth,
                                   parts.data(), one.table.data());
    EXPECT_EQ(0, std::memcmp(a.data(), parts.data(), count * sizeof(float)));
  }
}

TEST(GaussianFilter, StepAtTheFirstSampleStaysSharp) {
  std::vector<float> x(100, 0.0f);
  x[0] = 10.0f;
  kymo::GaussianFilter f;
  kymo::gaussian_filter(f, x.data(), x.size(), 1000, 50);
  // Missing left neighbours take the centre value: half the window sees 10.
  float leftHalf = f.table[0];
  for (int i = 1; i <= f.halfWidth; ++i) leftHalf += f.table[i];
  EXPECT_NEAR(x[0], 10.0f * leftHalf, 1e-5);
  EXPECT_NEAR(x[1], 10.0f * f.table[1], 1e-5);
}

TEST(GaussianFilter, FlatTraceAndNonPositiveCutoffAreUnchanged) {
  std::vector<float> flat(500, -65.0f);
  kymo::GaussianFilter f;
  kymo::gaussian_filter(f, flat.data(), flat.size(), 300, 20);
  for (float v : flat) EXPECT_NEAR(v, -65.0f, 1e-4);
  std::vector<float> x = {1, 5, 2, 8};
  for (float cutoff : {0.0f, -100.0f, NAN}) {
    std::vector<float> y = x;
    kymo::gaussian_filter(f, y.data(), y.size(), cutoff, 50);
    EXPECT_EQ(y, x);
  }
}

TEST(GaussianFilter, AWorkBufferThatCannotBeHadStopsTheRun) {
  // Left unfiltered, the sweep would be measured under a title that names
  // the filter: the failure is a std::bad_alloc the run reports and stops on.
  kymo::GaussianFilter f;
  const std::size_t count = std::size_t(-1) / 4;  // more than any vector may hold
  EXPECT_THROW(kymo::gaussian_filter_begin(f, count, 1000.0f, 20.0f), std::bad_alloc);
  float sample = 1.0f;
  EXPECT_THROW(kymo::gaussian_filter(f, &sample, count, 1000.0f, 20.0f), std::bad_alloc);
  // No cut-off asks for no buffer: nothing to fail.
  EXPECT_EQ(kymo::gaussian_filter_begin(f, count, 0.0f, 20.0f), 0);
}

std::vector<float> times(std::size_t n, float step) {
  std::vector<float> t(n);
  for (std::size_t i = 0; i < n; ++i) t[i] = float(i) * step;
  return t;
}

TEST(OffsetPeriod, MeanOfTheWindowIsSubtracted) {
  std::vector<float> x(100);
  std::iota(x.begin(), x.end(), 0.0f);
  const std::vector<float> t = times(100, 0.1f);  // 10 ms sweep
  float start = 1.0f, length = 2.0f;
  const float mean = kymo::subtract_offset_period(x, t, start, length, 10.0f);
  EXPECT_NEAR(mean, 19.5f, 1e-4);  // samples 10..29
  EXPECT_NEAR(x[0], -19.5f, 1e-4);
  EXPECT_EQ(start, 1.0f);
  EXPECT_EQ(length, 2.0f);
}

TEST(OffsetPeriod, PeriodsThatDoNotFitAreCorrectedInPlace) {
  const std::vector<float> t = times(100, 0.1f);
  std::vector<float> x(100, 4.0f);
  float start = 50.0f, length = 2.0f;
  kymo::subtract_offset_period(x, t, start, length, 10.0f);
  EXPECT_EQ(start, 0.0f);
  EXPECT_EQ(length, 2.0f);
  EXPECT_EQ(x[5], 0.0f);

  start = 8.0f;
  length = 5.0f;
  kymo::subtract_offset_period(x, t, start, length, 10.0f);
  EXPECT_FLOAT_EQ(length, 10.0f * 0.99f - 8.0f);

  // Between the last sample (9.9 ms) and the sweep's end: the last sample alone.
  std::vector<float> y(100);
  std::iota(y.begin(), y.end(), 0.0f);
  start = 9.95f;
  length = 0.01f;
  EXPECT_EQ(kymo::subtract_offset_period(y, t, start, length, 10.0f), 99.0f);
}

}  // namespace
