// The user settings store: the APPInfo record (the user's choices) and the APPBacklightInfo record
// (backlight level per picture mode), their restore at start-up, their defaults, every accessor and
// the one-touch key maps. Both records live in memory for the whole run; a save writes a record only
// when the stored copy is missing or differs.
//
// Threads: the UI's main thread, the application's background thread and the toolkit's callback
// threads all call in. Each record has a mutex for its fields and one that orders its saves (the
// record is encoded and compared under it, so the last save writes the newest record). No lock is
// held across a call into the toolkit, the picture or the data-broadcast layer: those may call back.
// The one exception is the network lock (see the network block below): it orders the network
// settings' changes, the defaults restore and the link monitor whole, their calls into the
// data-broadcast host's network parameters (and the restore's sound output mode) included; none of
// those calls back into the network settings.
#include "APP_config.h"

#include <cstring>
#include <ctime>
#include <mutex>

#include "APP_cc.h"
#include "APP_channel.h"
#include "APP_settings.h"
#include "APP_system.h"
#include "APP_video.h"
#include "Utility.h"
#include "VDL.h"
#include "app_assert.h"
#include "app_trace.h"
#include "config_internal.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "dbhost.h"
#include "platform/bytes.h"
#include "store_record.h"
#include "ttk_record_codec.h"

namespace {

constexpr uint32_t kDefaultLanguage = 23;
constexpr char kDefaultZipCode[8] = "1000001";

// One store: its file, size, word and log line, its record in memory and its locks.
template <class Record>
struct RecordStore {
  const char* file;
  unsigned int size;
  uint32_t word;
  int write_level;            // of the "Write %s %d times" line
  const char* restored_line;  // logged when a stored copy was taken
  std::mutex mutex;           // the record's fields
  std::mutex save_mutex;      // orders the saves
  Record record;
  int writes;                 // since start-up, for the log
};

RecordStore<APPInfo> g_user{APP_CFG_INFO_FILE, APP_CFG_INFO_SIZE, APP_CFG_INFO_WORD, 1,
                            "Use Saved APP Setting\n", {}, {}, {}, 0};
RecordStore<APPBacklightInfo> g_light{APP_CFG_BACKLIGHT_FILE, APP_CFG_BACKLIGHT_SIZE, APP_CFG_BACKLIGHT_WORD, 4,
                                "Use Saved Backlight Setting\n", {}, {}, {}, 0};
std::mutex& g_info_mutex = g_user.mutex;
APPInfo& g_info = g_user.record;
std::mutex& g_backlight_mutex = g_light.mutex;
APPBacklightInfo& g_backlight = g_light.record;

// ------------------------------------------------------------------ stored layout

// Walks a record's fields in stored order; the same walk reads and writes.
struct Writer {
  plat::ByteWriter out;
  void U8(const uint8_t& v) { out.U8(v); }
  void U32(const uint32_t& v) { out.U32(v); }
  void Words(const uint32_t* v, size_t n) {
    for (size_t i = 0; i < n; i++) out.U32(v[i]);
  }
  void Bytes(const void* v, size_t n) { out.Bytes(v, n); }
  void Zero(size_t n) { out.Fill(0, n); }
  void Date(const AribDateTime& t) { ttk::PutDateTime(out, t); }
};

struct Reader {
  plat::ByteReader in;
  void U8(uint8_t& v) { v = in.U8(); }
  void U32(uint32_t& v) { v = in.U32(); }
  void Words(uint32_t* v, size_t n) {
    for (size_t i = 0; i < n; i++) v[i] = in.U32();
  }
  void Bytes(void* v, size_t n) { in.Copy(v, n); }
  void Zero(size_t n) { in.Skip(n); }
  void Date(AribDateTime& t) { t = ttk::GetDateTime(in); }
};

template <class IO, class Info>
void Fields(IO& io, Info& r, const APPInfo*) {
  io.U32(r.StoreWord);
  io.U8(r.BlueScreenEnable);
  io.Zero(3);
  io.Words(r.AspectRatio, 6);
  io.U32(r.AutoTurnOffMode);
  io.Date(r.AutoTurnOffTime);
  io.U32(r.AutoTurnOnMode);
  io.Date(r.AutoTurnOnTime);
  io.Bytes(r.ZipCode, sizeof r.ZipCode);
  io.U32(r.DigitalArea);
  io.U32(r.AnalogArea);
  io.U8(r.SDSetting);
  io.U8(r.CCSetting);
  io.Zero(2);
  io.U32(r.CCLanguage);
  io.U32(r.SDLanguage);
  io.U8(r.AutoDownLoad);
  io.Zero(3);
  io.U32(r.BSCSPower);
  io.U32(r.CommSetting0);
  io.U32(r.CommPhoneSetting4);
  io.U32(r.CommSetting1);
  io.U32(r.CommSetting2);
  io.U32(r.Reserved108);
  io.U32(r.CommPhoneSetting5);
  io.U32(r.Reserved116);
  io.Words(r.ISDBTKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.BSKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.ISDBTValidKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.BSValidKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.CS1KeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.CS1ValidKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.CS2KeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.CS2ValidKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.ATVKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.Words(r.ATVValidKeyMap, APP_CFG_KEYMAP_ENTRIES);
  io.U32(r.OSDTimeOutMode);
  io.U32(r.OSDTransparency);
  io.U32(r.OSDLanguage);
  io.U8(r.LastCSSource);
  io.Zero(3);
  io.U32(r.LastTVSource);
  io.U32(r.DigitalServiceType);
  io.U32(r.IPEthType);
  io.U32(r.ProxyUsage);
  io.U32(r.DNSType);
  io.Bytes(r.UserIPList, sizeof r.UserIPList);
  io.Bytes(r.CurIPList, sizeof r.CurIPList);
  io.Bytes(r.UserDNS, sizeof r.UserDNS);
  io.Bytes(r.AutoDNS, sizeof r.AutoDNS);
  io.U32(r.ProxyAddress);
  io.U32(r.ProxyPort);
  io.U32(r.PowerConsumption);
  io.U8(r.bEPGDownLoadFromStandby);
  io.U8(r.RainBroadcast);
  io.Zero(2);
  io.U32(r.NoiseReduction);
  io.U8(r.DCI);
  io.U8(r.CinemaMode);
  io.U8(r.DynamicBacklight);
  io.Zero(1);
  io.U32(r.ESDownloadTime);
  io.U32(r.BSLogoDownloadTime);
  io.U32(r.CSLogoDownloadTime);
  io.U32(r.FLDownloadTime);
  io.U32(r.DTVSPDIFOutMode);
  io.U32(r.LNBFlag);
  io.U32(r.DTVInfoSet);
  io.U32(r.ATVDualAudio);
  io.U32(r.DTVDualAudio);
  io.U8(r.EPGDownloadFinished);
  io.U8(r.ExbibionGuiderEnable);
  io.U8(r.RepackScheduleFlag);
  io.Zero(1);
  io.Words(r.Reserved788, 4);
  io.U32(r.RepackChannelStatus);
}

template <class IO, class Info>
void Fields(IO& io, Info& r, const APPBacklightInfo*) {
  io.U32(r.StoreWord);
  io.U32(r.StandardBacklight);
  io.U32(r.DynamicBacklight);
  io.U32(r.Mode2Backlight);
  io.U32(r.Mode0Backlight);
}

// ------------------------------------------------------------------ the store pattern

template <class Record>
void Encode(const Record& record, uint8_t* out, size_t size) {
  Writer w{plat::ByteWriter(out, size)};
  Fields(w, record, &record);
}

template <class Record>
bool Decode(const uint8_t* data, size_t size, size_t record_size, uint32_t word, Record* out) {
  if (!data || size != record_size || plat::LoadBe32(data) != word) return false;
  Record record;
  std::memset(&record, 0, sizeof record);
  Reader r{plat::ByteReader(data, size)};
  Fields(r, record, &record);
  if (!r.in.ok() || r.in.remaining() != 0) return false;
  *out = record;
  return true;
}

// Takes the stored copy when it is exactly the record's size and starts with the store word; -1
// leaves the record as it was.
template <class Record>
int Restore(RecordStore<Record>& store) {
  uint8_t stored[APP_CFG_INFO_SIZE + 1];
  Record record;
  if (!appstore::ReadRecord(store.file, stored, store.size) ||
      !Decode(stored, store.size, store.size, store.word, &record))
    return -1;
  {
    std::lock_guard<std::mutex> lock(store.mutex);
    store.record = record;
  }
  APP_TRACE(1, "%s", store.restored_line);
  return 0;
}

// The record is encoded under the save lock, so the last save writes the newest record.
template <class Record>
int Save(RecordStore<Record>& store) {
  std::lock_guard<std::mutex> save(store.save_mutex);
  uint8_t record[APP_CFG_INFO_SIZE];
  {
    std::lock_guard<std::mutex> lock(store.mutex);
    store.record.StoreWord = store.word;
    Encode(store.record, record, store.size);
  }
  return appstore::SaveRecord(store.file, record, store.size, &store.writes, store.write_level);
}

template <class Record>
uint32_t Writes(RecordStore<Record>& store) {
  std::lock_guard<std::mutex> lock(store.save_mutex);
  return static_cast<uint32_t>(store.writes);
}

template <class Record>
Record Snapshot(RecordStore<Record>& store) {
  std::lock_guard<std::mutex> lock(store.mutex);
  return store.record;
}

template <class Record>
void Clear(RecordStore<Record>& store) {
  std::lock_guard<std::mutex> save(store.save_mutex);
  std::lock_guard<std::mutex> lock(store.mutex);
  std::memset(&store.record, 0, sizeof store.record);
  store.writes = 0;
}

// ------------------------------------------------------------------ field helpers

template <typename T>
using InfoField = T APPInfo::*;

template <typename T>
T Value(InfoField<T> field) {
  std::lock_guard<std::mutex> lock(g_info_mutex);
  return g_info.*field;
}

template <typename T, typename Out>
int CopyOut(InfoField<T> field, Out* out, const char* routine, const char* name) {
  if (!out) {
    APP_ASSERT_PRINT_IN(routine, name);
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_info_mutex);
  *out = static_cast<Out>(g_info.*field);
  return 0;
}
#define CFG_COPY_OUT(field, out) CopyOut(&APPInfo::field, out, __func__, #out)

// Stores the value; true when it differed.
template <typename T>
bool Store(InfoField<T> field, T value) {
  std::lock_guard<std::mutex> lock(g_info_mutex);
  if (g_info.*field == value) return false;
  g_info.*field = value;
  return true;
}

// The compare-and-save setters: a byte field keeps (and compares) the value's low 8 bits.
template <typename T>
int SetIfChanged(InfoField<T> field, uint32_t value) {
  if (Store(field, static_cast<T>(value))) APP_CFG_SaveInfo();
  return 0;
}

template <typename T>
int SetAndSave(InfoField<T> field, uint32_t value) {
  Store(field, static_cast<T>(value));
  APP_CFG_SaveInfo();
  return 0;
}

// The field of a communication (0, 1, 2) or telephone (4, 5) item; null for any other.
uint32_t* CommField(APPInfo& info, int32_t item) {
  switch (item) {
    case 0: return &info.CommSetting0;
    case 1: return &info.CommSetting1;
    case 2: return &info.CommSetting2;
    default: return nullptr;
  }
}
uint32_t* PhoneField(APPInfo& info, int32_t item) {
  switch (item) {
    case 4: return &info.CommPhoneSetting4;
    case 5: return &info.CommPhoneSetting5;
    default: return nullptr;
  }
}

int GetItem(uint32_t* (*select)(APPInfo&, int32_t), int32_t item, int32_t* out, const char* routine) {
  if (!out) {
    APP_ASSERT_PRINT_IN(routine, "out");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_info_mutex);
  if (const uint32_t* field = select(g_info, item)) *out = static_cast<int32_t>(*field);
  return 0;
}

int SetItem(uint32_t* (*select)(APPInfo&, int32_t), int32_t item, int32_t value) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(g_info_mutex);
    uint32_t* field = select(g_info, item);
    if (field && *field != static_cast<uint32_t>(value)) {
      *field = static_cast<uint32_t>(value);
      changed = true;
    }
  }
  if (changed) APP_CFG_SaveInfo();
  return 0;
}

// The backlight level of a picture mode (0 to 3); null for any other mode.
uint32_t* BacklightOfMode(int32_t mode) {
  switch (mode) {
    case 0: return &g_backlight.Mode0Backlight;
    case 1: return &g_backlight.StandardBacklight;
    case 2: return &g_backlight.Mode2Backlight;
    case 3: return &g_backlight.DynamicBacklight;
    default: return nullptr;
  }
}

int GetBacklightOfMode(int32_t mode, int32_t* out, const char* routine) {
  if (!out) {
    APP_ASSERT_PRINT_IN(routine, "out");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_backlight_mutex);
  *out = static_cast<int32_t>(*BacklightOfMode(mode));
  return 0;
}

int SetBacklightOfMode(int32_t mode, int32_t level, const char* routine) {
  if (level == 0) {
    APP_ASSERT_PRINT_IN(routine, "Value");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_backlight_mutex);
  *BacklightOfMode(mode) = static_cast<uint32_t>(level);
  return 0;
}

void BacklightDefaults() {
  std::lock_guard<std::mutex> lock(g_backlight_mutex);
  g_backlight.StandardBacklight = 40;
  g_backlight.DynamicBacklight = 100;
  g_backlight.Mode2Backlight = 40;
  g_backlight.Mode0Backlight = 40;
}

// The video group of the main window (asked before the record is locked): its aspect-ratio word
// index 0 to 5, kNoRatio for a path with no ratio of its own (group 7), or kUnknownGroup for a path
// the display layer does not know (and for a group outside the table).
constexpr int kNoRatio = 7;
constexpr int kUnknownGroup = -1;
int MainWindowVideoGroup() {
  const int32_t group = VDL_Comm_GetVideoGrpID(0);
  if ((group >= 0 && group < 6) || group == kNoRatio) return group;
  return kUnknownGroup;
}

// The one-touch defaults of the fixed networks (entries 0 to 12).
constexpr uint32_t kBSKeys[APP_CFG_KEYMAP_ENTRIES] = {101, 101, 102, 103, 141, 151, 161, 171, 181, 191, 200, 211, 222};
constexpr uint32_t kCS1Keys[APP_CFG_KEYMAP_ENTRIES] = {0, 1, 0, 0, 0, 55, 0, 0, 0, 0, 0, 0, 0};
constexpr uint32_t kCS2Keys[APP_CFG_KEYMAP_ENTRIES] = {0, 100, 110, 123, 300, 250, 160, 177, 302, 194, 101, 0, 0};
constexpr uint32_t kATVKeys[APP_CFG_KEYMAP_ENTRIES] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

int ResetKeyTables(uint32_t (APPInfo::*key_map)[APP_CFG_KEYMAP_ENTRIES],
                   uint32_t (APPInfo::*valid)[APP_CFG_KEYMAP_ENTRIES],
                   const uint32_t (&defaults)[APP_CFG_KEYMAP_ENTRIES]) {
  std::lock_guard<std::mutex> lock(g_info_mutex);
  std::memcpy(g_info.*key_map, defaults, sizeof defaults);
  std::memcpy(g_info.*valid, defaults, sizeof defaults);
  return 0;
}

// ------------------------------------------------------------------ network block and link monitor

// The link monitor's run-time state (not stored).
struct LinkMonitor {
  bool reapply = true;         // the next pass applies the IP and DNS settings again
  uint8_t last_raw = 1;        // the raw link state the previous poll saw
  uint32_t steady_polls = 0;   // polls the raw state has stayed the same
  uint8_t link = 0;            // the debounced link state (1 connected)
  bool handled = false;        // the current link state needs no more work
  uint32_t dhcp_failures = 0;  // passes in a row without a DHCP address
};

// One lock over the network block's changes and the monitor: the menu's setters (main thread), the
// monitor's pass (background thread) and the defaults restore each run whole under it, so a pass
// never applies a half-changed setting and a setter never sees the monitor's state mid-pass. Taken
// before the record's locks; the network fields are still read and written under the record's
// field lock, since the saves encode the whole record under it.
std::mutex g_net_mutex;
LinkMonitor g_link;

constexpr uint32_t kNotifyAddressInPlace = 0x200029;
constexpr uint32_t kNotifyAddressLost = 0x20002a;
constexpr uint32_t kDhcpPassesBeforeRestart = 9;
constexpr uint32_t kPollsToTakeOver = 4;  // after the poll that saw the change

// A copy of the network block.
struct NetBlock {
  uint32_t ip_type;
  uint32_t dns_type;
  uint8_t user_list[16];
  uint8_t cur_list[16];
  uint8_t user_dns[8];
  uint8_t auto_dns[8];
};

NetBlock ReadNet() {
  std::lock_guard<std::mutex> lock(g_info_mutex);
  NetBlock n;
  n.ip_type = g_info.IPEthType;
  n.dns_type = g_info.DNSType;
  std::memcpy(n.user_list, g_info.UserIPList, sizeof n.user_list);
  std::memcpy(n.cur_list, g_info.CurIPList, sizeof n.cur_list);
  std::memcpy(n.user_dns, g_info.UserDNS, sizeof n.user_dns);
  std::memcpy(n.auto_dns, g_info.AutoDNS, sizeof n.auto_dns);
  return n;
}

template <typename Edit>
void EditNet(Edit edit) {
  std::lock_guard<std::mutex> lock(g_info_mutex);
  edit(g_info);
}

// The raw link state: eth0's link as the data-broadcast host's network layer sees it.
uint8_t RawLink() { return APP_SYS_Ethtest() == 1 ? 1 : 0; }

// One debounce poll (network lock held): 0 when the debounced state has just changed, else -1.
int DebouncePoll() {
  const uint8_t raw = RawLink();
  LinkMonitor& m = g_link;
  if (raw != m.last_raw) {
    m.last_raw = raw;
    m.steady_polls = 0;
    return -1;
  }
  if (++m.steady_polls < kPollsToTakeOver) return -1;
  m.steady_polls = 0;
  if (m.link == raw) return -1;
  APP_TRACE(1, "bCurEthStatus = %d\n", raw);
  m.link = raw;
  return 0;
}

// Network lock held: the link state becomes the opposite of the raw one, so the debounce reports a
// change within four polls while the raw state stays steady.
void ResetLinkStatus() { g_link.link = RawLink() ? 0 : 1; }

void ApplyEth(uint32_t type, const uint8_t list[16]) {
  uint8_t block[16];
  std::memcpy(block, list, sizeof block);
  dtpPara_SetPriEthType(&type, block);
}

void ApplyDNS(const uint8_t pair[8]) {
  uint8_t copy[8];
  std::memcpy(copy, pair, sizeof copy);
  dtpPara_SetDNS(copy);
}

void ClearObtained(APPInfo& r) {
  std::memset(r.CurIPList, 0, sizeof r.CurIPList);
  std::memset(r.AutoDNS, 0, sizeof r.AutoDNS);
}

// The monitor's re-apply (network lock held).
int ReapplyNetwork(const NetBlock& n, bool up) {
  static const uint8_t kNoServers[8] = {};
  if (n.dns_type == 1) {
    EditNet([](APPInfo& r) { std::memset(r.AutoDNS, 0, sizeof r.AutoDNS); });
    ApplyDNS(kNoServers);
  } else if (up) {
    ApplyDNS(n.user_dns);
  }
  if (n.ip_type == 1) {
    EditNet(ClearObtained);
    static const uint8_t kNoAddress[16] = {};
    if (up) ApplyEth(n.ip_type, kNoAddress);
  } else if (up) {
    ApplyEth(n.ip_type, n.user_list);
  }
  g_link.reapply = false;
  ResetLinkStatus();
  g_link.dhcp_failures = 0;
  // The flipped link state is only there to make the debounce report the link afresh: until it
  // does, the passes wait. Taken for real, it posted "address lost" after every re-apply (every
  // start among them) with the link up, and applied a fixed address to a link that is down.
  g_link.handled = true;
  return 0;
}

// The monitor's DHCP step (network lock held).
int FollowLease(const NetBlock& n, bool up) {
  if (!up) {
    EditNet(ClearObtained);
    APP_SYS_SendNotify(kNotifyAddressLost);
    APP_TRACE(1, "Ethernet is un-connected!!\n");
    g_link.handled = true;
    return 0;
  }
  uint32_t type = n.ip_type;
  uint8_t list[16] = {};
  uint8_t pair[8] = {};
  dtpPara_GetEthPara(&type, list);
  dtpPara_GetDNS(pair);
  EditNet([&](APPInfo& r) {
    std::memcpy(r.CurIPList, list, sizeof list);
    std::memcpy(r.AutoDNS, pair, sizeof pair);
  });
  if (list[0] != 0) {
    g_link.dhcp_failures = 0;
    g_link.handled = true;
    APP_SYS_SendNotify(kNotifyAddressInPlace);
    APP_TRACE(1, "Got IP!\n");
    return 0;
  }
  // The count is cleared by the re-apply of the next pass.
  if (++g_link.dhcp_failures >= kDhcpPassesBeforeRestart) {
    g_link.reapply = true;
    APP_SYS_SendNotify(kNotifyAddressLost);
  }
  g_link.handled = false;
  APP_TRACE(1, "Can't get IP!\n");
  return 0;
}

// The date-time as "YYYY/MM/DD hh:mm:ss" UTC.
void UtcText(uint32_t seconds, char* text, size_t size) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm utc {};
  gmtime_r(&t, &utc);
  std::strftime(text, size, "%Y/%m/%d %H:%M:%S", &utc);
}

}  // namespace

// ------------------------------------------------------------------ stored layout (shared)

namespace appcfg {

void EncodeInfo(const APPInfo& info, uint8_t out[APP_CFG_INFO_SIZE]) { Encode(info, out, APP_CFG_INFO_SIZE); }
void EncodeBacklight(const APPBacklightInfo& info, uint8_t out[APP_CFG_BACKLIGHT_SIZE]) {
  Encode(info, out, APP_CFG_BACKLIGHT_SIZE);
}
bool DecodeInfo(const uint8_t* data, size_t size, APPInfo* out) {
  return Decode(data, size, APP_CFG_INFO_SIZE, APP_CFG_INFO_WORD, out);
}
bool DecodeBacklight(const uint8_t* data, size_t size, APPBacklightInfo* out) {
  return Decode(data, size, APP_CFG_BACKLIGHT_SIZE, APP_CFG_BACKLIGHT_WORD, out);
}
uint32_t InfoWrites() { return Writes(g_user); }
uint32_t BacklightWrites() { return Writes(g_light); }
APPInfo InfoSnapshot() { return Snapshot(g_user); }
APPBacklightInfo BacklightSnapshot() { return Snapshot(g_light); }
void ClearForTest() {
  std::lock_guard<std::mutex> net(g_net_mutex);
  Clear(g_user);
  Clear(g_light);
  g_link = LinkMonitor();
}

}  // namespace appcfg

extern "C" {

// ------------------------------------------------------------------ life cycle

int APP_CFG_RestoreInfo(void) { return Restore(g_user); }
int APP_CFG_SaveInfo(void) { return Save(g_user); }
int Backlgith_CFG_RestoreInfo(void) { return Restore(g_light); }
int Backlight_CFG_SaveInfo(void) { return Save(g_light); }

int Backlight_CFG_RestoreDefaultInfo(void) {
  BacklightDefaults();
  return 0;
}

int Backlight_CFG_Init(void) {
  if (Backlgith_CFG_RestoreInfo() == 0) return 0;
  Backlight_CFG_RestoreDefaultInfo();
  Backlight_CFG_SaveInfo();
  return -1;
}

int APP_CFG_RestoreDefaultInfo(uint32_t full) {
  const bool whole = (full & 0xFFu) == 1;
  // What the toolkit and the network layer report is read before the record is locked.
  AribDateTime turn_on{};
  Corv_Ttk_Time_GetSystemTime(&turn_on);
  turn_on.hour = 13;
  turn_on.min = 0;
  const bool linked = APP_SYS_Ethtest() == 1;

  // The network block changes and is applied under the network lock, as the monitor applies it.
  std::lock_guard<std::mutex> net(g_net_mutex);
  if (whole) {
    {
      std::lock_guard<std::mutex> lock(g_info_mutex);
      std::memset(&g_info, 0, sizeof g_info);
      g_info.OSDLanguage = kDefaultLanguage;
      std::memcpy(g_info.ZipCode, kDefaultZipCode, sizeof g_info.ZipCode);
    }
    APP_CFG_ResetBSDirectKeyMap();
    APP_CFG_ResetCS1DirectKeyMap();
    APP_CFG_ResetCS2DirectKeyMap();
    APP_CFG_ResetATVDirectKeyMap();
  }

  uint32_t eth_type = 0;
  uint8_t user_list[16];
  uint8_t user_dns[8];
  {
    std::lock_guard<std::mutex> lock(g_info_mutex);
    APPInfo& r = g_info;
    r.DTVSPDIFOutMode = 3;
    r.DigitalArea = 23;
    r.BlueScreenEnable = 0;
    r.AnalogArea = 1;
    r.SDSetting = 0;
    r.CCSetting = 0;
    r.CCLanguage = 0;
    r.SDLanguage = 0;

    r.CommSetting1 = 2;
    r.LastTVSource = 111;
    for (uint32_t& ratio : r.AspectRatio) ratio = 10;
    const uint32_t reserved[4] = {40, 100, 40, 40};
    std::memcpy(r.Reserved788, reserved, sizeof reserved);
    r.Reserved116 = 50;
    r.AutoDownLoad = 1;
    r.bEPGDownLoadFromStandby = 1;
    r.AutoTurnOffMode = 1;
    r.AutoTurnOnMode = 0;
    r.PowerConsumption = 0;
    r.RainBroadcast = 1;
    r.BSCSPower = 1;
    r.CommSetting0 = 0;
    r.CommSetting2 = 1;
    r.Reserved108 = 0;
    r.CommPhoneSetting4 = 0;
    r.CommPhoneSetting5 = 0;
    r.OSDTimeOutMode = 1;
    r.OSDTransparency = 0;
    r.LastCSSource = 0;
    r.DigitalServiceType = 1;

    r.AutoTurnOnTime = turn_on;

    r.ProxyPort = 0;
    r.ProxyAddress = 0;
    r.IPEthType = 1;
    r.ProxyUsage = 0;
    r.DNSType = 0;
    std::memset(r.UserIPList, 0, sizeof r.UserIPList);
    std::memset(r.CurIPList, 0, sizeof r.CurIPList);
    std::memset(r.UserDNS, 0, sizeof r.UserDNS);
    std::memset(r.AutoDNS, 0, sizeof r.AutoDNS);
    eth_type = r.IPEthType;
    std::memcpy(user_list, r.UserIPList, sizeof user_list);
    std::memcpy(user_dns, r.UserDNS, sizeof user_dns);

    r.ExbibionGuiderEnable = 1;
    r.NoiseReduction = 1;
    r.DTVDualAudio = 1;
    r.RepackChannelStatus = 0;
    r.DCI = 0;
    r.CinemaMode = 0;
    r.DynamicBacklight = 0;
    r.ESDownloadTime = 0;
    r.BSLogoDownloadTime = 0;
    r.CSLogoDownloadTime = 0;
    r.FLDownloadTime = 0;
    r.DTVInfoSet = 0;
    r.ATVDualAudio = 0;
    r.EPGDownloadFinished = 0;
    r.RepackScheduleFlag = 0;
  }
  BacklightDefaults();
  Corv_Ttk_Audio_SetAudioOutMode(3);
  if (linked) dtpPara_SetPriEthType(&eth_type, user_list);
  dtpPara_SetDNS(user_dns);
  return 0;
}

void APP_CFG_Init(void) {
  if (APP_CFG_RestoreInfo() != 0) APP_CFG_RestoreDefaultInfo(1);
  uint16_t region = 0;
  uint8_t prefecture = 0;
  uint16_t area_code = 0;
  APP_Get_DigitalAreaInfoMapping(&region, &prefecture, &area_code);
  char zip[8];
  {
    std::lock_guard<std::mutex> lock(g_info_mutex);
    std::memcpy(zip, g_info.ZipCode, sizeof zip);
  }
  Peer_ReceiverInfoSet(region, prefecture, zip);
  Backlight_CFG_Init();
  // Always saves: after a start without a valid stored copy this writes the first one.
  APP_CFG_SetLNBFlag(0);
}

int APP_CFG_UserMenuRestoreDefaultInfo(void) {
  APP_CFG_RestoreDefaultInfo(0);
  APPInfo now;
  {
    std::lock_guard<std::mutex> lock(g_info_mutex);
    now = g_info;
  }
  APP_Video_SetBlueScreenEnable(now.BlueScreenEnable);
  APP_Video_SetAspectRatio(10);
  APP_SYS_SetZipCode(now.ZipCode);
  APP_SYS_SetDigitalArea(static_cast<int>(now.DigitalArea));
  APP_CC_SetCCLanguage(static_cast<int>(now.CCLanguage));
  APP_CC_SetSDLanguage(static_cast<int>(now.SDLanguage));
  APP_CC_SetCCDecoder(now.CCSetting);
  APP_CC_SetSDDecoder(now.SDSetting);
  APP_SYS_SetBSCSPower(static_cast<int32_t>(now.BSCSPower));
  APP_SYS_SetCommSetting(0, static_cast<int32_t>(now.CommSetting0));
  APP_SYS_SetCommSetting(2, static_cast<int32_t>(now.CommSetting2));
  APP_SYS_SetCommSetting(1, static_cast<int32_t>(now.CommSetting1));
  APP_SYS_SetCommPhoneSetting(4, static_cast<int32_t>(now.CommPhoneSetting4));
  APP_SYS_SetCommPhoneSetting(5, static_cast<int32_t>(now.CommPhoneSetting5));
  int32_t backlight = 0;
  APP_Video_GetBacklight(&backlight);
  APP_Video_SetBacklight(0, backlight);
  APP_SYS_SetOSDTransparency(static_cast<int32_t>(now.OSDTransparency));
  APP_SYS_SetPowerConsumption(static_cast<int>(now.PowerConsumption));
  APP_CFG_SetDTVInfoFlag(0);
  APP_CFG_SaveInfo();
  Backlight_CFG_SaveInfo();
  return 0;
}

int APP_CFG_Reset(void) {
  APP_TRACE(1, "Enter\n");
  Corv_Ttk_CFG_Reset();
  return 0;
}

int APP_ModemInfoInit(void) { return 0; }

// ------------------------------------------------------------------ value getters

uint8_t APP_CFG_GetAutoDownLoad(void) { return Value(&APPInfo::AutoDownLoad); }
uint8_t APP_CFG_GetCCSetting(void) { return Value(&APPInfo::CCSetting); }
uint8_t APP_CFG_GetSDSetting(void) { return Value(&APPInfo::SDSetting); }
uint32_t APP_CFG_GetCCLanguage(void) { return Value(&APPInfo::CCLanguage); }
uint32_t APP_CFG_GetSDLanguage(void) { return Value(&APPInfo::SDLanguage); }
uint32_t APP_CFG_GetPowerConsumption(void) { return Value(&APPInfo::PowerConsumption); }
uint8_t APP_CFG_GetRainBroadcast(void) { return Value(&APPInfo::RainBroadcast); }
uint8_t APP_CFG_GetEPGDownloadStatus(void) { return Value(&APPInfo::bEPGDownLoadFromStandby); }
uint8_t APP_CFG_GetEPGDownloadFinished(void) { return Value(&APPInfo::EPGDownloadFinished); }
uint8_t APP_CFG_GetExbibionGuiderEnable(void) { return Value(&APPInfo::ExbibionGuiderEnable); }
uint32_t APP_CFG_GetESDownloadTime(void) { return Value(&APPInfo::ESDownloadTime); }
uint32_t APP_CFG_GetBSLogoDownloadTime(void) { return Value(&APPInfo::BSLogoDownloadTime); }
uint32_t APP_CFG_GetCSLogoDownloadTime(void) { return Value(&APPInfo::CSLogoDownloadTime); }
uint32_t APP_CFG_GetFLDownloadTime(void) { return Value(&APPInfo::FLDownloadTime); }
uint8_t APP_CFG_GetRepackScheduleFlag(void) {
  const uint8_t flag = Value(&APPInfo::RepackScheduleFlag);
  APP_TRACE(1, "Get repack schedule flag = %d\n", flag);
  return flag;
}
char* APP_CFG_GetZipCode(void) { return g_info.ZipCode; }

// ------------------------------------------------------------------ pointer getters

int APP_CFG_GetNoiseReduction(int32_t* out) { return CFG_COPY_OUT(NoiseReduction, out); }
int APP_CFG_GetDCI(int32_t* out) { return CFG_COPY_OUT(DCI, out); }
int APP_CFG_GetCinemaMode(int32_t* out) { return CFG_COPY_OUT(CinemaMode, out); }
int APP_CFG_GetDynamicBacklight(int32_t* out) { return CFG_COPY_OUT(DynamicBacklight, out); }
int APP_CFG_GetBSCSPower(int32_t* out) { return CFG_COPY_OUT(BSCSPower, out); }
int APP_CFG_GetDTVSPDIFOutMode(int32_t* out) { return CFG_COPY_OUT(DTVSPDIFOutMode, out); }
int APP_CFG_GetOSDTimeOutMode(int32_t* out) { return CFG_COPY_OUT(OSDTimeOutMode, out); }
int APP_CFG_GetOSDTransparency(int32_t* out) { return CFG_COPY_OUT(OSDTransparency, out); }
int APP_CFG_GetDigitalServiceType(int32_t* out) { return CFG_COPY_OUT(DigitalServiceType, out); }
int APP_CFG_GetLastTVSource(int32_t* out) { return CFG_COPY_OUT(LastTVSource, out); }
int APP_CFG_GetAutoTurnOffTime(AribDateTime* out) { return CFG_COPY_OUT(AutoTurnOffTime, out); }
int APP_CFG_GetAutoTurnOffMode(int32_t* out) { return CFG_COPY_OUT(AutoTurnOffMode, out); }
int APP_CFG_GetAutoTurnOnTime(AribDateTime* out) { return CFG_COPY_OUT(AutoTurnOnTime, out); }
int APP_CFG_GetAutoTurnOnMode(int32_t* out) { return CFG_COPY_OUT(AutoTurnOnMode, out); }
int APP_CFG_GetATVDualAudio(int32_t* out) { return CFG_COPY_OUT(ATVDualAudio, out); }
int APP_CFG_GetLNBFlag(int32_t* out) { return CFG_COPY_OUT(LNBFlag, out); }
int APP_CFG_GetBlueScreenEnable(uint8_t* out) { return CFG_COPY_OUT(BlueScreenEnable, out); }
int APP_CFG_GetDigitalArea(int32_t* out) { return CFG_COPY_OUT(DigitalArea, out); }
int APP_CFG_IsDTVInfoSet(int32_t* out) { return CFG_COPY_OUT(DTVInfoSet, out); }
int APP_CFG_GetOSDLanguage(int32_t* out) { return CFG_COPY_OUT(OSDLanguage, out); }
int APP_CFG_GetCommSetting(int32_t item, int32_t* out) { return GetItem(CommField, item, out, __func__); }
int APP_CFG_GetCommPhoneSetting(int32_t item, int32_t* out) { return GetItem(PhoneField, item, out, __func__); }
int APP_CFG_GetRepackChannelStatus(int32_t* out) {
  const int result = CFG_COPY_OUT(RepackChannelStatus, out);
  if (result == 0) APP_TRACE(1, "Get eStatus = %d\n", *out);
  return result;
}

// ------------------------------------------------------------------ compare-and-save setters

int APP_CFG_SetBlueScreenEnable(uint32_t on) { return SetIfChanged(&APPInfo::BlueScreenEnable, on); }
int APP_CFG_SetAutoTurnOffMode(uint32_t mode) { return SetIfChanged(&APPInfo::AutoTurnOffMode, mode); }
int APP_CFG_SetAutoTurnOnMode(uint32_t mode) { return SetIfChanged(&APPInfo::AutoTurnOnMode, mode); }
int APP_CFG_SetDigitalArea(uint32_t area) { return SetIfChanged(&APPInfo::DigitalArea, area); }
int APP_CFG_SetSDSetting(uint8_t on) { return SetIfChanged(&APPInfo::SDSetting, on); }
int APP_CFG_SetCCSetting(uint8_t on) { return SetIfChanged(&APPInfo::CCSetting, on); }
int APP_CFG_SetCCLanguage(uint32_t language) { return SetIfChanged(&APPInfo::CCLanguage, language); }
int APP_CFG_SetSDLanguage(uint32_t language) { return SetIfChanged(&APPInfo::SDLanguage, language); }
int APP_CFG_SetAutoDownLoad(uint32_t on) { return SetIfChanged(&APPInfo::AutoDownLoad, on); }
int APP_CFG_SetOSDTimeOutMode(uint32_t mode) { return SetIfChanged(&APPInfo::OSDTimeOutMode, mode); }
int APP_CFG_SetLastCSSource(uint32_t source) { return SetIfChanged(&APPInfo::LastCSSource, source); }
int APP_CFG_SetLastTVSource(uint32_t source) { return SetIfChanged(&APPInfo::LastTVSource, source); }
int APP_CFG_SetDigitalServiceType(uint32_t type) { return SetIfChanged(&APPInfo::DigitalServiceType, type); }
int APP_CFG_SetPowerConsumption(uint32_t mode) { return SetIfChanged(&APPInfo::PowerConsumption, mode); }
int APP_CFG_SetEPGDownloadStatus(uint32_t on) {
  APP_TRACE(1, "Set APPInfo.bEPGDownLoadFromStandby = %d\n", static_cast<int>(on & 0xFFu));
  return SetIfChanged(&APPInfo::bEPGDownLoadFromStandby, on);
}
int APP_CFG_SetRainBroadcast(uint32_t on) { return SetIfChanged(&APPInfo::RainBroadcast, on); }
int APP_CFG_SetNoiseReduction(uint32_t level) { return SetIfChanged(&APPInfo::NoiseReduction, level); }
int APP_CFG_SetDCI(uint32_t on) { return SetIfChanged(&APPInfo::DCI, on); }
int APP_CFG_SetCinemaMode(uint32_t on) { return SetIfChanged(&APPInfo::CinemaMode, on); }
int APP_CFG_SetDynamicBacklight(uint32_t on) { return SetIfChanged(&APPInfo::DynamicBacklight, on); }
int APP_CFG_SetESDownloadTime(uint32_t t) { return SetIfChanged(&APPInfo::ESDownloadTime, t); }
int APP_CFG_SetBSLogoDownloadTime(uint32_t t) { return SetIfChanged(&APPInfo::BSLogoDownloadTime, t); }
int APP_CFG_SetCSLogoDownloadTime(uint32_t t) { return SetIfChanged(&APPInfo::CSLogoDownloadTime, t); }
int APP_CFG_SetFLDownloadTime(uint32_t t) {
  if (!Store(&APPInfo::FLDownloadTime, t)) return 0;
  APP_CFG_SaveInfo();
  char text[32];
  UtcText(t, text, sizeof text);
  APP_TRACE(1, "Freq time :%s, UTC:%d\n", text, static_cast<int>(t));
  return 0;
}
int APP_CFG_SetEPGDownloadFinished(uint32_t on) { return SetIfChanged(&APPInfo::EPGDownloadFinished, on); }
int APP_CFG_SetExbibionGuiderEnable(uint32_t on) { return SetIfChanged(&APPInfo::ExbibionGuiderEnable, on); }
int APP_CFG_SetRepackScheduleFlag(uint32_t on) {
  APP_TRACE(1, "Set repack schedule flag = %d \n", static_cast<int>(on & 0xFFu));
  return SetIfChanged(&APPInfo::RepackScheduleFlag, on);
}
int APP_CFG_SetRepackChannelStatus(uint32_t status) {
  APP_TRACE(1, "Set eRepackChannel = %d \n", static_cast<int>(status));
  return SetIfChanged(&APPInfo::RepackChannelStatus, status);
}
int APP_CFG_SetCommSetting(int32_t item, int32_t value) { return SetItem(CommField, item, value); }
int APP_CFG_SetCommPhoneSetting(int32_t item, int32_t value) { return SetItem(PhoneField, item, value); }

int APP_CFG_SetAutoTurnOnTime(const AribDateTime* t) {
  if (!t) {
    APP_ASSERT_PRINT("t");
    return -1;
  }
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(g_info_mutex);
    AribDateTime& stored = g_info.AutoTurnOnTime;
    changed = stored.year != t->year || stored.month != t->month || stored.day != t->day ||
              stored.week != t->week || stored.hour != t->hour || stored.min != t->min || stored.sec != t->sec;
    if (changed) stored = *t;
  }
  if (changed) APP_CFG_SaveInfo();
  return 0;
}

int APP_CFG_SetZipCode(const char* code) {
  if (!code) {
    APP_ASSERT_PRINT("code");
    return -1;
  }
  // The first 7 characters count; a shorter text counts up to its end.
  char wanted[8] = {};
  std::memcpy(wanted, code, strnlen(code, 7));
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(g_info_mutex);
    if (std::memcmp(g_info.ZipCode, wanted, 7) != 0) {
      std::memcpy(g_info.ZipCode, wanted, sizeof wanted);
      changed = true;
    }
  }
  if (changed) APP_CFG_SaveInfo();
  return 0;
}

// ------------------------------------------------------------------ always-save setters

int APP_CFG_SetBSCSPower(uint32_t on) { return SetAndSave(&APPInfo::BSCSPower, on); }
int APP_CFG_SetLNBFlag(uint32_t on) { return SetAndSave(&APPInfo::LNBFlag, on); }
int APP_CFG_SetDTVInfoFlag(uint32_t on) { return SetAndSave(&APPInfo::DTVInfoSet, on); }
int APP_CFG_SetATVDualAudio(uint32_t mode) { return SetAndSave(&APPInfo::ATVDualAudio, mode); }
int APP_CFG_SetDTVSPDIFOutMode(uint32_t mode) {
  APP_TRACE(1, "SPDIFMode = %d\n", static_cast<int>(mode));
  return SetAndSave(&APPInfo::DTVSPDIFOutMode, mode);
}
int APP_CFG_SetOSDLanguage(uint32_t language) {
  const bool known = language == 0 || language == kDefaultLanguage;
  SetAndSave(&APPInfo::OSDLanguage, known ? language : kDefaultLanguage);
  return known ? 0 : -1;
}

// ------------------------------------------------------------------ computed fields

int APP_CFG_GetAspectRatio(int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("out");
    return -1;
  }
  const int group = MainWindowVideoGroup();
  if (group == kUnknownGroup) return 1;
  if (group == kNoRatio) return 0;
  std::lock_guard<std::mutex> lock(g_info_mutex);
  *out = static_cast<int32_t>(g_info.AspectRatio[group]);
  return 0;
}

int APP_CFG_SetAspectRatio(int32_t code) {
  const int group = MainWindowVideoGroup();
  if (group == kUnknownGroup) return 1;
  if (group == kNoRatio) return 0;
  return SetItem([](APPInfo& info, int32_t g) { return &info.AspectRatio[g]; }, group, code);
}

int APP_CFG_GetVideoBacklight(int32_t* out) {
  if (!out) {
    APP_ASSERT_PRINT("out");
    return -1;
  }
  int32_t mode = -1;
  APP_Video_GetPictureMode(0, &mode);
  std::lock_guard<std::mutex> lock(g_backlight_mutex);
  if (const uint32_t* level = BacklightOfMode(mode)) *out = static_cast<int32_t>(*level);
  return 0;
}

int APP_CFG_SetVideoBacklight(int32_t level) {
  int32_t mode = -1;
  APP_Video_GetPictureMode(0, &mode);
  {
    std::lock_guard<std::mutex> lock(g_backlight_mutex);
    uint32_t* stored = BacklightOfMode(mode);
    if (!stored) return 0;
    *stored = static_cast<uint32_t>(level);
  }
  Backlight_CFG_SaveInfo();
  return 0;
}

int APP_CFG_GetVideoStandardBacklight(int32_t* out) { return GetBacklightOfMode(1, out, __func__); }
int APP_CFG_GetVideoDynimicBacklight(int32_t* out) { return GetBacklightOfMode(3, out, __func__); }
int APP_CFG_SetVideoStandardBacklight(int32_t level) { return SetBacklightOfMode(1, level, __func__); }
int APP_CFG_SetVideoDynimicBacklight(int32_t level) { return SetBacklightOfMode(3, level, __func__); }

// ------------------------------------------------------------------ one-touch key maps

uint32_t* APP_CFG_GetISDBTDirectKeyMapPointer(void) { return g_info.ISDBTKeyMap; }
uint32_t* APP_CFG_GetBSDirectKeyMapPointer(void) { return g_info.BSKeyMap; }
uint32_t* APP_CFG_GetValidISDBTDirectKeyMapPointer(void) { return g_info.ISDBTValidKeyMap; }
uint32_t* APP_CFG_GetValidBSDirectKeyMapPointer(void) { return g_info.BSValidKeyMap; }
uint32_t* APP_CFG_GetCS1DirectKeyMapPointer(void) { return g_info.CS1KeyMap; }
uint32_t* APP_CFG_GetValidCS1DirectKeyMapPointer(void) { return g_info.CS1ValidKeyMap; }
uint32_t* APP_CFG_GetCS2DirectKeyMapPointer(void) { return g_info.CS2KeyMap; }
uint32_t* APP_CFG_GetValidCS2DirectKeyMapPointer(void) { return g_info.CS2ValidKeyMap; }
uint32_t* APP_CFG_GetATVDirectKeyMapPointer(void) { return g_info.ATVKeyMap; }
uint32_t* APP_CFG_GetValidATVDirectKeyMapPointer(void) { return g_info.ATVValidKeyMap; }

int APP_CFG_ResetISDBTDirectKeyMap(void) {
  for (uint32_t key = 1; key < APP_CFG_KEYMAP_ENTRIES; key++) {
    TTK_ChanStruct channel;
    std::memset(&channel, 0, sizeof channel);
    TTK_ChanInfo info;
    std::memset(&info, 0, sizeof info);
    uint16_t service_id = 0;
    const bool usable = Corv_Ttk_Chan_Get_ChanByRctlID(0, key, &channel) == 0 &&
                        APP_Chan_GetChanInfo(&channel, &info) == 0 &&
                        Corv_Ttk_Get_ServiceID(&channel, &service_id) == 0 && info.rate_type != 1;
    {
      std::lock_guard<std::mutex> lock(g_info_mutex);
      g_info.ISDBTKeyMap[key] = usable ? key : 0;
      g_info.ISDBTValidKeyMap[key] = usable ? service_id : 0;
    }
    if (!usable) APP_TRACE(3, "\n*****ValidKeyMap[%d]=%d\n", static_cast<int>(key), 0);
  }
  return 0;
}

int APP_CFG_ResetBSDirectKeyMap(void) { return ResetKeyTables(&APPInfo::BSKeyMap, &APPInfo::BSValidKeyMap, kBSKeys); }
int APP_CFG_ResetCS1DirectKeyMap(void) {
  return ResetKeyTables(&APPInfo::CS1KeyMap, &APPInfo::CS1ValidKeyMap, kCS1Keys);
}
int APP_CFG_ResetCS2DirectKeyMap(void) {
  return ResetKeyTables(&APPInfo::CS2KeyMap, &APPInfo::CS2ValidKeyMap, kCS2Keys);
}
int APP_CFG_ResetATVDirectKeyMap(void) {
  return ResetKeyTables(&APPInfo::ATVKeyMap, &APPInfo::ATVValidKeyMap, kATVKeys);
}

// ------------------------------------------------------------------ network block and link monitor

int APP_CFG_GetIPEthType(uint32_t* out) { return CFG_COPY_OUT(IPEthType, out); }
int APP_CFG_GetDNSType(uint32_t* out) { return CFG_COPY_OUT(DNSType, out); }

int APP_CFG_GetDNSIP(uint8_t out[8]) {
  if (!out) {
    APP_ASSERT_PRINT("out");
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_info_mutex);
  std::memcpy(out, g_info.DNSType != 0 ? g_info.AutoDNS : g_info.UserDNS, 8);
  return 0;
}

int APP_CFG_GetIPlist(uint8_t out[16]) {
  if (!out) {
    APP_ASSERT_PRINT("out");
    return -1;
  }
  std::lock_guard<std::mutex> net(g_net_mutex);
  const NetBlock n = ReadNet();
  if (n.ip_type != 1) {
    std::memcpy(out, n.user_list, sizeof n.user_list);
    return 0;
  }
  if (g_link.link != 1) {
    std::memset(out, 0, 4);  // the address only: the rest of the caller's list stays as it was
    return 0;
  }
  uint32_t type = n.ip_type;
  uint8_t list[16] = {};
  dtpPara_GetEthPara(&type, list);
  EditNet([&](APPInfo& r) { std::memcpy(r.CurIPList, list, sizeof list); });
  std::memcpy(out, list, sizeof list);
  return 0;
}

int APP_CFG_SetIPlist(const uint8_t list[16]) {
  if (!list) {
    APP_ASSERT_PRINT("list");
    return -1;
  }
  std::lock_guard<std::mutex> net(g_net_mutex);
  const uint32_t type = Value(&APPInfo::IPEthType);
  if (type == 1) return -1;  // not used under DHCP
  APP_TRACE(1, " Set user IP. \n");
  EditNet([&](APPInfo& r) { std::memcpy(r.UserIPList, list, sizeof r.UserIPList); });
  APP_CFG_SaveInfo();
  if (g_link.link != 1) return -1;  // stored; applied when the link comes
  ApplyEth(type, list);
  return 0;
}

int APP_CFG_SetIPEthType(uint32_t type) {
  std::lock_guard<std::mutex> net(g_net_mutex);
  NetBlock n = ReadNet();
  if (type != n.ip_type) g_link.reapply = true;
  EditNet([&](APPInfo& r) {
    r.IPEthType = type;
    if (type == 0) r.DNSType = 0;  // a fixed address goes with fixed name servers
  });
  if (type == 0) {
    if (g_link.link == 1) ApplyEth(type, n.user_list);
    APP_SYS_SendNotify(kNotifyAddressInPlace);
  }
  APP_CFG_SaveInfo();
  return 0;
}

int APP_CFG_SetDNSType(uint32_t type) {
  std::lock_guard<std::mutex> net(g_net_mutex);
  uint32_t stored = 0;
  uint8_t servers[8];
  EditNet([&](APPInfo& r) {
    r.DNSType = r.IPEthType != 0 ? type : 0;  // a fixed address takes manual name servers only
    stored = r.DNSType;
    std::memcpy(servers, r.UserDNS, sizeof servers);
  });
  APP_CFG_SaveInfo();
  if (stored == 1) return -1;
  ApplyDNS(servers);
  APP_TRACE(1, "dtpPara_SetDNS!\n");
  return 0;
}

int APP_CFG_SetDNSIP(const uint8_t pair[8]) {
  if (!pair) {
    APP_ASSERT_PRINT("pair");
    return -1;
  }
  std::lock_guard<std::mutex> net(g_net_mutex);
  if (Value(&APPInfo::DNSType) == 1) return -1;  // not used with automatic name servers
  EditNet([&](APPInfo& r) { std::memcpy(r.UserDNS, pair, sizeof r.UserDNS); });
  ApplyDNS(pair);
  APP_TRACE(1, "dtpPara_SetDNS!\n");
  APP_CFG_SaveInfo();
  return 0;
}

uint8_t APP_CFG_EthIsConnected(void) {
  std::lock_guard<std::mutex> net(g_net_mutex);
  return g_link.link;
}

void APP_CFG_ResetEth(void) {
  std::lock_guard<std::mutex> net(g_net_mutex);
  g_link.reapply = true;
}

int APP_CFG_CheckEthernet(void) {
  std::lock_guard<std::mutex> net(g_net_mutex);
  return DebouncePoll();
}

int APP_ResetEthStatus(void) {
  std::lock_guard<std::mutex> net(g_net_mutex);
  ResetLinkStatus();
  return 0;
}

int APP_CFG_BGGetDHCPIP(void) {
  std::lock_guard<std::mutex> net(g_net_mutex);
  const bool changed = DebouncePoll() == 0;
  const NetBlock n = ReadNet();
  const bool up = g_link.link == 1;
  if (g_link.reapply) return ReapplyNetwork(n, up);
  if (!changed && g_link.handled) return -1;
  if (n.ip_type == 1) return FollowLease(n, up);
  if (up) {
    ApplyDNS(n.user_dns);
    ApplyEth(n.ip_type, n.user_list);
    APP_TRACE(1, "Ethernet is connected!!\n");
  } else {
    APP_TRACE(1, "Ethernet is un-connected!!\n");
  }
  g_link.handled = true;
  return 0;
}

}  // extern "C"
