// The SI message queues: one type word and 8 bytes of text a message, read in the order posted.
//
// The library's queues (the browser queue 55, the table queue 57, the callback queue 58) have their
// reader and all their writers in this process: the section callbacks, the table and EIT code and
// the threads of the library itself. They are kept in memory: a post is a copy under a lock, and a
// reader is woken only when it waits, so no message pays a system call. The key names a queue the
// way the system numbers it; the identifier a caller holds is a handle (a slot and the slot's
// generation), never an address, so a removed queue's old handle is refused.
//
// The System V semantics the library relies on stay: a post never waits and a full queue refuses
// it; a receive waits for the next message of any type; a flush takes every waiting message of one
// type and leaves the others in their order; a removed queue wakes its reader, whose receive fails.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "si_internal.h"

namespace {
const char kSiSource[] = "src/corv_simsg";

// As many messages as a System V queue of the host's default size (16384 bytes) holds of 8-byte
// texts.
constexpr size_t kCapacity = 2048;
// Queues alive at once (the library has three).
constexpr int kSlots = 8;
constexpr int kMaxGeneration = (1 << 27) - 1;

struct Queue {
  std::mutex lock;
  std::condition_variable arrived;
  int generation = 0;  // changes on every create and remove
  bool open = false;
  int key = 0;
  int waiting = 0;  // readers asleep in a receive
  size_t head = 0, count = 0;
  SiMsg ring[kCapacity];

  SiMsg& At(size_t i) { return ring[(head + i) % kCapacity]; }
  bool Holds(int handle_generation) const { return open && generation == handle_generation; }
};

// Never destroyed: a thread still waiting at exit finds its queue.
Queue* const g_queues = new Queue[kSlots];
std::mutex g_create_lock;  // opening and removing queues

thread_local bool t_queue_gone = false;

int Handle(int slot, int generation) { return generation * kSlots + slot; }

// The queue a handle names, or null for one that was never made.
Queue* QueueOf(int qid, int* generation) {
  if (qid < 0) return nullptr;
  *generation = qid / kSlots;
  return &g_queues[qid % kSlots];
}

bool Same(const SiMsg& a, const SiMsg& b) {
  return a.type == b.type && a.first == b.first && a.second == b.second && a.data == b.data;
}

// Posts `msg`; with `merge`, a message equal to the last one waiting is not posted again.
int Post(int qid, const SiMsg* msg, bool merge) {
  int generation = 0;
  Queue* q = QueueOf(qid, &generation);
  bool wake = false;
  const char* refused = nullptr;
  if (q) {
    std::lock_guard<std::mutex> guard(q->lock);
    if (!q->Holds(generation)) {
      refused = "no such queue";
    } else if (merge && q->count && Same(q->At(q->count - 1), *msg)) {
      return 0;
    } else if (q->count == kCapacity) {
      refused = "full";
    } else {
      q->At(q->count++) = *msg;
      wake = q->waiting > 0;
    }
  } else {
    refused = "no such queue";
  }
  if (refused) {
    SI_TRACE(4, "send SI message error, type: %d\n", static_cast<int>(msg->type));
    return -1;
  }
  if (wake) q->arrived.notify_one();
  return 0;
}

}  // namespace

int Si_Arib_MsgQueueCreate(int key) {
  std::lock_guard<std::mutex> create(g_create_lock);
  int free_slot = -1;
  for (int slot = 0; slot < kSlots; slot++) {
    Queue& q = g_queues[slot];
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.open && q.key == key) {
      // Opened again: what was left in it is dropped, as at a start.
      q.head = q.count = 0;
      return Handle(slot, q.generation);
    }
    if (!q.open && free_slot < 0) free_slot = slot;
  }
  if (free_slot < 0) {
    SI_TRACE(2, "create SI message queue %d fail!\n", key);
    return -1;
  }
  Queue& q = g_queues[free_slot];
  std::lock_guard<std::mutex> guard(q.lock);
  q.generation = q.generation >= kMaxGeneration ? 1 : q.generation + 1;
  q.open = true;
  q.key = key;
  q.head = q.count = 0;
  return Handle(free_slot, q.generation);
}

void Si_Arib_RemoveQueue(int* qid) {
  int generation = 0;
  if (Queue* q = QueueOf(*qid, &generation)) {
    std::lock_guard<std::mutex> create(g_create_lock);
    {
      std::lock_guard<std::mutex> guard(q->lock);
      if (q->Holds(generation)) {
        q->open = false;
        q->generation = q->generation >= kMaxGeneration ? 1 : q->generation + 1;
        q->head = q->count = 0;
      }
    }
    q->arrived.notify_all();
  }
  *qid = -1;
}

int Si_Arib_MsgSend(int qid, const SiMsg* msg) { return Post(qid, msg, false); }

int Si_Arib_MsgSendNotice(int qid, const SiMsg* msg) { return Post(qid, msg, true); }

int Si_Arib_MsgReceive(int qid, int, SiMsg* msg) {
  int generation = 0;
  Queue* q = QueueOf(qid, &generation);
  if (q) {
    std::unique_lock<std::mutex> guard(q->lock);
    while (q->Holds(generation) && q->count == 0) {
      q->waiting++;
      q->arrived.wait(guard);
      q->waiting--;
    }
    if (q->Holds(generation)) {
      *msg = q->At(0);
      q->head = (q->head + 1) % kCapacity;
      q->count--;
      return static_cast<int>(sizeof(SiMsg) - sizeof(long));
    }
  }
  t_queue_gone = true;
  SI_TRACE(6, "receive SI message error!\n");
  return -1;
}

bool Si_Arib_MsgQueueGone() { return t_queue_gone; }

int Si_Arib_MsgFlush(int qid, int type) {
  int generation = 0;
  size_t dropped = 0;
  if (Queue* q = QueueOf(qid, &generation)) {
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->Holds(generation)) {
      size_t kept = 0;
      for (size_t i = 0; i < q->count; i++) {
        const SiMsg m = q->At(i);
        if (type == 0 || m.type == type) dropped++;
        else q->At(kept++) = m;
      }
      q->count = kept;
    }
  }
  for (size_t i = 0; i < dropped; i++) SI_TRACE(5, "flushmsg type=%d working!\n", type);
  SI_TRACE(5, "flushmsg type=%d done!\n", type);
  return 0;
}

int Si_Arib_MsgCount(int qid) {
  int generation = 0;
  Queue* q = QueueOf(qid, &generation);
  if (!q) return -1;
  std::lock_guard<std::mutex> guard(q->lock);
  return q->Holds(generation) ? static_cast<int>(q->count) : -1;
}
