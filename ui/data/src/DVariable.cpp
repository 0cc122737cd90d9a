// The field table of DVariable.
#include "pelo_data/DVariable.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DVariable::kVideoTuningIndex,              "VideoTuningIndex",               FieldType::kInteger, 0, 100, 0},
    {DVariable::kAudioTuningIndex,              "AudioTuningIndex",               FieldType::kInteger, 0, 100, 0},
    {DVariable::kVideoAdvanceTuningIndex,       "VideoAdvanceTuningIndex",        FieldType::kInteger, 0, 100, 0},
    {DVariable::kAudioAdvanceTuningIndex,       "AudioAdvanceTuningIndex",        FieldType::kInteger, 0, 100, 0},
    {DVariable::kAudioEqualizerTuningIndex,     "AudioEqualizerTuningIndex",      FieldType::kInteger, 0, 100, 0},
    {DVariable::kPCTuningIndex,                 "PCTuningIndex",                  FieldType::kInteger, 0, 100, 0},
    {DVariable::kSetupTuningIndex,              "SetupTuningIndex",               FieldType::kInteger, 0, 100, 0},
    {DVariable::kCCTuningIndex,                 "CCTuningIndex",                  FieldType::kInteger, 0, 100, 0},
    {DVariable::kCurrentTimeTuningIndex,        "CurrentTimeTuningIndex",         FieldType::kInteger, 0, 100, 0},
    {DVariable::kTimeSettingTuningIndex,        "TimeSettingTuningIndex",         FieldType::kInteger, 0, 100, 0},
    {DVariable::kTVTuningIndex,                 "TVTuningIndex",                  FieldType::kInteger, 0, 100, 0},
    {DVariable::kSetupMPAATuningIndex,          "SetupMPAATuningIndex",           FieldType::kInteger, 0, 100, 0},
    {DVariable::kSetupTVratingTuning,           "SetupTVratingTuning",            FieldType::kInteger, 0, 100, 0},
    {DVariable::kSetupParentControlTuningIndex, "SetupParentControlTuningIndex",  FieldType::kInteger, 0, 100, 0},
    {DVariable::kPassword1,                     "Password1",                      FieldType::kString,  0, 0, 6},
    {DVariable::kPassword2,                     "Password2",                      FieldType::kString,  0, 0, 6},
    {DVariable::kChannelListCurrentColumn,      "ChannelListCurrentColumn",       FieldType::kInteger, 0, 100, 0},
    {DVariable::kChannelFavCurrentColumn,       "ChannelFavCurrentColumn",        FieldType::kInteger, 0, 100, 0},
    {DVariable::kMainMenuIndex,                 "MainMenuIndex",                  FieldType::kInteger, 0, 100, 0},
    {DVariable::kSelectCountryIndex,            "SelectCountryIndex",             FieldType::kInteger, 0, 100, 0},
    {DVariable::kSubtitleLanguage1Index,        "SubtitleLanguage1Index",         FieldType::kInteger, 0, 100, 0},
    {DVariable::kSubtitleLanguage2Index,        "SubtitleLanguage2Index",         FieldType::kInteger, 0, 100, 0},
    {DVariable::kSubtitleLanguage3Index,        "SubtitleLanguage3Index",         FieldType::kInteger, 0, 100, 0},
    {DVariable::kMultiMediaMenuIndex,           "MultiMediaMenuIndex",            FieldType::kInteger, 0, 3, 0},
    {DVariable::kManualSettingIndex,            "ManualSettingIndex",             FieldType::kInteger, 0, 3, 0},
    {DVariable::kIsCancelKey,                   "IsCancelKey",                    FieldType::kInteger, 0, 1, 0},
    {DVariable::kIsMultiAudioSupport,           "IsMultiAudioSupport",            FieldType::kInteger, 0, 1, 0},
    {DVariable::kMailHelpInfoIndex,             "MailHelpInfoIndex",              FieldType::kInteger, 0, 1, 0},
    {DVariable::kChannelListHelpInfoIndex,      "ChannelListHelpInfoIndex",       FieldType::kInteger, 0, 3, 0},
    {DVariable::kLANSettingHelpInfoIndex,       "LANSettingHelpInfoIndex",        FieldType::kInteger, 0, 2, 0},
    {DVariable::kScanMenuIndex,                 "ScanMenuIndex",                  FieldType::kInteger, 0, 1, 0},
    {DVariable::kOtherHelpInfoIndex,            "OtherHelpInfoIndex",             FieldType::kInteger, 0, 100, 0},
    {DVariable::kPSHelpInfoIndex,               "PSHelpInfoIndex",                FieldType::kInteger, 0, 100, 0},
    {DVariable::kSignalLevelHelpInfoIndex,      "SignalLevelHelpInfoIndex",       FieldType::kInteger, 0, 100, 0},
    {DVariable::kHotelHelpInfoIndex,            "HotelHelpInfoIndex",             FieldType::kInteger, 0, 100, 0},
    {DVariable::kNumberhelpinfoindicateindex,   "Numberhelpinfoindicateindex",    FieldType::kInteger, 0, 2, 0},
    {DVariable::kInputChanNumIndex,             "InputChanNumIndex",              FieldType::kInteger, 0, 100, 0},
    {DVariable::kLNBMessage,                    "LNBMessage",                     FieldType::kInteger, 0, 100, 0},
    {DVariable::kInitialConformButton,          "InitialConformButton",           FieldType::kInteger, 0, 1, 0},
};

// Row order is a contract: Row() takes a field index as a position in kRows, and GetFieldIndex
// returns the position of the match, so a row must stand at the index its first column gives.
// "Password1" has 14 rows before it and so answers to 14; a row inserted above it would shift that
// and each later field. With kCompare a name must match exactly, case included, as in
// "Numberhelpinfoindicateindex". A name that matches nothing is reported and yields 0, which is
// also the index of "VideoTuningIndex", so a caller can't tell a miss from field 0 by the result.
PELO_DATA_TABLE(DVariable, pelodata::NameRule::kCompare, kRows);

}  // namespace

// The base constructor does all the work and publishes last: storage for each item is built first,
// and only then does a non-null slot receive the set. If an allocation throws, the slot has not
// been touched and keeps its earlier set. A null slot is accepted and leaves the set unattached.
// With itemCount 2 the valid items are 0 and 1; GetInteger(2, 0) is reported and returns 0. With
// itemCount 0 each cell access is reported, while names, limits and the field count are still
// answered from the table. A count above INT_MAX throws before storage is built.
DVariable::DVariable(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
