// The one interface through which a run reaches the outside world: the
// command panel's window side, the mouse over the picture, the canvases of
// the screen, print and copy passes, graph windows, the small dialogs, message
// boxes and progress. `kymo run` implements it with scripts and files, the
// desktop with windows, tests with scripts.
//
//   class FileHost : public kymo::RunHost {
//     kymo::ScriptedPanel panel_{{"cancel"}};
//     kymo::SvgCanvas svg_{1000, 700};
//    public:
//     kymo::PanelFrontEnd* panel() override { return &panel_; }
//     bool begin_pass(kymo::Session& s, kymo::PassKind, const std::string&) override {
//       kymo::bind_canvas(svg_, s.device);
//       return true;
//     }
//     void end_pass(kymo::Session& s, kymo::PassKind, const std::string&) override {
//       svg_.save("out.svg");
//       s.device.canvas = nullptr;
//     }
//   };
//
// Every call comes from the thread that runs run_recording. A host whose
// windows live on another thread forwards the call there and waits for the
// answer where the call returns one.
#pragma once

#include <iosfwd>

#include <span>
#include <string>
#include <string_view>

#include "plot/graph.h"
#include "plot/plot_xy.h"
#include "run/sweep_results.h"

namespace kymo {

struct AnalysisSettings;
struct ResultsPlot;
struct PlotDevice;
struct Session;
class MouseSource;
class PanelFrontEnd;

// The picture of a file goes to the screen first; "What Next?" can ask for
// the same file once more into a printed page or a copy for the clipboard.
enum class PassKind { screen, print, copy };

// The results plot of a file (the per-sweep measurements), built on demand on
// the device of the window or file that shows it.
class ResultsGraph {
 public:
  virtual ~ResultsGraph() = default;
  // `device` must outlive the returned plot; plot.problems holds the reports.
  virtual ResultsPlot build(PlotDevice& device) = 0;
  // The measurements of each processed sweep, for a results table.
  virtual std::span<const SweepResultRow> sweep_rows() const { return {}; }
};

class RunHost {
 public:
  virtual ~RunHost() = default;

  // True once the program is ending: the run over several files starts no
  // further file. Any thread may ask.
  virtual bool stopping() const { return false; }

  // The panel's window side; null: nothing is shown and waits are cancelled.
  virtual PanelFrontEnd* panel() = 0;
  // The mouse over the picture; null: the interactive modes are skipped and
  // the cursors stay as they are.
  virtual MouseSource* mouse() { return nullptr; }

  // The status text of each file, noise reports, event texts, pass reports.
  virtual void text(std::string_view text) {}
  // Message boxes of the run ("Error in KyMtr", appends refused, ...).
  virtual void error(std::string_view text) {}
  // Progress lines ("Frame #  3, sweep   3 of  20").
  virtual void progress(std::string_view text) {}

  // The settings of one file, after the defaults of its header were applied
  // and before it runs (kymo applies its parameter file and --set here).
  // False with `error`: the file is not run.
  virtual bool prepare_settings(AnalysisSettings& settings, std::string& error) { return true; }

  // Binds the canvas of one pass over `path` to s.device (and sets
  // s.drawing). False: the pass cannot run (the host said why).
  virtual bool begin_pass(Session& s, PassKind kind, const std::string& path) = 0;
  // The pass is over: the host ships its picture (file, printer, clipboard)
  // and unbinds the canvas.
  virtual void end_pass(Session& s, PassKind kind, const std::string& path) = 0;

  // The results of a file; null when the file has none. Returns the graph
  // window's result (0, or kGraphStopPlotting). The default builds the plot
  // on a device of its own and shows it with run_graph_window.
  virtual int show_results(ResultsGraph* results);
  // A graph window: blocks until it is closed (by the user, or after
  // timeoutMs when that is not 0 and no right click came first); returns the
  // window's result (0, or kGraphStopPlotting).
  virtual int run_graph_window(GraphWindow& graph, int timeoutMs = 0) { return 0; }

  // "ASCII output" Y: where the sweeps drawn in the current pass are written
  // as text (display/results_plot.h, write_sweep_text); null: nowhere.
  virtual std::ostream* sweep_text() { return nullptr; }

  // "Manual Scaling" (scaling letter E): the four Y limits of channels 0 and
  // 1 edited in place. False: cancelled, nothing changed.
  virtual bool manual_scaling(AnalysisSettings& settings) { return false; }
  // The axis-range dialog of an XY plot. False: cancelled.
  virtual bool ask_plot_ranges(std::span<PlotRangeRow, 4> rows) { return false; }
};

// The sweep text file of a recording: "<recording name>_sweeps.txt" in
// `folder`, or beside the recording when `folder` is empty. The name always
// differs from the recording's own, so the text never replaces it.
std::string sweep_text_path(const std::string& recording, const std::string& folder = {});

}  // namespace kymo
