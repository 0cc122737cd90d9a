// Mutexes, threads and library loading of the run time, and the process-wide display lock.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "hyxrt/hyx_result.h"

// ------------------------------------------------------------------ mutexes

class HYX_IMutex {
 public:
  virtual ~HYX_IMutex() {}
  virtual int32_t Lock() = 0;
  virtual int32_t Unlock() = 0;
};

// 0 normal, 1 recursive, 2 error-checking; any value other than 0 and 2 is recursive.
typedef int32_t HYX_Mutex_Type;

class HYX_PosixMutex : public HYX_IMutex {
 public:
  explicit HYX_PosixMutex(HYX_Mutex_Type type);
  ~HYX_PosixMutex() override;
  int32_t Lock() override;    // 0 whatever the lock returned
  int32_t Unlock() override;  // 0 whatever the unlock returned

 private:
  pthread_mutex_t m_mutex;
};

class HYX_Mutex : public HYX_IMutex {
 public:
  explicit HYX_Mutex(HYX_Mutex_Type type);
  ~HYX_Mutex() override;
  HYX_Mutex(const HYX_Mutex&) = delete;
  HYX_Mutex& operator=(const HYX_Mutex&) = delete;
  int32_t Lock() override;
  int32_t Unlock() override;

 private:
  HYX_PosixMutex* m_impl;
};

// ------------------------------------------------------------------ the display lock

// One recursive mutex for the whole process, held around every register sequence. Each request
// needs its own release.
extern "C" {
void hyx_vexo_sem_request(void);
void hyx_vexo_sem_release(void);
int hyx_vexo_sem_init(void);  // 1 (the lock exists from library load on)
int hyx_vexo_sem_get(void);   // 1
void hyx_vexo_sem_delete(void);
// 1 when the calling thread holds the display lock (for checks and tests).
int hyx_vexo_sem_held(void);
}

// ------------------------------------------------------------------ threads

class HYX_IThread {
 public:
  virtual ~HYX_IThread() {}
  virtual ZuResult Start() = 0;
  virtual void Run() = 0;
  virtual ZuResult Wait(uint32_t ms) = 0;
  virtual pthread_t GetThreadID() = 0;
};

// 1 first-in-first-out, 2 round-robin, 3 time-sharing; 0 the system's default attributes.
typedef int32_t HYX_Thread_Sched;

class HYX_Thread;

class HYX_PosixThread : public HYX_IThread {
 public:
  HYX_PosixThread(HYX_Thread* owner, HYX_Thread_Sched sched, bool detached);
  ~HYX_PosixThread() override;  // waits for a started, joinable thread
  ZuResult Start() override;
  void Run() override;
  ZuResult Wait(uint32_t ms) override;
  pthread_t GetThreadID() override { return m_tid; }

 private:
  static void* ThreadProc(void* arg);

  HYX_Thread* m_owner;
  HYX_Thread_Sched m_sched;
  uint8_t m_detached;
  pthread_t m_tid = 0;
  bool m_joined = false;
};

// Derive and implement Run. A detached thread's object deletes itself after Run returns and must
// not be used after Start.
class HYX_Thread : public HYX_IThread {
 public:
  HYX_Thread(HYX_Thread_Sched sched, bool detached);
  ~HYX_Thread() override;
  HYX_Thread(const HYX_Thread&) = delete;
  HYX_Thread& operator=(const HYX_Thread&) = delete;
  ZuResult Start() override;             // 0, or ZU_E_FAIL when the thread could not be created
  ZuResult Wait(uint32_t ms) override;   // waits for the end (ms unused); ZU_E_FAIL when not joinable
  pthread_t GetThreadID() override;      // 0 before Start

 private:
  HYX_PosixThread* m_impl;
};

// ------------------------------------------------------------------ shared libraries

class HYX_IDynLib {
 public:
  virtual ~HYX_IDynLib() {}
  virtual ZuResult FindSymbol(const char* name, void** symbol) = 0;
  virtual ZuResult Unload() = 0;
};

// Destroying it does not unload the library.
class HYX_MipsDynLib : public HYX_IDynLib {
 public:
  HYX_MipsDynLib(void* handle, const char* path);
  ~HYX_MipsDynLib() override;
  ZuResult FindSymbol(const char* name, void** symbol) override;
  ZuResult Unload() override;

 private:
  void* m_handle;
  char* m_path;
};

class HYX_DynLib : public HYX_IDynLib {
 public:
  // Opens the file with the dynamic loader (lazy binding). A null path fails and leaves `lib`
  // untouched; otherwise `lib` is set to null first, then to the new library.
  static ZuResult Load(const char* path, HYX_DynLib*& lib);
  ~HYX_DynLib() override;  // frees the handle object only; the library stays loaded
  ZuResult FindSymbol(const char* name, void** symbol) override;
  ZuResult Unload() override;

 private:
  explicit HYX_DynLib(HYX_MipsDynLib* impl) : m_impl(impl) {}
  HYX_MipsDynLib* m_impl;
};
