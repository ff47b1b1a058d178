// Sidecars: a NAME.json beside a table, results file or picture of kymo run
// that says how it was made (the version and commit, the command line,
// every parameter value, each input's size, modification time and SHA-256,
// the time of the run), and that `kymo run --params-from NAME.json` reads
// back to run again with the same settings.
//
//   {"kymotrac": {"version": "15.41", "commit": "cacf68c65227"},
//    "output": "all.tsv", "startedAt": "2026-12-18T06:30:00Z",
//    "command": ["kymo", "run", "cells", "--recursive", "--table", "all.tsv"],
//    "workingFolder": "/home/lab", "parameters": {"Sweeps": "", ...},
//    "cursors": [[10, 5]], "inputs": [{"path": "cells/a.abf", "size": 180224,
//    "modified": "2026-12-01T10:00:00Z", "sha256": "9f86..."}]}
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "params/analysis_settings.h"
#include "recording/input_digest.h"

namespace kymo::cli {

struct InputFacts {
  std::string path;
  std::uint64_t size = 0;
  std::string modified;  // UTC, ISO 8601
  std::string sha256;    // empty when the file could not be read
  std::string problem;   // why not
};

// Size, modification time and SHA-256 of a file as it is now.
InputFacts input_facts(const std::string& path);
// The same from what a run read of it (a problem when it changed meanwhile).
InputFacts input_facts(const std::string& path, const InputStamp& read);

struct SidecarContent {
  std::string output;
  std::string startedAt;  // UTC, ISO 8601
  std::vector<std::string> command;
  std::vector<std::pair<std::string, std::string>> parameters;  // label, stored text
  std::vector<std::pair<float, float>> cursors;                 // END, WIDTH in ms
  std::vector<std::pair<std::string, std::string>> options;     // other settings of the run
  std::vector<InputFacts> inputs;
};

// The parameter values of `settings` as a parameter file stores them, and
// its cursor sets.
void describe_settings(AnalysisSettings settings, SidecarContent& content);

std::string sidecar_json(const SidecarContent& content);

// The parameters and cursors of a sidecar written by sidecar_json. False
// with `error` when the file cannot be read or is not such a sidecar.
bool read_sidecar_settings(const std::string& path,
                           std::vector<std::pair<std::string, std::string>>& parameters,
                           std::vector<std::pair<float, float>>& cursors, std::string& error);

// "2026-12-18T06:30:00Z".
std::string utc_time_text(std::int64_t secondsSinceEpoch);

}  // namespace kymo::cli
