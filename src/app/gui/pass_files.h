// The files a desktop run writes beside its screen picture: the CGM
// metafile when "Enable CGM output" is Y and the HP-GL plot file when the
// user asked for plot files (both in the data folder, named after the
// recording, as `kymo run --cgm` and `--hpgl` write them), and the sweep
// text of "ASCII output" Y (beside the recording). Each is collected while
// the pass draws and written whole at its end; the run is told where each
// went.
//
//   PassFiles files;
//   files.begin(s, "/data/cell.abf", "/home/me/lab", hpgl);   // in begin_pass
//   ... the pass draws ...
//   for (const auto& r : files.end(s)) report(r);        // in end_pass
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "plot/cgm_writer.h"
#include "plot/hpgl_writer.h"

namespace kymo {
struct Session;
}

namespace kymo::gui {

class PassFiles {
 public:
  struct Report {
    std::string text;
    bool failed = false;
  };

  // Starts collecting for the screen pass over `recording`; `hpgl`: an
  // HP-GL plot file too.
  void begin(Session& s, const std::string& recording, const std::string& dataFolder,
             bool hpgl = false);
  // Ends the metafile and writes what was collected: one report per file.
  std::vector<Report> end(Session& s);
  // The sweep text stream while "ASCII output" is on, else null.
  std::ostream* sweep_text() { return textPath_.empty() ? nullptr : &text_; }

 private:
  std::string cgmPath_, hpglPath_, textPath_;
  std::ostringstream cgm_, hpgl_, text_;
  CgmOutput cgmOutput_;
  HpglOutput hpglOutput_;
};

}  // namespace kymo::gui
