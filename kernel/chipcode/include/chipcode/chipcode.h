/*
 * The chip code the display and audio drivers print and branch on, from the 16-bit chip-id
 * register at physical 0x1B00001E (high byte the chip, low byte the revision):
 * 0x400-0x403 Bexa, 0x500-0x502 Tarq, 0x550/0x552 Ulbo, 0x610/0x612 Ulbe, 0x710-0x712 Ulba,
 * -1 for chip 0 (older than Bexa) and unknown chips. Unknown revisions print their message.
 */
#ifndef TV_CHIPCODE_H
#define TV_CHIPCODE_H

#include "kshim/kernel.h"

#define VELTRA_CHIP_ID_PHYS 0x1B00001EUL

static inline int VeltraChipCode(u16 id) {
  const unsigned chip = id >> 8;
  const unsigned rev5 = id & 0x1F, rev3 = id & 0x07;
  switch (chip) {
    case 0x88:
      if (rev5 <= 2) return 0x400 + (int)rev5;
      printk("Unknown Bexa Revision: %d\n", rev5);
      return 0x403;
    case 0x89:
      if (rev5 <= 1) return 0x500 + (int)rev5;
      printk("Unknown Tarq Revision: %d\n", rev5);
      return 0x502;
    case 0x8A:
      if (rev3 == 0) return 0x550;
      printk("Unknown Ulbo Revision: %d\n", rev3);
      return 0x552;
    case 0x90:
      if (rev3 == 0) return 0x610;
      printk("Unknown Ulbe Revision: %d\n", rev3);
      return 0x612;
    case 0x91:
      if (rev3 <= 1) return 0x710 + (int)rev3;
      printk("Unknown Ulba Revision: %d\n", rev3);
      return 0x712;
    default:
      if (id == 0) printk("Not support chip old than Bexa\n");
      else printk("Unkown ChipID ID\n");
      return -1;
  }
}

static inline u16 VeltraChipIdRegister(void) { return readw(KSEG1ADDR(VELTRA_CHIP_ID_PHYS)); }

#endif /* TV_CHIPCODE_H */
