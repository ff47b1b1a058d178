// The batch side of kymo run around the per-file loop of cmd_run.cpp: the
// list of recordings and the names of their outputs before the run, then
// the tables, the sidecars and the summary line after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/out_names.h"
#include "app/cli/run_options.h"
#include "app/cli/sidecar.h"
#include "run/run_recording.h"

namespace kymo::cli {

struct BatchRun {
  OutputPlan plan;
  std::vector<std::size_t> numbers;  // each recording's number in the whole list, from 1
  std::vector<std::string> command;  // the command line, for the sidecars
  std::int64_t startedAt = 0;        // seconds since the epoch
  bool inputProblems = false;        // a folder named or below could not be searched
  std::size_t listSize = 0;          // recordings in the whole list, before --index or --shard
  // Size, time and SHA-256 of each recording, for the sidecars: hashed by
  // the run from the bytes it reads (digestInRun), or before the run when
  // answers may append to the recordings, so that a sidecar names the
  // recordings as they were read. A recording the run did not read (it
  // failed) is hashed on its own afterwards; one that changed while it was
  // read is named with that problem.
  bool digestInRun = false;
  std::vector<InputFacts> facts;
};

// Before the run: the sidecar's settings (--params-from), the recordings
// (folders, manifest, index or share) into request.files, and the plan of
// output names (made folders for --out-dir). Returns -1 to go on, or the
// exit code to end with (the reason printed).
int prepare_batch(const Args& args, RunRequest& request, BatchRun& batch);

// After the run: the table(s) of processed sweeps and the sidecars asked
// for. False when one of them could not be written (the reason printed).
bool write_batch_outputs(const RunRequest& request, BatchRun& batch,
                         const std::vector<RunOutcome>& outcomes, const std::vector<bool>& ran,
                         const AnalysisSettings& settings);

// "kymo run: 998 of 1,000 recordings analysed; 2 failed: a.abf (ends inside
// sweep 5), b.abf (not an ABF file)". `reasons` holds the first error text
// of each failed recording ("" for those that succeeded or did not run).
std::string summary_line(const std::vector<std::string>& files, const std::vector<bool>& failed,
                         const std::vector<std::string>& reasons, std::size_t notRun);

// The reason in a recording's error texts: the part after "<path>: " of
// the first line that names it, else the first line.
std::string failure_reason(const std::string& errors, const std::string& path);

}  // namespace kymo::cli
