// The results table of a run (see results_table.h).
#include "run/results_table.h"

#include <charconv>
#include <cmath>
#include <map>

namespace kymo {

// Turns the measured values of a run's sweeps into one table and writes that table as CSV or TSV
// text. Rows are gathered file by file; a value's place in its row is the index of its column, so
// columns are only appended and earlier rows stay valid as the table grows. Formatting comes last,
// once the columns are complete, and passes texts through the cell quoting and numbers through the
// shortest-form writer.
std::string table_number(float v) {
  if (!std::isfinite(v)) return {};
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string table_sweep(int sweep) { return sweep == kAverageSweepRow ? "average" : std::to_string(sweep); }

std::string table_cell(const std::string& text, TableFormat format) {
  if (format == TableFormat::tsv) {
    std::string s = text;
    // Each character is replaced singly, so a CR LF pair becomes two blanks.
    for (char& c : s)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
  }
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string s = "\"";
  for (char c : text) {
    // A quote inside a quoted cell is doubled: a"b becomes "a""b".
    if (c == '"') s += '"';
    s += c;
  }
  return s + '"';
}

void add_results_rows(ResultsTable& table, const std::string& file,
                      std::span<const SweepResultRow> sweeps) {
  // Rebuilt from the columns already in the table, so a second file's values land in the columns
  // the first one opened.
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < table.columns.size(); ++i) index.emplace(table.columns[i], i);
  for (const SweepResultRow& sweep : sweeps) {
    ResultsTableRow row;
    row.file = file;
    row.sweep = sweep.sweep;
    row.startTimeS = sweep.startTimeS;
    // Two values of one name in a sweep (two equal cursor sets) get columns
    // of their own: "name", "name #2".
    std::map<std::string, int> seen;
    for (const ResultValue& v : sweep.values) {
      const int n = ++seen[v.column];
      const std::string name = n == 1 ? v.column : v.column + " #" + std::to_string(n);
      // The size is taken before the push_back below, so a new name maps to the index it is about
      // to get. A known name keeps its old index.
      auto [at, added] = index.emplace(name, table.columns.size());
      if (added) table.columns.push_back(name);
      // Grows only as far as needed, leaving skipped columns empty: a lone value for column 2
      // gives three slots, the first two unset.
      if (row.values.size() <= at->second) row.values.resize(at->second + 1);
      row.values[at->second] = v.value;
    }
    table.rows.push_back(std::move(row));
  }
}

ResultsTable make_results_table(std::span<const RunOutcome> outcomes) {
  ResultsTable table;
  for (const RunOutcome& o : outcomes)
    if (o.processed()) add_results_rows(table, o.file, o.sweepRows);
  return table;
}

TableFormat table_format_for(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "runs.v2/out" has its dot at 4 and slash at
  // 7, so it has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return TableFormat::tsv;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "csv" ? TableFormat::csv : TableFormat::tsv;
}

std::string folder_column(const std::string& file) {
  const auto slash = file.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/a.abf" the substr below would give an empty text instead of the root.
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

std::string recording_column(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string format_results_table(const ResultsTable& table, TableFormat format) {
  const char sep = format == TableFormat::csv ? ',' : '\t';
  std::string out;
  bool first = true;
  for (const char* c : {kTableFileColumn, kTableFolderColumn, kTableRecordingColumn,
                        kTableSweepColumn, kTableStartColumn}) {
    if (!first) out += sep;
    out += table_cell(c, format);
    first = false;
  }
  for (const std::string& c : table.columns) {
    out += sep;
    out += table_cell(c, format);
  }
  out += '\n';
  // The cells here must keep the header's order.
  for (const ResultsTableRow& row : table.rows) {
    out += table_cell(row.file, format);
    out += sep;
    out += table_cell(folder_column(row.file), format);
    out += sep;
    out += table_cell(recording_column(row.file), format);
    out += sep;
    out += table_sweep(row.sweep);
    out += sep;
    out += table_number(row.startTimeS);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      out += sep;
      // Rows added before later columns appeared are shorter than the header; the separator is
      // still written, so every row has the same number of cells.
      if (i < row.values.size() && row.values[i]) out += table_number(*row.values[i]);
    }
    out += '\n';
  }
  return out;
}

}  // namespace kymo
