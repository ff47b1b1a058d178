// Measurement primitives on waveforms with analytic answers.
#include "analysis/measure_primitives.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/measure_test_waves.h"

namespace kymo {
namespace {

using test::clock_of;
using test::wave;

// Truncation maps a time to the sample at or before it: 0.19 ms is 1.9 intervals and gives index
// 1. Times past the sweep give 1000, which is one past the last sample, so a caller may use the
// result as an exclusive end but must not read the channel there.
TEST(IndexOfTime, CutsTowardZeroAndClampsToOnePastTheEnd) {
  const SampleClock c = clock_of(1000);
  struct Case {
    float t;
    int index;
  } cases[] = {{10.0f, 100}, {15.0f, 150}, {0.05f, 0}, {0.19f, 1},
               {-5.0f, 0},   {100.0f, 1000}, {1e9f, 1000}, {99.95f, 999}};
  for (const auto& k : cases) EXPECT_EQ(index_of_time(c, k.t), k.index) << k.t;
}

// The first 500 samples take 0.1 ms each and end at 50 ms. The 10 ms left of 60 ms are counted in
// 0.2 ms steps, 50 of them, hence index 550; time_of_index must undo exactly that.
TEST(IndexOfTime, FollowsTheClockChange) {
  SampleClock c = clock_of(1000);
  c.secondIntervalMs = 0.2f;
  c.clockChangeIndex = 500;  // at 50 ms
  EXPECT_EQ(index_of_time(c, 40.0f), 400);
  EXPECT_EQ(index_of_time(c, 60.0f), 550);
  EXPECT_NEAR(time_of_index(c, 550), 60.0, 1e-5);
}

// Dividing by a zero interval would give infinity, and the clamp would turn that into 1000; the
// expected answer is the start of the sweep instead.
TEST(IndexOfTime, BrokenClockGivesIndexZero) {
  SampleClock c = clock_of(1000);
  c.sampleIntervalMs = 0.0f;
  EXPECT_EQ(index_of_time(c, 10.0f), 0);
}

// Both bounds round up to the first sample at or after the time, unlike index_of_time: 0.05 ms
// starts at sample 1, not 0. The end is exclusive, so windows that share a bound neither overlap
// nor leave a gap.
TEST(WindowSamples, TheSamplesWhoseTimesLieInStartToEnd) {
  SampleClock c = clock_of(1000);
  struct Case {
    float interval, start, end;
    int first, last;  // end exclusive
  } cases[] = {
      {0.1f, 15.0f, 20.0f, 150, 200},   // 15 ms is sample 150 however 15/0.1 rounds
      {0.1f, 20.0f, 30.0f, 200, 300},   {0.1f, 0.0f, 0.05f, 0, 1},
      {0.1f, 0.05f, 0.19f, 1, 2},       {0.1f, 98.95f, 99.95f, 990, 1000},
      {0.1f, 99.0f, 1e9f, 990, 1000},   {0.1f, -5.0f, 0.0f, 0, 0},
      {0.1f, 30.0f, 20.0f, 300, 200},   // end before start: no sample
      {0.05f, 0.0f, 49.95f, 0, 999},
      {0.02f, 0.3f, 0.7f, 15, 35},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.interval << ": " << k.start << " .. " << k.end);
    c.sampleIntervalMs = k.interval;
    const SampleSpan w = window_samples(c, k.start, k.end);
    EXPECT_EQ(w.first, k.first);
    EXPECT_EQ(w.end, k.last);
    // A reversed window keeps its bounds as computed (300 and 200), so only count() is clamped to
    // zero; a loop over the span has to cope with end lying below first.
    EXPECT_EQ(w.count(), std::max(k.last - k.first, 0));
  }
  // The loop left the interval at 0.02 ms; it has to be 0.1 again for index 500 to lie at 50 ms.
  c.sampleIntervalMs = 0.1f;
  c.secondIntervalMs = 0.2f;
  c.clockChangeIndex = 500;  // at 50 ms
  EXPECT_EQ(window_samples(c, 40.0f, 60.0f).first, 400);
  EXPECT_EQ(window_samples(c, 40.0f, 60.0f).end, 550);
}

// The upper clamp is the sweep's duration, 1000 * 0.1 = 100 ms, not the time of the last sample,
// 99.9 ms.
TEST(TimeOfIndex, ClampsToTheSweep) {
  const SampleClock c = clock_of(1000);
  EXPECT_NEAR(time_of_index(c, 100), 10.0, 1e-6);
  EXPECT_EQ(time_of_index(c, -3), 0.0);
  EXPECT_NEAR(time_of_index(c, 5000), 100.0, 1e-6);
}

TEST(WindowMean, EmptyAndOutOfRangeWindowsHaveNoMean) {
  const std::vector<float> x{1, 2, 3, 4};
  EXPECT_EQ(window_mean(x, 0, 4), 2.5f);
  EXPECT_EQ(window_mean(x, 2, 100), 3.5f);  // cut to the samples that exist
  EXPECT_EQ(window_mean(x, -5, 1), 1.0f);
  EXPECT_FALSE(window_mean(x, 2, 2));
  EXPECT_FALSE(window_mean(x, 3, 1));
  EXPECT_FALSE(window_mean(x, 10, 20));
  EXPECT_FALSE(window_mean({}, 0, 1));
}

// The window's end is exclusive and is cut to the data, so 4..100 sees only -7 and 2. A start at
// or past the size gives no peak, which callers must test before dereferencing.
TEST(FindPeak, DirectionTiesAndEmptyWindows) {
  const std::vector<float> x{0, 5, 5, -7, -7, 2};
  EXPECT_EQ(find_peak(x, +1, 0, 6)->index, 1);  // tie keeps the earlier sample
  EXPECT_EQ(find_peak(x, -1, 0, 6)->index, 3);
  EXPECT_EQ(find_peak(x, -1, 0, 6)->value, -7.0f);
  EXPECT_EQ(find_peak(x, +1, 4, 100)->index, 5);
  EXPECT_FALSE(find_peak(x, +1, 3, 3));
  EXPECT_FALSE(find_peak(x, +1, 6, 10));
}

TEST(InterpolateCrossing, LinearAndFlat) {
  EXPECT_FLOAT_EQ(interpolate_crossing(0, 10, 5, 10.0f, 10.1f), 10.05f);
  // Equal end values leave no slope to divide by, so the middle of the segment is returned.
  EXPECT_FLOAT_EQ(interpolate_crossing(4, 4, 5, 2.0f, 3.0f), 2.5f);
}

// The window must hold at least one sample, since the peak is dereferenced unchecked. With the
// baseline at 0, each fraction is a fraction of the peak value itself.
CrossingTimes crossings_of(const std::vector<float>& x, std::span<const float> before,
                           std::span<const float> after, int lo, int hi, int sign, bool final) {
  const auto peak = *find_peak(x, sign, lo, hi);
  CrossingSearch s;
  s.beforeFractions = before;
  s.afterFractions = after;
  s.stopIndex = lo;
  s.endIndex = hi;
  s.peakIndex = peak.index;
  s.peakValue = peak.value;
  s.baseline = 0.0f;
  s.sign = sign;
  s.finalCrossing = final;
  return find_crossings(x, test::kDt, s);
}

// The tie rule puts the peak on sample 101, the first of the plateau, so the search for the fall
// has to pass over the whole flat top before it finds the segment.
TEST(FindCrossings, RectangularPulseCrossesMidSegment) {
  // Rises between samples 100 and 101, falls between 200 and 201.
  const auto x = wave(400, [](double t) { return t > 10.05 && t < 20.05 ? 10.0 : 0.0; });
  const std::array<float, 1> half{0.5f};
  const CrossingTimes c = crossings_of(x, half, half, 50, 300, +1, false);
  ASSERT_TRUE(c.before[0] && c.after[0]);
  EXPECT_NEAR(*c.before[0], 10.05f, 1e-4);
  // The fall is interpolated on the segment that holds it (200 -> 201).
  EXPECT_NEAR(*c.after[0], 20.05f, 1e-4);
}

// The apex is sample 250 at 25 ms, and each flank takes 5 ms, so the 10 % level lies 0.5 ms inside
// the foot. The fractions are deliberately unsorted: results must come back in the order asked
// for, not in the order the scan meets them.
TEST(FindCrossings, TriangleUpAndDown) {
  const std::array<float, 4> before{0.5f, 0.1f, 0.9f, 0.0f};
  const std::array<float, 2> after{0.5f, 0.1f};
  for (int sign : {+1, -1}) {
    const auto x = wave(600, test::triangle(20.0, 5.0, sign * 10.0));
    const CrossingTimes c = crossings_of(x, before, after, 150, 350, sign, false);
    EXPECT_NEAR(*c.before[0], 22.5f, 1e-4) << sign;
    EXPECT_NEAR(*c.before[1], 20.5f, 1e-4);
    EXPECT_NEAR(*c.before[2], 24.5f, 1e-4);
    EXPECT_FALSE(c.before[3]);  // the baseline itself is never crossed below
    EXPECT_NEAR(*c.after[0], 27.5f, 1e-4);
    EXPECT_NEAR(*c.after[1], 29.5f, 1e-4);
  }
}

TEST(FindCrossings, FinalCrossingSkipsANotchOnTheRise) {
  auto x = wave(600, test::triangle(20.0, 5.0, 10.0));
  for (int i = 236; i <= 238; ++i) x[i] = 3.0f;  // dips below 50 % at 23.6 .. 23.8 ms
  const std::array<float, 1> half{0.5f};
  const CrossingTimes nearest = crossings_of(x, half, half, 150, 350, +1, false);
  const CrossingTimes farthest = crossings_of(x, half, half, 150, 350, +1, true);
  // Nearest the peak: just after the notch, between 23.8 (3) and 23.9 (7.8).
  EXPECT_NEAR(*nearest.before[0], 23.8f + (5.0f - 3.0f) / (7.8f - 3.0f) * 0.1f, 1e-4);
  EXPECT_NEAR(*farthest.before[0], 22.5f, 1e-4);
}

TEST(FindCrossings, PeakOnTheLastSampleStaysInsideTheChannel) {
  // An event still rising at the end of the sweep: the scans start on the
  // last sample and must not read past it (ASan would report it).
  const auto x = wave(100, [](double t) { return t; });
  const std::array<float, 2> levels{0.5f, 1.5f};  // 150 % lies beyond the peak
  const CrossingTimes c = crossings_of(x, levels, levels, 0, 100, +1, false);
  // The ramp's value equals its time, so the peak is 9.9 at sample 99 and half of it is reached at
  // 4.95 ms. No sample follows the peak, so there is no later crossing.
  EXPECT_NEAR(*c.before[0], 4.95f, 1e-3);
  EXPECT_FALSE(c.after[0]);
}

// Each slope is taken from the previous sample, a rise of 0.2 over 0.1 ms. The first sample has no
// predecessor and is set to 0, which keeps the trace as long as its channel.
TEST(DerivativeTrace, SlopeInUnitsPerMs) {
  const auto t = test::time_base(50);
  const auto x = wave(50, [](double ms) { return 2.0 * ms + 1.0; });
  const auto d = derivative_trace(x, t);
  ASSERT_EQ(d.size(), 50u);
  EXPECT_EQ(d[0], 0.0f);
  for (std::size_t i = 1; i < d.size(); ++i) EXPECT_NEAR(d[i], 2.0f, 1e-3) << i;
}

TEST(DerivativeTrace, RepeatedTimeGivesZeroNotInfinity) {
  const std::vector<float> t{0, 1, 1, 2};
  const std::vector<float> x{0, 1, 5, 6};
  const auto d = derivative_trace(x, t);
  EXPECT_EQ(d[2], 0.0f);
}

// A number listed in the sequence gives its place there; otherwise 15 - n is tried as a position
// and must be below the channel count. So 14 gives 1, while 5 gives 10 and is refused.
TEST(ChannelPosition, PhysicalNumbersFirstThenFifteenMinusN) {
  const std::array<int, 2> seq01{0, 1};
  const std::array<int, 2> seq02{0, 2};
  const std::array<std::int16_t, 4> seq1514{15, 14, 13, 12};
  struct Case {
    int number;
    std::span<const int> seq;
    int channels;
    std::optional<int> position;
  } cases[] = {
      {0, seq01, 2, 0},   {1, seq01, 2, 1},
      {14, seq01, 2, 1},  // the default response channel: the second channel
      {15, seq01, 2, 0},  {2, seq02, 2, 1}, {1, seq02, 2, std::nullopt},
      {5, seq01, 2, std::nullopt}, {-1, seq01, 2, std::nullopt},
      {16, seq01, 2, std::nullopt}, {0, seq01, 0, std::nullopt},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(channel_position(k.number, k.seq, k.channels), k.position) << k.number;
  }
  // Here both readings agree: 14 is listed at position 1, and 15 - 14 is 1 as well.
  EXPECT_EQ(channel_position(14, std::span<const std::int16_t>(seq1514), 4), 1);
  EXPECT_EQ(channel_position(12, std::span<const std::int16_t>(seq1514), 4), 3);
}

}  // namespace
}  // namespace kymo
