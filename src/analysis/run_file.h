// One recording from opening to closing: mode adjustments, working arrays,
// the scaling pass, the status text, the sweep loop, the averaging and noise
// finishes, "What Next?", results and clean-up.
//
//   kymo::Session s;                                   // settings already set
//   kymo::GetInfo(s.library, s.settings, s.info, path);
//   int ok = kymo::run_file(s, path);                  // 1 processed, 0 not opened
//   if (s.panel.pressed == kymo::PANEL_BUTTON1_ID) ... // "&Print" asked for
//   use(s.run.results, s.run.statusText, s.run.average);
//
// The results of the file stay in s.run until the next run_file starts, so
// that the caller can plot or export them.
#pragma once

#include <string>

#include "analysis/session.h"

namespace kymo {

// The status text that titles the pictures of a file, e.g.
// "File = cell.abf, Sweeps = 1..20, SD, Filter = 1e+03Hz".
std::string build_status_text(const AnalysisSettings& settings, const std::string& fileName,
                              bool traceArithmetic, int sweepsInFile);

// 1 when the file was processed, 0 when it could not be opened (the reason
// went to s.output.error). Leaves 33004 ("&Print") or 33005 ("&Copy") in
// s.panel.pressed when the user asked for one, 33008 when the run was
// cancelled.
int run_file(Session& s, const std::string& path);

}  // namespace kymo
