// Screen modes: the PC timings' groups, the geometry commands as the client receives them, the
// automatic adjustment, the update on a signal change and the record's defaults.
#include <unistd.h>

#include <cstdio>

#include "VDLVideo.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "vdl_fixture.h"

namespace vdltest {
namespace {

class ScreenModes : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    VDL_CFG_Init();
    trace_levels[VDL_TRACE_DISPLAY] = 6;  // the module's own notices too
    ASSERT_EQ(SM_SetDefault(0, 0, 0), VDL_OK);
    ClearCalls();
  }
  // The PC input showing `code` at `rate` Hz.
  static void Pc(uint32_t code, uint16_t rate) {
    SavedPath[0] = {451, 2, 5};
    SavedSignal[0].VideoFormat = code;
    SavedSignal[0].RefreshRate = rate;
  }
  static uint32_t Get(uint32_t command) {
    uint32_t v = 0xDEAD;
    EXPECT_EQ(SM_GetScreen(command, &v), VDL_OK);
    return v;
  }
};

TEST_F(ScreenModes, TimingsAndTheirGroups) {
  struct Case {
    uint32_t input, code;
    uint16_t rate;
    int32_t group;
  } cases[] = {{451, 308, 70, 17}, {451, 308, 72, -1}, {451, 303, 60, 0},  {451, 317, 60, 49}, {451, 319, 60, 49},
               {451, 213, 50, 77}, {451, 328, 50, 63}, {301, 308, 70, -1}, {451, 999, 60, -1}};
  for (const Case& c : cases) {
    SavedPath[0] = {c.input, 2, 5};
    SavedSignal[0].VideoFormat = c.code;
    SavedSignal[0].RefreshRate = c.rate;
    EXPECT_EQ(SM_GetCurGrpID(), c.group) << c.code << " at " << c.rate;
  }
  Pc(308, 72);
  EXPECT_EQ(SM_SetScreen(0, 50), VDL_NOT_SUPPORTED);
  uint32_t v;
  EXPECT_EQ(SM_GetScreen(100, &v), VDL_NOT_SUPPORTED);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ScreenModes, GeometryCommandsReachTheClient) {
  Pc(308, 70);
  Scripted().screen[105] = 1344;
  ASSERT_EQ(SM_SetScreen(8, 1), VDL_OK);  // learns the default clock 1344
  ClearCalls();
  ASSERT_EQ(SM_SetScreen(4, 100), VDL_OK);
  ASSERT_EQ(SM_SetScreen(5, 60), VDL_OK);
  ASSERT_EQ(SM_SetScreen(2, 40), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 4 63", "screen 5 1354", "screen 2 40"}));
  EXPECT_EQ(Get(104), 100u);
  EXPECT_EQ(Get(105), 60u);
  EXPECT_EQ(Get(102), 40u);
  EXPECT_NE(vdl::ConfigDirtyMask() & (1u << VDL_CFG_ID_SM), 0u);
  // Commands 6 and above 8 go to the client, but are not the module's.
  ClearCalls();
  EXPECT_EQ(SM_SetScreen(6, 1), VDL_NOT_SUPPORTED);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 6 1"}));
  uint32_t v;
  EXPECT_EQ(SM_GetScreen(106, &v), VDL_NOT_SUPPORTED);
}

TEST_F(ScreenModes, AnUnsetTimingAsksTheDevice) {
  Pc(308, 70);
  Scripted().screen[104] = 63;
  Scripted().screen[100] = 37;
  EXPECT_EQ(Get(105), 50u);
  EXPECT_EQ(Get(104), 100u);
  EXPECT_EQ(Get(100), 37u);
}

TEST_F(ScreenModes, AutomaticAdjustmentSucceedsOrKeepsTheGroup) {
  Pc(308, 70);
  Scripted().screen[105] = 1344;
  Scripted().screen[104] = 32;
  Scripted().window[2] = {2, 120, 1024, 35, 768};
  ASSERT_EQ(SM_SetScreen(8, 1), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 7 1", "screen 8 1", "screen 9 0"}));
  EXPECT_EQ(Get(104), 50u);  // (32 x 100 + 32) / 64
  EXPECT_EQ(Get(105), 50u);
  EXPECT_EQ(Get(100), 50u);

  // A failed one keeps what the last success found; with value 0 it resets the clock first.
  ASSERT_EQ(SM_SetScreen(4, 10), VDL_OK);
  ClearCalls();
  Scripted().auto_adjust = 0;
  Scripted().screen[105] = 1400;
  ASSERT_EQ(SM_SetScreen(8, 0), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 5 1400", "screen 7 0", "screen 8 0"}));
  EXPECT_EQ(Get(104), 10u);
  EXPECT_TRUE(log_->Contains("will not save the save the data"));
}

TEST_F(ScreenModes, UpdateAdjustsANewTimingOnceAndReappliesTheUsers) {
  Pc(308, 70);
  Scripted().screen[105] = 1344;
  Scripted().window[2] = {2, 120, 1024, 35, 768};
  ASSERT_EQ(SM_Update(), VDL_OK);
  const std::vector<std::string> first = Calls();
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(first[0], "appcallback 0");
  EXPECT_EQ(CallsOf("appcallback"), (std::vector<std::string>{"appcallback 0", "appcallback 1"}));
  EXPECT_EQ(CallsOf("screen 8"), (std::vector<std::string>{"screen 8 1"}));
  // Adjusted: the next update re-sends the stored geometry.
  ClearCalls();
  ASSERT_EQ(SM_SetScreen(0, 45), VDL_OK);
  ClearCalls();
  ASSERT_EQ(SM_Update(), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 9 0", "screen 5 1344", "screen 4 0", "screen 1 50",
                                               "screen 0 45", "screen 3 50", "screen 2 50"}));
  // A reset makes the next update adjust again.
  ASSERT_EQ(SM_SetScreen(7, 0), VDL_OK);
  ClearCalls();
  ASSERT_EQ(SM_Update(), VDL_OK);
  EXPECT_EQ(CallsOf("screen 8"), (std::vector<std::string>{"screen 8 1"}));
}

// The first attempt leaving the capture window unset retries with the user's auto sync.
TEST_F(ScreenModes, AFailedFirstAdjustmentRetriesOnce) {
  Pc(305, 60);
  Scripted().auto_adjust = 0;
  ASSERT_EQ(SM_Update(), VDL_OK);
  EXPECT_EQ(CallsOf("screen 8"), (std::vector<std::string>{"screen 8 1", "screen 8 0"}));
  EXPECT_TRUE(log_->Contains("Use user menu Auto Sync!"));
}

TEST_F(ScreenModes, VideoTimingsOnThePcInputAreNeverAdjusted) {
  Pc(208, 60);  // group 66
  ASSERT_EQ(SM_Update(), VDL_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 9 0"}));
  ASSERT_EQ(SM_SetScreen(1, 30), VDL_OK);
  ClearCalls();
  ASSERT_EQ(SM_Update(), VDL_OK);
  EXPECT_EQ(CallsOf("screen 8"), std::vector<std::string>{});
  EXPECT_EQ(CallsOf("screen 1"), (std::vector<std::string>{"screen 1 30"}));
  // Without a group there is nothing to update.
  SavedPath[0] = {301, 1, 1};
  EXPECT_EQ(SM_Update(), VDL_FAILED);
}

TEST_F(ScreenModes, DefaultsByMode) {
  Pc(308, 70);
  ASSERT_EQ(SM_SetScreen(2, 20), VDL_OK);
  ASSERT_EQ(SM_SetDefault(2, 0, 0), VDL_OK);
  EXPECT_TRUE(log_->Contains("Not support this mode"));
  EXPECT_EQ(Get(102), 20u);
  // The user reset: 50 everywhere, PCInfo gone (never through a shell), the neutral geometry sent.
  const char pc[] = "pc";
  ASSERT_TRUE(plat::WriteFileAtomic(plat::Path("/etc/arib/PCInfo"), pc, 2));
  ClearCalls();
  ASSERT_EQ(SM_SetDefault(1, 0, 0), VDL_OK);
  EXPECT_NE(access(plat::Path("/etc/arib/PCInfo").c_str(), F_OK), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"screen 4 32", "screen 1 50", "screen 0 50", "screen 3 50", "screen 2 50"}));
  EXPECT_EQ(Get(102), 50u);
  // Factory: all unset again.
  ASSERT_EQ(SM_SetDefault(3, 0, 0), VDL_OK);
  Scripted().screen[102] = 77;
  EXPECT_EQ(Get(102), 77u);
}

TEST_F(ScreenModes, AShortRecordLoadsWhatThereIsAndSaysSo) {
  std::vector<uint8_t> bytes(2184, 0xFF);
  bytes[17 * 28 + 7] = 33;  // group 17's V size, low byte
  bytes[17 * 28 + 6] = 0;
  bytes[17 * 28 + 0] = 0x80;
  EXPECT_EQ(VDLVideoSM.Head.LoadData(bytes.data(), 2180), VDL_FAILED);
  EXPECT_TRUE(log_->Contains("BufIndex == Size"));
  Pc(308, 70);
  EXPECT_EQ(Get(102), 33u);
  uint8_t out[2184];
  uint32_t size = sizeof out;
  ASSERT_EQ(VDLVideoSM.Head.SaveData(out, &size), VDL_OK);
  EXPECT_EQ(size, 2184u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 2180), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2180));
}

}  // namespace
}  // namespace vdltest
