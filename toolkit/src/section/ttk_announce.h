// The analysed SDTT of a download announcement read back from the caller's buffer, every record,
// count and length checked against the analysed length; and the steps the frequency-list and logo
// handlers share (fetching the analysis, recording modules, the download record's fields).
#pragma once

#include <cstdint>
#include <vector>

#include "corv_base.h"
#include "corv_ttk.h"

namespace ttk {
namespace announce {

// The buffers the frequency-list and logo handlers fetch the analysis into.
constexpr uint32_t kAnalysisBufferSize = 4092;
// A notified length above this ends the handling at once.
constexpr uint32_t kMaxNotifiedLength = 4095;
// Room of a download record's module table.
constexpr uint32_t kMaxModules = 255;

class ModuleList;

struct Module {
  SdttModuleInfo record;
  const uint8_t* info;  // record.module_info_length bytes inside the buffer
};
struct Download {
  SdttDldInfo record;
  std::vector<Module> modules;
};
struct Content {
  SdttGroupInfo record;
  const uint8_t* schedules;  // record.schedule_num entries of 8 bytes inside the buffer
  std::vector<Download> downloads;
};
// The first analysed section.
struct Announcement {
  SdttDldAnaTable head{};
  bool has_selection = false;
  SdttSelectionInfo selection{};
  std::vector<Content> contents;
  uint32_t accounted = 0;  // bytes from the start of the buffer that the records above cover
};

// Reads the first section's records: true, or false (after a log line) when a record, an array or
// a text runs past `length` or an array has no place.
bool Read(const uint8_t* buffer, uint32_t length, Announcement* out);

// Steps 1 and 2 of every handler: the notified length checked, the analysis fetched into `buffer`
// of `size` bytes. The bytes to read (at most `size`), or 0 when the notification ends here.
uint32_t Fetch(const TTK_SDTTResult* info, uint8_t* buffer, uint32_t size);

// The DII time-out the first download content of the first content announces (0 without one).
uint32_t FirstDiiTimeOut(const Announcement& an);
// The end of a handler that recorded modules: logs their number before the record is written.
void LogRecorded(const ModuleList& modules);
// Raises reason 27 with a copy of the notification whose result is 0.
void RaiseAnnounced(const TTK_SDTTResult* info);
// Logs the analysed bytes the first section's records did not cover (later sections are not read).
void LogUnread(const Announcement& an, uint32_t length);

// Calls f(tag, data, length) for each descriptor of a descriptor loop; a descriptor whose length
// runs past the loop ends the walk.
template <typename F>
void ForEachDescriptor(const uint8_t* p, uint32_t n, F f) {
  while (n >= 2) {
    const uint8_t tag = p[0];
    const uint8_t length = p[1];
    if (length > n - 2) break;
    f(tag, p + 2, length);
    p += 2 + length;
    n -= 2u + length;
  }
}

// One module to fetch, as a handler records it.
struct ModuleEntry {
  uint16_t version;
  uint8_t maker_id;
  uint8_t model_id;
  uint32_t download_id;
  uint8_t group_id;
  uint16_t module_id;
  uint32_t module_size;
};
// The modules a notification records, held apart until the handler commits them. Add refuses a
// 256th module (logging the overflow once) and returns false from then on.
class ModuleList {
 public:
  bool Add(const ModuleEntry& entry);
  bool full() const { return full_; }
  const std::vector<ModuleEntry>& entries() const { return entries_; }

 private:
  std::vector<ModuleEntry> entries_;
  bool full_ = false;
};

// The files a kind of download writes: the frequency lists with their index, or the logo modules.
enum class DownloadFiles { kFrequencyLists = 0, kLogoModules = 1 };
// Holds the kind's mutex with its busy byte set for its lifetime: every write or removal of the
// kind's files happens inside one.
class FilesWriting {
 public:
  explicit FilesWriting(DownloadFiles kind);
  ~FilesWriting();
  FilesWriting(const FilesWriting&) = delete;
  FilesWriting& operator=(const FilesWriting&) = delete;

 private:
  DownloadFiles kind_;
};
// 1 while the kind's files are being written, without waiting for the writer to finish.
uint32_t FilesBusy(DownloadFiles kind);

// The source id of a download TS from its original network id: 4 BS (154), 6 and 7 CS (155),
// any other terrestrial digital (113).
uint32_t SourceOfNetwork(uint16_t original_network_id);

// Writes the recorded modules from index 0 (entries beyond keep their content) and the
// compatibility part (module count, DII time-out, component tag; no address) of a record.
void Commit(TTK_DownloadRecord* record, const ModuleList& modules, uint32_t dii_timeout, uint8_t component_tag);
// The module count and a module's id, size and download flag as the record holds them.
uint32_t ModuleCount(const TTK_DownloadRecord* record);
ModuleEntry ModuleAt(const TTK_DownloadRecord* record, uint32_t index);

}  // namespace announce
}  // namespace ttk
