// A sweep read and conditioned in two halves on two threads is the sweep
// read_sweep and condition_sweep give, to the bit, with the same corrections
// of the settings; the average's sums and the scaling limits over the same
// halves are those of one thread.
#include "run/sweep_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "analysis/averaging.h"
#include "analysis/sweep_conditioning.h"
#include "display/trace_display.h"
#include "recording/abf_library.h"
#include "recording/abf_synth.h"
#include "recording/open_recording.h"

namespace {

namespace fs = std::filesystem;
using namespace kymo;

struct Opened {
  AnalysisSettings settings;
  RecordingInfo info;
};

struct Case {
  const char* name;
  int channels;
  AbfSampleFormat format;
  int samples;
  float filterHz;
  float offsetStartMs, offsetLengthMs;
};

void open_synth(const Case& c, Opened& o) {
  const fs::path p = fs::temp_directory_path() / (std::string("kymo_halves_") + c.name + ".abf");
  SynthRecording r;
  r.file.format = c.format;
  r.file.sweeps = 3;
  r.file.samplesPerChannel = c.samples;
  r.file.sampleIntervalUs = 50.0f;
  r.file.channels.clear();
  for (int k = 0; k < c.channels; ++k) {
    r.file.channels.push_back({std::int16_t(k), "c" + std::to_string(k), "pA", 1.0f / 16, 0.5f * float(k)});
    r.noiseRms.push_back(3.0f);
    r.baseline.push_back(20.0f + float(k));
  }
  r.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 300, .amplitude = -40,
                      .tauRiseMs = 2.0f, .amplitudeStep = -5.0f});
  ASSERT_TRUE(write_synth(p.string(), r)) << p;
  ASSERT_EQ(kymo_test::open_into(o.settings, o.info, p.string()), AbfError::None);
}

TEST(SweepPipeline, TwoThreadsGiveTheSweepOfOneToTheBit) {
  const Case cases[] = {
      {"two", 2, AbfSampleFormat::Int16, 50000, 1000.0f, 0.0f, 10.0f},
      // The offset period lies in the second half; the filter is wide.
      {"late_period", 1, AbfSampleFormat::Int16, 40000, 300.0f, 1500.0f, 200.0f},
      // Stored floats, three channels, no filter; a period past the sweep's
      // end is corrected in the settings.
      {"floats", 3, AbfSampleFormat::Float32, 20001, 0.0f, 5000.0f, 50.0f},
      {"odd_no_offset", 2, AbfSampleFormat::Int16, 20001, 2000.0f, 0.0f, 0.0f},
      // Too short to split: read on one thread.
      {"short", 2, AbfSampleFormat::Int16, SweepPipeline::kMinSamples - 1, 1000.0f, 0.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o;
    ASSERT_NO_FATAL_FAILURE(open_synth(c, o));
    AnalysisSettings one, two;
    for (AnalysisSettings* st : {&one, &two}) {
      st->filterHz = c.filterHz;
      st->offsetStartMs = c.offsetStartMs;
      st->offsetLengthMs = c.offsetLengthMs;
    }
    GaussianFilter filterOne, filterTwo;
    SweepData mine, halved;
    SweepPipeline halves(2);
    ASSERT_TRUE(halves.shared());
    for (int k : {2, 1, 3}) {
      SCOPED_TRACE(k);
      ASSERT_EQ(read_sweep(o.info, mine, k), AbfError::None);
      condition_sweep(one, o.info, mine, filterOne);
      ASSERT_EQ(halves.read(o.info, two, k, halved, filterTwo), AbfError::None);
      for (int p = 0; p < c.channels; ++p) EXPECT_TRUE(mine.channel[p] == halved.channel[p]) << p;
      EXPECT_EQ(one.offsetStartMs, two.offsetStartMs);
      EXPECT_EQ(one.offsetLengthMs, two.offsetLengthMs);
    }
    // A sweep the file does not hold is refused before anything is read.
    const std::vector<float> before = halved.channel[0];
    EXPECT_EQ(halves.read(o.info, two, 4, halved, filterTwo), AbfError::BadSweepNumber);
    EXPECT_TRUE(halved.channel[0] == before);
  }
}

TEST(SweepPipeline, SumsAndLimitsOverTheHalvesAreThoseOfOneThread) {
  constexpr std::size_t n = 40001;
  std::vector<float> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = std::sin(0.001f * float(i)) * 1000.0f;
    b[i] = 0.25f * float(i % 977) - 100.0f;
  }
  SweepPipeline twoThreads(2), oneThread(1);
  ASSERT_TRUE(twoThreads.shared());
  ASSERT_FALSE(oneThread.shared());
  AnalysisSettings avg;
  avg.averageMode = 'Y';
  avg.sweepListText = "1..3";
  // Sums: sweeps of equal and of shorter length, and the second sweep of a
  // subtraction.
  const std::vector<float> base = a;
  for (const char arithmetic : {'N', 'S'}) {
    avg.traceArithmetic = arithmetic;
    AverageAccumulator plain = make_accumulator(2, int(n)), halved = make_accumulator(2, int(n));
    AverageAccumulator single = make_accumulator(2, int(n));
    const std::size_t lengths[] = {n, n, n, n, n, n, n, n - 4000, n, n};
    int k = 0;
    for (const std::size_t length : lengths) {
      // Sweeps 2 and 3, and 6 and 7, are huge and cancel: adding them in any
      // other order than one by one would round the sums differently.
      const float huge = k == 1 || k == 5 ? 1e18f : k == 2 || k == 6 ? -1e18f : 0.0f;
      for (std::size_t i = 0; i < n; ++i) a[i] = base[i] + 0.5f * float(k) + huge;
      const std::vector<std::span<const float>> channels{std::span<const float>(a.data(), length),
                                                         std::span<const float>(b.data(), length)};
      accumulate_sweep(plain, channels, ++k, avg);
      twoThreads.accumulate(halved, channels, k, avg);
      oneThread.accumulate(single, channels, k, avg);
      if (arithmetic == 'S' && k == 2) break;
    }
    // The mean so far takes in what the accumulators' rings still hold.
    running_mean(halved, 0);
    running_mean(single, 0);
    for (int c = 0; c < 2; ++c) {
      EXPECT_TRUE(plain.sum[c] == halved.sum[c]) << arithmetic << c;
      EXPECT_TRUE(plain.sumSq[c] == halved.sumSq[c]) << arithmetic << c;
      EXPECT_TRUE(plain.sum[c] == single.sum[c]) << arithmetic << c;
      EXPECT_TRUE(plain.sumSq[c] == single.sumSq[c]) << arithmetic << c;
    }
    EXPECT_TRUE(plain.lengthCount == halved.lengthCount);
    EXPECT_TRUE(plain.addedSweeps == halved.addedSweeps);
  }
  avg.traceArithmetic = 'N';

  // Limits: finite samples, then an infinity in one half and a NaN in the
  // other, which the plain loop handles.
  RecordingInfo info;
  info.channelCount = 2;
  SweepData sweep;
  sweep.channel[0] = a;
  sweep.channel[1] = b;
  DisplayState window;
  window.windowCount = int(n);
  // The second channel's extremes lie in the second half.
  sweep.channel[1][n - 100] = 9999.0f;
  sweep.channel[1][n - 200] = -9999.0f;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      sweep.channel[0][10] = std::numeric_limits<float>::infinity();
      sweep.channel[1][n - 5] = std::numeric_limits<float>::quiet_NaN();
      sweep.channel[1][n - 6] = -5000.0f;
    }
    AnalysisSettings one, two;
    reset_limits(one);
    reset_limits(two);
    widen_limits(one, info, sweep, window);
    twoThreads.widen_limits(two, info, sweep, window);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(one.yLowerLimit[c], two.yLowerLimit[c]) << c;
      EXPECT_EQ(one.yUpperLimit[c], two.yUpperLimit[c]) << c;
    }
    EXPECT_EQ(two.yUpperLimit[1], 9999.0f);
    EXPECT_EQ(two.yLowerLimit[1], -9999.0f);
    if (round == 1) {
      EXPECT_EQ(two.yUpperLimit[0], std::numeric_limits<float>::infinity());
    }
  }
}

}  // namespace
