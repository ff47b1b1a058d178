// The recording and sweep as the measurement code sees them.
#include "analysis/sweep_views.h"

#include <gtest/gtest.h>

#include "analysis/event_measure.h"
#include "analysis/spike_step.h"

namespace kymo {
namespace {

TEST(SweepViews, ClockChannelsAndSamplingSequence) {
  RecordingInfo info;
  info.sampleIntervalMs = 0.1f;
  info.samplesPerChannel = 30640;
  info.sweepDurationMs = 3064.0f;
  info.clockChangeIndex = 15320;
  info.channelCount = 2;
  // Channel 2 is sampled second here, so number and position differ: looking up number 2 has to
  // give position 1, and a lookup that returned the number itself would fail.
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
  // Asking for 99 channels gives 16 views, so too large a count is cut down and not followed past
  // the sweep's channels.
  EXPECT_EQ(channel_views(sweep, 99).size(), 16u);
  // The spans refer to the sweep's own samples, so writing 9 through the second span changes
  // sweep.channel[1] itself.
  auto spans = channel_spans(sweep, 2);
  spans[1][0] = 9.0f;
  EXPECT_EQ(sweep.channel[1][0], 9.0f);
}

}  // namespace
}  // namespace kymo

namespace kymo {
namespace {

RecordingInfo two_channels(int samples) {
  RecordingInfo info;
  info.sampleIntervalMs = 0.1f;
  info.samplesPerChannel = static_cast<std::uint32_t>(samples);
  info.sweepDurationMs = samples * 0.1f;
  info.channelCount = 2;
  info.header.adcSamplingSeq = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  return info;
}

TEST(SpikeStep, ChannelsByNumberAndTriggerModes) {
  const RecordingInfo info = two_channels(100);
  SweepData sweep;
  sweep.timeBase.resize(100);
  for (int i = 0; i < 100; ++i) sweep.timeBase[i] = i / 10.0f;
  sweep.channel[0].assign(100, -60.0f);
  sweep.channel[0][50] = 20.0f;        // one spike at 5 ms
  sweep.channel[1].assign(100, 1.0f);  // flat response

  AnalysisSettings s;
  EXPECT_FALSE(run_spike_step(s, info, sweep).requested);

  s.staChannel = 0 + 15;  // position 0 by the 15 - n rule
  s.postSynChannel = 14;  // the second channel
  SpikeStep step = run_spike_step(s, info, sweep);
  EXPECT_EQ(step.triggerPosition, 0);
  EXPECT_EQ(step.responsePosition, 1);
  ASSERT_TRUE(step.outcome.accepted);
  EXPECT_EQ(*step.outcome.accepted, 50);

  // In this mode the level is compared with the slope. No sample is above 20, so a level of 500
  // can only be passed by the rise from -60 to 20, and the hit stays at sample 50.
  s.triggerMode = 'D';
  s.triggerLevel = 500.0f;  // the rise is 80 units in 0.1 ms: 800 per ms
  step = run_spike_step(s, info, sweep);
  EXPECT_EQ(step.outcome.accepted, 50);

  // With two channels recorded, 5 names neither, whether taken as it stands or as 15 - 5 = 10. The
  // trigger channel still holds its spike, yet the step reports the error and accepts none.
  s.postSynChannel = 5;
  step = run_spike_step(s, info, sweep);
  EXPECT_EQ(step.error, "PostSynResp channel 5 is not recorded in this file");
  EXPECT_FALSE(step.outcome.accepted);
}

}  // namespace
}  // namespace kymo
