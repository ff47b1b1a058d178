// libFuzzer target: arbitrary bytes as an initialisation file, read as the
// program reads KYMTR.ini and .kyt files, then changed and read again.
//
//   build/fuzz-params/fuzz/fuzz_ini -max_total_time=600 corpus/
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "params/ini_file.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kymo::IniDocument doc;
  doc.parse(text);
  if (doc.text() != text) __builtin_trap();  // parsing must keep every byte

  kymo::AnalysisSettings settings;
  auto rows = kymo::main_parameter_rows(settings);
  kymo::read_parameter_section(kymo::kParametersSection, rows, doc);
  for (const auto& row : rows) {
    if (kymo::stored_param_text(row).size() > kymo::kStoredTextMax) __builtin_trap();
  }

  // Writing the section back and reading it again gives the same values.
  kymo::write_parameter_section(kymo::kParametersSection, rows, doc);
  kymo::IniDocument again;
  again.parse(doc.text());
  kymo::AnalysisSettings copy;
  auto copy_rows = kymo::main_parameter_rows(copy);
  kymo::read_parameter_section(kymo::kParametersSection, copy_rows, again);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kymo::stored_param_text(rows[i]) != kymo::stored_param_text(copy_rows[i])) __builtin_trap();
  }
  return 0;
}
