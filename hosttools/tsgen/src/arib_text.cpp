// The ARIB 8-unit text encoder of the stream generator: an inverse of the JIS X 0208 table that the
// graphics engine draws EUC-JP with, and the code-set state of one text.
#include "arib_text.h"

#include <array>
#include <cstdio>
#include <memory>

#include "ozmo.h"

namespace tsgen {
namespace {

// A table index as its JIS cell, row << 8 | cell.
uint16_t CellName(int index) { return static_cast<uint16_t>(((index / 94 + 1) << 8) | (index % 94 + 1)); }

// The first JIS cell of every 16-bit character, 0 when none.
const std::array<uint16_t, 0x10000>& CellOf() {
  static const std::unique_ptr<std::array<uint16_t, 0x10000>> cells = [] {
    std::unique_ptr<std::array<uint16_t, 0x10000>> t(new std::array<uint16_t, 0x10000>());
    t->fill(0);
    for (int i = 0; i < jis0208tounicode_map_size; i++) {
      const uint16_t u = jis0208tounicode_map[i];
      const bool surrogate = u >= 0xD800 && u < 0xE000;  // a character past U+FFFF: see below
      if (u && !surrogate && !(*t)[u]) (*t)[u] = CellName(i);
    }
    return t;
  }();
  return *cells;
}

// The cell of a character past U+FFFF (the table's supplement list), 0 when none.
uint16_t SupplementaryCell(char32_t c) {
  for (int k = 0; k < jis0208tounicode_supplement_size; k++)
    if (jis0208tounicode_supplement[k].code == c) return CellName(jis0208tounicode_supplement[k].index);
  return 0;
}

// U+FF61-FF9F, the half-width katakana, in their full-width forms.
const char32_t kHalfKana[] =
    U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

bool Voices(char32_t k) { return (k >= U'カ' && k <= U'ト' && k != U'ッ') || (k >= U'ハ' && k <= U'ホ'); }
bool IsHa(char32_t k) { return k >= U'ハ' && k <= U'ホ' && (k - U'ハ') % 3 == 0; }

// The encoder's state: what GL and GR hold and the character size.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}

  void Control(uint8_t b) { out_->push_back(b); }
  void Size(bool middle) {
    if (middle != middle_) out_->push_back(middle ? 0x89 : 0x8A);  // MSZ, NSZ
    middle_ = middle;
  }
  void Kanji(uint16_t cell) {
    if (gl_ != 0) out_->push_back(0x0F);  // LS0
    gl_ = 0;
    out_->push_back(static_cast<uint8_t>(0x20 + (cell >> 8)));
    out_->push_back(static_cast<uint8_t>(0x20 + (cell & 0xFF)));
  }
  void Alphanumeric(uint8_t b) {
    if (gl_ != 1) out_->push_back(0x0E);  // LS1
    gl_ = 1;
    out_->push_back(b);
  }
  void Kana(int set, uint8_t cell) {
    if (gr_ != set) {
      out_->push_back(0x1B);
      out_->push_back(set == 3 ? 0x7C : 0x7D);  // LS3R, LS2R
    }
    gr_ = set;
    out_->push_back(static_cast<uint8_t>(0xA0 + cell));
  }

 private:
  std::vector<uint8_t>* out_;
  int gl_ = 0;  // G0 kanji
  int gr_ = 2;  // G2 hiragana
  bool middle_ = false;
};

// Writes one full-width character of the table; false when it has no cell.
bool Character(char32_t c, Writer& w) {
  const uint16_t cell = c > 0xFFFF ? SupplementaryCell(c) : CellOf()[c];
  if (!cell) return false;
  const int row = cell >> 8, col = cell & 0xFF;
  if (row == 4 && col <= 83) w.Kana(2, static_cast<uint8_t>(col));
  else if (row == 5 && col <= 86) w.Kana(3, static_cast<uint8_t>(col));
  else w.Kanji(cell);
  return true;
}

}  // namespace

bool DecodeUtf8(const std::string& utf8, std::u32string* out) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    size_t n;
    char32_t v;
    if (b < 0x80) n = 1, v = b;
    else if (b >= 0xC2 && b < 0xE0) n = 2, v = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0) n = 3, v = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF5) n = 4, v = b & 0x07;
    else return false;
    if (i + n > utf8.size()) return false;
    for (size_t k = 1; k < n; k++) {
      const uint8_t t = static_cast<uint8_t>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      v = (v << 6) | (t & 0x3F);
    }
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
      return false;
    out->push_back(v);
    i += n;
  }
  return true;
}

std::string EncodeUtf8(const std::u32string& text) {
  std::string s;
  for (char32_t v : text) {
    if (v < 0x80) {
      s += static_cast<char>(v);
    } else if (v < 0x800) {
      s += static_cast<char>(0xC0 | (v >> 6));
      s += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
      s += static_cast<char>(0xE0 | (v >> 12));
      s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (v >> 18));
      s += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (v & 0x3F));
    }
  }
  return s;
}

bool EncodeAribText(const std::string& utf8, std::vector<uint8_t>* out, std::string* error) {
  std::u32string text;
  if (!DecodeUtf8(utf8, &text)) {
    *error = "the text is not UTF-8";
    return false;
  }
  std::vector<uint8_t> coded;
  Writer w(&coded);
  for (size_t i = 0; i < text.size(); i++) {
    const char32_t c = text[i];
    bool ok = true;
    if (c == U'\n') {
      w.Control(0x0D);  // APR
    } else if (c == U' ') {
      w.Control(0x20);  // SP, in the size of the text around it
    } else if (c > 0x20 && c < 0x7F) {
      w.Size(true);
      if (c == U'\\' || c == U'~') ok = Character(c + 0xFEE0, w);
      else w.Alphanumeric(static_cast<uint8_t>(c));
    } else if (c >= 0xFF61 && c <= 0xFF9F) {
      char32_t k = kHalfKana[c - 0xFF61];
      const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
      if (next == 0xFF9E && (Voices(k) || k == U'ウ')) {
        k = k == U'ウ' ? U'ヴ' : k + 1;
        i++;
      } else if (next == 0xFF9F && IsHa(k)) {
        k += 2;
        i++;
      }
      w.Size(true);
      ok = Character(k, w);
    } else {
      w.Size(false);
      ok = Character(c, w);
    }
    if (!ok) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "character U+%04X has no ARIB code", unsigned(c));
      *error = buf;
      return false;
    }
  }
  out->insert(out->end(), coded.begin(), coded.end());
  return true;
}

}  // namespace tsgen
