// The guide's start-up over the toolkit's fake: the service lists of the three networks as the page
// keeps them, temporary services, the start service, the row count, and the service of a three-digit
// number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "APP_epg.h"
#include "epg_toolkit_fake.h"

namespace {

using epgfake::S;

class EpgStartTest : public ::testing::Test {
 protected:
  void SetUp() override { epgfake::Reset(); }
  void TearDown() override { APP_EPG_DeInit(); }
};

TEST_F(EpgStartTest, TheTerrestrialListKeepsTheChannelsTypeGroupedByNetwork) {
  // Networks A, B, A, C, B; a data service and a rate-type-1 service are left out.
  const uint16_t a = 0x7FE0, b = 0x7FE8, c = 0x7FF0;
  S().air_list = {epgfake::AirService(0x400, 11, a), epgfake::AirService(0x408, 21, b),
                  epgfake::AirService(0x401, 12, a), epgfake::AirService(0x410, 31, c),
                  epgfake::AirService(0x409, 22, b), epgfake::AirService(0x402, 13, a, 0xC0)};
  ServiceListInfo pay = epgfake::AirService(0x403, 14, a);
  pay.rate_type = 1;
  S().air_list.push_back(pay);
  S().current = epgfake::Chan(4, 1, 11);
  S().current_sid = 0x400;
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
  for (int i = 0; i < 100; ++i) S().air_list.push_back(epgfake::AirService(static_cast<uint16_t>(0x400 + i), 11));
  testing::internal::CaptureStdout();
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Digital AIR service list number 100(maximum:100)overflow!"), std::string::npos) << out;
  EXPECT_NE(out.find("unsuccessly initialize the epg service!"), std::string::npos);
  EXPECT_EQ(APP_EPG_Init_Right(), -1);

  epgfake::Reset();
  S().network = 1;
  for (int i = 0; i < 100; ++i) S().sat_list[1].push_back(epgfake::SatService(static_cast<uint16_t>(100 + i), 4));
  S().current = epgfake::Chan(8, 1, 100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Digital BSCS service list number 100(maximum:100)overflow!"),
            std::string::npos);
}

TEST_F(EpgStartTest, ATemporaryServiceOpensTheGuideOnTheDefaultChannel) {
  S().air_list = {epgfake::AirService(0x400, 11), epgfake::AirService(0x401, 12), epgfake::AirService(0x402, 13)};
  S().current = epgfake::Chan(4, 0xA1, 99);
  S().current_sid = 0x5F0;
  S().default_chan = epgfake::Chan(4, 1, 12);
  S().default_sid = 0x401;
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.start_servcie, 0x401);
  EXPECT_EQ(pageEPG.start_serviceIdx, 1);
  EXPECT_EQ(pageEPG.total_air_service_num, 3);  // services of the default channel's type

  S().has_default = false;
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
}

TEST_F(EpgStartTest, TheCsListIsTheCurrentPathsNetwork) {
  S().network = 2;
  S().sat_list[2] = {epgfake::SatService(0x100, 6), epgfake::SatService(0x200, 7), epgfake::SatService(0x201, 7, 0xC0),
                     epgfake::SatService(0x101, 6)};
  S().current = epgfake::Chan(9, 1, 0x200);
  S().current_sid = 0x200;
  S().cs_path = 1;
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.network_type, 8);
  ASSERT_EQ(pageEPG.total_bscs_service_num, 2);
  EXPECT_EQ(pageEPG.bscs_service_list[0].serviceid, 0x200);
  EXPECT_EQ(pageEPG.bscs_service_list[1].serviceid, 0x201);
  EXPECT_EQ(pageEPG.start_serviceIdx, 0);

  S().cs_path = 0;
  S().current = epgfake::Chan(9, 1, 0x100);
  S().current_sid = 0x100;
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.network_type, 4);
  EXPECT_EQ(pageEPG.total_bscs_service_num, 2);
  EXPECT_EQ(pageEPG.bscs_service_list[1].serviceid, 0x101);
}

TEST_F(EpgStartTest, AServiceOffTheListStillOpensAReadyPage) {
  ServiceListInfo pay = epgfake::AirService(0x403, 14);
  pay.rate_type = 1;
  S().air_list = {epgfake::AirService(0x400, 11), pay};
  S().current = epgfake::Chan(4, 1, 14);
  S().current_sid = 0x403;
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(pageEPG.start_serviceIdx, -1);
  EXPECT_EQ(pageEPG.start_servcie, 0x403);
  EXPECT_EQ(pageEPG.event_num[0], 0);

  S().has_current = false;
  EXPECT_EQ(EPG_InitpageEPG(8, 6, 3), -1);
}

TEST_F(EpgStartTest, ThePageHasAtMostSixRows) {
  S().air_list = {epgfake::AirService(0x400, 11)};
  ASSERT_EQ(EPG_InitpageEPG(8, 9, 3), 0);
  EXPECT_EQ(pageEPG.service_num, EPG_PAGE_ROWS);
  EXPECT_EQ(pageEPG.start_hour, 10);
  EXPECT_EQ(pageEPG.end_time - pageEPG.start_time, 180);
}

TEST_F(EpgStartTest, AThreeDigitNumberNamesItsService) {
  S().air_list = {epgfake::AirService(0x400, 11), epgfake::AirService(0x401, 12)};
  S().three_digit = {{11, 0x400}, {12, 0x401}, {31, 0x430}};
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(12), 0x401);
  EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(31), 0x430);  // the toolkit's table only
  EXPECT_EQ(APP_GetServiceID_by_3digitalnum(31), 0x430);
  EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(77), -1);

  // On a BS guide the number is the service id.
  S().network = 1;
  S().sat_list[1] = {epgfake::SatService(101, 4)};
  S().current = epgfake::Chan(8, 1, 101);
  S().current_sid = 101;
  ASSERT_EQ(EPG_InitpageEPG(8, 6, 3), 0);
  EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(101), 101);
  EXPECT_EQ(ap_epg_get_serviceid_by_3digitalnum(555), 555);
}

}  // namespace
