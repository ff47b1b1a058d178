// The reader on files built byte by byte: de-multiplexing, float samples,
// short headers, frame-length override, offset period, clock change,
// chunking of continuous data, and one named error for each kind of damage.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <limits>

#include "analysis/sweep_conditioning.h"
#include "recording/abf_test_file.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"
#include "recording/open_recording.h"

namespace {

using kymo::AbfError;
using kymo_test::AbfTestFile;

// What one opening needs and yields. Tests set fields of settings before calling open, because
// some of them, such as the frame length, steer how the file is read.
struct Opened {
  kymo::AnalysisSettings settings;
  kymo::RecordingInfo info;
  kymo::SweepData data;
  AbfError error = AbfError::None;
};

// Writes the bytes to a temporary file and opens it. The defaults are applied only on success, so
// after an error the settings are still those the test put in.
void open(Opened& o, const std::vector<unsigned char>& bytes, const std::string& name) {
  o.error = kymo_test::open_into(o.settings, o.info, kymo_test::write_temp(bytes, name));
  if (o.error == AbfError::None) kymo::apply_recording_defaults(o.info.defaults, o.settings);
}

// Element 2j + c of a sweep is sample j of channel c. Different scale and offset values per
// channel expose a mix-up in either the order or the scaling.
TEST(ReaderLayout, TwoChannelsAreDemultiplexedWithTheirOwnScaling) {
  AbfTestFile f;
  f.channels = 2;
  f.samplesPerSweep = 2000;
  f.scale = {0.5f, 0.25f};
  f.offset = {1.0f, -2.0f};
  Opened o;
  open(o, f.build(), "two.abf");
  ASSERT_EQ(o.error, AbfError::None);
  EXPECT_EQ(o.info.samplesPerChannel, 1000u);
  // 0.05 ms between successive samples, times two channels, gives 0.1 ms between samples of one
  // channel.
  EXPECT_FLOAT_EQ(o.info.sampleIntervalMs, 0.1f);
  ASSERT_EQ(kymo::read_sweep(o.info, o.data, 3), AbfError::None);
  // The divisions are done in single precision and in this order because the comparison below is
  // exact. The factors are 20 / 32768 and 40 / 32768.
  const float factor0 = 10.0f / 0.5f / 32768.0f, factor1 = 10.0f / 0.25f / 32768.0f;
  EXPECT_EQ(o.info.adcFactor[0], factor0);
  EXPECT_EQ(o.info.adcFactor[1], factor1);
  // The first two samples, one in the middle and the last of the 1000. Sweep 3 is index 2 in the
  // builder.
  for (std::int64_t j : {0, 1, 500, 999}) {
    EXPECT_EQ(o.data.channel[0][j], float(f.count(2, 2 * j)) * factor0 + 1.0f);
    EXPECT_EQ(o.data.channel[1][j], float(f.count(2, 2 * j + 1)) * factor1 - 2.0f);
  }
}

TEST(ReaderLayout, FloatSamplesAreTakenAsStored) {
  AbfTestFile f;
  f.floatData = true;
  f.scale = {0.001f};  // a factor other than 1 must not be applied
  Opened o;
  open(o, f.build(), "float.abf");
  ASSERT_EQ(o.error, AbfError::None);
  ASSERT_EQ(kymo::read_sweep(o.info, o.data, 2), AbfError::None);
  // Compares with the builder's float directly, with no factor in between; sweep 2 is index 1
  // there.
  for (std::int64_t j = 0; j < 100; ++j) EXPECT_EQ(o.data.channel[0][j], f.value(1, j));
}

// The version 1.3 file has a header of 2048 bytes with the samples right behind it, where a longer
// header would keep further fields.
TEST(ReaderLayout, ShortHeaderIgnoresWhatLiesBeyondByte2048) {
  AbfTestFile f;
  f.version = 1.3f;
  f.samplesPerSweep = 4000;  // data fill bytes 2048..10047: the telegraph offsets hold samples
  // No sample is zero, so a reader that took these bytes for header fields would find the
  // telegraph switched on and change the factor.
  f.count = [](std::int32_t, std::int64_t) { return std::int16_t(0x7777); };
  Opened o;
  open(o, f.build(), "short.abf");
  ASSERT_EQ(o.error, AbfError::None);
  EXPECT_EQ(o.info.dataOffset, 2048);
  EXPECT_EQ(o.info.adcFactor[0], 10.0f / 32768.0f);
  EXPECT_EQ(o.info.header.telegraphEnable[0], 0);
}

// "0123456789" fills its ten-character field and leaves no blank to stop at. The blank in front of
// " V" is skipped and does not end the unit. "IN 0" is cut to "IN" because no other label becomes
// the same.
TEST(ReaderLayout, LabelsAreNameAndUnitCutAtTheirFirstBlank) {
  AbfTestFile f;
  f.channels = 3;
  f.samplesPerSweep = 300;
  f.names = {"Vm", "0123456789", "IN 0"};
  f.units = {"mV", " V", "pA"};
  Opened o;
  open(o, f.build(), "labels.abf");
  ASSERT_EQ(o.error, AbfError::None);
  EXPECT_EQ(o.info.channelLabel[0], "Vm (mV)");
  EXPECT_EQ(o.info.channelLabel[1], "0123456789 (V)");
  EXPECT_EQ(o.info.channelLabel[2], "IN (pA)");
  EXPECT_EQ(o.settings.displayChannelsText, "0,1,2");
  EXPECT_EQ(o.info.baseName, "labels");
}

// Collisions are judged on the finished label, name and unit together. In the second case "IN 0"
// and "IN 2" both cut to "IN" but stay apart by unit; in the third, with equal units, both keep
// their full name. Names that are equal even when whole stay equal.
TEST(ReaderLabels, NamesThatCuttingWouldMakeEqualStayWhole) {
  const struct {
    std::vector<std::string> names, units, labels;
  } cases[] = {
      {{"IN 0      ", "IN 1      ", "IN 2      ", "IN 3      "},
       {"pA      ", "pA      ", "pA      ", "pA      "},
       {"IN 0 (pA)", "IN 1 (pA)", "IN 2 (pA)", "IN 3 (pA)"}},
      // Labels that differ by their units are told apart already; units are cut as before.
      {{"IN 0", "I_MTest 1", "IN 2"}, {"mV", "pA", "deg C"}, {"IN (mV)", "I_MTest (pA)", "IN (deg)"}},
      // Only the names that collide stay whole.
      {{"IN 0", "I_MTest 1", "IN 2"}, {"pA", "pA", "pA"}, {"IN 0 (pA)", "I_MTest (pA)", "IN 2 (pA)"}},
      {{"Vm", "Im 1"}, {"mV", "pA"}, {"Vm (mV)", "Im (pA)"}},
      {{"IN 0", "IN 0"}, {"pA", "pA"}, {"IN 0 (pA)", "IN 0 (pA)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names[0]);
    EXPECT_EQ(kymo::channel_labels(c.names, c.units), c.labels);
  }
}

TEST(ReaderGeometry, FrameLengthOverrideCutsTheDataIntoFrames) {
  AbfTestFile f;
  f.channels = 2;
  f.samplesPerSweep = 2000;
  f.sweeps = 3;
  // The file holds 3 * 2000 = 6000 samples. 16000 points are more than that and leave the recorded
  // sweeps as they are; 1500 give 6000 / 1500 = 4 frames.
  struct Case {
    std::int32_t points, perSweep, sweeps;
  } cases[] = {{16000, 2000, 3}, {1000, 1000, 6}, {1500, 1500, 4},
               {1001, 1000, 6}};  // whole samples of both channels: frames keep their channel order
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    Opened o;
    o.settings.overrideFrameLength = 'Y';
    o.settings.scopePointsPerSweep = c.points;
    open(o, f.build(), "override.abf");
    ASSERT_EQ(o.error, AbfError::None);
    EXPECT_EQ(o.info.samplesPerSweep, std::uint32_t(c.perSweep));
    EXPECT_EQ(o.info.samplesPerChannel, std::uint32_t(c.perSweep / 2));
    EXPECT_EQ(o.info.sweepCount, c.sweeps);
    // The length really used is written back to the settings, so 1001 is replaced by 1000.
    EXPECT_EQ(o.settings.scopePointsPerSweep, c.perSweep);
    // The last frame ends where the recorded data end.
    ASSERT_EQ(kymo::read_sweep(o.info, o.data, c.sweeps), AbfError::None);
    // In each case this is element 5999, the last one recorded: sweep index 2, sample 1999. Being
    // odd, it belongs to channel 1.
    const std::int64_t last = std::int64_t(c.sweeps) * c.perSweep - 1;
    EXPECT_EQ(o.data.channel[1].back(), float(f.count(std::int32_t(last / 2000), last % 2000)) * o.info.adcFactor[1]);
  }
  Opened odd;
  odd.settings.overrideFrameLength = 'Y';
  odd.settings.scopePointsPerSweep = 1001;
  open(odd, f.build(), "override.abf");
  ASSERT_EQ(odd.error, AbfError::None);
  ASSERT_EQ(kymo::read_sweep(odd.info, odd.data, 2), AbfError::None);
  // Frame 2 must start at element 1000, a sample of channel 0. Starting at 1001 would swap the two
  // channels.
  EXPECT_EQ(odd.data.channel[0][0], float(f.count(0, 1000)) * odd.info.adcFactor[0]);

  Opened tiny;
  tiny.settings.overrideFrameLength = 'Y';
  // One point rounded down to whole samples of both channels leaves none, which is an error and
  // not an empty frame.
  tiny.settings.scopePointsPerSweep = 1;
  tiny.settings.sweepListText = "5";
  open(tiny, f.build(), "override.abf");
  EXPECT_EQ(tiny.error, AbfError::BadFrameLength);
  EXPECT_EQ(tiny.settings.sweepListText, "5");  // unchanged on failure
}

// A chunk length of 3000 cuts the 10,000 samples into three full chunks and a fourth with 1000
// recorded samples.
TEST(ReaderGeometry, ContinuousRecordingsAreCutIntoChunks) {
  AbfTestFile f;
  f.mode = 3;
  f.samplesPerSweep = 1000;
  f.sweeps = 10;  // 10,000 samples; header 16 counts acquisition chunks
  f.synchArray = false;
  Opened o;
  o.settings.scopePointsPerSweep = 3000;
  o.settings.overrideFrameLength = 'Y';  // ignored for continuous data
  open(o, f.build(), "gapfree.abf");
  ASSERT_EQ(o.error, AbfError::None);
  EXPECT_EQ(o.info.samplesPerChannel, 3000u);
  EXPECT_EQ(o.info.sweepCount, 4);
  ASSERT_EQ(kymo::read_sweep(o.info, o.data, 4), AbfError::None);
  // Samples past the recorded 10,000 read as zero counts.
  EXPECT_EQ(o.data.channel[0][999], float(f.count(9, 999)) * o.info.adcFactor[0]);
  EXPECT_EQ(o.data.channel[0][1000], 0.0f);
  // Without a synch array the starts follow from the length: 3000 samples of 0.05 ms are 0.15 s.
  EXPECT_FLOAT_EQ(o.info.sweepStartTimes[1], 3000 * 0.05f / 1000.0f);
}

// The stored intervals are per sample of the whole sequence, so two channels make steps of 0.02 ms
// and then 0.04 ms.
TEST(ReaderGeometry, ClockChangeSwitchesTheTimeStep) {
  AbfTestFile f;
  f.channels = 2;
  f.samplesPerSweep = 400;
  f.intervalUs = 10.0f;
  f.secondIntervalUs = 20.0f;
  f.clockChange = 101;  // rounded down to a multiple of the channel count: sample 50
  Opened o;
  open(o, f.build(), "clock.abf");
  ASSERT_EQ(o.error, AbfError::None);
  ASSERT_EQ(kymo::read_sweep(o.info, o.data, 1), AbfError::None);
  EXPECT_FLOAT_EQ(o.data.timeBase[1], 0.02f);
  EXPECT_FLOAT_EQ(o.data.timeBase[50], 1.0f);
  // Sample 50 still ends an old step, at 50 * 0.02 = 1.0 ms; the new step counts from there, so
  // sample 51 lies at 1.04 ms.
  EXPECT_FLOAT_EQ(o.data.timeBase[51], 1.04f);
}

TEST(ReaderSweep, OffsetPeriodIsSubtractedFromTheFirstChannelOnly) {
  AbfTestFile f;
  f.channels = 2;
  f.samplesPerSweep = 400;  // 200 per channel at 0.1 ms
  Opened o;
  open(o, f.build(), "offset.abf");
  ASSERT_EQ(o.error, AbfError::None);
  // An untouched copy of the sweep, since condition_sweep works in place on o.data.
  kymo::SweepData raw;
  ASSERT_EQ(kymo::read_sweep(o.info, raw, 1), AbfError::None);
  o.settings.offsetStartMs = 1.0f;
  o.settings.offsetLengthMs = 2.0f;
  ASSERT_EQ(kymo::read_sweep(o.info, o.data, 1), AbfError::None);
  kymo::GaussianFilter filter;
  kymo::condition_sweep(o.settings, o.info, o.data, filter);
  double sum = 0;
  // At 0.1 ms per sample the start is included and the end is not: samples 10 to 29, 20 in all.
  for (int j = 10; j < 30; ++j) sum += raw.channel[0][j];  // times in [1 ms, 3 ms)
  const float mean = float(sum / 20);
  EXPECT_NEAR(o.data.channel[0][0], raw.channel[0][0] - mean, 1e-4);
  // The first and last samples lie outside the offset period; checking them shows that the mean is
  // taken from the whole sweep.
  EXPECT_NEAR(o.data.channel[0][199], raw.channel[0][199] - mean, 1e-4);
  EXPECT_EQ(o.data.channel[1], raw.channel[1]);

  o.settings.offsetStartMs = 50.0f;  // beyond the 20 ms sweep: moved to 0 and kept
  // Read again, because the mean has already been subtracted from the data in o.data.
  ASSERT_EQ(kymo::read_sweep(o.info, o.data, 1), AbfError::None);
  kymo::condition_sweep(o.settings, o.info, o.data, filter);
  EXPECT_EQ(o.settings.offsetStartMs, 0.0f);
}

// The recording has 3 sweeps, numbered from 1. The largest int is tried as well, because
// multiplying it by the sweep length in int before the range check would overflow.
TEST(ReaderSweep, SweepNumbersOutsideTheRecordingAreRefused) {
  Opened o;
  open(o, AbfTestFile{}.build(), "range.abf");
  ASSERT_EQ(o.error, AbfError::None);
  for (int k : {0, -1, 4, std::numeric_limits<int>::max()})
    EXPECT_EQ(kymo::read_sweep(o.info, o.data, k), AbfError::BadSweepNumber) << k;
}

TEST(ReaderSweep, CutShortFileNamesTheIncompleteSweepAndNeverReadsItAsZeros) {
  AbfTestFile f;
  f.synchArray = false;
  // With this offset, missing samples filled in as zero counts would appear as a level of 3, which
  // looks like recorded data.
  f.offset = {3.0f};
  std::vector<unsigned char> b = f.build();
  b.resize(6144 + 2 * 100 * 2 + 2 * 40);  // sweep 3 has 40 of its 100 samples
  Opened o;
  open(o, b, "cut.abf");
  ASSERT_EQ(o.error, AbfError::None);
  // The incomplete sweep still counts, and opening succeeds with a warning; only reading sweep 3
  // fails.
  EXPECT_EQ(o.info.sweepCount, 3);
  ASSERT_EQ(o.info.warnings.size(), 1u);
  EXPECT_EQ(o.info.warnings[0], "the file ends inside sweep 3: 60 samples are missing");
  EXPECT_EQ(kymo::sweep_missing_samples(o.info, 3), 60u);
  EXPECT_EQ(kymo::sweep_missing_samples(o.info, 2), 0u);
  EXPECT_EQ(kymo::read_sweep(o.info, o.data, 3), AbfError::IncompleteSweep);
  // A refused sweep leaves the recording usable: sweep 2 can be read afterwards into the same data
  // object.
  ASSERT_EQ(kymo::read_sweep(o.info, o.data, 2), AbfError::None);
  EXPECT_EQ(o.data.channel[0][99], float(f.count(1, 99)) * o.info.adcFactor[0] + 3.0f);
}

// The header's sweep count, its sample count and its synch array describe
// the same samples; where they disagree, only the sweeps all of them allow
// are read, with a warning, and the bytes behind the samples (the synch
// array) are never decoded as a sweep.
TEST(ReaderSweep, SweepCountBeyondTheSamplesIsCutToTheConsistentCount) {
  // The expected count is the smallest of the header's sweeps, the sample count divided by 100,
  // and the synch entries. The second case gives min(3, 200 / 100, 3) = 2.
  struct Case {
    const char* what;
    std::int32_t headerSweeps, sampleCount, synchEntries;
    int expected;
  } cases[] = {
      {"header counts one sweep too many", 4, 300, 3, 3},
      {"sample count one sweep short", 3, 200, 3, 2},
      {"synch array one entry short", 3, 300, 2, 2},
      {"header counts fewer sweeps", 2, 300, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> b = AbfTestFile{}.build();  // 3 sweeps of 100, synch array behind
    // The three patches go into an otherwise consistent file, so any disagreement comes from the
    // case alone.
    AbfTestFile::patch_i32(b, 16, c.headerSweeps);
    AbfTestFile::patch_i32(b, 10, c.sampleCount);
    AbfTestFile::patch_i32(b, 96, c.synchEntries);
    Opened o;
    open(o, b, "counts.abf");
    ASSERT_EQ(o.error, AbfError::None);
    EXPECT_EQ(o.info.sweepCount, c.expected);
    ASSERT_EQ(o.info.warnings.size(), 1u);
    EXPECT_NE(o.info.warnings[0].find("only " + std::to_string(c.expected) + " sweeps are read"),
              std::string::npos)
        << o.info.warnings[0];
    // The next sweep is refused even where its samples are present in the file, as in the cases
    // where 2 sweeps are expected.
    EXPECT_EQ(kymo::read_sweep(o.info, o.data, c.expected + 1), AbfError::BadSweepNumber);
  }
}

// Each kind of damage gives its own named error, and GetInfo changes nothing.
struct Damage {
  // Also becomes the name of the test, so it must be unique once its other characters are turned
  // into underscores.
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*patch)(std::vector<unsigned char>&);
  AbfError expected;
};

// Each patch starts from a valid file of 3 sweeps with 100 samples on one channel. NaN gets its
// own rows because a check such as x <= 0 is false for it and would let it through. The row with 3
// channels also fills the sampling sequence, so that the sequence check passes and 100 samples not
// dividing by 3 is what fails. Six bytes hold the signature but only half of the version.
const Damage kDamages[] = {
    {"empty file", [](std::vector<unsigned char>& b) { b.clear(); }, AbfError::EmptyFile},
    {"text file",
     [](std::vector<unsigned char>& b) { b.assign({'h', 'e', 'l', 'l', 'o', '\n'}); }, AbfError::NotAbf},
    // An ABF 1.x header under the ABF 2.x signature: version bytes 1.83 as a float.
    {"ABF2 signature on an ABF 1 header", [](std::vector<unsigned char>& b) { std::memcpy(b.data(), "ABF2", 4); }, AbfError::BadVersion},
    {"version 3", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 4, 3.0f); }, AbfError::BadVersion},
    {"version NaN", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 4, NAN); }, AbfError::BadVersion},
    {"cut inside the header", [](std::vector<unsigned char>& b) { b.resize(3000); }, AbfError::TruncatedHeader},
    {"cut before the version", [](std::vector<unsigned char>& b) { b.resize(6); }, AbfError::TruncatedHeader},
    {"unknown mode", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 8, 9); }, AbfError::BadMode},
    {"no channels", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 120, 0); }, AbfError::BadChannelCount},
    {"17 channels", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 120, 17); }, AbfError::BadChannelCount},
    {"negative channels", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 120, -2); }, AbfError::BadChannelCount},
    {"sequence names channel 16", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 410, 16); }, AbfError::BadSamplingSequence},
    {"sequence names channel -1", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 410, -1); }, AbfError::BadSamplingSequence},
    {"zero interval", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 122, 0.0f); }, AbfError::BadSampleInterval},
    {"negative interval", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 122, -5.0f); }, AbfError::BadSampleInterval},
    {"NaN interval", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 122, NAN); }, AbfError::BadSampleInterval},
    {"negative second interval", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 126, -1.0f); }, AbfError::BadSampleInterval},
    {"zero samples per sweep", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 138, 0); }, AbfError::BadSamplesPerSweep},
    {"negative samples per sweep", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 138, -100); }, AbfError::BadSamplesPerSweep},
    {"samples not a multiple of the channels",
     [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 120, 3); AbfTestFile::patch_i16(b, 412, 1); AbfTestFile::patch_i16(b, 414, 2); },
     AbfError::BadSamplesPerSweep},
    {"sweep larger than the file", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 138, 0x7fffffff); }, AbfError::BadSamplesPerSweep},
    {"data inside the header", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 40, 2); }, AbfError::DataBeyondEnd},
    {"data block negative", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 40, -1); }, AbfError::DataBeyondEnd},
    {"data beyond the end", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 40, 1000); }, AbfError::DataBeyondEnd},
    {"no sweeps", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 16, 0); }, AbfError::BadSweepCount},
    {"more sweeps than the file holds", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 16, 2000000000); }, AbfError::BadSweepCount},
    {"zero ADC resolution", [](std::vector<unsigned char>& b) { AbfTestFile::patch_i32(b, 252, 0); }, AbfError::BadScaling},
    {"infinite ADC range", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 244, INFINITY); }, AbfError::BadScaling},
    {"NaN offset", [](std::vector<unsigned char>& b) { AbfTestFile::patch_f32(b, 986, NAN); }, AbfError::BadScaling},
    {"continuous without samples",
     [](std::vector<unsigned char>& b) { AbfTestFile::patch_i16(b, 8, 3); AbfTestFile::patch_i32(b, 10, 0); }, AbfError::BadSweepCount},
};

// Runs the test below once for each row of kDamages, with the row as its parameter.
class ReaderDamage : public testing::TestWithParam<Damage> {};

TEST_P(ReaderDamage, IsRefusedWithItsOwnErrorAndChangesNothing) {
  std::vector<unsigned char> b = AbfTestFile{}.build();
  GetParam().patch(b);
  Opened o;
  // Marker values that the built file would not produce: a successful open would set the list to
  // "1..3" and the count to 3.
  o.settings.sweepListText = "7";
  o.info.sweepCount = 42;
  open(o, b, "damaged.abf");
  EXPECT_EQ(o.error, GetParam().expected) << kymo::abf_error_text(o.error);
  EXPECT_EQ(o.settings.sweepListText, "7");
  EXPECT_EQ(o.info.sweepCount, 42);
  // A refused file must not stay open in the caller's info.
  EXPECT_FALSE(o.info.file.is_open());
}

// Turns the description into a valid test name: "version NaN" becomes version_NaN.
INSTANTIATE_TEST_SUITE_P(Corrupt, ReaderDamage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           std::string s = info.param.what;
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

// Paths that are no readable file at all. They go to open_into directly, since there are no bytes
// to write first.
TEST(ReaderDamage, FolderAndMissingFileAreNamed) {
  kymo::AnalysisSettings settings;
  kymo::RecordingInfo info;
  EXPECT_EQ(kymo_test::open_into(settings, info, std::filesystem::temp_directory_path().string()),
            AbfError::IsDirectory);
  EXPECT_EQ(kymo_test::open_into(settings, info, "/nonexistent/x.abf"), AbfError::CannotOpen);
  EXPECT_EQ(kymo_test::open_into(settings, info, "/dev/null"), AbfError::NotAFile);
}

// 1500 bytes are less than even the short header of 2048. The row cut at 3000 bytes covers the
// other limit: enough for a short header, too little for the full one that version 1.83 has.
TEST(ReaderDamage, ShortHeaderCutBefore2048IsTruncated) {
  AbfTestFile f;
  f.version = 1.3f;
  std::vector<unsigned char> b = f.build();
  b.resize(1500);
  Opened o;
  open(o, b, "short_cut.abf");
  EXPECT_EQ(o.error, AbfError::TruncatedHeader);
}

// Walks through all values up to kAbfLastError, so a new error needs its own text, and
// kAbfLastError must move with it or the new one goes unchecked.
TEST(ReaderDamage, ErrorTextsArePlainWords) {
  for (int i = 0; i <= int(kymo::kAbfLastError); ++i)
    EXPECT_STRNE(kymo::abf_error_text(AbfError(i)), "Unknown error") << i;
}

}  // namespace

namespace {

// Despite the names and the message, these functions throw AllocFailure and leave it to the caller
// to decide whether to end the process.
TEST(alloc_or_exit, ReportsTheSizeToTheCallerWithoutEndingTheProcess) {
  EXPECT_EQ(kymo::alloc_failure_text(1234), "Could not allocate 1234 bytes. Exiting now");
  try {
    kymo::throw_alloc_failure(99);
    FAIL() << "no AllocFailure";
  } catch (const kymo::AllocFailure& failure) {
    EXPECT_STREQ(failure.what(), "Could not allocate 99 bytes. Exiting now");
    EXPECT_EQ(failure.bytes(), 99u);
  }
  std::vector<double> huge;
  // With 64-bit sizes this is about 2^62 doubles, more than a vector can ever hold. resize reports
  // that with its own kind of exception, which must reach the caller as AllocFailure.
  EXPECT_THROW(kymo::resize_or_exit(huge, std::size_t(-1) / 4), kymo::AllocFailure);
  void* p = kymo::alloc_or_exit(64);
  ASSERT_NE(p, nullptr);
  // The memory comes zeroed; the last of the 64 bytes is checked. It is released with std::free,
  // not delete.
  EXPECT_EQ(static_cast<unsigned char*>(p)[63], 0);
  std::free(p);
}

// A cursor runs from end - width to end. In a sweep of 5 ms, 3 and 1 give 2 to 3 ms, which fits; 3
// and 4 would start at -1 ms, and an end of 6 lies past the sweep.
TEST(GetInfoSettings, FirstCursorThatFitsTheSweepSetsTheCursorCount) {
  struct Case {
    float end, width;
    int count;
  } cases[] = {{3.0f, 1.0f, 1}, {3.0f, 4.0f, 0}, {6.0f, 1.0f, 0},  // sweep of 5 ms
               {0.0f, 0.0f, 0}};  // the unset 0/0 set is no window: M would read sample 0 as a mean
  for (const Case& c : cases) {
    kymo::AnalysisSettings s;
    s.cursorEndMs[0] = c.end;
    s.cursorWidthMs[0] = c.width;
    kymo::RecordingInfo info;
    ASSERT_EQ(kymo_test::open_into(s, info, kymo_test::write_temp(AbfTestFile{}.build(), "cursor.abf")),
              AbfError::None);
    kymo::apply_recording_defaults(info.defaults, s);
    EXPECT_EQ(s.cursorCount, c.count) << c.end << " " << c.width;
    // The other defaults taken from the recording: all 3 sweeps listed and 100 points per sweep.
    EXPECT_EQ(s.sweepListText, "1..3");
    EXPECT_EQ(s.firstSweep, 1);
    EXPECT_EQ(s.lastSweep, 3);
    EXPECT_EQ(s.scopePointsPerSweep, 100);
  }
}

TEST(GetInfoSettings, CursorSetsAreKeptAcrossHeaderReadsUnlessTheRecordingCannotHoldThem) {
  // Sweeps of 5 ms. Sets 2 and 4 start at or after the end of the sweep.
  kymo::AnalysisSettings s;
  s.cursorCount = 4;
  // A set starts at its end minus the size of its width, whatever the sign: 9 and 2 give 7 to 9
  // ms, 7 and -2 give 5 to 7 ms. Set 3 runs from 2 to 5 ms and stays, as ending exactly with the
  // sweep is allowed.
  const float ends[] = {2, 9, 5, 7}, widths[] = {1, 2, 3, -2};
  for (std::size_t k = 0; k < 4; ++k) {
    s.cursorEndMs[k] = ends[k];
    s.cursorWidthMs[k] = widths[k];
  }
  kymo::RecordingInfo info;
  ASSERT_EQ(kymo_test::open_into(s, info, kymo_test::write_temp(AbfTestFile{}.build(), "sets.abf")),
            AbfError::None);
  const std::vector<std::string> dropped = kymo::apply_recording_defaults(info.defaults, s);
  // The messages use the numbers the sets had before any was removed, so the fourth is still
  // called 4.
  EXPECT_EQ(dropped, (std::vector<std::string>{
                         "Cursor set 2 (7 to 9 ms) starts after the sweeps of this recording end (5 ms) and was dropped",
                         "Cursor set 4 (5 to 7 ms) starts after the sweeps of this recording end (5 ms) and was dropped"}));
  EXPECT_EQ(s.cursorCount, 2);
  EXPECT_EQ(s.cursorEndMs[0], 2.0f);
  // The kept sets close up without gaps: the former set 3 is now at index 1, with its end and its
  // width moved together.
  EXPECT_EQ(s.cursorEndMs[1], 5.0f);
  EXPECT_EQ(s.cursorWidthMs[1], 3.0f);
  // Read again: nothing more to drop, the two sets stay.
  EXPECT_TRUE(kymo::apply_recording_defaults(info.defaults, s).empty());
  EXPECT_EQ(s.cursorCount, 2);
}

}  // namespace
