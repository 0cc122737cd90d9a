/* The HDMI port switch on /dev/i2c-0 (the switch at 0x94, its EDID memory at 0x96; 8-bit addresses):
 * start-up with the set's EDID, port selection with hot plug, the equaliser toggle the HDMI
 * receiver asks for, and the +5V status the application polls. One lock covers each register
 * sequence, so a port selection, a hot-plug repeat and a toggle never interleave their
 * read-modify-writes. */
#ifndef TV_VDL_HDMI_SWITCH_H
#define TV_VDL_HDMI_SWITCH_H

#include <stdint.h>

#include "VDL.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ports: 0 none, 1-3 (HDMI 2 is port 1, HDMI 3 port 2, HDMI 1 port 3). */
uint32_t HDMISwitch_I2CRead(uint8_t address, uint8_t reg, uint32_t length, uint8_t* data);  /* 0, or 1 */
uint32_t HDMISwitch_I2CWrite(uint8_t address, uint8_t reg, uint32_t length, const uint8_t* data); /* 0, or 255 */
uint32_t HDMISwtich_I2CInit(void); /* 0, 255 no device, 3 the bus refused its set-up */
VDL_RESULT HDMISwtich_Init(void);
VDL_RESULT HDMISwtich_SetPort(uint8_t port);
void HDMISwtich_SetHotPlug(uint8_t port); /* repeats the selection of the current port */
void HDMISwtich_ToggleEQ(void);
uint32_t HDMISwtich_GetPWR5VStatus(uint8_t* status); /* bit 4 of the status register */

/* The set's EDID: 256 bytes (a base block and one CEA extension). */
extern const uint8_t kVdlEdid[];

#ifdef __cplusplus
}
#endif

#endif /* TV_VDL_HDMI_SWITCH_H */
