/*
 * busctl: the I2C bus driver ("Veltra Master I2C Driver"), as user space sees it.
 *
 * Three nodes, one per controller: /dev/i2c-0 (major 89), /dev/i2c-1 (88), /dev/i2c-2 (87). A
 * program opens a node and moves bytes with the control codes below, or with plain read (count
 * bytes from the slave set with I2C_SET_SLAVE) and write (the first byte a register sub-address,
 * the rest data; fewer than 2 bytes: -EFAULT).
 *
 * Transfers run on the controller one byte step at a time, each step ended by the controller's
 * interrupt; an address-only probe (I2C_DREAD or I2C_DWRITE with both lengths 0) and
 * I2C_DWRITE_NOACK drive the lines by hand. Both kinds take the bus lock, so they never meet on the
 * lines. A step whose interrupt does not come within 51 ticks (about 200 ms) recovers the bus.
 *
 * Results: the length moved, or a negative error: -EFAULT (-14) for any failed transfer and for a
 * bad user address, -ENOMEM (-12) when a kernel buffer cannot be had, -EINVAL (-22) for a slave
 * address of 128 or more (I2C_SET_SLAVE and the records alike), for a transfer longer than BUSCTL_MAX_TRANSFER bytes, for an odd
 * I2C_MULTI_WRITE length and for an empty I2C_DWRITE_NOSTOP, -ENOTTY (-25) for another code.
 * read and write give -ERESTARTSYS (-512) when a signal ends the wait for the bus.
 *
 * The records are packed in the set's field order. On the PC the fields that held a 32-bit user
 * address are pointers of the host's size, and numbers are in the host's byte order; the control
 * codes keep the set's literal numbers.
 */
#ifndef TV_BUSCTL_H
#define TV_BUSCTL_H

#include <stdint.h>

#define I2C_REG_READ 0xC00C7B01u      /* I2cRegAccess: sub-address, repeated START, read */
#define I2C_SET_SLAVE 0x80047B02u     /* value: the 7-bit slave address of read and write */
#define I2C_DREAD 0xC00E7B03u         /* I2cTransfer: sub-address bytes, repeated START, read */
#define I2C_DWRITE 0xC00E7B04u        /* I2cTransfer: sub-address bytes and data, STOP */
#define I2C_SET_SPEED 0x80047B05u     /* value: 16-bit clock divider (1250 for 100 kHz) */
#define I2C_MULTI_WRITE 0xC00C7B06u   /* I2cRegAccess: (register, value) pairs, a START each */
#define I2C_DWRITE_NOACK 0xC00E7B07u  /* I2cTransfer: by hand, acknowledgements not read */
#define I2C_DWRITE_NOSTOP 0xC00E7B08u /* I2cTransfer: as I2C_DWRITE without the STOP */
#define I2C_DWRITE_DATA 0xC00E7B09u   /* I2cTransfer: the data only */

#define BUSCTL_BUSES 3
#define BUSCTL_MAJOR_0 89
#define BUSCTL_MAJOR_1 88
#define BUSCTL_MAJOR_2 87

/* Transfers up to this many bytes (sub-address and data together) go through a buffer on the
 * driver's stack; longer ones through a kernel buffer, up to BUSCTL_MAX_TRANSFER bytes. */
#define BUSCTL_INLINE_BUFFER 128
#define BUSCTL_MAX_TRANSFER 4096

/* The step time-out in ticks of the 256 Hz scheduler tick. */
#define BUSCTL_STEP_TIMEOUT 51

typedef struct __attribute__((packed)) I2cTransfer {
  uint8_t address;    /* 7-bit slave address */
  uint8_t subLength;  /* sub-address bytes (0 for none) */
  const uint8_t* sub; /* the sub-address bytes */
  uint32_t dataLength;
  uint8_t* data;
} I2cTransfer;

typedef struct __attribute__((packed)) I2cRegAccess {
  uint16_t address; /* the low byte is the 7-bit slave address */
  uint16_t reg;     /* the low byte is the one-byte sub-address */
  uint32_t length;
  uint8_t* data;
} I2cRegAccess;

#ifdef __cplusplus
/* The module, for kshim::Insmod(kshim_module_busctl()). */
extern "C" const char* kshim_module_busctl(void);
#endif

#endif /* TV_BUSCTL_H */
