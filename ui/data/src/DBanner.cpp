// The field table of DBanner.
#include "pelo_data/DBanner.h"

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

PELO_DATA_TABLE(DBanner, pelodata::NameRule::kCompare, kRows);

}  // namespace

DBanner::DBanner(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
