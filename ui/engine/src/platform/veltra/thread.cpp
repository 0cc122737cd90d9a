// The engine critical section, thread start and the control message queue.
#include <pthread.h>

#include <new>

#include "pelo/object.h"
#include "pelo/thread.h"

namespace peloxx {
namespace {
// Wraps pthreads for the engine and keeps control commands in a ring until they are fetched. The
// critical section is one recursive mutex shared by the whole process; until it is initialized,
// entering and leaving do nothing, so its setup belongs before the start of threads that rely on
// it. The ring hands commands out in the order they were posted and refuses new ones when it is
// full.
constexpr char kPeloSource[] = "src/platform/veltra/thread";

int g_vsyncMin = 0;
int g_vsyncMax = 0;

class EQueueFull : public Error {
 public:
  explicit EQueueFull(unsigned int command) : command_(command) {}
  void Output() const override {
    peloDebugMessage("control message queue full, command ");
    peloDebugMessage(command_);
    peloDebugMessage(" refused");
  }

 private:
  unsigned int command_;
};
}  // namespace

pthread_mutex_t PeloxxThread::cs;
bool PeloxxThread::initialized = false;

void PeloxxThread::InitializePeloxxCriticalSection() {
  if (initialized) return;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive, so a thread already inside may enter again; each enter then needs its own leave.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs, &attr);
  pthread_mutexattr_destroy(&attr);
  initialized = true;
}

void PeloxxThread::DeletePeloxxCriticalSection() {
  if (!initialized) return;
  pthread_mutex_destroy(&cs);
  initialized = false;
}

void PeloxxThread::EnterPeloxxCriticalSection() {
  if (initialized) pthread_mutex_lock(&cs);
}

void PeloxxThread::LeavePeloxxCriticalSection() {
  if (initialized) pthread_mutex_unlock(&cs);
}

int PeloxxThread::StartThread(void* (*routine)(void*)) {
  pthread_t thread;
  // The routine gets a null argument; the result is 0 or pthread_create's error number.
  int result = pthread_create(&thread, nullptr, routine, nullptr);
  if (result == 0) pthread_detach(thread);  // nobody joins it
  return result;
}

void peloSetVSyncRange(int minimum, int maximum) {
  g_vsyncMin = minimum;
  g_vsyncMax = maximum;
}

void peloGetVSyncRange(int* minimum, int* maximum) {
  *minimum = g_vsyncMin;
  *maximum = g_vsyncMax;
}

MessageQueue::MessageQueue() : entries_(new (std::nothrow) ControlCommand[kCapacity]) {
  // A capacity of 0 makes PostMessage refuse every command before it touches the null entries_.
  if (!entries_) capacity_ = 0;
}

MessageQueue::~MessageQueue() { delete[] entries_; }

bool MessageQueue::PostMessage(ControlCommand command) {
  // With 4 entries, three posts bring write_ from 0 to 3; a fourth wraps next to 0, meets read_
  // there and is refused.
  int next = write_ + 1;
  if (next >= capacity_) next = 0;
  // One entry stays free: a full ring whose indices met would read as empty and lose its commands.
  if (capacity_ == 0 || next == read_) {
    PELO_REPORT(EQueueFull(command));
    return false;
  }
  entries_[write_] = command;
  write_ = next;
  return true;
}

bool MessageQueue::GetMessage(ControlCommand* command) {
  if (read_ == write_) return false;
  *command = entries_[read_];
  if (++read_ >= capacity_) read_ = 0;
  return true;
}

}  // namespace peloxx
