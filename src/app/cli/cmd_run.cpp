// kymo run: analyses recordings from the command line as the desktop
// program's run does, with the panel's questions answered from --answers.
//
//   kymo run cell.abf --set "Analysis=H" --cursors 5:4,25:30 --results r.tsv
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/batch_run.h"
#include "app/cli/commands.h"
#include "app/cli/run_options.h"
#include "app/cli/run_outputs.h"
#include "display/panel_front_ends.h"
#include "display/results_plot.h"
#include "format/number_format.h"
#include "params/settings_file.h"
#include "platform/atomic_file.h"
#include "platform/auto_reset_event.h"
#include "plot/cgm_writer.h"
#include "plot/graph.h"
#include "plot/graph_export.h"
#include "plot/hpgl_writer.h"
#include "plot/null_canvas.h"
#include "plot/svg_canvas.h"
#include "recording/alloc_or_exit.h"
#include "run/results_table.h"
#include "run/run_recording.h"

namespace kymo::cli {

namespace {

constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 700;

// What one file produced, printed in file order once it is done.
struct FileReport {
  std::string out;
  std::string err;
  bool ok = false;
  bool outOfMemory = false;
};

struct Job {
  const RunRequest* request = nullptr;
  const OutputPlan* plan = nullptr;  // every output's name, per recording
  bool several = false;
  bool liveProgress = false;
  bool digestInputs = false;  // each recording's SHA-256 from the run's own reads
};

void add_line(std::string& buffer, std::string_view text) {
  buffer.append(text);
  if (buffer.empty() || buffer.back() != '\n') buffer += '\n';
}

// Every file the run writes goes through the safe write: a temporary file
// beside the target, flushed and renamed over it, so that a full disk or an
// unwritable place never leaves a truncated file or replaces a good one.
bool write_output(const std::string& path, const std::string& content, std::string& why) {
  return write_file_atomically(path, content, &why);
}

bool save_svg(SvgCanvas& svg, const std::string& path, std::string& why) {
  return svg.save(path, &why);
}

// The run's outside world for kymo: the panel answered from --answers, the
// pictures written as files, texts collected into the file's report.
class CliHost : public RunHost {
 public:
  CliHost(const Job& job, const std::vector<std::string>& answers, FileReport& report)
      : job_(job), panel_(answers), report_(&report) {}

  void set_report(FileReport& report) {
    report_ = &report;
    writeFailed_ = false;
  }

  PanelFrontEnd* panel() override { return &panel_; }
  void text(std::string_view t) override { add_line(report_->out, t); }
  void error(std::string_view t) override { add_line(report_->err, t); }
  void progress(std::string_view t) override {
    if (!job_.liveProgress) return;
    std::fprintf(stderr, "\r%-70.*s", static_cast<int>(t.size()), t.data());
    std::fflush(stderr);
  }

  bool prepare_settings(AnalysisSettings& settings, std::string& error) override {
    return apply_run_settings(*job_.request, settings, error);  // checked before
  }

  bool begin_pass(Session& s, PassKind kind, const std::string& path) override {
    const std::string picture = job_.plan->name(Output::picture, index_);
    if (kind == PassKind::screen) {
      picturePath_ = picture;
      hpglPath_ = job_.plan->name(Output::hpgl, index_);
      cgmPath_ = job_.plan->name(Output::cgm, index_);
    } else {
      const bool print = kind == PassKind::print;
      if (picture.empty()) {
        not_written(std::string(print ? "print" : "copy") +
                    ": no --picture given, so there is nothing to write it to");
        return false;
      }
      const auto dot = picture.find_last_of('.');
      const std::string stem = dot == std::string::npos ? picture : picture.substr(0, dot);
      picturePath_ = stem + (print ? "-print.svg" : "-copy.svg");
      hpglPath_.clear();
      cgmPath_.clear();
    }
    if (!picturePath_.empty())
      canvas_ = std::make_unique<SvgCanvas>(kPictureWidth, kPictureHeight);
    else
      canvas_ = std::make_unique<NullCanvas>(kPictureWidth, kPictureHeight);
    // "ASCII output" writes the sweeps as the screen pass draws them, beside
    // the recording; a print or copy pass draws the same sweeps again.
    sweepTextPath_.clear();
    sweepText_.str({});
    if (kind == PassKind::screen && s.settings.asciiOutput == 'Y')
      sweepTextPath_ = sweep_text_path(path);
    s.drawing = !picturePath_.empty() || !hpglPath_.empty() || !cgmPath_.empty() ||
                !sweepTextPath_.empty();
    bind_canvas(*canvas_, s.device);
    if (s.drawing) erase_device(s.device);

    // Plot files are collected in memory and written whole at the end.
    hpglFile_.str({});
    cgmFile_.str({});
    if (!hpglPath_.empty()) begin_hpgl(hpglFile_, hpgl_, s.device);
    if (!cgmPath_.empty()) begin_cgm(cgmFile_, cgm_, s.device, base_name_of(path));
    // Asking for a CGM file is asking for CGM output: the sweep drawing mirrors
    // into the metafile only while "Enable CGM output" is on.
    savedCgmOutput_ = s.settings.cgmOutput;
    if (!cgmPath_.empty()) s.settings.cgmOutput = 'Y';
    return true;
  }

  void end_pass(Session& s, PassKind kind, const std::string& path) override {
    s.settings.cgmOutput = savedCgmOutput_;
    std::string why;
    if (!hpglPath_.empty()) {
      end_hpgl(s.device);
      if (!write_output(hpglPath_, hpglFile_.str(), why)) not_written(hpglPath_ + ": " + why);
    }
    if (!cgmPath_.empty()) {
      end_cgm(s.device);
      if (!write_output(cgmPath_, cgmFile_.str(), why)) not_written(cgmPath_ + ": " + why);
    }
    hpglFile_.str({});
    cgmFile_.str({});
    if (!sweepTextPath_.empty()) {
      if (write_output(sweepTextPath_, sweepText_.str(), why))
        add_line(report_->out, "Sweeps written as text to " + sweepTextPath_);
      else
        not_written(sweepTextPath_ + ": " + why);
      sweepTextPath_.clear();
      sweepText_.str({});
    }
    bool pictureWritten = false;
    if (!picturePath_.empty()) {
      pictureWritten = save_svg(static_cast<SvgCanvas&>(*canvas_), picturePath_, why);
      if (!pictureWritten) not_written(picturePath_ + ": " + why);
    }
    s.device.canvas = nullptr;  // the canvas goes away with this pass
    canvas_.reset();
    if (kind == PassKind::screen) {
      if (job_.liveProgress) std::fprintf(stderr, "\r%70s\r", "");
    } else if (pictureWritten) {
      // Said only once the page is complete on the disk.
      add_line(report_->out, std::string(kind == PassKind::print ? "Printed" : "Copied") +
                                 " to " + picturePath_);
    }
  }

  // The results "window" of kymo: the --results table and --results-picture.
  int show_results(ResultsGraph* results) override {
    const RunRequest& r = *job_.request;
    if (r.results.empty() && r.resultsPicture.empty()) return 0;
    if (results == nullptr) {
      not_written(path_ + ": no per-sweep results to plot");
      return 0;
    }
    SvgCanvas svg(800, 500);
    PlotDevice dev;
    bind_canvas(svg, dev);
    ResultsPlot plot = results->build(dev);
    for (const auto& p : plot.problems) add_line(report_->err, p);
    std::string why;
    if (!r.results.empty()) {
      const std::string& out = job_.plan->name(Output::results, index_);
      if (!export_graph_file(plot.graph, out, &why)) not_written(out + ": " + why);
    }
    if (!r.resultsPicture.empty()) {
      plot.graph.device = &dev;
      draw_graph(plot.graph);
      const std::string& out = job_.plan->name(Output::resultsPicture, index_);
      if (!save_svg(svg, out, why)) not_written(out + ": " + why);
    }
    return 0;
  }

  std::ostream* sweep_text() override { return sweepTextPath_.empty() ? nullptr : &sweepText_; }

  void set_path(const std::string& path, std::size_t index) {
    path_ = path;
    index_ = index;
  }
  // Something asked for was not written for the current file.
  bool write_failed() const { return writeFailed_; }

 private:
  void not_written(const std::string& text) {
    add_line(report_->err, text);
    writeFailed_ = true;
  }

 public:

 private:
  const Job& job_;
  ScriptedPanel panel_;
  FileReport* report_;
  std::string path_;
  std::size_t index_ = 0;  // the recording's place in the run
  std::unique_ptr<Canvas> canvas_;
  std::string picturePath_, hpglPath_, cgmPath_;
  std::ostringstream hpglFile_, cgmFile_;
  std::string sweepTextPath_;  // empty: no sweep text in this pass
  std::ostringstream sweepText_;
  bool writeFailed_ = false;
  HpglOutput hpgl_;
  CgmOutput cgm_;
  char savedCgmOutput_ = 'N';
};

// One recording through the run layer; its texts collected in a report.
RunOutcome analyse_file(Session& s, CliHost& host, const std::string& path, std::size_t index,
                        FileReport& report) {
  host.set_report(report);
  host.set_path(path, index);
  RunOutcome outcome = run_recording(s, path, host);
  // A file counts as done only when everything asked of it was done.
  report.ok = outcome.processed() && outcome.notDone.empty() && !host.write_failed();
  report.outOfMemory = outcome.result == FileResult::outOfMemory;
  return outcome;
}

void flush_report(const FileReport& report) {
  std::fputs(report.out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(report.err.c_str(), stderr);
  std::fflush(stderr);
}

// Files whose results depend on the ones before run in order: the G noise
// totals add up over the files, a recording named twice is extended by its
// own run, and the --answers are used up file after file (a file cannot know
// how many of them the ones before it take).
bool files_independent(const RunRequest& r, const AnalysisSettings& s) {
  if (s.analysisType == 'G') return false;
  if (!r.answers.empty()) return false;
  std::set<std::string> seen;
  for (const auto& f : r.files)
    if (!seen.insert(f).second) return false;
  return true;
}

// What a finished file leaves for the rest of the run: its report until it is
// printed, its outcome for --table (the per-sweep rows only when a table is
// asked for), and nothing of its session.
struct FileSlot {
  FileReport report;
  bool done = false;
};

// Up to `jobs` files at once, each in a session of its own that is freed
// when the file ends; each file's report is printed as soon as it and every
// file before it are done, in the files' order. Returns false when memory
// ran out (the files after it are not started).
bool run_files_side_by_side(const RunRequest& request, const Job& job, int jobs,
                            std::vector<RunOutcome>& outcomes, AnalysisSettings& last, bool& allOk,
                            const std::function<void(std::size_t, const FileReport&)>& note,
                            std::atomic<bool>& stop) {
  const std::size_t count = request.files.size();
  std::vector<FileSlot> slots(count);
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next = 0;
  bool outOfMemory = false;
  auto worker = [&] {
    for (;;) {
      std::size_t i;
      {
        const std::lock_guard lock(mutex);
        if (outOfMemory || stop || next >= count) return;
        i = next++;
      }
      FileReport report;
      RunOutcome outcome;
      {
        auto s = std::make_unique<Session>();
        s->severalFiles = job.several;
        s->threads = 1;  // the files share the cores
        s->digestInputs = job.digestInputs;
        CliHost host(job, request.answers, report);
        outcome = analyse_file(*s, host, request.files[i], i, report);
        if (i + 1 == count) last = s->settings;
        if (!report.ok && request.batch.failFast) stop = true;
      }
      if (request.table.empty()) outcome.sweepRows.clear();
      const std::lock_guard lock(mutex);
      outcomes[i] = std::move(outcome);
      slots[i].report = std::move(report);
      slots[i].done = true;
      if (slots[i].report.outOfMemory) outOfMemory = true;
      finished.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);
  bool ranOut = false;
  for (std::size_t i = 0; i < count && !ranOut; ++i) {
    FileReport report;
    {
      std::unique_lock lock(mutex);
      finished.wait(lock, [&] { return slots[i].done || ((outOfMemory || stop) && i >= next); });
      if (!slots[i].done) break;  // never started: memory ran out, or --fail-fast stopped
      report = std::move(slots[i].report);
      slots[i].report = FileReport{};
    }
    note(i, report);
    flush_report(report);
    allOk = allOk && report.ok;
    ranOut = report.outOfMemory;
  }
  for (auto& t : threads) t.join();
  if (ranOut) return false;
  const std::lock_guard lock(mutex);
  return !outOfMemory;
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
  BatchRun batch;
  if (const int rc = prepare_batch(args, request, batch); rc >= 0) return rc;
  AnalysisSettings checked;
  std::vector<std::string> warnings;
  if (!apply_run_settings(request, checked, error, &warnings) || !request_can_work(checked, error)) {
    std::fprintf(stderr, "kymo run: %s\n", error.c_str());
    return 2;
  }
  for (const std::string& w : warnings)
    std::fprintf(stderr, "kymo run: warning: %s: %s\n", request.paramsFile.c_str(), w.c_str());
  if (const std::string why = run_output_refusal(request, batch.plan); !why.empty()) {
    std::fprintf(stderr, "kymo run: %s\n", why.c_str());  // before any work: nothing was changed
    return 2;
  }

  Job job;
  job.request = &request;
  job.plan = &batch.plan;
  // A part of a list (--index, --shard) runs as the whole list does.
  job.several = batch.listSize > 1;
  job.liveProgress = !request.quiet && isatty(fileno(stderr)) != 0;
  job.digestInputs = batch.digestInRun;
  bool allOk = true;
  AnalysisSettings last;
  std::vector<RunOutcome> outcomes(request.files.size());
  // Which recordings ran and which failed, for the summary of a batch.
  std::vector<bool> ran(request.files.size(), false), failed(request.files.size(), false);
  std::vector<std::string> reasons(request.files.size());
  std::atomic<bool> stop{false};
  auto note = [&](std::size_t i, const FileReport& report) {
    ran[i] = true;
    if (report.ok) return;
    failed[i] = true;
    reasons[i] = failure_reason(report.err, request.files[i]);
    if (request.batch.failFast) stop = true;
  };

  const int jobs = std::min<int>(request.jobs, static_cast<int>(request.files.size()));
  const bool independent = files_independent(request, checked);
  if (jobs > 1 && independent) {
    job.liveProgress = false;  // lines of several files would mix
    if (!run_files_side_by_side(request, job, jobs, outcomes, last, allOk, note, stop))
      return kAllocFailureExitCode & 0xFF;
  } else {
    auto s = std::make_unique<Session>();
    s->severalFiles = job.several;
    s->threads = request.threads;
    s->digestInputs = job.digestInputs;
    FileReport none;
    CliHost host(job, request.answers, none);
    for (std::size_t i = 0; i < request.files.size() && !stop; ++i) {
      FileReport report;
      // Independent files start from the same parameters, as each does with
      // --jobs and in a run of its own: what one file's header set (the points
      // per sweep that cut a gap-free recording) must not change the next.
      if (independent && i > 0) s->settings = AnalysisSettings{};
      outcomes[i] = analyse_file(*s, host, request.files[i], i, report);
      if (request.table.empty()) outcomes[i].sweepRows.clear();
      note(i, report);
      flush_report(report);
      allOk = allOk && report.ok;
      if (report.outOfMemory) return kAllocFailureExitCode & 0xFF;
    }
    last = s->settings;
  }

  if (!write_batch_outputs(request, batch, outcomes, ran, checked)) allOk = false;
  if (batch.inputProblems) allOk = false;
  if (request.files.size() > 1) {
    std::size_t notRun = 0;
    for (bool r : ran) notRun += r ? 0 : 1;
    bool anyFailed = notRun > 0;
    for (bool f : failed) anyFailed = anyFailed || f;
    if (anyFailed || !request.quiet)
      std::fprintf(stderr, "%s\n", summary_line(request.files, failed, reasons, notRun).c_str());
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
