// The SPDIF output's channel status: the first 40 bits of the consumer channel-status block, kept in
// a shadow buffer and written whole to page 47 registers 112 to 116.
#include "audio_ulbi.h"

uint8_t s_SPDIFStatus[5] = {0, 0, 0, 0, 0};

namespace {

constexpr uint8_t kStatusPage = 47;
constexpr uint8_t kStatusReg = 112;

// The bits this driver owns, beside the category (8-14) and the sample frequency (24-27).
const uint8_t kZeroBits[] = {0, 1, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30, 31, 32, 34, 35,
                             36, 37, 38, 39};

void Fill(uint8_t category, uint8_t frequency) {
  for (uint8_t bit : kZeroBits) kdSetStatusBit(s_SPDIFStatus, bit, 0);
  for (uint8_t i = 0; i < 7; i++) kdSetStatusBit(s_SPDIFStatus, uint8_t(8 + i), (category >> i) & 1);
  for (uint8_t i = 0; i < 4; i++) kdSetStatusBit(s_SPDIFStatus, uint8_t(24 + i), (frequency >> i) & 1);
  kdSetStatusBit(s_SPDIFStatus, 33, 1);  // sample word length: 16 bits
}

}  // namespace

void kdAudioResetSPDIFRecords() {
  for (uint8_t& b : s_SPDIFStatus) b = 0;
}

void kdSetStatusBit(uint8_t* buffer, uint8_t bit, uint8_t value) {
  if (!buffer || bit >= 40) return;
  uint8_t& b = buffer[bit / 8];
  b = uint8_t((b & ~(1u << (bit % 8))) | ((value & 1u) << (bit % 8)));
}

void kdWriteSPDIFStatus(void) {
  for (uint8_t i = 0; i < 5; i++) kdAudioWriteReg(kStatusPage, uint8_t(kStatusReg + i), s_SPDIFStatus[i]);
}

uint8_t kdGetSPDIFInput(void) { return s_AudioCommon.ucSPDIFInput; }

uint8_t kdGetSPDIFCategory(void) {
  const uint8_t ch = s_AudioCommon.ucSPDIFInput;
  if (ch >= 3) return 0;
  const uint8_t input = s_AudioStructArray[ch].ucInput;
  return input == AUD_INPUT_HDMI || input == AUD_INPUT_DIG ? 100 : 0;
}

uint8_t kdGetSPDIFSampleFreq(void) {
  if (s_AudioCommon.ucSPDIFInput != 2 || s_AudioStructArray[2].ucInput != AUD_INPUT_HDMI) return 2;
  switch (s_AudioStructArray[2].dwSampleRate) {
    case 32000: return 3;
    case 44100: return 0;
    default: return 2;
  }
}

void kdDefaultSPDIFStatus(void) {
  Fill(0, 2);  // 48 kHz
  kdWriteSPDIFStatus();
}

void kdUpdateSPDIFStatus(void) {
  const uint8_t category = kdGetSPDIFCategory();
  const uint8_t frequency = kdGetSPDIFSampleFreq();
  Fill(category, frequency);
  kdWriteSPDIFStatus();
}
