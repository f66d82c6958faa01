#pragma once
// Texts between the pick lists (UTF-16) and the pages' ASCII view states.

#include <string>
#include <string_view>

namespace tavrin {

// Plain ASCII; anything else becomes '?'.
inline std::string Ascii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text)
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// ASCII text widened as it stands.
inline std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

} // namespace tavrin
