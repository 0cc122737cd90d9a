// The field table of DEPGDetail.
#include "pelo_data/DEPGDetail.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DEPGDetail::kEventName,        "EventName",        FieldType::kString,  0, 0, 100},
    {DEPGDetail::kSerMapNo,         "SerMapNo",         FieldType::kString,  0, 0, 10},
    {DEPGDetail::kSerlogo,          "Serlogo",          FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kSerName,          "SerName",          FieldType::kString,  0, 0, 100},
    {DEPGDetail::kEventTimeString,  "EventTimeString",  FieldType::kString,  0, 0, 100},
    {DEPGDetail::kEventGenre,       "EventGenre",       FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kEventSigType,     "EventSigType",     FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kSigIsDTV,         "SigIsDTV",         FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kService_ID,       "Service_ID",       FieldType::kInteger, 0, 10000, 0},
    {DEPGDetail::kEvent_Time,       "Event_Time",       FieldType::kInteger, 0, 100000000, 0},
    {DEPGDetail::kCall_flag,        "Call_flag",        FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kDefinition,       "Definition",       FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kAspect,           "Aspect",           FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kSound,            "Sound",            FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kOptical,          "Optical",          FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kAnalog,           "Analog",           FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kLock,             "Lock",             FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kService_Index,    "Service_Index",    FieldType::kInteger, 0, 100, 0},
    {DEPGDetail::kDetail_String,    "Detail_String",    FieldType::kString,  0, 0, 1000},
    {DEPGDetail::kEventGenreString, "EventGenreString", FieldType::kString,  0, 0, 100},
    {DEPGDetail::kIsBook,           "IsBook",           FieldType::kInteger, 0, 1, 0},
    {DEPGDetail::kRating,           "Rating",           FieldType::kInteger, 0, 1, 0},
    {DEPGDetail::kUnnamed22,        nullptr,            FieldType::kNone,    0, 0, 0},
    {DEPGDetail::kUnnamed23,        nullptr,            FieldType::kNone,    0, 0, 0},
};

// The last two rows, 22 and 23, have no name and the type kNone, so the table has 24 positions but
// only 22 usable fields. Code that loops over the rows must allow for the null names. Some data
// has both a text and an integer field, as with EventTimeString and Event_Time or EventGenreString
// and EventGenre. The table does not link such a pair, so whoever sets one has to set the other as
// well.
PELO_DATA_TABLE(DEPGDetail, pelodata::NameRule::kCompare, kRows);

}  // namespace

// Most integer fields here share the wide range 0 to 100, including SigIsDTV and Lock, so the
// table does not hold those two to 0 and 1 as it does IsBook and Rating. Service_ID goes up to
// 10000 and Event_Time up to 100000000, which needs an integer of more than 16 bits.
DEPGDetail::DEPGDetail(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
