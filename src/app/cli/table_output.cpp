// The --table of kymo run as text (see table_output.h).
#include "app/cli/table_output.h"

#include <vector>

namespace kymo::cli {

namespace {

void add_cells(std::string& out, char sep, TableFormat format, std::initializer_list<std::string> cells) {
  bool first = true;
  for (const std::string& c : cells) {
    if (!first) out += sep;
    out += table_cell(c, format);
    first = false;
  }
}

void add_row_start(std::string& out, char sep, TableFormat format, const ResultsTableRow& row) {
  add_cells(out, sep, format,
            {row.file, folder_column(row.file), recording_column(row.file), table_sweep(row.sweep),
             table_number(row.startTimeS)});
}

bool is_space(char c) { return c == ' '; }

}  // namespace

ColumnParts split_column_name(const std::string& name) {
  ColumnParts p;
  std::string rest = name;
  std::string suffix;  // " #2" of a second value of the same name
  const auto hash = rest.rfind(" #");
  if (hash != std::string::npos && hash + 2 < rest.size() &&
      rest.find_first_not_of("0123456789", hash + 2) == std::string::npos) {
    suffix = rest.substr(hash);
    rest.erase(hash);
  }
  if (!rest.empty() && rest.back() == ')') {
    const auto open = rest.rfind(" (");
    if (open != std::string::npos) {
      p.unit = rest.substr(open + 2, rest.size() - open - 3);
      rest.erase(open);
    }
  }
  // The window is "<from>–<to> ms" at the end of what is left.
  static const std::string dash = "\u2013";
  const auto d = rest.rfind(dash);
  if (d != std::string::npos && rest.size() > 3 && rest.compare(rest.size() - 3, 3, " ms") == 0) {
    const auto start = rest.rfind(' ', d);
    if (start != std::string::npos) {
      p.window = rest.substr(start + 1);
      rest.erase(start);
    }
  }
  while (!rest.empty() && is_space(rest.back())) rest.pop_back();
  p.measurement = rest + suffix;
  return p;
}

std::string format_long_table(const ResultsTable& table, TableFormat format) {
  const char sep = format == TableFormat::csv ? ',' : '\t';
  std::vector<ColumnParts> parts;
  for (const std::string& c : table.columns) parts.push_back(split_column_name(c));
  std::string out;
  add_cells(out, sep, format,
            {kTableFileColumn, kTableFolderColumn, kTableRecordingColumn, kTableSweepColumn,
             kTableStartColumn, "measurement", "window", "unit", "value"});
  out += '\n';
  // A file's rows name the measurements it made: a column it has a value
  // for in any of its sweeps; a sweep where that value was not found keeps
  // an empty value, as in the wide table.
  std::size_t begin = 0;
  while (begin < table.rows.size()) {
    std::size_t end = begin;
    std::vector<bool> made(table.columns.size(), false);
    while (end < table.rows.size() && table.rows[end].file == table.rows[begin].file) {
      const ResultsTableRow& row = table.rows[end];
      for (std::size_t i = 0; i < row.values.size() && i < made.size(); ++i)
        if (row.values[i]) made[i] = true;
      ++end;
    }
    for (std::size_t r = begin; r < end; ++r) {
      const ResultsTableRow& row = table.rows[r];
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (!made[i]) continue;
        add_row_start(out, sep, format, row);
        out += sep;
        add_cells(out, sep, format, {parts[i].measurement, parts[i].window, parts[i].unit});
        out += sep;
        if (i < row.values.size() && row.values[i]) out += table_number(*row.values[i]);
        out += '\n';
      }
    }
    begin = end;
  }
  return out;
}

}  // namespace kymo::cli
