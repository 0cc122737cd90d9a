// The field table of DEPGHour.
#include "pelo_data/DEPGHour.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPGHour::kHour, nullptr, FieldType::kInteger, 0, 23, 0},
};

PELO_DATA_TABLE(DEPGHour, pelodata::NameRule::kAnyNameIsField0, kRows);

}  // namespace

DEPGHour::DEPGHour(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
