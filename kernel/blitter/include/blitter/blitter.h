/*
 * The OSD plane driver `blitter` (character major 29, registered as "xovoosd", opened as
 * /dev/veltra2dge): what user programs use of it.
 *
 * mmap: file offsets 0 .. page-rounded frame-buffer length map the OSD frame buffer; from that
 * length on they map the register window of the 2D engine (BLITTER_MMIO_START, BLITTER_MMIO_LEN;
 * the engine's pixel data port lies at window offset BLITTER_DATA_PORT). read/write move
 * frame-buffer bytes at the file position. The control codes below are plain numbers.
 *
 * On the PC the records keep their fields as 32-bit words in the host's byte order, except that
 * the standard frame-buffer records (<linux/fb.h>) and the fields that held a 32-bit pointer on the
 * set are the PC's own (pointer-sized). Pixels lie in the frame buffer little-endian, as the engine
 * reads them, so the set's byte swaps for its big-endian CPU are the identity here.
 */
#ifndef TV_BLITTER_H
#define TV_BLITTER_H

#include <linux/fb.h>
#include <stdint.h>

#define BLITTER_DEVICE "/dev/veltra2dge"
#define BLITTER_MAJOR 29
#define BLITTER_NAME "xovoosd"

#define BLITTER_MMIO_START 0x15025000u
#define BLITTER_MMIO_LEN 0x4DB000u
#define BLITTER_DATA_PORT 0xDB000u

/* Defaults of the module parameters FB_phyaddr and FB_size. */
#define BLITTER_FB_PHYADDR 0x1800000u
#define BLITTER_FB_SIZE 0x700000u

/* Standard frame-buffer codes (the numbers of <linux/fb.h>). */
#define XOVO_FBIOGET_VSCREENINFO 0x4600
#define XOVO_FBIOPUT_VSCREENINFO 0x4601
#define XOVO_FBIOGET_FSCREENINFO 0x4602
#define XOVO_FBIOGETCMAP 0x4604
#define XOVO_FBIOPUTCMAP 0x4605
#define XOVO_FBIOPAN_DISPLAY 0x4606
#define XOVO_FBIOGET_CON2FBMAP 0x460F
#define XOVO_FBIOPUT_CON2FBMAP 0x4610
#define XOVO_FBIOBLANK 0x4611

/* The driver's own codes. */
#define XOVO_GET_PLANE_INFO 0x4630
#define XOVO_SET_PLANE_INFO 0x4631
#define XOVO_SHOW_PLANE 0x4632
#define XOVO_FLIP 0x4633
#define XOVO_SET_PALETTE 0x4634
#define XOVO_GET_PALETTE 0x4635
#define XOVO_GET_COLOR_KEY 0x4636
#define XOVO_SET_COLOR_KEY 0x4637
#define XOVO_SET_PLANE_REG 0x4638
#define XOVO_GET_PLANE_REG 0x4639
#define XOVO_SET_FIFO_LEVEL 0x463A
#define XOVO_SWITCH_NEW_MODE 0x463B
#define XOVO_GET_CHIP_TYPE 0x463C
#define XOVO_GE_RESET 0x463D
#define XOVO_PUT_OSD_TOP 0x463E
#define XOVO_SWITCH_COLOR_KEY 0x463F
#define XOVO_ENABLE_VINTERPOLATION 0x4640
#define XOVO_NOP 0x4641
#define XOVO_SOURCE_SEL_OSDX 0x4642
#define XOVO_ENABLE_BLDF_VPNT 0x4646

/* A plane's description (XOVO_GET_PLANE_INFO / XOVO_SET_PLANE_INFO). `plane` is the low byte of
 * the first word (0-3). `reserved1` is the caller's own (the engine keeps the buffer's virtual
 * address there; pointer-sized on the PC) and is never read by the driver. */
typedef struct OsdPlaneInfo {
  uint32_t plane;
  uintptr_t reserved1;
  uint32_t startAddress;  /* physical address of the first pixel (16-byte units in the register) */
  uint32_t pitch;         /* bytes per line */
  uint32_t bitsPerPixel;  /* 1, 4, 8, 16 or 32 */
  uint32_t height;        /* source lines */
  uint32_t width;         /* source pixels */
  uint32_t displayWidth;
  uint32_t displayHeight;
  uint32_t x;
  uint32_t y;
  uint32_t reg24Value;    /* read back: plane register 0x24 */
  uint32_t reserved12;
} OsdPlaneInfo;

/* A palette load or read (XOVO_SET_PALETTE / XOVO_GET_PALETTE): the standard colour map, whose
 * tables are indexed from the first entry (table element k is palette entry start + k). Colours are
 * 16-bit (component << 8); `transp` (may be null) holds the alpha byte unshifted. */
typedef struct PlaneCmap {
  uint32_t plane;
  struct fb_cmap cmap;
} PlaneCmap;

/* A plane's colour key (XOVO_GET_COLOR_KEY, XOVO_SET_COLOR_KEY, XOVO_SWITCH_COLOR_KEY). */
typedef struct ColorKeyInfo {
  uint32_t plane;
  uint32_t key;    /* 0x00RRGGBB */
  uint8_t mode;
  uint8_t unused[3];
  uint32_t enable; /* XOVO_SWITCH_COLOR_KEY */
} ColorKeyInfo;

/* One value for a plane: show (low byte), FIFO level (low 16 bits), source, switches. */
typedef struct PlaneValue {
  uint32_t plane;
  uint32_t value;
} PlaneValue;

/* One byte register of a plane (XOVO_SET_PLANE_REG / XOVO_GET_PLANE_REG). */
typedef struct PlaneRegister {
  uint32_t plane;
  uint32_t reg;   /* low byte */
  uint32_t value; /* low byte */
} PlaneRegister;

/* A flip (XOVO_FLIP): the plane and the physical address it shows from now on. */
typedef struct PlaneFlip {
  uint32_t plane;
  uint32_t reserved1;
  uint32_t startAddress;
  uint32_t reserved[5];
} PlaneFlip;

#ifdef __cplusplus
/* Links a program with the module (pass the name to kshim::Insmod). */
extern "C" const char* kshim_module_blitter(void);
#endif

#endif /* TV_BLITTER_H */
