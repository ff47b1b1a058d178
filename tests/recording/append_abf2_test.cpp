// Appending to ABF 2.x recordings: copies of the shared real files take a
// sweep with the old sweeps byte for byte unchanged and every section behind
// the samples carried over; what the writer cannot fully account for is
// refused untouched. Also for both versions: permission bits are obeyed (as
// root too), concurrent appends follow one another under the recording's
// lock, and hidden copies left by a killed append are removed under it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "recording/abf2_layout.h"
#include "recording/append_sweep.h"
#include "recording/abf_writer.h"
#include "written_file_helpers.h"

namespace kymo {
namespace {

using testing::decode_recording;
using testing::DecodedRecording;
using testing::read_bytes;
using testing::ScratchDir;

// The tests copy or write a recording into a ScratchDir, append through append_sweep_to_file, and
// judge the result both as raw bytes and as decode_recording sees it. Traces for the real files
// come from sweep_for, which needs the decoded header and so runs before the append. map_field
// takes positions straight from the section map, so that the samples can be compared byte by byte.
// Small synthetic files from write_recording serve the tests that run under both header styles.
// The shared real files are optional, and cases that need them skip or drop out without them.
const std::string kAbf2Dir = KYMO_SHARED_ABF2_DIR;

// Works backwards from ADC counts: the wanted count is scale * sin(0.002 j + p) + 0.37, and factor
// and shift turn it into the channel's units. With scale 3000 the counts stay between -2999.63 and
// 3000.37, well inside 16 bits. The 0.37 moves values off whole counts, and the phase p gives each
// channel its own curve, so that swapped channels would show.
std::vector<std::vector<float>> sweep_for(const DecodedRecording& r, float scale) {
  std::vector<std::vector<float>> traces(r.channels(), std::vector<float>(r.perChannel));
  for (int p = 0; p < r.channels(); ++p) {
    float factor = 1, shift = 0;
    // Traces are ordered by sampling position, but the factors belong to the channel number
    // sampled at that position, and the two need not be equal.
    abf_adc_to_user_factors(r.header, r.header.adcSamplingSeq[p], factor, shift);
    for (std::uint32_t j = 0; j < r.perChannel; ++j)
      traces[p][j] = shift + factor * (scale * std::sin(0.002f * j + p) + 0.37f);
  }
  return traces;
}

// Reads a field of one section's map entry from the raw bytes. Offset 8 is the 64-bit entry count;
// other offsets are read as 32 bits, and 0 gives the section's first block. memcpy is used since
// the bytes in a string need not be aligned for an integer.
std::uint64_t map_field(const std::string& b, Abf2Section s, int at) {
  if (at == 8) {
    std::int64_t v;
    std::memcpy(&v, b.data() + abf2_map_offset(s) + 8, 8);
    return std::uint64_t(v);
  }
  std::uint32_t v;
  std::memcpy(&v, b.data() + abf2_map_offset(s) + at, 4);
  return v;
}

// Every episodic integer recording of the shared set.
const char* const kEpisodic[] = {
    "14o16001_vc_pair_step", "171116sh_0011",       "171116sh_0015",   "171116sh_0016",
    "17o05024_vc_steps",     "17o05027_ic_ramp",    "180415_aaron_temp", "18425108",
    "18702001-step",         "18711001",            "2015_09_10_0001", "2018_11_16_sh_0006",
    "2018_12_15_0000",       "2019_05_02_DIC2_0011", "2020_03_02_0000", "DM1_0000",
    "File_axon_5",           "File_axon_6",         "invalidDate-abf2", "opto_aps_bad_units",
};

// The parameter is a base name; the test adds the folder and the extension.
class AppendRealAbf2 : public ::testing::TestWithParam<const char*> {};

TEST_P(AppendRealAbf2, TakesASweepWithEverythingElseCarriedOver) {
  const std::string source = kAbf2Dir + "/" + GetParam() + ".abf";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no shared recordings";
  ScratchDir dir;
  const std::string path = dir.copy_of(source);
  const std::string before = read_bytes(path);
  const DecodedRecording old = decode_recording(path);
  ASSERT_TRUE(old.ok);
  const auto average = sweep_for(old, 3000.0f);
  const AppendStatus st = append_sweep_to_file(path, average, "average of sweeps 1..n");
  ASSERT_TRUE(st) << st.message;
  EXPECT_EQ(st.sweepCount, old.sweeps() + 1);

  const std::string after = read_bytes(path);
  const DecodedRecording r = decode_recording(path);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.sweeps(), old.sweeps() + 1);
  // Everything up to the end of the old samples is as it was, apart from the
  // section map, the sweep count, and pointers to what moved.
  const std::uint64_t dataStart = map_field(before, Abf2Section::Data, 0) * 512;
  // The map counts samples over all sweeps and channels, two bytes each. A start block of 20 with
  // 1000 samples would span bytes 10240 to 12240.
  const std::uint64_t dataEnd = dataStart + map_field(before, Abf2Section::Data, 8) * 2;
  EXPECT_EQ(after.compare(dataStart, dataEnd - dataStart, before, dataStart, dataEnd - dataStart), 0);
  // The comparison stops at byte 12 because the sweep count stands there and has grown by one.
  EXPECT_EQ(after.compare(0, 12, before, 0, 12), 0);
  for (int k = 0; k < old.sweeps(); ++k) ASSERT_EQ(r.values[k], old.values[k]) << "sweep " << k + 1;
  for (int p = 0; p < r.channels(); ++p) {
    float factor = 1, shift = 0;
    abf_adc_to_user_factors(r.header, r.header.adcSamplingSeq[p], factor, shift);
    // A stride of 97 samples and a tolerance of one count suffice here; the exact rounding is
    // checked sample by sample in append_sweep_test.cpp.
    for (std::uint32_t j = 0; j < r.perChannel; j += 97)
      ASSERT_NEAR(r.values.back()[p][j], average[p][j], std::abs(factor) * 1.001) << p << " " << j;
  }
  // The synch array continues the spacing; the tags gain the comment.
  ASSERT_EQ(r.synch.size(), old.synch.size() + 1);
  const std::size_t n = old.synch.size();
  for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(r.synch[k].start, old.synch[k].start);
  // A spacing needs two old starts. If the last two were 160000 and 320000, the new one must be 2
  // * 320000 - 160000 = 480000.
  if (n >= 2) {
    EXPECT_EQ(r.synch[n].start, 2 * old.synch[n - 1].start - old.synch[n - 2].start);
  }
  EXPECT_EQ(r.synch[n].length, old.synch[n - 1].length);
  ASSERT_EQ(r.tags.size(), old.tags.size() + 1);
  for (std::size_t i = 0; i < old.tags.size(); ++i) EXPECT_EQ(r.tags[i].comment, old.tags[i].comment);
  EXPECT_EQ(r.tags.back().comment, "average of sweeps 1..n");
  // The time is what ties the comment to its sweep, so it must equal the new start exactly.
  EXPECT_EQ(r.tags.back().time, r.synch[n].start);
  // A stimulus waveform stored at a DAC entry's file pointer moved with its pointer.
  const std::uint64_t dacAt = map_field(before, Abf2Section::Dac, 0) * 512;
  // The pointer is a signed block number 32 bytes into the first DAC entry; zero or less leaves
  // nothing to compare.
  std::int32_t oldPtr, newPtr;
  std::memcpy(&oldPtr, before.data() + dacAt + 32, 4);
  std::memcpy(&newPtr, after.data() + dacAt + 32, 4);
  if (oldPtr > 0) {
    const std::uint64_t bytes = 100000 * 2;
    // The samples in front have grown, so the waveform must sit further back, with the same 200000
    // bytes at its new place.
    EXPECT_GT(newPtr, oldPtr);
    EXPECT_EQ(after.compare(std::uint64_t(newPtr) * 512, bytes, before, std::uint64_t(oldPtr) * 512, bytes), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, AppendRealAbf2, ::testing::ValuesIn(kEpisodic),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string s = info.param;
                           // Test names may hold only letters, digits and underscores, so
                           // "18702001-step" becomes "18702001_step".
                           for (char& c : s)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

// neo is a reader independent of our decoder, so a mistake shared by our writer and our decoder
// would still show up here.
TEST(AppendAbf2, NeoReadsTheAppendedAverage) {
  const std::string py = testing::python_with_neo();
  if (py.empty()) GTEST_SKIP() << "neo is not installed";
  for (const char* name : {"171116sh_0015", "2018_11_16_sh_0006", "2015_09_10_0001"}) {
    SCOPED_TRACE(name);
    const std::string source = kAbf2Dir + "/" + name + ".abf";
    // The skip returns from the whole test, so the first file not found also ends the remaining
    // rounds.
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no shared recordings";
    ScratchDir dir;
    const std::string path = dir.copy_of(source);
    const DecodedRecording old = decode_recording(path);
    ASSERT_TRUE(append_sweep_to_file(path, sweep_for(old, 2000.0f), "average"));
    const DecodedRecording r = decode_recording(path);
    ASSERT_EQ(r.sweeps(), old.sweeps() + 1);
    std::string output;
    EXPECT_EQ(testing::run_neo_check(py, r, path, dir, output, 2), 0) << output;
  }
}

// Recordings an append cannot extend safely stay as they are.
TEST(AppendAbf2, RefusesWhatItCannotFullyAccountForAndLeavesItUntouched) {
  struct Case {
    // The three fields are a label for failure output, the file to try, and a part of the message
    // the refusal must contain.
    const char* what;
    std::string path;
    const char* message;
  };
  ScratchDir dir;
  std::vector<Case> cases;
  for (const auto& [file, message] : {std::pair{"16d22006_kim_gapfree", "only episodic recordings"},
                                      std::pair{"2020_06_16_0000", "only episodic recordings"},
                                      std::pair{"File_axon_7", "stored as floats"}}) {
    const std::string source = kAbf2Dir + "/" + file + ".abf";
    // A real file that is not there just drops its case; the synthetic cases below still run.
    if (std::filesystem::exists(source)) cases.push_back({file, dir.copy_of(source), message});
  }
  // Bytes of unknown kind behind the samples, and counts that disagree.
  AbfWriteSpec spec;
  spec.headerStyle = AbfHeaderStyle::Abf2;
  spec.sweeps = 3;
  spec.samplesPerChannel = 400;
  std::string image;
  // The image is built in memory so that each damaged variant starts from the same intact bytes.
  ASSERT_TRUE(build_abf_image(spec, AbfTraceFn{}, image));
  std::string unknown = image + std::string(512, '\0');
  // The added block is zeros except for one byte, 412 bytes into it.
  unknown[unknown.size() - 100] = 'x';
  testing::write_bytes(dir.file("unknown.abf"), unknown);
  cases.push_back({"unknown data", dir.file("unknown.abf"), "data of unknown kind"});
  std::string counts = image;
  // The image has three sweeps, so writing 4 at byte 12 makes the header disagree with the
  // sections.
  const std::uint32_t four = 4;
  std::memcpy(counts.data() + 12, &four, 4);
  testing::write_bytes(dir.file("counts.abf"), counts);
  cases.push_back({"counts disagree", dir.file("counts.abf"), "the header counts 4 sweeps"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = read_bytes(c.path);
    DecodedRecording r = decode_recording(c.path);
    // Sixteen traces of the recording's own length keep the refusal from being about missing
    // channels or short traces. If the file does not decode, the synthetic length of 400 is used.
    std::vector<std::vector<float>> traces(16, std::vector<float>(r.ok ? r.perChannel : 400, 1.0f));
    const AppendStatus st = append_sweep_to_file(c.path, traces, "average");
    EXPECT_FALSE(st);
    EXPECT_NE(st.message.find(c.message), std::string::npos) << st.message;
    EXPECT_EQ(read_bytes(c.path), before);
  }
}

// ---- Both versions -------------------------------------------------------

std::string write_recording(const ScratchDir& dir, AbfHeaderStyle style, const char* name) {
  // Two sweeps of one channel at 1/16 pA per count. The values are multiples of 0.5 pA, which is 8
  // counts, so they are stored without rounding.
  AbfWriteSpec spec;
  spec.headerStyle = style;
  spec.sweeps = 2;
  spec.samplesPerChannel = 300;
  spec.channels = {{0, "I", "pA", 1.0f / 16}};
  const std::string path = dir.file(name);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(write_abf(path, spec, AbfSampleFn([](int s, int, int j) { return 0.5f * (s + j % 9); })));
  return path;
}

class AppendBothVersions : public ::testing::TestWithParam<AbfHeaderStyle> {};

TEST_P(AppendBothVersions, ReadOnlyPermissionBitsAreObeyedAlsoByTheSuperuser) {
  ScratchDir dir;
  const std::string path = write_recording(dir, GetParam(), "ro.abf");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const std::string before = read_bytes(path);
  const std::vector<std::vector<float>> traces(1, std::vector<float>(300, 1.0f));
  const AppendStatus st = append_sweep_to_file(path, traces, "average");
  EXPECT_FALSE(st);
  // The message names the file without its folder and extension.
  EXPECT_EQ(st.message, "Could not open file ro for writing!");
  EXPECT_EQ(read_bytes(path), before);
  struct stat s {};
  ASSERT_EQ(::stat(path.c_str(), &s), 0);
  // The refusal must also leave the mode alone, not loosen it to get at the file.
  EXPECT_EQ(s.st_mode & 0777, 0444u);
}

// Three threads append four times each to a file of two sweeps, so with no refusal it ends at 2 +
// 12 = 14 sweeps and 12 tags.
TEST_P(AppendBothVersions, ConcurrentAppendsAllLand) {
  ScratchDir dir;
  const std::string path = write_recording(dir, GetParam(), "busy.abf");
  const std::vector<std::vector<float>> traces(1, std::vector<float>(300, 2.0f));
  constexpr int kWriters = 3, kEach = 4;
  std::vector<std::thread> writers;
  // Each thread writes only its own slot, so the counters need no lock; they are summed after the
  // joins.
  std::vector<int> failures(kWriters, 0);
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop variable changes while the threads run.
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i)
        if (!append_sweep_to_file(path, traces, "w" + std::to_string(w))) ++failures[w];
    });
  }
  for (std::thread& t : writers) t.join();
  int failed = 0;
  for (int f : failures) failed += f;
  const DecodedRecording r = decode_recording(path);
  ASSERT_TRUE(r.ok);
  // Every append landed or was refused and said so; none was lost.
  EXPECT_EQ(r.sweeps(), 2 + kWriters * kEach - failed);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(r.tags.size(), std::size_t(kWriters * kEach - failed));
}

// Only our own killed copies go: a name of our form that no living writer
// holds locked. A user's file of any other name stays, also one that looks
// like a temporary file of some other program.
TEST_P(AppendBothVersions, OnlyOurLeftoverCopiesAreRemoved) {
  ScratchDir dir;
  const std::string path = write_recording(dir, GetParam(), "cell.abf");
  testing::write_bytes(dir.file(".kymo-part.cell.abf.Ab12Cd"), std::string(10000, 'x'));  // a killed append's
  testing::write_bytes(dir.file(".kymo-part.cell.abf.Live01"), "a living writer's");
  testing::write_bytes(dir.file(".cell.abf.Ab12Cd"), "the user's");
  testing::write_bytes(dir.file(".cell.abf.backup"), "the user's");
  testing::write_bytes(dir.file(".kymo-part.other.abf.Ab12Cd"), "another recording's");
  // flock belongs to the open file description, so this lock conflicts with a separate open even
  // within the same process. It stands in for a living writer and must be held until the append
  // has returned; closing the descriptor releases it.
  const int live = ::open(dir.file(".kymo-part.cell.abf.Live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  const std::vector<std::vector<float>> traces(1, std::vector<float>(300, 2.0f));
  ASSERT_TRUE(append_sweep_to_file(path, traces, "average"));
  ::close(live);
  EXPECT_FALSE(std::filesystem::exists(dir.file(".kymo-part.cell.abf.Ab12Cd")));
  for (const char* kept : {".kymo-part.cell.abf.Live01", ".cell.abf.Ab12Cd", ".cell.abf.backup",
                           ".kymo-part.other.abf.Ab12Cd"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(kept))) << kept;
}

// Runs the suite for an ABF 1.x and an ABF 2.x header, with names ending in abf1 and abf2.
INSTANTIATE_TEST_SUITE_P(Versions, AppendBothVersions,
                         ::testing::Values(AbfHeaderStyle::Extended, AbfHeaderStyle::Abf2),
                         [](const ::testing::TestParamInfo<AbfHeaderStyle>& i) {
                           return std::string(i.param == AbfHeaderStyle::Abf2 ? "abf2" : "abf1");
                         });

}  // namespace
}  // namespace kymo
