// The field table of DEPGCurEvtCont.
#include "pelo_data/DEPGCurEvtCont.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPGCurEvtCont::kCurEvtContent, "CurEvtContent", FieldType::kString,  0, 0, 200},
};

PELO_DATA_TABLE(DEPGCurEvtCont, pelodata::NameRule::kAnyNameIsField0, kRows);

}  // namespace

DEPGCurEvtCont::DEPGCurEvtCont(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
