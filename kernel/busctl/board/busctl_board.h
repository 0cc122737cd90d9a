// Start-up of the I2C side of the simulated board in a program's own process: the controllers, the
// front-end chips with their channel map (sim/i2c_board.h) and the I2C bus driver. The board tools
// call it first thing; on the set the hardware and the loaded driver are simply there.
#pragma once

// 0 when the board's I2C side is up (or already was). Otherwise prints why on standard error,
// prefixed with `program`, and returns -1.
int BusctlBoardUp(const char* program);
