// The main parameter table: 58 rows over the one AnalysisSettings record, on
// seven dialog pages, from which the parameter dialog is generated and the
// "Parameters" section of KYMTR.ini and .kyt files is written and read.
//
//   kymo::AnalysisSettings settings;
//   kymo::ParameterTable table;
//   kymo::DialogDescriptor dialog;
//   for (const std::string& e : kymo::build_parameter_table(dialog, settings, table))
//     show_box("Exiting on error", e);
//   // dialog.rows[11].label == "Analysis type:Measure,SetCursors,..."
#pragma once

#include <array>
#include <string>
#include <vector>

#include "params/analysis_settings.h"
#include "params/dialog_descriptor.h"

namespace kymo {

inline constexpr int MAX_PARAM_ROWS = 64;
inline constexpr int kMainTableRows = 58;
inline constexpr int kSweepsRow = 0;

struct ParameterTable {
  std::array<ParamDescriptor, MAX_PARAM_ROWS> rows{};
  int rowCount = 0;
  PageLayout pageLayout;
  PageNames pageNames;
};

// Links `rows` into `table` and `dialog`: copies at most MAX_PARAM_ROWS rows
// ("Not enough room for dialog menu items" when there are more), computes the
// page layout, names the pages from `names` ("Page7" etc. beyond them) and
// stores rows, layout and names into the descriptor. Returns the error texts
// (empty when all is well); the table is usable either way.
std::vector<std::string> link_parameter_table(DialogDescriptor& dialog, ParameterTable& table,
                                              std::span<const ParamDescriptor> rows,
                                              std::span<const char* const> names);

// Fills `table` with the 58 rows over `settings` (row 0's range copied from
// firstSweep and lastSweep) and links it into `dialog`.
std::vector<std::string> build_parameter_table(DialogDescriptor& dialog, AnalysisSettings& settings,
                                               ParameterTable& table);

// Sets the "Sweeps" row's range; called with 1 and the sweep count each time
// a recording's header is read.
void set_sweeps_row_range(ParameterTable& table, int first, int last);

// The 58 rows over `settings` alone, for code that needs no dialog (the
// command-line tool). Row 0's range is copied from firstSweep and lastSweep.
std::array<ParamDescriptor, kMainTableRows> main_parameter_rows(AnalysisSettings& settings);

}  // namespace kymo
