/*
 * AN16903A: the BTSC (multichannel TV sound) decoder of the analog TV sound, on an I2C bus.
 *
 * The audio layer opens it once at start-up (AN16903A_Initialize(1, 0xB6): /dev/i2c-0, 7-bit
 * address 0x5B) and then reads the detected sound and selects the output mode for the analog sound
 * menu. Register 0 bits 7-6 read the detected sound; bits 3-0 take the output mode. Calls come from
 * the start-up and the menu path; one lock keeps the register shadow and the descriptor whole.
 */
#ifndef TV_AN16903A_H
#define TV_AN16903A_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AN16903A_Config {
  uint32_t SlaveAddr; /* 8-bit address, must be 0xB6 */
  uint32_t Master;    /* 1: /dev/i2c-0, 2: /dev/i2c-1 */
} AN16903A_Config;

int AN16903A_OpenDevice(const AN16903A_Config* config); /* 0 or -1 */
int AN16903A_Initialize(uint32_t master, uint32_t address); /* 0 or -1 */
int I2C_Write_AN16903A(uint32_t address, uint8_t reg, uint8_t value); /* 0 or 3 */
int I2C_Read_AN16903A(uint32_t address, uint8_t reg, uint8_t* value);  /* 0 or 3 */
int DVAUD_I2cWriteReg_AN16903A(uint8_t reg, uint8_t value);
int DVAUD_I2cReadReg_AN16903A(uint8_t reg, uint8_t* value);
/* Detected sound 0 to 3 from three readings of register 0. */
int AN16903A_GetBTSCMode(void);
/* Output mode: 2 and 4 give nibble 0x0, 5 0x2, 6 0x1, any other 0x4. The write's result. */
int AN16903A_SetBTSCMode(uint32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* TV_AN16903A_H */
