// kymo params: show a parameter set or change values in a parameter file.
//
//   kymo params show                      the defaults, one "label=value" per row
//   kymo params show mine.kyt             the defaults overlaid with mine.kyt
//   kymo params set mine.kyt "Calibration bar=5" analysisType=H
//
// Values are checked as the parameter dialog checks them; a refused value
// prints the dialog's "Parameter Error" text and nothing is written.
#include <cstdio>
#include <string>

#include "app/cli/commands.h"
#include "params/analysis_settings.h"
#include "params/ini_file.h"
#include "params/param_input.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"

namespace kymo::cli {

namespace {

const char* read_failure(FileReadStatus s) {
  switch (s) {
    case FileReadStatus::NotAFile:
      return "is not a regular file";
    case FileReadStatus::Unreadable:
      return "cannot be read";
    case FileReadStatus::TooLarge:
      return "is too large for a parameter file";
    case FileReadStatus::Missing:
      return "does not exist";
    case FileReadStatus::NotText:
      return "is not a parameter file (parameter files are text; this may be a recording)";
    default:
      return "cannot be read";
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: kymo params show [FILE.kyt]\n"
               "       kymo params set FILE.kyt KEY=VALUE ...\n"
               "KEY is a row's label (\"Calibration bar\") or its field name (calibrationBar).\n");
  return 2;
}

// Reading a file that is not text is bad input (exit 2); a file that cannot
// be read for other reasons is a failed file (exit 1).
int read_failure_code(FileReadStatus s) { return s == FileReadStatus::NotText ? 2 : 1; }

bool asks_for_help(const Args& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--help" || args[i] == "-h") return true;
  return false;
}

int show(const Args& args) {
  if (asks_for_help(args)) {
    std::printf("usage: kymo params show [FILE.kyt]\n"
                "Prints every parameter as \"label=value\": the defaults, overlaid with FILE.kyt.\n");
    return 0;
  }
  if (args.size() > 2) return usage();
  AnalysisSettings settings;
  auto rows = main_parameter_rows(settings);
  if (args.size() == 2) {
    IniDocument doc;
    const FileReadStatus s = doc.load(args[1]);
    if (s != FileReadStatus::Ok) {
      std::fprintf(stderr, "kymo params: %s %s\n", args[1].c_str(), read_failure(s));
      return read_failure_code(s);
    }
    std::vector<std::string> warnings;
    read_parameter_section(kParametersSection, rows, doc, &warnings);
    for (const std::string& w : warnings)
      std::fprintf(stderr, "kymo params: warning: %s: %s\n", args[1].c_str(), w.c_str());
  }
  std::string out;
  for (const ParamDescriptor& row : rows) {
    out += row.label;
    out += '=';
    out += stored_param_text(row);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int set(const Args& args) {
  if (asks_for_help(args)) {
    std::printf("usage: kymo params set FILE.kyt KEY=VALUE ...\n"
                "Checks each value as the parameter dialog does and writes them to FILE.kyt\n"
                "(created with the whole parameter set when it does not exist).\n"
                "KEY is a row's label (\"Calibration bar\") or its field name (calibrationBar).\n");
    return 0;
  }
  if (args.size() < 3) return usage();
  const std::string& path = args[1];
  IniDocument doc;
  const FileReadStatus s = doc.load(path);
  if (s != FileReadStatus::Ok && s != FileReadStatus::Missing) {
    std::fprintf(stderr, "kymo params: %s %s; nothing written\n", path.c_str(), read_failure(s));
    return read_failure_code(s);
  }
  AnalysisSettings settings;
  auto rows = main_parameter_rows(settings);
  std::vector<std::string> warnings;
  read_parameter_section(kParametersSection, rows, doc, &warnings);
  for (const std::string& w : warnings)
    std::fprintf(stderr, "kymo params: warning: %s: %s\n", path.c_str(), w.c_str());
  rows[kSweepsRow].minValue = 1;
  rows[kSweepsRow].maxValue = kMaxScriptSweep;

  std::vector<int> changed;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (auto err = apply_param_assignment(rows, args[i])) {
      if (err->kind == ParamAssignmentError::Kind::Refused)
        std::fprintf(stderr, "kymo params: Parameter Error: %s\n", err->message.c_str());
      else
        std::fprintf(stderr, "kymo params: %s\n", err->message.c_str());
      return 2;
    }
    const std::string& a = args[i];
    changed.push_back(find_param_row(rows, a.substr(0, a.find('='))));
  }

  // A new file gets the whole parameter set; an existing one only the keys
  // given, so values written by other programs (or with more digits) stay.
  if (s == FileReadStatus::Missing) {
    write_parameter_section(kParametersSection, rows, doc);
  } else {
    for (int r : changed) {
      const ParamDescriptor& row = rows[static_cast<std::size_t>(r)];
      doc.set(kParametersSection, row.label, stored_param_text(row));
    }
  }
  std::string error;
  if (!doc.save(path, &error)) {
    std::fprintf(stderr, "kymo params: cannot write %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int cmd_params(const Args& given) {
  Args args = given;
  // "--" after the action ends the options: the file may start with a dash.
  if (args.size() > 1 && args[1] == "--") args.erase(args.begin() + 1);
  if (args.empty()) return usage();
  if (args[0] == "show") return show(args);
  if (args[0] == "set") return set(args);
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::printf("usage: kymo params show [FILE.kyt]\n"
                "       kymo params set FILE.kyt KEY=VALUE ...\n"
                "KEY is a row's label (\"Calibration bar\") or its field name (calibrationBar).\n");
    return 0;
  }
  std::fprintf(stderr, "kymo params: unknown action '%s'\n", args[0].c_str());
  return usage();
}

}  // namespace kymo::cli
