#include "gfxshm/gfxshm.h"

#include <linux/futex.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>

#include "platform/env.h"

namespace gfxshm {

key_t Key(int system_key) { return plat::IpcKey(system_key); }

key_t FtokKey(const char* path, int proj) {
  key_t key = ftok(path, proj);
  if (key == -1) return -1;
  if (plat::IpcKey(0) == 0) return key;
  return plat::IpcKey(static_cast<int>(key & 0xFFFF));
}

int Get(key_t key, size_t size) {
  int id = shmget(key, size, IPC_CREAT | 0600);
  if (id >= 0 || errno != EINVAL) return id;
  // A segment of the key exists but is smaller than asked. When no program uses it any more it is
  // a leftover of an earlier run: replace it.
  const int old = shmget(key, 0, 0);
  struct shmid_ds ds;
  if (old < 0 || shmctl(old, IPC_STAT, &ds) != 0 || ds.shm_nattch != 0) {
    errno = EINVAL;
    return -1;
  }
  shmctl(old, IPC_RMID, nullptr);
  return shmget(key, size, IPC_CREAT | 0600);
}

void* CreateAttach(key_t key, size_t size, const char* source, const char* step, bool leading_newline, int* id) {
  const int shmid = Get(key, size);
  if (shmid < 0) {
    const int e = errno;
    GFX_TRACE_AS(source, step, 0, "%sFail to create the shared memory region,err desc :%s\n", leading_newline ? "\n " : "",
                 strerror(e));
    return nullptr;
  }
  void* at = Attach(shmid);
  if (at && id) *id = shmid;
  return at;
}

void* Attach(int id) {
  void* p = shmat(id, nullptr, 0);
  return p == reinterpret_cast<void*>(-1) ? nullptr : p;
}

int Detach(const void* address) { return shmdt(address); }

unsigned long Attached(int id) {
  struct shmid_ds ds;
  if (shmctl(id, IPC_STAT, &ds) != 0) return 0;
  return static_cast<unsigned long>(ds.shm_nattch);
}

size_t SegmentSize(int id) {
  struct shmid_ds ds;
  if (shmctl(id, IPC_STAT, &ds) != 0) return 0;
  return ds.shm_segsz;
}

void LockWord(uint32_t* word) {
  for (;;) {
    uint32_t expected = 1;
    if (__atomic_compare_exchange_n(word, &expected, 0u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
    // Sleeps while the word still reads 0 (held); any other value makes the call return at once.
    syscall(SYS_futex, word, FUTEX_WAIT, 0, nullptr, nullptr, 0);
  }
}

void UnlockWord(uint32_t* word) {
  __atomic_store_n(word, 1u, __ATOMIC_RELEASE);
  syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace gfxshm
