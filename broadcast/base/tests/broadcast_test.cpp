// The test network's first terrestrial stream played through the simulated demux path, the SI
// library and the base library's registered handlers: the NIT, SDT, TOT and BIT of the stream give
// the records and events its description (examples/network.ini) states.
#include <algorithm>

#include <unistd.h>

#include "base_testutil.h"
#include "platform/paths.h"
#include "tsgen.h"
#include "tvtest/tvtest.h"


namespace basetest {
namespace {

// Waits for the selection messages of the given types, keeping every message that came.
bool WaitForMessages(std::vector<int32_t>* seen, const std::vector<int32_t>& wanted) {
  return tvtest::WaitFor(
      [&] {
        for (const Msg& m : Drain(SEL_MS_QID)) seen->push_back(m.type);
        for (int32_t t : wanted)
          if (std::find(seen->begin(), seen->end(), t) == seen->end()) return false;
        return true;
      },
      120000);
}

TEST(BroadcastTables, TheGeneratedStreamGivesTheRecordsItsDescriptionStates) {
  tsgen::Network n;
  std::string error;
  ASSERT_TRUE(tsgen::LoadDescription(TSGEN_EXAMPLES_DIR "/network.ini", &n, &error)) << error;
  const tsgen::TransportStream& ts = n.streams[0];
  ASSERT_GE(ts.services.size(), 2u);
  const tsgen::Service& first = ts.services[0];

  InstallSelection();
  g_sel.service_id = first.id;
  g_sel.chan_tsid = ts.id;
  g_sel.chan_onid = ts.network_id;
  g_sel.chan_network_id = ts.network_id;
  tftest::Pools pools;
  pools.large_num = 8;
  BaseBoard si(pools);
  RegisterToolkit();
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  ASSERT_EQ(_si_Arib_SdtStart(ts.id), 1);
  ASSERT_EQ(_si_Arib_TotStart(), 1);
  ASSERT_EQ(_si_Arib_BitStart(), 1);
  si.board().source().SetData(tvtest::ReadFile(std::string(TV_TEST_NETWORK_DIR) + "/" + ts.file));
  ASSERT_TRUE(si.board().source().Start(sim::TsSource::Pace::kConsumed, true));

  std::vector<int32_t> seen;
  ASSERT_TRUE(WaitForMessages(&seen, {MSGTYPE_SEL_NIT, MSGTYPE_SEL_SDT, MSGTYPE_SEL_TOT}));

  ASSERT_EQ(_si_Arib_NitAnalize(), 1);
  AribNitService nit;
  _si_Arib_NitGetService(&nit);
  EXPECT_EQ(nit.network_id, n.id);
  EXPECT_EQ(nit.ts_id, ts.id);
  EXPECT_EQ(nit.fRemoconNumber, ts.remote_key);
  ASSERT_EQ(nit.fService_num, ts.services.size());
  for (size_t i = 0; i < ts.services.size(); i++) {
    const uint16_t id = ts.services[i].id;
    EXPECT_EQ(nit.SSService[i].fservice_id, id);
    EXPECT_EQ(nit.SSService[i].fChannnel.fCh, (id & 7) + 1 + 200 * ((id >> 7) & 3) + 10 * ts.remote_key);
  }
  EXPECT_EQ(nit.delivery_num, 1);
  EXPECT_EQ(nit.delivery[0].area_code, n.area_code);

  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
  uint16_t tsid = 0;
  ASSERT_EQ(_si_Arib_GetTS_id(&tsid), 1);
  EXPECT_EQ(tsid, ts.id);
  // Names go out for the services before the current one; the walk ends at the current service
  // when it has a logo (the first one here).
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_SERVICE_NAME_INDEX), first.has_logo ? 0u : ts.services.size());
  if (first.has_logo) {
    uint16_t logo = 0;
    ASSERT_EQ(_si_Arib_GetLogoId(first.id, &logo), 1);
    EXPECT_EQ(logo, first.logo.id);
  }

  ASSERT_EQ(_si_Arib_TotAnalyze(), 0);
  AribDateTime now = {};
  getSystemTime(&now);
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.month, 12);
  EXPECT_GE(now.day, 14);

  // The BIT is analysed on the SI callback thread as it comes. (The generated notice is carried in
  // this table, location 1, which the board does not keep: the board is tested with built tables.)
  EXPECT_TRUE(tvtest::WaitFor([] {
    AribBit bit;
    _si_Arib_BitGetRecord(&bit);
    return bit.valid == 1;
  }, 120000));
  AribBit bit;
  _si_Arib_BitGetRecord(&bit);
  EXPECT_EQ(bit.broadcaster_id, n.broadcaster_id);
  EXPECT_EQ(bit.original_network_id, n.id);
  si.board().source().Stop();
  EXPECT_EQ(_si_Arib_SecAllStop(), 1);
  EXPECT_TRUE(si.board().Settle());
  // What the tables left for the next test: the clock offset, the SDT and the logo store's file.
  Base_TotReset();
  Base_SdtReset();
  ::unlink(plat::Path("/etc/arib/ServiceLogoInfo").c_str());
}

}  // namespace
}  // namespace basetest
