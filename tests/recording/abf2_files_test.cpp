// ABF 2.x files we write, read back by our reader and by neo, and damaged
// one section at a time: each damage gives its own error, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "recording/abf2_header.h"
#include "recording/abf2_layout.h"
#include "recording/abf_sections.h"
#include "recording/abf_writer.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"
#include "recording/written_file_helpers.h"
#include "recording/open_recording.h"

namespace {

using kymo::AbfError;
using kymo::AbfHeaderStyle;
using kymo::AbfWriteSpec;
using kymo::testing::ScratchDir;

// Writes ABF 2.x files from small specs and checks what comes back. The trace formula can be
// computed again for any sweep, position and sample, so it serves both as the writer's input and,
// passed through abf_decoded_value, as the expected reading. Four specs feed the round trips,
// which compare with our reader, with an ABF 1 file of the same spec and with neo. The damage
// tests build the episodic image in memory, cut it or patch its bytes, write it to a scratch
// directory and open it. Values run from -100 to 99.5 in steps of 0.5: sweep 0, position 1, sample
// 0 gives (11 - 200) * 0.5 = -94.5.
float trace_value(int sweep, int position, int j) {
  return float((sweep * 37 + position * 11 + j * 3) % 400 - 200) * 0.5f;
}

// Counts samples from 0 at the start of the span, so a span has to begin at the start of a sweep.
// Its size decides how many samples are made, which lets one function serve sweeps of different
// lengths.
const kymo::AbfTraceFn kTraces = [](int sweep, int position, std::span<float> out) {
  for (std::size_t j = 0; j < out.size(); ++j) out[j] = trace_value(sweep, position, int(j));
};

// Holds a function and not a finished spec, so each test gets a fresh copy it may alter, as the
// epoch table test does with the header style.
struct Kind {
  const char* what;
  AbfWriteSpec (*spec)();
};

// The damage tests build on these numbers: 4 sweeps of 600 samples on 2 channels, that is 1200
// samples a sweep, with physical channel 3 sampled before channel 0. Change them and the patches
// and the cut position below have to follow.
AbfWriteSpec episodic() {
  AbfWriteSpec s;
  s.headerStyle = AbfHeaderStyle::Abf2;
  s.sweeps = 4;
  s.samplesPerChannel = 600;
  s.sampleIntervalUs = 50.0f;
  s.sweepIntervalS = 1.0f;
  s.channels = {{3, "Im", "pA", 1.0f / 16, 0.0f, 2.0f}, {0, "V cmd", "mV", 1.0f / 256, -2.0f}};
  s.tags = {{4000, "drug on", 1}};
  kymo::AbfEpochTableSpec t;
  t.holdingLevel = -70.0f;
  t.epochs = {{1, -80.0f, 5.0f, 100, 10}, {2, 0.0f, 0.0f, 200, 0}};
  s.epochTable = t;
  return s;
}

// Keeps the stimulus table of episodic(), so the epoch table test runs for float samples as well.
AbfWriteSpec floats() {
  AbfWriteSpec s = episodic();
  s.format = kymo::AbfSampleFormat::Float32;
  s.sampleIntervalUs = 2480.0f;
  return s;
}

// Has no synch array. The 3 sweeps of 5000 samples come back as one stretch of 15000 per channel,
// which read_back joins from 30 chunks of 500.
AbfWriteSpec gap_free() {
  AbfWriteSpec s;
  s.headerStyle = AbfHeaderStyle::Abf2;
  s.operationMode = kymo::kAbfModeGapFree;
  s.synchArray = false;
  s.sweeps = 3;
  s.samplesPerChannel = 5000;
  s.channels = {{2, "A", "mV", 1.0f / 64}, {5, "B", "pA", 1.0f / 8}};
  return s;
}

// sweepSamples gives one length for each sweep, and samplesPerChannel is the longest of them,
// 7004.
AbfWriteSpec variable() {
  AbfWriteSpec s;
  s.headerStyle = AbfHeaderStyle::Abf2;
  s.sweeps = 3;
  s.sweepSamples = {354, 7004, 1604};
  s.samplesPerChannel = 7004;
  s.sampleIntervalUs = 100.0f;
  s.channels = {{0, "IN 0", "pA", 1.0f / 32}};
  return s;
}

// The first member becomes the end of the test name, so it may hold only letters, digits and
// underscores and has to be unique.
const Kind kKinds[] = {
    {"episodic", episodic}, {"float", floats}, {"gap_free", gap_free}, {"variable", variable}};

// Every sweep of the recording as our reader gives it, gap-free data as one stretch.
struct ReadBack {
  // Kept beside the samples because the tests also check the header, and the tag check reads
  // through the file object it holds.
  kymo::RecordingInfo info;
  std::vector<std::vector<std::vector<float>>> sweeps;  // [sweep][position][sample]
};

ReadBack read_back(const std::string& path) {
  ReadBack r;
  kymo::AnalysisSettings settings;
  settings.scopePointsPerSweep = 1000;  // gap-free data in chunks of 500 per channel
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
  // one. A failed open is therefore reported and the loop runs over whatever sweepCount holds.
  EXPECT_EQ(kymo_test::open_into(settings, r.info, path), AbfError::None);
  kymo::SweepData data;
  // Sweep numbers start at 1, while the vectors count from 0.
  for (int k = 1; k <= r.info.sweepCount; ++k) {
    EXPECT_EQ(kymo::read_sweep(r.info, data, k), AbfError::None);
    // From the second chunk on, gap-free samples are appended to the first entry channel by
    // channel, so r.sweeps ends up with a single element.
    if (r.info.continuous && k > 1) {
      for (int p = 0; p < r.info.channelCount; ++p)
        r.sweeps[0][p].insert(r.sweeps[0][p].end(), data.channel[p].begin(), data.channel[p].end());
    } else {
      // Takes just the channels in use; the samples are copied, since data is filled again for the
      // next sweep.
      r.sweeps.emplace_back(data.channel.begin(), data.channel.begin() + r.info.channelCount);
    }
  }
  return r;
}

class Abf2Written : public testing::TestWithParam<Kind> {};

TEST_P(Abf2Written, ReadsBackAsWritten) {
  const AbfWriteSpec spec = GetParam().spec();
  ScratchDir dir;
  const std::string path = dir.file("w.abf");
  // On failure the message shows which rule of the writer the spec breaks.
  ASSERT_TRUE(kymo::write_abf(path, spec, kTraces)) << kymo::check_abf_spec(spec);
  const ReadBack r = read_back(path);
  const kymo::RecordingInfo& info = r.info;
  EXPECT_EQ(info.header.majorVersion, 2);
  EXPECT_EQ(info.header.writerText, "15.41.0.0");
  EXPECT_TRUE(info.warnings.empty());
  ASSERT_EQ(info.channelCount, int(spec.channels.size()));
  EXPECT_FLOAT_EQ(info.sampleIntervalMs, spec.sampleIntervalUs / 1000.0f);
  const bool gapFree = spec.operationMode == kymo::kAbfModeGapFree;
  EXPECT_EQ(info.continuous, gapFree);
  for (std::size_t p = 0; p < spec.channels.size(); ++p) {
    EXPECT_EQ(info.header.adcSamplingSeq[p], spec.channels[p].physical);
    // The label keeps the name up to its first space: "V cmd" in mV is expected as "V (mV)". For a
    // name without a space find gives npos, and substr returns it whole.
    const std::string name = spec.channels[p].name.substr(0, spec.channels[p].name.find(' '));
    EXPECT_EQ(info.channelLabel[p], name + " (" + spec.channels[p].unit + ")");
  }
  // Gap-free: one stretch of every sweep written, one after the other.
  const std::size_t sweeps = gapFree ? 1 : std::size_t(spec.sweeps);
  ASSERT_EQ(r.sweeps.size(), sweeps);
  for (std::size_t k = 0; k < sweeps; ++k) {
    for (std::size_t p = 0; p < spec.channels.size(); ++p) {
      std::vector<float> want;
      // Episodic data takes the one sweep w = k; gap-free data takes w = 0, 1, 2 in turn and
      // strings their samples together in want.
      for (int w = gapFree ? 0 : int(k); w < (gapFree ? spec.sweeps : int(k) + 1); ++w)
        for (int j = 0; j < kymo::abf_spec_sweep_samples(spec, w); ++j)
          want.push_back(kymo::abf_decoded_value(trace_value(w, int(p), j), spec.channels[p], spec.format,
                                                 AbfHeaderStyle::Abf2));
      // Exact equality of floats is meant here: want has been through abf_decoded_value for this
      // channel and sample format, so it already carries the rounding of the stored samples.
      EXPECT_EQ(r.sweeps[k][p], want) << "sweep " << k + 1 << " position " << p;
    }
  }
  EXPECT_EQ(kymo::read_abf_tags(info.header, const_cast<kymo::AbfFile&>(info.file)).size(), spec.tags.size());
}

TEST_P(Abf2Written, EpochTableReadsAsTheSameTableInAnAbf1File) {
  AbfWriteSpec spec = GetParam().spec();
  // The gap-free and variable specs have no table and stop here.
  if (!spec.epochTable) GTEST_SKIP() << "no stimulus table";
  ScratchDir dir;
  ASSERT_TRUE(kymo::write_abf(dir.file("two.abf"), spec, kTraces));
  // Only the header style changes between the two writes, so a difference in the limits comes from
  // how the table is stored or read.
  spec.headerStyle = AbfHeaderStyle::Extended;
  ASSERT_TRUE(kymo::write_abf(dir.file("one.abf"), spec, kTraces));
  const ReadBack two = read_back(dir.file("two.abf")), one = read_back(dir.file("one.abf"));
  for (std::uint32_t sweep = 1; sweep <= 4; ++sweep) {
    // The table has two entries, so three indices take in one without an entry. There both files
    // have to give the same error.
    for (int epoch = 0; epoch < 3; ++epoch) {
      // Set to 0 so that the comparisons below have defined values even if a call fails without
      // filling them.
      std::uint32_t f1 = 0, l1 = 0, f2 = 0, l2 = 0;
      AbfError e1, e2;
      const bool ok1 = (e1 = kymo::abf_epoch_limits(one.info.header, sweep, epoch, f1, l1)) == kymo::AbfError::None;
      EXPECT_EQ((e2 = kymo::abf_epoch_limits(two.info.header, sweep, epoch, f2, l2)) == kymo::AbfError::None, ok1);
      EXPECT_EQ(e1, e2);
      EXPECT_EQ(f1, f2);
      EXPECT_EQ(l1, l2);
    }
  }
  EXPECT_EQ(two.info.header.dacChannelUnit0, "mV");
}

TEST_P(Abf2Written, NeoReadsExactlyOurValues) {
  const std::string py = kymo::testing::python_with_neo();
  if (py.empty()) GTEST_SKIP() << "neo is not installed";
  const AbfWriteSpec spec = GetParam().spec();
  ScratchDir dir;
  const std::string path = dir.file("neo.abf");
  ASSERT_TRUE(kymo::write_abf(path, spec, kTraces));
  const ReadBack r = read_back(path);
  std::string lengths;
  const std::string expected = dir.file("expected.f32");
  {
    // Raw floats in host byte order, sweep by sweep and channel by channel within a sweep. The
    // enclosing block closes the stream, so that the file is complete before python reads it.
    std::ofstream out(expected, std::ios::binary);
    for (const auto& sweep : r.sweeps) {
      // The length of the first channel stands for the whole sweep. The variable spec gives
      // "354,7004,1604".
      lengths += (lengths.empty() ? "" : ",") + std::to_string(sweep[0].size());
      for (const auto& channel : sweep)
        out.write(reinterpret_cast<const char*>(channel.data()), std::streamsize(channel.size() * sizeof(float)));
    }
  }
  const std::string cmd = py + " " + KYMO_SOURCE_DIR + "/tests/recording/neo_check.py '" + path + "' '" +
                          expected + "' " + std::to_string(r.sweeps.size()) + " " +
                          std::to_string(r.info.channelCount) + " " + std::to_string(r.info.samplesPerChannel) +
                          " 0 " + lengths + " 2>&1";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe)) output += chunk;
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Abf2Written, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& i) { return std::string(i.param.what); });

TEST(Abf2Writer, RefusesWhatAnAbf2FileCannotHold) {
  // Each case starts from a fresh valid spec and breaks one rule, so the message belongs to that
  // rule alone.
  AbfWriteSpec s = variable();
  s.sweepSamples = {10, 20};  // three sweeps
  EXPECT_EQ(kymo::check_abf_spec(s), "give one length for each sweep");
  s = variable();
  s.synchTimeUnitUs = 12.5f;
  EXPECT_NE(kymo::check_abf_spec(s).find("synch time unit must be 0"), std::string::npos);
  s = episodic();
  s.secondIntervalUs = 100.0f;
  EXPECT_EQ(kymo::check_abf_spec(s), "ABF 2.x files have no second sample interval");
  s = episodic();
  s.headerStyle = AbfHeaderStyle::Extended;
  s.sweepSamples = {1, 2, 3, 4};
  EXPECT_EQ(kymo::check_abf_spec(s), "sweeps of different lengths need an ABF 2.x file");
}

// ---- Damage, one section at a time -------------------------------------

std::string image_of(const AbfWriteSpec& spec) {
  std::string image;
  EXPECT_TRUE(kymo::build_abf_image(spec, kTraces, image));
  return image;
}

// Position of a section's entry in the section map. The patches below use its layout: the start
// block as 32 bits at +0, the entry size as 32 bits at +4 and the entry count as 64 bits at +8.
std::uint64_t map_at(kymo::Abf2Section s) { return kymo::abf2_map_offset(s); }

// Copies bytes because fields sit at offsets such as 2 or 74 that need not be aligned for T. The
// caller has to keep at + sizeof v within the image, and give T explicitly where the width of the
// literal differs from the field's.
template <typename T>
void poke(std::string& b, std::uint64_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

template <typename T>
T peek(const std::string& b, std::uint64_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// The map counts in blocks of 512 bytes: a start block of 3 gives byte 1536. Widening to 64 bits
// before multiplying keeps a large block number from wrapping.
std::uint64_t section_start(const std::string& b, kymo::Abf2Section s) {
  return std::uint64_t(peek<std::uint32_t>(b, map_at(s))) * 512;
}

using kymo::Abf2Section;

// patch is a plain function pointer, so its lambdas capture nothing and find their offsets from
// the image they are given.
struct Damage {
  const char* what;
  void (*patch)(std::string&);
  AbfError expected;
};

// Each row breaks one thing in a valid image. Block 99999 means byte 51199488, far past this small
// file. The order of the reader's checks shows in the results: ADC entries of 40 bytes are a bad
// size, but entries of 0xffffffff bytes already count as a section outside the file. The duplicate
// channel is made by writing 3, the number of the first channel, at +128, where the second ADC
// entry starts.
const Damage kDamages[] = {
    {"cut inside the file information", [](std::string& b) { b.resize(300); }, AbfError::TruncatedHeader},
    {"version 3", [](std::string& b) { b[7] = 3; }, AbfError::BadVersion},
    // Section map.
    {"protocol beyond the end", [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Protocol), 99999); },
     AbfError::SectionOutsideFile},
    {"ADC section inside the file information",
     [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Adc), 0); }, AbfError::SectionOutsideFile},
    {"strings beyond the end", [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Strings), 99999); },
     AbfError::SectionOutsideFile},
    {"epoch entries run past the end",
     [](std::string& b) { poke<std::int64_t>(b, map_at(Abf2Section::EpochPerDac) + 8, 1000); },
     AbfError::SectionOutsideFile},
    // Entry counts.
    {"two protocols", [](std::string& b) { poke<std::int64_t>(b, map_at(Abf2Section::Protocol) + 8, 2); },
     AbfError::BadEntryCount},
    {"no ADC entries", [](std::string& b) { poke<std::int64_t>(b, map_at(Abf2Section::Adc) + 8, 0); },
     AbfError::BadChannelCount},
    {"17 ADC entries", [](std::string& b) { poke<std::int64_t>(b, map_at(Abf2Section::Adc) + 8, 17); },
     AbfError::BadChannelCount},
    {"negative DAC count", [](std::string& b) { poke<std::int64_t>(b, map_at(Abf2Section::Dac) + 8, -1); },
     AbfError::BadEntryCount},
    {"huge tag count", [](std::string& b) { poke<std::int64_t>(b, map_at(Abf2Section::Tag) + 8, 1LL << 40); },
     AbfError::BadEntryCount},
    {"huge sample count", [](std::string& b) { poke<std::int64_t>(b, map_at(Abf2Section::Data) + 8, 1LL << 40); },
     AbfError::BadEntryCount},
    // Entry sizes.
    {"ADC entries of 40 bytes", [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Adc) + 4, 40); },
     AbfError::BadEntrySize},
    {"protocol of 100 bytes", [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Protocol) + 4, 100); },
     AbfError::BadEntrySize},
    {"samples of 3 bytes", [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Data) + 4, 3); },
     AbfError::BadEntrySize},
    {"synch entries of 4 bytes",
     [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::SynchArray) + 4, 4); }, AbfError::BadEntrySize},
    {"huge ADC entries",
     [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Adc) + 4, 0xffffffffu); },
     AbfError::SectionOutsideFile},
    // Strings header.
    {"strings signature", [](std::string& b) { b[section_start(b, Abf2Section::Strings)] = 'X'; }, AbfError::BadStrings},
    {"strings longer than their section",
     [](std::string& b) { poke<std::uint32_t>(b, section_start(b, Abf2Section::Strings) + 16, 100000); },
     AbfError::BadStrings},
    {"string count disagrees with the map",
     [](std::string& b) { poke<std::uint32_t>(b, section_start(b, Abf2Section::Strings) + 8, 3); }, AbfError::BadStrings},
    {"strings section shorter than its header",
     [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Strings) + 4, 20); }, AbfError::BadStrings},
    {"channel name index beyond the strings",
     [](std::string& b) { poke<std::int32_t>(b, section_start(b, Abf2Section::Adc) + 74, 500); }, AbfError::BadStrings},
    // Data pointer.
    {"data inside the file information", [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Data), 0); },
     AbfError::DataBeyondEnd},
    {"data beyond the end", [](std::string& b) { poke<std::uint32_t>(b, map_at(Abf2Section::Data), 99999); },
     AbfError::DataBeyondEnd},
    // Channels.
    {"channel 16", [](std::string& b) { poke<std::int16_t>(b, section_start(b, Abf2Section::Adc), 16); },
     AbfError::BadSamplingSequence},
    {"one channel twice",
     [](std::string& b) { poke<std::int16_t>(b, section_start(b, Abf2Section::Adc) + 128, 3); },
     AbfError::DuplicateChannel},
    {"zero interval",
     [](std::string& b) { poke<float>(b, section_start(b, Abf2Section::Protocol) + 2, 0.0f); },
     AbfError::BadSampleInterval},
};

class Abf2Damage : public testing::TestWithParam<Damage> {};

TEST_P(Abf2Damage, IsRefusedWithItsOwnErrorAndChangesNothing) {
  std::string b = image_of(episodic());
  GetParam().patch(b);
  ScratchDir dir;
  const std::string path = dir.file("damaged.abf");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(b.data(), std::streamsize(b.size()));
  }
  kymo::AnalysisSettings settings;
  kymo::RecordingInfo info;
  // A marker value: a refused file has to leave the caller's RecordingInfo as it was, so 42 must
  // still be there after the call.
  info.sweepCount = 42;
  const AbfError e = kymo_test::open_into(settings, info, path);
  EXPECT_EQ(e, GetParam().expected) << kymo::abf_error_text(e);
  EXPECT_EQ(info.sweepCount, 42);
  kymo::AbfHeader h;
  // Compares two truths: parsing the header alone succeeds exactly for the zero interval, which is
  // refused later, on opening. Every other damage has to stop the parser itself.
  EXPECT_EQ(kymo::parse_abf2_image(b, h) == AbfError::None, e == AbfError::BadSampleInterval);
}

INSTANTIATE_TEST_SUITE_P(Corrupt, Abf2Damage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                           // Spaces and other signs become underscores, as test names demand. Two
                           // descriptions that differ only in such signs would collide.
                           std::string s = info.param.what;
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

// A file cut inside its data: the whole sweeps read, the cut one is named,
// and the sweeps behind it are not in the file.
TEST(Abf2Damage, FileCutInsideASweepNamesIt) {
  std::string b = image_of(episodic());
  const std::uint64_t data = section_start(b, Abf2Section::Data);
  // Samples take 2 bytes, so (2400 + 500) * 2 = 5800 bytes of data remain. The warning counts per
  // channel: 600 - 250 = 350 missing.
  b.resize(data + (2 * 1200 + 2 * 250) * 2);  // sweep 3 holds 250 of its 600 samples per channel
  ScratchDir dir;
  const std::string path = dir.file("cut.abf");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(b.data(), std::streamsize(b.size()));
  }
  kymo::AnalysisSettings settings;
  kymo::RecordingInfo info;
  ASSERT_EQ(kymo_test::open_into(settings, info, path), AbfError::None);
  // The cut sweep still counts, which makes 3; the error comes when it is read, not when the file
  // is opened.
  EXPECT_EQ(info.sweepCount, 3);
  // The synch array and the tags behind the data are lost too, and said so.
  EXPECT_NE(std::find(info.warnings.begin(), info.warnings.end(),
                      "the file ends inside sweep 3: 350 samples are missing; 1 sweep after it is not in the file"),
            info.warnings.end());
  kymo::SweepData data2;
  EXPECT_EQ(kymo::read_sweep(info, data2, 2), AbfError::None);
  EXPECT_EQ(kymo::read_sweep(info, data2, 3), AbfError::IncompleteSweep);
}

// Sweep count, sample count and synch array disagree: the consistent count is read.
TEST(Abf2Damage, SweepCountBeyondTheSamplesReadsTheConsistentCount) {
  std::string b = image_of(episodic());
  // Byte 12 of the file information holds the sweep count. Nothing else is touched, so data and
  // synch array still agree with each other.
  poke<std::uint32_t>(b, 12, 5);  // file information: 5 sweeps, data and synch array hold 4
  ScratchDir dir;
  const std::string path = dir.file("counts.abf");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(b.data(), std::streamsize(b.size()));
  }
  kymo::AnalysisSettings settings;
  kymo::RecordingInfo info;
  ASSERT_EQ(kymo_test::open_into(settings, info, path), AbfError::None);
  EXPECT_EQ(info.sweepCount, 4);
  // Exactly one warning: the wrong count must not set off further ones about the data or the synch
  // array.
  ASSERT_EQ(info.warnings.size(), 1u);
  EXPECT_NE(info.warnings[0].find("only 4 sweeps are read"), std::string::npos) << info.warnings[0];
}

}  // namespace
