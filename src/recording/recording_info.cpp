// Channel labels, header text and where each sweep lies; see recording_info.h.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "recording/recording_info.h"

namespace kymo {
namespace {

std::string first_word(const std::string& raw) {
  std::string s(raw.begin(), std::find(raw.begin(), raw.end(), '\0'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto b = std::find_if_not(s.begin(), s.end(), blank);
  // Trimmed first: a unit written " V" would otherwise cut to nothing.
  return std::string(b, std::find_if(b, s.end(), blank));
}

// The name trimmed of blanks at both ends but not cut, and the unit cut.
std::string channel_full_label(const std::string& rawName, const std::string& rawUnit) {
  std::string name(rawName.begin(), std::find(rawName.begin(), rawName.end(), '\0'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto b = std::find_if_not(name.begin(), name.end(), blank);
  const auto e = std::find_if_not(name.rbegin(), std::make_reverse_iterator(b), blank).base();
  return std::string(b, e) + " (" + first_word(rawUnit) + ")";
}

}  // namespace

std::string channel_label(const std::string& rawName, const std::string& rawUnit) {
  return first_word(rawName) + " (" + first_word(rawUnit) + ")";
}

std::vector<std::string> channel_labels(std::span<const std::string> rawNames,
                                        std::span<const std::string> rawUnits) {
  const std::size_t n = std::min(rawNames.size(), rawUnits.size());
  std::vector<std::string> cut(n);
  for (std::size_t i = 0; i < n; ++i) cut[i] = channel_label(rawNames[i], rawUnits[i]);
  // "IN 0" ... "IN 3" would all read "IN (pA)": bands and table columns
  // that must be told apart keep the names as recorded.
  std::vector<std::string> out = cut;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (i != j && cut[i] == cut[j]) out[i] = channel_full_label(rawNames[i], rawUnits[i]);
  return out;
}

// Length of the well-formed UTF-8 sequence at s[i] (a byte above 0x7F), or 0
// when none starts there: no lead bytes 0xC0, 0xC1 or 0xF5 to 0xFF, no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  const auto c1 = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
    return 0;
  return n;
}

std::string header_text_utf8(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += char(c);
      ++i;
    } else if (const std::size_t n = utf8_length(s, i)) {
      out.append(s, i, n);
      i += n;
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
      ++i;
    }
  }
  return out;
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

SweepExtent sweep_extent(const RecordingInfo& info, std::int32_t sweep) {
  if (!info.sweepExtents.empty() && sweep >= 1 && std::size_t(sweep) <= info.sweepExtents.size())
    return info.sweepExtents[std::size_t(sweep - 1)];
  const std::uint64_t k = sweep >= 1 ? std::uint64_t(sweep - 1) : 0;
  return {k * info.samplesPerSweep,
          sweep == info.sweepCount ? info.lastSweepSamples : info.samplesPerChannel};
}

std::uint32_t sweep_missing_samples(const RecordingInfo& info, std::int32_t sweep) {
  const SweepExtent x = sweep_extent(info, sweep);
  const std::uint64_t channels = std::uint64_t(std::max(info.channelCount, 1));
  const std::uint64_t held = info.elementsInFile > x.first ? (info.elementsInFile - x.first) / channels : 0;
  return held >= x.samples ? 0 : std::uint32_t(x.samples - held);
}

}  // namespace kymo
