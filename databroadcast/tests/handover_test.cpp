// The service hand-over over the base library's PMT module, with the PMTs of a broadcast capture
// (test-062: service 0x4800 carries the data component 0x40 on PID 0x140 with its auto-start flag;
// the one-seg service 0x4980 carries none), and the DSM-CC task receiving the service.
#include <algorithm>

#include "carousel_testutil.h"
#include "corv_base.h"
#include "dsmcc_api.h"
#include "platform/crc.h"
#include "slim_dtv_peer.h"
#include "tvtest/tvtest.h"

namespace carouseltest {
namespace {

// The PMT section of a program in the capture's table file (sections back to back).
Bytes CapturePmt(uint16_t program) {
  const std::string path = tvtest::FixturePath("tsduck-test/test-062.tstables.bin");
  if (path.empty()) return {};
  const Bytes all = tvtest::ReadFile(path);
  for (size_t at = 0; at + 3 <= all.size();) {
    const size_t length = (((all[at + 1] & 0x0Fu) << 8) | all[at + 2]) + 3u;
    if (at + length > all.size()) break;
    if (all[at] == 0x02 && ((all[at + 3] << 8) | all[at + 4]) == program)
      return Bytes(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + length));
    at += length;
  }
  return {};
}

// Replaces the first run of `from` by `to` and renews the version and the CRC-32 (a section too
// short to hold them comes back as it was, with a failure).
Bytes Patched(Bytes pmt, const Bytes& from, const Bytes& to) {
  if (pmt.size() < 12) {
    ADD_FAILURE() << "a PMT section of " << pmt.size() << " bytes";
    return pmt;
  }
  auto it = std::search(pmt.begin(), pmt.end(), from.begin(), from.end());
  EXPECT_NE(it, pmt.end());
  if (it != pmt.end()) std::copy(to.begin(), to.end(), it);
  pmt[5] = static_cast<uint8_t>((pmt[5] & 0xC1) | ((((pmt[5] >> 1) + 1) & 0x1F) << 1));
  const uint32_t crc = plat::Crc32Mpeg2(pmt.data(), pmt.size() - 4);
  for (int i = 0; i < 4; i++) pmt[pmt.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return pmt;
}

int ServiceOf(uint16_t* onid, uint16_t* tsid, uint16_t* sid) {
  *onid = 0x7ED0;
  *tsid = 0x7ED0;
  *sid = basetest::g_sel.service_id;
  return 0;
}

int g_link = 1;
int32_t LinkStatus() { return g_link; }
void SetLinkStatus(int32_t status) { g_link = status; }

// Takes every queued browser event's type.
std::vector<int32_t> QueuedEvents() {
  std::vector<int32_t> types;
  SlimDtvEvent ev;
  while (EQ_PopEventFromBMLEventQueue(&ev, 0) == 1) types.push_back(ev.fBody[0]);
  return types;
}

class HandOver : public ::testing::Test {
 protected:
  HandOver() : board_(true) {
    board_.StartTask();
    PeerHandOverHooks hooks = {};
    hooks.SELGetChannel = ServiceOf;
    hooks.dtvControl_GetLinkStatus = LinkStatus;
    hooks.dtvControl_SetLinkStatus = SetLinkStatus;
    Peer_SetHandOverHooks(&hooks);
    g_link = 1;
    BMLEM_Initialize();
  }
  void SetUp() override {
    TV_REQUIRE_FIXTURE(capture, "tsduck-test/test-062.tstables.bin");
  }
  ~HandOver() override {
    Peer_SetHandOverHooks(nullptr);
    AribStartTuneInit();
    BMLEM_Initialize();
  }
  // A tune to the program whose PMT comes on `pid`, up to the PMT analysis.
  void Tune(uint16_t program, uint16_t pid, const Bytes& pmt) {
    ASSERT_FALSE(pmt.empty()) << "PMT of 0x" << std::hex << program << " in the capture";
    basetest::g_sel.service_id = program;
    AribStartTuneInit();
    ASSERT_EQ(_si_Arib_PmtStart(pid, 1), 1);
    Receive(pid, pmt, true);
    Peer_Arib_ChanEnd();
  }
  // A PMT on the running PMT filter (after the first, its filter is started again as its cycle
  // does).
  void Receive(uint16_t pid, const Bytes& pmt, bool first = false) {
    if (!first) {
      ASSERT_EQ(_si_Arib_PmtReStart(), 1);
    }
    board_.base().Inject(pid, pmt);
    ASSERT_EQ(_si_Arib_PmtAnalize(), 1);
  }
  // The engine took the service: its DII filter on the entry component's PID runs.
  static bool EngineWatches(uint32_t pid) {
    HostBoard::Sync();
    return tvtest::WaitFor([&] { return FilterIdOf(pid, 0x3B) >= 0; }, 20000);
  }
  HostBoard board_;
};

TEST_F(HandOver, AnAutoStartServiceIsHandedOverAtOnceAndItsNextPmtIsAChange) {
  const Bytes pmt = CapturePmt(0x4800);
  Tune(0x4800, 0x01F0, pmt);
  EXPECT_EQ(dbhost::JudgeBMLstart(), 0);
  EXPECT_EQ(getPeer_SetChanelSt(), 1);
  EXPECT_TRUE(EngineWatches(0x0140));
  // The next copy (a new version) goes as a PMT change: the service stays, nothing halts.
  Receive(0x01F0, Patched(pmt, {0x52, 0x01, 0x10}, {0x52, 0x01, 0x10}));
  EXPECT_EQ(dbhost::JudgeBMLstart(), 0);
  EXPECT_EQ(getPeer_SetChanelSt(), 1);
  HostBoard::Sync();
  EXPECT_TRUE(QueuedEvents().empty());
  EXPECT_GE(FilterIdOf(0x0140, 0x3B), 0);
  // Keys go to the browser while it runs.
  TV_Browser_SetRmtCtlEventSwitchPath();
  EXPECT_EQ(RCS_GetRmtCtlEventSwitchPath(), 1);
}

TEST_F(HandOver, ServicesWithoutTheDataComponentAreNotHandedOver) {
  Tune(0x4980, 0x1FC8, CapturePmt(0x4980));  // the one-seg service
  EXPECT_EQ(dbhost::JudgeBMLstart(), 1);
  EXPECT_EQ(getPeer_SetChanelSt(), 0);
  TV_Browser_SetRmtCtlEventSwitchPath();
  EXPECT_EQ(RCS_GetRmtCtlEventSwitchPath(), 0);
}

TEST_F(HandOver, WithoutAutoStartTheDataButtonStartsIt) {
  // auto_start_flag (0x10 of the first additional byte 0x33) cleared.
  const Bytes pmt = Patched(CapturePmt(0x4800), {0xFD, 0x0A, 0x00, 0x0C, 0x33}, {0xFD, 0x0A, 0x00, 0x0C, 0x23});
  Tune(0x4800, 0x01F0, pmt);
  EXPECT_EQ(dbhost::JudgeBMLstart(), 1);
  EXPECT_EQ(getPeer_SetChanelSt(), 0);
  EXPECT_EQ(FilterIdOf(0x0140, 0x3B), -1);
  TV_Browser_DataButtonPressed();
  EXPECT_EQ(getPeer_SetChanelSt(), 1);
  EXPECT_TRUE(EngineWatches(0x0140));
  EXPECT_EQ(dbhost::JudgeBMLstart(), 0) << "the next PMT is a change";
  // Pressed again while it runs: with the link up the keys go to the browser; with the link down
  // the browser halts and the link comes up.
  RCS_SetRmtCtlEventSwitchPath(0);
  TV_Browser_DataButtonPressed();
  EXPECT_EQ(RCS_GetRmtCtlEventSwitchPath(), 1);
  EXPECT_TRUE(QueuedEvents().empty()) << "no mask for the data-button event set";
  g_link = 0;
  TV_Browser_DataButtonPressed();
  EXPECT_EQ(QueuedEvents(), (std::vector<int32_t>{SLIM_DTV_EVENT_HALT}));
  EXPECT_EQ(g_link, 1);
}

TEST_F(HandOver, TheDataComponentGoingAwayHaltsTheBrowser) {
  const Bytes pmt = CapturePmt(0x4800);
  Tune(0x4800, 0x01F0, pmt);
  ASSERT_EQ(dbhost::JudgeBMLstart(), 0);
  QueuedEvents();
  Receive(0x01F0, Patched(pmt, {0x52, 0x01, 0x40}, {0x52, 0x01, 0x41}));
  EXPECT_EQ(dbhost::JudgeBMLstart(), 0);
  EXPECT_EQ(QueuedEvents(), (std::vector<int32_t>{SLIM_DTV_EVENT_HALT}));
}

TEST_F(HandOver, NoServiceFromTheSelectionManagerLeavesDataBroadcastingOff) {
  PeerHandOverHooks hooks = {};  // no SELGetChannel: the hand-over cannot name the service
  Peer_SetHandOverHooks(&hooks);
  Tune(0x4800, 0x01F0, CapturePmt(0x4800));
  EXPECT_EQ(dbhost::JudgeBMLstart(), 1);
  EXPECT_EQ(getPeer_SetChanelSt(), 0) << "set only once the engine was given the service";
}

}  // namespace
}  // namespace carouseltest
