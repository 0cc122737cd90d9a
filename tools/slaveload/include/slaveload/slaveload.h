// The second-CPU image loaders, slaveload (bring-up: either slave CPU, with options) and slaveload2
// (the run-time loader the A/V core starts after resetting the second CPU), as functions the two
// programs and the tests call.
//
//   slaveload [--mips main_av_mips|av_audio_mips] [--addr HEX] [-h] name
//   slaveload2 image [HEX]
//
// Both read the image, take the load address from its trailer ("Load", address, "Addr"; the
// trailer wins over the address given), stop the slave CPU, write the image through /dev/mem,
// read it back, and start the CPU at the address with the start word of the board's chip.
//
// Before anything is written the image is checked: its format and code checksum
// (sim/slave_image.h), and that the bytes to load lie in the slave's load window. A read-back that
// differs from the file means damaged memory: the CPU is then not started. Each refusal prints why
// and ends with status 1.
#pragma once

#include <cstdint>
#include <cstdio>

// The programs: exit status 0 when the slave CPU was started (slaveload -h: 0 after the usage).
int SlaveLoadMain(int argc, char** argv, FILE* out);
int SlaveLoad2Main(int argc, char** argv, FILE* out);

// Starting slaveload2 from a library (the A/V core): loaderspawn/loaderspawn.h.
