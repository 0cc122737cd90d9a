// The picture menus (slot "DataVideo", 0 items under the application class): picture mode and
// adjustments, the demonstration switches and the controls' value step. Integers only.
#pragma once

#include "pelo_data/table_data_set.h"

class DVideo : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kPictureMode = 0,
    kBrightness = 1,
    kContrast = 2,
    kSaturation = 3,
    kHue = 4,
    kSharpness = 5,
    kBacklight = 6,
    kColorTemp = 7,
    kBlueStretch = 8,
    kWhiteStretch = 9,
    kBlackStretch = 10,
    kDCI = 11,
    kSkinTone = 12,
    kMEMC = 13,
    kNR = 14,
    kMPEGNR = 15,
    kCinema = 16,
    kDemoMEMC = 17,
    kDemo3D = 18,
    kDemoDCI = 19,
    kDemoColor = 20,
    kDemoNR = 21,
    kDemoMNR = 22,
    kDemoBNR = 23,
    kDemoAPL = 24,
    kDemoBlackExt = 25,
    kDemoWhiteExt = 26,
    kDemoHSharpness = 27,
    kDemoVSharpness = 28,
    kDemoDCTI = 29,
    kDemoACR = 30,
    kDemoEdge = 31,
    kDemoMotion = 32,
    kDemo32Detection = 33,
    kDemoUVCoring = 34,
    kDemoSuperResolution = 35,
    kSuperResolution = 36,
    kValueStep = 37,
    kDynamicBacklight = 38,
    kFreeze = 39,
  };

  DVideo(unsigned int itemCount, peloxx::IDataSlot* slot);
};
