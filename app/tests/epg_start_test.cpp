// The guide's start-up over the toolkit's fake: the service lists of the three networks as the page
// keeps them, temporary services, the start service, the row count, and the service of a three-digit
// number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "epg_guide_fake.h"

namespace {

using ttkdouble::S;
using epgfake::AirService;

// The toolkit's terrestrial table and service list of these services, the current one `current`.
void AirTable(const std::vector<ServiceListInfo>& list, uint16_t current) {
  S().network = 0;
  S().source = 113;
  S().service_list = list;
  for (const ServiceListInfo& r : list) {
    const TTK_ChanStruct chan = ttkdouble::AddAir(r.chan_3digit_num, r.service_id, r.service_type);
    if (r.service_id == current) S().current = chan;
  }
}

// The satellite table of a network (8 BS, 9 CS) with services {id, type, CS path}; current `current`.
struct Sat {
  uint16_t sid;
  uint32_t type;
  uint32_t path;
};
void SatTable(uint32_t chan_type, const std::vector<Sat>& list, uint16_t current) {
  S().network = chan_type == 8 ? 1 : 2;
  S().source = chan_type == 8 ? 154 : 155;
  for (const Sat& x : list) {
    const TTK_ChanStruct chan = ttkdouble::AddSat(chan_type, x.sid, x.type, x.path);
    if (x.sid == current) S().current = chan;
  }
}

class EpgStartTest : public ::testing::Test {
 protected:
  void SetUp() override { epgfake::Reset(); }
  void TearDown() override { APP_EPG_DeInit(); }
};

TEST_F(EpgStartTest, TheTerrestrialListKeepsTheChannelsTypeGroupedByNetwork) {
  // Networks A, B, A, C, B; a data service and a rate-type-1 service are left out.
  const uint16_t a = 0x7FE0, b = 0x7FE8, c = 0x7FF0;
  ServiceListInfo pay = AirService(0x403, 14, a);
  pay.rate_type = 1;
  AirTable({AirService(0x400, 11, a), AirService(0x408, 21, b), AirService(0x401, 12, a), AirService(0x410, 31, c),
            AirService(0x409, 22, b), AirService(0x402, 13, a, 0xC0), pay},
           0x400);
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  ASSERT_EQ(pageEPG.total_air_service_num, 5);
  std::vector<uint16_t> order;
  for (int i = 0; i < pageEPG.total_air_service_num; ++i) order.push_back(pageEPG.air_service_list[i].service_id);
  EXPECT_EQ(order, (std::vector<uint16_t>{0x400, 0x401, 0x408, 0x409, 0x410}));
  EXPECT_EQ(pageEPG.network_type, 0);
  EXPECT_EQ(pageEPG.start_servcie, 0x400);
  EXPECT_EQ(pageEPG.start_serviceIdx, 0);
  EXPECT_EQ(pageEPG.service_num, 6);  // the rows asked for
  EXPECT_EQ(pageEPG.is_ready, 1);
}

TEST_F(EpgStartTest, AHundredServicesOverflowTheList) {
  std::vector<ServiceListInfo> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(AirService(static_cast<uint16_t>(0x400 + i), static_cast<uint16_t>(100 + i)));
  AirTable(hundred, 0x400);
  testing::internal::CaptureStdout();
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Digital AIR service list number 100(maximum:100)overflow!"), std::string::npos) << out;
  EXPECT_NE(out.find("unsuccessly initialize the epg service!"), std::string::npos);
  EXPECT_EQ(APP_EPG_Init_Right(), -1);

  epgfake::Reset();
  std::vector<Sat> bs;
  for (int i = 0; i < 100; ++i) bs.push_back({static_cast<uint16_t>(100 + i), 1, 0});
  SatTable(8, bs, 100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Digital BSCS service list number 100(maximum:100)overflow!"),
            std::string::npos);
}

TEST_F(EpgStartTest, ATemporaryServiceOpensTheGuideOnTheDefaultChannel) {
  // The source's default channel is its table's first (0x401); tuned to a temporary service.
  AirTable({AirService(0x401, 12), AirService(0x400, 11), AirService(0x402, 13), AirService(0x5F0, 99, 0x7FE0, 0xA1)},
           0x5F0);
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.start_servcie, 0x401);
  EXPECT_EQ(pageEPG.start_serviceIdx, 0);
  EXPECT_EQ(pageEPG.total_air_service_num, 3);  // services of the default channel's type

  S().source = 999;  // a source without a default channel
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
}

TEST_F(EpgStartTest, TheCsListIsTheCurrentPathsNetwork) {
  SatTable(9, {{0x100, 1, 0}, {0x200, 1, 1}, {0x201, 0xC0, 1}, {0x101, 1, 0}}, 0x200);
  S().cs_path = 1;
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.network_type, 8);
  ASSERT_EQ(pageEPG.total_bscs_service_num, 2);
  EXPECT_EQ(pageEPG.bscs_service_list[0].serviceid, 0x200);
  EXPECT_EQ(pageEPG.bscs_service_list[1].serviceid, 0x201);
  EXPECT_EQ(pageEPG.start_serviceIdx, 0);

  S().cs_path = 0;
  S().current = S().cs[0].chan;
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.network_type, 4);
  EXPECT_EQ(pageEPG.total_bscs_service_num, 2);
  EXPECT_EQ(pageEPG.bscs_service_list[1].serviceid, 0x101);
}

TEST_F(EpgStartTest, AServiceOffTheListStillOpensAReadyPage) {
  ServiceListInfo pay = AirService(0x403, 14);
  pay.rate_type = 1;
  AirTable({AirService(0x400, 11), pay}, 0x403);
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.start_serviceIdx, -1);
  EXPECT_EQ(pageEPG.start_servcie, 0x403);
  EXPECT_EQ(pageEPG.event_num[0], 0);

  S().has_current = false;
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
}

TEST_F(EpgStartTest, ThePageHasAtMostSixRows) {
  AirTable({AirService(0x400, 11)}, 0x400);
  ASSERT_EQ(EPG_InitpageEPG(8, 9, 3), 0);
  EXPECT_EQ(pageEPG.service_num, EPG_PAGE_ROWS);
  EXPECT_EQ(pageEPG.start_hour, 10);
  EXPECT_EQ(pageEPG.end_time - pageEPG.start_time, 180);
}

TEST_F(EpgStartTest, AThreeDigitNumberNamesItsService) {
  // The guide lists 0x400 and 0x401; the toolkit's service list also holds a pay service and a data
  // service the guide leaves out; 0x440 is in the toolkit's channel table only, not its service list.
  ServiceListInfo pay = AirService(0x403, 14);
  pay.rate_type = 1;
  const ServiceListInfo data = AirService(0x430, 31, 0x7FE0, 0xC0);
  AirTable({AirService(0x400, 11), AirService(0x401, 12), pay, data}, 0x400);
  ttkdouble::AddAir(44, 0x440);
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  ASSERT_EQ(pageEPG.total_air_service_num, 2);

  struct Case {
    bool bs;
    int number;
    int sid;
  };
  const Case cases[] = {
      {false, 12, 0x401},   // on the guide's list
      {false, 14, 0x403},   // a pay service: the toolkit's service list only
      {false, 31, 0x430},   // a data service: the toolkit's service list only
      {false, 44, -1},      // a channel-table entry is not looked for
      {false, 77, -1},      // nowhere
      {false, -1, -1},
      {true, 101, 101},     // BS: the number is the service id, with no look-up
      {true, 555, 555},
  };
  for (const Case& c : cases) {
    if (c.bs) {
      epgfake::Reset();
      SatTable(8, {{101, 1, 0}}, 101);
      ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
      S().service_list.clear();  // not consulted
    }
    EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(c.number), c.sid) << (c.bs ? "BS " : "terrestrial ") << c.number;
    EXPECT_EQ(APP_GetServiceID_by_3digitalnum(c.number), c.sid) << c.number;
  }
}

TEST_F(EpgStartTest, AnEmptyToolkitListNamesNoService) {
  AirTable({AirService(0x400, 11)}, 0x400);
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  S().service_list.clear();
  EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(11), 0x400);  // the guide's own list still answers
  EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(12), -1);
}

}  // namespace
