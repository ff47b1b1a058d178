/*
 * Builds each path from an environment variable or the home directory, with a fallback where the
 * variable gives nothing usable. The config, data and parameter paths all start from
 * home_directory().
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kymo {

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// An empty `dir` also gets the slash, so "" and "lab" give "/lab".
std::string join(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

std::string home_directory() {
  std::string home = env_or_empty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return ".";
}

std::string config_file_path() {
  std::string base = env_or_empty("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') base = join(home_directory(), ".config");
  return join(join(base, "kymotrac"), "KYMTR.ini");
}

std::string default_data_directory() {
  return join(home_directory(), "lab");
}

std::string default_param_directory() {
  return join(home_directory(), "labparms");
}

std::string temp_directory() {
  std::string dir = env_or_empty("TMPDIR");
  std::error_code ec;
  // With `ec` a failed lookup returns false instead of throwing, and /tmp is used.
  if (!dir.empty() && std::filesystem::is_directory(dir, ec)) return dir;
  return "/tmp";
}

bool ensure_parent_directory(const std::string& file) {
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  // The return value is false for a folder that was already there, so the test below decides
  // instead.
  std::filesystem::create_directories(parent, ec);
  return std::filesystem::is_directory(parent, ec);
}

}  // namespace kymo
