// The transport library: TS input, PES data filters on the second CPU, PCR and STC.
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <cstring>
#include <mutex>

#include "Demux.h"
#include "Utility.h"
#include "platform/env.h"

#define DEMUX_TRACE(...)                                                                       \
  do {                                                                                         \
    if (MessageEnabled(0, 2)) {                                                                \
      MessageModule(0);                                                                        \
      MessageLevelInfo(2);                                                                     \
      Message("file:%s [%d] func:%s  ", "corv_demux_api", __LINE__, __func__);                 \
      Message(__VA_ARGS__);                                                                    \
      MessageFlush();                                                                          \
    }                                                                                          \
  } while (0)

namespace {

struct PesFilter {
  uint32_t pid;
  uint32_t start;  // physical, from the second CPU
  uint32_t end;    // physical address of the last byte
  uint8_t* address;
  int known;
  int active;
  pthread_mutex_t lock;
  Corv_Demux_DataCallback callback;

  uint32_t Size() const { return end - start + 1; }
};

struct Notice {
  uint32_t id;
  uint32_t length;
  uint32_t offset;
  uint32_t pid;
};
static_assert(sizeof(Notice) == 16, "a notice is 16 bytes");

PesFilter g_filters[DEMUX_PES_FILTERS];
UtilQueue g_notices;
std::mutex g_notices_mutex;  // the call-service thread inserts, the data thread removes
sem_t g_notice_sem;
bool g_accepting = false;  // notices are queued (under g_notices_mutex)
bool g_stopping = false;   // the data thread ends once the queue is empty (under g_notices_mutex)
bool g_initialized = false;
pthread_t g_data_thread;
std::mutex g_init_mutex;
uint8_t g_wrap_area[DEMUX_MAX_PES_PACKET];  // the data thread's copy of packets that wrap the ring

// Calls a routine of the second CPU: 0 when it was delivered and reported done.
int Call(const char* routine, const uint32_t* args, uint32_t* results) {
  std::memset(results, 0, CPUCOMM_RESULT_WORDS * sizeof(uint32_t));
  if (Corv_Util_CPUComm_CallSlave(routine, args, results) != 0) return 1;
  return results[1] == 1 ? 0 : 1;
}

void Deliver(const Notice& n) {
  if (n.id >= DEMUX_PES_FILTERS) return;
  PesFilter& f = g_filters[n.id];
  if (!f.known) return;
  pthread_mutex_lock(&f.lock);
  const uint32_t size = f.Size();
  // The notice must name this filter's PID, a place inside its ring and a possible PES length.
  if (!f.active || f.pid != n.pid || !f.callback || !f.address || n.offset >= size || n.length == 0 ||
      n.length > DEMUX_MAX_PES_PACKET || n.length > size) {
    pthread_mutex_unlock(&f.lock);
    return;
  }
  if (n.offset + n.length <= size) {
    Corv_Demux_DataCallback callback = f.callback;
    const uint8_t* data = f.address + n.offset;
    pthread_mutex_unlock(&f.lock);
    callback(0, data, n.length, static_cast<int>(n.id));
    return;
  }
  // Round the ring's end: the tail of the ring, then its start, into one contiguous area.
  const uint32_t tail = size - n.offset;
  std::memcpy(g_wrap_area, f.address + n.offset, tail);
  std::memcpy(g_wrap_area + tail, f.address, n.length - tail);
  Corv_Demux_DataCallback callback = f.callback;
  pthread_mutex_unlock(&f.lock);
  if (callback) callback(0, g_wrap_area, n.length, static_cast<int>(n.id));
}

void* DemuxGetDataThread(void*) {
  plat::NameThread("DemuxGetDataThrd");
  for (;;) {
    while (sem_wait(&g_notice_sem) != 0) {
    }
    for (;;) {
      Notice n;
      {
        std::lock_guard<std::mutex> lock(g_notices_mutex);
        if (!QueueRemove(&g_notices, &n)) {
          if (g_stopping) return nullptr;
          break;
        }
      }
      Deliver(n);
    }
  }
}

}  // namespace

extern "C" {

int Corv_Demux_Init(int) {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (g_initialized) {
    DEMUX_TRACE("\nDemux has been initialized\n");
    return 1;
  }
  std::memset(g_filters, 0, sizeof g_filters);
  QueueInit(&g_notices, DEMUX_NOTICE_QUEUE, sizeof(Notice));
  if (sem_init(&g_notice_sem, 0, 0) != 0) {
    DEMUX_TRACE("\nFail to create semphore\n");
    QueueDestroy(&g_notices);
    return 1;
  }
  {
    std::lock_guard<std::mutex> notices(g_notices_mutex);
    g_stopping = false;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);  // joinable: Corv_Demux_Exit waits for it
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  struct sched_param param = {};
  param.sched_priority = 90;
  pthread_attr_setschedparam(&attr, &param);
  int rc = plat::CreateThread(&g_data_thread, &attr, DemuxGetDataThread, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    DEMUX_TRACE("\nFail to create demux demaen thread\n");
    sem_destroy(&g_notice_sem);
    QueueDestroy(&g_notices);
    return 1;
  }
  {
    std::lock_guard<std::mutex> notices(g_notices_mutex);
    g_accepting = true;
  }
  Corv_Demux_InstallMasterCallBacks();
  g_initialized = true;
  return 0;
}

// The set's library has no stop: it runs until the process ends. This one stops the filters still
// running on the second CPU, refuses further notices, lets the data thread deliver what is queued
// and joins it, then forgets the filters, so that a later Corv_Demux_Init starts afresh.
int Corv_Demux_Exit(int) {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (!g_initialized) return 0;
  for (uint32_t id = 0; id < DEMUX_PES_FILTERS; id++)
    if (g_filters[id].active) Corv_Demux_StopDataFilter(0, id);
  {
    std::lock_guard<std::mutex> notices(g_notices_mutex);
    g_accepting = false;
    g_stopping = true;
    sem_post(&g_notice_sem);
  }
  pthread_join(g_data_thread, nullptr);
  for (PesFilter& f : g_filters)
    if (f.known) pthread_mutex_destroy(&f.lock);
  std::memset(g_filters, 0, sizeof g_filters);
  sem_destroy(&g_notice_sem);
  QueueDestroy(&g_notices);
  g_initialized = false;
  return 0;
}

int Corv_Demux_MainInputEnable(int, int input, int format) {
  DEMUX_TRACE("TSInput:%d Format:%d\n", input, format);
  uint32_t args[CPUCOMM_MAX_ARGS + 1] = {2, static_cast<uint32_t>(input), static_cast<uint32_t>(format)};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  return Call("Streamhub_SetTSInput", args, results);
}

int Corv_Demux_GetFreePESFilterId(uint32_t* id) {
  uint32_t args[CPUCOMM_MAX_ARGS + 1] = {0};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  if (Call("Demux_GetFreePESFilterId", args, results)) return 1;
  if (id) *id = results[2];
  return 0;
}

int Corv_Demux_GetPESFilterAddr(uint32_t id, uint32_t* start, uint32_t* end) {
  uint32_t args[CPUCOMM_MAX_ARGS + 1] = {3, id};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  if (Call("Demux_GetPESFltAddr", args, results)) return 1;
  if (start) *start = results[2];
  if (end) *end = results[3];
  return 0;
}

int Corv_Demux_StartPESFilter(uint32_t id, uint32_t pid) {
  uint32_t args[CPUCOMM_MAX_ARGS + 1] = {2, id, pid};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  return Call("Demux_StartPESFilter", args, results);
}

int Corv_Demux_StopPESFilter(uint32_t id) {
  uint32_t args[CPUCOMM_MAX_ARGS + 1] = {1, id};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  return Call("Demux_StopPESFilter", args, results);
}

static int Clock64(const char* routine, uint64_t* value) {
  uint32_t args[CPUCOMM_MAX_ARGS + 1] = {0};
  uint32_t results[CPUCOMM_RESULT_WORDS];
  if (Call(routine, args, results)) return 1;
  if (value) *value = (static_cast<uint64_t>(results[2]) << 32) | results[3];
  return 0;
}

int Corv_Demux_GetHWPCR(uint64_t* value) { return Clock64("Demux_GetHWPCR", value); }
int Corv_Demux_GetHWSTC(uint64_t* value) { return Clock64("Demux_GetHWSTC", value); }

int Corv_Demux_StartDataFilter_ext(int, uint32_t* id, const uint32_t* filter, Corv_Demux_DataCallback callback) {
  if (!filter || !callback || !id) {
    DEMUX_TRACE("parameter error\n");
    return 1;
  }
  uint32_t free_id = 0;
  if (Corv_Demux_GetFreePESFilterId(&free_id) || free_id >= DEMUX_PES_FILTERS || g_filters[free_id].active) {
    DEMUX_TRACE("can't get available filter id now\n");
    return 1;
  }
  *id = free_id;
  PesFilter& f = g_filters[free_id];
  if (!f.known) {
    DEMUX_TRACE("first use, get filter infomation, filterid = %d\n", free_id);
    uint32_t start = 0, end = 0;
    // A ring whose end lies before its start cannot be used.
    if (Corv_Demux_GetPESFilterAddr(free_id, &start, &end) || end < start) {
      DEMUX_TRACE("get pes filter address failed \n");
      return 1;
    }
    auto* address = static_cast<uint8_t*>(Corv_Util_CPUComm_Convert2VirtualAddr(start, end - start + 1));
    if (!address) {
      DEMUX_TRACE("MMAP failed \n");
      return 1;
    }
    DEMUX_TRACE("\nThe phy addr for filter %d is:  %lx ~ %lx, vir_addr is %lx\n", free_id,
                static_cast<unsigned long>(start), static_cast<unsigned long>(end),
                reinterpret_cast<unsigned long>(address));
    f.start = start;
    f.end = end;
    f.address = address;
    pthread_mutex_init(&f.lock, nullptr);
    f.known = 1;
  }
  pthread_mutex_lock(&f.lock);
  f.callback = callback;
  f.pid = filter[0];
  f.active = 1;
  pthread_mutex_unlock(&f.lock);
  if (Corv_Demux_StartPESFilter(free_id, filter[0]) == 0) {
    DEMUX_TRACE("start pes filter: %d\n", free_id);
    return 0;
  }
  DEMUX_TRACE("start pes filter failed \n");
  return 1;
}

int Corv_Demux_StopDataFilter(int, uint32_t id) {
  if (id >= DEMUX_PES_FILTERS) return 1;
  PesFilter& f = g_filters[id];
  if (f.active) {
    pthread_mutex_lock(&f.lock);
    f.pid = DEMUX_NO_PID;
    f.callback = nullptr;
    f.active = 0;
    pthread_mutex_unlock(&f.lock);
  }
  return Corv_Demux_StopPESFilter(id);
}

int Corv_Demux_InstallMasterCallBacks(void) {
  Corv_Util_CPUComm_InstallRoutine("PES_Int_Dispatch", MasterRoutine_Demux_PES_Int_Dispatch);
  return 0;
}

void MasterRoutine_Demux_PES_Int_Dispatch(const uint32_t* args, uint32_t* results) {
  if (results) {
    results[0] = 1;
    results[1] = 0;
  }
  if (!args || args[0] < 4) return;  // a call without its four arguments carries no notice
  Notice n = {args[1], args[3], args[2], args[4]};
  // Posted under the lock: a stop in between cannot remove the semaphore under the post.
  std::lock_guard<std::mutex> lock(g_notices_mutex);
  if (g_accepting && QueueInsert(&g_notices, &n)) sem_post(&g_notice_sem);
}

}  // extern "C"
