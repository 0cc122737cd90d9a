// The attribute dispatch of the audio driver, its name table for the trace, and the driver's
// creation with the hardware defaults.
#include <stdio.h>
#include <initializer_list>

#include "audio_driver.h"
#include "hyxrt/hyxrt.h"

// Turns numbered attributes into calls on the audio driver and brings the driver up with its
// defaults. kdAudioSetAttr narrows the value, picks a case by id, and either calls a driver
// function or updates the shared records s_AudioStructArray, s_AudioConfig and s_AudioCommon.
// CreateAudioDrv reads the configuration, initialises the hardware from it, starts the lip-sync
// thread and then sets volumes, balances and inputs. The hardware initialisation goes through the
// same dispatcher for two of its settings, so a change to those cases also affects start-up.
uint32_t g_AudioPrintMask = 0;
// Replaced by attribute 133 and put back to 4 by kdAudioResetDriverRecords; keep the two defaults
// equal.
uint32_t s_CountryOption = 4;

// One name per attribute id below 142, for the attribute trace.
const char* const Dbg_Strings[AUDIO_ATTR_NAMED] = {
    /*   0 */ "_AUD_CHANNEL0,Processor1 source selection                      ",
    /*   1 */ "_AUD_CHANNEL1,Processor2 source selection                      ",
    /*   2 */ "_AUD_POWER,S                                                   ",
    /*   3 */ "_AUD_MUTE,S                                                    ",
    /*   4 */ "_AUD_VOL1,S                                                    ",
    /*   5 */ "_AUD_BALANCE1,S                                                ",
    /*   6 */ "_AUD_VOL2,S                                                    ",
    /*   7 */ "_AUD_BALANCE2,S                                                ",
    /*   8 */ "_AUD_HP_VOL,S                                                  ",
    /*   9 */ "_AUD_EN_3B_EQ,S                                                ",
    /*  10 */ "_AUD_3B_LOW,S                                                  ",
    /*  11 */ "_AUD_3B_MID,S                                                  ",
    /*  12 */ "_AUD_3B_HIGH,S                                                 ",
    /*  13 */ "_AUD_5B_U_LOW,S                                                ",
    /*  14 */ "_AUD_5B_LOW,S                                                  ",
    /*  15 */ "_AUD_5B_MID,S                                                  ",
    /*  16 */ "_AUD_5B_HIGH,S                                                 ",
    /*  17 */ "_AUD_5B_U_HIGH,S                                               ",
    /*  18 */ "_AUD_STAT_TVCHANGED,S                                          ",
    /*  19 */ "_AUD_STAT_SIFSYSTEM,S                                          ",
    /*  20 */ "_AUD_STAT_TUNER_SEARCHING,S                                    ",
    /*  21 */ "_AUD_STAT_STANDBYMODE,S                                        ",
    /*  22 */ "_AUD_AUTODETECT,S                                              ",
    /*  23 */ "_AUD_COUNTRY,S                                                 ",
    /*  24 */ "_AUD_65CARRIER,S                                               ",
    /*  25 */ "_AUD_45CARRIER,S                                               ",
    /*  26 */ "_AUD_USERMODE,S                                                ",
    /*  27 */ "_AUD_TVSYS,S                                                   ",
    /*  28 */ "_AUD_STANDARD,S                                                ",
    /*  29 */ "_AUD_MODE,S                                                    ",
    /*  30 */ "_AUD_BACK_MODE,S                                               ",
    /*  31 */ "_AUD_REVERB,S                                                  ",
    /*  32 */ "_AUD_EN_AVL,S                                                  ",
    /*  33 */ "_AUD_CHECK_QUASIPEAK,S                                         ",
    /*  34 */ "_AUD_EFFECTREG,S                                               ",
    /*  35 */ "_AUD_S_MUTE_LS,S                                               ",
    /*  36 */ "_AUD_S_MUTE_HP,S                                               ",
    /*  37 */ "_AUD_S_MUTE_SPDIF,S                                            ",
    /*  38 */ "_AUD_S_MUTE_SCART1,S                                           ",
    /*  39 */ "_AUD_S_MUTE_SCART2,S                                           ",
    /*  40 */ "_AUD_BYPASS_LIPSYNC,S                                          ",
    /*  41 */ "_AUD_START_LIPSYNC,S                                           ",
    /*  42 */ "_AUD_STOP_LIPSYNC,S                                            ",
    /*  43 */ "_AUD_DETECT_AC3,S                                              ",
    /*  44 */ "_AUD_CHECK_HDMIRATE,S                                          ",
    /*  45 */ "_AUD_DETECT_I2S_STOPPED,S                                      ",
    /*  46 */ "_AUD_DISABLE_LIPSYNC,S                                         ",
    /*  47 */ "_AUD_TURN_REVERB,S                                             ",
    /*  48 */ "_AUD_CHK_REVERB,S                                              ",
    /*  49 */ "_AUD_HDMI_DVI,S                                                ",
    /*  50 */ "_AUD_MEMORYCHANGE,S                                            ",
    /*  51 */ "_AUD_DAC_OUT,S                                                 ",
    /*  52 */ "_AUD_I2S_OUT,S                                                 ",
    /*  53 */ "_AUD_SPDIF_OUT,S                                               ",
    /*  54 */ "_AUD_SCART1_OUT,S                                              ",
    /*  55 */ "_AUD_SCART2_OUT,S                                              ",
    /*  56 */ "_AUD_HDMIMODE_CHANGE,S                                         ",
    /*  57 */ "_AUD_PRESCALE_SIF,S                                            ",
    /*  58 */ "_AUD_PRESCALE_I2S,S                                            ",
    /*  59 */ "_AUD_PRESCALE_ADC,S                                            ",
    /*  60 */ "_AUD_PRESCALE_DIG,S                                            ",
    /*  61 */ "_AUD_PRESCALE_DIGSAP,S                                         ",
    /*  62 */ "_AUD_ATVCHANGE_BEFORE,S                                        ",
    /*  63 */ "_AUD_ATVCHANGE_AFTER,S                                         ",
    /*  64 */ "_AUD_7B_EQ_ENABLE,S                                            ",
    /*  65 */ "_AUD_7B_EQ_STYLE,S                                             ",
    /*  66 */ "_AUD_7B_EQ_GAIN_INDEX0,Gain ranged from 0 ~ 100                ",
    /*  67 */ "_AUD_7B_EQ_GAIN_INDEX1,S                                       ",
    /*  68 */ "_AUD_7B_EQ_GAIN_INDEX2,S                                       ",
    /*  69 */ "_AUD_7B_EQ_GAIN_INDEX3,S                                       ",
    /*  70 */ "_AUD_7B_EQ_GAIN_INDEX4,S                                       ",
    /*  71 */ "_AUD_7B_EQ_GAIN_INDEX5,S                                       ",
    /*  72 */ "_AUD_7B_EQ_GAIN_INDEX6,S                                       ",
    /*  73 */ "_AUD_SIF_ADC,S                                                 ",
    /*  74 */ "Connect CH0(0-SIF,1-HDMI,2-ATV,3-LR0,4-LR1,5-LR2,6-LR3,7-LR4,8/11/12-DIG,9-DIG2,10-DVI,13-None)",
    /*  75 */ "Connect CH1(0-SIF,1-HDMI,2-ATV,3-LR0,4-LR1,5-LR2,6-LR3,7-LR4,8/11/12-DIG,9-DIG2,10-DVI,13-None)",
    /*  76 */ "Connect CH2(0-SIF,1-HDMI,2-ATV,3-LR0,4-LR1,5-LR2,6-LR3,7-LR4,8/11/12-DIG,9-DIG2,10-DVI,13-None)",
    /*  77 */ "Connect CH3(0-SIF,1-HDMI,2-ATV,3-LR0,4-LR1,5-LR2,6-LR3,7-LR4,8/11/12-DIG,9-DIG2,10-DVI,13-None)",
    /*  78 */ "Mute/Unmute Channel0 output(0-Unmute,1-Mute)",
    /*  79 */ "Mute/Unmute Channel1 output(0-Unmute,1-Mute)",
    /*  80 */ "Mute/Unmute Channel2 output(0-Unmute,1-Mute)",
    /*  81 */ "Mute/Unmute Channel3 output(0-Unmute,1-Mute)",
    /*  82 */ "Mute/Unmute SPDIF output(0-Unmute,1-Mute)",
    /*  83 */ "Set Channel0 volume(value)",
    /*  84 */ "Set Channel1 volume(value)",
    /*  85 */ "Set Channel2 volume(value)",
    /*  86 */ "Set Channel3 volume(value)",
    /*  87 */ "Set Sound Balance(value)",
    /*  88 */ "_AUD_ULBI_BALANCE1,S                                           ",
    /*  89 */ "_AUD_ULBI_LOADNESS_OPTION,S                                    ",
    /*  90 */ "_AUD_ULBI_AVL_ENABLED,S                                        ",
    /*  91 */ "_AUD_ULBI_GP_EQ_ENABLED,S                                      ",
    /*  92 */ "_AUD_ULBI_GP_EQ_GAIN_B0,S                                      ",
    /*  93 */ "_AUD_ULBI_GP_EQ_GAIN_B1,S                                      ",
    /*  94 */ "_AUD_ULBI_GP_EQ_GAIN_B2,S                                      ",
    /*  95 */ "_AUD_ULBI_GP_EQ_GAIN_B3,S                                      ",
    /*  96 */ "_AUD_ULBI_GP_EQ_GAIN_B4,S                                      ",
    /*  97 */ "_AUD_ULBI_GP_EQ_STYLE,S                                        ",
    /*  98 */ "_AUD_ULBI_3B_OPTION,S                                          ",
    /*  99 */ "_AUD_ULBI_3B_LOW,S                                             ",
    /* 100 */ "_AUD_ULBI_3B_MID,S                                             ",
    /* 101 */ "_AUD_ULBI_3B_HIGH,S                                            ",
    /* 102 */ "Connect Speaker(0-ch0,1-ch1,2-ch2,3-ch3)",
    /* 103 */ "Connect SPDIF(0-ch0,1-ch1,2-ch2,3-ch3)",
    /* 104 */ "_AUD_ULBI_SCART1_OUT,S                                         ",
    /* 105 */ "_AUD_ULBI_SCART2_OUT,S                                         ",
    /* 106 */ "Connect DAC0(0-ch0,1-ch1,2-ch2,3-ch3)",
    /* 107 */ "Connect DAC1(0-ch0,1-ch1,2-ch2,3-ch3)",
    /* 108 */ "Connect DAC2(0-ch0,1-ch1,2-ch2,3-ch3)",
    /* 109 */ "_AUD_ULBI_DATAWIDTH,S                                          ",
    /* 110 */ "Set Channel0 Audio Delay(value)",
    /* 111 */ "Set Channel1 Audio Delay(value)",
    /* 112 */ "Set Channel2 Audio Delay(value)",
    /* 113 */ "Set Channel3 Audio Delay(value)",
    /* 114 */ "_AUD_ULBI_LIP_MODE,S                                           ",
    /* 115 */ "Set Ch0 Lipsync mode(0-Delay,1-Master,2-Slave,3-Bypass,4-Melody,5-Unready)",
    /* 116 */ "Set Ch1 Lipsync mode(0-Delay,1-Master,2-Slave,3-Bypass,4-Melody,5-Unready)",
    /* 117 */ "Set Ch2 Lipsync mode(0-Delay,1-Master,2-Slave,3-Bypass,4-Melody,5-Unready)",
    /* 118 */ "Set Ch3 Lipsync mode(0-Delay,1-Master,2-Slave,3-Bypass,4-Melody,5-Unready)",
    /* 119 */ "Notify audio driver, 2nd Mips is dead",
    /* 120 */ "Notify audio driver, 2nd MIPS is reset",
    /* 121 */ "Set Channel0 Volume shift(Unit is 0.125db,+level)",
    /* 122 */ "Set Channel1 Volume shift(Unit is 0.125db,+level)",
    /* 123 */ "Set Channel2 Volume shift(Unit is 0.125db,+level)",
    /* 124 */ "Set Channel3 Volume shift(Unit is 0.125db,+level)",
    /* 125 */ "Set Channel0 Volume shift(Unit is 0.125db,-level)",
    /* 126 */ "Set Channel1 Volume shift(Unit is 0.125db,-level)",
    /* 127 */ "Set Channel2 Volume shift(Unit is 0.125db,-level)",
    /* 128 */ "Set Channel3 Volume shift(Unit is 0.125db,-level)",
    /* 129 */ "Pass Lipsync Share buffer information from SOC to VEXO(Address)",
    /* 130 */ "Stop Lipsync(0-Channel0,1-Channel1,2-Channel2,3-Channel3)",
    /* 131 */ "Enable/Disable HDMI AC3 support",
    /* 132 */ "Enable/Disable H/W SRC mute(0-Disbale,1-Enable)",
    /* 133 */ "Set Country option for Brazil&China model",
    /* 134 */ "Enable/Disable Lipsync(0-Disbale,1-Enable)",
    /* 135 */ "Reserved",
    /* 136 */ "Enable/Disable Audio Command infomation print(0-Disbale,1-Enable)",
    /* 137 */ "Set Sound Mode(0-Other Mode,1-Standard Mode)",
    /* 138 */ "Enable Sound Mode Lipsync mode switch(0-Enable,1-Enable)",
    /* 139 */ "Set Sound Volume(value)",
    /* 140 */ "Update EQ setting(0-No update,1-Update)",
    /* 141 */ "Bypass SRC for Short Clip(0-Enable SRC,1-Bypass SRC)",
};

namespace {

constexpr uint8_t kProcPage = 55;
constexpr uint8_t kDACPage = 57;

// The configuration record's option bytes: the 3-band equaliser option, a spare, the speaker
// channel, the SPDIF channel, and the selectors of the two further tables written at creation.
enum : uint8_t { kOpt3BEQ = 0, kOptSpeaker = 2, kOptSPDIF = 3, kOptExtra0 = 4, kOptExtra1 = 5 };

// Needed where the channel number comes out of the attribute value. Cases that derive it from the
// id are already bounded by their case labels.
bool ValidChannel(uint8_t ch, uint8_t id) {
  if (ch < AUDIO_CHANNEL_MAX) return true;
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_SEVERE, "Attribute %d: channel %d refused\n", id, ch);
  return false;
}

// Runs for country options 3 and 6 only. Choosing another country later does not write these
// registers again, so their settings stay.
void CountryRegisters() {
  hyxWriteVelxRegMask(2, 0x1B00005E, 0x0380, 0x0380);
  hyxWriteVelxRegMask(2, 0x1B00003E, 0x8800, 0x0800);
  hyxWriteVelxRegMask(2, 0x1B0000F0, 0x0400, 0);
  hyxWriteVelxRegMask(2, 0x1B00006A, 0x003F, 0);
}

// Stores the shift first and then sets the channel's current volume again, so the new shift is
// already in place when kdSetVolume runs and the volume level itself is kept.
void ApplyShift(uint8_t ch, int32_t shift) {
  s_AudioStructArray[ch].shiftVolume = shift;
  kdSetVolume(ch, s_AudioStructArray[ch].ucVolume);
}

}  // namespace

// Puts the two globals above back to their initial values and clears both callbacks. Per-channel
// records, configuration and hardware registers are not touched.
void kdAudioResetDriverRecords() {
  g_AudioPrintMask = 0;
  s_CountryOption = 4;
  _LIP_INT_LENGTH_ = 256;
  kdSetAudioNotifier(nullptr);
  kdSetSOCDataFunc(nullptr);
}

void VEXOAudioSetAttr(uint8_t id, unsigned long value) { kdAudioSetAttr(id, value); }

void VEXOAudioGetAttr(uint8_t, uint32_t*) {}

void kdAudioSetAttr(uint8_t id, unsigned long value) {
  const uint32_t word = uint32_t(value);
  // Cases using v see only the low 8 bits: a value of 256 becomes 0 there, while word still holds
  // 256.
  const uint8_t v = uint8_t(value);
  // The bound is tested before the name table is indexed. Ids 142 and 143 have cases below but no
  // name, so they are carried out without a trace line.
  if (id < AUDIO_ATTR_NAMED && (g_AudioPrintMask & AUDIO_PRINT_ATTR_TRACE)) {
    printf("[Audio drviver]%s():", "SetAttr");
    printf("[AUD] Attr:%s, dwVal:%d\n", Dbg_Strings[id], int(word));
  }
  switch (id) {
    case 8: kdSetHeadphoneVolume(v); break;
    // The prescale index is the distance from 57, so ids 57 to 61 give 0 to 4.
    case 57: case 58: case 59: case 60: case 61: kdSetPrescale(uint8_t(id - 57), v); break;
    // Ids 74 to 77 address channels 0 to 3; 76, for example, selects the input of channel 2. The
    // blocks for mute, volume, delay, lip mode and shift use the same scheme with their own base
    // id.
    case 74: case 75: case 76: case 77: kdSelectInput(uint8_t(id - 74), v); break;
    case 78: case 79: case 80: case 81: {
      const uint8_t ch = uint8_t(id - 78);
      HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "ULBI_MUTE[%d]:%d\n", ch, int(word));
      // The user's choice is recorded in the channel record as well as applied.
      s_AudioStructArray[ch].bMute = v;
      // Passed under its own mute reason, apart from the source-switch reason that attribute 142
      // uses.
      kdInnerMute(ch, E_INNERMUTE_USERMUTE, v);
      break;
    }
    case 82: kdMuteSPDIF(v); break;
    case 83: case 84: case 85: case 86: kdSetVolume(uint8_t(id - 83), v); break;
    case 87: kdSetBalance(0, v); break;
    case 88: kdSetBalance(1, v); break;
    case 89: kdSetLoudness(v); break;
    case 90: kdEnableAVL(v); break;
    case 91:
      kdAudGraphicEQEnable(v);
      // The parameters are set again after the switch, whether the equaliser was turned on or off.
      kdSetGraphicEQPara();
      break;
    // Id 94 sets band 2. No kdSetGraphicEQPara call follows here; attribute 91, or 140 with a
    // nonzero byte, makes it, so several bands can be changed before a single call.
    case 92: case 93: case 94: case 95: case 96: kdAudGraphicEQGain(id - 92u, double(word)); break;
    case 98:
      HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "ULBI 3B option:%d\n", int(word));
      kdAudio3BEQOption(v);
      break;
    // kdAudioHWInit sets up the same three bands with 1000, 3000 and 10000 and with 1.0f. The
    // first write of 99, 100 or 101 therefore changes those arguments of its band too, not just
    // the level.
    case 99: kdSet3BandEQPara(0, word, 300, 2.0f, 48000); break;
    case 100: kdSet3BandEQPara(1, word, 1000, 2.0f, 48000); break;
    case 101: kdSet3BandEQPara(2, word, 4500, 2.0f, 48000); break;
    case 102:
      // Kept in the configuration as well, because kdAudioHWInit writes this table from the stored
      // option.
      s_AudioConfig.ucOption[kOptSpeaker] = v;
      kdAUDWriteRegTable(s_AudioConfig.dwI2SOutID, v);
      break;
    case 103:
      HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "<><>ULBI_SPDIF_OUT:%d\n", int(word));
      s_AudioConfig.ucOption[kOptSPDIF] = v;
      kdAUDWriteRegTable(s_AudioConfig.dwSPDIFOutID, v);
      // The table is written for any value, but the status update runs only for 0 to 3, the
      // channel numbers. A value of 5 reaches the table and skips the update.
      if (v <= 3) kdUpdateSPDIFStatus();
      break;
    // Unlike the speaker and SPDIF choices, the selection is not stored in the configuration. Id
    // 107 uses the table id at index 1.
    case 106: case 107: case 108: kdAUDWriteRegTable(s_AudioConfig.dwDACMuxID[id - 106], v); break;
    case 109: kdConfigAUDDataWidth(v); break;
    // The delay keeps 16 bits, so 300 arrives intact where the byte would hold 44, and 65536
    // becomes 0.
    case 110: case 111: case 112: case 113: kdSetDelayTime(uint8_t(id - 110), uint16_t(word)); break;
    case 114: s_AudioCommon.ucLipConfigMode = v; break;
    case 115: case 116: case 117: case 118: kdSetLipWorkMode(uint8_t(id - 115), v); break;
    case 119: kdOn2ndMipsDead(); break;
    case 120: kdOn2ndMipsReset(); break;
    // The name table gives the unit as 0.125 dB, so a value of 16 stores +16, or 2 dB up.
    case 121: case 122: case 123: case 124: ApplyShift(uint8_t(id - 121), int32_t(word)); break;
    // Writes the same field as the case above with the sign reversed: 16 stores -16. The two do
    // not add up; whichever attribute was set last replaces the other's shift.
    case 125: case 126: case 127: case 128: ApplyShift(uint8_t(id - 125), -int32_t(word)); break;
    // Takes the unnarrowed value, because it is an address and the 32-bit word would cut it where
    // unsigned long is wider.
    case 129: Audio_Lips_Init(reinterpret_cast<const uint32_t*>(value)); break;
    case 130:
      // The channel is the caller's value, so it must pass the check before it reaches the
      // lip-sync code.
      if (ValidChannel(v, id)) kdStopLipSync(v);
      break;
    // Only records the flag; no driver function is called at this point.
    case 131: s_AudioCommon.bSupportAC3 = v; break;
    case 133:
      s_CountryOption = word;
      // The option is stored for every value, but only these two also need the register writes.
      if (word == 3 || word == 6) CountryRegisters();
      break;
    case 134:
      // All three channels get the new switch before the first one is started. Channel 3 is left
      // out of both loops.
      for (uint8_t ch = 0; ch < 3; ch++) kdEnableLipSync(ch, word != 0);
      // Runs for a zero value too, starting each channel in its default mode at 48000.
      for (uint8_t ch = 0; ch < 3; ch++) StartLipSync(ch, 48000, kdGetDefaultLipMode(ch));
      break;
    case 136: kdaudio_debug(word); break;
    case 140:
      // A zero byte does nothing; any other value sets the graphic equaliser parameters from the
      // gains given so far.
      if (v) kdSetGraphicEQPara();
      break;
    case 142: {
      // The value packs two bytes, the channel above the switch: 0x0201 mutes channel 2 and 0x0200
      // ends that mute. Bits above the lower 16 are ignored.
      const uint8_t ch = uint8_t(word >> 8);
      HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "_AUD_ULBI_SOURCE_SWITCH_MUTE:%d, %d\n", ch, v);
      // Refused before anything is muted, since the second byte can hold up to 255.
      if (!ValidChannel(ch, id)) break;
      kdInnerMute(ch, E_INNERMUTE_SOURCE_SWITCH, v != 0);
      if (v) {
        HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "delay 15 ms \n");
        // Blocks the caller after muting, so the mute has been in force for about 15 ms when the
        // call returns and the source can be switched. Ending the mute does not wait.
        hyxSleep(15);
      }
      break;
    }
    case 143: s_AudioCommon.bMuteDelay = v; break;
    default: break;  // named attributes without an action, and unknown ids
  }
}

void VEXOAudioDrvInit(TIModuleService* service) { CreateAudioDrv(service); }

// Counterpart of the thread creation in CreateAudioDrv. Nothing else is undone here, so registers,
// volumes and records keep their last values.
void VEXOAudioDrvFinal(void) { kdTerminate_LipSync_Thread(); }

// Writes the register tables named by the configuration record and then the equaliser defaults. It
// must run after kdAudioReadConfig, because the table ids and option bytes come from
// s_AudioConfig.
void kdAudioHWInit(void) {
  s_AudioCommon.ucChannelCount = 3;
  s_AudioCommon.ucSRCCount = 2;
  // Comes before the first table write, so routing changes happen with the outputs muted. Neither
  // this function nor CreateAudioDrv calls it with 0 afterwards.
  kdMuteAllOutputs(1);
  const AudioConfig& c = s_AudioConfig;
  kdAUDWriteRegTable(c.dwBaseID, 0);
  kdAUDWriteRegTable(c.dwI2SInID, 0);
  kdAUDWriteRegTable(c.dwI2SOutID, c.ucOption[kOptSpeaker]);
  kdAUDWriteRegTable(c.dwExtraID[0], c.ucOption[kOptExtra0]);
  kdAUDWriteRegTable(c.dwExtraID[1], c.ucOption[kOptExtra1]);
  // Repeats the speaker write made before the two extra tables, so its values stand should those
  // tables cover the same registers.
  kdAUDWriteRegTable(c.dwI2SOutID, c.ucOption[kOptSpeaker]);
  kdAUDWriteRegTable(c.dwSPDIFOutID, c.ucOption[kOptSPDIF]);
  // Goes through the dispatcher and picks the table id from the configuration: the first DAC
  // selector gets 2 and the next one 0. The third, attribute 108, is not set here.
  kdAudioSetAttr(106, 2);
  kdAudioSetAttr(107, 0);
  kdAudGraphicEQEnable(0);
  kdAudGraphicEQFS(48000);
  // All five bands start at the same gain. The rate and the gains are set first, so the one
  // kdSetGraphicEQPara call after the loop finds them complete.
  for (unsigned long band = 0; band < 5; band++) kdAudGraphicEQGain(band, 50.0);
  kdSetGraphicEQPara();
  kdEnableAVL(0);
  // The option comes from the configuration, while the three band settings that follow are fixed.
  kdAudio3BEQOption(c.ucOption[kOpt3BEQ]);
  kdSet3BandEQPara(0, 50, 1000, 1.0f, 48000);
  kdSet3BandEQPara(1, 50, 3000, 1.0f, 48000);
  kdSet3BandEQPara(2, 50, 10000, 1.0f, 48000);
  kdConfigAUDDataWidth(16);
  hyxWriteVelxRegMask(4, 0x1502205C, 0xFF00, 0x0200);
}

// Brings the whole driver up in a fixed order: configuration, hardware, lip-sync, then the audible
// settings.
void CreateAudioDrv(TIModuleService* service) {
  HYX_LOG(kdAudioUlbiLog(), HYX_LOG_INFO, "CreateAudioDrv p:%lX\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(service)));
  // Must come first, because the hardware initialisation takes its table ids and options from the
  // configuration record.
  kdAudioReadConfig(service);
  kdAudioHWInit();
  // The switches for channels 0 to 2 are set before the thread is created, so it finds them in
  // place when it starts.
  for (uint8_t ch = 0; ch < 3; ch++) kdEnableLipSync(ch, 1);
  kdCreate_LipSync_Thread(0);
  kdDefaultSPDIFStatus();
  // Indexed by channel: channel 1 starts at 61 and the other three at 50.
  const uint8_t volumes[4] = {50, 61, 50, 50};
  for (uint8_t ch = 0; ch < 4; ch++) kdSetVolume(ch, volumes[ch]);
  kdSetBalance(0, 50);
  kdSetBalance(1, 50);
  // All four channels start on the same input; attributes 74 to 77 change them one by one later.
  for (uint8_t ch = 0; ch < 4; ch++) kdSelectInput(ch, AUD_INPUT_DIG);
  kdEnableEQ(1);
  // These writes come last and use fixed registers and values that do not depend on the
  // configuration.
  for (uint8_t reg : {9, 10, 51, 52, 67, 68}) kdAudioWriteReg(kDACPage, reg, 7);
  for (uint8_t reg : {7, 35, 43}) kdAudioWriteReg(kProcPage, reg, 120);
}
