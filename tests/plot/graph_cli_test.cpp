// kymo plot end to end: a plot file in, an SVG that an XML parser accepts,
// HP-GL and CGM files, and the exit codes of bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test works in a directory of its own: write puts the input there, kymo runs as a child
// process, and read fetches what it left. The test's name is part of the directory name, so tests
// of one run do not see each other's files.
struct PlotCli : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kymo_plot_cli_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of a run that died before TearDown must go: a stale out.svg would break the check
    // that refused input leaves no picture.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  // Binary mode keeps tabs and newlines as given. The temporary stream closes at the end of the
  // statement, so the text is on disk before kymo starts.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string, which is why the tests check a size
  // before they index into the bytes.
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs kymo with the arguments (already quoted); stderr goes to err.txt.
  int kymo(const std::string& args) const {
    const std::string cmd =
        std::string("'") + KYMO_BIN + "' " + args + " 2> '" + path("err.txt") + "'";
    // system returns a wait status, not the exit code. The -1 for an abnormal end equals none of
    // the expected codes.
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Two panels from three x columns: A, its overlay fit and B share the title Peak (pA), while Rise
// (ms) opens a second panel. The columns differ in length (4, 3, 2 and 3 values), and C ends in a
// nan.
const char* kTwoPanels =
    "cell 1 & 2\n"
    "Time (ms)\tPeak (pA)-A\tPeak (pA)-fit\tTime (ms)\tPeak (pA)-B\tSweep\tRise (ms)-C\n"
    "100\t-20\t-21\t100\t-5\t1\t0.5\n"
    "200\t-35\t-33\t200\t-8\t2\t0.7\n"
    "300\t-50\t-49\t\t\t3\tnan\n"
    "400\t-42\t\t\t\t\t\n";

TEST_F(PlotCli, DrawsAnSvgThatParses) {
  write("in.tsv", kTwoPanels);
  ASSERT_EQ(kymo("plot '" + path("in.tsv") + "' --title 'Peaks <all>' -o '" + path("out.svg") +
                 "'"),
            0)
      << read("err.txt");
  const std::string svg = read("out.svg");
  EXPECT_NE(svg.find("<title>Peaks &lt;all&gt;</title>"), std::string::npos);
  // The title is drawn in the picture too, ahead of the caption.
  EXPECT_NE(svg.find(">Peaks &lt;all&gt;: "), std::string::npos);
  EXPECT_NE(svg.find("cell 1 &amp; 2"), std::string::npos);  // the caption
  EXPECT_NE(svg.find("Peak (pA)"), std::string::npos);
  EXPECT_NE(svg.find("Rise (ms)"), std::string::npos);      // second panel
  // The nan in C must not reach a coordinate. The search covers the whole file, so no title or
  // label in the input may contain these letters either.
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  if (std::system("python3 -c 'import xml.etree' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 is not available to parse the SVG";
  // The path is passed as argv[1]. ElementTree puts the namespace before the tag name, hence
  // endswith; a parse error raises and also ends with a non-zero code.
  const std::string check = "python3 -c \"import sys, xml.etree.ElementTree as E; "
                            "r = E.parse(sys.argv[1]).getroot(); "
                            "sys.exit(0 if r.tag.endswith('svg') else 1)\" '" +
                            path("out.svg") + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(PlotCli, OptionsAndOtherFormats) {
  write("in.tsv", kTwoPanels);
  // A logarithmic x axis needs positive values; the x columns here run from 100 to 400 and from 1
  // to 3.
  ASSERT_EQ(kymo("plot '" + path("in.tsv") + "' --style M --log-x --caption C --width 1200 " +
                 "--height 700 -o '" + path("out.svg") + "'"),
            0)
      << read("err.txt");
  EXPECT_NE(read("out.svg").find("1200"), std::string::npos);

  ASSERT_EQ(kymo("plot '" + path("in.tsv") + "' -o '" + path("out.hpgl") + "'"), 0)
      << read("err.txt");
  const std::string hpgl = read("out.hpgl");
  ASSERT_GT(hpgl.size(), 100u);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x1b
  // escape.
  EXPECT_EQ(hpgl.substr(0, 2), "\x1b" "E");
  EXPECT_NE(hpgl.find("IN;"), std::string::npos);
  EXPECT_EQ(hpgl.find("SC0,0,0,0"), std::string::npos);

  ASSERT_EQ(kymo("plot '" + path("in.tsv") + "' --title T -o '" + path("out.cgm") + "'"), 0)
      << read("err.txt");
  const std::string cgm = read("out.cgm");
  ASSERT_GT(cgm.size(), 100u);
  // BEGIN METAFILE: class 0, element 1.
  EXPECT_EQ(static_cast<unsigned char>(cgm[0]), 0x00);
  // The top three bits are the low end of the element number, so 0x20 means 1; the mask drops the
  // five length bits, which depend on the data.
  EXPECT_EQ(static_cast<unsigned char>(cgm[1]) & 0xE0, 0x20);
}

TEST_F(PlotCli, BadInputIsRefusedWithTheLine) {
  write("bad.tsv", "T\tV-A\n1\t2\n3\tfour\n");
  EXPECT_EQ(kymo("plot '" + path("bad.tsv") + "' -o '" + path("out.svg") + "'"), 2);
  EXPECT_NE(read("err.txt").find("line 3"), std::string::npos) << read("err.txt");
  EXPECT_FALSE(fs::exists(path("out.svg")));

  // A valid input, so that each case using it fails for its own option or output path.
  write("in.tsv", "T\tV-A\n1\t2\n");
  struct Case {
    std::string args;
    int rc;
  };
  // Code 1 stands for a file that cannot be opened, for reading or writing; code 2 for arguments
  // that are refused.
  const Case cases[] = {
      {"plot '" + path("missing.tsv") + "' -o '" + path("o.svg") + "'", 1},
      {"plot '" + path("in.tsv") + "' -o '" + path("o.png") + "'", 2},
      {"plot '" + path("in.tsv") + "'", 2},
      {"plot '" + path("in.tsv") + "' --width 0 -o '" + path("o.svg") + "'", 2},
      {"plot '" + path("in.tsv") + "' --height 99999 -o '" + path("o.svg") + "'", 2},
      {"plot '" + path("in.tsv") + "' --bogus -o '" + path("o.svg") + "'", 2},
      {"plot '" + path("in.tsv") + "' -o '" + path("no/such/dir/o.svg") + "'", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(kymo(c.args), c.rc) << c.args;
}

}  // namespace
