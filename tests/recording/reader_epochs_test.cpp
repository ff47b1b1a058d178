// Epoch limits and stimulus waveforms: on the shared recordings that carry an
// epoch table (limits checked against the capacitive transients in their
// data), and on a table written into a built header.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "recording/abf_library.h"
#include "recording/abf_test_file.h"

namespace {

using kymo::AbfError;

bool open_header(const std::string& path, kymo::AbfHeader& h) {
  const auto opened = kymo::abf_open_read(path, 0);
  if (opened) h = opened->header;
  return bool(opened);
}

struct Limits {
  const char* file;
  std::uint32_t sweep;
  int epoch;
  std::uint32_t first, last;
};

// A sweep begins with 1/64 of its samples per channel at the holding level.
const Limits kRealLimits[] = {
    {"05210017_vc_abf1", 1, 0, 937, 1036},   {"05210017_vc_abf1", 1, 1, 1037, 2036},
    {"05210017_vc_abf1", 6, 2, 2037, 2056},  {"05210017_vc_abf1", 1, 5, 12157, 42156},
    {"f1", 1, 0, 781, 3280},                 {"f1", 10, 2, 33281, 41280},
    {"190619B_0003", 3, 1, 10478, 20477},
};

TEST(Epochs, LimitsOfTheSharedRecordings) {
  for (const Limits& c : kRealLimits) {
    const std::string path = std::string(KYMO_SHARED_ABF_DIR) + "/" + c.file + ".abf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared recordings not present";
    SCOPED_TRACE(std::string(c.file) + " epoch " + std::to_string(c.epoch));
    kymo::AbfHeader h;
    ASSERT_TRUE(open_header(path, h));
    std::uint32_t first = 0, last = 0;
    AbfError e;
    ASSERT_TRUE((e = kymo::abf_epoch_limits(h, c.sweep, c.epoch, first, last)) == kymo::AbfError::None) << kymo::abf_error_text(e);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

TEST(Epochs, RecordingsWithoutATableAndUnusedEpochsAreRefused) {
  const std::string dir = KYMO_SHARED_ABF_DIR;
  if (!std::filesystem::exists(dir + "/f1.abf")) GTEST_SKIP() << "shared recordings not present";
  kymo::AbfHeader h;
  std::uint32_t first = 0, last = 0;
  AbfError e;
  ASSERT_TRUE(open_header(dir + "/multichannelAbf1WithTags.abf", h));
  EXPECT_FALSE((e = kymo::abf_epoch_limits(h, 1, 0, first, last)) == kymo::AbfError::None);
  EXPECT_EQ(e, AbfError::NoEpochTable);
  ASSERT_TRUE(open_header(dir + "/f1.abf", h));
  EXPECT_FALSE((e = kymo::abf_epoch_limits(h, 1, 3, first, last)) == kymo::AbfError::None);  // D is off
  EXPECT_EQ(e, AbfError::BadEpoch);
  EXPECT_FALSE((e = kymo::abf_epoch_limits(h, 1, 10, first, last)) == kymo::AbfError::None);
  EXPECT_EQ(e, AbfError::BadEpoch);
}

TEST(Epochs, SweepsStepLevelsAndDurations) {
  const std::string path = std::string(KYMO_SHARED_ABF_DIR) + "/190619B_0003.abf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared recordings not present";
  kymo::AbfHeader h;
  ASSERT_TRUE(open_header(path, h));
  std::vector<float> w(30640);
  AbfError e;
  ASSERT_TRUE((e = kymo::abf_waveform(h, 1, w)) == kymo::AbfError::None);
  EXPECT_EQ(w[0], 0.0f);        // holding
  EXPECT_EQ(w[10478], -120.0f); // epoch B, sweep 1
  EXPECT_EQ(w[20478], 0.0f);    // holding again
  ASSERT_TRUE((e = kymo::abf_waveform(h, 3, w)) == kymo::AbfError::None);
  EXPECT_EQ(w[10478], 0.0f);    // -120 + 2 * 60
  ASSERT_TRUE((e = kymo::abf_waveform(h, 4, w)) == kymo::AbfError::None);
  EXPECT_EQ(w[20477], 60.0f);
}

// A table written into a built full header: step, ramp and increments.
TEST(Epochs, RampsRunFromThePreviousLevel) {
  kymo_test::AbfTestFile f;
  f.samplesPerSweep = 640;  // 10 holding samples
  std::vector<unsigned char> b = f.build();
  using T = kymo_test::AbfTestFile;
  T::patch_f32(b, 1394, -70.0f);    // holding level
  T::patch_i16(b, 2296, 1);         // waveform enabled, DAC 0
  T::patch_i16(b, 2300, 1);         // from the epoch table
  T::patch_i16(b, 2308, 1);         // A step
  T::patch_i16(b, 2310, 2);         // B ramp
  T::patch_f32(b, 2348, -50.0f);
  T::patch_f32(b, 2352, 50.0f);
  T::patch_f32(b, 2428, 10.0f);     // A level +10 per sweep
  T::patch_i32(b, 2508, 20);
  T::patch_i32(b, 2512, 100);
  T::patch_i32(b, 2588, 5);         // A +5 samples per sweep
  const std::string path = kymo_test::write_temp(b, "epochs.abf");
  kymo::AbfHeader h;
  ASSERT_TRUE(open_header(path, h));
  std::uint32_t first = 0, last = 0;
  AbfError e;
  ASSERT_TRUE((e = kymo::abf_epoch_limits(h, 2, 1, first, last)) == kymo::AbfError::None);
  EXPECT_EQ(first, 35u);  // 10 + 25
  EXPECT_EQ(last, 134u);
  std::vector<float> w(640);
  ASSERT_TRUE((e = kymo::abf_waveform(h, 2, w)) == kymo::AbfError::None);
  EXPECT_EQ(w[9], -70.0f);
  EXPECT_EQ(w[10], -40.0f);
  EXPECT_FLOAT_EQ(w[35], -40.0f + 90.0f / 100.0f);
  EXPECT_FLOAT_EQ(w[134], 50.0f);  // the ramp reaches its level
  EXPECT_EQ(w[135], -70.0f);
  T::patch_i16(b, 2304, 1);        // keep the last level between sweeps
  ASSERT_TRUE(open_header(kymo_test::write_temp(b, "epochs_keep.abf"), h));
  ASSERT_TRUE((e = kymo::abf_waveform(h, 2, w)) == kymo::AbfError::None);
  EXPECT_EQ(w[639], 50.0f);
}

}  // namespace
