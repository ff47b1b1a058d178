// Shortening texts to the room a plot buffer gives them: axis titles, units,
// tick labels, style letters and legend texts all have a fixed capacity, and a
// longer text is cut there instead of spilling over.
//
//   std::string t = kymo::fit_text("Membrane current (pA)", 10);   // "Membrane c"
//   kymo::fit_text("I (\xC2\xB5" "A)", 4);                         // "I (" (no half µ)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kymo {

// The longest prefix of `text` with at most `maxBytes` bytes. A UTF-8
// character is never split: when the cut would fall inside one, the whole
// character goes (a stray lead byte would make the SVG or a label invalid).
std::string fit_text(std::string_view text, std::size_t maxBytes);

// The text up to its first line break ('\n' or '\r').
std::string_view first_line(std::string_view text);

}  // namespace kymo
