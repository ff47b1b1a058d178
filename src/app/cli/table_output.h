// The --table of kymo run as text: wide (one row per sweep, one column per
// value) or long (one row per sweep, measurement and window), both with
// the recording's folder and name beside the file as given, so that a
// spreadsheet or pandas can group the rows by cell.
//
//   file             folder  recording  sweep  start (s)  peak (pA) ...
//   cells/c1/a.abf   c1      a.abf      1      0          -82.0
//
//   ... sweep  start (s)  measurement  window    unit  value
//   ... 1      0          mean Ipost   5–35 ms   pA    -12.5
#pragma once

#include <string>

#include "run/results_table.h"

namespace kymo::cli {

// The wide layout is the results table's own (format_results_table, which
// the desktop writes too); the long one is kymo's.
std::string format_long_table(const ResultsTable& table, TableFormat format);

// A measured column's name split in three: "mean Ipost 5–35 ms (pA)" is the
// measurement "mean Ipost", the window "5–35 ms" and the unit "pA".
struct ColumnParts {
  std::string measurement, window, unit;
};
ColumnParts split_column_name(const std::string& name);

}  // namespace kymo::cli
