// The field table of DProgramSearch.
#include "pelo_data/DProgramSearch.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DProgramSearch::kSource,        "Source",        FieldType::kInteger, 0, 3, 0},
    {DProgramSearch::kLargeGenre,    "LargeGenre",    FieldType::kInteger, 0, 16, 0},
    {DProgramSearch::kMiddleGenre,   "MiddleGenre",   FieldType::kInteger, 0, 255, 0},
    {DProgramSearch::kDate,          "Date",          FieldType::kString,  0, 0, 80},
    {DProgramSearch::kUpdateTrigger, "UpdateTrigger", FieldType::kInteger, 0, 1, 0},
};

// LargeGenre runs from 0 to 16, which is seventeen values, while MiddleGenre spans a full byte.
// Date is text of up to 80 characters, far longer than the 8 that DProgramSearchDate allows for
// its own Date.
PELO_DATA_TABLE(DProgramSearch, pelodata::NameRule::kCompare, kRows);

}  // namespace

// Both arguments are handed on without a check.
DProgramSearch::DProgramSearch(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
