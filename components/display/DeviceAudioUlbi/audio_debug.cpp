// The engineers' service entry of the audio driver (attribute 136): print classes, dumps of the
// driver's records and the health check, which reads the audio block's routing, lip-sync,
// converter and level registers and prints one verdict per check. Everything goes to stdout.
#include <stdio.h>
#include <string.h>

#include "audio_driver.h"
#include "hyxrt/hyxrt.h"

namespace {

constexpr uint8_t kProcPage = 55;
constexpr uint8_t kLipPage = 56;
constexpr uint8_t kDACPage = 57;
constexpr uint32_t kSPDIFSideReg = 0x1B00003E;  // bit 1: the SPDIF line is on the video processor
const char kRule[] = "=====================================================================";

// A non-zero argument sets the bit and zero clears it; the other print classes keep their state.
void SetMaskBit(uint32_t bit, uint8_t on) {
  if (on) g_AudioPrintMask |= bit;
  else g_AudioPrintMask &= ~bit;
}

// ------------------------------------------------------------------ health check

struct Verdicts {
  // kdAudioHealthCheck returns this count. Warnings are counted apart and do not alter the
  // returned value.
  uint32_t errors = 0;
  uint32_t warnings = 0;

  void Ok() { puts("[OK]"); }
  void Failed() {
    puts("[Failed]");
    errors++;
  }
  void Warning() {
    puts("[Warning]");
    warnings++;
  }
  void Verdict(bool ok) { ok ? Ok() : Failed(); }
};

struct Path {
  // Also serves as the key for MeterIndex, which compares it by text, so the spelling here and in
  // that function's list must agree.
  const char* name;  // source name
  uint8_t expected;  // the input code the channel should have
};

// A path selector of registers 72/73 to its source; an analog source is refined by the analog
// switch (page 57 register 1) and sets the analog number.
Path SelectorPath(uint8_t selector, uint8_t analogSwitch, int* analogNumber) {
  // The low three bits of the selector pick the row, so the table needs eight entries; 5 to 7 are
  // illegal.
  static const Path kPaths[8] = {{"DTV", 8},     {"DTV SAP", 9},  {"HDMI", 1},     {"ATV", 2},
                                 {"Analog", 3},  {"Illegal", 13}, {"Illegal", 13}, {"Illegal", 13}};
  // Works on a copy, because the analog case below changes the code and the table is shared by
  // later calls.
  Path p = kPaths[selector & 7];
  if (p.expected == 3) {
    // Bits 1 to 6 of the switch are expected to hold a single set bit. The value 0x08 equals 2 <<
    // 2, so n is 2, the analog number 2 and the code 3 + 2 = 5. Bit 6 gives 13, the illegal code.
    // With no bit or several set, the code stays 3 and the analog number keeps its former value.
    const uint8_t bits = analogSwitch & 0x7E;
    for (int n = 0; n < 6; n++) {
      if (bits != (2u << n)) continue;
      *analogNumber = n;
      p.expected = n < 5 ? uint8_t(3 + n) : 13;
    }
  }
  return p;
}

int MeterIndex(const char* name) {
  static const char* const kNames[5] = {"ATV", "HDMI", "Analog", "DTV", "DTV SAP"};
  for (int i = 0; i < 5; i++)
    if (strcmp(kNames[i], name) == 0) return i;
  return 63;  // "Illegal": the registers of index 63, taken modulo 256
}

bool IsDigital(uint8_t input) { return input == AUD_INPUT_DIG || input == 11 || input == 12; }

// Up to three passes of (read, 2 ms, read); true when the pointer moved in the first or second.
bool PointerMoves(uint8_t reg, uint32_t* last) {
  // An idle pointer costs three passes, about 6 ms. The last value read is handed back, so that
  // LipChecks can print it after a failure.
  for (int pass = 0; pass < 3; pass++) {
    const uint8_t a = kdAudioReadReg(kLipPage, reg);
    hyxSleep(2);
    const uint8_t b = kdAudioReadReg(kLipPage, reg);
    *last = b;
    if (a != b) return pass < 2;
  }
  return false;
}

// Gives three verdicts for one path: work mode, write side and read side. The arguments w, r and m
// are the control registers; wp and rp are the registers whose movement shows that data flows.
void LipChecks(Verdicts& v, const char* path, bool speaker, uint8_t w, uint8_t r, uint8_t m, uint8_t wp, uint8_t rp) {
  const uint8_t write = kdAudioReadReg(kLipPage, w);
  const uint8_t read = kdAudioReadReg(kLipPage, r);
  const uint8_t mode = kdAudioReadReg(kLipPage, m);
  const bool bypass = read & 0x40, dsp = mode & 0x10;
  bool ok;
  if (speaker) {
    const uint8_t in = s_AudioStructArray[0].ucInput;
    // The speaker path must run in Delay mode for the digital inputs and in DSP mode for input
    // codes 1 to 7 and DVI. Input code 1 in Delay mode therefore fails, and a set bypass bit fails
    // for every input.
    ok = !bypass && ((!dsp && IsDigital(in)) || (dsp && ((in >= 1 && in <= 7) || in == AUD_INPUT_DVI)));
  } else {
    // The other paths have one good state, whatever their input: not bypassed and in Delay mode.
    ok = !bypass && !dsp;
  }
  printf("[audio status]check %s lipsync workmode...", path);
  if (!ok) printf("Lipsync %s,%s mode...", bypass ? "bypass" : "enable", dsp ? "DSP" : "Delay");
  v.Verdict(ok);

  uint32_t last = 0;
  printf("[audio status]check %s lipsync write status...", path);
  // The enable bit is tested first; without it the pointer is not polled, and the message shows
  // 0x0.
  ok = (write & 0x80) && PointerMoves(wp, &last);
  if (!ok) printf("write pointer=0x%x...", last);
  v.Verdict(ok);

  // Cleared so that a disabled read side does not print the write pointer found above.
  last = 0;
  printf("[audio status]check %s lipsync read status...", path);
  ok = (read & 0x80) && PointerMoves(rp, &last);
  if (!ok) printf("read pointer=0x%x,%sstart...", last, (read & 0x80) ? " " : "not");
  v.Verdict(ok);
}

struct Levels {
  bool moved = false;
  uint32_t left = 0, right = 0;  // the first values of the last pass
};

// Samples both levels up to five times, 10 ms apart, and stops at the first change. A change seen
// only in the fifth pass ends the loop but does not count as movement.
Levels MeasureLevels(const char* source) {
  const int index = MeterIndex(source);
  // A source has four registers, the low and high bytes of left and then right: HDMI, index 1,
  // starts at 52. Index 63 gives 48 + 252 = 300, which the cast reduces to 44.
  const uint8_t base = uint8_t(48 + 4 * index);
  // Joins two 8-bit registers into one value: low byte 0x34 and high byte 0x12 give 0x1234.
  auto level = [](uint8_t low) {
    return uint32_t(kdAudioReadReg(kProcPage, low)) | uint32_t(kdAudioReadReg(kProcPage, uint8_t(low + 1))) << 8;
  };
  Levels l;
  for (int pass = 0; pass < 5; pass++) {
    l.left = level(base);
    l.right = level(uint8_t(base + 2));
    hyxSleep(10);
    const uint32_t left = level(base), right = level(uint8_t(base + 2));
    if (left != l.left || right != l.right) {
      l.moved = pass < 4;
      break;
    }
  }
  return l;
}

// Moving levels pass. Two steady zeros only warn, as a silent input looks the same; a steady value
// other than that fails.
void LevelVerdict(Verdicts& v, const char* path, const Levels& l) {
  printf("[audio status]check %s input data...", path);
  if (l.moved) return v.Ok();
  printf("left=0x%x,right=0x%x...", l.left, l.right);
  if (l.left == 0 && l.right == 0) v.Warning();
  else v.Failed();
}

void InnerMuteVerdict(Verdicts& v, const char* path, uint8_t ch) {
  const uint8_t set = s_AudioStructArray[ch].ucInnerMute;
  printf("[audio status]check %s innermute...", path);
  if (set == 0) return v.Ok();
  printf("innermute=0x%x...", set);
  // The value 0x01 alone only warns; with a further bit, as in 0x03, the check fails.
  if (set == 0x01) v.Warning();
  else v.Failed();
}

}  // namespace

// The high byte is the command and the low byte its argument: 0x0302 prints the inner mutes of
// channel 2, and 0x0401 switches the attribute trace on, 0x0400 off. Larger words are refused
// before the split, which would otherwise drop their upper bits unnoticed.
void kdaudio_debug(uint32_t word) {
  if (word > 0xFFFF) {
    printf("audio debug: malformed command word 0x%x refused\n", word);
    return;
  }
  const uint8_t command = uint8_t(word >> 8), argument = uint8_t(word);
  switch (command) {
    case 0: SetMaskBit(0x02, argument); break;
    case 1: SetMaskBit(0x04, argument); break;
    case 2: SetMaskBit(0x10, argument); break;
    case 3: kdDumpInnerMute(argument); break;
    case 4: SetMaskBit(AUDIO_PRINT_ATTR_TRACE, argument); break;
    case 5:
      kdDumpAudioChannels();
      kdDumpAudioLipsInfoArray();
      break;
    case 6: kdDumpAudioCommon(); break;
    case 7: kdAudioHealthCheck(); break;
    default: printf("audio debug: unknown command %u refused\n", command); break;
  }
}

void kdDumpAudioCommon(void) {
  const AudioCommon& c = s_AudioCommon;
  puts("--------------s_AudioCommon dump start:-------------");
  printf("s_AudioCommon.b2ndMipsInitDone = %d\n", c.b2ndMipsInitDone);
  printf("s_AudioCommon.ucSPDIFInput = %d\n", c.ucSPDIFInput);
  printf("s_AudioCommon.ucDataWidth = %d\n", c.ucDataWidth);
  printf("s_AudioCommon.ucLipConfigMode = %d\n", c.ucLipConfigMode);
  printf("s_AudioCommon.ucChannelCount = %d\n", c.ucChannelCount);
  printf("s_AudioCommon.bSRCLock[0] = %d\n", c.bSRCLock[0]);
  printf("s_AudioCommon.bSRCLock[1] = %d\n", c.bSRCLock[1]);
  printf("s_AudioCommon.bSRCLock[2] = %d\n", c.bSRCLock[2]);
  printf("s_AudioCommon.bSupportAC3 = %d\n", c.bSupportAC3);
  printf("s_AudioCommon.ucSRCCount = %d\n", c.ucSRCCount);
  // Loaded atomically, because the tick handler increments the counter before it takes the audio
  // mutex.
  printf("s_AudioCommon.dwTimerCounter = %ld\n", long(__atomic_load_n(&c.dwTimerCounter, __ATOMIC_RELAXED)));
  printf("s_AudioCommon.bMuteDelay = %d\n", c.bMuteDelay);
  puts("--------------s_AudioCommon dump end:-------------");
}

void kdDumpAudioChannels(void) {
  // Shows the channels in use, and the second bound keeps a larger count from reading past the
  // array.
  for (int ch = 0; ch < s_AudioCommon.ucChannelCount && ch < AUDIO_CHANNEL_MAX; ch++) {
    const AudioStruct& a = s_AudioStructArray[ch];
    printf("--------------s_AudioStructArray[%d] dump start:-------------\n", ch);
    printf("s_AudioStructArray[%d].ucInput = %d \n", ch, a.ucInput);
    printf("s_AudioStructArray[%d].ucVolume = %d \n", ch, a.ucVolume);
    printf("s_AudioStructArray[%d].bMute = %d\n", ch, a.bMute);
    printf("s_AudioStructArray[%d].ucBalance = %d\n", ch, a.ucBalance);
    printf("s_AudioStructArray[%d].dwSampleRate = %d\n", ch, int(a.dwSampleRate));
    printf("s_AudioStructArray[%d].ucDataFormat = %d\n", ch, a.ucDataFormat);
    printf("s_AudioStructArray[%d].bSwitchingSource = %d\n", ch, a.bSwitchingSource);
    printf("s_AudioStructArray[%d].dwOutRate = %d\n", ch, int(a.dwOutRate));
    printf("s_AudioStructArray[%d].bI2SStopped = %d\n", ch, a.bI2SStopped);
    printf("s_AudioStructArray[%d].ucInnerMute = %x\n", ch, a.ucInnerMute);
    printf("s_AudioStructArray[%d].shiftVolume = %d\n", ch, int(a.shiftVolume));
    printf("s_AudioStructArray[%d].timer.curTime = %d\n", ch, int(a.timer.curTime));
    printf("s_AudioStructArray[%d].timer.targetTime = %d\n", ch, int(a.timer.targetTime));
    // The function's address, cut to the printed width as the dump has always shown it.
    printf("s_AudioStructArray[%d].timer.func = %x\n", ch, unsigned(reinterpret_cast<uintptr_t>(a.timer.func)));
    printf("--------------s_AudioStructArray[%d] dump end -------------\n", ch);
  }
}

// Accepts each channel the array holds, even one at or above ucChannelCount, which
// kdDumpAudioChannels leaves out.
void kdDumpInnerMute(uint8_t ch) {
  if (ch >= AUDIO_CHANNEL_MAX) {
    printf("audio debug: channel %d refused\n", ch);
    return;
  }
  // The position in this list is the reason number passed to kdGetInnerMuteStatus, so the order
  // must match the reason constants. Each entry needs exactly one %d.
  static const char* const kReasons[7] = {
      "E_INNERMUTE_USERMUTE =%d\n",      "E_INNERMUTE_SOURCE_SWITCH =%d\n", "E_INNERMUTE_VOLUME_ZERO =%d\n",
      "E_INNERMUTE_AUDIOSTART =%d\n",    "E_INNERMUTE_LIPSYNC_LOCK =%d\n",  "E_INNERMUTE_MIPSRESET =%d\n",
      "E_INNERMUTE_LIPSYNC =%d\n"};
  printf("----------------channel(%d)-----------\n", ch);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  for (uint8_t reason = 0; reason < 7; reason++) printf(kReasons[reason], kdGetInnerMuteStatus(ch, reason));
#pragma GCC diagnostic pop
  puts("-------------------------------------");
}

// Compares the registers with the driver's records, path by path, and returns the number of failed
// checks. It sleeps between samples and can wait 3 seconds for the tick alone, so the caller is
// held up for that long.
uint32_t kdAudioHealthCheck(void) {
  Verdicts v;
  puts(kRule);
  puts("[audio status]begin audio health checking");
  // Decides whether SPDIF is checked as a path of its own. When the line is not on the video
  // processor, its lip-sync, level and inner-mute checks are left out.
  const bool vexoSide = hyxReadVelxReg(2, kSPDIFSideReg) & 0x02;
  const AudioStruct* ch = s_AudioStructArray;

  // Routing.
  const uint8_t r72 = kdAudioReadReg(kProcPage, 72), r73 = kdAudioReadReg(kProcPage, 73);
  const uint8_t analogSwitch = kdAudioReadReg(kDACPage, 1);
  int analog = 0;
  // Register 72 holds two selectors: 0x12 gives 1, "DTV SAP", for the speaker from the upper half
  // and 2, "HDMI", for scart from the lower half.
  const Path speaker = SelectorPath(uint8_t(r72 >> 4), analogSwitch, &analog);
  const Path scart = SelectorPath(r72, analogSwitch, &analog);
  // Called just for the analog number; the path it returns is not needed.
  SelectorPath(r73, analogSwitch, &analog);
  printf("[audio status]speaker/headphone connect %s; spdif connect to %s; scart/monitor connect to %s; analog connect "
         "to LR%d\n",
         speaker.name, vexoSide ? "VEXO" : "SOC", scart.name, analog);

  printf("[audio status]check speaker/headphone connection...");
  // Some inputs share a path: codes 11 and 12 pass where 8 is expected, and DVI passes on an
  // analog source.
  const bool speakerOk = ch[0].ucInput == speaker.expected || ((ch[0].ucInput == 11 || ch[0].ucInput == 12) && speaker.expected == 8) ||
                         (ch[0].ucInput == AUD_INPUT_DVI && strcmp(speaker.name, "Analog") == 0);
  if (!speakerOk) printf("reg=%d,input=%d...", speaker.expected, ch[0].ucInput);
  v.Verdict(speakerOk);

  printf("[audio status]check spdif connection...");
  // On the video processor SPDIF is given the speaker's verdict. Otherwise channel 1 must have a
  // digital input or compressed HDMI audio.
  if (vexoSide) v.Verdict(speakerOk);
  else v.Verdict(IsDigital(ch[1].ucInput) || (ch[1].ucInput == AUD_INPUT_HDMI && ch[1].ucDataFormat == 1));

  printf("[audio status]check scart/monitor connection...");
  // Compressed HDMI audio is accepted on path 9, in keeping with kdAudioStartEx, which can route
  // it through the digital row on channel 2.
  const bool scartOk = ch[2].ucInput == scart.expected || ((ch[2].ucInput == 11 || ch[2].ucInput == 12) && scart.expected == 9) ||
                       (ch[2].ucInput == AUD_INPUT_DVI && strcmp(scart.name, "Analog") == 0) ||
                       (ch[2].ucInput == AUD_INPUT_HDMI && scart.expected == 9 && ch[2].ucDataFormat == 1);
  if (!scartOk) printf("reg=%d,input=%d...", scart.expected, ch[2].ucInput);
  v.Verdict(scartOk);

  // Lip sync of each path.
  LipChecks(v, "speaker/headphone", true, 16, 128, 141, 66, 194);
  if (vexoSide) LipChecks(v, "spdif", false, 0, 144, 157, 69, 197);
  // Mode register 173 and read pointer 200 are those kdCheckLipsyncStatus works out for channel 2:
  // 141 + 16 * 2 and 194 + 3 * 2.
  LipChecks(v, "scart/monitor", false, 32, 160, 173, 72, 200);

  // Converters.
  const uint8_t r162 = kdAudioReadReg(kProcPage, 162), r160 = kdAudioReadReg(kProcPage, 160);
  printf("[audio status]check SRC0...");
  // Compressed audio goes round the converter, so its bypass bit must be set and the lock does not
  // matter. Other audio needs the lock bit.
  bool ok = ch[0].ucDataFormat == 1 ? (r160 & 0x40) : (r162 & 0x10);
  if (!ok) printf("unlock...");
  v.Verdict(ok);
  printf("[audio status]check SRC1...");
  ok = ch[2].ucDataFormat == 1 ? (r160 & 0x04) : (r162 & 0x01);
  if (!ok) printf("unlock...");
  v.Verdict(ok);

  // Input levels.
  const Levels speakerLevels = MeasureLevels(speaker.name);
  LevelVerdict(v, "speaker/headphone", speakerLevels);
  // SPDIF reuses the speaker's measurement, which saves a second round of sampling.
  if (vexoSide) LevelVerdict(v, "spdif", speakerLevels);
  LevelVerdict(v, "scart/monitor", MeasureLevels(scart.name));

  InnerMuteVerdict(v, "speaker/headphone", 0);
  if (vexoSide) InnerMuteVerdict(v, "spdif", 1);
  InnerMuteVerdict(v, "scart/monitor", 2);

  // The component's tick counts before it waits for the audio mutex this check holds.
  printf("[audio status]check audio timer...");
  const uint32_t seen = __atomic_load_n(&s_AudioCommon.dwTimerCounter, __ATOMIC_SEQ_CST);
  // Waits at most 30 times 100 ms and leaves as soon as the count differs. Testing for a
  // difference, not for a larger value, also holds when the counter wraps.
  for (int i = 0; i < 30 && __atomic_load_n(&s_AudioCommon.dwTimerCounter, __ATOMIC_SEQ_CST) == seen; i++) hyxSleep(100);
  ok = __atomic_load_n(&s_AudioCommon.dwTimerCounter, __ATOMIC_SEQ_CST) != seen;
  if (!ok) printf("no response in 3s...");
  v.Verdict(ok);

  if (ch[0].ucInput == AUD_INPUT_HDMI) {
    printf("[audio status]check HDMI...");
    const uint8_t format = ch[0].ucDataFormat, mode = kdGetLipWorkMode(0), ac3 = s_AudioCommon.bSupportAC3;
    // The recorded format must equal what the receiver reports now, and the mode must fit it as in
    // kdGetDefaultLipMode: uncompressed audio runs as master, compressed audio as master with AC3
    // support and as unready without it.
    ok = format == kdRawCheckHDMIDataFormat() &&
         ((format == 0 && mode == LIP_MODE_MASTER) || (format == 1 && mode == LIP_MODE_UNREADY && !ac3) ||
          (format == 1 && mode == LIP_MODE_MASTER && ac3));
    if (!ok) printf("data=%s,%ssupport AC3,lipsync mode:%d...", format ? "AC3" : "PCM", ac3 ? " " : "not ", mode);
    v.Verdict(ok);
  }

  printf("[audio status]audio health check end, %d %s,%d %s\n", int(v.errors), v.errors < 2 ? "ERROR" : "ERRORs",
         int(v.warnings), v.warnings < 2 ? "WARNING" : "WARNINGs");
  puts(kRule);
  return v.errors;
}
