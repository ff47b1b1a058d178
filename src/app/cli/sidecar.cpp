// Sidecars of kymo run's outputs (see sidecar.h).
#include "app/cli/sidecar.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include "kymo_build_info.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"
#include "platform/atomic_file.h"
#include "platform/sha256.h"

namespace kymo::cli {

namespace {

// JSON strings: control characters escaped, bytes that are not UTF-8 (a
// file name in another encoding) given as U+FFFD so that the file stays JSON.
std::string quoted(const std::string& s) {
  // Plain ASCII is copied as it stands, quotes and backslashes get a backslash, and a multi-byte
  // sequence is copied whole once it has been checked. The index advances by what was consumed, so
  // the loop has no step of its own.
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      const int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
      // The length test comes first and guards the loop below, so a sequence cut off by the end of
      // the string is rejected without reading past it.
      bool ok = n > 0 && i + static_cast<std::size_t>(n) <= s.size();
      for (int k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out.append(s, i, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(n);
      } else {
        out += "\\ufffd";
        ++i;
      }
    }
  }
  return out + "\"";
}

// The value is narrowed to float before printing, so that a cursor of 0.1 is written as 0.1 and
// not with the extra digits it gains as a double. JSON has no NaN or infinity; they become null,
// which read_sidecar_settings refuses in a cursor set.
std::string number(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  return ec == std::errc() ? std::string(buf, end) : "null";
}

// A small reader for what sidecar_json writes (and any JSON of that shape).
struct Value {
  enum Kind { null, boolean, num, str, arr, obj } kind = null;
  double n = 0;
  std::string s;
  std::vector<Value> items;
  std::map<std::string, Value> fields;
};

// Recursive descent over one text with a single position, at_, that the methods move forward. A
// method that returns false may leave at_ and its result half way, so the caller has to give up
// the whole parse. The text is held by reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& text) : t_(text) {}
  bool parse(Value& v) {
    if (!value(v, 0)) return false;
    space();
    // Whitespace may follow the value; anything else makes the whole text invalid.
    return at_ == t_.size();
  }

 private:
  void space() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t')) ++at_;
  }
  bool literal(const char* word) {
    const std::size_t n = std::strlen(word);
    if (t_.compare(at_, n, word) != 0) return false;
    at_ += n;
    return true;
  }
  // Expects at_ on the opening quote and leaves it after the closing one. The unescaped bytes are
  // appended to `out`.
  bool string(std::string& out) {
    if (at_ >= t_.size() || t_[at_] != '"') return false;
    ++at_;
    while (at_ < t_.size() && t_[at_] != '"') {
      char c = t_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= t_.size()) return false;
      c = t_[at_++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (at_ + 4 > t_.size()) return false;
          unsigned code = 0;
          const auto [p, ec] = std::from_chars(t_.data() + at_, t_.data() + at_ + 4, code, 16);
          // from_chars stops quietly at the first character that is no hex digit, so the end
          // pointer is checked too: "00g1" would otherwise pass as 0.
          if (ec != std::errc() || p != t_.data() + at_ + 4) return false;
          at_ += 4;
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default: out += c;
      }
    }
    if (at_ >= t_.size()) return false;
    ++at_;
    return true;
  }
  bool value(Value& v, int depth) {
    // Bounds the recursion, so that deeply nested brackets end in a refusal and not in an
    // exhausted stack. The outermost value has depth 0.
    if (depth > 64) return false;
    space();
    if (at_ >= t_.size()) return false;
    const char c = t_[at_];
    if (c == '"') {
      v.kind = Value::str;
      return string(v.s);
    }
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      v.kind = object ? Value::obj : Value::arr;
      ++at_;
      space();
      // An empty object or array has to be recognised here, because the loop below demands a value
      // after the opening bracket and after each comma. For the same reason "[1,]" is refused.
      if (at_ < t_.size() && t_[at_] == (object ? '}' : ']')) {
        ++at_;
        return true;
      }
      for (;;) {
        Value item;
        std::string key;
        if (object) {
          space();
          if (!string(key)) return false;
          space();
          if (at_ >= t_.size() || t_[at_++] != ':') return false;
        }
        if (!value(item, depth + 1)) return false;
        // A repeated key keeps its last value. The map also sorts the keys, so the order in the
        // file is lost.
        if (object) v.fields[key] = std::move(item);
        else v.items.push_back(std::move(item));
        space();
        if (at_ >= t_.size()) return false;
        if (t_[at_] == ',') {
          ++at_;
          continue;
        }
        if (t_[at_++] != (object ? '}' : ']')) return false;
        return true;
      }
    }
    // The comma operator sets the kind and then returns true. The kind is all that is kept of a
    // boolean, not which of the two it was.
    if (literal("true")) return v.kind = Value::boolean, true;
    if (literal("false")) return v.kind = Value::boolean, true;
    if (literal("null")) return true;
    const char* start = t_.data() + at_;
    char* end = nullptr;
    v.n = std::strtod(start, &end);
    // Text that matched none of the forms above arrives here too; strtod converts nothing, leaves
    // `end` at `start`, and the value is refused.
    if (end == start) return false;
    v.kind = Value::num;
    at_ += static_cast<std::size_t>(end - start);
    return true;
  }

  const std::string& t_;
  std::size_t at_ = 0;
};

}  // namespace

// gmtime_r fills the local tm in UTC, which is what the closing Z promises; 0 gives
// "1970-01-01T00:00:00Z".
std::string utc_time_text(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

InputFacts input_facts(const std::string& path) {
  InputFacts f;
  f.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // errno has to be read before another call can change it.
    f.problem = std::strerror(errno);
    return f;
  }
  f.size = static_cast<std::uint64_t>(st.st_size);
  f.modified = utc_time_text(st.st_mtim.tv_sec);
  std::string why;
  if (auto d = sha256_file(path, &why)) f.sha256 = *d;
  else f.problem = why;
  return f;
}

// Nothing is opened or measured here: the facts come from the stamp taken while the run read the
// file, so they describe the data used even if the file has changed since.
InputFacts input_facts(const std::string& path, const InputStamp& read) {
  InputFacts f;
  f.path = path;
  f.size = read.size;
  f.modified = utc_time_text(read.modifiedSeconds);
  f.sha256 = read.sha256;
  f.problem = read.problem;
  return f;
}

// Appends to `c`, so calling it twice on the same content lists the parameters and cursors twice.
// `settings` is a copy, and the caller's own stay as they are.
void describe_settings(AnalysisSettings settings, SidecarContent& c) {
  for (const ParamDescriptor& row : main_parameter_rows(settings))
    c.parameters.emplace_back(std::string(row.label), stored_param_text(row));
  for (int i = 0; i < settings.cursorCount; ++i)
    c.cursors.emplace_back(settings.cursorEndMs[i], settings.cursorWidthMs[i]);
}

// Builds the JSON by hand, with text passed through quoted() and cursor values through number().
// The keys "kymotrac", "parameters" and "cursors" are looked up by read_sidecar_settings and must
// be renamed in both places or not at all.
std::string sidecar_json(const SidecarContent& c) {
  std::string j = "{\n";
  j += "  \"kymotrac\": {\"version\": " + quoted(KYMO_VERSION) + ", \"commit\": " + quoted(KYMO_COMMIT) + "},\n";
  j += "  \"output\": " + quoted(c.output) + ",\n";
  j += "  \"startedAt\": " + quoted(c.startedAt) + ",\n";
  j += "  \"command\": [";
  for (std::size_t i = 0; i < c.command.size(); ++i) j += (i ? ", " : "") + quoted(c.command[i]);
  j += "],\n";
  // With an error_code the call reports failure by an empty path instead of throwing, so a working
  // folder that has been deleted gives "" and the sidecar is still made.
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  j += "  \"workingFolder\": " + quoted(here) + ",\n";
  j += "  \"parameters\": {";
  for (std::size_t i = 0; i < c.parameters.size(); ++i)
    j += std::string(i ? ",\n    " : "\n    ") + quoted(c.parameters[i].first) + ": " +
         quoted(c.parameters[i].second);
  j += "\n  },\n";
  j += "  \"cursors\": [";
  for (std::size_t i = 0; i < c.cursors.size(); ++i)
    j += std::string(i ? ", " : "") + "[" + number(c.cursors[i].first) + ", " + number(c.cursors[i].second) + "]";
  j += "],\n";
  j += "  \"options\": {";
  for (std::size_t i = 0; i < c.options.size(); ++i)
    j += std::string(i ? ", " : "") + quoted(c.options[i].first) + ": " + quoted(c.options[i].second);
  j += "},\n";
  j += "  \"inputs\": [";
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    const InputFacts& f = c.inputs[i];
    j += std::string(i ? ",\n    " : "\n    ") + "{\"path\": " + quoted(f.path);
    // An input has either its size, time and digest or a problem. When a problem is set, the size
    // and time are left out even if they are known.
    if (f.problem.empty()) {
      j += ", \"size\": " + std::to_string(f.size) + ", \"modified\": " + quoted(f.modified) +
           ", \"sha256\": " + quoted(f.sha256) + "}";
    } else {
      j += ", \"problem\": " + quoted(f.problem) + "}";
    }
  }
  j += c.inputs.empty() ? "]\n" : "\n  ]\n";
  j += "}\n";
  return j;
}

// Results are appended to both lists, and entries read before a bad one stay there when it returns
// false, so callers should drop the lists on failure.
bool read_sidecar_settings(const std::string& path,
                           std::vector<std::pair<std::string, std::string>>& parameters,
                           std::vector<std::pair<float, float>>& cursors, std::string& error) {
  std::string text;
  const FileReadStatus st = read_whole_file(path, std::size_t{64} << 20, text);
  if (st != FileReadStatus::Ok) {
    error = path + (st == FileReadStatus::Missing ? ": no such file" : ": cannot be read");
    return false;
  }
  Value root;
  if (!Reader(text).parse(root) || root.kind != Value::obj) {
    error = path + ": is not a sidecar (not JSON)";
    return false;
  }
  const auto p = root.fields.find("parameters");
  if (p == root.fields.end() || p->second.kind != Value::obj || root.fields.count("kymotrac") == 0) {
    error = path + ": is not a sidecar of kymo run (it has no \"parameters\")";
    return false;
  }
  // The fields come in the sorted order of their keys, not in the order sidecar_json wrote them.
  for (const auto& [key, v] : p->second.fields) {
    if (v.kind != Value::str) {
      error = path + ": parameter \"" + key + "\" is not text";
      return false;
    }
    parameters.emplace_back(key, v.s);
  }
  const auto c = root.fields.find("cursors");
  // Cursors are optional: without an array of that name the call still succeeds and adds none.
  if (c != root.fields.end() && c->second.kind == Value::arr) {
    for (const Value& pair : c->second.items) {
      // The size is tested before the two items are looked at, so a shorter array is refused
      // without indexing past its end.
      if (pair.kind != Value::arr || pair.items.size() != 2 || pair.items[0].kind != Value::num ||
          pair.items[1].kind != Value::num) {
        error = path + ": a cursor set is not [END, WIDTH]";
        return false;
      }
      cursors.emplace_back(static_cast<float>(pair.items[0].n), static_cast<float>(pair.items[1].n));
    }
  }
  return true;
}

}  // namespace kymo::cli
