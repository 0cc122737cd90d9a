/*
 * Holds three integers that the guide's scripts write and read through the slot, and offers other
 * code a plain function that finds the slot by name and reads the page size from it.
 */
#include "DAppEPGCtrlInfo.h"

#include "slot_access.h"

DAppEPGCtrlInfo::DAppEPGCtrlInfo(peloxx::IDataSlot* slot) : DEPGCtrlInfo(1, slot) {}

int DAppEPGCtrlInfo::GetInteger(int, int field) {
  switch (field) {
    case kEPGSerNum_InPage: return servicesPerPage_;
    case kEPGHourNum_InPage: return hoursPerPage_;
    case kEPG_Cmd_OK_Times: return okTimes_;
    default: return -1;
  }
}

void DAppEPGCtrlInfo::SetInteger(int, int field, int value) {
  switch (field) {
    case kEPGSerNum_InPage: servicesPerPage_ = value; break;
    case kEPGHourNum_InPage: hoursPerPage_ = value; break;
    case kEPG_Cmd_OK_Times: okTimes_ = value; break;
    default: break;
  }
}

int Read_EPG_SerHourNum_Show(int* hours, int* services) {
  peloxx::IDataSlot* slot = peloapp::SlotOf("DataEPGCtrlInfo");
  peloxx::IDataSet* set = slot ? slot->GetDataSet() : nullptr;
  // Goes through the data set, so it sees what the scripts stored; 6 also covers a slot without a
  // data set.
  if (hours) *hours = set ? set->GetInteger(0, DEPGCtrlInfo::kEPGHourNum_InPage) : 6;
  if (services) *services = set ? set->GetInteger(0, DEPGCtrlInfo::kEPGSerNum_InPage) : 6;
  return 0;
}
