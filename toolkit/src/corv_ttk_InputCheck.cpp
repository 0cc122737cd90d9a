// Input sources: the predicates that classify source ids and positions of the source list.
//
// A source id names a tuner or an input; its class follows from the id alone. An input index is a
// position in sysInfo.ViSrc; 255 stands for no input and belongs to no class.
#include "ttk_internal.h"

namespace {

bool InRange(TVInputSrcID id, uint32_t first, uint32_t last) { return id >= first && id <= last; }

// The entry's id when the index lies inside the list (nViSrc entries, at most 20).
bool IdAt(uint32_t index, TVInputSrcID* id) {
  if (index >= sysInfo.nViSrc || index >= TTK_MAX_SOURCES) return false;
  *id = sysInfo.ViSrc[index].ID;
  return true;
}

// An index predicate whose complaint is the assertion line.
uint32_t AssertedIndex(uint32_t index, uint32_t (*predicate)(TVInputSrcID)) {
  TVInputSrcID id = 0;
  if (IdAt(index, &id)) return predicate(id);
  if (index == TTK_INPUT_INDEX_NONE) return 0;
  TTK_ASSERT_REPORT(((TVInputIndex >=0 ) && (TVInputIndex<sysInfo.nViSrc) && (TVInputIndex<(20)))|| (TVInputIndex ==0xff));
  return 0;
}

// An index predicate whose complaint is a log line.
uint32_t LoggedIndex(uint32_t index, uint32_t (*predicate)(TVInputSrcID)) {
  TVInputSrcID id = 0;
  if (IdAt(index, &id)) return predicate(id);
  if (index == TTK_INPUT_INDEX_NONE) return 0;
  TTK_LOG(1, "Invalid TV input index.\n");
  return 0;
}

}  // namespace

extern "C" {

uint32_t Corv_Ttk_Input_IsCableAnalogID(TVInputSrcID id) { return id == 110; }
uint32_t Corv_Ttk_Input_IsCableDigitalID(TVInputSrcID id) { return id == 112; }
uint32_t Corv_Ttk_Input_IsCableID(TVInputSrcID id) { return id == 110 || id == 112; }
uint32_t Corv_Ttk_Input_IsAirAnalogTVID(TVInputSrcID id) { return id == 111; }
uint32_t Corv_Ttk_Input_IsAirDigitalTVID(TVInputSrcID id) { return id == 113; }
uint32_t Corv_Ttk_Input_IsAirTVID(TVInputSrcID id) { return id == 111 || id == 113; }
uint32_t Corv_Ttk_Input_IsBSDigitalID(TVInputSrcID id) { return id == 154; }
uint32_t Corv_Ttk_Input_IsCSDigitalID(TVInputSrcID id) { return id == 155; }
uint32_t Corv_Ttk_Input_IsATVID(TVInputSrcID id) { return id == 110 || id == 111; }

uint32_t Corv_Ttk_Input_IsDTVID(TVInputSrcID id) {
  TTK_LOG(5, "TVInputSrcID=%d, DTV?\n", static_cast<int>(id));
  return id == 113 || id == 154 || id == 155;
}

uint32_t Corv_Ttk_Input_IsTVID(TVInputSrcID id) {
  return Corv_Ttk_Input_IsATVID(id) || id == 113 || id == 154 || id == 155;
}

uint32_t Corv_Ttk_Input_IsCVBSID(TVInputSrcID id) { return InRange(id, 301, 304); }
uint32_t Corv_Ttk_Input_IsSVIDEOID(TVInputSrcID id) { return InRange(id, 351, 354); }
uint32_t Corv_Ttk_Input_IsComponentID(TVInputSrcID id) { return InRange(id, 401, 404); }
uint32_t Corv_Ttk_Input_IsVGAID(TVInputSrcID id) { return InRange(id, 451, 454); }

uint32_t Corv_Ttk_Input_IsAVID(TVInputSrcID id) {
  return Corv_Ttk_Input_IsCVBSID(id) || Corv_Ttk_Input_IsSVIDEOID(id) || Corv_Ttk_Input_IsComponentID(id) ||
         Corv_Ttk_Input_IsVGAID(id) || InRange(id, 501, 504);
}

uint32_t Corv_Ttk_Input_IsNoInputIndex(uint32_t index) { return index == TTK_INPUT_INDEX_NONE; }

uint32_t Corv_Ttk_Input_IsTVIndex(uint32_t index) { return AssertedIndex(index, Corv_Ttk_Input_IsTVID); }
uint32_t TTK_Input_IsDTVIndex(uint32_t index) { return AssertedIndex(index, Corv_Ttk_Input_IsDTVID); }
uint32_t Corv_Ttk_Input_IsATVIndex(uint32_t index) { return LoggedIndex(index, Corv_Ttk_Input_IsATVID); }
uint32_t TTK_Input_IsAVIndex(uint32_t index) { return LoggedIndex(index, Corv_Ttk_Input_IsAVID); }
uint32_t Corv_Ttk_Input_IsCableAnalogIndex(uint32_t index) {
  return LoggedIndex(index, Corv_Ttk_Input_IsCableAnalogID);
}
uint32_t Corv_Ttk_Input_IsAirIndex(uint32_t index) { return LoggedIndex(index, Corv_Ttk_Input_IsAirTVID); }
uint32_t Corv_Ttk_Input_IsAirDigitalTVIndex(uint32_t index) {
  return LoggedIndex(index, Corv_Ttk_Input_IsAirDigitalTVID);
}
uint32_t Corv_Ttk_Input_IsAirAnalogTVIndex(uint32_t index) {
  return LoggedIndex(index, Corv_Ttk_Input_IsAirAnalogTVID);
}

}  // extern "C"
