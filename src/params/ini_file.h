// Initialisation-format files ("[Section]" lines and "key=value" lines), read
// and written the way the Windows profile-string functions do it: section and
// key names compared without regard to case, the first of duplicate sections
// or keys wins, an existing key is replaced in place, a new key goes to the
// end of its section and a new section to the end of the file. Every other
// byte of the file (other sections and keys, comments, blank lines, line
// endings) is kept as it was.
//
//   kymo::IniDocument ini;
//   if (ini.load("KYMTR.ini") == kymo::FileReadStatus::Ok || ...) {}
//   std::string face = ini.get("General", "Font").value_or("comic sans ms");
//   ini.set("General", "Font size", "13");
//   if (!ini.save("KYMTR.ini")) ...
//
// The one-call forms ini_read_string / ini_write_string load and save the
// file on each call, like their Windows counterparts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace kymo {

// A value is read into room for 800 characters: at most 799 come back.
inline constexpr std::size_t kIniValueMax = 799;
// Initialisation files are small; anything larger is refused rather than
// read into memory (and, being refused, never overwritten).
inline constexpr std::size_t kIniFileMaxBytes = 16u << 20;

class IniDocument {
 public:
  // Parses the file at `path`. A missing file gives an empty document and
  // FileReadStatus::Missing; on any other failure the document is empty too.
  // A file holding NUL bytes (a recording, say) gives FileReadStatus::NotText.
  FileReadStatus load(const std::string& path);
  void parse(std::string_view text);

  // The value of `key` in `section` with surrounding blanks removed, cut to
  // kIniValueMax characters; nullopt when the section or key is absent.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;

  // Replaces or adds `key=value`. Line breaks and zero bytes in the value
  // become blanks so that a value can never add lines (keys or sections) to
  // the file. Returns false, changing nothing, for an empty key, a key with
  // '=', '[' at its start or a line break, or a section name with ']' or a
  // line break: such names could not be read back as written.
  bool set(std::string_view section, std::string_view key, std::string_view value);

  std::string text() const;
  // Writes the document atomically (see write_file_atomically).
  bool save(const std::string& path, std::string* error = nullptr) const;

 private:
  struct Line {
    std::string body;  // the line without its line ending
    std::string end;   // "\n", "\r\n" or "" (last line without a break)
  };
  std::optional<std::size_t> find_section(std::string_view section) const;
  std::optional<std::size_t> find_key(std::size_t section_line, std::string_view key) const;
  std::string line_end() const;

  std::vector<Line> lines_;
};

// Reads one value; `fallback` when the file, section or key is missing or the
// file cannot be read. Cut to kIniValueMax characters.
std::string ini_read_string(const std::string& path, std::string_view section, std::string_view key,
                            std::string_view fallback);

// Writes one value, keeping the rest of the file. Returns false (leaving the
// file as it was) when the file exists but cannot be read whole, or the write
// fails.
bool ini_write_string(const std::string& path, std::string_view section, std::string_view key,
                      std::string_view value);

// Loads `path` for a change: Ok or Missing (an empty document) are usable;
// any other status means the file must not be replaced.
bool ini_load_for_update(const std::string& path, IniDocument& doc);

}  // namespace kymo
