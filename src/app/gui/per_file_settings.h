// A run over several recordings reads each header and takes its defaults
// (all sweeps, all channels, one cursor set). The user's own choices must
// hold for every file, as `kymo run` applies its settings to each: this puts
// them back, and adjusts only what a file cannot hold, saying what it
// adjusted. Qt-free.
//
//   std::vector<std::string> notes = kymo::gui::keep_user_choices(user, info, settings);
//   for (auto& n : notes) host.text(n);
#pragma once

#include <string>
#include <vector>

#include "params/analysis_settings.h"
#include "recording/recording_info.h"

namespace kymo::gui {

// `settings` are those of the file described by `info`, after its defaults;
// `user` the settings the run started with. Puts back the sweep list, the
// display channels and the cursor sets, narrowed to what the file holds.
// Returns one sentence for each adjustment.
std::vector<std::string> keep_user_choices(const AnalysisSettings& user, const RecordingInfo& info,
                                           AnalysisSettings& settings);

}  // namespace kymo::gui
