// The cases of settings_factory_cases.h. A field's row: {index, name, type, max, max length}, with
// the minimum last where it is not 0.
#include "settings_factory_cases.h"

#include "pelo_data/DAudio.h"
#include "pelo_data/DScreen.h"
#include "pelo_data/DSetup.h"
#include "pelo_data/DTime.h"
#include "pelo_data/DVideo.h"

namespace datatest {
namespace {

// Holds the expected field tables of five data sets and pairs each with a slot name, an item count
// and a constructor, so that one set of checks can run over all of them. The tables are plain
// vectors built at start-up; SettingsAndFactoryCases gathers them into one list on its first call,
// so that call must come after these vectors are constructed, not from another file's static
// initialiser. Make is instantiated once per class and gives constructors of different classes one
// signature, which lets a row store them as plain function pointers.
template <class D>
peloxx::IDataSet* Make(unsigned int itemCount, peloxx::IDataSlot* slot) {
  // The set attaches itself to the slot while it is constructed: tests elsewhere discard the
  // result of such a `new` and reach the set through the slot's GetDataSet. Nothing here deletes
  // it. D must derive publicly from IDataSet for the returned pointer to convert.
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

// Fields 37 to 45 have neither name nor storage.
const std::vector<FieldCase> kSetup = {
    {0, "Country", kInteger, 32, 0},
    {1, "SubtitleOnOff", kInteger, 1, 0},
    {2, "SubtitleMode", kInteger, 1, 0},
    {3, "SubtitleLanguage", kInteger, 2, 0},
    {4, "SubtitleLanguage1", kInteger, 32, 0},
    {5, "SubtitleLanguage2", kInteger, 32, 0},
    {6, "SubtitleLanguage3", kInteger, 32, 0},
    {7, "SubtitleLanguage4", kInteger, 32, 0},
    {8, "AudioLanguage", kInteger, 32, 0},
    {9, "AudioLanguage1", kInteger, 32, 0},
    {10, "AudioLanguage2", kInteger, 32, 0},
    {11, "AudioLanguage3", kInteger, 32, 0},
    {12, "AudioLanguage4", kInteger, 32, 0},
    {13, "ParentalLock", kInteger, 1, 0},
    {14, "ParentalRating", kInteger, 15, 0},
    {15, "PATScan", kInteger, 1, 0},
    {16, "CVBSOutOnOff", kInteger, 1, 0},
    {17, "MenuLanguage", kInteger, 1, 0},
    {18, "MenuTransparency", kInteger, 4, 0},
    {19, "DebugMode", kInteger, 1, 0},
    {20, "ParentalPIN", kString, 0, 4},
    {21, "InputPIN", kString, 0, 4},
    {22, "ConfirmPIN", kString, 0, 4},
    {23, "FreqBand", kInteger, 3, 0},
    {24, "BlueScreen", kInteger, 1, 0},
    {25, "PowerConsumption", kInteger, 1, 0},
    {26, "AutoPowerOff", kInteger, 1, 0},
    {27, "AgeLimitation", kInteger, 15, 0},
    {28, "ReceiveEPGStandby", kInteger, 1, 0},
    {29, "SoftwareVersion", kString, 0, 20},
    {30, "AirDownload", kInteger, 1, 0},
    {31, "PostCode", kString, 0, 20},
    {32, "MultiAudio", kString, 0, 10},
    {33, "CCSwitch", kInteger, 2, 0},
    {34, "SuperimposeData", kInteger, 2, 0},
    {35, "TVDataSwitch", kInteger, 1, 0},
    {36, "RainSwitch", kInteger, 1, 0},
    {37, nullptr, kNone, 0, 0},
    {38, nullptr, kNone, 0, 0},
    {39, nullptr, kNone, 0, 0},
    {40, nullptr, kNone, 0, 0},
    {41, nullptr, kNone, 0, 0},
    {42, nullptr, kNone, 0, 0},
    {43, nullptr, kNone, 0, 0},
    {44, nullptr, kNone, 0, 0},
    {45, nullptr, kNone, 0, 0},
    {46, "SuperPIN", kString, 0, 4},
    {47, "MultiAudioNotSupport", kString, 0, 20},
    {48, "PostCodeFlag", kInteger, 1, 0},
    {49, "FLDLStatus", kInteger, 2, 0},
    {50, "MailDisplayFlag", kInteger, 1, 0},
};

// "Year", "Month" and "Day" carry a minimum because 0 is no valid value for them, yet a fresh item
// still reads 0 there. Limits are only reported, not enforced: a month of 13 is stored and read
// back as 13. "Hour" stops at 11 since the half of the day is kept apart in field 8. "CurrentTime"
// is text, so its maximum is 0 and its length, 20, is the limit that counts.
const std::vector<FieldCase> kTime = {
    {0, "TimeMode", kInteger, 1, 0},
    {1, "TimeZone", kInteger, 2, 0},
    {2, "DaylightSaving", kInteger, 1, 0},
    {3, "Year", kInteger, 2100, 0, 1950},
    {4, "Month", kInteger, 12, 0, 1},
    {5, "Day", kInteger, 31, 0, 1},
    {6, "Hour", kInteger, 11, 0},
    {7, "Minute", kInteger, 59, 0},
    {8, "AMPM", kInteger, 1, 0},
    {9, "SleepTime", kInteger, 4, 0},
    {10, "CurrentTime", kString, 0, 20},
    {11, "OnTimerFunc", kInteger, 1, 0},
    {12, "CountDown", kInteger, 60, 0},
};

// Every row is a named integer, so a type lookup by any of these names must give kInteger.
// "ValueStep" alone starts above 0: its range is 1 to 10, though a fresh item reads 0 and a
// written 11 is kept. The 40 rows match the count given to VideoStandIn, and index 40 is the first
// to report all limits as 0.
const std::vector<FieldCase> kVideo = {
    {0, "PictureMode", kInteger, 3, 0},
    {1, "Brightness", kInteger, 100, 0},
    {2, "Contrast", kInteger, 100, 0},
    {3, "Saturation", kInteger, 100, 0},
    {4, "Hue", kInteger, 100, 0},
    {5, "Sharpness", kInteger, 100, 0},
    {6, "Backlight", kInteger, 10, 0},
    {7, "ColorTemp", kInteger, 2, 0},
    {8, "BlueStretch", kInteger, 2, 0},
    {9, "WhiteStretch", kInteger, 3, 0},
    {10, "BlackStretch", kInteger, 4, 0},
    {11, "DCI", kInteger, 1, 0},
    {12, "SkinTone", kInteger, 100, 0},
    {13, "MEMC", kInteger, 3, 0},
    {14, "NR", kInteger, 3, 0},
    {15, "MPEGNR", kInteger, 3, 0},
    {16, "Cinema", kInteger, 1, 0},
    {17, "DemoMEMC", kInteger, 1, 0},
    {18, "Demo3D", kInteger, 1, 0},
    {19, "DemoDCI", kInteger, 1, 0},
    {20, "DemoColor", kInteger, 1, 0},
    {21, "DemoNR", kInteger, 1, 0},
    {22, "DemoMNR", kInteger, 1, 0},
    {23, "DemoBNR", kInteger, 1, 0},
    {24, "DemoAPL", kInteger, 1, 0},
    {25, "DemoBlackExt", kInteger, 1, 0},
    {26, "DemoWhiteExt", kInteger, 1, 0},
    {27, "DemoHSharpness", kInteger, 1, 0},
    {28, "DemoVSharpness", kInteger, 1, 0},
    {29, "DemoDCTI", kInteger, 1, 0},
    {30, "DemoACR", kInteger, 1, 0},
    {31, "DemoEdge", kInteger, 1, 0},
    {32, "DemoMotion", kInteger, 1, 0},
    {33, "Demo32Detection", kInteger, 1, 0},
    {34, "DemoUVCoring", kInteger, 1, 0},
    {35, "DemoSuperResolution", kInteger, 1, 0},
    {36, "SuperResolution", kInteger, 4, 0},
    {37, "ValueStep", kInteger, 10, 0, 1},
    {38, "DynamicBacklight", kInteger, 1, 0},
    {39, "Freeze", kInteger, 1, 0},
};

}  // namespace

// Classes appear both with 0 items and with one or more, because names, types and limits must be
// the same even when there is no item to hold a value. Row order matters to the lookup in the
// settings tests: it takes the first row of a class that has a slot name and replaces the item
// count in a copy. On("DSetup", 1), for example, starts from the 0-item row and never picks the
// one whose slot name is null. The very first row is its fallback after reporting an unknown
// class.
const std::vector<SetCase>& SettingsAndFactoryCases() {
  static const std::vector<SetCase> cases = {
      // class, slot, items, any name is field 0, fields, constructor
      {"DAudio", "DataAudio", 0, false, kAudio, &Make<DAudio>},
      {"DAudio", "DataAudio", 2, false, kAudio, &Make<DAudio>},
      {"DScreen", "DataScreen", 0, false, kScreen, &Make<DScreen>},
      {"DScreen", "DataScreen", 2, false, kScreen, &Make<DScreen>},
      {"DSetup", "DataSetup", 0, false, kSetup, &Make<DSetup>},
      {"DSetup", "DataSetup", 1, false, kSetup, &Make<DSetup>},
      {"DSetup", nullptr, 2, false, kSetup, &Make<DSetup>},
      {"DTime", "DataTime", 0, false, kTime, &Make<DTime>},
      {"DTime", "DataTime", 2, false, kTime, &Make<DTime>},
      {"DVideo", "DataVideo", 0, false, kVideo, &Make<DVideo>},
      {"DVideo", "DataVideo", 2, false, kVideo, &Make<DVideo>},
  };
  // The list is a function-local static, built once and kept until the program ends, so callers
  // may hold references to its rows. It is const and shared by all tests; one that needs another
  // item count changes its own copy.
  return cases;
}

}  // namespace datatest
