// The names of a run's outputs, worked out for every recording before the
// run starts: name templates ({stem}, {folder}, {n}), --out-dir, and the
// checks that no two recordings' outputs share a name and that no output
// replaces an input.
//
//   kymo run d1/a.abf d2/a.abf --picture '{folder}-{stem}.svg'  -> d1-a.svg, d2-a.svg
//   kymo run --manifest m.txt --index 7 --out-dir out --table '{n}.tsv'  -> out/7.tsv
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kymo::cli {

struct RunRequest;

enum class Output { picture, hpgl, cgm, results, resultsPicture, count };

struct OutputPlan {
  // names[file][Output]: empty where that output was not asked for.
  std::vector<std::array<std::string, static_cast<std::size_t>(Output::count)>> names;
  // --table: one for the whole run, or one per recording when its name has
  // a template and the run has several recordings.
  std::vector<std::string> tables;
  bool tablePerFile = false;
  // The sidecar beside each output that gets one: "<output without its
  // extension>.json", keyed like the outputs ("" where none).
  std::vector<std::array<std::string, static_cast<std::size_t>(Output::count)>> sidecars;
  std::vector<std::string> tableSidecars;

  const std::string& name(Output o, std::size_t file) const {
    return names[file][static_cast<std::size_t>(o)];
  }
};

// `name` for the recording `recording`, number `n` (from 1) of the run:
// templates replaced, else "-<stem>" added before the extension when the
// run has several recordings; placed in `outDir` when it is relative.
std::string output_name(const std::string& name, const std::string& recording, std::size_t n,
                        bool several, const std::string& outDir);

bool has_template(const std::string& name);

// "<path without extension>.json".
std::string sidecar_name(const std::string& output);

// The whole plan for `files` (numbered by `numbers`, from 1). False with
// `error` (bad usage, exit 2) when two outputs of different recordings or
// of different kinds share a name, when an output is one of the inputs, or
// a template is unknown. `sidecarsFor`: 0 none, 1 the tables, 2 every output.
// `several`: the recordings are part of a list of more than one (also when
// this run is one --index of it), so that names without a template get
// "-<stem>" as in a run over the whole list.
bool plan_outputs(const RunRequest& request, const std::vector<std::string>& files,
                  const std::vector<std::size_t>& numbers, bool several, int sidecarsFor,
                  OutputPlan& plan, std::string& error);

}  // namespace kymo::cli
