// kymo run end to end: recordings made by kymo synth with known events are
// analysed and the printed texts, results files and saved parameters checked
// against values worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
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
    // Cases that write the same name again replace the file they made before.
    const Result r = kymo("synth " + name + " --force " + options);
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

// Responses that grow past the range of the first ten sweeps: an inward
// alpha event of -100 pA at 20 ms, 10 pA larger on each of 20 sweeps.
constexpr const char* kGrowingResponses =
    "--sweeps 20 --samples 2000 --noise 0=2 --event 0:alpha:20:-100:3:0:-10";

// The first value column (after file, sweep and start time) of a --table text.
std::vector<double> results_rows_of_table(const std::string& table) {
  std::istringstream in(table);
  std::string line;
  std::vector<double> values;
  std::getline(in, line);  // titles: the first value follows "start (s)"
  int column = 0;
  {
    std::stringstream titles(line);
    std::string title;
    for (int c = 0; std::getline(titles, title, '\t'); ++c)
      if (title == "start (s)") column = c + 1;
  }
  while (std::getline(in, line)) {
    std::stringstream cells(line);
    std::string cell;
    for (int c = 0; c <= column && std::getline(cells, cell, '\t'); ++c) {}
    values.push_back(cell.empty() ? NAN : std::stod(cell));
  }
  return values;
}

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

// The cells of a table file: header first; cells split at `sep`.
std::vector<std::vector<std::string>> table_cells(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::size_t start = 0;
    while (true) {
      const auto at = line.find(sep, start);
      row.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

// The value of `column` in data row `row` of a table (header row 0).
std::string cell_of(const std::vector<std::vector<std::string>>& t, std::size_t row,
                    const std::string& column) {
  for (std::size_t c = 0; c < t[0].size(); ++c)
    if (t[0][c] == column) return c < t[row].size() ? t[row][c] : "<short row>";
  return "<no column " + column + ">";
}

TEST_F(RunCommand, TableHoldsEveryMeasurementOfEachProcessedSweep) {
  // Alpha events of peak 100 + 10 per sweep, sweeps 3 s apart; sweeps 2 and 4.
  const double tau = 2.0;
  auto a = [tau](double t) { return t / tau * std::exp(1 - t / tau); };
  const double half = solve(a, 0.5, tau, 20 * tau) - solve(a, 0.5, 0, tau);
  const double rise = solve(a, 0.9, 0, tau) - solve(a, 0.1, 0, tau);
  synth("ev.abf", "--sweeps 5 --samples 2000 --interval 20 --sweep-interval 3 "
                  "--event 0:alpha:20:100:2:5:10");
  const Result r = kymo("run ev.abf --quiet --set analysisType=H --set Sweeps=2,4 "
                        "--cursors 5:4,30:30 --table t.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto t = table_cells(slurp(path("t.tsv")), '\t');
  ASSERT_EQ(t.size(), 3u) << slurp(path("t.tsv"));
  const std::vector<std::string> first = {"file", "folder", "recording", "sweep", "start (s)", "baseline (pA)",
                                          "peak (pA)", "half-width 50 % (ms)",
                                          "width 10 % (ms)", "rise 10\u201390 % (ms)"};
  ASSERT_GE(t[0].size(), first.size());
  EXPECT_EQ(std::vector<std::string>(t[0].begin(), t[0].begin() + first.size()), first);
  for (std::size_t row = 1; row <= 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(cell_of(t, row, "file"), "ev.abf");
    EXPECT_EQ(cell_of(t, row, "sweep"), row == 1 ? "2" : "4");
    EXPECT_EQ(cell_of(t, row, "start (s)"), row == 1 ? "3" : "9");
    EXPECT_NEAR(std::stod(cell_of(t, row, "peak (pA)")), row == 1 ? 110 : 130, 0.5);
    EXPECT_NEAR(std::stod(cell_of(t, row, "half-width 50 % (ms)")), half, 0.03);
    EXPECT_NEAR(std::stod(cell_of(t, row, "rise 10\u201390 % (ms)")), rise, 0.03);
    for (std::size_t c = 0; c < t[0].size(); ++c) EXPECT_FALSE(t[row][c].empty()) << t[0][c];
  }
}

TEST_F(RunCommand, ValuesNotFoundAreNaInTheTextAndEmptyInTheTable) {
  // The event window 20..24 ms ends before the event falls back to half (25.4 ms).
  synth("ev.abf", "--sweeps 2 --samples 2000 --interval 20 --event 0:alpha:20:100:2");
  const Result r = kymo("run ev.abf --quiet --set analysisType=H --set xAxisMode=N "
                        "--cursors 5:4,22:4 --table t.csv --results r.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("50%wd=n/a, 10%wd=n/a, 10-90 Rise="), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("-1ms"), std::string::npos) << r.out;
  const auto t = table_cells(slurp(path("t.csv")), ',');
  ASSERT_EQ(t.size(), 3u) << slurp(path("t.csv"));
  for (std::size_t row = 1; row <= 2; ++row) {
    EXPECT_EQ(cell_of(t, row, "half-width 50 % (ms)"), "");
    EXPECT_EQ(cell_of(t, row, "half-width 50 % end (ms)"), "");
    EXPECT_NE(cell_of(t, row, "half-width 50 % start (ms)"), "");
    EXPECT_NE(cell_of(t, row, "rise 10\u201390 % (ms)"), "");
  }
  // No width, no point: the results file has no -1 for it.
  for (const auto& row : results_rows("r.tsv")) {
    ASSERT_GE(row.size(), 2u);
    EXPECT_TRUE(std::isnan(row[1])) << slurp(path("r.tsv"));
  }
}

TEST_F(RunCommand, SeveralFilesGiveOneTable) {
  synth("a.abf", "--sweeps 2 --samples 1000 --interval 100 --step 0:10:80:100");
  synth("b.abf", "--sweeps 3 --samples 1000 --interval 100 --step 0:10:80:50");
  const Result r = kymo("run a.abf b.abf --quiet --jobs 2 --set analysisType=I "
                        "--cursors 5:4,40:10 --table t.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_FALSE(fs::exists(path("t-a.tsv")));
  const auto t = table_cells(slurp(path("t.tsv")), '\t');
  ASSERT_EQ(t.size(), 6u) << slurp(path("t.tsv"));
  const char* files[] = {"a.abf", "a.abf", "b.abf", "b.abf", "b.abf"};
  // The trapezoid over the samples of 35..45 ms, closed at 45 ms: 10 ms.
  const double charges[] = {1.0, 1.0, 0.5, 0.5, 0.5};
  for (std::size_t row = 1; row < t.size(); ++row) {
    EXPECT_EQ(cell_of(t, row, "file"), files[row - 1]);
    EXPECT_NEAR(std::stod(cell_of(t, row, "charge (pC)")), charges[row - 1], 1e-5);
  }
}

TEST_F(RunCommand, TheIntegralsUnitFollowsTheChannel) {
  // 100 units for 10 ms of trapezoids: 1 pC from pA, 1000 pC from nA,
  // 1000 mV\u00B7ms from a voltage.
  struct Case {
    const char* unit;
    const char* text;
    const char* column;
    const char* value;
  } cases[] = {
      {"pA", "Charge = 1 pC", "charge (pC)", "1"},
      {"nA", "Charge = 1000 pC", "charge (pC)", "1000"},
      {"mV", "Integral = 1000 mV\u00B7ms", "integral (mV\u00B7ms)", "1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    synth("c.abf", std::string("--force --sweeps 1 --samples 1000 --interval 100 "
                               "--step 0:10:80:100 --unit 0=") + c.unit);
    const Result r = kymo("run c.abf --quiet --set analysisType=I --cursors 5:4,40:10 "
                          "--table t.tsv");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    const auto t = table_cells(slurp(path("t.tsv")), '\t');
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(std::stod(cell_of(t, 1, c.column)), std::stod(c.value), 1e-3 * std::stod(c.value))
        << slurp(path("t.tsv"));
  }
}

TEST_F(RunCommand, EveryAnalysisTypeFillsTheTable) {
  synth("d.abf", "--demo");
  struct Case {
    const char* args;
    std::vector<const char*> columns;
  } cases[] = {
      {"--set analysisType=M --cursors 20:10,-30:5,30:-5",
       {"mean Vpre 10\u201320 ms (mV)", "minimum Ipost 25\u201330 ms (pA)",
        "maximum Ipost 25\u201330 ms (pA)"}},
      {"--set analysisType=H --set \"Display Channels (top to bottom)=1\" --cursors 10:10,26:12",
       {"baseline (pA)", "peak (pA)", "half-width 50 % (ms)", "rise 10 % at (ms)"}},
      {"--set analysisType=I --set \"Display Channels (top to bottom)=1\" --cursors 10:10,35:30",
       {"mean Ipost 20\u201350 ms (pA)", "charge (pC)"}},  // the window integrated
      {"--set analysisType=G", {"mean (mV)", "RMS noise (mV)"}},
      {"--set analysisType=J", {"skew", "kurtosis", "kept (1 yes, 0 no)", "RMS noise (mV)"}},
      {"--set staChannel=15 --set postSynChannel=1 --set triggerLevel=0 --set inwardEvents=Y "
       "--set peakSearchMs=6",
       {"crossings", "spike at (ms)", "response peak (pA)", "latency (ms)",
        "rise 10\u201390 % (ms)"}},
      {"--set Average=Y", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = kymo(std::string("run d.abf --quiet --set Sweeps=1..3 --table t.tsv ") + c.args);
    ASSERT_EQ(r.rc, 0) << r.err;
    const auto t = table_cells(slurp(path("t.tsv")), '\t');
    ASSERT_EQ(t.size(), 4u) << slurp(path("t.tsv"));
    if (c.columns.empty()) {
      EXPECT_EQ(t[0].size(), 5u) << "nothing measured: file, folder, recording, sweep, start";
    }
    for (const char* column : c.columns) {
      for (std::size_t row = 1; row < t.size(); ++row) {
        const std::string v = cell_of(t, row, column);
        EXPECT_FALSE(v.empty() || v[0] == '<') << column << ": " << v;
        EXPECT_NE(v, "-1") << column;
      }
    }
  }
}

TEST_F(RunCommand, ResultsRowsAreTheProcessedSweepsAtTheirOwnX) {
  synth("ev.abf", "--sweeps 5 --samples 2000 --interval 20 --event 0:alpha:20:100:2:5:10");
  Result r = kymo("run ev.abf --quiet --set analysisType=H --set Sweeps=2,4 --set xAxisMode=N "
                  "--cursors 5:4,30:30 --results r.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  auto rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u) << slurp(path("r.tsv"));
  EXPECT_EQ(rows[0][0], 2.0);
  EXPECT_EQ(rows[1][0], 4.0);
  EXPECT_GT(rows[0][1], 1.0);
  EXPECT_GT(rows[1][1], 1.0);

  // Spike-triggered results of sweeps 3 and 5, 6 s apart: at 0.2 and 0.4 min.
  synth("s.abf",
        "--sweeps 5 --samples 2000 --interval 50 --sequence 1,2 --unit 0=mV --baseline 0=-65 "
        "--sweep-interval 6 --spike 0:1:20:100:1:2:-80");
  r = kymo("run s.abf --quiet --set staChannel=1 --set postSynChannel=2 --set triggerLevel=0 "
           "--set inwardEvents=Y --set peakSearchMs=6 --set Sweeps=3,5 --cursors 1:1,2:1,3:1 "
           "--results r.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u) << slurp(path("r.tsv"));
  EXPECT_NEAR(rows[0][0], 0.2, 1e-3);
  EXPECT_NEAR(rows[1][0], 0.4, 1e-3);
  for (const auto& row : rows) EXPECT_LT(row[1], -40.0) << slurp(path("r.tsv"));
}

TEST_F(RunCommand, RunAndExportCutTheSameFramesFromTheSameSettings) {
  // 3 sweeps of 1000 samples, and a gap-free recording of 9,000 samples.
  synth("e.abf", "--sweeps 3 --samples 1000 --interval 100 --noise 0=1");
  synth("g.abf", "--abf2 --gap-free --sweeps 9 --samples 1000 --interval 100 --noise 0=1");
  struct Case {
    const char* file;
    const char* sets;
    std::size_t frames;
  } cases[] = {
      {"e.abf", "", 3},
      {"e.abf", "--set overrideFrameLength=Y --set scopePointsPerSweep=500", 6},
      {"e.abf", "--set overrideFrameLength=Y --set scopePointsPerSweep=1500", 3},  // at most a sweep
      {"g.abf", "--set scopePointsPerSweep=1000", 9},
      {"g.abf", "--set scopePointsPerSweep=4000", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.sets);
    const Result run = kymo(std::string("run ") + c.file + " --quiet --set analysisType=G " + c.sets +
                            " --table t.tsv");
    ASSERT_EQ(run.rc, 0) << run.err;
    const auto t = table_cells(slurp(path("t.tsv")), '\t');
    EXPECT_EQ(t.size(), c.frames + 1) << slurp(path("t.tsv"));
    const Result exported = kymo(std::string("export ") + c.file + " " + c.sets + " -o x.tsv");
    ASSERT_EQ(exported.rc, 0) << exported.err;
    const auto x = table_cells(slurp(path("x.tsv")), '\t');
    ASSERT_GE(x.size(), 2u);
    EXPECT_EQ(x.back()[0], std::to_string(c.frames));
  }
}

TEST_F(RunCommand, PicturesShowTheWindowsThatWereMeasured) {
  synth("w.abf", "--sweeps 2 --samples 1000 --interval 100 --event 0:alpha:20:100:2");
  struct Case {
    const char* args;
    std::vector<const char*> labels;
  } cases[] = {
      {"--set analysisType=H --cursors 10:8,30:15", {">1 baseline<", ">2 event<"}},
      {"--set analysisType=I --cursors 10:8,30:15,45:20", {">1 baseline<", ">3 integrated<", ">2<"}},
      {"--set analysisType=M --cursors 20:10,30:-5,-40:5", {">1<", ">2 max<", ">3 min<"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = kymo(std::string("run w.abf --quiet --picture p.svg ") + c.args);
    ASSERT_EQ(r.rc, 0) << r.err;
    const std::string svg = slurp(path("p.svg"));
    for (const char* label : c.labels) EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

TEST_F(RunCommand, ChargeOfAConstant100pA) {
  // 100 pA from 10 to 90 ms, 0.1 ms samples; the event window 35..45 ms holds
  // samples 350 .. 449 and its trapezoid closes at 45 ms: 100 pA x 10 ms = 1 pC
  // (the 101st segment, one sample past the window, is not taken).
  synth("c.abf", "--sweeps 1 --samples 1000 --interval 100 --step 0:10:80:100");
  const Result r = kymo("run c.abf --quiet --set analysisType=I --cursors 5:4,40:10");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("Charge = 1 pC"), std::string::npos) << r.out;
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
  // A sweep without an accepted spike has no response: no point, not a 0.
  for (const auto& row : rows) EXPECT_TRUE(std::isnan(row[1])) << "first spike is within the dead time";

  r = kymo(base + "--set deadTimeMs=5 --set triggerSpikeNumber=2");
  ASSERT_EQ(r.rc, 0) << r.err;
  rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_LT(row[1], -40.0) << "the last spike is always accepted";

  r = kymo(base + "--set deadTimeMs=2 --set triggerSpikeNumber=1");
  rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    // One band each: time and amplitude, time and latency, time and rise time.
    ASSERT_EQ(row.size(), 6u) << "time, amplitude, time, latency, time, rise time";
    EXPECT_LT(row[1], -40.0);
    // The response starts 2 ms after the spike's peak, which lies a little
    // after the crossing of 0 mV.
    EXPECT_GT(row[3], 2.0);
    EXPECT_LT(row[3], 3.5);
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

// Appends of three runs at once to one recording: each lands (the recording's
// lock makes them follow one another), or one is refused, says so and exits 1.
TEST_F(RunCommand, ThreeSimultaneousAppendsAllLandOrSaySo) {
  for (const char* version : {"", "--abf2 "}) {
    SCOPED_TRACE(version);
    const std::string name = std::string(*version ? "c2" : "c1") + ".abf";
    synth(name, std::string(version) + "--sweeps 3 --samples 2000 --noise 0=1");
    std::vector<std::thread> runs;
    std::array<int, 3> rc{};
    for (int i = 0; i < 3; ++i) {
      runs.emplace_back([&, i] {
        const std::string err = path("err" + std::to_string(i) + ".txt");
        const std::string cmd = std::string("cd '") + dir_.string() + "' && '" KYMO_BIN
                                "' run " + name + " --quiet --set averageMode=Y --set errorEnvelope=N "
                                "--answers append >/dev/null 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        rc[std::size_t(i)] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      });
    }
    for (std::thread& t : runs) t.join();
    int landed = 0;
    for (int i = 0; i < 3; ++i) {
      if (rc[std::size_t(i)] == 0) {
        ++landed;
      } else {
        EXPECT_EQ(rc[std::size_t(i)], 1);
        EXPECT_NE(slurp(path("err" + std::to_string(i) + ".txt")).find("append"), std::string::npos);
      }
    }
    const Result info = kymo("info --json " + name);
    ASSERT_EQ(info.rc, 0) << info.err;
    EXPECT_NE(info.out.find("\"sweepCount\": " + std::to_string(3 + landed)), std::string::npos) << info.out;
    EXPECT_EQ(landed, 3);
  }
}

// Every shared ABF 2.x recording runs whole: a picture and an average with
// SD, no error, and the recording untouched (no append was asked for).
TEST_F(RunCommand, EverySharedAbf2RecordingRunsWithAPictureAndAnAverage) {
  const fs::path shared = KYMO_SHARED_ABF2_DIR;
  if (!fs::exists(shared / "File_axon_5.abf")) GTEST_SKIP() << "shared recordings not present";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(shared)) {
    if (entry.path().extension() != ".abf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    const std::string before = slurp(entry.path().string());
    const Result r = kymo("run '" + entry.path().string() +
                          "' --quiet --set averageMode=Y --set errorEnvelope=S --picture p.svg");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_GT(fs::file_size(path("p.svg")), 1000u);
    EXPECT_EQ(slurp(entry.path().string()), before);
  }
  EXPECT_EQ(files, 24);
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

TEST_F(RunCommand, AutoRmsSweepTestsReachTheTextAndThePicture) {
  // Sweeps 1 and 3 hold a large step, so their kurtosis is far from 0 and
  // they are not kept; sweep 2 is noise alone.
  synth("j.abf", "--sweeps 3 --samples 2000 --noise 0=1 --step 0:20:40:30:-30");
  const Result r = kymo("run j.abf --quiet --set analysisType=J --set csdSpacing=1 --picture p.svg");
  ASSERT_EQ(r.rc, 0) << r.err;
  for (const char* sweep : {"Sweep 1: skew=", "Sweep 2: skew=", "Sweep 3: skew="})
    EXPECT_NE(r.out.find(sweep), std::string::npos) << sweep << "\n" << r.out;
  EXPECT_NE(r.out.find("kept swp num 2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("kept swp num 1"), std::string::npos) << r.out;
  // The last sweep's test stands at the top left of the picture.
  const std::string svg = slurp(path("p.svg"));
  const auto at = svg.rfind("skew=");
  ASSERT_NE(at, std::string::npos);
  const auto tag = svg.rfind("<text", at);
  ASSERT_NE(tag, std::string::npos);
  const double x = value_after(svg.substr(tag), "x=\"");
  const double y = value_after(svg.substr(tag), "y=\"");
  EXPECT_GT(x, 20.0);
  EXPECT_LT(x, 150.0);
  EXPECT_GT(y, 5.0);
  EXPECT_LT(y, 60.0);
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

TEST_F(RunCommand, TheJobCountNeverChangesWhatIsWritten) {
  // The answers are used in the files' order: "append" goes to the first
  // recording only, and the second file's "What Next?" is cancelled, with
  // one job or several. Texts, saved parameters and tables are the same too.
  synth("a0.abf", "--demo --sweeps 4");
  synth("b0.abf", "--demo --sweeps 4 --seed 2");
  synth("c0.abf", "--demo --sweeps 3 --seed 3");
  std::string written[2][3];
  Result results[2];
  for (int w = 0; w < 2; ++w) {
    for (const char* f : {"a", "b", "c"})
      fs::copy_file(path(std::string(f) + "0.abf"), path(std::string(f) + ".abf"),
                    fs::copy_options::overwrite_existing);
    results[w] = kymo(std::string("run a.abf b.abf c.abf --quiet --set Average=Y "
                                  "--answers append --save-params s.kyt --table t.tsv --jobs ") +
                      (w == 0 ? "1" : "2"));
    written[w][0] = slurp(path("a.abf"));
    written[w][1] = slurp(path("b.abf"));
    written[w][2] = slurp(path("s.kyt")) + slurp(path("t.tsv"));
  }
  EXPECT_EQ(results[0].rc, results[1].rc);
  EXPECT_EQ(results[0].out, results[1].out);
  EXPECT_EQ(results[0].err, results[1].err);
  EXPECT_TRUE(written[0][0] == written[1][0]) << "a.abf differs";
  EXPECT_TRUE(written[0][1] == written[1][1]) << "b.abf differs";
  EXPECT_EQ(written[0][2], written[1][2]);
  EXPECT_NE(written[1][0], slurp(path("a0.abf"))) << "the average was appended to a.abf";
  EXPECT_TRUE(written[1][1] == slurp(path("b0.abf"))) << "b.abf was left as it was";
}

TEST_F(RunCommand, OneThreadOrTwoWriteTheSame) {
  // Sweeps long enough to be read, conditioned, scanned and summed in halves
  // on two threads; --threads 1 does all of it on one.
  synth("long0.abf", "--sweeps 7 --samples 40000 --channels 2 --noise 0=5 --noise 1=3 "
                     "--event 0:alpha:200:-50:5:0:-3");
  const char* cases[] = {
      "--set Average=Y --set \"Error Envelope=S\" --set \"Filtering (Hz)=1000\" "
      "--set \"Length of offset period (ms)=30\" --answers append",
      "--set Average=P --answers K,D,K,R,append",
      "--set analysisType=M --cursors -400:300,100:50 --set \"Filtering (Hz)=500\"",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    std::string written[2];
    Result r[2];
    for (int t = 0; t < 2; ++t) {
      fs::copy_file(path("long0.abf"), path("long.abf"), fs::copy_options::overwrite_existing);
      r[t] = kymo(std::string("run long.abf --quiet --picture p.svg --table t.tsv "
                              "--save-params s.kyt --threads ") +
                  (t == 0 ? "1 " : "2 ") + args);
      written[t] = slurp(path("long.abf")) + slurp(path("p.svg")) + slurp(path("t.tsv")) +
                   slurp(path("s.kyt"));
    }
    EXPECT_EQ(r[0].rc, 0) << r[0].err;
    EXPECT_EQ(r[0].out, r[1].out);
    EXPECT_EQ(r[0].err, r[1].err);
    EXPECT_TRUE(written[0] == written[1]) << "the outputs differ";
  }
}

TEST_F(RunCommand, ManyFilesSideBySideReportInTheirOrder) {
  // Several jobs, files of different lengths: each report is printed whole
  // and in the files' order, and the table keeps that order too.
  std::string files;
  for (int k = 0; k < 6; ++k) {
    const std::string name = "f" + std::to_string(k) + ".abf";
    synth(name, "--demo --sweeps " + std::to_string(k % 2 == 0 ? 8 : 1) + " --seed " +
                    std::to_string(k + 1));
    files += name + " ";
  }
  const std::string measure = "--quiet --set analysisType=M --cursors 20:10 ";
  const Result r = kymo("run " + files + measure + "--jobs 3 --table t.tsv");
  const Result one = kymo("run " + files + measure + "--jobs 1 --table u.tsv");
  EXPECT_EQ(r.rc, one.rc);
  EXPECT_EQ(r.out, one.out);
  EXPECT_EQ(slurp(path("t.tsv")), slurp(path("u.tsv")));
  std::size_t at = 0;
  for (int k = 0; k < 6; ++k) {
    const std::size_t found = r.out.find("File = f" + std::to_string(k) + ".abf", at);
    ASSERT_NE(found, std::string::npos) << k << "\n" << r.out;
    at = found;
  }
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

TEST_F(RunCommand, ExtremeRowCountsAreDrawnWithoutOverflow) {
  synth("o.abf", "--sweeps 4 --samples 500 --noise 0=5");
  for (const char* args : {"--set \"Offset traces=C\" --set \"Number of Rows (or columns)=2147483647\"",
                           "--set \"Offset traces=R\" --set \"Number of Rows (or columns)=-2147483648\"",
                           "--set \"Offset traces=R\" --set \"Number of Rows (or columns)=2147483647\""}) {
    SCOPED_TRACE(args);
    const Result r = kymo(std::string("run o.abf --quiet --set \"Y offset (mV or pA)=3\" "
                                      "--set \"X offset (ms)=2\" --picture o.svg ") + args);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_GT(fs::file_size(path("o.svg")), 1000u);
  }
}

TEST_F(RunCommand, ParameterFileValuesOutsideTheirRangeAreLimitedWithAWarning) {
  synth("w.abf", "--sweeps 2 --samples 500 --noise 0=5");
  synth("v.abf", "--sweeps 2 --samples 500 --noise 0=5");
  std::ofstream(path("wide.kyt")) << "[Parameters]\nCalibration bar=40\n";
  const Result r = kymo("run w.abf v.abf --quiet --params wide.kyt --save-params out.kyt");
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string warning = "Calibration bar=40: out of range; 25 is used";
  const std::size_t at = r.err.find(warning);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "once, not once per file";
  EXPECT_NE(slurp(path("out.kyt")).find("\nCalibration bar=25"), std::string::npos);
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

TEST_F(RunCommand, ResultsTextsAndAppendsAreTheSameWithAndWithoutAPicture) {
  // Each analysis runs twice on the same recording, once without a picture
  // and once with one; everything but the picture must be the same: printed
  // texts, results file, saved parameters and the recording with its
  // appended sweeps.
  struct Case {
    const char* name;
    const char* synth;
    const char* args;
  } cases[] = {
      // A sample beyond the limits of the scaling pass (the last sample of
      // each sweep, which the pass does not see) is measured as recorded
      // either way.
      {"maximum beyond the limits", "--sweeps 2 --samples 1000 --interval 100 --noise 0=5 --step 0:99.85:1:60",
       "--set analysisType=M --set xAxisMode=N --cursors 101:-2,50:10"},
      {"offset traces", "--sweeps 4 --samples 1000 --interval 100 --noise 0=5 --step 0:99.85:1:60",
       "--set analysisType=M --set xAxisMode=N --set offsetTracesMode=Y --set yOffsetStep=7 "
       "--cursors 101:-2"},
      {"R", "--demo", "--set analysisType=R --set xAxisMode=N --cursors 25:5,-25:5"},
      {"H", "--demo",
       "--set analysisType=H --set \"Display Channels (top to bottom)=1\" --cursors 10:10,26:12"},
      {"I", "--demo",
       "--set analysisType=I --set \"Display Channels (top to bottom)=1\" --cursors 10:10,35:30"},
      {"G", "--demo", "--set analysisType=G"},
      {"J", "--sweeps 20 --samples 2000 --noise 0=1 --step 0:50:1:40",
       "--set analysisType=J --set csdSpacing=5"},
      {"spikes appended", "--demo",
       "--set staChannel=15 --set postSynChannel=1 --set triggerLevel=0 --set inwardEvents=Y "
       "--set peakSearchMs=6 --set appendStaTraces=Y --set xAxisMode=N --cursors 1:1"},
      {"average appended", "--demo",
       "--set Average=Y --set \"Error Envelope=S\" --answers append"},
      {"difference appended", "--demo", "--set Subtract=S --set Sweeps=3,5 --answers append"},
      // Without a picture these limits are found along with the sweep loop;
      // the saved parameters hold the same limits either way, also when the
      // loop stops before the last sweep or the scan covers only ten.
      {"average picked", "--demo --sweeps 6", "--set Average=P --answers K,D,R,append"},
      {"average cancelled", "--demo --sweeps 6", "--set Average=P --answers K,cancel"},
      {"average of ten, offset traces", "--sweeps 14 --samples 800 --noise 0=4",
       "--set Average=Y --set autoScaleMode=T --set offsetTracesMode=Y --set yOffsetStep=3 "
       "--set equalGains=Y --set Sweeps=14,2-13"},
      // Sweeps long enough to be read ahead on a second thread.
      {"long sweeps filtered and picked", "--sweeps 6 --samples 6000 --channels 2 --noise 0=5",
       "--set Average=P --set \"Filtering (Hz)=1000\" --set \"Length of offset period (ms)=10\" "
       "--answers K,D,K,K,R,append"},
      {"unclipped measurements", "--sweeps 3 --samples 1000 --interval 100 --noise 0=5",
       "--set clipping=N --set analysisType=M --set xAxisMode=N --cursors 101:-2"},
      // Limits of the first ten sweeps, or typed in, that later sweeps
      // outgrow: the picture clips them, the measurements never do.
      {"growing responses, scaling T", kGrowingResponses,
       "--set clipping=Y --set autoScaleMode=T --set analysisType=M --set xAxisMode=N "
       "--cursors -40:30"},
      {"growing responses, scaling E", kGrowingResponses,
       "--set clipping=Y --set autoScaleMode=E --set analysisType=M --set xAxisMode=N "
       "--set \"Upper Limit Y scale, Ch1=20\" --set \"Lower Limit Y scale, Ch1=-120\" "
       "--cursors -40:30"},
      {"growing responses averaged, scaling T", kGrowingResponses,
       "--set clipping=Y --set autoScaleMode=T --set Average=Y --set \"Error Envelope=S\" "
       "--answers append"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path("rec.abf"));
    synth("rec.abf", c.synth);
    fs::copy_file(path("rec.abf"), path("fresh.abf"), fs::copy_options::overwrite_existing);
    struct Outputs {
      Result r;
      std::string results, params, recording;
    } way[2];
    for (int w = 0; w < 2; ++w) {
      fs::copy_file(path("fresh.abf"), path("rec.abf"), fs::copy_options::overwrite_existing);
      fs::remove(path("r.tsv"));
      way[w].r = kymo(std::string("run rec.abf --quiet --results r.tsv --save-params s.kyt ") +
                      c.args + (w == 1 ? " --picture p.svg" : ""));
      way[w].results = slurp(path("r.tsv"));
      way[w].params = slurp(path("s.kyt"));
      way[w].recording = slurp(path("rec.abf"));
    }
    EXPECT_EQ(way[0].r.rc, way[1].r.rc);
    EXPECT_EQ(way[0].r.out, way[1].r.out);
    EXPECT_EQ(way[0].r.err, way[1].r.err);
    EXPECT_EQ(way[0].results, way[1].results);
    EXPECT_EQ(way[0].params, way[1].params);
    EXPECT_TRUE(way[0].recording == way[1].recording) << "appended sweeps differ";
    EXPECT_GT(fs::file_size(path("p.svg")), 100u);
  }
  // The maximum is the 60 of the last sample, beyond the limits of the
  // scaling pass, with or without a picture.
  fs::remove(path("rec.abf"));
  synth("rec.abf", cases[0].synth);
  const Result r = kymo(std::string("run rec.abf --quiet --results r.tsv ") + cases[0].args);
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto rows = results_rows("r.tsv");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_GT(row[1], 50.0);
}

TEST_F(RunCommand, MeasurementsAreTheSameWhateverTheScalingAndClipping) {
  // The peaks grow by 10 pA a sweep, past the range of the first ten sweeps
  // and past typed-in limits: scaling and clipping change the picture only.
  synth("grow.abf", kGrowingResponses);
  const std::string measure =
      "run grow.abf --quiet --set analysisType=M --set xAxisMode=N --cursors -40:30,40:10 "
      "--set \"Upper Limit Y scale, Ch1=20\" --set \"Lower Limit Y scale, Ch1=-120\" ";
  std::string first;
  for (const char* scaling : {"A", "T", "E", "K"}) {
    for (const char* clipping : {"Y", "N"}) {
      for (const char* picture : {"", "--picture p.svg"}) {
        SCOPED_TRACE(std::string(scaling) + " " + clipping + " " + picture);
        fs::remove(path("t.tsv"));
        const Result r = kymo(measure + "--table t.tsv --set autoScaleMode=" + scaling +
                              " --set clipping=" + clipping + " " + picture);
        ASSERT_EQ(r.rc, 0) << r.err;
        const std::string table = slurp(path("t.tsv"));
        if (first.empty()) first = table;
        EXPECT_EQ(table, first);
      }
    }
  }
  // The minima are the recorded peaks: -100 pA growing by -10 pA a sweep.
  const auto rows = results_rows_of_table(first);
  ASSERT_EQ(rows.size(), 20u);
  for (std::size_t k = 0; k < rows.size(); ++k)
    EXPECT_NEAR(rows[k], -100.0 - 10.0 * static_cast<double>(k), 12.0) << "sweep " << k + 1;
}

TEST_F(RunCommand, OutputsThatCannotBeWrittenExitOne) {
  // "file.txt" is a regular file, so nothing can be written beneath it (also
  // when the tests run as root); /dev/full refuses every write.
  synth("w.abf", "--demo --sweeps 3");
  synth("f.abf", "--demo --sweeps 3 --format float");
  { std::ofstream(path("file.txt")) << "x"; }
  const std::string h = "run w.abf --quiet --set analysisType=H --set \"Display Channels (top to "
                        "bottom)=1\" --cursors 10:10,26:12 ";
  struct Case {
    std::string args;
    const char* named;  // the output the error names
  } cases[] = {
      {h + "--picture file.txt/p.svg", "file.txt/p.svg"},
      {h + "--picture /dev/full", "/dev/full"},
      {h + "--results file.txt/r.tsv", "file.txt/r.tsv"},
      {h + "--results-picture file.txt/g.svg", "file.txt/g.svg"},
      {h + "--hpgl file.txt/p.plt", "file.txt/p.plt"},
      {h + "--cgm file.txt/p.cgm", "file.txt/p.cgm"},
      {"run w.abf --quiet --set analysisType=G --results r.tsv", "no per-sweep results"},
      {"run w.abf --quiet --answers print", "no --picture given"},
      {"run w.abf --quiet --answers copy", "no --picture given"},
      // Sweeps of 2-byte integers cannot be appended to a recording of floats.
      {"run f.abf --quiet --set Average=Y --answers append", "Cannot append"},
      {"run f.abf --quiet --set staChannel=15 --set postSynChannel=1 --set triggerLevel=0 "
       "--set appendStaTraces=Y --cursors 1:1", "Cannot append"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = kymo(c.args);
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // The picture is written, its printed page is not: the run says nothing of
  // a page that is not there and exits 1.
  fs::create_directories(path("p-print.svg/inside"));
  const Result r = kymo("run w.abf --quiet --answers print --picture p.svg");
  EXPECT_EQ(r.rc, 1) << r.err;
  EXPECT_EQ(r.out.find("Printed to"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("p-print.svg"), std::string::npos) << r.err;
  EXPECT_GT(fs::file_size(path("p.svg")), 100u);
  // Written in one piece: no temporary file is left beside the outputs.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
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
      // What was asked cannot be analysed in this recording: exit 1 with the reason.
      {"--set Sweeps=8..50", 1, "names no sweep"},
      // A list that reaches past the last sweep runs the sweeps that exist.
      {"--set Sweeps=1..50", 0, "reach past the last sweep of this recording (it holds 3 sweeps, 1..3); sweeps 1..3 are run"},
      {"--set Sweeps=25", 1, "names no sweep"},
      {"--set analysisType=H --set \"Display Channels (top to bottom)=7\" --cursors 5:4,30:30", 1,
       "Display channel 7 is not recorded"},
      {"--set \"Display Channels (top to bottom)=7\" --picture p.svg", 1,
       "Display channel 7 is not recorded"},
      {"--set analysisType=I --cursors 5:4,300:30", 1, "no sweep measured"},
      {"--set analysisType=M --cursors 500:10,-900:50", 0, "File = b.abf"},
      {"--set staChannel=9 --set postSynChannel=8", 1, "channel"},
      // Requests no recording can satisfy are refused before the run.
      {"--set analysisType=H --cursors 0:0,-5:-5", 2, "needs two cursor sets"},
      {"--set analysisType=H --cursors 1:4,30:10", 2, "starts at or after 0 ms"},
      {"--set analysisType=H --cursors 10:10,30:0", 2, "cursor set 2 (the event window) is 0 ms wide"},
      {"--set analysisType=M", 2, "the measurement (analysis type M) needs a cursor window"},
      {"--set analysisType=M --cursors 0:0", 2, "cursor set 1 is unset (0 ms wide at 0 ms)"},
      {"--set Sweeps=1..xx", 2, "Sweeps"},
      {"--set analysisType=I --cursors 35:30", 2, "needs two cursor sets"},
      {"--set analysisType=H", 2, "needs two cursor sets"},
      {"--set Sweeps=2 --set averageMode=Y --set errorEnvelope=S", 0, "fewer than two"},
      {"--set Sweeps=1,2 --set traceArithmetic=S --answers append", 0, "Subtract"},
      {"--set nosuchthing=1", 2, "unknown parameter"},
      {"--cursors 5", 2, "END:WIDTH"},
      {"--answers maybe", 2, "not an answer"},
      {"--jobs 0", 2, "--jobs"},
      {"--threads 3", 2, "--threads"},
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

namespace {

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The main job of the README: the half-width picture of 20 sweeps. The result
// line is written once, above the traces, and nothing is painted over them;
// the column of sweep numbers holds each number once, whole inside.
TEST_F(RunCommand, HalfWidthPictureKeepsItsTextsOffTheTraces) {
  synth("demo.abf", "--demo --force");
  const Result r = kymo("run demo.abf --set 'Analysis type=H' "
                        "--set 'Display Channels (top to bottom)=1' --cursors 10:10,26:12 "
                        "--picture hw.svg");
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string svg = slurp(path("hw.svg"));
  EXPECT_EQ(count_of(svg, ">Peak="), 1);
  // The background and the erase of the surface cover it all; nothing else.
  EXPECT_EQ(count_of(svg, "<rect"), 2);
  EXPECT_EQ(count_of(svg, "<rect x="), 1);
  // The texts right of the time axis: the column, each number once. The
  // numbers are left-aligned, so the widest ("20", 19 units at this size)
  // must start by x = 980 to end inside the 1000-unit picture.
  std::vector<std::string> column;
  for (auto at = svg.find("<text x=\""); at != std::string::npos; at = svg.find("<text x=\"", at + 1)) {
    const int x = std::atoi(svg.c_str() + at + 9);
    const auto open = svg.find('>', at), close = svg.find("</text>", at);
    const std::string text = svg.substr(open + 1, close - open - 1);
    EXPECT_LE(x, 980) << text;
    if (x > 960) column.push_back(text);
  }
  ASSERT_EQ(column.size(), 20u);
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(column[std::size_t(k - 1)], std::to_string(k));
}

}  // namespace
