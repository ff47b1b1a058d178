// One recording from opening to closing, in phases that each read the run
// plan (run_plan.h): open, plan, prepare the sweeps, scale, announce, the
// sweep loop, its finish (limits, average, noise reports), "What Next?",
// results, the interactive follow-ups, close.
//
//   kymo::Session s;                                   // settings already set
//   s.info = std::move(*kymo::AbfReader::open(path, kymo::read_request(s.settings))).release();
//   kymo::apply_recording_defaults(s.info.defaults, s.settings);
//   bool ok = kymo::run_file(s, path);                 // false: not opened
//   if (s.run.passAsked == kymo::PassRequest::print) ...  // "&Print" asked for
//   use(s.run.results, s.run.statusText, s.run.average);
//
// The results of the file stay in s.run until the next run_file starts, so
// that the caller can plot or export them. run_recording (run_recording.h)
// is the entry point that programs call; it calls run_file for each pass.
#pragma once

#include <string>

#include "run/session.h"

namespace kymo {

// The status text that titles the pictures of a file, e.g.
// "File = cell.abf, Sweeps = 1..20, SD, Filter = 1e+03Hz".
std::string build_status_text(const AnalysisSettings& settings, const std::string& fileName,
                              bool traceArithmetic, int sweepsInFile);

// True when the file was processed, false when it could not be opened (the
// reason went to the host's error). s.run.passAsked says whether "What Next?" asked
// for a print or copy pass, s.run.cancelled whether the sweep loop was
// cancelled. Throws AllocFailure when memory runs out.
bool run_file(Session& s, const std::string& path);

}  // namespace kymo
