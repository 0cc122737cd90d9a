// The state of the set and of the reception as the screens read it (slot "DataStatus"): menu and
// on-screen display open, digital-TV and PC mode, current and favourite channel, the input sources
// ("CurrentMPSource" holds a source id, 100 to 600) and composite outputs, the reception figures
// (modulation, quality and signal strength as value, index and text, TPS information, bit error
// rate, C/N, uncorrected packets, frequency), the play time, the guide's state and the area
// settings. The application class builds it with 0 items and answers the count and the integers
// itself; the texts are the set's. "CurrentMPSourceString" is an integer despite its name.
#pragma once

#include "pelo_data/table_data_set.h"

class DStatus : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kIsMenuOpen = 0,
    kIsDTVMode = 1,
    kIsPCMode = 2,
    kCurrentChannel = 3,
    kCurrentFavChannel = 4,
    kCurrentMPSource = 5,
    kCurrentPPSource = 6,
    kCurrentCVBSOut1 = 7,
    kCurrentCVBSOut2 = 8,
    kModulation = 9,
    kQuality = 10,
    kQualityIndex = 11,
    kQualityText = 12,
    kSignalStrength = 13,
    kSignalStrengthIndex = 14,
    kSignalStrengthText = 15,
    kTPSDemod = 16,
    kTPSNIT = 17,
    kBitErrorRate = 18,
    kCN = 19,
    kUncorrectedPackets = 20,
    kPlayTime = 21,
    kFavMode = 22,
    kEpgStatus = 23,
    kOsdOpen = 24,
    kFrequency = 25,
    kProgramTableFlag = 26,
    kProgramTable = 27,
    kServiceType = 28,
    kEPGCurrentWeekday = 29,
    kEPGSelectedWeekday = 30,
    kCurrentArea = 31,
    kCurrentTopArea = 32,
    kClearMenuFlag = 33,
    kCurrentMPSourceIndex = 34,
    kCurrentMPSourceString = 35,
    kIsSetLastSource = 36,
  };

  // The item record: one member per stored field, in field order, named after the field; its
  // integers start at 0 and its texts empty, each of its field's maximum length + 1 characters.
  // Destroying it destroys the texts in reverse member order.
  struct DataItem {
    DataItem();
    int IsMenuOpen = 0;
    int IsDTVMode = 0;
    int IsPCMode = 0;
    int CurrentChannel = 0;
    int CurrentFavChannel = 0;
    int CurrentMPSource = 0;
    int CurrentPPSource = 0;
    int CurrentCVBSOut1 = 0;
    int CurrentCVBSOut2 = 0;
    peloxx::EncodedString Modulation;
    int Quality = 0;
    int QualityIndex = 0;
    peloxx::EncodedString QualityText;
    int SignalStrength = 0;
    int SignalStrengthIndex = 0;
    peloxx::EncodedString SignalStrengthText;
    peloxx::EncodedString TPSDemod;
    peloxx::EncodedString TPSNIT;
    peloxx::EncodedString BitErrorRate;
    peloxx::EncodedString CN;
    peloxx::EncodedString UncorrectedPackets;
    peloxx::EncodedString PlayTime;
    int FavMode = 0;
    int EpgStatus = 0;
    int OsdOpen = 0;
    peloxx::EncodedString Frequency;
    int ProgramTableFlag = 0;
    int ProgramTable = 0;
    int ServiceType = 0;
    int EPGCurrentWeekday = 0;
    int EPGSelectedWeekday = 0;
    int CurrentArea = 0;
    int CurrentTopArea = 0;
    int ClearMenuFlag = 0;
    int CurrentMPSourceIndex = 0;
    int CurrentMPSourceString = 0;
    int IsSetLastSource = 0;
  };

  DStatus(unsigned int itemCount, peloxx::IDataSlot* slot);

 protected:
  // The record of a valid item; null for a bad index (reported).
  DataItem* Item(int item) { return static_cast<DataItem*>(Record(item)); }
};
