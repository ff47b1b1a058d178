// `kymo params show` and `kymo params set`, run as the user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "test_dir.h"

namespace {

using kymo::test::read_text;
using kymo::test::TempDir;
using kymo::test::write_text;

// code is the exit status, or -1 when popen fails or the shell does not exit normally. A program
// that the shell cannot find gives 127 instead.
struct KymoRun {
  int code;
  std::string out;
};

// Puts the text in single quotes for the shell, where only the quote itself needs care: it closes
// the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. Keys with
// blanks and parentheses rely on this to arrive as one argument.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs kymo with the arguments; stdout and stderr together.
KymoRun kymo(const std::vector<std::string>& args) {
  std::string cmd = quote(KYMO_BIN);
  for (const auto& a : args) cmd += " " + quote(a);
  // popen in read mode catches only standard output; without the redirection, error messages would
  // bypass the checks.
  cmd += " 2>&1";
  KymoRun r{-1, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // The output is read to its end before this call. Closing earlier could break the pipe under a
  // program that is still writing and change its exit status.
  const int status = ::pclose(p);
  // The exit code is only meaningful after a normal exit, so WIFEXITED has to be asked first.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Counts line breaks, so a last line without one is not included.
int count_lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Without a file the built-in settings are printed, one key to a line. Calling rfind with position
// 0 tests for a prefix: it can match only at the very start, so 0 means the output begins with
// that text.
TEST(KymoParams, ShowDefaults) {
  const KymoRun r = kymo({"params", "show"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind(
                "Sweeps=\nComment=\nAutomatic Vertical Scaling:All,One,Ten,Full,Edit,Keep Same=A\n"
                "Axes=1\nCalibration bar=0\n",
                0),
            0u);
  EXPECT_EQ(count_lines(r.out), 58);
  // The breaks on both sides make this match a whole line, so a longer key or a value with more
  // digits does not pass.
  EXPECT_NE(r.out.find("\nCSD Electrode spacing (or SkewVal)=0.107\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nAuto read next?=0\n"), std::string::npos);
}

// Two situations in turn: a file that does not exist yet is written with the full set, while an
// existing one gets only the keys named on the command line.
TEST(KymoParams, SetCreatesThenChangesOnlyTheGivenKeys) {
  TempDir dir;
  const std::string f = dir.file("mine.kyt");
  KymoRun r = kymo({"params", "set", f, "Calibration bar=5", "analysisType=h", "Sweeps=1..40"});
  ASSERT_EQ(r.code, 0) << r.out;
  // A new file gets the whole set: the section line, 58 keys, and cursor
  // sets 2 to 10 (end and width) with their count.
  EXPECT_EQ(count_lines(read_text(f)), 59 + 2 * 9 + 1);

  r = kymo({"params", "show", f});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Sweeps=1..40\n", 0), 0u);
  EXPECT_NE(r.out.find("\nCalibration bar=5\n"), std::string::npos);
  // The type was typed as "h" and is stored in upper case. The label of the next row is part of
  // the search so that another row's H cannot match.
  EXPECT_NE(r.out.find("=H\nX axis:"), std::string::npos);

  // Replaces the full file with a short one. The spacing must keep its six decimals as typed, and
  // the keys that are absent must not be filled in.
  write_text(f,
             "; mine\n[General]\nFont=Arial\n\n[Parameters]\nCSD Electrode spacing (or "
             "SkewVal)=0.123456\n");
  r = kymo({"params", "set", f, "Comment=hello world"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(
      read_text(f),
      "; mine\n[General]\nFont=Arial\n\n[Parameters]\nCSD Electrode spacing (or SkewVal)=0.123456\n"
      "Comment=hello world\n");
}

// All assignments are checked before anything is written: in the second case Axes=1 is valid, but
// Sweeps=0 is refused and the file still says Axes=0.
TEST(KymoParams, RefusalsExitWithTwoAndWriteNothing) {
  TempDir dir;
  const std::string f = dir.file("keep.kyt");
  write_text(f, "[Parameters]\nAxes=0\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"Calibration bar=30"},
       "Parameter Error: Calibration bar\nmust be an integer between 0 and 25!"},
      {{"Axes=1", "Sweeps=0"},
       "Parameter Error: Sweeps\nmust be a valid list of numbers  between 1 and 32000!"},
      {{"Calibraton bar=3"}, "closest: \"Calibration bar\""},
      {{"oops"}, "expected KEY=VALUE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"params", "set", f};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const KymoRun r = kymo(args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(read_text(f), "[Parameters]\nAxes=0\n");
  }
  // Usage errors share exit code 2: no subcommand, an unknown one, and a set without any
  // assignment.
  EXPECT_EQ(kymo({"params"}).code, 2);
  EXPECT_EQ(kymo({"params", "frobnicate"}).code, 2);
  EXPECT_EQ(kymo({"params", "set", f}).code, 2);
}

// A path that cannot be read exits with 1, which scripts can tell from the 2 given for wrong
// input. A directory counts as unreadable and is left in place.
TEST(KymoParams, FilesThatCannotBeReadAreReported) {
  TempDir dir;
  EXPECT_EQ(kymo({"params", "show", dir.file("missing.kyt")}).code, 1);
  EXPECT_EQ(kymo({"params", "show", dir.path().string()}).code, 1);
  EXPECT_EQ(kymo({"params", "set", dir.path().string(), "Axes=1"}).code, 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

TEST(KymoParams, ARecordingIsNeverTakenForAParameterFile) {
  TempDir dir;
  const std::string rec = dir.file("cell.abf");
  // The section header behind the 2048 binary bytes is bait: a reader that merely searched for it
  // would accept the file, and set would then write into it.
  const std::string image = std::string("ABF \x66\x66\xe6\x3f", 8) + std::string(2040, '\0') + "[Parameters]\n";
  write_text(rec, image);
  // Covers reading and writing, through both params and run. any.abf is never written here, so the
  // run commands have to refuse the parameter path before they complain about the recording.
  const std::vector<std::vector<std::string>> attempts = {
      {"params", "set", rec, "Axes=0"},
      {"params", "show", rec},
      {"run", dir.file("any.abf"), "--params", rec},
      {"run", dir.file("any.abf"), "--save-params", rec},
  };
  for (const auto& args : attempts) {
    const KymoRun r = kymo(args);
    EXPECT_EQ(r.code, 2) << args[0] << " " << args[1] << ": " << r.out;
    EXPECT_NE(r.out.find("not a parameter file"), std::string::npos) << r.out;
    EXPECT_EQ(read_text(rec), image) << "the recording was changed by " << args[1];
  }
}

// Asking for help is a success, so the exit code is 0 even where the command would otherwise need
// arguments, as params set does.
TEST(KymoCommandLine, EveryCommandAndSubCommandHasHelp) {
  const std::vector<std::vector<std::string>> asks = {
      {"--help"},         {"help"},           {"info", "--help"},  {"export", "--help"},
      {"synth", "--help"}, {"plot", "--help"}, {"run", "--help"},   {"params", "--help"},
      {"params", "show", "--help"},           {"params", "set", "--help"},
  };
  for (const auto& args : asks) {
    const KymoRun r = kymo(args);
    EXPECT_EQ(r.code, 0) << args.back() << " after " << args.front() << ": " << r.out;
    EXPECT_NE(r.out.find("usage"), std::string::npos) << r.out;
  }
}

// The refusal names the option that lifts it. With --force the old content is gone and the file
// starts with the recording's own signature.
TEST(KymoCommandLine, SynthNeverReplacesAFileUnlessForced) {
  TempDir dir;
  const std::string f = dir.file("kept.abf");
  write_text(f, "precious");
  KymoRun r = kymo({"synth", f, "--sweeps", "2"});
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("--force"), std::string::npos) << r.out;
  EXPECT_EQ(read_text(f), "precious");
  r = kymo({"synth", f, "--sweeps", "2", "--force"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_text(f).rfind("ABF ", 0), 0u);
}

}  // namespace
