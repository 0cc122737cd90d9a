// The field table of DString.
#include "pelo_data/DString.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DString::kText, "Text", FieldType::kString, 0, 0, 16},
};

PELO_DATA_TABLE(DString, pelodata::NameRule::kAnyNameIsField0, kRows);

}  // namespace

DString::DString(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
