// Whole-run timings of the desktop program: how long "&Go" takes to bring a
// recording to "What Next?" with the picture drawn on the screen, how soon a
// press on the command panel is acted on, and how much memory a run adds.
//
//   desktop_run_timing FILE.abf [--filter HZ] [--runs N]
//
// The run uses the settings of the command-line figures: offset period 0 to
// 10 ms, average with SD envelope, "Individual Sweep Display" N. Run it under
// a display (or xvfb-run); the offscreen platform works too but draws nothing
// to a screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/app_state.h"
#include "app/gui/desktop_run.h"
#include "app/gui/main_commands.h"
#include "app/gui/main_window.h"
#include "app/gui/panel_window.h"
#include "app/gui/ui_services.h"
#include "display/command_panel.h"
#include "platform/heap_pages.h"

using namespace kymo;
using namespace kymo::gui;

namespace {

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

struct Desk {
  AppState state;
  std::unique_ptr<MainWindow> window;
  Desk(const std::string& file, float filterHz) {
    window = std::make_unique<MainWindow>(state, default_ui_services());
    state.fileList.entries = {file};
    state.displayName = file.substr(file.find_last_of('/') + 1);
    state.settings.showIndividualSweeps = 'N';
    state.settings.averageMode = 'Y';
    state.settings.errorEnvelope = 'S';
    state.settings.offsetStartMs = 0;
    state.settings.offsetLengthMs = 10;
    state.settings.filterHz = filterHz;
    window->resize(1000, 700);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "window not shown\n");
  }
  PanelWindow& panel() { return *window->run().panel_window(); }
  bool wait(const std::function<bool()>& f) { return QTest::qWaitFor(f, 600000); }
  void finish() {
    wait([&] { return panel().title_text() == "What Next?"; });
    panel().press(PANEL_CANCEL_ID);
    wait([&] { return !window->run().running(); });
  }
};

}  // namespace

int main(int argc, char** argv) {
  kymo::use_large_heap_pages();  // as kymotrac starts
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_run_timing FILE.abf [--filter HZ] [--runs N]\n");
    return 2;
  }
  const std::string file = argv[1];
  float filterHz = 0;
  int runs = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--filter") filterHz = std::strtof(argv[i + 1], nullptr);
    else if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  const long before = status_kb("VmRSS:");
  std::vector<double> whole, latency;
  for (int r = 0; r < runs; ++r) {
    // Go to "What Next?": the whole sweep loop with its picture.
    {
      Desk d(file, filterHz);
      QElapsedTimer t;
      t.start();
      d.window->run_command(kCmdGo);
      if (!d.wait([&] { return d.panel().title_text() == "What Next?"; })) return 1;
      whole.push_back(double(t.nsecsElapsed()) / 1e6);
      d.finish();
    }
    // Cancel pressed in the sweep loop: how soon the run acts on it (the
    // average of the sweeps so far and "What Next?" follow at once).
    {
      Desk d(file, filterHz);
      d.window->run_command(kCmdGo);
      const int at = 20 + 15 * (r % 4);
      if (!d.wait([&] { return d.panel().title_text() == "Displaying" &&
                               d.panel().progress_box()->percent() >= at; }))
        return 1;
      QElapsedTimer t;
      t.start();
      QTest::mouseClick(d.panel().button(PANEL_CANCEL_ID), Qt::LeftButton);
      if (!d.wait([&] { return d.panel().title_text() == "What Next?"; })) return 1;
      latency.push_back(double(t.nsecsElapsed()) / 1e6);
      d.finish();
    }
  }
  const long peak = status_kb("VmHWM:");
  auto report = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    std::printf("%-34s min %8.1f ms  median %8.1f ms  max %8.1f ms  (%zu runs)\n", what, v.front(),
                v[v.size() / 2], v.back(), v.size());
  };
  report("Go to \"What Next?\"", whole);
  report("Cancel in the sweep loop acted on", latency);
  std::printf("resident before the runs %ld kB, peak %ld kB\n", before, peak);
  return 0;
}
