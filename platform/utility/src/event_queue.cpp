// The UI event queue: 32-bit codes for the main loop.
//
// An eventfd in semaphore mode counts the waiting codes, so select() reports the descriptor
// readable exactly while codes wait. Codes go in and out under one lock, and the counter moves with
// them inside it.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>

#include "Utility.h"

namespace {

struct EventQueue {
  std::mutex mutex;
  int fd = -1;
  std::deque<uint32_t> codes;
};

// Never destroyed: timer threads may still push while the process exits.
EventQueue& TheQueue() {
  static EventQueue* queue = new EventQueue;
  return *queue;
}

int Push(uint32_t code, bool head) {
  EventQueue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.fd < 0) return -1;
  uint64_t one = 1;
  if (write(q.fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) return -1;
  if (head) q.codes.push_front(code);
  else q.codes.push_back(code);
  return 0;
}

}  // namespace

extern "C" {

int Corv_Util_EventQueue_Init(void) {
  EventQueue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.fd < 0) q.fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
  return q.fd;
}

int Corv_Util_EventQueue_PushTail(uint32_t code) { return Push(code, false); }

int Corv_Util_EventQueue_PushHead(uint32_t code) { return Push(code, true); }

int Corv_Util_EventQueue_Popup(uint32_t* code) {
  EventQueue& q = TheQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.fd < 0 || q.codes.empty()) return 1;
  uint64_t one = 0;
  if (read(q.fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) return 1;
  uint32_t c = q.codes.front();
  q.codes.pop_front();
  if (code) *code = c;
  return 0;
}

}  // extern "C"
