// The field table of DMail.
#include "pelo_data/DMail.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DMail::kCurrentMail,    "CurrentMail",    FieldType::kInteger, 0, 100, 0},
    {DMail::kTotalMail,      "TotalMail",      FieldType::kInteger, 0, 100, 0},
    {DMail::kMailName,       "MailName",       FieldType::kString,  0, 0, 60},
    {DMail::kMailContent,    "MailContent",    FieldType::kString,  0, 0, 500},
    {DMail::kDelete,         "Delete",         FieldType::kInteger, 0, 1, 0},
    {DMail::kIsOpen,         "IsOpen",         FieldType::kInteger, 0, 1, 0},
    {DMail::kIsUnReadMail,   "IsUnReadMail",   FieldType::kInteger, 0, 1, 0},
    {DMail::kDisplayContent, "DisplayContent", FieldType::kString,  0, 0, 500},
};

// MailContent and DisplayContent share the limit of 500, so a full mail body also fits the display
// field; change both rows together to keep this.
PELO_DATA_TABLE(DMail, pelodata::NameRule::kCompare, kRows);

}  // namespace

// IsOpen and IsUnReadMail are separate fields, and setting one does not update the other here.
DMail::DMail(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
