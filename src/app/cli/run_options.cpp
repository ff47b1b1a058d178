// The command line of `kymo run` (see run_options.h).
#include "app/cli/run_options.h"

#include "analysis/cursor_windows.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "analysis/cursor_windows.h"
#include "display/cursor_modes.h"
#include "display/panel_front_ends.h"
#include "params/ini_file.h"
#include "params/param_input.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"
#include "params/settings_file.h"
#include "recording/recording_info.h"
#include "run/fit_sweep.h"

namespace kymo::cli {

const char* const kRunHelp =
    "usage: kymo run FILE.abf|DIR... [options]\n"
    "\n"
    "Analyses each recording with one parameter set and prints each file's status\n"
    "text and its report texts.\n"
    "\n"
    "  --params P.kyt          parameters from a parameter file (over the defaults)\n"
    "  --params-from NAME.json the parameters and cursors recorded in a sidecar: the\n"
    "                          same settings as the run that wrote it\n"
    "  --set KEY=VALUE         one parameter by label or field name (repeatable)\n"
    "  --sweeps LIST           the sweeps to analyse, as on export (1..3,7); the same\n"
    "                          as --set Sweeps=LIST\n"
    "  --cursors END:WIDTH,... measurement cursor sets in ms; a negative END asks for\n"
    "                          the minimum, a negative WIDTH for the maximum, both\n"
    "                          negative mark the baseline (the offset period);\n"
    "                          H and I read a set as the window centred on END\n"
    "                          (END-WIDTH/2..END+WIDTH/2), other analyses as the\n"
    "                          window ending at END (END-WIDTH..END)\n"
    "  --answers A,B,...       answers to the panel's questions: K, D, R, Z, S when\n"
    "                          picking; append, print, copy, cancel for \"What Next?\"\n"
    "                          (Cancel once the list is used up)\n"
    "  --picture OUT.svg       the sweep picture at the end of each file\n"
    "  --results OUT.tsv       the results graph as a tab-separated plot file\n"
    "  --results-picture OUT.svg  the results graph drawn\n"
    "  --table OUT.tsv|OUT.csv every value measured, one row per processed sweep of\n"
    "                          every file (file, sweep, start time, then the values\n"
    "                          with their units); a value not found is left empty\n"
    "  --hpgl OUT.plt          the sweep picture as HP-GL\n"
    "  --cgm OUT.cgm           the sweep picture as a CGM metafile\n"
    "  --save-params OUT.kyt   the parameters as the run leaves them\n"
    "  --table-format wide|long  wide: a column per value (the default); long: a row\n"
    "                          per sweep, measurement and window, with measurement,\n"
    "                          window, unit and value columns\n"
    "  --sidecar, --no-sidecar a NAME.json beside every table, results file and\n"
    "                          picture (version, commit, command line, parameters,\n"
    "                          each input's size, time and SHA-256); written for\n"
    "                          --table unless --no-sidecar\n"
    "  --out-dir DIR           relative output names are written in DIR (made when\n"
    "                          missing); names may hold {stem}, {folder} and {n} (the\n"
    "                          recording's number in the list, from 1)\n"
    "  --recursive             a folder stands for every .abf below it, not only in it\n"
    "  --keep-going            go on past a recording that fails, and name it at the\n"
    "                          end (the default); --fail-fast stops at the first\n"
    "  --manifest FILE         the recordings listed in FILE, one per line\n"
    "  --index N               only the Nth recording of the list (from 1); with a\n"
    "                          manifest, SLURM_ARRAY_TASK_ID when --index is not given\n"
    "  --shard K/N             only the Kth of N contiguous shares of the list\n"
    "  --jobs N                analyse up to N independent files at once, each on one\n"
    "                          thread (with --answers the files run one after another,\n"
    "                          so that the answers are used in the files' order)\n"
    "  --threads 1|2           threads for one file (default: 2 when a processor core\n"
    "                          is idle and --jobs is 1; the results are the same)\n"
    "  --fit MODEL             fit each sweep (first display channel): exp1, exp2,\n"
    "                          exp3, risedecay, boltzmann or line (parameters, SE and\n"
    "                          95 % intervals go to the table and the report)\n"
    "  --fit-window SET        the cursor set (1-based) fitted; 1 when not given\n"
    "  --fit-offset free|baseline  exponentials: offset fitted, or held at the\n"
    "                          offset period's mean\n"
    "  --quiet                 no progress lines\n"
    "\n"
    "With several recordings, file outputs are named OUT-<recording>.svg etc.;\n"
    "outputs of two recordings that would get one name are refused before the run.\n"
    "Exit status: 0 everything asked for was done; 1 a recording, an analysis or an\n"
    "output that was asked for was not done or not written (the reason is printed);\n"
    "2 bad usage or input, a request no recording can satisfy (H or I without\n"
    "an event window), an index out of range, or an output that would replace an\n"
    "input, a recording or a read-only file (refused before any work); 255 out of\n"
    "memory. \"--\" ends the options: the arguments after it are recordings.\n";

namespace {

bool read_float(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v) ||
      std::fabs(v) > 3.0e38)
    return false;
  out = static_cast<float>(v);
  return true;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

bool parse_cursors(const std::string& text, RunRequest& r, std::string& error) {
  for (const std::string& item : split(text, ',')) {
    const auto colon = item.find(':');
    float end = 0, width = 0;
    if (colon == std::string::npos || !read_float(item.substr(0, colon), end) ||
        !read_float(item.substr(colon + 1), width)) {
      error = "--cursors: \"" + item + "\" is not END:WIDTH (two numbers in ms)";
      return false;
    }
    r.cursors.emplace_back(end, width);
  }
  r.cursorsGiven = true;
  return true;
}

}  // namespace

bool parse_run_args(const Args& args, RunRequest& r, std::string& error) {
  bool optionsEnded = false;  // after "--" every argument is a recording, also "-cell.abf"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a == "--") {
      if (optionsEnded) r.files.push_back(a);
      optionsEnded = true;
      continue;
    }
    auto value = [&](std::string& out) { return option_value(args, i, out, error); };
    std::string v;
    if (a == "--help" || a == "-h") {
      r.help = true;
    } else if (a == "--quiet") {
      r.quiet = true;
    } else if (a == "--params") {
      if (!value(r.paramsFile)) return false;
    } else if (a == "--set") {
      if (!value(v)) return false;
      r.assignments.push_back(v);
    } else if (a == "--cursors") {
      if (!value(v) || !parse_cursors(v, r, error)) return false;
    } else if (a == "--answers") {
      if (!value(v)) return false;
      for (const std::string& t : split(v, ',')) {
        if (t.empty()) continue;
        if (!is_answer_token(t)) {
          error = "--answers: \"" + t + "\" is not an answer (K, D, R, Z, S, append, print, copy, cancel)";
          return false;
        }
        r.answers.push_back(t);
      }
    } else if (a == "--picture") {
      if (!value(r.picture)) return false;
    } else if (a == "--results") {
      if (!value(r.results)) return false;
    } else if (a == "--table") {
      if (!value(r.table)) return false;
    } else if (a == "--results-picture") {
      if (!value(r.resultsPicture)) return false;
    } else if (a == "--save-params") {
      if (!value(r.saveParams)) return false;
    } else if (a == "--hpgl") {
      if (!value(r.hpgl)) return false;
    } else if (a == "--cgm") {
      if (!value(r.cgm)) return false;
    } else if (a == "--fit") {
      if (!value(v)) return false;
      const char letter = fit_letter_of_key(v);
      if (letter == 0) {
        error = "--fit: \"" + v + "\" is not a model (exp1, exp2, exp3, risedecay, boltzmann, line)";
        return false;
      }
      r.assignments.push_back(std::string("fitModel=") + letter);
    } else if (a == "--fit-window") {
      if (!value(v)) return false;
      r.assignments.push_back("fitWindow=" + v);
    } else if (a == "--fit-offset") {
      if (!value(v)) return false;
      if (v != "free" && v != "baseline") {
        error = "--fit-offset is free or baseline";
        return false;
      }
      r.assignments.push_back(std::string("fitFixedOffset=") + (v == "baseline" ? "Y" : "N"));
    } else if (a == "--jobs") {
      if (!value(v)) return false;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > 64) {
        error = "--jobs needs a whole number from 1 to 64";
        return false;
      }
      r.jobs = static_cast<int>(n);
    } else if (a == "--threads") {
      if (!value(v)) return false;
      if (v != "1" && v != "2") {
        error = "--threads needs 1 or 2";
        return false;
      }
      r.threads = v[0] - '0';
    } else if (const int batch = parse_batch_option(args, i, r, error); batch != 0) {
      if (batch < 0) return false;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else {
      r.files.push_back(a);
    }
  }
  if (!r.help && r.files.empty() && r.batch.manifest.empty()) {
    error = "no recording given";
    return false;
  }
  return true;
}

bool apply_run_settings(const RunRequest& r, AnalysisSettings& s, std::string& error,
                        std::vector<std::string>* warnings) {
  if (!r.paramsFile.empty()) {
    const FileReadStatus st = load_settings_file(s, r.paramsFile, warnings);
    if (st != FileReadStatus::Ok) {
      error = r.paramsFile + (st == FileReadStatus::Missing   ? " does not exist"
                              : st == FileReadStatus::NotText ? " is not a parameter file (not text)"
                                                              : " cannot be read");
      return false;
    }
  }
  if (!r.storedParams.empty()) {
    auto rows = main_parameter_rows(s);
    for (const auto& [key, text] : r.storedParams) {
      if (text.empty()) continue;  // as in a parameter file: an empty value keeps the default
      const int row = find_param_row(rows, key);
      if (row < 0) {
        error = "--params-from: \"" + key + "\" is not a parameter";
        return false;
      }
      store_param_text(rows[static_cast<std::size_t>(row)], text);
    }
  }
  // Parameters are saved over a parameter file or into a new one, never into
  // a recording or any other file that is not text; refused before the run.
  if (!r.saveParams.empty()) {
    IniDocument existing;
    if (existing.load(r.saveParams) == FileReadStatus::NotText) {
      error = "--save-params " + r.saveParams +
              ": is not a parameter file (not text; a recording?); it is left as it was";
      return false;
    }
  }
  for (const std::string& a : r.assignments) {
    if (auto e = apply_param_assignment(s, a)) {
      error = "--set " + a + ": " + e->message;
      for (char& c : error)
        if (c == '\n') c = ' ';
      return false;
    }
  }
  if (r.cursorsGiven) {
    s.cursorCount = 0;
    for (const auto& [end, width] : r.cursors) {
      if (!store_cursor_pick(s, end, width)) {
        error = "--cursors: at most 10 cursor sets";
        return false;
      }
    }
  }
  return true;
}

bool request_can_work(const AnalysisSettings& s, std::string& error) {
  if (s.fitModel != 'N' && (s.fitWindow < 1 || s.fitWindow > s.cursorCount)) {
    error = "the fit window is cursor set " + std::to_string(s.fitWindow) + ", but " +
            std::to_string(s.cursorCount) + (s.cursorCount == 1 ? " is" : " are") +
            " set (--cursors END:WIDTH,...)";
    return false;
  }
  error = cursor_request_problem(s);
  return error.empty();
}

std::string per_file_name(const std::string& name, const std::string& recording, bool several) {
  if (!several || name.empty()) return name;
  const std::string base = base_name_of(recording);
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return name + "-" + base;
  return name.substr(0, dot) + "-" + base + name.substr(dot);
}

}  // namespace kymo::cli
