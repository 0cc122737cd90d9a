// The field table of DSource.
#include "pelo_data/DSource.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DSource::kNameID,  "NameID",  FieldType::kInteger, 0, 100, 0},
    {DSource::kIsValid, "IsValid", FieldType::kInteger, 0, 1, 0},
};

PELO_DATA_TABLE(DSource, pelodata::NameRule::kCompare, kRows);

}  // namespace

DSource::DSource(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
