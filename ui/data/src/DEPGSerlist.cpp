// The field table of DEPGSerlist.
#include "pelo_data/DEPGSerlist.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPGSerlist::kSerNO,   "SerNO",   FieldType::kString,  0, 0, 8},
    {DEPGSerlist::kSerID,   "SerID",   FieldType::kString,  0, 0, 20},
    {DEPGSerlist::kSerName, "SerName", FieldType::kString,  0, 0, 50},
    {DEPGSerlist::kSerLogo, "SerLogo", FieldType::kInteger, 0, 100, 0},
};

PELO_DATA_TABLE(DEPGSerlist, pelodata::NameRule::kCompare, kRows);

}  // namespace

DEPGSerlist::DEPGSerlist(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
