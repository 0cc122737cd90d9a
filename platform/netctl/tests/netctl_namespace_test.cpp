// The host's network control against `ip` inside a network namespace of our own (unshare -rn): the
// test program runs itself again in the namespace, makes a veth pair with `ip`, changes it through
// LinuxNetCtl and reads it back with `ip addr` and `ip route`. Skipped where namespaces are not
// allowed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/netctl.h"

namespace {

constexpr const char* kChildVariable = "NETCTL_NAMESPACE_CHILD";

std::string Self() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Runs argv (no shell); its standard output and error, and the exit status (-1 when it did not
// exit normally).
int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  output->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output->append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NetNamespace, LinuxNetCtlAgreesWithIp) {
  std::string output;
  if (!std::getenv(kChildVariable)) {
    if (RunProgram({"unshare", "-rn", "true"}, &output) != 0) GTEST_SKIP() << "no network namespaces here: " << output;
    setenv(kChildVariable, "1", 1);
    const int status = RunProgram({"unshare", "-rn", Self(), "--gtest_filter=NetNamespace.LinuxNetCtlAgreesWithIp"}, &output);
    unsetenv(kChildVariable);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  // In the namespace.
  if (RunProgram({"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"}, &output) != 0)
    GTEST_SKIP() << "no veth here: " << output;
  plat::LinuxNetCtl net;
  std::string list;
  ASSERT_EQ(net.ReadDeviceList(list), 0);
  EXPECT_NE(list.find("v0:"), std::string::npos) << list;
  const uint8_t mac[6] = {0x02, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};  // set while the link is down
  ASSERT_EQ(net.SetHwAddress("v0", mac), 0);
  uint8_t read[6] = {};
  ASSERT_EQ(net.GetHwAddress("v0", read), 0);
  EXPECT_EQ(std::string(read, read + 6), std::string(mac, mac + 6));
  ASSERT_EQ(RunProgram({"ip", "-o", "link", "show", "dev", "v0"}, &output), 0);
  EXPECT_NE(output.find("link/ether 02:1a:2b:3c:4d:5e"), std::string::npos) << output;
  ASSERT_EQ(net.SetAddress("v0", 0x0A090807u), 0);  // 10.9.8.7
  ASSERT_EQ(net.SetNetmask("v0", 0xFFFFFF00u), 0);
  for (const char* device : {"v0", "v1"}) {
    uint32_t flags = 0;
    ASSERT_EQ(net.GetFlags(device, &flags), 0);
    ASSERT_EQ(net.SetFlags(device, flags | IFF_UP), 0);
  }
  plat::NetRoute network;
  network.destination = 0x0A140000u;  // 10.20.0.0/16 via 10.9.8.1
  network.netmask = 0xFFFF0000u;
  network.gateway = 0x0A090801u;
  network.flags = RTF_UP | RTF_GATEWAY;
  network.device = "v0";
  ASSERT_EQ(net.AddRoute(network), 0);
  plat::NetRoute host;
  host.destination = 0x0A1E0005u;  // 10.30.0.5
  host.netmask = 0xFFFFFFFFu;
  host.flags = RTF_UP | RTF_HOST;
  host.device = "v0";
  ASSERT_EQ(net.AddRoute(host), 0);
  EXPECT_EQ(net.AddRoute(host), EEXIST);

  ASSERT_EQ(RunProgram({"ip", "-4", "-o", "addr", "show", "dev", "v0"}, &output), 0);
  EXPECT_NE(output.find("inet 10.9.8.7/24"), std::string::npos) << output;
  ASSERT_EQ(RunProgram({"ip", "-4", "route", "show"}, &output), 0);
  EXPECT_NE(output.find("10.20.0.0/16 via 10.9.8.1 dev v0"), std::string::npos) << output;
  EXPECT_NE(output.find("10.30.0.5 dev v0"), std::string::npos) << output;
  uint32_t address = 0, mask = 0;
  ASSERT_EQ(net.GetAddress("v0", &address), 0);
  ASSERT_EQ(net.GetNetmask("v0", &mask), 0);
  EXPECT_EQ(address, 0x0A090807u);
  EXPECT_EQ(mask, 0xFFFFFF00u);

  ASSERT_EQ(net.DeleteRoute(network), 0);
  EXPECT_EQ(net.DeleteRoute(network), ESRCH);
  ASSERT_EQ(RunProgram({"ip", "-4", "route", "show"}, &output), 0);
  EXPECT_EQ(output.find("10.20.0.0/16"), std::string::npos) << output;
  uint16_t value;
  EXPECT_NE(net.ReadMii("v0", 1, &value), 0);  // a veth has no PHY
  EXPECT_EQ(net.GetFlags("ppp0", &address), ENODEV);
}

}  // namespace
