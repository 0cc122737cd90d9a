// The field table of DSetup.
#include "pelo_data/DSetup.h"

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

PELO_DATA_TABLE(DSetup, pelodata::NameRule::kCompare, kRows);

}  // namespace

DSetup::DSetup(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
