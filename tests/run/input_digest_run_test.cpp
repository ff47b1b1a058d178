// A run asked for its recording's digest gives the file's SHA-256, size and
// time from the sweeps it reads, with one thread or two (long sweeps read in
// halves at once), for any sweep list, and none when it was not asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "display/panel_front_ends.h"
#include "platform/sha256.h"
#include "plot/null_canvas.h"
#include "recording/abf_synth.h"
#include "recording/abf_writer.h"
#include "run/run_recording.h"
#include "run/sweep_pipeline.h"

namespace {

namespace fs = std::filesystem;
using namespace kymo;

class QuietHost : public RunHost {
 public:
  PanelFrontEnd* panel() override { return &panel_; }
  void text(std::string_view) override {}
  void error(std::string_view) override {}
  bool prepare_settings(AnalysisSettings& settings, std::string&) override {
    settings.sweepListText = sweeps;
    settings.analysisType = 'H';
    settings.cursorCount = 2;
    settings.cursorEndMs = {100, 300};
    settings.cursorWidthMs = {50, 300};
    return true;
  }
  bool begin_pass(Session& s, PassKind, const std::string&) override {
    bind_canvas(canvas_, s.device);
    return true;
  }
  void end_pass(Session& s, PassKind, const std::string&) override { s.device.canvas = nullptr; }
  int show_results(ResultsGraph*) override { return 0; }
  std::string sweeps;

 private:
  ScriptedPanel panel_;
  NullCanvas canvas_{1000, 700};
};

struct Recording {
  const char* name;
  void (*shape)(AbfWriteSpec&);
};

// Episodic int16 in an ABF 1.x file, floats, gap-free data cut into sweeps,
// and event-driven sweeps of different lengths in ABF 2.x files; the sweeps
// are long enough to be read in halves on two threads.
const Recording kRecordings[] = {
    {"episodic", [](AbfWriteSpec&) {}},
    {"floats_abf2", [](AbfWriteSpec& f) {
       f.headerStyle = AbfHeaderStyle::Abf2;
       f.format = AbfSampleFormat::Float32;
     }},
    {"gap_free", [](AbfWriteSpec& f) {
       f.headerStyle = AbfHeaderStyle::Abf2;
       f.operationMode = kAbfModeGapFree;
       f.synchArray = false;
     }},
    {"event_driven", [](AbfWriteSpec& f) {
       f.headerStyle = AbfHeaderStyle::Abf2;
       f.sweepSamples = {20000, 60000, 17001, 40000};
       f.samplesPerChannel = 60000;
     }},
};

std::string write_recording(const Recording& rec) {
  // ctest runs this file's tests as separate processes at once: each
  // process writes its own files, or one would rewrite what another reads.
  const fs::path p = fs::temp_directory_path() / ("kymo_input_digest_run_" + std::to_string(::getpid()) + "_" +
                                                  rec.name + ".abf");
  SynthRecording r;
  r.file.sweeps = 4;
  r.file.samplesPerChannel = 3 * static_cast<int>(SweepPipeline::kMinSamples);
  r.file.sampleIntervalUs = 20.0f;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}, {1, "Vm", "mV", 1.0f / 256}};
  r.noiseRms = {2.0f, 0.5f};
  r.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 200, .amplitude = -40,
                      .tauRiseMs = 2.0f});
  rec.shape(r.file);
  EXPECT_TRUE(write_synth(p.string(), r)) << p;
  return p.string();
}

TEST(InputDigestRun, TheRunGivesTheDigestOfTheWholeFileForAnyListAndThreads) {
  for (const Recording& rec : kRecordings) {
    const std::string path = write_recording(rec);
    std::string why;
    const std::string expected = sha256_file(path, &why).value_or(why);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    for (const char* list : {"1..4", "4,1,3", "2", "3,3,2"}) {
      for (int threads : {1, 2}) {
        SCOPED_TRACE(std::string(rec.name) + ", sweeps " + list + ", threads " + std::to_string(threads));
        Session s;
        s.drawing = false;
        s.threads = threads;
        s.digestInputs = true;
        QuietHost host;
        host.sweeps = list;
        const RunOutcome o = run_recording(s, path, host);
        ASSERT_TRUE(o.processed());
        ASSERT_TRUE(o.input.has_value());
        EXPECT_EQ(o.input->problem, "");
        EXPECT_EQ(o.input->sha256, expected);
        EXPECT_EQ(o.input->size, static_cast<std::uint64_t>(st.st_size));
        EXPECT_EQ(o.input->modifiedSeconds, st.st_mtim.tv_sec);
      }
    }
    fs::remove(path);
  }
}

TEST(InputDigestRun, ARunNotAskedForTheDigestReadsNoMore) {
  const std::string path = write_recording(kRecordings[0]);
  Session s;
  s.drawing = false;
  QuietHost host;
  host.sweeps = "1..4";
  const RunOutcome o = run_recording(s, path, host);
  EXPECT_TRUE(o.processed());
  EXPECT_FALSE(o.input.has_value());
  fs::remove(path);
}

}  // namespace
