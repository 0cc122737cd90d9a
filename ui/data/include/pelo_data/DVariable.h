// The screens' own working state between commands (slot "DataVariable", 1 item): the indices the
// menus keep, the current columns of the channel and favourite lists, the subtitle-language
// choices, the help-text indices, flags, and the two password texts of up to six characters. The
// start-up builds it itself and the screens use it as plain storage; application code reads some
// fields through the slot too (the channel list reads "ManualSettingIndex").
// The passwords are never reported: the set's reports name indices and names, never contents.
#pragma once

#include "pelo_data/table_data_set.h"

class DVariable : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kVideoTuningIndex = 0,
    kAudioTuningIndex = 1,
    kVideoAdvanceTuningIndex = 2,
    kAudioAdvanceTuningIndex = 3,
    kAudioEqualizerTuningIndex = 4,
    kPCTuningIndex = 5,
    kSetupTuningIndex = 6,
    kCCTuningIndex = 7,
    kCurrentTimeTuningIndex = 8,
    kTimeSettingTuningIndex = 9,
    kTVTuningIndex = 10,
    kSetupMPAATuningIndex = 11,
    kSetupTVratingTuning = 12,
    kSetupParentControlTuningIndex = 13,
    kPassword1 = 14,
    kPassword2 = 15,
    kChannelListCurrentColumn = 16,
    kChannelFavCurrentColumn = 17,
    kMainMenuIndex = 18,
    kSelectCountryIndex = 19,
    kSubtitleLanguage1Index = 20,
    kSubtitleLanguage2Index = 21,
    kSubtitleLanguage3Index = 22,
    kMultiMediaMenuIndex = 23,
    kManualSettingIndex = 24,
    kIsCancelKey = 25,
    kIsMultiAudioSupport = 26,
    kMailHelpInfoIndex = 27,
    kChannelListHelpInfoIndex = 28,
    kLANSettingHelpInfoIndex = 29,
    kScanMenuIndex = 30,
    kOtherHelpInfoIndex = 31,
    kPSHelpInfoIndex = 32,
    kSignalLevelHelpInfoIndex = 33,
    kHotelHelpInfoIndex = 34,
    kNumberhelpinfoindicateindex = 35,
    kInputChanNumIndex = 36,
    kLNBMessage = 37,
    kInitialConformButton = 38,
  };

  DVariable(unsigned int itemCount, peloxx::IDataSlot* slot);
};
