// Mutexes, the display lock, threads and library loading.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "platform/env.h"

// ------------------------------------------------------------------ mutexes

HYX_PosixMutex::HYX_PosixMutex(HYX_Mutex_Type type) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Any type other than 0 and 2 gives a recursive mutex.
  int kind = type == 0 ? PTHREAD_MUTEX_NORMAL : type == 2 ? PTHREAD_MUTEX_ERRORCHECK : PTHREAD_MUTEX_RECURSIVE;
  pthread_mutexattr_settype(&attr, kind);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

HYX_PosixMutex::~HYX_PosixMutex() { pthread_mutex_destroy(&m_mutex); }

int32_t HYX_PosixMutex::Lock() {
  pthread_mutex_lock(&m_mutex);
  return 0;
}

int32_t HYX_PosixMutex::Unlock() {
  pthread_mutex_unlock(&m_mutex);
  return 0;
}

HYX_Mutex::HYX_Mutex(HYX_Mutex_Type type) : m_impl(new HYX_PosixMutex(type)) {}
HYX_Mutex::~HYX_Mutex() { delete m_impl; }
int32_t HYX_Mutex::Lock() { return m_impl->Lock(); }
int32_t HYX_Mutex::Unlock() { return m_impl->Unlock(); }

// ------------------------------------------------------------------ the display lock

namespace {
// Type 1 is recursive, so a thread that holds the display lock can request it again.
HYX_Mutex g_display_lock(1);
thread_local int t_display_lock_depth = 0;  // levels of the display lock this thread holds
}

void hyx_vexo_sem_request(void) {
  g_display_lock.Lock();
  t_display_lock_depth++;
}
// Each request needs its own release on the same thread: after two requests and one release the
// depth is 1 and the lock is still held.
void hyx_vexo_sem_release(void) {
  if (t_display_lock_depth > 0) t_display_lock_depth--;
  g_display_lock.Unlock();
}
// Answers for the calling thread only; 0 does not mean that the lock is free.
int hyx_vexo_sem_held(void) { return t_display_lock_depth > 0 ? 1 : 0; }
// The lock is a static object, so init and delete have nothing to do.
int hyx_vexo_sem_init(void) { return 1; }
int hyx_vexo_sem_get(void) { return 1; }
void hyx_vexo_sem_delete(void) {}

// ------------------------------------------------------------------ threads

HYX_PosixThread::HYX_PosixThread(HYX_Thread* owner, HYX_Thread_Sched sched, bool detached)
    : m_owner(owner), m_sched(sched), m_detached(detached ? 1 : 0) {}

// Joins a started thread that nobody waited for, so deletion can block until it ends.
HYX_PosixThread::~HYX_PosixThread() {
  if (!m_detached && m_tid != 0 && !m_joined) Wait(0xFFFFFFFFu);
}

ZuResult HYX_PosixThread::Start() {
  pthread_attr_t attr;
  pthread_attr_t* use = nullptr;
  if (m_sched != 0) {
    pthread_attr_init(&attr);
    if (m_sched == 1) pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    else if (m_sched == 2) pthread_attr_setschedpolicy(&attr, SCHED_RR);
    else if (m_sched == 3) pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    use = &attr;
  }
  pthread_t tid;
  // A detached thread may end and delete this object before pthread_create returns: keep what is
  // needed afterwards on the stack.
  const bool detached = m_detached != 0;
  // Cleared before the start so that a thread started again after a Wait can be joined again.
  if (!detached) m_joined = false;
  int r = plat::CreateThread(&tid, use, &HYX_PosixThread::ThreadProc, this);
  if (use) pthread_attr_destroy(use);
  if (r != 0) return ZU_E_FAIL;
  if (detached) {
    pthread_detach(tid);
  } else {
    m_tid = tid;
  }
  return ZU_OK;
}

void HYX_PosixThread::Run() { m_owner->Run(); }

// For a detached thread, deleting the owner also deletes self through ~HYX_Thread, so both values
// are copied before Run. Such a HYX_Thread must come from new, and the caller must not delete it
// after a successful Start.
void* HYX_PosixThread::ThreadProc(void* arg) {
  auto* self = static_cast<HYX_PosixThread*>(arg);
  const bool detached = self->m_detached != 0;
  HYX_Thread* owner = self->m_owner;
  self->Run();
  if (detached) delete owner;
  return nullptr;
}

// The timeout is ignored: pthread_join waits until the thread ends. A detached, never started or
// already joined thread gives ZU_E_FAIL at once.
ZuResult HYX_PosixThread::Wait(uint32_t) {
  if (m_detached || m_tid == 0 || m_joined) return ZU_E_FAIL;
  if (pthread_join(m_tid, nullptr) != 0) return ZU_E_FAIL;
  m_joined = true;
  return ZU_OK;
}

// The object is still being constructed here; HYX_PosixThread only stores the pointer and uses it
// once the thread runs.
HYX_Thread::HYX_Thread(HYX_Thread_Sched sched, bool detached) : m_impl(new HYX_PosixThread(this, sched, detached)) {}
HYX_Thread::~HYX_Thread() { delete m_impl; }
ZuResult HYX_Thread::Start() { return m_impl->Start(); }
ZuResult HYX_Thread::Wait(uint32_t ms) { return m_impl->Wait(ms); }
pthread_t HYX_Thread::GetThreadID() { return m_impl->GetThreadID(); }

// ------------------------------------------------------------------ shared libraries

HYX_MipsDynLib::HYX_MipsDynLib(void* handle, const char* path) : m_handle(handle), m_path(strdup(path ? path : "")) {}

// Does not close the library: it stays loaded unless Unload was called.
HYX_MipsDynLib::~HYX_MipsDynLib() { free(m_path); }

ZuResult HYX_MipsDynLib::FindSymbol(const char* name, void** symbol) {
  // Cleared first, so the caller finds null after a failed lookup.
  if (symbol) *symbol = nullptr;
  if (!name || !m_handle || !symbol) return ZU_E_FAIL;
  dlerror();
  void* address = dlsym(m_handle, name);
  if (!address) return ZU_E_FAIL;
  *symbol = address;
  return ZU_OK;
}

ZuResult HYX_MipsDynLib::Unload() {
  if (!m_handle) return ZU_E_FAIL;
  int r = dlclose(m_handle);
  // Cleared even when dlclose fails, so the handle is not closed twice; later FindSymbol and
  // Unload calls return ZU_E_FAIL.
  m_handle = nullptr;
  return r == 0 ? ZU_OK : ZU_E_FAIL;
}

// On success the caller owns lib and deletes it. When dlopen fails, lib is null and the reason
// from dlerror goes to the log.
ZuResult HYX_DynLib::Load(const char* path, HYX_DynLib*& lib) {
  if (!path) return ZU_E_FAIL;
  lib = nullptr;
  void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    static HYX_Logger* s_log = nullptr;
    if (!s_log) s_log = HYX_LogManager::GetLogger("HYX_MipsDynLib");
    const char* error = dlerror();
    if (s_log && s_log->GetLevel() < HYX_LOG_FATAL + 1)
      s_log->Log(HYX_LOG_FATAL, "../../MIPS/HYXDynLibMips", 25, "dlopen %s failed:%s", path, error ? error : "");
    return ZU_E_FAIL;
  }
  lib = new HYX_DynLib(new HYX_MipsDynLib(handle, path));
  return ZU_OK;
}

HYX_DynLib::~HYX_DynLib() { delete m_impl; }
ZuResult HYX_DynLib::FindSymbol(const char* name, void** symbol) { return m_impl->FindSymbol(name, symbol); }
ZuResult HYX_DynLib::Unload() { return m_impl->Unload(); }
