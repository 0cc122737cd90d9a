// Reading a download announcement's analysed SDTT and the steps the frequency-list and logo
// handlers share. The analysis lies in the handler's buffer as the base library's packed records,
// linked by offsets from the buffer's start; each record is copied out only after its place was
// checked against the analysed length.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "ttk_announce.h"
#include "ttk_internal.h"
#include "ttk_section_internal.h"

namespace ttk {
namespace announce {
namespace {

// Copies the record at `offset` when it lies inside the analysed length.
template <typename T>
bool Load(const uint8_t* buffer, uint32_t length, uint32_t offset, T* out, uint32_t* end) {
  if (offset > length || length - offset < sizeof(T)) return false;
  std::memcpy(out, buffer + offset, sizeof(T));
  *end = std::max(*end, static_cast<uint32_t>(offset + sizeof(T)));
  return true;
}

// An array of `count` items of `size` bytes at `offset`: inside the analysed length, and placed
// (offset 0 is the head, never an array).
bool Fits(uint32_t length, uint32_t offset, uint64_t count, uint64_t size, uint32_t* end) {
  if (count == 0) return true;
  if (offset == 0 || offset > length || (length - offset) < count * size) return false;
  *end = std::max(*end, static_cast<uint32_t>(offset + count * size));
  return true;
}

// The writers' lock of each kind's files, and the busy byte set while it is held.
struct Files {
  std::mutex mutex;
  std::atomic<uint8_t> busy{0};
};
Files gFiles[2];

bool Bad(const char* what, uint32_t offset, uint32_t length) {
  TTK_LOG(1, "SDTT analysis rejected: %s at %u runs past %u.\n", what, offset, length);
  return false;
}

}  // namespace

bool Read(const uint8_t* buffer, uint32_t length, Announcement* out) {
  *out = Announcement{};
  uint32_t end = 0;
  if (!buffer || !Load(buffer, length, 0, &out->head, &end)) return Bad("head", 0, length);
  if (out->head.selection != 0) {
    if (!Load(buffer, length, out->head.selection, &out->selection, &end))
      return Bad("selection", out->head.selection, length);
    out->has_selection = true;
  }
  const uint32_t groups = out->head.groups;
  if (!Fits(length, groups, out->head.group_num, sizeof(SdttGroupInfo), &end)) return Bad("contents", groups, length);
  out->contents.resize(out->head.group_num);
  for (uint32_t g = 0; g < out->head.group_num; g++) {
    Content& c = out->contents[g];
    Load(buffer, length, groups + g * static_cast<uint32_t>(sizeof(SdttGroupInfo)), &c.record, &end);
    if (!Fits(length, c.record.schedules, c.record.schedule_num, 8, &end))
      return Bad("schedules", c.record.schedules, length);
    c.schedules = c.record.schedule_num ? buffer + c.record.schedules : nullptr;
    if (!Fits(length, c.record.dlds, c.record.dld_num, sizeof(SdttDldInfo), &end))
      return Bad("download contents", c.record.dlds, length);
    c.downloads.resize(c.record.dld_num);
    for (uint32_t d = 0; d < c.record.dld_num; d++) {
      Download& dl = c.downloads[d];
      Load(buffer, length, c.record.dlds + d * static_cast<uint32_t>(sizeof(SdttDldInfo)), &dl.record, &end);
      if (!Fits(length, dl.record.modules, dl.record.num_of_modules, sizeof(SdttModuleInfo), &end))
        return Bad("modules", dl.record.modules, length);
      if (!Fits(length, dl.record.text, dl.record.text_length, 1, &end)) return Bad("text", dl.record.text, length);
      dl.modules.resize(dl.record.num_of_modules);
      for (uint32_t m = 0; m < dl.record.num_of_modules; m++) {
        Module& mod = dl.modules[m];
        Load(buffer, length, dl.record.modules + m * static_cast<uint32_t>(sizeof(SdttModuleInfo)), &mod.record,
             &end);
        if (!Fits(length, mod.record.module_info, mod.record.module_info_length, 1, &end))
          return Bad("module information", mod.record.module_info, length);
        mod.info = mod.record.module_info_length ? buffer + mod.record.module_info : nullptr;
      }
    }
  }
  out->accounted = end;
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

bool ModuleList::Add(const ModuleEntry& entry) {
  if (full_) return false;
  if (entries_.size() >= kMaxModules) {
    TTK_LOG(1, "module number over flow, break.\n");
    full_ = true;
    return false;
  }
  entries_.push_back(entry);
  return true;
}

FilesWriting::FilesWriting(DownloadFiles kind) : kind_(kind) {
  Files& f = gFiles[static_cast<int>(kind_)];
  f.mutex.lock();
  f.busy = 1;
}

FilesWriting::~FilesWriting() {
  Files& f = gFiles[static_cast<int>(kind_)];
  f.busy = 0;
  f.mutex.unlock();
}

// The writer holds the mutex for the whole write: a reader that cannot take it at once sees the
// files busy instead of waiting until they are written.
uint32_t FilesBusy(DownloadFiles kind) {
  Files& f = gFiles[static_cast<int>(kind)];
  std::unique_lock<std::mutex> lock(f.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return 1;
  return f.busy.load() ? 1 : 0;
}

uint32_t SourceOfNetwork(uint16_t original_network_id) {
  if (original_network_id == 4) return 154;
  if (original_network_id == 6 || original_network_id == 7) return 155;
  return 113;
}

// The 20-byte module entry and the 16-byte compatibility part of a download record, in the
// processor's byte order; the address fields stay 0.
void Commit(TTK_DownloadRecord* record, const ModuleList& modules, uint32_t dii_timeout, uint8_t component_tag) {
  const std::vector<ModuleEntry>& list = modules.entries();
  for (size_t i = 0; i < list.size(); i++) {
    uint8_t* e = record->modules[i];
    const ModuleEntry& m = list[i];
    std::memset(e, 0, sizeof record->modules[i]);
    std::memcpy(e + 0, &m.version, 2);
    e[2] = m.maker_id;
    e[3] = m.model_id;
    std::memcpy(e + 4, &m.download_id, 4);
    e[8] = m.group_id;
    e[9] = 1;  // to be fetched
    std::memcpy(e + 10, &m.module_id, 2);
    std::memcpy(e + 12, &m.module_size, 4);
  }
  std::memset(record->compatibility, 0, sizeof record->compatibility);
  record->compatibility[0] = static_cast<uint8_t>(list.size());
  std::memcpy(record->compatibility + 4, &dii_timeout, 4);
  record->compatibility[8] = component_tag;
}

uint32_t ModuleCount(const TTK_DownloadRecord* record) { return record->compatibility[0]; }

ModuleEntry ModuleAt(const TTK_DownloadRecord* record, uint32_t index) {
  ModuleEntry m{};
  const uint8_t* e = record->modules[index];
  std::memcpy(&m.version, e + 0, 2);
  m.maker_id = e[2];
  m.model_id = e[3];
  std::memcpy(&m.download_id, e + 4, 4);
  m.group_id = e[8];
  std::memcpy(&m.module_id, e + 10, 2);
  std::memcpy(&m.module_size, e + 12, 4);
  return m;
}

}  // namespace announce
}  // namespace ttk
