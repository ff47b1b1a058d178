// Appending sweeps to copies of real recordings and to recordings of our own:
// the new sweep reads back, the header, synch array and tags agree with it,
// the old content is untouched, and recordings an append would damage are
// refused without a byte changed.
#include "recording/append_sweep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "recording/abf_writer.h"
#include "recording/appended_sweep.h"
#include "recording/sweep_data.h"
#include "written_file_helpers.h"
#include "recording/open_recording.h"

namespace kymo {
namespace {

using testing::decode_recording;
using testing::DecodedRecording;
using testing::read_bytes;
using testing::ScratchDir;

// Recordings come from ScratchDir copies of real files or from write_abf, and are decoded before
// and after the append so that old and new state can be compared. sweep_for derives traces from
// the decoded header, and expect_sweep_reads_back checks them against the stored counts. Refusals
// run from a table whose entries build a file, damage it where needed through patch_int32, and
// name the message expected. The last test instead goes through RecordingInfo and read_sweep,
// where the open handle and the sweep count have to follow the append.
const std::string kAbfDir = KYMO_SHARED_ABF_DIR;

// One file stands for the whole shared set; without it the tests on real recordings skip.
bool have_real_files() { return std::filesystem::exists(kAbfDir + "/multichannelAbf1WithTags.abf"); }

// A sweep of `channels` traces that spans the channel's range, with fractions.
std::vector<std::vector<float>> sweep_for(const DecodedRecording& r, float scale, float phase) {
  // Each value starts as a count, scale * sin(0.003 j + phase + p) + 0.37, and is then scaled to
  // user units. With factor 0.5, shift 0, phase 0 and position 0 the first sample is 0.185, which
  // is 0.37 counts and must be stored as 0. Different phases keep two appended sweeps apart.
  std::vector<std::vector<float>> traces(r.channels(), std::vector<float>(r.perChannel));
  for (int p = 0; p < r.channels(); ++p) {
    float factor = 1, shift = 0;
    abf_adc_to_user_factors(r.header, r.header.adcSamplingSeq[p], factor, shift);
    for (std::uint32_t j = 0; j < r.perChannel; ++j)
      traces[p][j] = shift + factor * (scale * std::sin(0.003f * j + phase + p) + 0.37f);
  }
  return traces;
}

// The appended values decode as their nearest counts, within half a count.
void expect_sweep_reads_back(const DecodedRecording& r, int sweep, const std::vector<std::vector<float>>& traces) {
  // `sweep` is 0-based, unlike the sweep numbers in messages. A failed assertion returns from this
  // helper only; the calling test goes on.
  for (int p = 0; p < r.channels(); ++p) {
    float factor = 1, shift = 0;
    abf_adc_to_user_factors(r.header, r.header.adcSamplingSeq[p], factor, shift);
    for (std::uint32_t j = 0; j < r.perChannel; ++j) {
      // Scaling is undone in double, so that the expected count does not pick up a further float
      // rounding.
      const double want = (static_cast<double>(traces[p][j]) - shift) / factor;
      ASSERT_EQ(r.counts[sweep][p][j], std::round(want)) << "position " << p << " sample " << j;
      // Half a count is the most that rounding can cost; the extra 0.001 leaves room for float
      // arithmetic.
      ASSERT_NEAR(r.values[sweep][p][j], traces[p][j], std::abs(factor) * 0.501) << "position " << p;
    }
  }
}

TEST(AppendSweep, TwoAppendsToARecordingWithTags) {
  if (!have_real_files()) GTEST_SKIP() << "no shared recordings";
  ScratchDir dir;
  const std::string path = dir.copy_of(kAbfDir + "/multichannelAbf1WithTags.abf");
  const std::string before = read_bytes(path);
  const DecodedRecording old = decode_recording(path);
  ASSERT_TRUE(old.ok);
  // The numbers below are worked out for this very file, so its sweep and tag counts are pinned
  // first.
  ASSERT_EQ(old.sweeps(), 187);
  ASSERT_EQ(old.tags.size(), 2u);

  const auto average = sweep_for(old, 20000.0f, 0.0f);
  const auto envelope = sweep_for(old, 500.0f, 1.0f);
  AppendStatus st = append_sweep_to_file(path, average, "average of sweeps 1..187");
  ASSERT_TRUE(st) << st.message;
  EXPECT_EQ(st.sweepCount, 188);
  // The second append works on what the first one wrote, so it also shows that an appended file
  // can be extended again.
  st = append_sweep_to_file(path, envelope, "SD of sweeps 1..187");
  ASSERT_TRUE(st) << st.message;
  EXPECT_EQ(st.sweepCount, 189);

  const DecodedRecording r = decode_recording(path);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.sweeps(), 189);
  // One sweep is 3306 samples over all channels, so two appends add 6612.
  EXPECT_EQ(r.header.actualAcqLength, old.header.actualAcqLength + 2 * 3306);
  // Header, old samples and old tags unchanged apart from the rewritten fields.
  const std::string after = read_bytes(path);
  // The samples start at byte 6144 and take two bytes each, so they end at 6144 + 187 * 3306 * 2 =
  // 1242588. The comparison begins at byte 100, behind the rewritten header fields such as the
  // sample count at 10 and the synch entry count at 96.
  const std::size_t dataEnd = 6144 + std::size_t(187) * 3306 * 2;
  EXPECT_EQ(after.compare(100, dataEnd - 100, before, 100, dataEnd - 100), 0);
  for (int k = 0; k < 187; ++k) ASSERT_EQ(r.values[k], old.values[k]) << "sweep " << k + 1;
  expect_sweep_reads_back(r, 187, average);
  expect_sweep_reads_back(r, 188, envelope);

  ASSERT_EQ(r.synch.size(), 189u);
  for (int k = 0; k < 187; ++k) EXPECT_EQ(r.synch[k].start, old.synch[k].start);
  // The old sweeps start 160000 units apart. The new starts must continue that grid, the second
  // from the first appended entry.
  EXPECT_EQ(r.synch[187].start, 187 * 160000);
  EXPECT_EQ(r.synch[188].start, 188 * 160000);
  EXPECT_EQ(r.synch[188].length, 3306);
  ASSERT_EQ(r.tags.size(), 4u);
  EXPECT_EQ(r.tags[0].comment, old.tags[0].comment);
  EXPECT_EQ(r.tags[1].time, old.tags[1].time);
  EXPECT_EQ(r.tags[2].comment, "average of sweeps 1..187");
  // Each new tag carries the start of its own sweep, which is how a comment is matched to its
  // sweep.
  EXPECT_EQ(r.tags[2].time, 187 * 160000);
  EXPECT_EQ(r.tags[2].type, 1);
  EXPECT_EQ(r.tags[3].comment, "SD of sweeps 1..187");
  EXPECT_EQ(r.tags[3].time, 188 * 160000);

  if (const std::string py = testing::python_with_neo(); !py.empty()) {
    // Factors here are not powers of two: neo scales in double precision.
    std::string output;
    EXPECT_EQ(testing::run_neo_check(py, r, path, dir, output, 2), 0) << output;
  }
}

TEST(AppendSweep, RecordingWithoutSynchArrayKeepsNoneAndGetsAnExtrapolatedTag) {
  if (!have_real_files()) GTEST_SKIP() << "no shared recordings";
  ScratchDir dir;
  const std::string path = dir.copy_of(kAbfDir + "/130618-1-12.abf");
  const std::string before = read_bytes(path);
  const DecodedRecording old = decode_recording(path);
  ASSERT_TRUE(old.ok);
  // The offsets and the tag time below hold for three sweeps without a synch array.
  ASSERT_EQ(old.sweeps(), 3);
  ASSERT_TRUE(old.synch.empty());
  const auto traces = sweep_for(old, 3000.0f, 0.5f);
  const AppendStatus st = append_sweep_to_file(path, traces, "spike triggered ave");
  ASSERT_TRUE(st) << st.message;
  const DecodedRecording r = decode_recording(path);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.sweeps(), 4);
  // An array must not be invented: entries for the new sweep alone would not cover the three old
  // ones.
  EXPECT_TRUE(r.synch.empty());
  EXPECT_EQ(r.header.synchArraySize, 0);
  // The short header's sample data start at byte 2048: they must be intact.
  const std::string after = read_bytes(path);
  // Three sweeps of 50000 two-byte samples end at 2048 + 300000 = 302048.
  EXPECT_EQ(after.compare(100, 302048 - 100, before, 100, 302048 - 100), 0);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(r.values[k], old.values[k]);
  expect_sweep_reads_back(r, 3, traces);
  ASSERT_EQ(r.tags.size(), 1u);
  EXPECT_EQ(r.tags[0].comment, "spike triggered ave");
  // No sweep interval in the header: sweeps follow one another, 50000 samples
  // of 20 us, and the synch unit is the sample interval.
  EXPECT_EQ(r.tags[0].time, 3 * 50000);

  if (const std::string py = testing::python_with_neo(); !py.empty()) {
    std::string output;
    EXPECT_EQ(testing::run_neo_check(py, r, path, dir, output, 2), 0) << output;
  }
}

// A single entry gives no spacing to continue, so the step has to come from the header's sweep
// interval.
TEST(AppendSweep, OneSynchEntryStepsBySweepInterval) {
  ScratchDir dir;
  const std::string path = dir.file("one.abf");
  AbfWriteSpec spec;
  spec.sweeps = 1;
  spec.samplesPerChannel = 400;
  spec.sampleIntervalUs = 100.0f;  // sweeps of 40 ms
  spec.sweepIntervalS = 2.0f;
  ASSERT_TRUE(write_abf(path, spec, AbfSampleFn([](int, int, int j) { return 0.5f * j; })));
  const DecodedRecording old = decode_recording(path);
  ASSERT_TRUE(append_sweep_to_file(path, sweep_for(old, 100.0f, 0.0f), "x"));
  const DecodedRecording r = decode_recording(path);
  ASSERT_EQ(r.synch.size(), 2u);
  // The interval of 2 s is 2,000,000 us, and at 12.5 us per synch unit that makes 160000. Sweeps
  // set end to end would be only 40 ms, or 3200 units, apart, so the two rules cannot be confused.
  EXPECT_EQ(r.synch[1].start, 2'000'000 / 12.5);
  EXPECT_EQ(r.synch[1].length, 400);
}

TEST(AppendSweep, CommentIsCutTo56CharactersWithoutTerminator) {
  ScratchDir dir;
  const std::string path = dir.file("tags.abf");
  AbfWriteSpec spec;
  spec.sweeps = 2;
  spec.samplesPerChannel = 100;
  ASSERT_TRUE(write_abf(path, spec, AbfSampleFn([](int, int, int) { return 1.0f; })));
  const DecodedRecording old = decode_recording(path);
  // 56 characters fill the field completely, the longest comment that loses nothing.
  const std::string exact(56, 'a');
  ASSERT_TRUE(append_sweep_to_file(path, sweep_for(old, 1.0f, 0.0f), exact));
  // 64 characters go in; the last four b's and "tail" must be gone.
  ASSERT_TRUE(append_sweep_to_file(path, sweep_for(old, 1.0f, 0.0f), std::string(60, 'b') + "tail"));
  const DecodedRecording r = decode_recording(path);
  ASSERT_EQ(r.tags.size(), 2u);
  EXPECT_EQ(r.tags[0].comment, exact);
  EXPECT_EQ(r.tags[1].comment, std::string(56, 'b'));
  const std::string bytes = read_bytes(path);
  // The raw record is read as well, since a decoded string would not show a terminator written
  // over the neighbouring field. The comment follows a 4-byte time, so it covers bytes 4 to 59 and
  // the type begins at 60.
  const std::size_t tag0 = std::size_t(r.header.tagSectionBlock) * 512;
  EXPECT_EQ(bytes.substr(tag0 + 4, 56), exact);
  EXPECT_EQ(bytes[tag0 + 60], 1) << "the type follows the full comment directly";
  // Starts continue the spacing of the last two sweeps.
  ASSERT_EQ(r.synch.size(), 4u);
  // Sweeps 3 and 4 are both appended, so this checks the spacing across two separate appends.
  EXPECT_EQ(r.synch[3].start - r.synch[2].start, r.synch[1].start - r.synch[0].start);
}

TEST(AppendSweep, ValuesAreRoundedToTheNearestCountAndThoseBeyondTheRangeCounted) {
  struct Case {
    const char* header;
    AbfHeaderStyle style;
  } cases[] = {{"ABF 1.x", AbfHeaderStyle::Extended}, {"ABF 2.x", AbfHeaderStyle::Abf2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    ScratchDir dir;
    const std::string path = dir.file("range.abf");
    AbfWriteSpec spec;
    spec.headerStyle = c.style;
    spec.samplesPerChannel = 8;
    // With a factor of 1 and no offset, a value in pA is its own count, so the expected counts can
    // be read off the input.
    spec.channels = {{0, "I", "pA", 1.0f, 0.0f}};
    ASSERT_TRUE(write_abf(path, spec, AbfSampleFn([](int, int, int) { return 0.0f; })));
    // Held at the ends, never wrapped; a NaN is no value and counts as 0.
    const std::vector<std::vector<float>> traces = {
        {40000.0f, -40000.0f, std::nanf(""), -2.7f, 0.6f, -0.4f, 2.5f, 32767.4f}};
    const AppendStatus st = append_sweep_to_file(path, traces, "range");
    ASSERT_TRUE(st) << st.message;
    // Only 40000 and -40000 count as clipped. The NaN does not, and 32767.4 rounds to 32767, which
    // still fits.
    EXPECT_EQ(st.clippedSamples, 2u);
    const DecodedRecording r = decode_recording(path);
    ASSERT_EQ(r.sweeps(), 2);
    // Halves go away from zero: 2.5 becomes 3. Cutting toward zero would give -2 for -2.7 and 0
    // for 0.6.
    EXPECT_EQ(r.counts[1][0], (std::vector<float>{32767, -32768, 0, -3, 1, 0, 3, 32767}));
  }
}

TEST(AppendSweep, AnAppendedSdKeepsTheSdOfTheSweeps) {
  // A channel of 0.61 pA per count: SDs of a few counts lost 28 % when
  // counts were cut toward zero. Rounded, the appended SD is within half a
  // count of the SD everywhere, and its mean over the sweep within a tenth.
  ScratchDir dir;
  const std::string path = dir.file("sd.abf");
  AbfWriteSpec spec;
  spec.samplesPerChannel = 1000;
  spec.channels = {{0, "I", "pA", 0.6103516f, 0.0f}};
  ASSERT_TRUE(write_abf(path, spec, AbfSampleFn([](int, int, int) { return 0.0f; })));
  std::vector<std::vector<float>> sd(1, std::vector<float>(1000));
  double want = 0.0;
  for (int j = 0; j < 1000; ++j) {
    // The values run through seven steps from 0.61 to about 1.39 pA, or 0.9994 to 2.28 counts. The
    // lowest shows the point: rounded it is 1 count, cut toward zero it would vanish.
    sd[0][j] = 0.61f * (1.0f + 1.5f * float(j % 7) / 7.0f);
    want += sd[0][j];
  }
  ASSERT_TRUE(append_sweep_to_file(path, sd, "S.D. of sweeps 1..20"));
  const DecodedRecording r = decode_recording(path);
  ASSERT_EQ(r.sweeps(), 2);
  double got = 0.0;
  for (int j = 0; j < 1000; ++j) {
    // No sample may be off by more than half a count, with a little room for float arithmetic.
    ASSERT_NEAR(r.values[1][0][j], sd[0][j], 0.6103516 * 0.501) << j;
    got += r.values[1][0][j];
  }
  // A tenth of a count is 0.061 pA, and divided by the mean SD of about 1.0 pA it allows a
  // relative error near 6 %. The seven steps round to 1, 1, 1, 2, 2, 2 and 2 counts, 11 in place
  // of 11.49, a ratio of about 0.957.
  EXPECT_NEAR(got / want, 1.0, 0.1 * 0.61 / (want / 1000));
}

TEST(AppendSweep, ClippedSamplesAreCountedInWords) {
  const struct {
    // The cases cover the singular with its "was", a number just below the first comma, and
    // numbers with one and two commas.
    std::uint64_t clipped;
    const char* what;
    const char* text;
  } cases[] = {
      {1204, "SD", "1,204 samples of the appended SD were beyond the channel's range and were clipped"},
      {1, "average", "1 sample of the appended average was beyond the channel's range and was clipped"},
      {1234567, "s.e.m.", "1,234,567 samples of the appended s.e.m. were beyond the channel's range and were clipped"},
      {999, "trace", "999 samples of the appended trace were beyond the channel's range and were clipped"},
  };
  for (const auto& c : cases) EXPECT_EQ(appended_clipping_text(c.clipped, c.what), c.text);
}

// Refusals leave the file byte for byte as it was.
struct Refusal {
  // Names the case in failure output.
  const char* what;
  std::function<std::string(const ScratchDir&)> make;  // returns the path
  // A part of the message is enough, but it must be the one for this case, so that a file refused
  // for some other reason fails the test.
  std::string messagePart;
  // How many traces, and how many samples per trace, the caller leaves out. Both stay 0 where the
  // file itself is the reason for the refusal.
  int tracesShortBy = 0;
  int lengthShortBy = 0;
};

std::string synth_file(const ScratchDir& dir, const std::string& name,
                       const std::function<void(AbfWriteSpec&)>& change = nullptr) {
  // The base file has 3 sweeps of 200 samples on 2 channels, 400 samples per sweep and 1200 in
  // all; several refusal cases rely on these numbers.
  AbfWriteSpec spec;
  spec.sweeps = 3;
  spec.samplesPerChannel = 200;
  spec.channels = {{0, "I", "pA", 1.0f / 16}, {1, "V", "mV", 1.0f / 256}};
  spec.tags = {{5, "start", 1}};
  // Runs after the defaults are set, so a case can override any of them.
  if (change) change(spec);
  const std::string path = dir.file(name);
  EXPECT_TRUE(write_abf(path, spec, AbfSampleFn([](int s, int p, int j) { return 0.1f * (s + p + j); })));
  return path;
}

void patch_int32(const std::string& path, std::size_t offset, std::int32_t value) {
  // Overwrites four bytes in place and writes the whole file back at the same length. The offset
  // must lie at least four bytes before the end, as nothing here checks it.
  std::string bytes = read_bytes(path);
  std::memcpy(bytes.data() + offset, &value, 4);
  testing::write_bytes(path, bytes);
}

TEST(AppendSweep, RecordingsThatWouldBeDamagedAreRefusedUntouched) {
  const Refusal cases[] = {
      {"float samples",
       [](const ScratchDir& d) {
         return synth_file(d, "float.abf", [](AbfWriteSpec& s) { s.format = AbfSampleFormat::Float32; });
       },
       "floats"},
      {"unknown bytes behind the tags",
       [](const ScratchDir& d) {
         std::string path = synth_file(d, "tail.abf");
         std::string bytes = read_bytes(path) + std::string(512, '\x5a');
         testing::write_bytes(path, bytes);
         return path;
       },
       "behind its samples"},
      {"a delta array behind the samples",
       [](const ScratchDir& d) {
         std::string path = synth_file(d, "delta.abf");
         // The file's size in blocks. The patch points the delta section at the last block, end -
         // 1, with one entry, so that it lies inside the file.
         const std::int32_t end = static_cast<std::int32_t>(read_bytes(path).size() / 512);
         patch_int32(path, 72, end - 1);
         patch_int32(path, 76, 1);
         return path;
       },
       "other sections"},
      {"not episodic",
       [](const ScratchDir& d) { return synth_file(d, "gapfree.abf", [](AbfWriteSpec& s) { s.operationMode = 3; }); },
       "episodic"},
      {"synch array shorter than the sweeps",
       [](const ScratchDir& d) {
         std::string path = synth_file(d, "synch.abf");
         // The entry count now says 2 while the file has 3 sweeps.
         patch_int32(path, 96, 2);
         return path;
       },
       "synch array"},
      {"sample count disagrees with the sweeps",
       [](const ScratchDir& d) {
         std::string path = synth_file(d, "count.abf");
         // Three sweeps need 3 * 400 = 1200 samples; the header now claims 1198.
         patch_int32(path, 10, 3 * 400 - 2);
         return path;
       },
       "counts"},
      {"too few traces", [](const ScratchDir& d) { return synth_file(d, "few.abf"); }, "fewer channels", 1},
      {"short traces", [](const ScratchDir& d) { return synth_file(d, "short.abf"); }, "200 samples", 0, 1},
      {"not an ABF file",
       [](const ScratchDir& d) {
         testing::write_bytes(d.file("text.abf"), std::string(8000, 't'));
         return d.file("text.abf");
       },
       "Error opening file in GetInfo"},
  };
  for (const Refusal& c : cases) {
    ScratchDir dir;
    const std::string path = c.make(dir);
    // Taken after make has done its patching, so the comparison is with the file as the append
    // found it.
    const std::string before = read_bytes(path);
    // Normally 2 traces of 200 samples, which match the file. "too few traces" passes 1 of 200,
    // "short traces" 2 of 199.
    std::vector<std::vector<float>> traces(2 - c.tracesShortBy, std::vector<float>(200 - c.lengthShortBy, 1.0f));
    const AppendStatus st = append_sweep_to_file(path, traces, "refused");
    EXPECT_FALSE(st) << c.what;
    EXPECT_NE(st.message.find(c.messagePart), std::string::npos) << c.what << ": " << st.message;
    EXPECT_EQ(read_bytes(path), before) << c.what;
  }
}

TEST(AppendSweep, GapFreeRealRecordingIsRefused) {
  if (!have_real_files()) GTEST_SKIP() << "no shared recordings";
  ScratchDir dir;
  const std::string path = dir.copy_of(kAbfDir + "/File_axon_2.abf");
  const std::string before = read_bytes(path);
  // One short trace of zeros is enough, as the call is expected to fail; the wording of refusals
  // is covered by the table above.
  const std::vector<std::vector<float>> traces(1, std::vector<float>(256, 0.0f));
  EXPECT_FALSE(append_sweep_to_file(path, traces, "x"));
  EXPECT_EQ(read_bytes(path), before);
}

// The permission bits decide, also for a superuser whom access() lets write anything.
TEST(AppendSweep, ReadOnlyRecordingIsRefused) {
  ScratchDir dir;
  const std::string path = synth_file(dir, "ro.abf");
  // This replaces the whole mode, so no write bit is left for owner, group or others.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  const std::vector<std::vector<float>> traces(2, std::vector<float>(200, 0.0f));
  const AppendStatus st = append_sweep_to_file(path, traces, "x");
  EXPECT_FALSE(st);
  EXPECT_EQ(st.message, "Could not open file ro for writing!");
}

TEST(AppendSweep, EveryEpisodicRealRecordingTakesASweep) {
  if (!have_real_files()) GTEST_SKIP() << "no shared recordings";
  for (const char* name : {"05210017_vc_abf1.abf", "171116sh_0020_saved.abf", "190619B_0003.abf", "f1.abf",
                           "invalidDate-abf1.abf"}) {
    ScratchDir dir;
    const std::string path = dir.copy_of(kAbfDir + "/" + name);
    const DecodedRecording old = decode_recording(path);
    ASSERT_TRUE(old.ok) << name;
    // The traces are built from the header before the append, and the same ones are compared
    // afterwards.
    const auto traces = sweep_for(old, 1000.0f, 0.2f);
    const AppendStatus st = append_sweep_to_file(path, traces, "average");
    ASSERT_TRUE(st) << name << ": " << st.message;
    const DecodedRecording r = decode_recording(path);
    ASSERT_TRUE(r.ok) << name;
    ASSERT_EQ(r.sweeps(), old.sweeps() + 1) << name;
    EXPECT_EQ(r.values.back().size(), old.values.back().size());
    for (int k = 0; k < old.sweeps(); ++k) ASSERT_EQ(r.values[k], old.values[k]) << name << " sweep " << k + 1;
    expect_sweep_reads_back(r, old.sweeps(), traces);
    // An array that was there grows by one entry; a recording without one stays without.
    EXPECT_EQ(r.synch.size(), old.synch.empty() ? 0u : old.synch.size() + 1) << name;
    ASSERT_EQ(r.tags.size(), old.tags.size() + 1) << name;
    EXPECT_EQ(r.tags.back().comment, "average");
  }
}

// The run's own path: GetInfo, append through RecordingInfo, read the new
// sweep back with read_sweep from the reopened handle.
TEST(AppendSweep, ThroughRecordingInfoTheSweepLoopReadsTheNewSweep) {
  ScratchDir dir;
  const std::string path = synth_file(dir, "run.abf");
  AnalysisSettings settings;
  RecordingInfo info;
  ASSERT_EQ(kymo_test::open_into(settings, info, path), AbfError::None);
  SweepData data;
  // The buffers have to be set up from the opened recording before the first read_sweep.
  prepare_sweep_data(info, data);
  // read_sweep counts sweeps from 1, unlike the indices into the decoded values.
  ASSERT_EQ(read_sweep(info, data, 2), AbfError::None);
  std::vector<std::vector<float>> traces(2);
  for (int p = 0; p < 2; ++p) {
    traces[p] = data.channel[p];
    // Negated, the new sweep differs from sweep 2, which is still in the buffer. If the later read
    // left the buffer as it was, the comparison would fail.
    for (float& v : traces[p]) v = -v;
  }
  const AppendStatus st = append_sweep(info, settings, traces, "average of sweeps 1..3");
  ASSERT_TRUE(st) << st.message;
  // The count in info must follow the file, or the sweep loop would not reach the new sweep.
  EXPECT_EQ(info.sweepCount, 4);
  ASSERT_EQ(read_sweep(info, data, 4), AbfError::None);
  for (int p = 0; p < 2; ++p)
    for (std::size_t j = 0; j < traces[p].size(); ++j)
      ASSERT_NEAR(data.channel[p][j], traces[p][j], info.adcFactor[p] * 1.001f) << p << " " << j;

  // Frames of another length than the recorded sweeps are refused, and the
  // handle is open again for the sweep loop.
  const std::vector<std::vector<float>> frame(2, std::vector<float>(150, 0.0f));
  settings.overrideFrameLength = 'Y';
  const AppendStatus refused = append_sweep(info, settings, frame, "x");
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message.find("frame length override"), std::string::npos) << refused.message;
  // A refusal must leave the count at 4, the file open, and an old sweep readable through the same
  // info.
  EXPECT_EQ(info.sweepCount, 4);
  EXPECT_TRUE(info.file.is_open());
  EXPECT_EQ(read_sweep(info, data, 1), AbfError::None);
}

}  // namespace
}  // namespace kymo
