// The analog decoder's status registers.
#include "vcr_info.h"

#include "hyxrt/hyx_conn.h"

// Reads five decoder registers in one pass and unpacks the copies into flags of 0 or 1 and a noise
// level.
tagVCRInfoStruct ReadVCRInfo() {
  kdSetVyroLogicalPage(13);
  const uint8_t r3C = kdReadReg(0x3C);
  const uint8_t r3B = kdReadReg(0x3B);
  const uint8_t r3A = kdReadReg(0x3A);
  const uint8_t r7F = kdReadReg(0x7F);
  const uint8_t r7E = kdReadReg(0x7E);
  tagVCRInfoStruct info;
  info.bReg3ABit4 = (r3A & 0x10) ? 1 : 0;
  info.bReg3CBit4 = (r3C & 0x10) ? 1 : 0;
  info.bReg3CBit5 = (r3C & 0x20) ? 1 : 0;
  info.bReg3CBit6 = (r3C & 0x40) ? 1 : 0;
  info.bReg3CBit7 = (r3C & 0x80) ? 1 : 0;
  info.bReg3BBit2 = (r3B & 0x04) ? 1 : 0;
  info.bReg3ABit1 = (r3A & 0x02) ? 1 : 0;
  info.bVSyncLock = (r3A & 0x04) ? 1 : 0;
  // Register 0x7F counts in steps of four: 0x50 there and 0x02 in register 0x7E give 0x142.
  info.wNoiseLevel = uint16_t(r7F * 4 + r7E);
  return info;
}
