// Shared inside the channel layer's section access (src/section): captions, EIT, PMT, audio and the
// downloads announced by SDTT.
#pragma once

#include "ttk_chan_internal.h"

// ---------------------------------------------------------------- download records, module table, SDTT
// (the toolkit's download records and the runtime module table they name; the SDTT switches)
#include <cstdint>
#include <cstring>
#include <mutex>

#include "corv_base.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"

extern "C" {
// The stored record <-> the toolkit's view, field by field. Decoding takes no address from the
// record (the module-table handle reads as 0); encoding writes 0 where the set kept addresses.
void TTK_Dld_Decode(const TTK_DownloadRecord* stored, TTK_DownloadInfo* info);
void TTK_Dld_Encode(const TTK_DownloadInfo* info, TTK_DownloadRecord* stored);
// The download record of a kind (TTK_DLD_SOFTWARE ... TTK_DLD_CS_LOGO) inside sysInfo; null for
// another kind. Its kind from its address: 0..3, or 4 for a record that is none of them.
TTK_DownloadRecord* TTK_Dld_Record(uint32_t kind);
uint32_t TTK_Dld_RecordKind(const TTK_DownloadRecord* record);
// The source id of a download TS: network 4 gives 154 (BS), 6 and 7 give 155 (CS), others 113.
uint32_t TTK_Dld_SourceOfNetwork(uint16_t original_network_id);

// The runtime module table: one table of base-library module entries per kind; its handle is the
// kind + 1 (1..4; 0 names none). A message to the selection task carries the handle, which
// Ttk_Arib_DownloadModules resolves on the task's side. A table exists from the allocation (or,
// for the software, from its registration) until it is freed.
//
// Builds the table of a frequency-list or logo record from its first module-count entries and
// gives every flagged entry a buffer of its module size: 0 (handle out), 2 no module, 1 an
// allocation failed (nothing kept), 1501 null or the software record.
uint32_t TTK_Dld_AllocRecordModules(TTK_DownloadRecord* record, uint32_t* handle);
// The software download's modules and the room the application gave them (gDLModule, filled by
// the announcement): the handle of the table made from them (buffers not owned), 0 when there is
// no module.
uint32_t TTK_Dld_RegisterSoftwareModules(const TTK_DLCompatibility* compat, const TTK_DLModuleInfo* modules);
// The handle a download tune sends for a compatibility record: gDLCompatibility registers the
// software modules; a record staged by Corv_Ttk_Freq_Download / Corv_Ttk_BSCSLogo_Download gives
// its kind's table; 0 otherwise.
uint32_t TTK_Dld_ModuleTableHandle(const TTK_DLCompatibility* compat);
// The table of a handle (null when none); the data of one module of a record's table (null when
// that entry has no buffer) with its size.
DldModule* Ttk_Arib_DownloadModules(uint32_t handle);
const uint8_t* TTK_Dld_ModuleData(const TTK_DownloadRecord* record, uint32_t index, uint32_t* size);
// Frees the buffers of a record's table (TTK_Dld_FreeRecordModules in ttk_neighbours.h) or of a
// handle's table; the software table's buffers belong to the application and are only forgotten.
void TTK_Dld_FreeModules(uint32_t handle);

// The software announcement's working state and the engineering services it found.
#define TTK_ENGINEER_SERVICES 6
#define TTK_ENGINEER_SLOTS 50
typedef struct TTK_EngineerService {
  uint16_t original_network_id;
  uint16_t transport_stream_id;
  uint16_t service_id;
  uint8_t schedule_num;
  TTK_SWSchedule schedules[TTK_ENGINEER_SLOTS];
} TTK_EngineerService;
typedef struct TTK_EngineerServiceTable {
  uint8_t num;
  TTK_EngineerService service[TTK_ENGINEER_SERVICES];
} TTK_EngineerServiceTable;
// A copy of the table (tests, the download-time choice).
void TTK_SW_GetEngineerServiceTable(TTK_EngineerServiceTable* table);
}

namespace ttk {

// The base library's SDTT and download calls the switches make. A test installs its own; null
// gives the base library's back.
struct SdttCalls {
  int (*Start)(uint32_t pid, uint32_t maker_id, uint32_t model_id);
  int (*Stop)(void);
  uint32_t (*State)(void);
  int32_t (*ResultLength)(void);
  void* (*Analyze)(void* buffer, int32_t size);
  int (*DsmccStop)(void);
  int (*RemoveFrequencyLists)(void);
};
void SetSdttCalls(const SdttCalls* calls);
const SdttCalls& Sdtt();

// The frequency-list identity (initially 0xFF/0xF8) and the monitoring bytes of the three kinds.
TTK_DldMakerIdentity FreqIdentity();
// The mutex and busy byte of the frequency-list files and of the logo files: a writer holds the
// mutex and sets the byte while it writes; a download stop reports 1 while the byte is set.
struct FileGuard {
  std::mutex mutex;
  bool busy = false;
};
FileGuard& FreqFiles();
FileGuard& LogoFiles();
// Everything back to its state at start (tests): switches, identity, staged downloads, runtime
// tables, the engineering services of the last software announcement.
void ResetSdtt();
void ResetDownloadTables();
void ResetSoftwareAnnouncement();

// A bounded reader of the analysed SDTT: records at offsets from the buffer's start, each one
// checked to lie inside the analysed length before it is copied out. A failed read leaves the
// reader failed.
class SdttReader {
 public:
  SdttReader(const uint8_t* buffer, uint32_t length) : buffer_(buffer), length_(length) {}
  bool ok() const { return ok_; }
  uint32_t extent() const { return extent_; }  // the end of the furthest record read
  bool Head(SdttDldAnaTable* head) { return Copy(At(0, sizeof *head), head); }
  bool Selection(const SdttDldAnaTable& head, SdttSelectionInfo* sel) { return Copy(Link(head.selection, 0, sizeof *sel), sel); }
  bool Group(const SdttDldAnaTable& head, uint32_t i, SdttGroupInfo* g) { return Copy(Link(head.groups, i, sizeof *g), g); }
  // The 8 bytes of schedule i as broadcast.
  const uint8_t* Schedule(const SdttGroupInfo& g, uint32_t i) { return Link(g.schedules, i, 8); }
  bool Dld(const SdttGroupInfo& g, uint32_t i, SdttDldInfo* d) { return Copy(Link(g.dlds, i, sizeof *d), d); }
  bool Module(const SdttDldInfo& d, uint32_t i, SdttModuleInfo* m) { return Copy(Link(d.modules, i, sizeof *m), m); }
  // The module's info bytes (null when it has none; the reader fails when they lie outside).
  const uint8_t* ModuleInfo(const SdttModuleInfo& m) {
    return m.module_info_length ? Link(m.module_info, 0, m.module_info_length) : nullptr;
  }

 private:
  // `size` bytes at `at`, or null (and failed) when they pass the analysed length.
  const uint8_t* At(uint64_t at, uint32_t size) {
    if (!ok_ || at + size > length_) {
      ok_ = false;
      return nullptr;
    }
    if (at + size > extent_) extent_ = static_cast<uint32_t>(at + size);
    return buffer_ + at;
  }
  // Entry `index` of `size` bytes of the array a link names; a link of 0 names nothing.
  const uint8_t* Link(uint32_t offset, uint32_t index, uint32_t size) {
    if (offset == 0) {
      ok_ = false;
      return nullptr;
    }
    return At(uint64_t(offset) + uint64_t(index) * size, size);
  }
  template <typename T>
  static bool Copy(const uint8_t* p, T* out) {
    if (!p) return false;
    std::memcpy(out, p, sizeof(T));
    return true;
  }
  const uint8_t* buffer_;
  uint32_t length_;
  uint32_t extent_ = 0;
  bool ok_ = true;
};

}  // namespace ttk

// ---------------------------------------------------------------- selection requests, stores, PMT and PAT
#include "corv_select.h"
#include "platform/bytes.h"

namespace ttk {
// The payloads of the terrestrial tune (20 bytes) and of the download-service tune (24 bytes), laid
// out big-endian as the selection task reads them; `handle` names the record's module table in the
// download records' runtime table.
void BuildTunePayload(const TTK_TuneRecord& target, uint32_t window, uint32_t mode, uint8_t out[20]);
void BuildDownloadPayload(const TTK_DLTsInfo& ts, const TTK_DLCompatibility& compat, uint32_t handle,
                          uint8_t out[24]);
// The next-audio index the before-tune step resets (nothing else reads it).
uint32_t NextAudioPidIndex();
}  // namespace ttk

extern "C" {
// The download records' runtime table (TTK_Dld_ModuleTableHandle, Ttk_Arib_DownloadModules) is
// declared with the download records above.

/* The selection manager's current terrestrial channel {3-digit number, branch}: 0, 7 when nothing
 * was tuned, 1501 for null. */
uint32_t Corv_Ttk_Chan_GetCurTuneChanInfo_Arib(SelChannelKey* info);
/* The shut-down of the ARIB side (the list saved, the base library's queues and threads removed):
 * 0, or 1 when the power-off control failed. */
uint32_t TTK_SYS_Finalize_Arib(TTK_AribInitResult* result);
}

// ---------------------------------------------------------------- captions, EIT, audio list
// The base library's wrappers of the caption decoder that the caption control calls besides the
// start and stop (ttk_neighbours.h): the language (codes 0 to 9; 0, or an error), the announced
// languages (*count room in, number out; 0, 521 none), mute (0, 559), and the body-reception flag.
#include "corv_epg.h"
#include "corv_select.h"
#include "corv_si.h"

extern "C" {
uint32_t Corv_base_CCDecSetLanguage(uint32_t window, uint32_t type, uint32_t language);
uint32_t Corv_base_CCDecGetLanguage(uint32_t window, uint32_t type, uint32_t* languages, uint32_t* count);
uint32_t Corv_base_CCDecSetMute(uint32_t type, uint8_t mute, uint32_t value1, uint32_t value2);
uint32_t Corv_base_CCDecCCBodyDataReceived(uint32_t type);
}

// ---------------------------------------------------------------- frequency lists and BS/CS logos
// What the toolkit's other modules call of the frequency lists and logos carried by download, and
// what these call of the emergency-warning area, the scans and the service-list store.
extern "C" {
// The receiver's area code (0, 1501 for null); a manual scan of one physical channel (0 sent);
// the terrestrial service list saved (0 saved).
uint32_t Corv_Ttk_EWS_Get_AreaCode(uint16_t* area_code);
uint32_t Corv_Ttk_Scan_Manual_AirDigital(uint8_t area_code, uint8_t phy_chan);
uint32_t Corv_Ttk_Chan_SaveServiceList(void);

// Applies one due entry of a stored list (`area_byte` = area + 0x40): 0 applied or nothing to
// do, 1 failed, 1501 for null. Scans and tunes it starts are awaited through the update flag.
uint32_t TTK_Freq_Update(const AribFrequencyInfo* entry, uint8_t area_byte);
// The frequency-update flag: 0 a scan or tune started here runs, 1 it succeeded, 2 it failed.
uint32_t TTK_Freq_UpdateFlagGet(void);
// 1 while the frequency-list files (lists, index) or the logo module files are being written,
// told without waiting for the writer (the download stop's answer).
uint32_t TTK_Freq_FilesBusy(void);
uint32_t TTK_BSCSLogo_FilesBusy(void);
}
