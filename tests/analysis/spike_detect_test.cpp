// Spike detection, spike choice, the post-synaptic response, and the trace
// offsets and clipping that come before them.
#include "analysis/spike_detect.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "analysis/measure_test_waves.h"
#include "analysis/trace_offsets.h"

namespace kymo {
namespace {

using test::clock_of;
using test::wave;

// Square spikes 0.3 ms wide, height 50, starting at the given times (ms).
std::vector<float> spikes_at(int samples, std::vector<double> startsMs) {
  return wave(samples, [startsMs](double t) {
    for (double s : startsMs) {
      if (t >= s - 1e-9 && t < s + 0.3 - 1e-9) return 50.0;
    }
    return -60.0;
  });
}

TEST(DetectCrossings, TwoSpikesAndTheSecondChosen) {
  const auto trigger = spikes_at(1000, {10.0, 30.0});
  const TriggerCrossings c = detect_crossings(trigger, 0, 0.0f, false);
  ASSERT_EQ(c.total, 2);
  EXPECT_EQ(c.index[0], 100);
  EXPECT_EQ(c.index[1], 300);
  EXPECT_EQ(select_spike(c, 2, 0.0f, clock_of(1000)), 300);
  EXPECT_FALSE(select_spike(c, 3, 0.0f, clock_of(1000)));
  EXPECT_FALSE(select_spike(c, 0, 0.0f, clock_of(1000)));
}

TEST(DetectCrossings, ValueEqualToTheLevelNeitherTriggersNorRearms) {
  const std::vector<float> trigger{-1, 1, 0, 0, 0, 1, 0, 1, -1, 1};
  const TriggerCrossings c = detect_crossings(trigger, 0, 0.0f, false);
  ASSERT_EQ(c.total, 2);  // at 1, and at 9 after the re-arm at 8
  EXPECT_EQ(c.index[0], 1);
  EXPECT_EQ(c.index[1], 9);
}

TEST(DetectCrossings, AlignToPeakMovesToTheHighestSampleBeforeTheFall) {
  const std::vector<float> trigger{-1, 1, 3, 7, 5, 8, 2, -1, 4, 6, -1};
  const TriggerCrossings plain = detect_crossings(trigger, 0, 0.0f, false);
  const TriggerCrossings aligned = detect_crossings(trigger, 0, 0.0f, true);
  ASSERT_EQ(aligned.total, 2);
  EXPECT_EQ(plain.index[0], 1);
  EXPECT_EQ(aligned.index[0], 5);
  EXPECT_EQ(aligned.index[1], 9);
}

TEST(DetectCrossings, StartIndexFromTheMinimumLatency) {
  const SampleClock c = clock_of(1000);
  EXPECT_EQ(trigger_start_index(c, 15.0f), 150);
  EXPECT_EQ(trigger_start_index(c, 0.0f), 0);
  EXPECT_EQ(trigger_start_index(c, 100.0f), 0);  // not below the sweep duration: ignored
  EXPECT_EQ(trigger_start_index(c, 250.0f), 0);
  const auto trigger = spikes_at(1000, {10.0, 30.0});
  EXPECT_EQ(detect_crossings(trigger, trigger_start_index(c, 15.0f), 0.0f, false).index[0], 300);
}

TEST(DetectCrossings, ThousandsOfCrossingsAreCountedNotStored) {
  // 5000 crossings: the list keeps the first 30 (and the 31st for the dead
  // time); ASan guards the rest, also while aligning to peaks.
  std::vector<float> trigger(10000);
  for (std::size_t i = 0; i < trigger.size(); ++i) trigger[i] = i % 2 ? 1.0f + i % 3 : -1.0f;
  for (bool align : {false, true}) {
    const TriggerCrossings c = detect_crossings(trigger, 0, 0.0f, align);
    EXPECT_EQ(c.total, 5000);
    EXPECT_EQ(c.listed(), 30);
    EXPECT_EQ(c.index[29], 59);
    EXPECT_EQ(c.index[30], 61);
    const SampleClock clock = clock_of(10000);
    EXPECT_EQ(select_spike(c, 30, 0.0f, clock), 59);
    EXPECT_FALSE(select_spike(c, 30, 0.5f, clock));  // the 31st follows 0.2 ms later
    EXPECT_FALSE(select_spike(c, 31, 0.0f, clock));
  }
}

TEST(SelectSpike, DeadTimeRejectsASpikeFollowedTooSoon) {
  const auto trigger = spikes_at(1000, {10.0, 13.0});
  const TriggerCrossings c = detect_crossings(trigger, 0, 0.0f, false);
  const SampleClock clock = clock_of(1000);
  EXPECT_FALSE(select_spike(c, 1, 5.0f, clock));   // 3 ms < 5 ms
  EXPECT_EQ(select_spike(c, 2, 5.0f, clock), 130);  // the last is always accepted
  EXPECT_EQ(select_spike(c, 1, 2.0f, clock), 100);
  EXPECT_EQ(select_spike(c, 1, 0.0f, clock), 100);
}

// A response resting at 2 that rises linearly from 10.5 ms to 12 at 12.5 ms
// and stays there: amplitude 10, 10 % at 10.7 ms, 90 % at 12.3 ms.
std::vector<float> response(double sign) {
  return wave(1000, [sign](double t) {
    if (t < 10.5) return 2.0;
    if (t < 12.5) return 2.0 + sign * 5.0 * (t - 10.5);
    return 2.0 + sign * 10.0;
  });
}

TEST(MeasureResponse, AmplitudeLatencyAndRiseTime) {
  for (double sign : {1.0, -1.0}) {
    const auto r = measure_response(response(sign), 100, clock_of(1000), 3.0f, sign < 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->baselineFirst, 70);
    EXPECT_EQ(r->searchEnd, 130);
    EXPECT_EQ(r->peakIndex, 125);
    EXPECT_FLOAT_EQ(r->baseline, 2.0f);
    EXPECT_NEAR(r->amplitude, sign * 10.0, 1e-4);
    EXPECT_NEAR(*r->t10Ms, 10.7f, 1e-4);
    EXPECT_NEAR(*r->t90Ms, 12.3f, 1e-4);
    EXPECT_NEAR(*r->riseTimeMs, 1.6f, 1e-4);
    EXPECT_NEAR(r->latencyMs, 0.7f, 1e-4);
  }
}

TEST(MeasureResponse, EdgesOfTheSweep) {
  const SampleClock clock = clock_of(1000);
  const auto x = response(1.0);
  // A crossing at sample 0: no samples before it, the baseline is x[0].
  const auto first = measure_response(x, 0, clock, 3.0f, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->baseline, 2.0f);
  // A crossing on the last sample still measures (one-sample search).
  EXPECT_TRUE(measure_response(x, 999, clock, 3.0f, false));
  // No peak-search time: nothing to measure.
  EXPECT_FALSE(measure_response(x, 100, clock, 0.0f, false));
  EXPECT_FALSE(measure_response(x, 1000, clock, 3.0f, false));
  EXPECT_FALSE(measure_response(x, -1, clock, 3.0f, false));
}

TEST(MeasureResponse, NoRiseMeansNoLatency) {
  // Flat response: the peak is the reference sample itself.
  const std::vector<float> flat(1000, 2.0f);
  const auto r = measure_response(flat, 100, clock_of(1000), 3.0f, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->amplitude, 0.0f);
  EXPECT_FALSE(r->t10Ms);
  EXPECT_EQ(r->latencyMs, 0.0f);
  EXPECT_FALSE(r->riseTimeMs);
}

TEST(DetectSpike, SettingsDriveTheWholeStepAndTheRows) {
  AnalysisSettings s;
  s.staChannel = 1;
  s.triggerLevel = 0.0f;
  s.triggerSpikeNumber = 1;
  s.peakSearchMs = 3.0f;
  const SampleClock clock = clock_of(1000);
  const auto post = response(1.0);

  ResultTable table;
  const SpikeOutcome hit = detect_spike(s, clock, spikes_at(1000, {10.0}), post);
  ASSERT_TRUE(hit.response);
  store_sta_row(hit, table, 3);
  EXPECT_NEAR(table.value(0, 2), 10.0f, 1e-4);
  EXPECT_NEAR(table.value(1, 2), 0.7f, 1e-4);
  EXPECT_NEAR(table.value(2, 2), 1.6f, 1e-4);
  EXPECT_EQ(table.sweep(2), 2);

  const auto markers = sta_markers(hit, clock, test::time_base(1000));
  ASSERT_TRUE(markers);
  EXPECT_FLOAT_EQ(markers->baselineFromMs, 7.0f);
  EXPECT_FLOAT_EQ(markers->baselineToMs, 10.0f);
  EXPECT_EQ(markers->peakSample, 125);
  EXPECT_NEAR(markers->t10Sample, 107, 1);  // the sample holding 10.7 ms
  EXPECT_NEAR(markers->t90Sample, 123, 1);
  EXPECT_EQ(markers->triggerSample, 100);

  s.deadTimeMs = 5.0f;
  const SpikeOutcome rejected = detect_spike(s, clock, spikes_at(1000, {10.0, 13.0}), post);
  EXPECT_FALSE(rejected.response);
  store_sta_row(rejected, table, 4);
  EXPECT_EQ(table.value(0, 3), 0.0f);
  EXPECT_EQ(table.sweep(3), 3);
  EXPECT_FALSE(sta_markers(rejected, clock, test::time_base(1000)));
}

TEST(TraceOffset, ColumnsRowsAndOneTracePerRow) {
  struct Case {
    char mode;
    int k, n, rows;
    float x, y;
  } cases[] = {
      {'C', 6, 10, 2, 2.0f, 3.0f},  // m = 5: column 1, row 1; cut to whole numbers
      {'C', 7, 10, 2, 2.0f, 7.0f},  // column 1, row 2: 7.8 cut to 7
      {'R', 7, 10, 2, 5.0f, 3.0f},
      {'Y', 3, 10, 2, 6.0f, 9.0f},  // Yes: 3 x 2 ms and 3 x 3 units (whole parts)
      {'N', 3, 10, 2, 0.0f, 0.0f},
      {'C', 3, 10, 0, 0.0f, 11.0f},  // no row count: one column
      {'C', 0, 0, 2, 0.0f, 0.0f},
      // Extreme row counts and sweep counts stay exact (no overflow).
      {'C', 5, 10, 2147483647, 13.0f, 0.0f},   // one trace per column
      {'R', 5, 10, -2147483647 - 1, 13.0f, 0.0f},  // no row count: one row
      {'C', 5, 2147483647, 2, 0.0f, 19.0f},
      {'R', 1073741824, 2147483647, 2, 0.0f, 3.0f},  // m = 2^30: row 1, first in it
  };
  for (const auto& k : cases) {
    const TraceOffset o = trace_offset(k.mode, k.k, k.n, k.rows, 2.7f, 3.9f);
    EXPECT_FLOAT_EQ(o.xMs, k.x) << k.mode << k.k;
    EXPECT_FLOAT_EQ(o.y, k.y) << k.mode << k.k;
  }
  // Offsets below one unit are cut to nothing: "Yes" then stacks the traces.
  const TraceOffset small = trace_offset('Y', 4, 10, 2, 0.5f, 0.5f);
  EXPECT_EQ(small.xMs, 0.0f);
  EXPECT_EQ(small.y, 0.0f);
}

TEST(TraceOffset, AppliedToTimesAndEveryChannel) {
  std::vector<float> t{0, 1}, a{1, 2}, b{3, 4};
  const std::array<std::span<float>, 2> channels{a, b};
  apply_trace_offset({5.0f, -1.0f}, t, channels);
  EXPECT_EQ(t, (std::vector<float>{5, 6}));
  EXPECT_EQ(a, (std::vector<float>{0, 1}));
  EXPECT_EQ(b, (std::vector<float>{2, 3}));
}

TEST(ClipChannels, EachChannelIntoItsOwnRange) {
  // Channel 1's limits are reversed and channel 2's never given (0, 0):
  // neither is a range, and clipping to them would flatten the recording.
  std::vector<float> a{-5, 0, 5}, b{-5, 0, 5}, c{-5, 0, 5};
  const std::array<std::span<float>, 3> channels{a, b, c};
  const std::array<float, 3> upper{1, 10, 0}, lower{-1, 20, 0};
  clip_channels(channels, upper, lower);
  EXPECT_EQ(a, (std::vector<float>{-1, 0, 1}));
  EXPECT_EQ(b, (std::vector<float>{-5, 0, 5}));
  EXPECT_EQ(c, (std::vector<float>{-5, 0, 5}));
}

}  // namespace
}  // namespace kymo
