// Test main shared by every test program.
//
// Each test process gets a private environment before any code runs: its own TV_ROOT (a fresh
// temporary folder, removed at exit unless TV_KEEP_ROOT is set), an IPC key base and a port base
// derived from its process id, TV_NO_RT=1, and TV_FIXTURES (the shared fixtures folder). CTest runs every test as its own process, so tests
// run side by side without meeting each other's files, System V objects or ports. System V objects
// left behind in this process's key range are removed at exit.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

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
  // Keys: 0x40000000 + (pid mod 2^14) * 2^16; every system key (all below 2^16) stays in range.
  g_key_base = 0x40000000L + (pid % 0x4000) * kKeySpan;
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
