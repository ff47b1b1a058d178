// Value forms of each kind of row and the "Parameters" section in files.
#include "params/param_storage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>

#include "params/parameter_table.h"
#include "params/settings_file.h"
#include "test_dir.h"

namespace kymo {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

// The rows hold pointers into s, and the descriptor points into table, so the three are kept
// together for as long as any of them is used. A copied MainTable would still read and write the
// settings of the one it came from.
struct MainTable {
  AnalysisSettings s;
  ParameterTable table;
  DialogDescriptor d;
  // The check is an EXPECT because the ASSERT macros return from the enclosing function, which a
  // constructor does not allow.
  MainTable() { EXPECT_TRUE(build_parameter_table(d, s, table).empty()); }
};

// The rows are built once, and later changes to s show up in them because each row reads its
// setting through a pointer at the moment it is formatted.
TEST(ParamValue, WrittenForms) {
  AnalysisSettings s;
  auto rows = main_parameter_rows(s);
  EXPECT_EQ(format_param_value(rows[23]), "0.107");  // csdSpacing default
  EXPECT_EQ(format_param_value(rows[13]), "50");     // halfWidthPercent
  EXPECT_EQ(format_param_value(rows[10]), "0");      // filterHz
  EXPECT_EQ(format_param_value(rows[48]), "16000");
  EXPECT_EQ(format_param_value(rows[9]), "0");  // autoReadNext 'N'
  EXPECT_EQ(format_param_value(rows[3]), "1");  // showAxes 'Y'
  EXPECT_EQ(format_param_value(rows[2]), "");   // choice: callers use the letter
  // For a choice row format_param_value gives nothing, and stored_param_text puts the letter of
  // the setting in its place.
  EXPECT_EQ(stored_param_text(rows[2]), "A");
  // A value this close to zero is written as a plain 0, although the float itself is not zero.
  // Small values such as 1.5e-7 still keep their digits, as the round trip below shows.
  s.filterHz = 1e-36f;
  EXPECT_EQ(format_param_value(rows[10]), "0");
  s.filterHz = -2.5f;
  EXPECT_EQ(format_param_value(rows[10]), "-2.5");
  s.calibrationBar = -12;
  EXPECT_EQ(format_param_value(rows[4]), "-12");
  s.showAxes = '\0';  // anything but 'Y' is unchecked
  EXPECT_EQ(format_param_value(rows[3]), "0");
  // A text that is too long is cut to 795 characters plus three dots, 798 in all. The 799
  // characters used in the round trip below still pass whole.
  s.commentText = std::string(1000, 'c');
  EXPECT_EQ(stored_param_text(rows[1]), std::string(795, 'c') + "...");
  // Each line break, newline or carriage return, becomes one blank, so a stored value always fills
  // a single line of the file.
  s.commentText = "two\nlines\r";
  EXPECT_EQ(stored_param_text(rows[1]), "two lines ");
}

// store_param_text converts and stores without looking at the row's range: calibrationBar takes
// INT32_MAX here although its row ends at 25. The limits are applied when a whole section is read.
TEST(ParamValue, ReadForms) {
  AnalysisSettings s;
  auto rows = main_parameter_rows(s);
  store_param_text(rows[4], "  -7xyz");
  EXPECT_EQ(s.calibrationBar, -7);
  // A text without a number stores 0 at this level. The section reader behaves differently and
  // keeps the value the setting had.
  store_param_text(rows[4], "abc");
  EXPECT_EQ(s.calibrationBar, 0);
  store_param_text(rows[4], "99999999999999");
  EXPECT_EQ(s.calibrationBar, INT32_MAX);
  store_param_text(rows[10], "1.5x");
  EXPECT_EQ(s.filterHz, 1.5f);
  store_param_text(rows[10], "1e400");  // beyond float: clamped, never infinite
  EXPECT_EQ(s.filterHz, FLT_MAX);
  // The words for non-finite values count as no number, so neither NaN nor infinity can reach a
  // float setting by way of a text.
  store_param_text(rows[10], "nan");
  EXPECT_EQ(s.filterHz, 0.0f);
  store_param_text(rows[10], "inf");
  EXPECT_EQ(s.filterHz, 0.0f);
  store_param_text(rows[17], "Yes");  // first character only
  EXPECT_EQ(s.averageMode, 'Y');
  // A checkbox row is 0 or 1 in its text form but 'N' or 'Y' in the record, so reading and writing
  // must convert in both directions.
  store_param_text(rows[3], "0");
  EXPECT_EQ(s.showAxes, 'N');
  store_param_text(rows[3], "1junk");
  EXPECT_EQ(s.showAxes, 'Y');
  store_param_text(rows[3], "Y");  // only "1" checks
  EXPECT_EQ(s.showAxes, 'N');
}

// This row is assembled by hand around a plain integer: target, flags and label are all that the
// conversion needs. A boolean row keeps 0 or 1 in an int32, unlike the checkbox rows, which keep
// letters.
TEST(ParamValue, BooleanRows) {
  std::int32_t flag = 0;
  ParamDescriptor row;
  row.target = &flag;
  row.flags = PARAM_BOOL;
  row.label = "Annoying Error Messages?";
  EXPECT_EQ(stored_param_text(row), "0");
  // Any nonzero number is reduced to 1 before it is stored, so 5 is written back as "1".
  parse_param_value(row, "5");
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(stored_param_text(row), "1");
  parse_param_value(row, "x");
  EXPECT_EQ(flag, 0);
}

// The capacity counts one place more than the text may use, as for a C string with its terminator:
// capacity 100 keeps 99 of the 500 characters. This cut adds no dots.
TEST(ParamValue, TextsStayWithinTheirCapacity) {
  std::string face = "comic sans ms";
  ParamDescriptor row;
  row.target = TextTarget{&face, 100};
  row.flags = PARAM_TEXT;
  store_param_text(row, std::string(500, 'f'));
  EXPECT_EQ(face, std::string(99, 'f'));
}

// Values of each kind are changed before writing, so a row that is skipped on either side would
// show its default in the second table. Both calls return the number of rows handled.
TEST(ParameterSection, RoundTripOfEveryValue) {
  TempDir dir;
  const std::string f = dir.file("all.kyt");
  MainTable a;
  a.s.sweepListText = "1..20,X5";
  a.s.commentText = "thirty characters of a comment";
  // This text is close to the length at which values are cut, and it has to come back without the
  // three dots.
  a.s.displayChannelsText = std::string(799, '1');
  a.s.autoScaleMode = 'K';
  a.s.analysisType = 'H';
  a.s.showAxes = 'N';
  a.s.calibrationBar = 25;
  a.s.filterHz = 2000.0f;
  a.s.csdSpacing = 0.123456f;
  a.s.triggerLevel = -12.3456f;
  a.s.yUpperLimit[0] = 1.5e-7f;
  a.s.cursorWidthMs[0] = 123456.0f;
  a.s.scopePointsPerSweep = -5;
  a.s.autoReadNext = 'Y';
  a.s.asciiOutput = 'q';  // not a key letter: kept as it is
  a.s.setCursorsFor = 'H';
  ASSERT_EQ(write_parameter_section(kParametersSection, a.d, f), 58);

  MainTable b;
  ASSERT_EQ(read_parameter_section(kParametersSection, b.d, f), 58);
  // The written forms are compared, not the settings, because floats lose digits on the way. The
  // form must be stable: 0.123456 is written as 0.1235, and 0.1235 is written as 0.1235 again.
  for (std::size_t i = 0; i < 58; ++i)
    EXPECT_EQ(stored_param_text(b.d.rows[i]), stored_param_text(a.d.rows[i])) << a.d.rows[i].label;
  EXPECT_EQ(b.s.commentText, a.s.commentText);
  EXPECT_EQ(b.s.displayChannelsText, a.s.displayChannelsText);
  EXPECT_EQ(b.s.sweepListText, "1..20,X5");
  EXPECT_EQ(b.s.asciiOutput, 'q');
  EXPECT_EQ(b.s.setCursorsFor, 'H');
  EXPECT_EQ(b.s.calibrationBar, 25);
  EXPECT_EQ(b.s.scopePointsPerSweep, -5);
  EXPECT_FLOAT_EQ(b.s.csdSpacing, 0.1235f);  // four significant digits
  EXPECT_FLOAT_EQ(b.s.triggerLevel, -12.35f);
  EXPECT_FLOAT_EQ(b.s.yUpperLimit[0], 1.5e-7f);
  // The limit of four digits holds for large values too: 123456 comes back as 123500. Integer rows
  // are written in full.
  EXPECT_FLOAT_EQ(b.s.cursorWidthMs[0], 123500.0f);

  const std::string text = read_text(f);
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test. The keys are the full row labels in row order, with a letter for a choice and 0 or 1 for
  // a checkbox.
  EXPECT_EQ(text.rfind("[Parameters]\nSweeps=1..20,X5\nComment=thirty characters of a comment\n"
                       "Automatic Vertical Scaling:All,One,Ten,Full,Edit,Keep Same=K\nAxes=0\n",
                       0),
            0u);
  EXPECT_NE(text.find("\nAuto read next?=1\n"), std::string::npos);
}

TEST(ParameterSection, MissingAndEmptyValuesLeaveValuesAsTheyWere) {
  TempDir dir;
  const std::string f = dir.file("part.kyt");
  // Section and key names are matched without regard to case: the lower-case section is found, and
  // the upper-case average key sets averageMode to 'P'.
  write_text(f, "[parameters]\ncomment=\nAVERAGE:YES,PICK,Q(ALT PICK),NO=P\nCalibration bar=abc\n");
  MainTable m;
  m.s.commentText = "keep me";
  // This row has no key in the file. If the reader filled the gap with the row's own written form,
  // the value would come back as 0.1235, so a missing key must not touch the setting at all.
  m.s.csdSpacing = 0.123456f;                  // more digits than a file holds
  m.s.sweepListText = std::string(2000, '1');  // longer than a stored value
  FileReadStatus st;
  // The count covers the rows gone through, not the keys found: the file has three keys, and the
  // result is still 58.
  EXPECT_EQ(read_parameter_section(kParametersSection, m.d, f, &st), 58);
  EXPECT_EQ(st, FileReadStatus::Ok);
  EXPECT_EQ(m.s.commentText, "keep me");  // a comment cannot be cleared through a file
  EXPECT_EQ(m.s.averageMode, 'P');
  EXPECT_EQ(m.s.calibrationBar, 0);  // no number: the value stays
  EXPECT_EQ(m.s.csdSpacing, 0.123456f);
  EXPECT_EQ(m.s.sweepListText.size(), 2000u);

  // A missing file is reported only through the status, and the settings stay as they were.
  read_parameter_section(kParametersSection, m.d, dir.file("none.kyt"), &st);
  EXPECT_EQ(st, FileReadStatus::Missing);
  EXPECT_EQ(m.s.commentText, "keep me");
}

// A number is first converted and then limited to the row's range. 99999999999 is clamped by the
// integer conversion and then brought down to 25, and 0 is raised to 1 for the metafile row.
// Blanks around a number and a dropped fraction cause no warning.
TEST(ParameterSection, NumbersOutsideARowsRangeAreLimitedWithAWarning) {
  struct Case {
    const char* stored;
    std::int32_t calibrationBar, metafileUpscale;  // before: 4 and 3
    bool warned;
  } cases[] = {
      {"Calibration bar=30", 25, 3, true},
      {"Calibration bar=-3", 0, 3, true},
      {"Calibration bar=99999999999", 25, 3, true},
      {"Calibration bar=7", 7, 3, false},
      {"Calibration bar= 25 ", 25, 3, false},
      {"Calibration bar=abc", 4, 3, true},  // no number: the value it had
      {"Metafile Upscaling=0", 4, 1, true},
      {"Metafile Upscaling=-2147483648", 4, 1, true},
      {"Metafile Upscaling=21", 4, 20, true},
      {"Metafile Upscaling=2.9", 4, 2, false},  // the integer conversion stops at the point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    IniDocument doc;
    // The section is parsed from memory, so the cases test the range rules without any file.
    doc.parse(std::string("[Parameters]\n") + c.stored + "\n");
    // Each case starts from a fresh record, so a value limited in one case cannot pass as the
    // result of the next.
    AnalysisSettings s;
    s.calibrationBar = 4;
    s.metafileUpscale = 3;
    std::vector<std::string> warnings;
    read_parameter_section(kParametersSection, main_parameter_rows(s), doc, &warnings);
    EXPECT_EQ(s.calibrationBar, c.calibrationBar);
    EXPECT_EQ(s.metafileUpscale, c.metafileUpscale);
    // This has to be an ASSERT because warnings[0] is read below. It also checks that one bad
    // value gives one warning, not several.
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      // The warning opens with the key and the text exactly as stored, not with the value used
      // instead, so a user can find the line in the file.
      EXPECT_EQ(warnings[0].rfind(std::string(c.stored) + ": ", 0), 0u) << warnings[0];
    }
  }
}

TEST(SettingsFile, RangeWarningsOfAParameterFile) {
  TempDir dir;
  const std::string f = dir.file("wide.kyt");
  // 26 is just one above the limit of its row, while the other row takes the largest int32 without
  // complaint.
  write_text(f, "[Parameters]\nCalibration bar=26\nNumber of Rows (or columns)=2147483647\n");
  AnalysisSettings s;
  std::vector<std::string> warnings;
  // A limited value does not make the load fail: the status stays Ok and the warning carries the
  // news.
  ASSERT_EQ(load_settings_file(s, f, &warnings), FileReadStatus::Ok);
  EXPECT_EQ(s.calibrationBar, 25);
  EXPECT_EQ(s.offsetRowCount, 2147483647);  // no range for this row: any count is drawable
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Calibration bar=26: out of range; 25 is used (the valid range is 0 to 25)");
}

// Written as it stands, this comment would open a [General] section of its own and set a font
// there. With its line breaks turned into blanks it stays the value of one key.
TEST(ParameterSection, LineBreaksInTextsStayInsideTheirKey) {
  TempDir dir;
  const std::string f = dir.file("lb.kyt");
  MainTable a;
  a.s.commentText = "first\n[General]\nFont=evil";
  ASSERT_EQ(write_parameter_section(kParametersSection, a.d, f), 58);
  IniDocument doc;
  ASSERT_EQ(doc.load(f), FileReadStatus::Ok);
  // The file is parsed again as a plain document, which shows that no such section came into
  // being. A look at the text alone would still find the word [General].
  EXPECT_EQ(doc.get("General", "Font"), std::nullopt);
  MainTable b;
  read_parameter_section(kParametersSection, b.d, f);
  EXPECT_EQ(b.s.commentText, "first [General] Font=evil");
}

// A key that exists is updated in its place, an unknown one is left alone, and the missing ones
// are added at the end of the section. Axes therefore stays ahead of Sweeps, although Sweeps is
// row 0.
TEST(ParameterSection, OtherContentIsKept) {
  TempDir dir;
  const std::string f = dir.file("KYMTR.ini");
  write_text(f, "[General]\nFont=Arial\n\n[Parameters]\nAxes=0\nUnknown key=5\n\n[Tail]\nz=1\n");
  MainTable m;
  ASSERT_EQ(write_parameter_section(kParametersSection, m.d, f), 58);
  const std::string text = read_text(f);
  EXPECT_EQ(
      text.rfind("[General]\nFont=Arial\n\n[Parameters]\nAxes=1\nUnknown key=5\nSweeps=\n", 0), 0u);
  // The added keys go in before the blank line that separates the sections, so the gap ahead of
  // [Tail] survives.
  EXPECT_NE(text.find("Fit offset fixed to baseline=0\n\n[Tail]\nz=1\n"), std::string::npos);
}

TEST(ParameterSection, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string f = dir.file("old.kyt");
  write_text(f, "[Parameters]\nAxes=0\n");
  {
    // The disk fills up half-way through the new file.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write beyond the file size limit raises SIGXFSZ, which ends the process by default. With
    // the signal ignored the write fails with an error instead, so the handler must be set before
    // the limit is lowered.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, since an ordinary process may raise that again up to the
    // hard limit. 100 bytes are far too few for 58 keys.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    MainTable m;
    const int written = write_parameter_section(kParametersSection, m.d, f);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler apply to the whole process, so both are put back before the checks, whose
    // output may itself go to a file.
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(read_text(f), "[Parameters]\nAxes=0\n");
    // One entry in the directory means that the old file is there and no half-written temporary
    // was left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

// Permission bits do not stop root, so neither failure could be produced under that account.
TEST(ParameterSection, AnUnwritableDirectoryOrUnreadableFileLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TempDir dir;
  const std::string f = dir.file("old.kyt");
  write_text(f, "[Parameters]\nAxes=0\n");
  ::chmod(dir.path().c_str(), 0500);  // no new files (the temporary) in the directory
  MainTable m;
  EXPECT_EQ(write_parameter_section(kParametersSection, m.d, f), 0);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(read_text(f), "[Parameters]\nAxes=0\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // A file that cannot be read is not replaced either.
  ::chmod(f.c_str(), 0200);
  // Mode 0200 allows writing but not reading. The other content of the file could not be carried
  // over, so the write is refused. The directory is writable again by now, which leaves the file's
  // own mode as the only obstacle.
  EXPECT_EQ(write_parameter_section(kParametersSection, m.d, f), 0);
  ::chmod(f.c_str(), 0600);
  EXPECT_EQ(read_text(f), "[Parameters]\nAxes=0\n");
}

TEST(SettingsFile, SaveAndLoadTheWholeSet) {
  TempDir dir;
  const std::string f = dir.file("run.kyt");
  write_text(f, "[General]\nFont=Arial\n");
  AnalysisSettings a;
  a.analysisType = 'I';
  a.peakSearchMs = 4.25f;
  std::string why;
  ASSERT_TRUE(save_settings_file(a, f, &why)) << why;
  // The new section follows directly after the existing last line, with no blank line put between
  // them.
  EXPECT_EQ(read_text(f).rfind("[General]\nFont=Arial\n[Parameters]\nSweeps=\n", 0), 0u);
  AnalysisSettings b;
  EXPECT_EQ(load_settings_file(b, f), FileReadStatus::Ok);
  EXPECT_EQ(b.analysisType, 'I');
  // 4.25 fits into four significant digits and is exact in binary, so plain equality holds after
  // the trip through the file.
  EXPECT_EQ(b.peakSearchMs, 4.25f);
  AnalysisSettings c;
  // A directory in place of a file has a status of its own, distinct from a missing file, and
  // saving to one fails as well.
  EXPECT_EQ(load_settings_file(c, dir.path().string()), FileReadStatus::NotAFile);
  EXPECT_FALSE(save_settings_file(c, dir.path().string(), &why));
}

TEST(SettingsFile, EveryCursorSetAndTheirCountAreKept) {
  // A half-width or a charge needs two or three sets: all are kept, as keys
  // an older reader passes over, beside the first set's own keys.
  TempDir dir;
  const std::string f = dir.file("sets.kyt");
  AnalysisSettings a;
  a.analysisType = 'I';
  a.cursorCount = 3;
  // All of these values survive four digits exactly, which lets the arrays be compared with ==.
  // The negative width shows that its sign is kept.
  const float ends[] = {15, 40, 55.5f}, widths[] = {10, 20, -2.5f};
  for (std::size_t k = 0; k < 3; ++k) {
    a.cursorEndMs[k] = ends[k];
    a.cursorWidthMs[k] = widths[k];
  }
  std::string why;
  ASSERT_TRUE(save_settings_file(a, f, &why)) << why;
  const std::string text = read_text(f);
  // Set 1 uses the plain label as its key, and the later sets add their number to it, such as
  // "(ms) 2" and "(ms) 3".
  for (const char* key : {"Measurement cursor endpt (ms)=15\n", "Width of measurement cursor (ms)=10\n",
                          "Measurement cursor endpt (ms) 2=40\n", "Width of measurement cursor (ms) 3=-2.5\n",
                          "Measurement cursor sets in use=3\n"})
    EXPECT_NE(text.find(key), std::string::npos) << key << text;
  AnalysisSettings b;
  ASSERT_EQ(load_settings_file(b, f), FileReadStatus::Ok);
  EXPECT_EQ(b.cursorCount, 3);
  EXPECT_EQ(b.cursorEndMs, a.cursorEndMs);
  EXPECT_EQ(b.cursorWidthMs, a.cursorWidthMs);

  // A file of an older writer, with set 1 only, leaves the other sets and the
  // count as they were.
  write_text(f, "[Parameters]\nMeasurement cursor endpt (ms)=7\nWidth of measurement cursor (ms)=2\n");
  // The file is loaded over the three sets already in b, so 40 and 3 below are values that the
  // load left alone.
  ASSERT_EQ(load_settings_file(b, f), FileReadStatus::Ok);
  EXPECT_EQ(b.cursorEndMs[0], 7.0f);
  EXPECT_EQ(b.cursorEndMs[1], 40.0f);
  EXPECT_EQ(b.cursorCount, 3);
  // A count beyond the sets that exist is held to them.
  write_text(f, "[Parameters]\nMeasurement cursor sets in use=99\n");
  ASSERT_EQ(load_settings_file(b, f), FileReadStatus::Ok);
  EXPECT_EQ(b.cursorCount, kMaxCursorSets);
}

// Parts that do not exist are cut from the end until a directory is found, so labparms/old/x loses
// two levels. An existing path keeps its trailing slash, an absolute one ends at "/" at worst, and
// a relative one with nothing to fall back on stays whole.
TEST(TrimToExistingDirectory, CutsBackToWhatExists) {
  TempDir dir;
  const std::string base = dir.path().string();
  std::filesystem::create_directory(base + "/labparms");
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {base + "/labparms/old/x", base + "/labparms"}, {base + "/labparms/", base + "/labparms/"},
      {base + "/labparms/gone/", base + "/labparms"}, {"/no-such-root-kymo/a/b", "/"},
      {"relative-no-such", "relative-no-such"},       {"", ""},
  };
  for (const Case& c : cases) {
    std::string p = c.in;
    trim_to_existing_directory(p);
    EXPECT_EQ(p, c.out) << c.in;
  }
}

TEST(PrepareParameterFiles, FilterAndDirectory) {
  TempDir dir;
  DialogDescriptor d;
  // The mixed case is deliberate input: the extension is stored and matched in lower case but
  // shown in upper case in the description.
  d.fileExtension = "KyT";
  d.shortName = "KYMTR";
  d.paramDirectory = dir.file("labparms");
  // An empty result means success; otherwise the result holds the message for the user.
  EXPECT_FALSE(prepare_parameter_files(d));
  EXPECT_EQ(d.fileFilterDescription, "KYMTR Files (*.KYT)");
  EXPECT_EQ(d.fileFilterPattern, "*.kyt");
  EXPECT_EQ(d.fileExtension, "kyt");
  EXPECT_TRUE(std::filesystem::is_directory(d.paramDirectory));
  EXPECT_FALSE(prepare_parameter_files(d));  // an existing directory is no error
  // Only the last level of the path is created. The parent "missing" does not exist, so this must
  // fail.
  d.paramDirectory = dir.file("missing/labparms");
  EXPECT_EQ(prepare_parameter_files(d), "Could not create parameter file space");
}

// Only the last extension is taken off, so a.b.kyt gives a.b. An extension is added only when the
// file name has none: the dot in the directory x.d does not count, and mine.prm is left alone.
TEST(ParamFileNames, TitleNameAndDefaultExtension) {
  EXPECT_EQ(param_file_title_name("/home/me/labparms/mine.kyt"), "mine");
  EXPECT_EQ(param_file_title_name("a.b.kyt"), "a.b");
  EXPECT_EQ(param_file_title_name("/x/plain"), "plain");
  EXPECT_EQ(with_default_extension("/x/mine", "kyt"), "/x/mine.kyt");
  EXPECT_EQ(with_default_extension("/x.d/mine", "kyt"), "/x.d/mine.kyt");
  EXPECT_EQ(with_default_extension("/x/mine.prm", "kyt"), "/x/mine.prm");
}

}  // namespace
}  // namespace kymo
