// The start-up on the simulated board puts the channel, banner, source, status and set-up data sets
// on their slots, keeps them in the globals the key handler uses, and the engine's events reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DAppBanner.h"
#include "DAppChannel.h"
#include "DAppSetup.h"
#include "DAppSource.h"
#include "DAppStatus.h"
#include "app_fake.h"
#include "app_globals.h"
#include "ui_bench.h"

namespace {

class StartedDataSets : public apptest::UiBench {};

TEST_F(StartedDataSets, ServeTheirSlotsAndHearTheirEventsThroughTheEngine) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  auto setOf = [](const char* slot) { return _OSD->GetDataSlot(slot)->GetDataSet(); };
  EXPECT_EQ(setOf("DataChannel"), static_cast<peloxx::IDataSet*>(pDataChannel));
  EXPECT_EQ(setOf("DataStatus"), static_cast<peloxx::IDataSet*>(pStatus));
  EXPECT_EQ(setOf("DataSetup"), static_cast<peloxx::IDataSet*>(pSetup));
  EXPECT_EQ(setOf("DataSourceMP"), static_cast<peloxx::IDataSet*>(pMPSource));
  EXPECT_EQ(peloapp::g_mainPictureSource, static_cast<peloapp::MainPictureSource*>(pMPSource));
  EXPECT_NE(dynamic_cast<DAppBanner*>(setOf("DataBanner")), nullptr);

  appfake::Reset();
  EXPECT_EQ(_OSD->Event(0xf000002f), 1);  // the channel list answers the script 1
  appfake::on::APP_Chan_Get_ServicesBy3DigitNum = [](int, int, TTK_ChanStruct*, int* count) {
    *count = 2;
    return 0;
  };
  EXPECT_EQ(_OSD->Event(0xf000005e), 2);  // the banner: two services share the number
  appfake::on::APP_Chan_FindDataChan = [] { return 0; };
  EXPECT_EQ(_OSD->Event(90), 1);  // set-up: a data channel exists
  appfake::on::APP_Video_DetectSVideoStatus = [](int32_t* status) {
    *status = 0;
    return 0;
  };
  EXPECT_EQ(_OSD->Event(0xf0000036), 1);  // source: the socket reports S-video

  // The status fields through the slot, as the scripts write them.
  appfake::Reset();
  _OSD->GetDataSlot("DataStatus")->SetInteger(0, DStatus::kIsMenuOpen, 339);
  _OSD->GetDataSlot("DataStatus")->SetInteger(0, DStatus::kClearMenuFlag, 339);
  EXPECT_EQ(appfake::CallsAmong({"APP_SYS_UI_Flag_Add", "APP_SYS_UI_Flag_Remove"}),
            (std::vector<std::string>{"APP_SYS_UI_Flag_Add(16777216)", "APP_SYS_UI_Flag_Remove(16777216)"}));
}

}  // namespace
