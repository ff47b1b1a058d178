/*
 * Turns parameter rows into text and back, and moves whole tables of rows in and out of an INI
 * section. Writing takes a row through stored_param_text into IniDocument::set. Reading takes the
 * text from IniDocument::get to store_param_text or, for number rows with limits, to
 * store_ranged_number, which clamps it and words a warning. Rows hold pointers, so a read changes
 * the caller's settings in place, and a row with a null target is passed over. The file forms wrap
 * the document forms in a load and, for writing, a save. The last functions handle directories,
 * file names and the dialog's file filter.
 */
#include "params/param_storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "format/number_format.h"

namespace kymo {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// atol-like, but saturating instead of overflowing.
std::int32_t to_int32(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_space(t[i])) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    // Capping at one past INT32_MAX, 2147483648, stops long digit runs from overflowing v and
    // still lets "-2147483648" come out exactly after the negation. Without a minus sign the limit
    // below brings it down to 2147483647.
    if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// atof-like over the plain decimal forms only ("1.5x" gives 1.5). Hex, "inf"
// and "nan" read as 0: a parameter file must not smuggle non-finite values
// into filters and scales. Magnitudes beyond the float range are clamped.
float to_float(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_space(t[i])) ++i;
  const std::size_t start = i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Digits before and after the point are counted together, so ".5" and "5." are numbers, while
  // "." or "-" alone gives 0.
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0f;
  std::size_t end = i;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    // j runs ahead so that an exponent is taken only when a digit follows it: "2e3" gives 2000,
    // but "2e" and "2e+" leave end before the letter and give 2.
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && t[j] >= '0' && t[j] <= '9') {
      while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
      end = j;
    }
  }
  std::string number(t.substr(start, end - start));
  // from_chars accepts a minus sign but no plus sign, so "+1.5" would otherwise fail and give 0.
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Either far too large or far too small: decide by the exponent's sign.
    const bool tiny =
        number.find("e-") != std::string::npos || number.find("E-") != std::string::npos;
    const bool neg = number.front() == '-';
    // For example, "-1e999" becomes -FLT_MAX and "1e-999" becomes 0.
    v = tiny ? 0.0 : (neg ? -static_cast<double>(FLT_MAX) : static_cast<double>(FLT_MAX));
  } else if (ec != std::errc()) {
    return 0.0f;
  }
  // A value such as 1e39 fits a double but not a float, and converting it without this limit would
  // be undefined.
  if (v > FLT_MAX) v = FLT_MAX;
  if (v < -FLT_MAX) v = -FLT_MAX;
  return static_cast<float>(v);
}

// A text of 799 characters passes whole; one of 800 becomes 795 characters and three points, 798
// in all.
std::string cut_text(const std::string& s) {
  if (s.size() <= kStoredTextMax) return s;
  return s.substr(0, kTextCutLength) + "...";
}

}  // namespace

// The row's kind decides which pointer type is looked for in the target. A target of another type,
// or a null one, gives an empty text, which read_parameter_section later treats as no value.
// Choice rows reach the default case and are handled by stored_param_text.
std::string format_param_value(const ParamDescriptor& row) {
  switch (param_kind(row)) {
    case PARAM_TEXT:
      if (auto* t = std::get_if<TextTarget>(&row.target); t && t->text) return cut_text(*t->text);
      return {};
    case PARAM_INT:
      if (auto* p = std::get_if<std::int32_t*>(&row.target); p && *p) return std::to_string(**p);
      return {};
    case PARAM_REAL:
      if (auto* p = std::get_if<float*>(&row.target); p && *p) return compact_number(**p, 4);
      return {};
    case PARAM_CHECK:
      if (auto* p = std::get_if<char*>(&row.target); p && *p) return **p == 'Y' ? "1" : "0";
      return {};
    case PARAM_BOOL:
      if (auto* p = std::get_if<std::int32_t*>(&row.target); p && *p) return **p != 0 ? "1" : "0";
      return {};
    default:
      return {};
  }
}

std::string format_param_value(const DialogDescriptor& d, int row) {
  // The sign is tested before the cast, because -1 as a size_t would be a huge index.
  if (row < 0 || static_cast<std::size_t>(row) >= d.rows.size()) return {};
  return format_param_value(d.rows[static_cast<std::size_t>(row)]);
}

void parse_param_value(const ParamDescriptor& row, std::string_view text) {
  switch (param_kind(row)) {
    case PARAM_INT:
      if (auto* p = std::get_if<std::int32_t*>(&row.target); p && *p) **p = to_int32(text);
      break;
    case PARAM_REAL:
      if (auto* p = std::get_if<float*>(&row.target); p && *p) **p = to_float(text);
      break;
    // A boolean row ends up as 0 or 1 whatever number is read: "-3" stores 1 and "abc" stores 0.
    case PARAM_BOOL:
      if (auto* p = std::get_if<std::int32_t*>(&row.target); p && *p)
        **p = to_int32(text) != 0 ? 1 : 0;
      break;
    default:
      break;
  }
}

void parse_param_value(const DialogDescriptor& d, std::string_view text, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= d.rows.size()) return;
  parse_param_value(d.rows[static_cast<std::size_t>(row)], text);
}

std::string stored_param_text(const ParamDescriptor& row) {
  std::string s;
  if (param_kind(row) == PARAM_CHOICE) {
    // A choice letter of '\0' gives an empty text. It must not go out as a character, because the
    // loop below would turn it into a blank, and reading would then store that blank as the
    // choice.
    if (auto* p = std::get_if<char*>(&row.target); p && *p && **p != '\0') s.assign(1, **p);
  } else {
    s = format_param_value(row);
  }
  // A value has to stay on its key's single line, so a comment of two lines comes back as one line
  // with a blank in between.
  for (char& c : s) {
    if (c == '\n' || c == '\r' || c == '\0') c = ' ';
  }
  return s;
}

void store_param_text(const ParamDescriptor& row, std::string_view text) {
  switch (param_kind(row)) {
    case PARAM_TEXT:
      if (auto* t = std::get_if<TextTarget>(&row.target); t && t->text) {
        // The capacity counts one place more than the text may fill: a capacity of 10 keeps 9
        // characters, and 0 or 1 stores an empty text. Testing for 0 first avoids wrapping round
        // to a huge size.
        const std::size_t room = t->capacity > 0 ? t->capacity - 1 : 0;
        t->text->assign(text.substr(0, std::min(room, text.size())));
      }
      break;
    case PARAM_CHOICE:
      if (auto* p = std::get_if<char*>(&row.target); p && *p && !text.empty()) **p = text.front();
      break;
    // An empty text turns a check row to 'N', whereas it leaves a choice row alone.
    // read_parameter_section drops empty values before they get here.
    case PARAM_CHECK:
      if (auto* p = std::get_if<char*>(&row.target); p && *p)
        **p = !text.empty() && text.front() == '1' ? 'Y' : 'N';
      break;
    default:
      parse_param_value(row, text);
      break;
  }
}

namespace {

// Set k (1-based) of a row with sets, as a row of its own.
ParamDescriptor set_row(const ParamDescriptor& row, int k) {
  // The copy keeps the kind and flags but points at element k - 1, so the functions for single
  // rows work on it unchanged. Clearing sets keeps the copy from being taken for a row with sets
  // of its own.
  ParamDescriptor r = row;
  r.target = row.sets.values + (k - 1);
  r.sets = {};
  return r;
}

std::string set_key(const ParamDescriptor& row, int k) {
  return std::string(row.label) + " " + std::to_string(k);
}

// Set 1 is the row's own value and goes out under the plain label, so the numbering starts at 2.
// Rows that share one count write the same count key again with the same number.
void write_sets(std::string_view section, const ParamDescriptor& row, IniDocument& doc) {
  if (row.sets.values == nullptr) return;
  for (int k = 2; k <= row.sets.size; ++k) doc.set(section, set_key(row, k), stored_param_text(set_row(row, k)));
  if (row.sets.count != nullptr) doc.set(section, kCursorSetCountKey, std::to_string(*row.sets.count));
}

// Each missing or empty key leaves its own set untouched. Values go through store_param_text, so
// no range is applied and no warning is given for them.
void read_sets(std::string_view section, const ParamDescriptor& row, const IniDocument& doc) {
  if (row.sets.values == nullptr) return;
  for (int k = 2; k <= row.sets.size; ++k) {
    const std::optional<std::string> v = doc.get(section, set_key(row, k));
    if (v && !v->empty()) store_param_text(set_row(row, k), *v);
  }
  if (row.sets.count == nullptr) return;
  const std::optional<std::string> n = doc.get(section, kCursorSetCountKey);
  // The count is kept within the array: with ten sets, a stored 12 becomes 10 and -1 becomes 0.
  if (n && !n->empty()) *row.sets.count = std::clamp<std::int32_t>(to_int32(*n), 0, row.sets.size);
}

}  // namespace

int write_parameter_section(std::string_view section, std::span<const ParamDescriptor> rows,
                            IniDocument& doc) {
  int written = 0;
  for (const ParamDescriptor& row : rows) {
    // Only the rows' own keys are counted; the keys added by write_sets are not part of the
    // returned number.
    if (doc.set(section, row.label, stored_param_text(row))) ++written;
    write_sets(section, row, doc);
  }
  return written;
}

namespace {

// Whether the text starts (after blanks and a sign) with a digit or a point
// and a digit: a number the standard conversions read.
bool starts_with_number(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_space(t[i])) ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // One point may be passed, so "-.5" counts and "." does not. The test is needed because to_int32
  // and to_float turn "abc" into 0, which could not be told from a real zero.
  if (i < t.size() && t[i] == '.') ++i;
  return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

// A number row with a range takes a stored value as the dialog would: a value
// outside the range becomes the nearer limit, a text that is no number leaves
// the value it had. Returns the warning, or nothing when the value was fine.
std::optional<std::string> store_ranged_number(const ParamDescriptor& row, std::string_view text) {
  // The caller must pass an integer or real row whose minValue is not above its maxValue, since
  // std::clamp is undefined for reversed limits.
  const double lo = row.minValue, hi = row.maxValue;
  const std::string prefix = std::string(row.label) + "=" + std::string(text) + ": ";
  const std::string range = " (the valid range is " + compact_number(lo, 4) + " to " +
                            compact_number(hi, 4) + ")";
  if (param_kind(row) == PARAM_INT) {
    auto* p = std::get_if<std::int32_t*>(&row.target);
    if (!p || !*p) return std::nullopt;
    if (!starts_with_number(text))
      return prefix + "not a number; " + std::to_string(**p) + " is kept" + range;
    const std::int32_t v = to_int32(text);
    // Every 32-bit integer is exact as a double, so comparing afterwards shows whether the limit
    // changed it. With limits 0 and 25, "30" stores 25 and returns a warning, while "7" stores 7
    // and returns nothing.
    const double limited = std::clamp(static_cast<double>(v), lo, hi);
    **p = static_cast<std::int32_t>(limited);
    if (limited == static_cast<double>(v)) return std::nullopt;
    return prefix + "out of range; " + std::to_string(**p) + " is used" + range;
  }
  auto* p = std::get_if<float*>(&row.target);
  if (!p || !*p) return std::nullopt;
  if (!starts_with_number(text))
    return prefix + "not a number; " + compact_number(**p, 4) + " is kept" + range;
  const float v = to_float(text);
  const double limited = std::clamp(static_cast<double>(v), lo, hi);
  **p = static_cast<float>(limited);
  if (limited == static_cast<double>(v)) return std::nullopt;
  return prefix + "out of range; " + compact_number(**p, 4) + " is used" + range;
}

}  // namespace

int read_parameter_section(std::string_view section, std::span<const ParamDescriptor> rows,
                           const IniDocument& doc, std::vector<std::string>* warnings) {
  for (const ParamDescriptor& row : rows) {
    // A missing or empty value leaves the row as it was.
    read_sets(section, row, doc);
    // The sets were read before this lookup, so they are loaded even when the row's own key is
    // missing.
    std::optional<std::string> v = doc.get(section, row.label);
    if (!v || v->empty()) continue;
    const std::uint32_t kind = param_kind(row);
    // The kind is tested as well as the flag because a sweep list is a text row with PARAM_RANGE;
    // it has no single number to clamp and goes through store_param_text.
    const bool ranged = (row.flags & PARAM_RANGE) != 0 && (kind == PARAM_INT || kind == PARAM_REAL) &&
                        row.minValue <= row.maxValue;
    if (!ranged) {
      store_param_text(row, *v);
      continue;
    }
    if (auto w = store_ranged_number(row, *v); w && warnings) warnings->push_back(*w);
  }
  return static_cast<int>(rows.size());
}

int write_parameter_section(std::string_view section, const DialogDescriptor& d,
                            const std::string& path) {
  // The existing file is loaded first so that its other sections and keys survive the save.
  IniDocument doc;
  // A file we cannot read whole is never replaced: its content would be lost.
  if (!ini_load_for_update(path, doc)) return 0;
  const int written = write_parameter_section(section, layout_rows(d), doc);
  return doc.save(path) ? written : 0;
}

int read_parameter_section(std::string_view section, const DialogDescriptor& d,
                           const std::string& path, FileReadStatus* status,
                           std::vector<std::string>* warnings) {
  IniDocument doc;
  const FileReadStatus s = doc.load(path);
  if (status) *status = s;
  return read_parameter_section(section, layout_rows(d), doc, warnings);
}

void trim_to_existing_directory(std::string& path) {
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined counts as missing and is
  // cut further.
  while (!path.empty() && !std::filesystem::exists(path, ec)) {
    // A closing '/' is dropped first, otherwise the cut below would remove only that '/' and no
    // directory name.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    // Keeping one character when the only '/' is the first turns "/nope" into "/" rather than an
    // empty path.
    path.resize(slash == 0 ? 1 : slash);
  }
}

std::optional<std::string> prepare_parameter_files(DialogDescriptor& d) {
  std::string ext = d.fileExtension.substr(0, kFileExtensionCapacity - 1);
  std::string upper = ext, lower_ext = ext;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (char& c : lower_ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  d.fileExtension = lower_ext;
  d.fileFilterDescription = d.shortName + " Files (*." + upper + ")";
  d.fileFilterPattern = "*." + lower_ext;
  // The filter texts are already set at this point, so a dialog without a directory still gets
  // them.
  if (d.paramDirectory.empty()) return std::nullopt;
  // mkdir creates only the last directory of the path. One that already exists fails with EEXIST,
  // which is the normal case and is not reported.
  if (::mkdir(d.paramDirectory.c_str(), 0777) != 0 && errno == ENOENT)
    return std::string("Could not create parameter file space");
  return std::nullopt;
}

std::string param_file_title_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The directory is removed before the point is looked for, so "/lab.v2/mine" gives "mine". Only
  // the last point cuts: "mine.v2.kyt" gives "mine.v2".
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.size() > kParamFileNameCapacity - 1) name = name.substr(0, kParamFileNameCapacity - 1);
  return std::string(name);
}

std::string with_default_extension(std::string_view path, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string out(path);
  // Any point in the file name counts as an extension, so "run.1" stays as it is, while
  // "/lab.v2/mine" gains one because only the last part is examined. A path ending in '/' names no
  // file and is left alone.
  if (name.find('.') == std::string_view::npos && !name.empty()) {
    out += '.';
    out += extension;
  }
  return out;
}

}  // namespace kymo
