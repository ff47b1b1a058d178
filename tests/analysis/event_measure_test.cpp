// Cursor-window and event measurements on waveforms with analytic answers.
#include "analysis/event_measure.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "analysis/cursor_windows.h"
#include "analysis/measure_test_waves.h"

namespace kymo {
namespace {

using test::clock_of;
using test::time_base;
using test::wave;

// ---- cursor windows ----

class CursorWindows : public ::testing::Test {
 protected:
  // Channel 0 holds 10 x its time (sample i holds i), channel 1 minus that.
  std::vector<float> t = time_base(1000);
  // Declared before channels, because members are built in declaration order and the spans in
  // channels point into these vectors. Resizing up or down afterwards would leave those spans
  // dangling.
  std::vector<float> up = wave(1000, [](double ms) { return 10.0 * ms; });
  std::vector<float> down = wave(1000, [](double ms) { return -10.0 * ms; });
  std::array<std::span<const float>, 2> channels{up, down};

  // Measures a single cursor set over both channels and returns its only result. The values come
  // back in channel order, so values[0] belongs to up and values[1] to down.
  CursorWindowValues one(float end, float width) {
    const std::array<CursorSet, 1> sets{CursorSet{end, width}};
    return measure_cursor_windows(sets, t, channels).front();
  }
};

// The signs of end and width choose the statistic and their magnitudes give the window: both
// positive means the mean, a negative end the minimum, a negative width the maximum, and the
// maximum again when both are negative. For 20 and 5 the window is 15 to 20 ms, samples 150 to
// 199, and the mean is (150 + 199) / 2 = 174.5. With width 0 the window still takes the sample at
// 20 ms, which holds 200.
TEST_F(CursorWindows, MeanMinimumMaximum) {
  struct Case {
    float end, width;
    WindowStat stat;
    float channel0, channel1;
  } cases[] = {
      {20, 5, WindowStat::mean, 174.5f, -174.5f},     // samples 150 .. 199
      {-20, 5, WindowStat::minimum, 150.0f, -199.0f},  // window 15 .. 20 ms
      {20, -5, WindowStat::maximum, 199.0f, -150.0f},
      {-20, -5, WindowStat::maximum, 199.0f, -150.0f},  // the maximum wins
      {20, 0, WindowStat::mean, 200.0f, -200.0f},       // at least one sample
  };
  for (const auto& k : cases) {
    const CursorWindowValues w = one(k.end, k.width);
    EXPECT_EQ(w.stat, k.stat);
    // The values are optionals, so this has to stop the test before the comparisons below
    // dereference them.
    ASSERT_TRUE(w.values[0] && w.values[1]) << k.end << " " << k.width;
    EXPECT_FLOAT_EQ(*w.values[0], k.channel0) << k.end << " " << k.width;
    EXPECT_FLOAT_EQ(*w.values[1], k.channel1) << k.end << " " << k.width;
  }
}

// A window that would begin before the sweep is cut at 0 and not refused. End 3 less width 5 gives
// -2, which becomes 0, and the mean of samples 0 to 29 is 29 / 2 = 14.5.
TEST_F(CursorWindows, StartBeforeTheSecondSampleMovesToZero) {
  const CursorWindowValues w = one(3, 5);  // -2 .. 3 ms
  EXPECT_EQ(w.startMs, 0.0f);
  EXPECT_EQ(w.stopMs, 3.0f);
  EXPECT_FLOAT_EQ(*w.values[0], 14.5f);  // samples 0 .. 29
}

// The 1000 samples are 0.1 ms apart, so the sweep ends near 100 ms and a window of 245 to 250 ms
// holds no sample. The result is an empty optional for each channel, not a zero that could pass
// for a measurement.
TEST_F(CursorWindows, WindowAfterTheLastSampleHasNoValue) {
  const CursorWindowValues w = one(250, 5);
  EXPECT_FALSE(w.values[0]);
  EXPECT_FALSE(w.values[1]);
}

// The row is set x channel count + channel position, so with two channels the second set starts at
// row 2. The argument 3 is the table column, while the sweep number 7 is stored counting from
// zero, as 6.
TEST_F(CursorWindows, StoresSetTimesChannelsPlusPosition) {
  const std::array<CursorSet, 2> sets{CursorSet{20, 5}, CursorSet{-20, 5}};
  const auto windows = measure_cursor_windows(sets, t, channels);
  ResultTable table;
  store_cursor_windows(windows, 2, table, 3, 7);
  EXPECT_FLOAT_EQ(table.value(0, 3), 174.5f);
  EXPECT_FLOAT_EQ(table.value(1, 3), -174.5f);
  EXPECT_FLOAT_EQ(table.value(2, 3), 150.0f);
  EXPECT_FLOAT_EQ(table.value(3, 3), -199.0f);
  EXPECT_EQ(table.sweep(3), 6);
}

// A count outside the range is limited, not refused: 99 gives the full number of sets and -1 gives
// none, so a bad setting cannot make a caller index past the cursor arrays.
TEST(CursorSets, CountIsClampedToTheSetsThatExist) {
  AnalysisSettings s;
  s.cursorCount = 99;
  EXPECT_EQ(cursor_sets(s).size(), static_cast<std::size_t>(kMaxCursorSets));
  s.cursorCount = -1;
  EXPECT_TRUE(cursor_sets(s).empty());
}

TEST(CursorRequest, AnAnalysisWithoutItsWindowsIsRefusedInWords) {
  struct Case {
    char type;
    int count;
    std::vector<std::array<float, 2>> sets;
    const char* problem;  // a part of the text; "" for none
  } cases[] = {
      {'N', 0, {}, ""},
      {'M', 0, {}, "the measurement (analysis type M) needs a cursor window"},
      {'M', 0, {{20, 10}}, ""},  // an older file's one set becomes the set in use
      {'M', 1, {{0, 0}}, "cursor set 1 is unset (0 ms wide at 0 ms)"},
      {'M', 2, {{20, 10}, {0, 0}}, "cursor set 2 is unset"},
      {'M', 1, {{20, 10}}, ""},
      {'H', 1, {{10, 10}}, "needs two cursor sets, the baseline window and the event window"},
      // H and I centre a window on its end: 1:4 is -1..3 ms, 2:4 is 0..4 ms.
      {'H', 2, {{1, 4}, {30, 10}}, "needs a baseline window (the first cursor set) that starts at or after 0 ms"},
      {'H', 2, {{2, 4}, {30, 10}}, ""},
      {'H', 2, {{10, 10}, {30, 0}}, "cursor set 2 (the event window) is 0 ms wide"},
      {'I', 3, {{10, 10}, {30, 10}, {50, 0}}, "cursor set 3 (the event window) is 0 ms wide"},
      {'I', 2, {{10, 10}, {30, 10}}, ""},
  };
  for (const Case& c : cases) {
    AnalysisSettings s;
    s.analysisType = c.type;
    s.cursorCount = c.count;
    // Sets not listed in a case keep the defaults of AnalysisSettings. The M case with count 0 and
    // no sets relies on this, since its first set must still read as unset.
    for (std::size_t k = 0; k < c.sets.size(); ++k) {
      s.cursorEndMs[k] = c.sets[k][0];
      s.cursorWidthMs[k] = c.sets[k][1];
    }
    const std::string problem = cursor_request_problem(s);
    SCOPED_TRACE(std::string(1, c.type) + " " + std::to_string(c.count) + ": " + problem);
    // An empty expectation needs an exact comparison: find("") succeeds at position 0 in any
    // string, so the search below would accept every message as "no problem".
    if (*c.problem == '\0')
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos);
  }
}

// ---- event measurement ----

AnalysisSettings event_settings(char polarity = 'A') {
  // The shared starting point of the event tests, which then alter single fields. The triangle
  // spans 20 to 30 ms, so the baseline window lies wholly before it and the event window just
  // encloses it.
  AnalysisSettings s;
  s.cursorCount = 2;
  s.cursorEndMs[0] = 5.0f;  // baseline 1 .. 9 ms: each window is centred on its end point
  s.cursorWidthMs[0] = 8.0f;
  s.cursorEndMs[1] = 25.0f;  // event 20 .. 30 ms
  s.cursorWidthMs[1] = 10.0f;
  // With 'A' the sign follows the waveform, as the upward and downward triangles show; 'P' and 'N'
  // force it.
  s.eventPolarity = polarity;
  return s;
}

TEST(HalfWidth, TriangleUpAndDown) {
  for (double amplitude : {10.0, -10.0}) {
    const auto x = wave(1000, test::triangle(20.0, 5.0, amplitude));
    const auto ev = measure_event(event_settings(), 'H', clock_of(1000), time_base(1000), x);
    ASSERT_EQ(ev.status, EventStatus::measured);
    const HalfWidthResult& r = *ev.halfWidth;
    EXPECT_EQ(r.sign, amplitude > 0 ? 1 : -1);
    EXPECT_FLOAT_EQ(r.amplitude, static_cast<float>(amplitude));
    EXPECT_EQ(r.baseline, 0.0f);
    EXPECT_NEAR(*r.halfWidthMs, 5.0f, 1e-4);
    EXPECT_NEAR(*r.secondWidthMs, 9.0f, 1e-4);  // 10 %: 20.5 .. 29.5 ms
    EXPECT_NEAR(*r.riseTime1090Ms, 4.0f, 1e-4);
    EXPECT_NEAR(*r.riseHalfMs, 22.5f, 1e-4);
    EXPECT_NEAR(*r.fallHalfMs, 27.5f, 1e-4);
  }
}

// The notch makes the rising side cross 50 % upwards twice, at 22.5 ms and again after the notch.
// 'N' takes the crossing nearest the peak, 'Y' the one furthest from it. The fall at 27.5 ms is
// the same for both, so the width changes only through the rise.
TEST(HalfWidth, FinalCrossingSettingChoosesAroundANotch) {
  auto x = wave(1000, test::triangle(20.0, 5.0, 10.0));
  for (int i = 236; i <= 238; ++i) x[i] = 3.0f;  // below 50 % on the rise
  AnalysisSettings s = event_settings();
  // Linear interpolation between sample 238, set to 3.0, and sample 239 at 23.9 ms, which holds
  // 7.8. The level 5.0 is reached 2.0 / 4.8 of the way through the 0.1 ms step, at about 23.842
  // ms.
  const float afterNotch = 23.8f + (5.0f - 3.0f) / (7.8f - 3.0f) * 0.1f;
  struct Case {
    char final;
    float rise, width;
  } cases[] = {{'N', afterNotch, 27.5f - afterNotch}, {'Y', 22.5f, 5.0f}};
  for (const auto& k : cases) {
    s.halfWidthFinalCrossing = k.final;
    const auto ev = measure_event(s, 'H', clock_of(1000), time_base(1000), x);
    EXPECT_NEAR(*ev.halfWidth->riseHalfMs, k.rise, 1e-4) << k.final;
    EXPECT_NEAR(*ev.halfWidth->halfWidthMs, k.width, 1e-4) << k.final;
  }
}

TEST(HalfWidth, PolarityLetters) {
  const auto x = wave(1000, test::triangle(20.0, 5.0, 10.0));
  // Forced negative on an upward event: the "peak" is the window's minimum (0).
  const auto neg = measure_event(event_settings('N'), 'H', clock_of(1000), time_base(1000), x);
  // Baseline and window minimum are both 0, so the amplitude is 0 while the sign still follows the
  // forced letter.
  EXPECT_EQ(neg.halfWidth->sign, -1);
  EXPECT_EQ(neg.halfWidth->amplitude, 0.0f);
  const auto pos = measure_event(event_settings('P'), 'H', clock_of(1000), time_base(1000), x);
  EXPECT_EQ(pos.halfWidth->sign, 1);
}

TEST(HalfWidth, TextAndStoredSeries) {
  const auto x = wave(1000, test::triangle(20.0, 5.0, 10.0));
  AnalysisSettings s = event_settings();
  const auto ev = measure_event(s, 'H', clock_of(1000), time_base(1000), x);
  EXPECT_EQ(event_text(ev, s, "Im (pA)"), "Peak=10Im (pA), 50%wd=5ms, 10%wd=9ms, 10-90 Rise=4ms");

  ResultTable table;
  // Position 1 makes the first series row 1, and sweep 4 goes to column 3 because sweeps are
  // passed counting from 1 and stored from 0.
  store_event(ev, 1, table, 4, "Im (pA)");
  // Row order of the stored series: the half width and its two crossing times, the second width
  // and its two, then the amplitude at index 6 and the 10-90 % rise time at index 8. Code that
  // reads the table by row depends on this order.
  const float expected[9] = {5.0f, 22.5f, 27.5f, 9.0f, 20.5f, 29.5f, 10.0f, 0.0f, 4.0f};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(table.value(1 + k, 3), expected[k], 1e-4) << k;
  EXPECT_EQ(table.sweep(3), 3);
}

TEST(HalfWidth, SecondWidthZeroIsLeftOutOfTheText) {
  const auto x = wave(1000, test::triangle(20.0, 5.0, 10.0));
  AnalysisSettings s = event_settings();
  s.secondWidthPercent = 0.0f;
  const auto ev = measure_event(s, 'H', clock_of(1000), time_base(1000), x);
  EXPECT_EQ(event_text(ev, s, "Im (pA)"), "Peak=10Im (pA), 50%wd=5ms, 10-90 Rise=4ms");
  // A trace resting exactly on the baseline never crosses the 0 % level.
  EXPECT_FALSE(ev.halfWidth->secondWidthMs);
  ResultTable table;
  store_event(ev, 0, table, 1, "Im (pA)");
  // Row 3 is the second width. The table holds plain floats, so an absent width is stored as -1,
  // which no real width can equal.
  EXPECT_EQ(table.value(3, 0), -1.0f);
}

// The peak at 25 ms is inside the window, but the falling crossings at 27.5 and 29.5 ms are not,
// so both widths stay empty and print as n/a. The rise time needs only 20.5 and 24.5 ms and is
// still reported.
TEST(HalfWidth, EventCutOffByTheWindowHasNoFall) {
  // The event window ends before the event falls to half: widths are -1.
  const auto x = wave(1000, test::triangle(20.0, 5.0, 10.0));
  AnalysisSettings s = event_settings();
  s.cursorEndMs[1] = 23.0f;  // 20 .. 26 ms
  s.cursorWidthMs[1] = 6.0f;
  const auto ev = measure_event(s, 'H', clock_of(1000), time_base(1000), x);
  ASSERT_TRUE(ev.halfWidth);
  EXPECT_FALSE(ev.halfWidth->halfWidthMs);
  EXPECT_NEAR(*ev.halfWidth->riseTime1090Ms, 4.0f, 1e-4);
  EXPECT_EQ(event_text(ev, s, "Im (pA)"), "Peak=10Im (pA), 50%wd=n/a, 10%wd=n/a, 10-90 Rise=4ms");
}

TEST(Charge, ConstantHundredPicoampsOverTenMilliseconds) {
  // 100 pA above a 0 baseline; the event window 20 .. 30 ms holds samples
  // 200 .. 299, and its trapezoid closes at sample 300, the window's end:
  // 100 segments of 0.1 ms, 1.00 pC (not the 1.01 of one segment more).
  const auto x = wave(1000, [](double t) { return t >= 10.0 ? 100.0 : 0.0; });
  const auto ev = measure_event(event_settings(), 'I', clock_of(1000), time_base(1000), x);
  ASSERT_TRUE(ev.charge);
  // The integral is kept in channel unit x ms. One segment is worth 100 x 0.1 = 10, so a tolerance
  // of 0.1 catches a single segment too many or too few.
  EXPECT_NEAR(ev.charge->integral, 1000.0f, 0.1);
  EXPECT_EQ(ev.charge->firstIndex, 200);
  EXPECT_EQ(ev.charge->lastIndex, 299);
  // 1 pA x ms is 0.001 pC, so 1000 pA x ms prints as 1 pC. The conversion is made for the text and
  // the table, not in the integral itself.
  EXPECT_EQ(event_text(ev, event_settings(), "Im (pA)"), "Charge = 1 pC");
  ResultTable table;
  store_event(ev, 1, table, 2, "Im (pA)");
  EXPECT_NEAR(table.value(1, 1), 1.0f, 1e-4);
}

TEST(Charge, TheUnitFollowsTheChannel) {
  // 100 units over 10 ms: 1000 unit x ms. A current is a charge in pC
  // whatever its prefix; anything else is an integral in its own unit x ms.
  const auto x = wave(1000, [](double t) { return t >= 10.0 ? 100.0 : 0.0; });
  const auto ev = measure_event(event_settings(), 'I', clock_of(1000), time_base(1000), x);
  ASSERT_TRUE(ev.charge);
  // The micro label is written as two literals because a hex escape takes in every hex digit after
  // it, and the A of the unit would become part of \xB5. A label without a unit in brackets, such
  // as IN 2, serves as the unit whole.
  struct Case {
    const char* label;
    const char* text;
    float stored;
  } cases[] = {
      {"Im (pA)", "Charge = 1 pC", 1.0f},
      {"Im (nA)", "Charge = 1000 pC", 1000.0f},
      {"Im (fA)", "Charge = 0.001 pC", 0.001f},
      {"Im (\xB5" "A)", "Charge = 1000000 pC", 1.0e6f},
      {"Im (uA)", "Charge = 1000000 pC", 1.0e6f},
      {"Vm (mV)", "Integral = 1000 mV\xC2\xB7ms", 1000.0f},
      {"Vm (V)", "Integral = 1000 V\xC2\xB7ms", 1000.0f},
      {"IN 2", "Integral = 1000 IN 2\xC2\xB7ms", 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(event_text(ev, event_settings(), c.label), c.text);
    ResultTable table;
    store_event(ev, 0, table, 1, c.label);
    // The tolerance scales with the expected value, as the stored results run from 0.001 to
    // 1000000 and no single absolute limit would suit both ends.
    EXPECT_NEAR(table.value(0, 0), c.stored, c.stored * 1e-4f);
  }
  EXPECT_EQ(label_unit("Im (pA)"), "pA");
  EXPECT_EQ(label_unit("pA"), "pA");
}

TEST(Charge, ThirdCursorSetIsTheIntegrationWindow) {
  const auto x = wave(1000, [](double t) { return t >= 10.0 ? 100.0 : 0.0; });
  AnalysisSettings s = event_settings();
  s.cursorCount = 3;
  s.cursorEndMs[2] = 50.0f;  // 49 .. 51 ms: 20 segments
  s.cursorWidthMs[2] = 2.0f;
  const auto ev = measure_event(s, 'I', clock_of(1000), time_base(1000), x);
  EXPECT_NEAR(ev.charge->integral, 200.0f, 0.1);
}

// Each trapezoid needs the sample after its first one. The window asks for samples 980 to 999, but
// 999 has no successor, so the last segment starts at 998 and 19 segments x 10 = 190 remain.
TEST(Charge, LastSegmentStopsAtTheChannelEnd) {
  const auto x = wave(1000, [](double t) { return t >= 10.0 ? 100.0 : 0.0; });
  AnalysisSettings s = event_settings();
  s.cursorEndMs[1] = 99.0f;  // 98 .. 100 ms: the window's end is one past the last sample
  s.cursorWidthMs[1] = 2.0f;
  const auto ev = measure_event(s, 'I', clock_of(1000), time_base(1000), x);
  ASSERT_TRUE(ev.charge);
  EXPECT_EQ(ev.charge->lastIndex, 998);
  EXPECT_NEAR(ev.charge->integral, 190.0f, 0.1);
}

// Windows are centred on their end, so 1:4 begins at -1 ms and 150:10 begins at 145 ms, past the
// 100 ms sweep. Unlike a cursor window, an event window that leaves the sweep is refused and not
// cut.
TEST(EventMeasurement, WindowsThatCannotBeMeasured) {
  const auto x = wave(1000, test::triangle(20.0, 5.0, 10.0));
  struct Case {
    const char* what;
    float end0, width0, end1, width1;
    int count;
    char type;
    EventStatus status;
  } cases[] = {
      {"baseline starts before 0", 1, 4, 25, 10, 2, 'H', EventStatus::outsideSweep},
      {"event past the sweep", 5, 8, 150, 10, 2, 'H', EventStatus::outsideSweep},
      {"empty baseline window", 5, 0, 25, 10, 2, 'H', EventStatus::emptyWindow},
      {"empty event window", 5, 8, 25, 0, 2, 'H', EventStatus::emptyWindow},
      {"one cursor set", 5, 8, 25, 10, 1, 'H', EventStatus::notRequested},
      {"not an event analysis", 5, 8, 25, 10, 2, 'M', EventStatus::notRequested},
  };
  for (const auto& k : cases) {
    AnalysisSettings s = event_settings();
    s.cursorEndMs[0] = k.end0;
    s.cursorWidthMs[0] = k.width0;
    s.cursorEndMs[1] = k.end1;
    s.cursorWidthMs[1] = k.width1;
    s.cursorCount = k.count;
    const auto ev = measure_event(s, k.type, clock_of(1000), time_base(1000), x);
    EXPECT_EQ(ev.status, k.status) << k.what;
    EXPECT_FALSE(ev.halfWidth) << k.what;
    EXPECT_EQ(event_text(ev, s, "x"), "") << k.what;
    ResultTable table;
    store_event(ev, 0, table, 1, "Im (pA)");
    // An event that was not measured adds no rows at all; -1 is kept for a width missing from a
    // measured event.
    EXPECT_EQ(table.row_count(), 0) << k.what;
  }
}

// Only the first entry of the list counts, and the result is its position in seq, not the channel
// number: "2,0" names channel 2, which sits at position 1.
TEST(MeasuredChannel, FirstDisplayChannelByPhysicalNumber) {
  const std::array<int, 2> seq{0, 2};
  EXPECT_EQ(measured_channel_position("2,0", seq, 2).position, 1);
  EXPECT_EQ(measured_channel_position("0", seq, 2).position, 0);
  EXPECT_EQ(measured_channel_position("14", seq, 2).position, 1);
  const auto missing = measured_channel_position("5", seq, 2);
  EXPECT_FALSE(missing.position);
  EXPECT_EQ(missing.error, "Channel 5 is not recorded in this file");
  // These fail before any lookup in seq and share one message, separate from that of channel 5,
  // which is a valid number but not recorded. ",3" is refused because its first entry is empty;
  // the 3 after it is not tried.
  for (const char* bad : {"16", "", "abc", "-1", ",3"}) {
    const auto r = measured_channel_position(bad, seq, 2);
    EXPECT_FALSE(r.position) << bad;
    EXPECT_EQ(r.error, "ERROR: channel number > 15 or < 0!!!") << bad;
  }
}

}  // namespace
}  // namespace kymo
