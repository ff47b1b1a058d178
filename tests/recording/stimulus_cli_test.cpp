// `kymo export --stimulus` and the stimulus of `kymo info --json`, run as a
// user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recording/mini_json.h"

namespace {

namespace fs = std::filesystem;

struct KymoRun {
  int code = -1;
  std::string out, err;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

KymoRun kymo(const std::vector<std::string>& args) {
  const fs::path errFile = fs::temp_directory_path() / ("kymo_stim_err_" + std::to_string(::getpid()));
  std::string cmd = quote(KYMO_BIN);
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " 2>" + quote(errFile.string());
  KymoRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 65536> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  fs::remove(errFile);
  return r;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

std::string shared2(const char* name) { return std::string(KYMO_SHARED_ABF2_DIR) + "/" + name + ".abf"; }

TEST(ExportStimulus, CommandColumnsCarryTheUnitAndTheUserListLevels) {
  const std::string path = shared2("2020_03_02_0000");
  if (!fs::exists(path)) GTEST_SKIP() << "shared recordings not present";
  const KymoRun r = kymo({"export", path, "--stimulus", "--raw", "--sweeps", "6"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> rows = split(r.out, '\n');
  ASSERT_GT(rows.size(), 20000u);
  EXPECT_EQ(rows[0], "sweep\ttime_ms\tPotential (mV)\tI_Com (pA)\tcommand 0 (pA)");
  EXPECT_EQ(split(rows[1 + 100], '\t')[4], "0");        // before the step
  EXPECT_EQ(split(rows[1 + 3000], '\t')[4], "25");      // sweep 6 of the list
  EXPECT_EQ(split(rows[1 + 19000], '\t')[4], "0");      // back at holding
}

TEST(ExportStimulus, PulseTrainAndDigitalBits) {
  const std::string path = shared2("18425108");
  if (!fs::exists(path)) GTEST_SKIP() << "shared recordings not present";
  const KymoRun r = kymo({"export", path, "--stimulus", "--raw"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> rows = split(r.out, '\n');
  EXPECT_EQ(rows[0], "sweep\ttime_ms\tImemb (nA)\t10_Vm (mV)\tcommand 1 (nA)\tdigital");
  // 250000 / 64 = 3906 samples of holding, then epochs of 2344, 6250, 7500,
  // 25 and 4975 samples: the train of epoch F starts at sample 25000 with
  // pulses of 50 samples every 250.
  EXPECT_EQ(split(rows[1 + 25000], '\t')[4], "2.5");
  EXPECT_EQ(split(rows[1 + 25049], '\t')[4], "2.5");
  EXPECT_EQ(split(rows[1 + 25050], '\t')[4], "0");
  EXPECT_EQ(split(rows[1 + 25250], '\t')[4], "2.5");
  EXPECT_EQ(split(rows[1 + 24999], '\t')[4], "0");
  // Bit 0 during epoch D of output 0, whose table the digital outputs follow.
  EXPECT_EQ(split(rows[1 + 7500], '\t')[5], "0");
  EXPECT_EQ(split(rows[1 + 7501], '\t')[5], "1");
  EXPECT_EQ(split(rows[1 + 15000], '\t')[5], "1");
  EXPECT_EQ(split(rows[1 + 15001], '\t')[5], "0");
}

TEST(ExportStimulus, WhatCannotBeReconstructedIsSaidAndLeftEmpty) {
  const std::string stored = shared2("171116sh_0015");
  const std::string gapfree = shared2("16d22006_kim_gapfree");
  if (!fs::exists(stored) || !fs::exists(gapfree)) GTEST_SKIP() << "shared recordings not present";
  KymoRun r = kymo({"export", stored, "--stimulus", "--sweeps", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("stored waveform file"), std::string::npos) << r.err;
  const std::vector<std::string> rows = split(r.out, '\n');
  ASSERT_GT(rows.size(), 2u);
  EXPECT_EQ(split(rows[1], '\t').size(), 4u);
  EXPECT_EQ(split(rows[1], '\t')[3], "");
  r = kymo({"export", gapfree, "--stimulus"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("continuous recording"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

TEST(InfoStimulus, JsonListsTheEpochsOfEverySweep) {
  const std::string path = shared2("17o05024_vc_steps");
  if (!fs::exists(path)) GTEST_SKIP() << "shared recordings not present";
  const KymoRun r = kymo({"info", "--json", path});
  ASSERT_EQ(r.code, 0) << r.err;
  const kymo_test::Json doc = kymo_test::parse_json(r.out);
  const kymo_test::Json& out = doc[0]["stimulus"][0];
  EXPECT_EQ(out["unit"].text, "mV");
  EXPECT_EQ(out["source"].text, "epochs");
  ASSERT_EQ(out["sweeps"].size(), 7u);
  for (std::size_t k = 0; k < 7; ++k) {
    const kymo_test::Json& b = out["sweeps"][k][1];
    EXPECT_EQ(b["epoch"].text, "B");
    EXPECT_EQ(b["level"].number, -110.0 + 10.0 * double(k));
    EXPECT_EQ(b["first"].number, 70000 / 64 + 10000);
  }
}

// The table of a voltage-step recording is an I-V table: the command level
// in each measurement window beside the current measured there.
TEST(RunTable, CommandLevelInEachWindow) {
  const std::string path = shared2("17o05024_vc_steps");
  if (!fs::exists(path)) GTEST_SKIP() << "shared recordings not present";
  const fs::path table = fs::temp_directory_path() / ("kymo_iv_" + std::to_string(::getpid()) + ".tsv");
  const KymoRun r = kymo({"run", path, "--set", "analysisType=M", "--cursors", "-600:40,1040:30", "--table",
                          table.string(), "--quiet", "--answers", "cancel"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> head = split(line, '\t');
  ASSERT_EQ(head.size(), 9u) << line;
  EXPECT_EQ(head[7], "command 560\xE2\x80\x93" "600 ms (mV)");
  EXPECT_EQ(head[8], "command 1010\xE2\x80\x93" "1040 ms (mV)");
  for (int k = 0; k < 7; ++k) {
    ASSERT_TRUE(std::getline(in, line));
    const std::vector<std::string> cells = split(line, '\t');
    EXPECT_EQ(std::stod(cells[7]), -110.0 + 10.0 * k) << line;
    EXPECT_EQ(std::stod(cells[8]), -110.0 + 10.0 * k) << line;
  }
  fs::remove(table);
}

// Analysis types X, Y, Z and W: each sweep's least-squares line in the
// report and the table; a one-channel recording plots against its command.
TEST(RunXy, LinesOfEachSweepInTheReportAndTheTable) {
  const std::string steps = shared2("17o05024_vc_steps");
  const std::string two = shared2("2015_09_10_0001");
  if (!fs::exists(steps) || !fs::exists(two)) GTEST_SKIP() << "shared recordings not present";
  const fs::path table = fs::temp_directory_path() / ("kymo_xy_" + std::to_string(::getpid()) + ".tsv");
  KymoRun r = kymo({"run", steps, "--set", "analysisType=Y", "--set", "sweepListText=1..3", "--table",
                    table.string(), "--quiet", "--answers", "cancel"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Sweep 1, slope = 0.683, y intercept = 24.9, r2 = 0.28347, x intercept = -36.5"),
            std::string::npos)
      << r.out;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "file\tfolder\trecording\tsweep\tstart (s)\tXY slope (pA/mV)\tXY y intercept (pA)\tXY r2\tXY x intercept (mV)");
  fs::remove(table);

  // Two channels, flipped, with the XY text.
  r = kymo({"run", two, "--set", "analysisType=X", "--set", "flipXYAxes=Y", "--set", "asciiOutput=Y", "--set",
            "sweepListText=2", "--quiet", "--answers", "cancel"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> rows = split(r.out, '\n');
  ASSERT_GT(rows.size(), 9000u);
  EXPECT_EQ(rows[1], "\"File = " + two + ", Sweeps = 2\"");
  EXPECT_EQ(rows[2], "\"x values\"\t\"y values\"");
  // Flipped: x is channel 0 (Ipatch, pA), y channel 1 (V, mV, near -80).
  const std::vector<std::string> first = split(rows[3], '\t');
  ASSERT_EQ(first.size(), 2u);
  EXPECT_LT(std::stod(first[1]), -70.0);
}

// kymo run --fit: a two-exponential fit of the demo's EPSCs (bi-exponential,
// 0.5 ms rise and 5 ms decay) gives intervals holding both time constants in
// every sweep, and one table row per sweep with value, SE and bounds.
std::vector<std::vector<std::string>> read_table(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(split(line, '\t'));
  return rows;
}

std::size_t column(const std::vector<std::string>& head, const std::string& name) {
  for (std::size_t i = 0; i < head.size(); ++i)
    if (head[i] == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

TEST(RunFit, TwoExponentialsOfTheDemoHoldTheTimeConstantsItWasMadeWith) {
  const fs::path dir = fs::temp_directory_path() / ("kymo_fit_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string demo = (dir / "demo.abf").string();
  ASSERT_EQ(kymo({"synth", "--demo", "--force", demo}).code, 0);
  const fs::path table = dir / "fit.tsv";
  const KymoRun r = kymo({"run", demo, "--set", "Display Channels (top to bottom)=1", "--cursors", "90:67.4",
                          "--fit", "exp2", "--table", table.string(), "--quiet", "--answers", "cancel"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Sweep 1 fit exp2: A1 = "), std::string::npos) << r.out;
  const auto rows = read_table(table);
  ASSERT_EQ(rows.size(), 21u);
  const auto& head = rows[0];
  const struct {
    const char* name;
    double truth;
  } taus[] = {{"fit tau1", 0.5}, {"fit tau2", 5.0}};
  for (const auto& t : taus) {
    const std::size_t v = column(head, std::string(t.name) + " (ms)");
    const std::size_t lo = column(head, std::string(t.name) + " 95% low (ms)");
    const std::size_t hi = column(head, std::string(t.name) + " 95% high (ms)");
    EXPECT_EQ(column(head, std::string(t.name) + " SE (ms)"), v + 1);
    int covered = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
      const double low = std::stod(rows[k][lo]), high = std::stod(rows[k][hi]);
      EXPECT_LT(low, std::stod(rows[k][v]));
      if (low <= t.truth && t.truth <= high) ++covered;
    }
    // 95 % intervals over 20 sweeps: all or nearly all hold the truth.
    EXPECT_GE(covered, 17) << t.name;
  }
  column(head, "fit weighted tau (ms)");
  column(head, "fit R2");
  fs::remove_all(dir);
}

// A run that averages fits the average: one more row, "average" in the sweep
// column and no start time, whose intervals hold the time constants the demo
// was made with; the report line and the picture's line name the average.
TEST(RunFit, AnAveragingRunFitsTheAverage) {
  const fs::path dir = fs::temp_directory_path() / ("kymo_fitavg_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string demo = (dir / "demo.abf").string();
  ASSERT_EQ(kymo({"synth", "--demo", "--force", demo}).code, 0);
  const fs::path table = dir / "fit.tsv", picture = dir / "fit.svg";
  KymoRun r = kymo({"run", demo, "--set", "Display Channels (top to bottom)=1", "--set", "Average=Y", "--cursors",
                    "90:67.4", "--fit", "exp2", "--table", table.string(), "--picture", picture.string(), "--quiet",
                    "--answers", "cancel"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Average fit exp2: A1 = "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Sweep 1 fit"), std::string::npos) << r.out;
  const auto rows = read_table(table);
  ASSERT_EQ(rows.size(), 22u);  // header, 20 sweeps, the average
  const auto& head = rows[0];
  const auto& average = rows.back();
  EXPECT_EQ(average[column(head, "sweep")], "average");
  EXPECT_EQ(average[column(head, "start (s)")], "");
  EXPECT_EQ(rows[20][column(head, "fit tau1 (ms)")], "");  // the sweeps themselves are not fitted
  for (const auto& [name, truth] : {std::pair<std::string, double>{"fit tau1", 0.5}, {"fit tau2", 5.0}}) {
    const double low = std::stod(average[column(head, name + " 95% low (ms)")]);
    const double high = std::stod(average[column(head, name + " 95% high (ms)")]);
    EXPECT_LE(low, truth) << name;
    EXPECT_GE(high, truth) << name;
    // The average of 20 sweeps is 4.5 times less noisy than one: a narrow interval.
    EXPECT_LT(high - low, 0.1 * truth) << name;
  }
  std::ifstream svg(picture);
  const std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Average exp2: tau1 "), std::string::npos);

  // A fit of the average that cannot be made is reported as not done.
  r = kymo({"run", demo, "--set", "Average=Y", "--cursors", "900:50", "--fit", "exp2", "--quiet", "--answers",
            "cancel"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Average: fit exp2: the fit window"), std::string::npos) << r.err;
  fs::remove_all(dir);
}

TEST(RunFit, RequestsThatCannotWorkAreRefused) {
  const fs::path dir = fs::temp_directory_path() / ("kymo_fitbad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string demo = (dir / "demo.abf").string();
  ASSERT_EQ(kymo({"synth", "--demo", "--force", demo}).code, 0);
  // Before the run: an unknown model, a fit window naming no cursor set.
  KymoRun r = kymo({"run", demo, "--fit", "exp9", "--cursors", "90:60", "--quiet"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("is not a model"), std::string::npos) << r.err;
  r = kymo({"run", demo, "--fit", "exp1", "--fit-window", "3", "--cursors", "90:60", "--quiet"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("cursor set 3"), std::string::npos) << r.err;
  // During the run: a window outside the sweep, a window shorter than the model.
  const fs::path table = dir / "t.tsv";
  r = kymo({"run", demo, "--fit", "exp2", "--cursors", "900:50", "--table", table.string(), "--quiet", "--answers",
            "cancel"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("lies outside the sweep"), std::string::npos) << r.err;
  const auto rows = read_table(table);
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(rows[1][column(rows[0], "fit tau1 (ms)")], "");
  r = kymo({"run", demo, "--fit", "exp3", "--cursors", "30:0.2", "--quiet", "--answers", "cancel"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("needs at least 8"), std::string::npos) << r.err;
  fs::remove_all(dir);
}

// Fit values go to the table only: the results graph keeps plotting the
// measurements of the cursor windows (a fit parameter once replaced them).
TEST(RunFit, ResultsGraphKeepsTheMeasurements) {
  const fs::path dir = fs::temp_directory_path() / ("kymo_fitplot_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string demo = (dir / "demo.abf").string();
  ASSERT_EQ(kymo({"synth", "--demo", "--force", demo}).code, 0);
  const fs::path results = dir / "res.tsv", table = dir / "tab.tsv";
  const KymoRun r = kymo({"run", demo, "--set", "analysisType=M", "--set", "Display Channels (top to bottom)=1",
                          "--cursors", "-30:10,90:67.4", "--fit", "exp2", "--fit-window", "2", "--results",
                          results.string(), "--table", table.string(), "--quiet", "--answers", "cancel"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto plot = read_table(results);
  const auto rows = read_table(table);
  ASSERT_GE(plot.size(), 3u);
  const std::size_t minimum = column(rows[0], "minimum Ipost 20\xE2\x80\x93" "30 ms (pA)");
  EXPECT_NEAR(std::stod(plot[2][1]), std::stod(rows[1][minimum]), 0.1);
  fs::remove_all(dir);
}

}  // namespace
