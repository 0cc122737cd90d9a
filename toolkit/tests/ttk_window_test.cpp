// Window and display requests against a recording display layer: what reaches the video and tuner
// tables, the black screen on the main window whatever window is named, the VGA adjustment with
// the background services held off, and the signal strength of a window.
#include <cstring>
#include <string>
#include <vector>

#include "ttk_audiowin_fakes.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// Every test starts and ends with sysInfo zeroed and the recorder reset, because the tests write
// channel and source fields straight into that global and would otherwise affect one another.
class WindowRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    awfake::Install();
    awfake::Reset();
    TTK_BG_InitServiceList();
  }
  void TearDown() override {
    TTK_BG_InitServiceList();
    awfake::Remove();
    awfake::Reset();
    std::memset(&sysInfo, 0, sizeof sysInfo);
  }
};

// BlackScreen takes only the on flag, so the window value just labels a failing case. The 0x100
// row shows that any nonzero flag means black: cut to eight bits it would become 0 and give colour
// 0 instead of 0xff000000.
TEST_F(WindowRequestTest, BlackScreenCoversTheMainWindowWhateverWindowIsNamed) {
  struct Case {
    uint32_t window, on;
    const char* call;
  } cases[] = {
      {0, 1, "SetWindowColor 0 0xff000000"}, {1, 1, "SetWindowColor 0 0xff000000"},
      {1, 0, "SetWindowColor 0 0"},          {7, 0, "SetWindowColor 0 0"},
      {0, 0x100, "SetWindowColor 0 0xff000000"},
  };
  for (const Case& c : cases) {
    awfake::Reset();
    // The layer is made to fail in every case, yet 0 is expected: BlackScreen drops the layer's
    // result, unlike Corv_Ttk_Disp_SetWindowColor in the next test.
    awfake::Answer().window_color = VDL_FAILED;
    EXPECT_EQ(0u, ttk::BlackScreen(c.on)) << c.window << " " << c.on;
    EXPECT_EQ((Calls{c.call}), awfake::Calls()) << c.window << " " << c.on;
  }
}

TEST_F(WindowRequestTest, WindowColorPassesTheLayersResult) {
  awfake::Answer().window_color = 0x30003;
  EXPECT_EQ(0x30003u, Corv_Ttk_Disp_SetWindowColor(1, 0x12345678));
  EXPECT_EQ((Calls{"SetWindowColor 1 0x12345678"}), awfake::Calls());
}

TEST_F(WindowRequestTest, ForwardedRequestsPassTheirArgumentsUnchanged) {
  EXPECT_EQ(0u, Corv_Ttk_Disp_SetBMLStillPlaneMode(1, 0xFFFFFFFF, 960, 540));
  EXPECT_EQ(0u, Corv_Ttk_Disp_ShowBMLStillImage(0xCAFE, 255, 0, 7));
  EXPECT_EQ(0u, Corv_Ttk_Disp_SetBMLVideoWindow(200, 0x01E00280, 3));
  // With the layer failing from here on, the zeros below show that SetOnOff does not report its
  // result.
  awfake::Answer().win_onoff = VDL_FAILED;
  EXPECT_EQ(0u, Corv_Ttk_Win_SetOnOff(1, 1));
  EXPECT_EQ(0u, Corv_Ttk_Win_SetOnOff(0, 0));
  // Visibility is reduced to 0 or 1 on the way, so 3 is recorded as 1.
  EXPECT_EQ(0u, TTK_Win_SetBMLVisible(3));
  EXPECT_EQ(0u, TTK_Win_SetBMLVisible(0));
  // One log covers all seven requests, so their order is checked too. The plane mode's arguments
  // are logged in hexadecimal: 960 is 0x3c0 and 540 is 0x21c.
  EXPECT_EQ((Calls{"SetBMLStillPlaneMode 0x1 0xffffffff 0x3c0 0x21c", "ShowBMLStillImage 0xcafe 255 0 7",
                   "SetBMLVideoWindow 200 0x1e00280 3", "SetWinOnOff 1 1", "SetWinOnOff 0 0", "PeerSetBMLVisible 1",
                   "PeerSetBMLVisible 0"}),
            awfake::Calls());
  EXPECT_EQ(1u, Corv_Ttk_Win_CanTuneChan());
  EXPECT_EQ(0u, Corv_Ttk_Win_GetSubWinState());
}

// Any layer code other than VDL_OK becomes 1, so 0x30003 does not reach the caller.
TEST_F(WindowRequestTest, VGAAutoSyncHoldsTheServicesOffAndAnswersZeroOrOne) {
  struct Case {
    VDL_RESULT layer;
    uint32_t result;
  } cases[] = {{VDL_OK, 0}, {VDL_FAILED, 1}, {0x30003, 1}};
  for (const Case& c : cases) {
    awfake::Reset();
    awfake::Answer().set_screen = c.layer;
    EXPECT_EQ(c.result, Corv_Ttk_Disp_SetVGAAutoSync()) << c.layer;
    // The recorder notes the service state during the SetScreen call itself; the pause check that
    // follows can only show that the hold was lifted afterwards, also when the layer failed.
    EXPECT_EQ((Calls{"SetScreen 8 0 services off"}), awfake::Calls()) << c.layer;
    EXPECT_EQ(0u, TTK_BG_IsPaused()) << "the services run again after " << c.layer;
  }
}

TEST_F(WindowRequestTest, DataBroadcastFullScreenIsTheOppositeOfAFullMainPicture) {
  awfake::Answer().bml_full_screen = 1;
  EXPECT_EQ(0u, Corv_Ttk_Win_IsBMLFullScreen());
  awfake::Answer().bml_full_screen = 0;
  EXPECT_EQ(1u, Corv_Ttk_Win_IsBMLFullScreen());
}

// The flag needs an analog channel, a successful lookup (afc_result 0) and a nonzero afc. In the
// last row afc is 1 but the lookup fails, so the answer is 0. A channel that is not analog ends
// after the first call.
TEST_F(WindowRequestTest, AnalogFineTuningFlagOnlyForAnalogChannels) {
  struct Case {
    uint32_t analog, afc_result;
    uint8_t afc;
    uint32_t flag;
    Calls calls;
  } cases[] = {
      {0, 0, 1, 0, {"Chan_IsAnalog 4"}},
      {1, 0, 1, 1, {"Chan_IsAnalog 4", "Chan_GetATVAFC 12"}},
      {1, 0, 0, 0, {"Chan_IsAnalog 4", "Chan_GetATVAFC 12"}},
      {1, 1, 1, 0, {"Chan_IsAnalog 4", "Chan_GetATVAFC 12"}},
  };
  sysInfo.CurrentChan.ChanType = 4;
  sysInfo.CurrentChan.ProgIndex = 12;
  for (const Case& c : cases) {
    awfake::Reset();
    awfake::Answer().analog = c.analog;
    awfake::Answer().afc_result = c.afc_result;
    awfake::Answer().afc = c.afc;
    EXPECT_EQ(c.flag, TTK_Win_GetCurATVAFC());
    EXPECT_EQ(c.calls, awfake::Calls());
  }
}

// Source and channel type must both fit: 113 with type 4 is measured, while 113 with type 6 and
// 501 with type 4 return 1500 without calling the layer. A layer error such as 0x30001 is
// returned, but the strength is still stored.
TEST_F(WindowRequestTest, SignalStrengthOfAWindow) {
  struct Case {
    uint32_t source, chan_type;
    VDL_RESULT layer;
    uint8_t lock;
    uint32_t result, strength;
    Calls calls;
  } cases[] = {
      {113, 4, VDL_OK, 1, 0, 57, {"GetStateInfo 0 3 flags 0x90"}},
      {154, 8, VDL_OK, 0, 0, 57, {"GetStateInfo 0 5 flags 0x90"}},  // unlocked: still measured
      {155, 9, 0x30001, 1, 0x30001, 57, {"GetStateInfo 0 7 flags 0x90"}},
      {111, 3, VDL_OK, 1, 0, 57, {"GetStateInfo 0 2 flags 0x90"}},
      {110, 0, VDL_OK, 1, 0, 57, {"GetStateInfo 0 0 flags 0x90"}},
      {501, 4, VDL_OK, 1, 1500, 0, {}},  // HDMI: not a tuner source
      {113, 6, VDL_OK, 1, 1500, 0, {}},  // a channel without a tuner
  };
  for (const Case& c : cases) {
    awfake::Reset();
    sysInfo.CurSrcID = c.source;
    sysInfo.CurrentChan.ChanType = c.chan_type;
    awfake::Answer().state_info = c.layer;
    awfake::Answer().lock = c.lock;
    awfake::Answer().strength = 57;
    // The start value differs from both expected strengths, so a 0 in the rejected cases proves
    // that the function wrote it.
    uint32_t strength = 0xDEAD;
    EXPECT_EQ(c.result, Corv_Ttk_Win_GetSignalStrength(0, &strength)) << c.source << " " << c.chan_type;
    EXPECT_EQ(c.strength, strength) << c.source << " " << c.chan_type;
    EXPECT_EQ(c.calls, awfake::Calls()) << c.source << " " << c.chan_type;
  }
  // The null check reports on standard output, so capture has to begin before the call. The search
  // depends on the exact wording of the checked condition.
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_Win_GetSignalStrength(0, nullptr));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("pnStrength != ((void *)0) failed"));
}

}  // namespace
