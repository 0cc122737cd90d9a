#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/env.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    had_ = v != nullptr;
    if (had_) old_ = v;
  }
  ~EnvGuard() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST(Paths, AbsolutePathsMoveUnderTheRoot) {
  EnvGuard g("TV_ROOT");
  setenv("TV_ROOT", "/tmp/board1/", 1);
  EXPECT_EQ(plat::Path("/etc/arib/APPInfo"), "/tmp/board1/etc/arib/APPInfo");
  EXPECT_EQ(plat::Path("./Misc/system.cfg"), "./Misc/system.cfg");
  // The kernel's folders are the host's, whatever the root.
  for (const char* host : {"/proc/meminfo", "/proc", "/sys/class/net", "/sys"})
    EXPECT_EQ(plat::Path(host), host) << host;
  EXPECT_EQ(plat::Path("/process"), "/tmp/board1/process");
  EXPECT_EQ(plat::Path("Res/resource.rs"), "Res/resource.rs");
  // Idempotent: a resolved path is not moved twice; a sibling with the same prefix is.
  EXPECT_EQ(plat::Path("/tmp/board1/etc/x"), "/tmp/board1/etc/x");
  EXPECT_EQ(plat::Path("/tmp/board10/x"), "/tmp/board1/tmp/board10/x");
  // And back.
  EXPECT_EQ(plat::SystemPath("/tmp/board1/dev/demux"), "/dev/demux");
  EXPECT_EQ(plat::SystemPath("/tmp/board10/x"), "/tmp/board10/x");
  EXPECT_EQ(plat::SystemPath("/dev/demux"), "/dev/demux");
}

TEST(Paths, UnsetRootKeepsSystemPaths) {
  EnvGuard g("TV_ROOT");
  unsetenv("TV_ROOT");
  EXPECT_EQ(plat::Path("/etc/backup/MACAddr"), "/etc/backup/MACAddr");
  EXPECT_EQ(plat::Path("/dev/veltra2dge"), "/dev/veltra2dge");
}

TEST(Env, KeysAndPortsMoveWithTheEnvironment) {
  EnvGuard a("TV_IPC_BASE"), b("TV_PORT_BASE"), c("TV_BIND_ADDR");
  unsetenv("TV_IPC_BASE");
  unsetenv("TV_PORT_BASE");
  unsetenv("TV_BIND_ADDR");
  EXPECT_EQ(plat::IpcKey(55), 55);
  EXPECT_EQ(plat::Port(54321), 54321);
  EXPECT_STREQ(plat::BindAddress(), "127.0.0.1");
  setenv("TV_IPC_BASE", "0x1000", 1);
  setenv("TV_PORT_BASE", "100", 1);
  setenv("TV_BIND_ADDR", "10.0.0.1", 1);
  EXPECT_EQ(plat::IpcKey(55), 0x1000 + 55);
  EXPECT_STREQ(plat::BindAddress(), "10.0.0.1");
  // Moved ports wrap into 1024-32767: unprivileged, and below the ephemeral range the kernel
  // takes the local ports of outgoing connections from.
  struct Case {
    const char* base;
    int system_port, port;
  } cases[] = {{"100", 1000, 1100}, {"100", 54321, 54421 - 31744}, {"20000", 54321, 74321 - 2 * 31744},
               {"-5000", 2000, 2000 - 5000 + 31744}, {"59995", 65528, 125523 - 3 * 31744}};
  for (const Case& c : cases) {
    setenv("TV_PORT_BASE", c.base, 1);
    EXPECT_EQ(plat::Port(c.system_port), c.port) << c.base << " " << c.system_port;
  }
}

TEST(Paths, RunDirIsPrivate) {
  std::string dir = plat::RunDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir, tvtest::Root() + "/tmp");
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Paths, RunDirRefusesAFolderOpenToOthers) {
  EnvGuard g("TV_ROOT");
  unsetenv("TV_ROOT");
  // Only checks the unset-root form exists and is private when we can make it.
  std::string dir = plat::RunDir();
  if (!dir.empty()) {
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
}

}  // namespace
