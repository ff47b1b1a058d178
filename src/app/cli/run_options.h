// The command line of `kymo run`, read into a RunRequest, and the parameter
// set it describes.
//
//   kymo::cli::RunRequest r;
//   std::string error;
//   if (!kymo::cli::parse_run_args({"cell.abf", "--set", "Analysis=H"}, r, error)) usage(error);
//   kymo::AnalysisSettings s;
//   if (!kymo::cli::apply_run_settings(r, s, error)) bad_input(error);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/cli/batch_inputs.h"
#include "app/cli/commands.h"
#include "params/analysis_settings.h"

namespace kymo::cli {

extern const char* const kRunHelp;

struct RunRequest {
  std::vector<std::string> files;
  std::string paramsFile;
  std::vector<std::string> assignments;             // --set KEY=VALUE, in order
  std::vector<std::pair<float, float>> cursors;     // --cursors END:WIDTH,...
  bool cursorsGiven = false;
  std::vector<std::string> answers;                 // --answers, split at commas
  std::string picture, results, resultsPicture, saveParams, hpgl, cgm;
  std::string table;  // --table: every measurement of every file, one row per sweep
  int jobs = 1;
  int threads = 0;  // --threads: 1 or 2; 0 decides by the machine's load
  BatchOptions batch;  // folders, manifests, name templates, sidecars (batch_inputs.h)
  // Parameter values as a parameter file stores them (--params-from), over
  // the defaults and under the parameter file and each --set.
  std::vector<std::pair<std::string, std::string>> storedParams;
  bool quiet = false;
  bool help = false;
};

// False with `error` for bad usage (unknown option, missing value, bad number,
// a cursor list or answer that cannot be read).
bool parse_run_args(const Args& args, RunRequest& request, std::string& error);

// The parameters: what `settings` holds, then the parameter file, each --set
// and the cursors. False with `error` when one of them is refused (`settings`
// may then be partly changed). Values of the parameter file that had to be
// limited to their range are added to `warnings` (when given).
bool apply_run_settings(const RunRequest& request, AnalysisSettings& settings, std::string& error,
                        std::vector<std::string>* warnings = nullptr);

// False with `error` for a request that no recording can satisfy: a half-width
// or charge (analysis H or I) without an event window, or with a baseline
// window that does not start after 0 ms.
bool request_can_work(const AnalysisSettings& settings, std::string& error);

// "out.svg" for one recording; "out-cell1.svg" for recording "cell1.abf" of several.
std::string per_file_name(const std::string& name, const std::string& recording, bool several);

}  // namespace kymo::cli
