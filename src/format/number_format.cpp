// The program's number-to-text forms: fixed width with significant digits,
// its trimmed and compact forms, and the engineering form with SI prefixes.
//
//   kymo::format_significant(1234.5, 3, 9)   // "     1230"
//   kymo::compact_number(-2.5, 4)            // "-2.5"
#include "format/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "format/ecvt.h"
#include "format/trim.h"

namespace kymo {
namespace {

constexpr std::string_view kMicro = "\xC2\xB5";
constexpr std::string_view kGreekMu = "\xCE\xBC";
constexpr char kLatin1Micro = '\xB5';

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "nan";
  return value < 0 ? "-inf" : "inf";
}

std::string right_aligned(std::string text, int width) {
  if (static_cast<int>(text.size()) < width)
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// One attempt of format_significant with a given digit count; the caller
// retries with fewer digits when the text is wider than `width`.
std::string significant_attempt(double value, int digits, int width) {
  const DecimalDigits d = ecvt(value, digits);
  const int e = d.exponent;
  const int neg = d.negative ? 1 : 0;
  bool exponential = false;
  int p = width;  // column of the decimal point
  if (e < 1) {
    const int q = digits + 2 - width + neg;
    if (e < q)
      exponential = true;
    else
      p = width + e - digits - 1;
  } else {
    const int m = width - neg;
    if (e > m) {
      exponential = true;
    } else {
      p = width + e - digits - 1;
      if (e >= digits) p = width;
    }
  }

  std::string text;
  if (exponential) {
    if (d.negative) text += '-';
    text += d.digits[0];
    if (digits > 1) {
      text += '.';
      text.append(d.digits, 1);
    }
    text += 'e';
    text += std::to_string(e - 1);
    return right_aligned(std::move(text), width);
  }

  // The lead may come out negative when the digits alone fill the width; the
  // positions below stay virtual so the point lands after the right digit and
  // the overlong text makes the caller drop a digit.
  const int lead = std::min(p - e, p - 1);
  text.assign(static_cast<std::size_t>(std::max(lead, 0)), ' ');
  if (d.negative) {
    // Without a blank to hold the sign the text must grow, never lose the sign.
    if (lead > 0)
      text.back() = '-';
    else
      text.insert(text.begin(), '-');
  }
  if (e < 1) {
    text += "0.";
    text.append(static_cast<std::size_t>(-e), '0');
    text += d.digits;
    return text;  // exactly `width` long when it fits (see the choice of p)
  }
  int pos = lead;
  for (char c : d.digits) {
    if (pos == p) {
      text += '.';
      ++pos;
    }
    text += c;
    ++pos;
  }
  for (; pos < p; ++pos) text += '0';
  for (; pos < width; ++pos) text += ' ';
  return text;
}

void trim_in_place(std::string& s) { s = std::string(trim(s)); }

// The number at the start of `text` ("12.3", "-1.5e-20"); 0 when there is none.
double read_number(std::string_view text) {
  double v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first != last && *first == ' ') ++first;
  std::from_chars(first, last, v);
  return v;
}

// 10^n for |n| <= 22 is exact in a double; larger come from pow.
double pow10(int n) {
  static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n >= 0 && n <= 22) return exact[n];
  if (n < 0 && n >= -22) return 1.0 / exact[-n];
  return std::pow(10.0, n);
}

// Scales by 10^n dividing by exact powers where possible, so 12.3 x 10^-3
// gives the double nearest 0.0123.
double scaled(double v, int n) {
  if (n < 0 && n >= -22) return v / pow10(-n);
  return v * pow10(n);
}

// The unit with any spelling of the micro prefix turned into UTF-8 "µ".
std::string normalized_unit(std::string_view unit) {
  if (!unit.empty() && unit.front() == kLatin1Micro)
    return std::string(kMicro) + std::string(unit.substr(1));
  if (unit.starts_with(kGreekMu)) return std::string(kMicro) + std::string(unit.substr(2));
  return std::string(unit);
}

std::size_t first_char_length(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::size_t char_count(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

int prefix_index(std::string_view u) {
  const std::string_view first = u.substr(0, first_char_length(u));
  for (int i = 0; i < 10; ++i)
    if (!first.empty() && first == kSiPrefixes[i]) return i;
  return -1;
}

}  // namespace

std::string format_significant(double value, int digits, int width) {
  width = std::clamp(width, 0, kMaxFormatWidth);
  if (!std::isfinite(value)) {
    std::string t = non_finite_text(value);
    if (static_cast<int>(t.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return right_aligned(std::move(t), width);
  }
  // Any text holds at least one character per digit, so more digits than the
  // width can never fit.
  digits = std::min(digits, width);
  for (; digits >= 1; --digits) {
    std::string text = significant_attempt(value, digits, width);
    if (static_cast<int>(text.size()) <= width) return text;
  }
  return std::string(static_cast<std::size_t>(width), '*');
}

std::string format_number(double value, int digits) {
  const int width = std::clamp(digits, -6, kMaxFormatWidth - 6) + 6;
  std::string s = format_significant(value, digits, width);
  trim_in_place(s);
  return s;
}

std::string compact_number(double value, int digits) {
  if (std::fabs(value) < 1e-35) return "0";
  std::string s = format_number(value, digits);
  const auto e = s.find('e');
  if (e != std::string::npos) {
    std::size_t at = e;
    while (at > 0 && s[at - 1] == '0') --at;
    if (at > 0 && s[at - 1] == '.') --at;
    s.erase(at, e - at);
  } else if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string format_with_prefix(std::string_view unit, double value, int digits, float& result) {
  std::string u = normalized_unit(unit);
  // A bare unit letter gets a blank in front, which reads as "no prefix".
  if (char_count(u) < 2) u.insert(u.begin(), ' ');

  if (!unit.empty() && unit.front() == ' ') {
    std::string t = format_number(value, digits);
    result = static_cast<float>(read_number(t));
    return t;
  }
  if (!unit.empty() && unit.front() == '%') {
    std::string t = format_number(100.0 * value, digits);
    result = static_cast<float>(read_number(t) / 100.0);
    return t + u;
  }

  const int i = prefix_index(u);
  if (i < 0 && result == 0) {
    std::string t = format_number(value, digits);
    result = static_cast<float>(read_number(t));
    return t;
  }
  // Powers of ten from the caller's unit to the base unit.
  int unit_exp = 0;
  if (i >= 0) {
    unit_exp = 3 * (i - kNoPrefixIndex);
    value = scaled(value, unit_exp);
    u.erase(0, first_char_length(u));
  }
  if (!std::isfinite(value)) {
    result = static_cast<float>(value);
    return non_finite_text(value) + " " + u;
  }

  digits = std::clamp(digits, 1, kMaxFormatWidth);
  const DecimalDigits d = ecvt(value, digits);
  const int e = d.exponent;
  const int g = e >= 1 ? (e - 1) / 3 : e / 3 - 1;  // engineering group

  std::string mantissa = d.digits;
  std::string t;
  if (g > 4 || g < -5) {
    if (digits > 1) mantissa.insert(1, 1, '.');
    mantissa += 'e';
    mantissa += std::to_string(e - 1);
    result = static_cast<float>(scaled(read_number(mantissa), -unit_exp) * (d.negative ? -1 : 1));
    t = mantissa + " ";
  } else {
    const int point = e - 3 * g;  // 1...3 digits before the point
    if (point < digits)
      mantissa.insert(static_cast<std::size_t>(point), 1, '.');
    else
      mantissa.append(static_cast<std::size_t>(point - digits), '0');
    result = static_cast<float>(scaled(read_number(mantissa), 3 * g - unit_exp) *
                                (d.negative ? -1 : 1));
    t = mantissa + " ";
    if (g != 0) t += kSiPrefixes[g + kNoPrefixIndex];
  }
  t += u;
  if (d.negative) t.insert(t.begin(), '-');
  return t;
}

std::string prefixed_unit(std::string_view unit, double factor) {
  // No unit describes values scaled by NaN or infinity ("nan V" is no unit).
  if (!std::isfinite(factor)) return {};
  float ignored = 0;
  const std::string t = format_with_prefix(unit, factor, 1, ignored);
  const std::size_t n = numeric_prefix_length(t);
  // A factor that overflows in the base unit gives "inf <unit>": no unit either.
  if (t.compare(n, 3, "inf") == 0) return {};
  return n < t.size() ? t.substr(n) : std::string();
}

std::size_t numeric_prefix_length(std::string_view text) {
  const auto it = std::find_if(text.begin(), text.end(), [](char c) {
    return !((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == 'E' || c == 'e');
  });
  return static_cast<std::size_t>(it - text.begin());
}

char first_significant_digit(std::string_view text) {
  const auto it = std::find_if(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
  return it == text.end() ? '\0' : *it;
}

}  // namespace kymo
