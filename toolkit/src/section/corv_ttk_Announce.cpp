// Reading a download announcement's analysed SDTT for the frequency-list and logo handlers and the
// steps they share. The analysis lies in the handler's buffer as the base library's packed
// records, linked by offsets from the buffer's start; the bounded SDTT reader copies each out only
// after its place was checked against the analysed length.
#include <algorithm>
#include <cstring>

#include "ttk_announce.h"
#include "ttk_internal.h"

namespace ttk {
namespace announce {
namespace {

bool Bad(const char* what, uint32_t length) {
  TTK_LOG(1, "SDTT analysis rejected: %s runs past %u.\n", what, length);
  return false;
}

}  // namespace

bool Read(const uint8_t* buffer, uint32_t length, Announcement* out) {
  *out = Announcement{};
  if (!buffer) return Bad("head", length);
  SdttReader r(buffer, length);
  if (!r.Head(&out->head)) return Bad("head", length);
  if (out->head.selection != 0) {
    if (!r.Selection(out->head, &out->selection)) return Bad("selection", length);
    out->has_selection = true;
  }
  // Each record is kept once it has been read: the counts the analysis claims cost nothing before
  // their records are there (a claim of 65,535 download contents made and cleared megabytes).
  for (uint32_t g = 0; g < out->head.group_num; g++) {
    SdttGroupInfo group;
    if (!r.Group(out->head, g, &group)) return Bad("contents", length);
    out->contents.push_back(Content{group, {}});
    Content& c = out->contents.back();
    for (uint32_t d = 0; d < c.record.dld_num; d++) {
      SdttDldInfo download;
      if (!r.Dld(c.record, d, &download)) return Bad("download contents", length);
      c.downloads.push_back(Download{download, {}});
      Download& dl = c.downloads.back();
      for (uint32_t m = 0; m < dl.record.num_of_modules; m++) {
        SdttModuleInfo module;
        if (!r.Module(dl.record, m, &module)) return Bad("modules", length);
        const uint8_t* info = r.ModuleInfo(module);
        if (!r.ok()) return Bad("module information", length);
        dl.modules.push_back(Module{module, info});
      }
    }
  }
  out->accounted = r.extent();
  return true;
}

uint32_t Fetch(const TTK_SDTTResult* info, uint8_t* buffer, uint32_t size) {
  if (!info || info->word1 == 0 || info->word1 > kMaxNotifiedLength) return 0;
  if (Corv_Ttk_Data_EngineeringGetSDTT(buffer, size) == 0) {
    TTK_LOG(1, "SDTT: SDTT: Failed Get Sdtt\n");
    return 0;
  }
  return std::min(info->word1, size);
}

uint32_t FirstDiiTimeOut(const Announcement& an) {
  if (an.contents.empty() || an.contents[0].downloads.empty()) return 0;
  return an.contents[0].downloads[0].record.time_out_value_DII;
}

void LogRecorded(const ModuleList& modules) {
  TTK_LOG(1, "Enter!==================>\n");
  TTK_LOG(1, "Module_number:%d\n", static_cast<int>(modules.entries().size()));
}

void RaiseAnnounced(const TTK_SDTTResult* info) {
  TTK_SDTTResult copy = *info;
  copy.result = 0;
  TTK_UIParam param;
  std::memset(&param, 0, sizeof param);
  param.SDTTInfoParam.SDTTInfo = &copy;
  TTK_UICallback(_SDTT_RESULT_INFO_, &param);
}

void LogUnread(const Announcement& an, uint32_t length) {
  if (an.accounted < length) TTK_LOG(5, "SDTT length %u, handled %u.\n", length, an.accounted);
}

bool ModuleList::Add(const TTK_DownloadModule& entry) {
  if (full_) return false;
  if (entries_.size() >= TTK_DLD_MODULES) {
    TTK_LOG(1, "module number over flow, break.\n");
    full_ = true;
    return false;
  }
  entries_.push_back(entry);
  return true;
}

void ModuleList::CommitTo(TTK_DownloadInfo* info, uint32_t dii_timeout, uint8_t component_tag) const {
  std::copy(entries_.begin(), entries_.end(), info->modules);
  info->compatibility.module_count = static_cast<uint8_t>(entries_.size());
  info->compatibility.time_out_DII = dii_timeout;
  info->compatibility.component_tag = component_tag;
}

FilesWriting::FilesWriting(ttk::FileGuard& files) : files_(files) {
  files_.mutex.lock();
  files_.busy = true;
}

FilesWriting::~FilesWriting() {
  files_.busy = false;
  files_.mutex.unlock();
}

// The writer holds the mutex for the whole write: a reader that cannot take it at once sees the
// files busy instead of waiting until they are written.
uint32_t FilesBusy(ttk::FileGuard& files) {
  std::unique_lock<std::mutex> lock(files.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return 1;
  return files.busy ? 1 : 0;
}

void Load(const TTK_DownloadRecord* record, TTK_DownloadInfo* info) {
  ttk::SysLock lock;
  TTK_Dld_Decode(record, info);
}

void Store(const TTK_DownloadInfo& info, TTK_DownloadRecord* record) {
  ttk::SysLock lock;
  TTK_Dld_Encode(&info, record);
}

}  // namespace announce
}  // namespace ttk
