// The MAC address and factory services on the simulated board: the microcontroller simulator's
// EEPROM behind the serial bridge, eth0 of the recording network control, the simulated USB stick
// and the real factory store. The address in the file, on eth0 and in the EEPROM after a start, an
// allocation from the stick's list (the inclusive limit, the carry, the end of the list, a read-back
// that differs), the list's first record, the transfers to and from the stick, the USB test, the
// aging mode and colours and the factory reset with the next start.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "APP_factory.h"
#include "facservice_fakes.h"
#include "facservice_internal.h"
#include "factory_internal.h"
#include "link_bench.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/netctl.h"
#include "platform/paths.h"
#include "platform/usbstick.h"
#include "tvtest/tvtest.h"

// The input layer asks the factory settings for the aging mode: the real store answers.

namespace {

using Bytes = std::vector<uint8_t>;
using facservice_test::Calls;
using facservice_test::CallsStartingWith;
using facservice_test::Given;

// The same six bytes as ADDR0 to ADDR5 in the system.cfg that SetUp writes; the two must be
// changed together.
const Bytes kBoardMac = {0x00, 0x1c, 0x7e, 0x12, 0x34, 0x56};

// Takes the path as the set knows it and reads it under the test's root. A failed read is not
// reported, so compare the bytes or use Exists where a missing file matters.
Bytes FileBytes(const std::string& system_path) {
  Bytes bytes;
  plat::ReadWholeFile(plat::Path(system_path), bytes);
  return bytes;
}
bool Exists(const std::string& system_path) { return access(plat::Path(system_path).c_str(), F_OK) == 0; }

// A 16-byte list record: the address, and the limit of bytes 3 to 5 in bytes 13 to 15.
Bytes Record(const Bytes& mac, uint32_t limit) {
  // Bytes 6 to 12 stay 0. The limit is stored high byte first: 0x3c4dfe becomes 3c 4d fe.
  Bytes r(16, 0);
  std::copy(mac.begin(), mac.end(), r.begin());
  r[13] = static_cast<uint8_t>(limit >> 16);
  r[14] = static_cast<uint8_t>(limit >> 8);
  r[15] = static_cast<uint8_t>(limit);
  return r;
}
// The record must hold at least six bytes.
Bytes Mac(const Bytes& record) { return Bytes(record.begin(), record.begin() + 6); }
// `a` is taken by value, so the caller's record stays as it was and calls can be nested to build
// longer lists.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Puts real code between simulated ends: the EEPROM behind the serial link, eth0 in the recording
// network control and the stick's medium as a directory. Tests set and read these ends directly,
// and use the services only for the step under test.
class FacService : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    cwd_ = here;
    // system.cfg is written below by a relative path, so the working directory must be the test's
    // root first; the old one is kept for TearDown.
    ASSERT_EQ(chdir(tvtest::Root().c_str()), 0);
    tvtest::WriteFile("Misc/system.cfg",
                      std::string("[Display]\nPanelType = 4\nLogoSelect = 0\n[Source]\nATV = 1\n[MACADDR]\n"
                                  "ADDR0 = 0x00\nADDR1 = 0x1c\nADDR2 = 0x7e\nADDR3 = 0x12\nADDR4 = 0x34\nADDR5 = 0x56\n"));
    // The marker files are evidence in the tests (Exists), so one left from an earlier test would
    // count as a false success, and a left MACAddr would pass for a stored address.
    for (const char* f : {"/etc/backup/MACAddr", "/etc/backup/PanelWBCfg", "/etc/arib/FacInfo", "/etc/SecondGetMAC.txt",
                          "/etc/DFTMAC.txt", "/etc/MNTOrOpenFailed.txt", "/etc/MountFailedUseDFT.txt",
                          "/etc/WriteBackFailed.txt", "/etc/WritE2PFailed.txt"})
      std::remove(plat::Path(f).c_str());
    // With the files gone, the copies held in memory are dropped too; otherwise the services would
    // go on with the previous test's record.
    fac::ResetStore();
    facsvc::ResetState();
    facservice_test::ResetFakes();
    plat::RecordingNetCtl::Interface eth0;
    // eth0 starts up, so that a test can tell whether the link was taken down to set the address.
    eth0.flags = IFF_UP;
    net_->AddInterface("eth0", eth0);
    plat::SetClock(&clock_);
    ASSERT_TRUE(bench_.Start());
    UsbStick_Unmount();
    ASSERT_EQ(UsbStick_SimInsert(), 0);
    UsbStick_SimSetMountFailure(0);
    // The medium is emptied by name, since a list left on it would be allocated from.
    for (const char* f : {"maclists.bin", "macaddr", "hdusb_test.txt"})
      std::remove((std::string(UsbStick_SimMediumPath()) + "/" + f).c_str());
  }
  void TearDown() override {
    UsbStick_Unmount();
    UsbStick_SimSetMountFailure(0);
    UsbStick_SimSetNoStick(0);
    bench_.Stop();
    // The clock is a member of the fixture, so the global pointer must be given back before the
    // fixture goes.
    plat::SetClock(nullptr);
    fac::ResetStore();
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }

  mcusim::McuSim& Sim() { return bench_.sim(); }
  // Writes straight into the simulator's state, past the serial link, so it does not count in
  // EepromWrites.
  void SetEeprom(const Bytes& mac) {
    Sim().Update([&](mcusim::McuState& s) { std::copy(mac.begin(), mac.end(), s.mac); });
  }
  Bytes Eeprom() {
    const mcusim::McuState s = Sim().State();
    return Bytes(s.mac, s.mac + 6);
  }
  // Counts the commands that begin with 0x41, the address write. This also shows a rewrite of the
  // same address, which comparing the EEPROM's bytes could not.
  int EepromWrites() {
    int n = 0;
    for (const auto& c : Sim().Commands()) n += !c.empty() && c[0] == 0x41;
    return n;
  }
  // Reads the fixture's own network control; a test that installs another one has to look at that
  // one's log.
  Bytes Eth0() {
    plat::RecordingNetCtl::Interface i;
    EXPECT_TRUE(net_->GetInterface("eth0", &i));
    return Bytes(i.hw_address, i.hw_address + 6);
  }
  // A path on the medium itself, usable whether or not the stick is mounted.
  std::string Stick(const char* name) { return std::string(UsbStick_SimMediumPath()) + "/" + name; }
  void PutList(const Bytes& list) { tvtest::WriteFile(Stick("maclists.bin"), list.data(), list.size()); }
  Bytes List() {
    Bytes b;
    plat::ReadWholeFile(Stick("maclists.bin"), b);
    return b;
  }
  FacInfo Info() {
    FacInfo f;
    EXPECT_EQ(APP_FAC_GetInfo(&f), 0);
    return f;
  }

  std::string cwd_;
  plat::JumpingClock clock_;  // the services' waits for the microcontroller pass at once
  plat::ScopedRecordingNetCtl net_;
  mcusim::LinkBench bench_;
};

// ---------------------------------------------------------------- the address at start-up

TEST(MacAddress, IsValidWhenOneByteIsNeitherZeroNorFF) {
  // A mix of 00 and FF bytes alone is still no address. One other byte is enough, so
  // 00:1C:7E:00:00:00 counts as valid.
  const struct {
    Bytes mac;
    int valid;
  } cases[] = {{{0, 0, 0, 0, 0, 0}, 0}, {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 0}, {{0, 0xff, 0, 0xff, 0, 0xff}, 0},
               {{0, 0, 0, 0, 0, 1}, 1},  {{0xfe, 0xff, 0xff, 0xff, 0xff, 0xff}, 1}, {{0x00, 0x1c, 0x7e, 0, 0, 0}, 1}};
  for (const auto& c : cases) EXPECT_EQ(APP_FAC_IsValidMacAddr(c.mac.data()), c.valid);
  EXPECT_EQ(APP_FAC_IsValidMacAddr(nullptr), 0);
}

TEST_F(FacService, AllFFEepromPutsTheBoardAddressInTheFileEth0AndTheEeprom) {
  SetEeprom({0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  ASSERT_EQ(APP_FAC_Init(), 0);
  // An address that did not come from a list is stored with the limit 0.
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), Record(kBoardMac, 0));
  EXPECT_EQ(Eth0(), kBoardMac);
  EXPECT_TRUE(tvtest::WaitFor([&] { return Eeprom() == kBoardMac; }));  // the write is not answered
  EXPECT_TRUE(Exists("/etc/DFTMAC.txt"));
  // Only an address allocated from the stick's list sets this flag; the board's fallback does not.
  EXPECT_EQ(APP_FAC_MacHasUpdate(), 0);
  // The next start takes the file as it is.
  EXPECT_EQ(APP_FAC_InitMacAddr(), 0);
  // Still the one write of the first start: setting eth0 from the file leaves the EEPROM alone.
  EXPECT_EQ(EepromWrites(), 1);
}

TEST_F(FacService, AValidEepromAddressIsKeptAndNotWrittenAgain) {
  const Bytes mac = {0x00, 0x1c, 0x7e, 0xaa, 0xbb, 0xcc};
  SetEeprom(mac);
  ASSERT_EQ(APP_FAC_RestoreMacAddr(), 0);
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), Record(mac, 0));
  EXPECT_EQ(Eth0(), mac);
  EXPECT_EQ(EepromWrites(), 0);
  EXPECT_FALSE(Exists("/etc/DFTMAC.txt"));
  // The whole log is compared, so a SetFlags before or after the address would fail the test.
  EXPECT_EQ(net_->Log(), std::vector<std::string>{"SetHwAddress eth0 00:1c:7e:aa:bb:cc"});  // the link stays up
}

// A driver that takes a new address only while eth0 is down.
class DownOnlyNetCtl : public plat::RecordingNetCtl {
 public:
  // A refused attempt returns before the base class is reached, so it leaves no line in the log.
  int SetHwAddress(const std::string& device, const uint8_t mac[6]) override {
    uint32_t flags = 0;
    if (GetFlags(device, &flags) == 0 && (flags & IFF_UP)) return EBUSY;
    return RecordingNetCtl::SetHwAddress(device, mac);
  }
};

TEST_F(FacService, ADriverThatWantsEth0DownGetsItDownAndUpAgain) {
  DownOnlyNetCtl net;
  plat::RecordingNetCtl::Interface eth0;
  eth0.flags = IFF_UP | IFF_BROADCAST;
  net.AddInterface("eth0", eth0);
  // The local control replaces the fixture's for this one call. The call is checked with EXPECT,
  // not ASSERT, so that the line putting the old one back is always reached before `net` is
  // destroyed.
  plat::SetNetCtl(&net);
  const Bytes mac = {0x00, 0x1c, 0x7e, 0xaa, 0xbb, 0xcd};
  SetEeprom(mac);
  EXPECT_EQ(APP_FAC_RestoreMacAddr(), 0);
  plat::SetNetCtl(&*net_);
  // eth0 starts with up and broadcast, 0x3. Only the up bit is cleared (0x2) and then set again,
  // so the other flags survive. The first, refused attempt is not in the log.
  EXPECT_EQ(net.Log(), (std::vector<std::string>{"SetFlags eth0 0x2", "SetHwAddress eth0 00:1c:7e:aa:bb:cd",
                                                  "SetFlags eth0 0x3"}));
}

// The microcontroller does not answer: the board's address, never the pre-filled 00:1C:7E:00:00:00
// (which would pass as valid), and the EEPROM, whose content is unknown, is not overwritten.
TEST_F(FacService, AFailedEepromReadFallsBackToTheBoardAddressAndWritesNothingBack) {
  const Bytes allocated = {0x00, 0x1c, 0x7e, 0x01, 0x02, 0x03};
  // A real address is in the EEPROM, so a write-back of the fallback would destroy it; the checks
  // after the restore look for just that.
  SetEeprom(allocated);
  Sim().SetNoReply(true);
  ASSERT_EQ(APP_FAC_RestoreMacAddr(), 0);
  // Answers are switched back on before the checks.
  Sim().SetNoReply(false);
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), Record(kBoardMac, 0));
  EXPECT_EQ(Eth0(), kBoardMac);
  EXPECT_EQ(Eeprom(), allocated);
  EXPECT_EQ(EepromWrites(), 0);
  EXPECT_TRUE(Exists("/etc/SecondGetMAC.txt"));
  EXPECT_TRUE(Exists("/etc/DFTMAC.txt"));
}

TEST_F(FacService, AStoredFileSetsEth0AndADamagedOneIsRebuilt) {
  EXPECT_EQ(APP_FAC_InitMacAddr(), -1);  // missing
  const Bytes mac = {0x00, 0x1c, 0x7e, 0x00, 0x00, 0x09};
  tvtest::WriteFile(plat::Path("/etc/backup/MACAddr"), Record(mac, 7).data(), 16);
  EXPECT_EQ(APP_FAC_InitMacAddr(), 0);
  EXPECT_EQ(Eth0(), mac);
  // Fifteen bytes still hold the whole address, but a record of any other size than 16 is refused.
  tvtest::WriteFile(plat::Path("/etc/backup/MACAddr"), Record(mac, 7).data(), 15);
  EXPECT_EQ(APP_FAC_InitMacAddr(), -1);
  // The right size but no valid address: refused as well.
  const Bytes ff(16, 0xff);
  tvtest::WriteFile(plat::Path("/etc/backup/MACAddr"), ff.data(), ff.size());
  EXPECT_EQ(APP_FAC_InitMacAddr(), -1);
}

// ---------------------------------------------------------------- allocation from the stick's list

// Two records; the last one's counter 0x00FFFF carries into byte 3; the limit 0x010000 is
// inclusive; then the list is exhausted.
TEST_F(FacService, TheListCarriesIntoByte3KeepsItsLimitInclusiveAndThenEnds) {
  // The counter is bytes 3 to 5 as one 24-bit number: 0x00fffe, 0x00ffff, 0x010000, 0x010001. Only
  // the last record of the list counts.
  const Bytes first = Record({0x00, 0x1c, 0x7e, 0x00, 0xff, 0xfe}, 0x010000);
  const Bytes second = Record({0x00, 0x1c, 0x7e, 0x00, 0xff, 0xff}, 0x010000);
  const Bytes third = Record({0x00, 0x1c, 0x7e, 0x01, 0x00, 0x00}, 0x010000);
  const Bytes fourth = Record({0x00, 0x1c, 0x7e, 0x01, 0x00, 0x01}, 0x010000);
  PutList(Cat(first, second));

  ASSERT_EQ(APP_FAC_UpdateMacAddr(), 0);
  // The last record is the one given out, and its successor is appended: 0x00ffff + 1 = 0x010000,
  // with the carry in byte 3 and the limit copied along.
  EXPECT_EQ(List(), Cat(Cat(first, second), third));
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), second);
  EXPECT_EQ(Eth0(), Mac(second));
  // No wait is needed here, unlike after a start: the update reads the EEPROM back before it
  // returns.
  EXPECT_EQ(Eeprom(), Mac(second));
  EXPECT_EQ(APP_FAC_MacHasUpdate(), 1);
  EXPECT_EQ(CallsStartingWith("notify"), std::vector<std::string>{"notify 0x200037"});
  EXPECT_EQ(CallsStartingWith("APP_SYS_GetMACInfo").size(), 1u);
  EXPECT_FALSE(UsbStick_IsMounted());

  Calls().clear();
  ASSERT_EQ(APP_FAC_UpdateMacAddr(), 0);  // counter equal to the limit: still given out
  EXPECT_EQ(Eeprom(), Mac(third));
  // The successor is appended even though 0x010001 is past the limit; that record is what tells
  // the next call that the list is used up.
  EXPECT_EQ(List(), Cat(Cat(Cat(first, second), third), fourth));

  Calls().clear();
  EXPECT_EQ(APP_FAC_UpdateMacAddr(), -1);
  EXPECT_EQ(CallsStartingWith("notify"), std::vector<std::string>{"notify 0x200041"});
  // Four records of 16 bytes: the refused call appends nothing, and the set keeps the third
  // address.
  EXPECT_EQ(List().size(), 64u);
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), third);
  // The flag reached the stored record.
  fac::ResetStore();
  ASSERT_EQ(APP_FAC_RestoreInfo(), 0);
  EXPECT_EQ(APP_FAC_MacHasUpdate(), 1);
}

TEST_F(FacService, AReadBackThatDiffersReportsTheEepromFailureAndItsMarker) {
  const Bytes last = Record({0x00, 0x1c, 0x7e, 0x00, 0x00, 0x10}, 0x20);
  PutList(last);
  const Bytes before = Eeprom();
  Sim().Update([](mcusim::McuState& s) { s.mac_writes_lost = true; });
  // The result is still 0 although the EEPROM was not changed; the failure shows only in the
  // notification, the marker and the update flag.
  EXPECT_EQ(APP_FAC_UpdateMacAddr(), 0);
  EXPECT_EQ(CallsStartingWith("notify"), std::vector<std::string>{"notify 0x200045"});
  EXPECT_TRUE(Exists("/etc/WritE2PFailed.txt"));
  EXPECT_EQ(APP_FAC_MacHasUpdate(), 0);
  EXPECT_EQ(Eeprom(), before);
  // The address stays taken: in the file, on eth0 and off the list.
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), last);
  EXPECT_EQ(Eth0(), Mac(last));
  // The record given out and its successor, 2 x 16 bytes, so the next set gets another address.
  EXPECT_EQ(List().size(), 32u);
}

TEST_F(FacService, ListsThatGiveNothing) {
  const Bytes top = Record({0x00, 0x1c, 0x7e, 0xff, 0xff, 0xff}, 0xffffff);
  // Every row ends in -1 and one notification. `marker` is null where no marker file is checked,
  // and `list_after` is the stick's list once the call is over.
  const struct {
    const char* name;
    bool mount_fails;
    bool has_list;
    Bytes list;
    const char* notify;
    const char* marker;
    Bytes list_after;
  } cases[] = {
      {"mount failure", true, true, Record(kBoardMac, 0xffffff), "notify 0x200036", "/etc/MNTOrOpenFailed.txt",
       Record(kBoardMac, 0xffffff)},
      {"no list: one is started from the board's address", false, false, {}, "notify 0x200036",
       "/etc/MountFailedUseDFT.txt", Record(kBoardMac, 0)},
      {"an empty list likewise", false, true, {}, "notify 0x200036", "/etc/MountFailedUseDFT.txt", Record(kBoardMac, 0)},
      {"less than a record", false, true, Bytes(15, 1), "notify 0x200036", nullptr, Bytes(15, 1)},
      {"not whole records", false, true, Cat(Record(kBoardMac, 0xffffff), Bytes(1, 0)), "notify 0x200036", nullptr,
       Cat(Record(kBoardMac, 0xffffff), Bytes(1, 0))},
      {"no address in the last record", false, true, Bytes(16, 0xff), "notify 0x200036", nullptr, Bytes(16, 0xff)},
      // 24 bits end at FF:FF:FF: that record could not be followed without wrapping to 00:00:00.
      {"the top of the counter", false, true, top, "notify 0x200041", nullptr, top},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without the previous row's list; a row without one must not inherit it.
    std::remove(Stick("maclists.bin").c_str());
    if (c.has_list) PutList(c.list);
    UsbStick_SimSetMountFailure(c.mount_fails ? 1 : 0);
    Calls().clear();
    const Bytes eeprom = Eeprom();
    EXPECT_EQ(APP_FAC_UpdateMacAddr(), -1);
    EXPECT_EQ(CallsStartingWith("notify"), std::vector<std::string>{c.notify});
    if (c.marker) {
      EXPECT_TRUE(Exists(c.marker));
    }
    // Mounting is allowed again before the next row, which sets its own failure.
    UsbStick_SimSetMountFailure(0);
    EXPECT_EQ(List(), c.list_after);
    EXPECT_EQ(Eeprom(), eeprom);
    // SetUp removed the file and no row may bring it back: a failed allocation must not store an
    // address.
    EXPECT_FALSE(Exists("/etc/backup/MACAddr"));
    EXPECT_FALSE(UsbStick_IsMounted());
  }
}

// The menu's range: start 00:1A:2B:3C:4D:01, end 00:1A:2B:3C:4D:FE; the list gives out the start
// first and the end last.
TEST_F(FacService, TheListsFirstRecordTakesItsLimitFromTheRangesEnd) {
  // The menu hands over one int32_t for each address byte, not a packed address.
  int32_t start[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01};
  int32_t end[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xfe};
  ASSERT_EQ(APP_FAC_MacAddrInitFileCreate(start, end), 0);
  // The limit is the end's bytes 3 to 5, 0x3c4dfe. The start's counter 0x3c4d01 is below it, so
  // the first update gives out the start itself.
  const Bytes expected = Record({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01}, 0x3c4dfe);
  EXPECT_EQ(List(), expected);
  // A list already there is kept.
  int32_t other[6] = {0x00, 0x1a, 0x2b, 0x00, 0x00, 0x01};
  EXPECT_EQ(APP_FAC_MacAddrInitFileCreate(other, end), 0);
  EXPECT_EQ(List(), expected);
  ASSERT_EQ(APP_FAC_UpdateMacAddr(), 0);
  EXPECT_EQ(Eeprom(), Mac(expected));

  // The first three bytes must agree, since the counter covers only the last three. The end may
  // not lie below the start (0x3c4d0f against 0x3c4d10), and the start must be a valid address by
  // itself.
  const struct {
    const char* name;
    Bytes start, end;
  } refused[] = {
      {"other first bytes", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01}, {0x00, 0x1a, 0x2c, 0x3c, 0x4d, 0xfe}},
      {"end before start", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x10}, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x0f}},
      {"no address", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0xff}},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // A list already there would be kept, so it has to go before each refusal can be seen as "no
    // list made".
    std::remove(Stick("maclists.bin").c_str());
    int32_t s[6], e[6];
    for (int i = 0; i < 6; i++) {
      s[i] = c.start[i];
      e[i] = c.end[i];
    }
    EXPECT_EQ(APP_FAC_MacAddrInitFileCreate(s, e), -1);
    EXPECT_FALSE(UsbStick_Exists("maclists.bin"));
  }
  EXPECT_EQ(APP_FAC_MacAddrInitFileCreate(nullptr, end), -1);
  EXPECT_EQ(APP_FAC_MacAddrInitFileCreate(start, nullptr), -1);
  // Stays set until TearDown, so nothing that needs the stick can follow in this test.
  UsbStick_SimSetNoStick(1);
  EXPECT_EQ(APP_FAC_MacAddrInitFileCreate(start, end), -1);
}

// ---------------------------------------------------------------- the set's record and the stick

TEST_F(FacService, TheRecordGoesToTheStickAndBackWithoutTouchingTheEeprom) {
  // The limit 0x99 is there to show that all 16 bytes travel, not just the address.
  const Bytes mine = Record({0x00, 0x1c, 0x7e, 0x00, 0x00, 0x42}, 0x99);
  EXPECT_EQ(APP_FAC_SaveMACDataToUSB(), -1);  // no record yet
  EXPECT_EQ(CallsStartingWith("notify"), std::vector<std::string>{"notify 0x20003f"});
  tvtest::WriteFile(plat::Path("/etc/backup/MACAddr"), mine.data(), mine.size());
  Calls().clear();
  ASSERT_EQ(APP_FAC_SaveMACDataToUSB(), 0);
  EXPECT_EQ(CallsStartingWith("notify"), std::vector<std::string>{"notify 0x200040"});
  Bytes on_stick;
  ASSERT_TRUE(plat::ReadWholeFile(Stick("macaddr"), on_stick));
  EXPECT_EQ(on_stick, mine);

  const Bytes theirs = Record({0x00, 0x1c, 0x7e, 0x00, 0x00, 0x77}, 0);
  tvtest::WriteFile(Stick("macaddr"), theirs.data(), theirs.size());
  // Taken before the restore: the address from the stick goes to the file and eth0 only, and the
  // EEPROM must keep its own.
  const Bytes eeprom = Eeprom();
  Calls().clear();
  ASSERT_EQ(APP_FAC_RestoreMACDataFromUSB(), 0);
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), theirs);
  EXPECT_EQ(Eth0(), Mac(theirs));
  EXPECT_EQ(Eeprom(), eeprom);
  // The address kept for the UI is refreshed before the success is announced, so whoever reacts to
  // the notification finds the new one.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_SYS_GetMACInfo", "notify 0x200040"}));
  EXPECT_FALSE(UsbStick_IsMounted());
}

TEST_F(FacService, AStickRecordThatIsNoAddressLeavesTheSetsRecord) {
  const Bytes mine = Record({0x00, 0x1c, 0x7e, 0x00, 0x00, 0x42}, 0);
  tvtest::WriteFile(plat::Path("/etc/backup/MACAddr"), mine.data(), mine.size());
  const struct {
    const char* name;
    // The short and the long record both begin with six bytes that would pass as an address; only
    // their length, other than 16, gets them refused.
    Bytes stick;
  } cases[] = {{"all FF", Bytes(16, 0xff)}, {"short", Bytes(mine.begin(), mine.begin() + 10)}, {"long", Bytes(17, 1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tvtest::WriteFile(Stick("macaddr"), c.stick.data(), c.stick.size());
    Calls().clear();
    EXPECT_EQ(APP_FAC_RestoreMACDataFromUSB(), -1);
    // The UI's address is not refreshed on a failure: the notification is the only call.
    EXPECT_EQ(Calls(), std::vector<std::string>{"notify 0x20003f"});
    EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), mine);
  }
  std::remove(Stick("macaddr").c_str());
  EXPECT_EQ(APP_FAC_RestoreMACDataFromUSB(), -1);
}

TEST_F(FacService, TheUsbTestWritesItsFileOrReportsTheFailure) {
  EXPECT_EQ(APP_FAC_USBTest(), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"notify 0x200020"});
  EXPECT_EQ(access(Stick("hdusb_test.txt").c_str(), F_OK), 0);
  for (int mode = 0; mode < 2; mode++) {
    Calls().clear();
    if (mode == 0) UsbStick_SimSetMountFailure(1);
    if (mode == 1) UsbStick_SimSetNoStick(1);
    // The result is 0 even when the stick cannot be used; the notification 0x200021 instead of
    // 0x200020 is what tells the failure.
    EXPECT_EQ(APP_FAC_USBTest(), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"notify 0x200021"});
    UsbStick_SimSetMountFailure(0);
    UsbStick_SimSetNoStick(0);
  }
}

// ---------------------------------------------------------------- aging

TEST_F(FacService, AgingOnKeepsThePictureOnTwiceGivesMinusOneAndOffPutsItBack) {
  // Values other than the fakes' default of 50, so that the kept picture can be told from an
  // untouched one.
  Given().contrast = 61;
  Given().brightness = 47;
  ASSERT_EQ(APP_FAC_SetAgingMode(1), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_Video_SetContrast 0 100", "APP_Video_SetBrightness 0 100",
                                               "VDL_Power 1"}));
  FacInfo f = Info();
  EXPECT_EQ(f.AgingMode, 1);
  EXPECT_EQ(f.AgingContrast, 61);
  EXPECT_EQ(f.AgingBrightness, 47);
  Calls().clear();
  // A second switch-on must not read the picture again: on a set it would now find 100 and 100 and
  // lose the user's 61 and 47.
  EXPECT_EQ(APP_FAC_SetAgingMode(1), -1);
  EXPECT_TRUE(Calls().empty());
  // Stored: a fresh process reads it back.
  fac::ResetStore();
  ASSERT_EQ(APP_FAC_RestoreInfo(), 0);
  EXPECT_EQ(Info().AgingMode, 1);

  // A good signal or an analog source clears the colour with 0x0; with neither, 0xff000000 covers
  // the screen.
  const struct {
    int good, analog;
    const char* colour;
  } offs[] = {{1, 0, "0x0"}, {0, 1, "0x0"}, {0, 0, "0xff000000"}};
  for (const auto& c : offs) {
    Given().signal_good = c.good;
    Given().analog = c.analog;
    Calls().clear();
    ASSERT_EQ(APP_FAC_SetAgingMode(0), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_Video_SetContrast 0 61", "APP_Video_SetBrightness 0 47",
                                                 std::string("APP_Screen_SetAgingColor ") + c.colour, "VDL_Power 1"}));
    EXPECT_EQ(Info().AgingMode, 0);
    // Back on, so that the next row again has something to switch off; the fakes still answer 61
    // and 47, so the same picture is kept.
    ASSERT_EQ(APP_FAC_SetAgingMode(1), 0);
  }
}

TEST_F(FacService, AgingColoursAndTheNormalScreen) {
  // Indexed by the colour number, which starts at 1; entry 0 is never used.
  const char* colours[] = {nullptr, "0xffffffff", "0xffff0000", "0xff00ff00", "0xff0000ff", "0xff000000"};
  for (int i = 1; i <= 5; i++) {
    Calls().clear();
    EXPECT_EQ(APP_FAC_ShowAgingColor(i), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_Video_SetAspectRatio 1",
                                                 std::string("APP_Screen_SetAgingColor ") + colours[i]}));
  }
  // Anything outside 1 to 5 means the normal screen: aspect ratio 10 instead of 1, and a colour
  // that depends on the signal.
  for (int i : {0, 6, -1}) {
    for (int good = 0; good < 2; good++) {
      Given().signal_good = good;
      Calls().clear();
      EXPECT_EQ(APP_FAC_ShowAgingColor(i), 0);
      EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_Video_SetAspectRatio 10",
                                                   good ? "APP_Screen_SetAgingColor 0x0"
                                                        : "APP_Screen_SetAgingColor 0xff000000"}));
    }
  }
}

TEST_F(FacService, TheColourCycleWaitsTwoTicksThenFiftyBetweenColours) {
  APP_FAC_AgingColorTick();
  EXPECT_TRUE(Calls().empty());  // aging off
  ASSERT_EQ(APP_FAC_SetAgingMode(1), 0);
  Calls().clear();
  std::vector<std::string> shown;
  std::vector<int> at;
  // 3 + 51 * 5 = 258 ticks, just enough to see the first colour come round again.
  for (int tick = 1; tick <= 3 + 51 * 5; tick++) {
    Calls().clear();
    APP_FAC_AgingColorTick();
    if (!Calls().empty()) {
      // A tick that shows a colour may record more than one call; the colour is the last.
      shown.push_back(Calls().back());
      at.push_back(tick);
    }
  }
  // The fifth step shows 0x0, as the normal screen does with a good signal, and not the 0xff000000
  // of APP_FAC_ShowAgingColor(5).
  EXPECT_EQ(shown, (std::vector<std::string>{"APP_Screen_SetAgingColor 0xffffffff", "APP_Screen_SetAgingColor 0xffff0000",
                                             "APP_Screen_SetAgingColor 0xff00ff00", "APP_Screen_SetAgingColor 0xff0000ff",
                                             "APP_Screen_SetAgingColor 0x0", "APP_Screen_SetAgingColor 0xffffffff"}));
  // Two quiet ticks put the first colour at 3. Fifty quiet ticks then make each step 51: 3, 54,
  // 105 and so on.
  EXPECT_EQ(at, (std::vector<int>{3, 54, 105, 156, 207, 258}));
}

// ---------------------------------------------------------------- factory reset

TEST_F(FacService, TheFactoryResetEmptiesOnlyEtcAribSwitchesOffAndTheNextStartMakesDefaults) {
  ASSERT_EQ(APP_FAC_Init(), 0);
  // Aging is switched on so that the 0 found after the next start can only come from the defaults.
  ASSERT_EQ(APP_FAC_SetAgingMode(1), 0);
  tvtest::WriteFile(plat::Path("/etc/arib/APPInfo"), "user settings");
  tvtest::WriteFile(plat::Path("/etc/arib/TV_ISDBTChanInfo"), "channels");
  // A directory inside /etc/arib, to show that the reset removes files only. One left by an
  // earlier run is accepted.
  ASSERT_EQ(mkdir(plat::Path("/etc/arib/keep").c_str(), 0755) == 0 || errno == EEXIST, true);
  tvtest::WriteFile(plat::Path("/etc/backup/TV_ISDBTChanInfo"), "preset");
  const Bytes mac_file = FileBytes("/etc/backup/MACAddr");
  const Bytes panel = FileBytes("/etc/backup/PanelWBCfg");
  ASSERT_EQ(mac_file.size(), 16u);
  ASSERT_EQ(panel.size(), 6u);
  // Init and the aging mode have recorded calls too; from here only the reset's count.
  Calls().clear();

  EXPECT_EQ(APP_FAC_EEPROMInit(), 0);

  EXPECT_FALSE(Exists("/etc/arib/FacInfo"));
  EXPECT_FALSE(Exists("/etc/arib/APPInfo"));
  EXPECT_FALSE(Exists("/etc/arib/TV_ISDBTChanInfo"));
  EXPECT_TRUE(Exists("/etc/arib/keep"));
  EXPECT_EQ(FileBytes("/etc/backup/MACAddr"), mac_file);
  EXPECT_EQ(FileBytes("/etc/backup/PanelWBCfg"), panel);
  EXPECT_TRUE(Exists("/etc/backup/TV_ISDBTChanInfo"));
  // The power-off reaches the simulator over the serial link in its own time, so the test polls
  // for it.
  EXPECT_TRUE(tvtest::WaitFor([&] { return Sim().State().power_offs == 1; }));
  // The display, user and configuration settings are restored in this order, and the save through
  // VDL_Power comes last.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"APP_FAC_RestoreVDLDefault", "APP_SYS_RestoreUserSetting",
                                               "APP_CFG_Reset", "VDL_Power 1"}));

  // The next start: no factory record, so defaults (aging off again).
  fac::ResetStore();
  ASSERT_EQ(APP_FAC_Init(), 0);
  EXPECT_EQ(APP_FAC_IsDefaultGenerated(), 1);
  EXPECT_EQ(Info().AgingMode, 0);
  rmdir(plat::Path("/etc/arib/keep").c_str());
}

// ---------------------------------------------------------------- presets, scan, strings

TEST_F(FacService, ChannelPresetsCopyOnlyOnTheirSource) {
  tvtest::WriteFile(plat::Path("/etc/backup/TV_ISDBTChanInfo"), "digital table");
  tvtest::WriteFile(plat::Path("/etc/backup/TV_AnalogChanInfo"), "analog table");
  std::remove(plat::Path("/etc/arib/TV_ISDBTChanInfo").c_str());
  std::remove(plat::Path("/etc/arib/TV_AnalogChanInfo").c_str());
  Given().digital = 0;
  Given().analog = 1;
  // On the wrong source the preset returns 0 all the same; only the absent file shows that nothing
  // was copied.
  EXPECT_EQ(APP_FAC_DTVChanPreset(), 0);
  EXPECT_FALSE(Exists("/etc/arib/TV_ISDBTChanInfo"));
  EXPECT_EQ(APP_FAC_ChanPreset(), 0);
  EXPECT_EQ(FileBytes("/etc/arib/TV_AnalogChanInfo"), Bytes({'a', 'n', 'a', 'l', 'o', 'g', ' ', 't', 'a', 'b', 'l', 'e'}));
  Given().digital = 1;
  Given().analog = 0;
  EXPECT_EQ(APP_FAC_DTVChanPreset(), 0);
  // "digital table" is 13 characters, and the file is written without a terminator.
  EXPECT_EQ(FileBytes("/etc/arib/TV_ISDBTChanInfo").size(), 13u);
  std::remove(plat::Path("/etc/arib/TV_ISDBTChanInfo").c_str());
  std::remove(plat::Path("/etc/arib/TV_AnalogChanInfo").c_str());
  // The number goes to the scan unchanged.
  EXPECT_EQ(APP_FAC_ManualSearch(27), 0);
  EXPECT_EQ(CallsStartingWith("APP_Scan"), std::vector<std::string>{"APP_Scan_StartManulScan 27"});
}

TEST_F(FacService, ServiceStrings) {
  // Twenty characters and the terminator. An 11-character date puts the space at index 11, and two
  // digits of hours put the first colon at 14.
  char when[21];
  ASSERT_EQ(APP_GetVersionTime(when), 0);
  EXPECT_EQ(std::strlen(when), 20u);
  EXPECT_EQ(when[11], ' ');
  EXPECT_EQ(when[14], ':');
  // "DEBUG" and its terminator fill the six bytes exactly.
  char mode[6];
  ASSERT_EQ(APP_GetVersionMode(mode), 0);
  EXPECT_STREQ(mode, "DEBUG");
  EXPECT_EQ(APP_GetVersionTime(nullptr), -1);
  // The environment's values are text, printed as text (a format in them is not followed).
  setenv("MODEL_ID", "%s%s%s%n", 1);
  int32_t id = 0;
  EXPECT_EQ(APP_GetMakerAndModuleID(&id), 0);
  unsetenv("MODEL_ID");
  // An unset variable is no error; only the null pointer is.
  EXPECT_EQ(APP_GetMakerAndModuleID(&id), 0);
  EXPECT_EQ(APP_GetMakerAndModuleID(nullptr), -1);
  Given().language = 23;
  int32_t language = 0;
  EXPECT_EQ(APP_FAC_GetDefLang(&language), 0);
  EXPECT_EQ(language, 23);
  EXPECT_EQ(APP_FAC_SetDefLang(0), 0);
  // The fakes return this for both the get and the set, so each service is seen to pass the
  // failure on.
  Given().language_result = -1;
  EXPECT_EQ(APP_FAC_GetDefLang(&language), -1);
  EXPECT_EQ(APP_FAC_SetDefLang(0), -1);
}

}  // namespace
