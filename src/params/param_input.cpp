/*
 * Turns typed text into parameter values: a KEY=VALUE assignment is split, its key is matched to a
 * row, and the value is checked against that row's kind and range before being written through the
 * row's target pointer. Refusals come back as message text, and a refused value leaves the target
 * as it was. The assignment functions wrap that text in an error whose kind tells bad syntax, an
 * unknown key and a refused value apart. An unknown key also gets suggestions, ranked by edit
 * distance over the same names the lookup uses.
 */
#include "params/param_input.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "format/number_format.h"
#include "params/param_storage.h"
#include "params/parameter_table.h"
#include "params/sweep_list.h"
#include "format/trim.h"

namespace kymo {

namespace {

// Folds ASCII letters only, so comparisons do not depend on the locale and other bytes must match
// exactly.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// Strips spaces and tabs but not line breaks, so a number followed by a carriage return is
// refused.
std::string_view trimmed(std::string_view s) { return trim(s, kSpaceAndTab); }

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A whole decimal integer: optional sign and at least one digit, nothing else.
// (A looser check would take "1e3" as 1 or "12-3" as 12.)
std::optional<std::int32_t> whole_integer(std::string_view t) {
  // std::from_chars takes a leading minus but not a plus, so the plus is dropped first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::int32_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Catches overflow as well as trailing characters: 2147483648 is one above the 32-bit maximum
  // and is refused.
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// A whole decimal number in the float range: [sign] digits [. digits] [e [sign] digits].
std::optional<float> whole_real(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // The shape is checked by hand because std::from_chars would also accept "inf" and "nan"; here
  // they have no digits and are refused. Digits on both sides of the point are counted together,
  // so "5." and "-.5" pass while "." and "-" do not.
  std::size_t i = 0, digits = 0;
  if (i < t.size() && t[i] == '-') ++i;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The same error code covers too large and too small, so the sign of the exponent decides:
  // 1e-400 gives 0 and 1e400 is refused. The search for '-' starts at the 'e', so the number's own
  // sign, as in -1e400, is not mistaken for the exponent's.
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as 0; overflow is refused.
    if (t.find_first_of("eE") != std::string_view::npos &&
        t.find('-', t.find_first_of("eE")) != std::string_view::npos)
      return 0.0f;
    return std::nullopt;
  }
  // Parsing as double leaves values such as 1e39, finite but beyond float, to be refused here
  // before the narrowing cast.
  if (ec != std::errc() || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return std::nullopt;
  return static_cast<float>(v);
}

// Clamps before converting, since casting a double outside the int range is undefined. NaN, the
// one value unequal to itself, becomes 0, and fractions are cut toward zero.
int to_int_bound(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int>(v);
}

std::string range_text(const ParamDescriptor& row) {
  return " between " + compact_number(row.minValue, 4) + " and " + compact_number(row.maxValue, 4);
}

// The suffix completes the article: "a" plus "n integer" reads "an integer".
std::string number_message(const ParamDescriptor& row, bool integer) {
  std::string m = std::string(row.label) + "\nmust be a" + (integer ? "n integer" : " number");
  if (row.flags & PARAM_RANGE) m += range_text(row);
  return m + "!";
}

// Both bounds are inclusive; a row without PARAM_RANGE accepts any value, whatever its bounds
// hold.
bool in_range(const ParamDescriptor& row, double v) {
  return !(row.flags & PARAM_RANGE) || (row.minValue <= v && v <= row.maxValue);
}

// The options of a choice label: after the first colon, split at commas, kept
// exactly (leading blanks included).
std::vector<std::string_view> choice_options(std::string_view label) {
  std::vector<std::string_view> out;
  const std::size_t colon = label.find(':');
  if (colon == std::string_view::npos) return out;
  std::string_view rest = label.substr(colon + 1);
  for (;;) {
    const std::size_t comma = rest.find(',');
    out.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// Levenshtein distance without regard to ASCII case, keeping two rows of the table. A swap of
// neighbouring letters costs 2, so "fliter" is 2 away from "filter".
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t subst = prev[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, subst});
    }
    // The finished row becomes prev, which is why the result is read from prev, also when a is
    // empty and the loop never runs.
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

}  // namespace

// Returns nullopt on success, else the message to show. The row is const but its target pointer is
// not, so an accepted value is stored at once; with a null target the text is just checked.
std::optional<std::string> validate_param_field(const ParamDescriptor& row, std::string_view text) {
  switch (param_kind(row)) {
    case PARAM_INT: {
      auto v = whole_integer(trimmed(text));
      if (!v || !in_range(row, *v)) return number_message(row, true);
      if (auto* p = std::get_if<std::int32_t*>(&row.target); p && *p) **p = *v;
      return std::nullopt;
    }
    case PARAM_REAL: {
      auto v = whole_real(trimmed(text));
      if (!v || !in_range(row, *v)) return number_message(row, false);
      if (auto* p = std::get_if<float*>(&row.target); p && *p) **p = *v;
      return std::nullopt;
    }
    case PARAM_TEXT: {
      auto* t = std::get_if<TextTarget>(&row.target);
      // The capacity counts a terminator, so 2052 leaves room for 2051 characters, or
      // kStoredTextMax if that is smaller. A row with no text target or a zero capacity has room 0
      // and accepts just the empty text. Text is not trimmed, so blanks count.
      const std::size_t room = std::min(kStoredTextMax, t && t->capacity ? t->capacity - 1 : 0);
      if (text.size() > room)
        return std::string(row.label) + "\nmust be at most " + std::to_string(room) +
               " characters long!";
      std::string value(text);
      if (row.flags & PARAM_RANGE) {
        // For a text row the range applies to the numbers in its list, and a result of 0 from the
        // parser refuses the whole text before anything is stored.
        const int lo = to_int_bound(row.minValue), hi = to_int_bound(row.maxValue);
        int index = lo;
        if (parse_sweep_list_strict(value, index, lo, hi) == 0)
          return std::string(row.label) + "\nmust be a valid list of numbers " + range_text(row) +
                 "!";
      }
      if (t && t->text) *t->text = std::move(value);
      return std::nullopt;
    }
    case PARAM_CHOICE: {
      auto* p = std::get_if<char*>(&row.target);
      const std::string_view v = trimmed(text);
      const auto options = choice_options(row.label);
      for (std::size_t i = 0; i < row.letters.size(); ++i) {
        const char letter = row.letters[i];
        // Lower-case input matches an upper-case key letter, but not the reverse. Letters and
        // option names pair up by position, and the first match wins.
        const bool by_letter = v.size() == 1 && (v[0] == letter || upper(v[0]) == letter);
        const bool by_name = i < options.size() && same_name(trimmed(options[i]), v) && !v.empty();
        if (by_letter || by_name) {
          if (p && *p) **p = letter;
          return std::nullopt;
        }
      }
      return std::string(row.label) + "\nmust be one of the letters " + std::string(row.letters) +
             "!";
    }
    case PARAM_CHECK:
    case PARAM_BOOL: {
      const std::string_view v = trimmed(text);
      // Stays -1 unless the text is a single 1, Y, 0 or N in either case, so "yes" is refused.
      int on = -1;
      if (v.size() == 1) {
        const char c = upper(v[0]);
        if (c == '1' || c == 'Y') on = 1;
        if (c == '0' || c == 'N') on = 0;
      }
      if (on < 0) return std::string(row.label) + "\nmust be 1 or 0 (Y or N)!";
      // The target's type picks the stored form: 'Y' or 'N' for char, 1 or 0 for an integer.
      if (auto* p = std::get_if<char*>(&row.target); p && *p) **p = on ? 'Y' : 'N';
      if (auto* p = std::get_if<std::int32_t*>(&row.target); p && *p) **p = on;
      return std::nullopt;
    }
    default:
      return std::string(row.label) + "\ncannot be set!";
  }
}

int find_param_row(std::span<const ParamDescriptor> rows, std::string_view key) {
  key = trimmed(key);
  // Rows of the small dialogs have an empty fieldName, which an empty key would otherwise match.
  if (key.empty()) return -1;
  // Full labels and field names are tried over the whole table first, so an exact name beats
  // another row's caption.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (same_name(rows[i].label, key) || same_name(rows[i].fieldName, key))
      return static_cast<int>(i);
  }
  // Captions only when one row has it, so a short name never picks at random.
  int found = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (same_name(trimmed(param_caption(rows[i])), key)) {
      if (found >= 0) return -1;
      found = static_cast<int>(i);
    }
  }
  return found;
}

std::vector<std::string> closest_param_labels(std::span<const ParamDescriptor> rows,
                                              std::string_view key, std::size_t count) {
  key = trimmed(key);
  std::vector<std::pair<std::size_t, std::size_t>> scored;  // distance, row
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::size_t d =
        std::min(edit_distance(key, rows[i].label), edit_distance(key, param_caption(rows[i])));
    if (!rows[i].fieldName.empty()) d = std::min(d, edit_distance(key, rows[i].fieldName));
    scored.emplace_back(d, i);
  }
  // A stable sort keeps table order among equal distances.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The nearest always; others only while they are still plausible typos.
  const std::size_t plausible = std::max<std::size_t>(2, key.size() / 3);
  std::vector<std::string> out;
  for (std::size_t k = 0; k < scored.size() && k < count; ++k) {
    if (k > 0 && scored[k].first > plausible) break;
    out.emplace_back(rows[scored[k].second].label);
  }
  return out;
}

std::optional<ParamAssignmentError> apply_param_assignment(std::span<const ParamDescriptor> rows,
                                                           std::string_view assignment) {
  // Splitting at the first '=' lets the value contain more of them. The value is passed on
  // untrimmed, so a text row keeps its leading blanks.
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos || trimmed(assignment.substr(0, eq)).empty())
    return ParamAssignmentError{ParamAssignmentError::Kind::Syntax,
                                "expected KEY=VALUE, got '" + std::string(assignment) + "'"};
  const std::string_view key = trimmed(assignment.substr(0, eq));
  const std::string_view value = assignment.substr(eq + 1);
  const int row = find_param_row(rows, key);
  if (row < 0) {
    std::string m = "unknown parameter '" + std::string(key) + "'";
    const auto near = closest_param_labels(rows, key);
    if (!near.empty()) {
      m += "; closest: ";
      for (std::size_t i = 0; i < near.size(); ++i) m += (i ? ", \"" : "\"") + near[i] + "\"";
    }
    return ParamAssignmentError{ParamAssignmentError::Kind::UnknownKey, m};
  }
  if (auto err = validate_param_field(rows[static_cast<std::size_t>(row)], value))
    return ParamAssignmentError{ParamAssignmentError::Kind::Refused, *err};
  return std::nullopt;
}

std::optional<ParamAssignmentError> apply_param_assignment(AnalysisSettings& settings,
                                                           std::string_view assignment) {
  auto rows = main_parameter_rows(settings);
  // The bounds are set before the assignment is applied, so a sweep value is checked against 1 to
  // kMaxScriptSweep instead of the row's own limits.
  rows[kSweepsRow].minValue = 1;
  rows[kSweepsRow].maxValue = kMaxScriptSweep;
  return apply_param_assignment(rows, assignment);
}

}  // namespace kymo
