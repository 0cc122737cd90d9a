/*
 * Checks the recording control and the host's control through the calls they share. Each test
 * builds its own control, so no interface, route or log line passes from one to the next. The
 * recording tests compare return codes and whole log lines, which also fixes the log's wording.
 * The lease tests write the DHCP client's files below the test root, where the host's control
 * reads them directly and the recording one falls back to them. The remaining tests cover the
 * host's loopback, swapping the installed control and the bound on the log.
 */
#include "platform/netctl.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <net/route.h>

#include <unistd.h>

#include <cerrno>
#include <string>

#include "tvtest/tvtest.h"

namespace {

TEST(RecordingNetCtl, StartsWithLoopbackOnlyAndListsItLikeProc) {
  plat::RecordingNetCtl net;
  std::string text;
  ASSERT_EQ(net.ReadDeviceList(text), 0);
  // The four spaces pad "lo" to the six-column name field.
  EXPECT_NE(text.find("    lo:"), std::string::npos);
  uint32_t address = 0, flags = 0;
  EXPECT_EQ(net.GetAddress("lo", &address), 0);
  EXPECT_EQ(address, 0x7F000001u);
  EXPECT_EQ(net.GetFlags("eth0", &flags), ENODEV);
  // Neither the reads above nor the ENODEV among them may leave a log line.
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
  // The injected EPERM came before the change, so the mask is still the zero it was added with.
  EXPECT_EQ(eth0.netmask, 0u);
  const std::vector<std::string> expected = {
      "SetAddress eth0 192.168.1.5", "SetNetmask eth0 255.255.255.0 failed",
      "AddRoute 0.0.0.0/0.0.0.0 gw 192.168.1.1 dev eth0 flags UG",
      "AddRoute 0.0.0.0/0.0.0.0 gw 192.168.1.1 dev eth0 flags UG failed"};
  EXPECT_EQ(net.Log(), expected);
  // This route names no gateway or device, yet it removes the one added above, since deletion
  // compares destination and netmask alone. The second try finds nothing left.
  plat::NetRoute bare;
  EXPECT_EQ(net.DeleteRoute(bare), 0);
  EXPECT_EQ(net.DeleteRoute(bare), ESRCH);
}

TEST(RecordingNetCtl, MiiRegistersOnlyWithAPhy) {
  plat::RecordingNetCtl net;
  net.AddInterface("eth0", {});
  // Starting at 1 makes the zero read from register 0 below a value that ReadMii must have
  // written.
  uint16_t value = 1;
  EXPECT_EQ(net.ReadMii("eth0", 1, &value), EOPNOTSUPP);
  net.SetMii("eth0", 1, 0x0004);
  ASSERT_EQ(net.ReadMii("eth0", 1, &value), 0);
  EXPECT_EQ(value, 0x0004);
  ASSERT_EQ(net.ReadMii("eth0", 0, &value), 0);
  EXPECT_EQ(value, 0);
}

TEST(RecordingNetCtl, LinkShowsInThePhysStatusRegisterAsTheNetworkLayerReadsIt) {
  plat::RecordingNetCtl net;
  net.AddInterface("eth0", {});
  // What the network status module takes for a link: no extended-status bit 15, link bit 2 set,
  // jabber (bit 1) and remote fault (bit 4) clear.
  const auto linked = [&net] {
    uint16_t status = 0;
    EXPECT_EQ(net.ReadMii("eth0", 1, &status), 0);
    // 0x16 is 0x10 + 0x04 + 0x02, so the masked value equals 0x04 only with the link bit set and
    // both fault bits clear. A status of 0x0014, link with remote fault, would not pass.
    return !(status & 0x8000) && (status & 0x16) == 0x04;
  };
  net.SetLink("eth0", true);
  EXPECT_TRUE(linked());
  net.SetLink("eth0", false);
  EXPECT_FALSE(linked());
  EXPECT_TRUE(net.Log().empty());  // set-up, not a change the set made
}

TEST(RecordingNetCtl, HardwareAddressIsLoggedAndAFailureChangesNothing) {
  plat::RecordingNetCtl net;
  net.AddInterface("eth0", {});
  const uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  const uint8_t other[6] = {2, 0, 0, 0, 0, 1};
  // Filled with ones so that the all-zero address of a new interface shows the call really wrote
  // it.
  uint8_t read[6] = {1, 1, 1, 1, 1, 1};
  ASSERT_EQ(net.GetHwAddress("eth0", read), 0);
  EXPECT_EQ(std::string(read, read + 6), std::string(6, '\0'));
  ASSERT_EQ(net.SetHwAddress("eth0", mac), 0);
  net.Fail("SetHwAddress", EBUSY);
  EXPECT_EQ(net.SetHwAddress("eth0", other), EBUSY);
  // The injected error has to go first, or the next call would return EBUSY before it looked for
  // eth1.
  net.Fail("SetHwAddress", 0);
  EXPECT_EQ(net.SetHwAddress("eth1", other), ENODEV);
  ASSERT_EQ(net.GetHwAddress("eth0", read), 0);
  EXPECT_EQ(std::string(read, read + 6), std::string(mac, mac + 6));
  const std::vector<std::string> expected = {"SetHwAddress eth0 00:1a:2b:3c:4d:5e",
                                             "SetHwAddress eth0 02:00:00:00:00:01 failed",
                                             "SetHwAddress eth1 02:00:00:00:00:01 failed"};
  EXPECT_EQ(net.Log(), expected);
}

// The DHCP client's files under TV_ROOT, removed again.
class DhcpFiles : public testing::Test {
 protected:
  // Removes all four files whichever the test wrote; unlink on an absent one just fails. The first
  // test needs this, as it starts by expecting no pid file.
  void TearDown() override {
    for (const char* f : {"dhcpcd-eth0.pid", "dhcpcd-usb0.pid", "dhcpcd-eth0.info", "dhcpcd-usb0.info"})
      unlink(File(f).c_str());
  }
  static std::string File(const std::string& name) { return tvtest::Root() + "/etc/dhcpc/" + name; }
};

TEST_F(DhcpFiles, HostReadsTheLeaseOnlyWhileTheClientsPidFileExists) {
  plat::LinuxNetCtl net;
  // The old content shows that a failed read still empties the text.
  std::string text = "old";
  EXPECT_EQ(net.ReadDhcpLease("eth0", text), ESRCH);
  EXPECT_EQ(text, "");
  tvtest::WriteFile(File("dhcpcd-eth0.info"), "IPADDR=10.1.2.3\n");
  // The lease file alone is not enough: without the pid file the answer stays ESRCH.
  EXPECT_EQ(net.ReadDhcpLease("eth0", text), ESRCH);
  tvtest::WriteFile(File("dhcpcd-eth0.pid"), "123\n");
  ASSERT_EQ(net.ReadDhcpLease("eth0", text), 0);
  EXPECT_EQ(text, "IPADDR=10.1.2.3\n");
  // usb0 has a pid file of its own; every other device goes by eth0's.
  EXPECT_EQ(net.ReadDhcpLease("usb0", text), ESRCH);
  EXPECT_EQ(net.ReadDhcpLease("eth1", text), ENOENT);  // its client runs, no lease written yet
  // A name that is no interface name never reaches a path.
  EXPECT_EQ(net.ReadDhcpLease("../../x", text), ENODEV);
  EXPECT_EQ(net.ReadDhcpLease("", text), ENODEV);
  // A lease file longer than a lease is read up to the bound.
  tvtest::WriteFile(File("dhcpcd-eth0.info"), std::string(plat::NetCtl::kDhcpLeaseMax + 100, 'x'));
  ASSERT_EQ(net.ReadDhcpLease("eth0", text), 0);
  EXPECT_EQ(text.size(), plat::NetCtl::kDhcpLeaseMax);
}

TEST_F(DhcpFiles, ScriptedLeaseAnswersInPlaceOfTheFilesUntilCleared) {
  plat::RecordingNetCtl net;
  tvtest::WriteFile(File("dhcpcd-eth0.pid"), "123\n");
  tvtest::WriteFile(File("dhcpcd-eth0.info"), "IPADDR=10.1.2.3\n");
  std::string text;
  net.SetDhcpLease("eth0", 0xC0A80B14u, 0xFFFFFF00u, 0xC0A80B01u);
  ASSERT_EQ(net.ReadDhcpLease("eth0", text), 0);
  EXPECT_EQ(text, "IPADDR=192.168.11.20\nNETMASK=255.255.255.0\nGATEWAY=192.168.11.1\n");
  net.SetDhcpLeaseText("eth0", "");  // no server answers: no lease, as before the client started
  EXPECT_EQ(net.ReadDhcpLease("eth0", text), ESRCH);
  net.ClearDhcpLease("eth0");
  // The files were there all along; their text appears only now because the scripted entry came
  // first.
  ASSERT_EQ(net.ReadDhcpLease("eth0", text), 0);
  EXPECT_EQ(text, "IPADDR=10.1.2.3\n");
}

// Only reads, so it needs no special rights, just a host with a loopback interface.
TEST(LinuxNetCtl, ReadsTheHostsLoopback) {
  plat::LinuxNetCtl net;
  std::string text;
  ASSERT_EQ(net.ReadDeviceList(text), 0);
  EXPECT_NE(text.find("lo:"), std::string::npos);
  uint32_t flags = 0;
  ASSERT_EQ(net.GetFlags("lo", &flags), 0);
  EXPECT_TRUE(flags & IFF_LOOPBACK);
  EXPECT_EQ(net.GetFlags("no-such-if0", &flags), ENODEV);
  // This name is too long for the request record and is refused before any ioctl; the one above
  // fits, and the kernel itself rejects it.
  EXPECT_EQ(net.GetFlags("a-name-longer-than-ifnamsiz", &flags), ENODEV);
  uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(net.GetHwAddress("lo", mac), 0);
  EXPECT_EQ(std::string(mac, mac + 6), std::string(6, '\0'));  // the loopback's is all zero
  EXPECT_EQ(net.GetHwAddress("no-such-if0", mac), ENODEV);
}

TEST(NetCtl, ScopedFakeReplacesTheHostAndGivesItBack) {
  {
    // The inner block ends the fake's life, and its end must put the host's control back. The cast
    // below checks the type, as the host object has no public name.
    plat::ScopedRecordingNetCtl fake;
    EXPECT_EQ(&plat::GetNetCtl(), &*fake);
  }
  EXPECT_NE(dynamic_cast<plat::LinuxNetCtl*>(&plat::GetNetCtl()), nullptr);
}

}  // namespace

TEST(RecordingNetCtl, TheLogKeepsItsNewestLinesWithinItsBound) {
  plat::RecordingNetCtl net;
  net.AddInterface("eth0", {});
  // Ten changes past the bound force at least one cut of the oldest lines.
  const size_t changes = plat::RecordingNetCtl::kLogLines + 10;
  for (size_t i = 0; i < changes; ++i) ASSERT_EQ(net.SetAddress("eth0", 0x0A000000u + uint32_t(i)), 0);
  const std::vector<std::string> log = net.Log();
  ASSERT_LE(log.size(), plat::RecordingNetCtl::kLogLines);
  ASSERT_GE(log.size(), plat::RecordingNetCtl::kLogLines / 2);
  EXPECT_EQ(log.back(), "SetAddress eth0 " + plat::DottedQuad(0x0A000000u + uint32_t(changes - 1)));
  // The lines kept are the newest, in order.
  const size_t first = changes - log.size();
  EXPECT_EQ(log.front(), "SetAddress eth0 " + plat::DottedQuad(0x0A000000u + uint32_t(first)));
}
