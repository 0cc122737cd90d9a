// Network parameters: the settings files, the Ethernet configuration applied through the recording
// network control, the DHCP client (a stand-in program), the resolver file and route requests.
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "dbhost_internal.h"
#include "platform/netctl.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

// Drives the network parameter functions against files below a test root and a network control
// that records its calls, then compares stored bytes, logged calls and return codes. Stored files
// and NETSTART have to be in place before dtpPara_init, which reads them once; a test that needs
// another start resets the module first. Setting a mode applies it to the interface and saves it.
// The DHCP client is a real child process, so tests wait for its pid file before they rely on its
// output. Route requests go through INET_rinput to the same recording control.
std::string Root(const std::string& system_path) { return plat::Path(system_path); }
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
std::vector<uint8_t> Bytes(const std::string& path) { return tvtest::ReadFile(path); }
// The structure starts zeroed, so a missing file yields mode 0, which matches none of the expected
// modes, instead of leftover stack bytes.
mode_t Mode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Builds the 16-byte parameter block: address, netmask and gateway in groups of four octets, then
// a fourth group. Octets that are not given stay zero, so Block({10, 0, 0, 2, 255, 0, 0, 0}) has
// no gateway. Pass at most 16, because the index is not checked.
std::vector<uint8_t> Block(std::initializer_list<int> octets) {
  std::vector<uint8_t> b(16, 0);
  size_t i = 0;
  for (int o : octets) b[i++] = static_cast<uint8_t>(o);
  return b;
}

// Builds the expected image of Eth_config: the mode as four bytes with the high byte first, the
// DHCP block at offset 4 and the fixed block at offset 20, 36 bytes in all. Mode 1 for DHCP gives
// 0, 0, 0, 1.
std::vector<uint8_t> EthRecord(uint32_t mode, const std::vector<uint8_t>& dhcp, const std::vector<uint8_t>& fixed) {
  std::vector<uint8_t> r = {uint8_t(mode >> 24), uint8_t(mode >> 16), uint8_t(mode >> 8), uint8_t(mode)};
  r.insert(r.end(), dhcp.begin(), dhcp.end());
  r.insert(r.end(), fixed.begin(), fixed.end());
  return r;
}

class NetParams : public testing::Test {
 protected:
  void SetUp() override {
    dtpPara_Reset();
    dtpPara_SetDhcpProgram(FAKE_DHCPCD_PATH);
    // A NETSTART inherited from the shell would make dtpPara_init configure the interface and put
    // unexpected lines in the log.
    unsetenv("NETSTART");
    unsetenv("FAKE_DHCPCD_LEASE");
    // Files left by an earlier test would be read as stored settings, or taken as a sign that the
    // client is ready.
    for (const char* f : {"/etc/arib/Pri_config", "/etc/arib/Eth_config", "/etc/resolv.conf",
                          "/etc/dhcpc/dhcpcd-eth0.pid", "/etc/dhcpc/dhcpcd-eth0.info", "/etc/dhcpc/dhcpcd-args"})
      unlink(Root(f).c_str());
    // The directory has to exist before dtpPara_init, which writes default files when it finds
    // none.
    plat::MakeDirs(Root("/etc/arib"));
    net_->AddInterface("eth0", {});
  }
  void TearDown() override {
    dtpPara_Reset();
    dtpPara_SetDhcpProgram(nullptr);
    unsetenv("NETSTART");
  }

  // The stand-in DHCP client has written its files.
  static bool ClientReady() {
    return tvtest::WaitFor([] { return Exists(Root("/etc/dhcpc/dhcpcd-eth0.pid")); }, 20000);
  }

  // As a fixture member it is built before SetUp and destroyed after TearDown, so the reset in
  // TearDown still runs while it exists.
  plat::ScopedRecordingNetCtl net_;
};

TEST_F(NetParams, MissingFilesGiveEthernetAndDhcpWithZeroBlocksAndAreWritten) {
  ASSERT_EQ(dtpPara_init(), 0);
  // The odd starting values, like the 0xAA fill, make sure that the expected defaults were really
  // written by the getters.
  uint32_t priority = 9, mode = 9;
  std::vector<uint8_t> block(16, 0xAA);
  ASSERT_EQ(dtpPara_GetPriority(&priority), 0);
  ASSERT_EQ(dtpPara_GetPriEthType(&mode, block.data()), 0);
  EXPECT_EQ(priority, DTP_PARA_PRIORITY_ETH);
  EXPECT_EQ(mode, DTP_PARA_MODE_DHCP);
  EXPECT_EQ(block, std::vector<uint8_t>(16, 0));
  EXPECT_EQ(Bytes(Root("/etc/arib/Pri_config")), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(Root("/etc/arib/Eth_config")), EthRecord(1, Block({}), Block({})));
  EXPECT_EQ(Mode(Root("/etc/arib/Eth_config")), 0600u);
  EXPECT_EQ(Mode(Root("/etc/arib/Pri_config")), 0600u);
  // Without NETSTART, initialisation reads and writes files but leaves the interface alone.
  EXPECT_TRUE(net_->Log().empty());
  EXPECT_EQ(dtpPara_init(), 0);  // once only
}

TEST_F(NetParams, StoredFilesAreReadAsTheSetWroteThem) {
  // The length is given because the literal begins with zero bytes and would otherwise become an
  // empty string.
  tvtest::WriteFile(Root("/etc/arib/Pri_config"), std::string("\0\0\0\x05", 4));
  const auto stored = EthRecord(0, Block({}), Block({10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1, 1, 2, 3, 4}));
  tvtest::WriteFile(Root("/etc/arib/Eth_config"), stored.data(), stored.size());
  ASSERT_EQ(dtpPara_init(), 0);
  uint32_t priority = 0, mode = 9;
  uint8_t block[16];
  ASSERT_EQ(dtpPara_GetPriority(&priority), 0);
  EXPECT_EQ(priority, DTP_PARA_PRIORITY_PPP);  // any non-zero word
  ASSERT_EQ(dtpPara_GetPriEthType(&mode, block), 0);
  EXPECT_EQ(mode, DTP_PARA_MODE_FIXED);
  // Offset 20 skips the mode word and the DHCP block, which leaves the fixed block. The getter
  // hands out the block that belongs to the current mode.
  EXPECT_EQ(std::vector<uint8_t>(block, block + 16), std::vector<uint8_t>(stored.begin() + 20, stored.end()));
  const uint32_t ppp = 0;
  ASSERT_EQ(dtpPara_SetPriority(&ppp), 0);
  EXPECT_EQ(Bytes(Root("/etc/arib/Pri_config")), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(NetParams, BeforeInitialisationGettersFailAndNullsAreMissingArguments) {
  uint32_t word;
  uint8_t block[16];
  EXPECT_EQ(dtpPara_GetPriority(&word), -1);
  EXPECT_EQ(dtpPara_GetPriEthType(&word, block), -1);
  EXPECT_EQ(dtpPara_SetPriEthType(&word, block), -1);
  // Nothing has been initialised here either, yet the result is -2, so the null check comes before
  // the state check.
  EXPECT_EQ(dtpPara_GetPriority(nullptr), -2);
  EXPECT_EQ(dtpPara_GetEthPara(nullptr, block), -2);
  EXPECT_EQ(dtpPara_SetDNS(nullptr), -2);
  EXPECT_EQ(dtpPara_GetNetDevName(nullptr, 4), -2);
}

TEST_F(NetParams, FixedToDhcpDeletesTheDefaultRouteOnlyForANonZeroGateway) {
  struct Case {
    std::vector<uint8_t> fixed;
    std::vector<std::string> log;
  };
  // The second block has a zero gateway, so no default route is added on the way to the fixed
  // address and none is deleted on the way back to DHCP. In the first, the DeleteRoute line comes
  // from the change to DHCP.
  const std::vector<Case> cases = {
      {Block({192, 168, 1, 5, 255, 255, 255, 0, 192, 168, 1, 1}),
       {"SetAddress eth0 192.168.1.5", "SetNetmask eth0 255.255.255.0", "SetFlags eth0 0x1",
        "AddRoute 0.0.0.0/0.0.0.0 gw 192.168.1.1 dev eth0 flags UG", "DeleteRoute 0.0.0.0/0.0.0.0 flags U"}},
      {Block({192, 168, 1, 5, 255, 255, 255, 0}),
       {"SetAddress eth0 192.168.1.5", "SetNetmask eth0 255.255.255.0", "SetFlags eth0 0x1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log.size());
    // Initialisation takes effect once only, so each case starts the module again. The interface
    // is replaced as well, so that no address from the previous case remains on it.
    dtpPara_Reset();
    net_->RemoveInterface("eth0");
    net_->AddInterface("eth0", {});
    net_->ClearLog();
    ASSERT_EQ(dtpPara_init(), 0);
    const uint32_t fixed = DTP_PARA_MODE_FIXED, dhcp = DTP_PARA_MODE_DHCP;
    ASSERT_EQ(dtpPara_SetPriEthType(&fixed, c.fixed.data()), 0);
    // The mode word is 0 for fixed, and the DHCP block keeps its own place in the record, still
    // zero.
    EXPECT_EQ(Bytes(Root("/etc/arib/Eth_config")), EthRecord(0, Block({}), c.fixed));
    ASSERT_EQ(dtpPara_SetPriEthType(&dhcp, Block({}).data()), 0);
    EXPECT_EQ(net_->Log(), c.log);
    EXPECT_GT(dtpPara_DhcpChild(), 0);
    EXPECT_EQ(dtvNet_GetDhcpStartSign(), 1);
    ASSERT_TRUE(ClientReady());
  }
}

TEST_F(NetParams, RefusedFixedAddressChangesNothingAndFails) {
  ASSERT_EQ(dtpPara_init(), 0);
  const uint32_t dhcp = DTP_PARA_MODE_DHCP, fixed = DTP_PARA_MODE_FIXED;
  // The 1, 2, 3, 4 in the DHCP block is a mark: the loop below checks that it survives each
  // refusal.
  ASSERT_EQ(dtpPara_SetPriEthType(&dhcp, Block({1, 2, 3, 4}).data()), 0);
  const pid_t child = dtpPara_DhcpChild();
  ASSERT_GT(child, 0);
  ASSERT_TRUE(ClientReady());
  const auto file = Bytes(Root("/etc/arib/Eth_config"));
  net_->ClearLog();
  // A netmask with a hole, address 0.0.0.0, and a good block the network stack refuses.
  const std::vector<std::vector<uint8_t>> refused = {Block({192, 168, 1, 5, 255, 255, 0, 255}),
                                                     Block({0, 0, 0, 0, 255, 255, 255, 0}),
                                                     Block({192, 168, 1, 5, 255, 255, 255, 0, 192, 168, 1, 1})};
  for (size_t i = 0; i < refused.size(); i++) {
    // The first two blocks are refused for their own values. The third is valid, so the network
    // control has to be told to fail.
    if (i == 2) net_->Fail("SetAddress", EPERM);
    EXPECT_EQ(dtpPara_SetPriEthType(&fixed, refused[i].data()), -1) << i;
    uint32_t mode = 9;
    uint8_t block[16];
    ASSERT_EQ(dtpPara_GetPriEthType(&mode, block), 0);
    EXPECT_EQ(mode, DTP_PARA_MODE_DHCP);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 16), Block({1, 2, 3, 4}));
    EXPECT_EQ(Bytes(Root("/etc/arib/Eth_config")), file);
    EXPECT_EQ(dtpPara_DhcpChild(), child);  // the client runs on
    // Signal 0 sends nothing and only asks whether the process exists.
    EXPECT_EQ(kill(child, 0), 0);
  }
  // One line for three attempts: the first two blocks never reached the network control, and after
  // the failed SetAddress no netmask, flags or route followed.
  EXPECT_EQ(net_->Log(), (std::vector<std::string>{"SetAddress eth0 192.168.1.5 failed"}));
}

TEST_F(NetParams, DhcpLeaseComesFromTheClientsFilesAndOnlyOurChildIsStopped) {
  ASSERT_EQ(dtpPara_init(), 0);
  const uint32_t dhcp = DTP_PARA_MODE_DHCP, fixed = DTP_PARA_MODE_FIXED;
  uint8_t block[16];
  // The fill shows that the zeros expected next are written by the call and not left over.
  std::memset(block, 0xAA, sizeof block);
  ASSERT_EQ(dtpPara_GetEthPara(&dhcp, block), 0);  // no client: zeros
  EXPECT_EQ(std::vector<uint8_t>(block, block + 16), Block({}));

  // A process that merely looks like a DHCP client is not ours and is left alone.
  const pid_t stranger = fork();
  if (stranger == 0) {
    // The second argument becomes argv[0], so the sleeping process appears under a DHCP client's
    // name. Code that searched the process list by name would stop it by mistake.
    execl("/bin/sleep", "/etc/ppp/dhcpcd", "300", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves the child at once, without running the test
    // program's exit handlers a second time.
    _exit(127);
  }
  ASSERT_GT(stranger, 0);

  ASSERT_EQ(dtpPara_SetPriEthType(&dhcp, Block({}).data()), 0);
  const pid_t child = dtpPara_DhcpChild();
  ASSERT_TRUE(ClientReady());
  const auto args = Bytes(Root("/etc/dhcpc/dhcpcd-args"));
  EXPECT_EQ(std::string(args.begin(), args.end()), std::string(FAKE_DHCPCD_PATH) + "\neth0\n");
  ASSERT_EQ(dtpPara_GetEthPara(&dhcp, block), 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 16), Block({192, 168, 11, 20, 255, 255, 255, 0, 192, 168, 11, 1}));

  ASSERT_EQ(dtpPara_SetPriEthType(&fixed, Block({10, 0, 0, 2, 255, 0, 0, 0}).data()), 0);
  EXPECT_EQ(dtpPara_DhcpChild(), 0);
  // A child that was killed but not waited for would still be found by signal 0, so a failure with
  // ESRCH shows that it was reaped too.
  EXPECT_EQ(kill(child, 0), -1);  // stopped and reaped
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(Exists(Root("/etc/dhcpc/dhcpcd-eth0.pid")));
  EXPECT_EQ(dtvNet_GetDhcpStartSign(), 0);
  EXPECT_EQ(kill(stranger, 0), 0);
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
  ASSERT_EQ(dtpPara_GetEthPara(&fixed, block), 0);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 16), Block({10, 0, 0, 2, 255, 0, 0, 0}));
}

TEST_F(NetParams, OnlyLoopbackAndPppGiveNoDeviceAndDhcpStartsNothing) {
  net_->RemoveInterface("eth0");
  net_->AddInterface("ppp0", {});
  ASSERT_EQ(dtpPara_init(), 0);
  char name[32] = "x";
  EXPECT_EQ(dtpPara_GetNetDevName(name, sizeof name), -1);
  const uint32_t dhcp = DTP_PARA_MODE_DHCP;
  // The mode is accepted even though there is no device to run a client on, so success here does
  // not mean that a client exists.
  ASSERT_EQ(dtpPara_SetPriEthType(&dhcp, Block({}).data()), 0);
  EXPECT_EQ(dtpPara_DhcpChild(), 0);
  EXPECT_EQ(dtvNet_GetDhcpStartSign(), 0);
}

TEST_F(NetParams, DeviceNameIsTheFirstListedBesidesLoopbackAndPpp) {
  // The text has the layout of /proc/net/dev: two heading lines, then names that end at a colon.
  // Since pppx is passed over as well, the ppp test goes by prefix and needs no digit. usb0 wins
  // over eth0 because it is listed first.
  net_->SetDeviceListText(
      "Inter-|   Receive\n face |bytes\n    lo: 1 2\n  ppp0: 3 4\n  pppx: 5\n  usb0: 6 7\n  eth0: 8\n");
  char name[8];
  ASSERT_EQ(dtpPara_GetNetDevName(name, sizeof name), 0);
  EXPECT_STREQ(name, "usb0");
  // Room for two letters and the closing zero: a long name is cut and terminated, and the call
  // still succeeds.
  char small[3];
  ASSERT_EQ(dtpPara_GetNetDevName(small, sizeof small), 0);
  EXPECT_STREQ(small, "us");
}

TEST_F(NetParams, NetstartAppliesTheFixedConfigurationAtInitialisation) {
  const auto stored = EthRecord(0, Block({}), Block({10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1}));
  tvtest::WriteFile(Root("/etc/arib/Eth_config"), stored.data(), stored.size());
  // Must be set before dtpPara_init, which is where it is looked at.
  setenv("NETSTART", "1", 1);
  ASSERT_EQ(dtpPara_init(), 0);
  EXPECT_EQ(net_->Log(), (std::vector<std::string>{"SetAddress eth0 10.1.2.3", "SetNetmask eth0 255.255.0.0",
                                                   "SetFlags eth0 0x1",
                                                   "AddRoute 0.0.0.0/0.0.0.0 gw 10.1.0.1 dev eth0 flags UG"}));
}

TEST_F(NetParams, NetstartStartsDhcpOnlyForEthernetFirst) {
  struct Case {
    const char* netstart;  // null: unset
    const char* priority;  // the stored word
    bool started;
  };
  // Eth_config was removed by SetUp, so the mode is DHCP throughout, and only NETSTART and the
  // priority decide. The last case has NETSTART at 1 but a non-zero priority word, so the client
  // stays off.
  const std::vector<Case> cases = {{"1", "\0\0\0\0", true}, {"0", "\0\0\0\0", false}, {nullptr, "\0\0\0\0", false},
                                   {"1", "\0\0\0\1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.netstart ? c.netstart : "unset");
    dtpPara_Reset();
    // A pid file from an earlier case would satisfy ClientReady before the new client had written
    // anything.
    unlink(Root("/etc/dhcpc/dhcpcd-eth0.pid").c_str());
    // The stored word holds zero bytes, so its length of 4 has to be given.
    tvtest::WriteFile(Root("/etc/arib/Pri_config"), std::string(c.priority, 4));
    if (c.netstart) {
      setenv("NETSTART", c.netstart, 1);
    } else {
      unsetenv("NETSTART");
    }
    ASSERT_EQ(dtpPara_init(), 0);
    EXPECT_EQ(dtpPara_DhcpChild() > 0, c.started);
    EXPECT_EQ(dtvNet_GetDhcpStartSign(), c.started ? 1 : 0);
    if (c.started) {
      ASSERT_TRUE(ClientReady());
    }
  }
}

TEST_F(NetParams, ResolverFileIsWrittenAsTwoLinesAndReadSkippingBadAddresses) {
  const uint8_t pair[8] = {10, 0, 0, 1, 0, 0, 0, 0};
  ASSERT_EQ(dtpPara_SetDNS(pair), 0);
  const auto written = Bytes(Root("/etc/resolv.conf"));
  EXPECT_EQ(std::string(written.begin(), written.end()), "nameserver 10.0.0.1\nnameserver 0.0.0.0\n");
  EXPECT_EQ(Mode(Root("/etc/resolv.conf")), 0644u);

  struct Case {
    const char* text;
    std::vector<uint8_t> pair;
  };
  const std::vector<Case> cases = {
      {"nameserver 10.0.0.300\nnameserver 10.0.0.1\n", {10, 0, 0, 1, 0, 0, 0, 0}},
      {"nameserver 192.168.0.1\n", {192, 168, 0, 1, 0, 0, 0, 0}},  // one server: the secondary stays zero
      {"# comment\nsearch lan\nnameserver   8.8.8.8\nnameserver 8.8.4.4\nnameserver 1.1.1.1\n",
       {8, 8, 8, 8, 8, 8, 4, 4}},
      {"nameserver\nnameserver x.y\nnameserver 1.2.3\nnameserver 1.2.3.4.5\n", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tvtest::WriteFile(Root("/etc/resolv.conf"), c.text);
    uint8_t got[8];
    std::memset(got, 0xAA, sizeof got);
    ASSERT_EQ(dtpPara_GetDNS(got), 0);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 8), c.pair);
  }
  unlink(Root("/etc/resolv.conf").c_str());
  uint8_t got[8];
  // A missing file fails, unlike an empty one, which succeeds with zeros.
  EXPECT_EQ(dtpPara_GetDNS(got), -1);
}

TEST_F(NetParams, LeaseValuesOutsideAnOctetAreLeftZero) {
  // Left unset on purpose of the check: ParseLease has to write all 12 bytes, including those of
  // values it rejects.
  uint8_t block[12];
  // Each value is judged by itself. 300 does not fit an octet, so the whole address stays zero,
  // while the netmask on the next line is still taken.
  const std::string lease = "IPADDR=10.0.0.300\nNETMASK=255.255.255.0\nGATEWAY=\n";
  dbhost::ParseLease(lease.data(), lease.size(), block);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 12), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}));
}

// One request to INET_rinput. In the table, action 1 adds a route and 2 deletes one, while 3 and 4
// are turned down with result 1. The arguments are the words that follow the action.
struct RouteCase {
  uint32_t action;
  std::vector<const char*> args;
  // 0 for success, 1 for wording that does not parse, such as a /33 prefix or a second gw, and -1
  // for a value that is refused, such as mss 63, or a failure in the network control.
  int result;
  std::string log;  // the network control's line, empty for none
};

TEST_F(NetParams, RouteRequests) {
  // Needed by the case that names usb0. eth9 is never added, so the case that names it fails
  // inside the network control and still leaves a log line.
  net_->AddInterface("usb0", {});
  const std::vector<RouteCase> cases = {
      {1, {"10.1.0.0/16", "dev", "eth0"}, 0, "AddRoute 10.1.0.0/255.255.0.0 dev eth0 flags U"},
      {1, {"10.1.2.3/32", "eth0"}, 0, "AddRoute 10.1.2.3/255.255.255.255 dev eth0 flags UH"},
      {1, {"#host", "10.9.9.9", "gw", "10.0.0.1"}, 0, "AddRoute 10.9.9.9/255.255.255.255 gw 10.0.0.1 flags UGH"},
      {1, {"#host", "10.9.9.9", "netmask", "255.255.0.0"}, -1, ""},
      {1, {"#net", "10.2.0.0", "netmask", "255.255.0.255"}, -1, ""},
      {1, {"#net", "10.2.0.1", "netmask", "255.255.0.0"}, -1, ""},
      {1, {"#net", "10.3.0.0", "netmask", "255.255.0.0", "mss", "64", "window", "128", "mod", "dyn", "reinstate",
           "dev", "usb0"},
       0, "AddRoute 10.3.0.0/255.255.0.0 dev usb0 mss 64 window 128 flags URDM"},
      {1, {"default", "gw", "default"}, -1, ""},  // a network as gateway
      {1, {"10.4.0.0/16", "mss", "63"}, -1, ""},
      {1, {"10.4.0.0/16", "mss", "65537"}, -1, ""},
      {1, {"10.4.0.0/16", "mtu", "65536"}, 0, "AddRoute 10.4.0.0/255.255.0.0 mss 65536 flags U"},
      {1, {"10.5.0.0/16", "window", "127"}, -1, ""},
      {1, {"10.5.0.0/16", "window", "x"}, -1, ""},
      {1, {"10.6.0.0/16", "netmask", "255.255.0.0"}, 1, ""},  // a netmask after a prefix
      {1, {"10.6.0.0/33"}, 1, ""},
      {1, {"10.6.0.0/16x"}, 1, ""},
      {1, {"10.6.0.0/16", "gw", "10.0.0.1", "gw", "10.0.0.2"}, 1, ""},
      {1, {"10.6.0.0/16", "metric"}, 1, ""},
      {1, {"10.6.0.0/16", "metric", "3", "irtt", "5", "reject"}, 0, "AddRoute 10.6.0.0/255.255.0.0 flags U"},
      {1, {"10.7.0.0/16", "bogus", "word", "eth0"}, 1, ""},
      {1, {"#host"}, 1, ""},
      {1, {}, 1, ""},
      {3, {"default"}, 1, ""},
      {4, {"default"}, 1, ""},
      {1, {"10.8.0.0/16", "dev", "eth9"}, -1, "AddRoute 10.8.0.0/255.255.0.0 dev eth9 flags U failed"},
      {2, {"10.1.0.0/16"}, 0, "DeleteRoute 10.1.0.0/255.255.0.0 flags U"},
      {2, {"10.1.0.0/16"}, -1, "DeleteRoute 10.1.0.0/255.255.0.0 flags U failed"},
  };
  for (const RouteCase& c : cases) {
    std::string text = std::to_string(c.action);
    for (const char* a : c.args) text += std::string(" ") + a;
    SCOPED_TRACE(text);
    std::vector<std::string> words(c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The strings are all in place before pointers to them are taken. Adding to words after this
    // could move them and leave argv pointing at freed memory. They are copies because argv wants
    // writable characters.
    for (auto& w : words) argv.push_back(&w[0]);
    // INET_rinput gets no count, so the null entry marks the end of the words.
    argv.push_back(nullptr);
    // Clears the recorded lines only. The routes stay, and the delete cases rely on that.
    net_->ClearLog();
    EXPECT_EQ(INET_rinput(c.action, 0, argv.data()), c.result);
    const auto log = net_->Log();
    if (c.log.empty())
      EXPECT_TRUE(log.empty()) << (log.empty() ? "" : log[0]);
    else
      EXPECT_EQ(log, std::vector<std::string>{c.log});
  }
  char word[] = "default";
  char* argv[] = {word, nullptr};
  EXPECT_EQ(INET_rinput(1, 0x40, argv), 1);  // the routing cache
}

}  // namespace
