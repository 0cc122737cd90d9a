// Real Japanese text for the data sets' tests: converted by iconv (not by us), read from the test
// fixtures, and the checks that a text field keeps it and that Convert2Unicode (encoding 25) reads
// a text cut inside a character no further than its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pelo/data.h"

namespace datatest {

constexpr auto kEucJp = static_cast<peloxx::TextEncoding>(25);

// `in` converted by iconv; false when iconv cannot convert all of it.
bool Iconv(const char* to, const char* from, const std::string& in, std::string* out);

// The EUC-JP text as iconv's UTF-16 units.
std::vector<uint16_t> Utf16Of(const std::string& euc);

// The quoted values after `key` in a table dump, each once, in EUC-JP, without the characters
// beyond U+FFFF (the enclosed ideographs of broadcasts, which EUC-JP lacks).
std::vector<std::string> QuotedValues(const std::string& path, const std::string& key);

// The bytes of a text field through the slot.
std::string TextOf(peloxx::IDataSlot& slot, int item, int field, peloxx::TextEncoding* encoding);

// Stores `text` (EUC-JP) in the field and expects it back whole, in its encoding, converting to
// iconv's characters.
void ExpectRoundTrip(peloxx::IDataSlot& slot, int item, int field, const std::string& text);

// Stores `text` (EUC-JP, longer than the field) and expects the field's capacity of it kept, the
// cut inside a two-byte character, and Convert2Unicode of the kept bytes, in a buffer of exactly
// their size, to give iconv's units for the whole characters and at most one for the cut one.
void ExpectCutInsideACharacter(peloxx::IDataSlot& slot, int item, int field, const std::string& text);

}  // namespace datatest
