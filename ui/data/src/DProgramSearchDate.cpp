// The field table of DProgramSearchDate.
#include "pelo_data/DProgramSearchDate.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DProgramSearchDate::kDate,      "Date",      FieldType::kString,  0, 0, 8},
    {DProgramSearchDate::kDataCheck, "DataCheck", FieldType::kInteger, 0, 1, 0},
};

PELO_DATA_TABLE(DProgramSearchDate, pelodata::NameRule::kCompare, kRows);

}  // namespace

DProgramSearchDate::DProgramSearchDate(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
