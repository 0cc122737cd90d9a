// The channel driver: inputs, the start sequence of a channel, the sample-rate converters' lock,
// the HDMI audio format, the release of the lip-sync mute and the sample data width.
#include <atomic>
#include <initializer_list>

#include "audio_driver.h"
#include "hyxrt/hyxrt.h"

namespace {

constexpr uint8_t kProcPage = 55;
constexpr uint8_t kLipPage = 56;
constexpr uint8_t kSRCStatusReg = 162;  // bit 4: SRC 0 locked, bit 0: SRC 1 locked
constexpr uint8_t kSRCBypassReg = 160;  // bit 6: SRC 0 bypassed, bit 2: SRC 1 bypassed
constexpr uint8_t kFIFOResetReg = 46;
constexpr uint8_t kHDMIPage = 43;       // the video processor's HDMI receiver page
constexpr uint8_t kHDMIFormatReg = 199;  // indirect, bit 1: compressed audio
constexpr uint8_t kHDMIStatusReg = 22;   // direct, bit 1 set: audio not ready

// Install_NotifierFunc stores this pointer without taking the audio mutex, so it is atomic and
// readers load it whole.
std::atomic<TAudioNotifierFunc> s_Notifier{nullptr};
std::atomic<TSOCDataFunc> s_SOCData{nullptr};
std::atomic<HYX_Logger*> s_UlbiLog{nullptr};

bool ValidChannel(uint8_t ch) {
  if (ch < AUDIO_CHANNEL_MAX) return true;
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_SEVERE, "Audio channel %d refused\n", ch);
  return false;
}

// With ucLipConfigMode zero, its initial value, the mode is derived from the channel's input and
// format; otherwise kdGetLipWorkMode supplies it.
uint8_t WorkModeOf(uint8_t ch) {
  return s_AudioCommon.ucLipConfigMode ? kdGetLipWorkMode(ch) : kdGetDefaultLipMode(ch);
}

// These are the modes kdCheckLipsyncStatus can test. The lip-sync inner mute is raised just for
// them, because in another mode no check would come to lift it.
bool ChecksLipSync(uint8_t mode) { return mode == LIP_MODE_DELAY || mode == LIP_MODE_MASTER || mode == LIP_MODE_MELODY; }

}  // namespace

// Follows the sample width: kdConfigAUDDataWidth sets 256 for 16 bits and 240 for 24 bits.
uint32_t _LIP_INT_LENGTH_ = 256;

// Two threads may both find the cache empty and both ask for the logger; each then stores what it
// got under the same name. A null result is not kept as final, so the next call asks again.
HYX_Logger* kdAudioUlbiLog() {
  HYX_Logger* log = s_UlbiLog.load();
  if (!log) {
    log = HYX_LogManager::GetLogger("DeviceAudioUlbi");
    s_UlbiLog.store(log);
  }
  return log;
}

TAudioNotifierFunc kdGetAudioNotifier(void) { return s_Notifier.load(); }
void kdSetAudioNotifier(TAudioNotifierFunc fn) { s_Notifier.store(fn); }
TSOCDataFunc kdGetSOCDataFunc(void) { return s_SOCData.load(); }
void kdSetSOCDataFunc(TSOCDataFunc fn) { s_SOCData.store(fn); }

void kdAudioStart(uint8_t ch) { kdAudioStartEx(ch); }

// While the flag is set, kdAudioTick and kdCheckHDMIDataFormat leave the channel alone, so a
// half-finished start is not judged or restarted. An out-of-range channel is ignored without a log
// line.
void EnterAudioStart(uint8_t ch) {
  if (ch < AUDIO_CHANNEL_MAX) s_AudioStructArray[ch].bSwitchingSource = 1;
}

void LeaveAudioStart(uint8_t ch) {
  if (ch < AUDIO_CHANNEL_MAX) s_AudioStructArray[ch].bSwitchingSource = 0;
}

// Channels at or above ucChannelCount stay untouched, so with the initial count of 3 channel 3 is
// not reset. Four mute reasons are cleared here; E_INNERMUTE_NOINPUT is not among them and stays
// under kdSelectInput's control.
void kdResetChannelState(uint8_t ch) {
  if (ch >= s_AudioCommon.ucChannelCount || ch >= AUDIO_CHANNEL_MAX) return;
  AudioStruct& a = s_AudioStructArray[ch];
  a.dwSampleRate = a.dwOutRate = 48000;
  a.ucDataFormat = 0;
  a.bI2SStopped = 0;
  for (uint8_t reason : {E_INNERMUTE_AUDIOSTART, E_INNERMUTE_LIPSYNC_LOCK, E_INNERMUTE_MIPSRESET, E_INNERMUTE_LIPSYNC})
    kdClearInnerMuteStatus(ch, reason);
  // Drops a pending kdSRCLocked call, so an unmute scheduled before a restart cannot fire into the
  // new start.
  a.timer = AudioTimer{0, 0, nullptr};
}

// Mutes first, then sets routing, converter and lip sync, and unmutes at the end if the converter
// allows it. It can be entered again for the same channel through kdCheckSRCStatue when the lock
// has just been lost.
void kdAudioStartEx(uint8_t ch) {
  if (!ValidChannel(ch)) return;
  AudioStruct& a = s_AudioStructArray[ch];
  EnterAudioStart(ch);
  kdResetChannelState(ch);
  kdMuteChannel(ch, 1);
  const uint8_t mode = WorkModeOf(ch);
  // kdResetChannelState has zeroed the format, so it is read again here. The tick later compares
  // against this value to notice a change.
  a.ucDataFormat = kdGetHDMIDataFormat(ch);
  a.dwSampleRate = 48000;

  const uint32_t table = s_AudioConfig.dwInputID[ch];
  const uint32_t plusTable = s_AudioConfig.dwInputPlusID[ch];

  kdInnerMute(ch, E_INNERMUTE_LIPSYNC, s_AudioCommon.bMuteDelay && ChecksLipSync(mode) ? 1 : 0);

  // Routing: a channel without input follows channel 0's.
  const uint8_t input = a.ucInput == AUD_INPUT_NONE ? s_AudioStructArray[0].ucInput : a.ucInput;
  uint8_t index = input;
  // Channel 2 takes the AUD_INPUT_DIG row for compressed HDMI audio when AC3 is supported. Just
  // the row changes: input still says HDMI for the test of the second table below.
  if (ch == 2 && input == AUD_INPUT_HDMI && s_AudioCommon.bSupportAC3 && a.ucDataFormat == 1) index = AUD_INPUT_DIG;
  kdAUDWriteRegTable(table, index);
  if (input != AUD_INPUT_DIG && input != AUD_INPUT_DIG2 && input != AUD_INPUT_ATV && input != AUD_INPUT_HDMI)
    kdAUDWriteRegTable(plusTable, input);

  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "[SRC] CH:%d, SRC:%d, Fmt:%d\n", ch, kdGetSRC(ch), a.ucDataFormat);
  // Compressed data must go round the converter. Channel 1 shares SRC 0 with channel 0, so it
  // leaves the bypass alone; otherwise its own format would override channel 0's choice.
  if (ch != 1) kdSetSRCBypass(kdGetSRC(ch), a.ucDataFormat == 1);

  if (ch == 0) {
    kdAUDWriteRegTable(s_AudioConfig.dwClkID, a.ucDataFormat == 1 ? 1 : 0);
    if (a.ucInput == AUD_INPUT_HDMI) kdRouteSPDIFForFormat(a.ucDataFormat);
    // The pointer is loaded once, so the test and both calls use the same function even if another
    // one is installed meanwhile.
    if (TAudioNotifierFunc notify = kdGetAudioNotifier()) {
      UN_VEXOAUD_NotifyParam format = {};
      format.bytes[0] = ch;
      format.bytes[4] = a.ucDataFormat;
      notify(VEXOAUD_NOTIFY_DATA_FORMAT, format);
      UN_VEXOAUD_NotifyParam rate = {};
      rate.bytes[0] = ch;
      rate.bytes[4] = 1;
      rate.words[2] = 48000;
      notify(VEXOAUD_NOTIFY_SAMPLE_RATE, rate);
    }
  }

  StartLipSync(ch, 48000, mode);

  // On a converter path the mute is lifted only after a fresh look at the lock. Without lock the
  // channel stays muted; a later tick that sees the lock arrive schedules kdSRCLocked to unmute
  // it. The other modes do not wait for a converter.
  if (kdIsSRCPathMode(mode)) {
    const uint8_t src = kdGetSRC(ch);
    kdCheckSRCStatue(src);
    if (s_AudioCommon.bSRCLock[src]) {
      kdMuteChannel(ch, 0);
    } else {
      HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "SRC unlock, keep mute, CH:%d\n", ch);
    }
  } else {
    kdMuteChannel(ch, 0);
  }
  // A first attempt to lift the lip-sync mute; if it shows no progress yet, the tick keeps trying.
  if (ChecksLipSync(mode)) kdCheckLipsyncStatus(ch, mode);
  LeaveAudioStart(ch);
}

// The input is recorded before the start, which reads it for routing, format and mode. Choosing
// AUD_INPUT_NONE raises the no-input mute and does not start the channel.
void kdSelectInput(uint8_t ch, uint8_t input) {
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "VEXO Audio CH:%d,  Input: %d\n", ch, input);
  if (!ValidChannel(ch)) return;
  s_AudioStructArray[ch].ucInput = input;
  if (input != AUD_INPUT_NONE) {
    kdInnerMute(ch, E_INNERMUTE_NOINPUT, 0);
    kdAudioStart(ch);
  } else {
    kdInnerMute(ch, E_INNERMUTE_NOINPUT, 1);
  }
}

uint8_t kdGetSRC(uint8_t ch) { return ch == 2 ? 1 : 0; }

// Bit n stands for channel n: SRC 0 gives 0x03, channels 0 and 1, and SRC 1 gives 0x04, channel 2.
uint8_t kdGetChannelsBySRC(uint8_t src) {
  switch (src) {
    case 0: return 0x03;
    case 1: return 0x04;
    default: return 0x01;
  }
}

// The result is the mask bit itself, not 1: mask 0x04 with channel 2 gives 4. Test it for non-zero
// only.
uint8_t IsSRCContainChannel(uint8_t mask, uint8_t ch) { return uint8_t(mask & (1u << (ch & 7))); }

uint8_t kdIsSRCPathMode(uint8_t mode) { return mode != LIP_MODE_MELODY && mode != LIP_MODE_UNREADY; }

// The result goes into bSRCLock; the return value is 0 in every case and says nothing about the
// lock.
uint8_t kdRawCheckSRCStatue(uint8_t src) {
  if (src == 0) {
    s_AudioCommon.bSRCLock[0] = (kdAudioReadReg(kProcPage, kSRCStatusReg) >> 4) & 1;
  } else if (src == 1) {
    s_AudioCommon.bSRCLock[1] = kdAudioReadReg(kProcPage, kSRCStatusReg) & 1;
  }
  return 0;
}

// Acts on the change between the stored and the fresh lock state, for those channels of the
// converter whose mode runs through it. A gained lock leads to a delayed unmute, a lost one to a
// full restart, which mutes again.
void kdCheckSRCStatue(uint8_t src) {
  if (src > 1) {
    HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "Invalid ucSRC \n");
    return;
  }
  const uint8_t was = s_AudioCommon.bSRCLock[src];
  const uint8_t mask = kdGetChannelsBySRC(src);
  // The new state is stored before channels are handled. A kdAudioStart below comes back into this
  // function and then finds both states equal, which ends the recursion unless the lock has
  // changed again.
  kdRawCheckSRCStatue(src);
  const uint8_t now = s_AudioCommon.bSRCLock[src];
  for (uint8_t ch = 0; ch < s_AudioCommon.ucChannelCount && ch < AUDIO_CHANNEL_MAX; ch++) {
    if (!IsSRCContainChannel(mask, ch) || !kdIsSRCPathMode(kdGetLipWorkMode(ch))) continue;
    if (was == now) {
      if (now) kdCheckInnerMuteLogic(ch);
    } else if (now) {
      // A target of 1 is the smallest that runs, since kdAudioTick takes 0 as no timer. It fires
      // on the second tick after registration.
      const AudioTimer t = {0, 1, kdSRCLocked};
      kdAudAddTimer(ch, &t);
    } else {
      kdAudioStart(ch);
    }
  }
}

// A converter number other than 0 or 1 yields no bit, and nothing is written.
void kdSetSRCBypass(uint8_t src, uint8_t bypass) {
  const uint8_t bit = src == 0 ? 0x40 : src == 1 ? 0x04 : 0;
  if (bit) kdAudioWriteMask(kProcPage, kSRCBypassReg, bit, bypass ? bit : 0);
}

uint8_t kdRawCheckHDMIDataFormat(void) {
  kdSetVyroLogicalPage(kHDMIPage);
  return (kdReadIndexPort(kHDMIFormatReg) & 0x02) ? 1 : 0;
}

// The register bit is inverted: set means not ready. Until it clears, kdCheckHDMIDataFormat does
// not trust the format bit, so a passing value does not restart the channel.
uint8_t kdIsHDMIAudioReady(void) {
  kdSetVyroLogicalPage(kHDMIPage);
  return (kdReadReg(kHDMIStatusReg) & 0x02) ? 0 : 1;
}

// A channel without input takes channel 0's format by calling itself for channel 0. The test for
// channel 0 without input keeps that call from recursing without end.
uint8_t kdGetHDMIDataFormat(uint8_t ch) {
  if (ch >= AUDIO_CHANNEL_MAX) return 0;
  const uint8_t input = s_AudioStructArray[ch].ucInput;
  if (ch == 0 && input == AUD_INPUT_NONE) return 0;
  if (input == AUD_INPUT_HDMI) return kdRawCheckHDMIDataFormat();
  if (input == AUD_INPUT_NONE) return kdGetHDMIDataFormat(0);
  return 0;
}

// A change restarts the whole channel, because the routing, the converter bypass and the default
// lip-sync mode depend on the format.
void kdCheckHDMIDataFormat(uint8_t ch) {
  if (ch >= AUDIO_CHANNEL_MAX) return;
  AudioStruct& a = s_AudioStructArray[ch];
  if (a.bSwitchingSource || !kdIsHDMIAudioReady()) return;
  const uint8_t format = kdRawCheckHDMIDataFormat();
  if (a.ucInput == AUD_INPUT_HDMI && format != a.ucDataFormat) {
    a.ucDataFormat = format;
    HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "CH:%u format change, new_format:%u\n", ch, format);
    kdAudioStart(ch);
  }
}

// Compressed HDMI audio without AC3 support gives LIP_MODE_UNREADY on channels 0 and 2, a mode
// that neither waits for a converter nor has its lip sync checked. A channel 2 without input is
// judged by channel 0's format.
uint8_t kdGetDefaultLipMode(uint8_t ch) {
  const bool compressedUnsupported = !s_AudioCommon.bSupportAC3;
  switch (ch) {
    case 0: {
      const uint8_t input = s_AudioStructArray[0].ucInput;
      if (input == AUD_INPUT_DIG || input == AUD_INPUT_DIG2 || input == 11) return LIP_MODE_DELAY;
      if (input == 12) return LIP_MODE_MELODY;
      return kdGetHDMIDataFormat(0) == 1 && compressedUnsupported ? LIP_MODE_UNREADY : LIP_MODE_MASTER;
    }
    case 2:
      return kdGetHDMIDataFormat(2) == 1 && compressedUnsupported ? LIP_MODE_UNREADY : LIP_MODE_DELAY;
    default:
      return LIP_MODE_DELAY;
  }
}

void kdCheckLipsyncStatus(uint8_t ch, uint8_t mode) {
  if (ch > 2) {
    HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "Invalid ucChannel(%d) \n", ch);
    return;
  }
  // Returning here when the mute is not set keeps the sleeps below out of the tick once a channel
  // has settled.
  if (!s_AudioCommon.bMuteDelay || !kdGetInnerMuteStatus(ch, E_INNERMUTE_LIPSYNC)) return;
  if (mode == LIP_MODE_MASTER) {
    if (kdAudioReadReg(kLipPage, uint8_t(141 + 16 * ch)) & 0x08) {
      hyxSleep(2);
      kdInnerMute(ch, E_INNERMUTE_LIPSYNC, 0);
    }
  } else if (mode == LIP_MODE_DELAY || mode == LIP_MODE_MELODY) {
    // Movement proves that lip sync runs: the pointer is read twice, 2 ms apart, and a changed
    // value lifts the mute. Channel 2 uses register 194 + 6 = 200. An unchanged value leaves the
    // mute for the next tick.
    const uint8_t reg = uint8_t(194 + 3 * ch);
    const uint8_t first = kdAudioReadReg(kLipPage, reg);
    hyxSleep(2);
    if (kdAudioReadReg(kLipPage, reg) != first) kdInnerMute(ch, E_INNERMUTE_LIPSYNC, 0);
  } else {
    HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "WARNING: channel%d mode is %d, noneed check lipsync status!\n", ch,
            mode);
  }
}

void kdConfigAUDDataWidth(uint8_t width) {
  if (width != 16 && width != 24) {
    HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "Change Audio Data Width:%d, FAILED\n", width);
    return;
  }
  const bool narrow = width == 16;
  _LIP_INT_LENGTH_ = narrow ? 256 : 240;
  for (uint8_t ch = 0; ch < AUDIO_CHANNEL_MAX; ch++) {
    kdAudioWriteMask(kLipPage, uint8_t(13 + 16 * ch), 0x18, narrow ? 8 : 0);
    kdAudioWriteMask(kLipPage, uint8_t(141 + 16 * ch), 0x60, narrow ? 32 : 0);
  }
  s_AudioCommon.ucDataWidth = width;
  // A separate loop, so that the registers of all channels and ucDataWidth hold the new width
  // before the first lip sync restarts.
  for (uint8_t ch = 0; ch < AUDIO_CHANNEL_MAX; ch++) kdRestartLipSync(ch);
}

// Pulses the channel's reset bit for 1 ms. The bits start at bit 1: channel 0 uses 0x02 and
// channel 3 uses 0x10.
void kdResetFIFO(uint8_t ch) {
  if (ch > 3) return;
  const uint8_t bit = uint8_t(1u << (ch + 1));
  kdAudioWriteMask(kProcPage, kFIFOResetReg, bit, bit);
  hyxSleep(1);
  kdAudioWriteMask(kProcPage, kFIFOResetReg, bit, 0);
}
void kdResetCH0FIFO(void) { kdResetFIFO(0); }
void kdResetCH1FIFO(void) { kdResetFIFO(1); }
void kdResetCH2FIFO(void) { kdResetFIFO(2); }
void kdResetCH3FIFO(void) { kdResetFIFO(3); }

void kdAudioCheckI2SStoppedCHX(uint8_t) {}
void kdAudioCheckI2SStopped(void) {
  for (uint8_t ch = 0; ch < AUDIO_CHANNEL_MAX; ch++) kdAudioCheckI2SStoppedCHX(ch);
}

void kdAudioSetI2SInputForChina(void) { kdAudioWriteMask(kProcPage, 14, 0x01, 0x01); }

void kdRouteSPDIFForFormat(uint8_t format) { VEXOAudioSetAttr(103, format == 0 ? 1 : 5); }

// ------------------------------------------------------------------ timers and the tick

void kdAudAddTimer(uint8_t ch, const AudioTimer* t) {
  // The fields are copied, so the caller may pass a local variable, as kdCheckSRCStatue does.
  if (ch >= s_AudioCommon.ucChannelCount || ch >= AUDIO_CHANNEL_MAX || !t || !t->func) return;
  AudioTimer& mine = s_AudioStructArray[ch].timer;
  // A channel has one timer slot. A pending timer wins, and the new one is dropped.
  if (mine.func) {
    HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "AUD TIMER FUNCTION has already been registered\n");
    return;
  }
  mine.curTime = 0;
  mine.targetTime = t->targetTime;
  mine.func = t->func;
}

void kdAudClearTimer(uint8_t ch) {
  if (ch < s_AudioCommon.ucChannelCount && ch < AUDIO_CHANNEL_MAX) s_AudioStructArray[ch].timer = AudioTimer{0, 0, nullptr};
}

void kdSRCLocked(uint8_t* ch) {
  if (ch) kdMuteChannel(*ch, 0);
}

// Runs in three passes: timers, then format and converter checks, then lip sync, which thus sees
// channels restarted by the second pass. TAud_TimeHandler calls it with the audio mutex held.
void kdAudioTick(void) {
  const uint8_t count = s_AudioCommon.ucChannelCount < AUDIO_CHANNEL_MAX ? s_AudioCommon.ucChannelCount : AUDIO_CHANNEL_MAX;
  for (uint8_t ch = 0; ch < count; ch++) {
    AudioTimer& t = s_AudioStructArray[ch].timer;
    if (!t.targetTime) continue;
    // The old count is compared: with a target of 1 the first tick sees 0 and the second sees 1
    // and fires.
    const uint32_t was = t.curTime++;
    if (was == t.targetTime && t.func) {
      uint8_t channel = ch;
      // The slot is still taken during the call and is emptied after it, so a callback cannot
      // leave a follow-up timer behind.
      t.func(&channel);
      kdAudClearTimer(ch);
    }
  }
  for (uint8_t ch = 0; ch < count; ch++) {
    const AudioStruct& a = s_AudioStructArray[ch];
    if (a.ucInput == AUD_INPUT_NONE || a.ucInput == 12 || a.bSwitchingSource) continue;
    if (a.ucInput == AUD_INPUT_HDMI) kdCheckHDMIDataFormat(ch);
    // Channel 1 needs no check of its own: it shares SRC 0, whose mask 0x03 covers it when channel
    // 0 is checked.
    if (ch != 1) kdCheckSRCStatue(kdGetSRC(ch));
  }
  for (uint8_t ch = 0; ch < count; ch++) {
    const AudioStruct& a = s_AudioStructArray[ch];
    if (a.ucInput == AUD_INPUT_NONE || a.bSwitchingSource) continue;
    const uint8_t mode = kdGetLipWorkMode(ch);
    if (ChecksLipSync(mode)) kdCheckLipsyncStatus(ch, mode);
  }
}
