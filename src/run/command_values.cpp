// The command level in each measurement window; see command_values.h.
#include "run/command_values.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "format/number_format.h"
#include "recording/stimulus_waveform.h"

namespace kymo {

// Rebuilds the command once per call, then averages it per window; an empty `command` is the one
// sign that no level is known.
void add_command_values(SweepResultRow& row, const RecordingInfo& info, int sweepNumber,
                        std::span<const CursorWindowValues> windows, std::span<const float> timeBase) {
  if (info.continuous || windows.empty()) return;
  StimulusProtocol p;
  std::vector<float> command;
  std::string unit;
  if (read_stimulus_protocol(info.path, info.header, p)) {
    const int out = stimulus_command_output(p);
    if (out >= 0) {
      unit = p.outputs[std::size_t(out)].unit;
      command.resize(timeBase.size());
      // Clearing matters: the resized buffer holds zeros, which would otherwise be averaged as a
      // real level of 0.
      if (sweepNumber < 1 || !command_waveform(p, out, std::uint32_t(sweepNumber), command)) command.clear();
    }
  }
  for (const CursorWindowValues& w : windows) {
    std::optional<float> level;
    if (!command.empty()) {
      const auto from = std::lower_bound(timeBase.begin(), timeBase.end(), w.startMs);
      // Both window ends count: at 0.5 ms per sample from 0, 15 to 20 ms takes samples 30 to 40,
      // eleven values.
      const auto to = std::upper_bound(timeBase.begin(), timeBase.end(), w.stopMs);
      if (from < to) {
        double sum = 0.0;
        // Indexed by sample position, so a time base shifted by `offset_trace` still pairs each
        // sample with its own command value.
        for (auto i = from; i < to; ++i) sum += command[std::size_t(i - timeBase.begin())];
        level = float(sum / double(to - from));
      }
    }
    const std::string where = compact_number(w.startMs, 4) + "\xE2\x80\x93" + compact_number(w.stopMs, 4) + " ms";
    // Pushed even without a level, so each window keeps its column; -1 means no results-plot
    // series.
    row.values.push_back({"command " + where + (unit.empty() ? "" : " (" + unit + ")"), level, -1});
  }
}

}  // namespace kymo
