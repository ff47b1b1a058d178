// The command waveform: the protocol read from the shared recordings against
// their reference tables, the computed command against the command monitors
// that some of them recorded, every epoch shape on a built protocol, and
// hostile headers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <vector>

#include "recording/abf_test_file.h"
#include "recording/mini_json.h"
#include "recording/recording_info.h"
#include "recording/stimulus_waveform.h"
#include "recording/sweep_data.h"
#include "recording/open_recording.h"

namespace {

// A status as the assertions below read it: done, and the reason in `why`.
bool done(const kymo::Status& st, std::string& why) {
  // The message is copied whether or not the status is ok, so `why` never keeps the text of an
  // earlier call when a test reuses it.
  why = st.message();
  return st.ok();
}

namespace fs = std::filesystem;
using kymo::EpochShape;
using kymo::StimulusProtocol;
using kymo::StimulusSource;

// Filled by open() below. `ok` starts false and is set last, so a recording that fails to open
// leaves it false, and a caller's check of `ok` stops the test before the empty protocol is used.
struct Opened {
  kymo::RecordingInfo info;
  StimulusProtocol protocol;
  std::string error;
  bool ok = false;
};

// Returns void because ASSERT_EQ leaves the function with a bare return. That return ends only
// this helper and not the calling test, which is why callers check `o.ok` themselves.
void open(const std::string& path, Opened& o) {
  kymo::AnalysisSettings settings;
  ASSERT_EQ(kymo_test::open_into(settings, o.info, path), kymo::AbfError::None) << path;
  o.ok = done(kymo::read_stimulus_protocol(o.info.file, o.info.header, o.protocol), o.error);
}

std::string abf2(const std::string& name) { return std::string(KYMO_SHARED_ABF2_DIR) + "/" + name + ".abf"; }
std::string abf1(const std::string& name) { return std::string(KYMO_SHARED_ABF_DIR) + "/" + name + ".abf"; }

// Reads the whole reference file into memory and parses it. The tests then index the tree by key,
// for example ["header"]["dac"].
kymo_test::Json expected(const std::string& name) {
  std::ifstream in(fs::path(KYMO_SHARED_ABF2_DIR) / "expected" / (name + ".json"));
  std::stringstream ss;
  ss << in.rdbuf();
  return kymo_test::parse_json(ss.str());
}

// The reference test walks this list in order and skips at the first recording that is absent, so
// the entries after that one are not checked either.
const char* const kAbf2Files[] = {
    "14o16001_vc_pair_step", "171116sh_0011", "171116sh_0015", "171116sh_0016", "17o05024_vc_steps",
    "17o05027_ic_ramp",      "180415_aaron_temp", "18425108", "18702001-step", "18711001",
    "2015_09_10_0001",       "2018_11_16_sh_0006", "2018_12_15_0000", "2019_05_02_DIC2_0011",
    "2020_03_02_0000",       "DM1_0000", "File_axon_5", "File_axon_6", "File_axon_7", "opto_aps_bad_units",
};

// Every output and epoch of the reference tables, read from the sections.
TEST(StimulusProtocol, Abf2TablesMatchTheReference) {
  for (const char* name : kAbf2Files) {
    if (!fs::exists(abf2(name))) GTEST_SKIP() << "shared recordings not present";
    SCOPED_TRACE(name);
    Opened o;
    open(abf2(name), o);
    ASSERT_TRUE(o.ok) << o.error;
    const kymo_test::Json ref = expected(name);
    const kymo_test::Json& dacs = ref["header"]["dac"];
    // Equal counts here, together with the lookup of every reference number below, show that the
    // protocol has no output beyond those in the table, as long as the table names each number
    // once.
    ASSERT_EQ(o.protocol.outputs.size(), dacs.size());
    for (std::size_t i = 0; i < dacs.size(); ++i) {
      const kymo_test::Json& d = dacs[i];
      // Outputs are found by DAC number, not by their place in the table. A negative index means
      // that no output has the number, so it is checked before the cast to an unsigned index.
      const int k = kymo::stimulus_output_index(o.protocol, int(d["dacNum"].number));
      ASSERT_GE(k, 0);
      const kymo::StimulusOutput& out = o.protocol.outputs[std::size_t(k)];
      // The reference number is parsed as a double and narrowed to float before the comparison.
      // EXPECT_FLOAT_EQ then allows a few units in the last place, so the decimal text need not
      // round to the identical float.
      EXPECT_FLOAT_EQ(out.holding, float(d["dacHoldingLevel"].number));
      EXPECT_EQ(out.lastLevelBetweenSweeps, d["interEpisodeLevel"].number != 0);
      const bool on = d["waveformEnable"].number != 0;
      const int source = int(d["waveformSource"].number);
      // The enable flag outranks the source: an output with waveformEnable 0 and waveformSource 1
      // is expected to be Holding, not Epochs. When enabled, 0 still means Holding, 1 means Epochs
      // and every other value is expected as StoredFile.
      const StimulusSource want = !on || source == 0 ? StimulusSource::Holding
                                  : source == 1      ? StimulusSource::Epochs
                                                     : StimulusSource::StoredFile;
      EXPECT_EQ(out.source, want) << "output " << out.dac;
    }
    std::size_t epochs = 0;
    for (const kymo_test::Json& e : ref["header"]["epochPerDac"].items) {
      // Type 0 entries are neither looked up nor counted. The total compared at the end therefore
      // also requires that the protocol leaves them out.
      if (e["epochType"].number == 0) continue;
      ++epochs;
      const int k = kymo::stimulus_output_index(o.protocol, int(e["dacNum"].number));
      ASSERT_GE(k, 0);
      // Matching is by epoch number, since the protocol need not keep the table's order. Without
      // this flag an epoch that is missing would pass, because the inner loop would simply compare
      // nothing.
      bool found = false;
      for (const kymo::StimulusEpochDef& d : o.protocol.outputs[std::size_t(k)].epochs) {
        if (d.number != int(e["epochNum"].number)) continue;
        found = true;
        EXPECT_EQ(d.type, int(e["epochType"].number));
        EXPECT_FLOAT_EQ(d.initLevel, float(e["epochInitLevel"].number));
        EXPECT_FLOAT_EQ(d.levelInc, float(e["epochLevelInc"].number));
        EXPECT_EQ(d.initDuration, int(e["epochInitDuration"].number));
        EXPECT_EQ(d.durationInc, int(e["epochDurationInc"].number));
        EXPECT_EQ(d.pulsePeriod, int(e["epochPulsePeriod"].number));
        EXPECT_EQ(d.pulseWidth, int(e["epochPulseWidth"].number));
      }
      EXPECT_TRUE(found) << "epoch " << e["epochNum"].number;
    }
    // The search above shows that each reference epoch is present. The equal totals show the other
    // direction, that no output carries an extra or repeated epoch.
    std::size_t got = 0;
    for (const kymo::StimulusOutput& out : o.protocol.outputs) got += out.epochs.size();
    EXPECT_EQ(got, epochs);
    EXPECT_EQ(o.protocol.digitalEnabled, ref["header"]["protocol"]["digitalEnable"].number != 0);
    EXPECT_EQ(o.protocol.digitalHolding, int(ref["header"]["protocol"]["digitalHolding"].number));
  }
}

// Recordings that sampled a monitor of their own command: the computed
// command, scaled onto the monitor by least squares, has slope ~1 in every
// sweep. The user list of 2020_03_02_0000 (steps of 25 and 50 pA where the
// level increment says 50) is what makes its sweeps 6 and up right.
struct Monitor {
  const char* file;
  // This is the output's DAC number, which stimulus_output_index turns into an index; `position`
  // below indexes the sweep's channels directly.
  int dac;
  int position;   // sampling position of the monitor
  // The slope is in monitor units per command unit, so 1 means that the two agree in scale. The
  // intercept is bounded by its absolute value, in the monitor's unit.
  double minSlope, maxSlope, maxIntercept;
};
// Limits are set row by row because the monitors follow their commands with different accuracy.
// One recording may appear twice, as 2015_09_10_0001 does with outputs 0 and 1, each paired with
// its own sampled channel.
const Monitor kMonitors[] = {
    {"2020_03_02_0000", 0, 1, 0.98, 1.02, 2.0},  // I_Com (pA) records the current command
    {"2015_09_10_0001", 0, 1, 0.99, 1.01, 1.0},  // V (mV) records the voltage command
    {"2015_09_10_0001", 1, 2, 0.90, 1.00, 1.0},  // the piezo position lags its ramps a little
    {"18425108", 1, 0, 0.94, 1.05, 0.1},         // Imemb (nA) records the current pulse train
};

TEST(StimulusWaveform, AgreesWithTheRecordedCommandMonitors) {
  for (const Monitor& m : kMonitors) {
    if (!fs::exists(abf2(m.file))) GTEST_SKIP() << "shared recordings not present";
    SCOPED_TRACE(std::string(m.file) + " output " + std::to_string(m.dac));
    Opened o;
    open(abf2(m.file), o);
    ASSERT_TRUE(o.ok) << o.error;
    const int out = kymo::stimulus_output_index(o.protocol, m.dac);
    ASSERT_GE(out, 0);
    kymo::SweepData data;
    // The buffers are prepared once for the recording; read_sweep then fills the same `data` for
    // every sweep, so `rec` below is valid only within its own pass of the loop.
    kymo::prepare_sweep_data(o.info, data);
    for (std::int32_t k = 1; k <= o.info.sweepCount; ++k) {
      ASSERT_EQ(kymo::read_sweep(o.info, data, k), kymo::AbfError::None);
      const std::vector<float>& rec = data.channel[std::size_t(m.position)];
      // Sized like the recorded sweep, so that sample i of the command is paired with sample i of
      // the monitor.
      std::vector<float> cmd(rec.size());
      std::string why;
      ASSERT_TRUE(done(kymo::command_waveform(o.protocol, out, std::uint32_t(k), cmd), why)) << why;
      // Sums for the least-squares line rec = slope * cmd + intercept, kept in double because
      // squares of many float samples are added. `sw` and `sr` are the plain sums, `sww` the
      // squares of the command and `swr` the products.
      double sw = 0, sr = 0, sww = 0, swr = 0;
      const double n = double(cmd.size());
      for (std::size_t i = 0; i < cmd.size(); ++i) {
        sw += cmd[i];
        sr += rec[i];
        sww += double(cmd[i]) * cmd[i];
        swr += double(cmd[i]) * rec[i];
      }
      // Worked through with commands 0, 0, 10, 10 and readings 1, 1, 11, 11: den = 4 * 200 - 20 *
      // 20 = 400, slope = (4 * 220 - 20 * 24) / 400 = 1 and intercept = (24 - 20) / 4 = 1. A
      // command of all zeros gives den = 0, which would make the slope a division by zero.
      const double den = n * sww - sw * sw;
      if (den == 0) continue;  // a flat command (0 pA step) has no slope
      const double slope = (n * swr - sw * sr) / den;
      const double intercept = (sr - slope * sw) / n;
      EXPECT_GE(slope, m.minSlope) << "sweep " << k;
      EXPECT_LE(slope, m.maxSlope) << "sweep " << k;
      EXPECT_LE(std::fabs(intercept), m.maxIntercept) << "sweep " << k;
    }
  }
}

TEST(StimulusWaveform, UserListOverridesTheLevelIncrement) {
  if (!fs::exists(abf2("2020_03_02_0000"))) GTEST_SKIP() << "shared recordings not present";
  Opened o;
  open(abf2("2020_03_02_0000"), o);
  ASSERT_TRUE(o.ok) << o.error;
  // Indexed by sweep - 1. The first five levels rise by 50, so they would also fit a plain
  // increment; sweep 6 is the first to tell the two apart, with 25 from the list where -200 + 5 *
  // 50 would give 50.
  const float want[] = {-200, -150, -100, -50, 0, 25, 50, 100, 150, 200, 250, 300, 350, 400, 500, 600};
  for (std::uint32_t k = 1; k <= 16; ++k) {
    std::vector<kymo::SweepEpoch> epochs;
    std::string why;
    ASSERT_TRUE(done(kymo::sweep_epochs(o.protocol, 0, k, epochs), why)) << why;
    ASSERT_EQ(epochs.size(), 2u);
    EXPECT_EQ(epochs[1].level, want[k - 1]) << "sweep " << k;
    EXPECT_TRUE(epochs[1].levelFromList);
    // Integer division drops the half: 20000 / 64 is 312, not 312.5. With the 1000 samples of the
    // epoch before it, the step starts at sample 1312.
    EXPECT_EQ(epochs[1].first, 20000u / 64 + 1000u);
  }
}

// The epoch limits agree with those the X axis has used for ABF 1.x.
TEST(StimulusWaveform, Abf1EpochLimitsAgreeWithTheEpochQuery) {
  const char* files[] = {"05210017_vc_abf1", "f1", "190619B_0003"};
  for (const char* name : files) {
    if (!fs::exists(abf1(name))) GTEST_SKIP() << "shared recordings not present";
    SCOPED_TRACE(name);
    Opened o;
    open(abf1(name), o);
    ASSERT_TRUE(o.ok) << o.error;
    for (std::uint32_t k = 1; k <= std::uint32_t(o.info.sweepCount); ++k) {
      std::vector<kymo::SweepEpoch> epochs;
      std::string why;
      ASSERT_TRUE(done(kymo::sweep_epochs(o.protocol, 0, k, epochs), why)) << why;
      for (const kymo::SweepEpoch& e : epochs) {
        // The same limits are obtained by two routes, sweep_epochs on the protocol and
        // abf_epoch_limits on the raw header. A change to the rounding or the increments in just
        // one of them shows up here.
        std::uint32_t first = 0, last = 0;
        kymo::AbfError err;
        ASSERT_TRUE((err = kymo::abf_epoch_limits(o.info.header, k, e.number, first, last)) == kymo::AbfError::None);
        EXPECT_EQ(e.first, first);
        // An epoch in the protocol ends at the last sample of the sweep at the latest, while the
        // header query can give a limit beyond it. The clamp to samplesPerChannel - 1 brings both
        // to the same rule.
        EXPECT_EQ(e.last, std::min<std::uint32_t>(last, o.protocol.samplesPerChannel - 1));
      }
      // Both buffers cover the full sweep and are compared for exact equality, with no tolerance,
      // so the holding parts outside the epochs must match too.
      std::vector<float> a(o.info.samplesPerChannel), b(o.info.samplesPerChannel);
      kymo::AbfError err;
      ASSERT_TRUE((err = kymo::abf_waveform(o.info.header, k, a)) == kymo::AbfError::None);
      ASSERT_TRUE(done(kymo::command_waveform(o.protocol, 0, k, b), why));
      EXPECT_EQ(a, b) << "sweep " << k;
    }
  }
}

TEST(StimulusWaveform, StoredWaveformFileIsNamedAndNotGuessed) {
  if (!fs::exists(abf2("171116sh_0015"))) GTEST_SKIP() << "shared recordings not present";
  Opened o;
  open(abf2("171116sh_0015"), o);
  ASSERT_TRUE(o.ok) << o.error;
  // Reading the protocol succeeds even though the waveform lies in another file. The output
  // records that in `source` and `note`, and the refusal comes only when samples are asked for.
  const kymo::StimulusOutput& out = o.protocol.outputs[0];
  EXPECT_EQ(out.source, StimulusSource::StoredFile);
  EXPECT_NE(out.note.find("sine sweep magnitude 20.abf"), std::string::npos) << out.note;
  // The fill of -1 is a marker: finding it still in the first sample after the refused call shows
  // that no holding level was written there in place of the missing waveform.
  std::vector<float> w(100, -1.0f);
  std::string why;
  EXPECT_FALSE(done(kymo::command_waveform(o.protocol, 0, 1, w), why));
  EXPECT_NE(why.find("cannot be reconstructed"), std::string::npos) << why;
  EXPECT_EQ(w[0], -1.0f);
}

// ---- Built protocols ------------------------------------------------------

StimulusProtocol one_epoch(EpochShape shape, float level, std::int32_t duration, std::int32_t period = 0,
                           std::int32_t width = 0) {
  // Layout in sweep 1: 640 / 64 = 10 samples of holding at -70, epoch A in samples 10 to 19, epoch
  // B from sample 20 for `duration` samples, then holding again. Tests below rely on these
  // positions.
  StimulusProtocol p;
  p.samplesPerChannel = 640;  // 10 samples before the first epoch
  p.sweepCount = 3;
  kymo::StimulusOutput o;
  o.dac = 0;
  o.holding = -70.0f;
  o.source = StimulusSource::Epochs;
  kymo::StimulusEpochDef a;
  a.number = 0;
  a.type = std::int16_t(EpochShape::Step);
  // Differs from the holding level on purpose of the checks: a shape in B that started from -70
  // instead of A's -60 would give other samples.
  a.initLevel = -60.0f;
  a.initDuration = 10;
  kymo::StimulusEpochDef b;
  b.number = 1;
  b.type = std::int16_t(shape);
  b.initLevel = level;
  // Increments apply from the second sweep on. With a level of -40 and a duration of 20, sweep 2
  // has B at -35 for 22 samples.
  b.levelInc = 5.0f;
  b.initDuration = duration;
  b.durationInc = 2;
  b.pulsePeriod = period;
  b.pulseWidth = width;
  o.epochs = {a, b};
  p.outputs.push_back(o);
  return p;
}

struct ShapeCase {
  EpochShape shape;
  std::int32_t period, width;
  // Samples of epoch B (sweep 1: level -40, from -60) at offsets 0..7.
  float want[8];
};
// All shapes move between -60, the level of epoch A, and -40. The ramp gains 20 / 20 = 1 per
// sample and has already moved at its first one, so it reaches -40 at its last. Biphasic splits
// the width of 2 into one sample at -40 and one mirrored about the base, -60 - 20 = -80. The
// triangle peaks at offset 2, where its width ends. The cosine uses only the period: offsets 0, 1
// and 2 of 4 give -60, -50 and -40.
const ShapeCase kShapes[] = {
    {EpochShape::Step, 0, 0, {-40, -40, -40, -40, -40, -40, -40, -40}},
    {EpochShape::Ramp, 0, 0, {-59, -58, -57, -56, -55, -54, -53, -52}},  // 20 samples to -40
    {EpochShape::PulseTrain, 4, 2, {-40, -40, -60, -60, -40, -40, -60, -60}},
    {EpochShape::Biphasic, 4, 2, {-40, -80, -60, -60, -40, -80, -60, -60}},
    {EpochShape::Triangle, 4, 2, {-60, -50, -40, -50, -60, -50, -40, -50}},
    {EpochShape::Cosine, 4, 0, {-60, -50, -40, -50, -60, -50, -40, -50}},
};

TEST(StimulusWaveform, EveryEpochShape) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(kymo::epoch_shape_name(int(c.shape)));
    const StimulusProtocol p = one_epoch(c.shape, -40.0f, 20, c.period, c.width);
    std::vector<float> w(640);
    std::string why;
    ASSERT_TRUE(done(kymo::command_waveform(p, 0, 1, w), why)) << why;
    EXPECT_EQ(w[0], -70.0f);   // holding before the epochs
    EXPECT_EQ(w[10], -60.0f);  // epoch A
    // Epoch B starts at sample 20. The small tolerance leaves room for rounding in the computed
    // shapes such as the cosine.
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(w[std::size_t(20 + j)], c.want[j], 1e-4) << "sample " << j;
    EXPECT_EQ(w[40], -70.0f);  // holding again after the last epoch
  }
}

TEST(StimulusWaveform, IncrementsUserListsAndTheLevelBetweenSweeps) {
  StimulusProtocol p = one_epoch(EpochShape::Step, -40.0f, 20);
  std::vector<kymo::SweepEpoch> e;
  std::string why;
  ASSERT_TRUE(done(kymo::sweep_epochs(p, 0, 3, e), why)) << why;
  EXPECT_EQ(e[1].level, -30.0f);  // -40 + 2 * 5
  EXPECT_EQ(e[1].duration, 24);   // 20 + 2 * 2
  EXPECT_EQ(e[1].first, 20u);
  // `last` is inclusive: 20 + 24 - 1 = 43.
  EXPECT_EQ(e[1].last, 43u);

  // A list shorter than the run repeats; it replaces the increment.
  kymo::StimulusUserList l;
  l.dac = 0;
  l.target = kymo::UserListTarget::EpochLevel;
  l.epoch = 1;
  // Entries are taken by (sweep - 1) modulo the list length, so sweeps 1, 2 and 3 get 7, 9 and 7.
  l.values = {7.0, 9.0};
  p.userLists.push_back(l);
  // `e` still holds the two epochs of the first call. The check on e[1] thus also requires that
  // sweep_epochs replaces the contents of the vector rather than appending to it.
  ASSERT_TRUE(done(kymo::sweep_epochs(p, 0, 3, e), why));
  EXPECT_EQ(e[1].level, 7.0f);

  // Keeping the last level: sweep 2 starts where sweep 1 ended.
  p.outputs[0].lastLevelBetweenSweeps = true;
  std::vector<float> w(640);
  ASSERT_TRUE(done(kymo::command_waveform(p, 0, 2, w), why));
  // 7 is the list level of epoch B in sweep 1, and 9 in the last sample is sweep 2's own level,
  // kept after its last epoch. The holding level of -70 appears at neither end.
  EXPECT_EQ(w[0], 7.0f);
  EXPECT_EQ(w[639], 9.0f);
}

TEST(StimulusWaveform, DigitalBitsAndTrains) {
  // The analog shape is a plain step, yet period 4 and width 1 are given: the digital train takes
  // its timing from the same epoch fields.
  StimulusProtocol p = one_epoch(EpochShape::Step, -40.0f, 20, 4, 1);
  p.digitalEnabled = true;
  // The holding pattern applies only outside the epochs. Sample 10 is expected to be 0x1, not
  // 0x11, so an epoch's value replaces it.
  p.digitalHolding = 0x10;
  p.digitalValue[0] = 0x1;
  p.digitalValue[1] = 0x2;
  // The arrays are indexed by epoch number, so this is epoch B. During a pulse the train bit is
  // added to the steady value, 0x2 | 0x4 = 0x6; with width 1 of period 4 that happens at samples
  // 20, 24 and so on.
  p.digitalTrain[1] = 0x4;
  std::vector<std::uint16_t> bits(640);
  std::string why;
  ASSERT_TRUE(done(kymo::digital_waveform(p, 1, bits), why)) << why;
  EXPECT_EQ(bits[0], 0x10);
  EXPECT_EQ(bits[10], 0x1);
  EXPECT_EQ(bits[20], 0x6);  // pulse
  EXPECT_EQ(bits[21], 0x2);
  EXPECT_EQ(bits[24], 0x6);
  EXPECT_EQ(bits[600], 0x10);
  p.digitalEnabled = false;
  EXPECT_FALSE(done(kymo::digital_waveform(p, 1, bits), why));
}

struct BadCase {
  const char* what;
  EpochShape shape;
  std::int32_t duration, period, width;
  std::uint32_t sweep;
  // A fragment of the expected reason, searched for within the whole message, so the wording
  // around it may change.
  const char* message;
};
// Each row has a single impossible value. The numbers in the fragments come from the row itself,
// such as the width of 6 against a period of 4, so the reason must quote the value that caused the
// refusal.
const BadCase kBad[] = {
    {"duration below zero", EpochShape::Step, -5, 0, 0, 1, "lasts -5 samples"},
    {"train without period", EpochShape::PulseTrain, 20, 0, 2, 1, "has period 0"},
    {"pulse wider than period", EpochShape::Biphasic, 20, 4, 6, 1, "pulse width 6"},
    {"sweep 0", EpochShape::Step, 20, 0, 0, 0, "start at 1"},
};

TEST(StimulusWaveform, ImpossibleEpochsAreRefusedWithAReason) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.what);
    const StimulusProtocol p = one_epoch(c.shape, -40.0f, c.duration, c.period, c.width);
    std::vector<float> w(640, 123.0f);
    std::string why;
    EXPECT_FALSE(done(kymo::command_waveform(p, 0, c.sweep, w), why));
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
  const StimulusProtocol p = one_epoch(EpochShape::Step, -40.0f, 20);
  std::vector<float> w(10);
  std::string why;
  // The protocol has one output, at index 0, so index 5 must be refused rather than used to read
  // past the vector.
  EXPECT_FALSE(done(kymo::command_waveform(p, 5, 1, w), why));
  EXPECT_NE(why.find("no stimulus output 5"), std::string::npos);
}

// ---- Hostile ABF 1.x headers ----------------------------------------------

struct HeaderPatch {
  const char* what;
  // Byte offset into the header. Kinds 0 and 1 write `value` there and kind 2 writes `text`, with
  // the other of the two ignored.
  std::uint64_t at;
  int kind;  // 0 int16, 1 float, 2 text
  double value;
  const char* text;
  // When false, `message` is looked for in the read error and `source` is not examined. When true,
  // it is looked for in the note of output 0.
  bool readable;            // read_stimulus_protocol succeeds
  StimulusSource source;    // of output 0 when readable
  const char* message;
};

TEST(StimulusProtocol, HostileAbf1HeadersGetAClearAnswer) {
  // Two outcomes are told apart here. A user list that cannot be parsed or is too long makes the
  // whole read fail, whereas a bad level, shape, source or list parameter leaves the protocol
  // readable and marks only the output.
  const HeaderPatch patches[] = {
      {"epoch type with no shape", 2308, 0, 6, "", true, StimulusSource::NotReconstructed, "no defined shape"},
      {"level not a number", 2348, 1, NAN, "", true, StimulusSource::NotReconstructed, "holds no level"},
      {"holding level huge", 1394, 1, 1e30, "", true, StimulusSource::NotReconstructed, "holds no level"},
      {"stored waveform", 2300, 0, 2, "", true, StimulusSource::StoredFile, "stored waveform file"},
      {"unknown source", 2300, 0, 9, "", true, StimulusSource::NotReconstructed, "source 9"},
      {"list of words", 3376, 2, 0, "1, 2, x", false, StimulusSource::Holding, "not a list of numbers"},
      {"list longer than the run", 3376, 2, 0, "1,2,3,4,5,6,7,8,9", false, StimulusSource::Holding,
       "holds 9 values for a run of 3 sweeps"},
      {"duration list", 3368, 0, 31, "", true, StimulusSource::NotReconstructed, "parameter 31"},
  };
  for (const HeaderPatch& c : patches) {
    SCOPED_TRACE(c.what);
    kymo_test::AbfTestFile f;
    std::vector<unsigned char> b = f.build();
    kymo_test::AbfTestFile::patch_i16(b, 2296, 1);  // waveform on
    kymo_test::AbfTestFile::patch_i16(b, 2300, 1);  // from the epoch table
    kymo_test::AbfTestFile::patch_i16(b, 2308, 1);  // epoch A: a step
    kymo_test::AbfTestFile::patch_i32(b, 2508, 20);
    // This count is the 3 in the message expected for the list of nine values.
    kymo_test::AbfTestFile::patch_i32(b, 146, 3);   // episodes per run
    kymo_test::AbfTestFile::patch_i16(b, 3360, 1);  // user list 0 on, level of epoch A
    kymo_test::AbfTestFile::patch_i16(b, 3368, 21);
    std::memcpy(b.data() + 3376, "5, 6", 4);
    // The patch must come after the valid settings above, because several cases overwrite the same
    // offsets, 2300, 2308, 3368 and 3376. In the other order the valid value would win.
    if (c.kind == 0) kymo_test::AbfTestFile::patch_i16(b, c.at, std::int16_t(c.value));
    if (c.kind == 1) kymo_test::AbfTestFile::patch_f32(b, c.at, float(c.value));
    if (c.kind == 2) {
      // Clearing the field first ends the new text with zeros, so nothing that stood there before
      // can be read as part of the list.
      std::memset(b.data() + c.at, 0, 256);
      std::memcpy(b.data() + c.at, c.text, std::strlen(c.text));
    }
    Opened o;
    // open() also asserts that the recording itself opens. These headers must therefore pass as
    // recordings, and the bad field is reported only by the stimulus reading.
    open(kymo_test::write_temp(b, "stim.abf"), o);
    ASSERT_EQ(o.ok, c.readable) << o.error;
    if (!c.readable) {
      EXPECT_NE(o.error.find(c.message), std::string::npos) << o.error;
      continue;
    }
    const kymo::StimulusOutput& out = o.protocol.outputs[0];
    EXPECT_EQ(out.source, c.source);
    EXPECT_NE(out.note.find(c.message), std::string::npos) << out.note;
  }
}

TEST(StimulusProtocol, Abf1UserListSetsTheEpochLevel) {
  kymo_test::AbfTestFile f;
  std::vector<unsigned char> b = f.build();
  kymo_test::AbfTestFile::patch_i16(b, 2296, 1);
  kymo_test::AbfTestFile::patch_i16(b, 2300, 1);
  kymo_test::AbfTestFile::patch_i16(b, 2308, 1);
  kymo_test::AbfTestFile::patch_i32(b, 2508, 20);
  kymo_test::AbfTestFile::patch_i16(b, 3360, 1);
  kymo_test::AbfTestFile::patch_i16(b, 3368, 21);
  std::memcpy(b.data() + 3376, "5, 6", 4);
  Opened o;
  open(kymo_test::write_temp(b, "list.abf"), o);
  ASSERT_TRUE(o.ok) << o.error;
  std::vector<float> w(o.protocol.samplesPerChannel);
  std::string why;
  ASSERT_TRUE(done(kymo::command_waveform(o.protocol, 0, 2, w), why)) << why;
  // Epoch A begins right after the first 64th of the sweep, so this is its first sample. Sweep 2
  // takes the second entry of "5, 6".
  EXPECT_EQ(w[o.protocol.samplesPerChannel / 64], 6.0f);
}

// Hostile ABF 2.x sections: a copy of a real recording with one field
// changed. Each is refused with a sentence, never read past or guessed.
TEST(StimulusProtocol, HostileAbf2SectionsAreRefused) {
  const std::string path = abf2("17o05024_vc_steps");
  if (!fs::exists(path)) GTEST_SKIP() << "shared recordings not present";
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<unsigned char> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Section map entries: Epoch-per-DAC at block 7 (48-byte entries), DAC at block 3.
  const struct {
    const char* what;
    std::size_t at;
    std::int16_t value;
    const char* message;
  } cases[] = {
      {"epoch number beyond the format", 7 * 512 + 0, 60, "beyond the 50 epochs"},
      {"epoch of an output without a DAC entry", 7 * 512 + 2, 12, "has no DAC entry"},
      {"DAC number outside 0..7", 3 * 512 + 0, 9, "outside 0..7"},
      {"an epoch listed twice", 7 * 512 + 48, 0, "twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that changes do not add up and each message belongs to one
    // field.
    std::vector<unsigned char> b = original;
    kymo_test::AbfTestFile::patch_i16(b, c.at, c.value);
    Opened o;
    open(kymo_test::write_temp(b, "hostile2.abf"), o);
    EXPECT_FALSE(o.ok);
    // `ok` is false as well when a file does not open at all, so the message is what ties the
    // refusal to the changed field.
    EXPECT_NE(o.error.find(c.message), std::string::npos) << o.error;
  }
}

}  // namespace
