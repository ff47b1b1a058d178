// The reader against the shared real ABF 2.x recordings: version, writer,
// mode, geometry (gap-free, event-driven sweeps of their own lengths, physical
// channel numbers), labels from the strings section, scaling bit for bit,
// start times, tags, and every listed sweep decoded as the reference digests say.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording/abf_sections.h"
#include "recording/mini_json.h"
#include "recording/recording_info.h"
#include "recording/sha256.h"
#include "recording/sweep_data.h"
#include "recording/open_recording.h"

namespace {

namespace fs = std::filesystem;
using kymo_test::Json;

// Runs the same four checks on each listed recording, comparing what the reader gives with a JSON
// reference stored under the same stem. The fixture loads the reference, opens the recording and
// applies its defaults to the settings before a test body starts, so the tests share that state
// but not with one another. They go from the header fields through geometry, labels and scaling to
// times and tags, and end with digests of the decoded samples. Continuous recordings take their
// own path in several places, because the reader cuts them into chunks where the reference has a
// single sweep.
const char* const kRecordings[] = {
    "14o16001_vc_pair_step", "16d22006_kim_gapfree", "171116sh_0011",       "171116sh_0015",
    "171116sh_0016",         "17o05024_vc_steps",    "17o05027_ic_ramp",    "180415_aaron_temp",
    "18425108",              "18702001-step",        "18711001",            "2015_09_10_0001",
    "2018_11_16_sh_0006",    "2018_12_15_0000",      "2019_05_02_DIC2_0011", "2020_03_02_0000",
    "2020_06_16_0000",       "DM1_0000",             "File_axon_5",         "File_axon_6",
    "File_axon_7",           "invalidDate-abf2",     "opto_aps_bad_units",  "test_0001",
};

fs::path shared_dir() { return fs::path(KYMO_SHARED_ABF2_DIR); }

// A reference that can't be opened leaves the text empty, and the parser then throws "unexpected
// end"; a recording without its reference therefore fails instead of being skipped.
Json load_expected(const std::string& name) {
  std::ifstream in(shared_dir() / "expected" / (name + ".json"));
  std::stringstream ss;
  ss << in.rdbuf();
  return kymo_test::parse_json(ss.str());
}

// Tag comments are compared in UTF-8, as the references hold them. Latin-1 ends at FF, so two
// bytes are enough: B5 becomes C2 B5, FF becomes C3 BF.
std::string latin1_to_utf8(const std::string& s) {
  std::string out;
  // The unsigned type matters: as a negative signed char, a byte from 80 up would pass the test
  // below and be copied unconverted.
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class RealAbf2 : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    path_ = (shared_dir() / (std::string(GetParam()) + ".abf")).string();
    // A skip in SetUp also keeps the test body from running, so no test sees an unopened
    // recording.
    if (!fs::exists(path_)) GTEST_SKIP() << "shared recordings not present";
    expected_ = load_expected(GetParam());
    // Gap-free files in one piece, as the reference has them.
    settings_.scopePointsPerSweep = 0;
    // The open builds its read request from the settings, so the chunk setting above must come
    // first. The defaults can be applied only afterwards, as they come from the info that the open
    // fills.
    ASSERT_EQ(kymo_test::open_into(settings_, info_, path_), kymo::AbfError::None);
    kymo::apply_recording_defaults(info_.defaults, settings_);
  }

  kymo::AnalysisSettings settings_;
  kymo::RecordingInfo info_;
  Json expected_;
  std::string path_;
};

TEST_P(RealAbf2, VersionWriterAndModeMatchTheReference) {
  const kymo::AbfHeader& h = info_.header;
  EXPECT_EQ(h.majorVersion, 2);
  EXPECT_EQ(h.versionText, expected_["fileVersion"].text);
  std::string writer = expected_["creatorVersion"].text;
  if (expected_["modifierVersion"].text != "0.0.0.0") writer += ", modified by " + expected_["modifierVersion"].text;
  EXPECT_EQ(h.writerText, writer);
  EXPECT_EQ(h.operationMode, int(expected_["operationMode"].number));
  EXPECT_EQ(h.dataFormat != 0, expected_["dataFormatName"].text == "float32");
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(info_.warnings.empty()) << info_.warnings.front();
}

TEST_P(RealAbf2, GeometryLabelsAndScalingMatchTheReference) {
  const Json& g = expected_["geometry"];
  const int channels = int(g["channels"].number);
  EXPECT_EQ(info_.channelCount, channels);
  EXPECT_EQ(info_.dataOffset, std::int64_t(g["dataByteOffset"].number));
  EXPECT_FLOAT_EQ(info_.sampleIntervalMs, float(g["sampleIntervalMs"].number));
  EXPECT_EQ(info_.secondIntervalMs, 0.0f);
  EXPECT_EQ(info_.continuous, g["continuous"].boolean);
  EXPECT_EQ(info_.elementBytes, std::uint32_t(g["bytesPerSample"].number));
  EXPECT_EQ(info_.elementsInFile, std::uint64_t(g["dataSampleCount"].number));
  if (info_.continuous) {
    // One sweep in the reference; with no chunk length asked for, the
    // default chunks, the last one shorter, hold every sample.
    std::uint64_t total = 0;
    // Sweeps are numbered from 1 and their extents count samples per channel, while the reference
    // counts all channels together: 600 samples over 2 channels must add up to 300.
    for (int k = 1; k <= info_.sweepCount; ++k) total += kymo::sweep_extent(info_, k).samples;
    EXPECT_EQ(total, std::uint64_t(g["dataSampleCount"].number) / channels);
  } else {
    EXPECT_EQ(info_.sweepCount, int(g["sweepCount"].number));
    EXPECT_EQ(settings_.sweepListText, "1.." + std::to_string(info_.sweepCount));
    // A null here marks sweeps of differing lengths, which the reference then lists one by one.
    // The key itself must exist, or the lookup throws.
    if (g["samplesPerChannel"].kind == Json::Kind::Null) {
      const Json& lengths = g["sweepSamplesPerChannel"];
      // Must hold before the loop, which looks up a length for each of the reader's sweeps and
      // would throw past the end of the list.
      ASSERT_EQ(std::size_t(info_.sweepCount), lengths.size());
      std::uint32_t longest = 0;
      for (int k = 1; k <= info_.sweepCount; ++k) {
        EXPECT_EQ(kymo::sweep_extent(info_, k).samples, std::uint32_t(lengths[k - 1].number)) << k;
        longest = std::max(longest, std::uint32_t(lengths[k - 1].number));
      }
      // With differing lengths, the recording's samples per channel is that of its longest sweep.
      EXPECT_EQ(info_.samplesPerChannel, longest);
      EXPECT_TRUE(kymo::sweeps_differ(info_));
    } else {
      EXPECT_EQ(info_.samplesPerChannel, std::uint32_t(g["samplesPerChannel"].number));
      EXPECT_EQ(info_.samplesPerSweep, std::uint32_t(g["samplesPerSweep"].number));
      EXPECT_FALSE(kymo::sweeps_differ(info_));
    }
  }
  std::string channelsText;
  for (int i = 0; i < channels; ++i) {
    SCOPED_TRACE(i);
    // Factor and shift are compared exactly, after narrowing the reference's double to float; the
    // sample interval above is allowed a few units in the last place.
    EXPECT_EQ(info_.adcFactor[i], float(g["factorF32"][i].number));
    EXPECT_EQ(info_.adcShift[i], float(g["shiftF32"][i].number));
    EXPECT_EQ(info_.channelLabel[i], kymo_test::expected_label(g, std::size_t(i)));  // UTF-8 already
    // Position i in sampling order and the physical channel number are different things: a
    // sequence of 0, 4 has positions 0 and 1, but the display list reads "0,4".
    EXPECT_EQ(info_.header.adcSamplingSeq[i], int(g["samplingSequence"][i].number));
    // The picture shows at most 15 bands: the list names the first 15.
    if (i < 15) channelsText += (i ? "," : "") + std::to_string(int(g["samplingSequence"][i].number));
  }
  EXPECT_EQ(settings_.displayChannelsText, channelsText);
}

TEST_P(RealAbf2, SweepStartTimesAndTagsMatchTheReference) {
  const Json& starts = expected_["geometry"]["sweepStartTimesS"];
  // Start times are compared only for recordings in sweeps, since the reader's chunks have no
  // counterpart in the reference.
  if (!info_.continuous) {
    ASSERT_EQ(info_.sweepStartTimes.size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i)
      EXPECT_NEAR(info_.sweepStartTimes[i], starts[i].number, 1e-6 * std::max(1.0, starts[i].number)) << i;
  }
  // Tags are read through the file that the open left in info_, not from a second open of the
  // path.
  const std::vector<kymo::AbfTag> tags = kymo::read_abf_tags(info_.header, info_.file);
  const Json& want = expected_["tags"];
  ASSERT_EQ(tags.size(), want.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(tags[i].time, int(want[i]["time"].number));
    EXPECT_EQ(latin1_to_utf8(tags[i].comment), want[i]["comment"].text);
    EXPECT_EQ(tags[i].type, int(want[i]["type"].number));
    double ms = 0.0;
    kymo::abf_synch_count_to_ms(info_.header, std::uint32_t(tags[i].time), ms);
    // The tolerance is one part in a million, but never below 1e-6 ms: a tag at 5000 ms may be off
    // by 0.005 ms.
    EXPECT_NEAR(ms, want[i]["timeMs"].number, 1e-6 * std::max(1.0, ms));
  }
}

TEST_P(RealAbf2, ListedSweepsDecodeBitForBit) {
  kymo::SweepData data;
  for (const Json& sweep : expected_["sweeps"].items) {
    const int index = int(sweep["index"].number);
    SCOPED_TRACE("sweep index " + std::to_string(index));
    std::vector<std::vector<float>> decoded(std::size_t(info_.channelCount));
    if (info_.continuous) {
      // Chunks are appended in order, channel by channel, to rebuild the one long sweep that the
      // reference digest covers.
      for (int k = 1; k <= info_.sweepCount; ++k) {
        ASSERT_EQ(kymo::read_sweep(info_, data, k), kymo::AbfError::None);
        for (int p = 0; p < info_.channelCount; ++p)
          decoded[p].insert(decoded[p].end(), data.channel[p].begin(), data.channel[p].end());
      }
    } else {
      // The reference counts sweeps from 0, the reader from 1.
      ASSERT_EQ(kymo::read_sweep(info_, data, index + 1), kymo::AbfError::None);
      for (int p = 0; p < info_.channelCount; ++p) decoded[p] = data.channel[p];
    }
    for (const Json& ch : sweep["channels"].items) {
      const int p = int(ch["position"].number);
      const std::size_t n = std::size_t(ch["n"].number);
      // Each sweep is exactly as long as the file says: no more, no less.
      ASSERT_EQ(decoded[p].size(), n);
      // The digest covers the raw float bytes, so a single differing bit fails. It reads n floats
      // from the buffer, which is why the length is asserted first.
      EXPECT_EQ(kymo_test::sha256_hex(decoded[p].data(), n * sizeof(float)), ch["sha256F32Arith"].text)
          << "position " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, RealAbf2, testing::ValuesIn(kRecordings),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "18702001-step" becomes "18702001_step". Stems that differ only in
                           // punctuation would clash, as names must be unique within the suite.
                           std::string s = info.param;
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

}  // namespace
