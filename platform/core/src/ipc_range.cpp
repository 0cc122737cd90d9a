// Key ranges and board folders of a process's own: the claim that keeps side-by-side runs apart,
// and the clean-up of what a run left behind.
#include <ftw.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/env.h"

namespace plat {

namespace {

constexpr long kKeySpan = 0x10000;
// The tools' area lies below the tests' (0x40000000 on).
constexpr long kToolFirst = 0x20000000L, kToolSlots = 0x2000;

long g_claimed = -1;   // the base this process holds
pid_t g_holder = -1;   // the process that claimed it (a forked child that exits leaves it be)

// Removes the System V objects whose key lies in [base, base + span), but the segment `keep`.
void RemoveObjects(long base, int keep) {
  struct Kind {
    const char* file;
    bool segment;
    void (*remove)(int id);
  };
  const Kind kinds[] = {
      {"/proc/sysvipc/msg", false, [](int id) { msgctl(id, IPC_RMID, nullptr); }},
      {"/proc/sysvipc/shm", true, [](int id) { shmctl(id, IPC_RMID, nullptr); }},
      {"/proc/sysvipc/sem", false, [](int id) { semctl(id, 0, IPC_RMID); }},
  };
  for (const Kind& k : kinds) {
    std::ifstream in(k.file);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      long key = 0;
      int id = 0;
      fields >> key >> id;
      if (key < base || key >= base + kKeySpan) continue;
      if (k.segment && id == keep) continue;
      k.remove(id);
    }
  }
}

void ReleaseAtExit() {
  if (g_claimed < 0 || getpid() != g_holder) return;
  RemoveObjects(g_claimed, -1);
  g_claimed = -1;
}

// Claims the range at `base`: true when this process now holds it.
bool Claim(long base) {
  const key_t key = static_cast<key_t>(base + kKeySpan - 1);
  for (int attempt = 0; attempt < 3; attempt++) {
    const int made = shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (made >= 0) {
      // Objects a killed run left behind go before this run makes its own.
      RemoveObjects(base, made);
      return true;
    }
    if (errno != EEXIST) return false;
    const int id = shmget(key, 0, 0);
    struct shmid_ds ds;
    if (id < 0 || shmctl(id, IPC_STAT, &ds) != 0) continue;  // gone meanwhile: try again
    if (kill(ds.shm_cpid, 0) == 0 || errno == EPERM) return false;  // its holder lives
    // Stale: only that claim goes (by its id: a fresh claim made meanwhile has another), then the
    // exclusive create decides who takes the range.
    shmctl(id, IPC_RMID, nullptr);
  }
  return false;
}

}  // namespace

long ClaimIpcKeyRange(long first, long slots) {
  if (g_claimed >= 0) return g_claimed;
  long slot = static_cast<long>(getpid()) % slots;
  for (long tried = 0; tried < slots; tried++, slot = (slot + 1) % slots) {
    const long base = first + slot * kKeySpan;
    if (!Claim(base)) continue;
    g_claimed = base;
    g_holder = getpid();
    std::atexit(ReleaseAtExit);
    setenv("TV_IPC_BASE", std::to_string(base).c_str(), 1);
    return base;
  }
  return -1;
}

namespace {

std::string g_own_root;  // the folder made for this run
pid_t g_root_holder = -1;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveRootAtExit() {
  if (g_own_root.empty() || getpid() != g_root_holder) return;
  nftw(g_own_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  g_own_root.clear();
}

}  // namespace

bool TakeOwnBoard(const char* program) {
  const char* base = std::getenv("TV_IPC_BASE");
  if ((!base || !*base) && ClaimIpcKeyRange(kToolFirst, kToolSlots) < 0) {
    std::fprintf(stderr, "%s: no System V key range is free for this run\n", program);
    return false;
  }
  const char* root = std::getenv("TV_ROOT");
  if (root && *root) return true;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + program + "-XXXXXX";
  if (!mkdtemp(&folder[0])) {
    std::fprintf(stderr, "%s: no board folder for this run under %s\n", program, tmp && *tmp ? tmp : "/tmp");
    return false;
  }
  g_own_root = folder;
  g_root_holder = getpid();
  std::atexit(RemoveRootAtExit);
  setenv("TV_ROOT", folder.c_str(), 1);
  return true;
}

}  // namespace plat
