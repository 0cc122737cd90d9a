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

// Every wait takes what is left of one real-time bound, so a step that does not come fails the test
// by name well before the test's time limit, with the end of the logs.
TEST_F(UiData, TheOkKeyRunsTheDescriptionsCommandThatWritesTheBalance) {
  const e2e::Deadline deadline = e2e::SecondsFromNow(240);
  // The UI's log lines (entry 3) up to level 2, where the stand-ins log.
  ASSERT_EQ(setenv("TV_TRACE", "3=2", 1), 0);
  const bool started = shell_.Start({TV_BUILD_DIR "/app/tvshell", "./Misc/system.cfg"}, board_);
  unsetenv("TV_TRACE");
  ASSERT_TRUE(started);
  ASSERT_TRUE(e2e::WaitForOutput(sim_, "mcusim: sw state", 0, deadline))
      << "tvshell's start-up\n" << sim_.Output() << e2e::OutputTail(shell_);
  EXPECT_NE(shell_.Output().find("Pelo initialized"), std::string::npos) << e2e::OutputTail(shell_);
  EXPECT_EQ(shell_.Output().find("cannot be loaded"), std::string::npos) << e2e::OutputTail(shell_);
  // A new set scans first, and while a scan runs the UI takes no key but the scan screen's: the key
  // follows the end of the first start's scan (which finds nothing here: no network plays).
  ASSERT_TRUE(e2e::WaitForOutput(shell_, "tvshell: the terrestrial scan ", 0, deadline))
      << "the first start's scan\n" << e2e::OutputTail(shell_);

  const size_t before_key = e2e::OutputSize(shell_);
  tvtest::Program key("tvctl-key");
  ASSERT_TRUE(key.Start({TV_BUILD_DIR "/hosttools/tvctl/tvctl", "key", "OK"}));
  ASSERT_TRUE(key.WaitEnd());
  EXPECT_TRUE(key.CleanExit()) << key.DescribeEnd() << key.Output();
  // The key goes through the key handler's questions to the application: the browser is offered it
  // (its key list's row 17) and leaves it to the UI.
  const int browser = e2e::WaitForAnyOutput(shell_, {"BML didn't handle the key: 17", "BML handled the key!"},
                                            before_key, deadline);
  ASSERT_NE(browser, -1) << "the OK key never reached the key handler\n" << e2e::OutputTail(shell_);
  ASSERT_EQ(browser, 0) << "the browser took the OK key: its task claims keys as it starts the engine, and the "
                           "start-up's halt, which gives them up, came before that\n"
                        << e2e::OutputTail(shell_);
  ASSERT_TRUE(e2e::WaitForOutput(shell_, "send command 0x10000b to pelo", before_key, deadline))
      << e2e::OutputTail(shell_);
  ASSERT_TRUE(e2e::WaitForOutput(shell_, "command ret value:", before_key, deadline)) << e2e::OutputTail(shell_);
  // With the sound data set built, the balance of -10 reaches the application as 40.
  if (UiStandIns().count("APP_Audio_AdjustBalance")) {
    EXPECT_TRUE(e2e::WaitForOutput(shell_, "UI stand-in: APP_Audio_AdjustBalance(0, 40", before_key, deadline))
        << e2e::OutputTail(shell_);
  }
}

}  // namespace
