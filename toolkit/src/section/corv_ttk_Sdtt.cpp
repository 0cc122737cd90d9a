// SDTT announcements: starting the SDTT filter for this set's software, fetching the analysed
// table, switching the monitoring of frequency lists and logos on and off, and starting or
// stopping the module download of a frequency-list or logo record.
//
// The monitoring bytes are atomic; the switches run on the application's threads. The download
// records live in sysInfo and are read and written under its lock, field by field.
#include <atomic>
#include <cstring>

#include "ttk_announce.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"

namespace {

constexpr uint32_t kAlreadyFiltering = 29;
constexpr uint32_t kOtherType = 1500;
constexpr uint16_t kPidMaker = 0x0028;  // filtered on maker and model by the base library
constexpr uint16_t kPidCommon = 0x0023; // every SDTT; the callback sorts them
constexpr uint8_t kCommonMaker = 0xFF;
constexpr uint8_t kFreqModel = 0xF8, kFreqModelAlt = 0xF7, kBsLogoModel = 0xFE, kCsLogoModel = 0xFC;

uint32_t BaseState() { return Corv_Base_SdttGetAnalyzeState(); }
const ttk::SdttCalls kBase = {Corv_Base_SdttStart,          Corv_Base_SdttStop, BaseState,
                              Corv_Base_SdttGetResultLength, Corv_Base_SdttAnalyze, Corv_Base_dsmccArib_Stop_filter,
                              Corv_Base_RemoveFrequencyLists};
std::atomic<const ttk::SdttCalls*> gCalls{&kBase};

std::atomic<uint8_t> gFreqMaker{kCommonMaker}, gFreqModel{kFreqModel};
std::atomic<uint8_t> gFreqState{0}, gBsState{0}, gCsState{0};

ttk::FileGuard gFreqFiles, gLogoFiles;

// The compatibility records a download tune is handed, one per frequency-list / logo kind, and
// the handle of each one's module table.
TTK_DLCompatibility gStaged[4];
std::atomic<uint32_t> gStagedHandle[4];

struct Switch {
  std::atomic<uint8_t>* state;
  const char* start_ok;
  const char* start_failed;
};

// One member of the monitoring family: nothing to do when the state already is `start`.
uint32_t Monitor(const Switch& s, uint8_t start, uint16_t pid, uint8_t maker, uint8_t model) {
  if (s.state->load() == start) return TTK_OK;
  if (!start) {
    if (ttk::Sdtt().Stop() == 0) {
      TTK_LOG(1, "Stop sdtt for %s failure.\n", s.state == &gFreqState ? "frequency list" : "BSCS logo download");
      return TTK_FAIL;
    }
    TTK_LOG(1, "Stop sdtt for %s success.\n", s.state == &gFreqState ? "frequency list" : "BSCS logo download");
    s.state->store(0);
    return TTK_OK;
  }
  if (ttk::Sdtt().Start(pid, maker, model) == 0) {
    TTK_LOG(1, "%s\n", s.start_failed);
    return TTK_FAIL;
  }
  TTK_LOG(1, "%s\n", s.start_ok);
  s.state->store(start);
  return TTK_OK;
}

// The logo record kind of an interface type: 1 BS, 2/4/8 CS, else none (kNone).
constexpr uint32_t kNone = 4;
uint32_t LogoKind(uint32_t logo_type) {
  if (logo_type == 1) return TTK_DLD_BS_LOGO;
  if (logo_type == 2 || logo_type == 4 || logo_type == 8) return TTK_DLD_CS_LOGO;
  return kNone;
}

// Steps 1 to 6 of a download start for a frequency-list or logo record.
uint32_t StartDownload(uint32_t kind) {
  TTK_DownloadRecord* record = TTK_Dld_Record(kind);
  const bool freq = kind == TTK_DLD_FREQUENCY_LIST;
  TTK_DownloadInfo* info = new TTK_DownloadInfo;
  {
    ttk::SysLock sys;
    TTK_Dld_Decode(record, info);
  }
  const TTK_DownloadInfo& d = *info;
  uint32_t result = TTK_FAIL;
  if (d.curVersion != d.downloadVersion) {
    TTK_LOG(1, "Need download.pDownInfo->curVersion:%d,pDownInfo->downloadVersion:%d\n", d.curVersion,
            d.downloadVersion);
  } else if (freq) {
    TTK_LOG(1, "Same version, but other neighbours changed.\n");
  } else {
    TTK_LOG(1, "Same version, no need update.\n");
    delete info;
    return TTK_FAIL;
  }
  if (d.compatibility.module_count == 0) {
    TTK_LOG(1, "No module update.\n");
    delete info;
    return TTK_FAIL;
  }
  TTK_LOG(1, "User choose download.\n");
  if (freq) {
    std::lock_guard<std::mutex> lock(gFreqFiles.mutex);
    gFreqFiles.busy = true;
    if (ttk::Sdtt().RemoveFrequencyLists() == 0) TTK_LOG(1, "Remove previous Frequency Lists success\n");
    gFreqFiles.busy = false;
  }
  uint32_t handle = 0;
  if (TTK_Dld_AllocRecordModules(record, &handle) != TTK_OK) {
    TTK_LOG(1, "Apply memory error.\n");
    delete info;
    return TTK_FAIL;
  }
  TTK_DLCompatibility& compat = gStaged[kind];
  std::memset(&compat, 0, sizeof compat);
  compat.module_count = d.compatibility.module_count;
  compat.word[0] = d.compatibility.time_out_DII;
  compat.word[1] = d.compatibility.component_tag;
  compat.modules = nullptr;  // the buffers are named by the handle
  gStagedHandle[kind] = handle;
  TTK_DLTsInfo ts = d.ts;
  const uint32_t source = d.source;
  delete info;

  ttk::Sdtt().Stop();
  result = TTK_Input_SetSrcByID(0, source);
  if (result != TTK_OK) return result;
  return TTK_Engineering_Tuning_Arib(&ts, &compat);
}

uint32_t StopDownload(ttk::FileGuard& files) {
  ttk::Sdtt().DsmccStop();
  // Told without waiting: the writer holds the files' lock for the whole write.
  return ttk::announce::FilesBusy(files) ? TTK_FAIL : TTK_OK;
}

}  // namespace

namespace ttk {
void SetSdttCalls(const SdttCalls* calls) { gCalls.store(calls ? calls : &kBase); }
const SdttCalls& Sdtt() { return *gCalls.load(); }
TTK_DldMakerIdentity FreqIdentity() { return TTK_DldMakerIdentity{gFreqMaker.load(), gFreqModel.load()}; }
FileGuard& FreqFiles() { return gFreqFiles; }
FileGuard& LogoFiles() { return gLogoFiles; }
void ResetSdtt() {
  gFreqMaker = kCommonMaker;
  gFreqModel = kFreqModel;
  gFreqState = gBsState = gCsState = 0;
  for (uint32_t k = 0; k < 4; k++) {
    std::memset(&gStaged[k], 0, sizeof gStaged[k]);
    gStagedHandle[k] = 0;
  }
  for (FileGuard* f : {&gFreqFiles, &gLogoFiles}) {
    std::lock_guard<std::mutex> lock(f->mutex);
    f->busy = false;
  }
  ResetDownloadTables();
  ResetSoftwareAnnouncement();
}
}  // namespace ttk

extern "C" {

uint32_t TTK_Data_StartSecfilter_SDTT(const TTK_DldMakerIdentity* identity) {
  if (ttk::Sdtt().State() != 0) {
    TTK_LOG(1, "SDTT Now Other Filtering!!!!!!\n");
    return kAlreadyFiltering;
  }
  if (!identity) {
    TTK_LOG(1, "pDldMakerIdentity == NULL\n");
    return TTK_FAIL;
  }
  const uint16_t pid =
      identity->maker_id == kCommonMaker && identity->model_id == kFreqModel ? kPidMaker : kPidCommon;
  const int ret = ttk::Sdtt().Start(pid, identity->maker_id, identity->model_id);
  TTK_LOG(1, "Start SDTT..............(ret=%d)\n", ret);
  return ret == 1 ? TTK_OK : TTK_FAIL;
}

uint32_t Corv_Ttk_Data_EngineeringGetSDTT(void* buffer, uint32_t size) {
  TTK_LOG(6, "Start TV_EngineeringGetSDTT\n");
  if (!buffer) return 0;
  const int32_t room = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  return ttk::Sdtt().Analyze(buffer, room) != nullptr ? 1 : 0;
}

uint32_t Corv_Ttk_Arib_GetSdttLength(void) {
  const int32_t length = ttk::Sdtt().ResultLength();
  return length > 0 ? static_cast<uint32_t>(length) : 0;
}

uint32_t Corv_Ttk_Freq_StartDownload(uint8_t start, uint8_t variant) {
  static const Switch kFreq = {&gFreqState, "Start SDTT for frequency list success.",
                               "Start SDTT for frequencly list fialure."};
  if (start && gFreqState.load() != start) {
    gFreqMaker = kCommonMaker;
    gFreqModel = variant == 0 ? kFreqModel : kFreqModelAlt;
  }
  return Monitor(kFreq, start, kPidMaker, gFreqMaker.load(), gFreqModel.load());
}

uint32_t Corv_Ttk_BSCSLogo_StartDownload(uint8_t start, uint32_t logo_type) {
  static const Switch kBs = {&gBsState, "Start SDTT for BS logo success.", "Start SDTT for BS logo fialure."};
  static const Switch kCs = {&gCsState, "Start SDTT for CS logo success.", "Start SDTT for CS logo fialure."};
  const uint32_t kind = LogoKind(logo_type);
  if (kind == kNone) {
    TTK_LOG(1, "Not support type:%d.\n", logo_type);
    return kOtherType;
  }
  if (kind == TTK_DLD_BS_LOGO) return Monitor(kBs, start, kPidCommon, kCommonMaker, kBsLogoModel);
  return Monitor(kCs, start, kPidCommon, kCommonMaker, kCsLogoModel);
}

uint32_t TTK_Freq_GetDownloadModule(TTK_DownloadRecord** record) {
  if (!record) {
    TTK_ASSERT_REPORT(pDownInfo != NULL);
    return TTK_ERR_NULL;
  }
  *record = TTK_Dld_Record(TTK_DLD_FREQUENCY_LIST);
  return TTK_OK;
}

uint32_t TTK_BSCSLogo_GetDownloadModule(TTK_DownloadRecord** record, uint32_t logo_type) {
  if (!record) {
    TTK_ASSERT_REPORT(pDownInfo != NULL);
    return TTK_ERR_NULL;
  }
  const uint32_t kind = LogoKind(logo_type);
  if (kind == kNone) {
    TTK_LOG(1, "Not support.\n");
    return TTK_FAIL;
  }
  *record = TTK_Dld_Record(kind);
  return TTK_OK;
}

uint32_t Corv_Ttk_Freq_Download(uint8_t start) {
  if (!start) return StopDownload(gFreqFiles);
  return StartDownload(TTK_DLD_FREQUENCY_LIST);
}

uint32_t Corv_Ttk_BSCSLogo_Download(uint32_t logo_type, uint8_t start) {
  if (!start) return StopDownload(gLogoFiles);
  const uint32_t kind = LogoKind(logo_type);
  if (kind == kNone) {
    TTK_LOG(1, "Not support.\n");
    return TTK_FAIL;
  }
  return StartDownload(kind);
}

uint32_t TTK_Dld_ModuleTableHandle(const TTK_DLCompatibility* compat) {
  if (!compat) return 0;
  if (compat == &gDLCompatibility) return TTK_Dld_RegisterSoftwareModules(compat, gDLModule);
  for (uint32_t k = TTK_DLD_FREQUENCY_LIST; k <= TTK_DLD_CS_LOGO; k++)
    if (compat == &gStaged[k]) return gStagedHandle[k].load();
  return 0;
}

}  // extern "C"
