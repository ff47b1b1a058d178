// Where an output lands once its name is checked: the folder (opened, so that
// the final name is replaced there and nowhere else) and the final name after
// the symbolic links we trust, or the file itself when it is written in
// place. The half of output_file.h that decides; OutputFile does the writing.
//
//   kymo::OutputPlace place;
//   std::string why;
//   if (!kymo::find_output_place("pic.svg", {}, place, why)) refuse(why);
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/output_file.h"

namespace kymo {

struct OutputPlace {
  OutputPlace() = default;
  OutputPlace(const OutputPlace&) = delete;
  OutputPlace& operator=(const OutputPlace&) = delete;
  ~OutputPlace();
  int take_dir();  // hands the folder's descriptor over

  bool inPlace = false;  // "-", or an existing device, FIFO or socket: written where it is
  bool toStdout = false;
  int streamFd = -1;     // /dev/stdout, /dev/fd/N ...: our own descriptor N, written as it is
  int dirFd = -1;        // the folder holding `name` (O_PATH)
  std::string name;      // the final name in it
  bool exists = false;   // `name` holds a regular file, described by `st`
  bool refused = true;   // after a false find_output_place: a refusal, not a failure of the system
  struct stat st {};
};

// Checks `path` as output_file.h says and finds where it lands; false with
// the reason in `why`.
bool find_output_place(const std::string& path, const OutputRules& rules, OutputPlace& place,
                       std::string& why);

// The names of our temporary files for final name `name`: this prefix and
// six letters or digits.
std::string temporary_prefix(const std::string& name);
inline constexpr std::size_t kTemporarySuffix = 6;

// Removes stale temporary files for `name` in folder `dirFd` (see
// remove_stale_temporaries).
int remove_stale_temporaries_in(int dirFd, const std::string& name);

}  // namespace kymo
