/*
 * Moves an AnalysisSettings record to or from an INI document through table rows built over that
 * record for the single call.
 */
#include "params/settings_file.h"

#include "params/ini_file.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"

namespace kymo {

FileReadStatus load_settings_file(AnalysisSettings& settings, const std::string& path,
                                  std::vector<std::string>* warnings) {
  IniDocument doc;
  const FileReadStatus status = doc.load(path);
  if (status == FileReadStatus::Ok)
    read_parameter_section(kParametersSection, main_parameter_rows(settings), doc, warnings);
  return status;
}

// The record is non-const because main_parameter_rows takes a mutable reference.
bool save_settings_file(AnalysisSettings& settings, const std::string& path, std::string* error) {
  IniDocument doc;
  // Must succeed before anything is written: saving a partly read document would replace the file
  // and lose the rest of its content.
  if (!ini_load_for_update(path, doc)) {
    if (error) *error = "cannot read " + path + " whole; it was left as it was";
    return false;
  }
  write_parameter_section(kParametersSection, main_parameter_rows(settings), doc);
  return doc.save(path, error);
}

}  // namespace kymo
