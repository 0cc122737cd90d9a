// The DSM-CC engine's messaging: the request queue (key 257, receiver 0) and the reply queue (key
// 258, receiver 2), and the pool the message bodies come from. Only the 16-byte header travels
// through the kernel; it names its body by pool index, which DsmccPeer_MemAddress resolves.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "dbhost_internal.h"
#include "dsmcc_peer.h"
#include "platform/env.h"

namespace dbhost {
namespace {

struct QueueText {
  long mtype;
  uint8_t text[sizeof(DsmccMessage)];
};

int g_request_queue = -1;  // key 257
int g_reply_queue = -1;    // key 258

int QueueOf(uint8_t receiver) {
  if (receiver == 0) return __atomic_load_n(&g_request_queue, __ATOMIC_ACQUIRE);
  if (receiver == 2) return __atomic_load_n(&g_reply_queue, __ATOMIC_ACQUIRE);
  return -1;
}

// MemPoolForDsmccMessage: 150 blocks of 32 bytes, 25 of 512, 3 of 2048, searched in that order.
constexpr int kBlocks = 150 + 25 + 3;
struct Pool {
  std::mutex mutex;
  alignas(16) uint8_t small[150][32];
  alignas(16) uint8_t middle[25][512];
  alignas(16) uint8_t large[3][2048];
  bool used[kBlocks] = {};
  long allocations = 0, frees = 0;
};
Pool& g_pool = *new Pool;  // outlives the threads at exit

uint8_t* BlockAt(int index) {
  if (index < 150) return g_pool.small[index];
  if (index < 175) return g_pool.middle[index - 150];
  return g_pool.large[index - 175];
}
int32_t SizeOf(int index) { return index < 150 ? 32 : index < 175 ? 512 : 2048; }

int IndexOf(const void* block) {
  const auto* p = static_cast<const uint8_t*>(block);
  for (int i = 0; i < kBlocks; i++)
    if (BlockAt(i) == p) return i;
  return -1;
}

}  // namespace

void DrainQueue(int id) {
  if (id < 0) return;
  QueueText m;
  while (msgrcv(id, &m, sizeof m.text, 0, IPC_NOWAIT | MSG_NOERROR) >= 0) {
  }
}

int OpenQueue(int systemKey) {
  const int id = msgget(plat::IpcKey(systemKey), IPC_CREAT | 0600);
  DrainQueue(id);
  return id;
}

void OpenDsmccQueues() {
  RemoveDsmccQueues();
  {
    std::lock_guard<std::mutex> lock(g_pool.mutex);
    for (bool& u : g_pool.used) u = false;
  }
  // The answer queue is there before anyone can send a request: a caller whose request went out
  // always finds where its answer comes (it would otherwise give up and free the body the task is
  // about to read, and a later call reusing that block would lose its answer).
  const int reply = OpenQueue(258);
  if (reply < 0) return;
  __atomic_store_n(&g_reply_queue, reply, __ATOMIC_RELEASE);
  __atomic_store_n(&g_request_queue, OpenQueue(257), __ATOMIC_RELEASE);
}

void RemoveDsmccQueues() {
  for (int* q : {&g_request_queue, &g_reply_queue}) {
    const int id = __atomic_exchange_n(q, -1, __ATOMIC_ACQ_REL);
    if (id >= 0) msgctl(id, IPC_RMID, nullptr);
  }
}

}  // namespace dbhost

using namespace dbhost;

extern "C" {

int DsmccPeer_Initialize(void) {
  DB_TRACE(2, "DsmccAPI_TaskStart,pid=%d\n", static_cast<int>(getpid()));
  // Power-on opened them before it started the task (messages sent since wait there); a task
  // started without it opens them here.
  if (__atomic_load_n(&g_request_queue, __ATOMIC_ACQUIRE) < 0) OpenDsmccQueues();
  return 0;
}

void DsmccPeer_Finalize(void) {}

int DsmccPeer_SndMessage(DsmccMessage* msg, int) {
  const int id = QueueOf(msg->receiver);
  if (id < 0) {
    DB_TRACE(1, "msgsnd in DsmccPeer_SndMessage Erro\n ");
    return -1;
  }
  QueueText m;
  m.mtype = 1;
  std::memcpy(m.text, msg, sizeof m.text);
  if (msgsnd(id, &m, sizeof m.text, IPC_NOWAIT) != 0) {
    DB_TRACE(1, "msgsnd in DsmccPeer_SndMessage Erro\n");
    return -1;
  }
  return msg->size;
}

int DsmccPeer_RcvMessage(DsmccMessage* msg, int) {
  const int id = QueueOf(msg->receiver);
  if (id < 0) {
    DB_TRACE(1, "msgrev in DsmccPeer_RcvMessage Erro\n ");
    return -1;
  }
  QueueText m;
  ssize_t got;
  do {
    got = msgrcv(id, &m, sizeof m.text, 0, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof m.text)) {
    DB_TRACE(1, "msgrcv in DsmccPeer_RcvMessage Erro %s\n", got < 0 ? std::strerror(errno) : "short message");
    return -1;
  }
  std::memcpy(msg, m.text, sizeof m.text);
  return 0;
}

void* DsmccPeer_MemAlloc(int32_t size) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  g_pool.allocations++;
  DB_TRACE(6, "Enter function %s ,size=%ld ,times=%ld\n ", __func__, static_cast<long>(size), g_pool.allocations);
  for (int i = 0; i < kBlocks; i++) {
    if (g_pool.used[i] || SizeOf(i) < size) continue;
    g_pool.used[i] = true;
    return BlockAt(i);
  }
  DB_TRACE(1, "DsmccPeer_MemAlloc Try to alloc memory size = %ld \n", static_cast<long>(size));
  if (MessageEnabled(DBHOST_TRACE_MODULE, 6))
    for (int i = 0; i < kBlocks; i++)
      DB_TRACE(6, " memory_pool status:index = %d, size = %ld, st = %d(1-IN_USE) ,addr = 0x%p\n", i,
               static_cast<long>(SizeOf(i)), g_pool.used[i] ? 1 : 0, static_cast<void*>(BlockAt(i)));
  return nullptr;
}

void DsmccPeer_MemFree(void* block) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  g_pool.frees++;
  const int i = IndexOf(block);
  if (i >= 0) g_pool.used[i] = false;
}

int32_t DsmccPeer_MemIndex(const void* block) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  const int i = IndexOf(block);
  return i >= 0 && g_pool.used[i] ? i : -1;
}

void* DsmccPeer_MemAddress(int32_t index, int32_t size) {
  std::lock_guard<std::mutex> lock(g_pool.mutex);
  if (index < 0 || index >= kBlocks || !g_pool.used[index] || size < 0 || size > SizeOf(index)) return nullptr;
  return BlockAt(index);
}

}  // extern "C"
