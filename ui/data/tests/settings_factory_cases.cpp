// The cases of settings_factory_cases.h. A field's row: {index, name, type, max, max length}, with
// the minimum last where it is not 0.
#include "settings_factory_cases.h"

#include "pelo_data/DAudio.h"
#include "pelo_data/DScreen.h"

namespace datatest {
namespace {

template <class D>
peloxx::IDataSet* Make(unsigned int itemCount, peloxx::IDataSlot* slot) {
  return new D(itemCount, slot);
}

// Field 17 has no name and keeps an integer.
const std::vector<FieldCase> kAudio = {
    {0, "LSVolume", kInteger, 100, 0},
    {1, "HPVolume", kInteger, 100, 0},
    {2, "Balance", kInteger, 50, 0, -50},
    {3, "Treble", kInteger, 100, 0},
    {4, "Bass", kInteger, 100, 0},
    {5, "Mute", kInteger, 1, 0},
    {6, "EqualizerMode", kInteger, 3, 0},
    {7, "AudioEqualizer1", kInteger, 100, 0},
    {8, "AudioEqualizer2", kInteger, 100, 0},
    {9, "AudioEqualizer3", kInteger, 100, 0},
    {10, "AudioEqualizer4", kInteger, 100, 0},
    {11, "AudioEqualizer5", kInteger, 100, 0},
    {12, "SoundType", kInteger, 3, 0},
    {13, "HPAudio", kInteger, 1, 0},
    {14, "SPDIF", kInteger, 1, 0},
    {15, "ValueStep", kInteger, 10, 0, 1},
    {16, "SoundEffect", kInteger, 2, 0},
    {17, nullptr, kInteger, 0, 0},
    {18, "SPDIFDataFormat", kInteger, 1, 0},
    {19, "SPDIFSampleFrequency", kInteger, 2, 0},
    {20, "CorvaneAudio3D", kInteger, 1, 0},
    {21, "AutoVolume", kInteger, 1, 0},
    {22, "Beeper", kInteger, 1, 0},
    {23, "ATVSoundType", kInteger, 2, 0},
    {24, "Surround", kInteger, 1, 0},
    {25, "AVC", kInteger, 1, 0},
    {26, "HPMute", kInteger, 1, 0},
    {27, "AudioMode", kInteger, 3, 0},
};

const std::vector<FieldCase> kScreen = {
    {0, "ScreenMode", kInteger, 4, 0},
    {1, "HPosition", kInteger, 20, 0},
    {2, "VPosition", kInteger, 20, 0},
    {3, "Clock", kInteger, 20, 0},
    {4, "Phase", kInteger, 100, 0},
    {5, "PIPOnOff", kInteger, 1, 0},
    {6, "PIPPosition", kInteger, 3, 0},
    {7, "HZoom", kInteger, 20, 0},
    {8, "VZoom", kInteger, 20, 0},
};

}  // namespace

const std::vector<SetCase>& SettingsAndFactoryCases() {
  static const std::vector<SetCase> cases = {
      // class, slot, items, any name is field 0, fields, constructor
      {"DAudio", "DataAudio", 0, false, kAudio, &Make<DAudio>},
      {"DAudio", "DataAudio", 2, false, kAudio, &Make<DAudio>},
      {"DScreen", "DataScreen", 0, false, kScreen, &Make<DScreen>},
      {"DScreen", "DataScreen", 2, false, kScreen, &Make<DScreen>},
  };
  return cases;
}

}  // namespace datatest
