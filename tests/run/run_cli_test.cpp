// kymo run end to end: recordings made by kymo synth with known events are
// analysed and the printed texts, results files and saved parameters checked
// against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
  int rc = -1;
  std::string out;
  std::string err;
};

class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           (std::string("kymo_run_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  Result kymo(const std::string& args) const {
    const std::string out = path("stdout.txt"), err = path("stderr.txt");
    const std::string cmd = std::string("cd '") + dir_.string() + "' && '" KYMO_BIN "' " + args +
                            " >'" + out + "' 2>'" + err + "'";
    Result r;
    const int status = std::system(cmd.c_str());
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  void synth(const std::string& name, const std::string& options) const {
    const Result r = kymo("synth " + name + " " + options);
    ASSERT_EQ(r.rc, 0) << r.err;
  }

  // The value after `key` in `text` (first occurrence), e.g. "50%wd=".
  static double value_after(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    if (at == std::string::npos) return NAN;
    return std::strtod(text.c_str() + at + key.size(), nullptr);
  }

  // The data rows of a results file as numbers (empty cells NaN).
  std::vector<std::vector<double>> results_rows(const std::string& name) const {
    std::istringstream in(slurp(path(name)));
    std::string line;
    std::vector<std::vector<double>> rows;
    bool header = true;
    while (std::getline(in, line)) {
      if (header) {  // caption line, then the header of titles
        if (line.find('\t') != std::string::npos && !std::isdigit(static_cast<unsigned char>(line[0])))
          header = false;
        continue;
      }
      std::vector<double> row;
      std::stringstream cells(line);
      std::string cell;
      while (std::getline(cells, cell, '\t')) row.push_back(cell.empty() ? NAN : std::stod(cell));
      rows.push_back(row);
    }
    return rows;
  }

  std::string saved_sweeps(const std::string& kyt) const {
    std::istringstream in(slurp(path(kyt)));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("Sweeps=", 0) == 0) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line.substr(7);
      }
    return "<none>";
  }

  fs::path dir_;
};

// x where f crosses `level` between a and b (f monotonic there).
double solve(const std::function<double(double)>& f, double level, double a, double b) {
  for (int i = 0; i < 200; ++i) {
    const double m = (a + b) / 2;
    if ((f(a) - level) * (f(m) - level) <= 0) b = m;
    else a = m;
  }
  return (a + b) / 2;
}

TEST_F(RunCommand, HalfWidthSecondWidthRiseAndAmplitudeOfAnAlphaEvent) {
  // alpha event: peak 100 (or -100) at 2 ms after the onset at 20 ms.
  const double tau = 2.0;
  auto a = [tau](double t) { return t / tau * std::exp(1 - t / tau); };
  const double half = solve(a, 0.5, tau, 20 * tau) - solve(a, 0.5, 0, tau);
  const double tenth = solve(a, 0.1, tau, 20 * tau) - solve(a, 0.1, 0, tau);
  const double rise = solve(a, 0.9, 0, tau) - solve(a, 0.1, 0, tau);
  for (const char* amp : {"100", "-100"}) {
    SCOPED_TRACE(amp);
    synth("ev.abf", std::string("--sweeps 2 --samples 2000 --interval 20 --event 0:alpha:20:") +
                        amp + ":2");
    const Result r = kymo("run ev.abf --quiet --set analysisType=H --cursors 5:4,30:30");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NEAR(value_after(r.out, "Peak="), std::atof(amp), 0.5) << r.out;
    EXPECT_NEAR(value_after(r.out, "50%wd="), half, 0.03) << r.out;
    EXPECT_NEAR(value_after(r.out, "10%wd="), tenth, 0.05) << r.out;
    EXPECT_NEAR(value_after(r.out, "10-90 Rise="), rise, 0.03) << r.out;
  }
}

TEST_F(RunCommand, ChargeOfAConstant100pA) {
  // 100 pA from 10 to 90 ms, 0.1 ms samples; the event window 35..45 ms holds
  // 101 segments of the trapezoid: 100 pA x 10.1 ms = 1.01 pC.
  synth("c.abf", "--sweeps 1 --samples 1000 --interval 100 --step 0:10:80:100");
  const Result r = kymo("run c.abf --quiet --set analysisType=I --cursors 5:4,40:10");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Charge = 1.01 pC"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", Integrate from 35 to 45 ms"), std::string::npos) << r.out;
}

TEST_F(RunCommand, CursorWindowMeanMinimumAndMaximum) {
  // A ramp 0 -> 100 from 10 to 30 ms: the window 10..20 ms has mean 25,
  // minimum 0 and maximum 50.
  synth("m.abf", "--sweeps 2 --samples 1000 --interval 100 --ramp 0:10:20:0:100");
  const Result r =
      kymo("run m.abf --quiet --set analysisType=M --set xAxisMode=N --cursors 20:10,-20:10,20:-10 "
           "--results r.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u) << slurp(path("r.tsv"));
  for (const auto& row : rows) {
    ASSERT_GE(row.size(), 4u);
    EXPECT_NEAR(row[1], 25.0, 0.6);
    EXPECT_NEAR(row[2], 0.0, 0.1);
    EXPECT_NEAR(row[3], 50.0, 0.6);
  }
}

TEST_F(RunCommand, SpikeDetectionWithDeadTimeAndSpikeNumber) {
  // Two spikes 3 ms apart on physical channel 1; responses on channel 2.
  synth("s.abf",
        "--sweeps 2 --samples 2000 --interval 50 --sequence 1,2 --unit 0=mV --baseline 0=-65 "
        "--spike 0:1:20:100:1:2:-80 --spike 0:1:23:100:1:2:-80");
  const std::string base = "run s.abf --quiet --set staChannel=1 --set postSynChannel=2 "
                           "--set triggerLevel=0 --set inwardEvents=Y --set peakSearchMs=6 --set xAxisMode=N "
                           "--results r.tsv --cursors 1:1,2:1,3:1 ";
  Result r = kymo(base + "--set deadTimeMs=5 --set triggerSpikeNumber=1");
  ASSERT_EQ(r.rc, 0) << r.err;
  auto rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(row[1], 0.0) << "first spike is within the dead time";

  r = kymo(base + "--set deadTimeMs=5 --set triggerSpikeNumber=2");
  ASSERT_EQ(r.rc, 0) << r.err;
  rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_LT(row[1], -40.0) << "the last spike is always accepted";

  r = kymo(base + "--set deadTimeMs=2 --set triggerSpikeNumber=1");
  rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u) << "time, amplitude, latency, rise time";
    EXPECT_LT(row[1], -40.0);
    // The response starts 2 ms after the spike's peak, which lies a little
    // after the crossing of 0 mV.
    EXPECT_GT(row[2], 2.0);
    EXPECT_LT(row[2], 3.5);
  }
}

TEST_F(RunCommand, AverageSdAndSemOfTwoSweeps) {
  // Sweep k holds the constant k: sweeps 1 and 3 average 2, SD sqrt 2, s.e.m. 1.
  for (const char* env : {"S", "M"}) {
    SCOPED_TRACE(env);
    synth("a.abf", "--sweeps 3 --samples 500 --interval 100 --step 0:0:50:1:1");
    Result r = kymo(std::string("run a.abf --quiet --set Sweeps=1,3 --set averageMode=Y "
                                "--set errorEnvelope=") + env + " --answers append");
    ASSERT_EQ(r.rc, 0) << r.err;
    r = kymo("run a.abf --quiet --set Sweeps=4,5 --set analysisType=M --set xAxisMode=N "
             "--cursors 40:20 --results r.tsv");
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto rows = results_rows("r.tsv");
    ASSERT_EQ(rows.size(), 2u) << slurp(path("r.tsv"));
    EXPECT_NEAR(rows[0][1], 2.0, 0.07);
    EXPECT_NEAR(rows[1][1], env[0] == 'S' ? std::sqrt(2.0) : 1.0, 0.07);
  }
}

TEST_F(RunCommand, PickingEditsTheSweepsText) {
  synth("p.abf", "--sweeps 20 --samples 200 --noise 0=1");
  const Result r = kymo("run p.abf --quiet --set averageMode=P --answers K,K,K,K,D,D,D,R "
                        "--save-params out.kyt");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(saved_sweeps("out.kyt"), "1..4,8..20");
}

TEST_F(RunCommand, AutoRmsStopsAfterTenThousandSamples) {
  synth("j.abf", "--sweeps 20 --samples 2000 --noise 0=1");
  const Result r = kymo("run j.abf --quiet --set analysisType=J --set csdSpacing=5 "
                        "--save-params out.kyt");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(saved_sweeps("out.kyt"), "1,2,3,4,5") << r.out;
}

TEST_F(RunCommand, SubtractNamesBothTraces) {
  synth("t.abf", "--sweeps 6 --samples 200");
  const Result r = kymo("run t.abf --quiet --set Sweeps=3,5 --set traceArithmetic=S");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("File = t.abf, Subtract trace 5 from trace 3"), std::string::npos) << r.out;
}

TEST_F(RunCommand, PicturesResultsAndSeveralFiles) {
  synth("a.abf", "--demo");
  synth("b.abf", "--demo --seed 2");
  const Result r = kymo("run a.abf b.abf --quiet --jobs 2 --set analysisType=H --cursors 5:4,30:30 "
                        "--picture p.svg --results r.tsv --results-picture g.svg --hpgl p.plt "
                        "--cgm p.cgm");
  ASSERT_EQ(r.rc, 0) << r.err;
  for (const char* f : {"p-a.svg", "p-b.svg", "r-a.tsv", "r-b.tsv", "g-a.svg", "g-b.svg",
                        "p-a.plt", "p-b.cgm"})
    EXPECT_GT(fs::file_size(path(f)), 100u) << f;
  // The metafile holds the sweeps, not only its opening and closing elements.
  EXPECT_GT(fs::file_size(path("p-b.cgm")), 10000u);
  EXPECT_LT(r.out.find("File = a.abf"), r.out.find("File = b.abf")) << "reports in file order";
}

TEST_F(RunCommand, ChannelsSampledInAnyOrderAreAllDrawn) {
  // Sampled in the order 3,0: "Display Channels" becomes "3,0", and both
  // channels get a band with its trace.
  synth("r.abf", "--sequence 3,0 --sweeps 2");
  const Result r = kymo("run r.abf --quiet --picture p.svg");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err.find("not a list of channel numbers"), std::string::npos) << r.err;
  const std::string svg = slurp(path("p.svg"));
  std::size_t traces = 0;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1))
    ++traces;
  EXPECT_GE(traces, 4u) << "two sweeps in each of two channels";
}

TEST_F(RunCommand, NoiseTotalsAddUpOverTheFilesOfARun) {
  synth("n1.abf", "--sweeps 2 --samples 1000 --noise 0=3");
  synth("n2.abf", "--sweeps 2 --samples 1000 --noise 0=3 --seed 5");
  // --jobs is ignored here: the second report depends on the first file.
  const Result r = kymo("run n1.abf n2.abf --quiet --jobs 2 --set analysisType=G");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto first = r.out.find("samples");
  ASSERT_NE(first, std::string::npos) << r.out;
  const auto second = r.out.find("samples", first + 1);
  ASSERT_NE(second, std::string::npos) << r.out;
  auto count_before = [&](std::size_t at) {
    std::size_t b = r.out.rfind(',', at);
    return std::atol(r.out.c_str() + b + 1);
  };
  EXPECT_EQ(count_before(second), 2 * count_before(first)) << r.out;
}

TEST_F(RunCommand, PrintAndCopyWriteTheFileOnceMore) {
  synth("w.abf", "--demo");
  Result r = kymo("run w.abf --quiet --answers print --picture p.svg");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_GT(fs::file_size(path("p-print.svg")), 100u);
  r = kymo("run w.abf --quiet --answers copy --picture p.svg");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_GT(fs::file_size(path("p-copy.svg")), 100u);
  // Without answers the question is cancelled: nothing more is written.
  r = kymo("run w.abf --quiet --picture q.svg");
  EXPECT_FALSE(fs::exists(path("q-print.svg")));
}

TEST_F(RunCommand, RealRecordingsRunWithoutError) {
  const fs::path shared(KYMO_SHARED_ABF_DIR);
  if (!fs::is_directory(shared)) GTEST_SKIP() << "no shared recordings";
  for (const auto& e : fs::directory_iterator(shared)) {
    if (e.path().extension() != ".abf") continue;
    SCOPED_TRACE(e.path().string());
    const Result r = kymo("run '" + e.path().string() + "' --quiet --set autoScaleMode=T");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("File = "), std::string::npos);
  }
}

TEST_F(RunCommand, BadInputGetsClearTextsNeverACrash) {
  synth("b.abf", "--sweeps 3 --samples 1000 --interval 100 --noise 0=5 --event 0:alpha:20:50:2");
  struct Case {
    const char* args;
    int rc;
    const char* text;  // expected on stdout or stderr
  };
  const Case cases[] = {
      {"--set Sweeps=1..50", 0, "names no sweep"},
      {"--set analysisType=H --set \"Display Channels (top to bottom)=7\" --cursors 5:4,30:30", 0,
       "7"},
      {"--set analysisType=M --cursors 500:10,-900:50", 0, "File = b.abf"},
      {"--set analysisType=H --cursors 0:0,-5:-5", 0, "File = b.abf"},
      {"--set staChannel=9 --set postSynChannel=8", 0, "channel"},
      {"--set Sweeps=2 --set averageMode=Y --set errorEnvelope=S", 0, "fewer than two"},
      {"--set Sweeps=1,2 --set traceArithmetic=S --answers append", 0, "Subtract"},
      {"--set nosuchthing=1", 2, "unknown parameter"},
      {"--cursors 5", 2, "END:WIDTH"},
      {"--answers maybe", 2, "not an answer"},
      {"--jobs 0", 2, "--jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = kymo(std::string("run b.abf --quiet ") + c.args);
    EXPECT_EQ(r.rc, c.rc) << r.err;
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
  // Noise around the trigger level: thousands of crossings in every sweep.
  synth("x.abf", "--sweeps 2 --samples 20000 --interval 20 --sequence 1,2 --noise 0=5 --noise 1=5");
  for (const char* spike : {"1", "2", "5000"}) {
    SCOPED_TRACE(spike);
    const Result r = kymo(std::string("run x.abf --quiet --set staChannel=1 --set postSynChannel=2 "
                                      "--set triggerLevel=0 --set deadTimeMs=0 --cursors 1:1 "
                                      "--set xAxisMode=N --results r.tsv --set triggerSpikeNumber=") +
                          spike);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(results_rows("r.tsv").size(), 2u);
  }

  const Result missing = kymo("run nothere.abf --quiet");
  EXPECT_EQ(missing.rc, 1);
  EXPECT_NE(missing.err.find("Error in KyMtr"), std::string::npos) << missing.err;
  EXPECT_EQ(kymo("run").rc, 2);
}

}  // namespace
