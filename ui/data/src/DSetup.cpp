// The field table of DSetup.
#include "pelo_data/DSetup.h"

#include <cstddef>

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DSetup::kCountry,              "Country",              FieldType::kInteger, 0, 32, 0},
    {DSetup::kSubtitleOnOff,        "SubtitleOnOff",        FieldType::kInteger, 0, 1,  0},
    {DSetup::kSubtitleMode,         "SubtitleMode",         FieldType::kInteger, 0, 1,  0},
    {DSetup::kSubtitleLanguage,     "SubtitleLanguage",     FieldType::kInteger, 0, 2,  0},
    {DSetup::kSubtitleLanguage1,    "SubtitleLanguage1",    FieldType::kInteger, 0, 32, 0},
    {DSetup::kSubtitleLanguage2,    "SubtitleLanguage2",    FieldType::kInteger, 0, 32, 0},
    {DSetup::kSubtitleLanguage3,    "SubtitleLanguage3",    FieldType::kInteger, 0, 32, 0},
    {DSetup::kSubtitleLanguage4,    "SubtitleLanguage4",    FieldType::kInteger, 0, 32, 0},
    {DSetup::kAudioLanguage,        "AudioLanguage",        FieldType::kInteger, 0, 32, 0},
    {DSetup::kAudioLanguage1,       "AudioLanguage1",       FieldType::kInteger, 0, 32, 0},
    {DSetup::kAudioLanguage2,       "AudioLanguage2",       FieldType::kInteger, 0, 32, 0},
    {DSetup::kAudioLanguage3,       "AudioLanguage3",       FieldType::kInteger, 0, 32, 0},
    {DSetup::kAudioLanguage4,       "AudioLanguage4",       FieldType::kInteger, 0, 32, 0},
    {DSetup::kParentalLock,         "ParentalLock",         FieldType::kInteger, 0, 1,  0},
    {DSetup::kParentalRating,       "ParentalRating",       FieldType::kInteger, 0, 15, 0},
    {DSetup::kPATScan,              "PATScan",              FieldType::kInteger, 0, 1,  0},
    {DSetup::kCVBSOutOnOff,         "CVBSOutOnOff",         FieldType::kInteger, 0, 1,  0},
    {DSetup::kMenuLanguage,         "MenuLanguage",         FieldType::kInteger, 0, 1,  0},
    {DSetup::kMenuTransparency,     "MenuTransparency",     FieldType::kInteger, 0, 4,  0},
    {DSetup::kDebugMode,            "DebugMode",            FieldType::kInteger, 0, 1,  0},
    {DSetup::kParentalPIN,          "ParentalPIN",          FieldType::kString,  0, 0,  4},
    {DSetup::kInputPIN,             "InputPIN",             FieldType::kString,  0, 0,  4},
    {DSetup::kConfirmPIN,           "ConfirmPIN",           FieldType::kString,  0, 0,  4},
    {DSetup::kFreqBand,             "FreqBand",             FieldType::kInteger, 0, 3,  0},
    {DSetup::kBlueScreen,           "BlueScreen",           FieldType::kInteger, 0, 1,  0},
    {DSetup::kPowerConsumption,     "PowerConsumption",     FieldType::kInteger, 0, 1,  0},
    {DSetup::kAutoPowerOff,         "AutoPowerOff",         FieldType::kInteger, 0, 1,  0},
    {DSetup::kAgeLimitation,        "AgeLimitation",        FieldType::kInteger, 0, 15, 0},
    {DSetup::kReceiveEPGStandby,    "ReceiveEPGStandby",    FieldType::kInteger, 0, 1,  0},
    {DSetup::kSoftwareVersion,      "SoftwareVersion",      FieldType::kString,  0, 0,  20},
    {DSetup::kAirDownload,          "AirDownload",          FieldType::kInteger, 0, 1,  0},
    {DSetup::kPostCode,             "PostCode",             FieldType::kString,  0, 0,  20},
    {DSetup::kMultiAudio,           "MultiAudio",           FieldType::kString,  0, 0,  10},
    {DSetup::kCCSwitch,             "CCSwitch",             FieldType::kInteger, 0, 2,  0},
    {DSetup::kSuperimposeData,      "SuperimposeData",      FieldType::kInteger, 0, 2,  0},
    {DSetup::kTVDataSwitch,         "TVDataSwitch",         FieldType::kInteger, 0, 1,  0},
    {DSetup::kRainSwitch,           "RainSwitch",           FieldType::kInteger, 0, 1,  0},
    {DSetup::kUnnamed37,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed38,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed39,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed40,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed41,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed42,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed43,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed44,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kUnnamed45,            nullptr,                FieldType::kNone,    0, 0,  0},
    {DSetup::kSuperPIN,             "SuperPIN",             FieldType::kString,  0, 0,  4},
    {DSetup::kMultiAudioNotSupport, "MultiAudioNotSupport", FieldType::kString,  0, 0,  20},
    {DSetup::kPostCodeFlag,         "PostCodeFlag",         FieldType::kInteger, 0, 1,  0},
    {DSetup::kFLDLStatus,           "FLDLStatus",           FieldType::kInteger, 0, 2,  0},
    {DSetup::kMailDisplayFlag,      "MailDisplayFlag",      FieldType::kInteger, 0, 1,  0},
};

// The record's members, in member order.
constexpr pelodata::Member kMembers[] = {
    PELO_DATA_MEMBER(DSetup::DataItem, Country),
    PELO_DATA_MEMBER(DSetup::DataItem, SubtitleOnOff),
    PELO_DATA_MEMBER(DSetup::DataItem, SubtitleMode),
    PELO_DATA_MEMBER(DSetup::DataItem, SubtitleLanguage),
    PELO_DATA_MEMBER(DSetup::DataItem, SubtitleLanguage1),
    PELO_DATA_MEMBER(DSetup::DataItem, SubtitleLanguage2),
    PELO_DATA_MEMBER(DSetup::DataItem, SubtitleLanguage3),
    PELO_DATA_MEMBER(DSetup::DataItem, SubtitleLanguage4),
    PELO_DATA_MEMBER(DSetup::DataItem, AudioLanguage),
    PELO_DATA_MEMBER(DSetup::DataItem, AudioLanguage1),
    PELO_DATA_MEMBER(DSetup::DataItem, AudioLanguage2),
    PELO_DATA_MEMBER(DSetup::DataItem, AudioLanguage3),
    PELO_DATA_MEMBER(DSetup::DataItem, AudioLanguage4),
    PELO_DATA_MEMBER(DSetup::DataItem, ParentalLock),
    PELO_DATA_MEMBER(DSetup::DataItem, ParentalRating),
    PELO_DATA_MEMBER(DSetup::DataItem, PATScan),
    PELO_DATA_MEMBER(DSetup::DataItem, CVBSOutOnOff),
    PELO_DATA_MEMBER(DSetup::DataItem, MenuLanguage),
    PELO_DATA_MEMBER(DSetup::DataItem, MenuTransparency),
    PELO_DATA_MEMBER(DSetup::DataItem, DebugMode),
    PELO_DATA_MEMBER(DSetup::DataItem, ParentalPIN),
    PELO_DATA_MEMBER(DSetup::DataItem, InputPIN),
    PELO_DATA_MEMBER(DSetup::DataItem, ConfirmPIN),
    PELO_DATA_MEMBER(DSetup::DataItem, FreqBand),
    PELO_DATA_MEMBER(DSetup::DataItem, BlueScreen),
    PELO_DATA_MEMBER(DSetup::DataItem, PowerConsumption),
    PELO_DATA_MEMBER(DSetup::DataItem, AutoPowerOff),
    PELO_DATA_MEMBER(DSetup::DataItem, AgeLimitation),
    PELO_DATA_MEMBER(DSetup::DataItem, ReceiveEPGStandby),
    PELO_DATA_MEMBER(DSetup::DataItem, SoftwareVersion),
    PELO_DATA_MEMBER(DSetup::DataItem, AirDownload),
    PELO_DATA_MEMBER(DSetup::DataItem, PostCode),
    PELO_DATA_MEMBER(DSetup::DataItem, MultiAudio),
    PELO_DATA_MEMBER(DSetup::DataItem, CCSwitch),
    PELO_DATA_MEMBER(DSetup::DataItem, SuperimposeData),
    PELO_DATA_MEMBER(DSetup::DataItem, TVDataSwitch),
    PELO_DATA_MEMBER(DSetup::DataItem, RainSwitch),
    PELO_DATA_MEMBER(DSetup::DataItem, SuperPIN),
    PELO_DATA_MEMBER(DSetup::DataItem, MultiAudioNotSupport),
    PELO_DATA_MEMBER(DSetup::DataItem, PostCodeFlag),
    PELO_DATA_MEMBER(DSetup::DataItem, FLDLStatus),
    PELO_DATA_MEMBER(DSetup::DataItem, MailDisplayFlag),
};

// The table has 51 rows but the record has 42 members, because the nine rows from kUnnamed37 to
// kUnnamed45 have no name, no type and no member. Up to RainSwitch, row and member positions agree
// at 36; after the gap they differ by nine, so SuperPIN is row 46 but member 37. Code must not use
// a field constant as an index into kMembers. The unnamed rows have to stay, since removing one
// would move SuperPIN and the four rows after it away from the positions their constants give.
PELO_DATA_RECORD_TABLE(DSetup, pelodata::NameRule::kCompare, kRows, kMembers);

// This lets the DataItem constructor take its text sizes from kRows instead of repeating the
// numbers. The lookup is by position and does not compare the row's stored index, so a misplaced
// row would go unnoticed here. If SuperPIN's row were moved up by one, for example,
// TextOf(kSuperPIN) would read the row now standing at 46, that of MultiAudioNotSupport with
// length 20, instead of its own 4. Callers must pass a constant from 0 to 50, and the result is of
// use for text rows, as the others carry a length of 0.
constexpr unsigned int TextOf(int field) { return pelodata::CapacityOf(kRows[field]); }

}  // namespace

// The eight text members are built with the capacity of their rows and a byte encoding.
// ParentalPIN, InputPIN, ConfirmPIN and SuperPIN share a length of 4; if one grows, the others
// should grow with it wherever their values are compared or copied. The initializers depend on
// kRows and not on one another, so the order in which members are declared cannot upset them. As
// kRows is constexpr, the sizes are also ready when a DataItem is created during static start-up.
// A new text field needs a row, a member entry and a line here; number members are not set by this
// list.
DSetup::DataItem::DataItem()
    : ParentalPIN(TextOf(DSetup::kParentalPIN), peloxx::TextEncodingByte),
      InputPIN(TextOf(DSetup::kInputPIN), peloxx::TextEncodingByte),
      ConfirmPIN(TextOf(DSetup::kConfirmPIN), peloxx::TextEncodingByte),
      SoftwareVersion(TextOf(DSetup::kSoftwareVersion), peloxx::TextEncodingByte),
      PostCode(TextOf(DSetup::kPostCode), peloxx::TextEncodingByte),
      MultiAudio(TextOf(DSetup::kMultiAudio), peloxx::TextEncodingByte),
      SuperPIN(TextOf(DSetup::kSuperPIN), peloxx::TextEncodingByte),
      MultiAudioNotSupport(TextOf(DSetup::kMultiAudioNotSupport), peloxx::TextEncodingByte) {}

// The set is described by kTable alone, so the constructor does not build a DataItem or fill in
// any setting itself. Starting values, such as a country or a menu language, are not chosen at
// this point. The slot pointer is passed along without being stored or released in this
// constructor, and the item count goes through as given, zero included.
DSetup::DSetup(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
