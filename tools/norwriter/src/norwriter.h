// norwriter: writes an image file into a NOR flash through the MTD interface, erase block by erase
// block from the start of the device.
//
//   norwriter device_name imagefile
//
// A NAND device (one with out-of-band bytes) is refused before the image is opened, an image larger
// than the device is refused, and every failure ends with status 1 and the system's error text.
#pragma once

// The program: the exit status of `norwriter argv...`.
int NorWriterMain(int argc, char** argv);
