// Fuzzes the number formatters with arbitrary doubles, digit counts, widths
// and units.
//
//   ./fuzz_number_format -max_total_time=300
//
// Input: 8 bytes of a double, a digit count, a width, then a unit text. The
// digits must equal the exact decimal expansion rounded half away from zero,
// fixed-width texts must have exactly their width, and compact texts must
// read back close to the value.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format/ecvt.h"
#include "format/number_format.h"

#define check(ok)                                                                   \
  do {                                                                              \
    if (!(ok)) {                                                                    \
      std::fprintf(stderr, "invariant failed at line %d: %s\n", __LINE__, #ok);     \
      std::abort();                                                                 \
    }                                                                               \
  } while (false)

namespace {

// Digits of |v| (finite, non-zero) to `count` places, rounded on paper from the
// full expansion: a 5 or more in the next place rounds up.
kymo::DecimalDigits reference(double v, int count) {
  std::array<char, 1024> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v),
                                 std::chars_format::scientific, 799);
  std::string all;
  const char* p = buf.data();
  for (; p != res.ptr && *p != 'e'; ++p)
    if (*p != '.') all += *p;
  int exp10 = 0;
  ++p;
  if (*p == '+') ++p;
  std::from_chars(p, res.ptr, exp10);
  kymo::DecimalDigits d;
  d.negative = v < 0;
  d.exponent = exp10 + 1;
  d.digits = all.substr(0, static_cast<std::size_t>(count));
  if (all[static_cast<std::size_t>(count)] >= '5') {
    int i = count - 1;
    for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i)
      d.digits[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      d.digits[0] = '1';
      ++d.exponent;
    }
  }
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  double v = 0;
  std::memcpy(&v, data, sizeof v);
  const int digits = static_cast<int>(data[8] % 24) - 2;
  const int width = static_cast<int>(data[9] % 40) - 2;
  const std::string unit(reinterpret_cast<const char*>(data + 10), std::min<std::size_t>(size - 10, 12));

  const std::string fixed = kymo::format_significant(v, digits, width);
  check(fixed.size() == static_cast<std::size_t>(std::max(width, 0)));

  if (std::isfinite(v) && v != 0 && digits >= 1) {
    const kymo::DecimalDigits got = kymo::ecvt(v, digits);
    const kymo::DecimalDigits want = reference(v, digits);
    check(got.digits == want.digits && got.exponent == want.exponent &&
          got.negative == want.negative);
  }

  const std::string compact = kymo::compact_number(v, digits);
  if (std::isfinite(v) && std::fabs(v) >= 1e-35 && digits >= 4 && digits <= 17) {
    double back = 0;
    const auto r = std::from_chars(compact.data(), compact.data() + compact.size(), back);
    check(r.ptr == compact.data() + compact.size());
    // Rounding the largest doubles up leaves the double range ("1.7977e308").
    check(r.ec == std::errc() || (r.ec == std::errc::result_out_of_range &&
                                  std::fabs(v) > 1.79e308));
    // At worst two digits are dropped to make room for a sign and a long exponent.
    if (r.ec == std::errc())
      check(std::fabs(back - v) <= std::fabs(v) * std::pow(10.0, 3 - digits));
  }

  float result = static_cast<float>(data[9] & 1);
  const std::string pref = kymo::format_with_prefix(unit, v, digits, result);
  check(pref.size() < 400);
  // At most a two-byte prefix in front, and a Latin-1 micro sign grown to UTF-8.
  check(kymo::prefixed_unit(unit, v).size() <= unit.size() + 3);
  return 0;
}
