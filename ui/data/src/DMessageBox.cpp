// The field table of DMessageBox.
#include "pelo_data/DMessageBox.h"

#include <cstddef>

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DMessageBox::kMessageID,            "MessageID",            FieldType::kInteger, 0, 500, 0},
    {DMessageBox::kMessageInfo,          "MessageInfo",          FieldType::kString,  0, 0, 30},
    {DMessageBox::kUnnamed2,             nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kUnnamed3,             nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kStringID,             "StringID",             FieldType::kInteger, 0, 100, 0},
    {DMessageBox::kUnnamed5,             nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kUnnamed6,             nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kOKCancel,             "OKCancel",             FieldType::kInteger, 0, 1, 0},
    {DMessageBox::kUnnamed8,             nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kUnnamed9,             nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kUnnamed10,            nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kUnnamed11,            nullptr,                FieldType::kNone,    0, 0, 0},
    {DMessageBox::kSpecialService,       "SpecialService",       FieldType::kString,  0, 0, 100},
    {DMessageBox::kEWSChannel,           "EWSChannel",           FieldType::kString,  0, 0, 100},
    {DMessageBox::kEventRelayChannel,    "EventRelayChannel",    FieldType::kString,  0, 0, 20},
    {DMessageBox::kTuneEWS,              "TuneEWS",              FieldType::kInteger, 0, 1, 0},
    {DMessageBox::kCancelSpecialService, "CancelSpecialService", FieldType::kInteger, 0, 1, 0},
    {DMessageBox::kTuneEventRelay,       "TuneEventRelay",       FieldType::kInteger, 0, 1, 0},
    {DMessageBox::kESDownload,           "ESDownload",           FieldType::kString,  0, 0, 100},
    {DMessageBox::kIsUserSet,            "IsUserSet",            FieldType::kInteger, 0, 1, 0},
};

// The record's members, in member order.
constexpr pelodata::Member kMembers[] = {
    PELO_DATA_MEMBER(DMessageBox::DataItem, MessageID),
    PELO_DATA_MEMBER(DMessageBox::DataItem, MessageInfo),
    PELO_DATA_MEMBER(DMessageBox::DataItem, StringID),
    PELO_DATA_MEMBER(DMessageBox::DataItem, OKCancel),
    PELO_DATA_MEMBER(DMessageBox::DataItem, SpecialService),
    PELO_DATA_MEMBER(DMessageBox::DataItem, EWSChannel),
    PELO_DATA_MEMBER(DMessageBox::DataItem, EventRelayChannel),
    PELO_DATA_MEMBER(DMessageBox::DataItem, TuneEWS),
    PELO_DATA_MEMBER(DMessageBox::DataItem, CancelSpecialService),
    PELO_DATA_MEMBER(DMessageBox::DataItem, TuneEventRelay),
    PELO_DATA_MEMBER(DMessageBox::DataItem, ESDownload),
    PELO_DATA_MEMBER(DMessageBox::DataItem, IsUserSet),
};

// A record table takes kMembers as well as kRows, because callers can also handle an item as a
// DataItem struct. The twelve members follow the order of the named rows and skip the eight
// unnamed ones, so the two positions drift apart: StringID is member 2 but row 4, and IsUserSet is
// member 11 but row 19. A new named field needs an entry in both arrays.
PELO_DATA_RECORD_TABLE(DMessageBox, pelodata::NameRule::kCompare, kRows, kMembers);

// The field constant is used directly as an array position, so each row must sit at the position
// its constant names. For kMessageInfo this reads row 1, whose maximum length is 30. The argument
// must be from 0 to 19, as no range check is made.
constexpr unsigned int TextOf(int field) { return pelodata::CapacityOf(kRows[field]); }

}  // namespace

// Each text member is sized from its own row, so changing a length in kRows resizes the record's
// buffer with it. The number members are not in this list and get no value from it.
DMessageBox::DataItem::DataItem()
    : MessageInfo(TextOf(DMessageBox::kMessageInfo), peloxx::TextEncodingByte),
      SpecialService(TextOf(DMessageBox::kSpecialService), peloxx::TextEncodingByte),
      EWSChannel(TextOf(DMessageBox::kEWSChannel), peloxx::TextEncodingByte),
      EventRelayChannel(TextOf(DMessageBox::kEventRelayChannel), peloxx::TextEncodingByte),
      ESDownload(TextOf(DMessageBox::kESDownload), peloxx::TextEncodingByte) {}

// Count and slot go to the base unchanged. DataItem plays no part in this call; the base learns
// the record's layout from kTable.
DMessageBox::DMessageBox(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
