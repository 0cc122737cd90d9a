// The field table of DEPGCurSrc.
#include "pelo_data/DEPGCurSrc.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPGCurSrc::kCurSource,      "CurSource",      FieldType::kString,  0, 0, 30},
    {DEPGCurSrc::kIsBook,         "IsBook",         FieldType::kInteger, 0, 1, 0},
    {DEPGCurSrc::kCurTimeAndDate, "CurTimeAndDate", FieldType::kString,  0, 0, 30},
};

PELO_DATA_TABLE(DEPGCurSrc, pelodata::NameRule::kCompare, kRows);

}  // namespace

DEPGCurSrc::DEPGCurSrc(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
