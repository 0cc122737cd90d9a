// EUC-JP text cut on character boundaries: the mail titles and the bulletin-board texts never end
// in the middle of a two- or three-byte character.
#pragma once

#include <cstddef>

namespace euctext {

// The length in bytes of the EUC-JP character starting with `lead`: 3 for JIS X 0212 after SS3,
// 2 for JIS X 0208 and for half-width katakana after SS2, 1 for ASCII and stray bytes.
inline size_t CharLength(unsigned char lead) {
  if (lead == 0x8F) return 3;
  if (lead == 0x8E || (lead >= 0xA1 && lead <= 0xFE)) return 2;
  return 1;
}

// The length of the longest run of whole characters at the start of text[0, length) that fits in
// `room` bytes (a character cut short by `length` is left out too).
inline size_t WholeCharacters(const char* text, size_t length, size_t room) {
  size_t at = 0;
  while (at < length) {
    const size_t n = CharLength(static_cast<unsigned char>(text[at]));
    if (at + n > room || at + n > length) break;
    at += n;
  }
  return at;
}

}  // namespace euctext
