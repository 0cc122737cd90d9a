// Picture modes: the user's contrast, brightness, saturation, hue, sharpness and picture commands
// per window, picture-mode group and mode (0 User, 1 Standard, 2 Mild, 3 Vivid), applied to the
// video processor through the value ranges. The record of /etc/arib/VDL_VideoPM (3312 bytes):
//   0   source-effect word of each window (1: one set of modes for every source)
//   8   current mode per window and picture-mode group 0-6
//   64  the 58-byte mode records, window 0 then 1, groups 0-6, modes 0-3
// A mode record: 0 register flags (bit 7 - item: use the stored register value), 1-5 menu values
// (contrast, brightness, saturation, hue, sharpness), 6-15 their register values (16 bits),
// 16-30 picture commands 0-14, 33 command 20, 34 command 22, 35 command 21, 37 command 24 (the
// backlight's menu value), 57 command 45.
#include <cstdio>

#include "VDLVideo.h"
#include "vdl_display_client.h"
#include "vdl_video_record.h"

namespace {

// Keeps the picture settings of both windows in one byte record and sends them to the video
// processor. PM_Apply turns a window's group and current mode into a record offset, puts it in
// current and replays the stored values through the setters. The setters find their record through
// that offset, so they store and send nothing until PM_Apply or PM_SetMenuData has set it. A new
// value is written to the record, converted by the value ranges, sent and marked for saving. The
// offset is read and written under the store's lock.
const char kSource[] = "Src/VDL_VideoPM";

constexpr uint32_t kPmGroups = 7, kModes = 4, kModeBytes = 58, kAllSources = 6;
constexpr uint32_t kStandard = 1;
// The size is the 64-byte head plus 2 windows * 7 groups * 4 modes * 58 bytes: 64 + 3248 = 3312.
// The offsets in kRanges are built on the same layout and must move with it.
vdl::VideoRecord<64 + 2 * kPmGroups * kModes * kModeBytes> record;

// The record each window shows (its byte offset), -1 before the first apply.
int32_t current[2] = {-1, -1};

// The order is part of the record layout: an item's menu byte is at 1 + item, its register word at
// 6 + 2 * item and its flag is 0x80 >> item. For kHue (3) that is byte 4, word 12 and flag 0x10.
// The same number also picks the value range in VideoMinMax.
enum Item { kContrast, kBrightness, kSaturation, kHue, kSharpness };

uint32_t EffectAt(uint32_t window) { return 4 * window; }
// The last word, window 1 and group 6, is at 8 + 4 * 13 = 60 and ends at 64, where the mode
// records begin.
uint32_t ModeWordAt(uint32_t window, uint32_t group) { return 8 + 4 * (window * kPmGroups + group); }
// Window 1, group 2, mode 3 is record (7 + 2) * 4 + 3 = 39, at 64 + 39 * 58 = 2326. The arguments
// are not checked here, so callers must have limited them first.
uint32_t RecordAt(uint32_t window, uint32_t group, uint32_t mode) {
  return 64 + ((window * kPmGroups + group) * kModes + mode) * kModeBytes;
}

void Mark() { VDL_CFG_SaveSingleInfo(VDL_CFG_ID_VIDEO_PM); }

// The picture-mode group of a window: 6 with one set for every source, else its video group.
int32_t PmGroup(uint32_t window) {
  // Callers must sort out two results before they index the record: -1, for a window that does not
  // exist, and 7, a video group that has no mode records.
  if (window > VDL_SUB_WIN) return -1;
  if (record.U32(EffectAt(window)) == 1) return kAllSources;
  return vdl::VideoGroup(window);
}

// A stored mode word a damaged file could have set past the table reads as Standard.
uint32_t CurrentMode(uint32_t window, uint32_t group) {
  const uint32_t mode = record.U32(ModeWordAt(window, group));
  return mode < kModes ? mode : kStandard;
}

// Gives -1 both for a window out of range and for one that has no record yet, so callers need a
// single test.
int32_t Current(uint32_t window) {
  if (window > VDL_SUB_WIN) return -1;
  vdl::StoreLock lock;
  return current[window];
}

// Returns true when there is no record to work on. Its callers then return VDL_OK, so a setting
// made too early is dropped with a log line and is not an error.
bool NoCurrent(uint32_t window, int32_t* at) {
  *at = Current(window);
  if (*at >= 0) return false;
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "pCurPMSetting null!\n");
  return true;
}

// Stores a menu value (limited to 100) in the current record, clearing the item's register flag
// when it changes; gives the register value to send.
uint16_t StoreItem(uint32_t window, uint32_t at, Item item, uint32_t value, bool neutral = false) {
  // The limit comes before the narrowing to a byte; otherwise 300 would turn into 44 and pass as a
  // valid menu value.
  const uint8_t menu = static_cast<uint8_t>(value > 100 ? 100 : value);
  const uint8_t flag = static_cast<uint8_t>(0x80u >> item);
  bool changed = false;
  uint8_t flags;
  {
    // The value and its flag change under one lock, so that a save cannot catch a new menu value
    // beside the flag of the old one.
    vdl::StoreLock lock;
    flags = record.U8(at);
    // PM_Apply passes the stored value back in. It compares equal here, so a replay keeps the
    // register flag and does not mark the record from this function.
    if (record.U8(at + 1 + item) != menu) {
      record.SetU8(at + 1 + item, menu);
      flags = static_cast<uint8_t>(flags & ~flag);
      record.SetU8(at, flags);
      changed = true;
    }
  }
  if (changed) Mark();
  // A flag that is still set means the stored register word wins over the menu value, and over
  // neutral as well.
  if (flags & flag) return record.U16(at + 6 + 2 * item);
  // With neutral the processor gets the register value of menu 50, while the record keeps what the
  // user chose for signals where the item does apply.
  return VideoMinMax_MenuToReg(static_cast<uint32_t>(item), window, neutral ? 50 : menu);
}

// Without a current record the result is VDL_OK and *out is left untouched, so the caller should
// set it beforehand.
VDL_RESULT GetItem(uint32_t window, Item item, uint32_t* out) {
  if (!out) return VDL_NULL_POINTER;
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  const uint8_t flags = record.U8(static_cast<uint32_t>(at));
  uint32_t menu = record.U8(static_cast<uint32_t>(at) + 1 + item);
  // A flagged item is driven by its register word, so the menu value shown is worked back from
  // that word and not read from the menu byte.
  if (flags & (0x80u >> item)) menu = VideoMinMax_RegToMenu(static_cast<uint32_t>(item), window,
                                                            record.U16(static_cast<uint32_t>(at) + 6 + 2 * item));
  *out = menu > 100 ? 100 : menu;
  return VDL_OK;
}

// Signals whose hue can be adjusted (NTSC-coded pictures); the component input also for HD ones.
bool HueApplies(int32_t group, uint32_t code) {
  // Both ends of a range count: 108 matches, 109 does not.
  auto in = [code](uint32_t lo, uint32_t hi) { return code >= lo && code <= hi; };
  if (in(103, 108) || in(111, 116) || code == 201 || code == 205 || code == 208 || code == 211) return true;
  // These codes count for group 4 alone: 120 can have its hue adjusted there, but gives false for
  // group 1.
  return group == 4 && (in(119, 123) || in(209, 210) || code == 213);
}

// The byte a picture command is kept in, or -1.
int32_t CommandAt(uint32_t command) {
  // Commands 0-14 lie in a row from byte 16, so command 14 is at byte 30. The rest have single
  // places. PM_Apply uses the result without testing for -1, so a command added to its list needs
  // a place here too.
  if (command <= 14) return static_cast<int32_t>(16 + command);
  switch (command) {
    case 20: return 33;
    case 22: return 34;
    case 21: return 35;
    case 24: return 37;
    case 45: return 57;
    default: return -1;
  }
}

// One group's resolution for the data records: group 8 is the window's own.
bool RecordOf(uint32_t window, uint32_t group, uint32_t mode, uint32_t* at, VDL_RESULT* fail) {
  // On failure *at is left unset and *fail holds the result to return; on success it is the other
  // way round.
  if (window > VDL_SUB_WIN || mode >= kModes) {
    *fail = VDL_BAD_PARAMETER;
    return false;
  }
  int32_t g = group == 8 ? PmGroup(window) : static_cast<int32_t>(group);
  // Group 7 fails whether it came from the window or was passed in directly. Other numbers outside
  // 0-6, such as 9, are a bad parameter.
  if (g == -1 || g == 7) {
    *fail = VDL_FAILED;
    return false;
  }
  if (g < 0 || g >= static_cast<int32_t>(kPmGroups)) {
    *fail = VDL_BAD_PARAMETER;
    return false;
  }
  *at = RecordAt(window, static_cast<uint32_t>(g), mode);
  return true;
}

// Serves the four data calls: set picks the direction, menu picks the menu bytes or the register
// words. The group and mode named need not be the ones on screen, and nothing is sent to the
// processor.
VDL_RESULT ModeData(uint32_t window, uint32_t group, uint32_t mode, uint16_t* values, bool set, bool menu) {
  if (!values) return VDL_NULL_POINTER;
  uint32_t at;
  VDL_RESULT fail;
  if (!RecordOf(window, group, mode, &at, &fail)) return fail;
  {
    vdl::StoreLock lock;
    // The five values are in Item order: contrast, brightness, saturation, hue, sharpness.
    for (uint32_t i = 0; i < 5; i++) {
      if (menu && set) record.SetU8(at + 1 + i, static_cast<uint8_t>(values[i]));
      else if (menu) values[i] = record.U8(at + 1 + i);
      else if (set) record.SetU16(at + 6 + 2 * i, values[i]);
      else values[i] = record.U16(at + 6 + 2 * i);
    }
    // Writing menu values also makes that record the current one, so the setters that follow
    // change it. The window's mode word stays as it was, and the next PM_Apply goes back to the
    // mode that word names.
    if (set && menu) current[window] = static_cast<int32_t>(at);
  }
  if (set) Mark();
  return VDL_OK;
}

// Loads one default mode record (both windows) from its five-byte item: brightness, contrast,
// hue, saturation, sharpness.
bool LoadMode(void* group_item, uint32_t group, uint32_t mode) {
  // Indexed by mode number, so the order must stay User, Standard, Mild, Vivid.
  static const char* const kNames[kModes] = {"User.menu_value", "Standard.menu_value", "Mild.menu_value",
                                             "Vivid.menu_value"};
  // Asking for five bytes makes a shorter leaf come back as null, which keeps p[4] inside the
  // data.
  const uint8_t* p = vdl::DefaultsLeaf(group_item, kNames[mode], 5);
  if (!p) {
    VDL_ASSERT_TEXT("PM_SetDefault", "pData != ((void *)0)");
    return false;
  }
  vdl::StoreLock lock;
  for (uint32_t window = 0; window < 2; window++) {
    const uint32_t at = RecordAt(window, group, mode);
    // With the flags cleared the new menu values take effect; a flag left set would keep the old
    // register word in use.
    record.SetU8(at, 0);
    // The leaf's order differs from Item order (brightness comes first), so each byte is placed by
    // name and the five cannot be copied as a block.
    record.SetU8(at + 1 + kBrightness, p[0]);
    record.SetU8(at + 1 + kContrast, p[1]);
    record.SetU8(at + 1 + kHue, p[2]);
    record.SetU8(at + 1 + kSaturation, p[3]);
    record.SetU8(at + 1 + kSharpness, p[4]);
    record.SetU8(at + 16 + 1, 2);   // noise reduction
    record.SetU8(at + 16 + 7, 10);  // dynamic contrast
    record.SetU8(at + 33, 1);       // MPEG noise reduction
  }
  return true;
}

// Fits PM_Init, which takes no argument, to the pointer parameter of the table's start-up entry.
VDL_RESULT Init(void*) { return PM_Init(); }
// What each field may hold when read: the source-effect words 0 or 1, the current modes 0-3; in each
// mode record the register flags only bits 7-3, the five menu values and the backlight's 0-100.
// The register values and the other picture commands take any value of their width; the reserved
// bytes are kept as they are.
constexpr uint32_t kRecords = 2 * kPmGroups * kModes;
// A row describes one field repeated count times, stride bytes apart. Hue starts at 64 + 1 + 3 =
// 68 and comes again at 126, 184 and so on for 56 records. The mask 0xF8 is the five item flags,
// 0x80 down to 0x08, joined.
const vdl::VideoField kRanges[] = {
    // name, at, count, stride, width, signed, low, high, bits, unset, fallback
    {"source effect", 0, 2, 4, 4, false, 0, 1, 0, vdl::kNoUnset, 0},
    {"current mode", 8, 2 * kPmGroups, 4, 4, false, 0, kModes - 1, 0, vdl::kNoUnset, kStandard},
    {"register flags", 64, kRecords, kModeBytes, 1, false, 0, 0, 0xF8, vdl::kNoUnset, 0},
    {"contrast", 64 + 1 + kContrast, kRecords, kModeBytes, 1, false, 0, 100, 0, vdl::kNoUnset, 50},
    {"brightness", 64 + 1 + kBrightness, kRecords, kModeBytes, 1, false, 0, 100, 0, vdl::kNoUnset, 50},
    {"saturation", 64 + 1 + kSaturation, kRecords, kModeBytes, 1, false, 0, 100, 0, vdl::kNoUnset, 50},
    {"hue", 64 + 1 + kHue, kRecords, kModeBytes, 1, false, 0, 100, 0, vdl::kNoUnset, 50},
    {"sharpness", 64 + 1 + kSharpness, kRecords, kModeBytes, 1, false, 0, 100, 0, vdl::kNoUnset, 50},
    {"backlight", 64 + 37, kRecords, kModeBytes, 1, false, 0, 100, 0, vdl::kNoUnset, 50},
};
// The row count comes from the array itself, so a new row needs no second change.
const vdl::VideoChecks kChecks = {VDL_CFG_ID_VIDEO_PM, kSource, kRanges, sizeof kRanges / sizeof kRanges[0],
                                  PM_SetDefault};

VDL_RESULT Load(const uint8_t* buffer, uint32_t size) {
  return record.Load(buffer, size, "PM_LoadData", "BufIndex == Size", kChecks);
}
VDL_RESULT Save(uint8_t* buffer, uint32_t* size) { return record.Save(buffer, size); }
VDL_RESULT Size(uint32_t* size) { return record.Size(size); }
// The third word, u, is passed along and ignored by the function behind it. With it the call uses
// the full five words a slot can carry.
VDL_RESULT SetMenu(uint32_t w, uint32_t g, uint32_t u, uint32_t m, const uint16_t* v) { return PM_SetMenuData(w, g, u, m, v); }
VDL_RESULT SetReg(uint32_t w, uint32_t g, uint32_t u, uint32_t m, const uint16_t* v) { return PM_SetRegData(w, g, u, m, v); }

// Builds the table from nothing, both at program start and in ResetPictureModes, so the two cannot
// drift apart.
VDLVideoCfg_t Pristine() {
  using vdl::Slot;
  VDLVideoCfg_t t = {};
  t.Head = {Init, PM_SetDefault, Load, Save, Size};
  // The position in this list is the slot number: PM_SetBrightness is slot 0 and PM_Apply slot 21.
  // An entry put in the middle would shift the calls after it.
  VDLSlot slots[] = {
      Slot<PM_SetBrightness>,     Slot<PM_GetBrightness>, Slot<PM_SetContrast>,      Slot<PM_GetContrast>,
      Slot<PM_SetHue>,            Slot<PM_GetHue>,        Slot<PM_SetSaturation>,    Slot<PM_GetSaturation>,
      Slot<PM_SetSharpness>,      Slot<PM_GetSharpness>,  Slot<PM_SetPictureMode>,   Slot<PM_GetPictureMode>,
      Slot<SetMenu>,              Slot<PM_GetMenuData>,   Slot<SetReg>,              Slot<PM_GetRegData>,
      Slot<PM_SetPictureCommand>, Slot<PM_GetPictureCommand>, Slot<PM_SetSourceEffect>, Slot<PM_GetSourceEffect>,
      Slot<PM_ResetCustomData>,   Slot<PM_Apply>,
  };
  for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) t.Slot[i] = slots[i];
  return t;
}

}  // namespace

VDLVideoCfg_t VDLVideoPM = Pristine();

extern "C" {

VDL_RESULT PM_SetContrast(uint32_t window, uint32_t value) {
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  const uint32_t reg = StoreItem(window, static_cast<uint32_t>(at), kContrast, value);
  // The processor takes contrast at twice the register value, with 511 as the top: 200 is sent as
  // 400, while 300 gives 600 and is sent as 511.
  const uint32_t device = (2 * reg) & 0xFFFF;
  VexoSetContrast(gSockfd, window, device > 511 ? 511 : device);
  return VDL_OK;
}

VDL_RESULT PM_SetBrightness(uint32_t window, uint32_t value) {
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  VexoSetBrightness(gSockfd, window, StoreItem(window, static_cast<uint32_t>(at), kBrightness, value));
  return VDL_OK;
}

VDL_RESULT PM_SetSaturation(uint32_t window, uint32_t value) {
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  VexoSetSaturation(gSockfd, window, StoreItem(window, static_cast<uint32_t>(at), kSaturation, value));
  return VDL_OK;
}

// Sharpness and hue look at the group before the record: a bad window fails, and group 7 returns
// VDL_OK with nothing stored or sent.
VDL_RESULT PM_SetSharpness(uint32_t window, uint32_t value) {
  const int32_t group = PmGroup(window);
  if (group == -1) return VDL_FAILED;
  if (group == 7) return VDL_OK;
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  VexoSetSharpness(gSockfd, window, StoreItem(window, static_cast<uint32_t>(at), kSharpness, value));
  return VDL_OK;
}

VDL_RESULT PM_SetHue(uint32_t window, uint32_t value) {
  const int32_t group = PmGroup(window);
  if (group == -1) return VDL_FAILED;
  if (group == 7) return VDL_OK;
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  bool neutral = false;
  // Group 2 skips the signal test, so its hue is sent as set. For other groups info starts zeroed,
  // and a code still 0 after the read counts as a signal without hue.
  if (vdl::VideoGroup(window) != 2) {
    VDLSignalInfo info = {};
    uint32_t aspect = 0;
    vdl::ReadSignal(window, &info, &aspect);
    neutral = !HueApplies(vdl::VideoGroup(window), info.Code);
  }
  VexoSetHue(gSockfd, window, StoreItem(window, static_cast<uint32_t>(at), kHue, value, neutral));
  return VDL_OK;
}

VDL_RESULT PM_GetContrast(uint32_t window, uint32_t* value) { return GetItem(window, kContrast, value); }
VDL_RESULT PM_GetBrightness(uint32_t window, uint32_t* value) { return GetItem(window, kBrightness, value); }
VDL_RESULT PM_GetSaturation(uint32_t window, uint32_t* value) { return GetItem(window, kSaturation, value); }
VDL_RESULT PM_GetHue(uint32_t window, uint32_t* value) { return GetItem(window, kHue, value); }
VDL_RESULT PM_GetSharpness(uint32_t window, uint32_t* value) { return GetItem(window, kSharpness, value); }

VDL_RESULT PM_SetPictureMode(uint32_t window, uint32_t mode) {
  const int32_t group = PmGroup(window);
  if (group == -1) return VDL_FAILED;
  if (group == 7) return VDL_OK;
  // A mode past the table is stored as Standard and not refused. The word must be written before
  // PM_Apply, which reads it back to choose the record.
  record.SetU32(ModeWordAt(window, static_cast<uint32_t>(group)), mode < kModes ? mode : kStandard);
  PM_Apply(window);
  Mark();
  return VDL_OK;
}

VDL_RESULT PM_GetPictureMode(uint32_t window, uint32_t* mode) {
  if (!mode) return VDL_NULL_POINTER;
  const int32_t group = PmGroup(window);
  // Unlike PM_SetPictureMode, which accepts group 7 and does nothing, this fails for it, as there
  // is no mode to report.
  if (group == -1 || group == 7) return VDL_FAILED;
  *mode = CurrentMode(window, static_cast<uint32_t>(group));
  return VDL_OK;
}

VDL_RESULT PM_SetMenuData(uint32_t window, uint32_t group, uint32_t, uint32_t mode, const uint16_t* values) {
  // Casting const away is harmless here because ModeData just reads the values when set is true.
  return ModeData(window, group, mode, const_cast<uint16_t*>(values), true, true);
}
VDL_RESULT PM_GetMenuData(uint32_t window, uint32_t group, uint32_t, uint32_t mode, uint16_t* values) {
  return ModeData(window, group, mode, values, false, true);
}
VDL_RESULT PM_SetRegData(uint32_t window, uint32_t group, uint32_t, uint32_t mode, const uint16_t* values) {
  // Stores the register words without making the record current, unlike PM_SetMenuData.
  return ModeData(window, group, mode, const_cast<uint16_t*>(values), true, false);
}
VDL_RESULT PM_GetRegData(uint32_t window, uint32_t group, uint32_t, uint32_t mode, uint16_t* values) {
  return ModeData(window, group, mode, values, false, false);
}

VDL_RESULT PM_SetPictureCommand(uint32_t window, uint32_t command, uint32_t value) {
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  const int32_t group = PmGroup(window);
  if (group == -1) return VDL_FAILED;
  if (group == 7) return VDL_OK;
  const int32_t place = CommandAt(command);
  // By default the processor gets the whole value and the record its low byte; the cases below
  // change one or both.
  uint32_t device = value;
  uint8_t byte = static_cast<uint8_t>(value);
  // Command 21 has its own device call, so it is stored, sent and marked here and must not reach
  // VexoSetPictureCmd below.
  if (command == 21) {
    record.SetU8(static_cast<uint32_t>(at + place), byte);
    VexoSetMEMCMode(gSockfd, byte);
    Mark();
    return VDL_OK;
  }
  if (command == 24) {
    // The record keeps the backlight's menu value and the processor gets the low byte of its
    // register value, so PM_GetPictureCommand reads back what the user set.
    device = VideoMinMax_MenuToReg(VDL_RANGE_BACKLIGHT, window, byte) & 0xFFu;
  } else if (command == 45 && group == 3) {
    // Both copies are forced to 0, so for group 3 the record agrees with what was sent.
    VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "VGA set Dynamic Backlight Off!!\n");
    byte = 0;
    device = 0;
  }
  // This test must come before the one on place: command 1 has a place too, byte 17, and would
  // otherwise be stored in the current record alone.
  if (command == 1) {
    // Noise reduction is one setting for every mode of the group.
    vdl::StoreLock lock;
    for (uint32_t mode = 0; mode < kModes; mode++)
      record.SetU8(RecordAt(window, static_cast<uint32_t>(group), mode) + 16 + 1, byte);
  } else if (place >= 0) {
    record.SetU8(static_cast<uint32_t>(at + place), byte);
  } else {
    // A command without a place is still sent below; it is just not kept, so PM_Apply cannot bring
    // it back.
    VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "Command not support\n");
  }
  VexoSetPictureCmd(gSockfd, command, device);
  Mark();
  return VDL_OK;
}

VDL_RESULT PM_GetPictureCommand(uint32_t window, uint32_t command, uint32_t* value) {
  if (!value) return VDL_NULL_POINTER;
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  const int32_t place = CommandAt(command);
  // An unknown command reads as 0 with VDL_OK, whereas a missing current record leaves *value
  // untouched.
  if (place < 0) {
    VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "Command not support\n");
    *value = 0;
    return VDL_OK;
  }
  *value = record.U8(static_cast<uint32_t>(at + place));
  return VDL_OK;
}

VDL_RESULT PM_SetSourceEffect(uint32_t window, uint32_t mode) {
  // The value 1, which PmGroup takes as one set for every source, is refused here before anything
  // changes.
  if (mode == 1) {
    VDL_ASSERT_TEXT("PM_SetSourceEffect", "(Mode != _PM_FOR_ALLSOURCE_) && (Mode != _PM_FOR_ALLSOURCE_)");
    return VDL_BAD_PARAMETER;
  }
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  if (record.U32(EffectAt(window)) != mode) {
    record.SetU32(EffectAt(window), mode);
    Mark();
  }
  // The effect word takes part in choosing the group, so the settings are applied again, even when
  // the word did not change.
  return PM_Apply(window);
}

VDL_RESULT PM_GetSourceEffect(uint32_t window, uint32_t* mode) {
  if (!mode) return VDL_NULL_POINTER;
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  *mode = record.U32(EffectAt(window));
  return VDL_OK;
}

// Copies the five menu values now in use into the group's User record and makes that record
// current, so the user can go on adjusting from what is on screen. The flags, register words and
// picture commands of the User record stay, and so does the window's mode word.
VDL_RESULT PM_ResetCustomData(uint32_t window) {
  const int32_t group = PmGroup(window);
  if (group == -1) return VDL_FAILED;
  if (group == 7) return VDL_OK;
  int32_t at;
  if (NoCurrent(window, &at)) return VDL_OK;
  const uint32_t user = RecordAt(window, static_cast<uint32_t>(group), 0);
  {
    vdl::StoreLock lock;
    for (uint32_t i = 0; i < 5; i++) record.SetU8(user + 1 + i, record.U8(static_cast<uint32_t>(at) + 1 + i));
    current[window] = static_cast<int32_t>(user);
  }
  Mark();
  return VDL_OK;
}

VDL_RESULT PM_Apply(uint32_t window) {
  const int32_t group = PmGroup(window);
  if (group == -1) return VDL_FAILED;
  if (group == 7) return VDL_OK;
  const uint32_t at = RecordAt(window, static_cast<uint32_t>(group), CurrentMode(window, static_cast<uint32_t>(group)));
  {
    vdl::StoreLock lock;
    // This must come before the setters below, which look up their record through it; otherwise
    // they would write these values into the mode shown before.
    current[window] = static_cast<int32_t>(at);
  }
  PM_SetHue(window, record.U8(at + 1 + kHue));
  PM_SetContrast(window, record.U8(at + 1 + kContrast));
  PM_SetBrightness(window, record.U8(at + 1 + kBrightness));
  PM_SetSaturation(window, record.U8(at + 1 + kSaturation));
  PM_SetSharpness(window, record.U8(at + 1 + kSharpness));
  // Command 1 is written to the four modes of the group, so applying a mode spreads its noise
  // reduction to the other three. Commands 21 and 24 are not in the list and are not sent again
  // here.
  for (uint32_t command : {1u, 20u, 0u, 7u, 45u, 22u})
    PM_SetPictureCommand(window, command, record.U8(at + static_cast<uint32_t>(CommandAt(command))));
  return VDL_OK;
}

VDL_RESULT PM_Init(void) {
  const int32_t group = PmGroup(VDL_MAIN_WIN);
  if (group == -1) return VDL_FAILED;
  if (group == 7) return VDL_OK;
  // Groups 0-3 start in Standard in both windows, while groups 4-6 keep the mode they had. Nothing
  // is sent until PM_Apply.
  for (uint32_t window = 0; window < 2; window++)
    for (uint32_t g = 0; g < 4; g++) record.SetU32(ModeWordAt(window, g), kStandard);
  Mark();
  return VDL_OK;
}

// Modes 0, 1 and 3 load groups 0-5 in full, mode 2 just the User record of the main window's
// group, mode 4 that group's four records. The current offsets stay and nothing is sent, so the
// new values show after a PM_Apply.
VDL_RESULT PM_SetDefault(uint32_t mode, uint32_t, uint32_t) {
  VDL_RESULT result = VDL_OK;
  void* pm = Corv_Util_DM_GetItem(Corv_Util_DM_GetItem(VDL_CFG_GetDftSettingBuf(0, 0, 0), "Video"), "PictureMode");
  auto load_group = [&](uint32_t group, std::initializer_list<uint32_t> modes) {
    void* item = Corv_Util_DM_GetItem(pm, vdl::kVideoGroupNames[group]);
    if (!item) {
      VDL_ASSERT_TEXT("PM_SetDefault", "pPMData != ((void *)0)");
      return false;
    }
    // The order has no effect on the result, as each mode has its own record; it just decides what
    // is already loaded when a leaf is missing.
    for (uint32_t m : modes)
      if (!LoadMode(item, group, m)) return false;
    return true;
  };
  if (mode <= 4) {
    if (!pm) {
      VDL_ASSERT_TEXT("PM_SetDefault", "pPM != ((void *)0)");
      return VDL_FAILED;
    }
    // Read before the effect words are cleared below, because PmGroup depends on them. With one
    // set for every source it is 6, so modes 2 and 4 then load nothing and still succeed.
    const int32_t group = PmGroup(VDL_MAIN_WIN);
    const bool one_group = group >= 0 && group < 6;
    if (mode == 0 || mode == 1 || mode == 3) {
      for (uint32_t g = 0; g < 6 && result == VDL_OK; g++)
        if (!load_group(g, {2, 3, 1, 0})) result = VDL_FAILED;
    } else if (mode == 2 && one_group) {
      if (!load_group(static_cast<uint32_t>(group), {0})) result = VDL_FAILED;
    } else if (mode == 4 && one_group) {
      if (!load_group(static_cast<uint32_t>(group), {2, 3, 1, 0})) result = VDL_FAILED;
    }
    record.SetU32(EffectAt(0), 0);
    record.SetU32(EffectAt(1), 0);
  }
  for (uint32_t window = 0; window < 2; window++)
    for (uint32_t g = 0; g < 4; g++) record.SetU32(ModeWordAt(window, g), kStandard);
  return result;
}

}  // extern "C"

namespace vdl {

// After this the setters do nothing again until a PM_Apply, as at program start.
void ResetPictureModes() {
  VDLVideoPM = Pristine();
  record.Clear();
  StoreLock lock;
  current[0] = current[1] = -1;
}

}  // namespace vdl
