// Tab-separated plot files: writing a graph's panels, series and overlays,
// and reading such a file back for drawing.
#include "plot/graph_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "plot/graph.h"
#include "format/trim.h"
#include "platform/atomic_file.h"

namespace kymo {
namespace {

// "%.3g" of the C locale, whatever locale the program runs in (a GUI may
// switch to one with a decimal comma, which would break the columns).
std::string g3(float value) {
  char buf[32];
  // Three significant digits remain: 1234.5 becomes 1.23e+03 and 0.012345 becomes 0.0123, so
  // values read back are rounded. The longest results, such as -1.23e-38, fit the buffer easily.
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::general, 3);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

// Tabs and line ends separate cells and rows in the file, so each one inside a title or label
// becomes a space and the text stays one cell.
std::string cell_text(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

// The pointers lead into the record's own vectors and hold only while those are left unchanged.
struct PanelGroup {
  std::vector<const GraphSeries*> series;
  std::vector<const GraphOverlay*> overlays;
};

// One pass over the record, so that a record with a great many panels is
// grouped as quickly as one with a few.
std::vector<PanelGroup> group_by_panel(const GraphWindow& g) {
  // The map puts panels in ascending order whatever the order of the series, and numbers without a
  // series leave no group.
  std::map<int, PanelGroup> byPanel;
  for (const GraphSeries& s : g.series)
    if (s.panel >= 1) byPanel[s.panel].series.push_back(&s);
  for (const GraphOverlay& o : g.overlays) {
    // All series must be in the map by now: an overlay has no x values of its own, so one whose
    // panel has no series is left out.
    const auto it = byPanel.find(o.panel);
    if (it != byPanel.end()) it->second.overlays.push_back(&o);
  }
  std::vector<PanelGroup> groups;
  groups.reserve(byPanel.size());
  for (auto& [panel, grp] : byPanel) groups.push_back(std::move(grp));
  return groups;
}

// Empty cells are kept, so n tabs always give n + 1 cells and positions match the header. The
// views point into the caller's text.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      cells.push_back(line.substr(start));
      return cells;
    }
    cells.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}


// The whole cell must be one number, so "12ab" fails. from_chars ignores the locale but takes no
// leading blanks or plus sign, hence the trimming first.
bool read_float(std::string_view cell, float& v) {
  cell = trim(cell);
  if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
  const auto [ptr, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
  // Values beyond float range read as out of range; they are kept as
  // infinities so that the drawing skips them like other gaps.
  if (ec == std::errc::result_out_of_range) {
    v = cell.front() == '-' ? -INFINITY : INFINITY;
    return ptr == cell.data() + cell.size();
  }
  return ec == std::errc() && ptr == cell.data() + cell.size() && !cell.empty();
}

// Where each series and overlay of a plot file sits among the cells.
struct Column {
  std::size_t xCell = 0;  // for an overlay: the x cell of its group's first series
  std::size_t yCell = 0;
  bool overlay = false;
};

// Returns false so that the parser can report an error and leave in one statement.
bool fail(PlotFileError& error, std::size_t line, std::string message) {
  error.line = line;
  error.message = std::move(message);
  return false;
}

}  // namespace

// The ending is appended, not exchanged: caption cell1.abf gives cell1.abf.TXT.
std::string default_export_name(const GraphWindow& g) {
  return (g.caption ? *g.caption : std::string("plotfile")) + ".TXT";
}

// Writes an optional caption line, one header line, then as many rows as the longest series has
// points. The header loop and the row loop must emit the same cells in the same order, or values
// land under the wrong titles.
void export_graph(const GraphWindow& g, std::ostream& out) {
  const std::vector<PanelGroup> groups = group_by_panel(g);
  int rows = 0;
  for (const PanelGroup& grp : groups)
    for (const GraphSeries* s : grp.series) rows = std::max(rows, s->points);

  // cell_text keeps tabs out of the caption; parse_plot_file recognises a caption by their
  // absence.
  if (g.caption) out << cell_text(*g.caption) << '\n';
  std::string line;
  bool firstGroup = true;
  auto separate = [&] {
    if (!firstGroup) line += '\t';
    firstGroup = false;
  };
  for (const PanelGroup& grp : groups) {
    for (std::size_t k = 0; k < grp.series.size(); ++k) {
      const GraphSeries& s = *grp.series[k];
      separate();
      line += cell_text(s.xTitle) + '\t' + cell_text(s.yTitle) + '-' + cell_text(s.label);
      // Overlays stand only behind the first series of their panel and carry its y title, which is
      // how parse_plot_file recognises them.
      if (k != 0) continue;
      for (const GraphOverlay* o : grp.overlays)
        line += '\t' + cell_text(s.yTitle) + '-' + cell_text(o->label);
    }
  }
  out << line << '\n';

  for (int r = 0; r < rows; ++r) {
    line.clear();
    firstGroup = true;
    for (const PanelGroup& grp : groups) {
      for (std::size_t k = 0; k < grp.series.size(); ++k) {
        const GraphSeries& s = *grp.series[k];
        separate();
        // Indexing x and y relies on points being no more than either holds, as add_series
        // ensures. A series that has ended still writes its tab, two empty cells, to keep later
        // columns in place.
        if (r < s.points) line += g3(s.x[r]) + '\t' + g3(s.y[r]);
        else line += '\t';
        if (k != 0) continue;
        for (const GraphOverlay* o : grp.overlays) {
          line += '\t';
          // An overlay's length is not tied to points, so it is tested separately; the tab is
          // already written either way.
          if (r < s.points && static_cast<std::size_t>(r) < o->y.size()) line += g3(o->y[r]);
        }
      }
    }
    out << line << '\n';
  }
}

bool export_graph_file(const GraphWindow& g, const std::string& path, std::string* error) {
  std::ostringstream text;
  export_graph(g, text);
  return write_file_atomically(path, text.str(), error);
}

// "Peak (pA)-cell 1" splits after the closing parenthesis into "Peak (pA)" and "cell 1", so
// hyphens inside the unit do no harm. Without ")-" the first hyphen decides: "Rate-cell-2" gives
// "Rate" and "cell-2". With no hyphen the whole cell is the title.
void split_title_label(std::string_view cell, std::string& yTitle, std::string& label) {
  std::size_t at = cell.rfind(")-");
  if (at != std::string_view::npos) ++at;
  else at = cell.find('-');
  if (at == std::string_view::npos) {
    yTitle = std::string(cell);
    label.clear();
    return;
  }
  yTitle = std::string(cell.substr(0, at));
  label = std::string(cell.substr(at + 1));
}

// Works in three steps: collect the non-empty lines, derive the columns from the header, then sort
// each row's values into the series. On failure, file may be partly filled.
bool parse_plot_file(std::string_view text, PlotFile& file, PlotFileError& error) {
  file = {};
  std::vector<std::pair<std::size_t, std::string_view>> lines;  // (line number, text)
  std::size_t number = 0, start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(start, end - start);
    // Blank lines are counted though not kept, so error messages give the line number seen in an
    // editor.
    ++number;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!l.empty()) lines.push_back({number, l});
    start = end + 1;
  }
  std::size_t next = 0;
  // A lone line without a tab is treated as the header, not as a caption.
  if (next < lines.size() && lines[next].second.find('\t') == std::string_view::npos &&
      lines.size() > 1) {
    file.caption = std::string(lines[next].second);
    ++next;
  }
  if (next >= lines.size()) return fail(error, number, "no header line of column titles");

  // Header: pairs of x title and "ytitle-label", each first series of a
  // panel possibly followed by overlay cells "ytitle-label" of that series.
  const auto [headerLine, header] = lines[next++];
  const std::vector<std::string_view> cells = split_tabs(header);
  // Grows in step with file.series, so one index, groupFirst included, serves both.
  std::vector<Column> columns;
  std::size_t groupFirst = 0;  // index into file.series of the current panel's first series
  bool overlaysMayFollow = false;
  int panel = 0;
  for (std::size_t c = 0; c < cells.size();) {
    if (overlaysMayFollow) {
      // This reference must not be used after the push_back below, which may move the elements.
      const PlotFileSeries& first = file.series[groupFirst];
      const std::string prefix = first.yTitle + "-";
      if (cells[c].substr(0, prefix.size()) == prefix) {
        PlotFileSeries o;
        o.xTitle = first.xTitle;
        o.yTitle = first.yTitle;
        o.label = std::string(cells[c].substr(prefix.size()));
        o.overlay = true;
        o.panel = panel;
        // For the header Time (ms), Peak (pA)-cell 1, Peak (pA)-fit, the third cell becomes an
        // overlay with xCell 0 and yCell 2.
        columns.push_back({columns[groupFirst].xCell, c, true});
        file.series.push_back(std::move(o));
        ++c;
        continue;
      }
    }
    if (c + 1 >= cells.size())
      return fail(error, headerLine,
                  "column " + std::to_string(c + 1) + " has an x title but no y column after it");
    PlotFileSeries s;
    s.xTitle = std::string(cells[c]);
    split_title_label(cells[c + 1], s.yTitle, s.label);
    // The file holds no panel numbers. A change in either title starts the next panel, so panels
    // exported as 1 and 3 come back as 1 and 2.
    const bool samePanel = !file.series.empty() && file.series[groupFirst].xTitle == s.xTitle &&
                           file.series[groupFirst].yTitle == s.yTitle;
    if (!samePanel) {
      ++panel;
      groupFirst = file.series.size();
    }
    overlaysMayFollow = !samePanel;
    s.panel = panel;
    columns.push_back({c, c + 1, false});
    file.series.push_back(std::move(s));
    c += 2;
  }

  for (; next < lines.size(); ++next) {
    const auto [lineNo, l] = lines[next];
    const std::vector<std::string_view> row = split_tabs(l);
    // Shorter rows are accepted; their missing cells count as empty.
    if (row.size() > cells.size())
      return fail(error, lineNo,
                  std::to_string(row.size()) + " cells, but the header has " +
                      std::to_string(cells.size()));
    auto cell = [&](std::size_t i) { return i < row.size() ? trim(row[i]) : std::string_view(); };
    // Every filled cell is checked here, which is why the read_float results further down can be
    // ignored.
    for (std::size_t i = 0; i < row.size(); ++i) {
      float v;
      if (!cell(i).empty() && !read_float(cell(i), v))
        return fail(error, lineNo,
                    "cell " + std::to_string(i + 1) + " is not a number: \"" +
                        std::string(cell(i).substr(0, 40)) + "\"");
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
      // Both cells empty means the series has no point in this row, as in the padding export_graph
      // writes.
      const std::string_view xs = cell(columns[k].xCell), ys = cell(columns[k].yCell);
      // An overlay shorter than its series leaves its cell empty.
      if (ys.empty() && (xs.empty() || columns[k].overlay)) continue;
      if (xs.empty() || ys.empty())
        return fail(error, lineNo,
                    "cell " + std::to_string((xs.empty() ? columns[k].xCell : columns[k].yCell) + 1) +
                        " is empty but its " + (xs.empty() ? "y" : "x") + " value is not");
      float x = 0, y = 0;
      read_float(xs, x);
      read_float(ys, y);
      // x and y are appended together, so they stay equally long; an overlay gets its own copy of
      // the x values it has points for.
      file.series[k].x.push_back(x);
      file.series[k].y.push_back(y);
    }
  }
  // A header without rows is also accepted and gives series without points.
  return true;
}

}  // namespace kymo
