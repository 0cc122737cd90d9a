// The field table of DEPGDate.
#include "pelo_data/DEPGDate.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPGDate::kDateAndWeek, "DateAndWeek", FieldType::kString,  0, 0, 20},
};

PELO_DATA_TABLE(DEPGDate, pelodata::NameRule::kAnyNameIsField0, kRows);

}  // namespace

DEPGDate::DEPGDate(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
