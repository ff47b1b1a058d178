// Arial advance widths and the text decoding shared by the file canvases.
#include "plot/text_metrics.h"

#include <array>
#include <climits>
#include <cmath>

namespace kymo {
namespace {

// Advances of the printable ASCII characters 32 (space) to 126 ('~').
constexpr std::array<short, 95> kAsciiAdvance = {
    569,  569,  727,  1139, 1139, 1821, 1366, 391,  682,  682,  // space - )
    797,  1196, 569,  682,  569,  569,                          // * - /
    1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, 1139, // 0 - 9
    569,  569,  1196, 1196, 1196, 1139, 2079,                   // : - @
    1366, 1366, 1479, 1479, 1366, 1251, 1593, 1479, 569,  1024, // A - J
    1366, 1139, 1706, 1479, 1593, 1366, 1593, 1479, 1366, 1251, // K - T
    1479, 1366, 1933, 1366, 1366, 1251,                         // U - Z
    569,  569,  569,  961,  1139, 682,                          // [ - `
    1139, 1139, 1024, 1139, 1139, 569,  1139, 1139, 455,  455,  // a - j
    1024, 455,  1706, 1139, 1139, 1139, 1139, 682,  1024, 569,  // k - t
    1139, 1024, 1479, 1024, 1024, 1024,                         // u - z
    684,  532,  684,  1196,                                     // { - ~
};

// Glyphs outside ASCII that axis titles and units use.
struct WideAdvance {
  char32_t codePoint;
  short advance;
};
constexpr std::array<WideAdvance, 8> kWideAdvance = {{
    {0x00B0, 819},   // degree sign
    {0x00B1, 1124},  // plus-minus
    {0x00B5, 1180},  // micro sign
    {0x00D7, 1196},  // multiplication sign
    {0x03BC, 1180},  // Greek mu
    {0x2013, 1139},  // en dash
    {0x2014, 2048},  // em dash
    {0x2126, 1573},  // ohm sign
}};

// Most other characters are accented letters, whose widths cluster here.
constexpr int kFallbackAdvance = 1139;

// Windows-1252 code points of bytes 0x80-0x9F (0 where the byte is unused).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Length of the UTF-8 sequence at text[pos] and its code point, or 0 when the
// bytes there are not a well-formed sequence.
int utf8_sequence(std::string_view text, std::size_t pos, char32_t& out) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char b0 = byte(pos);
  int length = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (pos + static_cast<std::size_t>(length) > text.size()) return 0;
  for (int i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + static_cast<std::size_t>(i));
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  out = cp;
  return length;
}

}  // namespace

int arial_advance(char32_t codePoint) {
  if (codePoint >= 32 && codePoint <= 126) return kAsciiAdvance[codePoint - 32];
  if (codePoint < 32 || codePoint == 127 || (codePoint >= 0x80 && codePoint < 0xA0))
    return 0;
  if (codePoint == 0xA0) return 569;  // no-break space
  for (const WideAdvance& w : kWideAdvance)
    if (w.codePoint == codePoint) return w.advance;
  return kFallbackAdvance;
}

bool is_valid_utf8(std::string_view text) {
  char32_t cp = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const int n = utf8_sequence(text, pos, cp);
    if (n == 0) return false;
    pos += static_cast<std::size_t>(n);
  }
  return true;
}

char32_t next_code_point(std::string_view text, std::size_t& pos, bool utf8) {
  if (utf8) {
    char32_t cp = 0;
    const int n = utf8_sequence(text, pos, cp);
    if (n > 0) {
      pos += static_cast<std::size_t>(n);
      return cp;
    }
    // Callers check the text first; a stray byte still moves on.
    ++pos;
    return 0xFFFD;
  }
  const unsigned char b = static_cast<unsigned char>(text[pos++]);
  if (b >= 0x80 && b < 0xA0) {
    const char16_t mapped = kCp1252High[b - 0x80];
    return mapped != 0 ? mapped : 0xFFFD;
  }
  return b;
}

long arial_text_advance(std::string_view text) {
  const bool utf8 = is_valid_utf8(text);
  long sum = 0;
  for (std::size_t pos = 0; pos < text.size();)
    sum += arial_advance(next_code_point(text, pos, utf8));
  return sum;
}

TextExtent arial_text_extent(std::string_view text, int cellHeight) {
  if (cellHeight < 0) cellHeight = cellHeight == INT_MIN ? INT_MAX : -cellHeight;
  double cx = static_cast<double>(arial_text_advance(text)) * cellHeight / kArialCell;
  // A huge text in a huge font still measures as an int.
  if (cx > 1.0e9) cx = 1.0e9;
  return {static_cast<int>(std::lround(cx)), cellHeight};
}

}  // namespace kymo
