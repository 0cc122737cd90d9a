// The HDMI-CEC entries over a journaling CEC component (fake_remotelink/): every regular entry and
// its forwarder reach their operation with the caller's arguments under the display lock, narrow
// the result and give their missing value; the enumeration over the device mask; the menu
// language; the open flags; the forwarders found by their exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "client_fixture.h"
#include "fake_remotelink/fake_remotelink.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "platform/clock.h"

namespace paneltest {
namespace {

// The library is loaded once per process and its handle is never closed, so the control pointer
// stays usable from test to test. A failed load or a missing FakeCECControl symbol gives null, and
// that null is kept too: later calls do not try again.
TIFakeCEC* LoadFakeCEC() {
  static TIFakeCEC* s_fake = [] {
    void* library = dlopen(FAKE_COMPONENT_DIR "/libremotelink.so", RTLD_NOW);
    if (!library) return static_cast<TIFakeCEC*>(nullptr);
    auto control = reinterpret_cast<TIFakeCEC* (*)()>(dlsym(library, "FakeCECControl"));
    return control ? control() : nullptr;
  }();
  return s_fake;
}

tagPAYLOAD g_payload;

// Adds the CEC fake to the started display client. A test sets what the fake answers with
// SetResult and SetDevices, makes its calls, then compares Calls with the journal lines it
// expects.
class Cec : public Client {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown. The last two calls
  // put the enumeration cursor and the open flags back to their starting state, because tests
  // below leave the cursor moved and a flag set along the way.
  void SetUp() override {
    Client::SetUp();
    cec = LoadFakeCEC();
    ASSERT_NE(nullptr, cec) << dlerror();
    cec->Reset();
    ASSERT_EQ(1, Start());
    VexoCEC_SetDeviceBegin();
    VexoCEC_SetMenuCtrlStatus(0);
  }
  // `cec` is still null when SetUp stopped early, hence the check.
  void TearDown() override {
    if (cec) cec->Reset();
    Client::TearDown();
  }
  // Hides Client::Calls, which reads the display fake's journal instead. The first four characters
  // of each text are cut off so that the expected lines begin with the operation's name; substr
  // would throw on a text shorter than that.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const FakeCECCall& c : cec->Calls()) out.push_back(c.text.substr(4) + (c.locked ? "" : " (unlocked)"));
    return out;
  }
  TIFakeCEC* cec = nullptr;
};


// The lambdas in the rows capture nothing, so the objects whose addresses they pass have to live
// at namespace scope. The journal shows such arguments as "ptr", whatever they contain.
TVendorRC g_rc;
TVendorCmd g_cmd;
TCECPacket g_packet;
TLangCode g_lang;
TResponse g_response;
uint8_t g_byte, g_name[15], g_text[14];

// One regular entry: its operation's journal line, its missing value, the entry and its forwarder.
struct Row {
  // Also picks the special cases in the test: "GetAllDevices" and a text starting with
  // "GetInfoUpdate" are recognised by this string, so renaming either changes what is expected.
  const char* journal;
  // 8, 16 or 32; 0 marks an entry without a result, whose lambda returns 0 itself.
  uint32_t width;  // result bits
  // What the entry returns while the module hyx.cec cannot be looked up.
  uint32_t missing;
  std::function<uint32_t()> entry;
  // Null leaves the forwarder out of both passes of the test.
  std::function<uint32_t()> forward;
};

// Pasting joins the prefix to the first token of the call: EnableCEC(1) becomes
// VexoCEC_EnableCEC(1) for the entry and VexoCECEnableCEC(1) for the forwarder. The casts widen
// without masking, so a result with stray high bits fails the comparison.
#define ROW(journal, width, missing, call) \
  Row { journal, width, missing, [] { return uint32_t(VexoCEC_##call); }, [] { return uint32_t(VexoCEC##call); } }

// Structures passed by value are journaled as their bytes in hexadecimal, in order: this one as
// 0009BF, and `jpn` as 6A706E, the ASCII codes of its letters.
const TVendorID vendor = {{0x00, 0x09, 0xBF}};
const TLangCode jpn = {{'j', 'p', 'n'}};
// Journaled as nine bytes, 040101020304050600: the eight values given here and a last 00 that the
// initialiser does not name.
const TRecordSource source = {4, 1, {1, 2, 3, 4, 5, 6}};
const TDigtalSrvIdt digital = {{1, 2, 3, 4, 5, 6, 7}, 8};
const TAnalogVirtualSrvID analog = {9, {8, 7}, 6, {5, 4}};

// The missing value depends on what the entry answers: 1 for the ordinary status calls, 0 for
// device masks and notification checks, 0xFF for port lookups. Plain numbers are journaled in
// decimal unless the line shows 0x, so SetDeckPlayMode's 0x24 appears as 36.
std::vector<Row> Rows() {
  return {
      ROW("EnableCEC 1", 8, 1, EnableCEC(1)),
      ROW("NotifyHDMI 4", 8, 1, NotifyHDMI(4)),
      ROW("StandbyDevice 15", 8, 1, StandbyDevice(15)),
      ROW("EnableAutoOff 0", 8, 1, EnableAutoOff(0)),
      ROW("GetDeviceMenuLang 5", 8, 1, GetDeviceMenuLang(5)),
      ROW("GetDevicePhysicalAddr 8", 8, 1, GetDevicePhysicalAddr(8)),
      ROW("GetVendorID 11", 8, 1, GetVendorID(11)),
      ROW("SendVendorRCRelease 3", 8, 1, SendVendorRCRelease(3)),
      ROW("UserControlReleased 4", 8, 1, UserControlReleased(4)),
      ROW("GetPowerStatus 1", 8, 1, GetPowerStatus(1)),
      ROW("SetPowerStatus 2", 8, 1, SetPowerStatus(2)),
      ROW("ChkDevOnline 1", 8, 1, ChkDevOnline(1)),
      ROW("NotifyNonHDMI", 8, 1, NotifyNonHDMI()),
      ROW("GetCECVersion", 8, 1, GetCECVersion()),
      {"DisconnectSubMCU", 8, 1, [] { return uint32_t(VexoCEC_DisconnectSubMCU()); }, nullptr},
      ROW("CheckPendingUCPT", 8, 1, CheckPendingUCPT()),
      ROW("SetTunerStep 4 1", 8, 1, SetTunerStep(4, 1)),
      ROW("BookTunerStatusChange 4 2", 8, 1, BookTunerStatusChange(4, 2)),
      ROW("SetDeckPlayMode 4 36", 8, 1, SetDeckPlayMode(4, 0x24)),
      ROW("DeckControl 4 3", 8, 1, DeckControl(4, 3)),
      ROW("BookDeckStatusChange 4 1", 8, 1, BookDeckStatusChange(4, 1)),
      ROW("SendVendorRCPress 4 ptr", 8, 1, SendVendorRCPress(4, &g_rc)),
      ROW("SendVendorCmdByVI 4 ptr", 8, 1, SendVendorCmdByVI(4, &g_cmd)),
      ROW("SendVendorCmdByLA 4 null", 8, 1, SendVendorCmdByLA(4, nullptr)),
      ROW("GetVendorRemoteKey ptr", 8, 1, GetVendorRemoteKey(&g_rc)),
      ROW("GetVendorCmd ptr", 8, 1, GetVendorCmd(&g_cmd)),
      ROW("GetPacket ptr", 8, 1, GetPacket(&g_packet)),
      ROW("HandleMessage ptr", 8, 1, HandleMessage(&g_packet)),
      ROW("GetTvMenuLangCode ptr", 8, 1, GetTvMenuLangCode(&g_lang)),
      ROW("GetRecordNotify ptr", 8, 1, GetRecordNotify(&g_byte)),
      ROW("GetResponse ptr", 8, 1, GetResponse(&g_response)),
      ROW("SetTVVendorID 0009BF", 8, 1, SetTVVendorID(vendor)),
      ROW("FindVendorDev 0009BF", 8, 1, FindVendorDev(vendor)),
      ROW("SetTvMenuLangCode 6A706E", 8, 1, SetTvMenuLangCode(jpn)),
      ROW("RecordSource 040101020304050600", 8, 1, RecordSource(source)),
      ROW("SelectDigitalService 4 0102030405060708", 8, 1, SelectDigitalService(4, digital)),
      ROW("SelectAnalogService 4 090807060504", 8, 1, SelectAnalogService(4, analog)),
      ROW("UserControlPressed 4 0x67 null", 8, 1, UserControlPressed(4, 0x67, nullptr)),
      ROW("EnablePingDevices 1 0x8001", 8, 1, EnablePingDevices(1, 0x8001)),
      ROW("InitPortPhysicalAddr 0x1000 0", 8, 1, InitPortPhysicalAddr(0x1000, 0)),
      ROW("RoutingChange 0x1000 0x2000", 8, 1, RoutingChange(0x1000, 0x2000)),
      ROW("GetOSDName ptr 4", 8, 1, GetOSDName(g_name, 4)),
      ROW("GetOSDStrNotify ptr ptr", 8, 1, GetOSDStrNotify(g_text, g_name)),
      {"ConnectSubMCU mcu 7", 8, 1, [] { return uint32_t(VexoCEC_ConnectSubMCU("mcu", 7)); }, nullptr},
      ROW("GetStat_ChkDevOnline", 8, 0, GetStat_ChkDevOnline()),
      ROW("CheckNewSourceNotify ptr ptr", 8, 0, CheckNewSourceNotify(&g_byte, &g_byte)),
      ROW("GetAllDevices", 16, 0, GetAllDevices()),
      ROW("FindDeviceOnPort 2", 16, 0, FindDeviceOnPort(2)),
      ROW("FindTypeOnPort 4 1", 16, 0, FindTypeOnPort(4, 1)),
      ROW("GetPortByName TV", 8, 0xFF, GetPortByName("TV")),
      ROW("GetPortByPA 0x2100", 8, 0xFF, GetPortByPA(0x2100)),
      ROW("GetPortByLA 4", 8, 0xFF, GetPortByLA(4)),
      {"GetInfoUpdate ptr 300", 32, 0, [] { return VexoCEC_GetInfoUpdate(&g_payload, 300); },
       nullptr},  // its forwarder sleeps 2000 ms first
      {"DelayCECHideOsd 500", 0, 0, [] { VexoCEC_DelayCECHideOsd(500); return 0u; },
       [] { DelayCECHideOsd(500); return 0u; }},
  };
}


TEST_F(Cec, EveryRegularEntryAndItsForwarderReachTheirOperation) {
  const std::vector<Row> rows = Rows();
  // Has to be raised or lowered with the table, so that a row cannot drop out unnoticed.
  EXPECT_EQ(54u, rows.size());
  // The four bytes differ, so each width gives its own answer: 0xCD for 8 bits, 0xABCD for 16 and
  // 0x1234ABCD for 32. GetAllDevices answers from the device mask instead and gives 0xBEEF.
  cec->SetResult(0x1234ABCD);
  cec->SetDevices(0xBEEF);
  for (const Row& row : rows) {
    // Layer 0 is the entry, layer 1 its forwarder; both must give the same result and the same
    // journal line.
    for (int layer = 0; layer < 2; layer++) {
      if (layer == 1 && !row.forward) continue;
      cec->ClearJournal();
      const uint32_t got = layer == 0 ? row.entry() : row.forward();
      const uint32_t wide = std::string(row.journal) == "GetAllDevices" ? 0xBEEF : 0x1234ABCD;
      const uint32_t expected = row.width == 32 ? wide : row.width == 16 ? wide & 0xFFFF : row.width == 8 ? wide & 0xFF : 0;
      EXPECT_EQ(expected, got) << row.journal << " layer " << layer;
      // "GetInfoUpdate" waits for the link without the display lock.
      const bool unlocked = std::string(row.journal).rfind("GetInfoUpdate", 0) == 0;
      // The whole journal is compared with a single line, so a second operation, or one made
      // without the lock where it is expected, fails as well.
      EXPECT_EQ(std::vector<std::string>{std::string(row.journal) + (unlocked ? " (unlocked)" : "")}, Calls())
          << "layer " << layer;
    }
  }
  // Each call must have given back the display lock it took.
  EXPECT_EQ(0, hyx_vexo_sem_held());

  // The block comes after every row has already reached the component, so an entry that went on
  // using a module pointer kept from the first pass would fail here.
  ServiceTest()->BlockModule("hyx.cec", 1);
  for (const Row& row : rows) {
    cec->ClearJournal();
    EXPECT_EQ(row.missing, row.entry()) << row.journal;
    if (row.forward) {
      EXPECT_EQ(row.missing, row.forward()) << row.journal;
    }
    EXPECT_TRUE(Calls().empty()) << row.journal;
  }
}

// dlopen(nullptr) gives a handle on the program itself and the libraries it was started with. The
// CEC fake was opened without RTLD_GLOBAL, so its own symbols cannot satisfy these lookups. The
// second list holds names that the usual prefix rule would produce but that must not exist, such
// as VexoCECGetInfoUpdate beside the real VexoGetCECInfoUpdate.
TEST_F(Cec, ForwardersAreExportedByTheirNamesAndTheSubMCUEntriesHaveNone) {
  void* self = dlopen(nullptr, RTLD_NOW);
  for (const char* name : {"DelayCECHideOsd", "VexoGetCECInfoUpdate", "VexoCECRoutingChange", "VexoCECGetLAByIndex",
                           "VexoCECDeckPlay_IsOpen", "VexoCECInit", "VexoCEC_ConnectSubMCU", "VexoCEC_DisconnectSubMCU"})
    EXPECT_NE(nullptr, dlsym(self, name)) << name;
  for (const char* name : {"VexoCECConnectSubMCU", "VexoCECDisconnectSubMCU", "VexoCECDelayCECHideOsd",
                           "VexoCECGetInfoUpdate"})
    EXPECT_EQ(nullptr, dlsym(self, name)) << name;
  dlclose(self);
}

TEST_F(Cec, TheCurrentAddressOfAPortComesBackThroughItsPointer) {
  // Only the low byte goes through the pointer: 0x305 arrives as 5. The function's own result is a
  // status, 0 here and 1 when the module is missing.
  cec->SetResult(0x305);
  uint8_t la = 0xAA;
  EXPECT_EQ(0, VexoCEC_GetCurLogicAddrOnPort(2, &la));
  EXPECT_EQ(5, la);
  EXPECT_EQ(0, VexoCECGetCurLogicAddrOnPort(1, &la));
  ServiceTest()->BlockModule("hyx.cec", 1);
  // Set again so that the check below can tell an untouched byte from the 5 stored earlier.
  la = 0xAA;
  EXPECT_EQ(1, VexoCEC_GetCurLogicAddrOnPort(2, &la));
  EXPECT_EQ(0xAA, la);
  EXPECT_EQ((std::vector<std::string>{"GetCurLogicAddrOnPort 2", "GetCurLogicAddrOnPort 1"}), Calls());
}

// One call makes two operations, in this order. The first carries the byte 0F, logical address 15,
// which is the CEC broadcast address, before the three letters; the second carries the letters
// alone.
TEST_F(Cec, TheMenuLanguageGoesToEveryDeviceAndBecomesTheSetsOwn) {
  cec->SetResult(0);
  EXPECT_EQ(0, VexoCEC_SetMenuLang("jpn"));
  EXPECT_EQ((std::vector<std::string>{"SetMenuLang 0F6A706E", "SetTvMenuLangCode 6A706E"}), Calls());
  cec->ClearJournal();
  EXPECT_EQ(1, VexoCECSetMenuLang(nullptr));  // nothing to send
  EXPECT_TRUE(Calls().empty());
  ServiceTest()->BlockModule("hyx.cec", 1);
  EXPECT_EQ(1, VexoCEC_SetMenuLang("eng"));
  EXPECT_TRUE(Calls().empty());
}

// Bit n of the mask stands for logical address n + 1: 0x0018 has bits 3 and 4 set, which gives
// addresses 4 and 5. An index counts the present devices from the lowest, so index 1 is address 5.
TEST_F(Cec, EnumerationFollowsTheDeviceMask) {
  cec->SetDevices(0x0018);  // logical addresses 4 and 5
  uint8_t la = 0;
  const struct {
    uint8_t index;
    uint32_t result;
    uint8_t la;
  } byIndex[] = {{0, 0, 4}, {1, 0, 5}, {2, 1, 0xEE}, {255, 1, 0xEE}};
  for (const auto& c : byIndex) {
    // Refilled for each case, so the 0xEE expected past the last device proves that the call left
    // the byte alone.
    la = 0xEE;
    EXPECT_EQ(c.result, VexoCEC_GetLAByIndex(&la, c.index)) << int(c.index);
    EXPECT_EQ(c.la, la) << int(c.index);
  }
  EXPECT_EQ(2, VexoCEC_GetDeviceNumber());

  uint8_t name[15];
  EXPECT_EQ(0, VexoCEC_GetOSDNameNext(name));  // from the start: the first present device
  EXPECT_STREQ("OSD4", reinterpret_cast<char*>(name));
  EXPECT_EQ(0, VexoCEC_GetOSDNameNext(name));  // the cursor stays on it
  EXPECT_STREQ("OSD4", reinterpret_cast<char*>(name));
  // A successful lookup by index also moves the cursor to the device found, which is why the
  // GetOSDNameNext further down answers with OSD5.
  EXPECT_EQ(0, VexoCEC_GetOSDNameByIdx(1, name));
  EXPECT_STREQ("OSD5", reinterpret_cast<char*>(name));
  // With every byte filled, a zero in name[0] can only have been written by the call.
  memset(name, 'x', sizeof name);
  EXPECT_EQ(1, VexoCEC_GetOSDNameByIdx(2, name));  // no third device: an empty name
  EXPECT_EQ(0, name[0]);
  EXPECT_EQ(0, VexoCEC_GetOSDNameNext(name));  // the cursor was not moved: still on 5
  EXPECT_STREQ("OSD5", reinterpret_cast<char*>(name));

  // Bit 15 (logical address 16): counted by neither the number nor the enumeration, which stops
  // below 16 and leaves the name as it was.
  cec->SetDevices(0x8000);
  EXPECT_EQ(0, VexoCEC_GetDeviceNumber());
  VexoCEC_SetDeviceBegin();
  EXPECT_EQ(1, VexoCEC_GetOSDNameNext(name));
  EXPECT_STREQ("OSD5", reinterpret_cast<char*>(name));
  cec->SetDevices(0);
  // The two failures differ: with 0x8000 the old name stayed, while with an empty mask it must be
  // cleared.
  memset(name, 'x', sizeof name);
  EXPECT_EQ(1, VexoCEC_GetOSDNameNext(name));  // nothing at or above the cursor
  EXPECT_EQ(0, name[0]);
}

// The menu has the value 1, deck control 2 and deck play 4. Setting one drops whichever was held
// before, so at most one of the three queries is non-zero.
TEST_F(Cec, OpenFlagsHoldOneAtATimeWithTheirOwnBitValue) {
  VexoCEC_SetDeckPlayStatus(1);
  EXPECT_EQ(4u, VexoCEC_DeckPlay_IsOpen());
  EXPECT_EQ(0u, VexoCEC_MenuCtrl_IsOpen());
  // Any non-zero status opens the flag: 7 still reads back as 2.
  VexoCECSetDeckCtrlStatus(7);
  EXPECT_EQ(2u, VexoCECDeckCtrl_IsOpen());
  EXPECT_EQ(0u, VexoCEC_DeckPlay_IsOpen());  // replaced
  VexoCEC_SetMenuCtrlStatus(1);
  EXPECT_EQ(1u, VexoCEC_MenuCtrl_IsOpen());
  VexoCEC_SetMenuCtrlStatus(0);
  // The OR is zero only if all three flags are closed.
  EXPECT_EQ(0u, VexoCEC_MenuCtrl_IsOpen() | VexoCEC_DeckCtrl_IsOpen() | VexoCEC_DeckPlay_IsOpen());
  EXPECT_EQ(0, VexoCEC_Init());
  // The flags and VexoCEC_Init stay inside the client library; nothing reaches the component.
  EXPECT_TRUE(Calls().empty());
}

// A manual clock on which the waits of one thread (the test's) end at once, time jumping to their
// deadline, and are noted with what the CEC fake had received by then; every other thread's waits
// stay manual. Installed before start-up, taken away after the library stopped.
class CallerClock : public plat::ManualClock {
 public:
  CallerClock() { plat::SetClock(this); }
  ~CallerClock() override { plat::SetClock(nullptr); }
  // The hook runs before time moves, so it sees the state during the sleep. After the advance the
  // deadline has been reached when the base class looks at it. Waits without a deadline, or with
  // one already past, go straight to the base class.
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    const uint64_t now = MonotonicNs();
    if (std::this_thread::get_id() == caller && deadline_ns != kForever && deadline_ns > now) {
      sleepsMs.push_back((deadline_ns - now) / 1000000u);
      if (onSleep) onSleep();
      AdvanceNs(deadline_ns - now);
    }
    return plat::ManualClock::Wait(point, seen, deadline_ns);
  }
  // The thread that builds the fixture, which gtest also uses for the test body. Only this thread
  // touches `sleepsMs` and `onSleep`, so they need no lock.
  std::thread::id caller = std::this_thread::get_id();
  std::vector<uint64_t> sleepsMs;
  std::function<void()> onSleep;
};

class CecClock : public Cec {
 protected:
  // A member is built before SetUp and destroyed after TearDown, which covers both Start and
  // VexoClientFinal; a clock made in the test body would come too late.
  CallerClock clock;
};

TEST_F(CecClock, TheInfoForwarderWaitsTwoSecondsFirst) {
  cec->SetResult(2);
  cec->ClearJournal();
  // Start-up may have waited on this thread too; those waits are not part of the check.
  clock.sleepsMs.clear();
  // The starting text makes the empty check below fail if the hook never ran.
  std::vector<std::string> seenWhileAsleep = {"not asleep"};
  clock.onSleep = [&] { seenWhileAsleep = Calls(); };
  EXPECT_EQ(2u, VexoGetCECInfoUpdate(&g_payload, 300));
  // The hook refers to a local variable, and TearDown may wait on this thread after that variable
  // is gone.
  clock.onSleep = nullptr;
  EXPECT_EQ(std::vector<uint64_t>{2000}, clock.sleepsMs);
  EXPECT_TRUE(seenWhileAsleep.empty());  // the link is asked only after the wait
  EXPECT_EQ((std::vector<std::string>{"GetInfoUpdate ptr 300 (unlocked)"}), Calls());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
