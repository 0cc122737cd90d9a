// The field table of DArea.
#include "pelo_data/DArea.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DArea::kAreaTop, "AreaTop", FieldType::kInteger, 0, 9, 0},
    {DArea::kArea1,   "Area1",   FieldType::kInteger, 0, 6, 0},
    {DArea::kArea2,   "Area2",   FieldType::kInteger, 0, 5, 0},
    {DArea::kArea3,   "Area3",   FieldType::kInteger, 0, 7, 0},
    {DArea::kArea4,   "Area4",   FieldType::kInteger, 0, 4, 0},
    {DArea::kArea5,   "Area5",   FieldType::kInteger, 0, 3, 0},
    {DArea::kArea6,   "Area6",   FieldType::kInteger, 0, 5, 0},
    {DArea::kArea7,   "Area7",   FieldType::kInteger, 0, 4, 0},
    {DArea::kArea8,   "Area8",   FieldType::kInteger, 0, 3, 0},
    {DArea::kArea9,   "Area9",   FieldType::kInteger, 0, 7, 0},
};

// The ten fields are integers whose minimum is 0, and only the upper bounds differ: AreaTop takes
// 0 to 9, while Area5 and Area8 stop at 3. The last column stays 0 because it limits text only.
PELO_DATA_TABLE(DArea, pelodata::NameRule::kCompare, kRows);

}  // namespace

// Passes this table to the base along with both arguments, so the ranges above apply only through
// TableDataSet.
DArea::DArea(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
