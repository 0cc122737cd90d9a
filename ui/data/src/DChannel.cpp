// The field table of DChannel.
#include "pelo_data/DChannel.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DChannel::kPhysicalNum,     "PhysicalNum",     FieldType::kInteger, 0, 100, 0},
    {DChannel::kNumber,          "Number",          FieldType::kString,  0, 0, 20},
    {DChannel::kName,            "Name",            FieldType::kString,  0, 0, 50},
    {DChannel::kIsFavorite,      "IsFavorite",      FieldType::kInteger, 0, 1, 0},
    {DChannel::kIsSkipped,       "IsSkipped",       FieldType::kInteger, 0, 1, 0},
    {DChannel::kIsLocked,        "IsLocked",        FieldType::kInteger, 0, 1, 0},
    {DChannel::kType,            "Type",            FieldType::kInteger, 0, 2, 0},
    {DChannel::kUnnamed7,        nullptr,           FieldType::kNone,    0, 0, 0},
    {DChannel::kDelete,          "Delete",          FieldType::kInteger, 0, 1, 0},
    {DChannel::kPosition,        "Position",        FieldType::kInteger, 0, 12, 0},
    {DChannel::kFineTune,        "FineTune",        FieldType::kInteger, 0, 20, 0},
    {DChannel::kBroadcast,       "Broadcast",       FieldType::kString,  0, 0, 8},
    {DChannel::kIndex,           "Index",           FieldType::kInteger, 0, 120, 0},
    {DChannel::kSerLogo,         "SerLogo",         FieldType::kInteger, 0, 1, 0},
    {DChannel::kATVFocusItem,    "ATVFocusItem",    FieldType::kInteger, 0, 200, 0},
    {DChannel::kDTVFocusItem,    "DTVFocusItem",    FieldType::kInteger, 0, 999, 0},
    {DChannel::kReset,           "Reset",           FieldType::kInteger, 0, 1, 0},
    {DChannel::kIsTvCableAnalog, "IsTvCableAnalog", FieldType::kInteger, 0, 1, 0},
};

// Row 7 has neither a name nor a value type. It only holds the position, so that Delete stays at 8
// and the later rows keep matching their indexes; do not remove it or close the gap. Number is
// text of up to 20, so it has no numeric range, unlike PhysicalNum, which is an integer from 0 to
// 100.
PELO_DATA_TABLE(DChannel, pelodata::NameRule::kCompare, kRows);

}  // namespace

// The upper bounds are separate for each field, even where fields look related: Index ends at 120,
// ATVFocusItem at 200 and DTVFocusItem at 999. A position such as 150 thus fits both focus fields
// but not Index.
DChannel::DChannel(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
