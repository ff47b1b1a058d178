// Gap-free recordings run as they were opened: the chunks a header read shows
// are the chunks the next header read and the run use, whatever the channel
// count, and a sweep list that reaches past the last sweep runs the sweeps
// that exist and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/panel_front_ends.h"
#include "plot/null_canvas.h"
#include "recording/abf_synth.h"
#include "recording/recording_info.h"
#include "run/run_recording.h"
#include "recording/open_recording.h"

namespace {

namespace fs = std::filesystem;
using namespace kymo;

class QuietHost : public RunHost {
 public:
  PanelFrontEnd* panel() override { return &panel_; }
  void error(std::string_view t) override { errors.emplace_back(t); }
  bool begin_pass(Session& s, PassKind, const std::string&) override {
    bind_canvas(canvas_, s.device);
    return true;
  }
  void end_pass(Session& s, PassKind, const std::string&) override { s.device.canvas = nullptr; }
  std::vector<std::string> errors;

 private:
  ScriptedPanel panel_{{"cancel"}};
  NullCanvas canvas_{400, 300};
};

std::string synth_gap_free(int channels) {
  const fs::path p = fs::temp_directory_path() /
                     ("kymo_gap_free_" + std::to_string(channels) + "ch.abf");
  SynthRecording r;
  r.file.headerStyle = AbfHeaderStyle::Abf2;
  r.file.operationMode = 3;
  r.file.synchArray = false;
  r.file.sweeps = 9;
  r.file.samplesPerChannel = 5000;  // 45,000 samples per channel in all
  r.file.channels.clear();
  for (int c = 0; c < channels; ++c)
    r.file.channels.push_back({std::int16_t(c), "AI" + std::to_string(c), "pA", 1.0f / 16});
  EXPECT_TRUE(write_synth(p.string(), r)) << p;
  return p.string();
}

struct Recording {
  std::string path;
  int channels;
};

std::vector<Recording> gap_free_recordings() {
  std::vector<Recording> out = {{synth_gap_free(4), 4}};
  const Recording real[] = {{std::string(KYMO_SHARED_ABF_DIR) + "/File_axon_2.abf", 1},
                            {std::string(KYMO_SHARED_ABF2_DIR) + "/16d22006_kim_gapfree.abf", 2},
                            {std::string(KYMO_SHARED_ABF2_DIR) + "/test_0001.abf", 16}};
  for (const Recording& r : real)
    if (fs::exists(r.path)) out.push_back(r);
  return out;
}

// The desktop's open: a header read whose defaults become the settings.
int open_recording(Session& s, const std::string& path) {
  EXPECT_EQ(kymo_test::open_into(s.settings, s.info, path), AbfError::None) << path;
  apply_recording_defaults(s.info.defaults, s.settings);
  return s.info.sweepCount;
}

TEST(GapFreeRun, TheSweepsShownAtOpenAreTheSweepsTheRunReads) {
  for (const Recording& r : gap_free_recordings()) {
    SCOPED_TRACE(r.path);
    Session s;
    const int shown = open_recording(s, r.path);
    ASSERT_EQ(s.info.channelCount, r.channels);
    EXPECT_TRUE(s.info.continuous);
    // The points per sweep count every channel: the default 16,000 in all.
    EXPECT_EQ(s.info.samplesPerSweep % std::uint32_t(r.channels), 0u);
    EXPECT_LE(s.info.samplesPerSweep, 16000u);
    // Opening it again, with the settings the first open left, shows the same.
    EXPECT_EQ(open_recording(s, r.path), shown);
    EXPECT_EQ(open_recording(s, r.path), shown);
    EXPECT_EQ(s.settings.sweepListText, "1.." + std::to_string(shown));

    // Go with the defaults runs the whole recording.
    s.recordingDefaults = false;
    s.info = RecordingInfo{};
    QuietHost host;
    const RunOutcome o = run_recording(s, r.path, host);
    ASSERT_TRUE(o.processed());
    EXPECT_EQ(int(o.sweepRows.size()), shown);
    EXPECT_TRUE(o.notDone.empty()) << (o.notDone.empty() ? "" : o.notDone[0]);
  }
}

TEST(GapFreeRun, AListReachingPastTheLastSweepRunsTheSweepsThatExist) {
  const std::string path = synth_gap_free(2);
  // 2 channels of 45,000 samples in chunks of 16,000 samples in all: 6 sweeps.
  const struct Case {
    const char* list;
    std::size_t sweeps;
    const char* run;
  } cases[] = {{"1..40", 6, "1..6"}, {"2..40,x5", 4, "2..4,6"}, {"9,3,40..1", 7, "3,6..1"}};
  const int held = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    Session s;
    open_recording(s, path);
    s.recordingDefaults = false;
    s.settings.sweepListText = c.list;
    QuietHost host;
    const RunOutcome o = run_recording(s, path, host);
    ASSERT_TRUE(o.processed());
    EXPECT_EQ(o.sweepRows.size(), c.sweeps);
    EXPECT_TRUE(o.notDone.empty());
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors[0], std::string("Sweeps \"") + c.list + "\" reach past the last sweep of this "
                              "recording (it holds " + std::to_string(held) + " sweeps, 1.." +
                              std::to_string(held) + "); sweeps " + c.run + " are run");
  }
}

}  // namespace
