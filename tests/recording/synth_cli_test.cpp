// `kymo synth` end to end: its files are byte for byte those of the library
// for the same recording, read back in our reader and in neo, and bad command
// lines end with exit status 2 and no file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "recording/abf_layout.h"
#include "recording/abf_synth.h"
#include "written_file_helpers.h"

namespace kymo {
namespace {

using testing::ScratchDir;

// Runs `kymo synth` through the shell, so `arguments` is split and unquoted there: a value with a
// space needs its own quotes, as '8=drug on' has. Returns the exit status, or -1 when there is
// none to report.
int run_kymo(const std::string& arguments, std::string* output = nullptr) {
  // 2>&1 folds stderr into the pipe, so `output` holds the error messages as well as the normal
  // text.
  const std::string cmd = std::string(KYMO_BIN) + " synth " + arguments + " 2>&1";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe)) text += chunk;
  // The pipe is read to its end first; closing it earlier could stop a program that is still
  // printing. pclose waits for the program and gives a wait status, not yet an exit status.
  const int status = ::pclose(pipe);
  if (output) *output = text;
  // A shell killed by a signal gives -1, which matches none of the statuses 0, 1 and 2 that the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SynthCommand, DemoIsTheLibraryDemo) {
  ScratchDir dir;
  std::string out;
  ASSERT_EQ(run_kymo("--demo " + dir.file("demo.abf"), &out), 0) << out;
  ASSERT_TRUE(write_synth(dir.file("lib.abf"), demo_recording()));
  EXPECT_EQ(testing::read_bytes(dir.file("demo.abf")), testing::read_bytes(dir.file("lib.abf")));

  const testing::DecodedRecording r = testing::decode_recording(dir.file("demo.abf"));
  ASSERT_TRUE(r.ok);
  // Without a Python that has neo this check is skipped and the test can still pass.
  if (const std::string py = testing::python_with_neo(); !py.empty()) {
    std::string output;
    EXPECT_EQ(testing::run_neo_check(py, r, dir.file("demo.abf"), dir, output), 0) << output;
  }
}

TEST(SynthCommand, OptionsBuildTheRecordingTheyDescribe) {
  SynthRecording r;
  r.file.sweeps = 4;
  r.file.samplesPerChannel = 800;
  r.file.sampleIntervalUs = 40.0f;
  r.file.format = AbfSampleFormat::Float32;
  r.file.headerStyle = AbfHeaderStyle::Short;
  r.file.synchArray = false;
  r.file.sweepIntervalS = 2.0f;
  // Channels are stored in the order of --sequence 3,0,7. The options count positions in that
  // list, not channel numbers: --name 0=Vm names the first entry, channel 3. The third entry gets
  // no option of its own, so its name, unit and factor are the command's defaults.
  r.file.channels = {{3, "Vm", "mV", 1.0f / 256, 0.0f, 0.0f}, {0, "AI0", "pA", 0.125f, 1.5f, 0.0f},
                     {7, "AI7", "pA", 1.0f / 16, 0.0f, 0.0f}};
  r.seed = 99;
  r.baseline = {-70.0f};
  // Position 0 must be filled with zero to reach position 1, the only one that --noise 1=1.5 sets.
  r.noiseRms = {0.0f, 1.5f};
  r.events.push_back({1, SynthShape::BiExp, 10.0f, -40.0f, 0.5f, 4.0f, -5.0f});
  // --event 2:alpha:12:3:2 stops after the first time constant, so the last two values here are
  // those the command must leave by default.
  r.events.push_back({2, SynthShape::Alpha, 12.0f, 3.0f, 2.0f, 5.0f, 0.0f});
  SynthSpikePair s;
  s.preChannel = 0;
  s.postChannel = 2;
  s.timeMs = 15.0f;
  s.spikeAmplitude = 90.0f;
  s.spikeHalfWidthMs = 0.8f;
  s.latencyMs = 1.5f;
  s.responseAmplitude = -20.0f;
  s.tauRiseMs = 0.3f;
  s.tauDecayMs = 3.0f;
  s.jitterMs = 0.25f;
  r.spikes.push_back(s);
  r.steps.push_back({1, 5.0f, 10.0f, 2.0f, 0.5f});
  r.ramps.push_back({2, 20.0f, 8.0f, -1.0f, 1.0f});
  AbfEpochTableSpec table;
  table.holdingLevel = -70.0f;
  // The fields are ordered differently from the option: here the level's change per sweep comes
  // before the duration, there after it. step:-80:100:10 is level -80, 100 samples, +10 a sweep;
  // ramp:-60:200:0:10 keeps its level and grows by 10 samples a sweep.
  table.epochs = {{1, -80.0f, 10.0f, 100, 0}, {2, -60.0f, 0.0f, 200, 10}};
  r.file.epochTable = table;
  // The tag at 8 ms: the synch unit of a 1.3 header is the multiplexed interval.
  r.file.tags.push_back({600, "drug on", 1});

  ScratchDir dir;
  ASSERT_TRUE(write_synth(dir.file("lib.abf"), r));
  std::string out;
  // --tag takes milliseconds: 8 ms at 40 us is 200 samples per channel, times 3 channels gives the
  // 600 set above.
  ASSERT_EQ(run_kymo(dir.file("cli.abf") +
                         " --sweeps 4 --samples=800 --interval 40 --format float --header 1.3 --no-synch"
                         " --sweep-interval 2 --sequence 3,0,7 --name 0=Vm --unit 0=mV --factor 0=0.00390625"
                         " --factor 1=0.125 --offset 1=1.5 --seed 99 --baseline 0=-70 --noise 1=1.5"
                         " --event 1:biexp:10:-40:0.5:4:-5 --event 2:alpha:12:3:2"
                         " --spike 0:2:15:90:0.8:1.5:-20:0.3:3:0.25 --step 1:5:10:2:0.5 --ramp 2:20:8:-1:1"
                         " --holding -70 --epoch step:-80:100:10 --epoch ramp:-60:200:0:10 --tag '8=drug on'",
                     &out),
            0)
      << out;
  EXPECT_EQ(testing::read_bytes(dir.file("cli.abf")), testing::read_bytes(dir.file("lib.abf")));
  EXPECT_NE(out.find("4 sweeps x 3 channels x 800 samples"), std::string::npos) << out;
}

TEST(SynthCommand, HelpDescribesTheOptions) {
  std::string out;
  ASSERT_EQ(run_kymo("--help", &out), 0);
  for (const char* word : {"--sweeps", "--channels", "--samples", "--interval", "--format", "--sequence", "--noise",
                           "--event", "--spike", "--step", "--ramp", "--epoch", "--seed", "--demo", "-80 pA"})
    EXPECT_NE(out.find(word), std::string::npos) << word;
}

TEST(SynthCommand, BadCommandLinesWriteNothing) {
  // OUT stands for the output path; the first two cases lack it. Unless a case says otherwise
  // there is no --channels, and position 1 is then refused, as in --noise 1=2 and --spike 0:1.
  const char* cases[] = {
      "",
      "--sweeps 3",
      "OUT --sweeps 0",
      "OUT --sweeps -2",
      "OUT --sweeps 1e3",
      "OUT --samples",
      "OUT --interval nan",
      "OUT --interval -5",
      "OUT --channels 17",
      "OUT --sequence 1,1",
      "OUT --sequence 1,x",
      "OUT --format double",
      "OUT --header 3.0",
      "OUT --noise 1=2",
      "OUT --noise 0=-1",
      "OUT --name 0=elevenchars",
      "OUT --factor 0=0",
      "OUT --event 0:alpha:1:1",
      "OUT --event 0:square:1:1:1",
      "OUT --event 0:alpha:1:1:0",
      "OUT --spike 0:1:20:100:1:2:-50",
      "OUT --step 0:1:x:1",
      "OUT --ramp 0:1:0:1:2",
      "OUT --epoch wave:1:10",
      "OUT --epoch step:1:10.5",
      "OUT --dac 2",
      "OUT --tag x=hello",
      "OUT --tag 5=" "01234567890123456789012345678901234567890123456789012345678",
      "OUT --frobnicate",
      "OUT OTHER",
      "OUT --sweeps 100000 --samples 100000",
  };
  ScratchDir dir;
  for (const char* c : cases) {
    std::string args = c;
    // Each search starts again at the front, so the loop ends only if the scratch path itself has
    // no "OUT" in it.
    for (std::size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, dir.file("bad.abf"));
    std::string out;
    EXPECT_EQ(run_kymo(args, &out), 2) << c << ": " << out;
    // A shell can also exit with 2, for a syntax error; the prefix shows that the command itself
    // refused the line.
    EXPECT_NE(out.find("kymo synth: "), std::string::npos) << c;
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.abf"))) << c;
  }
}

TEST(SynthCommand, UnwritablePlaceIsAFileFailure) {
  ScratchDir dir;
  std::string out;
  // The command line is valid here, so the status is 1, not the 2 of a bad command line.
  EXPECT_EQ(run_kymo(dir.file("no/such/folder/x.abf"), &out), 1) << out;
}

// --abf2, --gap-free and --sweep-lengths write the files the library writes
// for the same recording.
TEST(SynthCommand, Abf2OptionsBuildTheRecordingTheyDescribe) {
  struct Case {
    const char* args;
    // A plain function pointer, so the lambdas below can capture nothing. Each changes only what
    // its options change from a default recording.
    void (*set)(SynthRecording&);
  } cases[] = {
      {"--abf2 --channels 2 --sweeps 3 --samples 500 --noise 0=2",
       [](SynthRecording& r) {
         r.file.sweeps = 3;
         r.file.samplesPerChannel = 500;
         r.file.channels = {{0, "AI0", "pA"}, {1, "AI1", "pA"}};
         r.noiseRms = {2.0f};
       }},
      {"--header 2 --gap-free --sweeps 2 --samples 700",
       [](SynthRecording& r) {
         r.file.sweeps = 2;
         r.file.samplesPerChannel = 700;
         r.file.operationMode = kAbfModeGapFree;
         r.file.synchArray = false;
       }},
      {"--abf2 --sweep-lengths 30,200,90 --noise 0=1",
       [](SynthRecording& r) {
         r.file.sweeps = 3;
         // The longest of the three sweeps, 200, is the samples per channel, and the number of
         // lengths gives the sweep count.
         r.file.samplesPerChannel = 200;
         r.file.sweepSamples = {30, 200, 90};
         r.file.operationMode = kAbfModeVariableEvent;
         r.noiseRms = {1.0f};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A new folder for each case, so a file left by the case before can't be compared by mistake.
    ScratchDir dir;
    std::string out;
    ASSERT_EQ(run_kymo(std::string(c.args) + " " + dir.file("cli.abf"), &out), 0) << out;
    SynthRecording r;
    // Set for every case, which makes --header 2 and --abf2 mean the same.
    r.file.headerStyle = AbfHeaderStyle::Abf2;
    c.set(r);
    ASSERT_TRUE(write_synth(dir.file("lib.abf"), r));
    EXPECT_EQ(testing::read_bytes(dir.file("cli.abf")), testing::read_bytes(dir.file("lib.abf")));
  }
  std::string out;
  ScratchDir dir;
  EXPECT_EQ(run_kymo("--abf2 --sweep-lengths 3,x " + dir.file("bad.abf"), &out), 2);
  // The lengths are well formed; the line is refused because --abf2 is missing.
  EXPECT_EQ(run_kymo("--sweep-lengths 3,4 " + dir.file("bad.abf"), &out), 2) << "ABF 1.x cannot hold them";
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.abf")));
}

}  // namespace
}  // namespace kymo
