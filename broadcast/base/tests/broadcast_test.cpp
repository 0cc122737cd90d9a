// The test network's first terrestrial stream played through the simulated demux path, the SI
// library and the base library's registered handlers: the NIT, SDT, TOT, BIT, CDT and NBIT of the
// stream give the records and events its description (examples/network.ini) states.
#include <algorithm>

#include <unistd.h>

#include "base_testutil.h"
#include "arib_text.h"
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

  // The BIT is analysed on the SI callback thread as it comes.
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

// The first service's logo (one type, sent in the section of that type after empty modules of the
// types below it) and the network's notice (its body in the SI prime stream's table, which the board
// keeps).
TEST(BroadcastTables, TheGeneratedLogoAndNoticeReachTheToolkit) {
  tsgen::Network n;
  std::string error;
  ASSERT_TRUE(tsgen::LoadDescription(TSGEN_EXAMPLES_DIR "/network.ini", &n, &error)) << error;
  const tsgen::TransportStream& ts = n.streams[0];
  const tsgen::Service& first = ts.services[0];
  ASSERT_TRUE(first.has_logo);
  ASSERT_EQ(n.notices.size(), 1u);
  ASSERT_EQ(n.notices[0].location, 2);

  InstallSelection();
  g_sel.service_id = first.id;
  g_sel.chan_tsid = ts.id;
  g_sel.chan_onid = ts.network_id;
  g_sel.chan_network_id = ts.network_id;
  tftest::Pools pools;
  pools.large_num = 8;
  BaseBoard si(pools);
  RegisterToolkit();
  // A tune stops every filter first; the SI library reports a complete CDT only after its filter
  // was stopped once.
  ASSERT_EQ(_si_Arib_SecAllStop(), 1);
  ASSERT_EQ(_si_Arib_SdtStart(ts.id), 1);
  ASSERT_EQ(_si_Arib_NBitStart(), 1);
  si.board().source().SetData(tvtest::ReadFile(std::string(TV_TEST_NETWORK_DIR) + "/" + ts.file));
  ASSERT_TRUE(si.board().source().Start(sim::TsSource::Pace::kConsumed, true));

  // The logo: the SDT names its download data id, the CDT of that id comes whole.
  std::vector<int32_t> seen;
  ASSERT_TRUE(WaitForMessages(&seen, {MSGTYPE_SEL_SDT}));
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
  ASSERT_EQ(_prgArib_CdtStart(), 0);
  ASSERT_TRUE(WaitForMessages(&seen, {MSGTYPE_SEL_CDT}));
  ASSERT_EQ(_prgArib_SiCdtSecdata(), 0);
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFYLOGO_INDEX), 1u);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFYLOGO_INDEX)[0].raw, Bytes{static_cast<uint8_t>((2u << first.logo.type) - 1)})
      << "every type up to the logo's";
  std::vector<uint8_t> data(ARIB_CDT_LOGO_MAX, 0xEE);
  TTK_LogoRequest request = {};
  request.logo_type = first.logo.type;
  request.data = data.data();
  ASSERT_EQ(_prgArib_SiGetCdtLogoData(&request), 0);
  EXPECT_EQ(request.original_network_id, ts.network_id);
  EXPECT_EQ(request.logo_id, first.logo.id);
  EXPECT_EQ(request.logo_version, first.logo.version);
  ASSERT_EQ(request.data_size, first.logo.png.size());
  EXPECT_TRUE(Bytes(data.begin(), data.begin() + request.data_size) == tvtest::ReadFile(TSGEN_EXAMPLES_DIR "/logo.png"));
  if (first.logo.type > 0) {
    request.logo_type = 0;
    ASSERT_EQ(_prgArib_SiGetCdtLogoData(&request), 0);
    EXPECT_EQ(request.data_size, 0u) << "no logo of type 0 is described";
  }

  // The notice: each reference starts the board afresh and the body fills its entry; wait for a
  // copy with the text.
  NetworkBoardInfo board = {};
  ASSERT_TRUE(tvtest::WaitFor([&] {
    EXPECT_EQ(_si_Arib_NBitGetCurrentBoardMsg(&board), 1);
    return board.info_num == 1 && board.InfomationData[0].text_len > 0;
  }, 120000));
  const tsgen::Notice& notice = n.notices[0];
  const AribBoardEntry& entry = board.InfomationData[0];
  EXPECT_EQ(board.original_network_id, n.id);
  EXPECT_EQ(entry.information_id, notice.id);
  EXPECT_EQ(entry.msg_section_number, 0);
  Bytes title, text;
  ASSERT_TRUE(tsgen::EncodeAribText(notice.title, &title, &error)) << error;
  ASSERT_TRUE(tsgen::EncodeAribText(notice.text, &text, &error)) << error;
  EXPECT_TRUE(Bytes(entry.title, entry.title + entry.title_len) == title);
  EXPECT_TRUE(Bytes(entry.text, entry.text + entry.text_len) == text);
  EXPECT_GE(g_events.Count(TV_ARIB_NOTIFY_BOARD_REF_INDEX), 1u);
  EXPECT_GE(g_events.Count(TV_ARIB_NOTIFY_BOARD_MSG_INDEX), 1u);

  si.board().source().Stop();
  EXPECT_EQ(_si_Arib_SecAllStop(), 1);
  EXPECT_TRUE(si.board().Settle());
  Base_SdtReset();
  Base_NBitReset();
  ::unlink(plat::Path("/etc/arib/ServiceLogoInfo").c_str());
}

}  // namespace
}  // namespace basetest
