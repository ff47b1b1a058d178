// kymo info: what the program learns from the header of each recording.
//
//   kymo info cell1.abf cell2.abf
//   kymo info cell1.abf --json          # a JSON array, one object per file
//
// Shows version (ABF 1.x or 2.x), the writer's version, mode, sample format,
// geometry (each sweep's own length where they differ), intervals, labels,
// factors and shifts, sweep start times and tags. A file that cannot be read
// as a recording gets one line on stderr ("kymo info: x.abf: The file is
// empty") and, with --json, an object holding "error"; the exit code is then
// 1. The stimulus outputs are listed with their source and, under "stimulus"
// in the JSON form, the epochs of every sweep (a protocol that breaks the
// format is warned about and shows as {"error": ...}). What the reader read around (a file that ends inside a sweep, counts
// that disagree) is warned about on stderr and listed under "warnings".
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/stimulus_columns.h"
#include "recording/abf_sections.h"
#include "recording/abf_reader.h"
#include "recording/recording_info.h"

namespace kymo::cli {
namespace {

const char* mode_name(int mode) {
  switch (mode) {
    case kAbfModeVariableEvent: return "variable-length events";
    case kAbfModeFixedEvent: return "fixed-length events";
    case kAbfModeGapFree: return "gap-free";
    case kAbfModeOscilloscope: return "high-speed oscilloscope";
    case kAbfModeEpisodic: return "episodic";
    default: return "unknown";
  }
}

// The shortest form that reads back as the same number: a float field as
// the float it is (1.83f is 1.83), a double as the double.
template <typename T>
std::string num(T v) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

// 7 digits read better in the text form where exactness does not matter.
std::string short_num(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}



// JSON string of header text.
std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : header_text_utf8(s)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// A file name in JSON: the name as it is when it is UTF-8; else each byte
// that is not part of a UTF-8 sequence becomes U+FFFD (so that the JSON stays
// valid) and "pathBytes" holds the name's bytes, from which a program can
// open the file.
std::string json_path_fields(const std::string& path) {
  std::string text = "\"";
  bool exact = true;
  for (std::size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c >= 0x80) {
      if (const std::size_t n = utf8_length(path, i)) {
        text.append(path, i, n);
        i += n;
      } else {
        text += "\\ufffd";
        exact = false;
        ++i;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      text += '\\';
      text += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      text += buf;
    } else {
      text += char(c);
    }
    ++i;
  }
  std::string out = "\"file\": " + text + "\"";
  if (!exact) {
    out += ", \"pathBytes\": [";
    for (std::size_t i = 0; i < path.size(); ++i)
      out += (i > 0 ? "," : "") + std::to_string(static_cast<unsigned char>(path[i]));
    out += "]";
  }
  return out;
}

// Text for the terminal: UTF-8 as in JSON, control characters shown as '?'.
std::string plain_text(const std::string& s) {
  std::string out = header_text_utf8(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return out;
}

struct Facts {
  RecordingInfo info;
  std::vector<AbfTag> tags;
  StimulusProtocol stimulus;
  std::string stimulusError;  // empty when the protocol was read
};

std::string json_number(double v) { return num(v); }

std::string describe_text(const Facts& f) {
  const RecordingInfo& r = f.info;
  const AbfHeader& h = r.header;
  std::string s;
  char line[512];
  auto add = [&](const char* fmt, auto... args) {
    std::snprintf(line, sizeof line, fmt, args...);
    s += line;
  };
  s += r.path;  // the name's own bytes, so that it names the file
  s += '\n';
  if (h.majorVersion == 2) {
    add("  version           %s (ABF 2.x)\n", h.versionText.c_str());
  } else {
    add("  version           %s (%u-byte header)\n", h.versionText.c_str(), h.headerSize);
  }
  add("  writer            %s\n", plain_text(h.writerText).c_str());
  add("  mode              %s (%d)\n", mode_name(h.operationMode), int(h.operationMode));
  add("  format            %s\n", h.dataFormat != 0 ? "4-byte floats" : "2-byte integers");
  add("  channels          %d\n", r.channelCount);
  add("  sweeps            %d%s\n", r.sweepCount, r.continuous ? " (chunks of continuous data)" : "");
  if (sweeps_differ(r)) {
    add("  samples/sweep     %u (%u per channel) in the longest; per channel:", r.samplesPerSweep,
        r.samplesPerChannel);
    for (int k = 1; k <= r.sweepCount; ++k) {
      if (k > 1 && (k - 1) % 10 == 0) s += "\n                   ";
      add(" %u", sweep_extent(r, k).samples);
    }
    s += '\n';
  } else {
    add("  samples/sweep     %u (%u per channel)\n", r.samplesPerSweep, r.samplesPerChannel);
  }
  add("  sample interval   %s ms per channel", short_num(r.sampleIntervalMs).c_str());
  if (r.secondIntervalMs != 0.0f) add(", second %s ms", short_num(r.secondIntervalMs).c_str());
  s += '\n';
  add("  sweep duration    %s ms\n", short_num(r.sweepDurationMs).c_str());
  add("  sweep interval    %s min\n", short_num(r.sweepIntervalMin).c_str());
  add("  data offset       %lld bytes\n", static_cast<long long>(r.dataOffset));
  add("  %-8s %-9s %-24s %-16s %s\n", "position", "physical", "label", "factor", "shift");
  for (int i = 0; i < r.channelCount; ++i) {
    add("  %-8d %-9d %-24s %-16s %s\n", i, int(h.adcSamplingSeq[i]),
        plain_text(r.channelLabel[i]).c_str(), num(r.adcFactor[i]).c_str(),
        num(r.adcShift[i]).c_str());
  }
  s += "  sweep starts (s)  ";
  for (std::size_t i = 0; i < r.sweepStartTimes.size(); ++i) {
    if (i > 0) s += i % 10 == 0 ? "\n                    " : " ";
    s += short_num(r.sweepStartTimes[i]);
  }
  s += '\n';
  for (const std::string& w : r.warnings) add("  warning           %s\n", plain_text(w).c_str());
  if (!f.stimulusError.empty()) add("  stimulus          %s\n", plain_text(f.stimulusError).c_str());
  for (const StimulusOutput& o : f.stimulus.outputs) {
    if (o.source == StimulusSource::Holding && o.dac != f.stimulus.activeDac) continue;
    add("  stimulus %-8d %s (%s), holding %s, %s%s%s\n", o.dac, plain_text(o.name).c_str(),
        plain_text(o.unit).c_str(), short_num(o.holding).c_str(), stimulus_source_name(o.source),
        o.note.empty() ? "" : ": ", plain_text(o.note).c_str());
  }
  add("  tags              %zu\n", f.tags.size());
  for (const AbfTag& t : f.tags) {
    double ms = 0.0;
    abf_synch_count_to_ms(h, static_cast<std::uint32_t>(t.time), ms);
    add("    %s ms  %s\n", short_num(ms).c_str(), plain_text(t.comment).c_str());
  }
  return s;
}

std::string describe_json(const Facts& f) {
  const RecordingInfo& r = f.info;
  const AbfHeader& h = r.header;
  std::string s = "{";
  auto field = [&](const char* key, const std::string& value) {
    if (s.size() > 1) s += ",";
    s += "\n    ";
    s += json_text(key);
    s += ": ";
    s += value;
  };
  auto list = [](int n, auto item) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ", ";
      out += item(i);
    }
    return out + "]";
  };
  s += "\n    " + json_path_fields(r.path);
  field("version", num(h.fileVersion));
  field("headerSize", std::to_string(h.headerSize));
  field("abfMajorVersion", std::to_string(h.majorVersion));
  field("versionText", json_text(h.versionText));
  field("writerVersion", json_text(h.writerText));
  field("mode", json_text(mode_name(h.operationMode)));
  field("operationMode", std::to_string(h.operationMode));
  field("format", json_text(h.dataFormat != 0 ? "float32" : "int16"));
  field("channels", std::to_string(r.channelCount));
  field("samplingSequence",
        list(r.channelCount, [&](int i) { return std::to_string(h.adcSamplingSeq[i]); }));
  field("sweepCount", std::to_string(r.sweepCount));
  field("continuous", r.continuous ? "true" : "false");
  field("samplesPerSweep", std::to_string(r.samplesPerSweep));
  field("samplesPerChannel", std::to_string(r.samplesPerChannel));
  field("sweepSamplesPerChannel",
        sweeps_differ(r) ? list(r.sweepCount, [&](int i) { return std::to_string(sweep_extent(r, i + 1).samples); })
                         : std::string("null"));
  field("sampleIntervalMs", num(r.sampleIntervalMs));
  field("secondIntervalMs", num(r.secondIntervalMs));
  field("sweepDurationMs", num(r.sweepDurationMs));
  field("sweepIntervalMin", num(r.sweepIntervalMin));
  field("dataByteOffset", std::to_string(r.dataOffset));
  field("labels", list(r.channelCount, [&](int i) { return json_text(r.channelLabel[i]); }));
  field("factor", list(r.channelCount, [&](int i) { return num(r.adcFactor[i]); }));
  field("shift", list(r.channelCount, [&](int i) { return num(r.adcShift[i]); }));
  field("sweepStartTimesS",
        list(int(r.sweepStartTimes.size()), [&](int i) { return num(r.sweepStartTimes[i]); }));
  field("warnings", list(int(r.warnings.size()), [&](int i) { return json_text(r.warnings[i]); }));
  field("tags", list(int(f.tags.size()), [&](int i) {
          double ms = 0.0;
          abf_synch_count_to_ms(h, static_cast<std::uint32_t>(f.tags[i].time), ms);
          return "{\"time\": " + std::to_string(f.tags[i].time) + ", \"timeMs\": " + num(ms) +
                 ", \"comment\": " + json_text(f.tags[i].comment) +
                 ", \"type\": " + std::to_string(f.tags[i].type) + "}";
        }));
  field("stimulus", !f.stimulusError.empty() ? "{\"error\": " + json_text(f.stimulusError) + "}"
                    : r.continuous ? std::string("[]")
                                   : stimulus_json(f.stimulus, std::uint32_t(r.sweepCount), json_text, json_number));
  return s + "\n  }";
}

}  // namespace

int cmd_info(const Args& args) {
  bool json = false;
  std::vector<std::string> files;
  bool optionsEnded = false;  // after "--" every argument is a recording, also "-cell.abf"
  for (const std::string& a : args) {
    if (optionsEnded || a == "--") {
      if (optionsEnded) files.push_back(a);
      optionsEnded = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--help" || a == "-h") {
      std::printf("usage: kymo info FILE.abf... [--json]\n");
      return 0;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "kymo info: unknown option '%s'\nusage: kymo info FILE.abf... [--json]\n",
                   a.c_str());
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: kymo info FILE.abf... [--json]\n");
    return 2;
  }
  int status = 0;
  std::string out = json ? "[" : "";
  for (std::size_t i = 0; i < files.size(); ++i) {
    Facts facts;
    Expected<AbfReader, AbfError> reader = AbfReader::open(files[i], read_request(AnalysisSettings{}));
    if (json && i > 0) out += ",";
    if (!reader) {
      const AbfError e = reader.error();
      std::fprintf(stderr, "kymo info: %s: %s\n", files[i].c_str(), abf_error_text(e));
      status = 1;
      if (json)
        out += "\n  {" + json_path_fields(files[i]) + ", \"error\": " + json_text(abf_error_text(e)) +
               ", \"errorNumber\": " + std::to_string(int(e)) + "}";
      continue;
    }
    facts.info = std::move(*reader).release();
    facts.tags = read_abf_tags(facts.info.header, facts.info.file);
    if (const Status st = read_stimulus_protocol(facts.info.file, facts.info.header, facts.stimulus); !st) {
      facts.stimulusError = "no command waveform: " + st.message();
      std::fprintf(stderr, "kymo info: %s: %s\n", plain_text(files[i]).c_str(), facts.stimulusError.c_str());
    }
    for (const std::string& w : facts.info.warnings)
      std::fprintf(stderr, "kymo info: %s: %s\n", files[i].c_str(), plain_text(w).c_str());
    if (json) {
      out += "\n  " + describe_json(facts);
    } else {
      if (!out.empty()) out += '\n';
      out += describe_text(facts);
    }
  }
  if (json) out += "\n]\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}

}  // namespace kymo::cli
