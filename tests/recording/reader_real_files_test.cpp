// The reader against the shared real recordings: geometry, labels, scaling,
// start times, tags and every listed sweep decoded bit for bit as the
// reference digests say.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/sweep_conditioning.h"
#include "recording/abf_sections.h"
#include "recording/mini_json.h"
#include "recording/recording_info.h"
#include "recording/sha256.h"
#include "recording/sweep_data.h"
#include "recording/open_recording.h"

namespace {

namespace fs = std::filesystem;
using kymo_test::Json;

// Each name stands for a pair of files, the recording name.abf and its reference
// expected/name.json; a new entry needs both.
const char* const kRecordings[] = {
    "05210017_vc_abf1",  "130618-1-12",    "171116sh_0020_saved",
    "190619B_0003",      "File_axon_2",    "f1",
    "invalidDate-abf1",  "multichannelAbf1WithTags",
};

// The folder is fixed when the test is compiled, through the macro.
fs::path shared_dir() { return fs::path(KYMO_SHARED_ABF_DIR); }

// Reads the reference of one recording; name carries no extension.
Json load_expected(const std::string& name) {
  std::ifstream in(shared_dir() / "expected" / (name + ".json"));
  std::stringstream ss;
  ss << in.rdbuf();
  return kymo_test::parse_json(ss.str());
}

// The reference holds comments as UTF-8; the files hold Latin-1 bytes.
std::string latin1_to_utf8(const std::string& s) {
  std::string out;
  // The loop variable must be unsigned: where char is signed, 0xB5 would be negative, pass the
  // test below as ASCII and be copied unconverted.
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      // Two bytes are enough for any Latin-1 character. For 0xB5 the top two bits give 0xC0 | 2 =
      // 0xC2 and the low six bits give 0x80 | 0x35 = 0xB5; 0xE9 becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Each test gets the recording freshly opened with its defaults applied, so changes a test makes
// to settings_ do not reach the next one.
class RealRecording : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Skipping or a fatal failure here keeps the test body from running, so the bodies may rely on
    // an open recording.
    if (!fs::exists(shared_dir() / (std::string(GetParam()) + ".abf")))
      GTEST_SKIP() << "shared recordings not present";
    expected_ = load_expected(GetParam());
    path_ = (shared_dir() / (std::string(GetParam()) + ".abf")).string();
    ASSERT_EQ(kymo_test::open_into(settings_, info_, path_), kymo::AbfError::None);
    // Must follow the opening, which is what fills info_.defaults.
    kymo::apply_recording_defaults(info_.defaults, settings_);
  }

  kymo::AnalysisSettings settings_;
  kymo::RecordingInfo info_;
  Json expected_;
  std::string path_;
};

TEST_P(RealRecording, GeometryLabelsAndScalingMatchTheReference) {
  const Json& g = expected_["geometry"];
  const int channels = int(g["channels"].number);
  EXPECT_EQ(info_.channelCount, channels);
  EXPECT_EQ(info_.dataOffset, std::int64_t(g["dataByteOffset"].number));
  EXPECT_FLOAT_EQ(info_.sampleIntervalMs, float(g["sampleIntervalMs"].number));
  EXPECT_FLOAT_EQ(info_.secondIntervalMs, float(g["secondIntervalMs"].number));
  EXPECT_EQ(info_.header.extendedHeader, g["extendedHeader"].boolean);
  // Continuous data have no sweeps of their own. The reader cuts them into chunks of a length it
  // takes from the settings, so these counts need not agree with the reference.
  if (!info_.continuous) {
    EXPECT_EQ(info_.samplesPerChannel, std::uint32_t(g["samplesPerChannel"].number));
    EXPECT_EQ(info_.samplesPerSweep, std::uint32_t(g["samplesPerSweep"].number));
    EXPECT_EQ(info_.sweepCount, int(g["sweepCount"].number));
    EXPECT_EQ(settings_.sweepListText, "1.." + std::to_string(info_.sweepCount));
    EXPECT_EQ(settings_.lastSweep, info_.sweepCount);
  }
  std::string channelsText;
  for (int i = 0; i < channels; ++i) {
    SCOPED_TRACE(i);
    // Bit for bit: the factors are what single-precision arithmetic gives.
    EXPECT_EQ(info_.adcFactor[i], float(g["factorF32"][i].number));
    EXPECT_EQ(info_.adcShift[i], float(g["shiftF32"][i].number));
    // Position i in the data and the number of the ADC channel are different things:
    // adcSamplingSeq[i] gives the channel, and the name is stored under that number.
    EXPECT_EQ(info_.channelLabel[i],
              kymo_test::expected_label(g, std::size_t(i),
                                        info_.header.adcChannelName[info_.header.adcSamplingSeq[i]]));
    EXPECT_EQ(info_.header.adcSamplingSeq[i], int(g["samplingSequence"][i].number));
    // Builds the expected default list from the sampling sequence, so channels 0 and 1 give "0,1".
    channelsText += (i ? "," : "") + std::to_string(int(g["samplingSequence"][i].number));
  }
  EXPECT_EQ(settings_.displayChannelsText, channelsText);
}

TEST_P(RealRecording, SweepStartTimesAndTagsMatchTheReference) {
  const Json& starts = expected_["synchStartsCounts"];
  const double unitUs = expected_["header"]["synchTimeUnitUs"].number;
  ASSERT_EQ(info_.sweepStartTimes.size(), std::size_t(info_.sweepCount));
  // Bounded by both lists, because the reference may hold a different number of starts than the
  // reader has sweeps.
  for (std::size_t i = 0; i < starts.size() && i < info_.sweepStartTimes.size(); ++i) {
    // Counts times microseconds per count, divided by 1e6, give seconds. A unit of zero or less
    // makes each expected start 0.
    const double want = starts[i].number * (unitUs > 0 ? unitUs : 0.0) / 1e6;
    // The tolerance is 1 us for starts up to 1 s and one part in a million beyond that.
    EXPECT_NEAR(info_.sweepStartTimes[i], want, 1e-6 * std::max(1.0, want)) << i;
  }
  if (starts.size() == 0 && info_.sweepCount > 1) {
    // No synch array: sweeps follow one another.
    EXPECT_GT(info_.sweepStartTimes[1], info_.sweepStartTimes[0]);
  }
  const std::vector<kymo::AbfTag> tags = kymo::read_abf_tags(info_.header, info_.file);
  const Json& want = expected_["tags"];
  ASSERT_EQ(tags.size(), want.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(tags[i].time, int(want[i]["time"].number));
    EXPECT_EQ(latin1_to_utf8(tags[i].comment), want[i]["comment"].text);
    EXPECT_EQ(tags[i].type, int(want[i]["type"].number));
  }
}

// Hashes the bytes of the first n floats, so one differing bit shows, even 0 against -0, which ==
// takes as equal. n must not exceed the size of v.
std::string digest(const std::vector<float>& v, std::size_t n) {
  return kymo_test::sha256_hex(v.data(), n * sizeof(float));
}

TEST_P(RealRecording, ListedSweepsDecodeBitForBit) {
  kymo::SweepData data;
  for (const Json& sweep : expected_["sweeps"].items) {
    const int index = int(sweep["index"].number);
    SCOPED_TRACE("sweep index " + std::to_string(index));
    // One growing array per channel position, so that continuous and sweep-wise recordings can be
    // checked by the same code below.
    std::vector<std::vector<float>> decoded(std::size_t(info_.channelCount));
    if (info_.continuous) {
      // The reference decodes the whole recording as one channel array; we
      // read it chunk by chunk.
      for (int k = 1; k <= info_.sweepCount; ++k) {
        ASSERT_EQ(kymo::read_sweep(info_, data, k), kymo::AbfError::None);
        for (int p = 0; p < info_.channelCount; ++p)
          decoded[p].insert(decoded[p].end(), data.channel[p].begin(), data.channel[p].end());
      }
    } else {
      // The reference counts sweeps from 0, read_sweep from 1.
      ASSERT_EQ(kymo::read_sweep(info_, data, index + 1), kymo::AbfError::None);
      for (int p = 0; p < info_.channelCount; ++p) decoded[p] = data.channel[p];
    }
    for (const Json& ch : sweep["channels"].items) {
      const int p = int(ch["position"].number);
      const std::size_t n = std::size_t(ch["n"].number);
      // Guards the index n - 1 and the digest. More than n samples are allowed because the last
      // chunk of a continuous recording is filled up past the recorded end.
      ASSERT_GE(decoded[p].size(), n);
      // first5/last5 were rounded once from double: within an ulp of ours.
      const double first = ch["first5"][0].number, last = ch["last5"][4].number;
      EXPECT_NEAR(decoded[p][0], first, 1e-6 * std::max(1.0, std::fabs(first)));
      EXPECT_NEAR(decoded[p][n - 1], last, 1e-6 * std::max(1.0, std::fabs(last)));
      EXPECT_EQ(digest(decoded[p], n), ch["sha256F32Arith"].text) << "position " << p;
    }
  }
}

// Reads sweep 1 twice, since condition_sweep changes the data in place and an untouched copy is
// needed to compare with. With a single channel only the last check applies.
TEST_P(RealRecording, FilterAndOffsetLeaveOtherChannelsAlone) {
  kymo::SweepData plain, conditioned;
  ASSERT_EQ(kymo::read_sweep(info_, plain, 1), kymo::AbfError::None);
  settings_.filterHz = 1000.0f;
  settings_.offsetStartMs = 0.0f;
  settings_.offsetLengthMs = 5.0f;
  ASSERT_EQ(kymo::read_sweep(info_, conditioned, 1), kymo::AbfError::None);
  kymo::GaussianFilter filter;
  kymo::condition_sweep(settings_, info_, conditioned, filter);
  for (int p = 1; p < info_.channelCount; ++p) EXPECT_EQ(plain.channel[p], conditioned.channel[p]);
  EXPECT_NE(plain.channel[0], conditioned.channel[0]);
}

// GoogleTest accepts only letters, digits and underscores in test names, so 130618-1-12 becomes
// 130618_1_12. The names must still differ after this.
INSTANTIATE_TEST_SUITE_P(Shared, RealRecording, testing::ValuesIn(kRecordings),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string s = info.param;
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

}  // namespace
