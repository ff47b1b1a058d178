// The whole parameter set to and from a file's "Parameters" section, for code
// that has an AnalysisSettings record but no dialog (kymo run --params,
// --save-params, kymo export).
//
//   kymo::AnalysisSettings s;
//   if (kymo::load_settings_file(s, "mine.kyt") != kymo::FileReadStatus::Ok) ...
//   std::string why;
//   if (!kymo::save_settings_file(s, "out.kyt", &why)) ...
#pragma once

#include <string>
#include <vector>

#include "params/analysis_settings.h"
#include "platform/atomic_file.h"

namespace kymo {

// Overlays the values stored in `path` on `settings`; keys that are missing or
// empty leave their values. Any status but Ok leaves `settings` unchanged.
// Values outside a row's range are limited, with a warning each.
FileReadStatus load_settings_file(AnalysisSettings& settings, const std::string& path,
                                  std::vector<std::string>* warnings = nullptr);

// Writes all 54 keys into `path`, creating it or keeping the rest of its
// content. False (the file as it was) when an existing file cannot be read
// whole or the write fails.
bool save_settings_file(AnalysisSettings& settings, const std::string& path,
                        std::string* error = nullptr);

}  // namespace kymo
