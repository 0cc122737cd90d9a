// The field table of DStatus.
#include "pelo_data/DStatus.h"

#include <cstddef>

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DStatus::kIsMenuOpen,            "IsMenuOpen",            FieldType::kInteger, 0, 999, 0},
    {DStatus::kIsDTVMode,             "IsDTVMode",             FieldType::kInteger, 0, 1, 0},
    {DStatus::kIsPCMode,              "IsPCMode",              FieldType::kInteger, 0, 1, 0},
    {DStatus::kCurrentChannel,        "CurrentChannel",        FieldType::kInteger, 0, 500, 0},
    {DStatus::kCurrentFavChannel,     "CurrentFavChannel",     FieldType::kInteger, 0, 100, 0},
    {DStatus::kCurrentMPSource,       "CurrentMPSource",       FieldType::kInteger, 100, 600, 0},
    {DStatus::kCurrentPPSource,       "CurrentPPSource",       FieldType::kInteger, 0, 100, 0},
    {DStatus::kCurrentCVBSOut1,       "CurrentCVBSOut1",       FieldType::kInteger, 0, 100, 0},
    {DStatus::kCurrentCVBSOut2,       "CurrentCVBSOut2",       FieldType::kInteger, 0, 100, 0},
    {DStatus::kModulation,            "Modulation",            FieldType::kString,  0, 0, 20},
    {DStatus::kQuality,               "Quality",               FieldType::kInteger, 0, 100, 0},
    {DStatus::kQualityIndex,          "QualityIndex",          FieldType::kInteger, 0, 2, 0},
    {DStatus::kQualityText,           "QualityText",           FieldType::kString,  0, 0, 20},
    {DStatus::kSignalStrength,        "SignalStrength",        FieldType::kInteger, 0, 100, 0},
    {DStatus::kSignalStrengthIndex,   "SignalStrengthIndex",   FieldType::kInteger, 0, 2, 0},
    {DStatus::kSignalStrengthText,    "SignalStrengthText",    FieldType::kString,  0, 0, 20},
    {DStatus::kTPSDemod,              "TPSDemod",              FieldType::kString,  0, 0, 30},
    {DStatus::kTPSNIT,                "TPSNIT",                FieldType::kString,  0, 0, 30},
    {DStatus::kBitErrorRate,          "BitErrorRate",          FieldType::kString,  0, 0, 30},
    {DStatus::kCN,                    "CN",                    FieldType::kString,  0, 0, 30},
    {DStatus::kUncorrectedPackets,    "UncorrectedPackets",    FieldType::kString,  0, 0, 30},
    {DStatus::kPlayTime,              "PlayTime",              FieldType::kString,  0, 0, 20},
    {DStatus::kFavMode,               "FavMode",               FieldType::kInteger, 0, 1, 0},
    {DStatus::kEpgStatus,             "EpgStatus",             FieldType::kInteger, 0, 1, 0},
    {DStatus::kOsdOpen,               "OsdOpen",               FieldType::kInteger, 0, 5, 0},
    {DStatus::kFrequency,             "Frequency",             FieldType::kString,  0, 0, 20},
    {DStatus::kProgramTableFlag,      "ProgramTableFlag",      FieldType::kInteger, 0, 1, 0},
    {DStatus::kProgramTable,          "ProgramTable",          FieldType::kInteger, 0, 4, 0},
    {DStatus::kServiceType,           "ServiceType",           FieldType::kInteger, 0, 4, 0},
    {DStatus::kEPGCurrentWeekday,     "EPGCurrentWeekday",     FieldType::kInteger, 0, 7, 0},
    {DStatus::kEPGSelectedWeekday,    "EPGSelectedWeekday",    FieldType::kInteger, 0, 7, 0},
    {DStatus::kCurrentArea,           "CurrentArea",           FieldType::kInteger, 0, 100, 0},
    {DStatus::kCurrentTopArea,        "CurrentTopArea",        FieldType::kInteger, 0, 100, 0},
    {DStatus::kClearMenuFlag,         "ClearMenuFlag",         FieldType::kInteger, 0, 999, 0},
    {DStatus::kCurrentMPSourceIndex,  "CurrentMPSourceIndex",  FieldType::kInteger, 0, 100, 0},
    {DStatus::kCurrentMPSourceString, "CurrentMPSourceString", FieldType::kInteger, 0, 2, 0},
    {DStatus::kIsSetLastSource,       "IsSetLastSource",       FieldType::kInteger, 0, 1, 0},
};

// The record's members, in member order.
constexpr pelodata::Member kMembers[] = {
    PELO_DATA_MEMBER(DStatus::DataItem, IsMenuOpen),
    PELO_DATA_MEMBER(DStatus::DataItem, IsDTVMode),
    PELO_DATA_MEMBER(DStatus::DataItem, IsPCMode),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentChannel),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentFavChannel),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentMPSource),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentPPSource),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentCVBSOut1),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentCVBSOut2),
    PELO_DATA_MEMBER(DStatus::DataItem, Modulation),
    PELO_DATA_MEMBER(DStatus::DataItem, Quality),
    PELO_DATA_MEMBER(DStatus::DataItem, QualityIndex),
    PELO_DATA_MEMBER(DStatus::DataItem, QualityText),
    PELO_DATA_MEMBER(DStatus::DataItem, SignalStrength),
    PELO_DATA_MEMBER(DStatus::DataItem, SignalStrengthIndex),
    PELO_DATA_MEMBER(DStatus::DataItem, SignalStrengthText),
    PELO_DATA_MEMBER(DStatus::DataItem, TPSDemod),
    PELO_DATA_MEMBER(DStatus::DataItem, TPSNIT),
    PELO_DATA_MEMBER(DStatus::DataItem, BitErrorRate),
    PELO_DATA_MEMBER(DStatus::DataItem, CN),
    PELO_DATA_MEMBER(DStatus::DataItem, UncorrectedPackets),
    PELO_DATA_MEMBER(DStatus::DataItem, PlayTime),
    PELO_DATA_MEMBER(DStatus::DataItem, FavMode),
    PELO_DATA_MEMBER(DStatus::DataItem, EpgStatus),
    PELO_DATA_MEMBER(DStatus::DataItem, OsdOpen),
    PELO_DATA_MEMBER(DStatus::DataItem, Frequency),
    PELO_DATA_MEMBER(DStatus::DataItem, ProgramTableFlag),
    PELO_DATA_MEMBER(DStatus::DataItem, ProgramTable),
    PELO_DATA_MEMBER(DStatus::DataItem, ServiceType),
    PELO_DATA_MEMBER(DStatus::DataItem, EPGCurrentWeekday),
    PELO_DATA_MEMBER(DStatus::DataItem, EPGSelectedWeekday),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentArea),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentTopArea),
    PELO_DATA_MEMBER(DStatus::DataItem, ClearMenuFlag),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentMPSourceIndex),
    PELO_DATA_MEMBER(DStatus::DataItem, CurrentMPSourceString),
    PELO_DATA_MEMBER(DStatus::DataItem, IsSetLastSource),
};

// Every row here is named, so the 37 rows and 37 members line up one to one and a field has the
// same position in both arrays. Keep it that way when adding a field. Two rows are easy to
// misread: CurrentMPSource runs from 100 to 600, so zero is outside its range, and
// CurrentMPSourceString is a number from 0 to 2 despite its name, which is why the DataItem
// constructor gives it no text capacity.
PELO_DATA_RECORD_TABLE(DStatus, pelodata::NameRule::kCompare, kRows, kMembers);

// The row is picked by position, which works as long as kRows keeps the order of the field
// constants. TextOf(kModulation), for instance, reads row 9 and finds a maximum length of 20.
// Valid arguments run from 0 to 36. The function has to come after kRows and before the DataItem
// constructor, which calls it ten times.
constexpr unsigned int TextOf(int field) { return pelodata::CapacityOf(kRows[field]); }

}  // namespace

// Ten text members get their capacity here: five of the rows allow 20 characters and five allow
// 30, the longer ones being TPSDemod, TPSNIT, BitErrorRate, CN and UncorrectedPackets. Quality and
// SignalStrength each come as a number, an index and a text; just the text needs sizing, and
// nothing here keeps the three in step. A text member left out of this list would no longer take
// its size from its row. The number members receive no value from it.
DStatus::DataItem::DataItem()
    : Modulation(TextOf(DStatus::kModulation), peloxx::TextEncodingByte),
      QualityText(TextOf(DStatus::kQualityText), peloxx::TextEncodingByte),
      SignalStrengthText(TextOf(DStatus::kSignalStrengthText), peloxx::TextEncodingByte),
      TPSDemod(TextOf(DStatus::kTPSDemod), peloxx::TextEncodingByte),
      TPSNIT(TextOf(DStatus::kTPSNIT), peloxx::TextEncodingByte),
      BitErrorRate(TextOf(DStatus::kBitErrorRate), peloxx::TextEncodingByte),
      CN(TextOf(DStatus::kCN), peloxx::TextEncodingByte),
      UncorrectedPackets(TextOf(DStatus::kUncorrectedPackets), peloxx::TextEncodingByte),
      PlayTime(TextOf(DStatus::kPlayTime), peloxx::TextEncodingByte),
      Frequency(TextOf(DStatus::kFrequency), peloxx::TextEncodingByte) {}

// The whole field description travels in kTable, so a change to kRows or kMembers needs no edit
// here. The body is empty because no status field is given a value at this stage; that includes
// CurrentMPSource, whose lowest permitted value is 100. The count and the slot are passed on as
// received.
DStatus::DStatus(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
