// The factory settings store: the factory, service and hotel configuration in one 224-byte record
// (/etc/arib/FacInfo) and the 2-byte panel record (/etc/backup/PanelWBCfg, kept by a factory reset).
// Both are restored once at start-up, defaulted from the board description's panel type when the
// stored copy is missing or refused, and written whole whenever a field changes (a save that
// changes nothing writes nothing).
//
// The record lives in memory in host order under one mutex; the files hold it big-endian field by
// field. No lock is held across a call into another module (power, microcontroller, display).
#include "APP_factory.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "APP_config.h"
#include "APP_power.h"
#include "APP_settings.h"
#include "InOut.h"
#include "Utility.h"
#include "VDL.h"
#include "app_assert.h"
#include "app_trace.h"
#include "factory_internal.h"
#include "platform/bytes.h"
#include "store_record.h"
#include "ttk_record_codec.h"

namespace {

constexpr char kFacFile[] = "/etc/arib/FacInfo";
constexpr char kPanelFile[] = "/etc/backup/PanelWBCfg";
constexpr char kBoardDescription[] = "./Misc/system.cfg";
constexpr uint32_t kNotifyPanelUnknown = 0x20003E;
constexpr int32_t kWatchdogTimeout = 20;

// Board-description values used when a key is missing: the simulated board's panel (4), the first
// logo choice, the first structure, an analog tuner present.
constexpr int kDefaultPanelType = 4;
constexpr int kDefaultLogoSelect = 0;
constexpr int kDefaultStructure = 0;
constexpr int kDefaultATVSource = 1;
// The PINs when the board description has none (or a malformed one): the master PIN opens every
// lock; the factory PIN is the user PIN a set leaves the factory with.
constexpr char kDefaultMasterPIN[] = "5807";
constexpr char kDefaultFactoryPIN[] = "0000";

std::mutex g_save_mutex;  // one save at a time (taken before g_mutex), and the write counters
std::mutex g_mutex;       // the record, the panel record and the defaults flag
FacInfo g_info;      // all zero in a fresh process
uint8_t g_panel_wb[APP_FAC_PANEL_RECORD_SIZE];
bool g_defaults_generated = false;
int g_fac_writes = 0;
int g_panel_writes = 0;
int32_t g_source_lists_count = 0;  // enabled input sources of the last source-list rebuild

using Lock = std::lock_guard<std::mutex>;

// ---------------------------------------------------------------- board description

// One integer of the board description, read afresh (nothing is cached); `fallback` when the file
// or the key is missing.
int ReadBoardInt(const char* section, const char* key, int fallback, const char* failure) {
  int value = fallback;
  bool found = false;
  if (Corv_Util_ParamParser_Init(kBoardDescription) == 0) {
    found = Corv_Util_ParamParser_GetInt(section, key, &value) != 0;
    Corv_Util_ParamParser_Free();
  }
  if (!found) {
    APP_TRACE(-1, "%s\n", failure);
    value = fallback;
  }
  return value;
}

bool IsPIN(const char* text) {
  if (std::strlen(text) != 4) return false;
  for (int i = 0; i < 4; i++) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// A PIN of the board description's [Security] section; its value never reaches a log.
void ReadBoardPIN(const char* key, const char* fallback, char pin[5]) {
  char value[16] = {0};
  bool found = false;
  if (Corv_Util_ParamParser_Init(kBoardDescription) == 0) {
    found = Corv_Util_ParamParser_GetString("Security", key, value, sizeof value) != 0;
    Corv_Util_ParamParser_Free();
  }
  if (found && IsPIN(value)) {
    std::memcpy(pin, value, 4);
  } else {
    if (found) APP_TRACE(-1, "Security/%s is not four digits: the default is used\n", key);
    std::memcpy(pin, fallback, 4);
  }
  pin[4] = '\0';
  std::memset(value, 0, sizeof value);
}

bool PanelHasOwnTables(int panel) { return panel == 4 || panel == 5; }

uint8_t LogoIndexOf(int panel) {
  switch (panel) {
    case 3: case 4: case 6: case 7: case 10: return 4;
    case 0: case 5: return 3;
    case 8: return App_FAC_GetLogoSelect() == 0 ? 3 : 1;
    default: return 1;
  }
}

// ---------------------------------------------------------------- the stored form



int8_t S8(plat::ByteReader& r) { return static_cast<int8_t>(r.U8()); }
void PutS8(plat::ByteWriter& w, int8_t v) { w.U8(static_cast<uint8_t>(v)); }

int NullArgument(const char* routine, const char* name) {
  APP_ASSERT_PRINT_IN(routine, name);
  return -1;
}

// Field accessors: copy out / store under the lock.
template <typename Out, typename Field>
int GetField(const char* routine, const char* name, Out* out, Field FacInfo::*field) {
  if (!out) return NullArgument(routine, name);
  Lock lock(g_mutex);
  *out = static_cast<Out>(g_info.*field);
  return 0;
}

// Stores the value and saves (kind "save").
template <typename Field, typename Value>
int StoreAndSave(Field FacInfo::*field, Value value) {
  {
    Lock lock(g_mutex);
    g_info.*field = static_cast<Field>(value);
  }
  return APP_FAC_SaveInfo();
}

// Kind "on change": 0 at once when the field holds the value, else store and save.
template <typename Field, typename Value>
int StoreOnChange(Field FacInfo::*field, Value value) {
  {
    Lock lock(g_mutex);
    if (g_info.*field == static_cast<Field>(value)) return 0;
    g_info.*field = static_cast<Field>(value);
  }
  return APP_FAC_SaveInfo();
}

int ClampSlot(int32_t slot) { return slot >= 0 && slot <= 2 ? slot : 0; }

}  // namespace

extern "C" {

// ---------------------------------------------------------------- stored form

void APP_FAC_EncodeInfo(const FacInfo* info, uint8_t out[APP_FAC_RECORD_SIZE]) {
  plat::ByteWriter w(out, APP_FAC_RECORD_SIZE);
  const FacInfo& f = *info;
  w.U32(f.StoreWord);
  w.U32(f.AudioDelay);
  w.U32(f.Spread);
  for (int32_t v : f.Bright) w.U32(static_cast<uint32_t>(v));
  w.U32(f.PowerMode);
  w.U8(f.AgingMode);
  w.U8(f.FacOption);
  w.U8(f.BackLightPolarity);
  w.Fill(0, 1);
  w.Bytes(f.Reserved60, sizeof f.Reserved60);
  w.U32(f.AgeLimit);
  w.Bytes(f.Passwd, sizeof f.Passwd);
  w.U32(f.PrescaleI2SADIN);
  w.U32(f.PrescaleADC);
  w.U32(f.PrescaleDEMOD);
  w.U32(f.PrescaleHeadPhone);
  w.U8(f.OverModulation);
  w.Fill(0, 3);
  w.U32(f.BackLightEnable);
  w.U8(f.UsbSwitch);
  w.Fill(0, 3);
  w.U32(f.SpreadValue);
  for (const AribDateTime& t : f.EPGDownloadTime) ttk::PutDateTime(w, t);
  const HotelInfo& h = f.Hotel;
  PutS8(w, h.HotelMode);
  PutS8(w, h.MaxVolume);
  PutS8(w, h.StartVolume);
  PutS8(w, h.initsource);
  ttk::PutChanStruct(w, h.HotelSetChan);
  PutS8(w, h.PanelKeyLock);
  PutS8(w, h.MenuKeyMode);
  PutS8(w, h.LogoSwitch);
  PutS8(w, h.DisplayLock);
  PutS8(w, h.AutoPowerOff);
  w.Fill(0, 3);
  w.U32(h.SourceLock);
  PutS8(w, h.SpeakerLock);
  PutS8(w, h.SetupMenuDisable);
  w.Fill(0, 2);
  for (const FacADCCalib& a : f.ADCCalib) {
    w.U8(a.RGain);
    w.U8(a.GGain);
    w.U8(a.BGain);
    w.U8(a.Reserved);
    w.U16(a.ROffset);
    w.U16(a.GOffset);
    w.U16(a.BOffset);
  }
  w.U8(f.AgingBrightness);
  w.U8(f.AgingContrast);
  w.U8(f.LogoIndex);
  w.U8(f.PanelTypeIndex);
  w.U8(f.FacMMode);
  w.U8(f.WatchdogFlag);
  ttk::PutDateTime(w, f.EPGDownloadLastTime);
  w.U8(f.MacUpdated);
  w.Fill(0, 3);
}

int APP_FAC_DecodeInfo(const uint8_t* bytes, unsigned int size, FacInfo* out) {
  if (!bytes || !out || size != APP_FAC_RECORD_SIZE) return -1;
  plat::ByteReader r(bytes, size);
  FacInfo f;
  std::memset(&f, 0, sizeof f);
  f.StoreWord = r.U32();
  f.AudioDelay = r.U32();
  f.Spread = r.U32();
  for (int32_t& v : f.Bright) v = static_cast<int32_t>(r.U32());
  f.PowerMode = r.U32();
  f.AgingMode = r.U8();
  f.FacOption = r.U8();
  f.BackLightPolarity = r.U8();
  r.Skip(1);
  r.Copy(f.Reserved60, sizeof f.Reserved60);
  f.AgeLimit = r.U32();
  r.Copy(f.Passwd, sizeof f.Passwd);
  f.PrescaleI2SADIN = r.U32();
  f.PrescaleADC = r.U32();
  f.PrescaleDEMOD = r.U32();
  f.PrescaleHeadPhone = r.U32();
  f.OverModulation = r.U8();
  r.Skip(3);
  f.BackLightEnable = r.U32();
  f.UsbSwitch = r.U8();
  r.Skip(3);
  f.SpreadValue = r.U32();
  for (AribDateTime& t : f.EPGDownloadTime) t = ttk::GetDateTime(r);
  HotelInfo& h = f.Hotel;
  h.HotelMode = S8(r);
  h.MaxVolume = S8(r);
  h.StartVolume = S8(r);
  h.initsource = S8(r);
  h.HotelSetChan = ttk::GetChanStruct(r);
  h.PanelKeyLock = S8(r);
  h.MenuKeyMode = S8(r);
  h.LogoSwitch = S8(r);
  h.DisplayLock = S8(r);
  h.AutoPowerOff = S8(r);
  r.Skip(3);
  h.SourceLock = r.U32();
  h.SpeakerLock = S8(r);
  h.SetupMenuDisable = S8(r);
  r.Skip(2);
  for (FacADCCalib& a : f.ADCCalib) {
    a.RGain = r.U8();
    a.GGain = r.U8();
    a.BGain = r.U8();
    a.Reserved = r.U8();
    a.ROffset = r.U16();
    a.GOffset = r.U16();
    a.BOffset = r.U16();
  }
  f.AgingBrightness = r.U8();
  f.AgingContrast = r.U8();
  f.LogoIndex = r.U8();
  f.PanelTypeIndex = r.U8();
  f.FacMMode = r.U8();
  f.WatchdogFlag = r.U8();
  f.EPGDownloadLastTime = ttk::GetDateTime(r);
  f.MacUpdated = r.U8();
  r.Skip(3);
  if (!r.ok() || r.remaining() != 0) return -1;
  *out = f;
  return 0;
}

// ---------------------------------------------------------------- store operations

// Defaults are written at once: the boot-logo program and the display layer read the panel and
// logo fields from the file, and a set whose start-up changes no factory field would otherwise run
// from defaults it never stored.
int APP_FAC_Init(void) {
  if (APP_FAC_RestoreInfo() != 0) {
    APP_FAC_RestoreDefaultInfo();
    APP_FAC_SaveInfo();
  }
  if (APP_FAC_InitMacAddr() != 0) APP_FAC_RestoreMacAddr();
  return 0;
}

int APP_FAC_RestoreInfo(void) {
  {
    Lock lock(g_mutex);
    g_info.StoreWord = 0;
  }
  if (!PanelHasOwnTables(APP_FAC_GetPanelId())) APP_SYS_SendNotify(kNotifyPanelUnknown);
  uint8_t bytes[APP_FAC_RECORD_SIZE + 1];
  FacInfo stored;
  const bool whole = appstore::ReadRecord(kFacFile, bytes, APP_FAC_RECORD_SIZE) &&
                     APP_FAC_DecodeInfo(bytes, APP_FAC_RECORD_SIZE, &stored) == 0;
  {
    Lock lock(g_mutex);
    // A record of the right size is taken even with a foreign store word: the defaults then
    // replace every field that has one, and the others keep what was read.
    if (whole) g_info = stored;
  }
  APP_FAC_PanelWBIndexRestore();
  if (whole && stored.StoreWord == APP_FAC_STORE_WORD) {
    APP_TRACE(1, "Use Saved Fac Setting\n");
    return 0;
  }
  return -1;
}

int APP_FAC_RestoreDefaultInfo(void) {
  // The board description is read before the lock: each decision reads the panel type anew.
  const int panel_for_logo = APP_FAC_GetPanelId();
  const uint8_t logo = LogoIndexOf(panel_for_logo);
  const int panel_index = APP_FAC_GetPanelId();
  const int panel_for_tables = APP_FAC_GetPanelId();
  const uint32_t source_lock = APP_FAC_GetATVSourceCFG() == 1 ? 0x8A0u : 0x8A1u;
  char factory_pin[5];
  APP_FAC_GetFactoryPIN(factory_pin);
  if (!PanelHasOwnTables(panel_for_tables)) APP_SYS_SendNotify(kNotifyPanelUnknown);
  {
    Lock lock(g_mutex);
    FacInfo& f = g_info;
    // Kept: the brightness data, the age limit, the reserved bytes and the ADC entries.
    f.AudioDelay = 0;
    f.Spread = 0;
    f.PowerMode = 2;
    f.AgingMode = 0;
    f.FacOption = 0;
    f.BackLightPolarity = 0;
    std::memcpy(f.Passwd, factory_pin, sizeof f.Passwd);
    f.PrescaleI2SADIN = 15;
    f.PrescaleADC = 18;
    f.PrescaleDEMOD = 18;
    f.PrescaleHeadPhone = 60;
    f.OverModulation = 0;
    f.BackLightEnable = 0;
    f.UsbSwitch = 0;
    f.SpreadValue = 3;
    std::memset(f.EPGDownloadTime, 0, sizeof f.EPGDownloadTime);
    f.EPGDownloadTime[0].hour = 4;
    f.EPGDownloadTime[1].hour = 12;
    f.EPGDownloadTime[2].hour = 20;
    // The hotel block's defaults.
    std::memset(&f.Hotel, 0, sizeof f.Hotel);
    f.Hotel.MaxVolume = 100;
    f.Hotel.StartVolume = 30;
    f.Hotel.initsource = 2;
    f.Hotel.SourceLock = source_lock;
    f.AgingBrightness = 50;
    f.AgingContrast = 50;
    f.LogoIndex = logo;
    f.PanelTypeIndex = static_cast<uint8_t>(panel_index);
    f.FacMMode = 0;
    f.WatchdogFlag = 0;
    std::memset(&f.EPGDownloadLastTime, 0, sizeof f.EPGDownloadLastTime);
    f.MacUpdated = 0;
    const uint8_t table = PanelHasOwnTables(panel_for_tables) ? 1 : 0;
    g_panel_wb[0] = table;
    g_panel_wb[1] = table;
    g_defaults_generated = true;
  }
  std::memset(factory_pin, 0, sizeof factory_pin);
  std::printf("First time to generate the PanelWBCfgInfo data!!!\n");
  return 0;
}

// The record is encoded under the save lock, so that of two saves the later one writes the newer
// record.
int APP_FAC_SaveInfo(void) {
  int saved;
  {
    Lock save_lock(g_save_mutex);
    uint8_t bytes[APP_FAC_RECORD_SIZE];
    {
      Lock lock(g_mutex);
      g_info.StoreWord = APP_FAC_STORE_WORD;
      APP_FAC_EncodeInfo(&g_info, bytes);
    }
    saved = appstore::SaveRecord(kFacFile, bytes, sizeof bytes, &g_fac_writes, 1);
  }
  const int panel_saved = APP_FAC_PanelWBIndexSaveInfo();
  return saved == 0 && panel_saved == 0 ? 0 : -1;
}

int APP_FAC_PanelWBIndexRestore(void) {
  uint8_t bytes[APP_FAC_PANEL_RECORD_SIZE + 1];
  if (!appstore::ReadRecord(kPanelFile, bytes, APP_FAC_PANEL_RECORD_SIZE)) return -1;
  Lock lock(g_mutex);
  std::memcpy(g_panel_wb, bytes, APP_FAC_PANEL_RECORD_SIZE);
  return 0;
}

int APP_FAC_PanelWBIndexSaveInfo(void) {
  Lock save_lock(g_save_mutex);
  uint8_t bytes[APP_FAC_PANEL_RECORD_SIZE];
  {
    Lock lock(g_mutex);
    std::memcpy(bytes, g_panel_wb, sizeof bytes);
  }
  return appstore::SaveRecord(kPanelFile, bytes, sizeof bytes, &g_panel_writes, 1);
}

int APP_FAC_IsDefaultGenerated(void) {
  Lock lock(g_mutex);
  return g_defaults_generated ? 1 : 0;
}

int APP_FAC_GetPanelWBIndex(uint8_t* wb_index, uint8_t* minmax_index) {
  if (!wb_index) return NullArgument(__func__, "wb_index");
  if (!minmax_index) return NullArgument(__func__, "minmax_index");
  Lock lock(g_mutex);
  *wb_index = g_panel_wb[0];
  *minmax_index = g_panel_wb[1];
  return 0;
}

int APP_FAC_GetInfo(FacInfo* out) {
  if (!out) return NullArgument(__func__, "out");
  Lock lock(g_mutex);
  *out = g_info;
  return 0;
}

// ---------------------------------------------------------------- board description

int APP_FAC_GetPanelId(void) { return ReadBoardInt("Display", "PanelType", kDefaultPanelType, "Get PanelID failed!!"); }
int App_FAC_GetLogoSelect(void) { return ReadBoardInt("Display", "LogoSelect", kDefaultLogoSelect, "Get LogoType failed!!"); }
int APP_FAC_GetStructureType(void) {
  return ReadBoardInt("Display", "Structure", kDefaultStructure, "Get StructureType failed!!");
}
int APP_FAC_GetATVSourceCFG(void) { return ReadBoardInt("Source", "ATV", kDefaultATVSource, "Get ATVCFG failed!!"); }

int APP_FAC_GetMasterPIN(char pin[5]) {
  if (!pin) return NullArgument(__func__, "pin");
  ReadBoardPIN("MasterPIN", kDefaultMasterPIN, pin);
  return 0;
}

int APP_FAC_GetFactoryPIN(char pin[5]) {
  if (!pin) return NullArgument(__func__, "pin");
  ReadBoardPIN("FactoryPIN", kDefaultFactoryPIN, pin);
  return 0;
}

// ---------------------------------------------------------------- field accessors

int APP_FAC_GetAudioDelay(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::AudioDelay); }
int APP_FAC_SetAudioDelay(int32_t value) { return StoreAndSave(&FacInfo::AudioDelay, value); }

int APP_FAC_GetBright(int32_t values[10]) {
  if (!values) return NullArgument(__func__, "values");
  Lock lock(g_mutex);
  std::memcpy(values, g_info.Bright, sizeof g_info.Bright);
  return 0;
}

int APP_FAC_SetBright(const int32_t values[10]) {
  if (!values) return NullArgument(__func__, "values");
  {
    Lock lock(g_mutex);
    std::memcpy(g_info.Bright, values, sizeof g_info.Bright);
  }
  return APP_FAC_SaveInfo();
}

int APP_FAC_GetPower(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::PowerMode); }
int APP_FAC_SetPower(int32_t value) {
  {
    Lock lock(g_mutex);
    g_info.PowerMode = static_cast<uint32_t>(value);
  }
  APP_Power_SetPowerOnMode(static_cast<uint32_t>(value));
  return APP_FAC_SaveInfo();
}

int APP_FAC_GetFacOption(uint8_t* out) { return GetField(__func__, "out", out, &FacInfo::FacOption); }
int APP_FAC_SetFacOption(uint8_t value) { return StoreOnChange(&FacInfo::FacOption, value); }
int APP_FAC_GetBackLightPolarity(uint8_t* out) { return GetField(__func__, "out", out, &FacInfo::BackLightPolarity); }
int APP_FAC_SetBackLightPolarity(uint8_t value) { return StoreOnChange(&FacInfo::BackLightPolarity, value); }
int APP_FAC_GetAgeLimit(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::AgeLimit); }
int APP_FAC_SetAgeLimit(int32_t value) { return StoreOnChange(&FacInfo::AgeLimit, value); }

int APP_FAC_GetPasswd(char* pin) {
  if (!pin) return NullArgument(__func__, "Passwd");
  Lock lock(g_mutex);
  std::memcpy(pin, g_info.Passwd, sizeof g_info.Passwd);
  return 0;
}

int APP_FAC_SetPasswd(const char* pin) {
  if (!pin) return NullArgument(__func__, "Passwd");
  // Up to four characters; a shorter text (the empty PIN) is stored with zero bytes after it.
  char stored[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && pin[i] != '\0'; i++) stored[i] = pin[i];
  {
    Lock lock(g_mutex);
    if (std::memcmp(g_info.Passwd, stored, sizeof stored) == 0) return 0;
    std::memcpy(g_info.Passwd, stored, sizeof stored);
  }
  return APP_FAC_SaveInfo();
}

int APP_FAC_GetBackLightEnable(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::BackLightEnable); }
int APP_FAC_SetBackLightEnable(int32_t value) { return StoreAndSave(&FacInfo::BackLightEnable, value); }

// This board has no USB switch line: the field is the state.
int APP_FAC_GetUsbSwitch(uint8_t* out) { return GetField(__func__, "out", out, &FacInfo::UsbSwitch); }
int APP_FAC_SetUsbSwitch(int32_t value) { return StoreAndSave(&FacInfo::UsbSwitch, static_cast<uint8_t>(value)); }

int APP_FAC_GetEPGDownloadTime(int32_t* time, int32_t slot) {
  if (!time) return NullArgument(__func__, "time");
  Lock lock(g_mutex);
  const AribDateTime& t = g_info.EPGDownloadTime[ClampSlot(slot)];
  time[0] = t.hour;
  time[1] = t.min;
  return 0;
}

int APP_FAC_SetEPGDownloadTime(int32_t hour, int32_t minute, int32_t slot) {
  {
    Lock lock(g_mutex);
    AribDateTime& t = g_info.EPGDownloadTime[ClampSlot(slot)];
    std::memset(&t, 0, sizeof t);
    t.hour = static_cast<uint8_t>(hour);
    t.min = static_cast<uint8_t>(minute);
  }
  const int saved = APP_FAC_SaveInfo();
  APP_CFG_SetEPGDownloadFinished(0);
  return saved;
}

int APP_FAC_GetEPGDownloadLastTime(AribDateTime* out) {
  return GetField(__func__, "out", out, &FacInfo::EPGDownloadLastTime);
}

int APP_FAC_SetEPGDownloadLastTime(const AribDateTime* time) {
  if (!time) return NullArgument(__func__, "time");
  return StoreAndSave(&FacInfo::EPGDownloadLastTime, *time);
}

int APP_FAC_GetLogoIndex(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::LogoIndex); }
int APP_FAC_SetLogoIndex(int32_t value) { return StoreOnChange(&FacInfo::LogoIndex, static_cast<uint8_t>(value)); }
int APP_FAC_GetPanelTypeIndex(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::PanelTypeIndex); }
int APP_FAC_SetPanelTypeIndex(int32_t value) {
  return StoreOnChange(&FacInfo::PanelTypeIndex, static_cast<uint8_t>(value));
}

int APP_FAC_GetFacMMode(uint8_t* out) { return GetField(__func__, "out", out, &FacInfo::FacMMode); }
int APP_FAC_SetFacMMode(uint8_t on) {
  const int saved = StoreOnChange(&FacInfo::FacMMode, on);
  VDL_Power(1);  // the display layer saves its own settings
  sync();
  sync();
  return saved;
}

int APP_FAC_GetWatchdogFlag(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::WatchdogFlag); }
int APP_FAC_SetWatchdogFlag(int32_t value) {
  const int saved = StoreOnChange(&FacInfo::WatchdogFlag, static_cast<uint8_t>(value));
  int32_t command = value * 256 + kWatchdogTimeout;
  InOut_Ioctl(IOCTL_MCU_SET_WATCHDOG_ENABLE, &command);
  return saved;
}

int APP_FAC_MacHasUpdate(void) {
  Lock lock(g_mutex);
  return g_info.MacUpdated;
}

int APP_FAC_GetAgingMode(uint8_t* out) { return GetField(__func__, "out", out, &FacInfo::AgingMode); }

// The calibration fields kept in this record, read as they are stored.
int APP_FAC_GetAudio_Prescale_I2SA_DIN(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::PrescaleI2SADIN); }
int APP_FAC_GetAudio_Prescale_ADC(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::PrescaleADC); }
int APP_FAC_GetAudio_Prescale_DEMOD(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::PrescaleDEMOD); }
int APP_FAC_GetAudio_Prescale_HeadPhone(int32_t* out) {
  return GetField(__func__, "out", out, &FacInfo::PrescaleHeadPhone);
}
int APP_FAC_GetAudio_OverModulation(uint8_t* out) { return GetField(__func__, "out", out, &FacInfo::OverModulation); }
int APP_FAC_GetSpread(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::Spread); }
int APP_FAC_GetSpreadValue(int32_t* out) { return GetField(__func__, "out", out, &FacInfo::SpreadValue); }

// ---------------------------------------------------------------- the enabled-source count
int APP_FAC_GetSourceListsCount(int32_t* out) {
  if (!out) return NullArgument(__func__, "out");
  Lock lock(g_mutex);
  *out = g_source_lists_count;
  return 0;
}

}  // extern "C"

namespace fac {

void ResetStore() {
  Lock save_lock(g_save_mutex);
  Lock lock(g_mutex);
  std::memset(&g_info, 0, sizeof g_info);
  std::memset(g_panel_wb, 0, sizeof g_panel_wb);
  g_defaults_generated = false;
  g_fac_writes = 0;
  g_panel_writes = 0;
  g_source_lists_count = 0;
}

void SetSourceListsCount(int32_t count) {
  Lock lock(g_mutex);
  g_source_lists_count = count;
}

// ---- record access for the factory modules (calibration, hotel, services)
void Edit(const std::function<void(FacInfo& info, uint8_t panel[APP_FAC_PANEL_RECORD_SIZE])>& edit) {
  Lock lock(g_mutex);
  edit(g_info, g_panel_wb);
}

int RecordWrites() {
  Lock save_lock(g_save_mutex);
  return g_fac_writes;
}

int PanelWrites() {
  Lock save_lock(g_save_mutex);
  return g_panel_writes;
}

}  // namespace fac
