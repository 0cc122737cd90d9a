// UTF-8 text to the ARIB 8-unit coding, the inverse of the graphics engine's JIS X 0208 table (with
// the broadcast rows): what the stream generator writes into names, descriptions and captions.
//
// The text starts from the default state every receiver assumes (G0 kanji, G1 alphanumerics, G2
// hiragana, G3 katakana; GL = G0, GR = G2) and uses:
//   - hiragana and katakana of JIS rows 4 and 5: one byte in GR (katakana after LS3R, hiragana
//     again after LS2R);
//   - every other character of the table (kanji, symbols, full-width forms, the additional kanji and
//     symbols of rows 85-94): the kanji set in GL, two bytes (after LS0 when GL held alphanumerics);
//   - ASCII letters, digits and signs: the alphanumeric set in GL (after LS1), in middle size (MSZ),
//     as broadcasters send half-width text; '\' and '~', which that set lacks, and the half-width
//     katakana are sent as their full-width forms in middle size; NSZ returns to normal size;
//   - a space as SP, a newline as APR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsgen {

// Appends the coded text to *out; false with "character U+XXXX has no ARIB code" (or a UTF-8
// fault) in *error, *out then unchanged.
bool EncodeAribText(const std::string& utf8, std::vector<uint8_t>* out, std::string* error);

// The Unicode characters of UTF-8 text; false for malformed text.
bool DecodeUtf8(const std::string& utf8, std::u32string* out);
std::string EncodeUtf8(const std::u32string& text);

}  // namespace tsgen
