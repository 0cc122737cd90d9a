// The analog decoder's status as the free-run and weak-signal handlers read it.
#pragma once

#include <stdint.h>

struct tagVCRInfoStruct {
  uint8_t bReg3ABit4;  // register 0x3A bit 0x10
  uint8_t bReg3CBit4;  // register 0x3C bit 0x10
  uint8_t bReg3CBit5;  // 0x3C bit 0x20
  uint8_t bReg3CBit6;  // 0x3C bit 0x40
  uint8_t bReg3CBit7;  // 0x3C bit 0x80
  uint8_t bReg3BBit2;  // 0x3B bit 0x04
  uint8_t bReg3ABit1;  // 0x3A bit 0x02
  uint8_t bVSyncLock;  // 0x3A bit 0x04: the decoder's vertical sync is locked
  uint16_t wNoiseLevel;  // register 0x7F x 4 + register 0x7E (16 bits): the noise level
};

// Reads registers 0x3C, 0x3B, 0x3A, 0x7F and 0x7E of logical page 13, in that order.
tagVCRInfoStruct ReadVCRInfo();
