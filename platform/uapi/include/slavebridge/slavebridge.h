/*
 * slavebridge: the two-CPU communication driver behind /dev/cpu_comm (major 245), as user space
 * sees it.
 *
 * Four message flows, through ioctl codes only:
 *   master call    CPUCOMM_IOC_MASTER_CALL: the main CPU asks the second CPU to run routine `id`;
 *                  the request comes back with its session id, whose return
 *   return         CPUCOMM_IOC_GET_RETURN collects (waiting up to about 5.5 s);
 *   slave call     CPUCOMM_IOC_GET_SLAVE_CALL waits for the second CPU's next call of a main-CPU
 *                  routine, which
 *   master return  CPUCOMM_IOC_MASTER_RETURN answers (session id = the slave call's).
 * and the memory both CPUs share: blocks of it (CPUCOMM_IOC_SMM_*), the shared information area of
 * named status buffers (CPUCOMM_IOC_CREATE_SHARE_INFO, CPUCOMM_IOC_SINGLE_INFO), and the reset
 * handshake around a reload of the second CPU (CPUCOMM_IOC_RESET 1 before, 0 after).
 *
 * Addresses in these records are physical. Failures are -1 with errno: EAGAIN (the second CPU is
 * not ready, refused the message, or did not answer in time; a parameter count above 10), EINTR
 * (a reset is in progress, or a signal), EFAULT, EINVAL (a block the allocator refuses), ENOTTY
 * (an unknown code), ENODATA (no slave call after all).
 *
 * The user-space side is the Utility library's two-CPU calls (Corv_Util_CPUComm_*).
 */
#ifndef SLAVEBRIDGE_H
#define SLAVEBRIDGE_H

#include <stdint.h>

#define CPUCOMM_DEVICE "/dev/cpu_comm"
#define CPUCOMM_MAJOR 245

#define CPUCOMM_IOC_MASTER_CALL 0xC0047F01u          /* CommRequest in and out */
#define CPUCOMM_IOC_MASTER_RETURN 0x80047F02u        /* CommRequest in */
#define CPUCOMM_IOC_GET_SLAVE_CALL 0xC0047F03u       /* CommRequest out */
#define CPUCOMM_IOC_GET_RETURN 0xC0047F04u           /* CommRequest in (session id) and out */
#define CPUCOMM_IOC_SHOW_STATUS 0x20007F05u          /* none: counters to the kernel log */
#define CPUCOMM_IOC_SMM_MALLOC 0xC0047F06u           /* CpuCommMemInfo: size in, address out */
#define CPUCOMM_IOC_SMM_FREE 0x80047F07u             /* the block's address as the argument */
#define CPUCOMM_IOC_SMM_SHOW 0x20007F08u             /* none: the block list to the kernel log */
#define CPUCOMM_IOC_GET_SHMEM 0xC0047F09u            /* CpuCommMemInfo out */
#define CPUCOMM_IOC_GET_SLAVEMEM 0x40047F0Au         /* CpuCommMemInfo out */
#define CPUCOMM_IOC_GET_STATE 0x40047F0Cu            /* int32_t out: -1 resetting, 1 ready, 0 not */
#define CPUCOMM_IOC_RESET 0x80047F0Du                /* argument: non-zero begins, 0 ends a reset */
#define CPUCOMM_IOC_CREATE_SHARE_INFO 0xC0047F0Eu    /* CpuCommMemInfo: size in, address, size out */
#define CPUCOMM_IOC_SINGLE_INFO 0xC0047F0Fu          /* CpuCommSingleInfo: id, size in, address out */

#define CPUCOMM_REQUEST_PARAMS 10
/* flags bit 0: the caller waits for a return (the call flag of the control word). */
#define CPUCOMM_FLAG_CALL 0x0001u
/* A return count that carries no parameters. */
#define CPUCOMM_NO_PARAMS 15u

/* 52 bytes, the unit exchanged with user space. */
typedef struct CommRequest {
  uint32_t id;      /* master call: routine to run; slave call: routine asked for */
  uint16_t session; /* filled by the driver for a master call; the answered call's for a return */
  uint16_t count;   /* parameter words used, 0..10 (15 in a return: none) */
  uint32_t param[CPUCOMM_REQUEST_PARAMS];
  uint16_t flags;
  uint16_t reserved;
} CommRequest;

typedef struct CpuCommMemInfo {
  uint32_t address;
  uint32_t size;
} CpuCommMemInfo;

typedef struct CpuCommSingleInfo {
  uint32_t id;
  uint32_t address;
  uint32_t size;
} CpuCommSingleInfo;

#ifdef __cplusplus
/* For the other drivers: 1 when [address, address + length) lies inside the user area of one block
 * of shared memory that is handed out now, else 0. */
int Corv_SMM_InUse(unsigned long address, unsigned long length);

static_assert(sizeof(CommRequest) == 52, "a request is 52 bytes");
/* The module, for kshim::Insmod(kshim_module_slavebridge(), "ShMemAddr=... ShMemSize=... ..."). */
extern "C" const char* kshim_module_slavebridge(void);
#endif

#endif /* SLAVEBRIDGE_H */
