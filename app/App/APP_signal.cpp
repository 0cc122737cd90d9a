// The main window's signal formats: the format of the incoming signal and the modes it allows.
//
// The display layer reports a signal format code per window: 101 to 129 component, HDMI and decoded
// digital timings, 201 to 215 analog standards and component SD/HD timings, 301 to 329 PC timings.
// Here they get their banner names, the external inputs their lists of supported (format, refresh
// rate) pairs, and the main window its PC-format and hue tests. The tables are constant data; the
// banner text is the one piece of state (main thread).
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "APP_background.h"
#include "APP_input.h"
#include "APP_signal.h"
#include "APP_video.h"
#include "VDL.h"
#include "VDLVideo.h"
#include "app_assert.h"
#include "corv_ttk.h"

namespace {

// ---- format names: each name with the codes that carry it; codes not listed have no name.
struct FormatName {
  const char* name;
  std::initializer_list<uint32_t> codes;
};
const FormatName kFormatNames[] = {
    {"240i", {101}},
    {"240P", {109}},
    {"480i", {103, 104, 105, 106, 107, 108, 129, 211, 317, 326}},
    {"480p", {111, 112, 113, 114, 115, 116, 128, 208, 323}},
    {"576i", {117, 212, 327}},
    {"576p", {118, 215, 329}},
    {"720p", {119, 210, 325}},
    {"1080i", {120, 121, 209, 324}},
    {"1080p", {122, 123, 213, 328}},
    {"960p", {214}},
    {"NTSC", {201, 205}},
    {"PAL", {202, 203, 206, 207}},
    {"SECAM", {204}},
    {"640x350", {301}},
    {"640x400", {302}},
    {"640x480", {303}},
    {"720x400", {304}},
    {"800x600", {305}},
    {"832x624", {306}},
    {"1920x1080", {307, 318}},
    {"1024x768", {308}},
    {"1152x864", {309}},
    {"1280x720", {310}},
    {"1280x768", {311}},
    {"1280x960", {312}},
    {"1280x1024", {313}},
    {"1440x900", {314}},
    {"1600x1200", {315}},
    {"1680x1050", {316}},
    {"1920x1200", {319}},
    {"1360x768", {320, 321}},
};

const char* FormatNameOf(int32_t code) {
  for (const FormatName& row : kFormatNames)
    for (uint32_t c : row.codes)
      if (static_cast<int32_t>(c) == code) return row.name;
  return nullptr;
}

// ---- supported signals: each format with the refresh rates (Hz) the input takes it at.
struct SupportRow {
  uint32_t format;
  std::initializer_list<uint32_t> rates;
};
const SupportRow kPCSignals[] = {
    {303, {60, 70, 72, 75, 85}}, {304, {70, 85}}, {305, {56, 60, 72, 75, 85}}, {307, {60}},
    {308, {60, 70, 75, 85}},     {309, {75}},     {310, {60}},                 {311, {60}},
    {312, {60}},                 {313, {60, 75}}, {314, {60}},                 {315, {60}},
    {316, {60}},                 {318, {60}},     {319, {60}},                 {320, {60}},
    {321, {60}},                 {323, {60}},     {324, {60, 50}},             {325, {60, 50}},
    {328, {50, 60}},             {329, {50}},
};
const SupportRow kComponentSignals[] = {
    {208, {60}}, {211, {60}}, {323, {60}},             {326, {60}},     {212, {50}},     {215, {50}},
    {327, {50}}, {329, {50}}, {209, {25, 30, 50, 60}}, {210, {50, 60}}, {213, {50, 60}}, {324, {60}},
    {325, {60}},
};
const SupportRow kHDMISignals[] = {
    {303, {60, 70, 72, 75, 85}}, {304, {70, 85}}, {305, {56, 60, 72, 75, 85}}, {308, {60, 70, 75, 85}},
    {309, {75}},                 {310, {60}},     {312, {60}},                 {314, {60}},
    {315, {60}},                 {316, {60}},     {318, {60}},                 {319, {60}},
    {320, {60}},                 {313, {60, 75}}, {208, {60}},                 {211, {60}},
    {323, {60}},                 {324, {60}},     {325, {60}},                 {326, {60}},
    {212, {50}},                 {215, {50}},     {327, {50}},                 {329, {50}},
    {209, {25, 30, 50, 60}},     {210, {50, 60}}, {213, {24, 25, 30, 50, 60}},
};

struct SupportTable {
  const SupportRow* rows;
  size_t count;
};
template <size_t N>
constexpr SupportTable TableOf(const SupportRow (&rows)[N]) {
  return {rows, N};
}

// The list of a source: the PC input 451, the component inputs 401 and 402, the HDMI inputs 501
// to 503; every other source takes any signal.
bool SupportTableOf(uint32_t source, SupportTable* table) {
  if (source == 451) *table = TableOf(kPCSignals);
  else if (source == 401 || source == 402) *table = TableOf(kComponentSignals);
  else if (source >= 501 && source <= 503) *table = TableOf(kHDMISignals);
  else return false;
  return true;
}

// ---- the banner text: a 30-byte buffer, blanks behind the terminated text.
constexpr size_t kFormatTextSize = 30;
char g_format_text[kFormatTextSize];
constexpr int32_t kMaxShownRate = 120;

// Video groups that carry no refresh rate in the text: AV and S-video (0), analog TV (1).
bool GroupShowsRate(int32_t group) { return group != 0 && group != 1; }

bool InRange(int32_t code, int32_t low, int32_t high) { return code >= low && code <= high; }

// The main window's current format as the display layer detects it; -1 when it cannot tell.
int32_t CurrentVideoFormat() {
  uint32_t format = 0;
  return VDL_Ext_Disp_GetVideoFormat(0, &format) == VDL_OK ? static_cast<int32_t>(format) : -1;
}

bool HueFormatOfComponent(int32_t f) {
  return InRange(f, 103, 108) || InRange(f, 111, 116) || InRange(f, 119, 123) || f == 201 || f == 205 ||
         InRange(f, 208, 211) || f == 213;
}
bool HueFormatOfOthers(int32_t f) {
  return InRange(f, 103, 108) || InRange(f, 111, 116) || f == 201 || f == 205 || f == 208 || f == 211;
}

}  // namespace

extern "C" {

const char* APP_Signal_GetFormatString(void) {
  std::memset(g_format_text, ' ', sizeof g_format_text);
  g_format_text[0] = '\0';
  if (!APP_BG_SignalIsGOOD(0)) return g_format_text;
  int32_t format = -1;
  if (APP_Video_GetSignalFormat(0, &format) != 0 || !InRange(format, 101, 329)) return g_format_text;
  const char* name = FormatNameOf(format);
  if (!name) return g_format_text;
  if (!GroupShowsRate(VDL_Ext_GetVideoGrpID(0))) {
    std::snprintf(g_format_text, sizeof g_format_text, "%s", name);
    return g_format_text;
  }
  int32_t rate = -1;
  if (APP_Video_GetSignalRefreshRate(0, &rate) != 0 || !InRange(rate, 0, kMaxShownRate)) return g_format_text;
  std::snprintf(g_format_text, sizeof g_format_text, "%s@%dHz", name, static_cast<int>(rate));
  return g_format_text;
}

int SignalCompareRoutine(const APP_SignalRecord* p1, const APP_SignalRecord* p2) {
  if (!p1) {
    APP_ASSERT_PRINT("p1");
    return 1;
  }
  if (!p2) {
    APP_ASSERT_PRINT("p2");
    return 1;
  }
  // Codes and rates are small: the differences fit an int.
  if (p1->Format != p2->Format) return static_cast<int>(p1->Format) - static_cast<int>(p2->Format);
  return static_cast<int>(p1->RefreshRate) - static_cast<int>(p2->RefreshRate);
}

int APP_Signal_CheckSupport(const APP_SignalRecord* signal) {
  if (!signal) {
    APP_ASSERT_PRINT("pCheckSignal");
    return 0;
  }
  SupportTable table;
  if (!SupportTableOf(Corv_Ttk_Input_GetCurSrcID(0), &table)) return 1;
  for (size_t i = 0; i < table.count; i++) {
    APP_SignalRecord entry = {};
    entry.Format = table.rows[i].format;
    for (uint32_t rate : table.rows[i].rates) {
      entry.RefreshRate = rate;
      if (SignalCompareRoutine(signal, &entry) == 0) return 1;
    }
  }
  return 0;
}

int VideoFormat_IsPCMode(void) { return InRange(CurrentVideoFormat(), 301, 329) ? 1 : 0; }

int APP_VideoFormat_IsHueMode(void) {
  if (APP_Win_IsDTV(0)) return 1;
  const int32_t format = CurrentVideoFormat();
  const uint32_t source = Corv_Ttk_Input_GetCurSrcID(0);
  const bool component = source >= 401 && source <= 404;
  return (component ? HueFormatOfComponent(format) : HueFormatOfOthers(format)) ? 1 : 0;
}

}  // extern "C"
