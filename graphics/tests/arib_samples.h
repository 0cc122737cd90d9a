// Real broadcast text from the shared fixtures, for the text conversion's tests and benchmarks: the
// caption statements of the caption streams and the strings of the programme-guide and service
// tables, in the broadcast 8-unit code, and a small walker of that code that tells which character
// set each character comes from (enough to find the two-byte cells and to write EUC-JP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aribsamples {

using Bytes = std::vector<uint8_t>;

// The text data units of every caption statement (and management data) of a caption stream file:
// PES payloads laid end to end, each {0x80, 0xFF, 0xF0} and one data group.
std::vector<Bytes> CaptionTexts(const Bytes& stream);

// Event names and texts, extended event items, service and provider names and network names of the
// sections in `data`: a transport stream (188-byte packets; every PID) or sections laid end to end.
std::vector<Bytes> TableTexts(const Bytes& data);

// Every such text of the fixture files under `fixtures` (the shared fixtures folder).
std::vector<Bytes> FixtureTexts(const std::string& fixtures);
// Only the programme-guide and service tables' texts.
std::vector<Bytes> FixtureTableTexts(const std::string& fixtures);

// Character sets (their final bytes) that a walked character comes from.
enum : uint8_t {
  kKanji = 0x42,
  kJisPlane1 = 0x39,
  kJisPlane2 = 0x3A,
  kSymbols = 0x3B,
  kAlnum = 0x4A,
  kHiragana = 0x30,
  kKatakana = 0x31,
  kPropAlnum = 0x36,
  kPropHiragana = 0x37,
  kPropKatakana = 0x38,
  kJisKatakana = 0x49,
  kDrcs = 0xFF,  // any DRCS set
};

struct Character {
  uint8_t set;  // kKanji ..., kDrcs; 0x20 for a space
  uint8_t b1;   // the character's bytes, without the GR bit
  uint8_t b2;   // second byte of a two-byte set, else 0
  bool TwoByte() const { return b2 != 0; }
};

// The characters of an 8-unit text in order (controls left out; SP and its GR form as spaces),
// with G0 kanji, G1 alphanumerics, G2 hiragana, G3 katakana, GL = G0 and GR = G2 at the start.
std::vector<Character> Walk(const Bytes& text);

// The text as EUC-JP: two-byte cells as 0xA0 + row, 0xA0 + cell; hiragana and katakana as their
// JIS X 0208 rows; alphanumerics as ASCII; DRCS and mosaic characters left out.
std::string ToEucJp(const Bytes& text);

}  // namespace aribsamples
