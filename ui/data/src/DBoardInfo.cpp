// The field table of DBoardInfo.
#include "pelo_data/DBoardInfo.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DBoardInfo::kInfoName,    "InfoName",    FieldType::kString,  0, 0, 40},
    {DBoardInfo::kInfoContent, "InfoContent", FieldType::kString,  0, 0, 500},
    {DBoardInfo::kCurrentInfo, "CurrentInfo", FieldType::kInteger, 0, 100, 0},
    {DBoardInfo::kTotalInfo,   "TotalInfo",   FieldType::kInteger, 0, 100, 0},
    {DBoardInfo::kDelete,      "Delete",      FieldType::kInteger, 0, 1, 0},
};

// For the two text rows the zeros under min and max are not a range; their limit is the last
// column, 40 for InfoName and 500 for InfoContent.
PELO_DATA_TABLE(DBoardInfo, pelodata::NameRule::kCompare, kRows);

}  // namespace

// CurrentInfo and TotalInfo are bounded separately, and nothing here ties one to the other.
DBoardInfo::DBoardInfo(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
