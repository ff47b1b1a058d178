// The results table of a run: one row per processed sweep of every file,
// with the file, the sweep, its start time and every value the analysis
// measured, each column named in plain words with its unit.
//
//   std::vector<kymo::RunOutcome> outcomes = kymo::run_recordings(s, files, host);
//   kymo::ResultsTable t = kymo::make_results_table(outcomes);
//   std::string text = kymo::format_results_table(t, kymo::table_format_for("out.csv"));
//
//   file          folder  recording  sweep  start (s)  baseline (pA)  peak (pA)  ...
//   cells/demo.abf  cells   demo.abf   1      0          0.12           -83.1      ...
//
// The folder and the recording's own name stand beside the file as named, so
// that a spreadsheet or pandas can group the rows by cell; `kymo run --table`
// and the desktop's "Save results table..." write this same layout.
// Several files give one table: its columns are those of every file, in the
// order they first appear; a file without a column leaves its cells empty,
// as does a value that was not found.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "run/run_recording.h"

namespace kymo {

struct ResultsTableRow {
  std::string file;
  int sweep = 0;
  float startTimeS = 0.0f;
  std::vector<std::optional<float>> values;  // one per measured column
};

struct ResultsTable {
  std::vector<std::string> columns;  // the measured columns (after file, sweep, start)
  std::vector<ResultsTableRow> rows;
};

// The names of the columns every table starts with.
inline constexpr const char* kTableFileColumn = "file";
inline constexpr const char* kTableFolderColumn = "folder";
inline constexpr const char* kTableRecordingColumn = "recording";
inline constexpr const char* kTableSweepColumn = "sweep";
inline constexpr const char* kTableStartColumn = "start (s)";

// The folder the file lies in, as named ("cells/c1" for "cells/c1/a.abf",
// "." for "a.abf"), and its own name ("a.abf").
std::string folder_column(const std::string& file);
std::string recording_column(const std::string& file);

// The sweep number of a row that holds results of the average (a fit of
// the averaged trace), written "average" in the sweep column, with no start.
inline constexpr int kAverageSweepRow = 0;

// The rows of one file's sweeps (the file as named in `file`).
void add_results_rows(ResultsTable& table, const std::string& file,
                      std::span<const SweepResultRow> sweeps);

// Every processed file of a run, in order.
ResultsTable make_results_table(std::span<const RunOutcome> outcomes);

enum class TableFormat { tsv, csv };

// ".csv" (any case) is comma-separated; anything else tab-separated.
TableFormat table_format_for(const std::string& path);

// One value as the tables write it: the shortest text that reads back as
// the same float, empty when not finite.
std::string table_number(float v);
// The sweep column's text: the number, or "average".
std::string table_sweep(int sweep);
// One cell's text: quoted in CSV where it must be; in TSV with tabs and
// line ends turned into blanks.
std::string table_cell(const std::string& text, TableFormat format);

// A header line (file, folder, recording, sweep, start, then the measured
// columns), then one line per row. Numbers are written in the shortest
// form that reads back as the same value; a missing value is an empty cell.
// CSV cells are quoted where they must be; TSV cells lose tabs and line ends.
std::string format_results_table(const ResultsTable& table, TableFormat format);

}  // namespace kymo
