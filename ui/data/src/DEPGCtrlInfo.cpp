// The field table of DEPGCtrlInfo.
#include "pelo_data/DEPGCtrlInfo.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPGCtrlInfo::kEPGSerNum_InPage,  "EPGSerNum_InPage",  FieldType::kInteger, 0, 100, 0},
    {DEPGCtrlInfo::kEPGHourNum_InPage, "EPGHourNum_InPage", FieldType::kInteger, 0, 100, 0},
    {DEPGCtrlInfo::kEPG_Cmd_OK_Times,  "EPG_Cmd_OK_Times",  FieldType::kInteger, 0, 100, 0},
};

PELO_DATA_TABLE(DEPGCtrlInfo, pelodata::NameRule::kCompare, kRows);

}  // namespace

DEPGCtrlInfo::DEPGCtrlInfo(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
