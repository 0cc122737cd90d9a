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

  DStatus(unsigned int itemCount, peloxx::IDataSlot* slot);
};
