// Correctly rounded decimal digits of a double, as the number formatters need
// them: value = 0.<digits> x 10^exponent, rounded to a given number of
// significant digits from the exact binary value (ties to even), independent of
// the locale.
//
//   kymo::DecimalDigits d = kymo::ecvt(-9.9995, 4);
//   // d.digits == "1000" (the carry went into the exponent), d.exponent == 2,
//   // d.negative == true
#pragma once

#include <string>

namespace kymo {

// More digits than a double's exact decimal expansion can have; requests beyond
// this are padded with zeros.
inline constexpr int kMaxEcvtDigits = 800;

struct DecimalDigits {
  std::string digits;  // exactly the requested count of '0'...'9'
  int exponent = 0;    // value = 0.<digits> x 10^exponent
  bool negative = false;
  // NaN and infinities have no digits: `digits` is empty, `exponent` 0.
  bool finite = true;
};

// `count` is clamped to 1...kMaxEcvtDigits. Zero gives all '0' digits and
// exponent 1, so that it formats like a value between 1 and 10.
DecimalDigits ecvt(double value, int count);

}  // namespace kymo
