// The trace scans of the drawing code read several samples at a time; each
// must answer as its one-sample-at-a-time rule says, whatever the length of
// the trace and wherever in it (first lane, last lane, the tail) the sample
// that decides the answer lies.
#include "plot/sample_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Built a second time with KYMO_PORTABLE_SCANS, on the plain loops.
#ifdef KYMO_PORTABLE_SCANS
#define SCAN_SUITE PortableSampleScan
#else
#define SCAN_SUITE SampleScan
#endif

namespace kymo::detail {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kLongest = 140;  // several blocks of 64 (four vectors of sixteen) and every tail

// A wiggly trace within [-1, 1] that never repeats its extremes.
std::vector<float> wiggle(int n) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) v[std::size_t(k)] = 0.9f * std::sin(float(k) * 1.7f);
  return v;
}

// Samples with eight values on each side that would change any answer they
// took part in, so that a scan reading outside its n samples is seen.
class Fenced {
 public:
  Fenced(const std::vector<float>& v, float fence) : buffer_(v.size() + 16, fence) {
    std::copy(v.begin(), v.end(), buffer_.begin() + 8);
  }
  const float* data() const { return buffer_.data() + 8; }

 private:
  std::vector<float> buffer_;
};

TEST(SCAN_SUITE, NeverDecreasingMeetsEveryStepBackAndEveryNaN) {
  for (int n = 0; n <= kLongest; ++n) {
    std::vector<float> xs(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) xs[std::size_t(k)] = float(k / 3);  // repeats are allowed
    EXPECT_TRUE(never_decreasing(Fenced(xs, kNaN).data(), n)) << n;
    for (int at = 0; at < n; ++at) {
      std::vector<float> back = xs, nan = xs;
      back[std::size_t(at)] = at == 0 ? 99.0f : xs[std::size_t(at - 1)] - 0.5f;
      nan[std::size_t(at)] = kNaN;
      EXPECT_EQ(never_decreasing(Fenced(back, kNaN).data(), n), n == 1)
          << n << " step back at " << at;
      EXPECT_EQ(never_decreasing(Fenced(nan, kNaN).data(), n), n == 1) << n << " NaN at " << at;
    }
  }
}

TEST(SCAN_SUITE, FiniteExtremesFindsEachExtremeAndEachValueThatIsNotFinite) {
  for (int n = 1; n <= kLongest; ++n) {
    for (int at = 0; at < n; ++at) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", at " << at);
      std::vector<float> v = wiggle(n);
      v[std::size_t((at + n / 2) % n)] = 2.5f;  // the same place as the lowest only when n is 1
      v[std::size_t(at)] = -3.0f;
      float lo = 0, hi = 0;
      ASSERT_TRUE(finite_extremes(Fenced(v, kNaN).data(), n, lo, hi));
      EXPECT_EQ(lo, -3.0f);
      EXPECT_EQ(hi, n == 1 ? -3.0f : 2.5f);
      for (float bad : {kNaN, kInf, -kInf}) {
        std::vector<float> w = wiggle(n);
        w[std::size_t(at)] = bad;
        EXPECT_FALSE(finite_extremes(Fenced(w, 0.0f).data(), n, lo, hi)) << bad;
      }
    }
  }
}

// position(k) = v[k] * scale + offset + 0.5f; with scale -2, offset 100 a value
// v sits at 100.5 - 2 v.
TEST(SCAN_SUITE, FirstHitsAreTheFirstOfEachKindInOrder) {
  for (int n = 0; n <= kLongest; ++n) {
    for (int a = 0; a < n; ++a) {
      for (int b : {a, n - 1, (a + 5) % n}) {
        SCOPED_TRACE(testing::Message()
                     << "n " << n << ", below at " << a << ", at least at " << b);
        std::vector<float> v = wiggle(n);  // positions within [98.7, 102.3]
        v[std::size_t(b)] = -10.0f;        // position 120.5: at least 110
        v[std::size_t(a)] = 10.0f;         // position 80.5: below 90
        if (a + 3 < n && a + 3 != b) v[std::size_t(a + 3)] = 20.0f;  // a later hit changes nothing
        for (float fence : {10.0f, -10.0f}) {                        // hits of either kind
          const FirstHits h = first_hits(Fenced(v, fence).data(), n, -2.0f, 100.0f, 90.0f, 110.0f);
          EXPECT_EQ(h.below, a);
          EXPECT_EQ(h.atLeast, a == b ? -1 : b);
        }
      }
    }
    const std::vector<float> v = wiggle(n);
    for (float fence : {10.0f, -10.0f}) {
      const FirstHits none = first_hits(Fenced(v, fence).data(), n, -2.0f, 100.0f, 90.0f, 110.0f);
      EXPECT_EQ(none.below, -1) << n;
      EXPECT_EQ(none.atLeast, -1) << n;
    }
  }
}

TEST(SCAN_SUITE, FirstHitsCompareTheRoundedPositionExactly) {
  // Positions next to a whole number, where only the three rounded steps in
  // their order give the row the canvas gets: just below 0.1, v * 3 + 0.2 +
  // 0.5 is 0.99999998 on paper but 1 in single precision; 1.5999999 * 3 +
  // 0.7 + 0.5 stays below 6, but would be 6 with 0.7 + 0.5 added first.
  struct Case {
    float value, scale, offset, threshold;
    bool below;
  };
  const Case cases[] = {{std::nextafter(0.1f, 0.0f), 3.0f, 0.2f, 1.0f, false},
                        {1.5999999f, 3.0f, 0.7f, 6.0f, true}};
  for (const Case& c : cases) {
    const float position = c.value * c.scale + c.offset + 0.5f;
    ASSERT_EQ(position < c.threshold, c.below);
    for (int n : {1, 7, 8, 9, 23}) {
      SCOPED_TRACE(testing::Message() << c.value << ", n " << n);
      const std::vector<float> v(static_cast<std::size_t>(n), c.value);
      const FirstHits h = first_hits(v.data(), n, c.scale, c.offset, c.threshold, c.threshold);
      EXPECT_EQ(h.below, c.below ? 0 : -1);
      EXPECT_EQ(h.atLeast, c.below ? -1 : 0);
    }
  }
}

TEST(SCAN_SUITE, AllWithinIsFalseForAnyValueOutsideOrNaN) {
  for (int n = 0; n <= kLongest; ++n) {
    std::vector<float> v = wiggle(n);
    if (n > 0) v[0] = -1.0f, v[std::size_t(n - 1)] = 1.0f;  // the limits themselves are inside
    EXPECT_TRUE(all_within(Fenced(v, kNaN).data(), n, -1.0f, 1.0f)) << n;
    for (int at = 0; at < n; ++at)
      for (float bad : {-1.0001f, 1.0001f, kNaN, kInf}) {
        std::vector<float> w = v;
        w[std::size_t(at)] = bad;
        EXPECT_FALSE(all_within(Fenced(w, 0.0f).data(), n, -1.0f, 1.0f))
            << n << " " << bad << " at " << at;
      }
  }
}

}  // namespace
}  // namespace kymo::detail
