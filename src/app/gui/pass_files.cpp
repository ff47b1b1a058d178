// The desktop run's metafile and sweep text; see pass_files.h.
#include "app/gui/pass_files.h"

#include <filesystem>

#include "platform/atomic_file.h"
#include "recording/recording_info.h"
#include "run/run_host.h"
#include "run/session.h"

namespace kymo::gui {

// Empties the buffers and decides which outputs this pass collects. A path that is not empty is
// also the switch for its output: end and sweep_text test the paths and nothing else.
void PassFiles::begin(Session& s, const std::string& recording, const std::string& dataFolder,
                      bool hpgl) {
  cgm_.str({});
  hpgl_.str({});
  text_.str({});
  cgmPath_.clear();
  hpglPath_.clear();
  textPath_.clear();
  const std::string stem = std::filesystem::path(recording).stem().string();
  // Without a data folder the plots go beside the recording: /data/cell.abf gives /data/cell.cgm.
  const std::filesystem::path folder = dataFolder.empty()
                                           ? std::filesystem::path(recording).parent_path()
                                           : std::filesystem::path(dataFolder);
  if (s.settings.cgmOutput == 'Y') {
    cgmPath_ = (folder / (stem + ".cgm")).string();
    begin_cgm(cgm_, cgmOutput_, s.device, base_name_of(recording));
  }
  if (hpgl) {
    hpglPath_ = (folder / (stem + ".hpgl")).string();
    begin_hpgl(hpgl_, hpglOutput_, s.device);
  }
  if (s.settings.asciiOutput == 'Y') textPath_ = sweep_text_path(recording);
}

// Writes the collected outputs one after another. A failed write becomes a report with failed set
// and does not stop the ones after it.
std::vector<PassFiles::Report> PassFiles::end(Session& s) {
  std::vector<Report> reports;
  const auto write = [&](const std::string& path, const std::string& content,
                         const char* what) {
    std::string why;
    if (write_file_atomically(path, content, &why))
      reports.push_back({std::string(what) + " written to " + path, false});
    else
      reports.push_back({std::string(what) + " not written: " + path + ": " + why, true});
  };
  if (!cgmPath_.empty()) {
    // The metafile is ended before its buffer is read, so that anything the ending adds is in the
    // written file; the plot file below follows the same order.
    end_cgm(s.device);
    write(cgmPath_, cgm_.str(), "Metafile");
  }
  if (!hpglPath_.empty()) {
    end_hpgl(s.device);
    write(hpglPath_, hpgl_.str(), "Plot file");
  }
  if (!textPath_.empty()) write(textPath_, text_.str(), "Sweeps as text");
  // With the paths cleared, a second end writes nothing and sweep_text returns null until the next
  // begin.
  cgmPath_.clear();
  hpglPath_.clear();
  textPath_.clear();
  cgm_.str({});
  hpgl_.str({});
  text_.str({});
  return reports;
}

}  // namespace kymo::gui
