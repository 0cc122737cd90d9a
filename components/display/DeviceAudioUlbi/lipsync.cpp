// The lip-sync engine: per-channel buffer placement and mappings, the page-56 register sequences of
// each work mode, and the delays that fit the buffers.
#include <string.h>

#include "audio_ulbi.h"
#include "hyxrt/hyxrt.h"

namespace {

// Runs each lip-sync channel's delay buffer through registers that a per-channel table selects,
// with one record per channel in s_AudioLipsInfoArray as the shared state. kdReadLipMemAllocation
// takes the buffer placement from the chip into the record and maps it, and DelaySetting later
// derives the delay address from that placement, so the placement must be read first. StartLipSync
// is the centre: it stops the channel, clears its buffers and then branches by work mode, while
// the setters change the record and restart. Addresses and sizes count 16-byte units, and buffer
// ends are inclusive.
constexpr uint8_t kLipPage = 56;
constexpr uint8_t kProcessingPage = 55;
constexpr uint8_t kResetReg = 0x0A;
constexpr uint32_t kDelayMargin = 48;  // 16-byte units added to every delay
constexpr uint8_t kUnused = 0xFF;

// Page-56 register of each channel by column; kUnused for columns this engine does not use.
enum Column : uint8_t {
  // The values index a row of s_lipRegArray, so an entry may move only together with its table
  // column. Three-byte fields name their first column and take the next two as well.
  kWLBStart = 0,   // 0-2
  kWLBSize = 3,    // 3-5
  kWriteCtrl = 7,  // bit 7 runs the write side
  kWriteMode = 8,
  kRLBStart = 12,  // 12-14
  kRLBSize = 15,   // 15-17
  kDelayAddr = 18, // 18-20
  kReadCtrl = 21,  // bits 6-7: 0x40 bypass, 0x80 run
  kReadMode = 22,
  // This column and the next hold bit masks for kResetReg, not register addresses.
  kResetBitA = 26,
  kResetBitB = 27,
};
// Rows do not ascend with the channel: the write control register is 0x10 for channel 0 but 0x00
// for channel 1. An address therefore has to come from the table and cannot be computed from the
// channel number.
const uint8_t s_lipRegArray[AUDIO_CHANNEL_MAX][28] = {
    {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, kUnused, 0x10, 0x1D, kUnused, kUnused, kUnused, 0x81, 0x82,
     0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x80, 0x8D, kUnused, kUnused, kUnused, 0x01, 0x10},
    {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, kUnused, 0x00, 0x0D, kUnused, kUnused, kUnused, 0x91, 0x92,
     0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x90, 0x9D, kUnused, kUnused, kUnused, 0x02, 0x20},
    {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, kUnused, 0x20, 0x2D, kUnused, kUnused, kUnused, 0xA1, 0xA2,
     0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xA0, 0xAD, kUnused, kUnused, kUnused, 0x04, 0x40},
    {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, kUnused, 0x30, 0x3D, kUnused, kUnused, kUnused, 0xB1, 0xB2,
     0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xB0, 0xBD, kUnused, kUnused, kUnused, 0x08, 0x80},
};

// Everything else starts at zero, including bEnable, so StartLipSync only bypasses a fresh channel
// until kdEnableLipSync has been called.
LipsInfo InitialLips() {
  LipsInfo l = {};
  l.ucWorkMode = LIP_MODE_NONE;
  l.dwSampleRate = 48000;
  return l;
}

HYX_Logger* Log() {
  static HYX_Logger* log = HYX_LogManager::GetLogger("DeviceAudio Aud_lip");
  return log;
}

// Lip-sync channels are 0..3; anything else is refused before it indexes a record.
bool ValidChannel(uint8_t ch, const char* what) {
  if (ch < AUDIO_CHANNEL_MAX) return true;
  HYX_LOG(Log(), HYX_LOG_SEVERE, "%s: lip-sync channel %d refused\n", what, ch);
  return false;
}

uint8_t Reg(uint8_t ch, uint8_t column) { return s_lipRegArray[ch][column]; }

// The lowest column holds the most significant byte: 0x01, 0x20, 0x00 reads as 0x012000.
uint32_t Read24(uint8_t ch, uint8_t column) {
  return uint32_t(kdAudioReadReg(kLipPage, Reg(ch, column))) << 16 |
         uint32_t(kdAudioReadReg(kLipPage, Reg(ch, column + 1))) << 8 | kdAudioReadReg(kLipPage, Reg(ch, column + 2));
}

void Write24(uint8_t ch, uint8_t column, uint32_t value) {
  kdAudioWriteReg(kLipPage, Reg(ch, column), uint8_t(value >> 16));
  kdAudioWriteReg(kLipPage, Reg(ch, column + 1), uint8_t(value >> 8));
  kdAudioWriteReg(kLipPage, Reg(ch, column + 2), uint8_t(value));
}

// The value is given in its place within the register, not shifted down: mask 0xC0 with value 0x80
// sets bit 7 and clears bit 6.
void Mask(uint8_t ch, uint8_t column, uint8_t mask, uint8_t value) {
  kdAudioWriteMask(kLipPage, Reg(ch, column), mask, value);
}

// A buffer of size 0 read from the chip has its end before its start (or, at start 0, wrapped
// round to 0xFFFFFFFF): it holds nothing. No real buffer is longer than the 24-bit size registers.
bool Empty(uint32_t start, uint32_t end) { return end < start || end - start >= 0x1000000u; }

// Bytes from start to the inclusive end.
uint32_t BufferBytes(uint32_t start, uint32_t end) { return Empty(start, end) ? 0 : (end - start + 1) * 16u; }

// The start limit keeps start * 16 within 32 bits: 0x0FFFFFFF gives 0xFFFFFFF0, and one more would
// wrap to 0.
bool Mappable(uint32_t start, uint32_t end) { return !Empty(start, end) && start < 0x10000000u; }

// Needs the same start and end the mapping was made with, so call it before the record takes new
// values. The pointer is cleared through the reference, which makes a second call harmless.
void Unmap(uint32_t start, uint32_t end, void*& map) {
  if (map) hyxMemUnMap(start * 16u, BufferBytes(start, end), map);
  map = nullptr;
}

void* Map(uint32_t start, uint32_t end) {
  return Mappable(start, end) ? hyxMemMap(start * 16u, BufferBytes(start, end)) : nullptr;
}

// Any other rate makes DelaySetting refuse the delay.
bool SupportedRate(uint32_t rate) {
  switch (rate) {
    case 32000: case 44100: case 48000: case 88200: case 96000: case 176400: case 192000: return true;
    default: return false;
  }
}

// Places the delay address inside the write buffer and programs both sides of the channel. At
// 48000 Hz a delay of 100 gives 100 * 48000 * 4 / 16000 = 1200 units, plus 48, so the address is
// start + 1248.
void DelaySetting(uint8_t ch, uint16_t delay) {
  LipsInfo& l = s_AudioLipsInfoArray[ch];
  // Recorded before the range check, so kdGetMaxDelayTime has the current limits even when this
  // delay is refused.
  l.dwBuf1Start = l.dwWLBStart;
  l.dwBuf1End = l.dwWLBEnd;
  // 16-byte units of 4-byte stereo frames plus the margin, in 64 bits so no delay wraps into range.
  const uint64_t offset = SupportedRate(l.dwSampleRate)
                              ? uint64_t(delay) * l.dwSampleRate * 4u / 16000u + kDelayMargin
                              : 0xFFFFFFFFull;
  // An unsupported rate adds 0xFFFFFFFF here, which is beyond the end of any non-empty buffer, so
  // one comparison refuses both cases.
  const uint64_t address = uint64_t(l.dwBuf1Start) + offset;
  l.dwDelayAddr = uint32_t(address);
  if (Empty(l.dwBuf1Start, l.dwBuf1End) || address > l.dwBuf1End) {
    HYX_LOG(Log(), HYX_LOG_INFO,
            "Lip-sync start error, delay address calculate error, CH:%2X, Buf1ST:%6X, Buf1ED:%6X, DelayAddr:%6X, "
            "sampleRate:%d\n",
            ch, l.dwBuf1Start, l.dwBuf1End, l.dwDelayAddr, int(l.dwSampleRate));
    // No register has been written yet, so the chip keeps its earlier setting, though dwDelayAddr
    // already holds the refused address.
    return;
  }
  Write24(ch, kRLBStart, l.dwWLBStart);  // the read side plays from the write buffer
  Write24(ch, kDelayAddr, l.dwDelayAddr);
  Mask(ch, kWriteMode, 0x06, 0x04);
  Mask(ch, kReadMode, 0x1A, 0x00);
  // Two channels share each register, one in bits 4-6 and one in bits 0-2. The masks keep the
  // neighbour's field unchanged.
  switch (ch) {
    case 0: kdAudioWriteMask(kProcessingPage, 0x80, 0x70, 0x00); break;
    case 1: kdAudioWriteMask(kProcessingPage, 0x80, 0x07, 0x03); break;
    case 2: kdAudioWriteMask(kProcessingPage, 0x81, 0x70, 0x10); break;
    default: kdAudioWriteMask(kProcessingPage, 0x81, 0x07, 0x02); break;
  }
}

}  // namespace

LipsInfo s_AudioLipsInfoArray[AUDIO_CHANNEL_MAX] = {InitialLips(), InitialLips(), InitialLips(), InitialLips()};

// Unmapping comes first because the fresh record overwrites the pointers and the ranges needed to
// release them.
void kdAudioResetLipRecords() {
  for (LipsInfo& l : s_AudioLipsInfoArray) {
    Unmap(l.dwWLBStart, l.dwWLBEnd, l.pWLBMap);
    Unmap(l.dwRLBStart, l.dwRLBEnd, l.pRLBMap);
    l = InitialLips();
  }
}

// Only records the flag; the channel's registers change at the next StartLipSync.
void kdEnableLipSync(uint8_t ch, uint8_t enable) {
  if (ValidChannel(ch, "kdEnableLipSync")) s_AudioLipsInfoArray[ch].bEnable = enable;
}

uint8_t kdGetLipWorkMode(uint8_t ch) {
  return ValidChannel(ch, "kdGetLipWorkMode") ? s_AudioLipsInfoArray[ch].ucWorkMode : uint8_t(LIP_MODE_NONE);
}

// The mode is stored even while the channel is disabled, so a later enable and restart picks it
// up.
void kdSetLipWorkMode(uint8_t ch, uint8_t mode) {
  if (!ValidChannel(ch, "kdSetLipWorkMode")) return;
  s_AudioLipsInfoArray[ch].ucWorkMode = mode;
  kdRestartLipSync(ch);
}

void kdRestartLipSync(uint8_t ch) {
  if (!ValidChannel(ch, "kdRestartLipSync")) return;
  StartLipSync(ch, s_AudioLipsInfoArray[ch].dwSampleRate, s_AudioLipsInfoArray[ch].ucWorkMode);
}

// A disabled channel or mode LIP_MODE_NONE only gets the bypass bits, and the rate and mode passed
// in are not stored.
void StartLipSync(uint8_t ch, uint32_t rate, uint8_t mode) {
  HYX_LOG(Log(), HYX_LOG_INFO, "============================ kdStartLipSync ==========================\n");
  // The second test repeats the first for GCC, which at -O3 loses sight of the check inside
  // ValidChannel on the mode switch's paths and warns of a write past the array.
  if (!ValidChannel(ch, "StartLipSync") || ch >= AUDIO_CHANNEL_MAX) return;
  LipsInfo& l = s_AudioLipsInfoArray[ch];
  if (!l.bEnable || mode == LIP_MODE_NONE) {
    kdInitBypassSetting(ch);
    HYX_LOG(Log(), HYX_LOG_INFO, "===================== BypassLipSync: CH %d, WorkMode:%d====================\n", ch,
            mode);
    return;
  }
  // Stored before the mode switch because DelaySetting takes the rate from the record.
  l.dwSampleRate = rate;
  l.ucWorkMode = mode;
  kdStopLipSync(ch);
  kdAudioClearLipSyncBuf(ch);
  switch (mode) {
    case LIP_MODE_DELAY:
      HYX_LOG(Log(), HYX_LOG_INFO, "============================ start CH:%u as Delay mode ==========================\n",
              ch);
      kdInitDelaySetting(ch);
      kdResetLipSync(ch);  // also when the delay was refused
      break;
    case LIP_MODE_MASTER:
      // Audio_Lips_Init sets this flag after handing over the buffer description. Without it the
      // channel stays stopped and cleared, and only a log line tells.
      if (s_AudioCommon.b2ndMipsInitDone == 1) {
        HYX_LOG(Log(), HYX_LOG_INFO,
                "============================ start CH:%u as DSP Master mode ==========================\n", ch);
        // The channel goes in the top byte and the data format in the low bits: channel 2 with
        // format 5 sends 0x02000005.
        IOCTL_CMD(10, uint32_t(ch) << 24 | s_AudioStructArray[ch].ucDataFormat);
      } else {
        HYX_LOG(Log(), HYX_LOG_INFO,
                "------------------------- b2ndMipsInit NOT Done  -------------------------------------\n");
      }
      break;
    // Nothing is started here: the channel keeps the stopped state and cleared buffers from above.
    case LIP_MODE_SLAVE:
      break;
    case LIP_MODE_BYPASS:
      HYX_LOG(Log(), HYX_LOG_INFO, "Start audio CH:%d as Bypass Mode\n", ch);
      kdInitBypassSetting(ch);
      break;
    case LIP_MODE_MELODY:
      HYX_LOG(Log(), HYX_LOG_INFO,
              "============================ start CH:%u as Melody mode ==========================\n", ch);
      kdInitMellodySetting(ch);
      kdResetLipSync(ch);
      break;
    case LIP_MODE_UNREADY:
      HYX_LOG(Log(), HYX_LOG_INFO, "Start audio CH:%d as Lock Mode\n", ch);
      kdInitLockSetting(ch);
      break;
    default:
      break;
  }
}

// Clears only the run bits, so a bypass bit already set in the read control stays set.
void kdStopLipSync(uint8_t ch) {
  if (!ValidChannel(ch, "kdStopLipSync")) return;
  Mask(ch, kWriteCtrl, 0x80, 0x00);
  Mask(ch, kReadCtrl, 0x80, 0x00);
  IOCTL_CMD(11, ch);
}

// Halts both sides, pulses the channel's two reset bits and sets both running again. It ends with
// the channel running whatever state it was in before.
void kdResetLipSync(uint8_t ch) {
  if (!ValidChannel(ch, "kdResetLipSync")) return;
  // Both bits are raised and dropped together; for channel 2 they are 0x04 | 0x40 = 0x44.
  const uint8_t bits = uint8_t(Reg(ch, kResetBitA) | Reg(ch, kResetBitB));
  Mask(ch, kReadCtrl, 0xC0, 0x00);
  Mask(ch, kWriteCtrl, 0x80, 0x00);
  kdAudioWriteMask(kLipPage, kResetReg, bits, bits);
  hyxSleep(2);
  kdAudioWriteMask(kLipPage, kResetReg, bits, 0x00);
  hyxSleep(5);
  // The mask covers the bypass bit too, so the read side leaves bypass as it starts to run.
  Mask(ch, kReadCtrl, 0xC0, 0x80);
  Mask(ch, kWriteCtrl, 0x80, 0x80);
  kdAudioClearLipSyncBuf(ch);
}

// Returns -1 when the limit cannot be computed and 0 when the buffer leaves no room, so callers
// must tell the two apart.
int32_t kdGetMaxDelayTime(uint8_t ch) {
  if (!ValidChannel(ch, "kdGetMaxDelayTime")) return -1;
  const LipsInfo& l = s_AudioLipsInfoArray[ch];
  const uint32_t frameBytes = s_AudioCommon.ucDataWidth == 16 ? 4 : s_AudioCommon.ucDataWidth == 24 ? 6 : 0;
  if (!frameBytes) {
    HYX_LOG(Log(), HYX_LOG_INFO, "Max Delay Time calculate error\n");
    return -1;
  }
  if (l.dwSampleRate == 0) return -1;
  // The delay address lies the delay plus the margin after the start and must not pass the end.
  if (Empty(l.dwBuf1Start, l.dwBuf1End)) return 0;
  // Signed, so a buffer shorter than the margin goes negative instead of wrapping. With start
  // 0x1000 and end 0x1FFF, 4095 - 48 = 4047 units, which at 48000 Hz and 4-byte frames gives 337.
  const int64_t units = int64_t(l.dwBuf1End) - int64_t(l.dwBuf1Start) - kDelayMargin;
  if (units <= 0) return 0;
  const uint64_t ms = uint64_t(units) * 16u * 1000u / l.dwSampleRate / frameBytes;
  // Capped to what the 16-bit argument of kdSetDelayTime can carry.
  return ms > 0xFFFF ? 0xFFFF : int32_t(ms);
}

// Master and slave modes only record the value, delay mode checks it and restarts the audio, and
// other modes ignore it.
void kdSetDelayTime(uint8_t ch, uint16_t ms) {
  if (!ValidChannel(ch, "kdSetDelayTime")) return;
  LipsInfo& l = s_AudioLipsInfoArray[ch];
  HYX_LOG(Log(), HYX_LOG_INFO, "Set VEXO audio Delay: CH:%d, Work Mode:%d, Delay Time:%d\n", ch, l.ucWorkMode, ms);
  switch (l.ucWorkMode) {
    case LIP_MODE_MASTER:
      l.wDelayTime = ms;
      HYX_LOG(Log(), HYX_LOG_INFO, "VEXO Delay: CH:%d, lip-sync Master mode, not support adjust delay\n", ch);
      break;
    case LIP_MODE_SLAVE:
      l.wDelayTime = ms;
      HYX_LOG(Log(), HYX_LOG_INFO,
              "VEXO Delay: CH:%d, lip-sync Slave mode, not support adjust delay, delay time follow CH0\n", ch);
      break;
    case LIP_MODE_DELAY: {
      // The limit comes from dwBuf1Start and dwBuf1End, which DelaySetting fills. In a fresh
      // record both are 0, so the limit is 0 and only a delay of 0 passes.
      const int32_t max = kdGetMaxDelayTime(ch);
      if (max < 0) return;
      if (int32_t(ms) > max) {
        HYX_LOG(Log(), HYX_LOG_INFO, "Delay Time Exceed range, MaxDelayTime:%d ms, Input:%d\n", max, ms);
        return;
      }
      l.wDelayTime = ms;
      kdAudioStart(ch);
      break;
    }
    default:
      break;
  }
}

void kdReadLipMemAllocation(uint8_t ch) {
  if (!ValidChannel(ch, "kdReadLipMemAllocation")) return;
  LipsInfo& l = s_AudioLipsInfoArray[ch];
  const uint32_t wStart = Read24(ch, kWLBStart);
  // The end is inclusive, hence the - 1; a size of 0 puts it before the start, which Empty
  // recognises.
  const uint32_t wEnd = wStart + Read24(ch, kWLBSize) - 1;
  const uint32_t rStart = Read24(ch, kRLBStart);
  const uint32_t rEnd = rStart + Read24(ch, kRLBSize) - 1;
  // Unchanged placement keeps the existing mappings, so repeated calls do not map again. A mapping
  // that failed is likewise not retried until the placement changes.
  if (wStart != l.dwWLBStart || wEnd != l.dwWLBEnd || rStart != l.dwRLBStart || rEnd != l.dwRLBEnd) {
    Unmap(l.dwWLBStart, l.dwWLBEnd, l.pWLBMap);
    Unmap(l.dwRLBStart, l.dwRLBEnd, l.pRLBMap);
    l.dwWLBStart = wStart;
    l.dwWLBEnd = wEnd;
    l.dwRLBStart = rStart;
    l.dwRLBEnd = rEnd;
    l.pWLBMap = Map(wStart, wEnd);
    l.pRLBMap = Map(rStart, rEnd);
  }
  HYX_LOG(Log(), HYX_LOG_INFO, "CH:%x, WLB_ST:%6X, WLB_ED:%6X, RLB_ST:%6X, RLB_ED:%6X\n", ch, l.dwWLBStart, l.dwWLBEnd,
          l.dwRLBStart, l.dwRLBEnd);
  // kdAudioClearLipSyncBuf does nothing for the channel until this is set.
  l.bMemAllocRead = 1;
}

// The mappings stay until the placement changes.
void kdFreeLipMemAllocation(uint8_t) {}
void kdDumpAudioLipsInfoArray(void) {}

// Returns without a log for a channel beyond the configured count or one whose placement was not
// read yet. An unmapped buffer is skipped on its own, so the other is still cleared.
void kdAudioClearLipSyncBuf(uint8_t ch) {
  if (ch >= s_AudioCommon.ucChannelCount || ch >= AUDIO_CHANNEL_MAX) return;
  const LipsInfo& l = s_AudioLipsInfoArray[ch];
  if (!l.bMemAllocRead) return;
  if (l.pWLBMap) memset(l.pWLBMap, 0, BufferBytes(l.dwWLBStart, l.dwWLBEnd));
  if (l.pRLBMap) memset(l.pRLBMap, 0, BufferBytes(l.dwRLBStart, l.dwRLBEnd));
}

void kdInitDelaySetting(uint8_t ch) {
  if (ValidChannel(ch, "kdInitDelaySetting")) DelaySetting(ch, s_AudioLipsInfoArray[ch].wDelayTime);
}

// Uses the delay path with a delay of 0, so the address lies just the 48-unit margin after the
// start. The stored wDelayTime is left for a later return to delay mode.
void kdInitMellodySetting(uint8_t ch) {
  if (ValidChannel(ch, "kdInitMellodySetting")) DelaySetting(ch, 0);
}

// One masked write sets the bypass bit and clears the run bit together; the write side is not
// touched.
void kdInitBypassSetting(uint8_t ch) {
  if (ValidChannel(ch, "kdInitBypassSetting")) Mask(ch, kReadCtrl, 0xC0, 0x40);
}

// Mutes the channel before halting both sides, and unlike kdStopLipSync sends no command to the
// driver.
void kdInitLockSetting(uint8_t ch) {
  if (!ValidChannel(ch, "kdInitLockSetting")) return;
  kdInnerMute(ch, 4, 1);
  Mask(ch, kWriteCtrl, 0x80, 0x00);
  Mask(ch, kReadCtrl, 0x80, 0x00);
}
