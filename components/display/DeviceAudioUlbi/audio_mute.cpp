// Mute reasons and levels: each reason owns one bit of a channel's ucInnerMute and the channel's
// mute register is on while any bit is set; volume with its shift, balance, headphone gain, source
// prescales, loudness, automatic volume levelling and the equaliser switches.
#include "audio_driver.h"

namespace {

// Turns mute requests, volume, balance and tone settings into masked writes on the audio block's
// paged registers. Mute requests meet in kdInnerMute, which updates the channel's reason byte and
// then derives the register from the whole byte, so independent callers cannot unmute each other.
// Volume and balance are also kept in s_AudioStructArray, because a balance change sends the
// stored volume again. The second CPU's handlers and the per-channel check combine these mutes
// with the lip-sync engine, while the DAC, SPDIF and equaliser switches write registers only.
constexpr uint8_t kProcPage = 55;
constexpr uint8_t kDACPage = 57;
constexpr uint8_t kEQPage = 58;
constexpr uint8_t kMuteReg[AUDIO_CHANNEL_MAX] = {83, 91, 99, 107};  // bits 0-1: 3 muted
constexpr uint8_t kDACMuteReg[3] = {8, 50, 66};                    // bit 7: muted
constexpr uint8_t kSPDIFMuteReg = 118;                              // bit 7: playing
constexpr uint8_t kVolumeLeft[3] = {80, 88, 96};
constexpr uint8_t kVolumeRight[3] = {81, 89, 97};
constexpr uint8_t kVolumeHigh[3] = {82, 90, 98};  // bits 0-2 left, 3-5 right
constexpr uint8_t kBalanceReg[2] = {84, 92};
constexpr uint8_t kHeadphoneReg = 29;
constexpr uint8_t kPrescaleReg[5] = {7, 19, 27, 35, 43};
constexpr uint8_t kPrescaleTopReg = 47;
constexpr uint8_t kPrescaleTopBit[5] = {4, 3, 2, 1, 0};
constexpr uint8_t kLevelReg = 138;  // bits 0-1 loudness, bit 2 AVL
constexpr uint8_t kEQReg = 252;
constexpr int32_t kShiftCountMax = 15;  // the gain code is 16 bits wide

bool ValidChannel(uint8_t ch, uint8_t reason) {
  if (ch < AUDIO_CHANNEL_MAX && reason < 8) return true;
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_SEVERE, "Inner mute of channel %d, reason %d refused\n", ch, reason);
  return false;
}

uint8_t MuteRegOf(uint8_t ch) { return kMuteReg[ch < AUDIO_CHANNEL_MAX ? ch : 0]; }

}  // namespace

// With user mute (bit 0) and volume zero (bit 2) both set the byte is 5; clearing volume zero
// leaves 1, so the register stays at 3 until user mute goes too.
void kdInnerMute(uint8_t ch, uint8_t reason, uint8_t on) {
  if (!ValidChannel(ch, reason)) return;
  uint8_t& set = s_AudioStructArray[ch].ucInnerMute;
  set = kdSetBit(set, reason, on);
  kdSetMuteReg(ch, set != 0);
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "CH:%d, Type:%d, bMute:%d, Current InnerMute:%d\n", ch, reason, on, set);
}

void kdMuteChannel(uint8_t ch, uint8_t on) {
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "kdMuteChannel:%d, %d\n", ch, on);
  kdInnerMute(ch, E_INNERMUTE_AUDIOSTART, on);
}

// Changes the record only; the mute register keeps its state until kdInnerMute next derives it.
void kdClearInnerMuteStatus(uint8_t ch, uint8_t reason) {
  if (!ValidChannel(ch, reason)) return;
  s_AudioStructArray[ch].ucInnerMute = kdSetBit(s_AudioStructArray[ch].ucInnerMute, reason, 0);
}

// Returns the masked bit, not 0 or 1: reason 3 reads as 8 when set. Test it against zero.
uint8_t kdGetInnerMuteStatus(uint8_t ch, uint8_t reason) {
  if (!ValidChannel(ch, reason)) return 0;
  return uint8_t(s_AudioStructArray[ch].ucInnerMute & (1u << reason));
}

uint8_t kdSetBit(uint8_t byte, uint8_t bit, uint8_t on) {
  if (bit > 7) return byte;
  return on ? uint8_t(byte | (1u << bit)) : uint8_t(byte & ~(1u << bit));
}

void kdSetMuteReg(uint8_t ch, uint8_t on) {
  const uint8_t reg = MuteRegOf(ch);
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "[A]Prev Mute Reg:%d\n", kdAudioReadReg(kProcPage, reg) & 3);
  kdAudioWriteMask(kProcPage, reg, 0x03, on ? 3 : 0);
}

uint8_t kdGetMuteReg(uint8_t ch) {
  const uint8_t bits = kdAudioReadReg(kProcPage, MuteRegOf(ch)) & 3;
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "[A]Current Mute Reg:%d\n", bits);
  return bits != 0;
}

void kdMuteDAC(uint8_t dac, uint8_t on) {
  if (dac < 3) kdAudioWriteMask(kDACPage, kDACMuteReg[dac], 0x80, on ? 0x80 : 0);
}

void kdMuteSPDIF(uint8_t on) { kdAudioWriteMask(kProcPage, kSPDIFMuteReg, 0x80, on ? 0 : 0x80); }

// Writes the registers directly and leaves ucInnerMute alone, so the next kdInnerMute on a channel
// decides its register from the reasons again.
void kdMuteAllOutputs(uint8_t on) {
  for (uint8_t ch = 0; ch < AUDIO_CHANNEL_MAX; ch++) kdSetMuteReg(ch, on);
  for (uint8_t dac = 0; dac < 3; dac++) kdMuteDAC(dac, on);
  kdMuteSPDIF(on);
}

void kdOn2ndMipsDead(void) {
  for (uint8_t ch = 0; ch < s_AudioCommon.ucChannelCount && ch < AUDIO_CHANNEL_MAX; ch++) {
    // Muted before lip sync stops, so the channel is already silent when its delay path halts;
    // kdOn2ndMipsReset mirrors this by restarting first and unmuting last.
    kdInnerMute(ch, E_INNERMUTE_MIPSRESET, 1);
    kdStopLipSync(ch);
  }
}

void kdOn2ndMipsReset(void) {
  for (uint8_t ch = 0; ch < s_AudioCommon.ucChannelCount && ch < AUDIO_CHANNEL_MAX; ch++) {
    kdRestartLipSync(ch);
    kdInnerMute(ch, E_INNERMUTE_MIPSRESET, 0);
  }
}

void kdCheckInnerMuteLogic(uint8_t ch) {
  if (ch >= AUDIO_CHANNEL_MAX) return;
  const uint8_t src = kdGetSRC(ch);
  kdRawCheckSRCStatue(src);
  // Withdraws the audio-start reason alone; the channel stays muted while another reason is set.
  if (s_AudioCommon.bSRCLock[src] == 1) kdMuteChannel(ch, 0);
  const uint8_t mode = s_AudioCommon.ucLipConfigMode ? kdGetLipWorkMode(ch) : kdGetDefaultLipMode(ch);
  if (mode == LIP_MODE_DELAY || mode == LIP_MODE_MASTER || mode == LIP_MODE_MELODY) kdCheckLipsyncStatus(ch, mode);
  // Called for its log line; the result is not used.
  kdGetMuteReg(ch);
}

// Volume 100 with shiftVolume 0 shifts by 2: 0x400 + 400 = 0x590, so both sides get high bits 5
// and low byte 0x90. Channel 3 has no volume registers and is only logged.
void kdSetVolume(uint8_t ch, uint8_t volume) {
  if (ch == 0) kdInnerMute(0, E_INNERMUTE_VOLUME_ZERO, volume == 0);
  int32_t shift = ch < AUDIO_CHANNEL_MAX ? s_AudioStructArray[ch].shiftVolume + 2 : 2;
  if (shift < 0) shift = 0;
  if (shift > kShiftCountMax) shift = kShiftCountMax;
  const uint16_t code = uint16_t(0x400u + (uint32_t(volume) << shift));
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "kdSetVolume CH %u, Vol %u, VolumeSetting:%u\n", ch, volume, code);
  if (ch > 2) return;
  s_AudioStructArray[ch].ucVolume = volume;
  const uint8_t high = uint8_t((code >> 8) & 0x07);
  kdAudioWriteMask(kProcPage, kVolumeHigh[ch], 0x07, high);
  kdAudioWriteReg(kProcPage, kVolumeLeft[ch], uint8_t(code));
  kdAudioWriteMask(kProcPage, kVolumeHigh[ch], 0x38, uint8_t(high << 3));
  kdAudioWriteReg(kProcPage, kVolumeRight[ch], uint8_t(code));
}

void kdSetBalance(uint8_t ch, uint8_t balance) {
  if (ch > 1) return;
  uint8_t value;
  // The ends jump to -127 and 127; between them the value is the signed distance from 50, so 30
  // gives -20 (0xEC) and 70 gives 20.
  if (balance == 0) value = 0x81;
  else if (balance == 100) value = 0x7F;
  else if (balance == 50 || balance > 100) value = 0;
  else value = uint8_t(int8_t(int(balance) - 50));
  s_AudioStructArray[ch].ucBalance = balance;
  kdAudioWriteReg(kProcPage, kBalanceReg[ch], value);
  kdSetVolume(ch, s_AudioStructArray[ch].ucVolume);
}

void kdSetHeadphoneVolume(uint8_t v) {
  if (v > 100) return;
  float gain;
  // Two slopes meet at gain 40: 25 gives 20, 75 gives 43 and 100 gives 46, fractions cut off.
  if (v <= 50) gain = float(50 - v) / 50.0f * -40.0f + 40.0f;
  else gain = float(v - 50) / 50.0f * 6.0f + 40.0f;
  kdAudioWriteMask(kDACPage, kHeadphoneReg, 0x3F, uint8_t(int(gain)));
}

void kdSetPrescale(uint8_t group, uint8_t value) {
  if (group > 4) return;
  // The six-bit value is split: bits 0-4 go to bits 3-7 here, bit 5 to the group's bit in the
  // shared top register. 37 writes 0x28 and sets the top bit.
  kdAudioWriteMask(kProcPage, kPrescaleReg[group], 0xF8, uint8_t(value * 8));
  const uint8_t bit = uint8_t(1u << kPrescaleTopBit[group]);
  kdAudioWriteMask(kProcPage, kPrescaleTopReg, bit, (value & 0x20) ? bit : 0);
}

void kdSetLoudness(uint8_t option) {
  static const uint8_t kValue[3] = {0, 1, 3};
  if (option < 3) kdAudioWriteMask(kProcPage, kLevelReg, 0x03, kValue[option]);
}

void kdEnableAVL(uint8_t on) { kdAudioWriteMask(kProcPage, kLevelReg, 0x04, on ? 0x04 : 0); }

void kdEnableEQ(uint8_t on) {
  // Switching on sets bits 0-2, switching off clears only bits 0-1, so bit 2 keeps its state.
  if (on) kdAudioWriteMask(kEQPage, kEQReg, 0x07, 7);
  else kdAudioWriteMask(kEQPage, kEQReg, 0x03, 0);
}

void kdAudio3BEQOption(uint8_t option) {
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "kdAudio3BEQOption:%d", option);
  static const uint8_t kBands[3] = {2, 1, 0};
  if (option > 2) return;
  kdAudioWriteMask(kProcPage, 87, 0x03, kBands[option]);
  kdAudioWriteMask(kProcPage, 95, 0x02, 0);
  // Option 2 selects band value 0 and switches the equaliser off; 0 and 1 switch it on.
  kdEnableEQ(option != 2);
}
