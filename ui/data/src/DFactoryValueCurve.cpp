// The field table of DFactoryValueCurve.
#include "pelo_data/DFactoryValueCurve.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DFactoryValueCurve::kPoint0,   "Point0",   FieldType::kInteger, 0, 255, 0},
    {DFactoryValueCurve::kPoint25,  "Point25",  FieldType::kInteger, 0, 255, 0},
    {DFactoryValueCurve::kPoint50,  "Point50",  FieldType::kInteger, 0, 255, 0},
    {DFactoryValueCurve::kPoint75,  "Point75",  FieldType::kInteger, 0, 255, 0},
    {DFactoryValueCurve::kPoint100, "Point100", FieldType::kInteger, 0, 255, 0},
};

// The points are 25 apart, so a row's position is its number divided by 25: Point75 is row 3.
// Adding a point in between would break that.
PELO_DATA_TABLE(DFactoryValueCurve, pelodata::NameRule::kCompare, kRows);

}  // namespace

// Each point is bounded by 0 to 255 alone; no rule here makes the values rise from Point0 to
// Point100.
DFactoryValueCurve::DFactoryValueCurve(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
