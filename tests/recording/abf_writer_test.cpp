// Recordings written by abf_writer read back through our ABF layer (and, when
// python3 with neo is installed, through neo) with the values we wrote.
#include "recording/abf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "written_file_helpers.h"

namespace kymo {
namespace {

using testing::decode_recording;
using testing::DecodedRecording;
using testing::ScratchDir;

// A value that differs per sweep, position and sample, crosses zero and uses
// fractions of a count.
float pattern(int sweep, int position, int sample) {
  // The 0.3 makes Int16 layouts round: 0.3 pA at 1/16 pA per count is 4.8 counts, stored as 5 and
  // read back as 0.3125. The lowest value, near -55 at position 15, is about -14100 counts at
  // 1/256, so no sample of these layouts is clipped.
  return static_cast<float>(10.0 * std::sin(0.01 * sample * (position + 1)) + sweep - 3.0 * position + 0.3);
}

struct Layout {
  const char* name;
  // Physical channel numbers in sampling order. The index into this list is the position that
  // pattern() and r.values use.
  std::vector<std::int16_t> sequence;
  AbfSampleFormat format;
  AbfHeaderStyle style;
  bool synch;
  int sweeps;
  int samples;
  // Time between two samples of the same channel, not between neighbouring samples in the
  // interleaved data.
  float intervalUs;
};

// Holds no state of its own. TEST_P needs a fixture class to receive the Layout through
// GetParam().
class WrittenLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(WrittenLayouts, ReadBackEqualsWhatWasWritten) {
  const Layout& l = GetParam();
  AbfWriteSpec spec;
  spec.format = l.format;
  spec.headerStyle = l.style;
  spec.synchArray = l.synch;
  spec.sweeps = l.sweeps;
  spec.samplesPerChannel = l.samples;
  spec.sampleIntervalUs = l.intervalUs;
  // A default spec already has a channel, which would otherwise stay in front of the layout's own.
  spec.channels.clear();
  for (std::size_t p = 0; p < l.sequence.size(); ++p) {
    // Alternate units and power-of-two factors; give odd positions an offset.
    spec.channels.push_back({l.sequence[p], "ch" + std::to_string(l.sequence[p]), p % 2 ? "mV" : "pA",
                             p % 2 ? 1.0f / 256 : 1.0f / 16, p % 2 ? 0.5f : 0.0f, 0.0f});
  }
  // 56 characters is the longest tag comment accepted, and BadSpecsAreRefusedWithAReason shows
  // that 57 is refused. The full-length tag checks that the last character survives.
  spec.tags = {{100, "first tag", 1}, {2000, std::string(56, 'x'), 1}};
  ScratchDir dir;
  const std::string path = dir.file("written.abf");
  ASSERT_TRUE(write_abf(path, spec, AbfSampleFn(pattern)));

  DecodedRecording r = decode_recording(path);
  // These are ASSERTs because the loops below index r.values by the layout's sizes. A file that
  // decoded to fewer sweeps, channels or samples would be read out of range.
  ASSERT_TRUE(r.ok) << static_cast<int>(r.error);
  ASSERT_EQ(r.sweeps(), l.sweeps);
  ASSERT_EQ(r.channels(), static_cast<int>(l.sequence.size()));
  ASSERT_EQ(r.perChannel, static_cast<std::uint32_t>(l.samples));
  EXPECT_EQ(r.header.fileVersion, l.style == AbfHeaderStyle::Extended ? 1.83f : 1.3f);
  // Counted in 512-byte blocks: 12 * 512 = 6144 bytes of extended header, or 4 * 512 = 2048 of
  // short header.
  EXPECT_EQ(r.header.dataSectionBlock, l.style == AbfHeaderStyle::Extended ? 12 : 4);
  // The header stores the step between successive samples across channels. Sixteen channels at 160
  // us each are stored as 10 us, and multiplying by the channel count gives the 160 back.
  EXPECT_FLOAT_EQ(r.header.adcSampleIntervalUs * r.channels(), l.intervalUs);
  for (std::size_t p = 0; p < l.sequence.size(); ++p) {
    EXPECT_EQ(r.header.adcSamplingSeq[p], l.sequence[p]);
    // Names and scaling in the header are indexed by physical channel, while the spec is indexed
    // by position. In the layout {7, 2, 11}, position 0 must be looked up at entry 7.
    const int c = l.sequence[p];
    // Compares just the length of the name that was written, so padding after it in the
    // fixed-width field does not matter.
    EXPECT_EQ(r.header.adcChannelName[c].substr(0, spec.channels[p].name.size()), spec.channels[p].name);
    float factor = 0, shift = 0;
    abf_adc_to_user_factors(r.header, c, factor, shift);
    // Expects the factor that a header of this style yields, which abf_effective_factor works out,
    // rather than the factor asked for.
    EXPECT_EQ(factor, abf_effective_factor(spec.channels[p], l.style));
    EXPECT_EQ(shift, spec.channels[p].shift);
  }
  // The expected value goes through the same scaling and rounding as the file, so equality is
  // exact even for Int16. ASSERT stops at the first bad sample instead of reporting thousands.
  for (int k = 0; k < l.sweeps; ++k)
    for (int p = 0; p < r.channels(); ++p)
      for (int j = 0; j < l.samples; ++j)
        ASSERT_EQ(r.values[k][p][j], abf_decoded_value(pattern(k, p, j), spec.channels[p], l.format, l.style))
            << "sweep " << k << " position " << p << " sample " << j;

  if (l.synch) {
    ASSERT_EQ(r.synch.size(), static_cast<std::size_t>(l.sweeps));
    for (int k = 0; k < l.sweeps; ++k) {
      EXPECT_EQ(r.synch[k].start, abf_sweep_start_count(spec, k));
      // A synch length counts the samples of all channels together: two channels of 300 samples
      // give 600.
      EXPECT_EQ(r.synch[k].length, l.samples * r.channels());
    }
  } else {
    EXPECT_TRUE(r.synch.empty());
  }
  ASSERT_EQ(r.tags.size(), 2u);
  EXPECT_EQ(r.tags[0].comment, "first tag");
  EXPECT_EQ(r.tags[1].comment, std::string(56, 'x'));
  EXPECT_EQ(r.tags[1].time, 2000);

  // An empty string means that no Python with neo was found, and the check is then skipped without
  // failing the test. Otherwise neo reads the same file and must agree with our decoded copy, and
  // its output is shown if it does not.
  if (const std::string py = testing::python_with_neo(); !py.empty()) {
    std::string output;
    EXPECT_EQ(testing::run_neo_check(py, r, path, dir, output), 0) << output;
  }
}

// Unordered sequences such as {7, 2, 11} expose a mix-up of position and physical channel, which
// {0, 1} would hide. That layout also holds 5 * 333 * 3 * 2 = 9990 data bytes, which do not fill
// whole 512-byte blocks. The last argument turns each layout's name into a test name, so names
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Writer, WrittenLayouts,
    ::testing::Values(
        Layout{"one_channel_int16", {0}, AbfSampleFormat::Int16, AbfHeaderStyle::Extended, true, 3, 500, 50.0f},
        Layout{"two_channels_float", {0, 1}, AbfSampleFormat::Float32, AbfHeaderStyle::Extended, true, 4, 300, 100.0f},
        Layout{"sixteen_reversed", {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, AbfSampleFormat::Int16,
               AbfHeaderStyle::Extended, true, 2, 200, 160.0f},
        Layout{"sixteen_float", {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, AbfSampleFormat::Float32,
               AbfHeaderStyle::Extended, true, 2, 100, 320.0f},
        Layout{"odd_sequence_no_synch", {7, 2, 11}, AbfSampleFormat::Int16, AbfHeaderStyle::Extended, false, 5, 333,
               30.0f},
        Layout{"short_header_one_channel", {0}, AbfSampleFormat::Int16, AbfHeaderStyle::Short, false, 3, 1200, 20.0f},
        Layout{"short_header_two_float", {1, 0}, AbfSampleFormat::Float32, AbfHeaderStyle::Short, true, 2, 700,
               50.0f}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(Writer, EpochTableAndHoldingLevelLandAtTheirFields) {
  for (AbfHeaderStyle style : {AbfHeaderStyle::Extended, AbfHeaderStyle::Short}) {
    AbfWriteSpec spec;
    spec.headerStyle = style;
    AbfEpochTableSpec table;
    table.holdingLevel = -70.0f;
    // Each entry is type, first level, level change per sweep, first duration and duration change
    // per sweep. The second epoch lasts 200 samples in the first sweep and 210 in the next.
    table.epochs = {{1, -80.0f, 10.0f, 100, 0}, {2, -60.0f, 0.0f, 200, 10}, {1, -70.0f, 0.0f, 50, 0}};
    spec.epochTable = table;
    std::string image;
    // A null filler is accepted here because the test looks only at the header. The image is
    // parsed from memory, with no file involved.
    ASSERT_TRUE(build_abf_image(spec, nullptr, image));
    AbfHeader h;
    ASSERT_EQ(parse_abf_header(reinterpret_cast<const unsigned char*>(image.data()), image.size(), h),
              AbfError::None);
    EXPECT_EQ(h.dacHoldingLevel[0], -70.0f);
    EXPECT_EQ(h.activeDacChannel, 0);
    EXPECT_EQ(h.waveformSource[0], kAbfWaveformFromEpochs);
    EXPECT_EQ(h.epochType[0], 1);
    EXPECT_EQ(h.epochType[1], 2);
    // Index 3 is the first slot after the three epochs given, and it must read as type 0, meaning
    // unused.
    EXPECT_EQ(h.epochType[3], 0);
    EXPECT_EQ(h.epochInitLevel[1], -60.0f);
    EXPECT_EQ(h.epochLevelInc[0], 10.0f);
    EXPECT_EQ(h.epochInitDuration[1], 200);
    EXPECT_EQ(h.epochDurationInc[1], 10);
  }
  // The extended table sits where the published format puts it.
  AbfWriteSpec spec;
  AbfEpochTableSpec table;
  table.dac = 1;
  table.holdingLevel = 5.0f;
  // 70000 does not fit in 16 bits and -3 needs a sign, so this epoch shows that both durations are
  // stored as signed 32-bit values.
  table.epochs = {{2, 1.5f, 0.25f, 70000, -3}};
  spec.epochTable = table;
  std::string image;
  ASSERT_TRUE(build_abf_image(spec, nullptr, image));
  const auto* b = reinterpret_cast<const unsigned char*>(image.data());
  // The offsets are written out here instead of being taken from the reader's field table, so an
  // offset that writer and reader both had wrong would still be caught. The last argument selects
  // the array element: entry 1 of this float array is at byte 1394 + 4 = 1398.
  EXPECT_EQ(abf_get<float>(b, AbfField{"", 1394, AbfType::Float32, 4}, 1), 5.0f);
  EXPECT_EQ(abf_get<std::int16_t>(b, AbfField{"", 1440, AbfType::Int16, 1}), 1);
  EXPECT_EQ(abf_get<std::int16_t>(b, AbfField{"", 2300, AbfType::Int16, 2}, 1), 1);
  // The 20 entries are ten epochs for each of two DACs, so the first epoch of DAC 1 is entry 10,
  // at byte 2308 + 10 * 2 = 2328.
  EXPECT_EQ(abf_get<std::int16_t>(b, AbfField{"", 2308, AbfType::Int16, 20}, 10), 2);
  EXPECT_EQ(abf_get<float>(b, AbfField{"", 2348, AbfType::Float32, 20}, 10), 1.5f);
  EXPECT_EQ(abf_get<float>(b, AbfField{"", 2428, AbfType::Float32, 20}, 10), 0.25f);
  EXPECT_EQ(abf_get<std::int32_t>(b, AbfField{"", 2508, AbfType::Int32, 20}, 10), 70000);
  EXPECT_EQ(abf_get<std::int32_t>(b, AbfField{"", 2588, AbfType::Int32, 20}, 10), -3);
}

TEST(Writer, TelegraphGainKeepsTheFactor) {
  AbfWriteSpec spec;
  // The last value is the telegraph gain. The factor of 1/8 pA per count already describes the
  // whole scaling, so readings must not come out five times too large or too small.
  spec.channels = {{0, "Im", "pA", 1.0f / 8, 0.0f, 5.0f}};
  ScratchDir dir;
  const std::string path = dir.file("telegraph.abf");
  // The values rise by 0.125, exactly one count per sample, starting at -10 / 0.125 = -80 counts.
  ASSERT_TRUE(write_abf(path, spec, AbfSampleFn([](int, int, int j) { return 0.125f * j - 10.0f; })));
  DecodedRecording r = decode_recording(path);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.header.telegraphEnable[0], 1);
  EXPECT_EQ(r.header.telegraphAdditGain[0], 5.0f);
  for (int j = 0; j < spec.samplesPerChannel; ++j)
    ASSERT_EQ(r.values[0][0][j], abf_decoded_value(0.125f * j - 10.0f, spec.channels[0], spec.format));
}

// The count is (value - shift) / factor, rounded and then limited to the Int16 range.
TEST(Writer, CountsAreNearestAndHeldInRange) {
  EXPECT_EQ(abf_count_of(1.0f, 0.5f, 0.0f), 2);
  EXPECT_EQ(abf_count_of(1.2f, 0.5f, 0.0f), 2);
  // -1.3 / 0.5 = -2.6 rounds to -3. Cutting off the fraction would give -2.
  EXPECT_EQ(abf_count_of(-1.3f, 0.5f, 0.0f), -3);
  // Out-of-range values stop at the limits. Wrapping round would turn a large positive reading
  // into an unrelated, possibly negative one.
  EXPECT_EQ(abf_count_of(1e9f, 0.5f, 0.0f), 32767);
  EXPECT_EQ(abf_count_of(-1e9f, 0.5f, 0.0f), -32768);
  // NaN has no nearest count and is stored as 0.
  EXPECT_EQ(abf_count_of(std::nanf(""), 0.5f, 0.0f), 0);
  // The shift is taken off before dividing: (10 - 4) / 1 = 6.
  EXPECT_EQ(abf_count_of(10.0f, 1.0f, 4.0f), 6);
}

TEST(Writer, SameSpecGivesSameBytes) {
  AbfWriteSpec spec;
  spec.channels = {{0, "a", "pA", 1.0f / 16}, {3, "b", "mV", 1.0f / 256}};
  std::string a, b;
  // This form of filler gets one sweep of one channel at a time and writes the whole span, whereas
  // AbfSampleFn returns single values.
  ASSERT_TRUE(build_abf_image(spec, [](int s, int p, std::span<float> out) {
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = pattern(s, p, static_cast<int>(j));
  }, a));
  ASSERT_TRUE(build_abf_image(spec, [](int s, int p, std::span<float> out) {
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = pattern(s, p, static_cast<int>(j));
  }, b));
  EXPECT_EQ(a, b);
  // The image is padded to whole blocks, because the header gives section positions as block
  // numbers.
  EXPECT_EQ(a.size() % kAbfBlockSize, 0u);
}

TEST(Writer, BadSpecsAreRefusedWithAReason) {
  struct Case {
    const char* what;
    std::function<void(AbfWriteSpec&)> change;
  };
  // Each change breaks a spec that is otherwise valid. "too many samples" asks for 100000 * 100000
  // = 10^10 samples, beyond a 32-bit count. "over 1 GiB" asks for 10^9, which does fit in such a
  // count but takes at least 2 * 10^9 bytes, so it reaches the separate size limit.
  const Case cases[] = {
      {"no channels", [](AbfWriteSpec& s) { s.channels.clear(); }},
      {"seventeen channels", [](AbfWriteSpec& s) { s.channels.assign(17, AbfChannelSpec{}); }},
      {"channel sampled twice", [](AbfWriteSpec& s) { s.channels = {AbfChannelSpec{2, "a"}, AbfChannelSpec{2, "b"}}; }},
      {"channel 16", [](AbfWriteSpec& s) { s.channels = {AbfChannelSpec{16, "a"}}; }},
      {"zero sweeps", [](AbfWriteSpec& s) { s.sweeps = 0; }},
      {"zero samples", [](AbfWriteSpec& s) { s.samplesPerChannel = 0; }},
      {"negative interval", [](AbfWriteSpec& s) { s.sampleIntervalUs = -1; }},
      {"NaN interval", [](AbfWriteSpec& s) { s.sampleIntervalUs = std::nanf(""); }},
      {"zero factor", [](AbfWriteSpec& s) { s.channels[0].factor = 0; }},
      {"tiny factor", [](AbfWriteSpec& s) { s.channels[0].factor = 1e-45f; }},
      {"long name", [](AbfWriteSpec& s) { s.channels[0].name = "elevenchars"; }},
      {"long unit", [](AbfWriteSpec& s) { s.channels[0].unit = "ninechars"; }},
      {"long tag", [](AbfWriteSpec& s) { s.tags = {{0, std::string(57, 'x'), 1}}; }},
      {"too many samples", [](AbfWriteSpec& s) { s.sweeps = 100000; s.samplesPerChannel = 100000; }},
      {"sweeps later than synch counts reach", [](AbfWriteSpec& s) { s.sweeps = 10; s.sweepIntervalS = 1e6f; }},
      {"over 1 GiB", [](AbfWriteSpec& s) { s.sweeps = 1000; s.samplesPerChannel = 1000000; }},
      {"eleven epochs", [](AbfWriteSpec& s) { s.epochTable = AbfEpochTableSpec{}; s.epochTable->epochs.resize(11); }},
      {"epoch type 3", [](AbfWriteSpec& s) { s.epochTable = AbfEpochTableSpec{0, 0, "mV", {{3}}}; }},
      {"DAC 1 in a short header", [](AbfWriteSpec& s) {
         // The short style is what makes this spec wrong. The epoch test above writes a table for
         // DAC 1 with the default header.
         s.headerStyle = AbfHeaderStyle::Short;
         s.epochTable = AbfEpochTableSpec{1, 0, "mV", {}};
       }},
      {"long epoch in a short header", [](AbfWriteSpec& s) {
         s.headerStyle = AbfHeaderStyle::Short;
         // 40000 is above 32767, the largest duration a 16-bit field can hold. The extended header
         // takes 70000.
         s.epochTable = AbfEpochTableSpec{0, 0, "mV", {{1, 0, 0, 40000, 0}}};
       }},
      {"telegraph in a short header", [](AbfWriteSpec& s) {
         s.headerStyle = AbfHeaderStyle::Short;
         s.channels[0].telegraphGain = 2;
       }},
  };
  for (const Case& c : cases) {
    AbfWriteSpec spec;
    c.change(spec);
    // check_abf_spec and build_abf_image must agree. A spec that the check reports has to be
    // refused by the builder too, with a reason for the caller.
    EXPECT_FALSE(check_abf_spec(spec).empty()) << c.what;
    std::string image = "untouched";
    std::string why;
    EXPECT_FALSE(build_abf_image(spec, nullptr, image, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(Writer, FailedWriteLeavesNoFile) {
  AbfWriteSpec spec;
  ScratchDir dir;
  // The spec is valid here, so the failure comes from the folder that does not exist. write_abf
  // must not create it, and its message has to name the file.
  AbfWriteStatus st = write_abf(dir.file("missing/dir/x.abf"), spec, AbfSampleFn([](int, int, int) { return 0.f; }));
  EXPECT_FALSE(st);
  EXPECT_NE(st.message.find("x.abf"), std::string::npos) << st.message;
  // Now the folder exists and the spec is bad. The refusal must leave no empty or partial file
  // behind.
  spec.sweeps = 0;
  st = write_abf(dir.file("bad.abf"), spec, AbfSampleFn([](int, int, int) { return 0.f; }));
  EXPECT_FALSE(st);
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.abf")));
}

}  // namespace
}  // namespace kymo
