/*
 * sublink: the microcontroller mailbox driver behind /dev/mcu_comm (major 247), as user space sees
 * it.
 *
 * A package of up to 210 bytes crosses the mailbox as fragments of up to 14 bytes, each with its own
 * interrupt and acknowledgement. MCUCOMM_IOC_TRANSMIT queues a package and sends every queued one;
 * MCUCOMM_IOC_RECEIVE hands out the oldest package the microcontroller sent, waiting for one;
 * read() hands out whole packages as a byte stream (one length byte, then the data); poll reports
 * POLLIN | POLLRDNORM while a package is queued.
 *
 * Failures: -1 with errno ENOMEM (no free transmit entry), EFAULT, EAGAIN (nothing queued on a
 * non-blocking file), EINTR (a signal ended the wait), ERESTARTSYS's 512 is reported by
 * MCUCOMM_IOC_TRANSMIT as the result of a call whose last package was too large (see below),
 * ENOTTY (an unknown code).
 */
#ifndef TV_SUBLINK_H
#define TV_SUBLINK_H

#include <stdint.h>

#define MCUCOMM_DEVICE "/dev/mcu_comm"
#define MCUCOMM_MAJOR 247

#define MCUCOMM_IOC_TRANSMIT 0xC0D85F01u /* McuCommPackage in */
#define MCUCOMM_IOC_RECEIVE 0xC0D85F02u  /* McuCommPackage out */

#define MCUCOMM_MAX_DATA 210
#define MCUCOMM_FRAGMENT_DATA 14

/* 216 bytes. */
typedef struct McuCommPackage {
  uint32_t length; /* data bytes, 0 to 210 */
  uint8_t data[212];
} McuCommPackage;

#ifdef __cplusplus
static_assert(sizeof(McuCommPackage) == 216, "a package is 216 bytes");
extern "C" const char* kshim_module_sublink(void);
#endif

#endif /* TV_SUBLINK_H */
