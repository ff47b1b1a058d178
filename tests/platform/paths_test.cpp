// Where the configuration, data and parameter files go.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kymo {
namespace {

// Sets an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied, since setenv may invalidate what getenv returned. had_ tells a
    // variable that was set but empty from one that was not set, so each is restored as it was.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(Paths, ConfigFileFollowsXdgRules) {
  EnvVar home("HOME", "/home/tester");
  {
    EnvVar xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(config_file_path(), "/cfg/kymotrac/KYMTR.ini");
  }
  // Unset, empty and relative values all count as no setting and fall back to .config under HOME.
  for (const char* v : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    EnvVar xdg("XDG_CONFIG_HOME", v);
    EXPECT_EQ(config_file_path(), "/home/tester/.config/kymotrac/KYMTR.ini");
  }
  EXPECT_EQ(default_data_directory(), "/home/tester/lab");
  EXPECT_EQ(default_param_directory(), "/home/tester/labparms");
}

TEST(Paths, TempDirectory) {
  {
    // A folder that does not exist is passed over for /tmp.
    EnvVar tmp("TMPDIR", "/definitely/not/here");
    EXPECT_EQ(temp_directory(), "/tmp");
  }
  EnvVar tmp("TMPDIR", "/");
  EXPECT_EQ(temp_directory(), "/");
}

}  // namespace
}  // namespace kymo
