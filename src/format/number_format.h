// Number-to-text forms used wherever Kymotrac shows or stores a number: status
// texts, dialog values, parameter files, tick labels, calibration bars and
// result texts. compact_number() is the standard form; the others are its
// building blocks and the engineering (SI prefix) form for labels with units.
//
//   kymo::compact_number(2.50, 3)                  // "2.5"
//   kymo::compact_number(1e-7, 3)                  // "1e-7"
//   kymo::format_significant(12.345, 3, 9)         // "     12.3"
//   float r = 0;
//   kymo::format_with_prefix("mV", 0.0123, 3, r)   // "12.3 µV", r == 0.0123f
//   kymo::prefixed_unit("ms", 1000)                // "s"
//
// Every text uses '.' as the decimal point whatever the locale, and the micro
// prefix is written as "µ" (U+00B5 in UTF-8). Units given to the formatters may
// carry the micro prefix as UTF-8 "µ", as the Latin-1 byte 0xB5 (as older
// recordings and parameter files hold it) or as the Greek mu "μ".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kymo {

// Widths beyond this are treated as this; a formatter never builds a longer text.
inline constexpr int kMaxFormatWidth = 256;

// The SI prefixes for the exponents -15, -12, ..., +12 in steps of 3; the entry
// for no prefix (index 5) is a blank.
inline constexpr std::string_view kSiPrefixes[10] = {"f", "p", "n", "\xC2\xB5", "m",
                                                     " ", "k", "M", "g", "t"};
inline constexpr int kNoPrefixIndex = 5;

// `value` with `digits` significant digits, right-aligned in `width`
// characters, in fixed notation when it fits and exponential notation ("1.00e-7")
// otherwise. Fewer digits are used while the text does not fit; with digits < 1
// the text is `width` '*' characters. NaN and infinities read "nan", "inf",
// "-inf" (or '*'s when the width is too small).
std::string format_significant(double value, int digits, int width);

// format_significant(value, digits, digits + 6) without leading and trailing blanks.
std::string format_number(double value, int digits);

// format_number() without superfluous zeros: "2.5" for 2.50, "3" for 3.00,
// "1e-7" for 1.00e-7; "0" for any |value| < 1e-35.
std::string compact_number(double value, int digits);

// Engineering form "<mantissa> <prefix><unit>", e.g. "12.3 µV" for unit "mV"
// and value 0.0123. `result` receives the value the text shows, in the caller's
// unit. For a unit without a prefix letter (such as "Hz") the text is the bare
// number when `result` is 0 on entry; otherwise the prefix goes in front of the
// whole unit. A unit starting with a blank gives the bare number, one starting
// with '%' shows 100 * value.
std::string format_with_prefix(std::string_view unit, double value, int digits, float& result);

// The unit in which values of `unit` multiplied by `factor` are expressed: "s"
// for ("ms", 1000), "fA" for ("pA", 0.001); "" when there is none (e.g. "Hz").
std::string prefixed_unit(std::string_view unit, double factor);

// Number of leading characters that can belong to a number: digits, blank,
// '-', '.', 'E', 'e'.
std::size_t numeric_prefix_length(std::string_view text);

// The first character of `text` in '1'...'9', or '\0' when there is none.
char first_significant_digit(std::string_view text);

}  // namespace kymo
