/* The board's GPIO: the pin driver of the chip's GPIO block and the board functions published
 * through the display layer's VDLGPIO table.
 *
 * Pins 0-63 in eight groups of eight, 16-bit registers of the 0x1B00 register block (REG1b00BASE):
 * mode 0x5500 + 0x20 g (two bits a pin: 0 input, 1 output, 2 PWM), data 0x5502 + 0x20 g (bit b the
 * output level, bit 8 + b the input level), PWM 0x5506 + 0x20 g + 2 b. A pin's mode is programmed
 * when an operation needs another one than the pin last had. Register updates are read-modify-write
 * without a lock: the callers (main thread, the application's background thread, the source switch)
 * do not drive pins of one group at the same time. */
#pragma once

#include <stdint.h>

#include "VDL.h"
#include "VDLHdmiSwitch.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VELTRA_GPIO_MAX 64

/* Pin driver: 0 or -1. */
int Corv_Veltra_GPIO_Init(const uint16_t* profile); /* once; null: profile 12 */
int Corv_Veltra_GPIO_SetPinShare(uint16_t profile);
int Corv_Veltra_GPIO_SetPort(int pin, int value);
int Corv_Veltra_GPIO_GetPort(int pin, uint8_t* value);
int Corv_Veltra_GPIO_PWM_SetPort(int pin, uint8_t a, uint8_t b); /* 0, also for a bad pin */
int Corv_Veltra_GPIO_SelectAudio(int mode);                     /* 1 and 2 select; others rewrite */
int Veltra_Reg_Config(int pin, int mode);
int Veltra_Reg_Get(int pin, uint8_t* value);

/* Board functions (VDLGPIO slots). Input lookups: 0, or 1 for an input the board lacks. */
VDL_RESULT GPIO_Init(const uint16_t* profile);
VDL_RESULT GPIO_GetVideoPathChannel(uint32_t window, uint32_t id, int32_t* path, uint32_t* channel);
VDL_RESULT GPIO_GetAudioPathChannel(uint32_t window, uint32_t id, uint32_t* path);
VDL_RESULT GPIO_SelectInput(uint32_t window, uint32_t id);
VDL_RESULT GPIO_SelectAudioInput(uint32_t window, uint32_t id);
VDL_RESULT GPIO_ValidateInput(uint32_t window, uint32_t id);
VDL_RESULT GPIO_SetPWM(uint8_t a, uint8_t b);
VDL_RESULT GPIO_SetBacklight_PwOn(uint8_t on);
VDL_RESULT GPIO_SetTCONOn(uint8_t on);
VDL_RESULT GPIO_HeadPhone_Detect(uint8_t* plugged);
VDL_RESULT GPIO_GetLNBPowerStatus(uint8_t* level);
VDL_RESULT GPIO_LNBPower_Enable(uint8_t on);
VDL_RESULT GPIO_SetAudioLineMute(uint8_t value, uint8_t line);
VDL_RESULT GPIO_PanelODSelect(uint8_t value);
VDL_RESULT GPIO_SetAMPPwDn(uint8_t value);
VDL_RESULT GPIO_SetSharpTunerPower(uint8_t on);



#ifdef __cplusplus
}
#endif
