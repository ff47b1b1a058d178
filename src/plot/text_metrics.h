// Text measurement without a display: the advance widths of Arial (and of
// Liberation Sans, which has the same metrics), so that layouts made by the
// file canvases and the tests are the same on every machine. A canvas that
// draws with real fonts (the GUI's) measures those instead.
//
//   kymo::TextExtent e = kymo::arial_text_extent("1.5 ms", 19);
//   // e.cy == 19 (the cell height), e.cx == the sum of the advances
#pragma once

#include <string_view>

#include "plot/canvas.h"

namespace kymo {

// Font design units per em, and the cell (ascent + descent) of Arial in them.
inline constexpr int kArialUnitsPerEm = 2048;
inline constexpr int kArialAscent = 1854;
inline constexpr int kArialDescent = 434;
inline constexpr int kArialCell = kArialAscent + kArialDescent;

// Advance width in 1/2048 em of a Unicode code point (unknown ones get an
// average width; control characters none).
int arial_advance(char32_t codePoint);

// Sum of the advances of a text in 1/2048 em. Valid UTF-8 counts per code
// point; any other byte string is read as Windows-1252, one byte a character.
long arial_text_advance(std::string_view text);

// Extent of a text in a font whose cell height is `cellHeight` device units
// (the height a font is asked for): cx rounded to the nearest unit.
TextExtent arial_text_extent(std::string_view text, int cellHeight);

// Decodes one character of `text` at `pos` (UTF-8 when `utf8`, else
// Windows-1252) and advances pos; used by canvases that write text out.
char32_t next_code_point(std::string_view text, std::size_t& pos, bool utf8);
bool is_valid_utf8(std::string_view text);

}  // namespace kymo
