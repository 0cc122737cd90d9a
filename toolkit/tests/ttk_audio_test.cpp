// Audio modes against a recording display layer: the mode choice for each broadcast offer and
// preference, the per-channel preference and what is marked for saving, and the background
// adjustment that acts only when the offer changed (run here by its own name: the shared fakes
// bring a stand-in for the background routine).
#include <cstring>
#include <string>
#include <vector>

#include "ttk_audiowin_fakes.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// Fixture with sysInfo tuned to analog source 111 at table index 5, so the per-channel writes of
// the tests land in AnalogChan[5]. The mode, the offer acted on and the status word belong to the
// module and outlive a test, so both SetUp and TearDown put them back.
class AudioModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    sysInfo.CurSrcID = 111;
    sysInfo.CurrentChan.ChanType = 3;
    sysInfo.CurrentChan.ProgIndex = 5;
    awfake::Install();
    awfake::Reset();
    ttkfake::Reset();
    TTK_BG_InitServiceList();
    // Start-up state of the module: mode 0, no offer acted on, status 1.
    TTK_Audio_SetATVAudioMode(0);
    TTK_BG_ResetBTSC();
    TTK_Audio_SetChannelInfoStatus();
    ttk::ForgetPendingItems();
    // Drops what the mode reset above left in the recorder: several tests compare the complete
    // call list, which has to start empty.
    awfake::Reset();
  }
  void TearDown() override {
    // The mode goes back while the recording layer is still installed, because the setter calls
    // the display layer.
    TTK_Audio_SetATVAudioMode(0);
    TTK_BG_ResetBTSC();
    TTK_Audio_SetChannelInfoStatus();
    TTK_BG_InitServiceList();
    ttk::ForgetPendingItems();
    awfake::Remove();
    awfake::Reset();
    ttkfake::Reset();
    std::memset(&sysInfo, 0, sizeof sysInfo);
  }
  // Starts from a value that no test expects, so a getter that returned 0 without writing its
  // output would be noticed.
  static uint32_t Mode() {
    uint32_t mode = 0xDEAD;
    EXPECT_EQ(0u, Corv_Ttk_Audio_GetATVAudioMode(&mode));
    return mode;
  }
  // The last offer the adjustment acted on; 0xFFFFFFFF means none, as after a reset or a failed
  // read.
  static uint32_t SavedOffer() {
    uint32_t offer = 0xDEAD;
    EXPECT_EQ(0u, Corv_Ttk_Audio_GetMaxBTSCMode(&offer));
    return offer;
  }
};

// With offer 1 the preferences 2, 9 and 10 are used as they stand, and 0, 1 and 13 become 9.
// Offers 2 and 0 override a known preference with 1 and 0. An unknown value on either side gives
// 0: preference 11 loses the stereo mode even though the offer is 2.
TEST_F(AudioModeTest, ModeChoiceForEachOfferAndPreference) {
  struct Case {
    uint32_t offer, preferred, mode;
  } cases[] = {
      {1, 10, 10}, {1, 9, 9},   {1, 2, 2},   {1, 13, 9}, {1, 0, 9},   {1, 1, 9},  // bilingual
      {2, 10, 1},  {2, 13, 1},  {2, 0, 1},                                        // stereo
      {0, 10, 0},  {0, 13, 0},  {0, 1, 0},                                        // mono only
      {1, 3, 0},   {2, 11, 0},  {1, 0xFFFFFFFF, 0},                               // unknown preference
      {3, 10, 0},  {7, 13, 0},                                                    // unknown offer
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.mode, TTK_Audio_ConvertBTSCMode(c.offer, c.preferred)) << c.offer << " " << c.preferred;
}

TEST_F(AudioModeTest, SetterKeepsTheModeEvenWhenTheLayerFails) {
  // The layer refuses the mode, so the setter returns 1, yet the getter reports 2: the kept mode
  // is the last one requested, not the last one the layer accepted.
  awfake::Answer().set_eiaj = VDL_FAILED;
  EXPECT_EQ(1u, TTK_Audio_SetATVAudioMode(2));
  EXPECT_EQ(2u, Mode());
  awfake::Answer().set_eiaj = VDL_OK;
  EXPECT_EQ(0u, TTK_Audio_SetATVAudioMode(1));
  EXPECT_EQ(1u, Mode());
  EXPECT_EQ((Calls{"SetEIAJMode 2", "SetEIAJMode 1"}), awfake::Calls());
  EXPECT_EQ(0u, sysInfo.AnalogChan[5].AnalogChanAudioMode) << "the plain setter keeps nothing per channel";
}

TEST_F(AudioModeTest, ChannelModeIsKeptAndOnlyBilingualModesAreSaved) {
  struct Case {
    uint32_t mode;
    bool saved;
  } cases[] = {{0, false}, {1, false}, {2, true}, {9, true}, {10, true}, {13, false}};
  for (const Case& c : cases) {
    ttk::ForgetPendingItems();
    // 77 is none of the modes tried, so a store that was skipped would show, also for mode 0.
    sysInfo.AnalogChan[5].AnalogChanAudioMode = 77;
    EXPECT_EQ(0u, Corv_Ttk_Audio_SetATVAudioMode(c.mode)) << c.mode;
    EXPECT_EQ(c.mode, sysInfo.AnalogChan[5].AnalogChanAudioMode) << c.mode;
    // Pending items are a bit mask indexed by the configuration item. Modes 0, 1 and 13 change the
    // channel's entry in memory but set no bit.
    EXPECT_EQ(c.saved ? 1u << TTK_CFG_ANALOG : 0u, TTK_CFG_PendingItems()) << c.mode;
  }
}

TEST_F(AudioModeTest, ChannelModeIsKeptOnlyForAnalogIndexesOneTo113) {
  struct Case {
    uint32_t index;
    bool kept;
  } cases[] = {{0, false}, {1, true}, {113, true}, {114, false}, {200, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    // Each mode word becomes 0xEEEEEEEE, so the scan below catches a write to a wrong entry as
    // well as a missing one. Index 0xFFFFFFFF checks that the range test comes before the table
    // access.
    std::memset(sysInfo.AnalogChan, 0xEE, sizeof sysInfo.AnalogChan);
    ttk::ForgetPendingItems();
    awfake::Reset();
    sysInfo.CurrentChan.ProgIndex = c.index;
    EXPECT_EQ(0u, Corv_Ttk_Audio_SetATVAudioMode(9)) << c.index;
    EXPECT_EQ((Calls{"SetEIAJMode 9"}), awfake::Calls()) << "the mode is applied in any case";
    EXPECT_EQ(9u, Mode());
    for (uint32_t i = 0; i < TTK_ANALOG_ENTRIES; i++) {
      uint32_t want = c.kept && i == c.index ? 9u : 0xEEEEEEEEu;
      ASSERT_EQ(want, sysInfo.AnalogChan[i].AnalogChanAudioMode) << c.index << " entry " << i;
    }
    EXPECT_EQ(c.kept ? 1u << TTK_CFG_ANALOG : 0u, TTK_CFG_PendingItems()) << c.index;
  }
}

TEST_F(AudioModeTest, PreferredModeIsStoredAppliedAndTheOfferForgotten) {
  // An offer acted on before.
  awfake::Answer().offer = 2;
  // Acts on offer 2 first, so that 0xFFFFFFFF further down proves the setter forgot an offer and
  // is not just the start-up value.
  ttk::CheckAnalogSoundOffer();
  ASSERT_EQ(2u, SavedOffer());
  awfake::Reset();
  ttk::ForgetPendingItems();

  EXPECT_EQ(0u, Corv_Ttk_Audio_SetPrefATVBTSCMode(10));
  uint32_t pref = 0;
  EXPECT_EQ(0u, Corv_Ttk_Audio_GetPrefATVBTSCMode(&pref));
  EXPECT_EQ(10u, pref);
  EXPECT_EQ(10u, Mode());
  EXPECT_EQ(10u, sysInfo.AnalogChan[5].AnalogChanAudioMode);
  // Two items are marked: the preference itself, and the channel table because 10 is one of the
  // bilingual modes.
  EXPECT_EQ((1u << TTK_CFG_USERPREF) | (1u << TTK_CFG_ANALOG), TTK_CFG_PendingItems());
  EXPECT_EQ(0xFFFFFFFFu, SavedOffer());
  EXPECT_EQ(0u, TTK_BG_ResetBTSC()) << "the background thread accepts the request for service 6";
}

TEST_F(AudioModeTest, NullPointersAreReportedWithTheirOwnCodes) {
  struct Case {
    const char* name;
    uint32_t (*call)(uint32_t*);
    uint32_t result;
    // Text of the failed check as it is printed, with the parameter name and the expanded null
    // constant; renaming a parameter changes it.
    const char* condition;
  } cases[] = {
      {"GetATVAudioMode", Corv_Ttk_Audio_GetATVAudioMode, 1501, "pATVAudioMode != ((void *)0)"},
      {"GetPrefATVBTSCMode", Corv_Ttk_Audio_GetPrefATVBTSCMode, 1501, "pATVAudioMode != ((void *)0)"},
      {"GetMaxBTSCMode", Corv_Ttk_Audio_GetMaxBTSCMode, 1501, "pBTSCMode != ((void *)0)"},
      {"GetAudioOutMode", Corv_Ttk_Audio_GetAudioOutMode, 2, "pAudioOutMode != ((void *)0)"},
  };
  for (const Case& c : cases) {
    // The failed check prints and then returns its code, so the output is captured around each
    // call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.result, c.call(nullptr)) << c.name;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find(std::string(c.condition) + " failed !!!!ABORT!!!!")) << c.name << out;
  }
}

TEST_F(AudioModeTest, DigitalOutputModeIsPassedOnAndSavedOnlyWhenItChanges) {
  // Equal to the first mode set, so that call reaches the core but marks nothing; the step from 1
  // to 3 is the first change.
  sysInfo.UserPref.digital_audio_out = 1;
  EXPECT_EQ(0u, Corv_Ttk_Audio_SetAudioOutMode(1));
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  EXPECT_EQ(0u, Corv_Ttk_Audio_SetAudioOutMode(3));
  EXPECT_EQ(1u << TTK_CFG_USERPREF, TTK_CFG_PendingItems());
  // A mode the A/V core refuses is still kept: the result of the core is not looked at.
  ttk::ForgetPendingItems();
  EXPECT_EQ(0u, Corv_Ttk_Audio_SetAudioOutMode(9));
  EXPECT_EQ(1u << TTK_CFG_USERPREF, TTK_CFG_PendingItems());
  EXPECT_EQ((Calls{"SetAudioOutMode 1", "SetAudioOutMode 3", "SetAudioOutMode 9"}), ttkfake::Calls());
  uint32_t mode = 0;
  EXPECT_EQ(0u, Corv_Ttk_Audio_GetAudioOutMode(&mode));
  EXPECT_EQ(9u, mode);
}

TEST_F(AudioModeTest, UserPreferenceWordAndChannelInfoStatus) {
  EXPECT_EQ(0u, TTK_Audio_SetUserPrefAudio(0x1234));
  EXPECT_EQ(1u << TTK_CFG_USERPREF, TTK_CFG_PendingItems());
  uint32_t value = 0;
  EXPECT_EQ(0u, TTK_Audio_GetUserPrefAudio(&value));
  EXPECT_EQ(0x1234u, value);
  EXPECT_EQ(1u, TTK_Audio_GetChannelInfoStatus());
  TTK_Audio_ClearChannelInfoStatus();
  EXPECT_EQ(0u, TTK_Audio_GetChannelInfoStatus());
  TTK_Audio_SetChannelInfoStatus();
  EXPECT_EQ(1u, TTK_Audio_GetChannelInfoStatus());
}

TEST_F(AudioModeTest, AdjustmentFollowsTheOfferWithTheChannelPreference) {
  struct Case {
    // In applied, 0xFFFF stands for no SetEIAJMode call. The stored value can change too: a stored
    // 1 under offer 1 applies 9 and is rewritten to 13, while a stored 2 is applied and stays.
    uint32_t stored, offer, applied, stored_after;
  } cases[] = {
      {10, 1, 10, 10}, {13, 1, 9, 13}, {1, 1, 9, 13}, {2, 1, 2, 2},
      {10, 2, 1, 10},  {9, 0, 0xFFFF, 9},  // mono: 0 is the current mode already, nothing applied
  };
  for (const Case& c : cases) {
    TTK_Audio_SetATVAudioMode(0);
    // Without this the second row, which repeats offer 1, would count as an unchanged offer and
    // apply nothing.
    TTK_BG_ResetBTSC();
    awfake::Reset();
    ttk::ForgetPendingItems();
    sysInfo.AnalogChan[5].AnalogChanAudioMode = c.stored;
    awfake::Answer().offer = c.offer;
    ttk::CheckAnalogSoundOffer();
    // The offer is read first in every row, and a mode is set after it only when it differs from
    // the current one.
    Calls want{"GetMaxEIAJMode"};
    if (c.applied != 0xFFFF) want.push_back("SetEIAJMode " + std::to_string(c.applied));
    EXPECT_EQ(want, awfake::Calls()) << c.stored << " " << c.offer;
    EXPECT_EQ(c.offer, SavedOffer());
    EXPECT_EQ(c.stored_after, sysInfo.AnalogChan[5].AnalogChanAudioMode) << c.stored << " " << c.offer;
    EXPECT_EQ(0u, TTK_CFG_PendingItems()) << "the adjustment saves nothing";
  }
}

TEST_F(AudioModeTest, SameOfferTwiceAppliesNothingUntilTheOfferIsForgotten) {
  sysInfo.AnalogChan[5].AnalogChanAudioMode = 10;
  awfake::Answer().offer = 1;
  ttk::CheckAnalogSoundOffer();
  EXPECT_EQ(10u, Mode());
  // The user changes the mode; the same offer again leaves it alone.
  TTK_Audio_SetATVAudioMode(0);
  awfake::Reset();
  awfake::Answer().offer = 1;
  ttk::CheckAnalogSoundOffer();
  EXPECT_EQ((Calls{"GetMaxEIAJMode"}), awfake::Calls());
  EXPECT_EQ(0u, Mode());
  // A channel change alone does not forget the offer either.
  sysInfo.CurrentChan.ProgIndex = 6;
  // Entry 6 holds preference 0, which under offer 1 would choose mode 9; the mode staying 0 shows
  // that nothing was applied.
  ttk::CheckAnalogSoundOffer();
  EXPECT_EQ(0u, Mode());
  // A new offer is acted on, and after the reset the same offer again.
  awfake::Answer().offer = 2;
  ttk::CheckAnalogSoundOffer();
  EXPECT_EQ(1u, Mode());
  TTK_Audio_SetATVAudioMode(0);
  // Forgetting the offer is what lets the repeated offer 2 bring the mode from 0 back to 1.
  TTK_BG_ResetBTSC();
  ttk::CheckAnalogSoundOffer();
  EXPECT_EQ(1u, Mode());
}

TEST_F(AudioModeTest, AdjustmentStopsOffAnalogOrWhenTheOfferCannotBeRead) {
  // Not on the analog tuner: the display layer is not asked.
  sysInfo.CurSrcID = 113;
  awfake::Answer().offer = 2;
  ttk::CheckAnalogSoundOffer();
  EXPECT_TRUE(awfake::Calls().empty());
  EXPECT_EQ(0xFFFFFFFFu, SavedOffer());

  // A failed read forgets the offer acted on.
  sysInfo.CurSrcID = 110;
  ttk::CheckAnalogSoundOffer();
  ASSERT_EQ(2u, SavedOffer());
  ASSERT_EQ(1u, Mode());
  // The failed read forgets the offer but leaves the mode at 1, so the next good read is treated
  // as a new offer.
  awfake::Answer().max_eiaj = VDL_FAILED;
  ttk::CheckAnalogSoundOffer();
  EXPECT_EQ(0xFFFFFFFFu, SavedOffer());
  EXPECT_EQ(1u, Mode());
  uint32_t offer = 5;
  EXPECT_EQ(1u, TTK_Audio_GetMaxBTSCMode(&offer));
  EXPECT_EQ(0u, offer) << "the output is cleared first";

  // A layer without the routine: its default answers, the check stops every time.
  awfake::gAudio.GetMaxEIAJMode = nullptr;
  testing::internal::CaptureStdout();
  // Puts the default in place of the null routine, so it has to run before the next adjustment; it
  // is captured because it may print.
  ASSERT_EQ(0u, TTK_SYS_CheckVDLNULLRoutine());
  testing::internal::GetCapturedStdout();
  awfake::Reset();
  ttk::CheckAnalogSoundOffer();
  // Called twice because no offer is remembered: the second check takes the same early exit as the
  // first.
  ttk::CheckAnalogSoundOffer();
  EXPECT_TRUE(awfake::Calls().empty());
  EXPECT_EQ(0xFFFFFFFFu, SavedOffer());
  EXPECT_EQ(1u, Mode());
}

TEST_F(AudioModeTest, AdjustmentOnAChannelOutsideTheTableUsesNoPreference) {
  std::memset(sysInfo.AnalogChan, 0xEE, sizeof sysInfo.AnalogChan);
  sysInfo.CurrentChan.ProgIndex = 114;
  awfake::Answer().offer = 1;
  ttk::CheckAnalogSoundOffer();
  // 0xEEEEEEEE would be an unknown preference and give mode 0, so 9 shows that the filled table
  // was not consulted. The loop below confirms that no 13 was written back either.
  EXPECT_EQ(9u, Mode());
  for (uint32_t i = 0; i < TTK_ANALOG_ENTRIES; i++) ASSERT_EQ(0xEEEEEEEEu, sysInfo.AnalogChan[i].AnalogChanAudioMode);
}

}  // namespace
