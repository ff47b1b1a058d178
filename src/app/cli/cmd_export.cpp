// kymo export: sweeps of a recording as text, one line per sample.
//
//   kymo export cell1.abf --sweeps 1..3 -o cell1.tsv
//   kymo export cell1.abf --params mine.kyt --set "Filtering (Hz)=1000" --format csv
//   kymo export cell1.abf --raw            # no offset period, no filter
//   kymo export cell1.abf --stimulus       # with the command of each stimulus output
//
// Each sweep is what the run's conditioning gives the analysis: the offset
// period and the filter come from the parameters unless --raw. A header line names the
// columns ("sweep", "time_ms", then each channel's label); values are
// printed in the shortest form that reads back as the same float, and the
// text is written in large blocks. With -o the text goes to a temporary file
// beside OUT that replaces OUT only when everything was written ("-o -" and
// a device or pipe are written directly); OUT is never the recording.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/sweep_conditioning.h"
#include "app/cli/block_writer.h"
#include "app/cli/commands.h"
#include "app/cli/stimulus_columns.h"
#include "params/ini_file.h"
#include "params/param_input.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"
#include "params/sweep_list.h"
#include "platform/output_file.h"
#include "recording/abf_reader.h"
#include "recording/recording_info.h"
#include "recording/sweep_data.h"

namespace kymo::cli {
namespace {

const char* const kUsage =
    "usage: kymo export FILE.abf [--sweeps LIST] [--params P.kyt] [--set KEY=VALUE ...] [--raw]\n"
    "                   [--stimulus] [--format tsv|csv] [-o OUT]\n";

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
  bool stimulus = false;  // command columns ("command 0 (mV)", "digital")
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

// The text's destination: standard output without -o (or with "-o -"),
// else an OutputFile, which replaces OUT only when everything was written.
class Output {
 public:
  bool open(const std::string& path, std::string& error) {
    if (path.empty()) {
      file_ = stdout;
      return true;
    }
    if (!out_.open(path, {}, &error)) return false;
    const int fd = ::dup(out_.fd());
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file_ == nullptr) {
      if (fd >= 0) ::close(fd);
      error = std::strerror(errno);
      out_.abort();
      return false;
    }
    return true;
  }
  std::FILE* get() const { return file_; }
  // Closes; the temporary replaces the target only when all went well.
  bool finish(bool ok, std::string& error) {
    if (file_ == stdout) return std::fflush(stdout) == 0 && ok;
    ok = !std::ferror(file_) && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) {
      error = "write failed";
      out_.abort();
      return false;
    }
    return out_.commit(&error);
  }
  ~Output() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  }

 private:
  std::FILE* file_ = nullptr;
  OutputFile out_;
};

}  // namespace

int cmd_export(const Args& args) {
  Options o;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (optionsEnded) {
      if (!o.file.empty()) return usage_error("one recording at a time");
      o.file = a;
    } else if (a == "--help" || a == "-h") {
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
    } else if (a == "--stimulus") {
      o.stimulus = true;
    } else if (a == "--format") {
      std::string f;
      if (!value(f) || (f != "tsv" && f != "csv")) return usage_error("--format is tsv or csv");
      o.separator = f == "csv" ? ',' : '\t';
    } else if (a == "-o" || a == "--output") {
      if (!value(o.out)) return usage_error("-o needs a file");
    } else if (a == "--" && !optionsEnded) {
      optionsEnded = true;  // what follows is file names, also "-name.abf"
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option '" + a + "'");
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      return usage_error("one recording at a time");
    }
  }
  if (o.file.empty()) return usage_error("no recording given");
  // Checked before any work: an output never replaces an input or a recording.
  if (!o.out.empty()) {
    const std::string inputs[] = {o.file, o.params};
    if (const std::string why = output_refusal(o.out, inputs); !why.empty()) {
      std::fprintf(stderr, "kymo export: %s\n", why.c_str());
      return 2;
    }
  }

  AnalysisSettings settings;
  if (!o.params.empty()) {
    auto rows = main_parameter_rows(settings);
    IniDocument doc;
    if (doc.load(o.params) != FileReadStatus::Ok) {
      std::fprintf(stderr, "kymo export: cannot read parameter file %s\n", o.params.c_str());
      return 2;
    }
    std::vector<std::string> warnings;
    read_parameter_section(kParametersSection, rows, doc, &warnings);
    for (const std::string& w : warnings)
      std::fprintf(stderr, "kymo export: warning: %s: %s\n", o.params.c_str(), w.c_str());
  }
  for (const std::string& s : o.sets) {
    if (auto err = apply_param_assignment(settings, s)) {
      std::fprintf(stderr, "kymo export: %s%s\n",
                   err->kind == ParamAssignmentError::Kind::Refused ? "Parameter Error: " : "",
                   err->message.c_str());
      return 2;
    }
  }

  Expected<AbfReader, AbfError> reader = AbfReader::open(o.file, read_request(settings));
  if (!reader) {
    std::fprintf(stderr, "kymo export: %s: %s\n", o.file.c_str(), abf_error_text(reader.error()));
    return 1;
  }
  // Kept open for the command waveform's protocol as well as the sweeps.
  RecordingInfo info = std::move(*reader).release();
  for (const std::string& w : info.warnings) std::fprintf(stderr, "kymo export: %s: %s\n", o.file.c_str(), w.c_str());
  StimulusColumns commands;
  if (o.stimulus) {
    std::string why;
    if (!commands.open(info, settings, why)) {
      std::fprintf(stderr, "kymo export: %s: no command waveform: %s\n", o.file.c_str(), why.c_str());
      return 1;
    }
  }
  std::vector<std::string> commandProblems;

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
  if (std::string why; !out.open(o.out, why)) {
    std::fprintf(stderr, "kymo export: cannot write %s\n", why.c_str());
    return 1;
  }
  std::FILE* f = out.get();
  const char sep = o.separator;
  std::fprintf(f, "sweep%ctime_ms", sep);
  for (int p = 0; p < info.channelCount; ++p)
    std::fprintf(f, "%c%s", sep, column_name(info.channelLabel[p], sep).c_str());
  if (o.stimulus)
    for (const std::string& name : commands.names()) std::fprintf(f, "%c%s", sep, column_name(name, sep).c_str());
  std::fputc('\n', f);

  SweepData data;
  prepare_sweep_data(info, data);
  const ConditionOptions conditioning{!o.raw, !o.raw};
  GaussianFilter filter;
  bool ok = true;
  bool incomplete = false;
  BlockWriter text(f);
  FloatTextCache values;
  // The time column is the same in every sweep: formatted once.
  std::vector<char> times;
  std::vector<std::uint32_t> timeAt{0};
  for (float t : data.timeBase) {
    char buf[16];
    char* end = std::to_chars(buf, buf + sizeof buf, t).ptr;
    times.insert(times.end(), buf + 0, end);
    timeAt.push_back(std::uint32_t(times.size()));
  }
  times.resize(times.size() + 16);  // put_short reads 16 bytes
  for (std::int32_t k : sweeps) {
    if (const AbfError e = read_sweep(info, data, k); e != AbfError::None) {
      std::fprintf(stderr, "kymo export: %s: sweep %d: %s\n", o.file.c_str(), int(k), abf_error_text(e));
      // A sweep the file does not hold whole is left out; the others are
      // written, and the exit status says that one was not.
      if (e == AbfError::IncompleteSweep) {
        incomplete = true;
        continue;
      }
      ok = false;
      break;
    }
    condition_sweep(settings, info, data, filter, conditioning);
    char sweepText[16];
    const std::size_t sweepLength =
        std::size_t(std::to_chars(sweepText, sweepText + sizeof sweepText, k).ptr - sweepText);
    // Each sweep with its own length.
    const std::size_t rows = std::min(data.channel[0].size(), timeAt.size() - 1);
    if (o.stimulus) {
      const std::size_t before = commandProblems.size();
      commands.compute(std::uint32_t(k), rows, commandProblems);
      for (std::size_t q = before; q < commandProblems.size(); ++q)
        std::fprintf(stderr, "kymo export: %s: %s; its column is left empty\n", o.file.c_str(),
                     commandProblems[q].c_str());
    }
    for (std::size_t j = 0; j < rows; ++j) {
      text.put_short(sweepText, sweepLength);
      text.put(sep);
      text.put_short(times.data() + timeAt[j], timeAt[j + 1] - timeAt[j]);
      for (int p = 0; p < info.channelCount; ++p) {
        text.put(sep);
        values.put(text, data.channel[p][j]);
      }
      for (std::size_t c = 0; o.stimulus && c < commands.count(); ++c) {
        text.put(sep);
        if (!commands.has(c)) continue;
        if (commands.is_digital(c))
          text.put_int(commands.bits(j));
        else
          values.put(text, commands.value(c, j));
      }
      text.put('\n');
    }
    if (!text.ok()) break;
  }
  ok = text.flush() && ok;
  std::string error;
  if (!out.finish(ok, error)) {
    std::fprintf(stderr, "kymo export: writing %s failed: %s\n",
                 o.out.empty() ? "standard output" : o.out.c_str(), error.c_str());
    return 1;
  }
  return incomplete || !commandProblems.empty() ? 1 : 0;
}

}  // namespace kymo::cli
