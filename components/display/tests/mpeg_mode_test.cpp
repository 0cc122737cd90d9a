// The MPEG video path's format handling: sizes to signals and size classes, the frame-rate table,
// the style maps and the automatic ARIB style, the pixel aspect ratio, the sync-to-display timing
// against edid-decode, the published record, and the format poller on the timer service.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <sstream>

#include "mpeg_fixture.h"

namespace mpegtest {
namespace {

// ------------------------------------------------------------------ signals

TEST_F(Mpeg, SizesToSignals) {
  // Stands for a size that was not set. A row with it in dispW skips both display setters, so the
  // signal has to come from the coded size.
  const uint32_t kUnset = 0xFFFFFFFF;
  struct Case {
    uint32_t dispW, dispH, refW, refH;
    uint8_t progressive;
    uint32_t rateCode;
    uint32_t signal;
  } cases[] = {
      {720, 576, kUnset, kUnset, 0, 3, 0x2000D},     {720, 576, kUnset, kUnset, 1, 3, 0x2000F},
      {704, 576, kUnset, kUnset, 0, 3, 0x20021},     {544, 576, kUnset, kUnset, 1, 3, 0x20026},
      {528, 576, kUnset, kUnset, 0, 3, 0x20027},     {480, 576, kUnset, kUnset, 1, 3, 0x2002A},
      {352, 576, kUnset, kUnset, 0, 3, 0x2002B},     {640, 576, kUnset, kUnset, 0, 3, 0x20000},
      {720, 288, kUnset, kUnset, 0, 3, 0x2002D},     {352, 288, kUnset, kUnset, 1, 3, 0x2002E},
      {320, 240, kUnset, kUnset, 1, 4, 0x2003C},     {352, 240, kUnset, kUnset, 0, 4, 0x2003E},
      {352, 240, kUnset, kUnset, 1, 4, 0x2003F},     {720, 480, kUnset, kUnset, 0, 4, 0x20009},
      {720, 480, kUnset, kUnset, 1, 4, 0x2000B},     {640, 480, kUnset, kUnset, 0, 4, 0x20034},
      {704, 480, kUnset, kUnset, 1, 4, 0x20033},     {544, 480, kUnset, kUnset, 0, 4, 0x20036},
      {528, 480, kUnset, kUnset, 1, 4, 0x20039},     {352, 480, kUnset, kUnset, 0, 4, 0x2003C},
      {600, 480, kUnset, kUnset, 0, 4, 0x20009},  // unlisted width: the 720-wide code
      {600, 480, kUnset, kUnset, 1, 4, 0x2000B},
      // 540 lines: 720 interlaced at 25 or 29.97 frames only.
      {720, 540, kUnset, kUnset, 0, 3, 0x2000D},     {720, 540, kUnset, kUnset, 0, 4, 0x2000D},
      {720, 540, kUnset, kUnset, 0, 5, 0x20000},     {720, 540, kUnset, kUnset, 1, 4, 0x20000},
      {720, 540, 720, 576, 1, 4, 0x2000F},  // retried with the coded size
      {1920, 1080, kUnset, kUnset, 0, 4, 0x20014},   {1920, 1080, kUnset, kUnset, 1, 4, 0x20015},
      {1440, 1080, kUnset, kUnset, 0, 4, 0x20017},   {1440, 1080, kUnset, kUnset, 1, 4, 0x20016},
      {1280, 1080, kUnset, kUnset, 0, 4, 0x20019},   {1280, 1080, kUnset, kUnset, 1, 4, 0x20018},
      {1920, 1088, kUnset, kUnset, 0, 4, 0x20014},   {960, 1080, kUnset, kUnset, 0, 4, 0x20014},
      {960, 1088, kUnset, kUnset, 1, 4, 0x20015},    {1280, 720, kUnset, kUnset, 1, 7, 0x20013},
      {960, 720, kUnset, kUnset, 0, 7, 0x20013},     {kUnset, kUnset, 1440, 1080, 0, 4, 0x20017},
      {kUnset, kUnset, kUnset, kUnset, 0, 3, 0x20000}, {100, 100, kUnset, kUnset, 0, 3, 0x20000},
      {100, 100, 720, 480, 0, 4, 0x20009},
  };
  // The rows pin the order of choice: the display size is tried first and the coded size is the
  // fallback. 100x100 alone gives 0x20000, but with 720x480 coded and interlaced it gives 0x20009.
  for (const Case& c : cases) {
    // A fresh device for each: the sizes start unset.
    if (device) static_cast<TIDeviceMPEG*>(device)->Release();
    // MakeDevice replaces this pointer without releasing it, hence the release just before.
    device = nullptr;
    MakeDevice(false);
    if (c.dispW != kUnset) {
      device->SetHTotal(c.dispW);
      device->SetVTotal(c.dispH);
    }
    // Called for each row, with kUnset too, so the rows without a coded size also go through the
    // setter.
    device->SetRefSize(c.refW, c.refH);
    device->SetProgressive(c.progressive);
    device->SetFramerate(c.rateCode);
    EXPECT_EQ(c.signal, device->GetMpegCompatibleSignal())
        << c.dispW << "x" << c.dispH << " coded " << c.refW << "x" << c.refH << (c.progressive ? "p" : "i") << " code "
        << c.rateCode;
  }
}

TEST_F(Mpeg, SignalFamilies) {
  struct Case {
    uint32_t family;
    std::vector<uint32_t> members;
  } cases[] = {
      {0x20014, {0x20014, 0x20017, 0x20019}},
      {0x20015, {0x20015, 0x20016, 0x20018}},
      {0x2000F, {0x2000F, 0x20022, 0x20026, 0x20028, 0x2002A, 0x2002C, 0x2002E}},
      {0x2000D, {0x2000D, 0x20021, 0x20025, 0x20027, 0x20029, 0x2002B, 0x2002D}},
      {0x2000B, {0x2000B, 0x20033, 0x20035, 0x20037, 0x20039, 0x2003D}},
      {0x20009, {0x20009, 0x20032, 0x20034, 0x20036, 0x20038, 0x2003C}},
  };
  // The narrower widths fold into one code per line count and scan: 0x20017, the 1440x1080
  // interlaced signal of the test above, becomes 0x20014, the 1920-wide one.
  for (const Case& c : cases)
    for (uint32_t m : c.members) EXPECT_EQ(c.family, TVeltraPro::GetVeltraProExSignal(m)) << std::hex << m;
  // Codes outside the six families come back unchanged. That includes 0x2003E and 0x2003F, the
  // 352x240 signals, although the 288-line codes 0x2002D and 0x2002E do belong to families.
  for (uint32_t other : {0x20000u, 0x20001u, 0x20013u, 0x2003Eu, 0x2003Fu, 0u})
    EXPECT_EQ(other, TVeltraPro::GetVeltraProExSignal(other));
}

TEST_F(Mpeg, SizeClassesAtTheirBoundaries) {
  struct Case {
    uint32_t w, h;
    uint8_t progressive;
    uint32_t signal;
  } cases[] = {
      {730, 520, 0, 0x20066}, {731, 520, 0, 0x20069}, {1400, 520, 0, 0x20069}, {1401, 520, 0, 0x2006C},
      {720, 521, 0, 0x20067}, {720, 600, 0, 0x20067}, {720, 601, 0, 0x20068}, {720, 900, 0, 0x20068},
      {720, 901, 0, 0x20068}, {1920, 1080, 0, 0x2006E}, {1280, 720, 0, 0x2006B}, {720, 480, 1, 0x2006F},
      {720, 576, 1, 0x20070}, {720, 900, 1, 0x20071}, {720, 901, 1, 0x20072}, {731, 601, 1, 0x20075},
      {1400, 901, 1, 0x20076}, {1401, 520, 1, 0x20077}, {1920, 1080, 1, 0x2007A},
  };
  // One device serves the whole table, because each row sets width, height and scan again.
  MakeDevice(false);
  // Width splits after 730 and 1400, height after 520 and 600, and for progressive also after 900.
  // Interlaced codes start at 0x20066 with three heights per width class, so 1280x720 is 0x20066 +
  // 3 + 2 = 0x2006B. Progressive codes start at 0x2006F with four, so 1400x901 is 0x2006F + 4 + 3
  // = 0x20076.
  for (const Case& c : cases) {
    device->SetHTotal(c.w);
    device->SetVTotal(c.h);
    device->SetProgressive(c.progressive);
    EXPECT_EQ(c.signal, device->GetVeltraProMapSignal()) << c.w << "x" << c.h << int(c.progressive);
  }
  // A zero display size takes the coded size.
  device->SetHTotal(0);
  // Only the width was zeroed; the height is still 1080 from the last row and equals the coded
  // one. 1920x1080 interlaced is then 0x20066 + 6 + 2 = 0x2006E.
  device->SetRefSize(1920, 1080);
  device->SetProgressive(0);
  EXPECT_EQ(0x2006Eu, device->GetVeltraProMapSignal());
}

TEST_F(Mpeg, TheFrameRateTable) {
  // Indexed by rate code; the columns are the progressive, interlaced and CVBS rates. The last two
  // differ only at codes 6, 7 and 8, so those rows are what tells the two functions apart.
  const uint32_t kTable[16][3] = {
      {0x3000B, 0x3000B, 0x3000B}, {0x30000, 0x3000B, 0x3000B}, {0x30001, 0x3000B, 0x3000B},
      {0x30002, 0x30007, 0x30007}, {0x30003, 0x3000B, 0x3000B}, {0x30004, 0x3000B, 0x3000B},
      {0x30007, 0x30013, 0x30007}, {0x3000A, 0x30014, 0x3000B}, {0x3000B, 0x30014, 0x3000B},
      {0x30015, 0x3000B, 0x3000B}, {0x30016, 0x3000B, 0x3000B}, {0x30017, 0x3000B, 0x3000B},
      {0x30013, 0x30007, 0x30007}, {0x30014, 0x3000B, 0x3000B}, {0x30014, 0x3000B, 0x3000B},
      {0x30007, 0x30007, 0x30007},  // 15 and above: the default
  };
  for (uint32_t code = 0; code < 16; code++) {
    EXPECT_EQ(kTable[code][0], TVeltraPro::ProgressiveRate(code)) << code;
    EXPECT_EQ(kTable[code][1], TVeltraPro::InterlacedRate(code)) << code;
    EXPECT_EQ(kTable[code][2], TVeltraPro::CVBSOutRate(code)) << code;
  }
  // The largest code must also take the default rather than index past a table.
  EXPECT_EQ(0x30007u, TVeltraPro::ProgressiveRate(0xFFFFFFFF));
}

// ------------------------------------------------------------------ styles

TEST_F(Mpeg, BothStyleMaps) {
  // The two directions are not inverses. Style 1 goes forward to 0x90001, while the style that
  // comes back as 1 is 0x9001C. Styles 9, 11, 16 and 0x20 have no window style and give 0.
  struct Case {
    uint32_t style, windowStyle;
  } forward[] = {{0, 0x90000}, {1, 0x90001}, {8, 0x90008}, {9, 0},        {10, 0x90009}, {11, 0},
                 {12, 0x9001A}, {13, 0x9000B}, {14, 0x90017}, {15, 0x90016}, {16, 0},       {0x20, 0}};
  for (const Case& c : forward) EXPECT_EQ(c.windowStyle, MPWinStyleMapToHXD(c.style)) << c.style;
  // Here 0 is both the style of 0x90000 and the answer for a window style without a counterpart,
  // as in the last rows.
  Case back[] = {{0, 0x90000},    {5, 0x90005},    {10, 0x90009},   {12, 0x9001A},   {13, 0x9000B},  {14, 0x90017},
                 {15, 0x90016},   {1, 0x9001C},    {2, 0x9001D},    {3, 0x9001E},    {5, 0x9001F},   {6, 0x90020},
                 {7, 0x90021},    {8, 0x90022},    {10, 0x90023},   {11, 0x90024},   {12, 0x90025},  {13, 0x90026},
                 {15, 0x90027},   {16, 0x90028},   {17, 0x90029},   {18, 0x9002A},   {0x20, 0x9002B}, {0x1E, 0x9002C},
                 {0x60, 0x9002D}, {0x80, 0x9002E}, {0x66, 0x9002F}, {0x86, 0x90030}, {0x6C, 0x90031}, {0x8C, 0x90032},
                 {0, 0x9000A},    {0, 0x9000C},    {0, 0x90015},    {0, 0x90018},    {0, 0x90019},   {0, 0x9001B},
                 {0, 0x90033},    {0, 0x20001}};
  // The window style is printed in hex on failure, to match the table.
  for (const Case& c : back) EXPECT_EQ(c.style, WinStyleMapToOrg(c.windowStyle)) << std::hex << c.windowStyle;
}

TEST_F(Mpeg, TheAutomaticAribStyle) {
  struct Case {
    uint32_t w, h;
    int32_t aspect;
    uint32_t left, right, top, bottom;
    uint32_t style;
  } cases[] = {
      {1920, 1080, 3, 0, 0, 0, 0, 1},      // 16:9 whole picture
      {1920, 1080, 2, 240, 240, 0, 0, 1},  // a 4:3 area of 1440x1080
      {720, 576, 2, 0, 0, 0, 0, 7},        // 4:3 whole picture
      {1920, 1080, 3, 0, 0, 135, 135, 4},  // letterbox: 810 lines in 1080
      {720, 576, 2, 0, 0, 72, 72, 4},      // 432 lines in 576
      {720, 576, 2, 90, 90, 0, 0, 1},      // 540 of 720: 4:3 of the width
      {720, 576, 2, 10, 0, 0, 0, 1},
      {720, 576, 1, 0, 0, 0, 0, 1},        // other aspect codes
      {720, 576, 3, 720, 0, 0, 0, 10},     // no display width
      {0, 0, 3, 0, 0, 0, 0, 10},
  };
  // The offsets are cut from the picture before its shape is judged. A 4:3 picture of 576 lines
  // less 72 at top and bottom keeps 432, three quarters of the height, so the area left is 16:9
  // and the style is 4. With 720 cut from a width of 720 nothing is left, and the 10 passed in
  // comes back.
  for (const Case& c : cases) {
    tagMpegFormat f = Format(c.w, c.h, false, 3, c.aspect);
    // The record's order is top, bottom, left, right, while the table lists left and right first.
    f.PicDisplayInfo = {c.top, c.bottom, c.left, c.right};
    EXPECT_EQ(c.style, kdGetMPEGAribStyle(f, 10)) << c.w << "x" << c.h << " a" << c.aspect << " l" << c.left;
    // Only 10 asks for the automatic choice; another style, here 4, is returned as given whatever
    // the picture.
    EXPECT_EQ(4u, kdGetMPEGAribStyle(f, 4));
  }
}

TEST_F(Mpeg, SetStyleStoresTheRequestAndUsesTheAutomaticStyleForTheWindow) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, 0x10011); });
  Program(Format(720, 576, false, 3, 2));
  // 0x90023 maps back to style 10, the automatic one. For a whole 4:3 picture that resolves to 7,
  // so the window gets 0x90007 while GetStyle still reports the request.
  Locked([&] { return device->SetStyle(OUTPUT_MP, 0x90023); });
  EXPECT_EQ(0x90023u, device->GetStyle(OUTPUT_MP));
  EXPECT_EQ(0x90007u, device->WinStyle(OUTPUT_MP));  // 4:3 whole picture
  const auto requests = TakeRequests();
  ASSERT_FALSE(requests.empty());
  // The last request is the one SetStyle caused; earlier ones come from Enable and Program.
  EXPECT_EQ(0x90007u, requests.back().request.dwStyle);
  // Only an automatic style that yields 10 keeps 0x90009.
  Program(Format(720, 0, false, 3, 3));
  // Puts the zero height into the device directly. Without a picture height the automatic style
  // stays 10, which maps forward to 0x90009.
  Locked([&] { return device->SetRefSize(720, 0); });
  Locked([&] { return device->SetStyle(OUTPUT_MP, 0x90023); });
  EXPECT_EQ(0x90009u, device->WinStyle(OUTPUT_MP));
}

// ------------------------------------------------------------------ aspect setters

TEST_F(Mpeg, PixelAspectRatioRoundTripAndWindowOnlyAfterAMainWindow) {
  MakeDevice();
  Locked([&] { return device->SetPAR(0x01020304); });
  // X takes the first and third bytes of the packed value and Y the second and fourth, so 01 02 03
  // 04 splits into 0x0103 and 0x0204. GetPAR has to interleave them again.
  EXPECT_EQ(0x103, device->AspectInfo().wPAR_X);
  EXPECT_EQ(0x204, device->AspectInfo().wPAR_Y);
  EXPECT_EQ(0x01020304u, device->GetPAR());
  Locked([&] { return device->Enable(OUTPUT_MP, 0x10011); });
  // Empties the request log, so the checks below count only what SetPAR causes.
  TakeRequests();
  Locked([&] { return device->SetPAR(0x01020304); });  // unchanged
  EXPECT_TRUE(TakeRequests().empty());
  Locked([&] { return device->SetPAR(0x00100009); });
  EXPECT_EQ(1u, TakeRequests().size());
  EXPECT_EQ(0x00100009u, device->GetPAR());
}

TEST_F(Mpeg, AspectSettersSetTheWindowOnChange) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, 0x10011); });
  TakeRequests();
  // Each setter is paired with its getter and the value an enabled device starts with, so one loop
  // can check them alike.
  struct Case {
    const char* name;
    std::function<ZuResult(uint8_t)> set;
    std::function<uint8_t()> get;
    uint8_t initial;
  } cases[] = {
      {"scene", [&](uint8_t v) { return device->SetSceneAspectRatio(v); }, [&] { return device->GetSceneAspectRatio(); }, 2},
      {"afd", [&](uint8_t v) { return device->SetAFDStyle(v); }, [&] { return device->GetAFDStyle(); }, 8},
      {"video", [&](uint8_t v) { return device->SetVideoMode(v); }, [&] { return device->GetVideoMode(); }, 2},
      {"align", [&](uint8_t v) { return device->SetWidescreenAlignment(v); },
       [&] { return device->GetWidescreenAlignment(); }, 0},
      {"aspect", [&](uint8_t v) { return device->SetAspectCode(v); }, [&] { return device->GetAspectCode(); }, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.initial, c.get()) << c.name;
    // Writing the value already held must not reach the window; only the step to initial + 1 may,
    // and with exactly one request.
    Locked([&] { return c.set(c.initial); });
    EXPECT_TRUE(TakeRequests().empty()) << c.name;
    Locked([&] { return c.set(uint8_t(c.initial + 1)); });
    EXPECT_EQ(1u, TakeRequests().size()) << c.name;
    EXPECT_EQ(c.initial + 1, c.get()) << c.name;
  }
  // Aspect code 0 is stored without a window.
  Locked([&] { return device->SetAspectCode(0); });
  // The loop left the aspect code at 4, so 0 is a real change and the missing request is due to
  // the value itself.
  EXPECT_EQ(0, device->GetAspectCode());
  EXPECT_EQ(0, device->HeldFormat().AspectCode);
  EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(Mpeg, TheMpegClockItem) {
  MakeDevice(false);
  EXPECT_EQ(0x140000u, device->MPEGClock());  // before the first clock code
  // Indexed by clock code: code 0 gives 0x140005 and code 5 gives 0x140000.
  const uint32_t kItems[6] = {0x140005, 0x140003, 0x140002, 0x140004, 0x140001, 0x140000};
  for (uint8_t code = 0; code < 6; code++) {
    device->SetMPEGCLKFreq(code);
    EXPECT_EQ(kItems[code], device->MPEGClock()) << int(code);
  }
  // Moves the item to 0x140005 first. Code 5 had already left 0x140000, so without this step an
  // ignored code 6 would look the same as one that falls back to the default.
  device->SetMPEGCLKFreq(0);
  device->SetMPEGCLKFreq(6);
  EXPECT_EQ(0x140000u, device->MPEGClock());
}

// ------------------------------------------------------------------ timing against edid-decode

// The sync width and back porch of a CEA-861 VIC as edid-decode lists them ("-L --vic N").
bool SyncAndBackPorch(int vic, unsigned* h, unsigned* v) {
  // Needs edid-decode on the PATH. Its error output is dropped, so a missing tool shows up only
  // through the exit status.
  FILE* pipe = popen(("edid-decode -L --vic " + std::to_string(vic) + " 2>/dev/null").c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  // A non-zero status, which the shell also gives when the command isn't found, returns false and
  // leaves h and v untouched.
  if (pclose(pipe) != 0) return false;
  std::istringstream lines(text);
  std::string line;
  unsigned values[2] = {0, 0};
  int axis = 0;
  // Stops after two matching lines. The horizontal line has to come before the vertical one, since
  // the first match fills values[0].
  while (std::getline(lines, line) && axis < 2) {
    std::istringstream words(line);
    std::string w[8];
    // Labels and numbers alternate, so w[3] is the sync width and w[5] the back porch. A shorter
    // line leaves the remaining words empty.
    for (auto& word : w) words >> word;
    if (w[0] != "Hfront" && w[0] != "Vfront") continue;
    // For VIC 4 the horizontal line gives 40 + 220 = 260.
    values[axis++] = unsigned(std::stoul(w[3]) + std::stoul(w[5]));
  }
  *h = values[0];
  *v = values[1];
  // False unless both lines were found, so the caller never compares against the zero defaults.
  return axis == 2;
}

TEST_F(Mpeg, SyncToDisplayEnableAgainstEdidDecode) {
  struct Case {
    int vic;
    uint32_t codedHeight;
    uint8_t progressive;
    unsigned pixelRepeat;  // the 720-wide interlaced formats are sent with each pixel twice
    bool vertical;         // the vertical distance is the same measure
  } cases[] = {
      {4, 720, 1, 1, true},     // 1280x720p: 40 + 220 = 260, 5 + 20 = 25
      {5, 1080, 0, 1, false},   // 1920x1080i: 44 + 148 = 192
      {16, 1080, 1, 1, false},  // 1920x1080p: 44 + 148
      {2, 480, 1, 1, false},    // 720x480p: 62 + 60 = 122
      {6, 480, 0, 2, false},    // 720(1440)x480i: (124 + 114) / 2 = 119
      {17, 576, 1, 1, false},   // 720x576p: 64 + 68 = 132
      {21, 576, 0, 2, false},   // 720(1440)x576i: (126 + 138) / 2 = 132
  };
  // No activation is needed, because the timing follows from the coded size and scan that each row
  // sets.
  MakeDevice(false);
  for (const Case& c : cases) {
    unsigned h = 0, v = 0;
    ASSERT_TRUE(SyncAndBackPorch(c.vic, &h, &v)) << "edid-decode --vic " << c.vic;
    // The width stays 1 in each row; the height and the scan flag pick the timing.
    device->SetRefSize(1, c.codedHeight);
    device->SetProgressive(c.progressive);
    uint32_t horizontal = 0, vertical = 0;
    // For VIC 6 the listing gives 124 + 114 = 238 doubled pixels, or 119 single ones, so the
    // device should answer 115.
    device->GetMPegCompatibleTiming(&horizontal, &vertical);
    // The device gives the distances less 4 pixels and 1 line.
    EXPECT_EQ(h / c.pixelRepeat, horizontal + 4) << "VIC " << c.vic;
    // Only the 720-line row is compared vertically: 5 + 20 = 25 lines, so the device answers 24.
    if (c.vertical) {
      EXPECT_EQ(v, vertical + 1) << "VIC " << c.vic;
    }
  }
  // With the coded height unset the device falls back to fixed distances. The horizontal 128
  // equals what the 576-line rows give, 132 - 4.
  device->SetRefSize(1, 0xFFFFFFFF);
  uint32_t horizontal = 0, vertical = 0;
  device->GetMPegCompatibleTiming(&horizontal, &vertical);
  EXPECT_EQ(128u, horizontal);
  EXPECT_EQ(21u, vertical);
}

// ------------------------------------------------------------------ the published record

TEST_F(Mpeg, TheRecordIsReadFromBigEndianWordsAndShortBuffersAreRefused) {
  uint8_t bytes[96];
  // Each byte holds its own index, so a field the nine words below don't cover reads back as its
  // offset: MPEGHTotal, at byte 44, is 0x2C2D2E2F.
  for (unsigned i = 0; i < sizeof bytes; i++) bytes[i] = uint8_t(i);
  // 1920x1080 coded, 1440x1080 shown, aspect 3, code 4, progressive with clock code 5, AFD 10.
  const uint32_t words[] = {1920, 1080, 1440, 1080, 3, 4, 0x80000000u | (5u << 26) | 0x123, 10, 0x01020304};
  // Shifts write the most significant byte first, whatever the byte order of the host.
  for (unsigned i = 0; i < 9; i++)
    for (unsigned b = 0; b < 4; b++) bytes[4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
  tagMpegFormat f;
  // A fill pattern that shows whether a refused read wrote to the output.
  memset(&f, 0xEE, sizeof f);
  // One byte short of the record. Its last field, OffsetRight, occupies bytes 88 to 91, so 92 is
  // the least that can be read.
  EXPECT_FALSE(ReadMpegFormat(bytes, 91, &f));
  EXPECT_FALSE(ReadMpegFormat(nullptr, 92, &f));
  EXPECT_EQ(0xEEEEEEEEu, f.HSize);  // untouched
  ASSERT_TRUE(ReadMpegFormat(bytes, 92, &f));
  EXPECT_EQ(1920u, f.HSize);
  EXPECT_EQ(1080u, f.VSize);
  EXPECT_EQ(1440u, f.DispHsize);
  EXPECT_EQ(3, f.AspectCode);
  EXPECT_EQ(4u, f.Framerate);
  // The seventh word is 0x94000123: the top bit is the progressive flag, 5 << 26 the clock code
  // and 0x123 the low bits. The first-field flag must stay clear between them.
  EXPECT_EQ(1, f.ProgressiveSeq());
  EXPECT_EQ(0, f.FirstField());
  EXPECT_EQ(5, f.ClockFreq());
  EXPECT_EQ(0x123u, f.Flags & tagMpegFormat::kLowBits);
  EXPECT_EQ(10u, f.AFD);
  EXPECT_EQ(0x01020304u, f.Par);
  EXPECT_EQ(0x2C2D2E2Fu, f.MPEGHTotal);
  EXPECT_EQ(0x30313233u, f.MPEGVTotal);
  EXPECT_EQ(0x4C4D4E4Fu, f.PicDisplayInfo.OffsetTop);
  EXPECT_EQ(0x58595A5Bu, f.PicDisplayInfo.OffsetRight);
  // A negative aspect code is programmed as 0.
  uint8_t negative[92] = {};
  // Bytes 16 to 19 are the fifth word, the aspect code, and four 0xFF bytes read as -1.
  negative[16] = negative[17] = negative[18] = negative[19] = 0xFF;
  ASSERT_TRUE(ReadMpegFormat(negative, sizeof negative, &f));
  EXPECT_EQ(-1, f.AspectCode);
  MakeDevice();
  Program(f);
  // A new device starts with aspect code 3, so 0 here shows that programming stored it.
  EXPECT_EQ(0, device->GetAspectCode());
}

// ------------------------------------------------------------------ the poller

tagMpegFormat g_published;
bool g_null = false;
// The device takes a plain function pointer, which can't carry the fixture along, so the format
// lives in globals. It hands out the address of g_published, so a test edits that between ticks
// and the next poll sees the change.
const tagMpegFormat* Fetch() { return g_null ? nullptr : &g_published; }

class MpegPoller : public Mpeg {
 protected:
  void SetUp() override {
    Mpeg::SetUp();
    if (HasFatalFailure()) return;
    // The globals outlive a test, so they are set again for each one.
    g_published = Format(720, 576, false, 3);
    g_null = false;
    MakeDevice();
    Locked([&] { return device->Enable(OUTPUT_MP, 0x10011); });
    Locked([&] {
      device->SetMPEGModeDetectFun(&Fetch);
      return 0;
    });
    // Drops what activating and enabling produced, so the first message Programmed looks at comes
    // from its own tick.
    TakeWrites();
    TakeMessages();
  }
  // Ticks one period; whether the device was programmed (a signal change posts 5).
  bool Programmed() {
    // Expects exactly one tick, so the detect timer must be running and the clock must stand on a
    // multiple of its period.
    EXPECT_EQ(1u, Advance(60));
    TakeWrites();
    const auto messages = TakeMessages();
    return !messages.empty() && messages[0] == "5 0";
  }
};

TEST_F(MpegPoller, TicksEverySixtyMillisecondsUntilTheLastDisable) {
  ASSERT_NE(nullptr, device->Poller());
  ASSERT_NE(0u, device->DetectTimer());
  EXPECT_EQ(1u, pump->GetTimerCount());
  // The manual clock hasn't moved since the timer was installed, so 59 ms falls one short of the
  // first tick.
  EXPECT_EQ(0u, Advance(59));
  EXPECT_EQ(1u, Advance(1));  // 60 ms
  EXPECT_EQ(0x2000Du, device->GetSignal());
  EXPECT_EQ(0u, Advance(59));
  EXPECT_EQ(1u, Advance(1));  // 120 ms
  EXPECT_EQ(1u, Advance(60));  // 180 ms
  // A second install keeps the first function and the one timer.
  Locked([&] {
    // A function that returns null would stop the programming if it replaced Fetch, so the second
    // install must have no effect.
    device->SetMPEGModeDetectFun([]() -> const tagMpegFormat* { return nullptr; });
    return 0;
  });
  EXPECT_EQ(&Fetch, device->Poller()->GetMpegFormatFun());
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_EQ(ZU_OK, Locked([&] { return device->Disable(OUTPUT_MP); }));
  // The main output was the only one enabled, so disabling it is the last disable and removes the
  // timer.
  EXPECT_EQ(0u, device->DetectTimer());
  EXPECT_EQ(0u, pump->GetTimerCount());
  // Ten periods pass without a tick.
  EXPECT_EQ(0u, Advance(600));
  // The poller stays and its timer comes back with the next install.
  ASSERT_NE(nullptr, device->Poller());
  Locked([&] { return device->Enable(OUTPUT_MP, 0x10011); });
  Locked([&] {
    device->SetMPEGModeDetectFun(&Fetch);
    return 0;
  });
  EXPECT_EQ(1u, pump->GetTimerCount());
  // DeActivate stops and deletes it.
  EXPECT_EQ(ZU_OK, Locked([&] { return device->DeActivate(); }));
  // TearDown deactivates this device once more, so a second call has to find nothing left to
  // delete.
  EXPECT_EQ(nullptr, device->Poller());
  EXPECT_EQ(0u, pump->GetTimerCount());
}

TEST_F(MpegPoller, FiveFieldsAreCompared) {
  // The stored format is still blank, so the first poll counts as a change.
  ASSERT_TRUE(Programmed());
  EXPECT_FALSE(Programmed());  // unchanged
  struct Case {
    const char* field;
    std::function<void(tagMpegFormat&)> change;
    bool programs;
  } cases[] = {
      {"HSize", [](tagMpegFormat& f) { f.HSize = 704; }, true},
      {"VSize", [](tagMpegFormat& f) { f.VSize = 480; }, true},
      {"DispHsize", [](tagMpegFormat& f) { f.DispHsize = 704; }, true},
      {"Framerate", [](tagMpegFormat& f) { f.Framerate = 4; }, true},
      {"scan", [](tagMpegFormat& f) { f.SetProgressiveSeq(true); }, true},
      {"DispVsize", [](tagMpegFormat& f) { f.DispVsize = 480; }, false},
      {"AFD", [](tagMpegFormat& f) { f.AFD = 9; }, false},
      {"AspectCode", [](tagMpegFormat& f) { f.AspectCode = 2; }, false},
      {"Par", [](tagMpegFormat& f) { f.Par = 0x01010101; }, false},
      {"clock", [](tagMpegFormat& f) { f.SetClockFreq(3); }, false},
  };
  // Each row changes one field of the base format, polls once, and puts the field back.
  for (const Case& c : cases) {
    const tagMpegFormat before = g_published;
    c.change(g_published);
    EXPECT_EQ(c.programs, Programmed()) << c.field;
    g_published = before;
    // Going back is itself a change for a compared field, so it takes a tick to bring the device
    // to the base format before the next row. The other fields need none.
    if (c.programs) {
      EXPECT_TRUE(Programmed()) << c.field << " back";
    }
  }
  // The fields that did not count reach the device with the next counted change.
  g_published.AspectCode = 2;
  // The aspect code alone would not trigger programming; the rate change does, and the whole
  // format goes along with it.
  g_published.Framerate = 4;
  EXPECT_TRUE(Programmed());
  EXPECT_EQ(2, device->GetAspectCode());
}

TEST_F(MpegPoller, AFormatWithAZeroSizeIsStoredButNotProgrammed) {
  g_published.DispVsize = 0;
  // HSize differs from the blank stored format, so this poll sees a change and stores it, but the
  // zero height keeps it from the device.
  EXPECT_FALSE(Programmed());
  EXPECT_EQ(0u, device->Poller()->StoredFormat().DispVsize);
  EXPECT_EQ(720u, device->Poller()->StoredFormat().HSize);
  // The signal is still the one the device had before the first poll.
  EXPECT_EQ(0x20001u, device->GetSignal());
  EXPECT_FALSE(Programmed());  // stored: no change
  g_published.DispVsize = 576;
  // DispVsize isn't compared, so restoring it alone would go unnoticed; the new HSize makes the
  // poll count.
  g_published.HSize = 704;
  EXPECT_TRUE(Programmed());
}

TEST_F(MpegPoller, ANullFormatIsNoChangeAndOtherMessagesAreRefused) {
  g_null = true;
  EXPECT_FALSE(Programmed());
  TTMessage other(MSG_AFTER_SIGNAL_CHANGE);
  // The poller handles its timer's message only and answers another type with a failure.
  EXPECT_EQ(ZU_E_FAIL, device->Poller()->ProcessEvent(&other));
  g_null = false;
  // The null poll left the stored format blank, so the first real format still counts as new.
  EXPECT_TRUE(Programmed());
}

TEST_F(MpegPoller, TheLastDisableMakesTheNextPollProgramTheSameFormatAgain) {
  ASSERT_TRUE(Programmed());
  EXPECT_FALSE(Programmed());
  Locked([&] { return device->Disable(OUTPUT_MP); });
  // The last disable clears the stored format. Without that the unchanged format would match and
  // the re-enabled device would never be programmed.
  EXPECT_EQ(0u, device->Poller()->StoredFormat().HSize);
  Locked([&] { return device->Enable(OUTPUT_MP, 0x10011); });
  // The disable removed the timer, and enabling alone doesn't bring it back; this install does.
  Locked([&] {
    device->SetMPEGModeDetectFun(&Fetch);
    return 0;
  });
  // Discards the messages of the disable and enable, since Programmed checks the first one it
  // finds.
  TakeMessages();
  EXPECT_TRUE(Programmed());
  EXPECT_EQ(0x2000Du, device->GetSignal());
}

}  // namespace
}  // namespace mpegtest
