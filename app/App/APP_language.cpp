// Broadcast text in the ARIB 8-unit coding to EUC-JP for the guide, the banner and service names:
// the designation and invocation state, the one-byte sets' tables and the two entry points.
#include "APP_language.h"

#include <pthread.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "app_assert.h"
#include "app_trace.h"

namespace {

// What a G set holds.
enum CodeType : uint32_t {
  kNone = 0,
  kKanji1 = 1,  // JIS-compatible kanji plane 1, and the kanji set
  kKanji2 = 2,  // JIS-compatible kanji plane 2 (not shown)
  kEisu = 3,
  kHiragana = 4,
  kKatakana = 5,
  kTokusyu = 6,  // additional symbols
  kMacro = 7,    // the macro set: a character calls a macro
};

struct CodeSet {
  uint32_t type;
  uint32_t two_byte;
};
struct CodeArea {
  uint32_t gset;
  uint32_t two_byte;
  uint32_t single_shift;
};

enum { kGL = 0, kGR = 1 };

struct CallCtl {
  uint8_t code[4];
  uint32_t gset;
  uint32_t area;
  uint32_t single_shift;
};
// Invocations: LS0, LS1, LS2, LS3, LS1R, LS2R, LS3R, SS2, SS3 (room for twelve).
const CallCtl Call_Ctl[12] = {
    {{0x0F}, 0, kGL, 0},       {{0x0E}, 1, kGL, 0},       {{0x1B, 0x6E}, 2, kGL, 0}, {{0x1B, 0x6F}, 3, kGL, 0},
    {{0x1B, 0x7E}, 1, kGR, 0}, {{0x1B, 0x7D}, 2, kGR, 0}, {{0x1B, 0x7C}, 3, kGR, 0}, {{0x19}, 2, kGL, 1},
    {{0x1D}, 3, kGL, 1},       {},                        {},                        {},
};

struct CodeCtl {
  uint8_t code[4];
  uint32_t gset;
  uint32_t two_byte;
};
// Designations: ESC ( ) * + (one-byte sets into G0-G3), ESC $, ESC $ ) * + (two-byte sets).
const CodeCtl Code_Ctl[8] = {
    {{0x1B, 0x28}, 0, 0},       {{0x1B, 0x29}, 1, 0},       {{0x1B, 0x2A}, 2, 0},       {{0x1B, 0x2B}, 3, 0},
    {{0x1B, 0x24}, 0, 1},       {{0x1B, 0x24, 0x29}, 1, 1}, {{0x1B, 0x24, 0x2A}, 2, 1}, {{0x1B, 0x24, 0x2B}, 3, 1},
};

struct CodeTypeEntry {
  uint8_t final_byte;
  uint32_t type;
};
// Final bytes. Besides the JIS-compatible planes, the kanji set's usual final byte 0x42 is kanji, and
// the proportional alphanumeric, hiragana and katakana sets (0x36-0x38) are drawn as their fixed
// forms; any other final byte designates a set that is not shown.
const CodeTypeEntry Code_Type[] = {
    {0x39, kKanji1}, {0x3A, kKanji2},   {0x4A, kEisu},     {0x30, kHiragana}, {0x31, kKatakana},
    {0x3B, kTokusyu}, {0x42, kKanji1}, {0x36, kEisu},     {0x37, kHiragana}, {0x38, kKatakana},
};

using Table = std::array<uint16_t, 128>;

// Both kana sets: 0x20 and the shared marks at 0x79-0x7E.
constexpr void KanaCommon(Table& t) {
  t[0x20] = 0xA1A0;
  const uint16_t marks[] = {0xA1BC, 0xA1A3, 0xA1D6, 0xA1D7, 0xA1A2, 0xA1A6};  // ー 。 「 」 、 ・
  for (int i = 0; i < 6; i++) t[0x79 + i] = marks[i];
}

constexpr Table MakeHiragana() {
  Table t{};
  KanaCommon(t);
  for (int c = 0x21; c <= 0x73; c++) t[c] = uint16_t(0xA400 | (c + 0x80));
  t[0x77] = 0xA1B5;  // ゝ
  t[0x78] = 0xA1B6;  // ゞ
  return t;
}

constexpr Table MakeKatakana() {
  Table t{};
  KanaCommon(t);
  for (int c = 0x21; c <= 0x76; c++) t[c] = uint16_t(0xA500 | (c + 0x80));
  t[0x77] = 0xA1B3;  // ヽ
  t[0x78] = 0xA1B4;  // ヾ
  return t;
}

// The alphanumeric set in its full-width forms.
constexpr Table MakeEisu() {
  Table t{};
  for (int c = 0x30; c <= 0x39; c++) t[c] = uint16_t(0xA300 | (c + 0x80));
  for (int c = 0x41; c <= 0x5A; c++) t[c] = uint16_t(0xA300 | (c + 0x80));
  for (int c = 0x61; c <= 0x7A; c++) t[c] = uint16_t(0xA300 | (c + 0x80));
  const struct {
    uint8_t code;
    uint16_t euc;
  } others[] = {
      {0x20, 0xA1A0}, {0x21, 0xA1AA}, {0x22, 0xA1ED}, {0x23, 0xA1F4}, {0x24, 0xA1F0}, {0x25, 0xA1F3},
      {0x26, 0xA1F5}, {0x27, 0xA1EC}, {0x28, 0xA1CA}, {0x29, 0xA1CB}, {0x2A, 0xA1F6}, {0x2B, 0xA1DC},
      {0x2C, 0xA1A4}, {0x2D, 0xA1BD}, {0x2E, 0xA1A5}, {0x2F, 0xA1BF}, {0x3A, 0xA1A7}, {0x3B, 0xA1A8},
      {0x3C, 0xA1E3}, {0x3D, 0xA1E1}, {0x3E, 0xA1E4}, {0x3F, 0xA1A9}, {0x40, 0xA1F7}, {0x5B, 0xA1CE},
      {0x5C, 0xA1EF}, {0x5D, 0xA1CF}, {0x5E, 0xA1B0}, {0x5F, 0xA1A1}, {0x60, 0xA1AE}, {0x7B, 0xA1D0},
      {0x7C, 0xA1C3}, {0x7D, 0xA1D1}, {0x7E, 0xA1B1},
  };
  for (const auto& o : others) t[o.code] = o.euc;
  return t;
}

constexpr Table Eisu = MakeEisu();
constexpr Table Hiragana = MakeHiragana();
constexpr Table Katakana = MakeKatakana();

constexpr int kRing = 5;

pthread_mutex_t s_mutex = PTHREAD_MUTEX_INITIALIZER;
CodeSet Code_Set_Mng[4] = {{kKanji1, 1}, {kEisu, 0}, {kHiragana, 0}, {kKatakana, 0}};
CodeArea Code_Area_Mng[2] = {{0, 1, 0}, {2, 0, 0}};
CodeArea Last_Code_Area_Mng = {0, 0, 0};
char Str_Data[kRing][APP_LANG_BUFFER_SIZE];
char Str_Data_with_return_buffer[APP_LANG_BUFFER_SIZE];
int s_ring_counter = 0;
char* pStr_Data = nullptr;
char* s_out_end = nullptr;  // the last byte of the current buffer, kept for the terminator
bool s_full = false;        // a character did not fit: the text ends before it

void App_init_grgl() {
  Code_Set_Mng[0] = {kKanji1, 1};
  Code_Set_Mng[1] = {kEisu, 0};
  Code_Set_Mng[2] = {kHiragana, 0};
  Code_Set_Mng[3] = {kKatakana, 0};
  Code_Area_Mng[kGL] = {0, 1, 0};
  Code_Area_Mng[kGR] = {2, Code_Set_Mng[2].two_byte, 0};
}

// Appends bytes when the whole character fits before the terminator; otherwise the text is full.
void Put(const char* bytes, size_t n) {
  if (s_full || static_cast<size_t>(s_out_end - pStr_Data) < n) {
    s_full = true;
    return;
  }
  std::memcpy(pStr_Data, bytes, n);
  pStr_Data += n;
  *pStr_Data = 0;
}

void PutCode(uint16_t euc) {
  const char b[2] = {static_cast<char>(euc >> 8), static_cast<char>(euc & 0xFF)};
  Put(b, 2);
}

void APP_call_ctl_set(int index) {
  const CallCtl& c = Call_Ctl[index];
  Last_Code_Area_Mng = Code_Area_Mng[c.area];
  Code_Area_Mng[c.area] = {c.gset, Code_Set_Mng[c.gset].two_byte, c.single_shift};
}

void APP_code_direction_set(int ctl_index, uint32_t type) {
  const CodeCtl& c = Code_Ctl[ctl_index];
  Code_Set_Mng[c.gset] = {type, c.two_byte};
}

const uint8_t* App_call_ctl_set_esc(const uint8_t* p, int index) {
  APP_call_ctl_set(index);
  return p + 2;
}

// `p` is the byte after ESC. Returns the position after the final byte; the end of the input when
// the sequence is cut short there.
const uint8_t* APP_code_direction_ctl(const uint8_t* p, const uint8_t* end) {
  if (!p) {
    APP_ASSERT_PRINT("direction_data");
    return nullptr;
  }
  int ctl;
  const uint8_t* final_at;
  if (*p == 0x24) {
    if (p + 1 >= end) return end;
    switch (p[1]) {
      case 0x28: ctl = 4; final_at = p + 2; break;  // G0 with the intermediate written out (DRCS)
      case 0x29: ctl = 5; final_at = p + 2; break;
      case 0x2A: ctl = 6; final_at = p + 2; break;
      case 0x2B: ctl = 7; final_at = p + 2; break;
      default: ctl = 4; final_at = p + 1; break;
    }
  } else {
    ctl = *p - 0x28;  // 0x28-0x2B
    final_at = p + 1;
  }
  if (final_at >= end) return end;
  uint32_t type = kNone;
  if (*final_at == 0x20) {
    // A dynamically redefinable set (DRCS, not shown) or, one-byte with final byte 0x70, the macro
    // set: SP comes before the final byte.
    if (++final_at >= end) return end;
    if (ctl < 4 && *final_at == 0x70) type = kMacro;
  } else {
    for (const CodeTypeEntry& e : Code_Type)
      if (e.final_byte == *final_at) type = e.type;
  }
  APP_code_direction_set(ctl, type);
  return final_at + 1;
}

// The parameter bytes that follow a control function, by its code.
size_t ParameterBytes(const uint8_t* p, const uint8_t* end) {
  const uint8_t b = *p;
  auto at = [&](size_t i) -> int { return p + i < end ? p[i] : -1; };
  switch (b) {
    case 0x16:  // PAPF
    case 0x8B:  // SZX
    case 0x91:  // FLC
    case 0x93:  // POL
    case 0x94:  // WMM
    case 0x97:  // HLC
    case 0x98:  // RPC
      return 1;
    case 0x1C:  // APS: row, column
    case 0x9D:  // TIME
      return 2;
    case 0x90:  // COL
    case 0x92:  // CDC: a second byte after 0x20
      return at(1) == 0x20 ? 2 : 1;
    case 0x95: {  // MACRO: P1 0x40 or 0x41 opens a definition that runs to MACRO 0x4F, which it skips
      if (at(1) != 0x40 && at(1) != 0x41) return at(1) < 0 ? 0 : 1;
      for (const uint8_t* q = p + 2; q + 1 < end; q++)
        if (q[0] == 0x95 && q[1] == 0x4F) return static_cast<size_t>(q + 2 - p) - 1;
      return static_cast<size_t>(end - p);  // a definition cut by the end: the rest is skipped
    }
    case 0x9B: {  // CSI: parameters and intermediate bytes up to the final byte (0x40-0x7E)
      size_t n = 1;
      while (p + n < end && (p[n] < 0x40 || p[n] > 0x7E)) n++;
      return n;
    }
    default: return 0;
  }
}

const uint8_t* APP_code_ctl_analys(const uint8_t* p, const uint8_t* end) {
  if (!p) {
    APP_ASSERT_PRINT("lang_data");
    return nullptr;
  }
  const uint8_t b = *p;
  switch (b) {
    case 0x1B: {
      if (p + 1 >= end) return end;
      switch (p[1]) {
        case 0x6E: return App_call_ctl_set_esc(p, 2);
        case 0x6F: return App_call_ctl_set_esc(p, 3);
        case 0x7C: return App_call_ctl_set_esc(p, 6);
        case 0x7D: return App_call_ctl_set_esc(p, 5);
        case 0x7E: return App_call_ctl_set_esc(p, 4);
        case 0x7B:
        case 0x7F: return p + 2;  // no invocation of ours: the areas stay
        case 0x24:
        case 0x28:
        case 0x29:
        case 0x2A:
        case 0x2B: return APP_code_direction_ctl(p + 1, end);
        default: return p;
      }
    }
    case 0x0D: Put("\n", 1); return p + 1;
    case 0x20: Put(" ", 1); return p + 1;
    case 0x0E: APP_call_ctl_set(1); return p + 1;
    case 0x0F: APP_call_ctl_set(0); return p + 1;
    case 0x19: APP_call_ctl_set(7); return p + 1;
    case 0x1D: APP_call_ctl_set(8); return p + 1;
    default: {
      const size_t skip = 1 + ParameterBytes(p, end);
      return static_cast<size_t>(end - p) < skip ? end : p + skip;
    }
  }
}

// The default macros 0x60 to 0x6F: each designates four sets (the macro set into G3) and invokes G0
// into GL and G2 into GR. ESC, SP, LS0 and LS2R written out.
#define APP_MACRO_TAIL 0x1B, 0x2B, 0x20, 0x70, 0x0F, 0x1B, 0x7D
const uint8_t Default_Macro[16][20] = {
    {0x1B, 0x24, 0x42, 0x1B, 0x29, 0x4A, 0x1B, 0x2A, 0x30, APP_MACRO_TAIL},
    {0x1B, 0x24, 0x42, 0x1B, 0x29, 0x31, 0x1B, 0x2A, 0x30, APP_MACRO_TAIL},
    {0x1B, 0x24, 0x42, 0x1B, 0x29, 0x20, 0x41, 0x1B, 0x2A, 0x30, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x32, 0x1B, 0x29, 0x34, 0x1B, 0x2A, 0x35, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x32, 0x1B, 0x29, 0x33, 0x1B, 0x2A, 0x35, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x32, 0x1B, 0x29, 0x20, 0x41, 0x1B, 0x2A, 0x35, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x20, 0x41, 0x1B, 0x29, 0x20, 0x42, 0x1B, 0x2A, 0x20, 0x43, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x20, 0x44, 0x1B, 0x29, 0x20, 0x45, 0x1B, 0x2A, 0x20, 0x46, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x20, 0x47, 0x1B, 0x29, 0x20, 0x48, 0x1B, 0x2A, 0x20, 0x49, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x20, 0x4A, 0x1B, 0x29, 0x20, 0x4B, 0x1B, 0x2A, 0x20, 0x4C, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x20, 0x4D, 0x1B, 0x29, 0x20, 0x4E, 0x1B, 0x2A, 0x20, 0x4F, APP_MACRO_TAIL},
    {0x1B, 0x24, 0x42, 0x1B, 0x29, 0x20, 0x42, 0x1B, 0x2A, 0x30, APP_MACRO_TAIL},
    {0x1B, 0x24, 0x42, 0x1B, 0x29, 0x20, 0x43, 0x1B, 0x2A, 0x30, APP_MACRO_TAIL},
    {0x1B, 0x24, 0x42, 0x1B, 0x29, 0x20, 0x44, 0x1B, 0x2A, 0x30, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x31, 0x1B, 0x29, 0x30, 0x1B, 0x2A, 0x4A, APP_MACRO_TAIL},
    {0x1B, 0x28, 0x4A, 0x1B, 0x29, 0x32, 0x1B, 0x2A, 0x20, 0x41, APP_MACRO_TAIL},
};
#undef APP_MACRO_TAIL

// A character of the macro set calls its macro: a default macro's designations and invocations take
// effect; a macro the text defined was skipped with its definition and does nothing.
void APP_call_macro(uint8_t code) {
  if (code < 0x60 || code > 0x6F) return;
  const uint8_t* m = Default_Macro[code - 0x60];
  const uint8_t* m_end = m + sizeof Default_Macro[0];
  while (m_end > m && m_end[-1] == 0) m_end--;
  while (m < m_end) {
    const uint8_t* next = APP_code_ctl_analys(m, m_end);
    if (!next || next <= m) return;
    m = next;
  }
}

// Writes one character of the set in the area; returns the bytes it took, 0 for a set not shown.
size_t APP_generate_euc_code(const uint8_t* p, const uint8_t* end, const CodeSet& set) {
  const size_t left = static_cast<size_t>(end - p);
  auto from_table = [&](const Table& t) -> size_t {
    const size_t n = set.two_byte ? 2 : 1;
    for (size_t i = 0; i < n && i < left; i++) PutCode(t[p[i] & 0x7F]);
    return n < left ? n : left;
  };
  switch (set.type) {
    case kKanji1:  // APP_gen_kanji_1
    case kTokusyu: {  // APP_gen_tokusyu
      if (left < 2) return left;  // a character cut short ends the text
      const char b[2] = {static_cast<char>(p[0] | 0x80), static_cast<char>(p[1] | 0x80)};
      Put(b, 2);
      return 2;
    }
    case kKanji2: return left < 2 ? left : 2;  // APP_gen_kanji_2: plane 2 is not shown
    case kEisu: return from_table(Eisu);
    case kHiragana: return from_table(Hiragana);
    case kKatakana: return from_table(Katakana);
    case kMacro: APP_call_macro(p[0] & 0x7F); return 1;
    default: return 0;
  }
}

const uint8_t* APP_lng_code_convert(const uint8_t* p, const uint8_t* end) {
  if (!p) {
    APP_ASSERT_PRINT("lang_data");
    return nullptr;
  }
  const int area = (*p & 0x80) ? kGR : kGL;
  const size_t used = APP_generate_euc_code(p, end, Code_Set_Mng[Code_Area_Mng[area].gset]);
  if (used && Code_Area_Mng[area].single_shift) Code_Area_Mng[area] = Last_Code_Area_Mng;
  return p + used;
}

bool IsControl(uint8_t b) { return b < 0x21 || b == 0x7F || (b >= 0x80 && b <= 0xA0) || b == 0xFF; }

// The main loop over the input into `buffer`; the caller holds the mutex.
void Convert(const unsigned char* data, unsigned int length, char* buffer, int reset) {
  if (reset == 1) App_init_grgl();
  std::memset(buffer, 0, APP_LANG_BUFFER_SIZE);
  pStr_Data = buffer;
  s_out_end = buffer + APP_LANG_BUFFER_SIZE - 1;
  s_full = false;
  const uint8_t* p = data;
  const uint8_t* end = data + length;
  while (p < end && !s_full) {
    const uint8_t* next = IsControl(*p) ? APP_code_ctl_analys(p, end) : APP_lng_code_convert(p, end);
    if (!next || next <= p) {
      APP_TRACE(1, "illegal 8 unit code!!\n");
      buffer[0] = 0;
      return;
    }
    p = next;
  }
}

}  // namespace

extern "C" {

char* App_lang_converter(const unsigned char* lang_data, unsigned int length, int reset) {
  if (!lang_data) {
    APP_ASSERT_PRINT("lang_data");
    return nullptr;
  }
  pthread_mutex_lock(&s_mutex);
  s_ring_counter = (s_ring_counter + 1) % kRing;
  char* buffer = Str_Data[s_ring_counter];
  Convert(lang_data, length, buffer, reset);
  pthread_mutex_unlock(&s_mutex);
  return buffer;
}

int App_lang_converter_with_return_buff(const unsigned char* lang_data, unsigned int length, char* ret_data,
                                        int reset) {
  if (!lang_data) {
    APP_ASSERT_PRINT("lang_data");
    return 0;
  }
  if (!ret_data) {
    APP_ASSERT_PRINT("ret_data");
    return 0;
  }
  pthread_mutex_lock(&s_mutex);
  Convert(lang_data, length, Str_Data_with_return_buffer, reset);
  const size_t n = std::strlen(Str_Data_with_return_buffer);
  std::memcpy(ret_data, Str_Data_with_return_buffer, n);
  pthread_mutex_unlock(&s_mutex);
  return static_cast<int>(n);
}

}  // extern "C"
