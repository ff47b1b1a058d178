// The batch side of kymo run (see batch_run.h).
#include "app/cli/batch_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "app/cli/sidecar.h"
#include "app/cli/table_output.h"
#include "platform/atomic_file.h"
#include "run/results_table.h"

namespace kymo::cli {

namespace fs = std::filesystem;

namespace {

// Writes every output through the one safe writer of the platform layer.
bool write_output(const std::string& path, const std::string& content) {
  std::string why;
  if (write_file_atomically(path, content, &why)) return true;
  std::fprintf(stderr, "kymo run: %s: %s\n", path.c_str(), why.c_str());
  return false;
}

// A bare file name has no parent and needs nothing made. Folders that exist already are no error
// for create_directories.
bool make_parent_folders(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (!ec) return true;
  std::fprintf(stderr, "kymo run: cannot make the folder %s: %s\n", parent.string().c_str(),
               ec.message().c_str());
  return false;
}

// "The header ..." reads as "the header ..." inside the summary's brackets;
// a name such as "ABF" keeps its capitals.
std::string lower_first(std::string s) {
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'a' && s[1] <= 'z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

std::string layout_name(TableLayout l) { return l == TableLayout::long_ ? "long" : "wide"; }

}  // namespace

// The steps depend on each other: the whole list comes first, then the index or share of it, then
// the output names from the chosen recordings and their numbers, and only then the folders for
// those names. An early return can leave `batch` partly filled, so it is of use only after -1.
int prepare_batch(const Args& args, RunRequest& r, BatchRun& batch) {
  batch.command.assign({"kymo", "run"});
  batch.command.insert(batch.command.end(), args.begin(), args.end());
  batch.startedAt = static_cast<std::int64_t>(std::time(nullptr));

  if (!r.batch.paramsFrom.empty()) {
    if (!r.paramsFile.empty()) {
      std::fprintf(stderr, "kymo run: --params-from already holds every parameter; "
                           "give it without --params (and change values with --set)\n");
      return 2;
    }
    std::vector<std::pair<float, float>> cursors;
    std::string error;
    if (!read_sidecar_settings(r.batch.paramsFrom, r.storedParams, cursors, error)) {
      std::fprintf(stderr, "kymo run: --params-from %s\n", error.c_str());
      return 2;
    }
    // Cursors given on the command line win over the stored ones, which are read in either case.
    if (!r.cursorsGiven) {
      r.cursors = cursors;
      r.cursorsGiven = true;
    }
  }

  // The list as given, with each recording's place in it, so that {n} and a
  // rerun of one --index name the same outputs as the whole run.
  BatchOptions all = r.batch;
  // The list is gathered twice. This first pass has index, share and task id switched off, so it
  // yields every recording and the places that the numbers are counted from.
  all.index = 0;
  all.indexGiven = false;
  all.shardN = 0;
  std::vector<std::string> files, notes;
  InputProblem problem;
  const char* slurm = std::getenv("SLURM_ARRAY_TASK_ID");
  if (!gather_recordings(r.files, all, nullptr, files, notes, problem)) {
    for (const std::string& n : notes) std::fprintf(stderr, "kymo run: %s\n", n.c_str());
    std::fprintf(stderr, "kymo run: %s\n", problem.message.c_str());
    return problem.exitCode;
  }
  for (const std::string& n : notes) std::fprintf(stderr, "kymo run: %s\n", n.c_str());
  // Any note counts, also one about a folder without recordings or a broken link. With --fail-fast
  // it ends the run here, before an output is planned or a folder made.
  batch.inputProblems = !notes.empty();
  if (batch.inputProblems && r.batch.failFast) {
    std::fprintf(stderr, "kymo run: --fail-fast: not every folder could be searched; nothing was run\n");
    return 1;
  }
  // The index or share of that list. SLURM_ARRAY_TASK_ID counts only with a
  // manifest: a job that runs kymo over a folder inside an array task means
  // the whole folder.
  BatchOptions pick = r.batch;
  // The manifest's lines are already in `files`; left in place, it would be read again and its
  // recordings added a second time.
  pick.manifest.clear();
  std::vector<std::string> chosen, unused;
  std::size_t first = 0;
  if (!gather_recordings(files, pick, r.batch.manifest.empty() ? nullptr : slurm, chosen, unused,
                         problem, &first)) {
    std::fprintf(stderr, "kymo run: %s\n", problem.message.c_str());
    return problem.exitCode;
  }
  batch.listSize = files.size();
  batch.numbers.clear();
  // Numbers count from 1 in the whole list, not in the share: share 2/3 of ten recordings starts
  // at place 3 and gets the numbers 4, 5 and 6.
  for (std::size_t k = 0; k < chosen.size(); ++k) batch.numbers.push_back(first + k + 1);
  // An empty share is no failure and ends with exit code 0. It arises when there are more shares
  // than recordings, such as share 1/3 of two.
  if (chosen.empty()) {
    std::fprintf(stderr, "kymo run: share %d/%d of %zu recordings holds none; nothing to do\n",
                 r.batch.shardK, r.batch.shardN, files.size());
    return 0;
  }
  r.files = std::move(chosen);

  const int sidecars = r.batch.sidecar == SidecarChoice::never    ? 0
                       : r.batch.sidecar == SidecarChoice::always ? 2
                                                                  : 1;
  std::string error;
  // Whether this is a batch is judged by the whole list, not by the recordings chosen, so a single
  // --index out of 1,000 is still planned as part of a batch.
  if (!plan_outputs(r, r.files, batch.numbers, batch.listSize > 1, sidecars, batch.plan, error)) {
    std::fprintf(stderr, "kymo run: %s\n", error.c_str());
    return 2;
  }
  // Folders are made only with --out-dir; without it, no parent folder of an output is created
  // here.
  if (!r.batch.outDir.empty()) {
    std::error_code ec;
    fs::create_directories(r.batch.outDir, ec);
    if (ec || !fs::is_directory(r.batch.outDir)) {
      std::fprintf(stderr, "kymo run: --out-dir %s: %s\n", r.batch.outDir.c_str(),
                   ec ? ec.message().c_str() : "is not a folder");
      return 1;
    }
    // Templates may name subfolders of the output folder.
    for (const auto& names : batch.plan.names)
      for (const std::string& n : names)
        if (!n.empty() && !make_parent_folders(n)) return 1;
    for (const std::string& t : batch.plan.tables)
      if (!make_parent_folders(t)) return 1;
  }

  // Facts are gathered only when at least one sidecar is planned; otherwise `batch.facts` stays
  // empty and no recording is hashed for it.
  bool anySidecar = !batch.plan.tableSidecars.empty();
  for (const auto& per : batch.plan.sidecars)
    for (const std::string& s : per) anySidecar = anySidecar || !s.empty();
  if (anySidecar) {
    batch.facts.assign(r.files.size(), {});
    // An "append" answer may change a recording during the run, so its facts are taken now.
    // Otherwise write_batch_outputs fills them in after the run.
    bool mayAppend = false;
    for (const std::string& a : r.answers) mayAppend = mayAppend || a == "append";
    if (mayAppend) {
      for (std::size_t f = 0; f < r.files.size(); ++f) batch.facts[f] = input_facts(r.files[f]);
    } else {
      batch.digestInRun = true;
    }
  }
  return -1;
}

// `outcomes` and `ran` are indexed like `request.files`. A failed write does not stop the rest: it
// sets `ok` to false and the next output is tried. The result is also false when a table was
// written but holds no row or no measured value.
bool write_batch_outputs(const RunRequest& r, BatchRun& batch,
                         const std::vector<RunOutcome>& outcomes, const std::vector<bool>& ran,
                         const AnalysisSettings& settings) {
  SidecarContent base;
  base.startedAt = utc_time_text(batch.startedAt);
  base.command = batch.command;
  describe_settings(settings, base);
  base.options = {{"tableFormat", layout_name(r.batch.tableLayout)}};
  std::string answers;
  for (const std::string& a : r.answers) answers += (answers.empty() ? "" : ",") + a;
  if (!answers.empty()) base.options.emplace_back("answers", answers);

  // A recording with facts from the run uses them; one without is read again from its path. This
  // must come before any sidecar is written, since they all take their inputs from `batch.facts`.
  if (batch.digestInRun) {
    for (std::size_t f = 0; f < r.files.size() && f < outcomes.size(); ++f) {
      if (outcomes[f].input) batch.facts[f] = input_facts(r.files[f], *outcomes[f].input);
      else batch.facts[f] = input_facts(r.files[f]);
    }
  }
  auto facts_of = [&](std::size_t f) -> const InputFacts& { return batch.facts[f]; };
  // Each sidecar starts from a copy of `base`, so the settings and the command are described once
  // and the inputs of one sidecar do not leak into the next.
  auto sidecar = [&](const std::string& path, const std::string& output, std::vector<std::size_t> files) {
    SidecarContent c = base;
    c.output = output;
    for (std::size_t f : files) c.inputs.push_back(facts_of(f));
    return write_output(path, sidecar_json(c));
  };

  bool ok = true;
  const TableFormat format = table_format_for(r.table);
  auto table_text = [&](const std::vector<RunOutcome>& part, const std::string& name) {
    const ResultsTable table = make_results_table(part);
    // A table without a row, or whose measured columns hold no value at all,
    // is not the table asked for (a run that measures nothing has no such
    // columns, and its table of sweeps is complete): written, and said.
    const bool measured =
        !table.rows.empty() &&
        (table.columns.empty() ||
         std::any_of(table.rows.begin(), table.rows.end(), [](const ResultsTableRow& row) {
           return std::any_of(row.values.begin(), row.values.end(),
                              [](const auto& v) { return v.has_value(); });
         }));
    if (!measured) {
      std::fprintf(stderr, "kymo run: %s: %s\n", name.c_str(),
                   table.rows.empty() ? "no sweep was measured; the table has only its header"
                                      : "no value was measured; the table's measured columns are empty");
      // This changes only the result of the whole call through the captured `ok`; the text is
      // still returned below and the table written.
      ok = false;
    }
    return r.batch.tableLayout == TableLayout::long_ ? format_long_table(table, format)
                                                     : format_results_table(table, format);
  };
  const OutputPlan& plan = batch.plan;
  // With a table per recording, `plan.tables` runs parallel to `r.files`, and a recording that did
  // not run gets no table.
  if (plan.tablePerFile) {
    for (std::size_t f = 0; f < r.files.size(); ++f) {
      if (!ran[f]) continue;
      if (!write_output(plan.tables[f], table_text({outcomes[f]}, plan.tables[f]))) {
        ok = false;
        continue;
      }
      // `tableSidecars` is empty when none were planned, hence the size test. A table that could
      // not be written has already been passed over by the continue above.
      if (f < plan.tableSidecars.size() && !sidecar(plan.tableSidecars[f], plan.tables[f], {f})) ok = false;
    }
  } else if (!plan.tables.empty()) {
    // The one shared table is made from all outcomes, while its sidecar names as inputs only the
    // recordings that ran.
    std::vector<std::size_t> all;
    for (std::size_t f = 0; f < r.files.size(); ++f)
      if (ran[f]) all.push_back(f);
    if (!write_output(plan.tables[0], table_text(outcomes, plan.tables[0]))) {
      ok = false;
    } else if (!plan.tableSidecars.empty() && !sidecar(plan.tableSidecars[0], plan.tables[0], all)) {
      ok = false;
    }
  }
  // The sidecars of pictures and results files, beside those that were written.
  for (std::size_t f = 0; f < r.files.size(); ++f) {
    if (!ran[f]) continue;
    for (std::size_t o = 0; o < plan.sidecars[f].size(); ++o) {
      const std::string& s = plan.sidecars[f][o];
      std::error_code ec;
      // An empty name means that no sidecar is planned for this output. With `ec`, an output that
      // cannot be looked up counts as missing instead of throwing.
      if (s.empty() || !fs::exists(plan.names[f][o], ec)) continue;
      if (!sidecar(s, plan.names[f][o], {f})) ok = false;
    }
  }
  return ok;
}

// Goes through the text line by line and keeps the first line that is not empty in case none names
// the path. With no text at all the reason is "not analysed".
std::string failure_reason(const std::string& errors, const std::string& path) {
  std::size_t start = 0;
  std::string first;
  while (start < errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    const std::string line = errors.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (first.empty()) first = line;
    const auto at = line.find(path + ": ");
    // The 2 skips the colon and the space: for the path "a.abf", the line "kymo run: a.abf: The
    // header is short" gives "the header is short".
    if (at != std::string::npos) return lower_first(line.substr(at + path.size() + 2));
  }
  return first.empty() ? "not analysed" : first;
}

// `failed` and `reasons` need an entry for each file, as the loop below reads them by the index of
// `files`.
std::string summary_line(const std::vector<std::string>& files, const std::vector<bool>& failed,
                         const std::vector<std::string>& reasons, std::size_t notRun) {
  std::size_t bad = 0;
  for (bool f : failed) bad += f ? 1 : 0;
  // These are unsigned, so a recording must not be counted both as failed and as not run. Of 5
  // files with 1 failed and 2 not run, 2 were analysed.
  const std::size_t done = files.size() - bad - notRun;
  std::string s = "kymo run: " + with_thousands(done) + " of " + with_thousands(files.size()) +
                  " recordings analysed";
  if (bad > 0) {
    s += "; " + with_thousands(bad) + " failed: ";
    bool firstOne = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!failed[i]) continue;
      s += (firstOne ? "" : ", ") + files[i] + " (" + reasons[i] + ")";
      firstOne = false;
    }
  }
  if (notRun > 0) s += "; " + with_thousands(notRun) + " not run (--fail-fast)";
  return s;
}

}  // namespace kymo::cli
