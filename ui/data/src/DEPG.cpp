// The field table of DEPG.
#include "pelo_data/DEPG.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPG::kTime,        "Time",        FieldType::kString,  0, 0, 20},
    {DEPG::kTitle,       "Title",       FieldType::kString,  0, 0, 20},
    {DEPG::kDescription, "Description", FieldType::kString,  0, 0, 100},
    {DEPG::kScrambled,   "Scrambled",   FieldType::kInteger, 0, 1, 0},
};

PELO_DATA_TABLE(DEPG, pelodata::NameRule::kCompare, kRows);

}  // namespace

DEPG::DEPG(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
