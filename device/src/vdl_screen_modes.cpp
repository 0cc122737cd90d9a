// Screen modes: the PC input's picture geometry (sizes, positions, sampling clock and phase) and
// the capture window of the automatic adjustment, kept for each of 78 display timings. The record
// of /etc/arib/VDL_SM is the table of 28-byte records, big-endian:
//   0 flags (bit 15: adjusted), 2 H size, 4 H position, 6 V size, 8 V position, 10 clock (menu, 50
//   the timing's own), 12 phase, 14-20 capture x, width, y, height, 22 reserved, 24 default clock
//   (32 bits); 0xFFFF: unset.
#include <unistd.h>

#include <cstdio>

#include "VDLVideo.h"
#include "platform/paths.h"
#include "vdl_display_client.h"
#include "vdl_video_record.h"

// Keeps the PC input's geometry for each display timing and sends it to the display device.
// SM_GetCurGrpID matches the main window's saved signal to a timing group, and the set, get and
// update calls work on that group's record; without a group they give up. SM_SetScreen stores and
// sends single values or runs the automatic adjustment, and SM_GetScreen asks the device where a
// value is unset. SM_Update adjusts a timing not yet flagged as adjusted, then replays what is
// stored.
extern "C" void APP_VDLCallbackHandler(uint32_t reason);

namespace {

const char kSource[] = "Src/VDL_SM";

constexpr uint32_t kGroups = 78, kBytes = 28;
constexpr uint16_t kUnset = 0xFFFF, kAdjusted = 0x8000;
vdl::VideoRecord<kGroups * kBytes> record;

// These are byte offsets in a record. SM_SetDefault walks from kHSize to kCapH in steps of 2, so
// the fields between must stay 16 bits wide without gaps. The default clock alone takes four
// bytes.
enum Field : uint32_t { kFlags = 0, kHSize = 2, kHPos = 4, kVSize = 6, kVPos = 8, kClock = 10, kPhase = 12,
                        kCapX = 14, kCapW = 16, kCapY = 18, kCapH = 20, kDefaultClock = 24 };

int32_t cur_group = -1;

// The timings: signal code, frame rate, group.
struct Timing {
  uint16_t code;
  uint8_t rate;
  uint8_t group;
};
// Code and rate must both match: 303 at 60 is group 0, 303 at 70 is none. Codes 317 and 319 at 60
// share group 49, and no row uses groups 64 and 65. A group number is a place in the saved record,
// so renumbering would hand stored geometry to another timing.
const Timing kTimings[] = {
    {303, 60, 0},  {303, 72, 1},  {303, 75, 2},  {303, 85, 3},  {304, 70, 4},  {304, 85, 5},  {307, 60, 6},
    {305, 56, 7},  {305, 60, 8},  {305, 72, 9},  {305, 75, 10}, {305, 85, 11}, {306, 60, 12}, {306, 70, 13},
    {306, 75, 14}, {306, 85, 15}, {308, 60, 16}, {308, 70, 17}, {308, 75, 18}, {308, 85, 19}, {309, 70, 20},
    {309, 75, 21}, {309, 85, 22}, {310, 60, 23}, {311, 60, 24}, {311, 70, 25}, {311, 75, 26}, {312, 60, 27},
    {312, 70, 28}, {312, 75, 29}, {312, 85, 30}, {313, 60, 31}, {313, 70, 32}, {313, 75, 33}, {313, 85, 34},
    {314, 60, 35}, {314, 70, 36}, {314, 75, 37}, {314, 85, 38}, {315, 60, 39}, {315, 65, 40}, {320, 60, 41},
    {320, 70, 42}, {320, 75, 43}, {321, 60, 44}, {321, 70, 45}, {321, 75, 46}, {316, 60, 47}, {318, 60, 48},
    {317, 60, 49}, {319, 60, 49}, {326, 60, 50}, {326, 50, 51}, {323, 60, 52}, {323, 50, 53}, {327, 60, 54},
    {327, 50, 55}, {329, 60, 56}, {329, 50, 57}, {325, 60, 58}, {325, 50, 59}, {324, 60, 60}, {324, 50, 61},
    {328, 60, 62}, {328, 50, 63}, {208, 60, 66}, {208, 50, 67}, {212, 60, 68}, {212, 50, 69}, {215, 60, 70},
    {215, 50, 71}, {210, 60, 72}, {210, 50, 73}, {209, 60, 74}, {209, 50, 75}, {213, 60, 76}, {213, 50, 77},
};

// Group 2's clock is at 2 * 28 + 10 = 66. The group must not be negative, as the cast would turn
// -1 into an offset far outside the record.
uint32_t At(int32_t group, Field f) { return static_cast<uint32_t>(group) * kBytes + f; }
uint16_t Get(int32_t group, Field f) { return record.U16(At(group, f)); }
void Put(int32_t group, Field f, uint16_t v) { record.SetU16(At(group, f), v); }
void Adjusted(int32_t group) { Put(group, kFlags, static_cast<uint16_t>(Get(group, kFlags) | kAdjusted)); }
uint32_t DefaultClock(int32_t group) { return record.U32(At(group, kDefaultClock)); }

uint32_t Send(uint32_t command, uint32_t value) { return VexoSetScreen(gSockfd, command, value); }
// Scales menu 0-100 to device 0-63 with rounding: 50 gives (3150 + 50) / 100 = 32 and 100 gives
// 63.
uint32_t PhaseToDevice(uint32_t menu) { return (menu * 63 + 50) / 100; }

// What each timing's fields may hold when read: the flags only the adjusted bit, the six menu values
// 0-100 or unset, the default clock a 16-bit device value or unset (0xFFFF). The capture window
// takes any 16-bit value and the reserved word is kept as it is.
const vdl::VideoField kRanges[] = {
    // name, at, count, stride, width, signed, low, high, bits, unset, fallback
    {"flags", kFlags, kGroups, kBytes, 2, false, 0, 0, kAdjusted, vdl::kNoUnset, 0},
    {"H size", kHSize, kGroups, kBytes, 2, false, 0, 100, 0, kUnset, kUnset},
    {"H position", kHPos, kGroups, kBytes, 2, false, 0, 100, 0, kUnset, kUnset},
    {"V size", kVSize, kGroups, kBytes, 2, false, 0, 100, 0, kUnset, kUnset},
    {"V position", kVPos, kGroups, kBytes, 2, false, 0, 100, 0, kUnset, kUnset},
    {"clock", kClock, kGroups, kBytes, 2, false, 0, 100, 0, kUnset, kUnset},
    {"phase", kPhase, kGroups, kBytes, 2, false, 0, 100, 0, kUnset, kUnset},
    {"default clock", kDefaultClock, kGroups, kBytes, 4, false, 0, 0xFFFF, 0, vdl::kNoUnset, kUnset},
};
const vdl::VideoChecks kChecks = {VDL_CFG_ID_SM, kSource, kRanges, sizeof kRanges / sizeof kRanges[0], SM_SetDefault};

VDL_RESULT Load(const uint8_t* buffer, uint32_t size) {
  return record.Load(buffer, size, "SM_LoadData", "BufIndex == Size", kChecks);
}
VDL_RESULT Save(uint8_t* buffer, uint32_t* size) { return record.Save(buffer, size); }
VDL_RESULT Size(uint32_t* size) { return record.Size(size); }
// Answers 0 and accepts a null pointer.
VDL_RESULT GetChanged(uint32_t* out) {
  if (out) *out = 0;
  return VDL_OK;
}

VDLVideoCfg_t Pristine() {
  using vdl::Slot;
  VDLVideoCfg_t t = {};
  // The first entry, the start-up routine in the picture-mode table, is null here.
  t.Head = {nullptr, SM_SetDefault, Load, Save, Size};
  t.Slot[0] = Slot<GetChanged>;
  t.Slot[1] = Slot<SM_SetScreen>;
  t.Slot[2] = Slot<SM_GetScreen>;
  t.Slot[3] = Slot<SM_Update>;
  return t;
}

}  // namespace

VDLVideoCfg_t VDLVideoSM = Pristine();

extern "C" {

int32_t SM_GetCurGrpID(void) {
  int32_t group = -1;
  // Other inputs have no group, so the set, get and update calls do nothing to the record for
  // them.
  if (VDL_Comm_GetInputID(VDL_MAIN_WIN) == 451) {
    const VDLSavedSignal s = vdl::LoadSavedSignal(VDL_MAIN_WIN);
    for (const Timing& t : kTimings)
      if (t.code == s.VideoFormat && t.rate == s.RefreshRate) group = t.group;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 3, kSource, "SMGrpID = %d\n", static_cast<int>(group));
  return group;
}

VDL_RESULT SM_SetScreen(uint32_t command, uint32_t value) {
  const int32_t g = SM_GetCurGrpID();
  if (g < 0) return VDL_NOT_SUPPORTED;
  switch (command) {
    case 4:
      Send(4, PhaseToDevice(value));
      Put(g, kPhase, static_cast<uint16_t>(value));
      Adjusted(g);
      break;
    case 5:
      // The menu value is an offset around 50 from the timing's own clock: with a default of 1344,
      // menu 60 sends 1354 and menu 40 sends 1334.
      Send(5, value + DefaultClock(g) - 50);
      Put(g, kClock, static_cast<uint16_t>(value));
      Adjusted(g);
      break;
    case 0: case 1: case 2: case 3: {
      // Indexed by the command, 0-3, so the order must follow the device's command numbers.
      static const Field kFields[] = {kHSize, kHPos, kVSize, kVPos};
      Send(command, value);
      Put(g, kFields[command], static_cast<uint16_t>(value));
      Adjusted(g);
      break;
    }
    case 7:
      // Back to the middle values. Clearing the adjusted flag as well lets the next SM_Update run
      // the automatic adjustment again for groups below 64.
      for (Field f : {kHSize, kHPos, kVSize, kVPos, kClock, kPhase}) Put(g, f, 50);
      Put(g, kFlags, static_cast<uint16_t>(Get(g, kFlags) & ~kAdjusted));
      Send(5, DefaultClock(g));
      // 32 is what PhaseToDevice gives for the menu value 50 just stored.
      Send(4, 32);
      Send(1, 50);
      Send(0, 50);
      Send(3, 50);
      Send(2, 50);
      Send(7, value);
      break;
    case 8: {
      // The default clock is taken from the device first, because the clock sent for value 0 is
      // computed from it.
      record.SetU32(At(g, kDefaultClock), VexoGetScreen(gSockfd, 105));
      if (value == 0) {
        Put(g, kClock, 50);
        Send(5, DefaultClock(g));
      }
      Send(7, value);
      // An answer of 0 leaves the capture window, phase and adjusted flag as they were, so
      // SM_Update can tell that this attempt brought nothing.
      if (Send(8, value) == 0) {
        VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "\n VexoSetScreen() Return value is = 0, will not save the save the data!\n");
        break;
      }
      VexoWindowPosition capture = {};
      capture.Selector = 2;
      VexoGetWindowPosition(gSockfd, &capture);
      {
        // The four words change under one lock, so a save cannot mix an old window with a new one.
        vdl::StoreLock lock;
        Put(g, kCapX, capture.X);
        Put(g, kCapW, capture.Width);
        Put(g, kCapY, capture.Y);
        Put(g, kCapH, capture.Height);
      }
      VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "\n Get Capture %x %x \n", capture.X, capture.Y);
      // Turns the device phase into a menu value: 32 gives (3200 + 32) / 64 = 50.
      Put(g, kPhase, static_cast<uint16_t>((static_cast<uint16_t>(VexoGetScreen(gSockfd, 104)) * 100 + 32) / 64));
      // Read again after the adjustment, so that menu 50 now stands for the clock it found.
      record.SetU32(At(g, kDefaultClock), VexoGetScreen(gSockfd, 105));
      Put(g, kClock, 50);
      Send(9, 0);
      for (Field f : {kHSize, kHPos, kVSize, kVPos}) Put(g, f, 50);
      Adjusted(g);
      break;
    }
    default:
      Send(command, value);
      return VDL_NOT_SUPPORTED;
  }
  VDL_CFG_SaveSingleInfo(VDL_CFG_ID_SM);
  return VDL_OK;
}

VDL_RESULT SM_GetScreen(uint32_t command, uint32_t* value) {
  if (!value) return VDL_NULL_POINTER;
  const int32_t g = SM_GetCurGrpID();
  // The range test also protects the table below, which is indexed by command - 100: 100 is H
  // size, 105 the clock.
  if (g < 0 || command < 100 || command > 105) return VDL_NOT_SUPPORTED;
  static const Field kFields[] = {kHSize, kHPos, kVSize, kVPos, kPhase, kClock};
  uint32_t v = Get(g, kFields[command - 100]);
  if (v == kUnset) {
    // An unset clock needs no device read, as 50 means the timing's own clock by definition.
    if (command == 105) {
      v = 50;
    } else {
      v = VexoGetScreen(gSockfd, command);
      // Scales device 0-63 back to menu 0-100, so 63 gives 6331 / 63 = 100.
      if (command == 104) v = (v * 100 + 31) / 63;
    }
  }
  *value = v;
  return VDL_OK;
}

VDL_RESULT SM_Update(void) {
  const int32_t g = SM_GetCurGrpID();
  {
    vdl::StoreLock lock;
    cur_group = g;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 3, kSource, "CurSMGrpID = %d\n", static_cast<int>(g));
  if (g < 0) return VDL_FAILED;
  // Groups 66-77 are left out of the automatic adjustment and go straight to the replay, if they
  // are flagged.
  if (!(Get(g, kFlags) & kAdjusted) && g < 64) {
    // The handler is called with 0 before the adjustment and with 1 after it. A return added in
    // between would lose the second call.
    APP_VDLCallbackHandler(0);
    SM_SetScreen(8, 1);
    // If the first attempt stored no capture window, both positions are still unset and a second
    // one runs with 0, which also puts the clock back to the timing's own.
    if (Get(g, kCapX) == kUnset && Get(g, kCapY) == kUnset) {
      VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "\n Use user menu Auto Sync!\n");
      SM_SetScreen(8, 0);
    }
    APP_VDLCallbackHandler(1);
  } else {
    Send(9, 0);
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "\n SM_Update %x %x \n", Get(g, kCapX), Get(g, kCapY));
  // The flag is tested anew because the adjustment above may just have set it. Without it there is
  // nothing to replay.
  if (!(Get(g, kFlags) & kAdjusted)) return VDL_OK;
  if (Get(g, kClock) != kUnset) Send(5, Get(g, kClock) + DefaultClock(g) - 50);
  if (Get(g, kPhase) != kUnset) Send(4, PhaseToDevice(Get(g, kPhase)));
  // Pairs a field with its device command, in the order sent: the position comes before the size
  // on each axis, as in the reset of SM_SetScreen.
  static const std::pair<Field, uint32_t> kRest[] = {{kHPos, 1}, {kHSize, 0}, {kVPos, 3}, {kVSize, 2}};
  for (const auto& r : kRest)
    if (Get(g, r.first) != kUnset) Send(r.second, Get(g, r.first));
  return VDL_OK;
}

VDL_RESULT SM_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  // Modes 0 and 3 forget everything, including the adjusted flag, so groups below 64 are adjusted
  // again when next shown. Mode 1 sets just the six menu values to 50 and keeps flags, capture
  // windows and default clocks.
  if (mode == 0 || mode == 3) {
    vdl::StoreLock lock;
    for (int32_t g = 0; g < static_cast<int32_t>(kGroups); g++) {
      Put(g, kFlags, 0);
      // Covers the ten words from byte 2 to byte 20; the reserved word at 22 is not touched.
      for (uint32_t f = kHSize; f <= kCapH; f += 2) Put(g, static_cast<Field>(f), kUnset);
      record.SetU32(At(g, kDefaultClock), kUnset);
    }
  } else if (mode == 1) {
    {
      vdl::StoreLock lock;
      for (int32_t g = 0; g < static_cast<int32_t>(kGroups); g++)
        for (Field f : {kHSize, kHPos, kVSize, kVPos, kClock, kPhase}) Put(g, f, 50);
    }
    // The PC settings file goes with the user's geometry (removed directly, never through a shell).
    unlink(plat::Path("/etc/arib/PCInfo").c_str());
    // Sends the same middle values to the device, phase 32 being menu 50. The clock is not sent
    // here.
    Send(4, 32);
    Send(1, 50);
    Send(0, 50);
    Send(3, 50);
    Send(2, 50);
  } else if (mode == 2 || mode == 4) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Not support this mode\n");
  }
  return VDL_OK;
}

}  // extern "C"

namespace vdl {

// Puts back the table, the record and the group number, so that a new start finds no timing
// selected.
void ResetScreenModes() {
  VDLVideoSM = Pristine();
  record.Clear();
  StoreLock lock;
  cur_group = -1;
}

}  // namespace vdl
