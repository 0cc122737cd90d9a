// The factory and service operations: the set's MAC address (the file /etc/backup/MACAddr, the
// microcontroller's EEPROM, eth0 and the production line's allocation list on a USB stick), the
// USB port test, the aging (burn-in) mode and its colours, the factory reset, the channel presets
// and a few service strings.
//
// The maker's OUI is 00:1C:7E (APP_FAC_MAKER_OUI*), the prefix of the board description's default
// address ([MACADDR]) and of the simulated microcontroller's EEPROM; the address buffers start from
// it. It never stands for an address read: a failed EEPROM read falls back to the board's address.
//
// eth0 goes through the network seam (plat::GetNetCtl), the stick through its platform library,
// the microcontroller through the input layer; no shell is run. Everything here runs on the main
// thread.
#include <dirent.h>
#include <net/if.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "APP_Information.h"
#include "APP_background.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_scan.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "InOut.h"
#include "Utility.h"
#include "VDL.h"
#include "app_assert.h"
#include "app_trace.h"
#include "facservice_internal.h"
#include "factory_internal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/netctl.h"
#include "platform/paths.h"
#include "platform/usbstick.h"

namespace {

using facsvc::kRecordSize;
using MacRecord = uint8_t[kRecordSize];

constexpr char kMacFile[] = "/etc/backup/MACAddr";
constexpr char kListName[] = "maclists.bin";
constexpr char kStickMacName[] = "macaddr";
constexpr char kUsbTestName[] = "hdusb_test.txt";
constexpr char kBoardDescription[] = "./Misc/system.cfg";
constexpr char kEth0[] = "eth0";

// Marker files for the production line (created empty unless said otherwise).
constexpr char kMarkSecondGet[] = "/etc/SecondGetMAC.txt";  // the record of the second EEPROM read
constexpr char kMarkBoardMac[] = "/etc/DFTMAC.txt";
constexpr char kMarkMountOrOpen[] = "/etc/MNTOrOpenFailed.txt";
constexpr char kMarkListStarted[] = "/etc/MountFailedUseDFT.txt";
constexpr char kMarkWriteBack[] = "/etc/WriteBackFailed.txt";
constexpr char kMarkEepromWrite[] = "/etc/WritE2PFailed.txt";

constexpr uint32_t kNotifyUsbTestPassed = 0x200020;
constexpr uint32_t kNotifyUsbTestFailed = 0x200021;
constexpr uint32_t kNotifyMacNotAllocated = 0x200036;
constexpr uint32_t kNotifyMacAllocated = 0x200037;
constexpr uint32_t kNotifyMacTransferFailed = 0x20003F;
constexpr uint32_t kNotifyMacTransferDone = 0x200040;
constexpr uint32_t kNotifyListExhausted = 0x200041;
constexpr uint32_t kNotifyEepromWriteFailed = 0x200045;  // APP_NOTIFY_MACWriteEEP_FAILED
constexpr uint32_t kNotifyListNotWritten = 0x200046;

constexpr uint64_t kEepromSettleMs = 1000;  // the microcontroller writes its EEPROM
constexpr uint64_t kAllocatedSettleMs = 2000;
constexpr uint64_t kPowerOffDelayMs = 2000;

// The preset channel tables are small records; anything larger is not one.
constexpr size_t kChannelTableMax = 1u << 20;

// Aging colours by index 1 to 5 (ARGB); the cycle's own table ends with transparent black.
constexpr uint32_t kAgingColours[6] = {0, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u};
constexpr uint32_t kCycleColours[6] = {0, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u};
constexpr uint32_t kBlack = 0xFF000000u;
constexpr int kAspectFull = 1;
constexpr int kAspectNormal = 10;
constexpr int kCycleFirstCountdown = 2;
constexpr int kCycleCountdown = 50;

int g_cycle_countdown = kCycleFirstCountdown;
int g_cycle_colour = 0;  // the last colour of the cycle shown (0: none yet)

bool IsValid(const uint8_t* mac) { return APP_FAC_IsValidMacAddr(mac) == 1; }

void PrefillRecord(MacRecord record) {
  std::memset(record, 0, kRecordSize);
  record[0] = APP_FAC_MAKER_OUI0;
  record[1] = APP_FAC_MAKER_OUI1;
  record[2] = APP_FAC_MAKER_OUI2;
}

// A marker file for the production line, with `size` bytes of `data` (none: empty).
void Mark(const char* system_path, const void* data = nullptr, size_t size = 0) {
  if (!plat::WriteFileAtomic(plat::Path(system_path), data, size))
    APP_TRACE(-1, "Error in open %s file\n", system_path);
}

void SetMacUpdated(uint8_t on) {
  fac::Edit([on](FacInfo& info, uint8_t*) { info.MacUpdated = on; });
}

// The six [MACADDR] keys ADDR0 .. ADDR5 of the board description into bytes 0 to 5; a key that is
// missing leaves its byte as it was. True when all six were read.
bool ReadBoardMac(uint8_t mac[6]) {
  bool all = Corv_Util_ParamParser_Init(kBoardDescription) == 0;
  if (all) {
    for (int i = 0; i < 6; i++) {
      char key[16];
      std::snprintf(key, sizeof key, "ADDR%d", i);
      int value = 0;
      if (Corv_Util_ParamParser_GetInt("MACADDR", key, &value)) {
        mac[i] = static_cast<uint8_t>(value);
      } else {
        all = false;
      }
    }
    Corv_Util_ParamParser_Free();
  }
  if (!all) APP_TRACE(-1, "Get MACADDR failed!!\n");
  return all;
}

// eth0's hardware address. A driver that takes it only while the interface is down (EBUSY) gets
// eth0 down, the address, eth0 up; others keep their link.
bool SetEth0(const uint8_t mac[6]) {
  APP_TRACE(1, "eth0 hw ether %X:%X:%X:%X:%X:%X\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  plat::NetCtl& net = plat::GetNetCtl();
  int error = net.SetHwAddress(kEth0, mac);
  if (error == EBUSY) {
    uint32_t flags = 0;
    error = net.GetFlags(kEth0, &flags);
    if (error == 0) error = net.SetFlags(kEth0, flags & ~static_cast<uint32_t>(IFF_UP));
    if (error == 0) {
      error = net.SetHwAddress(kEth0, mac);
      const int up = net.SetFlags(kEth0, flags | IFF_UP);
      if (error == 0) error = up;
    }
  }
  if (error != 0) {
    APP_TRACE(-1, "eth0 hardware address not set: %s\n", std::strerror(error));
    return false;
  }
  return true;
}

// Writes the record as the set's MAC file (temporary file and rename).
bool WriteMacFile(const MacRecord record) {
  if (plat::WriteFileAtomic(plat::Path(kMacFile), record, kRecordSize)) return true;
  APP_TRACE(-1, "Error in open %s file\n", kMacFile);
  return false;
}

// The set's MAC file: its first 16 bytes. False when it is missing or shorter.
bool ReadMacFile(MacRecord record) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(plat::Path(kMacFile), bytes, 4096) || bytes.size() < kRecordSize) return false;
  std::memcpy(record, bytes.data(), kRecordSize);
  return true;
}

bool EepromRead(uint8_t mac[6]) { return InOut_Ioctl(IOCTL_MCU_GET_MAC_ADDR, mac) == 0; }
bool EepromWrite(const uint8_t mac[6]) {
  uint8_t bytes[6];
  std::memcpy(bytes, mac, 6);
  return InOut_Ioctl(IOCTL_MCU_SET_MAC_ADDR, bytes) == 0;
}

// The stick mounted for the length of one operation.
class StickSession {
 public:
  StickSession() : result_(UsbStick_Mount()) {
    if (result_ != 0) APP_TRACE(-1, "USB stick not mounted (%d)\n", result_);
  }
  ~StickSession() { UsbStick_Unmount(); }
  StickSession(const StickSession&) = delete;
  StickSession& operator=(const StickSession&) = delete;
  bool mounted() const { return result_ == 0; }

 private:
  int result_;
};

// Copies one file of the set (bounded); false when it is missing, too large or not written.
bool CopySetFile(const char* from, const char* to) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(plat::Path(from), bytes, kChannelTableMax)) return false;
  return plat::WriteFileAtomic(plat::Path(to), bytes.data(), bytes.size());
}

uint32_t NormalScreenColour() { return APP_BG_SignalIsGOOD(0) || APP_Win_IsATV() ? 0 : kBlack; }

// The allocation's end: the list records in `list` (read from the stick) or the reason nothing was
// allocated, each with its notification and marker as the production line reads them.
int AllocateFrom(const std::vector<uint8_t>& list) {
  const facsvc::Allocation a = facsvc::NextFromList(list.data(), list.size());
  switch (a.state) {
    case facsvc::ListState::kEmpty: {
      // A new list starts from the board's address.
      MacRecord first;
      PrefillRecord(first);
      ReadBoardMac(first);
      if (UsbStick_Write(kListName, first, kRecordSize) != 0) APP_TRACE(-1, "Error in write maclists.bin\n");
      APP_SYS_SendNotify(kNotifyMacNotAllocated);
      SetMacUpdated(0);
      Mark(kMarkListStarted);
      return -1;
    }
    case facsvc::ListState::kShort:
    case facsvc::ListState::kDamaged:
    case facsvc::ListState::kInvalid:
      APP_TRACE(-1, "maclists.bin holds no record to allocate from (%u bytes)\n", static_cast<unsigned>(list.size()));
      APP_SYS_SendNotify(kNotifyMacNotAllocated);
      SetMacUpdated(0);
      return -1;
    case facsvc::ListState::kExhausted:
      APP_SYS_SendNotify(kNotifyListExhausted);
      return -1;
    case facsvc::ListState::kGiven:
      break;
  }
  // The address is taken off the list before it is used, so that no two sets get it.
  std::vector<uint8_t> grown(list);
  grown.insert(grown.end(), a.next, a.next + kRecordSize);
  if (UsbStick_Write(kListName, grown.data(), static_cast<unsigned>(grown.size())) != 0) {
    APP_SYS_SendNotify(kNotifyListNotWritten);
    Mark(kMarkWriteBack);
    return -1;
  }
  if (!WriteMacFile(a.record)) {
    APP_SYS_SendNotify(kNotifyMacNotAllocated);
    SetMacUpdated(0);
    return -1;
  }
  SetEth0(a.record);
  APP_SYS_GetMACInfo();
  uint8_t back[6] = {0, 0, 0, 0, 0, 0};
  const bool written = EepromWrite(a.record);
  plat::GetClock().SleepMs(kEepromSettleMs);
  const bool read = written && EepromRead(back);
  if (!read || std::memcmp(back, a.record, 6) != 0) {
    APP_SYS_SendNotify(kNotifyEepromWriteFailed);
    std::printf("\n!!!!!!!!APP_NOTIFY_MACWriteEEP_FAILED!!!!!!!!");
    SetMacUpdated(0);
    APP_FAC_SaveInfo();
    Mark(kMarkEepromWrite);
    return 0;
  }
  SetMacUpdated(1);
  APP_FAC_SaveInfo();
  sync();
  plat::GetClock().SleepMs(kAllocatedSettleMs);
  APP_SYS_SendNotify(kNotifyMacAllocated);
  return 0;
}

}  // namespace

namespace facsvc {

void ResetState() {
  g_cycle_countdown = kCycleFirstCountdown;
  g_cycle_colour = 0;
}

}  // namespace facsvc

extern "C" {

// ---------------------------------------------------------------- the MAC address

// A file that is short or holds no address is as good as missing: the caller rebuilds it.
int APP_FAC_InitMacAddr(void) {
  MacRecord record;
  PrefillRecord(record);
  if (!ReadMacFile(record)) {
    APP_TRACE(-1, "Error in open %s file\n", kMacFile);
    return -1;
  }
  if (!IsValid(record)) {
    APP_TRACE(-1, "%s holds no address\n", kMacFile);
    return -1;
  }
  SetEth0(record);
  std::printf("\n Get  MacAddr = [%X], [%X], [%X] ,[%X] ,[%X] ,[%X]\n", record[0], record[1], record[2], record[3],
              record[4], record[5]);
  return 0;
}

// The EEPROM's address when it reads and is valid; else the board's. The EEPROM is written only
// with the board's address, and only when it was read and held none (an EEPROM that could not be
// read may hold the set's allocated address).
int APP_FAC_RestoreMacAddr(void) {
  MacRecord record;
  PrefillRecord(record);
  uint8_t mac[6];
  bool read = EepromRead(mac);
  if (!read) {
    std::printf("\n Failed InOut_Ioctl Get  MacAddr = [%X], [%X], [%X] ,[%X] ,[%X] ,[%X]\n", record[0], record[1],
                record[2], record[3], record[4], record[5]);
    read = EepromRead(mac);
    if (read) {
      std::memcpy(record, mac, 6);
      Mark(kMarkSecondGet, record, kRecordSize);
    } else {
      Mark(kMarkSecondGet);
    }
  } else {
    std::memcpy(record, mac, 6);
  }
  bool write_back = false;
  if (!read || !IsValid(record)) {
    PrefillRecord(record);
    ReadBoardMac(record);
    SetMacUpdated(0);
    APP_FAC_SaveInfo();
    Mark(kMarkBoardMac);
    write_back = read && IsValid(record);
  }
  if (!WriteMacFile(record)) return -1;
  SetEth0(record);
  if (write_back && !EepromWrite(record))
    APP_TRACE(-1, "The board's MAC address was not written to the EEPROM\n");
  return 0;
}

int APP_FAC_UpdateMacAddr(void) {
  StickSession stick;
  std::vector<uint8_t> list(facsvc::kListMax);
  unsigned int size = 0;
  int result = stick.mounted() ? 0 : USBSTICK_ERR_NOT_MOUNTED;
  if (result == 0) {
    result = UsbStick_Read(kListName, list.data(), facsvc::kListMax, &size);
    if (result == USBSTICK_ERR_NO_FILE) {  // a stick without a list: it gets one
      result = 0;
      size = 0;
    }
  }
  APP_TRACE(1, "ret=%d, fdUSB=%d\n", result, result == 0 ? 1 : -1);
  if (result != 0) {
    APP_TRACE(-1, "Error in open maclists.bin file\n");
    APP_SYS_SendNotify(kNotifyMacNotAllocated);
    SetMacUpdated(0);
    APP_FAC_SaveInfo();
    Mark(kMarkMountOrOpen);
    return -1;
  }
  list.resize(size);
  const int allocated = AllocateFrom(list);
  if (allocated != 0) APP_FAC_SaveInfo();  // a cleared flag
  APP_TRACE(1, "open file maclists.bin OK\n");
  return allocated;
}

// The first record takes its limit from the range's end (the list gives out start .. end).
int APP_FAC_MacAddrInitFileCreate(int32_t* start, int32_t* end) {
  if (!start) {
    APP_ASSERT_PRINT("start");
    return -1;
  }
  if (!end) {
    APP_ASSERT_PRINT("end");
    return -1;
  }
  MacRecord first;
  if (!facsvc::FirstListRecord(start, end, first)) {
    APP_TRACE(-1, "The MAC range is not one: the allocation list is not created\n");
    return -1;
  }
  StickSession stick;
  if (!stick.mounted()) return -1;
  uint8_t probe[1];
  unsigned int size = 0;
  const int existing = UsbStick_Read(kListName, probe, 0, &size);
  if (existing == USBSTICK_ERR_TOO_LARGE) {
    APP_TRACE(1, "maclists.bin already holds a list: kept\n");
    return 0;
  }
  const int written = UsbStick_Write(kListName, first, kRecordSize);
  APP_TRACE(1, "ret=%d, fdUSB=%d\n", written, written == 0 ? 1 : -1);
  return written == 0 ? 0 : -1;
}

int APP_FAC_SaveMACDataToUSB(void) {
  StickSession stick;
  MacRecord record;
  const bool have = ReadMacFile(record);
  APP_TRACE(1, "ret=%d, fdUSB=%d,fdMAC=%d\n", stick.mounted() ? 0 : -1, stick.mounted() ? 1 : -1, have ? 1 : -1);
  if (!stick.mounted() || !have) {
    APP_TRACE(-1, "Error in open macaddr file\n");
    APP_SYS_SendNotify(kNotifyMacTransferFailed);
    return -1;
  }
  if (UsbStick_Write(kStickMacName, record, kRecordSize) != 0) {
    APP_TRACE(-1, "Error in write macaddr to usb\n");
    APP_SYS_SendNotify(kNotifyMacTransferFailed);
    return -1;
  }
  APP_SYS_SendNotify(kNotifyMacTransferDone);
  return 0;
}

// Only a whole record with an address replaces the set's.
int APP_FAC_RestoreMACDataFromUSB(void) {
  StickSession stick;
  MacRecord record;
  unsigned int size = 0;
  const int result = stick.mounted() ? UsbStick_Read(kStickMacName, record, kRecordSize, &size) : -1;
  APP_TRACE(1, "ret=%d, fdUSB=%d\n", result, result == 0 ? 1 : -1);
  if (result != 0 || size != kRecordSize || !IsValid(record)) {
    APP_TRACE(-1, "Error in open macaddr file\n");
    APP_SYS_SendNotify(kNotifyMacTransferFailed);
    return -1;
  }
  if (!WriteMacFile(record)) {
    APP_SYS_SendNotify(kNotifyMacTransferFailed);
    return -1;
  }
  SetEth0(record);
  APP_SYS_GetMACInfo();
  APP_SYS_SendNotify(kNotifyMacTransferDone);
  APP_TRACE(1, "open file MACAddr OK\n");
  return 0;
}

// ---------------------------------------------------------------- USB test

int APP_FAC_USBTest(void) {
  bool passed = false;
  {
    StickSession stick;
    if (stick.mounted()) {
      UsbStick_Remove(kUsbTestName);
      const int written = UsbStick_Write(kUsbTestName, "", 0);
      APP_TRACE(1, "ret=%d, fd=%d\n", 0, written == 0 ? 1 : -1);
      passed = written == 0;
    }
  }
  if (passed) {
    APP_TRACE(1, "Usb test pass!!\n");
    APP_SYS_SendNotify(kNotifyUsbTestPassed);
  } else {
    APP_TRACE(1, "Usb test failed!!\n");
    APP_SYS_SendNotify(kNotifyUsbTestFailed);
  }
  return 0;
}

// ---------------------------------------------------------------- aging

int APP_FAC_SetAgingMode(uint8_t on) {
  FacInfo info;
  APP_FAC_GetInfo(&info);
  if (info.AgingMode == on) return -1;
  if (on) {
    int32_t contrast = 0, brightness = 0;
    APP_Video_GetContrast(0, &contrast);
    APP_Video_GetBrightness(0, &brightness);
    fac::Edit([&](FacInfo& f, uint8_t*) {
      f.AgingBrightness = static_cast<uint8_t>(brightness);
      f.AgingContrast = static_cast<uint8_t>(contrast);
    });
    APP_Video_SetContrast(0, 100);
    APP_Video_SetBrightness(0, 100);
  } else {
    APP_Video_SetContrast(0, info.AgingContrast);
    APP_Video_SetBrightness(0, info.AgingBrightness);
    APP_Screen_SetAgingColor(NormalScreenColour());
  }
  fac::Edit([on](FacInfo& f, uint8_t*) { f.AgingMode = on; });
  APP_FAC_SaveInfo();
  VDL_Power(1);  // the display layer saves its own settings
  return 0;
}

int APP_FAC_ShowAgingColor(int32_t colour) {
  if (colour >= 1 && colour <= 5) {
    APP_Video_SetAspectRatio(kAspectFull);
    APP_Screen_SetAgingColor(kAgingColours[colour]);
  } else {
    APP_Video_SetAspectRatio(kAspectNormal);
    APP_Screen_SetAgingColor(NormalScreenColour());
  }
  return 0;
}

int APP_FAC_AgingColorTick(void) {
  uint8_t aging = 0;
  APP_FAC_GetAgingMode(&aging);
  if (!aging) return 0;
  if (g_cycle_countdown > 0) {
    g_cycle_countdown--;
    return 0;
  }
  g_cycle_colour = g_cycle_colour % 5 + 1;
  APP_Screen_SetAgingColor(kCycleColours[g_cycle_colour]);
  g_cycle_countdown = kCycleCountdown;
  return 0;
}

// ---------------------------------------------------------------- factory reset

// Every file of /etc/arib goes (folders stay); /etc/backup is kept. The next start finds no
// settings and makes its defaults.
int APP_FAC_EEPROMInit(void) {
  APP_TRACE(1, "\nBegin ClearRom\n");
  APP_FAC_RestoreDefaultInfo();
  APP_FAC_SaveInfo();
  APP_FAC_RestoreVDLDefault();
  APP_SYS_RestoreUserSetting();
  const std::string folder = plat::Path("/etc/arib");
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string path = folder + "/" + entry->d_name;
      if (entry->d_name[0] == '.' && (entry->d_name[1] == '\0' || std::strcmp(entry->d_name, "..") == 0)) continue;
      if (unlink(path.c_str()) != 0 && errno != EISDIR && errno != EPERM)
        APP_TRACE(-1, "%s not removed: %s\n", path.c_str(), std::strerror(errno));
    }
    closedir(dir);
  }
  sync();
  APP_CFG_Reset();
  VDL_Power(1);
  plat::GetClock().SleepMs(kPowerOffDelayMs);
  InOut_Ioctl(IOCTL_MCU_SET_POWER_OFF, nullptr);
  APP_TRACE(1, "\nClearRom Success\nPlease reboot your TV...\n");
  return 0;
}

// ---------------------------------------------------------------- channel presets, scan

int APP_FAC_ChanPreset(void) {
  if (!APP_Win_IsATV()) return 0;
  std::printf("Channel Preset Operation!!!!!!\n");
  if (!CopySetFile("/etc/backup/TV_AnalogChanInfo", "/etc/arib/TV_AnalogChanInfo"))
    APP_TRACE(-1, "Can't preset ATV chan!, please check the path\n");
  return 0;
}

int APP_FAC_DTVChanPreset(void) {
  if (!APP_Win_IsDTV(0)) return 0;
  if (!CopySetFile("/etc/backup/TV_ISDBTChanInfo", "/etc/arib/TV_ISDBTChanInfo"))
    APP_TRACE(-1, "Can't preset DTV chan!, please check the path\n");
  return 0;
}

int APP_FAC_ManualSearch(int32_t channel) {
  APP_Scan_StartManulScan(static_cast<uint32_t>(channel));
  return 0;
}

// ---------------------------------------------------------------- service strings

int APP_GetVersionTime(char* text) {
  if (!text) {
    APP_ASSERT_PRINT("text");
    return -1;
  }
  std::snprintf(text, 21, "%s %s", __DATE__, __TIME__);
  return 0;
}

int APP_GetVersionMode(char* mode) {
  if (!mode) {
    APP_ASSERT_PRINT("mode");
    return -1;
  }
  std::memcpy(mode, "DEBUG", 6);
  return 0;
}

int APP_GetMakerAndModuleID(int32_t* id) {
  if (!id) {
    APP_ASSERT_PRINT("id");
    return -1;
  }
  const char* model = std::getenv("MODEL_ID");
  const char* user = std::getenv("USER");
  std::printf("MODEL_ID: %s\n", model ? model : "(unset)");
  std::printf("USER: %s\n", user ? user : "(unset)");
  return 0;
}

int APP_FAC_GetDefLang(int32_t* out) { return APP_SYS_GetOSDLanguage(out) == -1 ? -1 : 0; }
int APP_FAC_SetDefLang(int32_t language) { return APP_SYS_SetOSDLanguage(language) == -1 ? -1 : 0; }

}  // extern "C"
