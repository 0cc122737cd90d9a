// The caption service over the scripted toolkit and the recording fake of application control.
#include <gtest/gtest.h>

#include "APP_cc.h"
#include "app_services_fake.h"
#include "captionlogo_double.h"
#include "tvservices_double.h"

namespace {

// Puts the service and its doubles back to a known start for each test. The doubles are simply
// replaced, but the show flag lives in the service and has to be cleared through it.
class CaptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appsvc::Reset();
    tvdouble::Reset();
    ccdouble::Reset();
    tvdouble::Lock().script.source = 113;
    APP_CC_ShowDisable();  // the show flag of an earlier test
    // Hiding a plane that was still shown records CC_Arib_Show_Enable(0) and UpdatePlt(), which a
    // test that compares the whole of Take() would otherwise find.
    ccdouble::Reset();
    appsvc::Reset();
  }
  static void Settings(uint8_t cc, uint8_t sd, uint32_t cc_language = 0, uint32_t sd_language = 0) {
    auto l = appsvc::Lock();
    l.state.cc_setting = cc;
    l.state.sd_setting = sd;
    l.state.cc_language = cc_language;
    l.state.sd_language = sd_language;
  }
};

// A list of two codes is indexed: {5, 6} at 1 selects 6. An index outside the list, such as 2 or
// -1, selects 0, and so does a list of three or more whatever the index.
TEST_F(CaptionTest, TheLanguageAtTheIndexIsSelectedAndThreeOrMoreCountAsNone) {
  struct Case {
    std::vector<uint32_t> list;
    int index;
    uint32_t code;
  } cases[] = {{{5, 6}, 0, 5}, {{5, 6}, 1, 6}, {{5, 6}, 2, 0}, {{5, 6, 7}, 0, 0}, {{5, 6, 7}, 1, 0},
               {{5, 6, 7, 8}, 2, 0}, {{}, 0, 0}, {{4}, -1, 0}};
  for (const Case& c : cases) {
    for (uint32_t type : {1u, 0u}) {
      // Emptied for each type as well, so the comparison below sees exactly one SetLanguage call
      // and the other type's list stays empty.
      ccdouble::Reset();
      ccdouble::S().languages[type] = c.list;
      EXPECT_EQ(0, type ? APP_CC_SetCCLanguage(c.index) : APP_CC_SetSDLanguage(c.index));
      EXPECT_EQ(ccdouble::CallsTo("Corv_Ttk_CCDec_SetLanguage_Arib"),
                std::vector<std::string>{"Corv_Ttk_CCDec_SetLanguage_Arib(0, " + std::to_string(type) + ", " +
                                         std::to_string(c.code) + ")"})
          << c.list.size() << " languages, index " << c.index;
      // The index is stored as given, even where 0 was selected; -1 is kept as 0xffffffff.
      EXPECT_EQ(static_cast<uint32_t>(c.index), type ? appsvc::Lock().state.cc_language : appsvc::Lock().state.sd_language);
    }
  }
}

TEST_F(CaptionTest, NoLanguageListFailsTheLanguageAndOutsideDigitalNothingIsStored) {
  // A result other than 0 makes the double hand out no caption list, and the setter fails before
  // it selects anything. Superimposed text still has result 0 and counts as having a language
  // although its list is empty.
  ccdouble::S().language_result[1] = 1503;
  EXPECT_EQ(-1, APP_CC_SetCCLanguage(1));
  EXPECT_TRUE(ccdouble::CallsTo("Corv_Ttk_CCDec_SetLanguage_Arib").empty());
  EXPECT_EQ(0, APP_CC_IfHasCCLanguage());
  EXPECT_EQ(1, APP_CC_IfHasSDLanguage());

  // From here on the source is not 113: the setters answer 0 without storing, and the queries
  // answer 0 without asking the toolkit at all.
  tvdouble::Lock().script.source = 111;
  appsvc::Reset();
  ccdouble::Reset();
  EXPECT_EQ(0, APP_CC_SetCCLanguage(1));
  EXPECT_EQ(0, APP_CC_SetSDDecoder(1));
  EXPECT_EQ(0, APP_CC_IfHasSDLanguage());
  EXPECT_EQ(0, APP_CC_DoesCurEventHaveCC());
  EXPECT_TRUE(ccdouble::Take().empty());
  EXPECT_TRUE(appsvc::CallsTo("APP_CFG_SetCCLanguage").empty());
  EXPECT_TRUE(appsvc::CallsTo("APP_CFG_SetSDSetting").empty());
}

TEST_F(CaptionTest, TheDecoderStartsOrStopsAndAFailureKeepsTheUsersChoice) {
  EXPECT_EQ(0, APP_CC_SetCCDecoder(1));
  EXPECT_EQ(0, APP_CC_SetSDDecoder(0x100));  // the low 8 bits: off
  EXPECT_EQ(ccdouble::Take(), (std::vector<std::string>{"Corv_Ttk_CCDec_StartCaption_Arib(0, 1, 0)",
                                                        "Corv_Ttk_CCDec_StopCaption_Arib(0, 0, 0)"}));
  EXPECT_EQ(1, APP_CC_GetCCDecoder());
  EXPECT_EQ(0, APP_CC_GetSDDecoder());
  // The choice stored so far is 0, so reading 1 afterwards shows that the new value was kept
  // although the start call failed.
  ccdouble::S().start_result[0] = 4502;
  EXPECT_EQ(-1, APP_CC_SetSDDecoder(1));
  EXPECT_EQ(1, APP_CC_GetSDDecoder());
}

TEST_F(CaptionTest, InitAppliesLanguagesThenDecodersAndHidesThePlanes) {
  // Captions are on with language index 1, superimposed text is off with index 0. Index 1 of {3,
  // 4} gives code 4; the other list is empty and gives 0.
  Settings(1, 0, 1, 0);
  ccdouble::S().languages[1] = {3, 4};
  APP_CC_Init();
  EXPECT_EQ(ccdouble::Take(),
            (std::vector<std::string>{"Corv_Ttk_CCDec_GetLanguage_Arib(0, 1, 8)", "Corv_Ttk_CCDec_SetLanguage_Arib(0, 1, 4)",
                                      "Corv_Ttk_CCDec_GetLanguage_Arib(0, 0, 8)", "Corv_Ttk_CCDec_SetLanguage_Arib(0, 0, 0)",
                                      "Corv_Ttk_CCDec_StartCaption_Arib(0, 1, 0)", "Corv_Ttk_CCDec_StopCaption_Arib(0, 0, 0)",
                                      "CC_Arib_Show_Enable(0)"}));
  EXPECT_EQ(0, APP_CC_GetShowStatus());
}

TEST_F(CaptionTest, APidWithoutBodyDataAnswersNoCaptionsUntilDataComes) {
  struct Case {
    uint16_t cc_pid, sd_pid;
    uint32_t body_cc, body_sd;
    uint32_t list_cc, list_sd;  // GetLanguage results
    uint32_t pid_result;
    int expected;
  } cases[] = {
      {0x130, 8191, 0, 0, 0, 0, 0, 0},     // caption PID, no data yet
      {0x130, 8191, 1, 0, 0, 0, 0, 1},     // the data came
      {0x130, 8191, 1, 0, 1503, 0, 0, 0},  // data but no language list
      {8191, 0x138, 0, 1, 0, 0, 0, 1},     // superimposed text only
      {8191, 8191, 1, 1, 0, 0, 1, 0},      // neither stream
      {8191, 0x138, 1, 0, 0, 0, 0, 0},     // body data of the other type
  };
  for (const Case& c : cases) {
    // The language lists stay empty in each row, so an expected 1 rests on GetLanguage's result of
    // 0, not on the number of codes.
    ccdouble::Reset();
    auto& s = ccdouble::S();
    s.cc_pid = c.cc_pid;
    s.sd_pid = c.sd_pid;
    s.body_received[1] = c.body_cc;
    s.body_received[0] = c.body_sd;
    s.language_result[1] = c.list_cc;
    s.language_result[0] = c.list_sd;
    s.pid_result = c.pid_result;
    EXPECT_EQ(c.expected, APP_CC_DoesCurEventHaveCC()) << std::hex << c.cc_pid << " " << c.sd_pid;
  }
}

TEST_F(CaptionTest, ShowEnableWithBothOffLeavesTheOsdAlone) {
  Settings(0, 0);
  EXPECT_EQ(0, APP_CC_ShowEnable());
  EXPECT_TRUE(ccdouble::CallsTo("Pelo_DisableOSD").empty());
  EXPECT_TRUE(ccdouble::CallsTo("CC_Arib_Show_Enable").empty());
  EXPECT_EQ(0, APP_CC_GetShowStatus());
  // Switched on, but the decoder announces no language: nothing either.
  Settings(1, 0);
  ccdouble::S().language_result[1] = 1503;
  EXPECT_EQ(0, APP_CC_ShowEnable());
  EXPECT_TRUE(ccdouble::CallsTo("Pelo_DisableOSD").empty());
}

TEST_F(CaptionTest, ShowEnableTurnsTheOsdOffFirstThenShowsAndReappliesTheLanguage) {
  // Only superimposed text is on, with index 1 of {7, 9}, hence code 9 for type 0.
  Settings(0, 1, 0, 1);
  ccdouble::S().languages[0] = {7, 9};
  EXPECT_EQ(0, APP_CC_ShowEnable());
  const std::vector<std::string> calls = ccdouble::Take();
  std::vector<std::string> shown;
  // The language queries are left out: how often the service asks is not checked here, only the
  // order of the calls that change something.
  for (const std::string& c : calls)
    if (c.rfind("Corv_Ttk_CCDec_GetLanguage", 0) != 0) shown.push_back(c);
  EXPECT_EQ(shown, (std::vector<std::string>{"Pelo_DisableOSD()", "CC_Arib_Show_Enable(1)",
                                             "Corv_Ttk_CCDec_SetLanguage_Arib(0, 0, 9)"}));
  EXPECT_EQ(1, APP_CC_GetShowStatus());
  // Already shown, so the second call reaches neither the OSD nor the decoder.
  EXPECT_EQ(0, APP_CC_ShowEnable());
  EXPECT_TRUE(ccdouble::Take().empty());
}

TEST_F(CaptionTest, ShowDisableWhenHiddenDoesNothing) {
  EXPECT_EQ(0, APP_CC_ShowDisable());
  EXPECT_TRUE(ccdouble::Take().empty());
  EXPECT_TRUE(appsvc::Notifications().empty());
}

TEST_F(CaptionTest, MuteIndicationOnlyWhenMutedAndUiFlag8Clear) {
  // Flag 8 is tested as a single bit: 0x1000000 has it clear, so a muted set still posts.
  struct Case {
    int32_t mute;
    uint32_t flags;
    bool posted;
  } cases[] = {{1, 0, true}, {1, 8, false}, {0, 0, false}, {1, 0x1000000, true}, {0, 8, false}};
  for (const Case& c : cases) {
    Settings(1, 0);
    {
      auto l = appsvc::Lock();
      l.state.user_mute = c.mute;
      l.state.ui_flags = c.flags;
      l.state.notifications.clear();
    }
    // ShowDisable does nothing while the planes are hidden, so each row has to show them first.
    ASSERT_EQ(0, APP_CC_ShowEnable());
    ASSERT_EQ(1, APP_CC_GetShowStatus());
    ccdouble::Reset();
    EXPECT_EQ(0, APP_CC_ShowDisable());
    EXPECT_EQ(ccdouble::Take(), (std::vector<std::string>{"CC_Arib_Show_Enable(0)", "UpdatePlt()"}));
    EXPECT_EQ(appsvc::CountNotify(0x200009), c.posted ? 1u : 0u) << c.mute << " " << c.flags;
    EXPECT_EQ(0, APP_CC_GetShowStatus());
  }
}

}  // namespace
