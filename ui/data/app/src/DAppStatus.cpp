// The status data set keeps the UI flag word in step with the forms the scripts open and close,
// and answers the source and receiving-area fields from the application.
#include "DAppStatus.h"

#include "DAppSource.h"
#include "app_globals.h"
#include "app_neighbours.h"

namespace {

constexpr int kSourcePC = 451;

// The receiving areas of each top area, in the order the area menu lists them.
struct AreaList {
  // Bounds both the search and the index accepted on a write. Zero codes count too: the first
  // row's 10 covers seven non-zero codes and three zeros.
  int length;
  unsigned short codes[10];
};
// A row's position is the number GetTopAreaIndex gives, and a code's position in it is the value
// of kCurrentArea, so reordering either changes which area a menu choice stores.
constexpr AreaList kAreas[DAppStatus::kTopAreas] = {
    {10, {13, 14, 15, 12, 10, 11, 16, 0, 0, 0}},
    {6, {22, 20, 17, 18, 19, 21}},
    {8, {26, 28, 25, 29, 27, 23, 24, 0}},
    {6, {32, 31, 30, 37, 34, 36}},
    {4, {39, 35, 33, 38}},
    {6, {45, 41, 40, 42, 44, 43}},
    {5, {49, 48, 47, 46, 50}},
    {4, {53, 52, 51, 54}},
    {9, {55, 61, 57, 56, 60, 59, 58, 62, 0}},
};

// The UI flag bit of each form that has one.
struct FormFlag {
  unsigned int bit;
  // Unused places are zero; FlagOfForm turns away numbers below 241 before searching, so that
  // padding never matches.
  short forms[13];
};
constexpr FormFlag kFormFlags[] = {
    {0x1, {433}},
    {0x2, {320}},
    {0x4, {241}},
    {0x8, {348}},
    {0x10, {396, 411, 503}},
    {0x20, {445}},
    {0x40, {332, 391, 394, 395}},
    {0x100, {242, 243, 244, 248, 254, 255, 257, 258, 303, 333, 489, 490, 491}},
    {0x200, {349}},
    {0x400, {440, 496}},
    {0x800, {322}},
    {0x1000, {343}},
    {0x2000, {497, 498}},
    {0x4000, {347}},
    {0x8000, {447}},
    {0x10000, {331}},
    {0x40000, {350}},
    {0x80000, {449}},
    {0x100000, {250, 295, 354, 504}},
    {0x200000, {417}},
    {0x400000, {328}},
    {0x800000, {318}},
    {0x1000000, {339}},
    {0x4000000, {321}},
    {0x8000000, {494, 495}},
    {0x10000000, {500}},
    {0x20000000, {351}},
    {0x40000000, {329, 330}},
    {0x80000000, {335}},
};
// Opening this form sets the bit of 396, 411 and 503; closing it clears nothing (the description
// clears that bit through another form of the same bit).
constexpr int kFormOpenOnly = 386;

// One flag, not a count: a write to kClearMenuFlag zeroes it even while bits of other forms remain
// in the UI flag word.
int g_menuOpen = 0;

// Fetched anew at each use and may be null; source reads then answer 0 and source writes do
// nothing.
DAppSource* Source() { return pMPSource; }

}  // namespace

unsigned int DAppStatus::FlagOfForm(int form, bool opening) {
  // These limits are the lowest and highest forms in the table, so a form added outside them needs
  // them widened.
  if (form < 241 || form > 504) return 0;
  if (form == kFormOpenOnly) return opening ? 0x10 : 0;
  for (const FormFlag& entry : kFormFlags) {
    for (short f : entry.forms) {
      if (f == form) return entry.bit;
    }
  }
  return 0;
}

bool DAppStatus::MenuOpen() { return g_menuOpen != 0; }

DAppStatus::DAppStatus(peloxx::IDataSlot* slot) : DStatus(0, slot) {
  int32_t code = 0;
  int top = 0;
  // If the read fails, or the code is 65 or more, both top areas start at 0.
  if (APP_SYS_GetDigitalArea(&code) != -1) GetTopAreaIndex(code, &top);
  currentTopArea_ = top;
  selectedTopArea_ = top;
  pcMode_ = APP_Input_GetInputSrcID(0) == kSourcePC ? 1 : 0;
}

// Codes 30 to 39 interleave between rows 3 and 4, so they are tested singly. Codes 63 and 64 get a
// top area but stand in no list, so their index comes out as 0.
void DAppStatus::GetTopAreaIndex(int code, int* top) {
  if (!top) return;
  if (code < 17) {
    *top = 0;
  } else if (code <= 22) {
    *top = 1;
  } else if (code <= 29 || code == 63) {
    *top = 2;
  } else if (code == 30 || code == 31 || code == 32 || code == 34 || code == 36 || code == 37) {
    *top = 3;
  } else if (code == 33 || code == 35 || code == 38 || code == 39) {
    *top = 4;
  } else if (code >= 40 && code <= 45) {
    *top = 5;
  } else if (code >= 46 && code <= 50) {
    *top = 6;
  } else if (code >= 51 && code <= 54) {
    *top = 7;
  } else if ((code >= 55 && code <= 62) || code == 64) {
    *top = 8;
  }
}

void DAppStatus::GetAreaMappingIndex(int top, int code, int* index) {
  if (!index) return;
  *index = 0;
  if (top < 0 || top >= kTopAreas) return;
  const AreaList& list = kAreas[top];
  for (int i = 0; i < list.length; ++i) {
    if (list.codes[i] == code) {
      *index = i;
      return;
    }
  }
}

int DAppStatus::GetInteger(int item, int field) {
  switch (field) {
    case kIsMenuOpen:
      return 0;  // the screens read the UI flags with an empty mask
    case kIsPCMode:
      return pcMode_;
    case kCurrentMPSource:
      return Source() ? Source()->GetCurrentMP() : 0;
    case kCurrentArea: {
      int32_t code = 0;
      if (APP_SYS_GetDigitalArea(&code) == -1) return 0;
      int top = -1;
      GetTopAreaIndex(code, &top);
      // While another top area is being browsed, the answer is 20, past the longest list of 10, so
      // no entry matches. With area 13 stored and top area 2 selected, the result is 20.
      if (top != selectedTopArea_) return 20;
      int index = 0;
      GetAreaMappingIndex(top, code, &index);
      return index;
    }
    case kCurrentTopArea:
      // Lags behind a write to kCurrentTopArea, which moves only the selection; this value follows
      // at the next write to kCurrentArea.
      return currentTopArea_;
    case kCurrentMPSourceIndex:
      return Source() ? Source()->GetCurrentMPIndex() : 0;
    case kCurrentMPSourceString:
      return sourceString_;
    default:
      return DStatus::GetInteger(item, field);
  }
}

void DAppStatus::SetInteger(int, int field, int value) {
  switch (field) {
    case kIsMenuOpen: {
      const unsigned int bit = FlagOfForm(value, true);
      if (bit) {
        APP_SYS_UI_Flag_Add(bit);
        g_menuOpen = 1;
      } else {
        // Values without a form bit set only the open state: positive opens, zero or negative
        // closes, and the flag word is untouched.
        g_menuOpen = value > 0 ? 1 : 0;
      }
      break;
    }
    case kIsPCMode:
      pcMode_ = value;
      break;
    case kCurrentMPSource:
      if (Source()) Source()->SetCurrentMP(value);
      break;
    case kCurrentArea: {
      // The index counts within the selected top area, so kCurrentTopArea must be written first.
      // With top area 1 selected, value 2 stores code 17.
      const int top = selectedTopArea_;
      // An index past the top area's list chooses no area.
      if (top >= 0 && top < kTopAreas && value >= 0 && value < kAreas[top].length) {
        APP_SYS_SetDigitalArea(kAreas[top].codes[value]);
      }
      currentTopArea_ = top;
      break;
    }
    case kCurrentTopArea:
      selectedTopArea_ = value;
      break;
    case kClearMenuFlag: {
      // Forms sharing a bit are not told apart: closing 411 also clears the bit set by 396 or 503.
      const unsigned int bit = FlagOfForm(value, false);
      if (bit) APP_SYS_UI_Flag_Remove(bit);
      g_menuOpen = 0;
      break;
    }
    case kCurrentMPSourceIndex:
      // The result is dropped, so a position past the enabled sources leaves the source unchanged
      // without notice.
      if (Source()) Source()->SetCurrentMPIndex(value);
      break;
    case kCurrentMPSourceString:
      sourceString_ = value;
      break;
    case kIsSetLastSource:
      if (value == 1) {
        APP_Input_SetLastSource(0);
      } else {
        APP_Input_SetNextSource(0);
      }
      break;
    default:
      break;  // not stored
  }
}
