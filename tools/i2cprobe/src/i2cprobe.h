// i2cprobe: scans one I2C bus for devices by address and lists those that answered.
//
//   i2cprobe 1    scans /dev/i2c-0
//   i2cprobe 2    scans /dev/i2c-1
//
// Every 8-bit address is tried with an address-only probe (odd ones through the read control,
// even ones through the write control, both without data): no device is sent a data byte.
#pragma once

// The program: the exit status of `i2cprobe argv...`.
int I2cProbeMain(int argc, char** argv);
