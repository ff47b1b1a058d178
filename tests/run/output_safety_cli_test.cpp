// kymo's outputs never destroy data, and its exit status says whether what
// was asked for came about: a table of command lines, each in a fresh folder,
// run as the user the tests run as and, when that is the superuser (as in
// CI), again as the ordinary user "nobody".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the kymo binary through the shell in a temporary folder and compares its files, exit status
// and streams with what a table row expects. The parameterized test takes a row through three
// steps in a fixed order: make the files, run the command line, check what is left. The folder
// carries the state between the steps, often as a ".copy" file that the check compares with the
// original. When the tests run as the superuser, the last test starts this same program again as
// nobody, filtered to the table.
struct Folder {
  fs::path path;
  Folder() {
    std::string t = (fs::temp_directory_path() / "kymo-outputs-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the mutable buffer. On
    // failure `path` stays empty, which the table test asserts against before it makes any file.
    if (::mkdtemp(t.data())) path = t;
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, as a destructor must.
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& n) const { return (path / n).string(); }
};

// A file that cannot be opened reads as "", so a comparison with non-empty text also proves that
// the file is there.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// bytes are on file before the next command runs.
void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct KymoRun {
  int rc = -1;
  std::string out, err;
};

// `args` as a shell command line after "kymo", in folder `d`.
KymoRun kymo(const Folder& d, const std::string& args) {
  // `args` is left unquoted so that the shell splits it and expands patterns such as r*.abf. The
  // redirections take effect after the cd, so both captures land in the case's folder.
  const std::string cmd = "cd '" + d.path.string() + "' && '" KYMO_BIN "' " + args + " >.out 2>.err";
  const int status = std::system(cmd.c_str());
  KymoRun r;
  // -1 stands for a shell that did not exit normally; no row expects it.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(d.file(".out"));
  r.err = slurp(d.file(".err"));
  // The captures are removed so that the folder holds only what the case and kymo put there.
  fs::remove(d.file(".out"));
  fs::remove(d.file(".err"));
  return r;
}

// A small recording, "rec.abf", and its bytes.
std::string make_recording(const Folder& d, const char* name = "rec.abf", const char* options = "--sweeps 4") {
  // The "--" lets a name that begins with a dash, such as "-dash.abf", pass as a name and not as
  // an option.
  const KymoRun r = kymo(d, std::string("synth ") + options + " -- " + name);
  EXPECT_EQ(r.rc, 0) << r.err;
  return slurp(d.file(name));
}

// `name` becomes part of the gtest name, so it must be unique and made of letters, digits or
// underscores. `args` is shell text, and `make` has to create every file it names as input.
struct Case {
  const char* name;
  bool rootOnly;
  std::function<void(const Folder&)> make;
  std::string args;
  int rc;
  std::function<void(const Folder&, const KymoRun&)> check;
};

// Needs `with_copy` in the row's make step. Empty error output fails too: a refusal has to be
// explained.
void unchanged_recording(const Folder& d, const KymoRun& r) {
  EXPECT_EQ(slurp(d.file("rec.abf")), slurp(d.file("rec.copy"))) << "the recording changed";
  EXPECT_FALSE(r.err.empty());
}

void with_copy(const Folder& d) { put(d.file("rec.copy"), make_recording(d)); }

// Output files refused by export or run expect status 2. A refused parameter edit, a refused
// append and an average without sweeps expect 1; the other rows expect 0.
const Case kCases[] = {
    {"ExportOverItsInput", false, with_copy, "export rec.abf -o rec.abf", 2, unchanged_recording},
    {"PictureOverItsInput", false, with_copy, "run rec.abf --quiet --set Average=Y --picture rec.abf", 2,
     unchanged_recording},
    {"ExportOverItsInputThroughALink", false,
     [](const Folder& d) {
       with_copy(d);
       // The link's target is relative to the link's own folder, so alias.tsv leads to the input
       // although the two names have nothing in common.
       fs::create_symlink("rec.abf", d.file("alias.tsv"));
     },
     "export rec.abf -o alias.tsv", 2, unchanged_recording},
    {"ResultsOverAnotherRecording", false,
     [](const Folder& d) {
       with_copy(d);
       make_recording(d, "other.abf");
       put(d.file("other.copy"), slurp(d.file("other.abf")));
     },
     "run rec.abf --quiet --set analysisType=M --cursors 5:4 --results other.abf", 2,
     [](const Folder& d, const KymoRun&) { EXPECT_EQ(slurp(d.file("other.abf")), slurp(d.file("other.copy"))); }},
    {"ReadOnlyTableAndResults", false,
     [](const Folder& d) {
       with_copy(d);
       // Mode bits do not stop the superuser from writing, so in a run as root the refusal has to
       // come from kymo itself.
       put(d.file("ro.tsv"), "keep");
       ::chmod(d.file("ro.tsv").c_str(), 0444);
     },
     "run rec.abf --quiet --set analysisType=M --cursors 5:4 --results ro.tsv --table ro.tsv", 2,
     [](const Folder& d, const KymoRun&) {
       EXPECT_EQ(slurp(d.file("ro.tsv")), "keep");
       struct stat st {};
       ::stat(d.file("ro.tsv").c_str(), &st);
       // Equal text alone would not show a file replaced by one with another mode.
       EXPECT_EQ(st.st_mode & 07777, 0444u);
     }},
    {"ReadOnlyParameterFileBySet", false,
     [](const Folder& d) {
       put(d.file("ro.kyt"), "[Parameters]\nSweeps=1..2\n");
       ::chmod(d.file("ro.kyt").c_str(), 0444);
     },
     "params set ro.kyt Sweeps=1..3", 1,
     [](const Folder& d, const KymoRun&) { EXPECT_EQ(slurp(d.file("ro.kyt")), "[Parameters]\nSweeps=1..2\n"); }},
    {"ReadOnlyParameterFileBySaveParams", false,
     [](const Folder& d) {
       with_copy(d);
       put(d.file("ro.kyt"), "[Parameters]\nSweeps=1..2\n");
       ::chmod(d.file("ro.kyt").c_str(), 0444);
     },
     "run rec.abf --quiet --save-params ro.kyt", 2,
     [](const Folder& d, const KymoRun&) { EXPECT_EQ(slurp(d.file("ro.kyt")), "[Parameters]\nSweeps=1..2\n"); }},
    {"ParametersSavedBackToTheirFile", false,
     [](const Folder& d) {
       make_recording(d);
       // The file starts with 1..2, so finding "1..3" in it afterwards shows that the save took
       // place.
       put(d.file("p.kyt"), "[Parameters]\nSweeps=1..2\n");
     },
     "run rec.abf --quiet --params p.kyt --set Sweeps=1..3 --save-params p.kyt", 0,
     [](const Folder& d, const KymoRun&) { EXPECT_NE(slurp(d.file("p.kyt")).find("1..3"), std::string::npos); }},
    {"DeviceIsWrittenNotReplaced", true,
     [](const Folder& d) {
       make_recording(d);
       // A null device of our own: the machine's /dev/null is never touched.
       ::mknod(d.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3));
     },
     "export rec.abf -o null", 0,
     [](const Folder& d, const KymoRun&) {
       // lstat does not follow links, so this looks at the name itself: a regular file put in the
       // device's place would fail.
       struct stat st {};
       ::lstat(d.file("null").c_str(), &st);
       EXPECT_TRUE(S_ISCHR(st.st_mode));
     }},
    {"DashIsStandardOutput", false, [](const Folder& d) { make_recording(d); }, "export rec.abf -o -", 0,
     [](const Folder& d, const KymoRun& r) {
       EXPECT_EQ(r.out.rfind("sweep\ttime_ms", 0), 0u) << r.out.substr(0, 80);
       EXPECT_FALSE(fs::exists(d.file("-")));
     }},
    {"UsersPartFileIsLeftAlone", false,
     [](const Folder& d) {
       make_recording(d);
       put(d.file("out.tsv.part"), "the user's notes");
     },
     "export rec.abf -o out.tsv", 0,
     [](const Folder& d, const KymoRun&) {
       EXPECT_EQ(slurp(d.file("out.tsv.part")), "the user's notes");
       EXPECT_GT(fs::file_size(d.file("out.tsv")), 100u);
     }},
    {"UsersHiddenFileBesideARecordingSurvivesAnAppend", false,
     [](const Folder& d) {
       make_recording(d);
       put(d.file(".rec.abf.backup"), "notes");
     },
     "run rec.abf --quiet --set Average=Y --answers append", 0,
     [](const Folder& d, const KymoRun&) { EXPECT_EQ(slurp(d.file(".rec.abf.backup")), "notes"); }},
    {"AppendToARecordingWithTwoNames", false,
     [](const Folder& d) {
       // rec.copy is a separate file, not a third link, so it stays a valid reference if the
       // recording is changed through either name.
       with_copy(d);
       ::link(d.file("rec.abf").c_str(), d.file("second.abf").c_str());
     },
     "run rec.abf --quiet --set Average=Y --answers append", 1,
     [](const Folder& d, const KymoRun& r) {
       unchanged_recording(d, r);
       EXPECT_NE(r.err.find("hard links"), std::string::npos) << r.err;
     }},
    {"NoSweepAveragedIsNotDone", false,
     [](const Folder& d) {
       // Two whole sweeps of 4000 bytes end at byte 10560 and the cut falls at 11560, so sweep 3
       // keeps 1000 of its 4000 bytes. It is the only sweep in the list, which leaves nothing to
       // average.
       make_recording(d, "rec.abf", "--abf2 --sweeps 4");
       // Cut inside sweep 3 (samples from byte 2560, sweeps of 2000 samples).
       fs::resize_file(d.file("rec.abf"), 2560 + 2 * 2000 * 2 + 1000);
     },
     "run rec.abf --quiet --set Average=Y --set Sweeps=3 --answers append", 1,
     [](const Folder&, const KymoRun& r) {
       EXPECT_NE(r.err.find("No sweep was averaged"), std::string::npos) << r.err;
       EXPECT_NE(r.err.find("There is no average to append"), std::string::npos) << r.err;
     }},
    {"HeaderWarningsReachRun", false,
     [](const Folder& d) {
       make_recording(d, "rec.abf", "--sweeps 4 --tag 10=hello");
       // The header counts more tags than the file holds.
       std::fstream f(d.file("rec.abf"), std::ios::in | std::ios::out | std::ios::binary);
       const std::int32_t tags = 1000000;
       // Opened for both reading and writing, the file is not truncated: only these four bytes
       // change. The stream closes when the lambda returns, before kymo reads the file.
       f.seekp(48);
       f.write(reinterpret_cast<const char*>(&tags), 4);
     },
     "run rec.abf --quiet --set Average=Y", 0,
     [](const Folder&, const KymoRun& r) { EXPECT_NE(r.err.find("1000000 tags"), std::string::npos) << r.err; }},
    {"DashDashEndsTheOptions", false, [](const Folder& d) { make_recording(d, "-dash.abf"); }, "info -- -dash.abf", 0,
     [](const Folder&, const KymoRun& r) { EXPECT_EQ(r.out.rfind("-dash.abf\n", 0), 0u) << r.out; }},
    {"JsonOfANameThatIsNotUtf8", false,
     [](const Folder& d) {
       make_recording(d);
       fs::rename(d.file("rec.abf"), d.file("r\xE9\xFF.abf"));
     },
     "info --json r*.abf", 0,
     [](const Folder& d, const KymoRun& r) {
       // Each invalid byte becomes its own replacement character, so the readable name loses
       // information. The byte list keeps it: 233 and 255 are the \xE9 and \xFF of the rename.
       EXPECT_NE(r.out.find("\"r\\ufffd\\ufffd.abf\""), std::string::npos) << r.out.substr(0, 200);
       EXPECT_NE(r.out.find("\"pathBytes\": [114,233,255,46,97,98,102]"), std::string::npos);
       put(d.file("j.json"), r.out);
       if (std::system("python3 -c 'import json' 2>/dev/null") == 0) {
         const std::string check = "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" + d.file("j.json") + "'";
         EXPECT_EQ(std::system(check.c_str()), 0) << "not valid JSON";
       }
     }},
    {"NameExactInText", false,
     [](const Folder& d) {
       make_recording(d);
       // Unlike the JSON output, plain text must give the byte back unchanged.
       fs::rename(d.file("rec.abf"), d.file("r\xE9.abf"));
     },
     "info r*.abf", 0,
     [](const Folder&, const KymoRun& r) { EXPECT_EQ(r.out.rfind("r\xE9.abf\n", 0), 0u); }},
    {"HelpNamesEveryExitStatus", false, [](const Folder&) {}, "help", 0,
     [](const Folder&, const KymoRun& r) { EXPECT_NE(r.out.find("255 out of memory"), std::string::npos) << r.out; }},
};

class OutputSafety : public ::testing::TestWithParam<Case> {};

TEST_P(OutputSafety, DoesWhatItSaysAndNoMore) {
  const Case& c = GetParam();
  if (c.rootOnly && ::geteuid() != 0) GTEST_SKIP() << "needs the superuser (mknod)";
  Folder d;
  // With an empty path, `file` would return bare names and the case would write into the current
  // directory.
  ASSERT_FALSE(d.path.empty());
  c.make(d);
  const KymoRun r = kymo(d, c.args);
  // EXPECT lets the check run after a wrong status, so the report also tells what became of the
  // files.
  EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
  c.check(d, r);
}

// The prefix "Table" is part of the filter that the test below passes to its child; rename both
// together.
INSTANTIATE_TEST_SUITE_P(Table, OutputSafety, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(OutputSafetyAsUser, TheTableHoldsForAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "already an ordinary user: the table ran as one";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  char self[4096] = {};
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const pid_t pid = ::fork();
  // The child either becomes setpriv or leaves through _exit, so it never returns into gtest's
  // code. The filter leaves this test out of the new run.
  if (pid == 0) {
    ::execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self,
            "--gtest_filter=Table/OutputSafety.*", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "cannot run as nobody here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the table failed as nobody (status " << status << ")";
}

}  // namespace
