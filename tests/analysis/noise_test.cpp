// RMS noise over the analysis window, and the automatic choice of quiet sweeps.
#include "analysis/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/measure_test_waves.h"

namespace kymo {
namespace {

// Noise whose skew is 0 and whose excess kurtosis is close to 0: the normal
// quantiles at (i + 0.5) / n, interleaved so the sweep does not look like a ramp.
std::vector<float> gaussian_sweep(int n, double sd) {
  std::vector<float> q(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double p = (i + 0.5) / n;
    double lo = -10.0, hi = 10.0;
    for (int k = 0; k < 80; ++k) {
      const double mid = (lo + hi) / 2.0;
      (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p ? lo : hi) = mid;
    }
    q[static_cast<std::size_t>(i)] = static_cast<float>(sd * (lo + hi) / 2.0);
  }
  std::vector<float> x;
  for (int i = 0; i < n / 2; ++i) {
    x.push_back(q[static_cast<std::size_t>(i)]);
    x.push_back(q[static_cast<std::size_t>(n - 1 - i)]);
  }
  return x;
}

TEST(AutoRms, GaussianSweepsPassAndTheRunStopsAfterTenThousandSamples) {
  AutoRmsState state;
  const auto x = gaussian_sweep(2000, 1.5);
  for (int sweep = 1; sweep <= 5; ++sweep) {
    const SweepNoiseTest t = test_sweep_noise(state, x, sweep, 0.107f);
    ASSERT_TRUE(t.kept) << t.text;
    EXPECT_NEAR(t.skew, 0.0, 1e-3);
    EXPECT_LT(std::fabs(t.kurtosis), 0.107);
    EXPECT_EQ(t.stopRun, sweep == 5) << sweep;
  }
  EXPECT_EQ(state.keptSweeps, (std::vector<int>{1, 2, 3, 4, 5}));
  const auto report = auto_rms_report(state, 0.1f);
  ASSERT_TRUE(report);
  EXPECT_NEAR(report->sd, 1.5, 0.02);
  EXPECT_NEAR(report->cutoff, 3.0 * report->sd, 1e-12);
  EXPECT_EQ(report->sweepListText, "1,2,3,4,5");
  EXPECT_NE(report->text.find(", 10000 smpls=1 s, 5 swps"), std::string::npos) << report->text;
  EXPECT_EQ(report->text.rfind("SD (rms noise)= 1.", 0), 0u) << report->text;
}

TEST(AutoRms, ASpikeFailsOnKurtosis) {
  AutoRmsState state;
  auto x = gaussian_sweep(2000, 1.0);
  x[1000] = 40.0f;
  const SweepNoiseTest t = test_sweep_noise(state, x, 7, 0.107f);
  EXPECT_FALSE(t.kept);
  EXPECT_GT(t.kurtosis, 1.0);
  EXPECT_EQ(t.text.find("kept"), std::string::npos);
  EXPECT_TRUE(state.keptSweeps.empty());
  EXPECT_FALSE(auto_rms_report(state, 0.1f));
}

TEST(AutoRms, TextFormats) {
  AutoRmsState state;
  const std::vector<float> skewed{0, 0, 0, 0, 0, 0, 0, 10};
  EXPECT_EQ(test_sweep_noise(state, skewed, 3, 0.107f).text, "skew=1.86, kurtosis= 1.70 ");
  const std::vector<float> flat(10, 2.0f);
  EXPECT_EQ(test_sweep_noise(state, flat, 4, 0.107f).text, "skew=0.00, kurtosis= 0.00 kept swp num 4   ");
  const std::vector<float> one{1.0f};
  EXPECT_FALSE(test_sweep_noise(state, one, 5, 0.107f).tested);
}

TEST(AutoRms, KeptListIsNotCompactedAndStaysBelow539Characters) {
  AutoRmsState state;
  state.keptSampleCount = 100;
  state.keptDeviationSum = 99;
  state.keptSweeps = {3, 4, 5, 8};
  EXPECT_EQ(auto_rms_report(state, 0.1f)->sweepListText, "3,4,5,8");
  state.keptSweeps.clear();
  for (int i = 1000; i < 1200; ++i) state.keptSweeps.push_back(i);
  const std::string text = auto_rms_report(state, 0.1f)->sweepListText;
  EXPECT_LT(text.size(), 539u);
  EXPECT_EQ(text.size(), 107u * 5u - 1u);  // 107 numbers of 4 digits and their commas
}

TEST(RmsNoise, AccumulatesOverFilesAndReports) {
  NoiseTotals totals;
  const std::vector<float> first{1, 3, 1, 3, 99};  // the last sample is outside the window
  const std::vector<float> second{1, 3, 99};
  collect_noise(totals, first, {0, 4});
  collect_noise(totals, second, {0, 2});
  EXPECT_EQ(totals.count, 6);
  const auto r = rms_report(totals, 0.1f);
  EXPECT_DOUBLE_EQ(r->mean, 2.0);
  EXPECT_DOUBLE_EQ(r->sd, 1.0);  // population SD
  EXPECT_EQ(noise_report_text(totals, 0.1f), "Mean = 2, sd (rms noise) = 1, 6 samples =  0.0006 seconds.");

  NoiseTotals many;
  const std::vector<float> block(25000, 1.0f);
  collect_noise(many, block, {0, 25000});
  EXPECT_EQ(noise_report_text(many, 0.1f), "Mean = 1, sd (rms noise) = 0, 25000 samples =  2.5 seconds.");
  // Durations are exact: 19980 samples of 0.05 ms are 0.999 s, not 0.95.
  NoiseTotals odd;
  collect_noise(odd, std::vector<float>(19980, 1.0f), {0, 19980});
  EXPECT_EQ(noise_report_text(odd, 0.05f), "Mean = 1, sd (rms noise) = 0, 19980 samples =  0.999 seconds.");
}

TEST(RmsNoise, NoSamplesGivesAPlainText) {
  NoiseTotals totals;
  EXPECT_FALSE(rms_report(totals, 0.1f));
  EXPECT_EQ(noise_report_text(totals, 0.1f),
            "RMS noise: no samples collected (is the analysis window inside the sweep?)");
}

TEST(NoiseWindow, CursorWindowOrAllButTheLastSample) {
  const SampleClock clock = test::clock_of(1000);
  AnalysisSettings s;
  s.cursorCount = 1;
  s.cursorEndMs[0] = 20.0f;
  s.cursorWidthMs[0] = 5.0f;
  struct Case {
    char type;
    int cursors;
    float end, width;
    int first, count;
  } cases[] = {
      // The samples in [15, 20) ms: 150 .. 199, the one rule of every window.
      {'G', 1, 20, 5, 150, 50},  {'D', 1, 20, 5, 150, 50}, {'J', 1, 20, 5, 0, 999},
      {'G', 0, 20, 5, 0, 999},   {'G', 1, 200, 5, 1000, 0},  // beyond the sweep: empty
      {'G', 1, 20, -5, 250, 0},  // end before start: empty
      {'G', 1, 99.95f, 1, 990, 10},  // 98.95 .. 99.95 ms: samples 990 .. 999
      {'G', 1, 0, 0, 0, 999},  // the unset 0/0 set a header read makes active: whole sweep
  };
  for (const auto& k : cases) {
    s.analysisType = k.type;
    s.cursorCount = k.cursors;
    s.cursorEndMs[0] = k.end;
    s.cursorWidthMs[0] = k.width;
    const SampleWindow w = noise_window(s, clock);
    EXPECT_EQ(w.first, k.first) << k.type << k.end;
    EXPECT_EQ(w.count, k.count) << k.type << k.end;
    EXPECT_LE(w.first + w.count, 1000);
  }
  // Collecting from an empty or clipped window never reads outside the channel.
  NoiseTotals totals;
  const std::vector<float> x(1000, 1.0f);
  collect_noise(totals, x, {990, 50});
  collect_noise(totals, x, {2000, 5});
  collect_noise(totals, x, {-5, 3});
  EXPECT_EQ(totals.count, 10);
}

}  // namespace
}  // namespace kymo
