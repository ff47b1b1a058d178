// run_recording with scripted hosts: the one entry point of kymo and the
// desktop, run on a thread of its own as the desktop runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "display/panel_front_ends.h"
#include "display/results_plot.h"
#include "plot/null_canvas.h"
#include "plot/recording_canvas.h"
#include "recording/abf_synth.h"
#include "run/run_recording.h"

namespace {

namespace fs = std::filesystem;
using namespace kymo;

std::string synth_file(const std::string& name, int sweeps = 5) {
  const fs::path p = fs::temp_directory_path() / ("kymo_run_recording_" + name + ".abf");
  SynthRecording r;
  r.file.sweeps = sweeps;
  r.file.samplesPerChannel = 1000;
  r.file.sampleIntervalUs = 100.0f;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}};
  r.noiseRms = {1.0f};
  r.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 30, .amplitude = -40,
                      .tauRiseMs = 2.0f, .amplitudeStep = -5.0f});
  EXPECT_TRUE(write_synth(p.string(), r)) << p;
  return p.string();
}

// Everything the run said and asked for, in order.
class ScriptHost : public RunHost {
 public:
  explicit ScriptHost(std::vector<std::string> answers) : panel_(std::move(answers)) {}

  PanelFrontEnd* panel() override { return &panel_; }
  void text(std::string_view t) override { texts.emplace_back(t); }
  void error(std::string_view t) override { errors.emplace_back(t); }
  bool prepare_settings(AnalysisSettings& settings, std::string& error) override {
    if (refuse) {
      error = "refused";
      return false;
    }
    if (setup) setup(settings);
    return true;
  }
  bool begin_pass(Session& s, PassKind kind, const std::string& path) override {
    passes.push_back(kind);
    bind_canvas(canvas_, s.device);
    return true;
  }
  void end_pass(Session& s, PassKind kind, const std::string& path) override {
    s.device.canvas = nullptr;
  }
  int show_results(ResultsGraph* results) override {
    if (results == nullptr) return 0;
    PlotDevice dev;
    bind_canvas(canvas_, dev);
    ResultsPlot plot = results->build(dev);
    resultSeries = static_cast<int>(plot.graph.series.size());
    resultPoints = plot.graph.series.empty() ? 0 : plot.graph.series[0].points;
    resultX.clear();
    resultY.clear();
    if (!plot.graph.series.empty()) {
      const GraphSeries& g = plot.graph.series[0];
      resultX.assign(g.x.begin(), g.x.begin() + g.points);
      resultY.assign(g.y.begin(), g.y.begin() + g.points);
    }
    return 0;
  }

  std::vector<std::string> texts, errors;
  std::vector<PassKind> passes;
  std::function<void(AnalysisSettings&)> setup;
  bool refuse = false;
  int resultSeries = 0;
  int resultPoints = 0;
  std::vector<float> resultX, resultY;  // the first series' points
  const ScriptedPanel& script() const { return panel_; }

 private:
  ScriptedPanel panel_;
  NullCanvas canvas_{800, 600};
};

RunOutcome run_on_thread(Session& s, const std::string& path, RunHost& host) {
  RunOutcome outcome;
  std::thread t([&] { outcome = run_recording(s, path, host); });
  t.join();
  return outcome;
}

TEST(RunRecording, PrintAnswerRunsTheFileAgainIntoAPrintPass) {
  const std::string path = synth_file("print");
  Session s;
  ScriptHost host({"print"});
  const RunOutcome o = run_on_thread(s, path, host);
  EXPECT_TRUE(o.processed());
  EXPECT_FALSE(o.cancelled);
  EXPECT_EQ(o.passAsked, PassRequest::print);
  EXPECT_TRUE(o.passDone);
  ASSERT_EQ(host.passes.size(), 2u);
  EXPECT_EQ(host.passes[0], PassKind::screen);
  EXPECT_EQ(host.passes[1], PassKind::print);
  // One status text per pass, the file's name and sweeps in it.
  ASSERT_GE(host.texts.size(), 2u);
  EXPECT_EQ(host.texts[0], "File = " + path + ", Sweeps = 1..5");
  EXPECT_TRUE(host.errors.empty());
  // The next file keeps the scaling of this one.
  EXPECT_EQ(s.settings.autoScaleMode, 'K');
  EXPECT_EQ(s.panel.frontEnd, nullptr);  // the host is let go
  EXPECT_EQ(s.host, nullptr);
}

TEST(RunRecording, MemoryThatRunsOutMidRunIsReportedNotAnAbort) {
  // Memory runs out after the file's arrays were made: here while the
  // results are shown. The run reports it and lets the host go.
  class StarvedHost : public ScriptHost {
   public:
    StarvedHost() : ScriptHost({"cancel"}) {}
    int show_results(ResultsGraph*) override { throw std::bad_alloc(); }
  };
  const std::string path = synth_file("starved");
  Session s;
  StarvedHost host;
  const RunOutcome o = run_on_thread(s, path, host);
  EXPECT_EQ(o.result, FileResult::outOfMemory);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0], "Out of memory: the run of " + path + " stopped");
  EXPECT_EQ(s.panel.frontEnd, nullptr);
  EXPECT_EQ(s.host, nullptr);
}

TEST(RunRecording, CancelOnWhatNextAsksForNoPass) {
  const std::string path = synth_file("cancel");
  Session s;
  ScriptHost host({"cancel"});
  const RunOutcome o = run_on_thread(s, path, host);
  EXPECT_TRUE(o.processed());
  EXPECT_EQ(o.passAsked, PassRequest::none);
  EXPECT_EQ(host.passes.size(), 1u);
  EXPECT_EQ(host.script().transcript(), std::vector<std::string>{"Cancel"});
}

TEST(RunRecording, CancelDuringTheScalingPassEndsOnlyThePass) {
  // Cancel pressed while the limits are found: the pass keeps the limits of
  // the sweeps it has seen (the events grow from sweep to sweep), and the
  // sweep loop still processes every sweep.
  const std::string path = synth_file("scale_cancel", 6);
  class CancellingHost : public ScriptHost {
   public:
    explicit CancellingHost(Session& s) : ScriptHost({"cancel"}), panel_(s) {}
    PanelFrontEnd* panel() override { return &panel_; }

   private:
    struct Panel : ScriptedPanel {
      explicit Panel(Session& s) : ScriptedPanel({"cancel"}), s_(s) {}
      void progress(const PanelView& v) override {
        ScriptedPanel::progress(v);
        if (v.title == "Autoscaling" && ++seen_ == 2) press_button(s_.panel, PANEL_CANCEL_ID);
      }
      Session& s_;
      int seen_ = 0;
    } panel_;
  };
  Session whole;
  ScriptHost plain({"cancel"});
  ASSERT_TRUE(run_on_thread(whole, path, plain).processed());
  Session s;
  CancellingHost host(s);
  const RunOutcome o = run_on_thread(s, path, host);
  EXPECT_TRUE(o.processed());
  EXPECT_FALSE(o.cancelled);
  EXPECT_EQ(o.sweepRows.size(), 6u);
  EXPECT_GT(s.settings.yLowerLimit[0], whole.settings.yLowerLimit[0] + 10.0f);
  EXPECT_EQ(s.settings.autoScaleMode, whole.settings.autoScaleMode);
}

TEST(RunRecording, FilesThatCannotRunAreReportedAndNotDrawn) {
  struct Case {
    const char* name;
    bool missing;
    bool refuse;
    FileResult result;
    const char* error;
  } cases[] = {
      {"missing", true, false, FileResult::notOpened, "Error in KyMtr: "},
      {"refused", false, true, FileResult::settingsRefused, "Error in KyMtr: refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        c.missing ? (fs::temp_directory_path() / "kymo_no_such_recording.abf").string()
                  : synth_file(c.name);
    Session s;
    ScriptHost host({});
    host.refuse = c.refuse;
    const RunOutcome o = run_recording(s, path, host);
    EXPECT_EQ(o.result, c.result);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind(c.error, 0), 0u) << host.errors[0];
    EXPECT_TRUE(host.passes.empty());
  }
}

TEST(RunRecording, MeasurementsReachTheHostAsAResultsPlot) {
  const std::string path = synth_file("results", 6);
  Session s;
  ScriptHost host({});
  host.setup = [](AnalysisSettings& st) {
    st.analysisType = 'M';
    st.cursorCount = 1;
    st.cursorEndMs[0] = 60.0f;
    st.cursorWidthMs[0] = 40.0f;
  };
  const RunOutcome o = run_recording(s, path, host);
  EXPECT_TRUE(o.processed());
  EXPECT_TRUE(o.hasResults);
  EXPECT_GT(host.resultSeries, 0);
  EXPECT_EQ(host.resultPoints, 6);  // one point per sweep
}

TEST(RunRecording, ResultsAreTheProcessedSweepsWhateverTheList) {
  const std::string path = synth_file("list", 6);
  Session s;
  ScriptHost host({});
  host.setup = [](AnalysisSettings& st) {
    st.analysisType = 'H';
    st.sweepListText = "2,4";
    st.xAxisMode = 'N';
    st.cursorCount = 2;
    st.cursorEndMs[0] = 10.0f;
    st.cursorWidthMs[0] = 10.0f;
    st.cursorEndMs[1] = 40.0f;
    st.cursorWidthMs[1] = 30.0f;
  };
  const RunOutcome o = run_recording(s, path, host);
  ASSERT_TRUE(o.processed());
  EXPECT_EQ(o.file, path);
  ASSERT_EQ(o.sweepRows.size(), 2u);
  EXPECT_EQ(o.sweepRows[0].sweep, 2);
  EXPECT_EQ(o.sweepRows[1].sweep, 4);
  // The plot: one point per processed sweep, at its episode number.
  EXPECT_EQ(host.resultX, (std::vector<float>{2.0f, 4.0f}));
  ASSERT_EQ(host.resultY.size(), 2u);
  for (float w : host.resultY) EXPECT_GT(w, 1.0f) << "a half-width, not an unwritten row";
}

TEST(RunRecording, SeveralFilesRunInTurnAndKeepTheScalingAfterwards) {
  const std::vector<std::string> paths = {synth_file("multi1"), synth_file("multi2")};
  Session s;
  s.settings.autoScaleMode = 'K';
  ScriptHost host({"cancel", "cancel"});
  const std::vector<RunOutcome> all = run_recordings(s, paths, host);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].processed() && all[1].processed());
  EXPECT_EQ(host.passes.size(), 2u);
  EXPECT_EQ(s.settings.autoScaleMode, 'K');
  EXPECT_FALSE(s.severalFiles);
}

// E: the limits are those given ("Manual Scaling", a parameter file, --set);
// a single run_recording, as kymo run makes, reads no scaling pass over them.
TEST(RunRecording, ScalingEKeepsTheLimitsGivenWithoutAScalingPass) {
  Session s;
  s.settings.autoScaleMode = 'E';
  s.settings.yUpperLimit[0] = 1234.0f;
  s.settings.yLowerLimit[0] = -1234.0f;
  ScriptHost host({"cancel"});
  const RunOutcome o = run_recording(s, synth_file("scaleE"), host);
  ASSERT_TRUE(o.processed());
  EXPECT_FALSE(s.run.limitsScanned);
  EXPECT_EQ(s.settings.yUpperLimit[0], 1234.0f);
  EXPECT_EQ(s.settings.yLowerLimit[0], -1234.0f);
}

// Keeps what a pass drew, for reading the traces back.
class RecordingHost : public ScriptHost {
 public:
  RecordingHost() : ScriptHost({}) {}
  bool begin_pass(Session& s, PassKind kind, const std::string& path) override {
    bind_canvas(canvas, s.device);
    return true;
  }
  // The y values of the last trace drawn (the longest run of line segments
  // that ends last), in device units.
  std::vector<int> last_trace() const {
    std::vector<int> ys, current;
    for (const CanvasCall& c : canvas.calls()) {
      if (c.kind == CanvasCall::Kind::MoveTo) {
        if (current.size() > 100) ys = current;
        current.assign(1, c.points[0].y);
      } else if (c.kind == CanvasCall::Kind::LineTo) {
        current.push_back(c.points[0].y);
      }
    }
    if (current.size() > 100) ys = current;
    return ys;
  }
  RecordingCanvas canvas{1000, 700};
};

TEST(RunRecording, DifferencesAndSumsAreScaledAndNeverClippedFlat) {
  // Noise-free events of 10, 20 and 30 pA: the sweeps span 0..30, while
  // sweep 1 minus sweep 3 reaches -20 and their sum 40, beyond every sweep.
  const fs::path p = fs::temp_directory_path() / "kymo_run_recording_arithmetic.abf";
  SynthRecording rec;
  rec.file.sweeps = 3;
  rec.file.samplesPerChannel = 1000;
  rec.file.sampleIntervalUs = 100.0f;
  rec.file.channels = {{0, "Im", "pA", 1.0f / 64}};
  rec.noiseRms = {0.0f};
  rec.events.push_back({.channel = 0, .shape = SynthShape::Alpha, .timeMs = 30, .amplitude = 10,
                        .tauRiseMs = 2.0f, .amplitudeStep = 10.0f});
  ASSERT_TRUE(write_synth(p.string(), rec));
  struct Case {
    char letter;
    float low, high;
  } cases[] = {{'S', -20.0f, 0.0f}, {'A', 0.0f, 40.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    Session s;
    RecordingHost host;
    host.setup = [&](AnalysisSettings& st) {
      st.traceArithmetic = c.letter;
      st.sweepListText = "1,3";
      st.clipping = 'Y';
      st.autoScaleMode = 'A';
    };
    ASSERT_TRUE(run_recording(s, p.string(), host).processed());
    const std::vector<int> ys = host.last_trace();
    ASSERT_FALSE(ys.empty());
    const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
    // Back to data units with the transform of the picture's band.
    const auto& t = s.display.bandTransform[0];
    const float a = (static_cast<float>(*lo) - t.yOffset) / t.yScale;
    const float b = (static_cast<float>(*hi) - t.yOffset) / t.yScale;
    EXPECT_NEAR(std::min(a, b), c.low, 0.5f);
    EXPECT_NEAR(std::max(a, b), c.high, 0.5f);
    // The limits that were found hold the trace.
    EXPECT_LE(s.settings.yLowerLimit[0], c.low + 0.1f);
    EXPECT_GE(s.settings.yUpperLimit[0], c.high - 0.1f);
  }
}

TEST(RunRecording, TakeBackCopiesWhatARunChangesAndNothingElse) {
  AnalysisSettings run, desk;
  run.analysisType = 'D';
  run.autoScaleMode = 'K';
  run.yUpperLimit[1] = 12.0f;
  run.sweepListText = "1,3";
  run.cursorCount = 2;
  run.cursorEndMs[1] = 25.0f;
  run.offsetStartMs = 20.0f;
  run.offsetLengthMs = 10.0f;
  run.filterHz = 500.0f;       // the run never changes it
  run.commentText = "run's";   // nor this
  take_back_run_settings(run, desk);
  EXPECT_EQ(desk.analysisType, 'D');
  EXPECT_EQ(desk.autoScaleMode, 'K');
  EXPECT_EQ(desk.yUpperLimit[1], 12.0f);
  EXPECT_EQ(desk.sweepListText, "1,3");
  EXPECT_EQ(desk.cursorCount, 2);
  EXPECT_EQ(desk.cursorEndMs[1], 25.0f);
  EXPECT_EQ(desk.offsetStartMs, 20.0f);
  EXPECT_EQ(desk.offsetLengthMs, 10.0f);
  EXPECT_EQ(desk.filterHz, 0.0f);
  EXPECT_EQ(desk.commentText, "");
}

// Sweeps of their own lengths (an event-driven ABF 2.x recording): each
// sweep is processed over its own samples, with the filter, the offset period
// and an average with SD, and nothing is reported wrong.
TEST(RunRecording, SweepsOfDifferentLengthsRunEachOverItsOwnSamples) {
  const fs::path p = fs::temp_directory_path() / "kymo_run_recording_variable.abf";
  SynthRecording r;
  r.file.headerStyle = AbfHeaderStyle::Abf2;
  r.file.sweeps = 3;
  r.file.sweepSamples = {300, 1000, 600};
  r.file.samplesPerChannel = 1000;
  r.file.sampleIntervalUs = 100.0f;
  r.file.channels = {{0, "Im", "pA", 1.0f / 16}};
  r.noiseRms = {1.0f};
  ASSERT_TRUE(write_synth(p.string(), r));
  Session s;
  ScriptHost host({});
  host.setup = [](AnalysisSettings& st) {
    st.averageMode = 'Y';
    st.errorEnvelope = 'S';
    st.filterHz = 500.0f;
    st.offsetStartMs = 0.0f;
    st.offsetLengthMs = 5.0f;
  };
  const RunOutcome o = run_on_thread(s, p.string(), host);
  EXPECT_TRUE(o.processed());
  EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  EXPECT_EQ(s.run.processedSweeps, (std::vector<int>{1, 2, 3}));
}

// A file that ends inside its last sweep: the whole sweeps run, the cut one is
// left out with the reason, never read as zeros.
TEST(RunRecording, SweepTheFileEndsInsideIsLeftOutAndNamed) {
  const std::string whole = synth_file("cut", 3);
  std::string bytes;
  {
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // 1000 samples per sweep of 2 bytes after a 6144-byte header: keep 400 of sweep 3.
  bytes.resize(6144 + 2 * 2000 + 2 * 400);
  const fs::path cut = fs::temp_directory_path() / "kymo_run_recording_cut_short.abf";
  {
    std::ofstream out(cut, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  Session s;
  ScriptHost host({});
  host.setup = [](AnalysisSettings& st) { st.averageMode = 'Y'; };
  const RunOutcome o = run_on_thread(s, cut.string(), host);
  EXPECT_TRUE(o.processed());
  EXPECT_EQ(s.run.processedSweeps, (std::vector<int>{1, 2}));
  bool named = false;
  for (const std::string& e : host.errors)
    named = named || e.find("Sweep 3 left out: the file ends inside sweep 3: 600 samples are missing") !=
                         std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(host.errors);
}

// Picking sweeps for an average: each kept sweep's trace and its number in
// the sweep legend are in one colour, whatever was dropped between (the
// running mean drawn after each kept sweep once gave every number its
// colour, and the candidate's drawings moved the trace colour on).
TEST(RunRecording, PickedSweepsAndTheirLegendShareAColour) {
  for (const std::vector<std::string>& answers :
       {std::vector<std::string>{"k", "k", "k", "k", "k"}, std::vector<std::string>{"k", "d", "k", "d", "k"}}) {
    // A canvas on screen, as the desktop's: the legend is drawn as sweeps come.
    struct LiveCanvas : RecordingCanvas {
      LiveCanvas() : RecordingCanvas(1000, 700) {}
      bool live() const override { return true; }
    };
    class PickHost : public ScriptHost {
     public:
      explicit PickHost(std::vector<std::string> a) : ScriptHost(std::move(a)) {}
      bool begin_pass(Session& s, PassKind, const std::string&) override {
        bind_canvas(canvas, s.device);
        return true;
      }
      LiveCanvas canvas;
    } host(answers);
    Session s;
    s.settings.averageMode = 'P';
    s.settings.colorPlots = 'Y';
    s.settings.showIndividualSweeps = 'Y';
    run_recording(s, synth_file("pick"), host);
    // The kept traces: the first long trace drawn in copy mode after each
    // candidate's XOR drawings.
    std::vector<ColorRef> kept;
    std::map<std::string, ColorRef> legend;
    ColorRef pen = 0, text = 0;
    bool xorMode = false, afterXor = false;
    std::size_t run = 0;
    for (const CanvasCall& c : host.canvas.calls()) {
      if (c.kind == CanvasCall::Kind::RasterOp) {
        if (xorMode && c.op == RasterOp::Copy) afterXor = true;
        xorMode = c.op == RasterOp::Xor;
      }
      if (c.kind == CanvasCall::Kind::SelectPen) pen = c.pen.color;
      if (c.kind == CanvasCall::Kind::TextColor) text = c.color;
      // The legend's numbers, left-aligned in their column: the last word.
      if (c.kind == CanvasCall::Kind::Text && !xorMode && c.align.h == TextAlignH::Left) legend[c.text] = text;
      if (c.kind == CanvasCall::Kind::MoveTo) run = 0;
      if (c.kind == CanvasCall::Kind::LineTo && ++run == 100 && !xorMode && afterXor) {
        kept.push_back(pen);
        afterXor = false;
      }
    }
    std::vector<std::string> keptNumbers;
    for (std::size_t i = 0; i < answers.size(); ++i)
      if (answers[i] == "k") keptNumbers.push_back(std::to_string(i + 1));
    ASSERT_EQ(kept.size(), keptNumbers.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
      ASSERT_EQ(legend.count(keptNumbers[k]), 1u) << keptNumbers[k];
      EXPECT_EQ(legend[keptNumbers[k]], kept[k]) << "sweep " << keptNumbers[k];
    }
    // Kept sweeps take the colours in turn.
    if (kept.size() > 1) EXPECT_NE(kept[0], kept[1]);
  }
}

}  // namespace
