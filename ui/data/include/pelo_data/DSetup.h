// The setup menus (slot "DataSetup", 0 items under the application class): country, caption and
// audio languages, parental lock with its PIN entries, power, download and broadcast switches.
// Fields 37 to 45 exist without a name or storage. The PIN fields hold what they are given and
// nothing more: the set keeps no PIN of its own, and its reports never show a field's contents.
#pragma once

#include "pelo_data/table_data_set.h"

class DSetup : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kCountry = 0,
    kSubtitleOnOff = 1,
    kSubtitleMode = 2,
    kSubtitleLanguage = 3,
    kSubtitleLanguage1 = 4,
    kSubtitleLanguage2 = 5,
    kSubtitleLanguage3 = 6,
    kSubtitleLanguage4 = 7,
    kAudioLanguage = 8,
    kAudioLanguage1 = 9,
    kAudioLanguage2 = 10,
    kAudioLanguage3 = 11,
    kAudioLanguage4 = 12,
    kParentalLock = 13,
    kParentalRating = 14,
    kPATScan = 15,
    kCVBSOutOnOff = 16,
    kMenuLanguage = 17,
    kMenuTransparency = 18,
    kDebugMode = 19,
    kParentalPIN = 20,
    kInputPIN = 21,
    kConfirmPIN = 22,
    kFreqBand = 23,
    kBlueScreen = 24,
    kPowerConsumption = 25,
    kAutoPowerOff = 26,
    kAgeLimitation = 27,
    kReceiveEPGStandby = 28,
    kSoftwareVersion = 29,
    kAirDownload = 30,
    kPostCode = 31,
    kMultiAudio = 32,
    kCCSwitch = 33,
    kSuperimposeData = 34,
    kTVDataSwitch = 35,
    kRainSwitch = 36,
    kUnnamed37 = 37,
    kUnnamed38 = 38,
    kUnnamed39 = 39,
    kUnnamed40 = 40,
    kUnnamed41 = 41,
    kUnnamed42 = 42,
    kUnnamed43 = 43,
    kUnnamed44 = 44,
    kUnnamed45 = 45,
    kSuperPIN = 46,
    kMultiAudioNotSupport = 47,
    kPostCodeFlag = 48,
    kFLDLStatus = 49,
    kMailDisplayFlag = 50,
  };

  DSetup(unsigned int itemCount, peloxx::IDataSlot* slot);
};
