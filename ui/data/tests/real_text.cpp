// The real-text helpers of real_text.h.
#include "real_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "ozmo.h"

namespace datatest {
namespace {

// The UTF-8 text without the characters beyond U+FFFF.
std::string WithoutSupplementaryCharacters(const std::string& utf8) {
  std::string kept;
  for (size_t k = 0; k < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[k]);
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // In UTF-8 only the characters beyond U+FFFF take four bytes, so leaving out those sequences
    // is enough.
    if (n < 4) kept += utf8.substr(k, n);
    k += n;
  }
  return kept;
}

}  // namespace

// On failure the result is false and *out stays as it was, since it is assigned only after the
// whole input has been converted.
bool Iconv(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buffer(in.size() * 4 + 16);
  // iconv takes a non-const pointer but only moves it along; the input's bytes are not written.
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // Fails on a sequence that is invalid, incomplete or missing from the target encoding. A
  // positive result only counts irreversible conversions and is accepted.
  if (done == static_cast<size_t>(-1) || srcLeft) return false;
  out->assign(buffer.data(), buffer.size() - dstLeft);
  return true;
}

std::vector<uint16_t> Utf16Of(const std::string& euc) {
  std::string utf16;
  // Naming the byte order keeps a byte order mark out of the result. The memcpy below then needs a
  // little-endian host.
  EXPECT_TRUE(Iconv("UTF-16LE", "EUC-JP", euc, &utf16));
  std::vector<uint16_t> units(utf16.size() / 2);
  std::memcpy(units.data(), utf16.data(), units.size() * 2);
  return units;
}

std::vector<std::string> QuotedValues(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(key + ": \"");
    if (at == std::string::npos) continue;
    // Skips the key and the three characters after it. For a four-letter key at column 2 the value
    // starts at 2 + 4 + 3 = 9 and runs to the line's last quote.
    const size_t start = at + key.size() + 3;
    const std::string utf8 = WithoutSupplementaryCharacters(line.substr(start, line.rfind('"') - start));
    std::string euc;
    EXPECT_TRUE(Iconv("EUC-JP", "UTF-8", utf8, &euc)) << utf8;
    // Each value is kept once, in order of first appearance.
    bool seen = false;
    for (const std::string& v : values) seen = seen || v == euc;
    if (!seen) values.push_back(euc);
  }
  return values;
}

std::string TextOf(peloxx::IDataSlot& slot, int item, int field, peloxx::TextEncoding* encoding) {
  unsigned int bytes = 0;
  const char* p = static_cast<const char*>(slot.GetString(item, field, &bytes, encoding));
  return std::string(p, bytes);
}

// The text must fit the field's capacity and consist of whole characters; otherwise the kept bytes
// differ or the reference conversion fails.
void ExpectRoundTrip(peloxx::IDataSlot& slot, int item, int field, const std::string& text) {
  slot.SetString(item, field, text.data(), static_cast<unsigned int>(text.size()), kEucJp);
  peloxx::TextEncoding e = peloxx::TextEncodingByte;
  const std::string kept = TextOf(slot, item, field, &e);
  EXPECT_EQ(kept, text);
  EXPECT_EQ(e, kEucJp);
  // One unit per byte is enough room, as a character takes at least one byte; the vector is then
  // cut to the count returned.
  std::vector<uint16_t> units(kept.size());
  const int n = Convert2Unicode(kept.data(), e, units.data(), static_cast<unsigned int>(kept.size()));
  units.resize(static_cast<size_t>(n));
  EXPECT_EQ(units, Utf16Of(kept));
}

void ExpectCutInsideACharacter(peloxx::IDataSlot& slot, int item, int field, const std::string& text) {
  // For a max length of 500 this is 501 bytes.
  const size_t capacity = static_cast<size_t>(slot.GetMaxLength(item, field)) + 1;
  ASSERT_GT(text.size(), capacity);
  slot.SetString(item, field, text.data(), static_cast<unsigned int>(text.size()), kEucJp);
  peloxx::TextEncoding e = peloxx::TextEncodingByte;
  const std::string kept = TextOf(slot, item, field, &e);
  ASSERT_EQ(kept, text.substr(0, capacity));
  // Where the whole characters end: the cut falls inside a two-byte character.
  size_t whole = 0;
  while (whole < kept.size()) {
    const size_t n = static_cast<unsigned char>(kept[whole]) >= 0xA1 ? 2 : 1;
    if (whole + n > kept.size()) break;
    whole += n;
  }
  // Guards the test's own input: if the cut fell between two characters, the rest would prove
  // nothing.
  ASSERT_LT(whole, kept.size());
  // The kept bytes in a buffer of exactly their size, so a read past them is caught.
  std::unique_ptr<char[]> exact(new char[kept.size()]);
  std::memcpy(exact.get(), kept.data(), kept.size());
  std::vector<uint16_t> units(kept.size());
  const int n = Convert2Unicode(exact.get(), e, units.data(), static_cast<unsigned int>(kept.size()));
  const std::vector<uint16_t> want = Utf16Of(kept.substr(0, whole));
  ASSERT_GE(n, static_cast<int>(want.size()));
  // The converter may give one more unit for the lone first byte at the end. Its value is left
  // open: only the units of the whole characters are compared.
  EXPECT_LE(n, static_cast<int>(want.size()) + 1);
  units.resize(want.size());
  EXPECT_EQ(units, want);
}

}  // namespace datatest
