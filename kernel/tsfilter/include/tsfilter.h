/*
 * tsfilter: the demux section buffer driver behind /dev/demux (major 250), as user space sees it.
 *
 * The driver owns one reserved physical area, cut into five buffer pools (Large, Medium, Small,
 * 4 KB blocks, 1 KB blocks) from its module parameters; it tells user space where each pool lies,
 * maps a pool at mmap offset = the pool's offset, and turns the demultiplexer's section interrupt
 * (IRQ 17) into a blocking wait. The section-filter library programs the demultiplexer itself.
 *
 * Control codes are the system's literal numbers. On the PC the fifth word of each pool entry,
 * where the library keeps the pool's mapped address, is pointer-sized; the other words stay 32-bit.
 */
#ifndef TSFILTER_H
#define TSFILTER_H

#include <stdint.h>

#define DEMUX_GET_MEMORYINFO 0x40645D01u /* out: DemuxMemoryInfo */
#define DEMUX_WAIT_SI_EVENT 0x40045D02u  /* out: uint32_t event value (1 interrupt, 0 signal) */
#define DEMUX_ENABLE_IRQ 0xC0045D03u     /* in: uint32_t interrupt number (17) */
#define DEMUX_DISABLE_IRQ 0xC0045D04u    /* in: uint32_t interrupt number (17) */
#define DEMUX_GET_MEMCONFIG 0xC0305D05u  /* out: uint32_t[12], the load-time parameters */

#define DEMUX_MAJOR 250
#define DEMUX_SECTION_IRQ 17

/* Pools in the driver's order. */
enum DemuxPool {
  DEMUX_POOL_LARGE = 0,
  DEMUX_POOL_MEDIUM = 1,
  DEMUX_POOL_SMALL = 2,
  DEMUX_POOL_BLOCK4K = 3,
  DEMUX_POOL_BLOCK1K = 4,
  DEMUX_POOL_COUNT = 5
};

typedef struct DemuxPoolEntry {
  uint32_t phyaddr;  /* physical address of the pool (base + offset) */
  uint32_t total;    /* count x buffer size; 0 for an empty pool */
  uint32_t offset;   /* from the base address; also the pool's mmap offset */
  uint32_t count;    /* number of buffers */
  uintptr_t mapaddr; /* 0 from the driver; the library stores the pool's mapped address here */
} DemuxPoolEntry;

typedef struct DemuxMemoryInfo {
  DemuxPoolEntry pool[DEMUX_POOL_COUNT];
} DemuxMemoryInfo;

/* DEMUX_GET_MEMCONFIG: the parameters exactly as given at load. */
enum DemuxMemConfigWord {
  DEMUX_CFG_BASE = 0,
  DEMUX_CFG_SIZE,
  DEMUX_CFG_L_NUM,
  DEMUX_CFG_L_SIZE,
  DEMUX_CFG_M_NUM,
  DEMUX_CFG_M_SIZE,
  DEMUX_CFG_S_NUM,
  DEMUX_CFG_S_SIZE,
  DEMUX_CFG_B4K_NUM,
  DEMUX_CFG_B4K_SIZE,
  DEMUX_CFG_B1K_NUM,
  DEMUX_CFG_B1K_SIZE,
  DEMUX_CFG_WORDS
};

#ifdef __cplusplus
/* The module, for kshim::Insmod(kshim_module_tsfilter(), "tablefeed_phyaddr=... ..."). */
extern "C" const char* kshim_module_tsfilter(void);
#endif

#endif /* TSFILTER_H */
