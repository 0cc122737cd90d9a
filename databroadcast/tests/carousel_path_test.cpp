// Sections from the demultiplexer through the SI library's browser filter, the host's ring and
// filter-data thread into the DSM-CC task, and the browser engine's module access over it; the
// engine's timers through the base library's timer pass.
#include <atomic>

#include "carousel.h"
#include "carousel_testutil.h"
#include "dsmcc_api.h"
#include "dsmcc_peer.h"
#include "platform/clock.h"
#include "slim_dtv_peer.h"
#include "tvtest/tvtest.h"

namespace carouseltest {
namespace {

constexpr uint16_t kPid = 0x0140;
constexpr uint8_t kTag = 0x40;

using carousel::ModuleBytes;

int SetEntryService() {
  const Bytes pmt = carousel::Pmt({carousel::Data(kPid, kTag, true)});
  const DsmccChannelInfo channel = {0x7FE0, 0x7FE0, 0x0400, 0, 0, 15};
  const DsmccPmtData data = {pmt.data(), static_cast<int32_t>(pmt.size())};
  return DsmccAPI_SetChannel(&channel, kTag, nullptr, &data);
}

TEST(CarouselPath, ModulesReachTheBrowserEngineThroughTheRingEachSectionOnce) {
  HostBoard board(true);
  board.StartTask();
  const dbhost::RingCounters start = dbhost::RingSnapshot();
  ASSERT_EQ(SetEntryService(), 0);
  ASSERT_TRUE(tvtest::WaitFor([] { return FilterIdOf(kPid, 0x3B) >= 0; }, 20000)) << "the DII filter";
  EXPECT_EQ(dtvDSMCC_RequestPeer(0x50, 1), SLIM_E_DTV_GENERIC) << "a component the PMT does not carry";

  carousel::Dii d;
  d.modules = {{1, 700, 1, {}}, {2, 9000, 1, {carousel::Type("image/png")}}};
  board.Inject(kPid, carousel::DiiSection(d));
  ASSERT_TRUE(tvtest::WaitFor([] { return FilterIdOf(kPid, 0x3C) >= 0; }, 20000)) << "the DDB filter";
  const int32_t small = dtvDSMCC_RequestPeer(kTag, 1);
  const int32_t large = dtvDSMCC_RequestPeer(kTag, 2);
  ASSERT_GE(small, 0);
  ASSERT_GE(large, 0);
  EXPECT_EQ(dtvDSMCC_CheckDataPeer(small), 1) << "still being received";
  uint32_t ids[DSMCC_CERTIFICATES_MAX + 8], versions[DSMCC_CERTIFICATES_MAX + 8];
  EXPECT_EQ(dtvDSMCC_CheckCertificatePeer(ids, versions, DSMCC_CERTIFICATES_MAX + 8), 0)
      << "no root certificate in the DII; a longer ask is cut to what the answer holds";
  EXPECT_EQ(dtvDSMCC_CheckCertificatePeer(ids, versions, -1), SLIM_E_DTV_ILLEGALPARAMETER);

  size_t sections = 2;  // the PMT goes by message; the DII, then every block
  for (const auto& m : {std::make_pair(1, ModuleBytes(700, 3)), std::make_pair(2, ModuleBytes(9000, 4))})
    for (const Bytes& s : carousel::Blocks(static_cast<uint16_t>(m.first), 1, m.second)) {
      board.Inject(kPid, s);
      sections++;
    }
  ASSERT_TRUE(tvtest::WaitFor([&] { return dtvDSMCC_CheckDataPeer(large) == 0; }, 20000));
  ASSERT_EQ(dtvDSMCC_CheckDataPeer(small), 0);

  DSMCCModuleInfo info = {};
  ASSERT_EQ(dtvDSMCC_GetInfoPeer(large, &info), SLIM_E_DTV_OK);
  EXPECT_EQ(info.fModuleType, 1);
  EXPECT_EQ(info.fModuleSize, 9000);
  EXPECT_EQ(info.fCompressionType, 0);
  Bytes buffer(9000);
  EXPECT_EQ(dtvDSMCC_ReadPeer(large, buffer.data(), 9000), 9000);
  EXPECT_EQ(buffer, ModuleBytes(9000, 4));
  Bytes shorter(100);
  EXPECT_EQ(dtvDSMCC_ReadPeer(small, shorter.data(), 100), 100) << "the buffer's length, not the module's";
  const Bytes first = ModuleBytes(700, 3);
  EXPECT_EQ(shorter, Bytes(first.begin(), first.begin() + 100));
  EXPECT_EQ(dtvDSMCC_ClosePeer(small), SLIM_E_DTV_OK);
  EXPECT_EQ(dtvDSMCC_ClosePeer(large), SLIM_E_DTV_OK);
  EXPECT_EQ(dtvDSMCC_CheckDataPeer(small), SLIM_E_DTV_GENERIC) << "a closed request";

  // Every section went through the ring once: announced once, read once, none misread.
  const dbhost::RingCounters end = dbhost::RingSnapshot();
  EXPECT_EQ(end.in - start.in, sections - 1);
  EXPECT_EQ(end.out, end.in);
  EXPECT_EQ(end.announced, end.in);
  EXPECT_EQ(end.misread, start.misread);
}

TEST(CarouselPath, WakeUpsBeforeTheEngineReadsAnnounceEverySectionOnce) {
  HostBoard board(false);
  board.StartTask(false);  // the test plays the filter-data thread
  ASSERT_EQ(DsmccPeer_FilterStart(kPid, 0x3C, -1, -1), 0);
  const int32_t filter = FilterIdOf(kPid, 0x3C);
  for (uint16_t i = 0; i < 3; i++) board.Inject(kPid, carousel::DdbSection(9, 1, static_cast<uint8_t>(i), ModuleBytes(100, 1)));
  const dbhost::RingCounters start = dbhost::RingSnapshot();
  Si_Arib_NotifyBrowserUpdate(filter);
  ASSERT_EQ(dbhost::RingSnapshot().in - start.in, 3u);
  // Three wake-ups, handled before the engine's task reads any of the three slots.
  for (int i = 0; i < 3; i++) PeerNotifyDSMCCGetFilterData();
  HostBoard::Sync();
  const dbhost::RingCounters end = dbhost::RingSnapshot();
  EXPECT_EQ(end.out, end.in) << "each section read";
  EXPECT_EQ(end.misread, start.misread) << "no slot announced twice, none skipped";
  Peer_StartChInit();
}

// The base library's timer pass over the host's table: an engine timer reaches the engine once,
// as id entry + 1; the captions' entries are only freed.
std::atomic<int> g_notified{0};
std::atomic<uint32_t> g_entry{99};
int CountingNotify(uint32_t entry) {
  g_notified++;
  g_entry = entry;
  return Peer_NotifyTimer(entry);
}

TEST(CarouselPath, AnExpiredEngineTimerReachesTheEngineOnce) {
  HostBoard board(false);
  board.StartTask(false);
  plat::ScopedManualClock clock;  // the wall-clock expiry never comes first
  AribDataBroadcastHooks hooks;
  Peer_GetBaseHooks(&hooks);
  hooks.NotifyBrowserUpdate = nullptr;
  hooks.NotifyTimer = CountingNotify;
  Corv_Base_SetDataBroadcastHooks(&hooks);
  g_notified = 0;
  const struct {
    int32_t ms;
    int passes;  // timer passes before it fires (20 ms ticks, never fewer than 2)
  } cases[] = {{20, 2}, {21, 2}, {41, 3}};
  for (const auto& c : cases) {
    Peer_settimerInit();
    const int id = DsmccPeer_TimerOpen(c.ms);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(AribCC_TimerOpen(5, c.ms), 5u);
    const int before = g_notified;
    for (int i = 1; i < c.passes; i++) Bml_Arib_TimerPass();
    EXPECT_EQ(g_notified, before) << c.ms << " ms: not yet";
    Bml_Arib_TimerPass();
    EXPECT_EQ(g_notified, before + 1) << c.ms << " ms";
    EXPECT_EQ(g_entry, 0u);
    for (int i = 0; i < 3; i++) Bml_Arib_TimerPass();
    EXPECT_EQ(g_notified, before + 1) << "once";
    EXPECT_EQ(DsmccPeer_TimerOpen(c.ms), 1) << "the entry was freed";
  }
  HostBoard::Sync();
  Peer_settimerInit();
  Corv_Base_SetDataBroadcastHooks(nullptr);
}

}  // namespace
}  // namespace carouseltest
