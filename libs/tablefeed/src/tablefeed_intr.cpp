// The section interrupt thread "SIIntrThrd" and the delivery of sections into the filters' queues.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>

#include "kshim/devcall.h"
#include "platform/env.h"
#include "tablefeed_internal.h"

using namespace tablefeed;

namespace {

// The interrupt thread: started by the bring-up, stopped and joined by the shut-down, so that a
// later bring-up starts a fresh one and nothing of the library runs once the shut-down returned.
std::mutex g_thread_mutex;      // the fields below
bool g_thread_joinable = false;  // started and not joined yet
bool g_thread_started = false;   // it runs its loop (the bring-up waits for this)
pid_t g_thread_tid = 0;          // its id for a signal while it runs; 0 once it has left its loop
std::condition_variable g_thread_changed;
pthread_t g_thread;
std::atomic<bool> g_stopping{false};

uint32_t HwStart(const SecFilterObject* f) { return (f->bufferAddress / 16) & 0xFFFFFF; }
uint32_t SizeUnits(const SecFilterObject* f) { return f->bufferSize / 16; }
bool InsideBuffer(const SecFilterObject* f, const uint8_t* p) {
  return p && f->bufferMapping && p >= f->bufferMapping && p < f->bufferMapping + f->bufferSize;
}
uint32_t ShadowComplete(int id) { return id < 32 ? g_device.completeLow : g_device.completeHigh; }
uint32_t ShadowBufferFull(int id) { return id < 32 ? g_device.bufferFullLow : g_device.bufferFullHigh; }

// The filter's slot for the next queued section: its copy buffer, or null (traced) when unusable.
uint8_t* NextCopyBuffer(SecFilterObject* f, int line) {
  int slot = QueueHeadPos(&f->queue);
  if (slot < 0 || slot >= SEC_QUEUE_SLOTS || !f->copyBuffers[slot]) {
    TF_TRACE(4, "------>%d, error happens  filter id %d\n", line, f->id);
    return nullptr;
  }
  return f->copyBuffers[slot];
}

// Copies one block of data into a copy buffer and queues it; a full queue drops it (still 1).
int QueueCopy(UtilQueue* queue, uint8_t* buffer, const uint8_t* source, uint32_t length, int id) {
  if (isQueueFull(queue)) {
    TF_TRACE(2, "Queue FULL for filter %d!!!\n", id);
    return 1;
  }
  if (length > Filter(id)->bufferSize) return 0;  // never more than a copy buffer holds
  std::memcpy(buffer, source, length);
  SecQueueElement e = {buffer, length, length, 0};
  QueueInsert(queue, &e);
  return 1;
}

void Rearm(int dev, int id) {
  SecFilterObject* f = Filter(id);
  if (f->settings.isCycle == 0 && f->settings.onetimeonly == 0 && f->state == SEC_FILTER_STATE_RUN) {
    TF_TRACE(3, "for filter :%d start\n", id);
    Corv_Tablefeed_Start(dev, id);
  }
}

int ReadSingle(int dev, int id, SecFilterObject* f, const uint8_t* p, uint32_t start, uint32_t write) {
  int result = 0;
  uint32_t length = 16 * (((write - start) & 0xFFFFFF) + 1);
  if (write < start) {
    TF_TRACE(1, "<<Section Get Write Pointer for filter %d ERROR value:0x%x,offset:0x%x>>>>\n", id, write,
             f->readOffset);
    length = 0;
  } else if (length > f->bufferSize) {
    // A write pointer past the buffer's end: nothing beyond the buffer is read.
    TF_TRACE(1, "<<Section Get Write Pointer for filter %d ERROR value:0x%x,offset:0x%x>>>>\n", id, write,
             f->readOffset);
    length = 0;
  }
  // An empty copy would hand the client a section with no bytes: nothing is queued for it.
  if (f->pending && length > 0) {
    uint8_t* copy = NextCopyBuffer(f, __LINE__);
    if (copy && f->state == SEC_FILTER_STATE_RUN) {
      if (Corv_Tablefeed_PutData2Queue(dev, &f->queue, copy, p, length, 0, id)) result = 1;
      else TF_TRACE(4, "------>%d, copy data error: filter id %d\n", __LINE__, id);
    }
  }
  Rearm(dev, id);
  return result;
}

int ReadRing(int dev, int id, SecFilterObject* f, const uint8_t* p, uint32_t entry, uint32_t start, uint32_t write) {
  int result = 0;
  const uint32_t hw_start = HwStart(f), size_units = SizeUnits(f);
  // Nothing written since the last read. (A whole ring's worth is never pending: the hardware keeps
  // one unit free, so this is "nothing new" for every buffer size.)
  if (write + 1 == start || write + 1 == start + size_units) return 0;
  if (write < hw_start || write >= hw_start + size_units) {
    TF_TRACE(4, "------>%d,  error happens  %d, \n", __LINE__, id);
    return 0;
  }
  uint32_t consumed = 0;  // units taken in this pass: never more than one ring's worth
  while (f->pending && consumed < size_units) {
    if (!InsideBuffer(f, p)) {
      TF_TRACE(4, "------>%d,  error happens  %d, \n", __LINE__, id);
      break;
    }
    // The header may wrap round the ring's end.
    const size_t at = static_cast<size_t>(p - f->bufferMapping);
    const uint8_t b1 = f->bufferMapping[(at + 1) % f->bufferSize];
    const uint8_t b2 = f->bufferMapping[(at + 2) % f->bufferSize];
    const uint32_t length = ((b1 & 0x0Fu) << 8) | b2;
    const uint32_t span = (length + 3 + 15) & ~15u;
    uint32_t end = start - 1 + span / 16;
    if (end >= hw_start + size_units) end -= size_units;
    // Units the hardware has written from the read position on (round the ring's end).
    const uint32_t available = (write + 1 + size_units - start) % size_units;
    const bool discard = (start < write && write < end) || (end < start && start < write) ||
                         (write < end && end < start) || length == 0 || length >= 0xFFE ||
                         span / 16 >= size_units || end >= hw_start + size_units || span / 16 > available;
    if (discard) end = write;
    // One interrupt may cover more sections than the queue holds: the client takes what this pass
    // queued so far (event 1, as after the pass) before the next one is copied. A client that
    // leaves them queued still finds the oldest six, and the rest is dropped as a full queue.
    if (result && !discard && isQueueFull(&f->queue) && f->callback && f->state == SEC_FILTER_STATE_RUN) {
      f->callback(dev, id, 1);
      TF_TRACE(4, "data after user callback,filterid=%d\n", id);
    }
    uint8_t* copy = NextCopyBuffer(f, __LINE__);
    if (!copy) break;
    if (f->state != SEC_FILTER_STATE_RUN || !Corv_Tablefeed_IsStart(dev, id)) break;
    const uint32_t before = f->readOffset;
    int r = Corv_Tablefeed_PutCycleData2Queue(dev, &f->queue, copy, p, end, start, 0, id, discard);
    consumed += (f->readOffset + size_units - before) % size_units;
    if (r) {
      result = 1;
    } else if (!discard) {
      TF_TRACE(4, "------>%d, copy data error: filter id %d\n", __LINE__, id);
      break;
    }
    if (write != end) {
      start = hw_start + f->readOffset;
      p = f->bufferMapping + 16 * f->readOffset;
    }
    if (!Corv_Tablefeed_GetCycleDataRestart(dev, write, entry, id) || !Corv_Tablefeed_IsStart(dev, id)) break;
  }
  return result;
}

// One bank's buffer-full pass: take and clear the pending halves, stop the one-time filters among
// them, deliver the halves.
struct BufferBank {
  int bank;
  uint32_t first_reg, second_reg;
  int (*close)(int dev, uint32_t mask);
  const char* pass_trace;
  const char* first_trace;
  const char* second_trace;
};
const BufferBank kBank0 = {0, kHalf1St0, kHalf2St0, Corv_Tablefeed_DevCloseFilter_32,
                           "bufferfull interrupt,buf1pend:0x%x,buf2pend:0x%x\n",
                           "get bufful-1 interrupt:fillterstatus=0x%x\n", "get bufful-2 interrupt:fillterstatus=0x%x\n"};
const BufferBank kBank1 = {1, kHalf1St1, kHalf2St1, Corv_Tablefeed_DevCloseFilter_64,
                           "high buffull interrupt,buf1pend:0x%x,buf2pend:0x%x\n",
                           "get bufful-1 interrupt:Hfillterstatus=0x%x\n", "get bufful-2 interrupt:Hfillterstatus=0x%x\n"};

void BufferFullPass(int dev, const BufferBank& b) {
  const uint32_t first = RegRead(b.first_reg, 4), second = RegRead(b.second_reg, 4);
  TF_TRACE(7, b.pass_trace, first, second);
  RegWrite(b.first_reg, 4, first);
  RegWrite(b.second_reg, 4, second);
  if (first) {
    b.close(dev, first);
    TF_TRACE(3, b.first_trace, first);
  }
  if (second) {
    b.close(dev, second);
    TF_TRACE(3, b.second_trace, second);
  }
  if (first || second) Corv_Tablefeed_ReadCycleBufData(dev, b.bank, first, second);
}

// One pass over every source of the interrupt: the filters' complete bits in id order, then the
// halves of the ring filters in buffer mode.
void ServeSources(int dev, SecDeviceObject* device) {
  // A bank's status word as last read: bits the other threads set since then are as if set a moment
  // later (the next pass, or the next interrupt, serves them). It is read again after every filter
  // served, whose re-arm may have let the block take its next section at once.
  uint32_t status[2] = {0, 0};
  bool stale[2] = {true, true};
  for (int id = 0; id < DEMUX_MAX_SECFILTER; id++) {
    SecFilterObject* f = Filter(id);
    if (f->state == SEC_FILTER_STATE_NONE) continue;
    const int bank = id < 32 ? 0 : 1;
    const uint32_t status_reg = bank == 0 ? kCompleteSt0 : DmxSection1ChIntSt;
    const uint32_t bit = 1u << (id % 32);
    if (bank == 1 && !g_second_bank) continue;
    if (stale[bank]) {
      status[bank] = RegRead(status_reg, 4);
      stale[bank] = false;
    }
    if (!(status[bank] & bit)) continue;  // nothing to serve or clear
    stale[0] = stale[1] = true;
    pthread_mutex_lock(&f->lock);
    const bool set = RegRead(status_reg, 4) & bit;  // afresh: the filter may have been stopped meanwhile
    if (!Corv_Tablefeed_IsStart(dev, id) || !(ShadowComplete(id) & bit)) {
      if (set) RegWrite(status_reg, 4, bit);
    } else if (set) {
      f->pending = 1;
      RegWrite(status_reg, 4, bit);
      int delivered = Corv_Tablefeed_ReadSecData(dev, id < 32 ? bit : 0, id < 32 ? 0 : bit);
      if (delivered && f->callback && Corv_Tablefeed_IsStart(dev, id) && f->state == SEC_FILTER_STATE_RUN) {
        f->callback(dev, id, 1);
        TF_TRACE(4, "data after user callback,filterid=%d\n", id);
      }
    }
    pthread_mutex_unlock(&f->lock);
  }
  if (device->bufferFullLow) BufferFullPass(dev, kBank0);
  if (g_second_bank && device->bufferFullHigh) BufferFullPass(dev, kBank1);
}

// Whether a source the library serves is set again: a filter re-armed during the pass may have
// taken its next section at once. Served before the line is enabled again, it costs no interrupt.
bool SourcesPending(const SecDeviceObject* device) {
  if (RegRead(kCompleteSt0, 4) & device->completeLow) return true;
  if (g_second_bank && (RegRead(DmxSection1ChIntSt, 4) & device->completeHigh)) return true;
  if (device->bufferFullLow && ((RegRead(kHalf1St0, 4) | RegRead(kHalf2St0, 4)) & device->bufferFullLow)) return true;
  return g_second_bank && device->bufferFullHigh &&
         ((RegRead(kHalf1St1, 4) | RegRead(kHalf2St1, 4)) & device->bufferFullHigh);
}

// Passes over the sources for one interrupt at most, so that a stream that never lets up still
// gives the line back now and then.
constexpr int kPassesPerInterrupt = 256;

void* IntrThread(void*) {
  const int dev = 0;
  TF_TRACE(0, "SIIntrThrd PID=%d\n", static_cast<int>(getpid()));
  plat::NameThread("SIIntrThrd");
  {
    std::lock_guard<std::mutex> lock(g_thread_mutex);
    g_thread_started = true;
    g_thread_tid = DevThreadId();
  }
  g_thread_changed.notify_all();
  for (;;) {
    if (g_stopping) break;
    uint32_t event = 0;
    if (!Corv_Tablefeed_IOWaitSIevent(dev, &event)) {
      TF_TRACE(0, "SIIntrThrd() DmxIO_WaitSIEvent failed\n");
      break;
    }
    if (g_stopping) break;  // the shut-down ended the wait
    SecDeviceObject* device = Corv_Tablefeed_ObjGetHandle(dev);
    if (!device || !device->initialized) {
      TF_TRACE(0, "Error in DmxSIInterrupt\n");
    } else {
      for (int pass = 0; pass < kPassesPerInterrupt && !g_stopping; pass++) {
        ServeSources(dev, device);
        if (!SourcesPending(device)) break;
      }
    }
    if (g_stopping) break;  // the line stays off: the shut-down disabled it
    if (!Corv_Tablefeed_IOIntrEnable(dev, DEMUX_SI_IRQ)) {
      TF_TRACE(0, "IntrThrd() DmxIO_IntrEnable failed\n");
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_thread_mutex);
    g_thread_tid = 0;  // no signal is raised for this thread any more
  }
  g_thread_changed.notify_all();
  return nullptr;
}

void JoinThreadLocked(std::unique_lock<std::mutex>& lock) {
  if (!g_thread_joinable) return;
  const pthread_t thread = g_thread;
  g_thread_joinable = false;
  lock.unlock();
  pthread_join(thread, nullptr);
  lock.lock();
}

// Ends the interrupt thread: it leaves its wait (a signal, then the line switched off, which makes
// the driver's wait look again), or sees the request between two steps. The caller then disables
// the line; Corv_Tablefeed_DeviceExit joins the thread before anything it uses goes.
void RequestStop() {
  g_stopping = true;
  std::lock_guard<std::mutex> lock(g_thread_mutex);
  if (g_thread_tid) DevSignalThread(g_thread_tid);
}

void JoinStopped() {
  std::unique_lock<std::mutex> lock(g_thread_mutex);
  JoinThreadLocked(lock);
  g_thread_started = false;
  g_stopping = false;
}

}  // namespace

extern "C" {

int Corv_Tablefeed_SetupInterrupt(int dev) {
  (void)dev;
  TF_TRACE(5, "DmxSetupInterrupt\n");
  std::unique_lock<std::mutex> lock(g_thread_mutex);
  // A thread that ended on its own (its wait failed) is joined before the new one starts.
  if (g_thread_joinable && g_thread_tid == 0) JoinThreadLocked(lock);
  if (!g_thread_joinable) {
    g_thread_started = false;
    g_stopping = false;
    if (plat::CreateThread(&g_thread, nullptr, IntrThread, nullptr) != 0) {
      TF_TRACE(0, "DmxSetupInterrupt Can't create SI Intr task,exit\n");
      return 0;
    }
    g_thread_joinable = true;
    g_thread_changed.wait(lock, [] { return g_thread_started; });
  }
  TF_TRACE(5, "DmxSetupInterrupt end\n");
  return 1;
}

int Corv_Tablefeed_DeviceExit(int dev) {
  // In the reverse order of the bring-up: the thread goes first (switching the line off makes it
  // leave its wait), then the filter objects, then the driver and its mappings.
  RequestStop();
  const int disabled = Corv_Tablefeed_DisableInterrupt(dev);
  JoinStopped();
  if (!disabled) {
    TF_TRACE(0, "DmxDeviceInit() Corv_Tablefeed_DisableInterrupt return ERROR\n");
    return 0;
  }
  Corv_Tablefeed_ObjDestroy(dev);
  if (!Corv_Tablefeed_IOClose(dev)) {
    TF_TRACE(0, "DemuxDeviceExit() IOPClose return ERROR\n");
    return 0;
  }
  return 1;
}

int Corv_Tablefeed_ReadSecData(int dev, uint32_t lowMask, uint32_t highMask) {
  int id = -1;
  for (int i = 0; i < DEMUX_MAX_SECFILTER; i++) {
    const uint32_t bit = 1u << (i % 32);
    if (((i < 32 ? lowMask : highMask) & bit) && (ShadowComplete(i) & bit)) {
      id = i;
      break;
    }
  }
  if (id < 0) return 0;
  SecFilterObject* f = Filter(id);
  TF_TRACE(3, "for filter :%d\n", id);
  if (!Corv_Tablefeed_IsStart(dev, id)) {
    TF_TRACE(3, "filter: %d is not start==\n", id);
    return 0;
  }
  if (IsBlockKind(f)) {  // the section waits in its block for Corv_Tablefeed_BlockGetSecData
    Rearm(dev, id);
    return 1;
  }
  if (!f->bufferMapping) {
    TF_TRACE(4, "------>%d, get interrupt: filter id %d\n", __LINE__, id);
    return 0;
  }
  const uint32_t hw_start = HwStart(f);
  const uint32_t entry = hw_start + f->readOffset;
  const uint8_t* p = f->settings.isCycle == 0 ? f->bufferMapping : f->bufferMapping + 16 * f->readOffset;
  if (!InsideBuffer(f, p)) {
    TF_TRACE(4, "------>%d, get interrupt: filter id %d\n", __LINE__, id);
    return 0;
  }
  const uint32_t start = f->settings.isCycle == 0 ? hw_start : entry;
  const uint32_t write = RegRead(WritePtrReg(id), 4) & 0xFFFFFF;
  TF_TRACE(5, "for filter %d, address:0x%x,get size:0x%x, offset:0x%x,\n", id, f->bufferAddress, write,
           f->readOffset);
  if (!Corv_Tablefeed_IsStart(dev, id)) {
    TF_TRACE(4, "------>%d, error happens %d\n", __LINE__, id);
    return 0;
  }
  if (f->settings.isCycle == 0) return ReadSingle(dev, id, f, p, start, write);
  if (f->settings.isCycle == 1) return ReadRing(dev, id, f, p, entry, start, write);
  return 0;
}

int Corv_Tablefeed_GetCycleDataRestart(int dev, uint32_t writeUnit, uint32_t entryUnit, int id) {
  if (dev != 0 || !ValidFilter(id)) return 0;
  const SecFilterObject* f = Filter(id);
  if (f->state == SEC_FILTER_STATE_NONE || f->settings.isCycle != 1) return 0;
  const uint32_t hw_start = HwStart(f), size_units = SizeUnits(f);
  const uint32_t read = hw_start + f->readOffset;
  uint32_t next = writeUnit + 1;
  if (next >= hw_start + size_units) next -= size_units;
  if (entryUnit < next) return read < next;
  if (entryUnit == next) return 0;
  // The hardware wrapped round the ring's end since the entry: the unread data runs from the entry
  // to the end and from the start to the next write unit.
  return read >= entryUnit || read < next;
}

int Corv_Tablefeed_PutData2Queue(int dev, UtilQueue* queue, uint8_t* buffer, const uint8_t* source, uint32_t length,
                                 int unused, int id) {
  (void)unused;
  if (dev > 0 || !ValidFilter(id)) return 0;
  if (!queue || !buffer || !source) {
    TF_TRACE(0, "Error:the pdataqueue or pdatabuf is NULL!!\n");
    return 0;
  }
  if (!Corv_Tablefeed_IsStart(dev, id)) return 0;
  return QueueCopy(queue, buffer, source, length, id);
}

int Corv_Tablefeed_PutCycleData2Queue(int dev, UtilQueue* queue, uint8_t* buffer, const uint8_t* source,
                                      uint32_t endUnit, uint32_t startUnit, int unused, int id, int discard) {
  (void)unused;
  if (dev > 0 || !ValidFilter(id) || !g_device.initialized) return 0;
  SecFilterObject* f = Filter(id);
  if (!f->pending || !Corv_Tablefeed_IsStart(dev, id)) return 0;
  if (!queue || !buffer || !source) {
    TF_TRACE(2, "Error:the pdataqueue or pdatabuf ptr is NULL!!\n");
    return 0;
  }
  const bool full = isQueueFull(queue) != 0;
  const uint32_t hw_start = HwStart(f), size_units = SizeUnits(f);
  TF_TRACE(5, "Corv_Tablefeed_PutCycleData2Queue size:0x%x, offset:0x%x\n", f->bufferSize, f->readOffset);
  uint32_t length;
  if (static_cast<int32_t>(endUnit) >= static_cast<int32_t>(startUnit)) {
    length = 16 * (((endUnit - startUnit) & 0xFFFFFF) + 1);
    const uint32_t from = f->readOffset;
    f->readOffset += length / 16;
    if (f->readOffset >= size_units) f->readOffset -= size_units;
    if (discard) return 0;
    if (from >= size_units || length > 16 * (size_units - from)) {
      f->readOffset = 0;  // a span past the ring's end cannot be read
      return 0;
    }
    if (!full) std::memcpy(buffer, source, length);
  } else {
    if (f->bufferSize < 16 * f->readOffset) return 0;
    const uint32_t tail = f->bufferSize - 16 * f->readOffset;
    f->readOffset = endUnit - hw_start + 1;
    if (discard) return 0;
    if (!full) {
      if (!f->bufferMapping) {
        TF_TRACE(1, "memcpy error for section filter: %d !!!\n", id);
        return 0;
      }
      if (16 * f->readOffset > f->bufferSize - tail) {
        f->readOffset = 0;
        return 0;
      }
      std::memcpy(buffer, source, tail);
      std::memcpy(buffer + tail, f->bufferMapping, 16 * f->readOffset);
    }
    length = tail + 16 * f->readOffset;
  }
  TF_TRACE(5, "DmxPutData2Queue for size:0x%x\n", length);
  if (!full) {
    SecQueueElement e = {buffer, length, length, 0};
    QueueInsert(queue, &e);
  }
  TF_TRACE(5, "DmxPutData2Queue end for filter %d\n", id);
  return 1;
}

int Corv_Tablefeed_ReadCycleBufData(int dev, int bank, uint32_t firstHalfMask, uint32_t secondHalfMask) {
  for (int i = 0; i < 32; i++) {
    const int id = bank == 0 ? i : 32 + i;
    if (id >= DEMUX_MAX_SECFILTER) break;
    const uint32_t bit = 1u << i;
    TF_TRACE(6, "check filterid=%d\n", id);
    if (!(ShadowBufferFull(id) & bit)) continue;
    SecFilterObject* f = Filter(id);
    const uint32_t half = f->bufferSize / 2;
    TF_TRACE(6, "filterid=%d,bufsize=%d,buf1pend=0x%x,buf2pend=0x%x\n", id, f->bufferSize, firstHalfMask,
             secondHalfMask);
    const uint8_t* source;
    if (firstHalfMask & bit) {
      source = f->bufferMapping;
    } else if (secondHalfMask & bit) {
      source = f->bufferMapping ? f->bufferMapping + half : nullptr;
    } else {
      TF_TRACE(6, "not buf mode filterid=%d\n", id);
      continue;
    }
    TF_TRACE(5, "buf mode filterid=%d, viraddr=0x%lx\n", id, reinterpret_cast<unsigned long>(source));
    pthread_mutex_lock(&f->lock);
    int put = 0;
    // A one-time filter was stopped in the hardware for this delivery: it still runs for its client.
    const bool wanted = f->settings.onetimeonly ? f->state == SEC_FILTER_STATE_RUN : Corv_Tablefeed_IsStart(dev, id);
    uint8_t* copy = wanted ? NextCopyBuffer(f, __LINE__) : nullptr;
    if (copy && source) put = QueueCopy(&f->queue, copy, source, half, id);
    else if (wanted && !source) TF_TRACE(0, "Error:the pdataqueue or pdatabuf is NULL!!\n");
    Corv_Tablefeed_SecCallback callback = f->callback;
    pthread_mutex_unlock(&f->lock);
    if (callback && put) {
      callback(dev, id, 2);
      TF_TRACE(6, "send callback for filter=%d\n", id);
    } else {
      TF_TRACE(6, "not send callback for section filter %d\n", id);
    }
    pthread_mutex_lock(&f->lock);
    if (f->settings.onetimeonly && f->state == SEC_FILTER_STATE_RUN) {
      Corv_Tablefeed_Start(dev, id);
      TF_TRACE(6, "restart filter=%d in onetimeonly mode\n", id);
    }
    pthread_mutex_unlock(&f->lock);
  }
  return 1;
}

static void CloseOneTime(int dev, uint32_t mask, int first_id, uint32_t enable_reg) {
  for (int i = 0; i < 32; i++) {
    const int id = first_id + i;
    if (id >= DEMUX_MAX_SECFILTER) break;
    const uint32_t bit = 1u << i;
    if (!(mask & bit) || !Filter(id)->settings.onetimeonly) continue;
    {
      std::lock_guard<std::mutex> lock(g_enable_mutex);
      RegWrite(enable_reg, 4, RegRead(enable_reg, 4) & ~bit);
    }
    Corv_Tablefeed_DevStopFilter(dev, id);
    TF_TRACE(2, "stop filter=%d for cycle + onetimeonly set!\n", id);
  }
}

int Corv_Tablefeed_DevCloseFilter_32(int dev, uint32_t mask) {
  CloseOneTime(dev, mask, 0, kBufFullEn0);
  return 1;
}

int Corv_Tablefeed_DevCloseFilter_64(int dev, uint32_t mask) {
  if (g_second_bank) CloseOneTime(dev, mask, 32, kBufFullEn1);
  return 1;
}

}  // extern "C"
