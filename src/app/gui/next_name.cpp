// The next-numbered recording name; see next_name.h.
#include "app/gui/next_name.h"

namespace kymo::gui {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Adds one to a run of decimal digits; an empty run counts as 0.
std::string increment_digits(std::string digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  // Every digit was 9 (or there were none): the number grows by one digit.
  // Leading zeros of the old number were all consumed, so this is 1 then zeros.
  return "1" + digits;
}

}  // namespace

std::string next_numbered_name(std::string_view displayName) {
  const std::size_t point = displayName.find('.');
  const std::string_view stem = displayName.substr(0, point);
  const std::string_view extension =
      point == std::string_view::npos ? std::string_view{} : displayName.substr(point);
  std::size_t digitsStart = stem.size();
  while (digitsStart > 0 && is_digit(stem[digitsStart - 1])) --digitsStart;
  std::string result(stem.substr(0, digitsStart));
  result += increment_digits(std::string(stem.substr(digitsStart)));
  result += extension;
  return result;
}

}  // namespace kymo::gui
