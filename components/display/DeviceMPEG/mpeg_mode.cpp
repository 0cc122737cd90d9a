// The MPEG video path's format handling: the published record, the signal, frame-rate, size-class
// and timing derivations, the aspect and style setters, and the format poller.
#include <string.h>

#include "platform/bytes.h"
#include "veltra_pro.h"

// ------------------------------------------------------------------ the published record

bool ReadMpegFormat(const void* bytes, size_t length, tagMpegFormat* out) {
  // Input longer than one record is accepted and its tail ignored. On any failure `out` keeps its
  // old content, because the words are gathered in a local array first.
  if (!bytes || !out || length < tagMpegFormat::kWireSize) return false;
  plat::ByteReader r(bytes, tagMpegFormat::kWireSize);
  uint32_t words[tagMpegFormat::kWireSize / 4];
  for (uint32_t& w : words) w = r.U32();
  if (!r.ok()) return false;
  static_assert(sizeof words == sizeof(tagMpegFormat), "one word per field");
  memcpy(out, words, sizeof words);  // every field is a 32-bit word in record order
  return true;
}

// ------------------------------------------------------------------ frame rates

namespace {

// Columns per MPEG frame_rate_code: progressive, interlaced, composite output.
const uint32_t kRateTable[15][3] = {
    {0x3000B, 0x3000B, 0x3000B}, {0x30000, 0x3000B, 0x3000B}, {0x30001, 0x3000B, 0x3000B},
    {0x30002, 0x30007, 0x30007}, {0x30003, 0x3000B, 0x3000B}, {0x30004, 0x3000B, 0x3000B},
    {0x30007, 0x30013, 0x30007}, {0x3000A, 0x30014, 0x3000B}, {0x3000B, 0x30014, 0x3000B},
    {0x30015, 0x3000B, 0x3000B}, {0x30016, 0x3000B, 0x3000B}, {0x30017, 0x3000B, 0x3000B},
    {0x30013, 0x30007, 0x30007}, {0x30014, 0x3000B, 0x3000B}, {0x30014, 0x3000B, 0x3000B},
};
const uint32_t kDefaultRate = 0x30007;

// The bound keeps codes 15 and up out of the table and gives them the default in every column. The
// column itself is not checked and must be 0 to 2.
uint32_t RateColumn(uint32_t code, unsigned column) { return code < 15 ? kRateTable[code][column] : kDefaultRate; }

}  // namespace

uint32_t TVeltraPro::ProgressiveRate(uint32_t code) { return RateColumn(code, 0); }
uint32_t TVeltraPro::InterlacedRate(uint32_t code) { return RateColumn(code, 1); }
uint32_t TVeltraPro::CVBSOutRate(uint32_t code) { return RateColumn(code, 2); }

// The rate is worked out on each call from the stored code and the current scan type, so a change
// of either shows at once. Code 3 gives 0x30002 when progressive and 0x30007 when interlaced.
uint32_t TVeltraPro::GetFramerate() {
  return m_bProgressive ? ProgressiveRate(m_dwFrameRateCode) : InterlacedRate(m_dwFrameRateCode);
}

ZuResult TVeltraPro::SetFramerate(uint32_t code) {
  // Codes outside the rate table are stored as 3, so after this setter the table lookup stays in
  // range. An interlaced picture then gets 0x30007, the same as the default rate, but a
  // progressive one gets 0x30002.
  m_dwFrameRateCode = code >= 15 ? 3 : code;
  return ZU_OK;
}

// ------------------------------------------------------------------ signals

namespace {

// One picture width with its signal for each scan type. The line count is not in the row: it picks
// which of the three tables is searched.
struct WidthRow {
  uint32_t width, interlaced, progressive;
};
const WidthRow k576[] = {{528, 0x20027, 0x20028}, {352, 0x2002B, 0x2002C}, {480, 0x20029, 0x2002A},
                         {704, 0x20021, 0x20022}, {720, 0x2000D, 0x2000F}, {544, 0x20025, 0x20026}};
const WidthRow k480[] = {{544, 0x20036, 0x20037}, {352, 0x2003C, 0x2003D}, {528, 0x20038, 0x20039},
                         {704, 0x20032, 0x20033}, {720, 0x20009, 0x2000B}, {640, 0x20034, 0x20035}};
const WidthRow k1080[] = {{1440, 0x20017, 0x20016}, {1920, 0x20014, 0x20015}, {1280, 0x20019, 0x20018}};

template <size_t N>
const WidthRow* FindWidth(const WidthRow (&rows)[N], uint32_t width) {
  // Only an exact width matches. The pointer returned leads into a constant table, so it stays
  // valid and nobody frees it; null means the width is not listed.
  for (const WidthRow& row : rows)
    if (row.width == width) return &row;
  return nullptr;
}

}  // namespace

// One pass of the size table; `unknown` tells whether to log the size as unlisted.
uint32_t TVeltraPro::SignalForSize(uint32_t h, uint32_t v, bool* unknown) {
  const bool p = m_bProgressive != 0;
  *unknown = false;
  const WidthRow* row = nullptr;
  switch (v) {
    case 576:
      row = FindWidth(k576, h);
      // An unlisted width at 576 lines gives 0x20000 without setting `unknown`, so nothing is
      // logged and the caller goes on to its next size. The 480 and 1080 cases instead log the
      // width and fall back to the signal of 720 or 1920 columns, which ends the search.
      return row ? (p ? row->progressive : row->interlaced) : 0x20000;
    case 288:
      return p ? 0x2002E : 0x2002D;
    case 240:
      // A width of 320 gives 0x2003C for both scan types, the code that 352 interlaced columns
      // have at 480 lines. Other widths depend on the scan type alone.
      return h == 320 ? 0x2003C : p ? 0x2003F : 0x2003E;
    case 480:
      row = FindWidth(k480, h);
      if (row) return p ? row->progressive : row->interlaced;
      *unknown = true;
      return p ? 0x2000B : 0x20009;
    case 540:
      // Half of a 1080-line picture, shown as standard definition 576i.
      return h == 720 && !p && (m_dwFrameRateCode == 3 || m_dwFrameRateCode == 4) ? 0x2000D : 0x20000;
    // Both heights share one table, since a 1080-line picture is coded as 1088 lines, a multiple
    // of 16.
    case 1080:
    case 1088:
      row = FindWidth(k1080, h);
      if (row) return p ? row->progressive : row->interlaced;
      *unknown = true;
      return p ? 0x20015 : 0x20014;
    case 720:
      return 0x20013;
    // An all-ones height gives no signal and no log line. SetVTotal keeps just 16 bits, so this
    // value can come from the coded size, which SetRefSize stores whole.
    case 0xFFFFFFFF:
      return 0x20000;
    default:
      *unknown = true;
      return 0x20000;
  }
}

uint32_t TVeltraPro::GetMpegCompatibleSignal() {
  uint32_t h = m_dwHTotal, v = m_dwVTotal;
  // The first pass tries the displayed size, the second the coded one. With a displayed size of
  // 0x0 and a coded size of 1920x1088 interlaced, pass one logs the size and yields 0x20000, then
  // pass two returns 0x20014. If both fail the result is 0x20000, which SetWindow replaces by the
  // default signal in its request.
  for (int pass = 0; pass < 2; pass++) {
    bool unknown = false;
    const uint32_t signal = SignalForSize(h, v, &unknown);
    if (unknown)
      HYX_LOG(MpegLog(), HYX_LOG_INFO, "Unknown Mpeg Format: Vsize=0x%lx Hsize=0x%lx", (unsigned long)v, (unsigned long)h);
    if (signal != 0x20000) return signal;
    // Retried once with the coded size.
    h = m_dwRefHSize;
    v = m_dwRefVSize;
  }
  return 0x20000;
}

uint32_t TVeltraPro::GetVeltraProExSignal(uint32_t signal) {
  static const uint32_t kFamilies[][8] = {
      {0x20014, 0x20014, 0x20017, 0x20019},
      {0x20015, 0x20015, 0x20016, 0x20018},
      {0x2000F, 0x2000F, 0x20022, 0x20026, 0x20028, 0x2002A, 0x2002C, 0x2002E},
      {0x2000D, 0x2000D, 0x20021, 0x20025, 0x20027, 0x20029, 0x2002B, 0x2002D},
      {0x2000B, 0x2000B, 0x20033, 0x20035, 0x20037, 0x20039, 0x2003D},
      {0x20009, 0x20009, 0x20032, 0x20034, 0x20036, 0x20038, 0x2003C},
  };
  // Entry 0 of a row is the result and the entries after it are the signals that belong to it.
  // Short rows are filled up with zeros, which end the inner loop; full rows end at the bound of
  // 8. So 0x20026 becomes 0x2000F, while a signal in no row, such as 0x20013, comes back
  // unchanged.
  for (const auto& family : kFamilies)
    for (unsigned i = 1; i < 8 && family[i]; i++)
      if (family[i] == signal) return family[0];
  return signal;
}

uint32_t TVeltraPro::GetVeltraProMapSignal() {
  static const uint32_t kClasses[24] = {
      0x20066, 0x20067, 0x20068, 0x20068, 0x20069, 0x2006A, 0x2006B, 0x2006B, 0x2006C, 0x2006D, 0x2006E, 0x2006E,
      0x2006F, 0x20070, 0x20071, 0x20072, 0x20073, 0x20074, 0x20075, 0x20076, 0x20077, 0x20078, 0x20079, 0x2007A,
  };
  // The displayed size counts only if both its parts are set. Otherwise both parts come from the
  // coded size, so the two are never mixed.
  const bool display = m_dwHTotal != 0 && m_dwVTotal != 0;
  const uint32_t w = display ? m_dwHTotal : m_dwRefHSize;
  const uint32_t h = display ? m_dwVTotal : m_dwRefVSize;
  const unsigned column = w >= 1401 ? 2 : w >= 731 ? 1 : 0;
  const unsigned row = h >= 901 ? 3 : h >= 601 ? 2 : h >= 521 ? 1 : 0;
  // Twelve entries per scan type, four heights for each of three widths, so the index runs from 0
  // to 23. Interlaced 1920x1080 has column 2 and row 3, index 11, and gives 0x2006E; progressive
  // 1280x720 has column 1 and row 2, index 18, and gives 0x20075.
  return kClasses[(m_bProgressive ? 12 : 0) + 4 * column + row];
}

void TVeltraPro::GetMPegCompatibleTiming(uint32_t* horizontal, uint32_t* vertical) {
  const bool p = m_bProgressive != 0;
  uint32_t h = 132, v = 22;
  // The coded height selects the timing, not the displayed one, so SetRefSize must have run first.
  // A height without a case keeps the start values above.
  switch (m_dwRefVSize) {
    case 720: h = 260; v = 25; break;
    case 480: h = p ? 122 : 119; v = p ? 35 : 19; break;
    case 576: h = 132; v = p ? 44 : 22; break;
    case 1080: h = 192; v = p ? 32 : 8; break;
    default: break;
  }
  // Progressive 576 lines start from 132 and 44 and are returned as 128 and 43. Either pointer may
  // be null if the caller needs just one value.
  if (horizontal) *horizontal = h - 4;
  if (vertical) *vertical = v - 1;
}

// ------------------------------------------------------------------ format setters

ZuResult TVeltraPro::SetHTotal(uint32_t value) {
  // Keeping 16 bits means that the later casts to uint16_t in the window requests lose nothing;
  // 65536 is stored as 0. The format copy gets the same cut value, so the two agree.
  m_dwHTotal = value & 0xFFFF;
  m_MpegFormat.DispHsize = m_dwHTotal;
  return ZU_OK;
}

ZuResult TVeltraPro::SetVTotal(uint32_t value) {
  m_dwVTotal = value & 0xFFFF;
  m_MpegFormat.DispVsize = m_dwVTotal;
  return ZU_OK;
}

ZuResult TVeltraPro::SetRefSize(uint32_t width, uint32_t height) {
  // Unlike the displayed size, the coded size is stored with all 32 bits. The format copy must
  // follow it, because the automatic style is worked out from that copy.
  m_dwRefHSize = width;
  m_dwRefVSize = height;
  m_MpegFormat.HSize = width;
  m_MpegFormat.VSize = height;
  return ZU_OK;
}

ZuResult TVeltraPro::SetMPEGCLKFreq(uint8_t code) {
  static const uint32_t kClocks[6] = {0x140005, 0x140003, 0x140002, 0x140004, 0x140001, 0x140000};
  if (code < 6) {
    m_dwMPEGClock = kClocks[code];
  } else {
    // Codes from 6 up get the same clock as code 5, with a warning, and the call still succeeds.
    m_dwMPEGClock = 0x140000;
    HYX_LOG(MpegLog(), HYX_LOG_WARNING, "wrong DTV MPEG CLK Freq para");
  }
  return ZU_OK;
}

ZuResult TVeltraPro::SetPAR(uint32_t par) {
  // The two 16-bit values are interleaved: bits 24-31 and 8-15 form X, bits 16-23 and 0-7 form Y.
  // So 0x0000100B gives X = 16 and Y = 11. GetPAR packs them the same way and must change together
  // with this.
  const uint16_t x = uint16_t(((par >> 8) & 0xFF) | ((par >> 24) & 0xFF) << 8);
  const uint16_t y = uint16_t((par & 0xFF) | ((par >> 16) & 0xFF) << 8);
  // An unchanged ratio returns here, so repeating a format does not set the window again.
  if (x == m_AspectInfo.wPAR_X && y == m_AspectInfo.wPAR_Y) return ZU_OK;
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "Veltra: SetAspectCode wPAR_X = %d wPAR_Y = %d", x, y);
  m_AspectInfo.wPAR_X = x;
  m_AspectInfo.wPAR_Y = y;
  // Only once a main window was set (it fills the display size).
  if (m_AspectInfo.dwDisplayWidth || m_AspectInfo.dwDisplayHeight) SetWindow();
  return ZU_OK;
}

uint32_t TVeltraPro::GetPAR() {
  const uint32_t x = m_AspectInfo.wPAR_X, y = m_AspectInfo.wPAR_Y;
  // The high byte of each value goes to the upper half of the word and the low byte to the lower
  // half: 16 and 11 give 0x0000100B again.
  return (x >> 8) << 24 | (y >> 8) << 16 | (x & 0xFF) << 8 | (y & 0xFF);
}

ZuResult TVeltraPro::SetAspectCode(uint8_t code) {
  if (code != m_AspectInfo.AspectCode) {
    HYX_LOG(MpegLog(), HYX_LOG_INFO, "Veltra: SetAspectCode: %d", code);
    m_AspectInfo.AspectCode = code;
    // Code 0 is stored, but the window keeps the aspect it was last set with until something else
    // calls SetWindow.
    if (code) SetWindow();
  }
  // The format copy is updated even when the code did not change, since kdGetMPEGAribStyle reads
  // the aspect from there.
  m_MpegFormat.AspectCode = code;
  return ZU_OK;
}

ZuResult TVeltraPro::SetAspectByte(uint8_t& field, uint8_t value) {
  if (field != value) {
    // The field is written before SetWindow runs, so the request sees the new value. An equal
    // value costs no window update.
    field = value;
    SetWindow();
  }
  return ZU_OK;
}

ZuResult TVeltraPro::SetPicDispInfo(PicDisplayInfo_t* info) {
  // A null pointer keeps the offsets already held. They take effect at the next SetStyle, which
  // reads them for the automatic style.
  if (info) m_MpegFormat.PicDisplayInfo = *info;
  return ZU_OK;
}

// ------------------------------------------------------------------ styles

namespace {

// Caller's style to window style; 0 where a style has none.
const uint32_t kToWindowStyle[16] = {0x90000, 0x90001, 0x90002, 0x90003, 0x90004, 0x90005, 0x90006, 0x90007,
                                     0x90008, 0,       0x90009, 0,       0x9001A, 0x9000B, 0x90017, 0x90016};

// One reverse mapping that the forward table cannot give, because several window styles may stand
// for the same caller's style.
struct BackRow {
  uint32_t windowStyle, style;
};
// Window styles that map back to a caller's style other than through kToWindowStyle.
const BackRow kBack[] = {
    {0x9001C, 1},    {0x9001D, 2},    {0x9001E, 3},    {0x9001F, 5},    {0x90020, 6},    {0x90021, 7},
    {0x90022, 8},    {0x90023, 10},   {0x90024, 11},   {0x90025, 12},   {0x90026, 13},   {0x90027, 15},
    {0x90028, 16},   {0x90029, 17},   {0x9002A, 18},   {0x9002B, 0x20}, {0x9002C, 0x1E}, {0x9002D, 0x60},
    {0x9002E, 0x80}, {0x9002F, 0x66}, {0x90030, 0x86}, {0x90031, 0x6C}, {0x90032, 0x8C},
};

}  // namespace

// Styles from 16 up and the empty slots 9 and 11 give 0.
uint32_t MPWinStyleMapToHXD(uint32_t style) { return style < 16 ? kToWindowStyle[style] : 0; }

uint32_t WinStyleMapToOrg(uint32_t windowStyle) {
  for (uint32_t s = 0; s < 16; s++)
    if (kToWindowStyle[s] && kToWindowStyle[s] == windowStyle) return s;
  for (const BackRow& row : kBack)
    if (row.windowStyle == windowStyle) return row.style;
  return 0;
}

uint32_t kdGetMPEGAribStyle(const tagMpegFormat& format, uint32_t style) {
  // Style 10 is the automatic one and is resolved below; any other style passes through unchanged.
  if (style != 10) return style;
  const uint16_t w = uint16_t(format.HSize), h = uint16_t(format.VSize);
  const int16_t a = int16_t(format.AspectCode);
  const PicDisplayInfo_t& off = format.PicDisplayInfo;
  // The visible size is the coded size less the offsets on both sides, cut to 16 bits. Offsets
  // that add up to more than the picture wrap round to a large number, which then seldom meets the
  // exact ratios below.
  uint16_t d = uint16_t(w - off.OffsetLeft - off.OffsetRight);
  uint16_t e = uint16_t(h - off.OffsetTop - off.OffsetBottom);
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "\n kdGetMPEGAribStyle is =%d ucAribStyle=%d\n", int(style), 1);
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "\n\n[OffsetLeft:%d, OffsetRight:%d, OffsetTop:%d, OffsetBottom:%d]\n\n",
          int(off.OffsetLeft), int(off.OffsetRight), int(off.OffsetTop), int(off.OffsetBottom));
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "\n\n[wHsize:%d, wVsize:%d, wDispHsize:%d, wDispVsize:%d][AspectCode:%d]\n\n", w, h, d,
          e, a);
  // Offsets that leave nothing in both directions are ignored and the whole coded picture counts
  // as visible. If just one direction is empty, or the coded size has a zero too, the result stays
  // 10.
  if (d == 0 && e == 0) {
    d = w;
    e = h;
  }
  uint32_t result = 1;
  if (d == 0 || e == 0) {
    result = 10;
  } else if (a == 3) {
    // Picture height equal to 4/3 of the visible height means bars above and below: 576 coded
    // lines with 72 cut at top and bottom leave 432, and 4 * 432 / 3 = 576, so the style is 4.
    result = h == (4 * e) / 3 ? 4 : 1;
  } else if (a == 2) {
    // The uncropped picture is tested first and gives 7. A visible width of 540 in 720 columns
    // gives 1, and 432 visible lines in 576 give 4. Any other crop keeps the 1 set above.
    if (w == d && h == e)
      result = 7;
    else if (w == (4 * d) / 3)
      result = 1;
    else if (h == (4 * e) / 3)
      result = 4;
  }
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "ucAribStyle = 0x%x, AspectCode = 0x%x\n", unsigned(result), unsigned(a));
  return result;
}

ZuResult TVeltraPro::SetStyle(EOutputType output, uint32_t style) {
  if (output > OUTPUT_CVBSOUT) return ZU_E_FAIL;
  // The style as requested is kept apart from the resolved one, so that automatic can be resolved
  // again for the next format. SetWindow uses the resolved one.
  m_adwStyle[output] = style;
  const uint32_t aribStyle = kdGetMPEGAribStyle(m_MpegFormat, WinStyleMapToOrg(style));
  // Window style 0x90009 maps back to 10, is resolved to, say, 4, and goes on as 0x90004. A style
  // such as 0x9001C maps back to 1 and is replaced by 0x90001.
  m_adwWinStyle[output] = MPWinStyleMapToHXD(aribStyle);
  SetWindow();
  return ZU_OK;
}

// ------------------------------------------------------------------ a whole format

void TVeltraPro::SetVeltraProMode(const tagMpegFormat* f) {
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "#######SetVeltraProMode in TVeltraPro###########");
  if (!f) return;
  const tagMpegFormat format = *f;  // the setters below may change the device's own copy
  // A negative aspect code, such as all ones read as -1, becomes 0, for which SetAspectCode sets
  // no window. This call and SetPAR may set the window while the old size is still in place; the
  // SetStyle further down sets it again with the whole format.
  SetAspectCode(uint8_t(format.AspectCode < 0 ? 0 : format.AspectCode));
  SetPAR(format.Par);
  SetHTotal(format.DispHsize);
  SetVTotal(format.DispVsize);
  SetRefSize(format.HSize, format.VSize);
  SetProgressive(format.ProgressiveSeq());
  SetFramerate(format.Framerate);
  SetAFDStyle(uint8_t(format.AFD));
  SetMPEGCLKFreq(format.ClockFreq());
  PicDisplayInfo_t offsets = format.PicDisplayInfo;
  SetPicDispInfo(&offsets);
  const uint32_t style = GetStyle(OUTPUT_MP);
  // Zero lies outside the range 0x20000 to 0x30000 that SetWindow accepts as a known signal, so
  // the next SetWindow derives the signal from the new size. Without this the signal of the
  // previous format would be used again.
  SetSignal(0);
  // Setting the same style again resolves an automatic style against the new size, aspect and
  // offsets and then sets the window, so it must follow all the setters above.
  SetStyle(OUTPUT_MP, style);
  const uint32_t signal = GetSignal();
  HYX_LOG(MpegLog(), HYX_LOG_INFO,
          "TVeltraPro::SetVeltraMode: DispHsize:%ld, DispVsize=%ld, HSize:%ld, VSize:%ld, Style:0x%lx, Signal:0x%lx, "
          "Framerate:%d, AspectCode:%d, ClockFreq:%d",
          long(format.DispHsize), long(format.DispVsize), long(format.HSize), long(format.VSize), (unsigned long)style,
          (unsigned long)signal, int(format.Framerate), int(format.AspectCode), int(format.ClockFreq()));
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "TVeltraPro::SetVeltraMode: ProgressiveSeq:%d,FirstField:%d,AFD:%d,Par:%d",
          format.ProgressiveSeq(), format.FirstField(), int(format.AFD), int(format.Par));
  HYX_LOG(MpegLog(), HYX_LOG_INFO,
          "TVeltraPro::SetVeltraMode: HSize:%ld, VSize:%ld, Style:0x%lx, Signal:0x%lx, Framerate:%d, AspectCode:%d, "
          "MPEGCLK:%d",
          long(format.HSize), long(format.VSize), (unsigned long)style, (unsigned long)signal, int(format.Framerate),
          int(format.AspectCode), int(m_dwMPEGClock & 0xFFFF));
}

// ------------------------------------------------------------------ the poller

void TVeltraPro::SetMPEGModeDetectFun(TFetchMpegFormat fetch) {
  TIHXDHandler* hxd = nullptr;
  TIMessageManager* messages = nullptr;
  TITimerService* timers = nullptr;
  TISourceManager* sourceManager = nullptr;
  if (!m_pModuleService ||
      !TComponentCommon::GetUniqueModule(m_pModuleService, &hxd, &messages, &timers, &sourceManager))
    return;
  // The handler and its fetch function are set up by the first call that finds the services; later
  // calls keep both.
  if (!m_pModeDetectHandler) {
    m_pModeDetectHandler = new TMpegModeDetectHandler(this);
    m_pModeDetectHandler->SetGetMpegFormatFun(fetch);
  }
  if (m_dwDetectTimer == 0) {
    // A timer number of 0 means no timer, so a failed attempt leaves 0 behind and the next call
    // tries again. The handler must exist by now, as the timer sends its events to it.
    m_dwDetectTimer = timers->SetTimer(m_pModeDetectHandler, 60, 1, 1);
    if (m_dwDetectTimer && !m_pTimers) {
      m_pTimers = timers;
      // The service is kept in a member, so it gets a reference of its own, taken once even if
      // this is reached again.
      m_pTimers->AddRef();
    }
  }
}

TMpegModeDetectHandler::TMpegModeDetectHandler(TVeltraPro* device) : m_pDevice(device) {
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "TMpegModeDetectHandler::TMpegModeDetectHandler()\n");
  // With an all-zero record as the last seen format, the first real one differs and is programmed
  // on the first tick.
  ClearMpegFormat();
}

TMpegModeDetectHandler::~TMpegModeDetectHandler() { m_pfnGetMpegFormat = nullptr; }

void TMpegModeDetectHandler::ClearMpegFormat() { memset(&m_MpegFormat, 0, sizeof m_MpegFormat); }

ZuResult TMpegModeDetectHandler::ProcessEvent(TTMessage* message) {
  // The event fails for anything but a timer message, and also until a fetch function was given.
  if (!message || message->GetMessageType() != MSG_TIMER || !m_pfnGetMpegFormat || !m_pDevice) return ZU_E_FAIL;
  const tagMpegFormat* f = m_pfnGetMpegFormat();
  if (!f) return ZU_OK;  // nothing published: no change
  tagMpegFormat& s = m_MpegFormat;
  // These five values decide whether the format is new. A record that repeats them ends the tick
  // here, so a steady broadcast causes no setter calls and no window updates.
  if (f->HSize == s.HSize && f->VSize == s.VSize && f->DispHsize == s.DispHsize && f->Framerate == s.Framerate &&
      f->ProgressiveSeq() == s.ProgressiveSeq())
    return ZU_OK;
  // The record is stored before its size is tested. After a record with a zero size, the next
  // complete one therefore differs from the stored copy and is programmed.
  s.AFD = f->AFD;
  s.AspectCode = f->AspectCode;
  s.Flags = f->Flags;  // the low bits, first field, scan and clock
  s.Framerate = f->Framerate;
  s.Par = f->Par;
  s.DispHsize = f->DispHsize;
  s.DispVsize = f->DispVsize;
  s.HSize = f->HSize;
  s.VSize = f->VSize;
  s.PicDisplayInfo = f->PicDisplayInfo;
  HYX_LOG(MpegLog(), HYX_LOG_INFO, "\n Copy m_MpegFormat from signal!!\n");
  // A format with a zero size is kept but not programmed.
  if (s.HSize && s.VSize && s.DispHsize && s.DispVsize) m_pDevice->SetVeltraProMode(&s);
  return ZU_OK;
}
