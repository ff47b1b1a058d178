// kymo run in a lab's pipeline: folders (with --recursive), manifests with
// --index and --shard, name templates and --out-dir, refused collisions,
// --keep-going and --fail-fast, sidecars and --params-from, long tables and
// kymo table merge. Recordings are made with kymo synth.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sha256.h"

namespace fs = std::filesystem;

namespace {

// What one run of the program left behind. The exit code stays -1 unless the command ended by a
// normal exit, so a test that expects 0, 1 or 2 fails in that case.
struct Result {
  int rc = -1;
  std::string out;
  std::string err;
};

// Gives each test a folder of its own, named after the test and the process so that tests running
// side by side do not meet. The program is started inside that folder: the tests name files
// relative to it on the command line, and use path() to reach the same files from here.
class RunBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           (std::string("kymo_batch_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // A folder without permissions cannot be emptied, so the one that a test locks is opened again
    // before the removal. The error code keeps this from throwing in the tests that have no such
    // folder.
    fs::permissions(dir_ / "cells" / "locked", fs::perms::owner_all, ec);
    fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Reads the bytes as they are, without translating line ends. A file that cannot be opened gives
  // an empty string, so two missing files compare equal; check the exit code or the contents
  // before relying on such a comparison.
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Runs the program through the shell and collects what it printed. The arguments are pasted in
  // unquoted, so names with spaces or braces need their own quotes. The text in env stands
  // directly before the program and can be a variable setting or a wrapper such as setpriv. The
  // shell opens the two redirected files itself, before such a wrapper changes the user. Each call
  // overwrites the texts of the one before.
  Result kymo(const std::string& args, const std::string& env = "") const {
    const std::string out = path("stdout.txt"), err = path("stderr.txt");
    const std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" KYMO_BIN "' " + args +
                            " >'" + out + "' 2>'" + err + "'";
    Result r;
    const int status = std::system(cmd.c_str());
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // A small episodic recording with a step of `height` on channel 0.
  void synth(const std::string& name, int height) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    // The two sweeps matter to the callers: each recording gives two table rows, which is why the
    // expected lists name every analysed file twice.
    const Result r = kymo("synth '" + name + "' --force --sweeps 2 --samples 400 --interval 100 --step 0:10:20:" +
                          std::to_string(height));
    // A fatal assertion in a helper returns from the helper only. The test goes on, and its later
    // checks then fail as well.
    ASSERT_EQ(r.rc, 0) << r.err;
  }

  // The cells of column `column` in a TSV table, row by row.
  static std::vector<std::string> column(const std::string& table, const std::string& name) {
    // The first line is the header; until the column is found there, the index is -1. An unknown
    // column gives an empty list. Rows are split at line ends without regard to quotes, so this
    // suits TSV only.
    std::istringstream in(table);
    std::string line;
    std::vector<std::string> cells;
    int at = -1;
    while (std::getline(in, line)) {
      std::vector<std::string> row;
      std::stringstream ss(line);
      std::string c;
      while (std::getline(ss, c, '\t')) row.push_back(c);
      if (at < 0) {
        for (std::size_t i = 0; i < row.size(); ++i)
          if (row[i] == name) at = static_cast<int>(i);
        if (at < 0) return {};
        continue;
      }
      // getline gives no last cell when a row ends in a tab, so a row can be shorter than the
      // header. The missing cell counts as empty.
      cells.push_back(static_cast<std::size_t>(at) < row.size() ? row[static_cast<std::size_t>(at)] : "");
    }
    return cells;
  }

  // Cursors are END:WIDTH, so 10:5 is the window from 5 to 10 ms. The trailing space lets further
  // options be appended directly.
  static constexpr const char* kMeasure = "--quiet --set analysisType=M --cursors 10:5 ";

  fs::path dir_;
};

TEST_F(RunBatch, FoldersGiveEveryRecordingBelowInSortedOrderWithFolderAndRecordingColumns) {
  synth("cells/c2/b.abf", 20);
  synth("cells/c1/a.abf", 10);
  synth("cells/top.abf", 5);
  synth("cells/c1/deeper/z.abf", 30);
  fs::create_directories(path("cells/empty"));
  { std::ofstream(path("cells/notes.txt")) << "not a recording\n"; }

  Result r = kymo(std::string("run cells --recursive ") + kMeasure + "--table t.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string t = slurp(path("t.tsv"));
  // The order is that of the whole paths: cells/c1/deeper comes before cells/c2, and cells/top.abf
  // last, although the recordings were made in another order. The text file and the empty folder
  // add no rows and do not spoil the exit code.
  const std::vector<std::string> files = {"cells/c1/a.abf", "cells/c1/a.abf", "cells/c1/deeper/z.abf",
                                          "cells/c1/deeper/z.abf", "cells/c2/b.abf", "cells/c2/b.abf",
                                          "cells/top.abf", "cells/top.abf"};
  EXPECT_EQ(column(t, "file"), files);
  // Rows 0 and 1 are the two sweeps of a.abf, so row 2 is the first one from the deeper folder.
  EXPECT_EQ(column(t, "folder")[2], "cells/c1/deeper");
  EXPECT_EQ(column(t, "recording")[2], "z.abf");
  EXPECT_EQ(r.err, "");  // --quiet: no summary when every recording was analysed

  // Without --recursive only the folder's own recordings.
  r = kymo(std::string("run cells ") + kMeasure + "--table flat.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(column(slurp(path("flat.tsv")), "file"), std::vector<std::string>(2, "cells/top.abf"));
}

TEST_F(RunBatch, BadFoldersGetAClearMessageAndADefinedExitCode) {
  synth("cells/c1/a.abf", 10);
  fs::create_directories(path("none/sub"));
  // A link back up: followed once, never in a loop.
  fs::create_directory_symlink("..", path("cells/c1/up"));

  Result r = kymo(std::string("run none --recursive ") + kMeasure);
  // Exit code 2 means that the request left nothing to run. The searches below that find a
  // recording but miss a part of the tree run what they found and exit 1.
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("none: no .abf recordings in this folder or below it"), std::string::npos) << r.err;

  r = kymo(std::string("run cells --recursive ") + kMeasure + "--table t.tsv");
  EXPECT_EQ(r.rc, 1) << r.err;  // a link loop was skipped: not everything named was searched
  EXPECT_NE(r.err.find("leads back into a folder already searched"), std::string::npos) << r.err;
  EXPECT_EQ(column(slurp(path("t.tsv")), "file"), std::vector<std::string>(2, "cells/c1/a.abf"));

  // Root reads every folder: the unreadable case runs as nobody where it can.
  std::string as_user;
  // Permission bits do not stop root, so the locked folder would be read after all. The trial
  // command shows whether changing the user works here; if not, the rest of the test is skipped.
  if (::geteuid() == 0) {
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
      GTEST_SKIP() << "cannot run as nobody here, and root reads every folder";
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    // The other user has to enter the test's folder and write the table there.
    fs::permissions(dir_, fs::perms::all);
  }
  synth("cells/locked/b.abf", 10);
  // The order counts: the recording must be written before its folder is locked. The link is
  // removed next, so that the locked folder is the only reason left for exit code 1.
  fs::permissions(path("cells/locked"), fs::perms::none);
  fs::remove(path("cells/c1/up"));
  r = kymo(std::string("run cells --recursive ") + kMeasure + "--table t2.tsv", as_user);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("cells/locked: cannot be read"), std::string::npos) << r.err;
  EXPECT_EQ(column(slurp(path("t2.tsv")), "file"), std::vector<std::string>(2, "cells/c1/a.abf"));
  // With --fail-fast a folder that cannot be read ends the command before the first recording,
  // although cells/c1/a.abf could be analysed.
  r = kymo(std::string("run cells --recursive --fail-fast ") + kMeasure, as_user);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("nothing was run"), std::string::npos) << r.err;
}

TEST_F(RunBatch, OutputsThatWouldCollideOrReplaceAnInputAreRefusedBeforeTheRun) {
  synth("d1/a.abf", 10);
  synth("d2/a.abf", 20);
  // Kept to show that the refused runs, two of which aim at this very recording, leave its bytes
  // alone.
  const std::string before = slurp(path("d1/a.abf"));
  struct Case {
    std::string options;
    std::string message;
  };
  // Both inputs have the stem a, so a name built from the stem alone is the same for both. With
  // --index 1 only one recording is left, and there the clash is between its own picture and
  // results picture. In the fifth case {stem}.abf in the output folder d1 becomes d1/a.abf, which
  // is the first input.
  const Case refused[] = {
      {"--picture p.svg", "two outputs would be written to p-a.svg"},
      {"--results r.tsv", "two outputs would be written to r-a.tsv"},
      {"--picture '{stem}.svg'", "two outputs would be written to a.svg"},
      {"--picture x.svg --results-picture x.svg --table '{folder}.tsv' --index 1", "two outputs would be written"},
      {"--table '{stem}.abf' --out-dir d1", "would write over the recording"},
      {"--picture 'd1/{stem}.abf'", "would write over the recording"},
      {"--picture '{name}.svg'", "{name} is not a name template"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.options);
    const Result r = kymo(std::string("run d1/a.abf d2/a.abf ") + kMeasure + c.options);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");  // nothing ran
  }
  EXPECT_EQ(slurp(path("d1/a.abf")), before);
  EXPECT_FALSE(fs::exists(path("p-a.svg")));

  // Templates that tell the two apart, in an output folder made for them.
  const Result r = kymo(std::string("run d1/a.abf d2/a.abf ") + kMeasure +
                        "--out-dir out --picture 'pics/{folder}-{stem}.svg' --table '{n}-{stem}.tsv'");
  ASSERT_EQ(r.rc, 0) << r.err;
  // The last name is the sidecar of the first table. It is written without being asked for and
  // follows the table into the output folder.
  for (const char* f : {"out/pics/d1-a.svg", "out/pics/d2-a.svg", "out/1-a.tsv", "out/2-a.tsv", "out/1-a.json"})
    EXPECT_TRUE(fs::exists(path(f))) << f;
  EXPECT_EQ(column(slurp(path("out/2-a.tsv")), "file"), std::vector<std::string>(2, "d2/a.abf"));
}

TEST_F(RunBatch, KeepGoingNamesTheFailedRecordingsAndFailFastStopsAtTheFirst) {
  synth("a.abf", 10);
  synth("c.abf", 20);
  { std::ofstream(path("b.abf")) << "not a recording at all\n"; }
  // Half of a good recording starts like a real one, unlike b.abf, which is plain text. Both kinds
  // have to be reported as failed.
  const std::string good = slurp(path("a.abf"));
  { std::ofstream(path("cut.abf"), std::ios::binary) << good.substr(0, good.size() / 2); }

  // With two jobs a later recording can be finished before an earlier one, yet the order of the
  // names and the place where --fail-fast stops must be as with one job.
  for (const char* jobs : {"--jobs 1", "--jobs 2"}) {
    SCOPED_TRACE(jobs);
    Result r = kymo(std::string("run a.abf b.abf cut.abf c.abf ") + jobs + " " + kMeasure + "--table t.tsv");
    EXPECT_EQ(r.rc, 1);
    // The text stops after the opening bracket of the second reason, so the wording for a cut
    // recording is left open.
    EXPECT_NE(r.err.find("kymo run: 2 of 4 recordings analysed; 2 failed: b.abf (this is not an ABF "
                         "recording), cut.abf ("),
              std::string::npos)
        << r.err;
    EXPECT_EQ(column(slurp(path("t.tsv")), "recording"),
              (std::vector<std::string>{"a.abf", "a.abf", "c.abf", "c.abf"}));

    r = kymo(std::string("run a.abf b.abf cut.abf c.abf --fail-fast ") + jobs + " " + kMeasure);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("failed: b.abf"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("c.abf"), std::string::npos) << r.err;  // never reached
    EXPECT_NE(r.err.find("not run (--fail-fast)"), std::string::npos) << r.err;
  }
}

TEST_F(RunBatch, ManifestIndexAndShardChooseRecordingsOfTheList) {
  synth("with space.abf", 10);
  synth("with\ttab.abf", 20);
  synth("c.abf", 30);
  {
    std::ofstream m(path("m.txt"));
    // Blank lines and lines of spaces do not count, the carriage return before a line end is
    // dropped, and a tab inside a name is kept. That leaves four entries: with space, with tab, c
    // and missing.
    m << "with space.abf\n\n   \nwith\ttab.abf\r\nc.abf\nmissing.abf\n";
  }
  struct Case {
    std::string options;
    int rc;
    std::vector<std::string> files;  // the table's recordings, one per sweep row
    std::string message;
  };
  // Shards are blocks of neighbours: of four entries, 1/2 takes the first and second, 2/2 the
  // third and fourth. The missing fourth recording fails only the index or shard that holds it.
  // Index 5 and shard 3/2 are errors in the request itself and give 2, not 1.
  const Case cases[] = {
      {"--index 1", 0, {"with space.abf", "with space.abf"}, ""},
      // A TSV cell cannot hold a tab: the name's tab is a space there.
      {"--index 2", 0, {"with tab.abf", "with tab.abf"}, ""},
      {"--index 4", 1, {}, "missing.abf"},
      {"--index 5", 2, {}, "--index 5 is out of range: the list holds 4 recordings (1..4)"},
      {"--shard 1/2", 0, {"with space.abf", "with space.abf", "with tab.abf", "with tab.abf"}, ""},
      {"--shard 2/2", 1, {"c.abf", "c.abf"}, "1 of 2 recordings analysed; 1 failed: missing.abf"},
      {"--shard 3/2", 2, {}, "--shard needs K/N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Otherwise a case that writes no table could pass or fail on the table of the case before.
    fs::remove(path("t.tsv"));
    const Result r = kymo(std::string("run --manifest m.txt ") + c.options + " " + kMeasure + "--table t.tsv");
    EXPECT_EQ(r.rc, c.rc) << r.err;
    if (!c.files.empty()) EXPECT_EQ(column(slurp(path("t.tsv")), "file"), c.files);
    if (!c.message.empty()) EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A Slurm array task picks its index from the environment; {n} is the place in the list.
  Result r = kymo(std::string("run --manifest m.txt ") + kMeasure + "--table 'part-{n}.tsv'",
                  "SLURM_ARRAY_TASK_ID=3");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(column(slurp(path("part-3.tsv")), "file"), std::vector<std::string>(2, "c.abf"));
  // Places in the list start at 1, so an array that starts at 0 is refused with a hint at the
  // right range.
  r = kymo(std::string("run --manifest m.txt ") + kMeasure, "SLURM_ARRAY_TASK_ID=0");
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("--array=1-N"), std::string::npos) << r.err;
  // Names ended by NUL bytes may hold a line end.
  synth("line\nend.abf", 40);
  {
    std::ofstream m(path("nul.txt"), std::ios::binary);
    // The NUL is streamed as a single character, because a string literal would end at it. Once
    // NUL bytes separate the names, the line end in the second name no longer splits it, and
    // --index 2 finds it whole.
    m << "c.abf" << '\0' << "line\nend.abf" << '\0';
  }
  // CSV is used because its quotes can hold a line end inside a cell.
  r = kymo(std::string("run --manifest nul.txt --index 2 ") + kMeasure + "--table nul.csv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(slurp(path("nul.csv")).find("\"line\nend.abf\""), std::string::npos) << slurp(path("nul.csv"));
  { std::ofstream(path("blank.txt")) << "\n  \n"; }
  r = kymo(std::string("run --manifest blank.txt ") + kMeasure);
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("lists no recordings"), std::string::npos) << r.err;
}

TEST_F(RunBatch, PerFileTablesMergeIntoTheTableOfOneRun) {
  synth("cells/a.abf", 10);
  synth("cells/b.abf", 20);
  // A recording with other channels: its columns are new in the table.
  const Result made = kymo("synth cells/c.abf --force --sweeps 3 --samples 400 --interval 100 --channels 2 "
                           "--name 1=Vm --unit 1=mV");
  ASSERT_EQ(made.rc, 0) << made.err;
  { std::ofstream(path("cells/d.abf")) << "not a recording\n"; }  // fails in both ways
  Result r = kymo(std::string("run cells ") + kMeasure + "--table all.tsv");
  // The run gives 1 because of d.abf, but the table with the other three recordings is still
  // written and serves as the model for the merge.
  ASSERT_EQ(r.rc, 1) << r.err;
  std::string parts;
  for (int i = 1; i <= 4; ++i) {
    r = kymo(std::string("run cells --index ") + std::to_string(i) + " " + kMeasure +
             "--out-dir parts --table '{n}.tsv'");
    // The fourth in sorted order is d.abf, which fails alone just as it did in the whole run. Its
    // part is still named in the merge below, which has to succeed with it.
    ASSERT_EQ(r.rc, i == 4 ? 1 : 0) << r.err;
    parts += " parts/" + std::to_string(i) + ".tsv";
  }
  r = kymo("table merge merged.tsv" + parts);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The comparison is byte for byte. Since c.abf brings columns that the first two parts lack, the
  // merge has to extend the earlier rows with empty cells exactly as a single run does.
  EXPECT_EQ(slurp(path("merged.tsv")), slurp(path("all.tsv")));
  // Makes sure that the second channel did reach the table; without its columns the comparison
  // above would prove little.
  EXPECT_NE(slurp(path("all.tsv")).find("Vm"), std::string::npos);

  // Parts that do not agree are not joined.
  r = kymo(std::string("run cells/a.abf ") + kMeasure + "--table long.tsv --table-format long");
  ASSERT_EQ(r.rc, 0) << r.err;
  r = kymo(std::string("run cells/a.abf ") + kMeasure + "--table a.csv");
  ASSERT_EQ(r.rc, 0) << r.err;
  struct Case {
    std::string parts;
    std::string message;
  };
  // The first part is a good one each time, so the refusal comes from the second: another layout,
  // another separator, or no table at all.
  const Case refused[] = {
      {"parts/1.tsv long.tsv", "long.tsv: is a long table and parts/1.tsv a wide one"},
      {"parts/1.tsv a.csv", "a.csv: its first columns are not file, folder, recording, sweep, start (s)"},
      {"parts/1.tsv cells/a.abf", "cells/a.abf is not a table"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.parts);
    r = kymo("table merge bad.tsv " + c.parts);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("bad.tsv")));
  }
  // The first name after merge is the output. Here it is also an input, and writing it would
  // replace a part.
  r = kymo("table merge parts/1.tsv parts/1.tsv parts/2.tsv");
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("is one of the parts"), std::string::npos) << r.err;
}

TEST_F(RunBatch, ASidecarSaysHowTheTableWasMadeAndRerunsItExactly) {
  synth("cells/a.abf", 10);
  synth("cells/b.abf", 20);
  Result r = kymo("run cells --quiet --set analysisType=H --set 'Filtering (Hz)=2000' --sweeps 2 "
                  "--cursors 5:4,30:20 --table t.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string side = slurp(path("t.json"));
  ASSERT_FALSE(side.empty());
  kymo::Sha256 h;
  const std::string a = slurp(path("cells/a.abf"));
  // The digest is worked out here from the recording's own bytes, so the sidecar's value is
  // checked against the file and not against itself.
  h.update(a.data(), a.size());
  // Only pieces of the sidecar are compared, because the commit and the start time differ between
  // builds and runs. The cursors 5:4,30:20 appear as pairs of numbers in the same order, end
  // before width.
  for (const std::string& want :
       {std::string("\"path\": \"cells/a.abf\", \"size\": ") + std::to_string(a.size()),
        "\"sha256\": \"" + h.hex() + "\"", std::string("\"Filtering (Hz)\": \"2000\""),
        std::string("\"Sweeps\": \"2\""), std::string("\"cursors\": [[5, 4], [30, 20]]"),
        std::string("\"command\": [\"kymo\", \"run\", \"cells\""), std::string("\"commit\": "),
        std::string("\"startedAt\": \"20")})
    EXPECT_NE(side.find(want), std::string::npos) << want << "\n" << side;

  // --sidecar: one beside every picture and results file too, naming its own recording.
  r = kymo("run cells --quiet --set analysisType=M --cursors 10:5 --sidecar --picture p.svg "
           "--results r.tsv --no-sidecar --sidecar");
  // The command gives --no-sidecar and then --sidecar; the files expected below show that the
  // later of the two counts.
  ASSERT_EQ(r.rc, 0) << r.err;
  for (const char* f : {"p-a.json", "p-b.json", "r-a.json", "r-b.json"}) EXPECT_TRUE(fs::exists(path(f))) << f;
  EXPECT_NE(slurp(path("p-b.json")).find("\"output\": \"p-b.svg\""), std::string::npos);
  // With several recordings, the sidecar of one picture must not list the inputs of the others.
  EXPECT_EQ(slurp(path("p-b.json")).find("cells/a.abf"), std::string::npos);

  // No analysis setting is given here, so the type, filter, sweeps and cursors can only come from
  // the sidecar. Losing one of them would make the two tables differ.
  r = kymo("run cells --quiet --params-from t.json --table again.tsv --no-sidecar");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(slurp(path("again.tsv")), slurp(path("t.tsv")));
  EXPECT_FALSE(fs::exists(path("again.json")));

  { std::ofstream(path("bad.json")) << "{\"parameters\": [1, 2"; }
  r = kymo("run cells --quiet --params-from bad.json");
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("is not a sidecar"), std::string::npos) << r.err;
}

TEST_F(RunBatch, LongTablesHaveOneRowPerSweepMeasurementAndWindow) {
  synth("a.abf", 10);
  Result r = kymo(std::string("run a.abf ") + kMeasure + "--table wide.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  r = kymo(std::string("run a.abf ") + kMeasure + "--table long.tsv --table-format long");
  ASSERT_EQ(r.rc, 0) << r.err;
  // Both tables come from the same recording and settings, so the wide one can check the long one.
  const std::string wide = slurp(path("wide.tsv")), tidy = slurp(path("long.tsv"));
  EXPECT_EQ(tidy.substr(0, tidy.find('\n')),
            "file\tfolder\trecording\tsweep\tstart (s)\tmeasurement\twindow\tunit\tvalue");
  // Two sweeps, each with the mean in the window 5..10 ms and the command
  // level there.
  const std::vector<std::string> measurements = {"mean", "command", "mean", "command"};
  const std::vector<std::string> units = {"pA", "mV", "pA", "mV"};
  EXPECT_EQ(column(tidy, "measurement"), measurements);
  EXPECT_EQ(column(tidy, "window"), std::vector<std::string>(4, "5\u201310 ms"));
  EXPECT_EQ(column(tidy, "unit"), units);
  const auto values = column(tidy, "value");
  ASSERT_EQ(values.size(), 4u);
  // Joins the long table's cells back into a wide title: mean, the window and pA give "mean 5–10
  // ms (pA)". The first value under that title must be the same text.
  EXPECT_EQ(values[0], column(wide, column(tidy, "measurement")[0] + " 5\u201310 ms (" + column(tidy, "unit")[0] + ")")[0]);
  r = kymo(std::string("run a.abf ") + kMeasure + "--table-format tall");
  EXPECT_EQ(r.rc, 2);
}

TEST_F(RunBatch, SweepsOnRunIsTheListExportTakes) {
  synth("a.abf", 10);
  Result r = kymo(std::string("run a.abf --sweeps 2 ") + kMeasure + "--table s.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  r = kymo(std::string("run a.abf --set Sweeps=2 ") + kMeasure + "--table set.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(column(slurp(path("s.tsv")), "sweep"), std::vector<std::string>{"2"});
  EXPECT_EQ(slurp(path("s.tsv")), slurp(path("set.tsv")));
  // The list is left out, so the next word is --quiet, which must not be taken as the sweeps.
  r = kymo(std::string("run a.abf --sweeps ") + kMeasure);
  EXPECT_EQ(r.rc, 2);
}

}  // namespace

namespace {

// A gap-free recording is cut into sweeps by the points per sweep; an
// episodic recording before it in the same run must not change that cut,
// whatever --jobs, and a part of a list runs as the whole list does.
TEST_F(RunBatch, AFilesNumbersDoNotDependOnTheFilesBeforeItNorOnJobs) {
  const std::string abf = KYMO_SHARED_ABF_DIR;
  const std::string episodic = abf + "/130618-1-12.abf", gapFree = abf + "/File_axon_2.abf";
  // These recordings are not made by the test, so it is skipped where they are absent.
  if (!fs::exists(episodic) || !fs::exists(gapFree)) GTEST_SKIP() << "no shared recordings in " << abf;
  { std::ofstream(path("m.txt")) << episodic << "\n" << gapFree << "\n"; }
  const std::string run = std::string("run --manifest m.txt ") + kMeasure;
  Result r = kymo(run + "--jobs 1 --table j1.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  r = kymo(run + "--jobs 2 --table j2.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(slurp(path("j1.tsv")), slurp(path("j2.tsv")));
  // Runs the gap-free recording without the episodic one before it. If settings leaked from file
  // to file, its number of sweeps would differ from that in the whole run.
  r = kymo(run + "--index 2 --table part.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::vector<std::string> all = column(slurp(path("j1.tsv")), "file");
  const std::vector<std::string> alone = column(slurp(path("part.tsv")), "file");
  EXPECT_EQ(std::count(all.begin(), all.end(), gapFree), static_cast<long>(alone.size()));
  EXPECT_EQ(alone.size(), 75u);  // 1,200,000 samples in chunks of 16,000
}

}  // namespace

namespace {

TEST_F(RunBatch, VersionNamesTheCommitThatSidecarsRecord) {
  const Result v = kymo("--version");
  ASSERT_EQ(v.rc, 0);
  const std::string prefix = "kymo (Kymotrac) 15.41, commit ";
  // Searching backwards from position 0 can match only at the start, so this tests that the output
  // begins with the prefix.
  ASSERT_EQ(v.out.rfind(prefix, 0), 0u) << v.out;
  // The commit is what stands between the prefix and the end of the first line. The sidecar must
  // hold the same text, which ties a table to the program that made it.
  const std::string commit = v.out.substr(prefix.size(), v.out.find('\n') - prefix.size());
  EXPECT_FALSE(commit.empty());
  synth("a.abf", 10);
  const Result r = kymo(std::string("run a.abf ") + kMeasure + "--table t.tsv");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(slurp(path("t.json")).find("\"commit\": \"" + commit + "\""), std::string::npos);
}

}  // namespace
