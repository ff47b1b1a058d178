// kymocore must build with the standard library alone: the batch tool and the
// tests use it without a display. Qt belongs to src/app only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(Architecture, CoreIncludesNoQtHeader) {
  const std::regex qt_include(R"(^\s*#\s*include\s*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/))");
  int files = 0;
  for (const char* sub : {"platform", "params", "recording", "analysis", "display", "plot"}) {
    const fs::path dir = fs::path(KYMO_SOURCE_DIR) / "src" / sub;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        EXPECT_FALSE(std::regex_search(line, qt_include))
            << entry.path() << ":" << number << ": " << line;
      }
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}
