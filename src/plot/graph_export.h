// Writing a graph's data as a tab-separated plot file, and reading one back.
//
// The file: an optional caption line; a header line with, for every series
// panel by panel, its x title and "ytitle-label", and after the first series
// of a panel one "ytitle-label" cell per overlay; then one line per point
// with "%.3g" values (an empty cell where a series has no more points).
//
//   T\tV-A\tT\tV-B          (header: two series in one panel)
//   1\t10\t1\t20
//   2\t11\t\t               (B has fewer points)
//
//   std::ostringstream out;
//   kymo::export_graph(graph, out);
//   std::string error;
//   if (!kymo::export_graph_file(graph, "plotfile.TXT", &error)) report(error);
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kymo {

struct GraphWindow;

// The name a save dialog offers: the caption, or "plotfile", and ".TXT".
std::string default_export_name(const GraphWindow& graph);

// Writes every panel (in ascending order, panels below 1 are not drawn and
// not written), every series and every overlay. Tabs and line breaks inside
// titles and labels become blanks, so that they cannot break the columns.
void export_graph(const GraphWindow& graph, std::ostream& out);

// Writes the file in one step (a failed write leaves an older file as it
// was); false with a reason in `error` when it cannot be written.
bool export_graph_file(const GraphWindow& graph, const std::string& path,
                       std::string* error = nullptr);

// A plot file read back: its series in column order. An overlay column gets
// the x values of the series it follows.
struct PlotFileSeries {
  std::string xTitle;
  std::string yTitle;
  std::string label;
  std::vector<float> x;
  std::vector<float> y;
  bool overlay = false;
  // Series read in a row with the same x and y titles share a panel
  // (1-based), as they came from one; other titles start the next panel.
  int panel = 1;
};

struct PlotFile {
  std::string caption;  // empty when the file has none
  std::vector<PlotFileSeries> series;
};

struct PlotFileError {
  std::size_t line = 0;  // 1-based line of the file; 0 for the file as a whole
  std::string message;
};

// Reads the text of a plot file. Cells that are empty or not numbers end
// nothing: a series simply has no point in that line (a "nan" cell is kept
// as a gap). Fails, naming the line, on a missing header, a data line with
// more cells than the header or a cell that is neither empty nor a number.
bool parse_plot_file(std::string_view text, PlotFile& file, PlotFileError& error);

// Splits a "ytitle-label" header cell where the export joined the two: after
// a closing parenthesis when one is followed by '-', else at the first '-'.
void split_title_label(std::string_view cell, std::string& yTitle, std::string& label);

}  // namespace kymo
