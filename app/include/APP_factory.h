/* Factory settings of the application: the store, the calibration and prescale fields, the aging
 * mode and the hotel block, as far as other modules call them. */
#ifndef TVSHELL_APP_FACTORY_H
#define TVSHELL_APP_FACTORY_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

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
 * when a write failed after its retry (the failure is logged). */
int APP_FAC_SaveInfo(void);
int APP_FAC_PanelWBIndexRestore(void);
int APP_FAC_PanelWBIndexSaveInfo(void);
/* True once the defaults were generated in this process (never cleared). */
int APP_FAC_IsDefaultGenerated(void);
/* The panel record: white-balance table index and picture min/max table index. */
int APP_FAC_GetPanelWBIndex(uint8_t* wb_index, uint8_t* minmax_index);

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

/* The factory M mode (1 on). */
int APP_FAC_SetFacMMode(uint8_t on);

#ifdef __cplusplus
}
#endif

#endif /* TVSHELL_APP_FACTORY_H */
