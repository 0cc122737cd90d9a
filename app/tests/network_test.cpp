// The network block of the user settings and the link monitor over the data-broadcast host's real
// network parameters (dtpPara_*), with eth0 in the recording network control: its link and the
// DHCP client's lease are scripted there. The monitor's passes are called one by one on the manual
// clock, a second apart, as the background thread's service checks call them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "APP_config.h"
#include "APP_settings.h"
#include "config_fakes.h"
#include "config_internal.h"
#include "dbhost.h"
#include "platform/clock.h"
#include "platform/netctl.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

// The settings wrappers' link test as App/APP_system_settings.cpp has it (that file's other wrappers
// would bring the factory store and the picture and source services along).
extern "C" int APP_SYS_Ethtest(void) { return dtpPara_IsInterfaceConnected("eth0") == 0 ? 1 : 0; }

namespace {

const std::string kInPlace = "APP_SYS_SendNotify(0x200029)";
const std::string kLost = "APP_SYS_SendNotify(0x20002a)";

constexpr uint32_t kLeaseAddress = 0xC0A80B14u;  // 192.168.11.20/24 via 192.168.11.1
const std::vector<uint8_t> kLeaseList = {192, 168, 11, 20, 255, 255, 255, 0, 192, 168, 11, 1, 0, 0, 0, 0};

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

class NetworkMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    appcfg::ClearForTest();
    cfgfake::Reset();
    dtpPara_Reset();
    for (const char* f : {"/etc/arib/Pri_config", "/etc/arib/Eth_config", "/etc/resolv.conf"})
      unlink(plat::Path(f).c_str());
    plat::MakeDirs(plat::Path("/etc/arib"));
    net_->AddInterface("eth0", {});
    net_->SetLink("eth0", false);
    ASSERT_EQ(dtpPara_init(), 0);
    // The first start's defaults (DHCP, manual name servers), with no link: nothing applied yet.
    APP_CFG_RestoreDefaultInfo(1);
    cfgfake::ClearCalls();
    net_->ClearLog();
  }
  void TearDown() override { dtpPara_Reset(); }

  // One monitor pass, a second after the last.
  int Pass() {
    clock_->AdvanceMs(1000);
    return APP_CFG_BGGetDHCPIP();
  }
  void Passes(int n) {
    for (int i = 0; i < n; i++) Pass();
  }
  static std::vector<std::string> Notes() { return cfgfake::CallsTo("APP_SYS_SendNotify"); }
  void Link(bool up) { net_->SetLink("eth0", up); }
  void Lease() { net_->SetDhcpLease("eth0", kLeaseAddress, 0xFFFFFF00u, 0xC0A80B01u); }
  void NoServer() { net_->SetDhcpLeaseText("eth0", ""); }

  // Start-up with the link up and a lease: the start's re-apply, three passes waiting for the
  // debounce, and the lease taken on the fourth.
  void StartLinkedWithLease() {
    Link(true);
    Lease();
    Passes(4);
    ASSERT_EQ(APP_CFG_EthIsConnected(), 1);
    ASSERT_EQ(Notes(), std::vector<std::string>{kInPlace});
    cfgfake::ClearCalls();
  }

  plat::ScopedRecordingNetCtl net_;
  plat::ScopedManualClock clock_;
};

TEST_F(NetworkMonitor, LinkFlappingFasterThanFivePollsIsNeverTaken) {
  StartLinkedWithLease();
  for (int period = 1; period <= 4; period++) {
    for (int cycle = 0; cycle < 6; cycle++) {
      for (bool up : {false, true}) {
        Link(up);
        for (int poll = 0; poll < period; poll++) {
          EXPECT_EQ(Pass(), -1) << "period " << period;
          EXPECT_EQ(APP_CFG_EthIsConnected(), 1) << "period " << period;
        }
      }
    }
  }
  EXPECT_TRUE(Notes().empty());
  // Five polls in a row take it over, on the fifth.
  Link(false);
  for (int poll = 1; poll <= 4; poll++) {
    EXPECT_EQ(Pass(), -1);
    EXPECT_EQ(APP_CFG_EthIsConnected(), 1);
  }
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(APP_CFG_EthIsConnected(), 0);
}

TEST_F(NetworkMonitor, DebouncePollTakesANewStateOnItsFifthSightingOnly) {
  Link(true);
  // Fresh: the last raw state counts as linked, the link state as down.
  const std::vector<int> expected = {-1, -1, -1, 0, -1, -1, -1, -1};
  for (size_t poll = 0; poll < expected.size(); poll++) EXPECT_EQ(APP_CFG_CheckEthernet(), expected[poll]) << poll;
  EXPECT_EQ(APP_CFG_EthIsConnected(), 1);
  // The reset makes the steady state a change again within four polls.
  EXPECT_EQ(APP_ResetEthStatus(), 0);
  EXPECT_EQ(APP_CFG_EthIsConnected(), 0);
  int polls = 0;
  while (APP_CFG_CheckEthernet() != 0 && polls < 8) polls++;
  EXPECT_LT(polls, 4);
  EXPECT_EQ(APP_CFG_EthIsConnected(), 1);
}

TEST_F(NetworkMonitor, PulledCableUnderDhcpPostsAddressLostOnceAndStaysIdle) {
  StartLinkedWithLease();
  EXPECT_EQ(Bytes(appcfg::InfoSnapshot().CurIPList, 16), kLeaseList);
  Link(false);
  std::vector<int> results;
  for (int i = 0; i < 30; i++) results.push_back(Pass());
  std::vector<int> expected(30, -1);
  expected[4] = 0;  // the fifth poll without a link
  EXPECT_EQ(results, expected);
  EXPECT_EQ(Notes(), std::vector<std::string>{kLost});
  EXPECT_EQ(Bytes(appcfg::InfoSnapshot().CurIPList, 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(Bytes(appcfg::InfoSnapshot().AutoDNS, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(NetworkMonitor, WithoutAServerTheNinthPassPostsLostAndRestartsTheClientThenALeasePostsOnce) {
  Link(true);
  NoServer();
  Passes(3);  // the start's re-apply and the debounce
  EXPECT_TRUE(Notes().empty());
  for (int failure = 1; failure <= 9; failure++) {
    EXPECT_EQ(Pass(), 0);
    EXPECT_EQ(Notes().size(), failure < 9 ? 0u : 1u) << "failure " << failure;
  }
  EXPECT_EQ(Notes(), std::vector<std::string>{kLost});
  EXPECT_EQ(dtpPara_DhcpChild(), 0);
  EXPECT_EQ(Pass(), 0);  // the re-apply: the DHCP client (re)started on the link
  EXPECT_NE(dtpPara_DhcpChild(), 0);
  cfgfake::ClearCalls();
  Lease();
  Passes(20);
  EXPECT_EQ(Notes(), std::vector<std::string>{kInPlace});
  EXPECT_EQ(Bytes(appcfg::InfoSnapshot().CurIPList, 16), kLeaseList);
}

// A re-apply flips the link state only to make the debounce look at the link afresh; the passes
// until then wait, so a start with a link and a lease, or a re-apply asked for later, never reports
// the address lost.
TEST_F(NetworkMonitor, ReapplyWaitsForTheDebounceInsteadOfReportingTheFlippedLink) {
  Link(true);
  Lease();
  Passes(12);
  EXPECT_EQ(Notes(), std::vector<std::string>{kInPlace});
  cfgfake::ClearCalls();
  APP_CFG_ResetEth();
  Passes(12);
  EXPECT_EQ(Notes(), std::vector<std::string>{kInPlace});
}

TEST_F(NetworkMonitor, AddressListUnderDhcpWithTheLinkDownWritesOnlyTheAddress) {
  Lease();
  Passes(6);
  ASSERT_EQ(APP_CFG_EthIsConnected(), 0);
  uint8_t out[16];
  std::memset(out, 0xAA, sizeof out);
  ASSERT_EQ(APP_CFG_GetIPlist(out), 0);
  std::vector<uint8_t> expected(16, 0xAA);
  std::fill(expected.begin(), expected.begin() + 4, 0);
  EXPECT_EQ(Bytes(out, 16), expected);
  // With the link: the lease, whole.
  Link(true);
  Passes(5);
  ASSERT_EQ(APP_CFG_EthIsConnected(), 1);
  std::memset(out, 0xAA, sizeof out);
  ASSERT_EQ(APP_CFG_GetIPlist(out), 0);
  EXPECT_EQ(Bytes(out, 16), kLeaseList);
  EXPECT_EQ(APP_CFG_GetIPlist(nullptr), -1);
}

TEST_F(NetworkMonitor, FixedAddressIsStoredWithoutALinkAndReachesEth0WithIt) {
  const uint8_t list[16] = {10, 0, 0, 2, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(APP_CFG_SetIPlist(list), -1);  // under DHCP: refused, nothing stored
  EXPECT_EQ(Bytes(appcfg::InfoSnapshot().UserIPList, 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(APP_CFG_SetIPEthType(0), 0);
  EXPECT_EQ(Notes(), std::vector<std::string>{kInPlace});
  const uint32_t writes = appcfg::InfoWrites();
  EXPECT_EQ(APP_CFG_SetIPlist(list), -1);  // no link: stored and saved, not applied
  EXPECT_EQ(Bytes(appcfg::InfoSnapshot().UserIPList, 16), Bytes(list, 16));
  EXPECT_EQ(appcfg::InfoWrites(), writes + 1);
  EXPECT_TRUE(net_->Log().empty());
  Link(true);
  Passes(8);
  plat::RecordingNetCtl::Interface eth0;
  ASSERT_TRUE(net_->GetInterface("eth0", &eth0));
  EXPECT_EQ(eth0.address, 0x0A000002u);
  EXPECT_EQ(eth0.netmask, 0xFF000000u);
}

TEST_F(NetworkMonitor, AutomaticNameServersAreRefusedWithAFixedAddress) {
  const uint8_t servers[8] = {8, 8, 8, 8, 1, 1, 1, 1};
  ASSERT_EQ(APP_CFG_SetDNSIP(servers), 0);
  ASSERT_EQ(APP_CFG_SetIPEthType(0), 0);
  const uint32_t writes = appcfg::InfoWrites();
  unlink(plat::Path("/etc/resolv.conf").c_str());
  EXPECT_EQ(APP_CFG_SetDNSType(1), 0);  // stored as manual, saved, the user's servers applied
  uint32_t type = 9;
  ASSERT_EQ(APP_CFG_GetDNSType(&type), 0);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(appcfg::InfoWrites(), writes);  // the record did not change: nothing to write
  const auto resolver = tvtest::ReadFile(plat::Path("/etc/resolv.conf"));
  EXPECT_EQ(std::string(resolver.begin(), resolver.end()), "nameserver 8.8.8.8\nnameserver 1.1.1.1\n");
  // Under DHCP automatic servers are kept, and then the user's are refused.
  ASSERT_EQ(APP_CFG_SetIPEthType(1), 0);
  EXPECT_EQ(APP_CFG_SetDNSType(1), -1);
  EXPECT_EQ(APP_CFG_SetDNSIP(servers), -1);
}

// The menu's setters on this thread while the background thread's passes run: every change
// and every pass runs whole under the network lock, so the last setting wins and is applied.
TEST_F(NetworkMonitor, SettersOnOneThreadWhilePassesRunOnAnother) {
  Link(true);
  Lease();
  const uint8_t a[16] = {10, 0, 0, 2, 255, 0, 0, 0, 10, 0, 0, 1, 0, 0, 0, 0};
  const uint8_t b[16] = {172, 16, 5, 9, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t servers[8] = {9, 9, 9, 9, 8, 8, 4, 4};
  std::atomic<bool> stop{false};
  std::thread monitor([&] {
    while (!stop.load()) Pass();
  });
  for (int i = 0; i < 40; i++) {
    APP_CFG_SetIPEthType(static_cast<uint32_t>(i % 2));
    APP_CFG_SetIPlist(i % 3 ? a : b);
    APP_CFG_SetDNSType(static_cast<uint32_t>(i % 4 == 0));
    APP_CFG_SetDNSIP(servers);
    uint8_t out[16];
    APP_CFG_GetIPlist(out);
    APP_CFG_EthIsConnected();
    if (i % 10 == 0) Link(i % 20 != 0);
  }
  Link(true);
  APP_CFG_SetIPEthType(0);
  APP_CFG_SetIPlist(b);
  stop.store(true);
  monitor.join();
  Passes(10);
  plat::RecordingNetCtl::Interface eth0;
  ASSERT_TRUE(net_->GetInterface("eth0", &eth0));
  EXPECT_EQ(eth0.address, 0xAC100509u);
  EXPECT_EQ(eth0.netmask, 0xFFFF0000u);
  uint32_t mode = 9;
  uint8_t block[16];
  ASSERT_EQ(dtpPara_GetPriEthType(&mode, block), 0);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(Bytes(block, 16), Bytes(b, 16));
  EXPECT_EQ(dtpPara_DhcpChild(), 0);  // the fixed address stopped the client
  // The last setting's save is the stored record.
  const APPInfo memory = appcfg::InfoSnapshot();
  ASSERT_EQ(APP_CFG_RestoreInfo(), 0);
  const APPInfo stored = appcfg::InfoSnapshot();
  EXPECT_EQ(stored.IPEthType, memory.IPEthType);
  EXPECT_EQ(stored.DNSType, memory.DNSType);
  EXPECT_EQ(Bytes(stored.UserIPList, 16), Bytes(b, 16));
  EXPECT_EQ(Bytes(stored.UserDNS, 8), Bytes(servers, 8));
}

}  // namespace
