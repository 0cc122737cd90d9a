// The factory data sets as the start-up makes them and the engine reaches them: the description's
// scripts raise the factory events through the root object's listener list and write the menus'
// fields through their slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fake.h"
#include "app_globals.h"
#include "pelo_data/DFacHotKey.h"
#include "pelo_data/DFactory.h"
#include "ui_bench.h"

namespace {

// A description of every slot with commands 1..n that store the answer of an event in
// DataVariable: command k raises events[k - 1].
pelotest::OsdFile EventDescription(const std::vector<unsigned int>& events) {
  pelotest::OsdFile osd = apptest::Description();
  for (size_t i = 0; i < events.size(); ++i) {
    osd.commands.push_back({static_cast<uint32_t>(i + 1),
                            pelotest::Text("OSD.GetDataSlot(\"DataVariable\").SetInteger(0, 0, OSD.Event(" +
                                           std::to_string(events[i]) + "))")});
  }
  return osd;
}

class FactoryThroughTheEngine : public apptest::UiBench {
 protected:
  int Answer(unsigned int command) {
    _OSD->GetDataSlot("DataVariable")->SetInteger(0, 0, -7);
    _OSD->Command(command);
    return _OSD->GetDataSlot("DataVariable")->GetInteger(0, 0);
  }
};

TEST_F(FactoryThroughTheEngine, TheFactoryListenersAnswerTheDescriptionsEvents) {
  Start(EventDescription({0xF1000002u, 0x90000035u, 0xF0000058u, 0x90000031u}));
  ASSERT_TRUE(_OSD);
  ASSERT_NE(pMPFacHotKey, nullptr);
  ASSERT_NE(data_Wizard, nullptr);
  ASSERT_NE(pFacWB, nullptr);

  struct Case {
    unsigned int command;
    int cs1, calibration;
    int answer;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // The shortcut page owns the CS path question.
      {1, 1, 0, 1, {"APP_Win_IsCS1TV()"}},
      {1, 0, 0, 0, {"APP_Win_IsCS1TV()"}},
      // The factory menu lets the calibration go on to later listeners with its answer written.
      {2, 0, 0, 1, {"APP_FAC_StartADCCalib()"}},
      {2, 0, -1, 0, {"APP_FAC_StartADCCalib()"}},
      // The manual search of the menu's channel (19 until the menu sets another).
      {3, 0, 0, 1, {"APP_FAC_ManualSearch(19)"}},
      // Owned, with no answer: the event's result stays 0.
      {4, 0, 0, 0, {"APP_FAC_EEPROMInit()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    appfake::Reset();
    appfake::on::APP_Win_IsCS1TV = [&c] { return c.cs1; };
    appfake::on::APP_FAC_StartADCCalib = [&c] { return c.calibration; };
    EXPECT_EQ(Answer(c.command), c.answer);
    std::vector<std::string> made;
    for (const std::string& call : appfake::Calls())
      if (call.rfind("APP_SYS_UI_Flag", 0) != 0) made.push_back(call);
    EXPECT_EQ(made, c.calls);
  }
}

TEST_F(FactoryThroughTheEngine, MenuFieldsReachTheFactoryStoreThroughTheirSlots) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  appfake::Reset();
  peloxx::IDataSlot* factory = _OSD->GetDataSlot("DataFactory");
  peloxx::IDataSlot* hotKeys = _OSD->GetDataSlot("DataFacHotKey");
  peloxx::IDataSlot* whiteBalance = _OSD->GetDataSlot("DataFactoryWB");
  ASSERT_TRUE(factory && hotKeys && whiteBalance);
  EXPECT_EQ(factory->GetItemCount(), 1);
  EXPECT_EQ(whiteBalance->GetItemCount(), 1);
  EXPECT_EQ(_OSD->GetDataSlot("DataFactoryValueCurve")->GetItemCount(), 1);
  factory->SetInteger(0, DFactory::kHotelMode, 1);
  hotKeys->SetInteger(0, DFacHotKey::kGDRV, 140);  // through the white-balance set
  hotKeys->SetInteger(0, DFacHotKey::khkgreenM, 1);
  EXPECT_EQ(appfake::CallsAmong({"APP_FAC_Hotel_SetHotelMode", "APP_FAC_SetGGain", "APP_FAC_SetFacMMode"}),
            (std::vector<std::string>{"APP_FAC_Hotel_SetHotelMode(1)", "APP_FAC_SetGGain(140)",
                                      "APP_FAC_SetFacMMode(1)"}));
}

}  // namespace
