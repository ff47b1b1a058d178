// kymo run's outputs end to end, on recordings made by kymo synth: the HP-GL
// file rendered by hp2xx, the CGM metafile walked element by element, the
// sweep text file of "ASCII output", and the limits "Keep Same" is given.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cgm_elements.h"
#include "hpgl_bitmap.h"

namespace {

namespace fs = std::filesystem;

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

struct RunOutputs : ::testing::Test {
  fs::path dir;
  std::string err;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kymo_run_outputs_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // kymo with the arguments (already quoted), run in the test's folder.
  int kymo(const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" KYMO_BIN "' " + args + " > '" +
                            path("out.txt") + "' 2> '" + path("err.txt") + "'";
    const int status = std::system(cmd.c_str());
    err = read("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using kymo::testing_hpgl::Bitmap;
using kymo::testing_hpgl::Line;
using kymo::testing_hpgl::long_lines;
using kymo::testing_hpgl::read_pbm;

TEST_F(RunOutputs, HpglPictureRenderedByHp2xxSpansTheTimeAxis) {
  // Flat traces: each sweep is one horizontal line over the whole sweep.
  ASSERT_EQ(kymo("synth flat.abf --sweeps 3 --baseline 0=3"), 0) << err;
  ASSERT_EQ(kymo("run flat.abf --hpgl flat.plt --quiet"), 0) << err;
  const std::string hpgl = read("flat.plt");
  // One page: one PCL reset and HP-GL/2 entry at the start, one reset at the
  // end, one initialisation, and a scaling with an extent.
  EXPECT_EQ(count_of(hpgl, "\x1b" "E"), 2u);
  EXPECT_EQ(hpgl.rfind("\x1b" "E\x1b&l1O\x1b%1B", 0), 0u);
  EXPECT_EQ(count_of(hpgl, "IN;"), 1u);
  EXPECT_EQ(count_of(hpgl, "SC1000,0,700,0;") + count_of(hpgl, "SC0,1000,700,0;"), 1u);

  if (!have("hp2xx")) GTEST_SKIP() << "hp2xx not installed";
  const std::string render = "hp2xx -q -m pbm -f '" + path("flat.pbm") + "' '" +
                             path("flat.plt") + "' < /dev/null > /dev/null 2>&1";
  ASSERT_EQ(std::system(render.c_str()), 0);
  Bitmap b;
  ASSERT_TRUE(read_pbm(read("flat.pbm"), b));
  // The time axis is the lowest long line; the traces lie above it and run
  // from its start to its end.
  const std::vector<Line> lines = long_lines(b, b.width / 2);
  ASSERT_GE(lines.size(), 2u) << "no time axis under the traces";
  const Line axis = lines.back();
  const Line trace = lines[lines.size() - 2];
  const int slack = b.width / 50;
  EXPECT_LT(trace.row, axis.row);
  EXPECT_LE(trace.first, axis.first + slack);
  EXPECT_GE(trace.last, axis.last - slack);
  EXPECT_LE(trace.last, axis.last + slack);
  EXPECT_GT(axis.last - axis.first, b.width / 2);
}

TEST_F(RunOutputs, CgmStatusTextStandsInItsOwnFont) {
  ASSERT_EQ(kymo("synth d.abf --demo"), 0) << err;
  ASSERT_EQ(kymo("run d.abf --cgm d.cgm --quiet"), 0) << err;
  const auto elements = kymo::testing_cgm::parse(read("d.cgm"));
  ASSERT_FALSE(elements.empty());
  // Font indices in order, and where the status text ("File = d.abf, ...")
  // stands among them.
  std::vector<int> fonts;
  int statusAfter = -1;  // number of font indices written before the status text
  for (const auto& e : elements) {
    if (e.cls == 5 && e.id == 10) fonts.push_back(e.word(0));
    if (e.cls == 4 && e.id == 4 && e.params.size() > 7) {
      const std::string text(e.params.begin() + 7, e.params.end());
      if (text.find("File = d.abf") != std::string::npos) statusAfter = int(fonts.size());
    }
  }
  ASSERT_GE(statusAfter, 1) << "no font index before the status text";
  EXPECT_EQ(fonts[std::size_t(statusAfter - 1)], 3);
  ASSERT_GT(fonts.size(), std::size_t(statusAfter)) << "no font index after the status text";
  EXPECT_EQ(fonts[std::size_t(statusAfter)], 1);
  // The metafile ends properly: END PICTURE, END METAFILE.
  ASSERT_GE(elements.size(), 2u);
  EXPECT_EQ(elements[elements.size() - 2].id, 5);
  EXPECT_EQ(elements.back().id, 2);
}

TEST_F(RunOutputs, KeepSameDrawsWithTheLimitsItIsGiven) {
  // The demo's first channel runs from -65 to +35 mV; given -50..50 with
  // Keep Same, the first run of the program draws and leaves exactly those.
  ASSERT_EQ(kymo("synth d.abf --demo"), 0) << err;
  ASSERT_EQ(kymo("run d.abf --set 'Automatic Vertical Scaling=K' "
                 "--set 'Upper Limit Y scale, Ch1=50' --set 'Lower Limit Y scale, Ch1=-50' "
                 "--picture k.svg --save-params k.kyt --quiet"),
            0)
      << err;
  const std::string saved = read("k.kyt");
  EXPECT_NE(saved.find("Upper Limit Y scale, Ch1=50\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Lower Limit Y scale, Ch1=-50\n"), std::string::npos) << saved;
  const std::string svg = read("k.svg");
  EXPECT_NE(svg.find(">-50<"), std::string::npos);
  EXPECT_NE(svg.find(">50<"), std::string::npos);
}

TEST_F(RunOutputs, AsciiOutputWritesTheSweepsBesideTheRecording) {
  fs::create_directories(dir / "rec");
  ASSERT_EQ(kymo("synth rec/a.abf --sweeps 2 --samples 5 --baseline 0=2.5"), 0) << err;
  const std::string recording = read("rec/a.abf");
  // Off: no text file.
  ASSERT_EQ(kymo("run rec/a.abf --quiet"), 0) << err;
  EXPECT_FALSE(fs::exists(dir / "rec" / "a_sweeps.txt"));
  // On: the sweeps the run draws, in the text form, next to the recording,
  // which stays as it was; no picture is needed for it.
  ASSERT_EQ(kymo("run rec/a.abf --set 'ASCII output=Y' --quiet"), 0) << err;
  const std::string text = read("rec/a_sweeps.txt");
  EXPECT_EQ(count_of(text, "Sweeps = 1..2\"\n\"ms\", \""), 2u) << text;
  // Four samples of each sweep (the window leaves the last one out).
  EXPECT_EQ(count_of(text, ", 2.5\n"), 8u) << text;
  EXPECT_NE(text.find("0.05, 2.5\n"), std::string::npos) << text;
  EXPECT_EQ(read("rec/a.abf"), recording);
  EXPECT_NE(read("out.txt").find("rec/a_sweeps.txt"), std::string::npos);
}

// The polylines of an SVG picture as point lists.
std::vector<std::vector<std::pair<int, int>>> svg_polylines(const std::string& svg) {
  std::vector<std::vector<std::pair<int, int>>> lines;
  const std::string key = "<polyline points=\"";
  for (auto at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    const auto begin = at + key.size();
    std::istringstream in(svg.substr(begin, svg.find('"', begin) - begin));
    std::vector<std::pair<int, int>> points;
    int x = 0, y = 0;
    char comma = 0;
    while (in >> x >> comma >> y) points.emplace_back(x, y);
    lines.push_back(std::move(points));
  }
  return lines;
}

TEST_F(RunOutputs, OffsetTracesYesShiftEachSweepInTimeAndValue) {
  // Five 100 ms ramps. "Yes" moves sweep p by p x the whole offsets, and the
  // time axis, widened by 4 x the X offset, holds the last trace to its end.
  ASSERT_EQ(kymo("synth r.abf --sweeps 5 --ramp 0:0:100:0:10"), 0) << err;
  struct Case {
    const char* xOffset;
    int wholeMs;  // the offset in whole ms
  } cases[] = {{"10", 10}, {"10.7", 10}, {"0.5", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xOffset);
    ASSERT_EQ(kymo(std::string("run r.abf --set 'Offset traces=Y' --set 'X offset (ms)=") +
                   c.xOffset + "' --set 'Y offset (mV or pA)=2' --picture r.svg --quiet"),
              0)
        << err;
    int axisLeft = 0, axisRight = 0;
    std::vector<std::pair<int, int>> starts, ends;  // first and last point of each trace
    for (const auto& line : svg_polylines(read("r.svg"))) {
      if (line.size() == 2 && line[0].second == line[1].second &&
          line[1].first - line[0].first > axisRight - axisLeft) {
        axisLeft = line[0].first;  // the longest horizontal line: the time axis
        axisRight = line[1].first;
      }
      if (line.size() > 100) {
        starts.push_back(line.front());
        ends.push_back(line.back());
      }
    }
    ASSERT_EQ(starts.size(), 5u);
    ASSERT_GT(axisRight - axisLeft, 500);
    const float msPerPixel = float(100 + 4 * c.wholeMs) / float(axisRight - axisLeft);
    for (std::size_t p = 0; p < 5; ++p) {
      const float startMs = float(starts[p].first - axisLeft) * msPerPixel;
      EXPECT_NEAR(startMs, float(p) * float(c.wholeMs), 1.0f) << p;
      if (p > 0) EXPECT_LT(starts[p].second, starts[p - 1].second) << "each sweep higher";
    }
    EXPECT_NEAR(ends[4].first, axisRight, 3) << "the last trace reaches the axis's end";
  }
}

}  // namespace
