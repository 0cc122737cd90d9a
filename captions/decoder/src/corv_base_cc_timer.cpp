// The display timers and the unit group pools of the caption decoder. Per caption type a queue of
// presentation entries with one armed deadline (the decode thread registers and arms, the cyclic
// thread checks, posts and re-arms), and a ring allocator over one buffer from which the decode
// thread takes the unit group of each data group. Each has its own lock per type.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "cc_internal.h"

namespace {

const char kCcSource[] = "src/corv_base_cc_common";

// ------------------------------------------------------------------ timers

struct TimerEntry {
  uint32_t msgType;
  uint32_t management;  // 1: the entry presents the type's management record
  uint32_t unitGroup;   // pool offset (message type 9 only)
  struct timeval time;  // 0.0: armed
};

// A ring: head is the entry presented next, tail the slot filled next, and equal indexes mean
// empty. The single deadline always concerns the head, so later entries wait until NotifyLocked
// moves on to them. All fields are used under the lock.
struct TimerQueue {
  std::mutex lock;
  uint16_t head = 0;
  uint16_t tail = 0;
  TimerEntry entries[CC_TIMER_ENTRIES] = {};
  struct timeval deadline = {0, 0};  // gDispTimeValue; 0.0 disarmed
};
TimerQueue g_timers[CC_TYPE_COUNT];

bool Zero(const struct timeval& t) { return t.tv_sec == 0 && t.tv_usec == 0; }
uint16_t Next(uint16_t i) { return static_cast<uint16_t>((i + 1) % CC_TIMER_ENTRIES); }

int32_t DisplayQueue(uint32_t type) { return type == CC_TYPE_CAPTION ? CCDISP_MS_QID : CCDISP_MS_QID2; }

// The caller holds q.lock. The 150 ms added here work against the 200 ms by which TimerCheck fires
// early: with a delay of 1000 at time 10000 the deadline is 11150 and the check is due from 10950,
// 50 ms before the wanted time. A delay of 0 is due at the very next check.
int OpenLocked(TimerQueue& q, uint32_t delayMs) {
  const int64_t deadline = CcMs(CcNow()) + delayMs + 150;
  q.deadline.tv_sec = static_cast<time_t>(deadline / 1000);
  q.deadline.tv_usec = static_cast<suseconds_t>((deadline % 1000) * 1000);
  return CC_RESULT_OK;
}

void CloseLocked(TimerQueue& q) { q.deadline = {0, 0}; }

// Arms the deadline for the head entry; the caller holds q.lock. An empty queue and a head that is
// already armed give results of their own, so a caller can tell them from a real failure.
int CreateLocked(uint32_t type, TimerQueue& q) {
  if (q.head == q.tail) {
    CC_CHECK(2, "CCCom_Arib_CreateTimer", 2);
    return CC_ERR_TIMER_EMPTY;
  }
  TimerEntry& head = q.entries[q.head];
  // Arming twice would compute a delay from the zeroed time, so the running deadline is left as it
  // is.
  if (Zero(head.time)) {
    CC_CHECK(7, "CCCom_Arib_CreateTimer", 3);
    return CC_ERR_TIMER_ARMED;
  }
  const int64_t ahead = CcMs(head.time) - CcMs(CcNow());
  // Anything less than 100 ms ahead, or already past, is presented without delay: 100 stays 100,
  // 99 becomes 0, and -5000 becomes 0 too. Without the test a negative value would turn into a
  // huge unsigned delay.
  const uint32_t delay = ahead >= 100 ? static_cast<uint32_t>(ahead) : 0;
  if (OpenLocked(q, delay) != CC_RESULT_OK) {
    CC_CHECK(2, "CCCom_Arib_CreateTimer", 5);
    return CC_ERR_TIMER_DEADLINE;
  }
  (void)type;
  // Done only after the deadline has been computed from this time. From here on the entry counts
  // as armed until it is posted or the queue is cleared.
  head.time = {0, 0};
  return CC_RESULT_OK;
}

// Posts the head entry to the display queue of its type, then drops it and arms the next one; the
// caller holds q.lock. One call posts one message at most, so overdue entries go out one per
// check. It does not disarm the deadline itself: TimerCheck does that before calling.
int NotifyLocked(uint32_t type, TimerQueue& q) {
  if (q.head == q.tail) {
    CC_CHECK(2, "CCCom_Arib_NotifyTimer", 1);
    return CC_ERR_TIMER;
  }
  const TimerEntry& e = q.entries[q.head];
  int result;
  if (e.msgType == MSGTYPE_CC_DISP_PARSE) {
    // The message holds two 32-bit words in native byte order: the management flag, then the pool
    // offset. The display side turns the offset back into a pointer with CCCom_Arib_GetPESPtr.
    uint8_t payload[CC_DISP_PARSE_MSG_SIZE];
    std::memcpy(payload, &e.management, 4);
    std::memcpy(payload + 4, &e.unitGroup, 4);
    if (MessageEnabled(CC_TRACE_MODULE, 7)) {
      CC_LOG(7, "/**************************************************************/\n");
      CC_LOG(7, "/* CCCom_Arib_NotifyTimer *************************************/\n");
      CC_LOG(7, "/**************************************************************/\n");
      CCCom_Arib_DumpData(7, "Decode \xA2\xAA Disp (1:MessageData)", payload, sizeof payload);
      if (e.management) {
        const CcManagementSnapshot m = CcManagement(type);
        CCCom_Arib_DumpData(7, "Decode \xA2\xAA Disp (2:Management)", &m.record, sizeof m.record);
      }
      void* block = nullptr;
      uint32_t size = 0;
      // The pool lock is taken here while the timer lock is held. Pool functions never take a
      // timer lock, and it has to stay so, or the two threads could block each other.
      if (CCCom_Arib_GetPESPtr(type, e.unitGroup, &block, &size) == CC_RESULT_OK)
        CCCom_Arib_DumpData(7, "Decode \xA2\xAA Disp (3:UnitGropup)", block, size);
      CC_LOG(7, "[%4.4d] Arib_MessageSend (CC_QID, MSGTYPE_CC_DISP_PARSE, 0x%8.8X, %d)\n", __LINE__, e.unitGroup,
             CC_DISP_PARSE_MSG_SIZE);
    }
    // Marked before the send, because the display thread may answer before this thread runs on. A
    // mark set afterwards could miss the release of the block, or land on a newer block at the
    // same offset.
    CcPoolMarkPosted(type, e.unitGroup);
    result = Arib_MessageSend(DisplayQueue(type), MSGTYPE_CC_DISP_PARSE, payload, sizeof payload);
  } else {
    result = Arib_MessageSend(DisplayQueue(type), static_cast<int32_t>(e.msgType), nullptr, 0);
  }
  if (result != ARIB_SUCCESS) {
    // The entry stays at the head and the timer is due again at once: the next tick retries.
    CC_CHECK(2, "CCCom_Arib_NotifyTimer", 2);
    // The head's time is already 0.0, so CreateLocked would refuse to arm it again. Without this
    // deadline the entry would stay at the head and block those behind it.
    q.deadline = CcNow();
    return CC_ERR_TIMER;
  }
  q.head = Next(q.head);
  // With nothing left no deadline is set, and the next CCCom_Arib_CreateTimer has to start the
  // chain again.
  if (q.head == q.tail) return CC_RESULT_OK;
  CC_LOG(7, "[%4.4d] CCCom_Arib_CreateTimer (CAPTION)\n", __LINE__);
  const int armed = CreateLocked(type, q);
  if (armed == CC_ERR_TIMER) CC_CHECK(2, "CCCom_Arib_NotifyTimer", 3);
  return armed;
}

// ------------------------------------------------------------------ pool

constexpr uint32_t kFreed = 0xFFFFFFFF;

struct PoolRecord {
  uint32_t start;  // offset of the block; kFreed once freed (not the oldest)
  uint32_t length;
  bool posted;  // handed to the display thread and not given back
};

// The records form a ring in order of allocation, from the oldest block at head up to tail. The
// record at tail is no block yet: its start holds the offset at which the next block would begin.
// That is why one record always stays unused.
struct Pool {
  std::mutex lock;
  uint8_t* base = nullptr;
  uint32_t size = 0;
  uint16_t head = 0;
  uint16_t tail = 0;
  PoolRecord blocks[CC_PES_POOL_BLOCKS] = {};
};
Pool g_pools[CC_TYPE_COUNT];

uint16_t NextBlock(uint16_t i) { return static_cast<uint16_t>((i + 1) % CC_PES_POOL_BLOCKS); }
// Counts the records from head to tail, including blocks freed out of order that still wait behind
// an older one. With N records, head N-1 and tail 2 the result is 3.
uint32_t InUse(const Pool& p) { return (p.tail + CC_PES_POOL_BLOCKS - p.head) % CC_PES_POOL_BLOCKS; }

// Forgets every block but leaves the buffer allocated. Pointers handed out earlier are no longer
// found as blocks, and the next block starts at offset 0.
void ResetLocked(Pool& p) {
  p.head = p.tail = 0;
  std::memset(p.blocks, 0, sizeof p.blocks);
  p.blocks[0].start = 0;
}

// The record of the block in use that starts at `offset`, or -1.
int FindLocked(const Pool& p, uint32_t offset) {
  for (uint16_t i = p.head; i != p.tail; i = NextBlock(i))
    if (p.blocks[i].start == offset) return i;
  return -1;
}

}  // namespace

// ------------------------------------------------------------------ internal

void CcPoolMarkPosted(uint32_t type, uint32_t offset) {
  if (!CcValidType(type)) return;
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  const int i = FindLocked(p, offset);
  // An offset that is no block in use is passed over silently.
  if (i >= 0) p.blocks[i].posted = true;
}

bool CcPoolAnyPosted(uint32_t type) {
  if (!CcValidType(type)) return false;
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  for (uint16_t i = p.head; i != p.tail; i = NextBlock(i))
    if (p.blocks[i].start != kFreed && p.blocks[i].posted) return true;
  return false;
}

// Unlike InUse this leaves out the freed records still held in the ring, so it can be lower than
// the count that limits AllocPESPtr.
uint32_t CcPoolBlocksInUse(uint32_t type) {
  if (!CcValidType(type)) return 0;
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  uint32_t n = 0;
  for (uint16_t i = p.head; i != p.tail; i = NextBlock(i))
    if (p.blocks[i].start != kFreed) n++;
  return n;
}

uint32_t CcTimerEntries(uint32_t type) {
  if (!CcValidType(type)) return 0;
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  return (q.tail + CC_TIMER_ENTRIES - q.head) % CC_TIMER_ENTRIES;
}

bool CcTimerArmed(uint32_t type) {
  if (!CcValidType(type)) return false;
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  return !Zero(q.deadline);
}

extern "C" {

// ------------------------------------------------------------------ timers

int CCCom_Arib_RegistTimer(uint32_t type, uint32_t msgType, const CCManagementRecord* management, void* unitGroup,
                           const struct timeval* time) {
  // Registering only queues the entry; CCCom_Arib_CreateTimer has to follow to set the deadline.
  // The order of entries is that of the calls, and the times are not sorted.
  if (!time) {
    CC_CHECK(2, "CCCom_Arib_RegistTimer", 1);
    return CC_ERR_TIMER_NULL;
  }
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_RegistTimer", 2);
    return CC_ERR_TIMER;
  }
  if (msgType == MSGTYPE_CC_DISP_PARSE && !unitGroup) {
    CC_CHECK(2, "CCCom_Arib_RegistTimer", 4);
    return CC_ERR_TIMER_NULL;
  }
  if (msgType != MSGTYPE_CC_DISP_PARSE && msgType != MSGTYPE_CC_DISP_CLEAR) {
    CC_CHECK(2, "CCCom_Arib_RegistTimer", 3);
    return CC_ERR_TIMER;
  }
  // The pointer becomes an offset before the timer lock is taken, and a pointer outside the pool
  // is refused here rather than at presentation time.
  uint32_t offset = 0;
  if (msgType == MSGTYPE_CC_DISP_PARSE && CCCom_Arib_GetPESOffset(type, unitGroup, &offset) != CC_RESULT_OK) {
    CC_CHECK(2, "CCCom_Arib_RegistTimer", 4);
    return CC_ERR_TIMER_NULL;
  }
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  // One slot stays free, because a completely filled ring would have head equal to tail and look
  // empty.
  if (Next(q.tail) == q.head) {
    CC_CHECK(2, "CCCom_Arib_RegistTimer", 4);
    return CC_ERR_TIMER_FULL;
  }
  TimerEntry& e = q.entries[q.tail];
  e.msgType = msgType;
  // Only the presence of a management record is kept. The record itself is looked up by caption
  // type at presentation time.
  e.management = management ? 1 : 0;
  e.unitGroup = msgType == MSGTYPE_CC_DISP_PARSE ? offset : 0;
  // The time must differ from 0.0, which CreateLocked reads as the mark of an armed entry.
  e.time = *time;
  q.tail = Next(q.tail);
  CC_LOG(7,
         "[%4.4d] CCCom_Arib_RegistTimer (CaptionType=%s, MsgType=%s, Management=0x%8.8X, UnitGroup=0x%8.8X, "
         "TimeValue=%ld.%6.6ld)\n",
         __LINE__, CcTypeName(type), msgType == MSGTYPE_CC_DISP_PARSE ? "DISP" : "CLEAR", e.management, e.unitGroup,
         static_cast<long>(time->tv_sec), static_cast<long>(time->tv_usec));
  return CC_RESULT_OK;
}

// Can follow each registration: behind an armed head it returns CC_ERR_TIMER_ARMED and changes
// nothing, as NotifyLocked arms the later entries in turn.
int CCCom_Arib_CreateTimer(uint32_t type) {
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_CreateTimer", 1);
    return CC_ERR_TIMER;
  }
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  return CreateLocked(type, q);
}

// Sets the deadline without looking at the queue and replaces one already running.
int CCCom_Arib_TimerOpen(uint32_t type, uint32_t delayMs) {
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_TimerOpen", 1);
    return CC_ERR_TIMER;
  }
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  return OpenLocked(q, delayMs);
}

// Entries stay queued. A head that was armed keeps its 0.0 time, so CreateTimer will not arm it
// again, while TimerOpen can still set a deadline.
int CCCom_Arib_TimerClose(uint32_t type) {
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_TimerClose", 1);
    return CC_ERR_TIMER;
  }
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  CloseLocked(q);
  return CC_RESULT_OK;
}

// The cyclic thread's step for one caption type. A disarmed timer and one not yet due both return
// CC_RESULT_OK, so an error means that posting or re-arming failed.
int CCCom_Arib_TimerCheck(int type) {
  if (type < 0 || !CcValidType(static_cast<uint32_t>(type))) {
    CC_CHECK(2, "CCCom_Arib_TimerCheck", 1);
    return CC_ERR_TIMER;
  }
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  if (Zero(q.deadline)) return CC_RESULT_OK;
  if (CcMs(CcNow()) < CcMs(q.deadline) - 200) return CC_RESULT_OK;
  // Disarmed before the notification, since NotifyLocked sets a new deadline for the next entry or
  // for a retry, and closing afterwards would erase it.
  CloseLocked(q);
  if (NotifyLocked(static_cast<uint32_t>(type), q) != CC_RESULT_OK) {
    CC_CHECK(2, "CCCom_Arib_TimerCheck", 3);
    return CC_ERR_TIMER;
  }
  return CC_RESULT_OK;
}

int CCCom_Arib_NotifyTimer(uint32_t type) {
  if (!CcValidType(type)) return CC_ERR_TIMER;
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  return NotifyLocked(type, q);
}

// Drops the waiting entries without presenting them. Their unit groups stay allocated in the pool
// and have to be freed or cleared there.
int CCCom_Arib_ClearTimer(uint32_t type) {
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_ClearTimer", 1);
    return CC_ERR_TIMER;
  }
  TimerQueue& q = g_timers[type];
  std::lock_guard<std::mutex> hold(q.lock);
  CloseLocked(q);
  q.head = q.tail = 0;
  std::memset(q.entries, 0, sizeof q.entries);
  return CC_RESULT_OK;
}

// ------------------------------------------------------------------ pool

int CCCom_Arib_InitializePESPtr(uint32_t type, uint32_t size) {
  if (!CcValidType(type) || size == 0) {
    CC_CHECK(2, "CCCom_Arib_InitializePESPtr", 1);
    return CC_ERR_TIMER;
  }
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  // A buffer kept from an earlier run of the thread (see FinalizePESPtr) is taken again.
  if (p.base && p.size != size) {
    Corv_Util_Free(p.base);
    p.base = nullptr;
  }
  if (!p.base) p.base = static_cast<uint8_t*>(Corv_Util_Malloc("BASE", size, __FILE__, __LINE__));
  if (!p.base) {
    CC_CHECK(2, "CCCom_Arib_InitializePESPtr", 2);
    p.size = 0;
    return CC_ERR_TIMER;
  }
  p.size = size;
  // Records from an earlier run are dropped even when the buffer is kept, so no older block
  // pointer may be used after this.
  ResetLocked(p);
  return CC_RESULT_OK;
}

int CCCom_Arib_AllocPESPtr(uint32_t type, void** block, uint32_t size) {
  if (!block) {
    CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 1);
    return CC_ERR_TIMER_NULL;
  }
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 2);
    return CC_ERR_TIMER;
  }
  if (size == 0) {
    CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 3);
    return CC_ERR_TIMER;
  }
  *block = nullptr;
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  if (!p.base) {
    CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 4);
    return CC_ERR_TIMER;
  }
  // Freed blocks stuck behind an older one count here too, so the pool can be full of records
  // while bytes are free.
  if (InUse(p) >= CC_PES_POOL_BLOCKS - 1) {
    CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 5);
    return CC_ERR_TIMER_FULL;
  }
  // Rounded up to a multiple of four: 5 becomes 8. A size such as 0xFFFFFFFD wraps to 0 in the
  // addition, and the comparison with size catches that.
  const uint32_t length = (size + 3u) & ~3u;
  if (length < size || length > p.size) {
    CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 7);
    return CC_ERR_TIMER_FULL;
  }
  // The record at tail holds the end of the newest block. The head record is never a freed one
  // while blocks are in use, because FreePESPtr moves head past those.
  uint32_t start = p.blocks[p.tail].start;
  const uint32_t head = p.blocks[p.head].start;
  const bool empty = p.head == p.tail;
  // A start below the oldest block means the ring has wrapped. The new block must end short of the
  // oldest one, not touch it: if start became equal to head, the next call would take the full
  // buffer for an unwrapped one.
  if (!empty && start < head) {
    // The free space lies between the newest and the oldest block.
    if (start + length >= head) {
      CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 6);
      return CC_ERR_TIMER_FULL;
    }
  } else if (static_cast<uint64_t>(start) + length > p.size) {
    // Past the end of the buffer: the block goes to its start.
    if (!empty && length >= head) {
      CC_CHECK(2, "CCCom_Arib_AllocPESPtr", 7);
      return CC_ERR_TIMER_FULL;
    }
    // In a buffer of 100 bytes, a block of 32 after offset 80 would end at 112, so it goes to 0
    // provided the oldest block starts above 32. The bytes from 80 to 99 stay unused until the
    // ring passes them again.
    start = 0;
  }
  p.blocks[p.tail] = {start, length, false};
  p.tail = NextBlock(p.tail);
  // Leaves the end of this block as the start of the next one. The record limit above keeps this
  // write from hitting the oldest block's record.
  p.blocks[p.tail] = {start + length, 0, false};
  *block = p.base + start;
  CC_LOG(7, "[%4.4d] CCCom_Arib_AllocPESPtr (%s, 0x%8.8X, 0x%8.8X)\n", __LINE__, CcTypeName(type), start, length);
  return CC_RESULT_OK;
}

int CCCom_Arib_FreePESPtr(uint32_t type, const void* block) {
  if (!block) {
    CC_CHECK(2, "CCCom_Arib_FreePESPtr", 1);
    return CC_ERR_TIMER_NULL;
  }
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_FreePESPtr", 2);
    return CC_ERR_TIMER;
  }
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  if (!p.base) {
    CC_CHECK(2, "CCCom_Arib_FreePESPtr", 3);
    return CC_ERR_TIMER;
  }
  if (p.head == p.tail) {
    CC_CHECK(2, "CCCom_Arib_FreePESPtr", 4);
    return CC_ERR_POOL_NOT_IN_USE;
  }
  const uint8_t* at = static_cast<const uint8_t*>(block);
  // The pointer has to be the exact start of a block. The range test comes first so that the
  // subtraction gives a valid offset.
  const int i = (at >= p.base && at < p.base + p.size) ? FindLocked(p, static_cast<uint32_t>(at - p.base)) : -1;
  if (i < 0) {
    CC_CHECK(2, "CCCom_Arib_FreePESPtr", 5);
    return CC_ERR_POOL_NOT_IN_USE;
  }
  // Blocks may be freed in any order, but space returns only from the oldest on. With A, B and C
  // in use, freeing B just marks it; freeing A then moves head past both to C. A second free of
  // the same block is refused as not in use.
  p.blocks[i].start = kFreed;
  p.blocks[i].posted = false;
  while (p.head != p.tail && p.blocks[p.head].start == kFreed) p.head = NextBlock(p.head);
  return CC_RESULT_OK;
}

int CCCom_Arib_ClearPESPtr(uint32_t type) {
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_ClearPESPtr", 1);
    return CC_ERR_TIMER;
  }
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  if (!p.base) {
    CC_CHECK(2, "CCCom_Arib_ClearPESPtr", 2);
    return CC_ERR_TIMER;
  }
  ResetLocked(p);
  return CC_RESULT_OK;
}

// After this the other pool calls for the type fail until InitializePESPtr provides a buffer
// again.
int CCCom_Arib_FinalizePESPtr(uint32_t type) {
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_FinalizePESPtr", 1);
    return CC_ERR_TIMER;
  }
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  if (!p.base) {
    CC_CHECK(2, "CCCom_Arib_FinalizePESPtr", 2);
    return CC_ERR_TIMER;
  }
  Corv_Util_Free(p.base);
  p.base = nullptr;
  p.size = 0;
  ResetLocked(p);
  return CC_RESULT_OK;
}

int CCCom_Arib_GetPESPtr(uint32_t type, uint32_t offset, void** block, uint32_t* size) {
  if (!block || !size) return CC_ERR_TIMER_NULL;
  *block = nullptr;
  *size = 0;
  if (!CcValidType(type)) return CC_ERR_TIMER;
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  if (!p.base) return CC_ERR_TIMER;
  // The range test also keeps kFreed from being looked up as an offset, which would match a freed
  // record. The size returned is the rounded length, up to three bytes more than was asked for.
  const int i = offset < p.size ? FindLocked(p, offset) : -1;
  if (i < 0) {
    CC_LOG(2, "unit group offset 0x%8.8X is no block in use\n", offset);
    return CC_ERR_POOL_NOT_IN_USE;
  }
  *block = p.base + offset;
  *size = p.blocks[i].length;
  return CC_RESULT_OK;
}

// Tests only that the pointer lies inside the buffer; whether a block starts there is decided by
// the later lookup.
int CCCom_Arib_GetPESOffset(uint32_t type, const void* block, uint32_t* offset) {
  if (!block || !offset) return CC_ERR_TIMER_NULL;
  if (!CcValidType(type)) return CC_ERR_TIMER;
  Pool& p = g_pools[type];
  std::lock_guard<std::mutex> hold(p.lock);
  const uint8_t* at = static_cast<const uint8_t*>(block);
  if (!p.base || at < p.base || at >= p.base + p.size) return CC_ERR_TIMER;
  *offset = static_cast<uint32_t>(at - p.base);
  return CC_RESULT_OK;
}

// ------------------------------------------------------------------ dump

int CCCom_Arib_DumpData(int level, const char* label, const void* data, uint32_t length) {
  if (!label || !data || length == 0) return -1;
  if (!MessageEnabled(CC_TRACE_MODULE, level)) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const char* rule = "//************************************************************************************\n";
  CC_LOG(level, "%s", rule);
  CC_LOG(level, "  [%s] (0x%8.8lX) (%lu byte)\n", label, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)),
         static_cast<unsigned long>(length));
  for (uint32_t line = 0; line < length; line += 16) {
    // Holds a full line: 13 characters of prefix, 16 times 4 for the bytes, and the terminator
    // make 78 of 80. The mask on the address keeps the prefix at eight digits where pointers are
    // wider.
    char text[16 * 4 + 16];
    int at = std::snprintf(text, sizeof text, "  0x%8.8lX:",
                           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bytes + line)) & 0xFFFFFFFFul);
    // The last line may be shorter: 20 bytes give one line of 16 and one of 4.
    const uint32_t end = std::min(length, line + 16);
    for (uint32_t i = line; i < end; i++)
      at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "  %2.2X", bytes[i]);
    CC_LOG(level, "%s\n", text);
  }
  CC_LOG(level, "%s", rule);
  return 0;
}

}  // extern "C"
