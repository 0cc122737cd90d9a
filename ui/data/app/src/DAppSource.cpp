// The source list walks the application's input-source table with a cursor, so the two CS rows
// come out as one entry; the main picture's source is changed by list position or by id.
#include "DAppSource.h"

#include "app_neighbours.h"
#include "slot_access.h"
#include "ui_trace.h"

namespace {

constexpr int kSourceComposite1Field = 31;  // of the factory data set
constexpr int kSourceSVideoField = 32;

int FactoryField(int field) {
  peloxx::IDataSlot* factory = peloapp::SlotOf("DataFactory");
  return factory ? factory->GetInteger(0, field) : 0;
}

bool IsCS2Row(int row) { return row == DAppSource::kRowCS2; }

}  // namespace

DAppSource::DAppSource(int window, peloxx::IDataSlot* slot) : Listening(0, slot), window_(window) {}

void DAppSource::RefreshCount() {
  int32_t count = 0;
  if (APP_FAC_GetSourceListsCount(&count) == 0) count_ = count;
}

int DAppSource::GetItemCount() {
  cursor_ = 0;
  position_ = 0;
  RefreshCount();
  return count_;
}

int DAppSource::GetInteger(int item, int field) {
  if (field != kNameID) return 0;
  RefreshCount();
  return GetSourceMapping(item);
}

int DAppSource::GetSourceMapping(int item) {
  if (item >= count_ + 1) return kRows;
  int row = cursor_ < 0 ? 0 : cursor_;
  while (row < kRows && !t_InputSourceEnable[row].enabled) ++row;
  if (row >= kRows) return kRows;
  if (row == kRowCS1) {
    cursor_ = kRowAV;
    return APP_Win_IsCS1TV() ? kRowCS1 : kRowCS2;
  }
  cursor_ = row + 1;
  return row;
}

int DAppSource::GetCurrentMP() {
  const int source = Pelo_SourceItem(0);
  return source == -1 ? 0 : source;
}

void DAppSource::SetCurrentMP(int sourceId) { APP_Input_SetSource(0, sourceId); }

int DAppSource::GetCurrentMPIndex() {
  const int current = GetCurrentMP();
  int count = 0;
  for (int row = 0; row < kRows; ++row) {
    if (t_InputSourceEnable[row].source_id == current) {
      UI_TRACE(1, "i= %d\n", row);
      return count;
    }
    if (t_InputSourceEnable[row].enabled && !IsCS2Row(row)) ++count;
  }
  return 0;
}

int DAppSource::SetCurrentMPIndex(int position) {
  // The walk starts at the first row whatever the list's last read left in the cursor.
  cursor_ = 0;
  int row = kRows;
  for (int item = 0; item <= position; ++item) {
    row = GetSourceMapping(item);
    if (row == kRowCS2) row = kRowCS1;
  }
  cursor_ = 0;
  // A position past the enabled sources names no row: nothing to switch to.
  if (row < 0 || row >= kRows) return 1;
  const int sourceId = t_InputSourceEnable[row].source_id;
  int index = row;
  for (int j = 0; j < static_cast<int>(sizeof TVSourceList / sizeof TVSourceList[0]); ++j) {
    if (TVSourceList[j] == sourceId) {
      index = j;
      break;
    }
  }
  if (index == APP_Input_GetCurSourceIndex() && index != 3) return 3;
  return APP_Input_SetSourceByIndex(index);
}

int DAppSource::SVideoInsertProcess() {
  RefreshCount();
  int32_t status = 0;
  APP_Video_DetectSVideoStatus(&status);
  const int composite = FactoryField(kSourceComposite1Field);
  const int svideo = FactoryField(kSourceSVideoField);
  if (status != 0) {
    if (composite != 0) return 0;
    if (svideo == 0) --count_;
    t_InputSourceEnable[kRowAV].enabled = 1;
    t_InputSourceEnable[kRowSVideo].enabled = 0;
    return 0;
  }
  if (svideo != 0) return 1;
  if (composite == 0) --count_;
  t_InputSourceEnable[kRowSVideo].enabled = 1;
  t_InputSourceEnable[kRowAV].enabled = 0;
  return 1;
}

int DAppSource::OnEvent(unsigned int event, int* result) {
  if (event != 0xf0000036) return 0;
  const int answer = SVideoInsertProcess();
  if (result) *result = answer;
  return 1;
}
