// The browser graphics' readers of outside bytes, with no drawing: the plane settings file, the
// characters of a text run and DRCS data. Each is bounded by its input's length.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "dtpgraph_internal.h"

namespace dtpgraph {

const char* const kSettingKeys[kSettingCount] = {
    "USING_HIGER_RESOLUTION_GRAPHIC_PLANE", "GRAPHIC_PLANE_ID", "SWITCH_PLANE_ID",
    "osd_start_x_960x540", "osd_start_y_960x540", "osd_h_sc_960x540", "osd_v_sc_960x540", "osd_fifo_level_960x540",
    "osd_start_x_720x480", "osd_start_y_720x480", "osd_h_sc_720x480", "osd_v_sc_720x480", "osd_fifo_level_720x480",
    "switch_start_x_960x540", "switch_start_y_960x540", "switch_h_sc_960x540", "switch_v_sc_960x540",
    "switch_fifo_level_960x540", "switch_start_x_720x480", "switch_start_y_720x480", "switch_h_sc_720x480",
    "switch_v_sc_720x480", "switch_fifo_level_720x480", "still_start_x_960x540", "still_start_y_960x540",
    "still_h_sc_960x540", "still_v_sc_960x540", "still_start_x_720x480", "still_start_y_720x480",
    "still_h_sc_720x480", "still_v_sc_720x480"};

namespace {

// Values stand by position, so a new setting needs the same place in SettingIndex, kSettingKeys
// and here; a value left off the end would silently become 0. These are decimal while the file's
// numbers are read as hexadecimal: the default 80 is written 50 in a file.
constexpr uint32_t kSettingDefaults[kSettingCount] = {0,   8,   10,  80,  23,  719, 721, 60,  80,  23, 541,
                                                      640, 45,  37,  24,  694, 720, 8,   37,  24,  539, 640,
                                                      6,   60,  51,  713, 720, 60,  51,  520, 640};
constexpr size_t kLineMax = 199;

// Tells a whole key from the start of a longer name: a key followed by one of these characters is
// no match.
bool IsKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

PlaneSettings DefaultPlaneSettings() {
  PlaneSettings s;
  std::copy(std::begin(kSettingDefaults), std::end(kSettingDefaults), s.value);
  return s;
}

PlaneSettings ParsePlaneSettings(const char* text, size_t length) {
  PlaneSettings s = DefaultPlaneSettings();
  // Line starts, each line cut at 199 characters.
  std::vector<std::pair<size_t, size_t>> lines;
  for (size_t at = 0; at < length;) {
    const void* nl = std::memchr(text + at, '\n', length - at);
    const size_t end = nl ? size_t(static_cast<const char*>(nl) - text) : length;
    lines.emplace_back(at, std::min(end - at, kLineMax));
    at = end + 1;
  }
  // Shared by all keys and never set back. The inner loop's step also runs after a match, so the
  // next key starts on the following line.
  size_t next = 0;
  for (int k = 0; k < kSettingCount; k++) {
    const size_t key_len = std::strlen(kSettingKeys[k]);
    bool found = false;
    for (; next < lines.size() && !found; next++) {
      const char* line = text + lines[next].first;
      const size_t n = lines[next].second;
      // The length test comes first: it keeps the comparison and line[key_len] inside the line and
      // leaves at least one character after the separator.
      if (n <= key_len + 1 || std::memcmp(line, kSettingKeys[k], key_len) != 0 || IsKeyChar(line[key_len])) continue;
      uint32_t v = 0;
      size_t i = key_len + 1, digits = 0;
      while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
      if (i + 1 < n && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) i += 2;
      // Eight hexadecimal digits fill the 32 bits, so the shift loses nothing. 2CF goes 2, 44,
      // 719. With no digit the value is 0 and the key still counts as found.
      for (; i < n && digits < 8; i++, digits++) {
        const char c = line[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) break;
        v = v << 4 | uint32_t(d);
      }
      s.value[k] = v;
      found = true;
    }
    if (!found) break;
    s.found = k + 1;
  }
  return s;
}

// Needs n of at least 1, as t[0] is read unchecked. A missing second byte reads as 0, which is in
// none of the ranges below.
CharClass CharacterAt(const uint8_t* t, int32_t n) {
  const uint8_t b = t[0];
  const uint8_t c = n > 1 ? t[1] : 0;
  auto need = [n](int bytes, int kind) { return CharClass{n >= bytes ? bytes : 0, kind}; };
  // Must come before the 0xA1-0xFE test, which would take these two lead bytes as full width.
  if (b == 0xF7 || b == 0xF8) return need(2, 2);
  if (b >= 0xA1 && b <= 0xFE) {
    if (n < 2) return CharClass{0, 1};
    if (c >= 0xA1 && c <= 0xFE) return CharClass{2, 1};
    if (b == 0xE7 && c >= 0x3D && c <= 0x59) return CharClass{2, 1};
    // Only the lead byte is consumed, so the caller's next character can start at the byte that
    // did not fit.
    return CharClass{1, -1};
  }
  if (b >= 0x20 && b <= 0x7F) return CharClass{1, 0};
  if (b == 0x8E) {
    if (n < 2) return CharClass{0, 0};
    return c >= 0xA1 && c <= 0xDF ? CharClass{2, 0} : CharClass{1, -1};
  }
  if (b == 0x8F) return need(3, 1);
  return CharClass{1, -1};
}

// Dots run on across rows without padding, and only the total is rounded up: 5 x 5 is 25 dots, 7
// bytes.
size_t PatternBytes(int width, int height) { return (size_t(width) * size_t(height) + 3) / 4; }

DrcsParse ParseDrcs(const uint8_t* data, int32_t length, void (*add)(const DrcsFont&, void*), void* context) {
  DrcsParse result;
  int32_t at = 0;
  // A failed take leaves `at` unmoved, so fault_at gives the offset of the piece that did not fit.
  // Comparing with the remaining length avoids overflow in at + n.
  auto take = [&](int32_t n) -> const uint8_t* {
    if (!data || n < 0 || length - at < n) return nullptr;
    const uint8_t* p = data + at;
    at += n;
    return p;
  };
  auto fault = [&](const char* what) {
    result.fault = what;
    result.fault_at = at;
    return result;
  };
  const uint8_t* count = take(1);
  if (!count) return fault("no data");
  for (int code = 0; code < count[0]; code++) {
    const uint8_t* cc = take(2);
    // Skipped when the code is short: with one byte left, take(1) would succeed and read it as the
    // font count.
    const uint8_t* fonts = cc ? take(1) : nullptr;
    if (!fonts) return fault("character code cut short");
    for (int f = 0; f < fonts[0]; f++) {
      const uint8_t* head = take(4);
      if (!head) return fault("font header cut short");
      const uint8_t width = head[2], height = head[3];
      if (width == 0 || height == 0 || width > kDrcsDotsMax || height > kDrcsDotsMax)
        return fault("font size outside 1-36 dots");
      const uint8_t* pattern = take(int32_t(PatternBytes(width, height)));
      if (!pattern) return fault("pattern cut short");
      // The pattern points into `data`, not to a copy, so it lasts only as long as that buffer.
      // Fonts handed over before a later fault are not withdrawn.
      add(DrcsFont{uint8_t(cc[0] - 0x20), uint8_t(cc[1] - 0x20), uint8_t(head[0] >> 4), width, height, pattern},
          context);
      result.fonts++;
    }
  }
  return result;
}

}  // namespace dtpgraph
