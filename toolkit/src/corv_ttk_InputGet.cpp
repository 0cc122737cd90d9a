// Input sources: queries on the source list and the current source.
//
// The list is sysInfo.ViSrc with nViSrc entries (never more than 20 are looked at). Index 255 and
// id 900 stand for no input; 0xFFFFFFFF answers an id that is not in the list.
#include "ttk_internal.h"

namespace {

// Bounds every walk and position check below, so an nViSrc above 20 never leads past the entries
// looked at. It is read afresh on each call rather than cached.
uint32_t ListSize() { return sysInfo.nViSrc < TTK_MAX_SOURCES ? sysInfo.nViSrc : TTK_MAX_SOURCES; }

// The positions of the enabled entries, in list order: 0, or 1503 when more are enabled than
// *count holds (the first *count written, *count unchanged).
TTK_Result EnabledIndexes(uint32_t* indexes, uint32_t* count) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < ListSize(); k++) {
    if (!sysInfo.ViSrc[k].Enable) continue;
    // Tested only when another enabled entry turns up, so an exact fit succeeds. With room for 2
    // and positions 0, 1 and 3 enabled, 0 and 1 are written and position 3 ends the call with
    // 1503.
    if (n == *count) return TTK_ERR_TOO_SMALL;
    indexes[n++] = k;
  }
  *count = n;
  return TTK_OK;
}

// The next (step 1) or previous (step n - 1) position of the main window's source, counting
// disabled entries.
TTK_Result StepIndex(uint32_t window_type, uint32_t* out, uint32_t step_of_n_minus_one) {
  uint32_t current = TTK_Input_GetIndexByID(sysInfo.CurSrcID);
  // Tested before the window type, so with no input selected any window gets TTK_FAIL. Only the
  // previous step also reports an assertion.
  if (current == TTK_INPUT_INDEX_NONE) {
    TTK_LOG(6, "MP have no input\n");
    if (step_of_n_minus_one) TTK_ASSERT_REPORT(0);
    return TTK_FAIL;
  }
  if (window_type != 0) {
    TTK_ASSERT_REPORT(WinType == _MAIN_WIN_);
    return TTK_ERR_NOT_MAIN_WIN;
  }
  uint32_t n = ListSize();
  // An empty list makes the lookup above answer 0xFFFFFFFF. Without this exit the previous step
  // would give n - 1 wrapped round to 0xFFFFFFFF, and the next step position 0, which does not
  // exist.
  if (n == 0) {  // no list to step through
    TTK_LOG(6, "MP have no input\n");
    return TTK_FAIL;
  }
  // A current source missing from the list stands before the first entry.
  if (current == TTK_INPUT_INDEX_INVALID) *out = step_of_n_minus_one ? n - 1 : 0;
  else *out = step_of_n_minus_one ? (n - 1 + current) % n : (n + 1 + current) % n;
  TTK_LOG(6, "input win:%d, next index:%d\n", 0, static_cast<int>(*out));
  return TTK_OK;
}

}  // namespace

extern "C" {

TVInputSrcID Corv_Ttk_Input_GetCurSrcID(uint32_t) { return sysInfo.CurSrcID; }

TVInputSrcID Corv_Ttk_Input_GetPrevSrcID(void) { return sysInfo.PrevSrcID; }

// Id 900 is answered before the scan, so it can never match an entry. Disabled entries are found
// too, and the first of duplicate ids wins.
uint32_t TTK_Input_GetIndexByID(TVInputSrcID id) {
  if (id == TTK_SRC_NONE) return TTK_INPUT_INDEX_NONE;
  for (uint32_t k = 0; k < ListSize(); k++)
    if (sysInfo.ViSrc[k].ID == id) return k;
  return TTK_INPUT_INDEX_INVALID;
}

uint32_t TTK_Input_GetCurIndex(uint32_t) { return TTK_Input_GetIndexByID(sysInfo.CurSrcID); }

uint32_t TTK_Input_GetPrevSrcIndex(void) { return TTK_Input_GetIndexByID(sysInfo.PrevSrcID); }

// The reverse of TTK_Input_GetIndexByID: 255 gives back 900. A position past the list is reported
// and answered with 0xFFFFFFFF, which callers must not take for a listed source.
TVInputSrcID TTK_Input_GetIDByIndex(uint32_t index) {
  if (index == TTK_INPUT_INDEX_NONE) return TTK_SRC_NONE;
  if (index < ListSize()) return sysInfo.ViSrc[index].ID;
  TTK_ASSERT_REPORT(((TVInputSrcIndex<sysInfo.nViSrc)&&((TVInputSrcIndex>0)||(TVInputSrcIndex==0))&&(TVInputSrcIndex<(20))));
  return TTK_INPUT_INDEX_INVALID;
}

const char* TTK_Input_GetDescription(void) {
  if (sysInfo.CurSrcID == TTK_SRC_NONE) return "Closed Window";
  uint32_t index = TTK_Input_GetIndexByID(sysInfo.CurSrcID);
  // An unlisted current source has index 0xFFFFFFFF, fails this test and ends in the literal
  // "NULL", not a null pointer.
  if (index < ListSize()) return sysInfo.ViSrc[index].Desc;
  TTK_ASSERT_REPORT(((nInputIndex<sysInfo.nViSrc)&&((nInputIndex>0)||(nInputIndex==0))&&(nInputIndex<(20))));
  return "NULL";
}

TTK_Result Corv_Ttk_Input_GetMPAllSrcIndex(uint32_t* MPSrcIndexArray, uint32_t* pCount) {
  if (!MPSrcIndexArray || !pCount) {
    TTK_ASSERT_REPORT((MPSrcIndexArray != ((void *)0)) && (pCount != ((void *)0)));
    return TTK_ERR_NULL;
  }
  return EnabledIndexes(MPSrcIndexArray, pCount);
}

TTK_Result Corv_Ttk_Input_GetMPAllSrcID(uint32_t* MPSrcIndexArray, uint32_t* pCount) {
  if (!MPSrcIndexArray || !pCount) {
    TTK_ASSERT_REPORT((MPSrcIndexArray != ((void *)0)) && (pCount != ((void *)0)));
    return TTK_ERR_NULL;
  }
  uint32_t capacity = *pCount;
  TTK_Result result = EnabledIndexes(MPSrcIndexArray, pCount);
  // On 1503 the array was filled to capacity with positions, so those are converted too. The
  // caller then gets ids in both cases, each slot being read before it is overwritten.
  uint32_t written = result == TTK_OK ? *pCount : capacity;
  for (uint32_t k = 0; k < written; k++) MPSrcIndexArray[k] = TTK_Input_GetIDByIndex(MPSrcIndexArray[k]);
  return result;
}

TTK_Result Corv_Ttk_Input_GetAllSrc(TTK_InputSrcEntry* pArray, uint32_t* pArrayCount) {
  if (!pArray || !pArrayCount) {
    TTK_ASSERT_REPORT((pArray != ((void *)0)) && (pArrayCount != ((void *)0)));
    return TTK_ERR_NULL;
  }
  // Room is required for the whole list, not just the enabled entries: 5 entries with 2 enabled
  // need a capacity of 5. A refusal leaves the array and the count untouched.
  if (*pArrayCount < ListSize()) return TTK_ERR_TOO_SMALL;
  uint32_t n = 0;
  for (uint32_t k = 0; k < ListSize(); k++)
    if (sysInfo.ViSrc[k].Enable) pArray[n++] = sysInfo.ViSrc[k];
  *pArrayCount = n;
  return TTK_OK;
}

TTK_Result Corv_Ttk_Input_GetNextIndex(uint32_t window_type, uint32_t* pNextInputIndex) {
  if (!pNextInputIndex) {
    TTK_ASSERT_REPORT(pNextInputIndex != ((void *)0));
    return TTK_ERR_NULL;
  }
  return StepIndex(window_type, pNextInputIndex, 0);
}

TTK_Result Corv_Ttk_Input_GetPrevIndex(uint32_t window_type, uint32_t* pPrevInputIndex) {
  if (!pPrevInputIndex) {
    TTK_ASSERT_REPORT(pPrevInputIndex != ((void *)0));
    return TTK_ERR_NULL;
  }
  return StepIndex(window_type, pPrevInputIndex, 1);
}

TTK_Result Corv_Ttk_Input_GetSrcIDEnable(TVInputSrcID id, uint8_t* enable) {
  if (!enable) {
    TTK_ASSERT_REPORT(enable != ((void *)0));
    return TTK_ERR_NULL;
  }
  uint32_t index = TTK_Input_GetIndexByID(id);
  // One test covers both special answers, since 255 and 0xFFFFFFFF lie above the limit of 20.
  // *enable is not written on this path.
  if (index >= ListSize()) {
    TTK_LOG(1, "No Such SrcID in TV_input_src[]!\n");
    return TTK_FAIL;
  }
  *enable = sysInfo.ViSrc[index].Enable;
  return TTK_OK;
}

// Changes only the flag in the list. The current source stays selected even when it is the one
// disabled, and StepIndex still lands on disabled entries.
TTK_Result Corv_Ttk_Input_SetSrcIDEnable(TVInputSrcID id, uint8_t enable) {
  uint32_t index = TTK_Input_GetIndexByID(id);
  if (index >= ListSize()) {
    TTK_LOG(3, "No Such TVInputSrcID available in TV_input_src!\n");
    return 2;
  }
  sysInfo.ViSrc[index].Enable = enable;
  TTK_LOG(6, "%s TV source ID:%d\n", enable ? "Enable" : "Disable", static_cast<int>(id));
  return TTK_OK;
}

TTK_Result TTK_Input_SetCurSrcID(TVInputSrcID id) {
  // The ids compared come from TV_input_src, not from sysInfo.ViSrc, so the shorter length bounds
  // the scan: 12 list entries against 8 table rows check 8.
  uint32_t rows = ListSize() < TVInputSize ? ListSize() : TVInputSize;
  for (uint32_t k = 0; k < rows; k++) {
    if (TV_input_src[k].ID == id) {
      // Only the current id is recorded. Unlike TTK_Input_UpdateSrcIndex, this leaves PrevSrcID
      // and the current channel alone and saves nothing.
      sysInfo.CurSrcID = id;
      return TTK_OK;
    }
  }
  return TTK_ERR_BAD_SOURCE;
}

}  // extern "C"
