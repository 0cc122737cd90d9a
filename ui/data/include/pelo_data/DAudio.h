// The sound settings (slot "DataAudio"; the application class builds it with 0 items and answers
// one item itself): volumes, balance, tone, equaliser, outputs, the volume controls' step and the
// sound effects. Integers only. Field 17 has no name but keeps an integer of its own.
#pragma once

#include "pelo_data/table_data_set.h"

class DAudio : public pelodata::TableDataSet {
 public:
  // Field indices.
  enum : int {
    kLSVolume = 0,
    kHPVolume = 1,
    kBalance = 2,
    kTreble = 3,
    kBass = 4,
    kMute = 5,
    kEqualizerMode = 6,
    kAudioEqualizer1 = 7,
    kAudioEqualizer2 = 8,
    kAudioEqualizer3 = 9,
    kAudioEqualizer4 = 10,
    kAudioEqualizer5 = 11,
    kSoundType = 12,
    kHPAudio = 13,
    kSPDIF = 14,
    kValueStep = 15,
    kSoundEffect = 16,
    kUnnamed17 = 17,
    kSPDIFDataFormat = 18,
    kSPDIFSampleFrequency = 19,
    kCorvaneAudio3D = 20,
    kAutoVolume = 21,
    kBeeper = 22,
    kATVSoundType = 23,
    kSurround = 24,
    kAVC = 25,
    kHPMute = 26,
    kAudioMode = 27,
  };

  DAudio(unsigned int itemCount, peloxx::IDataSlot* slot);
};
