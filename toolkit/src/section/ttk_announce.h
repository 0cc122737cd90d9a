// The analysed SDTT of a download announcement as the frequency-list and logo handlers walk it
// (read through the bounded SDTT reader, so every record lies inside the analysed length), and the
// steps those handlers share.
#pragma once

#include <cstdint>
#include <vector>

#include "ttk_section_internal.h"

namespace ttk {
namespace announce {

// The buffers the frequency-list and logo handlers fetch the analysis into.
constexpr uint32_t kAnalysisBufferSize = 4092;
// A notified length above this ends the handling at once.
constexpr uint32_t kMaxNotifiedLength = 4095;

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
// a module's information runs past `length`.
bool Read(const uint8_t* buffer, uint32_t length, Announcement* out);

// Steps 1 and 2 of every handler: the notified length checked, the analysis fetched into `buffer`
// of `size` bytes. The bytes to read (at most `size`), or 0 when the notification ends here.
uint32_t Fetch(const TTK_SDTTResult* info, uint8_t* buffer, uint32_t size);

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

// The modules a notification records, held apart until the handler commits them. Add refuses a
// 256th module (logging the overflow once) and returns false from then on.
class ModuleList {
 public:
  bool Add(const TTK_DownloadModule& entry);
  bool full() const { return full_; }
  const std::vector<TTK_DownloadModule>& entries() const { return entries_; }
  // Writes the modules from index 0 (entries beyond keep their content) and the compatibility part.
  void CommitTo(TTK_DownloadInfo* info, uint32_t dii_timeout, uint8_t component_tag) const;

 private:
  std::vector<TTK_DownloadModule> entries_;
  bool full_ = false;
};

// The DII time-out the first download content of the first content announces (0 without one).
uint32_t FirstDiiTimeOut(const Announcement& an);
// The end of a handler that recorded modules: logs their number before the record is written.
void LogRecorded(const ModuleList& modules);
// Raises reason 27 with a copy of the notification whose result is 0.
void RaiseAnnounced(const TTK_SDTTResult* info);
// Logs the analysed bytes the first section's records did not cover (later sections are not read).
void LogUnread(const Announcement& an, uint32_t length);

// Holds a kind's file guard (the frequency lists with their index, or the logo modules) with its
// busy byte set for its lifetime: every write of the kind's files happens inside one.
class FilesWriting {
 public:
  explicit FilesWriting(ttk::FileGuard& files);
  ~FilesWriting();
  FilesWriting(const FilesWriting&) = delete;
  FilesWriting& operator=(const FilesWriting&) = delete;

 private:
  ttk::FileGuard& files_;
};
// 1 while the kind's files are being written, told without waiting for the writer to finish.
uint32_t FilesBusy(ttk::FileGuard& files);

// A download record's view, read and written back under the record lock.
void Load(const TTK_DownloadRecord* record, TTK_DownloadInfo* info);
void Store(const TTK_DownloadInfo& info, TTK_DownloadRecord* record);

}  // namespace announce
}  // namespace ttk
