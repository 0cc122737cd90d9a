/* Factory settings of the application: the store, the calibration and prescale fields, the aging
 * mode and the hotel block, as far as other modules call them. */
#ifndef TVSHELL_APP_FACTORY_H
#define TVSHELL_APP_FACTORY_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the factory record in memory (host order; the stored record offset of each field in
 * brackets; the store writes it big-endian field by field, padding as zero bytes). */
/* The hotel block. */
typedef struct HotelInfo {
  int8_t HotelMode;             /* [132] */
  int8_t MaxVolume;             /* [133] */
  int8_t StartVolume;           /* [134] */
  int8_t initsource;            /* [135] */
  TTK_ChanStruct HotelSetChan;  /* [136] 24 bytes */
  int8_t PanelKeyLock;          /* [160] */
  int8_t MenuKeyMode;           /* [161] */
  int8_t LogoSwitch;            /* [162] boot logo suppressed in hotel mode when non-zero */
  int8_t DisplayLock;           /* [163] */
  int8_t AutoPowerOff;          /* [164] */
  uint32_t SourceLock;          /* [168] bits 0 to 11 */
  int8_t SpeakerLock;           /* [172] */
  int8_t SetupMenuDisable;      /* [173] */
} HotelInfo;
/* One ADC calibration entry (10 bytes stored). */
typedef struct FacADCCalib {
  uint8_t RGain, GGain, BGain, Reserved;
  uint16_t ROffset, GOffset, BOffset;
} FacADCCalib;
typedef struct FacInfo {
  uint32_t StoreWord;             /* [0] 0x5AA50002 */
  uint32_t AudioDelay;            /* [4] */
  uint32_t Spread;                /* [8] */
  int32_t Bright[10];             /* [12] brightness data */
  uint32_t PowerMode;             /* [52] */
  uint8_t AgingMode;              /* [56] */
  uint8_t FacOption;              /* [57] */
  uint8_t BackLightPolarity;      /* [58] */
  uint8_t Reserved60[8];          /* [60] */
  uint32_t AgeLimit;              /* [68] 0, or 4 to 21 */
  char Passwd[4];                 /* [72] user PIN, no terminator */
  uint32_t PrescaleI2SADIN;       /* [76] */
  uint32_t PrescaleADC;           /* [80] */
  uint32_t PrescaleDEMOD;         /* [84] */
  uint32_t PrescaleHeadPhone;     /* [88] */
  uint8_t OverModulation;         /* [92] */
  uint32_t BackLightEnable;       /* [96] */
  uint8_t UsbSwitch;              /* [100] */
  uint32_t SpreadValue;           /* [104] */
  AribDateTime EPGDownloadTime[3]; /* [108] slots 0, 1, 2 (time of day used) */
  HotelInfo Hotel;                /* [132] */
  FacADCCalib ADCCalib[3];        /* [176] types 0, 1, 2 */
  uint8_t AgingBrightness;        /* [206] */
  uint8_t AgingContrast;          /* [207] */
  uint8_t LogoIndex;              /* [208] file offset 212 */
  uint8_t PanelTypeIndex;         /* [209] file offset 213 */
  uint8_t FacMMode;               /* [210] */
  uint8_t WatchdogFlag;           /* [211] */
  AribDateTime EPGDownloadLastTime; /* [212] */
  uint8_t MacUpdated;             /* [220] */
} FacInfo;

/* ---- the factory store: /etc/arib/FacInfo (224-byte record behind the configuration header) and
 * the panel record /etc/backup/PanelWBCfg (2 bytes), which a factory reset leaves alone. */
#define APP_FAC_STORE_WORD 0x5AA50002u
#define APP_FAC_RECORD_SIZE 224u
#define APP_FAC_PANEL_RECORD_SIZE 2u
/* File offsets (record offset + 4) that the boot-logo program reads byte by byte. */
#define APP_FAC_FILE_HOTEL_MODE 136
#define APP_FAC_FILE_HOTEL_LOGO 166
#define APP_FAC_FILE_LOGO_INDEX 212
#define APP_FAC_FILE_PANEL_INDEX 213

/* Restores the factory store (its defaults when that fails) and the MAC address record. */
int APP_FAC_Init(void);
/* Reads the record: 0 when the file holds the store word and exactly the record's size, else -1
 * (the record then keeps what it held; nothing is saved). Also restores the panel record. */
int APP_FAC_RestoreInfo(void);
/* Fills in the defaults in memory (panel-dependent logo, panel index and panel record; the factory
 * PIN); the brightness data, age limit and ADC entries keep their contents. Saves nothing; 0. */
int APP_FAC_RestoreDefaultInfo(void);
/* Writes the record when it differs from the stored copy, then the panel record likewise; 0, or -1
 * when every write attempt failed (each failure is logged). */
int APP_FAC_SaveInfo(void);
int APP_FAC_PanelWBIndexRestore(void);
int APP_FAC_PanelWBIndexSaveInfo(void);
/* True once the defaults were generated in this process (never cleared). */
int APP_FAC_IsDefaultGenerated(void);
/* The panel record: white-balance table index and picture min/max table index. */
int APP_FAC_GetPanelWBIndex(uint8_t* wb_index, uint8_t* minmax_index);
/* A copy of the whole record (0, or -1 for null). */
int APP_FAC_GetInfo(FacInfo* out);
/* The record as stored (224 bytes, big-endian) and back: Decode gives -1 unless exactly 224 bytes. */
void APP_FAC_EncodeInfo(const FacInfo* info, uint8_t out[224]);
int APP_FAC_DecodeInfo(const uint8_t* bytes, unsigned int size, FacInfo* out);

/* Board-description readers (./Misc/system.cfg, read again at every call). A missing key gives:
 * panel type 4, logo select 0, structure 0, analog source 1. */
int APP_FAC_GetPanelId(void);
int App_FAC_GetLogoSelect(void);
int APP_FAC_GetStructureType(void);
int APP_FAC_GetATVSourceCFG(void);
/* The PINs of the board description's [Security] section, four ASCII digits each: MasterPIN
 * (accepted besides the user PIN; default "5807") and FactoryPIN (the user PIN a factory default
 * gives; default "0000"). A missing or malformed value gives the default. Copies the 4 digits and a
 * terminator into pin[5]; 0, or -1 for null. */
int APP_FAC_GetMasterPIN(char pin[5]);
int APP_FAC_GetFactoryPIN(char pin[5]);

/* ---- field accessors: getters copy the field (0, or -1 and the assertion line for null);
 * setters store and save (the "on change" ones return 0 at once when the value is held). */
int APP_FAC_GetAudioDelay(int32_t* out);
int APP_FAC_SetAudioDelay(int32_t value);
/* The brightness data: ten 32-bit words. */
int APP_FAC_GetBright(int32_t values[10]);
int APP_FAC_SetBright(const int32_t values[10]);
int APP_FAC_GetPower(int32_t* out);
/* Stores the power-on mode, hands it to the power module, saves. */
int APP_FAC_SetPower(int32_t value);
int APP_FAC_GetFacOption(uint8_t* out);
int APP_FAC_SetFacOption(uint8_t value);
int APP_FAC_GetBackLightPolarity(uint8_t* out);
int APP_FAC_SetBackLightPolarity(uint8_t value);
/* Age limit: 0 no limit, else the minimum age 4 to 21. */
int APP_FAC_GetAgeLimit(int32_t* out);
int APP_FAC_SetAgeLimit(int32_t value);
/* The user PIN: 4 ASCII digits (no terminator in the store). Get copies 4 bytes; Set takes 4 bytes
 * (an empty PIN is stored as 4 zero bytes). Never logged. */
int APP_FAC_GetPasswd(char* pin);
int APP_FAC_SetPasswd(const char* pin);
int APP_FAC_GetBackLightEnable(int32_t* out);
int APP_FAC_SetBackLightEnable(int32_t value);
int APP_FAC_GetUsbSwitch(uint8_t* out);
int APP_FAC_SetUsbSwitch(int32_t value);
/* The programme-guide download time of slot 0, 1 or 2 (any other slot means 0) as two words: the
 * hour and the minute. Setting it saves and marks the guide download as not yet done. */
int APP_FAC_GetEPGDownloadTime(int32_t* time, int32_t slot);
int APP_FAC_SetEPGDownloadTime(int32_t hour, int32_t minute, int32_t slot);
int APP_FAC_GetEPGDownloadLastTime(AribDateTime* out);
int APP_FAC_SetEPGDownloadLastTime(const AribDateTime* time);
int APP_FAC_GetLogoIndex(int32_t* out);
int APP_FAC_SetLogoIndex(int32_t value);
int APP_FAC_SetPanelTypeIndex(int32_t value);
int APP_FAC_GetFacMMode(uint8_t* out);
/* Sends the microcontroller's watchdog command (flag x 256 + 20) every time. */
int APP_FAC_SetWatchdogFlag(int32_t value);
/* The MAC-address-updated flag. */
int APP_FAC_MacHasUpdate(void);
/* The MAC address module (its own source): sets eth0 from /etc/backup/MACAddr (-1 when the file
 * cannot be opened), and rebuilds that file (-1 when it cannot be created). */
int APP_FAC_InitMacAddr(void);
int APP_FAC_RestoreMacAddr(void);
/* Hands the display layer its defaults when the factory store was just created with defaults. */
int APP_FAC_RestoreVDLDefault(void);

/* Field getters: copy the field into *out; 0, or -1 for a null pointer. */
int APP_FAC_GetPanelTypeIndex(int32_t* out);
int APP_FAC_GetWatchdogFlag(int32_t* out);
int APP_FAC_GetAudio_Prescale_I2SA_DIN(int32_t* out);
int APP_FAC_GetAudio_Prescale_ADC(int32_t* out);
int APP_FAC_GetAudio_Prescale_DEMOD(int32_t* out);
int APP_FAC_GetAudio_Prescale_HeadPhone(int32_t* out);
int APP_FAC_GetAudio_OverModulation(uint8_t* out);
int APP_FAC_GetSpread(int32_t* out);
int APP_FAC_GetSpreadValue(int32_t* out);
/* The backlight value curve: five values. */
int APP_FAC_GetBacklightData(int32_t* values);

/* Setters that store, apply through the display layer and save. */
int APP_FAC_SetAudio_Prescale_I2SA_DIN(int32_t value);
int APP_FAC_SetAudio_Prescale_ADC(int32_t value);
int APP_FAC_SetAudio_Prescale_DEMOD(int32_t value);
int APP_FAC_SetAudio_Prescale_HeadPhone(int32_t value);
int APP_FAC_SetAudio_OverModulation(int32_t value);
int APP_FAC_SetSpread(int32_t on);
int APP_FAC_SetSpreadValue(int32_t value);
/* The backlight PWM lower limit (picture command, window 0, item 46). */
int APP_FAC_SetPWMLowerLimit(int32_t value);
/* Applies the stored ADC calibration of the current input. */
int APP_FAC_LoadADCCalibValue(void);

/* The factory aging mode (1 on): copied to *out; 0, or -1 for a null pointer. */
int APP_FAC_GetAgingMode(uint8_t* out);
int APP_FAC_SetAgingMode(uint8_t on);

/* The hotel block: the start source (1000: none) and channel (given when its ProgIndex is not 0). */
int APP_FAC_Hotel_Init(int32_t* source_id, TTK_ChanStruct* channel);
int APP_FAC_Hotel_GetHotelMode(int32_t* out);
/* Applies the hotel volume data in place of the user's volumes. */
int APP_FAC_Hotel_AdjustVolData(void);

/* The count of enabled input sources the last source-list rebuild found (APP_FAC_InitSourceLists,
 * APP_input.h; the two CS rows count once): copied to *out; 0, or -1 for a null pointer. */
int APP_FAC_GetSourceListsCount(int32_t* out);

/* The factory M mode (1 on). */
int APP_FAC_SetFacMMode(uint8_t on);

/* ---- calibration: white balance, panel tables, ADC calibration, value curves, picture-mode and
 * sound-mode data, colour-temperature records (the prescale, spread-spectrum, PWM, ADC load and
 * display-default calls are declared above). Getters copy out: 0, or -1 and the assertion line for
 * null; the display layer's refusals give -1. */
/* White balance of the current colour temperature: gains 0-2, offsets; setters always 0. */
int APP_FAC_SetRGain(int32_t value);
int APP_FAC_SetGGain(int32_t value);
int APP_FAC_SetBGain(int32_t value);
int APP_FAC_SetROffset(int32_t value);
int APP_FAC_SetGOffset(int32_t value);
int APP_FAC_SetBOffset(int32_t value);
int APP_FAC_GetRGain(int32_t* out);
int APP_FAC_GetGGain(int32_t* out);
int APP_FAC_GetBGain(int32_t* out);
int APP_FAC_GetROffset(int32_t* out);
int APP_FAC_GetGOffset(int32_t* out);
int APP_FAC_GetBOffset(int32_t* out);
/* The panel record's white-balance and min/max table indexes. A setter saves only a changed index,
 * then always selects the table in the display layer and re-applies the main window's colour
 * temperature (white balance) or value ranges (min/max). 0. */
int APP_FAC_GetWBIndex(int32_t* out);
int APP_FAC_SetWBIndex(int32_t index);
int APP_FAC_GetVideoMinMaxIndex(int32_t* out);
int APP_FAC_SetVideoMinMaxIndex(int32_t index);
/* The ADC calibration entry in use: 0 for the PC input (video group 3), 1 for the component inputs
 * (group 4), 2 for any other group. */
int APP_FAC_GetADCCalibType(void);
/* The display layer's default entries of types 2, 1 and 0 into the record (not saved). 0. */
int APP_FAC_InitADCCalibValue(void);
/* The display layer's automatic calibration of the current input, stored as its entry and saved. */
int APP_FAC_StartADCCalib(void);
/* Manual trimming of the current entry (gains: low byte; offsets: low 16 bits), applied at once and
 * kept in memory until the next save. Always 0. */
int APP_FAC_SetADCCalibRGain(int32_t value);
int APP_FAC_SetADCCalibGGain(int32_t value);
int APP_FAC_SetADCCalibBGain(int32_t value);
int APP_FAC_SetADCCalibROffset(int32_t value);
int APP_FAC_SetADCCalibGOffset(int32_t value);
int APP_FAC_SetADCCalibBOffset(int32_t value);
int APP_FAC_GetADCCalibRGain(int32_t* out);
int APP_FAC_GetADCCalibGGain(int32_t* out);
int APP_FAC_GetADCCalibBGain(int32_t* out);
int APP_FAC_GetADCCalibROffset(int32_t* out);
int APP_FAC_GetADCCalibGOffset(int32_t* out);
int APP_FAC_GetADCCalibBOffset(int32_t* out);
/* Value curves: five points each, menu value to hardware value. */
int APP_FAC_SetHueData(int32_t* values);
int APP_FAC_GetHueData(int32_t* values);
int APP_FAC_SetSharpnessData(int32_t* values);
int APP_FAC_GetSharpnessData(int32_t* values);
int APP_FAC_SetColorData(int32_t* values);
int APP_FAC_GetColorData(int32_t* values);
int APP_FAC_SetBrightnessData(int32_t* values);
int APP_FAC_GetBrightnessData(int32_t* values);
int APP_FAC_SetContrastData(int32_t* values);
int APP_FAC_GetContrastData(int32_t* values);
int APP_FAC_SetBacklightData(int32_t* values);
int APP_FAC_SetVolumeData(int32_t* values);
int APP_FAC_GetVolumeData(int32_t* values);
/* Picture-mode data: record = {picture mode, item (0 contrast, 1 brightness, 2 saturation, 3 hue,
 * 4 sharpness), value}. Set writes the item of that mode and applies it to the main window. */
int APP_FAC_GetPMData(int32_t* record);
int APP_FAC_SetPMData(int32_t* record);
/* Sound-mode data: record = {sound mode, band, value}. Set writes it and applies the sound mode. */
int APP_FAC_GetAMData(int32_t* record);
int APP_FAC_SetAMData(int32_t* record);
/* The 12-byte record (three big-endian words) of colour temperature `index`. */
int APP_FAC_SetColorTempData(int32_t index, const uint8_t* record);
int APP_FAC_GetColorTempData(int32_t index, uint8_t* record);

/* ---- hotel mode: source locks, panel-key lock, volume cap and start volume, speaker lock, start
 * source and channel, and the factory record's USB copy (APP_FAC_Hotel_Init, GetHotelMode and
 * AdjustVolData are declared above). Getters copy the field: 0, or -1 and the assertion line for
 * null. Setters return 0; "on change" ones store and save only a changed value. */
int APP_FAC_Hotel_GetMaxVol(int32_t* out);
int APP_FAC_Hotel_GetInitVol(int32_t* out);
int APP_FAC_Hotel_GetInitsource(int32_t* out);
int APP_FAC_Hotel_GetMenuKeymode(int32_t* out);
int APP_FAC_Hotel_GetDisplock(int32_t* out);
int APP_FAC_Hotel_GetAutoPowerOff(int32_t* out);
int APP_FAC_Hotel_GetSpeaklock(int32_t* out);
int APP_FAC_Hotel_GetSetupMenuDisable(int32_t* out);
int APP_FAC_Hotel_GetPanelkeys(int32_t* out);
/* The boot-logo switch (non-zero: no boot logo in hotel mode). */
int APP_FAC_GetLogo(int32_t* out);
int APP_FAC_SetLogo(int32_t value);
/* The whole source-lock word (bit 0 analog TV ... bit 11 HDMI 3). */
int APP_FAC_Hotel_GetSourceslock(int32_t* out);
/* One lock bit each: 0 or 1. */
int APP_FAC_Hotel_GetATVlock(int32_t* out);
int APP_FAC_Hotel_GetDTVlock(int32_t* out);
int APP_FAC_Hotel_GetBSlock(int32_t* out);
int APP_FAC_Hotel_GetCSlock(int32_t* out);
int APP_FAC_Hotel_GetAVlock(int32_t* out);
int APP_FAC_Hotel_GetSVlock(int32_t* out);
int APP_FAC_Hotel_GetD5lock(int32_t* out);
int APP_FAC_Hotel_GetD52lock(int32_t* out);
int APP_FAC_Hotel_GetVGAlock(int32_t* out);
int APP_FAC_Hotel_GetHDMI1lock(int32_t* out);
int APP_FAC_Hotel_GetHDMI2lock(int32_t* out);
int APP_FAC_Hotel_GetHDMI3lock(int32_t* out);
/* Lock setters: 0 unlocks, non-zero locks the source and disables its row(s) of the input-source
 * table; the last unlocked source cannot be locked (its bit and its row stay as they are). */
int APP_FAC_Hotel_SetATVlock(int32_t value);
int APP_FAC_Hotel_SetDTVlock(int32_t value);
int APP_FAC_Hotel_SetBSlock(int32_t value);
int APP_FAC_Hotel_SetCSlock(int32_t value);
int APP_FAC_Hotel_SetAVlock(int32_t value);
int APP_FAC_Hotel_SetSVlock(int32_t value);
int APP_FAC_Hotel_SetD5lock(int32_t value);
int APP_FAC_Hotel_SetD52lock(int32_t value);
int APP_FAC_Hotel_SetVGAlock(int32_t value);
int APP_FAC_Hotel_SetHDMI1lock(int32_t value);
int APP_FAC_Hotel_SetHDMI2lock(int32_t value);
int APP_FAC_Hotel_SetHDMI3lock(int32_t value);
/* On change, then always applies hotel mode (APP_FAC_Hotel_ApplyMode). */
int APP_FAC_Hotel_SetHotelMode(int32_t value);
/* On change; then (max: only in hotel mode) the volume data are applied. */
int APP_FAC_Hotel_SetMaxVol(int32_t value);
int APP_FAC_Hotel_SetInitVol(int32_t value);
int APP_FAC_Hotel_SetInitsource(int32_t value);
/* On change; in hotel mode the new value goes to the microcontroller as the key lock. */
int APP_FAC_Hotel_SetPanelkeys(int32_t value);
/* On change; the low byte is the audio output's speaker-out lock. */
int APP_FAC_Hotel_SetSpeaklock(int32_t value);
int APP_FAC_Hotel_SetMenuKeymode(int32_t value);
int APP_FAC_Hotel_SetDisplock(int32_t value);
int APP_FAC_Hotel_SetAutoPowerOff(int32_t value);
int APP_FAC_Hotel_SetSetupMenuDisable(int32_t value);
/* The start channel's deciding number: the programme index for the analog start source (code 1),
 * else the three-digit channel number. */
int APP_FAC_Hotel_GetInitChan(int32_t* out);
/* Steps the start channel: 0 the start source's default channel, > 0 the next, < 0 the previous, in
 * the channel order with "no start channel" between the last channel and the first. */
int APP_FAC_Hotel_SetInitChan(int32_t direction);
/* Hotel mode on (non-zero) or off to the microcontroller's key lock, the speaker lock and the volume
 * cap (off also: power-on mode 2); then the source lists are rebuilt. 0. */
int APP_FAC_Hotel_ApplyMode(int32_t on);
/* The channel the start source starts on: 0, or -1 for null or a start source code outside 1-5. */
int APP_FAC_Hotel_GetRestoreChan(TTK_ChanStruct* channel);
/* The hotel block's defaults, power-on mode 2 and the USB switch 0, in memory (not saved). 0. */
int APP_FAC_RestoreDefaultHotelInfo(void);
/* The factory record to a USB stick that has none (notice 0x20003C), or from a stick that has one
 * (checked, installed whole for the next start: 0x20003D); any failure gives 0x20003B. 0, or -1 when
 * the stick cannot be mounted. */
int APP_FAC_HotelInfoCopy(void);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_FACTORY_H */
