// The I2C side of the simulated board, brought up in a program's own process.
//
// On the set the I2C controllers and chips are simply there; on the PC each program that opens
// /dev/i2c-N has the hardware models in its own process. A program's board start-up calls this
// before it loads the I2C bus driver.
#pragma once

#include <string>

namespace sim {

// Attaches the three I2C controllers and puts the front-end chips (sim/frontend.h) on bus 0 and the
// set's own tuner module on bus 1 (and the set's BTSC sound decoder, a plain register chip, at 0xB6
// on bus 0, and its HDMI switch at 0x94 with the EDID memory at 0x96, sim/hdmi_switch.h), with
// the channels of the channel map named by TV_CHANNEL_MAP, or else ./Misc/channels.ini when that
// file exists (no channels otherwise: nothing is received). Calling it again does nothing.
// False, with the reason in `error`, when a register block or an address is taken or the channel
// map cannot be read.
bool AttachBoardI2c(std::string* error);

}  // namespace sim
