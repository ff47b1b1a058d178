// Synthetic recordings hold the events we asked for, at the times and with
// the sizes we asked for, and are the same every time for the same seed.
#include "recording/abf_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>

#include "written_file_helpers.h"

namespace kymo {
namespace {

// Sweep count, noise and baseline keep their defaults. The default size covers 2000 x 50 us = 100
// ms, so an event placed later than that would fall outside the trace.
SynthRecording one_channel(int samples = 2000, float intervalUs = 50.0f) {
  SynthRecording r;
  r.file.samplesPerChannel = samples;
  r.file.sampleIntervalUs = intervalUs;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}};
  return r;
}

// The buffer gets its full length before the call, because synth_trace fills the span it is
// handed. `position` is an index into r.file.channels, not a physical channel number.
std::vector<float> trace_of(const SynthRecording& r, int sweep = 0, int position = 0) {
  std::vector<float> v(static_cast<std::size_t>(r.file.samplesPerChannel));
  synth_trace(r, sweep, position, v);
  return v;
}

TEST(Synth, EventShapesPeakWithTheirAmplitudeWhereTheyShould) {
  struct Case {
    SynthShape shape;
    float tauRise, tauDecay;
    double peakAfterMs;  // analytic
  };
  // An alpha function peaks one tauRise after its onset. A difference of exponentials peaks at
  // rise * decay / (decay - rise) * ln(decay / rise), here 0.556 * 2.303 = 1.28 ms. That formula
  // is symmetric in the two constants, so the swapped case must peak at the same time and with the
  // same sign.
  const Case cases[] = {
      {SynthShape::Alpha, 2.0f, 0.0f, 2.0},
      {SynthShape::BiExp, 0.5f, 5.0f, 0.5 * 5.0 / 4.5 * std::log(10.0)},
      {SynthShape::BiExp, 5.0f, 0.5f, 0.5 * 5.0 / 4.5 * std::log(10.0)},  // time constants swapped
  };
  for (const Case& c : cases) {
    SynthRecording r = one_channel(4000, 10.0f);  // 0.01 ms steps
    // The onset at 10 ms is sample 1000 and the amplitude is negative, which is why the peak is
    // looked for with min_element.
    r.events.push_back({0, c.shape, 10.0f, -50.0f, c.tauRise, c.tauDecay, 0.0f});
    const std::vector<float> v = trace_of(r);
    const auto peak = std::min_element(v.begin(), v.end());
    EXPECT_NEAR(*peak, -50.0f, 0.01f);
    // The true peak can lie between two samples, so the tolerance is one 0.01 ms step plus a
    // little for rounding.
    EXPECT_NEAR((peak - v.begin()) * 0.01, 10.0 + c.peakAfterMs, 0.011);
    EXPECT_EQ(v[999], 0.0f) << "nothing before the onset";
  }
}

TEST(Synth, SpikeHasItsHalfWidthAndTheResponseFollowsAfterTheLatency) {
  SynthRecording r;
  r.file.samplesPerChannel = 5000;
  r.file.sampleIntervalUs = 10.0f;
  r.file.channels = {{0, "V", "mV", 1.0f / 256}, {1, "I", "pA", 1.0f / 16}};
  // One resting level per channel position. The spike rides on -65 mV, while the response starts
  // from 0 pA.
  r.baseline = {-65.0f, 0.0f};
  // The channels of the pair keep their defaults, which put the spike at position 0 and the
  // response at position 1. The spike height is also left at its default.
  SynthSpikePair pair;
  pair.timeMs = 12.0f;
  pair.spikeHalfWidthMs = 1.0f;
  pair.latencyMs = 3.0f;
  pair.responseShape = SynthShape::Alpha;
  pair.tauRiseMs = 1.0f;
  pair.responseAmplitude = -40.0f;
  r.spikes.push_back(pair);
  const std::vector<float> pre = trace_of(r, 0, 0);
  const std::vector<float> post = trace_of(r, 0, 1);
  const auto top = std::max_element(pre.begin(), pre.end());
  // -65 mV of baseline plus the default spike height of 100 mV. The half level below uses the same
  // 100.
  EXPECT_NEAR(*top, 35.0f, 1e-3f);
  // timeMs is the time of the spike's peak, not of its onset: 12 ms / 0.01 ms = sample 1200.
  EXPECT_EQ(top - pre.begin(), 1200);
  const float half = -65.0f + 50.0f;
  // The width is measured by counting samples at or above half height. About 100 samples of 0.01
  // ms make 1 ms, and the tolerance allows two samples for the two crossings.
  const long above = std::count_if(pre.begin(), pre.end(), [&](float x) { return x >= half; });
  EXPECT_NEAR(above * 0.01, 1.0, 0.02);
  const auto low = std::min_element(post.begin(), post.end());
  EXPECT_NEAR(*low, -40.0f, 1e-3f);
  EXPECT_EQ(low - post.begin(), 1200 + 300 + 100);  // spike peak + latency + alpha peak time
}

TEST(Synth, JitterMovesSpikeAndResponseTogetherWithinItsBound) {
  SynthRecording r = demo_recording();
  std::set<double> times;
  for (int k = 0; k < r.file.sweeps; ++k) {
    // The demo's spike is nominally at 20 ms, and its jitter may move it by at most 0.5 ms either
    // way.
    const double t = synth_spike_time_ms(r, 0, k);
    EXPECT_LE(std::abs(t - 20.0), 0.5);
    times.insert(t);
    const std::vector<float> pre = trace_of(r, k, 0);
    const auto top = std::max_element(pre.begin(), pre.end());
    // Demo samples are 0.05 ms apart, so the highest sample may be up to four samples from the
    // reported time. This ties synth_spike_time_ms to what synth_trace really draws.
    EXPECT_NEAR((top - pre.begin()) * 0.05, t, 0.2) << "sweep " << k;
  }
  EXPECT_GT(times.size(), 10u) << "each sweep has its own spike time";
}

TEST(Synth, StepsAndRampsCoverTheirTimes) {
  SynthRecording r = one_channel(1000, 100.0f);  // 0.1 ms per sample
  // Starts at 10 ms and lasts 20 ms, so it covers samples 100 to 300. The level is 5 plus 1 per
  // sweep, which gives 5 + 2 * 1 = 7 in sweep 2.
  r.steps.push_back({0, 10.0f, 20.0f, 5.0f, 1.0f});
  // Runs from -2 to 8 over 10 ms starting at 50 ms, which is 0.1 per sample. Sample 510 is 1 ms in
  // and reads -1, and sample 599 is 9.9 ms in and reads 7.9.
  r.ramps.push_back({0, 50.0f, 10.0f, -2.0f, 8.0f});
  const std::vector<float> s0 = trace_of(r, 0);
  const std::vector<float> s2 = trace_of(r, 2);
  // Away from the edges, where sample times meet the boundaries exactly.
  EXPECT_EQ(s0[98], 0.0f);
  EXPECT_EQ(s0[101], 5.0f);
  EXPECT_EQ(s0[298], 5.0f);
  EXPECT_EQ(s0[302], 0.0f);
  EXPECT_EQ(s2[150], 7.0f) << "the amplitude grows per sweep";
  EXPECT_EQ(s0[498], 0.0f);
  EXPECT_NEAR(s0[510], -1.0f, 1e-4f);
  EXPECT_NEAR(s0[550], 3.0f, 1e-4f);
  EXPECT_NEAR(s0[599], 7.9f, 1e-4f);
  // The trace drops back to the baseline after the ramp and does not hold its end level of 8.
  EXPECT_EQ(s0[602], 0.0f);
}

TEST(Synth, NoiseHasItsRmsAndFollowsTheSeed) {
  // The length sets how tight the checks below can be. For independent samples the mean scatters
  // by about 3 / sqrt(20000) = 0.02, well inside the tolerance of 0.1.
  SynthRecording r = one_channel(20000);
  r.noiseRms = {3.0f};
  r.seed = 42;
  const std::vector<float> a = trace_of(r, 0);
  const std::vector<float> b = trace_of(r, 0);
  const std::vector<float> other_sweep = trace_of(r, 1);
  // Asking twice for the same sweep must give identical noise, so no generator state may carry
  // over from one call to the next.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other_sweep);
  // The 0.0 makes accumulate add in double. An integer 0 would cut the running sum to a whole
  // number at every step.
  const double mean = std::accumulate(a.begin(), a.end(), 0.0) / a.size();
  double ss = 0;
  for (float x : a) ss += (x - mean) * (x - mean);
  EXPECT_NEAR(std::sqrt(ss / a.size()), 3.0, 0.1);
  EXPECT_NEAR(mean, 0.0, 0.1);
  r.seed = 43;
  EXPECT_NE(trace_of(r, 0), a);
}

TEST(Synth, DemoRecordingWritesAndReadsBack) {
  testing::ScratchDir dir;
  const std::string path = dir.file("demo.abf");
  const SynthRecording demo = demo_recording();
  ASSERT_TRUE(write_synth(path, demo));
  testing::DecodedRecording r = testing::decode_recording(path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.sweeps(), 20);
  EXPECT_EQ(r.channels(), 2);
  EXPECT_EQ(r.perChannel, 2000u);
  std::vector<float> expected(2000);
  for (int k = 0; k < 20; ++k) {
    for (int p = 0; p < 2; ++p) {
      // The expected trace is made afresh and passed through abf_decoded_value, which accounts for
      // the channel's scaling and the sample format. That lets the comparison be exact.
      synth_trace(demo, k, p, expected);
      for (int j = 0; j < 2000; ++j)
        ASSERT_EQ(r.values[k][p][j], abf_decoded_value(expected[j], demo.file.channels[p], demo.file.format));
    }
  }
  // Same recording, same bytes.
  ASSERT_TRUE(write_synth(dir.file("again.abf"), demo));
  EXPECT_EQ(testing::read_bytes(path), testing::read_bytes(dir.file("again.abf")));
}

TEST(Synth, BadRecordingsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(SynthRecording&)> change;
  };
  const Case cases[] = {
      {"event on channel 1 of 1", [](SynthRecording& r) { r.events.push_back({1}); }},
      {"negative channel", [](SynthRecording& r) { r.steps.push_back({-1}); }},
      {"zero tau", [](SynthRecording& r) { r.events.push_back({0, SynthShape::Alpha, 0, 1, 0.0f}); }},
      {"NaN amplitude", [](SynthRecording& r) { r.events.push_back({0, SynthShape::Alpha, 0, std::nanf("")}); }},
      {"negative noise", [](SynthRecording& r) { r.noiseRms = {-1.0f}; }},
      {"zero-length ramp", [](SynthRecording& r) { r.ramps.push_back({0, 1.0f, 0.0f}); }},
      {"spike to a missing channel", [](SynthRecording& r) { r.spikes.push_back(SynthSpikePair{}); }},
      {"zero half-width", [](SynthRecording& r) {
         SynthSpikePair p;
         // The default response channel is missing from a one-channel recording. Pointing it at 0
         // leaves the half-width as the fault to be found.
         p.postChannel = 0;
         p.spikeHalfWidthMs = 0;
         r.spikes.push_back(p);
       }},
      {"bad file spec", [](SynthRecording& r) { r.file.sweeps = -1; }},
  };
  testing::ScratchDir dir;
  for (const Case& c : cases) {
    SynthRecording r = one_channel();
    c.change(r);
    // check_synth returns the reason for refusal, and an empty string means the recording is
    // acceptable.
    EXPECT_FALSE(check_synth(r).empty()) << c.what;
    EXPECT_FALSE(write_synth(dir.file("bad.abf"), r)) << c.what;
    // The cases share one file name, so a file left behind by one case would also fail those after
    // it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.abf"))) << c.what;
  }
}

}  // namespace
}  // namespace kymo
