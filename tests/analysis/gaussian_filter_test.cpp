// The Gaussian sweep filter and the offset-period correction.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "analysis/gaussian_filter.h"
#include "analysis/sweep_conditioning.h"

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
