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

  // The item record: one member per stored field, in field order, named after the field; its
  // integers start at 0 and its texts empty, each of its field's maximum length + 1 characters.
  // Destroying it destroys the texts in reverse member order.
  struct DataItem {
    DataItem();
    int Country = 0;
    int SubtitleOnOff = 0;
    int SubtitleMode = 0;
    int SubtitleLanguage = 0;
    int SubtitleLanguage1 = 0;
    int SubtitleLanguage2 = 0;
    int SubtitleLanguage3 = 0;
    int SubtitleLanguage4 = 0;
    int AudioLanguage = 0;
    int AudioLanguage1 = 0;
    int AudioLanguage2 = 0;
    int AudioLanguage3 = 0;
    int AudioLanguage4 = 0;
    int ParentalLock = 0;
    int ParentalRating = 0;
    int PATScan = 0;
    int CVBSOutOnOff = 0;
    int MenuLanguage = 0;
    int MenuTransparency = 0;
    int DebugMode = 0;
    peloxx::EncodedString ParentalPIN;
    peloxx::EncodedString InputPIN;
    peloxx::EncodedString ConfirmPIN;
    int FreqBand = 0;
    int BlueScreen = 0;
    int PowerConsumption = 0;
    int AutoPowerOff = 0;
    int AgeLimitation = 0;
    int ReceiveEPGStandby = 0;
    peloxx::EncodedString SoftwareVersion;
    int AirDownload = 0;
    peloxx::EncodedString PostCode;
    peloxx::EncodedString MultiAudio;
    int CCSwitch = 0;
    int SuperimposeData = 0;
    int TVDataSwitch = 0;
    int RainSwitch = 0;
    peloxx::EncodedString SuperPIN;
    peloxx::EncodedString MultiAudioNotSupport;
    int PostCodeFlag = 0;
    int FLDLStatus = 0;
    int MailDisplayFlag = 0;
  };

  DSetup(unsigned int itemCount, peloxx::IDataSlot* slot);

 protected:
  // The record of a valid item; null for a bad index (reported).
  DataItem* Item(int item) { return static_cast<DataItem*>(Record(item)); }
};
