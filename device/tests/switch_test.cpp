// The source switch against a recording board table and video layer: the audio outputs that
// follow a window, window swap, and HDMI inputs carrying a DVI signal.
#include <cstdio>
#include <string>
#include <vector>

#include "vdl_fixture.h"

namespace vdltest {
namespace {

std::vector<std::string> g_calls;
bool g_hdmi = true;

std::string Words(const char* what, std::initializer_list<uintptr_t> words) {
  std::string s = what;
  for (uintptr_t w : words) s += " " + std::to_string(w);
  return s;
}

// The board table of these tests: input -> {video path, channel}; 999 is not on the board.
struct Input {
  uint32_t id, path, channel;
};
const Input kInputs[] = {{101, 8, 0}, {110, 9, 3}, {111, 9, 3}, {301, 6, 0}, {302, 6, 1}, {303, 6, 2},
                         {351, 6, 4}, {501, 3, 0}, {502, 3, 1}, {551, 3, 0}, {552, 3, 1}, {900, 12, 0}};

const Input* Find(uintptr_t id) {
  for (const Input& i : kInputs)
    if (i.id == id) return &i;
  return nullptr;
}

VDL_RESULT Validate(uintptr_t, uintptr_t input, uintptr_t, uintptr_t, uintptr_t) {
  return Find(input) ? VDL_OK : VDL_BAD_PARAMETER;
}
VDL_RESULT VideoPathChannel(uintptr_t, uintptr_t input, uintptr_t path, uintptr_t channel, uintptr_t) {
  const Input* i = Find(input);
  if (!i) return VDL_BAD_PARAMETER;
  *reinterpret_cast<uint32_t*>(path) = i->path;
  *reinterpret_cast<uint32_t*>(channel) = i->channel;
  return VDL_OK;
}
VDL_RESULT AudioPathChannel(uintptr_t output, uintptr_t input, uintptr_t code, uintptr_t, uintptr_t) {
  g_calls.push_back(Words("audio", {output, input}));
  *reinterpret_cast<uint32_t*>(code) = 2;
  return VDL_OK;
}
VDL_RESULT SelectInput(uintptr_t window, uintptr_t input, uintptr_t, uintptr_t, uintptr_t) {
  g_calls.push_back(Words("select", {window, input}));
  return VDL_OK;
}
VDL_RESULT SetInput(uintptr_t window, uintptr_t path, uintptr_t channel, uintptr_t, uintptr_t) {
  g_calls.push_back(Words("input", {window, path, channel}));
  return VDL_OK;
}
VDL_RESULT SwapDisplay(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  g_calls.push_back("swap");
  return VDL_OK;
}
VDL_RESULT HdmiMode(uintptr_t mode, uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
  *reinterpret_cast<uint8_t*>(mode) = g_hdmi ? 1 : 0;
  return VDL_OK;
}

class Switch : public VdlTest {
 protected:
  void SetUp() override {
    VdlTest::SetUp();
    VDLGPIO.Slot[1] = VideoPathChannel;
    VDLGPIO.Slot[2] = AudioPathChannel;
    VDLGPIO.Slot[3] = SelectInput;
    VDLGPIO.Slot[5] = Validate;
    VDLVideo.SetInput = SetInput;
    VDLVideo.SwapDisplay = SwapDisplay;
    VDLVideoExt.Slot[5] = HdmiMode;
    g_hdmi = true;
    g_calls.clear();
  }
  void TearDown() override {
    g_calls.clear();
    VdlTest::TearDown();  // puts every table back
  }
  // Shows `main` and `sub`, then forgets what that recorded.
  static void Show(uint32_t main, uint32_t sub) {
    ASSERT_EQ(VDLSwitch.SelectTVSource(0, main), VDL_OK);
    ASSERT_EQ(VDLSwitch.SelectTVSource(1, sub), VDL_OK);
    g_calls.clear();
  }
  static uint32_t Follows(uint32_t output) {
    uint32_t window = 99;
    EXPECT_EQ(VDLSwitch.GetAudioSourceWin(output, &window), VDL_OK);
    return window;
  }
};

// The analog decoder is told which colour systems to look for whenever a window's path or channel
// changes to an analog input: 4 for the analog tuner, 38 for composite and S-video, nothing for the
// others and nothing when the path and channel stay as they were.
TEST_F(Switch, TheAnalogDecoderLearnsTheSignalOfANewAnalogInput) {
  std::vector<uint32_t> masks;
  auto parvo = [&masks] {
    masks.clear();
    for (const std::string& c : Calls()) {
      unsigned m;
      if (std::sscanf(c.c_str(), "parvo %u", &m) == 1) masks.push_back(m);
    }
    ClearCalls();
    return masks;
  };
  struct Step {
    uint32_t window, input;
    std::vector<uint32_t> parvo;
  } steps[] = {
      {0, 111, {4}},  {0, 110, {}},  // the same path and channel: nothing new to detect
      {0, 301, {38}}, {0, 302, {}},  // composite 2 is not told
      {0, 351, {38}}, {1, 110, {4}}, {0, 101, {}}, {0, 501, {}}, {0, 111, {4}},
  };
  ClearCalls();
  for (const Step& s : steps) {
    SCOPED_TRACE("window " + std::to_string(s.window) + " input " + std::to_string(s.input));
    ASSERT_EQ(VDLSwitch.SelectTVSource(s.window, s.input), VDL_OK);
    EXPECT_EQ(parvo(), s.parvo);
  }
}

TEST_F(Switch, AnOutputFollowingTheSubWindowHearsItsInput) {
  Show(101, 301);
  ASSERT_EQ(VDLSwitch.SetAudioSourceWin(1, 1), VDL_OK);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"audio 1 301"}));
  EXPECT_EQ(Follows(1), 1u);
  g_calls.clear();
  // A new sub input reaches that output only; the others stay with the main window.
  ASSERT_EQ(VDLSwitch.SelectTVSource(1, 302), VDL_OK);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"input 1 6 1", "select 1 302", "audio 1 302"}));
  g_calls.clear();
  // The sub window shows nothing: its output goes back to the main window and hears 101.
  ASSERT_EQ(VDLSwitch.SelectTVSource(1, VDL_INPUT_NONE), VDL_OK);
  EXPECT_EQ(Follows(1), 0u);
  EXPECT_EQ(g_calls.back(), "audio 1 101");
  for (uint32_t output = 0; output < VDL_AUDIO_OUTPUTS; output++) EXPECT_EQ(Follows(output), 0u) << output;
}

TEST_F(Switch, AnInputTheBoardRefusesChangesNothing) {
  Show(101, 301);
  const VDLSavedPath before[2] = {SavedPath[0], SavedPath[1]};
  EXPECT_EQ(VDLSwitch.SelectTVSource(0, 999), VDL_BAD_PARAMETER);
  EXPECT_TRUE(g_calls.empty());
  for (int w = 0; w < 2; w++) {
    EXPECT_EQ(SavedPath[w].InputID, before[w].InputID);
    EXPECT_EQ(SavedPath[w].Path, before[w].Path);
  }
}

// Windows on different video paths: the path records change places and the video layer swaps its
// two displays; the main window's outputs now hear the former sub input.
TEST_F(Switch, SwappingWindowsOnDifferentPaths) {
  Show(101, 301);
  ASSERT_EQ(VDLSwitch.SwapWin(), VDL_OK);
  EXPECT_EQ(SavedPath[0].InputID, 301u);
  EXPECT_EQ(SavedPath[0].Path, 6u);
  EXPECT_EQ(SavedPath[1].InputID, 101u);
  EXPECT_EQ(SavedPath[1].Path, 8u);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"swap", "audio 0 301", "audio 1 301", "audio 2 301", "audio 3 301"}));
}

// Both windows on one path: the inputs change places, each window taking its new input's channel.
TEST_F(Switch, SwappingWindowsOnOnePath) {
  Show(302, 303);
  ASSERT_EQ(VDLSwitch.SetAudioSourceWin(3, 1), VDL_OK);  // S/PDIF follows the sub window
  g_calls.clear();
  ASSERT_EQ(VDLSwitch.SwapWin(), VDL_OK);
  EXPECT_EQ(SavedPath[0].InputID, 303u);
  EXPECT_EQ(SavedPath[0].Channel, 2u);
  EXPECT_EQ(SavedPath[1].InputID, 302u);
  EXPECT_EQ(SavedPath[1].Channel, 1u);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"input 0 6 2", "select 0 303", "input 1 6 1", "select 1 302",
                                               "audio 0 303", "audio 1 303", "audio 2 303", "audio 3 302"}));
  // Swapping back restores both windows.
  ASSERT_EQ(VDLSwitch.SwapWin(), VDL_OK);
  EXPECT_EQ(SavedPath[0].InputID, 302u);
  EXPECT_EQ(SavedPath[0].Channel, 1u);
  EXPECT_EQ(SavedPath[1].InputID, 303u);
  EXPECT_EQ(SavedPath[1].Channel, 2u);
}

TEST_F(Switch, AnHdmiInputCarryingDviHearsTheAnalogInput) {
  struct Case {
    uint32_t shown, format;
    bool hdmi;
    uint32_t becomes;
    int32_t audio_group;
  } cases[] = {
      {501, 6, false, 551, 0}, {502, 7, false, 552, 0}, {501, 5, false, 501, 5}, {501, 6, true, 501, 5},
      {551, 6, true, 501, 5},  {552, 3, false, 502, 5}, {551, 9, false, 551, 0}, {301, 9, false, 301, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shown) + " format " + std::to_string(c.format) + (c.hdmi ? " HDMI" : " DVI"));
    Show(c.shown, VDL_INPUT_NONE);
    SavedSignal[0].VideoFormat = c.format;
    g_hdmi = c.hdmi;
    ASSERT_EQ(VDLSwitch.DetectDVIHDMISource(), VDL_OK);
    EXPECT_EQ(SavedPath[0].InputID, c.becomes);
    EXPECT_EQ(VDL_Comm_GetAudioGrpID(0), c.audio_group);
    if (c.becomes == c.shown) {
      EXPECT_TRUE(g_calls.empty());
    } else {
      EXPECT_EQ(g_calls.size(), 4u);
      EXPECT_EQ(g_calls.front(), "audio 0 " + std::to_string(c.becomes));
    }
  }
}

}  // namespace
}  // namespace vdltest
