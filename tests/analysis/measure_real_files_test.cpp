// Measurements on the shared real recordings: a cursor window over the whole
// sweep gives the reference mean, minimum and maximum of every channel, and
// the RMS noise collected over it the same mean. Also runs the event and
// spike code over real data, where the sanitizers watch every read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/cursor_windows.h"
#include "analysis/event_measure.h"
#include "analysis/noise.h"
#include "analysis/spike_detect.h"
#include "analysis/sweep_conditioning.h"
#include "analysis/sweep_views.h"
#include "recording/mini_json.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"
#include "recording/open_recording.h"

namespace kymo {
namespace {

namespace fs = std::filesystem;

fs::path shared_dir() { return fs::path(KYMO_SHARED_ABF_DIR); }

// The parameter is a file stem that names both the recording and its JSON reference. SetUp stops
// before any sweep is read, so each test must call read_sweep before it takes views of sweep_.
class MeasureRealRecording : public testing::TestWithParam<const char*> {
 protected:
  // A skip or a failed ASSERT here keeps the test body from running, so the bodies may rely on an
  // opened recording.
  void SetUp() override {
    const fs::path path = shared_dir() / (std::string(GetParam()) + ".abf");
    if (!fs::exists(path)) GTEST_SKIP() << "shared recordings not present";
    std::ifstream in(shared_dir() / "expected" / (std::string(GetParam()) + ".json"));
    std::stringstream ss;
    ss << in.rdbuf();
    expected_ = kymo_test::parse_json(ss.str());
    // Opening fills info_, which the next two calls depend on: one takes the defaults from it, the
    // other prepares sweep_ for it.
    ASSERT_EQ(kymo_test::open_into(settings_, info_, path.string()), AbfError::None);
    apply_recording_defaults(info_.defaults, settings_);
    prepare_sweep_data(info_, sweep_);
  }

  AnalysisSettings settings_;
  RecordingInfo info_;
  SweepData sweep_;
  kymo_test::Json expected_;
};

TEST_P(MeasureRealRecording, WholeSweepWindowsMatchTheReference) {
  const float duration = info_.sweepDurationMs;
  // The signs choose the quantity: two positive values ask for the mean, a negative first value
  // for the minimum, a negative second for the maximum. The magnitudes span the whole sweep in
  // each case.
  const CursorSet sets[] = {{duration, duration}, {-duration, duration}, {duration, -duration}};
  for (const auto& sweep : expected_["sweeps"].items) {
    const int index = static_cast<int>(sweep["index"].number);
    // The reference counts sweeps from 0, read_sweep from 1.
    ASSERT_EQ(read_sweep(info_, sweep_, index + 1), AbfError::None);
    const auto channels = channel_views(sweep_, info_.channelCount);
    const auto windows = measure_cursor_windows(sets, sweep_.timeBase, channels);
    for (const auto& ch : sweep["channels"].items) {
      const auto p = static_cast<std::size_t>(ch["position"].number);
      const double mean = ch["mean"].number;
      // The tolerance follows the channel's range, with a floor of 1 so that a flat channel does
      // not demand an exact match. A range of 200 allows the window mean to differ by 0.2.
      const double scale = std::max(std::fabs(ch["max"].number - ch["min"].number), 1.0);
      EXPECT_NEAR(*windows[0].values[p], mean, 1e-3 * scale) << "sweep " << index << " pos " << p;
      // Extremes are single samples with no summing error, so they are held to a few ulps rather
      // than to the scaled tolerance.
      EXPECT_FLOAT_EQ(*windows[1].values[p], static_cast<float>(ch["min"].number));
      EXPECT_FLOAT_EQ(*windows[2].values[p], static_cast<float>(ch["max"].number));
      if (p == 0) {
        NoiseTotals totals;
        collect_noise(totals, channels[0], {0, static_cast<int>(channels[0].size())});
        EXPECT_NEAR(rms_report(totals, info_.sampleIntervalMs)->mean, mean, 1e-5 * scale);  // samples within 1 ulp of the reference
      }
    }
  }
}

TEST_P(MeasureRealRecording, EventAndSpikeCodeStayInsideRealSweeps) {
  ASSERT_EQ(read_sweep(info_, sweep_, 1), AbfError::None);
  GaussianFilter filter;
  // Conditioning works on sweep_ itself, so it comes before the channel views and the derivative
  // are taken.
  condition_sweep(settings_, info_, sweep_, filter);
  const SampleClock clock = sample_clock_of(info_);
  const auto channels = channel_views(sweep_, info_.channelCount);
  const float d = info_.sweepDurationMs;
  settings_.cursorCount = 2;
  // End and width are equal, so this first window starts at 0 and covers the first tenth of the
  // sweep.
  settings_.cursorEndMs[0] = d * 0.1f;
  settings_.cursorWidthMs[0] = d * 0.1f;
  settings_.cursorEndMs[1] = d * 0.95f;  // the event window reaches the sweep's end
  settings_.cursorWidthMs[1] = d * 0.1f;
  const auto p = measured_channel_position(settings_.displayChannelsText,
                                           sampling_sequence(info_), info_.channelCount);
  ASSERT_TRUE(p.position) << p.error;
  // Both types run over the same windows and channel. Only the status is checked, as the reference
  // holds no event values.
  for (char type : {'H', 'I'}) {
    const auto ev = measure_event(settings_, type, clock, sweep_.timeBase,
                                  channels[static_cast<std::size_t>(*p.position)]);
    EXPECT_EQ(ev.status, EventStatus::measured) << type;
  }
  // A trigger level at the channel's mean crosses many times in noisy data.
  const auto trigger = derivative_trace(channels[0], sweep_.timeBase);
  // The trigger is a slope trace, so level 0 is crossed where the signal turns, which noise makes
  // it do constantly.
  settings_.triggerLevel = 0.0f;
  settings_.alignToPeak = 'Y';
  const auto spike = detect_spike(settings_, clock, trigger, channels.back());
  // The total must go on counting after the list of crossings is full; exceeding the limit shows
  // that this path was reached.
  EXPECT_GT(spike.crossings.total, kMaxListedCrossings);
  EXPECT_TRUE(spike.response);
}

// A new stem needs its .abf file in the shared directory and a .json of the same name under
// expected; a missing recording only skips.
INSTANTIATE_TEST_SUITE_P(SharedFiles, MeasureRealRecording,
                         testing::Values("05210017_vc_abf1", "130618-1-12", "171116sh_0020_saved",
                                         "190619B_0003", "f1", "invalidDate-abf1",
                                         "multichannelAbf1WithTags"));

}  // namespace
}  // namespace kymo
