/*
 * VDL: the display and device layer, as the rest of tvshell reaches it.
 *
 * The layer is published as tables of operations under one root pointer, pVDL. Callers load pVDL
 * at the moment of the call and go through a member table: pVDL->Audio->SetMute(0, 1),
 * pVDL->Tuner->SetTunerByChanNo(0, 3, 27). Before VDL_Init only the root's Init slot is set; VDL_Init
 * restores the settings records (/etc/arib/VDL_*), starts every part and then fills the root.
 *
 * Slots answer a 32-bit result word (VDL_RESULT). Settings sub-tables (VDLAudioMode, VDLAudioMisc,
 * the video ones) begin with five slots of one shape (VDLCfgHead) that the settings store calls by
 * position. Tables are written only during start-up and read-only afterwards.
 *
 * Threads: slots are called from the main thread, the toolkit's and the application's background
 * threads and the selection task. The settings store keeps one lock over its buffer, dirty mask,
 * saves and user reset; the tuner keeps one bus lock over tuning and measuring.
 */
#ifndef TV_VDL_H
#define TV_VDL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t VDL_RESULT;

#define VDL_OK 0u
#define VDL_FAILED 1u            /* general failure; also an empty slot's answer */
#define VDL_NULL_POINTER 2u      /* a required pointer argument was null */
#define VDL_BAD_PARAMETER 5u     /* out of range or of the wrong type */
#define VDL_NOT_SUPPORTED 0x30001u
#define VDL_OPERATION_FAILED 0x30003u

#define VDL_MAIN_WIN 0u
#define VDL_SUB_WIN 1u

/* Audio outputs. */
#define VDL_AUDIO_OUT_MAIN 0u
#define VDL_AUDIO_OUT_HEADPHONE 1u
#define VDL_AUDIO_OUT_AV 2u
#define VDL_AUDIO_OUT_SPDIF 3u
#define VDL_AUDIO_OUTPUTS 4u

/* Input source ids (the toolkit's), 900: no input. */
#define VDL_INPUT_NONE 900u

/* A slot of a table whose owner has not given it its own signature yet (video, board GPIO). Callers
 * pass every argument as a word. */
typedef VDL_RESULT (*VDLSlot)(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e);

/* ------------------------------------------------------------------ start-up record */

/* Six words handed to VDL_Init; a null record stands for six zeros. */
typedef struct VDLStartParam {
  uint32_t Word0;
  uint32_t BoardVariant; /* 6: GPIO profile 13; else profile 12, flag 1 when nonzero */
  uint32_t Word2;
  uint32_t Word3;
  uint32_t Word4;
  uint32_t PanelType; /* panel type index */
} VDLStartParam;

/* ------------------------------------------------------------------ member tables */

/* The clock chip's record: year counted from 1900 (the alarm: year modulo 100), weekday 1 Sunday
 * ... 7 Saturday. */
typedef struct VDLClockRecord {
  uint16_t Year;
  uint8_t Month;
  uint8_t Day;
  uint8_t Weekday;
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
} VDLClockRecord;

/* Slots 5 to 7 are left empty by this board; the toolkit's start-up check fills them with its
 * default routine, so the table is writable. */
typedef struct VDLMisc_t {
  VDL_RESULT (*Power)(uint32_t mode);
  VDL_RESULT (*SetTime)(const VDLClockRecord* time);
  VDL_RESULT (*GetTime)(VDLClockRecord* time);
  VDL_RESULT (*SetAlarmTime)(uint8_t enable, const VDLClockRecord* time);
  VDL_RESULT (*BGService)(void);
  VDLSlot SetPowerOnMode;
  VDLSlot GetPowerOnStauts;
  VDLSlot SetPowerOnTime;
} VDLMisc_t;

typedef struct VDLVideo_t {
  VDLSlot SetContrast, GetContrast, SetBrightness, GetBrightness, SetSaturation, GetSaturation;
  VDLSlot SetSharpness, GetSharpness, SetHue, GetHue, SetNoiseReduction, GetNoiseReduction;
  VDLSlot SetPictureMode, GetPictureMode, SetBlackLevel, GetBlackLevel, SetColorTemp, GetColorTemp;
  VDLSlot SetAspectRatio, GetAspectRatio, SetScreen, GetScreen;
  VDLSlot GetBufferAddr, LoadImage, SetImageMode, ClearImageMode, ShowImage, SetPOP, SetPIPLoc;
  VDLSlot SetWinOnOff, SetDebug, SetAVOutMute, SetSignal, SetFreeze, GetSignalInfo;
  VDLSlot SetWindowColor, SetScreenColor, SetDisplayEnable, SetDTVMode, GetDispInfoUpdate;
  VDLSlot SetBMLStillPlaneMode, ShowBMLStillImage, HideBMLStillImage, SetBMLVideoWindow;
  VDLSlot SetLVDS;
  VDLSlot Init;         /* slot 45: (pointer to the panel type word, or null) */
  VDLSlot ApplySetting; /* 46: (window, input id) */
  VDLSlot SetInput;     /* 47: (window, path, channel) */
  VDLSlot SwapDisplay;  /* 48: (0) */
  VDLSlot Reserved[9];
} VDLVideo_t;

typedef struct VDLAudio_t {
  VDL_RESULT (*SetMute)(uint32_t output, uint8_t flag);
  VDL_RESULT (*GetMute)(uint32_t output, uint8_t* flag);
  VDL_RESULT (*SetVolume)(uint32_t output, int32_t value);
  VDL_RESULT (*GetVolume)(uint32_t output, int32_t* value);
  VDL_RESULT (*SetBalance)(uint32_t output, int32_t value);
  VDL_RESULT (*GetBalance)(uint32_t output, int32_t* value);
  VDL_RESULT (*SetBass)(uint32_t output, int32_t value);
  VDL_RESULT (*GetBass)(uint32_t output, int32_t* value);
  VDL_RESULT (*SetTreble)(uint32_t output, int32_t value);
  VDL_RESULT (*GetTreble)(uint32_t output, int32_t* value);
  VDL_RESULT (*SetWoofer)(uint32_t output, int32_t value);
  VDL_RESULT (*GetWoofer)(uint32_t output, int32_t* value);
  VDL_RESULT (*SetAudioMode)(uint32_t window, uint32_t mode);
  VDL_RESULT (*GetAudioMode)(uint32_t window, uint32_t* mode);
  VDL_RESULT (*SetSPDIFOut)(uint32_t output, uint32_t value);
  VDL_RESULT (*GetSPDIFOut)(uint32_t output, uint32_t* value);
  VDL_RESULT (*SetAVC)(uint8_t on);
  VDL_RESULT (*GetAVC)(uint8_t* on);
  VDL_RESULT (*SetSurround)(uint8_t on);
  VDL_RESULT (*GetSurround)(uint8_t* on);
  VDLSlot SetChannel, SetStandard;
  /* What the analog broadcast offers: 0 mono only, 1 bilingual, 2 stereo. */
  VDL_RESULT (*GetMaxEIAJMode)(uint32_t* offer);
  /* 0 mono, 1 stereo, 2 main+sub, 9 main, 10 sub, 13 none. */
  VDL_RESULT (*SetEIAJMode)(uint32_t mode);
  VDL_RESULT (*Init)(void* record);
  VDL_RESULT (*ApplySetting)(void);
  VDL_RESULT (*SetInput)(uint32_t output, uint32_t input);
  VDL_RESULT (*RestartLipsync)(void);
  VDLSlot Reserved[2];
} VDLAudio_t;

/* What Tuner_GetStateInfo reports (caller-owned). */
typedef struct TunerStateInfo {
  uint8_t Flags;  /* bit 7 lock, 6 AFC, 5 AD check (not supported), 4 strength, 2 BER over 5 readings, 0 BER */
  uint8_t Spare1;
  uint8_t Lock;   /* 0 or 1 */
  uint8_t Spare3;
  uint32_t Word1;
  int32_t AFC;
  uint32_t Word3;
  int32_t SignalStrength;
  int32_t BER;    /* bit error rate x 10000 */
  int32_t CN;     /* converted C/N */
  uint32_t Words7to10[4];
  uint8_t GoodSignal;
  uint8_t Spare45[3];
} TunerStateInfo;

#define TUNER_INFO_LOCK 0x80u
#define TUNER_INFO_AFC 0x40u
#define TUNER_INFO_AD_CHECK 0x20u
#define TUNER_INFO_STRENGTH 0x10u
#define TUNER_INFO_BER_AVERAGE 0x04u
#define TUNER_INFO_BER 0x01u

typedef struct VDLTuner_t {
  VDL_RESULT (*SetTunerByChanNo)(uint32_t window, uint32_t type, uint32_t channel);
  VDL_RESULT (*SetTunerByFreq)(uint32_t window, uint32_t type, uint32_t frequency, int32_t offset);
  VDLSlot SetTunerCapability;
  VDL_RESULT (*GetStateInfo)(uint32_t window, uint32_t type, TunerStateInfo* info);
  VDL_RESULT (*SetScanMode)(uint32_t window, uint8_t on);
  VDLSlot CheckAFC;
  VDL_RESULT (*SetTSID)(uint32_t tsid);
  VDL_RESULT (*SetDmxPath)(uint32_t window, uint32_t network);
  VDL_RESULT (*Init)(void* record);
  VDLSlot Reserved;
} VDLTuner_t;

typedef struct VDLSwitch_t {
  VDL_RESULT (*SelectTVSource)(uint32_t window, uint32_t input);
  VDL_RESULT (*SetAudioSourceWin)(uint32_t output, uint32_t window);
  VDL_RESULT (*GetAudioSourceWin)(uint32_t output, uint32_t* window);
  VDL_RESULT (*SwapWin)(void);
  VDL_RESULT (*SetAirPath)(void);
  VDL_RESULT (*SetBSCSPath)(void);
  VDL_RESULT (*DetectDVIHDMISource)(void);
  VDL_RESULT (*Init)(uint32_t unused);
} VDLSwitch_t;

typedef struct VDLRoutine_t {
  VDL_RESULT (*Init)(VDLStartParam* param);
  VDLMisc_t* Misc;
  VDLVideo_t* Video;
  VDLTuner_t* Tuner;
  VDLAudio_t* Audio;
  VDLSwitch_t* Switch;
  void* Reserved;
} VDLRoutine_t;

extern VDLRoutine_t VDLRoutine;
extern VDLRoutine_t* pVDL;
extern VDLVideo_t VDLVideo;
extern VDLAudio_t VDLAudio;
extern VDLTuner_t VDLTuner;
extern VDLSwitch_t VDLSwitch;

/* ------------------------------------------------------------------ settings sub-tables */

/* The five slots every kept settings record begins with. Records are held in memory and encoded
 * as big-endian words. */
typedef struct VDLCfgHead {
  VDL_RESULT (*Init)(void* record);
  /* Defaults of a mode: 0 after a failed read, 1 user reset, 1-4 the typed reset, 3 factory. */
  VDL_RESULT (*SetDefault)(uint32_t mode, uint32_t spare1, uint32_t spare2);
  /* 1 (after the "BufIndex == Size" assertion) when size is not the record size. */
  VDL_RESULT (*LoadData)(const uint8_t* buffer, uint32_t size);
  /* Encodes the record; *size is the room on entry, the encoded size on return. */
  VDL_RESULT (*SaveData)(uint8_t* buffer, uint32_t* size);
  VDL_RESULT (*GetSize)(uint32_t* size);
} VDLCfgHead;

typedef struct VDLAudioMode_t {
  VDLCfgHead Head;
  VDL_RESULT (*SetCurMode)(uint32_t mode);                                       /* 5 */
  VDL_RESULT (*GetCurMode)(uint32_t* mode);                                      /* 6 */
  VDL_RESULT (*SetAudioModeData)(uint32_t mode, uint32_t index, int32_t value);  /* 7 */
  VDL_RESULT (*GetAudioModeData)(uint32_t mode, uint32_t index, int32_t* value); /* 8 */
  VDL_RESULT (*SetSPDIFOut)(uint32_t output, uint32_t value);                    /* 9 */
  VDL_RESULT (*GetSPDIFOut)(uint32_t output, uint32_t* value);                   /* 10 */
  VDL_RESULT (*SetAudioMode)(uint32_t mode);                                     /* 11 */
  VDL_RESULT (*GetAudioMode)(uint32_t* mode);                                    /* 12 */
  VDL_RESULT (*SetBalance)(uint32_t output, int32_t value);                      /* 13 */
  VDL_RESULT (*GetBalance)(uint32_t output, int32_t* value);                     /* 14 */
  VDL_RESULT (*SetVolume)(uint32_t output, int32_t value);                       /* 15 */
  VDL_RESULT (*GetVolume)(uint32_t output, int32_t* value);                      /* 16 */
  VDL_RESULT (*SetBass)(uint32_t output, int32_t value);                         /* 17 */
  VDL_RESULT (*GetBass)(uint32_t output, int32_t* value);                        /* 18 */
  VDL_RESULT (*SetTreble)(uint32_t output, int32_t value);                       /* 19 */
  VDL_RESULT (*GetTreble)(uint32_t output, int32_t* value);                      /* 20 */
  VDL_RESULT (*ApplySetting)(void);                                              /* 21 */
  VDL_RESULT (*Slot22)(void);
  VDL_RESULT (*SetVolumeScale)(uint32_t percent);                                /* 23 */
  VDL_RESULT (*VolumeInit)(void);                                                /* 24 */
  VDL_RESULT (*Beeper)(uint32_t a, uint32_t b);                                  /* 25 */
} VDLAudioMode_t;

typedef struct VDLAudioMisc_t {
  VDLCfgHead Head;
  VDL_RESULT (*SetVolumeMap)(const int32_t* points);              /* 5 */
  VDL_RESULT (*GetVolumeMap)(int32_t* points);                    /* 6 */
  int32_t (*MapVolume)(int32_t value);                            /* 7 */
  VDL_RESULT (*SetSurround)(uint8_t on);                          /* 8 */
  VDL_RESULT (*GetSurround)(uint8_t* on);                         /* 9 */
  VDLSlot Slot10, Slot11;
  VDL_RESULT (*SetPrescale)(uint32_t group, int32_t value);       /* 12 */
  VDL_RESULT (*GetPrescale)(uint32_t group, int32_t* value);      /* 13 */
  VDL_RESULT (*SetAutoVolume)(uint8_t on);                        /* 14 */
  VDL_RESULT (*GetAutoVolume)(uint8_t* on);                       /* 15 */
  VDLSlot Slot16, Slot17;
  VDL_RESULT (*Slot18)(void);
  VDL_RESULT (*ApplySetting)(uint32_t all);                       /* 19 */
} VDLAudioMisc_t;

/* Tuner settings: SetDefault, LoadData, SaveData, GetSize; nothing fills them. */
typedef struct VDLTunerExt_t {
  VDL_RESULT (*SetDefault)(uint32_t mode, uint32_t spare1, uint32_t spare2);
  VDL_RESULT (*LoadData)(const uint8_t* buffer, uint32_t size);
  VDL_RESULT (*SaveData)(uint8_t* buffer, uint32_t* size);
  VDL_RESULT (*GetSize)(uint32_t* size);
} VDLTunerExt_t;

/* The video settings tables: their five record slots, then their own slots by number. */
typedef struct VDLVideoCfg_t {
  VDLCfgHead Head;
  VDLSlot Slot[26]; /* slot n is Slot[n - 5] */
} VDLVideoCfg_t;

extern VDLAudioMode_t VDLAudioMode;
extern VDLAudioMisc_t VDLAudioMisc;
extern VDLTunerExt_t VDLTunerExt;
extern VDLVideoCfg_t VDLVideoPM;     /* 27 slots */
extern VDLVideoCfg_t VDLVideoSM;     /* 10 */
extern VDLVideoCfg_t VDLVideoMisc;   /* 19 */
extern VDLVideoCfg_t VDLVideoMinMax; /* 31 */
extern VDLVideoCfg_t VDLVideoWB;     /* 19 */
/* Tables without a record: slot n is Slot[n]. */
typedef struct VDLSlotTable_t {
  VDLSlot Slot[23];
} VDLSlotTable_t;
extern VDLSlotTable_t VDLVideoExt; /* 22 slots */
extern VDLSlotTable_t VDLGPIO;     /* 23 slots: 0 GPIO_Init, 1 GetVideoPathChannel, 2 GetAudioPathChannel,
                                      3 SelectInput, 4 SelectAudioInput, 5 ValidateInput */

/* ------------------------------------------------------------------ core */

/* The board's start record handed to GPIO_Init (VDLGPIO slot 0) as a pointer to Profile; the
 * tuner's Init receives a pointer to Flag. */
typedef struct VDLGPIOStart {
  uint16_t Profile;
  uint32_t Flag;
} VDLGPIOStart;

/* The HDMI switch chip's start-up (VDLHdmiSwitch.h). */
VDL_RESULT HDMISwtich_Init(void);

VDL_RESULT VDL_Init(VDLStartParam* param);
/* Ends what VDL_Init started: waits for the display start-up thread, then stops the display
 * client, whose timer service drives the components' ticks. The set's layer has no stop of its
 * own; a program calls this before it exits, so that no tick runs while its static objects go. */
VDL_RESULT VDL_Final(void);
VDL_RESULT VDL_Power(uint32_t mode);
VDL_RESULT VDL_BGService(void);

VDL_RESULT VDL_Ext_Audio_SetMute(uint32_t output, uint32_t flag);
VDL_RESULT VDL_Ext_Audio_GetMute(uint32_t output, uint8_t* flag);
VDL_RESULT VDL_Ext_Audio_SetVolume(uint32_t output, int32_t value);
VDL_RESULT VDL_Ext_Audio_GetVolume(uint32_t output, int32_t* value);
VDL_RESULT VDL_Ext_Audio_SetBalance(uint32_t output, int32_t value);
VDL_RESULT VDL_Ext_Audio_GetBalance(uint32_t output, int32_t* value);
VDL_RESULT VDL_Ext_Audio_SetBass(uint32_t output, int32_t value);
VDL_RESULT VDL_Ext_Audio_GetBass(uint32_t output, int32_t* value);
VDL_RESULT VDL_Ext_Audio_SetTreble(uint32_t output, int32_t value);
VDL_RESULT VDL_Ext_Audio_GetTreble(uint32_t output, int32_t* value);
VDL_RESULT VDL_Ext_Audio_GetWoofer(uint32_t output, int32_t* value);
VDL_RESULT VDL_Ext_Audio_SetAudioMode(uint32_t window, uint32_t mode);
VDL_RESULT VDL_Ext_Audio_GetAudioMode(uint32_t window, uint32_t* mode);
VDL_RESULT VDL_Ext_Audio_ResetCustomData(void);
/* The analog TV sound decoder: what the broadcast carries (0 mono, 1 bilingual, 2 stereo, 3 stereo
 * with sub sound; anything the decoder reads otherwise reports 0), and the output mode of an EIAJ
 * sound mode (1 stereo, 2 main+sub, 9 main, 10 sub; any other mono). Both answer VDL_OK (the read
 * 2 for a null pointer). */
VDL_RESULT Audio_GetMaxBTSCMode(uint32_t* mode);
VDL_RESULT Audio_SetATVAudioMode(uint32_t menu_mode);
int32_t VDL_Ext_GetVideoGrpID(uint32_t window);

/* The layer's soft assertion: prints the condition that failed and goes on. */
void VDL_SoftAssert(const char* file, int line, const char* routine, const char* condition);

/* ------------------------------------------------------------------ tuner and switch */

/* Forgets the tuned channel, so the next request is carried out (the application on an input change). */
VDL_RESULT Tuner_ClearTunerInfo(void);
/* Types 3, 5, 7 read the front end; 2, 4, 6 give 100; others 0x30001. */
VDL_RESULT Tuner_GetSignalStrength(uint32_t window, uint32_t type, int32_t* value);

/* ------------------------------------------------------------------ typed parameters */

typedef enum VDLParamType {
  _PARA_VOLUME_DATA_ = 0,
  _PARA_SURROUND_MODE_ = 1,
  _PARA_PRESCALE_SETTING_ = 2,
  _PARA_AUTO_VOLUME_ = 3,
  _PARA_SRS_SETTING_ = 4,
  _PARA_AUDIOMODE_DATA_ = 6,
  _PARA_HUE_MIN_MAX_ = 7,
  _PARA_SHARPNESS_MIN_MAX_ = 8,
  _PARA_SATURATION_MIN_MAX_ = 9,
  _PARA_BRIGHTNESS_MIN_MAX_ = 10,
  _PARA_CONTRAST_MIN_MAX_ = 11,
  _PARA_BACKLIGHT_MIN_MAX_ = 12,
  _PARA_PM_MENU_DATA_ = 14,
  _PARA_PM_REG_DATA_ = 15,
  _PARA_PICTURE_CMD_ = 16,
  _PARA_VIDEO_MISC_ = 18,
  _PARA_SET_DEFAULT_ = 19
} VDLParamType;

/* The typed parameter record: ParamType, then a body of the type's shape (words in machine order).
 * Bodies (word = 32 bits):
 *   0  five words: volume map points          1, 3  one byte: on/off
 *   2  group, prescale                         6     audio mode, index, value
 *   7-12  video group (8: the main window's), five range points
 *   14, 15  window, video group, one byte, picture mode, five 16-bit values
 *   16  window, picture command, value         18    a word, then data
 *   19  default mode 1 to 4 */
typedef struct VDLParam {
  uint32_t ParamType;
  union {
    int32_t Words[8];
    uint8_t Byte;
    struct {
      uint32_t Window;
      uint32_t VideoGroup;
      uint8_t Unused;
      uint32_t PictureMode;
      uint16_t Values[5];
    } PM;
  } Body;
} VDLParam;

typedef VDL_RESULT (*VDLParamHandler)(VDLParam* param, uint32_t set);

VDL_RESULT VDL_EXT_GetParameter(VDLParam* param);
VDL_RESULT VDL_EXT_SetParameter(VDLParam* param);
VDLParamHandler VDL_EXT_FindHandler(uint32_t id);

/* ------------------------------------------------------------------ input groups */

/* Per window: input source id, video path, video input channel. */
typedef struct VDLSavedPath {
  uint32_t InputID;
  uint32_t Path;
  uint32_t Channel;
} VDLSavedPath;
extern VDLSavedPath SavedPath[2];

/* What the video layer keeps of each window's last signal: the detected format and the refresh
 * rate are read here. */
typedef struct VDLSavedSignal {
  uint32_t VideoFormat;
  uint32_t Word1;
  uint16_t RefreshRate;
  uint16_t Spare;
} VDLSavedSignal;
extern VDLSavedSignal SavedSignal[2];

uint32_t VDL_Comm_GetInputID(uint32_t window);
uint32_t VDL_Comm_GetVideoInputChannel(uint32_t window);
uint32_t VDL_Comm_GetVideoFormat(uint32_t window);
uint16_t VDL_Comm_GetRefreshRate(uint32_t window);
int32_t VDL_Comm_GetVideoGrpID(uint32_t window);
int32_t VDL_Comm_GetAudioGrpID(uint32_t window);

/* ------------------------------------------------------------------ settings store */

#define VDL_CFG_ID_VIDEO_PM 0u
#define VDL_CFG_ID_SM 1u
#define VDL_CFG_ID_VIDEO_MISC 2u
#define VDL_CFG_ID_AUDIO_MODE 3u
#define VDL_CFG_ID_TUNER 4u
#define VDL_CFG_ID_AUDIO_MISC 5u
#define VDL_CFG_ID_VIDEO_MIN_MAX 6u
#define VDL_CFG_ID_WHITE_BALANCE 7u

void VDL_CFG_Init(void);
VDL_RESULT VDL_CFG_RestoreAllInfo(void);
VDL_RESULT VDL_CFG_SaveAllInfo(void);
VDL_RESULT VDL_CFG_SaveSingleInfo(uint32_t id);
VDL_RESULT VDL_CFG_RestoreUserInfoDefault(void);
/* The factory defaults file ./Misc/vdl_dft.bin, loaded (and registered for item lookups) at the
 * first call; null when it cannot be read or is malformed. The arguments are not read. */
void* VDL_CFG_GetDftSettingBuf(uint32_t mode, uint32_t spare1, uint32_t spare2);

#ifdef __cplusplus
}
#endif

#endif /* TV_VDL_H */
