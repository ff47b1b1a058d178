// kymo table merge: joins the tables of per-file runs (a cluster's array
// job, a workflow's rules) into the one table a single run would write.
//
//   kymo table merge all.tsv out/*.tsv
//
// The result is the table one run over the same recordings writes: rows in
// the order of the parts, columns in the order they first appear, a value a
// part lacks left empty. The parts must agree in layout, first columns and
// separator; a part with no rows (a recording that could not be analysed)
// adds nothing, as in one run.
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "platform/atomic_file.h"

namespace kymo::cli {

namespace {

const char* const kTableUsage =
    "usage: kymo table merge OUT.tsv|OUT.csv PART...\n"
    "Joins tables written by kymo run --table into OUT, as one run over the same\n"
    "recordings writes them: the rows in the order of the parts, the columns in the\n"
    "order they first appear, a value a part lacks left empty. The parts must agree:\n"
    "all wide or all long (--table-format), the same first columns, each column once,\n"
    "and the separator of OUT (tab, or comma for .csv). A part without rows adds\n"
    "nothing.\n";

constexpr std::size_t kIdentityColumns = 5;  // file, folder, recording, sweep, start (s)
const char* const kIdentity[kIdentityColumns] = {"file", "folder", "recording", "sweep", "start (s)"};
const char* const kLongTail[] = {"measurement", "window", "unit", "value"};

int usage_error(const std::string& why) {
  std::fprintf(stderr, "kymo table: %s\n%s", why.c_str(), kTableUsage);
  return 2;
}

using Row = std::vector<std::string>;

// The records of a table: TSV one per line; CSV with quoted cells, which may
// hold commas, quotes and line ends.
std::vector<Row> records_of(const std::string& text, char sep) {
  std::vector<Row> rows;
  Row row;
  std::string cell;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (sep == ',' && quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
      continue;
    }
    if (sep == ',' && c == '"') {
      quoted = true;
      any = true;
    } else if (c == sep) {
      row.push_back(cell);
      cell.clear();
      any = true;
    } else if (c == '\n') {
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !row.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

// As kymo run writes a cell: CSV quoted where it must be.
void add_cell(std::string& out, const std::string& cell, char sep) {
  if (sep != ',' || cell.find_first_of(",\"\n\r") == std::string::npos) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

bool is_long(const Row& header) {
  if (header.size() != kIdentityColumns + std::size(kLongTail)) return false;
  for (std::size_t i = 0; i < std::size(kLongTail); ++i)
    if (header[kIdentityColumns + i] != kLongTail[i]) return false;
  return true;
}

int merge(const Args& args) {
  if (args.size() < 3) return usage_error("merge needs OUT and at least one PART");
  const std::string& out = args[1];
  const auto dot = out.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : out.substr(dot);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const char sep = ext == ".csv" ? ',' : '\t';

  std::vector<std::string> columns;  // the measured columns, in order of first appearance
  std::map<std::string, std::size_t> columnAt;
  std::string firstPart;
  bool longLayout = false;
  std::vector<std::pair<std::vector<std::size_t>, std::vector<Row>>> parts;  // column map, rows
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& part = args[i];
    std::error_code ec;
    if (std::filesystem::exists(out, ec) && std::filesystem::equivalent(out, part, ec)) {
      std::fprintf(stderr, "kymo table: %s is one of the parts; merge into another file\n", out.c_str());
      return 2;
    }
    std::string text;
    const FileReadStatus st = read_whole_file(part, std::size_t{1} << 32, text);
    if (st != FileReadStatus::Ok) {
      std::fprintf(stderr, "kymo table: %s: %s\n", part.c_str(),
                   st == FileReadStatus::Missing ? "no such file" : "cannot be read");
      return 1;
    }
    if (text.find('\0') != std::string::npos) {
      std::fprintf(stderr, "kymo table: %s is not a table (not text)\n", part.c_str());
      return 2;
    }
    std::vector<Row> rows = records_of(text, sep);
    const auto refuse = [&](const std::string& why) {
      std::fprintf(stderr, "kymo table: %s: %s; nothing was written\n", part.c_str(), why.c_str());
      return 2;
    };
    if (rows.empty()) return refuse("is empty, not a table of kymo run");
    const Row header = rows.front();
    rows.erase(rows.begin());
    bool identity = header.size() >= kIdentityColumns;
    for (std::size_t k = 0; identity && k < kIdentityColumns; ++k) identity = header[k] == kIdentity[k];
    if (!identity)
      return refuse(std::string("its first columns are not file, folder, recording, sweep, start (s)") +
                    (sep == ',' ? " separated by commas" : " separated by tabs") +
                    " (a table of kymo run --table, of the separator of " + out + ")");
    if (rows.empty()) continue;  // no rows: nothing to join
    for (const Row& r : rows)
      if (r.size() != header.size())
        return refuse("a row has " + std::to_string(r.size()) + " cells where the header has " +
                      std::to_string(header.size()));
    if (firstPart.empty()) {
      firstPart = part;
      longLayout = is_long(header);
    } else if (is_long(header) != longLayout) {
      return refuse(std::string("is a ") + (is_long(header) ? "long" : "wide") + " table and " +
                    firstPart + " a " + (longLayout ? "long" : "wide") + " one (--table-format)");
    }
    std::vector<std::size_t> map;
    std::set<std::string> seen;
    for (std::size_t k = kIdentityColumns; k < header.size(); ++k) {
      if (!seen.insert(header[k]).second) return refuse("the column \"" + header[k] + "\" appears twice");
      auto [it, added] = columnAt.emplace(header[k], columns.size());
      if (added) columns.push_back(header[k]);
      map.push_back(it->second);
    }
    parts.emplace_back(std::move(map), std::move(rows));
  }
  if (parts.empty()) {
    std::fprintf(stderr, "kymo table: no part has rows; nothing was written\n");
    return 1;
  }
  std::string text;
  auto add_row = [&](const Row& r) {
    for (std::size_t k = 0; k < r.size(); ++k) {
      if (k > 0) text += sep;
      add_cell(text, r[k], sep);
    }
    text += '\n';
  };
  Row header(kIdentity, kIdentity + kIdentityColumns);
  header.insert(header.end(), columns.begin(), columns.end());
  add_row(header);
  for (const auto& [map, rows] : parts)
    for (const Row& r : rows) {
      Row full(r.begin(), r.begin() + kIdentityColumns);
      full.resize(kIdentityColumns + columns.size());
      for (std::size_t k = 0; k < map.size(); ++k) full[kIdentityColumns + map[k]] = r[kIdentityColumns + k];
      add_row(full);
    }
  std::string why;
  if (!write_file_atomically(out, text, &why)) {
    std::fprintf(stderr, "kymo table: %s: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int cmd_table(const Args& args) {
  if (args.empty()) return usage_error("no action given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kTableUsage, stdout);
    return 0;
  }
  if (args[0] == "merge") return merge(args);
  return usage_error("unknown action '" + args[0] + "'");
}

}  // namespace kymo::cli
