#include "platform/netctl.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>

#include <cerrno>

namespace {

TEST(RecordingNetCtl, StartsWithLoopbackOnlyAndListsItLikeProc) {
  plat::RecordingNetCtl net;
  std::string text;
  ASSERT_EQ(net.ReadDeviceList(text), 0);
  EXPECT_NE(text.find("    lo:"), std::string::npos);
  uint32_t address = 0, flags = 0;
  EXPECT_EQ(net.GetAddress("lo", &address), 0);
  EXPECT_EQ(address, 0x7F000001u);
  EXPECT_EQ(net.GetFlags("eth0", &flags), ENODEV);
  EXPECT_TRUE(net.Log().empty());
}

TEST(RecordingNetCtl, LogsChangesAndInjectedFailuresChangeNothing) {
  plat::RecordingNetCtl net;
  net.AddInterface("eth0", {});
  ASSERT_EQ(net.SetAddress("eth0", 0xC0A80105u), 0);
  net.Fail("SetNetmask", EPERM);
  EXPECT_EQ(net.SetNetmask("eth0", 0xFFFFFF00u), EPERM);
  plat::NetRoute route;
  route.gateway = 0xC0A80101u;
  route.flags = RTF_UP | RTF_GATEWAY;
  route.device = "eth0";
  ASSERT_EQ(net.AddRoute(route), 0);
  EXPECT_EQ(net.AddRoute(route), EEXIST);
  plat::RecordingNetCtl::Interface eth0;
  ASSERT_TRUE(net.GetInterface("eth0", &eth0));
  EXPECT_EQ(eth0.netmask, 0u);
  const std::vector<std::string> expected = {
      "SetAddress eth0 192.168.1.5", "SetNetmask eth0 255.255.255.0 failed",
      "AddRoute 0.0.0.0/0.0.0.0 gw 192.168.1.1 dev eth0 flags UG",
      "AddRoute 0.0.0.0/0.0.0.0 gw 192.168.1.1 dev eth0 flags UG failed"};
  EXPECT_EQ(net.Log(), expected);
  plat::NetRoute bare;
  EXPECT_EQ(net.DeleteRoute(bare), 0);
  EXPECT_EQ(net.DeleteRoute(bare), ESRCH);
}

TEST(RecordingNetCtl, MiiRegistersOnlyWithAPhy) {
  plat::RecordingNetCtl net;
  net.AddInterface("eth0", {});
  uint16_t value = 1;
  EXPECT_EQ(net.ReadMii("eth0", 1, &value), EOPNOTSUPP);
  net.SetMii("eth0", 1, 0x0004);
  ASSERT_EQ(net.ReadMii("eth0", 1, &value), 0);
  EXPECT_EQ(value, 0x0004);
  ASSERT_EQ(net.ReadMii("eth0", 0, &value), 0);
  EXPECT_EQ(value, 0);
}

TEST(LinuxNetCtl, ReadsTheHostsLoopback) {
  plat::LinuxNetCtl net;
  std::string text;
  ASSERT_EQ(net.ReadDeviceList(text), 0);
  EXPECT_NE(text.find("lo:"), std::string::npos);
  uint32_t flags = 0;
  ASSERT_EQ(net.GetFlags("lo", &flags), 0);
  EXPECT_TRUE(flags & IFF_LOOPBACK);
  EXPECT_EQ(net.GetFlags("no-such-if0", &flags), ENODEV);
  EXPECT_EQ(net.GetFlags("a-name-longer-than-ifnamsiz", &flags), ENODEV);
}

TEST(NetCtl, ScopedFakeReplacesTheHostAndGivesItBack) {
  {
    plat::ScopedRecordingNetCtl fake;
    EXPECT_EQ(&plat::GetNetCtl(), &*fake);
  }
  EXPECT_NE(dynamic_cast<plat::LinuxNetCtl*>(&plat::GetNetCtl()), nullptr);
}

}  // namespace
