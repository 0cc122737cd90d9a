// Test main shared by every test program.
//
// Each test process gets a private environment before any code runs: its own TV_ROOT (a fresh
// temporary folder, removed at exit unless TV_KEEP_ROOT is set), an IPC key base claimed for it
// alone (searched from its process id on), a port base derived from its process id, TV_NO_RT=1,
// and TV_FIXTURES (the shared fixtures folder). CTest runs every test as its own process, so tests
// run side by side without meeting each other's files, System V objects or ports. System V objects
// left behind in this process's key range are removed at exit.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string g_root;
long g_key_base = 0;
const long kKeySpan = 0x10000;
const long kSlots = 0x4000;

void RemoveTree(const std::string& path) {
  if (path.size() < 8) return;
  std::string cmd = "rm -rf '" + path + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "test main: could not remove %s\n", path.c_str());
}

// Removes System V objects whose key lies in this process's range.
void RemoveIpcObjects() {
  struct Kind {
    const char* file;
    int key_col, id_col;
    void (*remove)(int id);
  };
  const Kind kinds[] = {
      {"/proc/sysvipc/msg", 0, 1, [](int id) { msgctl(id, IPC_RMID, nullptr); }},
      {"/proc/sysvipc/shm", 0, 1, [](int id) { shmctl(id, IPC_RMID, nullptr); }},
      {"/proc/sysvipc/sem", 0, 1, [](int id) { semctl(id, 0, IPC_RMID); }},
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
      if (key >= g_key_base && key < g_key_base + kKeySpan) k.remove(id);
    }
  }
}

// Claims the key range at `base` for this process: a shared-memory segment at the range's last key,
// created exclusively, marks it taken. Process ids 16384 apart give the same range, and two test
// processes sharing it would take each other's queue messages. A claim whose creator has gone (a
// run that was killed) is stale: it goes with the rest of that range's objects, and the range is
// taken afresh.
bool ClaimKeyRange(long base) {
  const key_t key = static_cast<key_t>(base + kKeySpan - 1);
  for (int attempt = 0; attempt < 2; attempt++) {
    if (shmget(key, 1, IPC_CREAT | IPC_EXCL | 0600) >= 0) return true;
    if (errno != EEXIST) return false;
    const int id = shmget(key, 0, 0);
    struct shmid_ds ds;
    if (id < 0 || shmctl(id, IPC_STAT, &ds) != 0) continue;  // gone meanwhile: try again
    if (kill(ds.shm_cpid, 0) == 0 || errno == EPERM) return false;  // its creator lives
    g_key_base = base;
    RemoveIpcObjects();
  }
  return false;
}

void AtExit() {
  RemoveIpcObjects();
  if (!g_root.empty() && !std::getenv("TV_KEEP_ROOT")) RemoveTree(g_root);
}

void SetUpEnvironment() {
  const long pid = static_cast<long>(getpid());
  const char* tmp = std::getenv("TMPDIR");
  std::string buf = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvtest-XXXXXX";
  if (!mkdtemp(&buf[0])) {
    std::perror("test main: mkdtemp");
    std::exit(2);
  }
  g_root = buf;
  setenv("TV_ROOT", g_root.c_str(), 1);
  // Keys: 0x40000000 + slot * 2^16 for one of 2^14 slots, the first free one from pid mod 2^14 on;
  // every system key (all below 2^16 - 1) stays in range.
  long slot = pid % kSlots;
  for (long tried = 0; tried < kSlots && !ClaimKeyRange(0x40000000L + slot * kKeySpan); tried++)
    slot = (slot + 1) % kSlots;
  g_key_base = 0x40000000L + slot * kKeySpan;
  setenv("TV_IPC_BASE", std::to_string(g_key_base).c_str(), 1);
  setenv("TV_PORT_BASE", std::to_string((pid * 37) % 60000).c_str(), 1);
  setenv("TV_NO_RT", "1", 1);
  // The shared fixtures folder, unless the caller points elsewhere.
  setenv("TV_FIXTURES", TV_FIXTURES_DEFAULT, 0);
  std::atexit(AtExit);
}

}  // namespace

int main(int argc, char** argv) {
  SetUpEnvironment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
