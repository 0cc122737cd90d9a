// The operation state: each initialisation mask runs exactly its steps, seen as the renderer calls
// they make, with the values that management data, the display format and roll-up decide; the
// language lookup and the roll-up test.
#include <gtest/gtest.h>

#include <cstring>

#include "cc_testutil.h"

namespace cctest {
namespace {

using Calls = std::vector<std::string>;

class Operation : public DecoderTest {
 protected:
  void SetUp() override {
    DecoderTest::SetUp();
    // The display thread's start: every field unset, palette and scrolling cleared.
    for (CaptionDispInfo& info : gCaptionInfo) {
      std::memset(&info, 0xFF, sizeof info);
      info.paletteNo = 0;
      info.scrollFlag = 0;
    }
  }
  void TearDown() override {
    std::memset(gCaptionInfo, 0, sizeof gCaptionInfo);
    DecoderTest::TearDown();
  }
  // Management data for captions in force, and its record.
  CCManagementRecord Management(uint8_t format, uint8_t rollup) {
    Language l;
    l.format = format;
    l.rollup = rollup;
    Accept(CC_TYPE_CAPTION, {l});
    CCManagementRecord record;
    EXPECT_EQ(CCDec_Arib_GetManagement(CC_TYPE_CAPTION, &record), CC_RESULT_OK);
    return record;
  }
  Calls Run(const CCManagementRecord& record, uint32_t mask, uint32_t expect = CC_RESULT_OK) {
    ClearRendererCalls();
    EXPECT_EQ(CCCom_Arib_InitOperation(CC_TYPE_CAPTION, &record, mask), expect);
    return RendererCalls();
  }
};

const Calls kAttributes = {"text_set_size(1, 0)",
                           "text_set_txtcolor(1, 0, 255, 255, 255, 255)",
                           "text_set_txtcolor(1, 1, 170, 170, 170, 255)",
                           "text_set_txtcolor(1, 2, 0, 0, 0, 0)",
                           "text_set_txtcolor(1, 3, 85, 85, 85, 255)",
                           "text_orn(1, 0, 0, 0, 0, 0)"};
const Calls kWriting = {"text_flc(1, 0)", "text_under_line(1, 0)", "text_hlc(1, 0, 0, 0, 0)", "text_pol(1, 0)"};
const char kDesignations[] = "text_switch_control(1, 1, 2, 3, 29, 2, 0)";

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(Operation, ReviseControlSetsTheWholeScreenFromManagementData) {
  // 720 x 480 horizontal with roll-up.
  EXPECT_EQ(Run(Management(10, 1), CAP_INIT_REVISE_CONTROL),
            (Calls{"window_rollup(1)", "text_rcs(1, 0, 0, 0, 0)", "text_clear_drcs(1, 0)", "text_swf(1, 2)",
                   "text_shs(1, 4)", "text_svs(1, 16)", "window_set_usize(1, 720, 480)",
                   "window_set_uposition(1, 0, 0)", "text_ssm(1, 36)"}));
  // 960 x 540 vertical, no roll-up.
  EXPECT_EQ(Run(Management(9, 0), CAP_INIT_REVISE_CONTROL),
            (Calls{"window_rollup(0)", "text_rcs(1, 0, 0, 0, 0)", "text_clear_drcs(1, 0)", "text_swf(1, 1)",
                   "text_shs(1, 12)", "text_svs(1, 24)", "window_set_usize(1, 960, 540)",
                   "window_set_uposition(1, 0, 0)", "text_ssm(1, 36)"}));
}

TEST_F(Operation, ReceiveDataClearsStatementDrcsAndScrolling) {
  gCaptionInfo[CC_TYPE_CAPTION].scrollFlag = 1;
  EXPECT_EQ(Run(Management(8, 0), CAP_INIT_RECEIVE_DATA), (Calls{"text_clear_drcs(1, 2)", "text_scr(1, 0, 0)"}));
  EXPECT_EQ(gCaptionInfo[CC_TYPE_CAPTION].scrollFlag, 0);
  // In roll-up the scrolling is left as it is.
  EXPECT_EQ(Run(Management(8, 1), CAP_INIT_RECEIVE_DATA), (Calls{"text_clear_drcs(1, 2)"}));
}

TEST_F(Operation, StateBodyStartsEachStatementFromManagementValues) {
  CaptionDispInfo& info = gCaptionInfo[CC_TYPE_CAPTION];
  // Management data set SDP 100, 50 and SSM 24 but no SDF.
  info.mngPosX = 100;
  info.mngPosY = 50;
  info.mngFontSize = 24;
  info.paletteNo = 3;
  EXPECT_EQ(Run(Management(10, 0), CAP_INIT_STATE_BODY),
            Join({{kDesignations, "text_position_control(1, 7, 0, 0, 0, 0)", "text_swf(1, 2)", "text_scr(1, 0, 0)",
                   "text_shs(1, 4)", "text_svs(1, 16)", "window_set_usize(1, -1, -1)",
                   "window_set_uposition(1, 100, 50)", "text_ssm(1, 24)"},
                  kAttributes,
                  kWriting}));
  EXPECT_EQ(info.paletteNo, 0);
  EXPECT_EQ(std::vector<int8_t>(info.designate, info.designate + 4), (std::vector<int8_t>{1, 2, 3, 29}));
  // Only SSM 30, with SWF and SHS/SVS set too: the area comes from the format.
  info.mngPosX = info.mngPosY = 0xFFFF;
  info.mngFontSize = 30;
  info.mngFormat = 3;
  info.mngCharSpace = 6;
  info.mngLineSpace = 20;
  EXPECT_EQ(Run(Management(8, 0), CAP_INIT_STATE_BODY),
            Join({{kDesignations, "text_position_control(1, 7, 0, 0, 0, 0)", "text_swf(1, 3)", "text_scr(1, 0, 0)",
                   "text_shs(1, 6)", "text_svs(1, 20)", "window_set_usize(1, 960, 540)",
                   "window_set_uposition(1, 0, 0)", "text_ssm(1, 30)"},
                  kAttributes,
                  kWriting}));
  // In roll-up only the designations and the character attributes start again.
  EXPECT_EQ(Run(Management(10, 1), CAP_INIT_STATE_BODY), Join({{kDesignations}, kAttributes}));
}

TEST_F(Operation, ClearScreenRunsEveryStepButScrollingStaysWithRollup) {
  EXPECT_EQ(Run(Management(11, 0), CAP_INIT_C0_CS),
            Join({{"text_rcs(1, 0, 0, 0, 0)", kDesignations, "text_position_control(1, 7, 0, 0, 0, 0)",
                   "text_swf(1, 3)", "text_scr(1, 0, 0)", "text_shs(1, 8)", "text_svs(1, 24)",
                   "window_set_usize(1, 720, 480)", "window_set_uposition(1, 0, 0)", "text_ssm(1, 36)"},
                  kAttributes,
                  kWriting}));
}

TEST_F(Operation, DisplayFormatChangeKeepsTheFormatItWasGiven) {
  CaptionDispInfo& info = gCaptionInfo[CC_TYPE_CAPTION];
  info.formatNoMng = 1;  // SWF 8: 960 x 540 vertical, whatever the management format
  EXPECT_EQ(Run(Management(10, 0), CAP_INIT_CSI_SWF),
            Join({{kDesignations, "text_position_control(1, 7, 0, 0, 0, 0)", "text_scr(1, 0, 0)", "text_shs(1, 12)",
                   "text_svs(1, 24)", "window_set_usize(1, 720, 480)", "window_set_uposition(1, 0, 0)",
                   "text_ssm(1, 36)"},
                  kAttributes,
                  kWriting}));
  // No SWF number: logged, and the management format decides.
  info.formatNoMng = 255;
  trace_levels[CC_TRACE_MODULE] = 2;
  utiltest::MessageCapture log;
  const Calls calls = Run(Management(10, 0), CAP_INIT_CSI_SWF);
  EXPECT_TRUE(log.Contains("SWF Format Error:CcType=1 SWF=255"));
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[3], "text_shs(1, 4)");
  EXPECT_EQ(calls[4], "text_svs(1, 16)");
}

TEST_F(Operation, OtherMasksAndFailures) {
  const CCManagementRecord record = Management(10, 0);
  EXPECT_EQ(Run(record, 0), Calls{});
  // A mask of no preset runs its bits with the defaults of no preset.
  EXPECT_EQ(Run(record, 0x0044),
            (Calls{"text_swf(1, 255)", "window_set_usize(1, -1, -1)", "window_set_uposition(1, 255, 255)",
                   "text_ssm(1, 255)"}));
  // A management format of 7 stops REVISE_CONTROL at the display format, after steps 1 to 4.
  CCManagementRecord bad = record;
  bad.languages[0].format = 7;
  EXPECT_EQ(Run(bad, CAP_INIT_REVISE_CONTROL, CC_ERR_TIMER),
            (Calls{"window_rollup(0)", "text_rcs(1, 0, 0, 0, 0)", "text_clear_drcs(1, 0)"}));
  // The selected language is not announced: the first one is used and 504 told.
  gCaptionLanguage[CC_TYPE_CAPTION] = 5;
  const Calls calls = Run(record, CAP_INIT_REVISE_CONTROL, CC_ERR_LANGUAGE);
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls[3], "text_swf(1, 2)");
  EXPECT_EQ(CCCom_Arib_InitOperation(CC_TYPE_CAPTION, nullptr, CAP_INIT_C0_CS), CC_ERR_TIMER_NULL);
}

TEST_F(Operation, LanguageLookupAndRollup) {
  CCManagementRecord record = {};
  uint8_t index = 9;
  // Before management data every language is "not announced".
  EXPECT_EQ(CCCom_Arib_GetLanguageIndex(CC_TYPE_CAPTION, &record, 0, &index), CC_ERR_LANGUAGE);
  EXPECT_EQ(index, 0);
  Language jpn, eng;
  eng.tag = 1;
  eng.code = "eng";
  eng.format = 8;
  eng.rollup = 1;
  Accept(CC_TYPE_CAPTION, {jpn, eng});
  ASSERT_EQ(CCDec_Arib_GetManagement(CC_TYPE_CAPTION, &record), CC_RESULT_OK);
  EXPECT_EQ(CCCom_Arib_GetLanguageIndex(CC_TYPE_CAPTION, &record, 1, &index), CC_RESULT_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(CCCom_Arib_GetLanguageIndex(CC_TYPE_CAPTION, &record, 5, &index), CC_ERR_LANGUAGE);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(CCCom_Arib_GetLanguageIndex(CC_TYPE_CAPTION, &record, 10, &index), CC_ERR_LANGUAGE);
  EXPECT_EQ(CCCom_Arib_GetLanguageIndex(CC_TYPE_CAPTION, nullptr, 0, &index), CC_ERR_TIMER_NULL);
  EXPECT_EQ(CCCom_Arib_GetLanguageIndex(2, &record, 0, &index), CC_ERR_TIMER);

  struct {
    uint32_t type;
    uint32_t language;
    uint8_t format;
    uint8_t rollup_mode;
    uint8_t rolls;
  } cases[] = {
      {CC_TYPE_CAPTION, 1, 8, 1, 1},      // English: format 8, roll-up
      {CC_TYPE_CAPTION, 1, 10, 1, 1},
      {CC_TYPE_CAPTION, 1, 9, 1, 0},      // vertical
      {CC_TYPE_CAPTION, 1, 8, 0, 0},
      {CC_TYPE_CAPTION, 0, 8, 1, 0},      // Japanese has no roll-up
      {CC_TYPE_SUPERIMPOSE, 1, 8, 1, 0},  // superimposed text never rolls up
  };
  for (const auto& c : cases) {
    CCManagementRecord r = record;
    r.languages[1].format = c.format;
    r.languages[1].rollup_mode = c.rollup_mode;
    gCaptionLanguage[c.type] = c.language;
    uint8_t rolls = 9;
    EXPECT_EQ(CCCom_Arib_Get_Rollup_State(c.type, &r, &rolls), CC_RESULT_OK);
    EXPECT_EQ(rolls, c.rolls);
  }
  EXPECT_EQ(CCCom_Arib_Get_Rollup_State(CC_TYPE_CAPTION, &record, nullptr), CC_ERR_TIMER_NULL);
  EXPECT_EQ(CCCom_Arib_Get_Rollup_State(2, &record, &index), CC_ERR_TIMER);
}

TEST_F(Operation, StartUpInitialisesBothTypesAndTheRenderer) {
  Accept(CC_TYPE_CAPTION, {Language()});
  gCaptionLanguage[CC_TYPE_CAPTION] = 3;
  gSelectPid[CC_TYPE_SUPERIMPOSE] = 0x200;
  ClearRendererCalls();
  EXPECT_EQ(CCCom_Arib_InitializeCaption(9, 10, 20, 1280, 720), 0u);
  EXPECT_EQ(RendererCalls(), Calls{"text_init(9, 10, 20, 1280, 720)"});
  EXPECT_EQ(gCaptionLanguage[CC_TYPE_CAPTION].load(), 0u);
  EXPECT_EQ(gSelectPid[CC_TYPE_SUPERIMPOSE].load(), kCcNoPid);
  CCManagementRecord record;
  EXPECT_EQ(CCDec_Arib_GetManagement(CC_TYPE_CAPTION, &record), CC_ERR_NO_MANAGEMENT);
  EXPECT_EQ(CCDec_Arib_InitializeCaption(2), CC_ERR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace cctest
