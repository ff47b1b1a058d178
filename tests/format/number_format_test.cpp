// Number formatting: fixed-width significant digits, the compact form, the
// engineering form with SI prefixes, and the digit generator under them.
#include "format/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "format/ecvt.h"

namespace kymo {
namespace {

// Used both as an input and as the factor that prefixed_unit must turn away. NaN compares unequal
// to itself, so results holding it are checked through std::isnan or the finite flag rather than
// EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The micro sign in UTF-8. Prefixed text is expected in these two bytes whichever spelling of the
// sign the input unit used.
const std::string kMu = "\xC2\xB5";

struct DigitsCase {
  double value;
  int count;
  const char* digits;
  int exponent;
  bool negative;
};

// Rounding looks at the number the double really holds, not at the decimal text in the source.
// When rounding up runs through all the digits, as for 9.99951 at four, the digits become "1000"
// and the exponent goes from 1 to 2, so the count of digits stays as requested.
TEST(Ecvt, RoundsTheExactBinaryValue) {
  const DigitsCase cases[] = {
      {0.26, 1, "3", 0, false},
      {123.456, 5, "12346", 3, false},
      {1.0, 3, "100", 1, false},
      {-9.9996, 3, "100", 2, true},                 // carry into the exponent
      {9.9995, 4, "9999", 1, false},                // binary value is 9.99949999...
      {9.99951, 4, "1000", 2, false},
      {1.005, 3, "100", 1, false},                  // 1.00499999... stays down
      {0.125, 2, "13", 0, false},                   // exact tie: away from zero
      {0.375, 2, "38", 0, false},
      {-2.5, 1, "3", 1, true},
      {0.1, 25, "1000000000000000055511151", 0, false},
      {5e-324, 3, "494", -323, false},              // smallest denormal
      {2.2250738585072014e-308, 4, "2225", -307, false},
      {1.7976931348623157e308, 3, "180", 309, false},
      {0.0, 3, "000", 1, false},
      {-0.0, 2, "00", 1, false},
  };
  for (const auto& c : cases) {
    const DecimalDigits d = ecvt(c.value, c.count);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(d.digits, c.digits);
    EXPECT_EQ(d.exponent, c.exponent);
    EXPECT_EQ(d.negative, c.negative);
    EXPECT_TRUE(d.finite);
  }
}

// Counts of zero or less give one digit, and very large ones are cut to kMaxEcvtDigits. Callers
// must look at finite before using the digits: NaN leaves them empty, while minus infinity still
// reports its sign.
TEST(Ecvt, ClampsTheDigitCountAndReportsNonFinite) {
  EXPECT_EQ(ecvt(1.0, 0).digits, "1");
  EXPECT_EQ(ecvt(1.0, -5).digits, "1");
  EXPECT_EQ(ecvt(1.0 / 3, 100000).digits.size(), static_cast<std::size_t>(kMaxEcvtDigits));
  EXPECT_FALSE(ecvt(kNaN, 3).finite);
  EXPECT_TRUE(ecvt(kNaN, 3).digits.empty());
  EXPECT_FALSE(ecvt(-kInf, 3).finite);
  EXPECT_TRUE(ecvt(-kInf, 3).negative);
}

// Here width is the exact length of the result, padding included, and digits is the most
// significant digits wanted.
struct SignificantCase {
  double value;
  int digits;
  int width;
  const char* text;
};

// Plain notation is used while it fits: 123456789 at three digits fills nine columns as
// "123000000", but a minus sign would make ten, so the negative becomes "-1.23e8". If the text is
// still too wide, digits go: -12.345 in four columns falls from "-12.3" to " -12". When nothing
// fits, or no digits are asked for, the field is filled with asterisks.
TEST(FormatSignificant, PlacesThePointOrSwitchesToExponent) {
  const SignificantCase cases[] = {
      {12.345, 3, 9, "     12.3"},
      {1234.5, 3, 9, "     1230"},
      {0.26, 1, 7, "    0.3"},
      {0.0000001, 3, 9, "  1.00e-7"},
      {-12.345, 3, 9, "    -12.3"},
      {0.0, 3, 9, "     0.00"},
      {9.9995, 3, 9, "     10.0"},
      {123456789, 3, 9, "123000000"},
      {1234567890, 3, 9, "   1.23e9"},
      {-123456789, 3, 9, "  -1.23e8"},
      {0.001234, 3, 9, "  0.00123"},
      {0.0001234, 3, 9, " 0.000123"},
      {0.00001234, 3, 9, "0.0000123"},
      {0.000001234, 3, 9, "  1.23e-6"},
      {-0.00001234, 3, 9, " -1.23e-5"},
      {1e300, 3, 9, " 1.00e300"},
      {5e-324, 3, 9, "4.94e-324"},
      {1.7976931348623157e308, 3, 9, " 1.80e308"},
      {2.5, 1, 7, "      3"},
      {1.5, 1, 7, "      2"},
      // Too wide: digits are dropped until the text fits.
      {123.45, 5, 5, "123.5"},
      {12.345, 3, 4, "12.3"},
      // The sign needs a column; it is never dropped to make room.
      {-12.345, 3, 4, " -12"},
      {-12.345, 3, 3, "-12"},
      {-12.345, 3, 2, "**"},
      {1.0, 0, 6, "******"},
      {1.0, -3, 4, "****"},
      {1.0, 3, 0, ""},
      {kNaN, 3, 9, "      nan"},
      {kInf, 3, 9, "      inf"},
      {-kInf, 3, 9, "     -inf"},
      {kNaN, 3, 2, "**"},
  };
  for (const auto& c : cases) {
    // Digits and width are in the trace because one value occurs with several of them; -12.345
    // alone is formatted in four widths.
    SCOPED_TRACE(std::to_string(c.value) + " D=" + std::to_string(c.digits) +
                 " W=" + std::to_string(c.width));
    EXPECT_EQ(format_significant(c.value, c.digits, c.width), c.text);
  }
}

// Tries 4400 combinations, including digit counts of -1 and 0, and expects exactly the asked width
// from each. ASSERT ends the test at the first mismatch instead of printing thousands.
TEST(FormatSignificant, NeverExceedsTheWidthOrTheCap) {
  const double values[] = {0.0, -1.0, 1e-300, -1e300, 123.456, -0.000999, 99.5, 5e-324};
  for (double v : values)
    for (int width = 0; width <= 24; ++width)
      for (int digits = -1; digits <= 20; ++digits) {
        const std::string s = format_significant(v, digits, width);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(width)) << v << " " << digits << " " << width;
      }
  // A huge width is cut to kMaxFormatWidth, which bounds the size of the string; a negative one
  // counts as zero and gives empty text.
  EXPECT_EQ(format_significant(1.0 / 3, 1000, 100000).size(),
            static_cast<std::size_t>(kMaxFormatWidth));
  EXPECT_EQ(format_significant(1.0, 3, -7), "");
}

struct CompactCase {
  double value;
  int digits;
  const char* text;
};

// Zeros at the end of the fraction go, and the point with them, so 3.00 becomes "3" and 1.00e-7
// becomes "1e-7". Tiny magnitudes are shown as plain zero: 1e-36 gives "0", but 1e-35 is still
// printed. Negative zero loses its sign.
TEST(CompactNumber, DropsSuperfluousZeros) {
  const CompactCase cases[] = {
      {0.0, 3, "0"},
      {-0.0, 3, "0"},
      {1e-36, 3, "0"},
      {-1e-36, 3, "0"},
      {1e-35, 3, "1e-35"},
      {-2.5, 4, "-2.5"},
      {2.5, 3, "2.5"},
      {3.0, 3, "3"},
      {1e-7, 3, "1e-7"},
      {1.5e-7, 3, "1.5e-7"},
      {-0.000001, 3, "-1e-6"},
      {1e10, 3, "1e10"},
      {1234.5, 3, "1230"},
      {100.0, 3, "100"},  // no point: the zeros are significant
      {0.1, 3, "0.1"},
      {0.1 + 0.2, 3, "0.3"},
      {1.0 / 3, 6, "0.333333"},
      {123456.0, 6, "123456"},
      {9.9995, 4, "9.999"},
      {9.99951, 4, "10"},
      {0.125, 2, "0.13"},
      {2.5, 1, "3"},
      {-2.5, 1, "-3"},
      {1e-30, 3, "1e-30"},
      {kNaN, 3, "nan"},
      {kInf, 3, "inf"},
      {-kInf, 3, "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(compact_number(c.value, c.digits), c.text);
  }
}

// Only the padding is removed. Unlike compact_number, zeros that fill up the requested digits
// stay, so 0.0 at three digits is "0.00" and not "0".
TEST(FormatNumber, TrimsTheFixedWidthText) {
  EXPECT_EQ(format_number(12.345, 3), "12.3");
  EXPECT_EQ(format_number(0.0, 3), "0.00");
  EXPECT_EQ(format_number(1e-7, 3), "1.00e-7");
  EXPECT_EQ(format_number(-2.5, 4), "-2.500");
}

// C library number formatting follows the process locale, so a decimal comma could slip into the
// output. Several spellings are tried because systems name and install locales differently; a
// failed setlocale changes nothing, so the skip leaves no locale behind.
TEST(NumberFormat, IgnoresACommaDecimalLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
  const char* set = nullptr;
  for (const char* n : names)
    if ((set = std::setlocale(LC_ALL, n)) != nullptr) break;
  if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(compact_number(2.5, 3), "2.5");
  float r = 0;
  EXPECT_EQ(format_with_prefix("mV", 0.0123, 3, r), "12.3 " + kMu + "V");
  EXPECT_FLOAT_EQ(r, 0.0123f);
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECT, not ASSERT, so that a failure still reaches this line.
  std::setlocale(LC_ALL, "C");
}

// resultIn is what the caller's variable holds before the call. It matters for a unit without a
// prefix letter: "Hz" with 0 gives a bare number, with 1 it gives "50.0 kHz".
struct PrefixCase {
  const char* unit;
  double value;
  int digits;
  float resultIn;
  std::string text;
  float resultOut;
};

TEST(FormatWithPrefix, ScalesIntoTheEngineeringRange) {
  // The Latin-1 literal is split before the A because a hex escape takes in every hex digit that
  // follows it.
  const PrefixCase cases[] = {
      {"mV", 0.0123, 3, 0, "12.3 " + kMu + "V", 0.0123f},
      {"mV", 12.3, 3, 0, "12.3 mV", 12.3f},
      {"mV", 1500, 3, 0, "1.50 V", 1500},
      {"mV", -0.0123, 3, 0, "-12.3 " + kMu + "V", -0.0123f},
      {"mV", 0, 3, 0, "0.00 V", 0},
      {"pA", 0.001, 1, 0, "1 fA", 0.001f},
      {"ms", 1000, 1, 0, "1 s", 1000},
      {"V", 0.002, 3, 0, "2.00 mV", 0.002f},
      {"V", 1e20, 3, 0, "1.00e20 V", 1e20f},
      {"V", 1.5e-20, 3, 0, "1.50e-20 V", 1.5e-20f},
      {kMu.c_str(), 1, 3, 0, "1.00 " + kMu, 1},  // a lone micro sign is a unit letter
      {"\xB5" "A", 0.5, 3, 0, "500 nA", 0.5f},   // Latin-1 micro sign from old files
      {"\xCE\xBC" "V", 2000, 3, 0, "2.00 mV", 2000},  // Greek mu typed by a user
      {"Hz", 50, 3, 0, "50.0", 50},              // no prefix letter, result 0: bare number
      {"Hz", 50000, 3, 1, "50.0 kHz", 50000},    // no prefix letter, result set: prefix in front
      {" ", 3.14159, 3, 0, "3.14", 3.14f},
      {"%", 0.1234, 3, 0, "12.3 %", 0.123f},
      {"%E", 0.5, 2, 0, "50%E", 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.value));
    // A copy, since the call writes its result through the reference and the table is const.
    float r = c.resultIn;
    EXPECT_EQ(format_with_prefix(c.unit, c.value, c.digits, r), c.text);
    EXPECT_FLOAT_EQ(r, c.resultOut);
  }
}

// With no finite magnitude there is no prefix to choose, so the unit is given without one: "mV"
// becomes "V".
TEST(FormatWithPrefix, NonFiniteValuesKeepTheUnit) {
  float r = 0;
  EXPECT_EQ(format_with_prefix("mV", kNaN, 3, r), "nan V");
  EXPECT_TRUE(std::isnan(r));
  EXPECT_EQ(format_with_prefix("mV", -kInf, 3, r), "-inf V");
  EXPECT_EQ(format_with_prefix("kV", 1e308, 3, r), "inf V");  // 1e311 V overflows
}

// The factor says how many of the given unit make one of the new: 1000 ms is 1 s, 0.001 pA is 1
// fA. The result is empty for "Hz", which has no prefix letter, for a factor that is not finite,
// and for 1e305 MV, which overflows a double once taken to volts.
TEST(PrefixedUnit, NamesTheScaledUnit) {
  const struct {
    const char* unit;
    double factor;
    std::string expected;
  } cases[] = {
      {"ms", 1000, "s"},      {"pA", 0.001, "fA"},         {"Hz", 1000, ""},
      {"mV", 0.001, kMu + "V"}, {"V", 1000, "kV"},         {"s", 1e-3, "ms"},
      {"ms", 1, "ms"},        {"nA", 1e3, kMu + "A"},      {"", 1, ""},
      {"mV", kNaN, ""},       {"mV", -kInf, ""},           {"MV", 1e305, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " x " + std::to_string(c.factor));
    EXPECT_EQ(prefixed_unit(c.unit, c.factor), c.expected);
  }
}

// The length includes the blank after the number, so "12.3 " counts five and the unit starts right
// there. The digit search passes over signs, letters, points and zeros, and returns a NUL
// character when no digit from 1 to 9 is found.
TEST(TextScanning, NumericPrefixAndFirstSignificantDigit) {
  EXPECT_EQ(numeric_prefix_length("12.3 " + kMu + "V"), 5u);
  EXPECT_EQ(numeric_prefix_length("-1.5e-7 V"), 8u);
  EXPECT_EQ(numeric_prefix_length("1E5x"), 3u);
  EXPECT_EQ(numeric_prefix_length("abc"), 0u);
  EXPECT_EQ(numeric_prefix_length(""), 0u);
  EXPECT_EQ(first_significant_digit("0.0012"), '1');
  EXPECT_EQ(first_significant_digit("  -0.000"), '\0');
  EXPECT_EQ(first_significant_digit("abc9"), '9');
  EXPECT_EQ(first_significant_digit(""), '\0');
}

}  // namespace
}  // namespace kymo
