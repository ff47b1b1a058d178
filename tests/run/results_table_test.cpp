// The results table: columns of several files merged in order, empty cells
// for values not found and for columns a file lacks, and the TSV and CSV forms.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "run/results_table.h"

namespace {

using namespace kymo;

// The row carries no file name: add_results_rows takes that separately, once for all rows of a
// file.
SweepResultRow sweep(int n, float start, std::vector<ResultValue> values) {
  SweepResultRow r;
  r.sweep = n;
  r.startTimeS = start;
  r.values = std::move(values);
  return r;
}

// Columns stand in the order in which they first appear. The second file lists charge before peak,
// yet its peak goes into the existing first column and charge becomes the third, so its values
// read 0.05, empty, 1.01.
TEST(ResultsTable, FilesShareColumnsAndLeaveTheOthersEmpty) {
  ResultsTable t;
  const std::vector<SweepResultRow> a = {
      sweep(2, 1.5f, {{"peak (pA)", -80.5f}, {"half-width 50 % (ms)", std::nullopt}}),
      sweep(4, 4.5f, {{"peak (pA)", -81.0f}, {"half-width 50 % (ms)", 4.7f}})};
  const std::vector<SweepResultRow> b = {
      sweep(1, 0.0f, {{"charge (pC)", 1.01f}, {"peak (pA)", 0.05f}})};
  add_results_rows(t, "a.abf", a);
  add_results_rows(t, "/data/c1/b, second.abf", b);
  ASSERT_EQ(t.columns,
            (std::vector<std::string>{"peak (pA)", "half-width 50 % (ms)", "charge (pC)"}));
  // A value not found and a column the file lacks give the same empty cell. The tabs stay even at
  // the end of a row, so each row has as many cells as the titles.
  EXPECT_EQ(format_results_table(t, TableFormat::tsv),
            "file\tfolder\trecording\tsweep\tstart (s)\tpeak (pA)\thalf-width 50 % (ms)\tcharge (pC)\n"
            "a.abf\t.\ta.abf\t2\t1.5\t-80.5\t\t\n"
            "a.abf\t.\ta.abf\t4\t4.5\t-81\t4.7\t\n"
            "/data/c1/b, second.abf\t/data/c1\tb, second.abf\t1\t0\t0.05\t\t1.01\n");
  // Only cells that hold a comma are quoted: file and recording of the last row, but not its
  // folder /data/c1.
  EXPECT_EQ(format_results_table(t, TableFormat::csv),
            "file,folder,recording,sweep,start (s),peak (pA),half-width 50 % (ms),charge (pC)\n"
            "a.abf,.,a.abf,2,1.5,-80.5,,\n"
            "a.abf,.,a.abf,4,4.5,-81,4.7,\n"
            "\"/data/c1/b, second.abf\",/data/c1,\"b, second.abf\",1,0,0.05,,1.01\n");
}

TEST(ResultsTable, FolderAndRecordingComeFromTheFileAsNamed) {
  const struct {
    const char* file;
    const char* folder;
    const char* recording;
  } cases[] = {{"a.abf", ".", "a.abf"},
               {"cells/c1/a.abf", "cells/c1", "a.abf"},
               {"/a.abf", "/", "a.abf"},
               {"/home/lab/x y/a.abf", "/home/lab/x y", "a.abf"}};
  for (const auto& c : cases) {
    EXPECT_EQ(folder_column(c.file), c.folder) << c.file;
    EXPECT_EQ(recording_column(c.file), c.recording) << c.file;
  }
}

TEST(ResultsTable, RepeatedNamesInOneSweepGetColumnsOfTheirOwn) {
  // Two identical cursor sets measure the same window twice.
  ResultsTable t;
  // The literal is split after \x93 because a hex escape takes all hex digits that follow it, and
  // the 2 and 0 of "20 ms" would become part of it.
  const std::vector<SweepResultRow> a = {
      sweep(1, 0.0f, {{"mean Im 10\xE2\x80\x93" "20 ms (pA)", 1.0f},
                      {"mean Im 10\xE2\x80\x93" "20 ms (pA)", 2.0f}})};
  add_results_rows(t, "a\tb.abf", a);
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(t.columns[1], t.columns[0] + " #2");
  // A tab in a file name cannot split a TSV row.
  const std::string text = format_results_table(t, TableFormat::tsv);
  // The leading line end ties the match to the start of a row. The tab becomes a space in the
  // recording cell as well as in the file cell.
  EXPECT_NE(text.find("\na b.abf\t.\ta b.abf\t1\t0\t1\t2\n"), std::string::npos) << text;
}

// The row of a fit of the average says so in the sweep column and has no start.
TEST(ResultsTable, TheAverageRowIsNamedAndHasNoStart) {
  ResultsTable t;
  // Sweep 1 has no values but keeps its row, with an empty cell under the fit's column. The NaN
  // start of the average gives an empty cell too, not the text nan.
  const std::vector<SweepResultRow> a = {
      sweep(1, 0.0f, {}),
      sweep(kAverageSweepRow, std::numeric_limits<float>::quiet_NaN(), {{"fit tau1 (ms)", 0.5f}})};
  add_results_rows(t, "a.abf", a);
  EXPECT_EQ(format_results_table(t, TableFormat::tsv),
            "file\tfolder\trecording\tsweep\tstart (s)\tfit tau1 (ms)\n"
            "a.abf\t.\ta.abf\t1\t0\t\n"
            "a.abf\t.\ta.abf\taverage\t\t0.5\n");
}
TEST(ResultsTable, FormatFollowsTheExtension) {
  EXPECT_EQ(table_format_for("out.csv"), TableFormat::csv);
  EXPECT_EQ(table_format_for("OUT.CSV"), TableFormat::csv);
  EXPECT_EQ(table_format_for("out.tsv"), TableFormat::tsv);
  // The .csv belongs to the folder here, so the file itself has no extension and falls back to
  // TSV.
  EXPECT_EQ(table_format_for("dir.csv/out"), TableFormat::tsv);
  EXPECT_EQ(table_format_for("out"), TableFormat::tsv);
}

TEST(ResultsTable, OnlyProcessedFilesGiveRows) {
  RunOutcome done, failed;
  done.result = FileResult::processed;
  done.file = "a.abf";
  done.sweepRows = {sweep(1, 0.0f, {{"peak (pA)", 1.0f}})};
  failed.result = FileResult::notOpened;
  failed.file = "b.abf";
  // The failed file is given a row as well, so that its absence from the table can only come from
  // its result.
  failed.sweepRows = {sweep(1, 0.0f, {{"peak (pA)", 2.0f}})};
  const std::vector<RunOutcome> outcomes = {done, failed};
  const ResultsTable t = make_results_table(outcomes);
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0].file, "a.abf");
}

}  // namespace
