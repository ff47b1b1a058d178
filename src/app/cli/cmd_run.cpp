// kymo run: analyses recordings from the command line as the desktop
// program's run does, with the panel's questions answered from --answers.
//
//   kymo run cell.abf --set "Analysis=H" --cursors 5:4,25:30 --results r.tsv
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/run_file.h"
#include "analysis/session.h"
#include "app/cli/commands.h"
#include "app/cli/run_options.h"
#include "display/panel_front_ends.h"
#include "display/results_plot.h"
#include "params/settings_file.h"
#include "platform/auto_reset_event.h"
#include "plot/cgm_writer.h"
#include "plot/graph.h"
#include "plot/graph_export.h"
#include "plot/hpgl_writer.h"
#include "plot/null_canvas.h"
#include "plot/number_format.h"
#include "plot/svg_canvas.h"

namespace kymo::cli {

namespace {

constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 700;

// What one file produced, printed in file order once it is done.
struct FileReport {
  std::string out;
  std::string err;
  bool ok = false;
};

struct Job {
  const RunRequest* request = nullptr;
  bool several = false;
  bool liveProgress = false;
};

void add_line(std::string& buffer, std::string_view text) {
  buffer.append(text);
  if (buffer.empty() || buffer.back() != '\n') buffer += '\n';
}

// One pass of run_file drawing into `picturePath` (none: no picture).
int run_pass(Session& s, const std::string& path, const std::string& picturePath,
             const std::string& hpglPath, const std::string& cgmPath, FileReport& report) {
  std::unique_ptr<Canvas> canvas;
  if (!picturePath.empty())
    canvas = std::make_unique<SvgCanvas>(kPictureWidth, kPictureHeight);
  else
    canvas = std::make_unique<NullCanvas>(kPictureWidth, kPictureHeight);
  s.drawing = !picturePath.empty() || !hpglPath.empty() || !cgmPath.empty();
  bind_canvas(*canvas, s.device);
  if (s.drawing) erase_device(s.device);

  std::ofstream hpglFile, cgmFile;
  HpglOutput hpgl;
  CgmOutput cgm;
  if (!hpglPath.empty()) {
    hpglFile.open(hpglPath, std::ios::binary);
    if (!hpglFile) add_line(report.err, hpglPath + ": cannot be written");
    else begin_hpgl(hpglFile, hpgl, s.device);
  }
  if (!cgmPath.empty()) {
    cgmFile.open(cgmPath, std::ios::binary);
    if (!cgmFile) add_line(report.err, cgmPath + ": cannot be written");
    else begin_cgm(cgmFile, cgm, s.device, base_name_of(path));
  }
  // Asking for a CGM file is asking for CGM output: the sweep drawing mirrors
  // into the metafile only while "Enable CGM output" is on.
  const char cgmOutput = s.settings.cgmOutput;
  if (cgmFile.is_open()) s.settings.cgmOutput = 'Y';
  const int r = run_file(s, path);
  s.settings.cgmOutput = cgmOutput;
  if (hpglFile.is_open()) {
    end_hpgl(s.device);
    if (!hpglFile.flush()) add_line(report.err, hpglPath + ": write failed");
  }
  if (cgmFile.is_open()) {
    end_cgm(s.device);
    if (!cgmFile.flush()) add_line(report.err, cgmPath + ": write failed");
  }
  if (!picturePath.empty()) {
    if (!static_cast<SvgCanvas&>(*canvas).save(picturePath))
      add_line(report.err, picturePath + ": cannot be written");
  }
  s.device.canvas = nullptr;  // the canvas goes away with this pass
  return r;
}

void write_results(Session& s, const Job& job, const std::string& path, FileReport& report) {
  const RunRequest& r = *job.request;
  if (r.results.empty() && r.resultsPicture.empty()) return;
  const RunState& run = s.run;
  if (!run.staResults && run.resultsType == 0) {
    add_line(report.err, path + ": no per-sweep results to plot");
    return;
  }
  // The spike-triggered results are asked for with the mode letter Q; the
  // copy keeps the run's settings as they are.
  AnalysisSettings settings = s.settings;
  int n = run.resultRows;
  if (run.staResults) {
    settings.xAxisMode = 'Q';
    n = run.lastPosition + 1;
  }
  // The y label says what was measured: charge for I (pA becomes pC), the
  // width for H; only the first cursor set is plotted for both. The labels
  // are the recording's again afterwards.
  const auto savedLabels = s.info.channelLabel;
  if (!run.staResults && (run.resultsType == 'H' || run.resultsType == 'I')) {
    settings.cursorCount = 1;
    for (auto& label : s.info.channelLabel) {
      if (run.resultsType == 'H') {
        label = compact_number(settings.halfWidthPercent, 2) + "% width (ms)";
      } else {
        const auto open = label.rfind('(');
        if (open != std::string::npos && open + 2 < label.size() && label[open + 2] == 'A')
          label[open + 2] = 'C';
      }
    }
  }
  SvgCanvas svg(800, 500);
  PlotDevice dev;
  bind_canvas(svg, dev);
  std::ostringstream diagnostics;
  ResultsPlot plot = plot_results(settings, s.info, run.results, n, dev, &diagnostics);
  s.info.channelLabel = savedLabels;
  plot.graph.caption = run.statusText;
  if (!diagnostics.str().empty()) add_line(report.err, diagnostics.str());
  for (const auto& p : plot.problems) add_line(report.err, p);
  if (!r.results.empty()) {
    std::string why;
    const std::string out = per_file_name(r.results, path, job.several);
    if (!export_graph_file(plot.graph, out, &why)) add_line(report.err, out + ": " + why);
  }
  if (!r.resultsPicture.empty()) {
    plot.graph.device = &dev;
    draw_graph(plot.graph);
    const std::string out = per_file_name(r.resultsPicture, path, job.several);
    if (!svg.save(out)) add_line(report.err, out + ": cannot be written");
  }
}

// GetInfo, the parameters, run_file, a print or copy pass, the results.
FileReport analyse_file(Session& s, const Job& job, const std::string& path) {
  FileReport report;
  const RunRequest& r = *job.request;
  s.output.text = [&report](std::string_view t) { add_line(report.out, t); };
  s.output.error = [&report](std::string_view t) { add_line(report.err, t); };
  if (job.liveProgress)
    s.output.progress = [](std::string_view t) {
      std::fprintf(stderr, "\r%-70.*s", static_cast<int>(t.size()), t.data());
      std::fflush(stderr);
    };

  const AbfError e = GetInfo(s.library, s.settings, s.info, path);
  if (e != AbfError::None) {
    add_line(report.err, "Error in KyMtr: " + path + ": " + abf_error_text(e));
    return report;
  }
  std::string error;
  if (!apply_run_settings(r, s.settings, error)) {  // checked before; cannot fail here
    add_line(report.err, "Error in KyMtr: " + error);
    return report;
  }
  if (job.several) s.settings.autoScaleMode = 'T';

  s.panel.event = std::make_shared<AutoResetEvent>();
  s.panel.pressed.store(0);
  const std::string picture = per_file_name(r.picture, path, job.several);
  const int ok = run_pass(s, path, picture, per_file_name(r.hpgl, path, job.several),
                          per_file_name(r.cgm, path, job.several), report);
  if (job.liveProgress) std::fprintf(stderr, "\r%70s\r", "");
  if (!ok) {
    add_line(report.err, "Error in KyMtr: " + path);
    return report;
  }
  write_results(s, job, path, report);

  // "&Print" and "&Copy": the file once more into a page or a picture.
  const int pressed = s.panel.pressed.load();
  if (pressed == PANEL_BUTTON1_ID || pressed == PANEL_BUTTON2_ID) {
    const bool print = pressed == PANEL_BUTTON1_ID;
    s.panel.pressed.store(0);
    if (picture.empty()) {
      add_line(report.err, std::string(print ? "print" : "copy") +
                               ": no --picture given, so there is nothing to write it to");
    } else {
      const auto dot = picture.find_last_of('.');
      const std::string stem = dot == std::string::npos ? picture : picture.substr(0, dot);
      const std::string out = stem + (print ? "-print.svg" : "-copy.svg");
      s.device.outputMode = print ? OUTPUT_PRINTING : OUTPUT_METAFILE;
      run_pass(s, path, out, "", "", report);
      s.device.outputMode = OUTPUT_SCREEN;
      add_line(report.out, std::string(print ? "Printed" : "Copied") + " to " + out);
    }
  }
  s.panel.pressed.store(0);
  s.settings.autoScaleMode = 'K';
  report.ok = true;
  return report;
}

void flush_report(const FileReport& report) {
  std::fputs(report.out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(report.err.c_str(), stderr);
  std::fflush(stderr);
}

// Files whose results depend on the ones before run in order: the G noise
// totals add up over the files, and a recording named twice is extended by
// its own run.
bool files_independent(const RunRequest& r, const AnalysisSettings& s) {
  if (s.analysisType == 'G') return false;
  std::set<std::string> seen;
  for (const auto& f : r.files)
    if (!seen.insert(f).second) return false;
  return true;
}

}  // namespace

int cmd_run(const Args& args) {
  RunRequest request;
  std::string error;
  if (!parse_run_args(args, request, error)) {
    std::fprintf(stderr, "kymo run: %s\n%s", error.c_str(), kRunHelp);
    return 2;
  }
  if (request.help) {
    std::fputs(kRunHelp, stdout);
    return 0;
  }
  AnalysisSettings checked;
  std::vector<std::string> warnings;
  if (!apply_run_settings(request, checked, error, &warnings)) {
    std::fprintf(stderr, "kymo run: %s\n", error.c_str());
    return 2;
  }
  for (const std::string& w : warnings)
    std::fprintf(stderr, "kymo run: warning: %s: %s\n", request.paramsFile.c_str(), w.c_str());

  Job job;
  job.request = &request;
  job.several = request.files.size() > 1;
  job.liveProgress = !request.quiet && isatty(fileno(stderr)) != 0;
  bool allOk = true;
  AnalysisSettings last;

  const int jobs = std::min<int>(request.jobs, static_cast<int>(request.files.size()));
  if (jobs > 1 && files_independent(request, checked)) {
    job.liveProgress = false;  // lines of several files would mix
    std::vector<FileReport> reports(request.files.size());
    std::vector<std::unique_ptr<Session>> sessions(request.files.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i = next++; i < request.files.size(); i = next++) {
        auto s = std::make_unique<Session>();
        ScriptedPanel script(request.answers);
        s->panel.frontEnd = &script;
        reports[i] = analyse_file(*s, job, request.files[i]);
        s->panel.frontEnd = nullptr;
        s->output = {};
        sessions[i] = std::move(s);
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < reports.size(); ++i) {
      flush_report(reports[i]);
      allOk = allOk && reports[i].ok;
    }
    last = sessions.back()->settings;
  } else {
    auto s = std::make_unique<Session>();
    ScriptedPanel script(request.answers);
    s->panel.frontEnd = &script;
    for (const auto& path : request.files) {
      const FileReport report = analyse_file(*s, job, path);
      flush_report(report);
      allOk = allOk && report.ok;
    }
    s->panel.frontEnd = nullptr;
    s->output = {};
    last = s->settings;
  }

  if (!request.saveParams.empty()) {
    std::string why;
    if (!save_settings_file(last, request.saveParams, &why)) {
      std::fprintf(stderr, "kymo run: %s: %s\n", request.saveParams.c_str(), why.c_str());
      allOk = false;
    }
  }
  return allOk ? 0 : 1;
}

}  // namespace kymo::cli
