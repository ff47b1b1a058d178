// The recording and sweep as the measurement code sees them.
#include "analysis/sweep_views.h"

#include <gtest/gtest.h>

#include "analysis/event_measure.h"

namespace kymo {
namespace {

TEST(SweepViews, ClockChannelsAndSamplingSequence) {
  RecordingInfo info;
  info.sampleIntervalMs = 0.1f;
  info.samplesPerChannel = 30640;
  info.sweepDurationMs = 3064.0f;
  info.clockChangeIndex = 15320;
  info.channelCount = 2;
  info.header.adcSamplingSeq = {0, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

  const SampleClock c = sample_clock_of(info);
  EXPECT_EQ(c.samplesPerChannel, 30640);
  EXPECT_EQ(index_of_time(c, 10.0f), 100);

  const auto seq = sampling_sequence(info);
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(channel_position(2, seq, info.channelCount), 1);
  EXPECT_EQ(measured_channel_position("2,0", seq, info.channelCount).position, 1);

  SweepData sweep;
  sweep.channel[0] = {1, 2, 3};
  sweep.channel[1] = {4, 5, 6};
  EXPECT_EQ(channel_views(sweep, 2).size(), 2u);
  EXPECT_EQ(channel_views(sweep, 99).size(), 16u);
  auto spans = channel_spans(sweep, 2);
  spans[1][0] = 9.0f;
  EXPECT_EQ(sweep.channel[1][0], 9.0f);
}

}  // namespace
}  // namespace kymo
