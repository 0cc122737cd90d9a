// The EIT store in flash: one file per schedule section under /etc/arib/eit/eit, filed by day,
// network, service, kind and position, with an index kept in memory and saved to two alternating
// index files. Writers only queue a copy; the "SI SemMain" thread writes, removes and cleans, and
// "SI SemFlush" removes past days and saves the index once a minute. Readers read files directly.
#include <dirent.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/crc.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "si_eit.h"

namespace {

const char kSiSource[] = "src/corv_sisem";

// The values are the tags SemMain switches on. Write and remove carry an item, a mark carries a
// SemMark, and clean and quit carry nothing.
constexpr long kSemWrite = 3, kSemRemove = 4, kSemClean = 5, kSemQuit = -1, kSemMark = -2;
// Queued requests at most: the writers' copies waiting for the store thread (up to 4 MiB).
constexpr size_t kSemQueueCapacity = 1024;
constexpr unsigned kIndexBuckets = 100;
// The first two sizes are the sums of what PutHeader and PutEntry write: 1+1+2+4*4 = 20 bytes and
// 4+1+1+2+4+4*1 = 16 bytes. A field added there must change them too. The third caps what
// LoadIndex takes from a file: 409600 / 16 = 25600 entries.
constexpr size_t kHeaderSize = 20, kEntrySize = 16, kMaxEntryBytes = 409600;
// Corv_Sem_Recycle refuses after this many runs; the count starts again only when Corv_Sem_Init
// resets the state.
constexpr int kMaxRecycles = 40;
// Both go into a fresh header and must stay non-zero, since GetHeader takes a zero in either place
// for an invalid file.
constexpr uint8_t kSizeClass = 0x20, kDaysKept = 8;
constexpr uint16_t kFormatVersion = 1;
// The two load delays add up, so the store is ready 7 seconds after its start at the earliest;
// requests for reading and writing get 1 until then.
constexpr uint64_t kStartDelayMs = 5000, kMountRetryMs = 3000, kLoadDelayMs = 2000, kFlushPeriodMs = 60000;
// The limit holds on both sides: QueueWrite refuses longer data and Corv_Sem_ReadEitData reads
// item files with the same maximum.
constexpr uint16_t kMaxItem = 4096;
const char kMountPoint[] = "/etc/arib/eit";
const char kStoreDir[] = "/etc/arib/eit/eit";
const char kIndexName[] = "IndexTable";

// An index entry (16 bytes on flash) with the data of a queued write.
struct SemEitItem {
  // The last four bytes of the section. WriteItem compares it with the indexed value to spare the
  // flash a write of the same content.
  uint32_t crc;
  uint8_t network;
  uint8_t kind;
  uint16_t service_id;
  // Not part of the hash keys, so the same month and day of two years share one slot; code that
  // must tell them apart compares this field.
  uint32_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t index;
  // Set for a queued write only. It is not saved, so an entry loaded from flash has 0 here, and
  // sizes are taken from the item file instead.
  uint16_t length;
  // Owned by the item and released by FreeItem. It is null in an index entry, because WriteItem
  // frees the bytes once they are in the file.
  uint8_t* data;
};

// The head of an index file. It is written field by field, so the padding and byte order of the
// struct in memory do not matter to the file.
struct SemHeader {
  uint8_t size_class;
  uint8_t days;
  uint16_t version;
  // Grows by one with each save and picks the newer of the two files at load; 0 marks an invalid
  // header.
  uint32_t sequence;
  // Bytes the store accounts for: the 20 of the header, 16 for each entry and the length of each
  // item file. It is kept by adding and subtracting differences, so every change of an entry has
  // to adjust it.
  uint32_t total;
  uint32_t count;
  uint32_t entry_bytes;
};

// What the store knows beside the index itself. Corv_Sem_Init resets all of it, and LoadIndex then
// fills in the header, the file number and the days kept.
struct SemEitState {
  SemHeader header;
  int loaded;      // which index file was read or written last
  int dirty;       // changes since the last save
  // LoadIndex takes it from the header. Recycling lowers this copy and not the header's, so the
  // lower value is not saved.
  int days_kept;   // in effect (lowered by recycling)
  int recycles;
  // Lets the first cleanup pass run without a date to compare with; that pass records the date.
  bool flush_first;
  // The last pass removed a past day and more may be left, so the next pass goes ahead even on the
  // same date.
  bool flush_pending;
  SiDate flush_date;
  // Counts the debug command's cleans, which take turns between the queued and the direct way.
  int clean_toggle;
};

// A point in the queue a caller waits for: the store thread has handled every request before it.
struct SemMark {
  bool reached = false;  // guarded by the queue's lock
};

// One request. The message owns its item: whoever takes it off the queue must free the item or
// hand it on, and after a failed send the sender still owns it.
struct SemMsg {
  long type;
  SemEitItem* item;
  // Shared, because a caller that gives up when the queue closes returns while its mark may still
  // be queued.
  std::shared_ptr<SemMark> mark;  // kSemMark only
};

// The store thread's queue: requests in arrival order. The writers' send never waits; the save
// before stand-by waits for room instead, and for its last item to be handled.
class SemQueue {
 public:
  // With `always` the message goes in even when the queue is closed or full. StopThreads needs
  // that for the quit request, which it sends after closing the queue.
  bool Send(const SemMsg& msg, bool always = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!always && (closed_ || queue_.size() >= kSemQueueCapacity)) return false;
    queue_.push_back(msg);
    cond_.notify_all();
    return true;
  }
  // Waits while the queue is full; false when the store stops meanwhile (nothing sent).
  bool SendWaiting(const SemMsg& msg) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The closed flag belongs in the condition: once the store thread has stopped nobody takes
    // requests, and a sender waiting for room alone would hang.
    room_.wait(lock, [this] { return closed_ || queue_.size() < kSemQueueCapacity; });
    if (closed_) return false;
    queue_.push_back(msg);
    cond_.notify_all();
    return true;
  }
  // Waits until the store thread has taken and handled every request sent before; false when the
  // store stops first.
  bool WaitHandled() {
    auto mark = std::make_shared<SemMark>();
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) return false;
    // A mark ignores the capacity, since it carries no data and its caller is about to wait
    // anyway.
    queue_.push_back({kSemMark, nullptr, mark});
    cond_.notify_all();
    room_.wait(lock, [&] { return mark->reached || closed_; });
    return mark->reached;
  }
  SemMsg Receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Closing does not end this wait; the store thread leaves its loop through a quit message, so
    // one must be sent for every stop.
    cond_.wait(lock, [this] { return !queue_.empty(); });
    SemMsg msg = queue_.front();
    queue_.pop_front();
    // Wakes all waiters, because senders waiting for room and callers waiting for a mark share
    // this condition, and a single wake could reach one that cannot go on yet.
    room_.notify_all();
    return msg;
  }
  // The store thread has handled a mark.
  void Reached(SemMark& mark) {
    // The flag changes under the lock the waiter checks it with, so the wake cannot fall between
    // its check and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    mark.reached = true;
    room_.notify_all();
  }
  // Stopping: waiting senders give up; Open lets requests in again.
  void Close() {
    // Requests already queued stay. They are ahead of the quit message, so a store thread that is
    // serving the queue still carries them out.
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    room_.notify_all();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
  }
  // Takes the whole queue out in one step, so the caller can free the items without holding the
  // lock.
  std::deque<SemMsg> Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<SemMsg> out;
    out.swap(queue_);
    room_.notify_all();
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;  // requests arrived
  std::condition_variable room_;  // a request was taken or handled, or the queue closed
  std::deque<SemMsg> queue_;
  bool closed_ = false;
};

// Guards the index and the state, and is held while day folders are removed. It is not recursive:
// functions ending in Locked expect it held, while SaveIndex, LoadIndex and Corv_Sem_Recycle take
// it themselves and must be called without it.
pthread_mutex_t g_index_lock = PTHREAD_MUTEX_INITIALIZER;
SemEitState g_state;  // guarded by g_index_lock
// Atomic, as both are also read without the lock. The first says that the index is loaded; the
// second makes reads return at once and the flush thread wait while folders are being removed.
std::atomic<bool> g_ready{false}, g_cleaning{false};
// Keyed by Key1 and Key2 together; it owns the items stored in it.
KHashTable* g_index = nullptr;
KMemChunk* g_items = nullptr;
SemQueue* g_queue = new SemQueue;

// Held through the whole of Corv_Sem_Init and Corv_Sem_Exit, including the joins, so a start
// cannot overlap a stop. It also guards the running flag below.
std::mutex* g_life = new std::mutex;  // start and stop
bool g_running = false;
pthread_t g_main_thread, g_flush_thread;
std::atomic<bool> g_stopping{false};
plat::WaitPoint* g_stop_point = new plat::WaitPoint;
std::atomic<uint32_t> g_write_delay_us{0};  // tests: a slow flash (real time)

// ------------------------------------------------------------------ small helpers

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: once to measure, once to write. The first call uses up its argument list, hence
// the copy for the second. A formatting error gives an empty string.
std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(&out[0], out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

std::string StoreDir() { return plat::Path(kStoreDir); }
std::string DayDir(int y, int m, int d) { return Format("%s/%04d%02d%02d", StoreDir().c_str(), y, m, d); }
// Network 1, service 0x1234, kind 0, 7 May 2024, hour 9, index 2 gives 20240507/01_1234_0_09_2.
// RemoveDayLocked checks the underscores at fixed places and reads the numbers back, so both must
// change together.
std::string ItemPath(int network, int sid, int kind, int y, int m, int d, int hour, int index) {
  return Format("%s/%04d%02d%02d/%02d_%04x_%d_%02d_%d", StoreDir().c_str(), y, m, d, network, sid, kind, hour, index);
}
std::string ItemPath(const SemEitItem& it) {
  return ItemPath(it.network, it.service_id, it.kind, static_cast<int>(it.year), it.month, it.day, it.hour, it.index);
}
std::string IndexPath(int n) { return Format("%s/%s.%d", StoreDir().c_str(), kIndexName, n); }

// Network 1, kind 0, service 0x1234 gives 0x01001234.
kpointer Key1(const SemEitItem& it) {
  return KUINT_TO_POINTER((uint32_t(it.network) << 24) | (uint32_t(it.kind) << 16) | it.service_id);
}
// Month 5, day 7, hour 9, index 2 gives 0x05070902. There is no room for the year in these 32
// bits.
kpointer Key2(const SemEitItem& it) {
  return KUINT_TO_POINTER((uint32_t(it.month) << 24) | (uint32_t(it.day) << 16) | (uint32_t(it.hour) << 8) | it.index);
}

// A missing file counts as 0 bytes, which lets the callers use the result in their size accounting
// without a separate test.
long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Gives 20240507 for 7 May 2024, so dates compare as plain integers and match the names of the day
// folders.
int DateNumber(int y, int m, int d) { return y * 10000 + m * 100 + d; }

// Returns 0 while the date is not valid. No folder then counts as past, and WriteItem drops every
// item, as 0 is below any cut-off.
int Today() {
  SiDate now;
  Corv_Si_Arib_GetCurrentDate(&now);
  return now.valid ? DateNumber(now.year, now.month, now.day) : 0;
}

int GregorianDays(int y, int m) {
  if (m == 2) return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
  return (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
}

// The memory is zeroed, so a new item has null data and can go to FreeItem at any point. Null when
// the allocation fails.
SemEitItem* NewItem() { return static_cast<SemEitItem*>(k_mem_chunk_alloc0_atom(g_items)); }

void FreeItem(SemEitItem* it) {
  if (!it) return;
  if (it->data) Corv_Util_Free(it->data);
  k_mem_chunk_free_atom(g_items, it);
}

// Sleeps on the platform clock; false when the store is being stopped.
bool SemSleep(uint64_t ms) {
  plat::Clock& clock = plat::GetClock();
  const uint64_t deadline = clock.DeadlineAfterMs(ms);
  for (;;) {
    // The sequence is read before the stop flag. A stop signalled between the check and the wait
    // has already moved the sequence on, so the wait does not sleep through it. Other wakes loop
    // with the same absolute deadline and do not lengthen the sleep.
    const uint64_t seen = g_stop_point->Sequence();
    if (g_stopping) return false;
    if (clock.Wait(*g_stop_point, seen, deadline) == plat::WaitResult::kTimedOut) return !g_stopping;
  }
}

// ------------------------------------------------------------------ index file

void PutHeader(plat::ByteWriter& w, const SemHeader& h) {
  // The order and widths must match GetHeader.
  w.U8(h.size_class);
  w.U8(h.days);
  w.U16(h.version);
  w.U32(h.sequence);
  w.U32(h.total);
  w.U32(h.count);
  w.U32(h.entry_bytes);
}

bool GetHeader(const std::vector<uint8_t>& file, SemHeader* h) {
  plat::ByteReader r(file.data(), file.size());
  h->size_class = r.U8();
  h->days = r.U8();
  h->version = r.U16();
  h->sequence = r.U32();
  h->total = r.U32();
  h->count = r.U32();
  h->entry_bytes = r.U32();
  // A file shorter than the header fails through the reader's state. The count and the entry bytes
  // are refused when their top bit is set, and the zero tests reject a file of zeros.
  return r.ok() && h->size_class && h->days && h->version && static_cast<int32_t>(h->count) >= 0 &&
         static_cast<int32_t>(h->entry_bytes) >= 0 && h->sequence;
}

// Writes exactly kEntrySize bytes in the order GetEntry reads them; length and data stay out.
void PutEntry(plat::ByteWriter& w, const SemEitItem& it) {
  w.U32(it.crc);
  w.U8(it.network);
  w.U8(it.kind);
  w.U16(it.service_id);
  w.U32(it.year);
  w.U8(it.month);
  w.U8(it.day);
  w.U8(it.hour);
  w.U8(it.index);
}

void GetEntry(plat::ByteReader& r, SemEitItem* it) {
  it->crc = r.U32();
  it->network = r.U8();
  it->kind = r.U8();
  it->service_id = r.U16();
  it->year = r.U32();
  it->month = r.U8();
  it->day = r.U8();
  it->hour = r.U8();
  it->index = r.U8();
}

// Describes an empty store: no entries, and a total that is just the header's own 20 bytes.
SemHeader FreshHeader(uint32_t sequence) {
  return SemHeader{kSizeClass, kDaysKept, kFormatVersion, sequence, static_cast<uint32_t>(kHeaderSize), 0, 0};
}

bool WriteFresh(int n, uint32_t sequence) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  PutHeader(w, FreshHeader(sequence));
  return plat::WriteFileAtomic(IndexPath(n), out.data(), out.size(), 0644);
}

// The list borrows the pointers, so the lock must stay held for as long as it is used.
void CollectEntry(kpointer, kpointer, kpointer value, kpointer list, kpointer) {
  static_cast<std::vector<SemEitItem*>*>(list)->push_back(static_cast<SemEitItem*>(value));
}

void FreeEntry(kpointer, kpointer, kpointer value, kpointer, kpointer) { FreeItem(static_cast<SemEitItem*>(value)); }

// Forgets every index entry (g_index_lock held).
void ClearIndexLocked() {
  // The items are freed first, since the table holds just pointers to them. Callers go on
  // inserting into the table after this; Teardown destroys it in a step of its own.
  k_hash_table_foreach_ext(g_index, FreeEntry, nullptr, nullptr);
  k_hash_table_destroy2(g_index);
}

// Corv_Sem_SaveIndexTable's work (g_index_lock held): the other index file gets the newer copy.
int SaveIndexLocked() {
  if (!g_ready) return 0;
  // Nothing changed since the last save counts as success and spares the flash a write.
  if (g_state.dirty == 0) return 1;
  std::vector<SemEitItem*> entries;
  k_hash_table_foreach_ext(g_index, CollectEntry, &entries, nullptr);
  // Works on a copy, so a failed write leaves the header, the file number and the dirty count as
  // they were, and the next save tries again.
  SemHeader h = g_state.header;
  h.sequence++;
  h.count = static_cast<uint32_t>(entries.size());
  h.entry_bytes = static_cast<uint32_t>(entries.size() * kEntrySize);
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + entries.size() * kEntrySize);
  plat::ByteWriter w(out);
  PutHeader(w, h);
  for (const SemEitItem* it : entries) PutEntry(w, *it);
  // With file 0 loaded at sequence 2, this save writes file 1 with sequence 3 and the next one
  // file 0 with 4. The last good copy is not touched while the other is written.
  const int target = g_state.loaded == 0 ? 1 : 0;
  if (!plat::WriteFileAtomic(IndexPath(target), out.data(), out.size(), 0644)) {
    SI_TRACE(1, "save %s.%d failed, the older copy stays\n", kIndexName, target);
    return 0;
  }
  g_state.header = h;
  g_state.loaded = target;
  g_state.dirty = 0;
  return 1;
}

// Locks around SaveIndexLocked; calling it with g_index_lock held would block for good.
int SaveIndex() {
  pthread_mutex_lock(&g_index_lock);
  const int r = SaveIndexLocked();
  pthread_mutex_unlock(&g_index_lock);
  return r;
}

// Loads the newer valid index file (both invalid: both are made fresh). False when that fails.
bool LoadIndex() {
  std::vector<uint8_t> file[2];
  SemHeader h[2] = {};
  bool valid[2];
  for (int i = 0; i < 2; i++) valid[i] = plat::ReadWholeFile(IndexPath(i), file[i]) && GetHeader(file[i], &h[i]);
  if (!valid[0] && !valid[1]) {
    // File 0 gets the greater number, so it is the newer one at the next load, in line with the
    // choice made here.
    if (!plat::MakeDirs(StoreDir(), 0755) || !WriteFresh(0, 2) || !WriteFresh(1, 1)) return false;
    h[0] = FreshHeader(2);
    // Twenty placeholder bytes for the skip below to pass over; no entries follow them. The header
    // itself is already in h[0].
    file[0].assign(kHeaderSize, 0);
    valid[0] = true;
  }
  // The greater sequence number is the newer copy (equal: IndexTable.1). A copy that stands alone
  // keeps its number, so the copy the next save writes is newer than it.
  const int use = valid[0] && valid[1] ? (h[0].sequence > h[1].sequence ? 0 : 1) : (valid[0] ? 0 : 1);
  if (!valid[use ^ 1]) SI_TRACE(1, "%s.%d is not valid, it will be written anew\n", kIndexName, use ^ 1);
  pthread_mutex_lock(&g_index_lock);
  g_state.header = h[use];
  g_state.loaded = use;
  g_state.days_kept = h[use].days;
  plat::ByteReader r(file[use].data(), file[use].size());
  r.Skip(kHeaderSize);
  // The least of what the header claims, the cap and what the file really holds. The loop also
  // ignores a broken last entry: 40 bytes left give 2 entries.
  const size_t bytes = std::min<size_t>(std::min<size_t>(h[use].entry_bytes, kMaxEntryBytes), r.remaining());
  uint32_t count = 0;
  for (size_t i = 0; i < bytes / kEntrySize; i++) {
    SemEitItem* it = NewItem();
    if (!it) {
      std::printf("Can't alloc atom in kmem.c");
      std::fflush(stdout);
      break;
    }
    GetEntry(r, it);
    if (auto* old = static_cast<SemEitItem*>(k_hash_table_lookup_ext(g_index, Key1(*it), Key2(*it)))) {
      *old = *it;  // the same slot twice: the later entry holds
      FreeItem(it);
      continue;
    }
    k_hash_table_insert_ext(g_index, Key1(*it), Key2(*it), it);
    count++;
  }
  // Counted anew from what went into the table, since duplicates, a cut file or a failed
  // allocation can make the header's numbers too high.
  g_state.header.count = count;
  g_state.header.entry_bytes = static_cast<uint32_t>(count * kEntrySize);
  g_state.dirty = 0;
  g_cleaning = false;
  // Set after the table is filled, because the other functions take it as leave to use the index.
  g_ready = true;
  pthread_mutex_unlock(&g_index_lock);
  return true;
}

// ------------------------------------------------------------------ folders

bool IsDayName(const char* name) {
  // Exactly eight digits. This keeps the index files and anything else in the store folder out of
  // the day scan.
  if (std::strlen(name) != 8) return false;
  for (int i = 0; i < 8; i++)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Day folders as dates, oldest first.
std::vector<int> ScanDays() {
  // Callers rely on the order: front is the oldest day and back the latest. The list is empty when
  // the folder cannot be opened.
  std::vector<int> days;
  const std::string dir = StoreDir();
  DIR* d = opendir(dir.c_str());
  if (!d) return days;
  while (dirent* e = readdir(d)) {
    struct stat st;
    if (IsDayName(e->d_name) && stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      days.push_back(std::atoi(e->d_name));
  }
  closedir(d);
  std::sort(days.begin(), days.end());
  return days;
}

// Removes a file, or a folder with what it holds.
void RemovePath(const std::string& path, int depth = 0) {
  // lstat does not follow links, so a symbolic link is itself removed and what it points to stays.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlink(path.c_str());
    return;
  }
  // Bounds the recursion. A folder below the limit is not emptied, and rmdir leaves it in place if
  // it holds something.
  if (depth < 4) {
    if (DIR* d = opendir(path.c_str())) {
      // The names are collected and the folder closed before anything is deleted, so the listing
      // does not change while it is read and no folder stays open during the recursion.
      std::vector<std::string> names;
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
      for (const std::string& n : names) RemovePath(path + "/" + n, depth + 1);
    }
  }
  rmdir(path.c_str());
}

// Deletes one day folder: its item files with their index entries, and anything else in it
// (g_index_lock held).
void RemoveDayLocked(int date) {
  // 20240507 gives 2024, then 202405 % 100 = 5, then 7.
  const int y = date / 10000, m = date / 100 % 100, dd = date % 100;
  const std::string dir = DayDir(y, m, dd);
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    int network, sid, kind, hour, index;
    // Tests the fixed places of the underscores as ItemPath writes them: after the network (2),
    // the service (7), the kind (9) and the hour (12). A name of another shape is still deleted
    // below, just without touching the index.
    if (name.size() > 13 && name[2] == '_' && name[7] == '_' && name[9] == '_' && name[12] == '_' &&
        std::sscanf(name.c_str(), "%02d_%04x_%d_%02d_%d", &network, &sid, &kind, &hour, &index) == 5) {
      SemEitItem key = {};
      key.network = static_cast<uint8_t>(network);
      key.kind = static_cast<uint8_t>(kind);
      key.service_id = static_cast<uint16_t>(sid);
      key.month = static_cast<uint8_t>(m);
      key.day = static_cast<uint8_t>(dd);
      key.hour = static_cast<uint8_t>(hour);
      key.index = static_cast<uint8_t>(index);
      auto* it = static_cast<SemEitItem*>(k_hash_table_lookup_ext(g_index, Key1(key), Key2(key)));
      // The key has no year: only the entry of this folder's year is this file's.
      if (it && static_cast<int>(it->year) == y) {
        // Has to be read before RemovePath deletes the file; afterwards it would be 0 and the
        // total would stay too high.
        const long size = FileSize(path);
        k_hash_table_remove_ext(g_index, Key1(key), Key2(key));
        FreeItem(it);
        g_state.dirty++;
        // These numbers are unsigned, and going below zero would wrap them to huge values.
        if (g_state.header.count > 0) {
          g_state.header.entry_bytes -= kEntrySize;
          g_state.header.count--;
          g_state.header.total -= static_cast<uint32_t>(size) + kEntrySize;
        }
      }
    }
    RemovePath(path);
  }
  rmdir(dir.c_str());
}

// Everything under the store folder, the index files too (g_index_lock held).
void RemoveAllLocked() {
  const std::string dir = StoreDir();
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& n : names) RemovePath(dir + "/" + n);
}

// ------------------------------------------------------------------ requests of the store thread

void WriteItem(SemEitItem* it) {
  // Takes over the item: each way out frees it or leaves it in the index.
  if (!it->data || it->length == 0) {
    FreeItem(it);
    return;
  }
  if (it->month > 12 || it->day > 31 || it->hour > 24 || !g_ready) {
    FreeItem(it);
    return;
  }
  // Cut-off: the item's date less the days kept. Items that many days ahead, or already past, go.
  pthread_mutex_lock(&g_index_lock);
  // Read under the lock because a recycle on another thread may lower it meanwhile.
  const int kept = g_state.days_kept;
  pthread_mutex_unlock(&g_index_lock);
  int cy = static_cast<int>(it->year), cm = it->month, cd = it->day;
  // With 8 days kept, an item of 20 May has its cut-off at 12 May. One of 5 March 2024 borrows the
  // month before: 5 + 29 - 8 = 26 February. In January the borrow also steps the year back.
  if (kept < cd) {
    cd -= kept;
  } else {
    if (--cm == 0) {
      cm = 12;
      cy--;
    }
    cd = cd + GregorianDays(cy, cm) - kept;
  }
  const int today = Today(), date = DateNumber(static_cast<int>(it->year), it->month, it->day);
  // For 20 May and 8 days kept, the item is stored from 13 to 20 May: on the 12th it is still too
  // far ahead, on the 21st it is past.
  if (today <= DateNumber(cy, cm, cd) || date < today) {
    SI_TRACE(4, "item %d out of the days kept (today %d), dropped\n", date, today);
    FreeItem(it);
    return;
  }
  pthread_mutex_lock(&g_index_lock);
  auto* old = static_cast<SemEitItem*>(k_hash_table_lookup_ext(g_index, Key1(*it), Key2(*it)));
  // The year is compared as well, because the slot found may belong to the same day of another
  // year.
  const bool current = old && old->crc == it->crc && old->year == it->year;
  pthread_mutex_unlock(&g_index_lock);
  if (current) {
    SI_TRACE(5, "item %s unchanged\n", ItemPath(*it).c_str());
    FreeItem(it);
    return;
  }
  const std::string path = ItemPath(*it);
  // Taken before the write, which replaces the file and with it the old size.
  const long old_size = FileSize(path);
  plat::MakeDirs(DayDir(static_cast<int>(it->year), it->month, it->day), 0755);
  if (!plat::WriteFileAtomic(path, it->data, it->length, 0644)) {
    SI_TRACE(1, "write %s failed\n", path.c_str());
    FreeItem(it);
    // A failed write is met by freeing a day folder. This item is not tried again, but later ones
    // may find room. The recycle locks the index itself, so the lock must be free here.
    Corv_Sem_Recycle();
    return;
  }
  Corv_Util_Free(it->data);
  it->data = nullptr;
  pthread_mutex_lock(&g_index_lock);
  // Looked up again: the lock was free during the file write, and another thread may have removed
  // the entry that the earlier pointer named.
  old = static_cast<SemEitItem*>(k_hash_table_lookup_ext(g_index, Key1(*it), Key2(*it)));
  if (old) {
    *old = *it;
    // Unsigned arithmetic wraps to the right result: going from 300 to 200 bytes adds 2^32 - 100,
    // which lowers the total by 100.
    g_state.header.total += static_cast<uint32_t>(it->length) - static_cast<uint32_t>(old_size);
    FreeItem(it);
  } else {
    // The index owns the item from here on. A new section of 100 bytes adds 116 to the total, the
    // amount its removal takes off again.
    k_hash_table_insert_ext(g_index, Key1(*it), Key2(*it), it);
    g_state.header.entry_bytes += kEntrySize;
    g_state.header.total += kEntrySize + it->length;
    g_state.header.count++;
  }
  g_state.dirty++;
  pthread_mutex_unlock(&g_index_lock);
}

void RemoveItem(SemEitItem* request) {
  // Built first, as the request is freed before the file is unlinked.
  const std::string path = ItemPath(*request);
  pthread_mutex_lock(&g_index_lock);
  if (auto* it = static_cast<SemEitItem*>(k_hash_table_lookup_ext(g_index, Key1(*request), Key2(*request)))) {
    // The size must be read while the file is still there, so the unlink comes last.
    g_state.header.total -= static_cast<uint32_t>(FileSize(path)) + kEntrySize;
    g_state.dirty++;
    g_state.header.entry_bytes -= kEntrySize;
    g_state.header.count--;
    k_hash_table_remove_ext(g_index, Key1(*request), Key2(*request));
    FreeItem(it);
  }
  pthread_mutex_unlock(&g_index_lock);
  FreeItem(request);
  unlink(path.c_str());
}

void CleanStore() {
  pthread_mutex_lock(&g_index_lock);
  g_cleaning = true;
  RemoveAllLocked();
  ClearIndexLocked();
  // Sequence 1 and file 1 are set as if just loaded, with one change pending. The save below
  // therefore writes file 0 with sequence 2, the one index file after a clean.
  SemHeader h = FreshHeader(1);
  g_state.header = h;
  g_state.loaded = 1;
  g_state.dirty = 1;
  g_ready = true;
  g_cleaning = false;
  pthread_mutex_unlock(&g_index_lock);
  SaveIndex();
}

// One pass of the day cleanup: the oldest folder of a past day goes (with its entries).
void DayCleanupPass() {
  pthread_mutex_lock(&g_index_lock);
  // Without changes there is no cleanup. SemFlush therefore calls this before SaveIndex, which
  // sets the dirty count back to 0.
  if (!g_ready || g_state.dirty == 0) {
    pthread_mutex_unlock(&g_index_lock);
    return;
  }
  SiDate now;
  Corv_Si_Arib_GetCurrentDate(&now);
  if (g_state.flush_first) {
    g_state.flush_first = false;
    g_state.flush_date = now;
  } else if (!g_state.flush_pending && now.day == g_state.flush_date.day) {
    pthread_mutex_unlock(&g_index_lock);
    return;
  }
  g_cleaning = true;
  const int today = Today();
  const std::vector<int> days = ScanDays();
  // At most one folder goes in a pass, so the index lock is not held for a long run of deletions;
  // the rest follow in later passes.
  if (!days.empty() && days.front() < today) {
    g_state.flush_pending = true;
    RemoveDayLocked(days.front());
  } else {
    g_state.flush_pending = false;
  }
  g_cleaning = false;
  pthread_mutex_unlock(&g_index_lock);
}

// ------------------------------------------------------------------ threads

bool WaitForMount() {
  // The simulated board has no flash partitions: under a run root the store is a plain folder
  // there, ready at once. On the set the host's mount table says when the partition is in.
  if (plat::Path(kMountPoint) != kMountPoint) return true;
  const char mounts[] = "/proc/mounts";
  for (;;) {
    // When the mount table cannot be opened, the wait ends as if the partition were in.
    FILE* f = std::fopen(mounts, "r");
    if (!f) {
      std::printf("Open file:%s fail!!!!\n", mounts);
      std::fflush(stdout);
      return true;
    }
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
      if (line[0] == '\0' || line[0] == '\n') continue;
      std::printf("Max_out_size:%d!!!\n", 64);
      char* save = nullptr;
      // The fields of a mount line are separated by spaces: the device first, then the mount
      // point.
      const char* device = strtok_r(line, " ", &save);
      const char* point = device ? strtok_r(nullptr, " ", &save) : nullptr;
      std::printf("index %d : %s\n", 0, device ? device : "");
      if (!point) continue;
      std::printf("index %d : %s\n", 1, point);
      if (std::strlen(point) >= 64) {
        std::printf("Error:overflow!!!");
        continue;
      }
      if (std::strcmp(point, kMountPoint) == 0) {
        std::printf("Eit mount sucessfully!!!");
        found = true;
      }
    }
    std::fclose(f);
    std::fflush(stdout);
    if (found) return true;
    if (!SemSleep(kMountRetryMs)) return false;
  }
}

void* SemMain(void*) {
  const int watch = Si_Arib_ThreadBegin("SISemMainThrd", "Sem thread, pid:%d\n", "SI SemMain");
  const int tid = Si_Arib_ThreadId();
  // getpriority may return -1 as a real value, so errno, cleared first, is what tells an error.
  errno = 0;
  const int nice_now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  // Raises the nice value by 10, so the flash work yields to the rest of the process.
  if (errno == 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_now + 10);
  // Each step returns false when the store is stopped, so a stop during the start does not wait
  // for the delays to pass.
  bool run = SemSleep(kStartDelayMs) && WaitForMount() && SemSleep(kLoadDelayMs);
  if (run && !LoadIndex()) {
    std::printf("Failed to load IndexTable,thread Corv_Sem_Main quit");
    std::fflush(stdout);
    run = false;
  }
  while (run) {
    if (watch) Corv_Utility_Mont_ResetTick(watch);
    const SemMsg msg = g_queue->Receive();
    switch (msg.type) {
      case kSemWrite:
        // Waits before the item is written, so that tests can let the queue fill up.
        if (const uint32_t delay = g_write_delay_us) usleep(delay);
        WriteItem(msg.item);
        break;
      case kSemRemove: RemoveItem(msg.item); break;
      case kSemClean: CleanStore(); break;
      // One thread takes the requests in order, so all those queued before the mark are finished
      // here.
      case kSemMark: g_queue->Reached(*msg.mark); break;
      case kSemQuit: run = false; break;
      default: FreeItem(msg.item); break;
    }
  }
  if (watch) Corv_Utility_Mont_UnregisterThread(watch);
  return nullptr;
}

// Once a minute it removes a past day and then saves, so the removed entries go into the same
// save. A stop ends it without a last save.
void* SemFlush(void*) {
  const int watch = Si_Arib_ThreadBegin("SISemFlushThrd", "Sem Flush thread, pid:%d\n", "SI SemFlush");
  for (;;) {
    if (watch) Corv_Utility_Mont_ResetTick(watch);
    bool run = SemSleep(kFlushPeriodMs);
    while (run && g_cleaning) run = SemSleep(kFlushPeriodMs);
    if (!run) break;
    DayCleanupPass();
    SaveIndex();
  }
  if (watch) Corv_Utility_Mont_UnregisterThread(watch);
  return nullptr;
}

int StartThread(pthread_t* thread, void* (*body)(void*)) { return plat::CreateThread(thread, nullptr, body, nullptr); }

// Drops what the store holds in memory (stopped threads).
void Teardown() {
  // The items go back to their chunk before the chunk is destroyed below; the same holds for the
  // index entries.
  for (const SemMsg& msg : g_queue->Drain()) FreeItem(msg.item);
  pthread_mutex_lock(&g_index_lock);
  if (g_index) {
    ClearIndexLocked();
    k_hash_table_destroy(g_index);
    g_index = nullptr;
  }
  if (g_items) k_mem_chunk_destroy(g_items);
  g_items = nullptr;
  g_ready = false;
  g_cleaning = false;
  pthread_mutex_unlock(&g_index_lock);
}

// The flag is set before the signal, so a sleeper that wakes sees it. The quit request goes in
// after the queue is closed, and so stands behind the last accepted request.
void StopThreads(bool flush_started) {
  g_stopping = true;
  g_stop_point->Signal();
  g_queue->Close();  // a save waiting for room or for its last item gives up
  g_queue->Send({kSemQuit, nullptr, nullptr}, true);
  pthread_join(g_main_thread, nullptr);
  if (flush_started) pthread_join(g_flush_thread, nullptr);
}

// ------------------------------------------------------------------ "sem" debug command

void SemUsage() {
  std::printf("COMPONENT %s: sem online debug component\n", "sem");
  std::printf("Usage:\n");
  std::printf("%s %s:do recyle to remove unused data\n", "sem", "rc");
  std::printf("%s %s:remove all items in flash\n", "sem", "clean");
  std::printf("%s %s $Y-$M-$D:read a item from flash\n", "sem", "rd");
  std::printf("%s %s $Y-$M-$D:write a item into flash\n", "sem", "wt");
  std::fflush(stdout);
}

// The debug test item: a 100-byte schedule section of service 0x1234.
std::vector<uint8_t> TestItem() {
  std::vector<uint8_t> s(100, 0);
  s[0] = 0x50;
  // For 100 bytes the length field holds 97 (0x061), the bytes after these first three.
  s[1] = 0xF0 | ((s.size() - 3) >> 8);
  s[2] = static_cast<uint8_t>(s.size() - 3);
  s[3] = 0x12;
  s[4] = 0x34;
  // Covers the first 96 bytes and is stored high byte first in the last four, so the item passes
  // the checks in Corv_Sem_ReadEitData.
  const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size() - 4);
  for (int i = 0; i < 4; i++) s[s.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return s;
}

int SemCommand(int argc, char** argv) {
  if (argc < 2 || !argv[1]) {
    SemUsage();
    return -1;
  }
  long y = 0, m = 0, d = 0;
  // True only when all three numbers are read; otherwise "rd" and "wt" end in the usage text.
  const bool dated = argc >= 3 && argv[2] && std::sscanf(argv[2], "%ld-%ld-%ld", &y, &m, &d) == 3;
  if (strcasecmp(argv[1], "rc") == 0) {
    std::printf("recycle: %d\n", Corv_Sem_Recycle());
  } else if (strcasecmp(argv[1], "clean") == 0) {
    pthread_mutex_lock(&g_index_lock);
    // Even counts queue the clean for the store thread, odd ones clean directly on this thread.
    const int toggle = g_state.clean_toggle++;
    pthread_mutex_unlock(&g_index_lock);
    if (toggle % 2 == 0) std::printf("clean queued: %d\n", Corv_Sem_CleanFlash());
    else std::printf("clean: %d\n", Corv_Sem_CleanEitDataInFlash());
  } else if (strcasecmp(argv[1], "rd") == 0 && dated) {
    std::vector<uint8_t> buffer(SI_SECTION_MAX);
    uint16_t length = SI_SECTION_MAX;
    // The test item has zeros where the network is read and is filed under network 0, so it is
    // found here only while Si_Eit_Network() gives 0.
    const int r = Corv_Sem_ReadEitData(0x1234, 0, static_cast<uint32_t>(y), static_cast<uint8_t>(m),
                                       static_cast<uint8_t>(d), 0, 0, buffer.data(), &length);
    std::printf("read: %d, length %d\n", r, r == 0 ? length : 0);
  } else if (strcasecmp(argv[1], "wt") == 0 && dated) {
    const std::vector<uint8_t> item = TestItem();
    std::printf("write: %d\n", Corv_Sem_WriteEitData(0x1234, 0, static_cast<uint32_t>(y), static_cast<uint8_t>(m),
                                                      static_cast<uint8_t>(d), 0, 0, item.data(),
                                                      static_cast<uint16_t>(item.size())));
  } else {
    SemUsage();
    return -1;
  }
  std::fflush(stdout);
  return 0;
}

void RegisterCommand() {
  static std::once_flag once;
  // Corv_Sem_Init can run again after an exit, but the command is registered once in the life of
  // the process.
  std::call_once(once, [] {
    DebugOnlineCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    std::memcpy(cmd.name, "sem", 3);
    cmd.handler = SemCommand;
    cmd.usage = SemUsage;
    if (Debug_Online_Server_RegistCmd(&cmd) == 0) std::printf("%s Utility register SUCCESS\n", "sem");
    else std::printf("%s Utility register FAILED\n", "sem");
    std::fflush(stdout);
  });
}

// Corv_Sem_WriteEitData's work; `waiting`: wait for room in the queue instead of refusing.
int QueueWrite(uint16_t serviceId, uint8_t kind, uint32_t year, uint8_t month, uint8_t day, uint8_t hour,
               uint8_t secIndex, const uint8_t* data, uint16_t length, bool waiting) {
  // The result tells the cases apart: 1 means not ready, 0 refused, and the length queued. As
  // lengths start at 5, they cannot be mistaken for the 1.
  if (!g_ready) return 1;
  if (!data || length < 5 || length > kMaxItem) return 0;
  SemEitItem* it = NewItem();
  if (!it) return 0;
  it->data = static_cast<uint8_t*>(Corv_Util_Malloc("SI", length, kSiSource, __LINE__));
  if (!it->data) {
    FreeItem(it);
    return 0;
  }
  // The item gets its own copy, so the caller may reuse its buffer as soon as this returns.
  std::memcpy(it->data, data, length);
  it->length = length;
  // The network comes from the section's original_network_id, when the data is that long.
  const uint32_t onid = length >= 12 ? (uint32_t(data[10]) << 8) | data[11] : 0;
  // Ids 4, 6 and 7 have a network of their own; any other id, and data too short to hold one, goes
  // to network 0.
  it->network = onid == 4 ? 1 : (onid == 6 || onid == 7) ? 2 : 0;
  // For 100 bytes these are bytes 96 to 99; the length check above makes sure there are four.
  it->crc = plat::LoadBe32(data + length - 4);
  it->kind = kind;
  it->service_id = serviceId;
  it->year = year;
  it->month = month;
  it->day = day;
  it->hour = hour;
  it->index = secIndex;
  const SemMsg msg = {kSemWrite, it, nullptr};
  // A refused message leaves the item with this function, which has to free it.
  if (!(waiting ? g_queue->SendWaiting(msg) : g_queue->Send(msg))) {
    SI_TRACE(2, waiting ? "sem store stopped, item dropped\n" : "sem queue full, item dropped\n");
    FreeItem(it);
    return 0;
  }
  return length;
}

}  // namespace

// ------------------------------------------------------------------ interface

extern "C" {

// Returns once the threads run, not once the store is usable; Corv_Sem_IsReady tells that. A call
// while it is running returns 1 and changes nothing.
int Corv_Sem_Init(void) {
  std::lock_guard<std::mutex> life(*g_life);
  if (g_running) return 1;
  RegisterCommand();
  pthread_mutex_lock(&g_index_lock);
  g_state = SemEitState{};
  g_state.days_kept = kDaysKept;
  g_state.flush_first = true;
  g_ready = false;
  g_cleaning = false;
  g_index = k_hash_table_new_ext(kIndexBuckets, k_direct_hash, k_direct_longequal);
  g_items = k_mem_chunk_new("EitDataChunk", sizeof(SemEitItem), 32 * sizeof(SemEitItem), K_ALLOC_AND_FREE);
  pthread_mutex_unlock(&g_index_lock);
  if (!g_index || !g_items) {
    // Copes with just one of the two having been created, and with the queue being empty.
    Teardown();
    return 0;
  }
  // Both undo what an earlier StopThreads left behind, and must come before the threads start, or
  // these would leave at once.
  g_stopping = false;
  g_queue->Open();
  if (StartThread(&g_main_thread, SemMain) != 0) {
    Teardown();
    return 0;
  }
  if (StartThread(&g_flush_thread, SemFlush) != 0) {
    // The store thread is already running and has to be stopped and joined before its memory goes.
    StopThreads(false);
    Teardown();
    return 0;
  }
  g_running = true;
  return 1;
}

int Corv_Sem_WriteEitData(uint16_t serviceId, uint8_t kind, uint32_t year, uint8_t month, uint8_t day, uint8_t hour,
                          uint8_t secIndex, const uint8_t* data, uint16_t length) {
  return QueueWrite(serviceId, kind, year, month, day, hour, secIndex, data, length, false);
}

int Corv_Sem_ReadEitData(uint16_t serviceId, uint8_t kind, uint32_t year, uint8_t month, uint8_t day, uint8_t hour,
                         uint8_t secIndex, uint8_t* buffer, uint16_t* length) {
  // Results: 0 is a section delivered, 5 a bad argument, 1 anything else. `length` holds the
  // buffer's size on entry and the section's size on success.
  if (!buffer || !length || *length == 0) return 5;
  if (g_cleaning || !g_ready) return 1;
  const int net = Si_Eit_Network();
  if (net < 0 || net > 2) return 1;
  SemEitItem key = {};
  key.network = static_cast<uint8_t>(net);
  key.kind = kind;
  key.service_id = serviceId;
  key.year = year;
  key.month = month;
  key.day = day;
  key.hour = hour;
  key.index = secIndex;
  pthread_mutex_lock(&g_index_lock);
  // The index decides first, so a section that is not stored costs no file access. The table can
  // be null here after a stop.
  const bool indexed = g_index && k_hash_table_lookup_ext(g_index, Key1(key), Key2(key)) != nullptr;
  pthread_mutex_unlock(&g_index_lock);
  if (!indexed) return 1;
  const std::string path = ItemPath(key);
  std::vector<uint8_t> data;
  const bool read = plat::ReadWholeFile(path, data, kMaxItem);
  // The item itself may be good, so it stays in the store; the caller can come back with a larger
  // buffer.
  if (read && data.size() > *length) {
    SI_TRACE_LIMITED(1, "%s holds %d bytes, the buffer %d\n", path.c_str(), static_cast<int>(data.size()), *length);
    return 1;
  }
  // Only an intact section is handed out; anything else leaves the store.
  const bool intact = read && data.size() >= 16 && Si_Arib_TableGetSectLen(data.data()) + 3 == data.size() &&
                      Si_Arib_CheckCRC(data.data(), static_cast<uint32_t>(data.size())) == 0;
  if (!intact) {
    SI_TRACE_LIMITED(1, read ? "%s is not an intact section, removed\n" : "%s cannot be read, removed\n", path.c_str());
    // The removal is queued, so the store thread makes the change and this reader does not wait
    // for it. If the queue is full the item stays, and the next read of it asks again.
    SemEitItem* request = NewItem();
    if (request) {
      *request = key;
      if (!g_queue->Send({kSemRemove, request, nullptr})) FreeItem(request);
    }
    return 1;
  }
  std::memcpy(buffer, data.data(), data.size());
  *length = static_cast<uint16_t>(data.size());
  return 0;
}

// 1 means queued; the store is emptied later, after the requests already waiting.
int Corv_Sem_CleanFlash(void) { return g_queue->Send({kSemClean, nullptr, nullptr}) ? 1 : 0; }

// Unlike Corv_Sem_CleanFlash it does the work on the caller's thread and has finished when it
// returns. Writes still queued are carried out afterwards and fill the store again.
int Corv_Sem_CleanEitDataInFlash(void) {
  pthread_mutex_lock(&g_index_lock);
  RemoveAllLocked();
  if (g_index) ClearIndexLocked();
  const bool fresh = plat::MakeDirs(StoreDir(), 0755) && WriteFresh(0, 2) && WriteFresh(1, 1);
  // Matches the state to the files just written: file 0 with sequence 2 is the current one. Before
  // the first load the state is left alone, as LoadIndex will read these files.
  if (fresh && g_ready) {
    g_state.header = FreshHeader(2);
    g_state.loaded = 0;
    g_state.dirty = 0;
    g_cleaning = false;
  }
  pthread_mutex_unlock(&g_index_lock);
  return fresh ? 1 : 0;
}

// Returns 1 when saved or when there was nothing to save, 0 when the store is not ready or the
// write failed.
int Corv_Sem_SaveIndexTable(void) { return SaveIndex(); }

}  // extern "C"

// The index is not saved here; a caller that wants the latest changes kept calls
// Corv_Sem_SaveIndexTable first.
void Corv_Sem_Exit(void) {
  std::lock_guard<std::mutex> life(*g_life);
  if (!g_running) return;
  StopThreads(true);
  Teardown();
  g_running = false;
}

int Corv_Sem_IsReady(void) { return g_ready ? 1 : 0; }

// May block while the queue is full, so it must not be called on the store thread, which alone
// makes room.
int Corv_Sem_WriteEitDataWaiting(uint16_t serviceId, uint8_t kind, uint32_t year, uint8_t month, uint8_t day,
                                 uint8_t hour, uint8_t secIndex, const uint8_t* data, uint16_t length) {
  return QueueWrite(serviceId, kind, year, month, day, hour, secIndex, data, length, true);
}

int Corv_Sem_WaitWritten(void) {
  // The store thread serves the queue only once its index is loaded.
  if (!g_ready) return 0;
  // 1 means handled, which includes items WriteItem dropped; the index file is not saved by this.
  return g_queue->WaitHandled() ? 1 : 0;
}

void Corv_Sem_SetWriteDelayForTest(uint32_t microseconds) { g_write_delay_us = microseconds; }

// Takes the index from the files again, so changes not yet saved are forgotten. The lock is
// released in between because LoadIndex takes it itself.
int Corv_Sem_ReloadIndex(void) {
  if (!g_ready) return 0;
  pthread_mutex_lock(&g_index_lock);
  ClearIndexLocked();
  pthread_mutex_unlock(&g_index_lock);
  return LoadIndex() ? 1 : 0;
}

int Corv_Sem_Recycle(void) {
  pthread_mutex_lock(&g_index_lock);
  if (!g_ready || g_state.recycles >= kMaxRecycles) {
    pthread_mutex_unlock(&g_index_lock);
    return 0;
  }
  g_cleaning = true;
  const std::vector<int> days = ScanDays();
  if (days.empty()) {
    g_cleaning = false;
    pthread_mutex_unlock(&g_index_lock);
    return 0;
  }
  const int today = Today();
  const bool past = days.front() < today;
  // A past day goes first. With folders from the 10th to the 17th and today the 10th none is past,
  // so the 17th, the farthest ahead, goes.
  RemoveDayLocked(past ? days.front() : days.back());
  g_state.recycles++;
  // Lowering 8 to 7 makes WriteItem refuse the day just removed, which would otherwise be written
  // again. The lower bound keeps at least one day.
  if (!past && g_state.days_kept >= 2 && g_state.days_kept <= 8) {
    g_state.days_kept--;
    std::printf("\n\n####################################");
    std::printf("the EIT save max date decrease to %d\n", g_state.days_kept);
    std::printf("####################################\n");
    std::fflush(stdout);
  }
  g_cleaning = false;
  pthread_mutex_unlock(&g_index_lock);
  // Called after the unlock, since SaveIndex takes the lock itself.
  SaveIndex();
  return 1;
}
