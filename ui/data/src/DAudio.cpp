// The field table of DAudio.
#include "pelo_data/DAudio.h"

namespace {

using pelodata::FieldType;

// index, name, type, min, max, max length
constexpr pelodata::Field kRows[] = {
    {DAudio::kLSVolume,             "LSVolume",             FieldType::kInteger, 0,   100, 0},
    {DAudio::kHPVolume,             "HPVolume",             FieldType::kInteger, 0,   100, 0},
    {DAudio::kBalance,              "Balance",              FieldType::kInteger, -50, 50,  0},
    {DAudio::kTreble,               "Treble",               FieldType::kInteger, 0,   100, 0},
    {DAudio::kBass,                 "Bass",                 FieldType::kInteger, 0,   100, 0},
    {DAudio::kMute,                 "Mute",                 FieldType::kInteger, 0,   1,   0},
    {DAudio::kEqualizerMode,        "EqualizerMode",        FieldType::kInteger, 0,   3,   0},
    {DAudio::kAudioEqualizer1,      "AudioEqualizer1",      FieldType::kInteger, 0,   100, 0},
    {DAudio::kAudioEqualizer2,      "AudioEqualizer2",      FieldType::kInteger, 0,   100, 0},
    {DAudio::kAudioEqualizer3,      "AudioEqualizer3",      FieldType::kInteger, 0,   100, 0},
    {DAudio::kAudioEqualizer4,      "AudioEqualizer4",      FieldType::kInteger, 0,   100, 0},
    {DAudio::kAudioEqualizer5,      "AudioEqualizer5",      FieldType::kInteger, 0,   100, 0},
    {DAudio::kSoundType,            "SoundType",            FieldType::kInteger, 0,   3,   0},
    {DAudio::kHPAudio,              "HPAudio",              FieldType::kInteger, 0,   1,   0},
    {DAudio::kSPDIF,                "SPDIF",                FieldType::kInteger, 0,   1,   0},
    {DAudio::kValueStep,            "ValueStep",            FieldType::kInteger, 1,   10,  0},
    {DAudio::kSoundEffect,          "SoundEffect",          FieldType::kInteger, 0,   2,   0},
    {DAudio::kUnnamed17,            nullptr,                FieldType::kInteger, 0,   0,   0},
    {DAudio::kSPDIFDataFormat,      "SPDIFDataFormat",      FieldType::kInteger, 0,   1,   0},
    {DAudio::kSPDIFSampleFrequency, "SPDIFSampleFrequency", FieldType::kInteger, 0,   2,   0},
    {DAudio::kCorvaneAudio3D,       "CorvaneAudio3D",       FieldType::kInteger, 0,   1,   0},
    {DAudio::kAutoVolume,           "AutoVolume",           FieldType::kInteger, 0,   1,   0},
    {DAudio::kBeeper,               "Beeper",               FieldType::kInteger, 0,   1,   0},
    {DAudio::kATVSoundType,         "ATVSoundType",         FieldType::kInteger, 0,   2,   0},
    {DAudio::kSurround,             "Surround",             FieldType::kInteger, 0,   1,   0},
    {DAudio::kAVC,                  "AVC",                  FieldType::kInteger, 0,   1,   0},
    {DAudio::kHPMute,               "HPMute",               FieldType::kInteger, 0,   1,   0},
    {DAudio::kAudioMode,            "AudioMode",            FieldType::kInteger, 0,   3,   0},
};

// Row 17 has a null name and the range 0 to 0, yet it must stay: it keeps SPDIFDataFormat at
// position 18 and the rows after it in step with their indexes. Code that walks the names has to
// expect that null pointer. Two ranges do not start at 0. Balance runs from -50 to 50, so its
// midpoint is 0 and not 50 as for Treble and Bass, and ValueStep runs from 1 to 10, so a zero step
// is outside its range.
PELO_DATA_TABLE(DAudio, pelodata::NameRule::kCompare, kRows);

}  // namespace

// The constructor sets no field itself and only forwards its arguments with the table. A minimum
// above zero matters to whoever fills the items: a zeroed item is within range for Balance, but
// not for ValueStep, whose lowest value is 1.
DAudio::DAudio(unsigned int itemCount, peloxx::IDataSlot* slot) : TableDataSet(kTable, itemCount, slot) {}
