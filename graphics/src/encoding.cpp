// Conversion of the system's text encodings to 16-bit Unicode for glyph lookup, and the test for
// control codes that the caption and data-broadcast text walkers use.
//
// Every character is decoded from the bytes the caller gave: a character cut short by the end of
// the bytes is decoded as if its missing bytes were 0, which gives each encoding's own answer for a
// lead byte without its trail (its own code point, 0x8F, or 0 after an ISO/IEC 6937 prefix); bytes
// past the end are never read. Characters beyond U+FFFF (broadcast additions of the supplementary
// planes) leave Convert2Unicode as surrogate pairs and the engine's text as whole code points.
#include <algorithm>
#include <cstring>

#include "encoding_tables.h"
#include "text_internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_encoding_convert";

// The bytes of a text; positions past its end read as 0.
class Text {
 public:
  Text(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint8_t operator[](size_t i) const { return i < n_ ? p_[i] : 0; }
  size_t size() const { return n_; }
  // The 16-bit unit at i, high byte first (encoding 1).
  uint16_t Unit(size_t i) const { return uint16_t((*this)[i] << 8 | (*this)[i + 1]); }

 private:
  const uint8_t* p_;
  size_t n_;
};

bool In(unsigned v, unsigned low, unsigned high) { return v >= low && v <= high; }

// A table entry; an index beyond the table gives its first entry.
uint16_t Entry(const unsigned short* table, int size, long index) {
  return (index >= 0 && index < size) ? table[index] : table[0];
}

uint16_t Big5(const Text& t, size_t at, size_t* used) {
  const unsigned lead = t[at], trail = t[at + 1];
  if (In(lead, 0x81, 0xFE) && In(trail, 0x40, 0xFE)) {
    *used = 2;
    return Entry(big52unicode_map, big52unicode_map_size, long(lead - 0x81) * 191 + long(trail - 0x40));
  }
  *used = 1;
  return uint16_t(lead);
}

// GB 2312 (leads 0xA1-0xF7) and KS C 5601 (leads 0xA1-0xFE) in their EUC forms.
uint16_t Euc94(const Text& t, size_t at, size_t* used, unsigned last_lead, const unsigned short* table, int size) {
  const unsigned lead = t[at], trail = t[at + 1];
  if (In(lead, 0xA1, last_lead) && In(trail, 0xA1, 0xFE)) {
    *used = 2;
    return Entry(table, size, long(lead - 0xA1) * 94 + long(trail - 0xA1));
  }
  *used = 1;
  return uint16_t(lead);
}

bool HighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool LowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A JIS X 0208 cell with the broadcast rows: a high surrogate in the map stands for a character
// beyond U+FFFF, which the supplement list holds whole.
uint32_t Jis0208(long index) {
  const uint16_t v = Entry(jis0208tounicode_map, jis0208tounicode_map_size, index);
  if (!HighSurrogate(v)) return v;
  const OzmoSupplementaryCell* end = jis0208tounicode_supplement + jis0208tounicode_supplement_size;
  const OzmoSupplementaryCell* c = std::lower_bound(
      jis0208tounicode_supplement, end, index,
      [](const OzmoSupplementaryCell& cell, long i) { return long(cell.index) < i; });
  return (c != end && long(c->index) == index) ? c->code : 0;
}

uint32_t EucJp(const Text& t, size_t at, size_t* used) {
  const unsigned b1 = t[at], b2 = t[at + 1];
  *used = 1;
  if (In(b1, 0xA1, 0xFE) && In(b2, 0xA1, 0xFE)) {
    *used = 2;
    return Jis0208(long(b1 - 0xA1) * 94 + long(b2 - 0xA1));
  }
  if (b1 == 0xE7 && In(b2, 0x3D, 0x59)) {
    *used = 2;
    return uint16_t(0xE700 | b2);
  }
  if (In(b1, 0x21, 0x7E)) return jis0201tounicode_map[b1 - 0x21];
  if (b1 == 0x8E) {
    if (!In(b2, 0xA1, 0xDF)) return 0x8E;
    *used = 2;
    return uint16_t(b2 + 0xFEC0);
  }
  if (b1 == 0x8F) {
    const unsigned b3 = t[at + 2];
    *used = 3;
    if (In(b2, 0xA1, 0xFE) && In(b3, 0xA1, 0xFE))
      return Entry(jis0212toUnicode_map, jis0212toUnicode_map_size, long(b2 - 0xA1) * 94 + long(b3 - 0xA1));
    return 0x8F;
  }
  return uint16_t(b1);
}

uint16_t JapaneseRaw(const Text& t, size_t at, size_t* used) {
  const unsigned lead = t[at], trail = t[at + 1];
  if ((In(lead, 0xA1, 0xFE) && In(trail, 0xA1, 0xFE)) ||
      ((In(lead, 0x81, 0x9F) || In(lead, 0xE0, 0xEF)) && In(trail, 0x40, 0xFC) && trail != 0x7F)) {
    *used = 2;
    return uint16_t(lead << 8 | trail);
  }
  *used = 1;
  return uint16_t(lead);
}

uint16_t Iso8859(const Text& t, size_t at, int part) {
  const unsigned b = t[at];
  if (In(b, 0x01, 0x1F) || In(b, 0x7F, 0x9F)) return 0x20;
  if (b >= 0xA1) return kIso8859Upper[part][b - 0xA1];
  return uint16_t(b);
}

uint16_t Iso6937(const Text& t, size_t at, size_t* used) {
  const unsigned b = t[at];
  *used = 1;
  if (In(b, 0xA1, 0xBF) || b >= 0xD0) return kIso6937Upper[b - 0xA1];
  if (In(b, 0x01, 0x1F) || In(b, 0x7F, 0x9F)) return 0x20;
  if (In(b, 0xC1, 0xCF)) {
    const unsigned n = t[at + 1];
    if (n == 0) return 0;
    *used = 2;
    const uint16_t key = uint16_t(b << 8 | n);
    unsigned v = n;
    for (int i = 0; i < kDiacriticPairCount; i++) {
      if (kDiacriticPairs[i].key == key) {
        v = kDiacriticPairs[i].value;
        break;
      }
    }
    return (In(v, 0x01, 0x1F) || In(v, 0x80, 0x9F)) ? 0x20 : uint16_t(v);
  }
  return uint16_t(b);
}

// The length of a UTF-8 character from its lead byte.
size_t Utf8Length(unsigned b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

uint16_t Utf8(const Text& t, size_t at, size_t* used) {
  const unsigned b = t[at];
  *used = Utf8Length(b);
  switch (*used) {
    case 1: return uint16_t(b & 0x7F);
    case 2: return uint16_t(((b & 0x1F) << 6) | (t[at + 1] & 0x3F));
    case 3: return uint16_t(((b & 0x0F) << 12) | ((t[at + 1] & 0x3F) << 6) | (t[at + 2] & 0x3F));
    default:
      return uint16_t(((b & 7) << 18) | ((t[at + 1] & 0x3F) << 12) | ((t[at + 2] & 0x3F) << 6) | (t[at + 3] & 0x3F));
  }
}

// ISO/IEC 8859 part of an encoding number, or 0.
int Iso8859Part(int encoding) {
  if (encoding >= 7 && encoding <= 17) return encoding - 6;
  if (encoding >= 19 && encoding <= 22) return encoding - 6;
  return 0;
}

// The character at `at` and the bytes it uses (encoding 1 excepted: its units are copied).
uint32_t Decode(const Text& t, size_t at, int encoding, int part, size_t* used) {
  *used = 1;
  switch (encoding) {
    case 0: return t[at];
    case 2: {
      const uint16_t v = Big5(t, at, used);
      if (*used == 2) {
        OZMO_TRACE(6, "the ch =%x\n", unsigned(t[at]) << 8 | t[at + 1]);
        OZMO_TRACE(6, "the unicode =%x\n", v);
      }
      return v;
    }
    case 3: return Euc94(t, at, used, 0xF7, gb2unicode_map, gb2unicode_map_size);
    case 4: return Euc94(t, at, used, 0xFE, ksc2unicode_map, ksc2unicode_map_size);
    case 5:
    case 25: return EucJp(t, at, used);
    case 6: return JapaneseRaw(t, at, used);
    case 23: return Iso6937(t, at, used);
    case 24: return Utf8(t, at, used);
    default: return Iso8859(t, at, part);
  }
}

bool Convertible(const void* bytes, int encoding, size_t bytelen) {
  return bytes && bytelen != 0 && encoding >= 0 && encoding <= 25 && encoding != 18;
}

}  // namespace

size_t ConvertText(const void* bytes, int encoding, uint16_t* out, size_t bytelen, size_t max_units) {
  if (!out || !Convertible(bytes, encoding, bytelen)) return 0;
  const Text t(static_cast<const uint8_t*>(bytes), bytelen);
  size_t units = 0;
  if (encoding == 1) {
    for (size_t at = 0; at + 2 <= bytelen && units < max_units; at += 2) out[units++] = t.Unit(at);
    return units;
  }
  const int part = Iso8859Part(encoding);
  for (size_t at = 0; at < bytelen && units < max_units;) {
    size_t used = 1;
    const uint32_t v = Decode(t, at, encoding, part, &used);
    if (v > 0xFFFF) {
      if (units + 2 > max_units) break;
      out[units++] = uint16_t(0xD800 + ((v - 0x10000) >> 10));
      out[units++] = uint16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      out[units++] = uint16_t(v);
    }
    at += used;
  }
  return units;
}

size_t ConvertCodes(const void* bytes, int encoding, uint32_t* out, size_t bytelen, size_t max_codes) {
  if (!out || !Convertible(bytes, encoding, bytelen)) return 0;
  const Text t(static_cast<const uint8_t*>(bytes), bytelen);
  size_t codes = 0;
  const int part = Iso8859Part(encoding);
  for (size_t at = 0; at < bytelen && codes < max_codes;) {
    size_t used = 2;
    uint32_t v;
    if (encoding == 1) {
      if (at + 2 > bytelen) break;
      v = t.Unit(at);
      if (HighSurrogate(v) && at + 4 <= bytelen && LowSurrogate(t.Unit(at + 2))) {
        v = 0x10000 + ((v - 0xD800) << 10) + (t.Unit(at + 2) - 0xDC00);
        used = 4;
      }
    } else {
      v = Decode(t, at, encoding, part, &used);
    }
    out[codes++] = v;
    at += used;
  }
  return codes;
}

size_t CharacterBytes(const void* bytes, int encoding) {
  if (!bytes) return 0;
  const unsigned b = *static_cast<const uint8_t*>(bytes);
  switch (encoding) {
    case 1: return 2;
    case 2: return b >= 0x81 && b <= 0xFE ? 2 : 1;
    case 3:
    case 4: return b >= 0xA1 ? 2 : 1;
    case 5:
    case 25: return b == 0x8F ? 3 : (b >= 0xA1 || b == 0x8E || b == 0xE7) ? 2 : 1;
    case 6: return (b >= 0x81 && b <= 0x9F) || b >= 0xA1 ? 2 : 1;
    case 23: return b >= 0xC1 && b <= 0xCF ? 2 : 1;
    case 24: return Utf8Length(b);
    default: return 1;
  }
}

uint32_t BroadcastSymbolOf(uint32_t code) {
  constexpr uint32_t kBase = 0xE500, kCells = 5 * 94;
  if (code < kBase || code >= kBase + kCells) return 0;
  return Jis0208(long(89 * 94 + (code - kBase)));
}

}  // namespace ozmo

using namespace ozmo;

extern "C" {

int Convert2Unicode(const void* text, int encoding, unsigned short* out, unsigned int bytelen) {
  return int(ConvertText(text, encoding, out, bytelen, bytelen));
}

int IsNextCharControlCode(const void* text, int bytelen, int encoding, int* length) {
  if (!text || !length) {
    OZMO_TRACE(0, "null pointer.\n");
    return -1;
  }
  if (bytelen <= 0) {
    OZMO_TRACE(0, "bytelen is invalid.\n");
    return -1;
  }
  const Text t(static_cast<const uint8_t*>(text), size_t(bytelen));
  const unsigned b = t[0];
  *length = 1;
  switch (encoding) {
    case 1: {
      *length = 2;
      if (bytelen < 2) {
        OZMO_TRACE(2, "Byte length %d is invalid.\n", bytelen);
        return -1;
      }
      const unsigned u = t.Unit(0);  // high byte first, as the conversion reads it
      return (u <= 0x1F || In(u, 0x80, 0x9F) || In(u, 0xE080, 0xE09F) || u == 0xAD) ? 1 : 0;
    }
    case 3:
    case 5:
    case 25: return b < 0x20 ? 1 : 0;
    case 23:
      if (b == 0xE0) {
        *length = 2;
        if (bytelen < 2) {
          OZMO_TRACE(2, "Byte length %d is invalid.\n", bytelen);
          return -1;
        }
        return In(t[1], 0x80, 0x9F) ? 1 : 0;
      }
      return (b <= 0x1F || In(b, 0x80, 0x9F) || b == 0xFF) ? 1 : 0;
    case 24: {
      size_t used;
      const unsigned v = Utf8(t, 0, &used);
      *length = int(used);
      switch (used) {
        case 1: return (In(b, 0x02, 0x1F) || In(b, 0x82, 0x9F)) ? 1 : 0;
        case 2: return In(v, 0x80, 0x9F) ? 1 : 0;
        case 3: return In(v, 0xE080, 0xE09F) ? 1 : 0;
        default: return 0;
      }
    }
    case 2:
    case 4:
    case 6:
    case 18: return 0;
    default:
      if (encoding == 0 || Iso8859Part(encoding)) return (b < 0x20 || In(b, 0x80, 0x9F) || b == 0xAD) ? 1 : 0;
      return 0;
  }
}

}  // extern "C"
