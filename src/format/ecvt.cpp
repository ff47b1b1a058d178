// Decimal digits of a double for the number formatters. std::to_chars in
// scientific form gives the exact binary value rounded to nearest and ignores
// the locale; an exact tie (0.125 to two digits) is rounded away from zero
// here, as on paper, instead of to even.
//
//   kymo::ecvt(0.26, 1)   // digits "3", exponent 0   (0.3 x 10^0)
#include "format/ecvt.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kymo {
namespace {

struct Scientific {
  std::string digits;  // `count` digits
  int exponent = 0;    // value = 0.<digits> x 10^exponent
};

// `magnitude` (finite, > 0) rounded to nearest (ties to even) at `count` digits.
Scientific scientific(double magnitude, int count) {
  // "d.ddd...e-XXX": one digit, the point, count - 1 digits, the exponent.
  std::array<char, kMaxEcvtDigits + 16> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                 std::chars_format::scientific, count - 1);
  const char* begin = buf.data();
  const char* end = res.ptr;
  const char* e = std::find(begin, end, 'e');
  Scientific out;
  out.digits.reserve(static_cast<std::size_t>(count));
  for (const char* p = begin; p != e; ++p)
    if (*p >= '0' && *p <= '9') out.digits.push_back(*p);
  int exp10 = 0;
  if (e != end) {
    const char* q = e + 1;
    if (q != end && *q == '+') ++q;
    std::from_chars(q, end, exp10);
  }
  out.exponent = exp10 + 1;
  return out;
}

// Adds one unit in the last digit; 99.9 becomes 100 with the exponent raised.
void round_up(Scientific& s) {
  for (auto it = s.digits.rbegin(); it != s.digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  s.digits.front() = '1';
  ++s.exponent;
}

}  // namespace

DecimalDigits ecvt(double value, int count) {
  count = std::clamp(count, 1, kMaxEcvtDigits);
  DecimalDigits out;
  if (!std::isfinite(value)) {
    out.finite = false;
    out.negative = std::signbit(value) && !std::isnan(value);
    return out;
  }
  if (value == 0.0) {
    // Exponent 1 rather than 0: zero then reads "0.00" like its neighbours 1.00,
    // and the engineering form shows it without a milli prefix.
    out.digits.assign(static_cast<std::size_t>(count), '0');
    out.exponent = 1;
    return out;
  }
  out.negative = value < 0;
  const double magnitude = std::fabs(value);
  Scientific sci = scientific(magnitude, count);
  // to_chars rounds ties to even. A tie is only possible when the digit after
  // the last kept one is a 5, so the exact expansion is looked at only then.
  const Scientific one_more = scientific(magnitude, count + 1);
  if (one_more.digits.back() == '5' && count + 1 <= kMaxEcvtDigits) {
    const Scientific exact = scientific(magnitude, kMaxEcvtDigits);
    const bool tie = exact.exponent == one_more.exponent &&
                     exact.digits.compare(0, static_cast<std::size_t>(count) + 1,
                                          one_more.digits) == 0 &&
                     exact.digits.find_first_not_of('0', static_cast<std::size_t>(count) + 1) ==
                         std::string::npos;
    if (tie) {
      sci.digits = exact.digits.substr(0, static_cast<std::size_t>(count));
      sci.exponent = exact.exponent;
      round_up(sci);
    }
  }
  out.digits = std::move(sci.digits);
  out.exponent = sci.exponent;
  return out;
}

}  // namespace kymo
