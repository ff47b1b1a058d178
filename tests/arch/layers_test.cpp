// The layers of the program include downward only, and kymocore builds with
// the standard library alone: the batch tool and the tests use it without a
// display. Qt belongs to src/app only.
//
//   platform < format < params < recording < analysis
//   plot (platform, format)
//   display (params, recording, analysis, plot)
//   run (everything above)
//   app/cli, app/gui (everything)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kCoreLayers = {"platform", "format",  "params", "recording",
                                              "analysis", "plot",    "display", "run"};

// The layers each core layer may include, besides itself.
const std::map<std::string, std::set<std::string>>& allowed() {
  static const std::map<std::string, std::set<std::string>> m = {
      {"platform", {}},
      {"format", {"platform"}},
      {"params", {"platform", "format"}},
      {"recording", {"platform", "format", "params"}},
      {"analysis", {"platform", "format", "params", "recording"}},
      {"plot", {"platform", "format"}},
      {"display", {"platform", "format", "params", "recording", "analysis", "plot"}},
      {"run", {"platform", "format", "params", "recording", "analysis", "plot", "display"}},
      {"app", {"platform", "format", "params", "recording", "analysis", "plot", "display", "run"}},
  };
  return m;
}

struct SourceLine {
  fs::path file;
  int number;
  std::string text;
};

template <typename F>
int for_each_line(const std::string& layer, F&& f) {
  const fs::path dir = fs::path(KYMO_SOURCE_DIR) / "src" / layer;
  int files = 0;
  if (!fs::exists(dir)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) f(SourceLine{entry.path(), ++number, line});
    ++files;
  }
  return files;
}

TEST(Architecture, CoreIncludesNoQtHeader) {
  const std::regex qt_include(R"(^\s*#\s*include\s*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/))");
  int files = 0;
  for (const std::string& layer : kCoreLayers) {
    files += for_each_line(layer, [&](const SourceLine& l) {
      EXPECT_FALSE(std::regex_search(l.text, qt_include)) << l.file << ":" << l.number << ": " << l.text;
    });
  }
  EXPECT_GT(files, 0);
}

TEST(Architecture, EveryLayerIncludesDownwardOnly) {
  const std::regex project_include(R"re(^\s*#\s*include\s*"([a-z_]+)/)re");
  std::vector<std::string> layers = kCoreLayers;
  layers.push_back("app");
  int checked = 0;
  for (const std::string& layer : layers) {
    const std::set<std::string>& may = allowed().at(layer);
    for_each_line(layer, [&](const SourceLine& l) {
      std::smatch m;
      if (!std::regex_search(l.text, m, project_include)) return;
      const std::string target = m[1];
      ++checked;
      EXPECT_TRUE(target == layer || may.count(target) != 0)
          << layer << " includes " << target << ": " << l.file << ":" << l.number << ": "
          << l.text;
    });
  }
  EXPECT_GT(checked, 100);
}

// The numerics, the display and the recording layer work on ranges and never
// see a thread: the run's sweep pipeline owns the only helper thread, and is
// the only file that includes the work pair. Two display headers hold what
// the desktop's window thread hands to a run (the panel's pressed button,
// the mouse record), so they need an atomic and a mutex.
TEST(Architecture, OnlyTheSweepPipelineSeesAThread) {
  const std::regex thread_header(
      R"re(^\s*#\s*include\s*[<"](thread|atomic|mutex|condition_variable|platform/work_pair\.h)[>"])re");
  const std::regex work_pair(R"re(^\s*#\s*include\s*"platform/work_pair\.h")re");
  const std::set<std::string> handOver = {"command_panel.h", "shared_mouse.h"};
  int files = 0;
  for (const std::string layer : {"analysis", "display", "recording"}) {
    files += for_each_line(layer, [&](const SourceLine& l) {
      if (layer == "display" && handOver.count(l.file.filename().string()) != 0 &&
          !std::regex_search(l.text, work_pair))
        return;
      EXPECT_FALSE(std::regex_search(l.text, thread_header)) << l.file << ":" << l.number << ": " << l.text;
    });
  }
  EXPECT_GT(files, 0);
  std::vector<std::string> layers = kCoreLayers;
  layers.push_back("app");
  for (const std::string& layer : layers) {
    if (layer == "platform") continue;
    for_each_line(layer, [&](const SourceLine& l) {
      if (!std::regex_search(l.text, work_pair)) return;
      EXPECT_EQ(l.file.filename().string(), "sweep_pipeline.cpp") << l.file << ":" << l.number;
    });
  }
}

// A layer named in src/ but missing from the table would escape the check.
TEST(Architecture, EveryFolderOfSrcIsALayer) {
  for (const auto& entry : fs::directory_iterator(fs::path(KYMO_SOURCE_DIR) / "src")) {
    if (!entry.is_directory()) continue;
    EXPECT_EQ(allowed().count(entry.path().filename().string()), 1u) << entry.path();
  }
}

}  // namespace
