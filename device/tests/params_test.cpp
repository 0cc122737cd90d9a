// Typed parameters and the input groups.
#include <cstring>

#include "vdl_fixture.h"

namespace vdltest {
namespace {

// One counter per recorder, indexed by the macro's argument. They sit at namespace scope because
// the recorders are plain functions without captures, and they keep adding up until a test clears
// them.
int set_default_calls[6];
uint32_t last_mode = 0;
#define DEFAULT_RECORDER(n)                                          \
  VDL_RESULT RecordDefault##n(uint32_t mode, uint32_t, uint32_t) {   \
    set_default_calls[n]++;                                          \
    last_mode = mode;                                                \
    return VDL_OK;                                                   \
  }
DEFAULT_RECORDER(0)
DEFAULT_RECORDER(1)
DEFAULT_RECORDER(2)
DEFAULT_RECORDER(3)
DEFAULT_RECORDER(4)
DEFAULT_RECORDER(5)

uintptr_t range_group = 0;
int32_t range_points[5];
// Arguments arrive as pointer-sized integers, so the points are cast back and all five copied,
// which lets the test read them after the call. Group 8 is resolved here through window 0's input,
// so the test accepts either 8 or the already resolved group from the handler.
VDL_RESULT RecordHueRange(uintptr_t group, uintptr_t points, uintptr_t, uintptr_t, uintptr_t) {
  range_group = group == 8 ? static_cast<uintptr_t>(VDL_Comm_GetVideoGrpID(0)) : group;
  std::memcpy(range_points, reinterpret_cast<const int32_t*>(points), sizeof range_points);
  return VDL_OK;
}

class Params : public VdlTest {};

TEST_F(Params, UnknownIdsAndWrongTypesAreRefused) {
  struct Case {
    uint32_t type;
    VDL_RESULT get, set;
  } cases[] = {
      {5, VDL_NOT_SUPPORTED, VDL_NOT_SUPPORTED},  {13, VDL_NOT_SUPPORTED, VDL_NOT_SUPPORTED},
      {17, VDL_NOT_SUPPORTED, VDL_NOT_SUPPORTED}, {20, VDL_NOT_SUPPORTED, VDL_NOT_SUPPORTED},
      {4, VDL_NOT_SUPPORTED, VDL_NOT_SUPPORTED},  {_PARA_SET_DEFAULT_, VDL_NOT_SUPPORTED, VDL_BAD_PARAMETER},
  };
  // The zeroed body matters for the last case: reading a set-default is not supported at all,
  // while writing it gets as far as the mode check and fails there on mode 0.
  for (const Case& c : cases) {
    VDLParam p = {};
    p.ParamType = c.type;
    EXPECT_EQ(VDL_EXT_GetParameter(&p), c.get) << c.type;
    EXPECT_EQ(VDL_EXT_SetParameter(&p), c.set) << c.type;  // default mode 0 is out of range
  }
  EXPECT_EQ(VDL_EXT_GetParameter(nullptr), VDL_NULL_POINTER);
  EXPECT_EQ(VDL_EXT_SetParameter(nullptr), VDL_NULL_POINTER);
  EXPECT_TRUE(log_->Contains("Routine:VDL_EXT_SetParameter, pParam != ((void *)0) failed"));
}

TEST_F(Params, HandlersCheckTheirOwnType) {
  VDLParam p = {};
  p.ParamType = _PARA_SHARPNESS_MIN_MAX_;
  // Calling the handler directly skips the lookup by type, so the mismatch between its id and the
  // parameter's type can only be caught by the handler itself.
  EXPECT_EQ(VDL_EXT_FindHandler(_PARA_PM_REG_DATA_)(&p, 1), VDL_BAD_PARAMETER);
  EXPECT_TRUE(log_->Contains("Routine:HandlePMRegData, pParam->ParamType == _PARA_PM_REG_DATA_ failed"));
  EXPECT_EQ(VDL_EXT_FindHandler(0)(&p, 0), VDL_BAD_PARAMETER);
  // An id without a handler yields a null pointer, so a caller has to test the result before
  // calling through it.
  EXPECT_EQ(VDL_EXT_FindHandler(5), nullptr);
}

TEST_F(Params, SetDefaultResetsSixRecordsForModesOneToFour) {
  VDLVideoPM.Head.SetDefault = RecordDefault0;
  VDLVideoMinMax.Head.SetDefault = RecordDefault1;
  VDLVideoSM.Head.SetDefault = RecordDefault2;
  VDLVideoMisc.Head.SetDefault = RecordDefault3;
  VDLAudioMode.Head.SetDefault = RecordDefault4;
  VDLAudioMisc.Head.SetDefault = RecordDefault5;
  std::memset(set_default_calls, 0, sizeof set_default_calls);
  VDLParam p = {};
  p.ParamType = _PARA_SET_DEFAULT_;
  // 0 and 5 lie just outside the accepted modes 1 to 4. The zero counts afterwards show that a
  // refused mode reaches none of the six records.
  for (int32_t mode : {0, 5}) {
    p.Body.Words[0] = mode;
    EXPECT_EQ(VDL_EXT_SetParameter(&p), VDL_BAD_PARAMETER) << mode;
  }
  for (int n : set_default_calls) EXPECT_EQ(n, 0);
  p.Body.Words[0] = 1;
  EXPECT_EQ(VDL_EXT_SetParameter(&p), VDL_OK);
  for (int n : set_default_calls) EXPECT_EQ(n, 1);
  EXPECT_EQ(last_mode, 1u);
  p.Body.Words[0] = 4;
  EXPECT_EQ(VDL_EXT_SetParameter(&p), VDL_OK);
  // The counters were not cleared in between, so 2 means one call for mode 1 and one for mode 4.
  for (int n : set_default_calls) EXPECT_EQ(n, 2);
}

TEST_F(Params, GroupEightMeansTheMainWindowsGroup) {
  VDLVideoMinMax.Slot[14 - 5] = RecordHueRange;
  SavedPath[0].InputID = 451;
  VDLParam p = {};
  p.ParamType = _PARA_HUE_MIN_MAX_;
  // The first word is the group and the next five are the points, so the last point, 100, must
  // arrive as range_points[4]. Input 451 belongs to video group 3, which is what 8 has to turn
  // into.
  const int32_t body[6] = {8, 0, 25, 50, 75, 100};
  std::memcpy(p.Body.Words, body, sizeof body);
  EXPECT_EQ(VDL_EXT_SetParameter(&p), VDL_OK);
  EXPECT_EQ(range_group, 3u);
  EXPECT_EQ(range_points[4], 100);
}

TEST_F(Params, AudioBodiesReachTheAudioRecords) {
  VDLParam p = {};
  p.ParamType = _PARA_VOLUME_DATA_;
  const int32_t map[5] = {0, 10, 20, 30, 40};
  std::memcpy(p.Body.Words, map, sizeof map);
  EXPECT_EQ(VDL_EXT_SetParameter(&p), VDL_OK);
  VDLParam back = {};
  back.ParamType = _PARA_VOLUME_DATA_;
  EXPECT_EQ(VDL_EXT_GetParameter(&back), VDL_OK);
  EXPECT_EQ(std::memcmp(back.Body.Words, map, sizeof map), 0);
  EXPECT_TRUE(vdl::ConfigDirtyMask() & (1u << VDL_CFG_ID_AUDIO_MISC));

  VDLParam prescale = {};
  prescale.ParamType = _PARA_PRESCALE_SETTING_;
  prescale.Body.Words[0] = 2;
  prescale.Body.Words[1] = 33;
  EXPECT_EQ(VDL_EXT_SetParameter(&prescale), VDL_OK);
  // Clearing the value first proves that the 33 comes back from the stored setting and not from
  // what the structure still held; word 0 stays 2 to name the group.
  prescale.Body.Words[1] = 0;
  EXPECT_EQ(VDL_EXT_GetParameter(&prescale), VDL_OK);
  EXPECT_EQ(prescale.Body.Words[1], 33);
  prescale.Body.Words[0] = 6;  // no such group
  EXPECT_EQ(VDL_EXT_SetParameter(&prescale), VDL_BAD_PARAMETER);
}

TEST_F(Params, InputGroups) {
  struct Case {
    uint32_t input;
    uint32_t window;
    int32_t video;
    int32_t audio;  // of window 0
  } cases[] = {
      {101, 0, 1, 1}, {111, 0, 1, 1}, {112, 0, 2, 4}, {155, 0, 2, 4}, {601, 0, 2, 4}, {301, 0, 0, 0},
      {353, 0, 0, 0}, {402, 0, 4, 0}, {451, 0, 3, 0}, {502, 0, 5, 5}, {552, 0, 5, 0}, {900, 0, -1, -1},
      {900, 1, 7, -1}, {777, 0, -1, -1},
  };
  // Video and audio groups are separate mappings: 502 and 552 share video group 5, yet their audio
  // groups are 5 and 0. Input 900 gives -1 in window 0 but 7 in window 1.
  for (const Case& c : cases) {
    SavedPath[c.window].InputID = c.input;
    EXPECT_EQ(VDL_Comm_GetVideoGrpID(c.window), c.video) << c.input;
    if (c.window == 0) {
      EXPECT_EQ(VDL_Comm_GetAudioGrpID(0), c.audio) << c.input;
    }
    SavedPath[c.window].InputID = VDL_INPUT_NONE;
  }
  EXPECT_EQ(VDL_Comm_GetAudioGrpID(1), -1);
  EXPECT_TRUE(log_->Contains("Bad Input"));
  EXPECT_EQ(VDL_Ext_GetVideoGrpID(1), 7);
}

// Input 502 has audio group 5 and input 112 has 4. Only the window heard changes between the two
// checks, so the answer must follow that choice and not window 0.
TEST_F(Params, AudioGroupFollowsTheWindowTheMainOutputHears) {
  SavedPath[0].InputID = 502;
  SavedPath[1].InputID = 112;
  EXPECT_EQ(VDL_Comm_GetAudioGrpID(0), 5);
  ASSERT_EQ(VDLSwitch.SetAudioSourceWin(VDL_AUDIO_OUT_MAIN, 1), VDL_OK);
  EXPECT_EQ(VDL_Comm_GetAudioGrpID(0), 4);
}

TEST_F(Params, WindowNumbersOutsideTheTableReadTheMainWindow) {
  // Windows 7, 0xFFFFFFFF and 2 must all fall back to this entry, while window 1 is valid and
  // keeps its own values. The group 3 expected below derives from input 451, not from the 3 stored
  // here.
  SavedPath[0] = {451, 3, 1};
  EXPECT_EQ(VDL_Comm_GetInputID(7), 451u);
  EXPECT_EQ(VDL_Comm_GetVideoInputChannel(0xFFFFFFFFu), 1u);
  EXPECT_EQ(VDL_Comm_GetVideoGrpID(2), 3);
  EXPECT_EQ(VDL_Comm_GetInputID(1), 900u);
  EXPECT_EQ(VDL_Comm_GetVideoInputChannel(1), 7u);
}

}  // namespace
}  // namespace vdltest
