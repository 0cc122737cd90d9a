// tvshell's UI on the simulated board: a UI description in the board's Res/ folder is loaded at
// start-up, and a key pressed on the simulated microcontroller (tvctl) runs the description's
// command for it, which writes the sound data set's balance through its data slot.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pelo_testing/ui_files.h"
#include "sim_board.h"
#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace {

// The application calls that tvshell answers with the UI's stand-ins, by name.
std::set<std::string> UiStandIns() {
  return {
#define APP_CALL(result, name, ...) #name,
#define APP_CALL_LIVE(result, name, ...) #name,
#define APP_DATA(...)
#include "app_neighbours_table.inc"
#undef APP_CALL
#undef APP_CALL_LIVE
#undef APP_DATA
  };
}

// Every slot the start-up serves, and command 0x10000b (the OK key) writing Balance (field 2 of
// "DataAudio") as -10.
void WriteDescription(const std::string& board) {
  pelotest::OsdFile osd;
  osd.slots = {"DataChannel", "DataAudio", "DataVideo", "DataTime", "DataScan", "DataArea", "DataVariable",
               "DataMail", "DataBoardInfo", "DataProgramSearchDate", "DataProgramSearch", "DataPSResult",
               "DataMediaOption", "DataStatus", "DataSetup", "DataScreen", "DataSourceMP", "DataBanner",
               "DataMessageBox", "DataCurEvtCont", "DataDEPGCurSrc", "DataEPGDate", "DataEPGCtrlInfo",
               "DataFacHotKey", "DataEPGHour", "DataEPGSerlist", "DataEPGDetail", "DataFactory", "DataFactoryWB",
               "DataFactoryValueCurve"};
  osd.commands.push_back({0x10000b, pelotest::Text("OSD.GetDataSlot(\"DataAudio\").SetInteger(0, 2, -10)")});
  const pelotest::Bytes bytes = pelotest::BuildOsdFile(osd);
  tvtest::WriteFile(board + "/Res/osd.bin", bytes.data(), bytes.size());
  const pelotest::Bytes index = pelotest::BuildResourceIndex({{"bin", "osd.bin"}});
  tvtest::WriteFile(board + "/Res/resource.rs", index.data(), index.size());
}

class UiData : public e2e::SimBoard<> {
 protected:
  void SetUp() override {
    SimBoard::SetUp();
    WriteDescription(board_);
  }
};

TEST_F(UiData, TheOkKeyRunsTheDescriptionsCommandThatWritesTheBalance) {
  // The UI's log lines (entry 3) up to level 2, where the stand-ins log.
  ASSERT_EQ(setenv("TV_TRACE", "3=2", 1), 0);
  const bool started = shell_.Start({TV_BUILD_DIR "/app/tvshell", "./Misc/system.cfg"}, board_);
  unsetenv("TV_TRACE");
  ASSERT_TRUE(started);
  ASSERT_TRUE(sim_.WaitForOutput("mcusim: sw state", 120000)) << sim_.Output() << shell_.Output();
  EXPECT_NE(shell_.Output().find("Pelo initialized"), std::string::npos) << shell_.Output();
  EXPECT_EQ(shell_.Output().find("cannot be loaded"), std::string::npos) << shell_.Output();
  // A new set scans first, and while a scan runs the UI takes no key but the scan screen's: the key
  // follows the end of the first start's scan (which finds nothing here: no network plays).
  ASSERT_TRUE(shell_.WaitForOutput("tvshell: the terrestrial scan ", 300000)) << shell_.Output();

  tvtest::Program key("tvctl-key");
  ASSERT_TRUE(key.Start({TV_BUILD_DIR "/hosttools/tvctl/tvctl", "key", "OK"}));
  ASSERT_TRUE(key.WaitEnd());
  EXPECT_TRUE(key.CleanExit()) << key.DescribeEnd() << key.Output();
  EXPECT_TRUE(shell_.WaitForOutput("send command 0x10000b to pelo")) << shell_.Output();
  EXPECT_TRUE(shell_.WaitForOutput("command ret value:")) << shell_.Output();
  // The key went through the key handler's questions to the application: the browser was offered
  // it (its key list's row 17) and left it to the UI.
  EXPECT_NE(shell_.Output().find("BML didn't handle the key: 17"), std::string::npos) << shell_.Output();
  // With the sound data set built, the balance of -10 reaches the application as 40.
  if (UiStandIns().count("APP_Audio_AdjustBalance")) {
    EXPECT_TRUE(shell_.WaitForOutput("UI stand-in: APP_Audio_AdjustBalance(0, 40")) << shell_.Output();
  }
}

}  // namespace
