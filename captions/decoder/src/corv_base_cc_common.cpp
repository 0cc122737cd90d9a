// The caption operation state: the initialisation of a caption type's display state at new
// management data, statements, statement bodies, CS and SWF (CCCom_Arib_InitOperation and its
// sixteen steps), the language table and its lookup, the roll-up test, and the start-up of the
// whole caption decoder. The steps run on the type's display thread and drive the renderer.
#include <cstring>

#include "cc_internal.h"
#include "cc_neighbours.h"

// Puts a caption type's drawing state back to its defaults. CCCom_Arib_InitOperation walks a table
// of steps, runs those whose bit is set in the initialisation type, and the steps send values to
// the renderer. They take these values from constants, from this array, which holds the state per
// type, or from the management record's entry for the selected language, found through
// CCCom_Arib_GetLanguageIndex. When roll-up is on, several steps leave the renderer as it is.
// CC_ERR_LANGUAGE does not stop the walk: the first entry stands in for the language that was not
// found.
CaptionDispInfo gCaptionInfo[CC_TYPE_COUNT];

// A language number is a position in this table, so the rows must keep their order: number 1 has
// to stay "eng". The lookup goes by position and does not read the leading number.
const CcLanguageRow gLanguageTable[kCcLanguages] = {{0, "jpn"}, {1, "eng"}, {2, "deu"}, {3, "fra"}, {4, "ita"},
                                                    {5, "rus"}, {6, "zho"}, {7, "kor"}, {8, "spa"}, {9, "etc"}};

namespace {

const char kCcSource[] = "src/corv_base_cc_common";

constexpr uint8_t kUnset8 = 0xFF;
// Marks a 16-bit field that is not set. Spacing, size and position are pairs, and a pair counts as
// set only when both halves differ from this value.
constexpr uint16_t kUnset16 = 0xFFFF;

#define CC_LINE(level, ...) CC_LOG(level, __VA_ARGS__)

// The entry of the selected language: 0 or 504 (not announced: the first entry) with its index;
// another result of the lookup ends the step with it.
uint32_t SelectedEntry(uint32_t type, const CCManagementRecord* record, uint8_t* index) {
  const uint32_t result = CCCom_Arib_GetLanguageIndex(type, record, gCaptionLanguage[type].load(), index);
  if (result != CC_RESULT_OK && result != CC_ERR_LANGUAGE) return result;
  if (result == CC_ERR_LANGUAGE) *index = 0;
  // The value indexes record->languages, of which the lookup considers at most two entries, so a
  // larger one must not get through.
  if (*index >= 2) {
    CC_LINE(2, "buffer overflow\n");
    return CC_ERR_LANGUAGE;
  }
  return result;
}

// The display format of the selected language (8-11): 0 or 504 with the format, or the failure.
uint32_t ManagementFormat(uint32_t type, const CCManagementRecord* record, uint8_t* format, bool* fallback) {
  uint8_t index = 0;
  // The 504 case leaves through *fallback while the return value is CC_RESULT_OK. A caller can
  // therefore stop on any other return and still report 504 after its own work is done.
  const uint32_t result = SelectedEntry(type, record, &index);
  if (result != CC_RESULT_OK && result != CC_ERR_LANGUAGE) return result;
  if (index >= 2) return CC_ERR_LANGUAGE;
  *fallback = result == CC_ERR_LANGUAGE;
  *format = record->languages[index].format;
  // Callers subtract 8 to get an SWF number or split at 9 to choose a size, so other formats are
  // refused first. Format 12 would otherwise become SWF 4.
  if (*format < 8 || *format > 11) {
    CC_LINE(2, "[%4.4d]GET_CM_FORMAT Error\n", __LINE__);
    return CC_ERR_TIMER;
  }
  return CC_RESULT_OK;
}

// The roll-up flag for a step: 0 with the flag, or the failure (logged).
uint32_t RollupFor(uint32_t type, const CCManagementRecord* record, uint8_t* rollup) {
  const uint32_t result = CCCom_Arib_Get_Rollup_State(type, record, rollup);
  if (result != CC_RESULT_OK) CC_LINE(2, "[%4.4d]Get Rollup Status Error : ComErrCode=%ld\n", __LINE__, static_cast<long>(result));
  return result;
}

// A step gets initType whole and compares it for equality with the CAP_INIT_* values to choose its
// defaults; the row's bit only decides whether the step runs.
typedef uint32_t (*Step)(uint32_t type, const CCManagementRecord* record, uint32_t initType);

uint32_t InitDispPicture(uint32_t type, const CCManagementRecord* record, uint32_t initType) {
  // The window's roll-up mode is switched for captions at new management data only. Other
  // initialisations leave the mode as it was and go straight to the rcs call.
  if (type == CC_TYPE_CAPTION && initType == CAP_INIT_REVISE_CONTROL) {
    uint8_t rollup = 0;
    const uint32_t result = CCCom_Arib_Get_Rollup_State(type, record, &rollup);
    if (result != CC_RESULT_OK) {
      CC_LINE(2, "[%4.4d]Get Rollup Status Error : CCComError=%ld\n", __LINE__, static_cast<long>(result));
      return result;
    }
    CC_Arib_window_rollup(rollup ? 1 : 0);
  }
  CC_Arib_text_rcs(static_cast<int>(type), 0, 0, 0, 0);
  return CC_RESULT_OK;
}

uint32_t Nothing(uint32_t, const CCManagementRecord*, uint32_t) { return CC_RESULT_OK; }

uint32_t InitDefineData1(uint32_t type, const CCManagementRecord*, uint32_t) {
  CC_Arib_text_clear_drcs(static_cast<int>(type), 0);
  return CC_RESULT_OK;
}

uint32_t InitDefineData2(uint32_t type, const CCManagementRecord*, uint32_t) {
  CC_Arib_text_clear_drcs(static_cast<int>(type), 2);
  return CC_RESULT_OK;
}

uint32_t InitDesignCode1(uint32_t type, const CCManagementRecord*, uint32_t) {
  CaptionDispInfo& info = gCaptionInfo[type];
  // Kanji, alphanumeric, hiragana and macro into G0-G3; G0 invoked into GL, G2 into GR.
  const int8_t sets[4] = {1, 2, 3, 29};
  std::memcpy(info.designate, sets, sizeof sets);
  // The stored state and the renderer have to agree, so the call below is built from the values
  // just stored. The renderer gets the GR invocation before GL, here 2 and 0.
  info.invokeGR = 2;
  info.invokeGL = 0;
  uint8_t designations[4];
  for (int i = 0; i < 4; i++) designations[i] = static_cast<uint8_t>(info.designate[i]);
  const uint8_t invocations[2] = {info.invokeGR, info.invokeGL};
  CC_Arib_text_switch_control(static_cast<int>(type), designations, invocations);
  return CC_RESULT_OK;
}

uint32_t InitDesignOpe1(uint32_t type, const CCManagementRecord* record, uint32_t initType) {
  uint8_t rollup = 0;
  const uint32_t result = RollupFor(type, record, &rollup);
  if (result != CC_RESULT_OK) return result;
  // With roll-up on, a statement body or CS must not reset the writing position. Other
  // initialisation types that select this step still reset it.
  if ((initType == CAP_INIT_STATE_BODY || initType == CAP_INIT_C0_CS) && rollup) {
    CC_LINE(7, "[%4.4d]Roolup Flag ON. Not Initialize APS&RPC\n", __LINE__);
    return CC_RESULT_OK;
  }
  CC_Arib_text_position_control(static_cast<int>(type), 7, 0, 0, 0, 0);
  return CC_RESULT_OK;
}

// Chooses the SWF number. A roll-up statement body and an SWF control send nothing. A statement
// body or CS prefers the stored mngFormat; without one, and at new management data, the record's
// format less 8 is used, so format 9 gives 1. Any other initialisation type sends 255.
uint32_t InitDesignState1(uint32_t type, const CCManagementRecord* record, uint32_t initType) {
  uint8_t rollup = 0;
  uint32_t result = RollupFor(type, record, &rollup);
  if (result != CC_RESULT_OK) return result;
  const CaptionDispInfo& info = gCaptionInfo[type];
  int swf = 255;
  bool fallback = false;
  if (initType == CAP_INIT_STATE_BODY && rollup) {
    CC_LINE(7, "[%4.4d]Roolup Flag ON. Not Initialize SWF\n", __LINE__);
    return CC_RESULT_OK;
  }
  if (initType == CAP_INIT_CSI_SWF) {
    CC_LINE(7, "[%4.4d]CAP_INIT_CSI_SWF:Not Initialize SWF\n", __LINE__);
    return CC_RESULT_OK;
  }
  if ((initType == CAP_INIT_STATE_BODY || initType == CAP_INIT_C0_CS) && info.mngFormat != kUnset8) {
    swf = info.mngFormat;
  } else if (initType == CAP_INIT_STATE_BODY || initType == CAP_INIT_C0_CS || initType == CAP_INIT_REVISE_CONTROL) {
    uint8_t format = 0;
    result = ManagementFormat(type, record, &format, &fallback);
    if (result != CC_RESULT_OK) return result;
    swf = format - 8;
  }
  CC_Arib_text_swf(static_cast<int>(type), swf);
  return fallback ? CC_ERR_LANGUAGE : CC_RESULT_OK;
}

uint32_t InitDesignState2(uint32_t type, const CCManagementRecord* record, uint32_t) {
  uint8_t rollup = 0;
  const uint32_t result = RollupFor(type, record, &rollup);
  if (result != CC_RESULT_OK) return result;
  // Roll-up keeps the scroll setting here for all initialisation types, while the SWF, spacing and
  // size steps keep theirs in roll-up only for a statement body.
  if (rollup) {
    CC_LINE(7, "[%4.4d]Roolup Flag ON. Not Initialize SCR\n", __LINE__);
    return CC_RESULT_OK;
  }
  CC_Arib_text_scr(static_cast<int>(type), 0, 0);
  gCaptionInfo[type].scrollFlag = 0;
  return CC_RESULT_OK;
}

// Character and line spacing of a display format (8-11) or SWF number (0-3).
void SpacingOf(int swf, int* shs, int* svs) {
  // Rows are indexed by SWF number 0 to 3, so a format must be range-checked and reduced by 8
  // before the call. Format 9 is row 1: character spacing 12, line spacing 24.
  static const int kSpacing[4][2] = {{4, 24}, {12, 24}, {4, 16}, {8, 24}};
  *shs = kSpacing[swf][0];
  *svs = kSpacing[swf][1];
}

uint32_t InitDesignState4(uint32_t type, const CCManagementRecord* record, uint32_t initType) {
  uint8_t rollup = 0;
  uint32_t result = RollupFor(type, record, &rollup);
  if (result != CC_RESULT_OK) return result;
  const CaptionDispInfo& info = gCaptionInfo[type];
  if (initType == CAP_INIT_STATE_BODY && rollup) {
    CC_LINE(7, "[%4.4d]Roolup Flag ON. Not Initialize SHS&SVS\n", __LINE__);
    return CC_RESULT_OK;
  }
  int shs = -1, svs = -1;
  bool derive = false;
  bool fallback = false;
  if (initType == CAP_INIT_STATE_BODY || initType == CAP_INIT_C0_CS || initType == CAP_INIT_CSI_SWF) {
    // A half-set pair is not used: if one of the spacings is unset, both are derived from the
    // format.
    if (info.mngCharSpace != kUnset16 && info.mngLineSpace != kUnset16) {
      shs = info.mngCharSpace;
      svs = info.mngLineSpace;
    } else {
      derive = true;
    }
  } else if (initType == CAP_INIT_REVISE_CONTROL) {
    derive = true;
  }
  if (derive) {
    uint8_t index = 0;
    // The lookup runs before the SWF case is tested, so a language that is not found gives 504
    // even when the spacing then comes from formatNoMng.
    result = SelectedEntry(type, record, &index);
    if (result != CC_RESULT_OK && result != CC_ERR_LANGUAGE) return result;
    if (index >= 2) return CC_ERR_LANGUAGE;
    fallback = result == CC_ERR_LANGUAGE;
    bool by_format = true;
    if (initType == CAP_INIT_CSI_SWF) {
      // After an SWF control its own number decides the spacing: 2 gives 4 and 16. A number above
      // 3 is logged and the record's format is used instead.
      if (info.formatNoMng <= 3) {
        SpacingOf(info.formatNoMng, &shs, &svs);
        by_format = false;
      } else {
        CC_LINE(2, "[%4.4d]SWF Format Error:CcType=%d SWF=%d\n", __LINE__, static_cast<int>(type), info.formatNoMng);
      }
    }
    if (by_format) {
      const uint8_t format = record->languages[index].format;
      if (format < 8 || format > 11) {
        CC_LINE(2, "[%4.4d]GET_CM_FORMAT Error\n", __LINE__);
        return CC_ERR_TIMER;
      }
      SpacingOf(format - 8, &shs, &svs);
    }
  }
  CC_Arib_text_shs(static_cast<int>(type), shs);
  CC_Arib_text_svs(static_cast<int>(type), svs);
  return fallback ? CC_ERR_LANGUAGE : CC_RESULT_OK;
}

uint32_t InitDesignState5(uint32_t type, const CCManagementRecord* record, uint32_t initType) {
  uint8_t rollup = 0;
  uint32_t result = RollupFor(type, record, &rollup);
  if (result != CC_RESULT_OK) return result;
  const CaptionDispInfo& info = gCaptionInfo[type];
  if (initType == CAP_INIT_STATE_BODY && rollup) {
    CC_LINE(7, "[%4.4d]Roolup Flag ON. Not Initialize SDF&SDP&SSM\n", __LINE__);
    return CC_RESULT_OK;
  }
  int width = -1, height = -1, x = 255, y = 255, dots = 255;
  bool derive = false;
  bool fallback = false;
  if (initType == CAP_INIT_STATE_BODY || initType == CAP_INIT_C0_CS || initType == CAP_INIT_CSI_SWF) {
    const bool size_set = info.mngWidth != kUnset16 && info.mngHeight != kUnset16;
    const bool position_set = info.mngPosX != kUnset16 && info.mngPosY != kUnset16;
    if (size_set) {
      width = info.mngWidth;
      height = info.mngHeight;
    }
    x = position_set ? info.mngPosX : 0;
    y = position_set ? info.mngPosY : 0;
    dots = info.mngFontSize != kUnset16 ? info.mngFontSize : 36;
    // The record's format decides the size only when neither pair is stored. A stored size without
    // a position is kept and placed at 0, 0.
    derive = !size_set && !position_set;
  } else if (initType == CAP_INIT_REVISE_CONTROL) {
    x = y = 0;
    dots = 36;
    derive = true;
  }
  if (derive) {
    uint8_t format = 0;
    result = ManagementFormat(type, record, &format, &fallback);
    if (result != CC_RESULT_OK) return result;
    // Formats 8 and 9 give 960 by 540, formats 10 and 11 give 720 by 480; ManagementFormat has
    // already refused the rest.
    width = format <= 9 ? 960 : 720;
    height = format <= 9 ? 540 : 480;
  }
  CC_Arib_window_set_usize(static_cast<int>(type), width, height);
  CC_Arib_window_set_uposition(static_cast<int>(type), x, y);
  CC_Arib_text_ssm(static_cast<int>(type), dots);
  return fallback ? CC_ERR_LANGUAGE : CC_RESULT_OK;
}

uint32_t InitDesignState6(uint32_t type, const CCManagementRecord* record, uint32_t) {
  uint8_t rollup = 0;
  const uint32_t result = RollupFor(type, record, &rollup);
  if (result != CC_RESULT_OK) return result;
  const int t = static_cast<int>(type);
  // Size, palette, colours and ornament are reset even in roll-up, so these calls stand before the
  // roll-up test. FLC, SPL, HLC and POL come after it and keep their values then.
  CC_Arib_text_set_size(t, 0);
  gCaptionInfo[type].paletteNo = 0;
  CC_Arib_text_set_txtcolor(t, 0, 255, 255, 255, 255);
  CC_Arib_text_set_txtcolor(t, 1, 170, 170, 170, 255);
  CC_Arib_text_set_txtcolor(t, 2, 0, 0, 0, 0);
  CC_Arib_text_set_txtcolor(t, 3, 85, 85, 85, 255);
  CC_Arib_text_orn(t, 0, 0, 0, 0, 0);
  if (rollup) {
    CC_LINE(7, "[%4.4d]Roolup Flag ON. Not Initialize FLC&SPL&HLC&POL\n", __LINE__);
    return CC_RESULT_OK;
  }
  CC_LINE(7, "[%4.4d]Initialize FLC&SPL&HLC&POL\n", __LINE__);
  CC_Arib_text_flc(t, 0);
  CC_Arib_text_under_line(t, 0);
  CC_Arib_text_hlc(t, 0, 0, 0, 0);
  CC_Arib_text_pol(t, 0);
  return CC_RESULT_OK;
}

struct StepRow {
  uint32_t bit;
  const char* label;
  Step step;
};
// Steps run in row order, so the format of 7.1 reaches the renderer before the spacing of 7.4 and
// the size of 7.5. A type of 0x0048 would run 7.1 and then 7.4. A row with Nothing is logged when
// selected and changes no state.
const StepRow kSteps[] = {
    {0x8000, "1 CAP_INIT_DISP_PICTURE", InitDispPicture},      // CCCom_Arib_InitDispPicture
    {0x4000, "2 CAP_INIT_ADD_SOUND", Nothing},                 // CCCom_Arib_InitAddSound
    {0x2000, "3.1 CAP_INIT_DEFINE_DATA_1", InitDefineData1},   // CCCom_Arib_InitDefineData1
    {0x1000, "3.2 CAP_INIT_DEFINE_DATA_2", InitDefineData2},   // CCCom_Arib_InitDefineData2
    {0x0800, "4 CAP_INIT_DECLARE_DATA", Nothing},              // CCCom_Arib_InitDeclareData
    {0x0400, "5.1 CAP_INIT_DESIGN_CODE_1", InitDesignCode1},   // CCCom_Arib_InitDesignCode1
    {0x0200, "5.2 CAP_INIT_DESIGN_CODE_2", Nothing},           // CCCom_Arib_InitDesignCode2
    {0x0100, "6.1 CAP_INIT_DESIGN_OPE_1", InitDesignOpe1},     // CCCom_Arib_InitDesignOpe1
    {0x0080, "6.2 CAP_INIT_DESIGN_OPE_2", Nothing},            // CCCom_Arib_InitDesignOpe2
    {0x0040, "7.1 CAP_INIT_DESIGN_STATE_1", InitDesignState1}, // CCCom_Arib_InitDesignState1
    {0x0020, "7.2 CAP_INIT_DESIGN_STATE_2", InitDesignState2}, // CCCom_Arib_InitDesignState2
    {0x0010, "7.3 CAP_INIT_DESIGN_STATE_3", Nothing},          // CCCom_Arib_InitDesignState3
    {0x0008, "7.4 CAP_INIT_DESIGN_STATE_4", InitDesignState4}, // CCCom_Arib_InitDesignState4
    {0x0004, "7.5 CAP_INIT_DESIGN_STATE_5", InitDesignState5}, // CCCom_Arib_InitDesignState5
    {0x0002, "7.6 CAP_INIT_DESIGN_STATE_6", InitDesignState6}, // CCCom_Arib_InitDesignState6
    {0x0001, "7.7 CAP_INIT_DESIGN_STATE_7", Nothing},          // CCCom_Arib_InitDesignState7
};

const char* InitTypeName(uint32_t initType) {
  switch (initType) {
    case CAP_INIT_REVISE_CONTROL: return "REVISE_CONTROL";
    case CAP_INIT_RECEIVE_DATA: return "RECEIVE_DATA";
    case CAP_INIT_STATE_BODY: return "STATE_BODY";
    case CAP_INIT_C0_CS: return "C0_CS";
    case CAP_INIT_CSI_SWF: return "CSI_SWF";
    default: return "OutSide Assumption";
  }
}

}  // namespace

extern "C" {

// Finds the record entry for a language number. *index is 0 before the search starts, so a 504
// result leaves it at the first entry and callers can go on with that one. Language 1 with entries
// "jpn" and "eng" gives index 1; with "jpn" alone it gives 504 and index 0.
uint32_t CCCom_Arib_GetLanguageIndex(uint32_t type, const CCManagementRecord* record, uint32_t language,
                                     uint8_t* index) {
  if (!record || !index) {
    CC_CHECK(2, "CCCom_Arib_GetLanguageIndex", 1);
    return CC_ERR_TIMER_NULL;
  }
  if (!CcValidType(type)) {
    CC_CHECK(2, "CCCom_Arib_GetLanguageIndex", 2);
    return CC_ERR_TIMER;
  }
  *index = 0;
  if (!gReception[type].load()) {
    CC_CHECK(7, "CCCom_Arib_GetLanguageIndex", 3);
    return CC_ERR_LANGUAGE;
  }
  if (language >= kCcLanguages) {
    CC_CHECK(7, "CCCom_Arib_GetLanguageIndex", 4);
    return CC_ERR_LANGUAGE;
  }
  const char* code = gLanguageTable[language].code;
  // The cap holds whatever num_languages says, so a language announced in third place is not
  // found.
  const uint32_t count = record->num_languages < 2 ? record->num_languages : 2;
  for (uint32_t i = 0; i < count; i++) {
    // Four characters take in the terminator, so an entry that merely begins with the code does
    // not match. Of two equal entries the first wins.
    if (std::strncmp(record->languages[i].ISO_639_language_code, code, 4) == 0) {
      *index = static_cast<uint8_t>(i);
      return CC_RESULT_OK;
    }
  }
  return CC_ERR_LANGUAGE;
}

// A language that is not found is judged by the first entry, and the result is still CC_RESULT_OK,
// so callers do not learn of the fallback from here.
uint32_t CCCom_Arib_Get_Rollup_State(uint32_t type, const CCManagementRecord* record, uint8_t* rollup) {
  if (!record || !rollup) {
    CC_LINE(2, "[%4.4d]Null Pointer Error\n", __LINE__);
    return CC_ERR_TIMER_NULL;
  }
  *rollup = 0;
  // Superimpose gets 0 without a language lookup, though its record must still not be null.
  if (type == CC_TYPE_SUPERIMPOSE) return CC_RESULT_OK;
  if (!CcValidType(type)) return CC_ERR_TIMER;
  uint8_t index = 0;
  const uint32_t result = CCCom_Arib_GetLanguageIndex(type, record, gCaptionLanguage[type].load(), &index);
  if (result != CC_RESULT_OK && result != CC_ERR_LANGUAGE) {
    CC_LINE(2, "[%4.4d]Get Language Index Error:ComErrCode=%ld\n", __LINE__, static_cast<long>(result));
    return result;
  }
  if (result == CC_ERR_LANGUAGE) index = 0;
  if (index >= 2) {
    CC_LINE(2, "buffer overflow\n");
    return CC_ERR_LANGUAGE;
  }
  // Both conditions must hold: format 9 with rollup_mode 1 gives 0.
  const CCLanguageInfo& entry = record->languages[index];
  *rollup = (entry.format == 8 || entry.format == 10) && entry.rollup_mode == 1;
  return CC_RESULT_OK;
}

// A failing step ends the walk at once, and what earlier steps sent to the renderer stays in
// force. Otherwise the return value is that of the last step run, so an earlier 504 is replaced by
// a later CC_RESULT_OK. With no step selected the result is CC_RESULT_OK.
uint32_t CCCom_Arib_InitOperation(uint32_t type, const CCManagementRecord* record, uint32_t initType) {
  if (!record) {
    CC_LINE(2, "[%4.4d]Null Pointer Error\n", __LINE__);
    return CC_ERR_TIMER_NULL;
  }
  if (!CcValidType(type)) return CC_ERR_TIMER;
  CC_LINE(7, "[%4.4d]CCCom_Arib_InitOperation : CCType=%d InitType=[%s]\n", __LINE__, static_cast<int>(type),
          InitTypeName(initType));
  uint32_t result = CC_RESULT_OK;
  for (const StepRow& row : kSteps) {
    if (!(initType & row.bit)) continue;
    CC_LINE(7, "[%4.4d]***** %s *****\n", __LINE__, row.label);
    result = row.step(type, record, initType);
    // After 504 the step has still done its work with the first language entry, so the walk goes
    // on.
    if (result != CC_RESULT_OK && result != CC_ERR_LANGUAGE) {
      CC_LINE(2, "[%4.4d]%s Error\n", __LINE__, row.label);
      return result;
    }
  }
  CC_LINE(7, "[%4.4d]CCCom_Arib_InitOperation End\n\n", __LINE__);
  return result;
}

uint32_t CCCom_Arib_InitializeCaption(int plane, int x, int y, int width, int height) {
  // Both types start with number 0, the "jpn" row of the language table.
  gCaptionLanguage[CC_TYPE_CAPTION] = 0;
  gCaptionLanguage[CC_TYPE_SUPERIMPOSE] = 0;
  CCDec_Arib_InitializeCaption(CC_TYPE_CAPTION);
  CCDec_Arib_InitializeCaption(CC_TYPE_SUPERIMPOSE);
  // The renderer is set up once for both types, while decoder and timer calls are made per type.
  CC_Arib_text_init(plane, x, y, width, height);
  CCCom_Arib_TimerClose(CC_TYPE_CAPTION);
  CCCom_Arib_TimerClose(CC_TYPE_SUPERIMPOSE);
  return CC_RESULT_OK;
}

uint32_t CCCom_Arib_FinalizeCaption(void) {
  CCDec_Arib_FinalizeCaption(CC_TYPE_CAPTION);
  CCDec_Arib_FinalizeCaption(CC_TYPE_SUPERIMPOSE);
  return CC_RESULT_OK;
}

}  // extern "C"
