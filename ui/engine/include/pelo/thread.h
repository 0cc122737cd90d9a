// The engine critical section (one process-wide recursive mutex) and the control message queue.
//
// The engine runs on the main thread; the critical section serialises its steps and commands with
// data-set updates that other threads announce. Until the root object has initialised it (and again
// after it deleted it) entering and leaving are no-ops.
#pragma once

#include <pthread.h>

#include "pelo/types.h"

namespace peloxx {

class PeloxxThread {
 public:
  static void InitializePeloxxCriticalSection();
  static void DeletePeloxxCriticalSection();
  static void EnterPeloxxCriticalSection();
  static void LeavePeloxxCriticalSection();
  // Starts a detached thread running `routine` with a null argument; 0 on success.
  static int StartThread(void* (*routine)(void*));

  static pthread_mutex_t cs;
  static bool initialized;
};

// Enters the critical section for the lifetime of the object.
class PeloxxLock {
 public:
  PeloxxLock() { PeloxxThread::EnterPeloxxCriticalSection(); }
  ~PeloxxLock() { PeloxxThread::LeavePeloxxCriticalSection(); }
  PeloxxLock(const PeloxxLock&) = delete;
  PeloxxLock& operator=(const PeloxxLock&) = delete;
};

// Stores the bounds View::WaitVSync waits between.
void peloSetVSyncRange(int minimum, int maximum);
void peloGetVSyncRange(int* minimum, int* maximum);

// Fixed ring of control commands (a session's pending commands). It holds at most kCapacity - 1
// commands; a post to a full ring is refused and keeps what the ring holds.
class MessageQueue {
 public:
  static constexpr int kCapacity = 20;

  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // False (with an error report) when the ring is full; the command is then not queued.
  bool PostMessage(ControlCommand command);
  bool IsEmpty() const { return read_ == write_; }
  bool GetMessage(ControlCommand* command);

 private:
  ControlCommand* entries_;
  int capacity_ = kCapacity;
  int read_ = 0;
  int write_ = 0;
};

}  // namespace peloxx
