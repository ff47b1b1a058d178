// Blanks off both ends of a text: the one trim of parameter files, ini
// files, typed values and results files, which differ only in what counts
// as a blank.
//
//   kymo::trim("  12.5\t", " \t") == "12.5"
#pragma once

#include <string_view>

namespace kymo {

inline constexpr std::string_view kSpace = " ";
inline constexpr std::string_view kSpaceAndTab = " \t";
inline constexpr std::string_view kWhiteSpace = " \t\r\v\f";

inline std::string_view trim(std::string_view text, std::string_view blanks = kSpace) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace kymo
