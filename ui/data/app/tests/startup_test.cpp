// The UI's start-up on the simulated board: the 30 slots of the description and the objects on
// them, the 14 listeners and their order, the resource path, the periodic updates and the
// commands they send.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_fake.h"
#include "app_globals.h"
#include "dapp.h"
#include "pelo/factory.h"
#include "pelo_app.h"
#include "pelo_data/DVariable.h"
#include "pelo_startup.h"
#include "tvtest/tvtest.h"
#include "ui_bench.h"

namespace {

using apptest::kSlotNames;

// What the probes of the slot maker saw: the slots in the order they were made, and the order in
// which the root object offered an event to the listeners.
std::vector<std::string> g_made;
std::vector<std::string> g_offered;

class Probe : public peloapp::Listening<DVariable> {
 public:
  Probe(const char* name, peloxx::IDataSlot* slot) : Listening(1, slot), name_(name) {}
  int OnEvent(unsigned int, int*) override {
    g_offered.push_back(name_);
    return 0;
  }

 private:
  std::string name_;
};

peloxx::IEventListener* MakeProbe(const char* name, peloxx::IDataSlot* slot, peloxx::IOSD*) {
  g_made.push_back(name);
  return new Probe(name, slot);
}

class Startup : public apptest::UiBench {};

TEST_F(Startup, AttachesTheSlotsInOrderAndRegistersTheFourteenListenersInTheirOrder) {
  g_made.clear();
  g_offered.clear();
  peloapp::SetSlotMakerForTest(&MakeProbe);
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  EXPECT_EQ(g_made, kSlotNames);
  EXPECT_EQ(_OSD->Event(0xf0000001), 0);  // nobody owns it: the event call answers 0
  const std::vector<std::string> listeners = {
      "DataScan", "DataBanner", "DataTime", "DataScreen", "DataSourceMP", "DataChannel", "DataSetup",
      "DataMediaOption", "DataVideo", "DataPSResult",
      // registered as they are made
      "DataFacHotKey", "DataEPGSerlist", "DataEPGDetail", "DataFactory"};
  EXPECT_EQ(g_offered, listeners);
}

TEST_F(Startup, EverySlotGetsItsDataSetAndTheFactorySetsComeAfterTheDescriptionsStartup) {
  pelotest::OsdFile osd = apptest::Description();
  // The start-up chunk notes how many items the factory slot has at that moment.
  osd.globalChunk = pelotest::Text(
      "OSD.GetDataSlot(\"DataVariable\").SetInteger(0, 0, 100 + OSD.GetDataSlot(\"DataFactory\").GetItemCount())");
  Start(osd);
  ASSERT_TRUE(_OSD);
  for (const std::string& name : kSlotNames) {
    peloxx::IDataSlot* slot = _OSD->GetDataSlot(name.c_str());
    ASSERT_NE(slot, nullptr) << name;
    EXPECT_NE(slot->GetDataSet(), nullptr) << name;
  }
  EXPECT_EQ(_OSD->GetDataSlot("DataVariable")->GetInteger(0, 0), 100);
  EXPECT_GT(_OSD->GetDataSlot("DataFactory")->GetItemCount(), 0);
  EXPECT_EQ(_OSD->GetDataSlot("DataEPGDate")->GetItemCount(), 8);
  EXPECT_EQ(_OSD->GetDataSlot("DataEPGHour")->GetItemCount(), 24);
  const std::vector<std::string> log = TakeLog();
  EXPECT_EQ(log.front(), "x:0, y:0");
  EXPECT_EQ(log[1], "after create osd, OSDPlane: 8");
  EXPECT_EQ(log.back(), "Pelo initialized");
}

TEST_F(Startup, UserControlsOfTheDescriptionGetTheApplicationsControl) {
  Start(apptest::Description());
  ASSERT_TRUE(_OSD);
  // A user control's record (class 0): binding, item, field, animation, user class id, parameter.
  const pelotest::Bytes record = pelotest::Words({0, 0, 0, 0, 77, 5, 0, 0, 0, 0});
  for (int i = 0; i < 2; ++i) {
    peloxx::IControl* control = _OSD->GetControlFactory()->CreateFromClassID(
        _OSD->GetResource(), 0, 1, nullptr, peloxx::ParameterBlock(record.data(), record.size()), nullptr);
    ASSERT_NE(control, nullptr) << i;
    control->Hold();
    control->Release();
  }
}

TEST_F(Startup, ASlotTheDescriptionLacksIsReportedOnceAndTheOthersAreServed) {
  std::vector<std::string> slots = kSlotNames;
  slots.erase(slots.begin() + 7);  // DataMail
  slots.pop_back();                // DataFactoryValueCurve
  Start(apptest::Description(slots));
  ASSERT_TRUE(_OSD);
  EXPECT_EQ(TakeLogWith("has no data slot"),
            (std::vector<std::string>{"the UI description has no data slot DataMail: its screens stay without data",
                                      "the UI description has no data slot DataFactoryValueCurve: its screens stay "
                                      "without data"}));
  EXPECT_NE(_OSD->GetDataSlot("DataMessageBox")->GetDataSet(), nullptr);
  EXPECT_NE(_OSD->GetDataSlot("DataFactoryWB")->GetDataSet(), nullptr);
}

TEST_F(Startup, TheDescriptionComesFromResUnderTheWorkingFolder) {
  Start(apptest::Description());
  EXPECT_TRUE(_OSD);
  EXPECT_TRUE(TakeLogWith("cannot be loaded").empty());

  // Elsewhere there is no description: reported with the path, and every entry point runs on
  // without a UI.
  const std::string other = tvtest::Root() + "/elsewhere";
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  ASSERT_EQ(chdir(other.c_str()), 0);
  Pelo_AppInitialize(0, 0, 960, 540, 8);
  EXPECT_FALSE(_OSD);
  EXPECT_EQ(TakeLogWith("cannot be loaded"),
            std::vector<std::string>{"the UI description " + other + "/Res/resource.rs cannot be loaded: running "
                                     "without a UI"});
  appfake::Reset();
  Pelo_Update();
  Pelo_UpdateTick();
  Pelo_UpdateEPG();
  EXPECT_EQ(Pelo_HandleEvent(0x10000b), 1);
  EXPECT_EQ(Pelo_AppCommand(0xf0000001), 0);
  EXPECT_EQ(Pelo_CloseOSD(), 0);
  EXPECT_EQ(Pelo_RestoreOSD(), 0);
  EXPECT_EQ(Pelo_DisableOSD(), 0);
  EXPECT_TRUE(appfake::Calls().empty());
}

TEST_F(Startup, AWorkingFolderThatCannotBeReadLeavesTheDirectoryPartEmpty) {
  const std::string gone = tvtest::Root() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);  // getcwd fails from here on
  Pelo_AppInitialize(0, 0, 960, 540, 8);
  EXPECT_FALSE(_OSD);
  EXPECT_EQ(TakeLogWith("cannot be loaded"),
            std::vector<std::string>{"the UI description /Res/resource.rs cannot be loaded: running without a UI"});
}

TEST_F(Startup, RemovesTheVolumeFlagOfTheLastRun) {
  const std::string flag = tvtest::Root() + "/etc/backup/VolumeFlag.txt";
  tvtest::WriteFile(flag, "1");
  Start(apptest::Description());
  EXPECT_NE(access(flag.c_str(), F_OK), 0);
  // Without a flag the start-up says nothing of it.
  Start(apptest::Description());
  EXPECT_TRUE(TakeLogWith("VolumeFlag").empty());
}

// A description whose commands note which ran in DataVariable's field 0, one bit each.
pelotest::OsdFile NotingCommands() {
  pelotest::OsdFile osd = apptest::Description();
  const unsigned int ids[] = {152, 153, 154, 0xf00000e3};
  int bit = 1;
  for (unsigned int id : ids) {
    osd.commands.push_back({id, pelotest::Text("local s = OSD.GetDataSlot(\"DataVariable\") s.SetInteger(0, 0, "
                                               "s.GetInteger(0, 0) * 16 + " + std::to_string(bit) + ")")});
    bit++;
  }
  return osd;
}

struct GuideUpdateCase {
  const char* what;
  bool guideOnScreen;
  int hour, minute;
  std::vector<std::string> commands;  // as logged
  int noted;                          // DataVariable field 0 afterwards: one hex digit per command
};

TEST_F(Startup, TheGuideUpdateSendsTheHourCommandsInMinuteZero) {
  const GuideUpdateCase cases[] = {
      {"midnight", true, 0, 0, {"send command 0x000098 to pelo", "send command 0x000099 to pelo"}, 0x12},
      {"13:00", true, 13, 0, {"send command 0x000098 to pelo", "send command 0x00009a to pelo"}, 0x13},
      {"13:01", true, 13, 1, {"send command 0x000098 to pelo"}, 0x1},
      {"guide not on screen", false, 0, 0, {}, 0},
  };
  Start(NotingCommands());
  ASSERT_TRUE(_OSD);
  for (const GuideUpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    appfake::Reset();
    _OSD->GetDataSlot("DataVariable")->SetInteger(0, 0, 0);
    appfake::on::APP_SYS_UI_Flag_Exist = [&](unsigned int mask) { return c.guideOnScreen && (mask & 0x1000000) ? 1 : 0; };
    appfake::on::APP_Arib_GetTime = [&](unsigned char* time) {
      const unsigned char record[8] = {0x07, 0xea, 12, 15, 2, static_cast<unsigned char>(c.hour),
                                       static_cast<unsigned char>(c.minute), 30};
      std::memcpy(time, record, 8);
      return 0;
    };
    TakeLog();
    Pelo_UpdateEPG();
    EXPECT_EQ(TakeLogWith("send command"), c.commands);
    EXPECT_EQ(_OSD->GetDataSlot("DataVariable")->GetInteger(0, 0), c.noted);
  }
}

TEST_F(Startup, TheTickUpdatesTheSlotsAndRedrawsTheGuideWithoutLoggingIt) {
  Start(NotingCommands());
  ASSERT_TRUE(_OSD);
  _OSD->GetDataSlot("DataVariable")->SetInteger(0, 0, 0);
  appfake::on::APP_SYS_UI_Flag_Exist = [](unsigned int mask) { return (mask & (0x1000000 | 0x8000)) ? 1 : 0; };
  TakeLog();
  const size_t startCalls = appfake::Calls().size();
  Pelo_UpdateTick();
  EXPECT_EQ(_OSD->GetDataSlot("DataVariable")->GetInteger(0, 0), 4);  // 0xf00000e3 ran
  EXPECT_TRUE(TakeLogWith("command").empty());
  // The tick's own calls, after those of the start-up (the data sets read some settings as they are made).
  const std::vector<std::string> tick(appfake::Calls().begin() + static_cast<long>(startCalls), appfake::Calls().end());
  EXPECT_EQ(tick, (std::vector<std::string>{"APP_SYS_UI_Flag_Exist(32768)", "APP_Banner_GetChanCurEventInformation()",
                                            "APP_SYS_UI_Flag_Exist(16777216)"}));
  // Any other command is logged with its result.
  EXPECT_EQ(Pelo_AppCommand(152), 0);
  EXPECT_EQ(TakeLogWith("command"),
            (std::vector<std::string>{"send command 0x000098 to pelo", "command ret value:0"}));
}

}  // namespace
