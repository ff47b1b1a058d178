// Where Kymotrac keeps its files on a POSIX system: the initialisation file,
// the default data and parameter directories, and the temporary directory.
// Every function reads the environment when called; nothing is cached.
//
//   std::string ini = kymo::config_file_path();   // ~/.config/kymotrac/KYMTR.ini
//   kymo::ensure_parent_directory(ini);
#pragma once

#include <string>

namespace kymo {

// $HOME, or the password database's home when HOME is unset or empty; "." when
// neither is known, so callers always get a usable directory name.
std::string home_directory();

// $XDG_CONFIG_HOME/kymotrac/KYMTR.ini; ~/.config/kymotrac/KYMTR.ini when the
// variable is unset, empty or relative (the XDG rules ignore relative values).
std::string config_file_path();

// ~/lab: where recordings are looked for until the user picks another place.
std::string default_data_directory();

// ~/labparms: the directory offered first for parameter (.kyt) files.
std::string default_param_directory();

// $TMPDIR when it names a directory, else /tmp.
std::string temp_directory();

// Creates the directory that will hold `file` (and its parents) when missing.
// Returns false when it does not exist afterwards.
bool ensure_parent_directory(const std::string& file);

}  // namespace kymo
