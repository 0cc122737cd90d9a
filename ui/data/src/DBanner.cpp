// The field table of DBanner.
#include "pelo_data/DBanner.h"

#include <cstddef>

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DBanner::kLCN,                  "LCN",                  FieldType::kInteger, 0, 999, 0},
    {DBanner::kChannelName,          "ChannelName",          FieldType::kString,  0, 0, 20},
    {DBanner::kChannelType,          "ChannelType",          FieldType::kString,  0, 0, 20},
    {DBanner::kNetworkName,          "NetworkName",          FieldType::kString,  0, 0, 20},
    {DBanner::kSignalFormat,         "SignalFormat",         FieldType::kString,  0, 0, 20},
    {DBanner::kAudioChannel,         "AudioChannel",         FieldType::kString,  0, 0, 20},
    {DBanner::kRating,               "Rating",               FieldType::kString,  0, 0, 20},
    {DBanner::kCurrentEvent,         "CurrentEvent",         FieldType::kString,  0, 0, 100},
    {DBanner::kCurrentContent,       "CurrentContent",       FieldType::kString,  0, 0, 100},
    {DBanner::kCurrentEventTime,     "CurrentEventTime",     FieldType::kString,  0, 0, 40},
    {DBanner::kNextEvent,            "NextEvent",            FieldType::kString,  0, 0, 20},
    {DBanner::kNextContent,          "NextContent",          FieldType::kString,  0, 0, 100},
    {DBanner::kNextEventTime,        "NextEventTime",        FieldType::kString,  0, 0, 40},
    {DBanner::kDescription,          "Description",          FieldType::kString,  0, 0, 200},
    {DBanner::kPrefName,             "PrefName",             FieldType::kString,  0, 0, 20},
    {DBanner::kMultiLangName,        "MultiLangName",        FieldType::kString,  0, 0, 20},
    {DBanner::kNextDescrption,       "NextDescrption",       FieldType::kString,  0, 0, 100},
    {DBanner::kDComponentVideo,      "DComponentVideo",      FieldType::kString,  0, 0, 20},
    {DBanner::kDComponentAudio,      "DComponentAudio",      FieldType::kString,  0, 0, 20},
    {DBanner::kDComponentSubtitle,   "DComponentSubtitle",   FieldType::kString,  0, 0, 20},
    {DBanner::kSubtitleTeletext,     "SubtitleTeletext",     FieldType::kString,  0, 0, 30},
    {DBanner::kRunningStatus,        "RunningStatus",        FieldType::kString,  0, 0, 20},
    {DBanner::kPageIndex,            "PageIndex",            FieldType::kInteger, 0, 1, 0},
    {DBanner::kSIInfo,               "SIInfo",               FieldType::kString,  0, 0, 100},
    {DBanner::kRawData,              "RawData",              FieldType::kInteger, 0, 10000, 0},
    {DBanner::kPosition,             "Position",             FieldType::kInteger, 0, 11, 0},
    {DBanner::kCurrentTime,          "CurrentTime",          FieldType::kString,  0, 0, 8},
    {DBanner::kOneNumChannel,        "OneNumChannel",        FieldType::kInteger, 0, 20, 0},
    {DBanner::kThreeNumChannel,      "ThreeNumChannel",      FieldType::kString,  0, 0, 20},
    {DBanner::kSource,               "Source",               FieldType::kString,  0, 0, 10},
    {DBanner::kChannelNum,           "ChannelNum",           FieldType::kString,  0, 0, 10},
    {DBanner::kServiceLogo,          "ServiceLogo",          FieldType::kInteger, 0, 1, 0},
    {DBanner::kIsOneKeySource,       "IsOneKeySource",       FieldType::kInteger, 0, 10, 0},
    {DBanner::kChannelSuffix,        "ChannelSuffix",        FieldType::kInteger, 0, 12, 0},
    {DBanner::kOverlapChanNum,       "OverlapChanNum",       FieldType::kInteger, 0, 13, 0},
    {DBanner::kInputChannelNumIndex, "InputChannelNumIndex", FieldType::kInteger, 0, 100, 0},
};

// The record's members, in member order.
constexpr pelodata::Member kMembers[] = {
    PELO_DATA_MEMBER(DBanner::DataItem, LCN),
    PELO_DATA_MEMBER(DBanner::DataItem, ChannelName),
    PELO_DATA_MEMBER(DBanner::DataItem, ChannelType),
    PELO_DATA_MEMBER(DBanner::DataItem, NetworkName),
    PELO_DATA_MEMBER(DBanner::DataItem, SignalFormat),
    PELO_DATA_MEMBER(DBanner::DataItem, AudioChannel),
    PELO_DATA_MEMBER(DBanner::DataItem, Rating),
    PELO_DATA_MEMBER(DBanner::DataItem, CurrentEvent),
    PELO_DATA_MEMBER(DBanner::DataItem, CurrentContent),
    PELO_DATA_MEMBER(DBanner::DataItem, CurrentEventTime),
    PELO_DATA_MEMBER(DBanner::DataItem, NextEvent),
    PELO_DATA_MEMBER(DBanner::DataItem, NextContent),
    PELO_DATA_MEMBER(DBanner::DataItem, NextEventTime),
    PELO_DATA_MEMBER(DBanner::DataItem, Description),
    PELO_DATA_MEMBER(DBanner::DataItem, PrefName),
    PELO_DATA_MEMBER(DBanner::DataItem, MultiLangName),
    PELO_DATA_MEMBER(DBanner::DataItem, NextDescrption),
    PELO_DATA_MEMBER(DBanner::DataItem, DComponentVideo),
    PELO_DATA_MEMBER(DBanner::DataItem, DComponentAudio),
    PELO_DATA_MEMBER(DBanner::DataItem, DComponentSubtitle),
    PELO_DATA_MEMBER(DBanner::DataItem, SubtitleTeletext),
    PELO_DATA_MEMBER(DBanner::DataItem, RunningStatus),
    PELO_DATA_MEMBER(DBanner::DataItem, PageIndex),
    PELO_DATA_MEMBER(DBanner::DataItem, SIInfo),
    PELO_DATA_MEMBER(DBanner::DataItem, RawData),
    PELO_DATA_MEMBER(DBanner::DataItem, Position),
    PELO_DATA_MEMBER(DBanner::DataItem, CurrentTime),
    PELO_DATA_MEMBER(DBanner::DataItem, OneNumChannel),
    PELO_DATA_MEMBER(DBanner::DataItem, ThreeNumChannel),
    PELO_DATA_MEMBER(DBanner::DataItem, Source),
    PELO_DATA_MEMBER(DBanner::DataItem, ChannelNum),
    PELO_DATA_MEMBER(DBanner::DataItem, ServiceLogo),
    PELO_DATA_MEMBER(DBanner::DataItem, IsOneKeySource),
    PELO_DATA_MEMBER(DBanner::DataItem, ChannelSuffix),
    PELO_DATA_MEMBER(DBanner::DataItem, OverlapChanNum),
    PELO_DATA_MEMBER(DBanner::DataItem, InputChannelNumIndex),
};

// This table takes kMembers besides kRows because DBanner has a record type, DataItem. The two
// arrays run in parallel with 36 entries each: CurrentTime, for example, is entry 26 in both. A
// new field therefore needs its index, a row, a DataItem member and a kMembers entry at the same
// position, and a text field also needs an initializer in the DataItem constructor. Inserting into
// one array alone would pair every later row with the wrong member, such as a text row with an
// integer member.
PELO_DATA_RECORD_TABLE(DBanner, pelodata::NameRule::kCompare, kRows, kMembers);

// Uses the field index directly as a position in kRows, without searching for a row whose index
// column matches. This holds only while the rows stand in index order with no gaps: kChannelName
// must be 1 because its row is the second. If two rows were swapped, a member would silently get
// the other field's capacity, for example the 20 of NextEvent's row in place of the 100 of
// CurrentEvent's. The argument is not checked, so pass only DBanner field indexes, and only those
// of text fields, since integer rows carry a max length of 0.
constexpr unsigned int TextOf(int field) { return pelodata::CapacityOf(kRows[field]); }

}  // namespace

// Sizes each of the 26 text members from its own row, so a length is changed in kRows alone and
// the record follows. Description, for instance, gets its capacity from the row with max length
// 200, and Source from the one with 10. All of them use the same byte encoding. The ten integer
// members have no capacity to set and are not listed. C++ initializes members in the order the
// class declares them, whatever the order here; that does no harm, as each initializer reads only
// the constexpr rows and never another member. Pair each member with its own index when adding
// one.
DBanner::DataItem::DataItem()
    : ChannelName(TextOf(DBanner::kChannelName), peloxx::TextEncodingByte),
      ChannelType(TextOf(DBanner::kChannelType), peloxx::TextEncodingByte),
      NetworkName(TextOf(DBanner::kNetworkName), peloxx::TextEncodingByte),
      SignalFormat(TextOf(DBanner::kSignalFormat), peloxx::TextEncodingByte),
      AudioChannel(TextOf(DBanner::kAudioChannel), peloxx::TextEncodingByte),
      Rating(TextOf(DBanner::kRating), peloxx::TextEncodingByte),
      CurrentEvent(TextOf(DBanner::kCurrentEvent), peloxx::TextEncodingByte),
      CurrentContent(TextOf(DBanner::kCurrentContent), peloxx::TextEncodingByte),
      CurrentEventTime(TextOf(DBanner::kCurrentEventTime), peloxx::TextEncodingByte),
      NextEvent(TextOf(DBanner::kNextEvent), peloxx::TextEncodingByte),
      NextContent(TextOf(DBanner::kNextContent), peloxx::TextEncodingByte),
      NextEventTime(TextOf(DBanner::kNextEventTime), peloxx::TextEncodingByte),
      Description(TextOf(DBanner::kDescription), peloxx::TextEncodingByte),
      PrefName(TextOf(DBanner::kPrefName), peloxx::TextEncodingByte),
      MultiLangName(TextOf(DBanner::kMultiLangName), peloxx::TextEncodingByte),
      NextDescrption(TextOf(DBanner::kNextDescrption), peloxx::TextEncodingByte),
      DComponentVideo(TextOf(DBanner::kDComponentVideo), peloxx::TextEncodingByte),
      DComponentAudio(TextOf(DBanner::kDComponentAudio), peloxx::TextEncodingByte),
      DComponentSubtitle(TextOf(DBanner::kDComponentSubtitle), peloxx::TextEncodingByte),
      SubtitleTeletext(TextOf(DBanner::kSubtitleTeletext), peloxx::TextEncodingByte),
      RunningStatus(TextOf(DBanner::kRunningStatus), peloxx::TextEncodingByte),
      SIInfo(TextOf(DBanner::kSIInfo), peloxx::TextEncodingByte),
      CurrentTime(TextOf(DBanner::kCurrentTime), peloxx::TextEncodingByte),
      ThreeNumChannel(TextOf(DBanner::kThreeNumChannel), peloxx::TextEncodingByte),
      Source(TextOf(DBanner::kSource), peloxx::TextEncodingByte),
      ChannelNum(TextOf(DBanner::kChannelNum), peloxx::TextEncodingByte) {}

// Only the table, the item count and the slot go to the base; no DataItem is built in this body.
// Writers of items should check the limits of each field rather than infer them from a similar
// one: CurrentEvent allows a length of 100 but NextEvent only 20, and IsOneKeySource accepts 0 to
// 10, not just 0 and 1. LCN is an integer up to 999, whereas ChannelNum is text with a length of
// up to 10.
DBanner::DBanner(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
