// The field table of DVideo.
#include "pelo_data/DVideo.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DVideo::kPictureMode,         "PictureMode",         FieldType::kInteger, 0, 3,   0},
    {DVideo::kBrightness,          "Brightness",          FieldType::kInteger, 0, 100, 0},
    {DVideo::kContrast,            "Contrast",            FieldType::kInteger, 0, 100, 0},
    {DVideo::kSaturation,          "Saturation",          FieldType::kInteger, 0, 100, 0},
    {DVideo::kHue,                 "Hue",                 FieldType::kInteger, 0, 100, 0},
    {DVideo::kSharpness,           "Sharpness",           FieldType::kInteger, 0, 100, 0},
    {DVideo::kBacklight,           "Backlight",           FieldType::kInteger, 0, 10,  0},
    {DVideo::kColorTemp,           "ColorTemp",           FieldType::kInteger, 0, 2,   0},
    {DVideo::kBlueStretch,         "BlueStretch",         FieldType::kInteger, 0, 2,   0},
    {DVideo::kWhiteStretch,        "WhiteStretch",        FieldType::kInteger, 0, 3,   0},
    {DVideo::kBlackStretch,        "BlackStretch",        FieldType::kInteger, 0, 4,   0},
    {DVideo::kDCI,                 "DCI",                 FieldType::kInteger, 0, 1,   0},
    {DVideo::kSkinTone,            "SkinTone",            FieldType::kInteger, 0, 100, 0},
    {DVideo::kMEMC,                "MEMC",                FieldType::kInteger, 0, 3,   0},
    {DVideo::kNR,                  "NR",                  FieldType::kInteger, 0, 3,   0},
    {DVideo::kMPEGNR,              "MPEGNR",              FieldType::kInteger, 0, 3,   0},
    {DVideo::kCinema,              "Cinema",              FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoMEMC,            "DemoMEMC",            FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemo3D,              "Demo3D",              FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoDCI,             "DemoDCI",             FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoColor,           "DemoColor",           FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoNR,              "DemoNR",              FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoMNR,             "DemoMNR",             FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoBNR,             "DemoBNR",             FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoAPL,             "DemoAPL",             FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoBlackExt,        "DemoBlackExt",        FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoWhiteExt,        "DemoWhiteExt",        FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoHSharpness,      "DemoHSharpness",      FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoVSharpness,      "DemoVSharpness",      FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoDCTI,            "DemoDCTI",            FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoACR,             "DemoACR",             FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoEdge,            "DemoEdge",            FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoMotion,          "DemoMotion",          FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemo32Detection,     "Demo32Detection",     FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoUVCoring,        "DemoUVCoring",        FieldType::kInteger, 0, 1,   0},
    {DVideo::kDemoSuperResolution, "DemoSuperResolution", FieldType::kInteger, 0, 1,   0},
    {DVideo::kSuperResolution,     "SuperResolution",     FieldType::kInteger, 0, 4,   0},
    {DVideo::kValueStep,           "ValueStep",           FieldType::kInteger, 1, 10,  0},
    {DVideo::kDynamicBacklight,    "DynamicBacklight",    FieldType::kInteger, 0, 1,   0},
    {DVideo::kFreeze,              "Freeze",              FieldType::kInteger, 0, 1,   0},
};

// The 40 rows are all integers, so the text calls find nothing to act on: for a valid item and
// field, GetString gives an empty text of 0 bytes and SetString stores nothing, both without a
// report. GetFieldType returns 0 for each of these names and for an unknown one too; only the
// report tells them apart. The limits are answers for callers, since SetInteger stores its value
// without comparing it to them. "ValueStep" at position 37 is the one row whose minimum is 1, so
// GetMinValue(0, 37) returns 1.
PELO_DATA_TABLE(DVideo, pelodata::NameRule::kCompare, kRows);

}  // namespace

// The slot gets this pointer while the base constructor is still running, before the DVideo part
// of the object begins. A virtual call made by the slot at that moment reaches TableDataSet's
// version, not an override in DVideo or in a class derived from it. State that such an override
// needs is therefore not ready when SetDataSet runs. The base can answer by then, because its
// storage and itemCount_ are set before the slot is told. Keep that order if work is added here,
// and remember that code in this body would run after the set is already visible through the slot.
DVideo::DVideo(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
