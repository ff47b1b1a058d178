// The command level in each measurement window, so that the table of a
// voltage-step recording is an I-V table.
//
//   add_command_values(row, info, sweepNumber, windows, timeBase);
//   // row.values gains "command 15–20 ms (mV)" for each window
//
// The command is the output the analysis plots against
// (stimulus_command_output); its level in a window is the mean of the
// command over the window's samples. A recording whose command cannot be
// reconstructed gets empty cells, never a guessed level; continuous
// recordings get no command column.
#pragma once

#include <span>

#include "analysis/cursor_windows.h"
#include "recording/recording_info.h"
#include "run/sweep_results.h"

namespace kymo {

void add_command_values(SweepResultRow& row, const RecordingInfo& info, int sweepNumber,
                        std::span<const CursorWindowValues> windows, std::span<const float> timeBase);

}  // namespace kymo
