// kymo export: sweeps of a recording as text, one line per sample.
//
//   kymo export cell1.abf --sweeps 1..3 -o cell1.tsv
//   kymo export cell1.abf --params mine.kyt --set "Filtering (Hz)=1000" --format csv
//   kymo export cell1.abf --raw            # no offset period, no filter
//
// Each sweep is what the run's conditioning gives the analysis: the offset
// period and the filter come from the parameters unless --raw. A header line names the
// columns ("sweep", "time_ms", then each channel's label); values are
// printed with %.9g, so floats come back exactly. With -o the text goes to a
// temporary file beside OUT that replaces OUT only when everything was
// written.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/sweep_conditioning.h"
#include "app/cli/commands.h"
#include "params/ini_file.h"
#include "params/param_input.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"
#include "params/sweep_list.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo::cli {
namespace {

const char* const kUsage =
    "usage: kymo export FILE.abf [--sweeps LIST] [--params P.kyt] [--set KEY=VALUE ...] [--raw]\n"
    "                   [--format tsv|csv] [-o OUT]\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "kymo export: %s\n%s", message.c_str(), kUsage);
  return 2;
}

struct Options {
  std::string file;
  std::string sweeps;
  std::string params;
  std::vector<std::string> sets;
  bool raw = false;
  char separator = '\t';
  std::string out;
};

// A CSV field with a separator, quote or line break is quoted.
std::string column_name(const std::string& s, char separator) {
  if (separator != ',' || s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

class Output {
 public:
  bool open(const std::string& path) {
    if (path.empty() || path == "-") {
      file_ = stdout;
      return true;
    }
    target_ = path;
    temp_ = path + ".part";
    file_ = std::fopen(temp_.c_str(), "wb");
    return file_ != nullptr;
  }
  std::FILE* get() const { return file_; }
  // Closes; the temporary replaces the target only when all went well.
  bool finish(bool ok, std::string& error) {
    if (file_ == stdout) return std::fflush(stdout) == 0 && ok;
    ok = !std::ferror(file_) && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    std::error_code ec;
    if (ok) std::filesystem::rename(temp_, target_, ec);
    if (!ok || ec) {
      error = ec ? ec.message() : "write failed";
      std::filesystem::remove(temp_, ec);
      return false;
    }
    return true;
  }
  ~Output() {
    if (file_ != nullptr && file_ != stdout) {
      std::fclose(file_);
      std::error_code ec;
      std::filesystem::remove(temp_, ec);
    }
  }

 private:
  std::FILE* file_ = nullptr;
  std::string target_, temp_;
};

}  // namespace

int cmd_export(const Args& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return 0;
    } else if (a == "--sweeps") {
      if (!value(o.sweeps)) return usage_error("--sweeps needs a list");
    } else if (a == "--params") {
      if (!value(o.params)) return usage_error("--params needs a file");
    } else if (a == "--set") {
      std::string s;
      if (!value(s)) return usage_error("--set needs KEY=VALUE");
      o.sets.push_back(s);
    } else if (a == "--raw") {
      o.raw = true;
    } else if (a == "--format") {
      std::string f;
      if (!value(f) || (f != "tsv" && f != "csv")) return usage_error("--format is tsv or csv");
      o.separator = f == "csv" ? ',' : '\t';
    } else if (a == "-o" || a == "--output") {
      if (!value(o.out)) return usage_error("-o needs a file");
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option '" + a + "'");
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return usage_error("one recording at a time");
    }
  }
  if (o.file.empty()) return usage_error("no recording given");

  AnalysisSettings settings;
  if (!o.params.empty()) {
    auto rows = main_parameter_rows(settings);
    IniDocument doc;
    if (doc.load(o.params) != FileReadStatus::Ok) {
      std::fprintf(stderr, "kymo export: cannot read parameter file %s\n", o.params.c_str());
      return 2;
    }
    read_parameter_section(kParametersSection, rows, doc);
  }
  for (const std::string& s : o.sets) {
    if (auto err = apply_param_assignment(settings, s)) {
      std::fprintf(stderr, "kymo export: %s%s\n",
                   err->kind == ParamAssignmentError::Kind::Refused ? "Parameter Error: " : "",
                   err->message.c_str());
      return 2;
    }
  }

  AbfLibrary library;
  AbfLibraryInit(library);
  RecordingInfo info;
  const AbfError e = GetInfo(library, settings, info, o.file);
  if (e != AbfError::None) {
    std::fprintf(stderr, "kymo export: %s: %s\n", o.file.c_str(), abf_error_text(e));
    return 1;
  }

  std::vector<std::int32_t> sweeps;
  if (o.sweeps.empty()) {
    for (std::int32_t k = 1; k <= info.sweepCount; ++k) sweeps.push_back(k);
  } else {
    std::string text = o.sweeps;
    SweepListResult r = read_sweep_list(text, 1, info.sweepCount, SweepListReader::strict);
    if (r.status != SweepListStatus::ok || r.list.entries.empty()) {
      std::fprintf(stderr, "kymo export: '%s' is not a list of sweeps 1..%d\n", o.sweeps.c_str(),
                   info.sweepCount);
      return 2;
    }
    sweeps = std::move(r.list.entries);
  }

  Output out;
  if (!out.open(o.out)) {
    std::fprintf(stderr, "kymo export: cannot write %s\n", o.out.c_str());
    return 1;
  }
  std::FILE* f = out.get();
  const char sep = o.separator;
  std::fprintf(f, "sweep%ctime_ms", sep);
  for (int p = 0; p < info.channelCount; ++p)
    std::fprintf(f, "%c%s", sep, column_name(info.channelLabel[p], sep).c_str());
  std::fputc('\n', f);

  SweepData data;
  prepare_sweep_data(info, data);
  const ConditionOptions conditioning{!o.raw, !o.raw};
  GaussianFilter filter;
  bool ok = true;
  std::string line;
  char buf[32];
  for (std::int32_t k : sweeps) {
    if (ReadSweep(info, data, k) != AbfError::None) {
      ok = false;
      break;
    }
    condition_sweep(settings, info, data, filter, conditioning);
    for (std::uint32_t j = 0; j < info.samplesPerChannel; ++j) {
      line = std::to_string(k);
      line += sep;
      std::snprintf(buf, sizeof buf, "%.9g", double(data.timeBase[j]));
      line += buf;
      for (int p = 0; p < info.channelCount; ++p) {
        line += sep;
        std::snprintf(buf, sizeof buf, "%.9g", double(data.channel[p][j]));
        line += buf;
      }
      line += '\n';
      if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) {
        ok = false;
        break;
      }
    }
    if (!ok) break;
  }
  std::string error;
  if (!out.finish(ok, error)) {
    std::fprintf(stderr, "kymo export: writing %s failed: %s\n",
                 o.out.empty() ? "standard output" : o.out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kymo::cli
