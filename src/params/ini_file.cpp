#include "params/ini_file.h"

#include "format/trim.h"
#include <algorithm>

namespace kymo {

namespace {

std::string_view trimmed(std::string_view s) { return trim(s, kWhiteSpace); }

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// The name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> section_name(std::string_view body) {
  std::string_view t = trimmed(body);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const std::size_t close = t.find(']');
  if (close == std::string_view::npos) return trimmed(t.substr(1));
  return trimmed(t.substr(1, close - 1));
}

bool is_comment(std::string_view body) {
  std::string_view t = trimmed(body);
  return !t.empty() && t.front() == ';';
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string_view> key_of(std::string_view body) {
  if (is_comment(body) || section_name(body)) return std::nullopt;
  const std::size_t eq = body.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trimmed(body.substr(0, eq));
}

}  // namespace

void IniDocument::parse(std::string_view text) {
  lines_.clear();
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    Line line;
    if (nl == std::string_view::npos) {
      line.body = std::string(text);
      text = {};
    } else {
      std::size_t body_end = nl;
      if (body_end > 0 && text[body_end - 1] == '\r') --body_end;
      line.body = std::string(text.substr(0, body_end));
      line.end = std::string(text.substr(body_end, nl + 1 - body_end));
      text.remove_prefix(nl + 1);
    }
    lines_.push_back(std::move(line));
  }
}

FileReadStatus IniDocument::load(const std::string& path, IniContent content) {
  std::string text;
  FileReadStatus status = read_whole_file(path, kIniFileMaxBytes, text);
  // Initialisation files are text. A NUL byte means a recording or some other
  // binary file: it is neither read as keys nor ever rewritten as text.
  if (status == FileReadStatus::Ok && content == IniContent::textOnly &&
      text.find('\0') != std::string::npos)
    status = FileReadStatus::NotText;
  parse(status == FileReadStatus::Ok ? std::string_view(text) : std::string_view());
  return status;
}

std::optional<std::size_t> IniDocument::find_section(std::string_view section) const {
  const std::string_view want = trimmed(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = section_name(lines_[i].body); name && same_name(*name, want)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> IniDocument::find_key(std::size_t section_line,
                                                 std::string_view key) const {
  const std::string_view want = trimmed(key);
  for (std::size_t i = section_line + 1; i < lines_.size(); ++i) {
    if (section_name(lines_[i].body)) break;
    if (auto k = key_of(lines_[i].body); k && same_name(*k, want)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::get(std::string_view section, std::string_view key) const {
  const auto s = find_section(section);
  if (!s) return std::nullopt;
  const auto k = find_key(*s, key);
  if (!k) return std::nullopt;
  const std::string_view body = lines_[*k].body;
  std::string_view value = body.substr(body.find('=') + 1);
  // Values are C strings to the programs that share these files: a zero byte
  // ends the value.
  value = trimmed(value.substr(0, value.find('\0')));
  if (value.size() > kIniValueMax) value = value.substr(0, kIniValueMax);
  return std::string(value);
}

// New lines follow the file's own convention so a file edited on Windows
// keeps CR LF throughout.
std::string IniDocument::line_end() const {
  for (const Line& l : lines_) {
    if (!l.end.empty()) return l.end;
  }
  return "\n";
}

bool IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view k = trimmed(key);
  const std::string_view sec = trimmed(section);
  auto has_break = [](std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  if (k.empty() || k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';' ||
      has_break(k))
    return false;
  if (sec.find(']') != std::string_view::npos || has_break(sec)) return false;

  std::string v(value);
  for (char& c : v) {
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  }
  std::string body = std::string(k) + "=" + v;
  const std::string eol = line_end();

  auto s = find_section(sec);
  if (!s) {
    // A new section at the end of the file; make sure the last line ends first.
    if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = eol;
    std::string header = "[";  // built by appending: GCC 12 warns on "[" + string
    header.append(sec).append("]");
    lines_.push_back({std::move(header), eol});
    lines_.push_back({std::move(body), eol});
    return true;
  }
  if (auto found = find_key(*s, k)) {
    lines_[*found].body = std::move(body);
    return true;
  }
  // After the section's last non-blank line, so blank lines that separate it
  // from the next section stay where they are.
  std::size_t insert_after = *s;
  for (std::size_t i = *s + 1; i < lines_.size() && !section_name(lines_[i].body); ++i) {
    if (!trimmed(lines_[i].body).empty()) insert_after = i;
  }
  if (lines_[insert_after].end.empty()) lines_[insert_after].end = eol;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_after + 1),
                Line{std::move(body), eol});
  return true;
}

std::string IniDocument::text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.body;
    out += l.end;
  }
  return out;
}

bool IniDocument::save(const std::string& path, std::string* error) const {
  return write_file_atomically(path, text(), error);
}

bool ini_load_for_update(const std::string& path, IniDocument& doc, IniContent content) {
  const FileReadStatus status = doc.load(path, content);
  return status == FileReadStatus::Ok || status == FileReadStatus::Missing;
}

std::string ini_read_string(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view fallback) {
  IniDocument doc;
  doc.load(path);
  if (auto v = doc.get(section, key)) return *v;
  std::string f(fallback);
  if (f.size() > kIniValueMax) f.resize(kIniValueMax);
  return f;
}

bool ini_write_string(const std::string& path, std::string_view section, std::string_view key,
                      std::string_view value) {
  IniDocument doc;
  if (!ini_load_for_update(path, doc)) return false;
  if (!doc.set(section, key, value)) return false;
  return doc.save(path);
}

}  // namespace kymo
