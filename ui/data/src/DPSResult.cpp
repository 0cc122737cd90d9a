// The field table of DPSResult.
#include "pelo_data/DPSResult.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DPSResult::kSearch,          "Search",          FieldType::kInteger, 0, 1, 0},
    {DPSResult::kCNum,            "CNum",            FieldType::kString,  0, 0, 10},
    {DPSResult::kName,            "Name",            FieldType::kString,  0, 0, 24},
    {DPSResult::kPTime,           "PTime",           FieldType::kString,  0, 0, 20},
    {DPSResult::kTitle,           "Title",           FieldType::kString,  0, 0, 100},
    {DPSResult::kScrambled,       "Scrambled",       FieldType::kInteger, 0, 1, 0},
    {DPSResult::kPSSerMapNo,      "PSSerMapNo",      FieldType::kString,  0, 0, 10},
    {DPSResult::kPSSerlogo,       "PSSerlogo",       FieldType::kInteger, 0, 100, 0},
    {DPSResult::kPSIsBook,        "PSIsBook",        FieldType::kInteger, 0, 1, 0},
    {DPSResult::kPSSound,         "PSSound",         FieldType::kInteger, 0, 100, 0},
    {DPSResult::kPSDefinition,    "PSDefinition",    FieldType::kInteger, 0, 100, 0},
    {DPSResult::kPSDetail_String, "PSDetail_String", FieldType::kString,  0, 0, 1000},
    {DPSResult::kSetCurrentSerID, "SetCurrentSerID", FieldType::kInteger, 0, 1000, 0},
    {DPSResult::kCurrentTime,     "CurrentTime",     FieldType::kString,  0, 0, 20},
    {DPSResult::kPSResultTitle,   "PSResultTitle",   FieldType::kString,  0, 0, 100},
    {DPSResult::kPSIsBookIcon,    "PSIsBookIcon",    FieldType::kInteger, 0, 1, 0},
    {DPSResult::kUnnamed16,       nullptr,           FieldType::kNone,    0, 0, 0},
    {DPSResult::kUnnamed17,       nullptr,           FieldType::kNone,    0, 0, 0},
};

// Two unnamed rows close the table and bring it to eighteen entries, two more than the named
// fields. They hold the positions of kUnnamed16 and kUnnamed17, so a new field should not be
// slipped in before them without renumbering. Text limits differ widely, from 10 characters for
// CNum to 1000 for PSDetail_String, and each belongs to one row alone.
PELO_DATA_TABLE(DPSResult, pelodata::NameRule::kCompare, kRows);

}  // namespace

// There is no DataItem in this source, so the table carries field rules without a struct layout.
// The item count is the caller's choice and is not limited here.
DPSResult::DPSResult(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
