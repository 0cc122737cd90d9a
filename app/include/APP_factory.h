/* Factory settings of the application: the store, the calibration and prescale fields, the aging
 * mode and the hotel block, as far as other modules call them. */
#ifndef TVSHELL_APP_FACTORY_H
#define TVSHELL_APP_FACTORY_H

#include <stdint.h>

#include "corv_ttk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Restores the factory store (its defaults when that fails) and the MAC address record. */
int APP_FAC_Init(void);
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
