// The stimulus as the results plots use it, on shared ABF 2.x recordings: the
// X axis value at an epoch (increments and user lists) and the I-V plot of
// analysis type W against the command waveform.
#include <gtest/gtest.h>

#include <filesystem>

#include "display/results_plot.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"
#include "recording/open_recording.h"

namespace {

namespace fs = std::filesystem;

std::string abf2(const char* name) { return std::string(KYMO_SHARED_ABF2_DIR) + "/" + name + ".abf"; }

struct AxisCase {
  const char* file;
  int epoch;
  float first, step;       // level of sweep 1 and the increment
  int listSweep;           // a sweep whose level a user list sets, or 0
  float listLevel;
  const char* unit;
};
const AxisCase kAxis[] = {
    {"17o05024_vc_steps", 1, -110.0f, 10.0f, 0, 0.0f, "mV"},
    {"18711001", 2, 0.0f, 10.0f, 0, 0.0f, "pA"},
    {"2020_03_02_0000", 1, -200.0f, 50.0f, 6, 25.0f, "pA"},
};

TEST(StimulusAxis, EpochValuesOfAbf2Recordings) {
  for (const AxisCase& c : kAxis) {
    if (!fs::exists(abf2(c.file))) GTEST_SKIP() << "shared recordings not present";
    SCOPED_TRACE(c.file);
    kymo::AnalysisSettings settings;
    kymo::RecordingInfo info;
    ASSERT_EQ(kymo_test::open_into(settings, info, abf2(c.file)), kymo::AbfError::None);
    for (int k = 1; k <= std::min(info.sweepCount, 5); ++k) {
      std::string unit;
      EXPECT_EQ(kymo::stimulus_value(info, k, c.epoch, 0, unit), c.first + c.step * float(k - 1)) << k;
      EXPECT_EQ(unit, c.unit);
    }
    if (c.listSweep > 0) {
      std::string unit;
      EXPECT_EQ(kymo::stimulus_value(info, c.listSweep, c.epoch, 0, unit), c.listLevel);
    }
  }
}

// Type W over the steps of epoch B of a voltage-clamp recording: the points
// lie at the command of each sample, so the x range is the sweep's command.
TEST(StimulusAxis, TypeWPlotsAgainstTheCommandOfAnAbf2Recording) {
  const std::string path = abf2("17o05024_vc_steps");
  if (!fs::exists(path)) GTEST_SKIP() << "shared recordings not present";
  kymo::AnalysisSettings settings;
  kymo::RecordingInfo info;
  ASSERT_EQ(kymo_test::open_into(settings, info, path), kymo::AbfError::None);
  kymo::SweepData data;
  kymo::prepare_sweep_data(info, data);
  ASSERT_EQ(kymo::read_sweep(info, data, 3), kymo::AbfError::None);
  kymo::DisplayState state;
  state.windowStart = 70000 / 64 + 10000;  // epoch B
  state.windowCount = 10000;
  settings.analysisType = 'W';
  kymo::PlotDevice device;
  const kymo::XyPlotResult r =
      kymo::plot_channel_xy(settings, info, data, state, "status", 3, device);
  ASSERT_TRUE(r.drawn) << (r.problems.empty() ? "" : r.problems[0]);
  ASSERT_EQ(r.xs.size(), 10000u);
  for (float x : r.xs) ASSERT_EQ(x, -90.0f);
  EXPECT_TRUE(r.fitted);
}

}  // namespace
