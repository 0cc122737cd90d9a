// The system information record and its configuration files.
//
// The record lives in memory in host order. Each configuration item has one file under /etc/arib,
// built field by field big-endian and stored whole through the Utility configuration store.
// Changing an item marks it; the save pass (and, for the dynamic information and the terrestrial
// table, the marking itself) writes the marked items. An item whose file could not be written stays
// marked, so the next pass tries again. A file that is missing, of the wrong length, of another
// magic or with a count the record cannot hold is foreign: its restorer changes nothing and the
// start-up restore falls back to the item's defaults.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/bytes.h"
#include "platform/paths.h"
#include "ttk_record_codec.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"

#include <unistd.h>

// Shared by the whole toolkit. The restorers and defaults write it under the record lock;
// TTK_CFG_SaveDynamicInfo reads it without.
TTK_SysInfo sysInfo;
TTK_BookRecord BookProgramGroup[TTK_MAX_BOOKINGS];
// Number of bookings in use, held in entries 0 up to this number less one. It changes together
// with BookProgramGroup under the record lock, so a holder of the lock sees the two agree.
uint8_t Total_Booked_Event;

// Default sources in list order, which becomes the index of each entry. FillSourceList needs a row
// with the id TTK_SRC_NONE to end on; a row added after that one would not be reached.
const TTK_InputSrcRow TV_input_src[] = {
    {113, 0, "DTV Air Tuner", 1},  {154, 0, "DTV BS Tuner", 1}, {155, 0, "DTV CS Tuner1", 1},
    {111, 1, "Analog Air Tuner", 1}, {301, 2, "CVBS 1", 1},     {351, 2, "SVideo 1", 1},
    {302, 3, "CVBS 2", 1},         {352, 3, "SVideo 2", 1},     {401, 4, "Component 1", 1},
    {402, 4, "Component 2", 1},    {451, 5, "VGA", 1},          {501, 6, "HDMI 1", 1},
    {502, 6, "HDMI 2", 1},         {503, 6, "HDMI 3", 1},       {601, 7, "EXT 1", 1},
    {602, 7, "EXT 2", 1},          {900, 8, "", 1},
};
const uint32_t TVInputSize = sizeof(TV_input_src) / sizeof(TV_input_src[0]);

namespace {

// Not recursive: a thread that holds it must not call a function that takes it, or it waits for
// itself.
std::mutex gSysLock;
// One bit for each item still to be written, at position TTK_CfgItem. Atomic, so marking needs no
// record lock.
std::atomic<uint32_t> gSaveIDCollect{0};
std::atomic<uint32_t> gWriteCount[5];  // analog, user preferences, sources, bookings, dynamic

// The first four bytes of each file, checked on restore so that one item's file is not taken for
// another's.
constexpr uint32_t kAnalogMagic = 0x01111111;
constexpr uint32_t kUserPrefMagic = 0x02222222;
constexpr uint32_t kDynamicMagic = 0x03333333;
constexpr uint32_t kSourceMagic = 0x04444444;
constexpr uint32_t kBookingMagic = 0x05555555;
constexpr uint32_t kDigitalMagic[3] = {0x06666666, 0x07777777, 0x08888888};

// Flag bits the analog file keeps; the lock and fine-tuning bits stay in memory only.
constexpr uint32_t kAnalogStoredFlags = TTK_CHAN_BSKIP | TTK_CHAN_FAVOURITE | TTK_CHAN_VALID | TTK_CHAN_CABLE;

using ttk::SysLock;

// ---------------------------------------------------------------- field writers and readers

using ttk::GetChanStruct;
using ttk::GetDateTime;
using ttk::PutChanStruct;
using ttk::PutDateTime;

// Writes one entry as 40 bytes. The order of the calls is the file format, and GetChanEntry must
// read in the same order; a field added to one side only shifts all that follow it.
void PutChanEntry(plat::ByteWriter& w, const TTK_ChanEntry& e) {
  w.U8(e.index);
  w.U8(e.ChanNo);
  w.U16(e.keynum);
  w.U32(e.flags);
  // The signed value travels as its bit pattern: -5 is written as 0xFFFFFFFB, and the reader's
  // cast turns it back into -5.
  w.U32(static_cast<uint32_t>(e.FineTune));
  w.U32(e.AnalogPictureMode);
  w.U32(e.AnalogChanAudioMode);
  w.U8(e.branch_num);
  w.U8(e.reserved21);
  w.U16(e.network_id);
  w.U16(e.ts_id);
  w.U16(e.service_id);
  w.U8(e.service_type);
  w.U8(e.remote_control_key_id);
  w.U8(e.rate_type);
  w.Bytes(e.reserved31, sizeof e.reserved31);
  w.U16(e.original_network_id);
  w.U16(e.area_code);
  w.U8(e.tail);
  w.U8(e.reserved39);
}

// Mirrors PutChanEntry. It does not test for a short image, so callers check the size before they
// store the entry.
TTK_ChanEntry GetChanEntry(plat::ByteReader& r) {
  TTK_ChanEntry e{};
  e.index = r.U8();
  e.ChanNo = r.U8();
  e.keynum = r.U16();
  e.flags = r.U32();
  e.FineTune = static_cast<int32_t>(r.U32());
  e.AnalogPictureMode = r.U32();
  e.AnalogChanAudioMode = r.U32();
  e.branch_num = r.U8();
  e.reserved21 = r.U8();
  e.network_id = r.U16();
  e.ts_id = r.U16();
  e.service_id = r.U16();
  e.service_type = r.U8();
  e.remote_control_key_id = r.U8();
  e.rate_type = r.U8();
  r.Copy(e.reserved31, sizeof e.reserved31);
  e.original_network_id = r.U16();
  e.area_code = r.U16();
  e.tail = r.U8();
  e.reserved39 = r.U8();
  return e;
}

void PutSource(plat::ByteWriter& w, const TTK_InputSrcEntry& s) {
  w.U32(s.index);
  w.U32(s.ID);
  w.U32(s.group);
  w.Bytes(s.Desc, sizeof s.Desc);
  w.U8(s.Enable);
  w.Bytes(s.reserved, sizeof s.reserved);
}

TTK_InputSrcEntry GetSource(plat::ByteReader& r) {
  TTK_InputSrcEntry s{};
  s.index = r.U32();
  s.ID = r.U32();
  s.group = r.U32();
  r.Copy(s.Desc, sizeof s.Desc);
  // Ends the text whatever the file held, since the full width of the field is copied from it.
  s.Desc[sizeof s.Desc - 1] = '\0';
  s.Enable = r.U8();
  r.Copy(s.reserved, sizeof s.reserved);
  return s;
}

void PutDownload(plat::ByteWriter& w, const TTK_DownloadRecord& d) {
  w.Bytes(d.compatibility, sizeof d.compatibility);
  w.Bytes(d.modules, sizeof d.modules);
  w.U16(d.original_network_id);
  w.U16(d.ts_id);
  w.U16(d.service_id);
  w.Bytes(d.reserved, sizeof d.reserved);
  w.U32(d.source);
  w.U16(d.received_version);
  w.U16(d.kept_version);
}

TTK_DownloadRecord GetDownload(plat::ByteReader& r) {
  TTK_DownloadRecord d{};
  r.Copy(d.compatibility, sizeof d.compatibility);
  r.Copy(d.modules, sizeof d.modules);
  d.original_network_id = r.U16();
  d.ts_id = r.U16();
  d.service_id = r.U16();
  r.Copy(d.reserved, sizeof d.reserved);
  d.source = r.U32();
  d.received_version = r.U16();
  d.kept_version = r.U16();
  return d;
}

// Writes all settings in file order, the download records last. The reserved bytes are kept as
// well, so what was read from a file goes back into it unchanged.
void PutUserPref(plat::ByteWriter& w, const TTK_UserPref& p) {
  w.U32(p.time_mode);
  w.U32(p.time_zone);
  w.U32(p.digital_audio_out);
  w.U32(p.analog_audio_mode);
  w.U32(p.audio_pref);
  w.U16(p.ews_area_code);
  w.U8(p.parental_rating);
  w.U8(p.caption_on);
  w.U8(p.superimpose_on);
  w.U8(p.reserved25);
  PutDateTime(w, p.download_time);
  w.Bytes(p.reserved34, sizeof p.reserved34);
  for (const TTK_DownloadRecord& d : p.download) PutDownload(w, d);
}

TTK_UserPref GetUserPref(plat::ByteReader& r) {
  TTK_UserPref p{};
  p.time_mode = r.U32();
  p.time_zone = r.U32();
  p.digital_audio_out = r.U32();
  p.analog_audio_mode = r.U32();
  p.audio_pref = r.U32();
  p.ews_area_code = r.U16();
  p.parental_rating = r.U8();
  p.caption_on = r.U8();
  p.superimpose_on = r.U8();
  p.reserved25 = r.U8();
  p.download_time = GetDateTime(r);
  r.Copy(p.reserved34, sizeof p.reserved34);
  for (TTK_DownloadRecord& d : p.download) d = GetDownload(r);
  return p;
}

void PutBooking(plat::ByteWriter& w, const TTK_BookRecord& b) {
  PutDateTime(w, b.start);
  PutChanStruct(w, b.chan);
  w.Bytes(b.programme, sizeof b.programme);
}

// Fills the record in place, so no temporary of 12436 bytes is needed. The caller must have
// checked the image size.
void GetBooking(plat::ByteReader& r, TTK_BookRecord* b) {
  b->start = GetDateTime(r);
  b->chan = GetChanStruct(r);
  r.Copy(b->programme, sizeof b->programme);
}

// ---------------------------------------------------------------- the store

bool Write(const char* path, const std::vector<uint8_t>& image) {
  if (Corv_Util_WriteConfig(path, image.data(), static_cast<unsigned>(image.size())) != 0) {
    TTK_LOG(1, "Write %s failed\n", path);
    return false;
  }
  return true;
}

uint32_t WriteCounted(const char* path, const std::vector<uint8_t>& image, int counter) {
  if (!Write(path, image)) return TTK_FAIL;
  TTK_LOG(4, "Write %s %u times\n", path, ++gWriteCount[counter]);
  return TTK_OK;
}

// The stored bytes of a file, at most `limit` of them; empty when the file is missing or damaged.
std::vector<uint8_t> Read(const char* path, uint32_t limit) {
  // The extra byte lets an overlong file show itself: a size of limit + 1 fails the exact size
  // checks, where a cut copy could have passed.
  std::vector<uint8_t> image(limit + 1);
  unsigned size = limit + 1;
  if (Corv_Util_ReadConfigLength(path, image.data(), &size) != 0) return {};
  image.resize(size);
  return image;
}

const TTK_ChanStruct* ChanAt(const uint8_t* image, size_t offset, TTK_ChanStruct* out) {
  // Reads one 24-byte channel record at a fixed offset. The caller must have checked that the
  // image reaches that far.
  plat::ByteReader r(image + offset, 24);
  *out = GetChanStruct(r);
  return out;
}

void DeleteFile(const char* path) {
  // The path is mapped to the host's file system first. A file that does not exist is simply
  // passed over.
  std::string host = plat::Path(path);
  if (access(host.c_str(), F_OK) == 0) {
    unlink(host.c_str());
    TTK_LOG(1, "Delete %s file.\n", path);
  }
}

// Digital table of a network: entries, count field.
TTK_ChanEntry* DigitalTable(uint32_t network) {
  // 0 is terrestrial, 1 is BS and anything else is taken as CS, so callers refuse network numbers
  // above 2 before they come here.
  return network == 0 ? sysInfo.AirChan : network == 1 ? sysInfo.BSChan : sysInfo.CSChan;
}
uint32_t DigitalCount(uint32_t network) {
  return network == 0 ? sysInfo.AirChanTotal : network == 1 ? sysInfo.BSChanTotal : sysInfo.CSChanTotal;
}
void SetDigitalCount(uint32_t network, uint32_t n) {
  if (network == 0) sysInfo.AirChanTotal = n;
  else if (network == 1) sysInfo.BSChanTotal = static_cast<uint16_t>(n);
  else sysInfo.CSChanTotal = static_cast<uint16_t>(n);
}
const char* const kDigitalName[3] = {"ISDBT", "BS", "CS"};

// Builds the image under the record lock and writes the file after releasing it, so a slow write
// does not hold up other users of the record. A caller that already holds the lock would have to
// pass false.
uint32_t SaveDigital(uint32_t network, bool lock) {
  std::vector<uint8_t> image;
  plat::ByteWriter w(image);
  w.U32(kDigitalMagic[network]);
  {
    if (lock) TTK_SYS_Lock();
    uint32_t n = DigitalCount(network);
    if (n > TTK_MAX_DIGITAL_CHANNELS) n = TTK_MAX_DIGITAL_CHANNELS;
    w.U32(n);
    const TTK_ChanEntry* table = DigitalTable(network);
    // Entry 0 is stored too, so n channels take n + 1 entries: 3 channels give 8 + 4 * 40 = 168
    // bytes. ApplyDigitalImage reads by the same count.
    for (uint32_t i = 0; i <= n; i++) {
      PutChanEntry(w, table[i]);
      TTK_LOG(5, "%s SAVE(%u) :Key Num=%d\t Chan No=%d\t service_id=%d\t bskip=%d\n", kDigitalName[network], i,
              table[i].keynum, table[i].ChanNo, table[i].service_id, (table[i].flags & TTK_CHAN_BSKIP) ? 1 : 0);
    }
    if (lock) TTK_SYS_Unlock();
  }
  const char* path = network == 0 ? ttk::kIsdbtFile : network == 1 ? ttk::kBsFile : ttk::kCsFile;
  if (!Write(path, image)) return TTK_FAIL;
  TTK_LOG(4, "Write %s\n", path);
  return TTK_OK;
}

// Ties an item to the function that writes its file. An item without a row can be marked but is
// not written by any pass.
struct SaveRow {
  TTK_CfgItem item;
  uint32_t (*saver)(void);
};
const SaveRow kSaveRows[] = {
    {TTK_CFG_ANALOG, TTK_CFG_SaveChanInfo},         {TTK_CFG_DYNAMIC, TTK_CFG_SaveDynamicInfo},
    {TTK_CFG_USERPREF, TTK_CFG_SaveUserPerfInfo},   {TTK_CFG_SOURCE, TTK_CFG_SaveTVSourceInfo},
    {TTK_CFG_BOOKING, TTK_CFG_SaveBookingInfo},     {TTK_CFG_ISDBT, TTK_CFG_SaveChanISDBTInfo},
    {TTK_CFG_BS, TTK_CFG_SaveChanBSInfo},           {TTK_CFG_CS, TTK_CFG_SaveChanCSInfo},
};

// Runs a row's saver with its bit cleared; a failed write marks the item again.
void SaveItem(const SaveRow& row) {
  uint32_t bit = 1u << row.item;
  // Cleared before the saver runs: a change marked during the write sets the bit again and is
  // written by the next pass. Clearing it afterwards would lose that mark.
  gSaveIDCollect.fetch_and(~bit);
  if (row.saver() != TTK_OK) gSaveIDCollect.fetch_or(bit);
}

}  // namespace

namespace ttk {

const char* const kAnalogFile = "/etc/arib/TV_AnalogChanInfo";
const char* const kUserPrefFile = "/etc/arib/TV_UserPrefInfo";
const char* const kDynamicFile = "/etc/arib/TV_DynamicInfo";
const char* const kSourceFile = "/etc/arib/TV_SourceInfo";
const char* const kBookingFile = "/etc/arib/TV_BookingInfo";
const char* const kIsdbtFile = "/etc/arib/TV_ISDBTChanInfo";
const char* const kBsFile = "/etc/arib/TV_BSChanInfo";
const char* const kCsFile = "/etc/arib/TV_CSChanInfo";

// Drops the marks without writing anything; the record itself stays as it is.
void ForgetPendingItems() { gSaveIDCollect.store(0); }

// Copies the rows up to and including the end row and sets the count to the end row's position: an
// end row at index 3 means 3 sources. Without an end row in reach the result is TTK_FAIL and the
// old count stays, although entries have been overwritten.
uint32_t FillSourceList(const TTK_InputSrcRow* rows, uint32_t count) {
  SysLock lock;
  for (uint32_t k = 0; k < TTK_MAX_SOURCES && k < count; k++) {
    TTK_InputSrcEntry& e = sysInfo.ViSrc[k];
    e = TTK_InputSrcEntry{};
    e.index = k;
    e.ID = rows[k].ID;
    e.group = rows[k].group;
    // The entry was zeroed just above and the last byte is left out of the copy, so the
    // description ends with a NUL even when it is cut.
    std::strncpy(e.Desc, rows[k].Desc ? rows[k].Desc : "", sizeof e.Desc - 1);
    e.Enable = rows[k].Enable;
    if (rows[k].ID == TTK_SRC_NONE) {
      sysInfo.nViSrc = static_cast<uint8_t>(k);
      return TTK_OK;
    }
  }
  TTK_LOG(1, "Too many source\n");
  TTK_ASSERT_REPORT(end_row_found);
  return TTK_FAIL;
}

uint32_t ApplyAnalogImage(const uint8_t* image, size_t size) {
  plat::ByteReader r(image, size);
  // The size is tested first, so the magic is read only from an image of the full length.
  if (size != kAnalogImageSize || r.U32() != kAnalogMagic) return TTK_FAIL;
  SysLock lock;
  for (uint32_t i = 0; i < TTK_ANALOG_ENTRIES; i++) {
    TTK_ChanEntry stored = GetChanEntry(r);
    TTK_ChanEntry& e = sysInfo.AnalogChan[i];
    e.ChanNo = stored.ChanNo;
    e.keynum = stored.keynum;
    e.FineTune = stored.FineTune;
    e.AnalogChanAudioMode = stored.AnalogChanAudioMode;
    // Takes the stored flag bits from the file and leaves the others, such as lock and fine
    // tuning, as they are in memory. A plain assignment would clear those.
    e.flags = (e.flags & ~kAnalogStoredFlags) | (stored.flags & kAnalogStoredFlags);
    TTK_LOG(5, "ATV RESTORE(%u) :Key Num=%d\t Chan No=%d\t AudioMode=%u FineFreq=%d\n", i, e.keynum, e.ChanNo,
            e.AnalogChanAudioMode, e.FineTune);
  }
  return TTK_OK;
}

uint32_t ApplyUserPrefImage(const uint8_t* image, size_t size) {
  plat::ByteReader r(image, size);
  if (size != kUserPrefImageSize || r.U32() != kUserPrefMagic) {
    TTK_LOG(1, "Saved User Pref Setting Broken!!\n");
    return TTK_FAIL;
  }
  TTK_LOG(4, "Use Saved User Perf Setting\n");
  // Decoded into a local first, so the lock is held only for the copy.
  TTK_UserPref pref = GetUserPref(r);
  SysLock lock;
  sysInfo.UserPref = pref;
  return TTK_OK;
}

uint32_t ApplySourceImage(const uint8_t* image, size_t size) {
  plat::ByteReader r(image, size);
  if (size != kSourceImageSize || r.U32() != kSourceMagic) return TTK_FAIL;
  uint8_t n = static_cast<uint8_t>(r.U32());
  if (n > TTK_MAX_SOURCES) return TTK_FAIL;
  TTK_LOG(4, "Use Saved TVSource Setting\n");
  SysLock lock;
  sysInfo.nViSrc = n;
  for (uint32_t k = 0; k < n; k++) sysInfo.ViSrc[k] = GetSource(r);
  return TTK_OK;
}

// Reads a channel record out of a raw image; the offset plus 24 must lie within it.
TTK_ChanStruct ChanInImage(const uint8_t* image, size_t offset) {
  TTK_ChanStruct chan;
  return *ChanAt(image, offset, &chan);
}

uint32_t ApplyBookingImage(const uint8_t* image, size_t size) {
  plat::ByteReader r(image, size);
  if (size != kBookingImageSize || r.U32() != kBookingMagic) return TTK_FAIL;
  uint8_t n = r.U8();
  if (n > TTK_MAX_BOOKINGS) return TTK_FAIL;
  // The count byte is followed by three filler bytes, as TTK_CFG_SaveBookingInfo writes them, so
  // the first booking begins at offset 8.
  r.Skip(3);
  TTK_LOG(4, "Use Saved Booking Setting\n");
  SysLock lock;
  Total_Booked_Event = n;
  for (uint32_t k = 0; k < TTK_MAX_BOOKINGS; k++) {
    if (k < n) GetBooking(r, &BookProgramGroup[k]);
    else std::memset(&BookProgramGroup[k], 0, sizeof BookProgramGroup[k]);
  }
  PrintBookings();
  return TTK_OK;
}

// Restores the sources, the current channel and the last channels of each network. All records are
// decoded into locals and checked before the lock is taken, so a refused image leaves the record
// unchanged.
uint32_t ApplyDynamicImage(const uint8_t* image, size_t size) {
  plat::ByteReader r(image, size);
  if (size != kDynamicImageSize || r.U32() != kDynamicMagic) return TTK_FAIL;
  TTK_ChanStruct current, last_atv, air[4], bs[4], cs[3];
  // The offsets are the file format and must match those in TTK_CFG_SaveDynamicInfo; the gaps
  // between them are not read. The loops step by the 24 bytes of a record: the last terrestrial
  // one begins at 164 + 48 = 212 and ends at 236, where BS starts.
  ChanAt(image, 20, &current);
  ChanAt(image, 68, &last_atv);
  ChanAt(image, 116, &air[0]);
  for (int i = 0; i < 3; i++) ChanAt(image, 164 + 24 * i, &air[1 + i]);
  ChanAt(image, 236, &bs[0]);
  for (int i = 0; i < 3; i++) ChanAt(image, 284 + 24 * i, &bs[1 + i]);
  for (int i = 0; i < 3; i++) ChanAt(image, 356 + 24 * i, &cs[i]);
  // The CS path follows the CS entry of the current channel, or of the last CS channel; an index
  // outside the table is no channel of this record.
  uint32_t cs_index = current.ChanType == 9 ? current.ProgIndex : cs[0].ProgIndex;
  if (cs_index >= TTK_DIGITAL_ENTRIES) return TTK_FAIL;
  TTK_LOG(4, "Use Saved Dynamic Setting\n");
  SysLock lock;
  sysInfo.CurSrcID = plat::LoadBe32(image + 4);
  sysInfo.PrevSrcID = plat::LoadBe32(image + 12);
  // Runs with the record lock held, so it must not take that lock itself; the same goes for the CS
  // path calls below.
  TTK_Chan_SetCurrentChan(0, current);
  sysInfo.LastAirATV = last_atv;
  std::memcpy(sysInfo.LastAirDTV, air, sizeof air);
  std::memcpy(sysInfo.LastBSDTV, bs, sizeof bs);
  std::memcpy(sysInfo.LastCSDTV, cs, sizeof cs);
  int path = TTK_Chan_GetCurrentCSPath(sysInfo.CSChan[cs_index]);
  Corv_Ttk_SYS_SetCurrentCSPath(static_cast<uint32_t>(path));
  TTK_LOG(4, "Switch to %s!\n", path == 0 ? "CS1" : "CS2");
  return TTK_OK;
}

uint32_t ApplyDigitalImage(uint32_t network, const uint8_t* image, size_t size) {
  if (network > 2) return TTK_FAIL;
  plat::ByteReader r(image, size);
  // The image has no fixed length, so the reader's own state tells whether the magic was really
  // there.
  if (r.U32() != kDigitalMagic[network] || !r.ok()) return TTK_FAIL;
  uint32_t n = r.U32();
  // The count is bounded before the expected size is derived from it, and the size must then fit
  // exactly. This keeps the loop below inside both the table and the image.
  if (!r.ok() || n > TTK_MAX_DIGITAL_CHANNELS || size != DigitalImageSize(n)) return TTK_FAIL;
  SysLock lock;
  TTK_ChanEntry* table = DigitalTable(network);
  for (uint32_t i = 0; i <= n; i++) {
    table[i] = GetChanEntry(r);
    TTK_LOG(5, "%s restore(%u) :Key Num=%d\t Chan No=%d\t service_id=%d\t bskip=%d\n", kDigitalName[network], i,
            table[i].keynum, table[i].ChanNo, table[i].service_id, (table[i].flags & TTK_CHAN_BSKIP) ? 1 : 0);
  }
  // Entries above the new count keep their old contents; the count is what puts them out of use.
  SetDigitalCount(network, n);
  return TTK_OK;
}

}  // namespace ttk

extern "C" {

void TTK_SYS_Lock(void) {
  gSysLock.lock();
  // Logged after the lock is taken, and the matching line before it is released, so the enter and
  // leave lines of two threads do not interleave.
  TTK_LOG(5, "Enter SYSCritical!\n");
}

void TTK_SYS_Unlock(void) {
  TTK_LOG(5, "Leave SYSCritical!\n");
  gSysLock.unlock();
}

// Marks an item for the next save pass and writes the dynamic and terrestrial items at once. The
// terrestrial saver takes the record lock, so the caller must not hold it then. TTK_OK says only
// that the item was marked: after a failed write its bit stays set for TTK_CFG_Save.
uint32_t Corv_Ttk_CFG_SaveSingleInfo(TTK_CfgItem item) {
  // A shift by 32 or more is undefined for a 32-bit value, so such an item is refused first.
  if (item >= 32) return TTK_FAIL;
  uint32_t bit = 1u << item;
  gSaveIDCollect.fetch_or(bit);
  for (const SaveRow& row : kSaveRows)
    if (row.item == item && (item == TTK_CFG_DYNAMIC || item == TTK_CFG_ISDBT)) SaveItem(row);
  return TTK_OK;
}

uint32_t TTK_CFG_PendingItems(void) { return gSaveIDCollect.load(); }

uint32_t TTK_CFG_Save(void) {
  TTK_LOG(6, "SaveIDCollect:%#08x\n", gSaveIDCollect.load());
  for (const SaveRow& row : kSaveRows) {
    // The bits are read afresh for each row, so an item marked while an earlier row is being
    // written is still saved in this pass.
    if (gSaveIDCollect.load() & (1u << row.item)) {
      TTK_LOG(6, "Match Id:%u\n", row.item);
      SaveItem(row);
    }
  }
  TTK_LOG(6, "SaveIDCollect:%#08x\n", gSaveIDCollect.load());
  return TTK_OK;
}

uint32_t TTK_CFG_SaveChanInfo(void) {
  std::vector<uint8_t> image;
  plat::ByteWriter w(image);
  w.U32(kAnalogMagic);
  {
    SysLock lock;
    for (uint32_t i = 0; i < TTK_ANALOG_ENTRIES; i++) {
      const TTK_ChanEntry& e = sysInfo.AnalogChan[i];
      // Only the fields ApplyAnalogImage takes back are copied into a zeroed entry; the others,
      // the picture mode among them, go to the file as zeros.
      TTK_ChanEntry stored{};
      stored.ChanNo = e.ChanNo;
      stored.keynum = e.keynum;
      stored.flags = e.flags & kAnalogStoredFlags;
      stored.FineTune = e.FineTune;
      stored.AnalogChanAudioMode = e.AnalogChanAudioMode;
      PutChanEntry(w, stored);
      TTK_LOG(5, "ATV SAVE(%u) :Key Num=%d\t Chan No=%d\t AnalogChanAudioMode=%u FineFreq=%d\n", i, e.keynum,
              e.ChanNo, e.AnalogChanAudioMode, e.FineTune);
    }
  }
  return WriteCounted(ttk::kAnalogFile, image, 0);
}

uint32_t TTK_CFG_SaveUserPerfInfo(void) {
  std::vector<uint8_t> image;
  image.reserve(ttk::kUserPrefImageSize);
  plat::ByteWriter w(image);
  w.U32(kUserPrefMagic);
  {
    SysLock lock;
    PutUserPref(w, sysInfo.UserPref);
  }
  return WriteCounted(ttk::kUserPrefFile, image, 1);
}

uint32_t TTK_CFG_SaveTVSourceInfo(void) {
  std::vector<uint8_t> image;
  plat::ByteWriter w(image);
  w.U32(kSourceMagic);
  {
    SysLock lock;
    uint32_t n = sysInfo.nViSrc > TTK_MAX_SOURCES ? TTK_MAX_SOURCES : sysInfo.nViSrc;
    w.U32(n);
    for (uint32_t k = 0; k < n; k++) PutSource(w, sysInfo.ViSrc[k]);
  }
  // The restorer accepts only the full image size, so a list with fewer sources is filled up with
  // zeros.
  image.resize(ttk::kSourceImageSize, 0);
  return WriteCounted(ttk::kSourceFile, image, 2);
}

uint32_t TTK_CFG_SaveBookingInfo(void) {
  std::vector<uint8_t> image;
  image.reserve(ttk::kBookingImageSize);
  plat::ByteWriter w(image);
  w.U32(kBookingMagic);
  uint32_t n;
  {
    SysLock lock;
    // The limit keeps the loop within the array and the count within its single byte.
    n = Total_Booked_Event > TTK_MAX_BOOKINGS ? TTK_MAX_BOOKINGS : Total_Booked_Event;
    w.U8(static_cast<uint8_t>(n));
    w.Fill(0, 3);
    for (uint32_t k = 0; k < n; k++) PutBooking(w, BookProgramGroup[k]);
    ttk::PrintBookings();
  }
  // Unused booking slots are written as zeros to reach the fixed length the restorer requires.
  image.resize(ttk::kBookingImageSize, 0);
  return WriteCounted(ttk::kBookingFile, image, 3);
}

// Runs without the record lock: the default dynamic step marks this item while it holds it.
uint32_t TTK_CFG_SaveDynamicInfo(void) {
  // Begins as a zeroed image of full size, so the gaps between the fields below are stored as
  // zeros.
  std::vector<uint8_t> image(ttk::kDynamicImageSize, 0);
  TTK_ChanStruct current{};
  Corv_Ttk_Chan_GetCurrentChan(0, &current);
  auto put = [&](size_t offset, const TTK_ChanStruct& c) {
    // Each record gets a writer over just its own 24 bytes, placed by offset and not by the order
    // of the calls.
    plat::ByteWriter w(image.data() + offset, 24);
    PutChanStruct(w, c);
  };
  // The magic lies at offset 0, the current source at 4 and the previous source at 12, where
  // ApplyDynamicImage loads them.
  plat::ByteWriter head(image.data(), 8);
  head.U32(kDynamicMagic);
  head.U32(sysInfo.CurSrcID);
  plat::ByteWriter prev(image.data() + 12, 4);
  prev.U32(sysInfo.PrevSrcID);
  put(20, current);
  put(68, sysInfo.LastAirATV);
  put(116, sysInfo.LastAirDTV[0]);
  for (int i = 0; i < 3; i++) put(164 + 24 * i, sysInfo.LastAirDTV[1 + i]);
  put(236, sysInfo.LastBSDTV[0]);
  for (int i = 0; i < 3; i++) put(284 + 24 * i, sysInfo.LastBSDTV[1 + i]);
  for (int i = 0; i < 3; i++) put(356 + 24 * i, sysInfo.LastCSDTV[i]);
  TTK_DispDynamicInfo(image.data());
  return WriteCounted(ttk::kDynamicFile, image, 4);
}

uint32_t TTK_CFG_SaveChanISDBTInfo(void) { return SaveDigital(0, true); }
uint32_t TTK_CFG_SaveChanBSInfo(void) { return SaveDigital(1, true); }
uint32_t TTK_CFG_SaveChanCSInfo(void) { return SaveDigital(2, true); }

// A missing or damaged file arrives as an empty image, which fails the size check, so the caller
// sees TTK_FAIL and the record is unchanged. The other restorers below work the same way.
uint32_t TTK_CFG_RestoreChanInfo(void) {
  std::vector<uint8_t> image = Read(ttk::kAnalogFile, ttk::kAnalogImageSize);
  return ttk::ApplyAnalogImage(image.data(), image.size());
}
uint32_t TTK_CFG_RestoreUserPerfInfo(void) {
  std::vector<uint8_t> image = Read(ttk::kUserPrefFile, ttk::kUserPrefImageSize);
  return ttk::ApplyUserPrefImage(image.data(), image.size());
}
uint32_t TTK_CFG_RestoreTVSourceInfo(void) {
  std::vector<uint8_t> image = Read(ttk::kSourceFile, ttk::kSourceImageSize);
  return ttk::ApplySourceImage(image.data(), image.size());
}
uint32_t TTK_CFG_RestoreBookingInfo(void) {
  std::vector<uint8_t> image = Read(ttk::kBookingFile, ttk::kBookingImageSize);
  return ttk::ApplyBookingImage(image.data(), image.size());
}
uint32_t TTK_CFG_RestoreDynamicInfo(void) {
  std::vector<uint8_t> image = Read(ttk::kDynamicFile, ttk::kDynamicImageSize);
  return ttk::ApplyDynamicImage(image.data(), image.size());
}
uint32_t TTK_CFG_RestoreDigitalChanInfo(uint32_t network) {
  // Tested before the path is chosen, because the last branch there would take a larger number for
  // CS.
  if (network > 2) return TTK_FAIL;
  const char* path = network == 0 ? ttk::kIsdbtFile : network == 1 ? ttk::kBsFile : ttk::kCsFile;
  std::vector<uint8_t> image = Read(path, ttk::kDigitalImageMax);
  return ttk::ApplyDigitalImage(network, image.data(), image.size());
}

// Rebuilds the analog table from rules: entries 1..12 are tuned normally, those from 13 are marked
// to be skipped, and those from 63 are cable channels as well. Entry 0 is left alone. It does not
// mark the item; the caller decides about that.
uint32_t TTK_CFG_RestoreDefaultChannel(void) {
  SysLock lock;
  for (uint32_t k = 1; k < TTK_ANALOG_ENTRIES; k++) {
    TTK_ChanEntry& e = sysInfo.AnalogChan[k];
    // Entries 1..62 carry their own number, and from 63 the cable numbers begin at 13: entry 63
    // becomes 13 and entry 113 becomes 63. A number can therefore occur twice, told apart by the
    // cable flag.
    uint32_t number = k <= 62 ? k : k - 50;
    e.ChanNo = static_cast<uint8_t>(number);
    e.keynum = static_cast<uint16_t>(number);
    // Drops the stored flags, the favourite mark included, and keeps the bits that live in memory
    // only.
    e.flags = (e.flags & ~kAnalogStoredFlags) | TTK_CHAN_VALID;
    if (k >= 13) e.flags |= TTK_CHAN_BSKIP;
    if (k >= 63) e.flags |= TTK_CHAN_CABLE;
    e.FineTune = 0;
    e.AnalogChanAudioMode = 13;
    TTK_LOG(5, "ATV RESTORE(%u) :Key Num=%d\t Chan No=%d\n", k, e.keynum, e.ChanNo);
  }
  return TTK_OK;
}

// Sets the fields listed here and leaves the others, such as the time zone and the audio modes, at
// the value they have.
uint32_t TTK_CFG_RestoreDefaultUserPerfInfo(void) {
  TTK_LOG(4, "Use Default User Perf Setting\n");
  SysLock lock;
  TTK_UserPref& p = sysInfo.UserPref;
  p.download_time = AribDateTime{1900, 1, 1, 0, 0, 0, 0};
  p.parental_rating = 0xFF;
  p.time_mode = 0;
  p.caption_on = 0;
  p.superimpose_on = 0;
  std::memset(p.download, 0, sizeof p.download);
  return TTK_OK;
}

uint32_t TTK_CFG_RestoreDefaultTVSourceInfo(void) {
  TTK_LOG(4, "Use Default TVSource Setting\n");
  return ttk::FillSourceList(TV_input_src, TVInputSize);
}

uint32_t TTK_CFG_RestoreDefaultDynamicInfo(void) {
  TTK_LOG(4, "Use Default Dynamic Setting\n");
  {
    // Held across the channel calls below, which must not take it again. The block ends before the
    // item is marked and written.
    SysLock lock;
    TTK_ChanStruct atv{3, 0, 0, 0, 0, 0, 0, 1, 0};
    TTK_Chan_SetLastAirATV(0, &atv);
    for (uint32_t type : {192u, 2u, 1u}) {
      TTK_ChanStruct dtv{4, type, 0, 0, 0, 0, 0, 0, 0};
      TTK_Chan_SetLastAirDTV(0, &dtv);
    }
    TTK_ChanStruct current{4, 1, 0, 0, 0, 0, 0, 0, 0};
    TTK_Chan_Update(0, &current);
    for (uint32_t type : {192u, 2u, 1u}) {
      TTK_ChanStruct bs{8, type, 0, 0, 0, 0, 0, 0, 0};
      TTK_Chan_SetLastBSDTV(0, &bs);
    }
    TTK_ChanStruct cs{9, 1, 0, 0, 0, 0, 0, 0, 0};
    TTK_Chan_SetLastCSDTV(0, &cs);
    sysInfo.LastCSDTV[1] = sysInfo.LastCSDTV[2];
    // 113 is the terrestrial digital tuner in TV_input_src, in line with the channel of type 4
    // made current above.
    sysInfo.PrevSrcID = 113;
    sysInfo.CurSrcID = 113;
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  return TTK_OK;
}

// Restores each item, or sets its defaults and marks it, so that a good file replaces the missing
// or foreign one at the next save. It returns TTK_OK either way.
uint32_t TTK_CFG_Restore(void) {
  if (TTK_CFG_RestoreChanInfo() != TTK_OK) {
    TTK_CFG_RestoreDefaultChannel();
    Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG);
  }
  if (TTK_CFG_RestoreUserPerfInfo() != TTK_OK) {
    TTK_CFG_RestoreDefaultUserPerfInfo();
    Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_USERPREF);
  }
  if (TTK_CFG_RestoreTVSourceInfo() != TTK_OK) {
    TTK_CFG_RestoreDefaultTVSourceInfo();
    Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_SOURCE);
  }
  if (TTK_CFG_RestoreBookingInfo() != TTK_OK) {
    {
      SysLock lock;
      Total_Booked_Event = 0;
      std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
    }
    Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_BOOKING);
  }
  // The default step marks and writes the item itself. A successful restore looks up the CS path
  // in the CS table, which is not loaded here, so the path follows what that table holds at this
  // moment.
  if (TTK_CFG_RestoreDynamicInfo() != TTK_OK) TTK_CFG_RestoreDefaultDynamicInfo();
  return TTK_OK;
}

// The bookings are cleared with the record: a reset set keeps no programme of the old owner.
uint32_t Corv_Ttk_CFG_Reset(void) {
  TTK_CFG_RestoreChanInfo();
  DeleteFile(ttk::kAnalogFile);
  TTK_CFG_RestoreUserPerfInfo();
  DeleteFile(ttk::kUserPrefFile);
  TTK_CFG_RestoreDynamicInfo();
  DeleteFile(ttk::kDynamicFile);
  TTK_CFG_RestoreTVSourceInfo();
  DeleteFile(ttk::kSourceFile);
  TTK_CFG_RestoreBookingInfo();
  DeleteFile(ttk::kBookingFile);
  {
    SysLock lock;
    // Clears the whole record, the source list included, so the defaults have to be restored
    // before it is used again. No item is marked here.
    std::memset(&sysInfo, 0, sizeof sysInfo);
    Total_Booked_Event = 0;
    std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
  }
  Corv_Sem_CleanFlash();
  Corv_Arib_Sat_RmServiceInFlash();
  Corv_Base_ComRmServicesInFlash();
  Corv_BML_ClearNVRam();
  return TTK_OK;
}

// Maintenance: the EIT flash store clears itself on its own thread.
uint32_t TTK_CFG_CleanEitStore(void) { return Corv_Sem_CleanFlash() == 1 ? TTK_OK : TTK_FAIL; }

// Maintenance: the data-broadcast non-volatile memory, its files and the copies in memory.
uint32_t TTK_CFG_ClearBMLStore(void) {
  Corv_BML_ClearNVRam();
  Corv_BML_ClearMemoryInfo();
  return TTK_OK;
}

// Returns the analog table to its defaults. Its file is deleted and not marked for writing, so the
// next start finds none and builds the same defaults again.
uint32_t Corv_Ttk_CFG_CleanAirAnalogChaninfo(void) {
  DeleteFile(ttk::kAnalogFile);
  TTK_CFG_RestoreDefaultChannel();
  {
    SysLock lock;
    // The last analog channel is forgotten with the table; the dynamic file, which holds it too,
    // is rewritten below after the lock is released.
    sysInfo.LastAirATV = TTK_ChanStruct{};
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  TTK_LOG(1, "Delete ATV channel list in memory.\n");
  return TTK_OK;
}

uint32_t Corv_Ttk_CFG_CleanAirDigitalChaninfo(void) {
  Corv_Base_ComRmServicesInFlash();
  DeleteFile(ttk::kIsdbtFile);
  {
    SysLock lock;
    // The old count tells how much to clear, so it is read before it is set to 0. One entry more
    // is cleared because entry 0 comes before the channels.
    uint32_t n = sysInfo.AirChanTotal > TTK_MAX_DIGITAL_CHANNELS ? TTK_MAX_DIGITAL_CHANNELS : sysInfo.AirChanTotal;
    std::memset(sysInfo.AirChan, 0, sizeof(TTK_ChanEntry) * (n + 1));
    std::memset(sysInfo.LastAirDTV, 0, sizeof sysInfo.LastAirDTV);
    sysInfo.AirChanTotal = 0;
  }
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  TTK_LOG(1, "Delete ISDBT channel list in memory.\n");
  return TTK_OK;
}

uint32_t Corv_Ttk_CFG_CleanBSCSChanInfo(void) {
  Corv_Arib_Sat_RmServiceInFlash();
  DeleteFile(ttk::kBsFile);
  DeleteFile(ttk::kCsFile);
  {
    // Both satellite tables are cleared within one lock, so a holder of the lock does not see one
    // emptied and the other still filled.
    SysLock lock;
    uint32_t bs = sysInfo.BSChanTotal > TTK_MAX_DIGITAL_CHANNELS ? TTK_MAX_DIGITAL_CHANNELS : sysInfo.BSChanTotal;
    std::memset(sysInfo.BSChan, 0, sizeof(TTK_ChanEntry) * (bs + 1));
    std::memset(sysInfo.LastBSDTV, 0, sizeof sysInfo.LastBSDTV);
    sysInfo.BSChanTotal = 0;
    uint32_t cs = sysInfo.CSChanTotal > TTK_MAX_DIGITAL_CHANNELS ? TTK_MAX_DIGITAL_CHANNELS : sysInfo.CSChanTotal;
    std::memset(sysInfo.CSChan, 0, sizeof(TTK_ChanEntry) * (cs + 1));
    std::memset(sysInfo.LastCSDTV, 0, sizeof sysInfo.LastCSDTV);
    sysInfo.CSChanTotal = 0;
  }
  // Writes the dynamic file at once, so the last BS and CS channels do not come back from it at
  // the next start.
  Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC);
  TTK_LOG(1, "Delete BS/CS channel list in memory.\n");
  return TTK_OK;
}

}  // extern "C"

// The sizes of the record types are pinned at build time. A channel entry takes 40 bytes in the
// files too, and the 24 of a channel record is the step used in the dynamic image; a changed
// structure stops the build here, and the writers and readers above then need the same change.
static_assert(sizeof(TTK_ChanEntry) == 40, "channel entry layout");
static_assert(sizeof(TTK_ChanStruct) == 24, "channel record layout");
static_assert(sizeof(TTK_InputSrcEntry) == 64, "source entry layout");
static_assert(sizeof(TTK_DownloadRecord) == 5132, "download record layout");
static_assert(sizeof(TTK_UserPref) == 20564, "user preference layout");
static_assert(sizeof(TTK_BookRecord) == 12436, "booking layout");

