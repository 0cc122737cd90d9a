// System status: the data-receiving indication of status 8 and the halt of error -1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ctrl_fakes.h"
#include "dbhost_internal.h"
#include "graph_fakes.h"
#include "host_fakes.h"
#include "slim_dtv_peer.h"

namespace {

// Picks the indicator's draw calls out of everything the graphics fake recorded, in order. A call
// counts when it starts with the prefix, and the tests read its last character as the state: 1 for
// shown, 0 for hidden.
std::vector<std::string> LogoCalls() {
  std::vector<std::string> out;
  for (const auto& c : graphfake::Calls()) {
    if (c.rfind("ttk Logo", 0) == 0) out.push_back(c);
  }
  return out;
}

// Starts each test with the indicator off, the notify-error flag at 0 and the fakes reset, and
// puts the indicator, flag and event state back afterwards, since these live outside the fixture.
class SystemStatus : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    ctrlfake::Reset();
    Peer_SetModuleHooks(nullptr);
    BMLEM_Initialize();
    bml_graphic_clear_datareceive_logo();
    // Comes after the indicator is cleared, so that a call recorded by the clearing is not counted
    // by a test.
    graphfake::ClearCalls();
    SetBmlNotifyErr(0);
  }
  void TearDown() override {
    bml_graphic_clear_datareceive_logo();
    SetBmlNotifyErr(0);
    BMLEM_Initialize();
  }
};

TEST_F(SystemStatus, LoadingDocumentShowsTheIndicationOnlyWhenAvailable) {
  // While data broadcasting is unavailable, entering the status still returns 0 but draws nothing.
  ctrlfake::Answers().bml_available = 0;
  EXPECT_EQ(dtvSystem_EnterStatusPeer(SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT), 0);
  EXPECT_TRUE(LogoCalls().empty());
  ctrlfake::Answers().bml_available = 1;
  EXPECT_EQ(dtvSystem_EnterStatusPeer(7), 0);  // other statuses show nothing
  EXPECT_TRUE(LogoCalls().empty());
  EXPECT_EQ(dtvSystem_EnterStatusPeer(SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT), 0);
  ASSERT_EQ(LogoCalls().size(), 1u);
  EXPECT_EQ(LogoCalls()[0].back(), '1');
  EXPECT_EQ(dtvSystem_LeaveStatusPeer(SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT), 0);
  ASSERT_EQ(LogoCalls().size(), 2u);
  EXPECT_EQ(LogoCalls()[1].back(), '0');
  // Leaving another status must not hide the indicator again, so the count stays at two.
  EXPECT_EQ(dtvSystem_LeaveStatusPeer(9), 0);
  EXPECT_EQ(LogoCalls().size(), 2u);
}

// Error -1 halts once: the notify-error flag, one halt event, full-screen video; other numbers
// change nothing.
TEST_F(SystemStatus, ErrorMinusOneHaltsWithFullScreenVideo) {
  EXPECT_EQ(dtvSystem_NotifyErrorPeer(-2), 0);
  EXPECT_EQ(CheckBmlNotifyErr(), 0);
  SlimDtvEvent e;
  EXPECT_EQ(EQ_PopEventFromBMLEventQueue(&e, 0), 0);
  // Drops earlier calls, so the last one checked below can only come from error -1.
  ctrlfake::ClearCalls();
  EXPECT_EQ(dtvSystem_NotifyErrorPeer(-1), 0);
  EXPECT_EQ(CheckBmlNotifyErr(), 1);
  ASSERT_EQ(EQ_PopEventFromBMLEventQueue(&e, 0), 1);
  EXPECT_EQ(e.fBody[0], SLIM_DTV_EVENT_HALT);
  // A second pop finds nothing, which proves that one error queued exactly one halt event.
  EXPECT_EQ(EQ_PopEventFromBMLEventQueue(&e, 0), 0);
  const auto calls = ctrlfake::Calls();
  ASSERT_FALSE(calls.empty());
  // Only the start of the recorded call is compared; rfind gives 0 when the text begins with it.
  EXPECT_EQ(calls.back().rfind("SetBMLVideoWindow 1 (0 0 960 0 540 960 540)", 0), 0u) << calls.back();
}

TEST_F(SystemStatus, Names) {
  EXPECT_STREQ(GetSysInfoTextByInfoCode(8), "SLIM_DTV_SYSTEMSTATUS_LOADINGDOCUMENT");
  EXPECT_STREQ(GetSysInfoTextByInfoCode(10001), "SLIM_DTV_SYSTEMSTATUS_BMLMODE");
  // A code without a name gives a null pointer, not a placeholder text, so a caller must check
  // before printing.
  EXPECT_EQ(GetSysInfoTextByInfoCode(13), nullptr);
  EXPECT_EQ(dtvSystem_CheckStackPeer(), 1);
}

}  // namespace
