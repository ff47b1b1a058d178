// Cutting plot texts to their capacity without splitting a character.
#include "plot/text_fit.h"

namespace kymo {

std::string fit_text(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t cut = maxBytes;
  // text[cut] is the first byte left out; while it is a UTF-8 continuation
  // byte (10xxxxxx) the cut falls inside a character, so the character goes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

std::string_view first_line(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace kymo
