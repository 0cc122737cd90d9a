// Test main shared by every test program.
//
// Each test process gets a private environment before any code runs: its own TV_ROOT (a fresh
// temporary folder, removed at exit unless TV_KEEP_ROOT is set), an IPC key base claimed for it
// alone (searched from its process id on), a port base derived from its process id, TV_NO_RT=1,
// and TV_FIXTURES (the shared fixtures folder). CTest runs every test as its own process, so tests
// run side by side without meeting each other's files, System V objects or ports. System V objects
// left behind in this process's key range are removed at exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/env.h"

namespace {

std::string g_root;

void RemoveTree(const std::string& path) {
  if (path.size() < 8) return;
  std::string cmd = "rm -rf '" + path + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "test main: could not remove %s\n", path.c_str());
}

void AtExit() {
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
  // every system key (all below 2^16 - 1) stays in range. What is left in it goes at exit.
  if (plat::ClaimIpcKeyRange(0x40000000L, 0x4000) < 0) {
    std::fprintf(stderr, "test main: no System V key range is free\n");
    std::exit(2);
  }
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
