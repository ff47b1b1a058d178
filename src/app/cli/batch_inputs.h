// The recordings of a batch run: folders expanded to the .abf files below
// them, a manifest's lines, one index of a cluster's array job or one share
// of the list; and the options of `kymo run` that steer a batch.
//
//   kymo::cli::BatchOptions b;              // filled by parse_batch_option
//   std::vector<std::string> files;
//   kymo::cli::InputProblem problem;
//   if (!kymo::cli::gather_recordings(request.files, b, files, problem)) fail(problem);
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/cli/commands.h"

namespace kymo::cli {

struct RunRequest;

enum class TableLayout { wide, long_ };
enum class SidecarChoice { automatic, always, never };

struct BatchOptions {
  bool recursive = false;
  bool failFast = false;       // --fail-fast; --keep-going is the default
  std::string outDir;          // --out-dir: where relative output names go
  std::string manifest;        // --manifest FILE: one recording per line
  long index = 0;              // --index N (from 1); 0: none given
  bool indexGiven = false;
  int shardK = 0, shardN = 0;  // --shard K/N (K from 1); 0: none given
  std::string paramsFrom;      // --params-from NAME.json
  TableLayout tableLayout = TableLayout::wide;
  SidecarChoice sidecar = SidecarChoice::automatic;
};

// Reads the batch option at args[i] (and its value, advancing i) into
// `request`. 1: read; 0: not a batch option; -1: bad usage, with `error`.
int parse_batch_option(const Args& args, std::size_t& i, RunRequest& request, std::string& error);

// Why the list of recordings could not be made, with the exit code it gets:
// 2 for what no rerun can fix (an index out of range, a folder with no
// recordings, a manifest that names none), 1 for a file or folder that
// could not be read.
struct InputProblem {
  int exitCode = 0;
  std::string message;
};

// The recordings to run: each name given is a recording, or a folder whose
// .abf files (every one below it with `recursive`) are taken in sorted
// order; then the manifest's lines; then the one index or share asked for
// (--index, else `slurmTask`, the value of SLURM_ARRAY_TASK_ID, when given). Folders
// that cannot be read and links that lead back into a folder already
// entered are reported in `notes` and skipped.
// `firstPlace` (when given) gets the place in the whole list, from 0, of
// the first recording chosen.
bool gather_recordings(const std::vector<std::string>& named, const BatchOptions& options,
                       const char* slurmTask, std::vector<std::string>& files,
                       std::vector<std::string>& notes, InputProblem& problem,
                       std::size_t* firstPlace = nullptr);

// The lines of a manifest: one path per line, blank lines and lines of
// only spaces skipped, a final carriage return dropped; other spaces and
// tabs are part of the path.
bool read_manifest(const std::string& path, std::vector<std::string>& lines, std::string& error);

// "1,000" for 1000.
std::string with_thousands(std::size_t n);

}  // namespace kymo::cli
