/*
 * blitter: the OSD plane driver ("xovoosd", major 29, /dev/veltra2dge).
 *
 * Owns the four OSD planes of the system-on-chip and gives user space the frame buffer and the 2D
 * engine's register window (mmap, read, write). Plane set-up, palettes, colour keys, flips,
 * visibility and the engine reset are plain numeric control codes (blitter/blitter.h). The driver
 * keeps no per-open state: every opener acts on the same planes.
 *
 * Byte order: the set's CPU is big-endian and the engine little-endian; the driver reaches plane
 * registers byte by byte and moves frame-buffer bytes as they lie, and on the PC (little-endian like
 * the engine) the set's byte swaps of pixel data are the identity. Pixels lie in the frame buffer
 * little-endian.
 */
#include "blitter/blitter.h"

#include "kshim/kernel.h"

KSHIM_MODULE_ANCHOR(blitter)

MODULE_DESCRIPTION("Veltra OSD plane and 2D engine driver");
MODULE_LICENSE("GPL");

static unsigned long Corv_Chip_Type = 30;
// Alpha given to palette entries whose colour map brings no transp table. Only the low byte is
// used.
static unsigned long Blend_factor = 12;
// Read once at load. A size of 0 leaves the frame buffer unmapped and makes the load fail with
// -ENOMEM.
static unsigned long FB_size = BLITTER_FB_SIZE;
static unsigned long FB_phyaddr = BLITTER_FB_PHYADDR;
module_param(Corv_Chip_Type, ulong, 0444);
MODULE_PARM_DESC(Corv_Chip_Type, "Corvane Chip Type");
module_param(Blend_factor, ulong, 0444);
MODULE_PARM_DESC(Blend_factor, "Blending factor");
module_param(FB_size, ulong, 0444);
MODULE_PARM_DESC(FB_size, "FB size in bytes");
module_param(FB_phyaddr, ulong, 0444);
MODULE_PARM_DESC(FB_phyaddr, "Base physical address for FB");

#define BLITTER_DRIVER_VERSION "2.0"

/* Physical addresses of the display and engine registers. */
#define PLANE_WINDOW_PHYS 0x15021200UL
// Chip types 35 and 37 have one window per plane here, PLANE_WINDOW_LEN apart: plane 2 lies at
// 0x1550C200. The other types share the single window at PLANE_WINDOW_PHYS and choose the plane
// through REG_2E.
#define PLANE_WINDOW_LATE_PHYS 0x1550C000UL
#define PLANE_WINDOW_LEN 0x100UL
#define PLANE_ENABLE_PHYS 0x15021404UL
#define PLANE_ENABLE_LATE_PHYS 0x15508104UL
#define UPDATE_LATCH_PHYS 0x15021417UL
#define FLIP_LATCH_PHYS 0x1502121FUL
#define KEY_INDEX_PHYS 0x1502107EUL
#define KEY_DATA_PHYS 0x1502107FUL
#define KEY_CONTROL_LATE_PHYS 0x1550D070UL
#define GE_RESET_PHYS 0x1B000038UL
#define GE_IRQ_ACK_PHYS 0x15025010UL
#define CHIP_ID_PHYS 0x1B00001EUL
#define CHIP_REV_PHYS 0x1B00000AUL
#define MEM_WINDOW_CTRL_PHYS 0x1B000000UL
#define DISPLAY_ID_PHYS 0x1502171EUL
#define DISPLAY_ID2_PHYS 0x1502171FUL
#define OLD_ID_PHYS 0x15021F1EUL
#define GE_IRQ 23

/* Plane registers (byte index in a plane window). */
#define REG_X 0x00
#define REG_HSCALE 0x02
#define REG_Y 0x04
#define REG_VSCALE 0x06
#define REG_START 0x08
#define REG_LINEMODE 0x0B
#define REG_PITCH 0x0C
#define REG_PITCH_HI 0x0D
#define REG_FIFO 0x0E
#define REG_WIDTH 0x0F
#define REG_HEIGHT 0x11
#define REG_18 0x18
#define REG_CONTROL 0x1F
#define REG_PAL_INDEX 0x20
#define REG_PAL_DATA 0x21
#define REG_PAL_SHAKE 0x22
#define REG_23 0x23
#define REG_24 0x24
#define REG_28 0x28
#define REG_29 0x29
#define REG_2A 0x2A
#define REG_2B 0x2B
#define REG_2C 0x2C
#define REG_2D 0x2D
#define REG_2E 0x2E /* plane index register on the chips with one shared window */
#define REG_2F 0x2F
#define REG_30 0x30
#define REG_33 0x33
#define REG_43 0x43

/* Colour-key block registers (behind the index port). */
#define KEY_CONTROL 0x70
#define KEY_MODE_1 0x71
#define KEY_RED_1 0x72
#define KEY_GREEN_1 0x73
#define KEY_BLUE_1 0x74
#define KEY_MODE_0 0x75
#define KEY_RED_0 0x76
#define KEY_GREEN_0 0x77
#define KEY_BLUE_0 0x78

#define PLANES 4

// The one device record, shared by every opener. `sem` serialises the control codes and the set-up
// at load. read, write and mmap do without it because they use just fb, fb_len and fb_phys, which
// stay fixed once the driver is loaded.
struct xovo_dev {
  struct fb_var_screeninfo* var;   /* preset 640 x 480 x 16, never reported */
  unsigned long reg_base;          /* physical base of the plane register window */
  unsigned long fb_phys;
  // On chip types 35 and 37 this is an alias of one of plane_regs, moved by SetOsdId, so it must
  // not be unmapped on its own there.
  void __iomem* regs;              /* current plane register window */
  void __iomem* plane_regs[PLANES]; /* per-plane windows (chip types 35 and 37) */
  u8 __iomem* fb;                  /* the whole frame buffer */
  unsigned long fb_len;
  struct semaphore sem;
  // Shadow of the palettes as loaded through this driver. read_palette answers from it and never
  // asks the hardware, so entries not yet loaded read as zero.
  u8 palette[PLANES][256][4];      /* blue, green, red, alpha */
};

// Null until the load has registered the device and again after unload; xovo_open refuses with
// -ENODEV while it is null. The register helpers dereference it without a check.
static struct xovo_dev* g_dev;
// Set by detect_chip before anything else runs; nearly every register choice below depends on it.
// An unknown chip gets 99999, which matches none of the type tests.
static u32 Corv_Chip_Type_Read_From_HW = 1;
// 1 between SetOsdId and RestoreOsdId on the shared-window chips, 0 otherwise. Any other value
// means that a pair was nested or left open, and is reported but not stopped.
static int Corv_Current_OSDIndexReg_Access_Times;
static u8 Corv_Current_OSDIndexReg;
// Despite the names these hold no colours: each keeps the last enable word given by
// XOVO_SWITCH_COLOR_KEY for its plane, so that set_color_key can put the enable bit back.
static u32 plane1_colorkey, plane2_colorkey, plane3_colorkey, plane4_colorkey;

// Plane 0 has no remembered switch and gets null, as does a number above 4, so callers must test
// the result.
static u32* plane_colorkey(unsigned plane) {
  switch (plane) {
    case 1: return &plane1_colorkey;
    case 2: return &plane2_colorkey;
    case 3: return &plane3_colorkey;
    case 4: return &plane4_colorkey;
    default: return 0;
  }
}

/* ------------------------------------------------------------------ register access */

static u8 phys_readb(unsigned long phys) { return readb(KSEG1ADDR(phys)); }
// These helpers take physical addresses. KSEG1 is the uncached, unmapped segment of a MIPS CPU, so
// registers outside the plane window need no ioremap.
static u16 phys_readw(unsigned long phys) { return readw(KSEG1ADDR(phys)); }
static void phys_writeb(u8 v, unsigned long phys) { writeb(v, KSEG1ADDR(phys)); }
static void phys_writew(u16 v, unsigned long phys) { writew(v, KSEG1ADDR(phys)); }
static void phys_writel(u32 v, unsigned long phys) { writel(v, KSEG1ADDR(phys)); }

static int chip_is(u32 a) { return Corv_Chip_Type_Read_From_HW == a; }
// True for the chips with one register window per plane. There REG_2E is not a plane index, and
// the enable and colour-key switch registers lie at other addresses.
static int late_windows(void) { return chip_is(35) || chip_is(37); }
static int tarq_family(void) { return chip_is(30) || chip_is(31) || chip_is(35) || chip_is(36) || chip_is(37); }
// True for the chips on which the driver treats the top four bits of REG_X as a source number.
// Type 35 is left out here, although set_plane_info keeps those bits on it too.
static int has_source_select(void) { return chip_is(30) || chip_is(31) || chip_is(36) || chip_is(37); }

/* Writes `width` bytes (1 to 3 as a little-endian byte sequence, 4 as one 32-bit access). */
static void XOVO_SetReg(unsigned index, unsigned width, u32 value) {
  // Works on whichever plane SetOsdId selected last, so a plane must be selected first. With width
  // 3, the value 0x180000 goes out as the bytes 00, 00, 18. Other widths than 1 to 4 write
  // nothing.
  u8 __iomem* a = (u8 __iomem*)g_dev->regs + index;
  switch (width) {
    case 1: writeb((u8)value, a); break;
    case 2:
      writeb((u8)value, a);
      writeb((u8)(value >> 8), a + 1);
      break;
    case 3:
      writeb((u8)value, a);
      writeb((u8)(value >> 8), a + 1);
      writeb((u8)(value >> 16), a + 2);
      break;
    case 4: writel(value, a); break;
    default: break;
  }
}

// Mirror of XOVO_SetReg for the selected plane; a width outside 1 to 4 yields all ones.
static u32 XOVO_GetReg(unsigned index, unsigned width) {
  u8 __iomem* a = (u8 __iomem*)g_dev->regs + index;
  switch (width) {
    case 1: return readb(a);
    case 2: return readb(a) | ((u32)readb(a + 1) << 8);
    case 3: return readb(a) | ((u32)readb(a + 1) << 8) | ((u32)readb(a + 2) << 16);
    case 4: return readl(a);
    default: return (u32)-1;
  }
}

// Read, change, write back: the other bits of the register survive, but the two accesses are not
// atomic and rely on the caller holding the semaphore.
static void reg_set_bits(unsigned index, u8 bits) { XOVO_SetReg(index, 1, XOVO_GetReg(index, 1) | bits); }
static void reg_clear_bits(unsigned index, u8 bits) { XOVO_SetReg(index, 1, XOVO_GetReg(index, 1) & ~bits); }

// The key block is reached in two steps, index and then data. Another index write in between would
// send the data to the wrong register, so callers hold the semaphore.
static void key_write(u8 reg, u8 value) {
  phys_writeb(reg, KEY_INDEX_PHYS);
  phys_writeb(value, KEY_DATA_PHYS);
}
static u8 key_read(u8 reg) {
  phys_writeb(reg, KEY_INDEX_PHYS);
  return phys_readb(KEY_DATA_PHYS);
}

// Drops bit 6 and raises it again, so it ends up set whatever it was before. Callers do this after
// their last plane register write. On chip types not listed it does nothing.
static void pulse_update_latch(void) {
  if (chip_is(20) || chip_is(30) || chip_is(31) || chip_is(35) || chip_is(36) || chip_is(37)) {
    u8 v = phys_readb(UPDATE_LATCH_PHYS);
    phys_writeb(v & ~0x40, UPDATE_LATCH_PHYS);
    phys_writeb(v | 0x40, UPDATE_LATCH_PHYS);
  }
}

/* ------------------------------------------------------------------ plane selection */

static void SetOsdId(unsigned plane) {
  if (late_windows()) {
    // No index register to change and nothing to restore here: the window pointer is moved and
    // stays on this plane after RestoreOsdId. The mask keeps the subscript within the array.
    g_dev->regs = g_dev->plane_regs[plane & (PLANES - 1)];
    return;
  }
  // Preemption stays off until RestoreOsdId, so code between the two must not sleep. User memory
  // is therefore copied before or after the pair, never inside it.
  preempt_disable();
  Corv_Current_OSDIndexReg_Access_Times++;
  if (Corv_Current_OSDIndexReg_Access_Times != 1)
    printk("\nERROR(%s): SetOsdId should couple with RestoreOsdId(%d)\n", "SetOsdId",
           Corv_Current_OSDIndexReg_Access_Times);
  u8 index = (u8)XOVO_GetReg(REG_2E, 1);
  // The old selection is kept for RestoreOsdId, and only the low three bits are replaced. With
  // 0xA1 in the register and plane 2 wanted, 1 is saved and 0xA2 is written.
  Corv_Current_OSDIndexReg = index & 0x03;
  XOVO_SetReg(REG_2E, 1, (index & ~0x07) | (plane & 0x07));
}

// Ends the pair opened by SetOsdId. Every path after a SetOsdId must come through here, or
// preemption stays disabled and the next selection reports an error.
static void RestoreOsdId(void) {
  if (late_windows()) return;
  Corv_Current_OSDIndexReg_Access_Times--;
  if (Corv_Current_OSDIndexReg_Access_Times != 0)
    printk("\nERROR(%s): SetOsdId should couple with RestoreOsdId(%d)\n", "RestoreOsdId",
           Corv_Current_OSDIndexReg_Access_Times);
  // The register is read afresh instead of putting the old byte back, so changes made to its upper
  // bits while the plane was selected survive.
  u8 index = (u8)XOVO_GetReg(REG_2E, 1);
  XOVO_SetReg(REG_2E, 1, (index & ~0x03) | Corv_Current_OSDIndexReg);
  preempt_enable();
}

/* ------------------------------------------------------------------ chip detection */

static void detect_chip(void) {
  // The high byte names the chip and the low byte its revision.
  u16 id = phys_readw(CHIP_ID_PHYS);
  u8 chip = id >> 8, rev = id & 0xFF;
  const char* name = 0;
  // Kept when no case matches. The load still goes on, and set_plane_info then takes its fallback
  // branches.
  u32 type = 99999;
  if (chip == 0x88) {
    type = 8, name = "VeltraPRO_Bexa";
  } else if (chip == 0x89) {
    // Any bit in the low nibble of the revision means type 31: an id of 0x8901 gives 31, while
    // 0x8900 and 0x8910 give 30.
    if (rev & 0x0F) type = 31, name = "VeltraPRO_Tarq_revB";
    else type = 30, name = "VeltraPRO_Tarq";
  } else if (chip == 0x8A) {
    type = 36, name = "VeltraPRO_Tarq_Ulbi";
  } else if (chip == 0x91) {
    type = 37, name = "VeltraPRO_Tarp";
  } else if (chip == 0x90) {
    type = 35, name = "VeltraPRO_Tavu";
  } else {
    u8 disp = phys_readb(DISPLAY_ID_PHYS);
    // The top two bits give 0 to 3, which is why the table of four below needs no range check.
    u8 sub = phys_readb(DISPLAY_ID2_PHYS) >> 6;
    if (disp == 0x85) {
      static const u32 types[4] = {4, 5, 6, 7};
      static const char* const names[4] = {"VeltraPRO_Nexo", "VeltraPRO_Xira", "VeltraPRO_Talq", "VeltraPRO_Rusk"};
      type = types[sub], name = names[sub];
    } else if (disp == 0x86) {
      // Sub-type 3 is split by a second register and handled first, so the tables in the other
      // branch need just three entries.
      if (sub == 3) {
        if (phys_readw(CHIP_REV_PHYS) & 0x10) type = 13, name = "VeltraPRO_Rusk_revC";
        else type = 20, name = "VeltraPRO_Rusko";
      } else {
        static const u32 types[3] = {10, 11, 12};
        static const char* const names[3] = {"VeltraPRO_Nexo_revC", "VeltraPRO_Xira_revC", "VeltraPRO_Talq_revC"};
        type = types[sub], name = names[sub];
      }
    } else {
      printk("<6>ge2d: NOT Bexa or Rusk series \n");
      u8 old = phys_readb(OLD_ID_PHYS);
      if (old == 0x81) type = 0, name = "VeltraPRO_Mure";
      else if (old == 0x83) type = 1, name = "VeltraPRO_Dimo";
      else if (old == 0x84) type = 3, name = "VeltraPRO_Gavo";
    }
  }
  Corv_Chip_Type_Read_From_HW = type;
  if (name) printk("<6>ge2d: %s chip found\n", name);
  else printk("<6>ge2d: Unknown VeltraPRO chip!\n");
}

/* Diagnostics for revisions the driver does not know; they never stop a command. */
static void check_revision(void) {
  u16 id = phys_readw(CHIP_ID_PHYS);
  u8 chip = id >> 8, rev = id & 0xFF;
  switch (chip) {
    case 0: printk("Not support chip old than Bexa\n"); break;
    case 0x88:
      if ((rev & 0x1F) > 2) printk("Unknown Bexa Revision: %d\n", rev & 0x1F);
      break;
    case 0x89:
      if (rev > 1) printk("Unknown Tarq Revision: %d\n", rev);
      break;
    case 0x8A:
      if (rev & 0x07) printk("Unknown Ulbo Revision: %d\n", rev & 0x07);
      break;
    case 0x90:
      if (rev & 0x07) printk("Unknown Ulbe Revision: %d\n", rev & 0x07);
      break;
    case 0x91:
      if (rev > 1) printk("Unknown Ulba Revision: %d\n", rev);
      break;
    default: printk("Unkown ChipID ID\n"); break;
  }
}

/* ------------------------------------------------------------------ plane operations */

static void xovo_show_plane(unsigned plane, int on) {
  unsigned long reg0 = late_windows() ? PLANE_ENABLE_LATE_PHYS : PLANE_ENABLE_PHYS;
  // Planes 0 to 2 have their bits in the first byte, plane 3 in the top bit of the next. For a
  // larger plane number `bit` stays 0 and the byte is written back unchanged, so the caller need
  // not check the range.
  unsigned long reg = plane <= 2 ? reg0 : reg0 + 1;
  u8 v = phys_readb(reg);
  u8 bit = 0;
  switch (plane) {
    case 0: bit = 0x04; break;
    case 1: bit = 0x02; break;
    case 2: bit = 0x01; break;
    case 3: bit = 0x80; break;
    default: break;
  }
  if (on) v |= bit;
  else v &= ~bit;
  phys_writeb(v, reg);
}

// Replaces the top four bits of the horizontal position and keeps the lower twelve: 0x1064 with
// source 3 becomes 0x3064. It selects the plane itself, so it must not be called while another
// plane is selected.
static void xovo_set_sourceselosdx(unsigned plane, unsigned source) {
  SetOsdId(plane);
  u32 x = XOVO_GetReg(REG_X, 2);
  XOVO_SetReg(REG_X, 2, (x & 0x0FFF) | ((source & 0x0F) << 12));
  pulse_update_latch();
  RestoreOsdId();
}

// Plane 3 trades sources with plane 0 (top 0) or with plane 1 (top 1), and bit 4 of REG_2E
// follows. Other values change nothing and return 1, which the control code ignores.
static int PutOsdTop(unsigned top) {
  if (top > 1) return 1;
  if (top == 0) {
    // No plane needs selecting for this bit: SetOsdId and RestoreOsdId replace only the low bits
    // of the register, so it stays in force through the calls below. On the late-window chips the
    // register has another use and is left alone.
    if (!late_windows()) reg_set_bits(REG_2E, 0x10);
    xovo_set_sourceselosdx(3, 0);
    xovo_set_sourceselosdx(0, 3);
  } else {
    if (!late_windows()) reg_clear_bits(REG_2E, 0x10);
    xovo_set_sourceselosdx(3, 1);
    xovo_set_sourceselosdx(1, 3);
  }
  return 0;
}

// Stores a 10-bit level in two places: the low byte in REG_FIFO and bits 8-9 in bits 2-3 of
// REG_PITCH_HI, whose lowest bits belong to the pitch. Level 0x2A5 gives 0xA5 and 0x08. A plane
// must be selected.
static void SetFifoLVLVal(u32 level) {
  XOVO_SetReg(REG_FIFO, 1, level & 0xFF);
  XOVO_SetReg(REG_PITCH_HI, 1, (XOVO_GetReg(REG_PITCH_HI, 1) & ~0x0C) | (((level >> 8) & 0x03) << 2));
}

// Returns 0 for an unsupported depth and leaves `code` unset, so callers must test the result
// before using it.
static int format_code(u32 bpp, u32* code) {
  switch (bpp) {
    case 4: *code = 0; return 1;
    case 8: *code = 1; return 1;
    case 16: *code = 2; return 1;
    case 32: *code = 3; return 1;
    case 1: *code = 4; return 1;
    default: return 0;
  }
}

// Reverses format_code for codes 0 to 4. Codes 5 to 7 are never written by format_code but may be
// found in the register, so they have depths as well.
static u32 format_bpp(u32 code) {
  static const u32 bpp[8] = {4, 8, 16, 32, 1, 16, 16, 32};
  return bpp[code & 7];
}

static void xovo_flip_plane(unsigned plane, u32 address) {
  SetOsdId(plane);
  // The register counts in units of 16 bytes, so the low four address bits are lost: 0x1800000 is
  // stored as 0x180000. All three bytes are written before the latches are pulsed.
  XOVO_SetReg(REG_START, 3, address / 16);
  if (chip_is(30) || chip_is(31)) {
    u8 v = phys_readb(FLIP_LATCH_PHYS);
    phys_writeb(v & ~0x01, FLIP_LATCH_PHYS);
    phys_writeb(v | 0x01, FLIP_LATCH_PHYS);
  }
  pulse_update_latch();
  RestoreOsdId();
}

// Turns the registers of one plane back into the caller's units, undoing set_plane_info. The plane
// word and the two reserved fields keep what the caller passed.
static void get_plane_info(OsdPlaneInfo* info) {
  unsigned plane = info->plane & 0xFF;
  SetOsdId(plane);
  info->startAddress = XOVO_GetReg(REG_START, 3) * 16;
  // Ten bits in units of 16 bytes, the upper two in REG_PITCH_HI: a low byte of 0x40 and a high
  // part of 1 make 320 * 16 = 5120 bytes.
  info->pitch = ((XOVO_GetReg(REG_PITCH_HI, 1) & 0x03) * 256 + XOVO_GetReg(REG_PITCH, 1)) * 16;
  info->bitsPerPixel = format_bpp((XOVO_GetReg(REG_CONTROL, 1) >> 3) & 7);
  // The top two bits are scaler flags set by set_plane_info, not part of the height.
  info->height = XOVO_GetReg(REG_HEIGHT, 2) & 0x3FFF;
  info->width = XOVO_GetReg(REG_WIDTH, 2);
  // A scale of 1024 means 1:1, so 1536 with a width of 640 reports 960.
  info->displayWidth = XOVO_GetReg(REG_HSCALE, 2) * info->width / 1024;
  u32 vscale = XOVO_GetReg(REG_VSCALE, 2);
  // set_plane_info adds one to the vertical scale when this control bit is set; it is taken off
  // again before the height is worked out.
  if (XOVO_GetReg(REG_CONTROL, 1) & 0x04) vscale -= 1;
  info->displayHeight = vscale * info->height / 1024;
  u32 x = XOVO_GetReg(REG_X, 2);
  info->x = has_source_select() ? (x & 0x0FFF) : x;
  info->y = XOVO_GetReg(REG_Y, 2);
  info->reg24Value = XOVO_GetReg(REG_24, 1);
  RestoreOsdId();
}

// Programs one plane from scratch. Later steps read back registers written by earlier ones, such
// as width, scale and FIFO level, so the order matters. Between SetOsdId(P) and RestoreOsdId there
// must be no early return.
static int set_plane_info(const OsdPlaneInfo* info) {
  const u32 W = info->displayWidth, H = info->displayHeight, w = info->width, h = info->height;
  const u32 B = info->bitsPerPixel;
  const unsigned P = info->plane & 0xFF;
  const u32 t = Corv_Chip_Type_Read_From_HW;
  // Both are divisors in the scale computations below; they are refused before any register is
  // touched.
  if (w == 0 || h == 0) return -EINVAL;

  check_revision();
  // This touches plane 0 in a pair of its own, closed before the main selection, because
  // selections do not nest. Chip id 0x8A is type 36.
  if (P == 0 && (phys_readw(CHIP_ID_PHYS) >> 8) != 0x8A) {
    SetOsdId(0);
    reg_set_bits(REG_30, 0x10);
    RestoreOsdId();
  }
  SetOsdId(P);
  // R gathers the line-mode byte, which is written near the end. Its bit 6 is decided anew by the
  // FIFO step on every chip type, and the later special cases may still set it.
  u8 R = P <= 1 ? 0x05 : 0x45;
  XOVO_SetReg(REG_2F, 1, 0x3F);
  XOVO_SetReg(REG_24, 1, 0x20);
  XOVO_SetReg(REG_WIDTH, 2, w);

  /* Height register and scaler flags, by chip type. */
  if (t <= 3) {
    XOVO_SetReg(REG_HEIGHT, 2, h);
  } else if (t == 8 || (t >= 10 && t <= 13) || t == 20) {
    // The top two bits of the height word are flags: 0x8400 is 1024 with the upper flag alone,
    // while a height of 480 is written with both, as 0xC1E0.
    if (h == 1024) {
      XOVO_SetReg(REG_HEIGHT, 2, 0x8400);
      XOVO_SetReg(REG_29, 1, 0x7F);
      reg_clear_bits(REG_2A, 0x40);
    } else {
      XOVO_SetReg(REG_HEIGHT, 2, h | 0xC000);
      XOVO_SetReg(REG_29, 1, 0x20);
      reg_set_bits(REG_2A, 0x40);
    }
  } else if (tarq_family()) {
    // The plain height goes in first; the width test further down then adds or removes the two
    // flag bits by reading the register back.
    XOVO_SetReg(REG_HEIGHT, 2, h);
    if (!((P == 1 || t == 36) && (XOVO_GetReg(REG_WIDTH, 2) & 0x4000))) {
      if (h == 1024) {
        reg_clear_bits(REG_2A, 0xC0);
        XOVO_SetReg(REG_29, 1, 0x7F);
      } else {
        reg_set_bits(REG_2A, 0xC0);
        XOVO_SetReg(REG_29, 1, 0);
      }
    }
    // Planes 2 and 3 always come this way, so the other branch deals with planes 0 and 1 alone.
    if (w == 1024 || P >= 2) {
      XOVO_SetReg(REG_HEIGHT, 2, XOVO_GetReg(REG_HEIGHT, 2) & ~0xC000u);
      reg_clear_bits(REG_28, 0x80);
    } else {
      u32 hv = XOVO_GetReg(REG_HEIGHT, 2) | 0xC000;
      // Plane 1 on type 36, shrinking a source wider than 1024 to 720 pixels, keeps just the upper
      // flag.
      if (W == 720 && w > 1024 && P == 1 && t == 36) hv &= ~0x4000u;
      XOVO_SetReg(REG_HEIGHT, 2, hv);
      reg_set_bits(REG_28, 0x80);
      if (P == 1) XOVO_SetReg(REG_2B, 1, 0);
    }
  } else {
    XOVO_SetReg(REG_HEIGHT, 2, h | 0xC000);
  }

  // The whole byte can be replaced here because on these chips it is no plane index; on a shared
  // window this would switch to another plane.
  if (late_windows()) XOVO_SetReg(REG_2E, 1, P <= 1 ? 0x7C : 0x30);

  /* Horizontal scale: rounded up unless the quotient is a multiple of 4. */
  u32 q = (u32)(((u64)W * 1024) / w);
  if (((u64)W * 1024) % w && (q % 4) != 0) q++;
  XOVO_SetReg(REG_HSCALE, 2, q);

  XOVO_SetReg(REG_Y, 2, info->y);
  // The top four bits hold the source number set by xovo_set_sourceselosdx and must survive a move
  // of the plane.
  if (has_source_select() || chip_is(35)) XOVO_SetReg(REG_X, 2, (XOVO_GetReg(REG_X, 2) & 0xF000) | (info->x & 0x0FFF));
  else XOVO_SetReg(REG_X, 2, info->x);

  // Unlike the horizontal scale, any remainder rounds up. 720 lines shown as 1080 give exactly
  // 1536, or 1537 when the control bit is set; get_plane_info takes that extra one off.
  q = (u32)(((u64)H * 1024) / h);
  if (((u64)H * 1024) % h) q++;
  if (XOVO_GetReg(REG_CONTROL, 1) & 0x04) q++;
  XOVO_SetReg(REG_VSCALE, 2, q);

  // In 16-byte units with ten bits kept: 3840 becomes 240, and 5120 becomes 320, split into 0x40
  // and 1. Bits 2-3 of the high register belong to the FIFO level and are preserved.
  u32 p = (info->pitch & 0xFFFF) / 16;
  XOVO_SetReg(REG_PITCH, 1, p & 0xFF);
  XOVO_SetReg(REG_PITCH_HI, 1, (XOVO_GetReg(REG_PITCH_HI, 1) & ~0x03) | ((p >> 8) & 0x03));

  XOVO_SetReg(REG_START, 3, info->startAddress / 16);

  reg_set_bits(REG_CONTROL, 0x01);
  u32 code;
  // A depth without a code leaves the format bits as they were, though it still enters the FIFO
  // sums below. For 32 bits per pixel the code 3 is stored as 0x18.
  if (format_code(B, &code)) {
    XOVO_SetReg(REG_CONTROL, 1, (XOVO_GetReg(REG_CONTROL, 1) & ~0x38) | (code << 3));
    if (B == 1) {
      reg_clear_bits(REG_18, 0x80);
      R = 0x05;
    }
  }

  if (B == 4 && P == 3) {
    reg_clear_bits(REG_23, 0xF0);
    // The mask keeps the low three bits, so on a shared window the selected plane does not change
    // here.
    XOVO_SetReg(REG_2E, 1, (XOVO_GetReg(REG_2E, 1) & 0x97) | 0x68);
  }

  /* FIFO level and line threshold. */
  const u32 L = (u32)(((u64)B * W + 127) / 128);
  // L is the displayed line in units of 128 bits, rounded up; A is the same with three more
  // pixels, rounded differently by chip. For 1280 pixels of 32 bits L is 320 and A is 320.75
  // before rounding: 321 on type 31, 320 elsewhere.
  u32 A;
  if (t == 31) {
    A = (u32)(((u64)(W + 3) * B + 127) / 128);
  } else if (t == 36 || t == 37) {
    u32 wr = XOVO_GetReg(REG_WIDTH, 2) & 0x3FFF;
    u32 s = XOVO_GetReg(REG_HSCALE, 2) & 0x0FFF;
    // The displayed width is taken from the registers as width * scale / 1024. The three extra
    // pixels appear as 3 * 1024 = 3072, and the shift by 17 divides by 1024 and 128 together.
    A = (u32)((((u64)wr * s + 3072) * B) >> 17);
  } else {
    A = (u32)(((u64)(W + 3) * B) / 128);
  }
  // Threshold for the level above which bit 6 of the line mode is set. Planes 2 and 3 have a lower
  // one on the chips listed.
  u32 T = 124;
  if (P >= 2) {
    if ((t >= 4 && t <= 8) || (t >= 10 && t <= 13) || t == 20) T = 32;
    else if (tarq_family()) T = 48;
  }
  u32 level;
  if (t == 30) {
    level = L;
    // 640 pixels of 16 bits give L = A = 80: below 124, so the bit is clear on planes 0 and 1, but
    // above 48, so it is set on planes 2 and 3.
    if (A == L && L > T) R |= 0x40;
    else R &= ~0x40;
  } else if (t == 31 || t == 36) {
    if (A > T) {
      level = A;
      R |= 0x40;
    } else {
      level = L;
      R &= ~0x40;
    }
  } else if (t == 35 || t == 37) {
    level = A;
    R &= ~0x40;
    reg_set_bits(REG_2D, 0x01);
    reg_set_bits(REG_2A, 0xC0);
    // Replaces the value that the 4-bit case above may have put here for plane 3.
    XOVO_SetReg(REG_2E, 1, P <= 1 ? 0x7C : 0x30);
  } else {
    level = L;
    R &= ~0x40;
  }
  if (t == 36) reg_set_bits(REG_18, 0x80);
  SetFifoLVLVal(level);

  // 0x780 is 1920, the scale that results when 1024 source pixels are shown as 1920.
  if ((XOVO_GetReg(REG_HSCALE, 2) & 0x0FFF) == 0x780 && XOVO_GetReg(REG_WIDTH, 2) == 1024) R |= 0x40;

  if (t == 37) {
    // Takes back the bit that was set for types 35 and 37 above.
    if ((R & 0x40) || h >= 1024) reg_clear_bits(REG_2D, 0x01);
    if (h < 512 || w < 512) {
      reg_clear_bits(REG_2D, 0x01);
      // Needs the level already stored by SetFifoLVLVal. A 320 x 240 source shown 640 wide at 16
      // bits has level 80, so REG_2E receives 78 in place of the value written earlier.
      u8 f = (u8)XOVO_GetReg(REG_FIFO, 1);
      if (f < 241) {
        reg_set_bits(REG_2D, 0x02);
        XOVO_SetReg(REG_2E, 1, (u8)(f - 2));
      }
      R |= 0x40;
    }
  }

  // Plane 0 never gets its line mode from here, although R still steers the decisions around this
  // line for it.
  if (P != 0) XOVO_SetReg(REG_LINEMODE, 1, R);
  if (h == 1024 && w == 1024 && (R & 0x40) && P < 2) reg_clear_bits(REG_2D, 0x02);

  // Pulsed last, after all registers of the plane have been written.
  pulse_update_latch();
  RestoreOsdId();
  return 0;
}

/* Palette load: the shadow first, then the hardware. */
static int load_palette(unsigned plane, const struct fb_cmap* cmap) {
  const u32 start = cmap->start, len = cmap->len;
  // Testing start first keeps 256 - start from wrapping. From entry 200 on, 56 entries are
  // accepted and 57 refused; start 256 with length 0 passes and loads nothing.
  if ((s32)start < 0 || start > 256 || len > 256 - start) return -EINVAL;
  // Copying from user memory may sleep, so it is finished before SetOsdId turns preemption off. A
  // bad pointer returns before the hardware is touched, but entries copied up to then stay in the
  // shadow.
  for (u32 k = 0; k < len; k++) {
    u16 r, g, b, a = (u16)Blend_factor;
    if (copy_from_user(&b, cmap->blue + k, sizeof b) || copy_from_user(&g, cmap->green + k, sizeof g) ||
        copy_from_user(&r, cmap->red + k, sizeof r))
      return -EFAULT;
    if (cmap->transp && copy_from_user(&a, cmap->transp + k, sizeof a)) return -EFAULT;
    u8* e = g_dev->palette[plane][start + k];
    // Colours keep their high byte, so 0x1234 becomes 0x12. Alpha comes unshifted and keeps its
    // low byte.
    e[0] = b >> 8;
    e[1] = g >> 8;
    e[2] = r >> 8;
    e[3] = cmap->transp ? (u8)(a & 0xFF) : (u8)Blend_factor;
  }
  SetOsdId(plane);
  reg_clear_bits(REG_CONTROL, 0x80);
  reg_clear_bits(REG_28, 0x60);
  // The index is written once and the data bytes follow in sequence, four for each entry. They go
  // out as red, green, blue, alpha, while the shadow holds blue first.
  XOVO_SetReg(REG_PAL_INDEX, 1, start);
  for (u32 k = 0; k < len; k++) {
    const u8* e = g_dev->palette[plane][start + k];
    const u8 order[4] = {e[2], e[1], e[0], e[3]};
    for (int i = 0; i < 4; i++) {
      XOVO_SetReg(REG_PAL_DATA, 1, order[i]);
      // The value read is of no use, but the read is a device access that follows every data byte
      // on type 37, so it should not be dropped as dead code.
      if (chip_is(37)) (void)XOVO_GetReg(REG_PAL_SHAKE, 1);
    }
  }
  RestoreOsdId();
  return 0;
}

static int read_palette(unsigned plane, const struct fb_cmap* cmap) {
  const u32 start = cmap->start, len = cmap->len;
  if ((s32)start < 0 || start > 256 || len > 256 - start) return -EINVAL;
  for (u32 k = 0; k < len; k++) {
    const u8* e = g_dev->palette[plane][start + k];
    // The low byte was lost on loading, so a colour set as 0x1234 reads back as 0x1200. Alpha is
    // returned unshifted.
    u16 b = (u16)(e[0] * 256), g = (u16)(e[1] * 256), r = (u16)(e[2] * 256), a = e[3];
    if (copy_to_user(cmap->blue + k, &b, sizeof b) || copy_to_user(cmap->green + k, &g, sizeof g) ||
        copy_to_user(cmap->red + k, &r, sizeof r))
      return -EFAULT;
    if (cmap->transp && copy_to_user(cmap->transp + k, &a, sizeof a)) return -EFAULT;
  }
  return 0;
}

// There are two key blocks: one for plane 0, one shared by all other planes, so a key set for
// plane 2 replaces that of plane 1. In the control byte bits 2-3 belong to the first block and
// bits 0-1 to the second.
static void set_color_key(const ColorKeyInfo* key) {
  const u8 red = (key->key >> 16) & 0xFF, green = (key->key >> 8) & 0xFF, blue = key->key & 0xFF;
  const unsigned plane = key->plane & 0xFF;
  u8 control = key_read(KEY_CONTROL);
  if (plane == 0) {
    // For plane 0 the enable bits are cleared and stay so; XOVO_SWITCH_COLOR_KEY has to follow to
    // turn the key on.
    key_write(KEY_CONTROL, control & ~0x0C);
    key_write(KEY_RED_0, red);
    key_write(KEY_GREEN_0, green);
    key_write(KEY_BLUE_0, blue);
    key_write(KEY_MODE_0, key->mode);
  } else {
    u32* enable = plane_colorkey(plane);
    u8 c = control & ~0x03;
    // The other planes get their enable bit back if the last switch command for the same plane
    // turned it on.
    if (enable && *enable) c |= 0x01;
    key_write(KEY_CONTROL, c);
    key_write(KEY_RED_1, red);
    key_write(KEY_GREEN_1, green);
    key_write(KEY_BLUE_1, blue);
    key_write(KEY_MODE_1, key->mode);
  }
}

// Any plane other than 0 reads the shared block. The plane and enable fields are left as the
// caller passed them.
static void get_color_key(ColorKeyInfo* key) {
  if ((key->plane & 0xFF) == 0) {
    key->key = ((u32)key_read(KEY_RED_0) << 16) | ((u32)key_read(KEY_GREEN_0) << 8) | key_read(KEY_BLUE_0);
    key->mode = key_read(KEY_MODE_0);
  } else {
    key->key = ((u32)key_read(KEY_RED_1) << 16) | ((u32)key_read(KEY_GREEN_1) << 8) | key_read(KEY_BLUE_1);
    key->mode = key_read(KEY_MODE_1);
  }
}

static void switch_color_key(const ColorKeyInfo* key) {
  const unsigned plane = key->plane & 0xFF;
  u32* enable = plane_colorkey(plane);
  // Remembered for the next set_color_key on this plane; plane 0 has no such slot.
  if (enable) *enable = key->enable;
  u8 control = late_windows() ? phys_readb(KEY_CONTROL_LATE_PHYS) : key_read(KEY_CONTROL);
  if (plane == 0) {
    control &= ~0x0C;
    if (key->enable) control |= 0x04;
  } else {
    control &= ~0x03;
    if (key->enable) control |= 0x01;
  }
  if (late_windows()) phys_writeb(control, KEY_CONTROL_LATE_PHYS);
  else key_write(KEY_CONTROL, control);
}

// Takes bit 2 low and then high, keeping the rest of the 16-bit register; the bit is left set.
static void ge_reset(void) {
  u16 v = phys_readw(GE_RESET_PHYS);
  phys_writew(v & ~0x0004, GE_RESET_PHYS);
  phys_writew(v | 0x0004, GE_RESET_PHYS);
}

/* ------------------------------------------------------------------ file operations */

static int xovo_open(struct inode*, struct file*) { return g_dev ? 0 : -ENODEV; }

static int xovo_release(struct inode*, struct file*) { return 0; }

static ssize_t xovo_read(struct file*, char __user* buf, size_t count, loff_t* ppos) {
  // A position at or past the end reads as end of file. This also guarantees that the subtraction
  // below cannot wrap.
  if (*ppos < 0 || (unsigned long long)*ppos >= g_dev->fb_len) return 0;
  size_t pos = (size_t)*ppos;
  if (count > g_dev->fb_len - pos) count = g_dev->fb_len - pos;
  size_t copied = count - copy_to_user(buf, g_dev->fb + pos, count);
  // A partly failed copy returns the bytes that did arrive; the error is reported only when there
  // were none.
  if (copied == 0 && count) return -EFAULT;
  *ppos += copied;
  return (ssize_t)copied;
}

static ssize_t xovo_write(struct file*, const char __user* buf, size_t count, loff_t* ppos) {
  if (*ppos < 0 || (unsigned long long)*ppos > g_dev->fb_len) return -ENOSPC;
  size_t pos = (size_t)*ppos;
  if (count > g_dev->fb_len - pos) count = g_dev->fb_len - pos;
  // Reached at the very end of the frame buffer and also for a write of zero bytes.
  if (count == 0) return -ENOSPC;
  size_t copied = count - copy_from_user(g_dev->fb + pos, buf, count);
  if (copied == 0) return -EFAULT;
  *ppos += copied;
  return (ssize_t)copied;
}

static int xovo_mmap(struct file*, struct vm_area_struct* vma) {
  const unsigned long fb_span = PAGE_ALIGN(g_dev->fb_len);
  const unsigned long length = vma->vm_end - vma->vm_start;
  // Keeps the shifted offset within 32 bits with 4 KB pages.
  if (vma->vm_pgoff > 0xFFFFF) return -EINVAL;
  unsigned long offset = vma->vm_pgoff << PAGE_SHIFT;
  unsigned long start, span;
  // With the default size, file offset 0x700000 is the first register page, and the pixel data
  // port is found at 0x700000 + 0xDB000 = 0x7DB000.
  if (offset < fb_span) {
    start = g_dev->fb_phys + offset;
    span = fb_span - offset;
  } else {
    offset -= fb_span;
    if (offset >= PAGE_ALIGN(BLITTER_MMIO_LEN)) return -EINVAL;
    start = BLITTER_MMIO_START + offset;
    span = PAGE_ALIGN(BLITTER_MMIO_LEN) - offset;
  }
  // The span ends with the region in which the mapping starts, so one mapping cannot run from the
  // frame buffer into the registers or past their end.
  if (length > span) return -EINVAL;
  vma->vm_flags |= VM_IO | VM_RESERVED;
  // Without caching, the program's writes do not linger in the CPU cache while the engine works on
  // the same memory.
  vma->vm_page_prot = pgprot_noncached(vma->vm_page_prot);
  if (remap_pfn_range(vma, vma->vm_start, start >> PAGE_SHIFT, length, vma->vm_page_prot)) return -EAGAIN;
  return 0;
}

/* Commands that select a plane take planes 0 to 3 only: a larger number would reach another
 * plane's registers (or none). */
static int plane_ok(u32 word) { return (word & 0xFF) < PLANES; }

// Returns from the enclosing function on a bad pointer and expects a variable named `arg` there.
// It must stand before any SetOsdId, both because it may sleep and because its return would skip
// RestoreOsdId.
#define COPY_IN(rec)                                                          \
  do {                                                                        \
    if (copy_from_user(&(rec), (const void __user*)arg, sizeof(rec))) return -EFAULT; \
  } while (0)

// Runs with the semaphore held by xovo_ioctl, so it can return from anywhere without releasing it.
static long xovo_command(unsigned int cmd, unsigned long arg) {
  switch (cmd) {
    case XOVO_FBIOGET_VSCREENINFO:
    case XOVO_FBIOPUT_VSCREENINFO: return -EFAULT;
    case XOVO_FBIOGET_FSCREENINFO: {
      struct fb_fix_screeninfo fix;
      memset(&fix, 0, sizeof fix);
      memcpy(fix.id, "Veltra VEXO 0SD", sizeof "Veltra VEXO 0SD");
      fix.smem_start = g_dev->fb_phys;
      fix.smem_len = (u32)g_dev->fb_len;
      fix.type = FB_TYPE_PACKED_PIXELS;
      fix.visual = FB_VISUAL_TRUECOLOR;
      fix.line_length = 3840;
      fix.mmio_start = BLITTER_MMIO_START;
      fix.mmio_len = BLITTER_MMIO_LEN;
      fix.accel = 0;
      if (copy_to_user((void __user*)arg, &fix, sizeof fix)) return -EFAULT;
      return 0;
    }
    case XOVO_FBIOGETCMAP: {
      struct fb_cmap cmap;
      COPY_IN(cmap);
      // The standard colour-map codes name no plane and act on plane 0.
      return read_palette(0, &cmap);
    }
    case XOVO_FBIOPUTCMAP: {
      struct fb_cmap cmap;
      COPY_IN(cmap);
      return load_palette(0, &cmap);
    }
    // Accepted without effect, so programs that issue these codes see success.
    case XOVO_FBIOPAN_DISPLAY:
    case XOVO_FBIOGET_CON2FBMAP:
    case XOVO_FBIOPUT_CON2FBMAP:
    case XOVO_FBIOBLANK:
    case XOVO_NOP: return 0;
    case XOVO_GET_PLANE_INFO: {
      OsdPlaneInfo info;
      COPY_IN(info);
      if (!plane_ok(info.plane)) return -EINVAL;
      get_plane_info(&info);
      return (long)copy_to_user((void __user*)arg, &info, sizeof info);
    }
    case XOVO_SET_PLANE_INFO: {
      OsdPlaneInfo info;
      COPY_IN(info);
      if (!plane_ok(info.plane)) return -EINVAL;
      return set_plane_info(&info);
    }
    case XOVO_SHOW_PLANE: {
      PlaneValue v;
      COPY_IN(v);
      // No plane check is needed: for numbers above 3 xovo_show_plane changes no bit.
      xovo_show_plane(v.plane & 0xFF, v.value & 0xFF);
      return 0;
    }
    case XOVO_FLIP: {
      PlaneFlip f;
      COPY_IN(f);
      if (!plane_ok(f.plane)) return -EINVAL;
      xovo_flip_plane(f.plane & 0xFF, f.startAddress);
      return 0;
    }
    case XOVO_SET_PALETTE:
    case XOVO_GET_PALETTE: {
      PlaneCmap pc;
      COPY_IN(pc);
      if (!plane_ok(pc.plane)) return -EINVAL;
      return cmd == XOVO_SET_PALETTE ? load_palette(pc.plane & 0xFF, &pc.cmap) : read_palette(pc.plane & 0xFF, &pc.cmap);
    }
    case XOVO_GET_COLOR_KEY: {
      ColorKeyInfo k;
      COPY_IN(k);
      get_color_key(&k);
      if (copy_to_user((void __user*)arg, &k, sizeof k)) return -EFAULT;
      return 0;
    }
    case XOVO_SET_COLOR_KEY: {
      ColorKeyInfo k;
      COPY_IN(k);
      set_color_key(&k);
      return 0;
    }
    case XOVO_SWITCH_COLOR_KEY: {
      ColorKeyInfo k;
      COPY_IN(k);
      switch_color_key(&k);
      return 0;
    }
    case XOVO_SET_PLANE_REG: {
      PlaneRegister r;
      COPY_IN(r);
      if (!plane_ok(r.plane)) return -EINVAL;
      SetOsdId(r.plane & 0xFF);
      // A register number of one byte cannot leave the 0x100-byte window.
      XOVO_SetReg(r.reg & 0xFF, 1, r.value & 0xFF);
      RestoreOsdId();
      return 0;
    }
    case XOVO_GET_PLANE_REG: {
      PlaneRegister r;
      COPY_IN(r);
      if (!plane_ok(r.plane)) return -EINVAL;
      SetOsdId(r.plane & 0xFF);
      r.value = XOVO_GetReg(r.reg & 0xFF, 1);
      RestoreOsdId();
      return (long)copy_to_user((void __user*)arg, &r, sizeof r);
    }
    case XOVO_SET_FIFO_LEVEL: {
      PlaneValue v;
      COPY_IN(v);
      if (!plane_ok(v.plane)) return -EINVAL;
      SetOsdId(v.plane & 0xFF);
      SetFifoLVLVal(v.value & 0x3FF);
      RestoreOsdId();
      return 0;
    }
    case XOVO_SWITCH_NEW_MODE:
    case XOVO_ENABLE_VINTERPOLATION:
    case XOVO_ENABLE_BLDF_VPNT: {
      PlaneValue v;
      COPY_IN(v);
      if (!plane_ok(v.plane)) return -EINVAL;
      // The three switches differ only in register and bit: the new mode is bit 6 of REG_LINEMODE,
      // vertical interpolation bit 6 of REG_2A, and the third bit 7 of REG_2A. Any non-zero value
      // word switches on.
      const unsigned reg = cmd == XOVO_SWITCH_NEW_MODE ? REG_LINEMODE : REG_2A;
      const u8 bit = cmd == XOVO_ENABLE_BLDF_VPNT ? 0x80 : 0x40;
      SetOsdId(v.plane & 0xFF);
      if (v.value) reg_set_bits(reg, bit);
      else reg_clear_bits(reg, bit);
      RestoreOsdId();
      return 0;
    }
    case XOVO_GET_CHIP_TYPE: {
      u32 word;
      COPY_IN(word);
      word = Corv_Chip_Type_Read_From_HW;
      return (long)copy_to_user((void __user*)arg, &word, sizeof word);
    }
    case XOVO_GE_RESET: ge_reset(); return 0;
    case XOVO_PUT_OSD_TOP: {
      u32 word;
      COPY_IN(word);
      PutOsdTop(word & 0xFF);
      return 0;
    }
    case XOVO_SOURCE_SEL_OSDX: {
      PlaneValue v;
      COPY_IN(v);
      // On chips without a source number this succeeds without effect, even for a plane out of
      // range.
      if (!has_source_select()) return 0;
      if (!plane_ok(v.plane)) return -EINVAL;
      xovo_set_sourceselosdx(v.plane & 0xFF, v.value & 0x0F);
      return 0;
    }
    default: return -EINVAL;
  }
}

static int xovo_ioctl(struct inode*, struct file*, unsigned int cmd, unsigned long arg) {
  // Commands from all openers run one at a time. This keeps the index-then-data accesses and the
  // plane selection of one command from mixing with those of another.
  down(&g_dev->sem);
  long r = xovo_command(cmd, arg);
  up(&g_dev->sem);
  return (int)r;
}

static const struct file_operations xovo_fops = [] {
  struct file_operations ops = {};
  ops.owner = THIS_MODULE;
  ops.open = xovo_open;
  ops.release = xovo_release;
  ops.read = xovo_read;
  ops.write = xovo_write;
  ops.mmap = xovo_mmap;
  ops.ioctl = xovo_ioctl;
  return ops;
}();

/* ------------------------------------------------------------------ load and unload */

static irqreturn_t ge_isr(int, void*, struct pt_regs*) {
  // Uses a physical address and not g_dev, so the handler may run as soon as it is requested,
  // before the load has finished. It does no more than acknowledge.
  phys_writel(0x20000000, GE_IRQ_ACK_PHYS);
  return IRQ_HANDLED;
}

// Also takes a half-built record: the memory starts zeroed, so whatever was not yet mapped is null
// and skipped. The chip type must be the same as when the mappings were made.
static void free_device(struct xovo_dev* dev) {
  if (!dev) return;
  if (dev->fb) iounmap(dev->fb);
  for (int i = 0; i < PLANES; i++)
    if (dev->plane_regs[i]) iounmap(dev->plane_regs[i]);
  if (dev->regs && !late_windows()) iounmap(dev->regs);
  kfree(dev->var);
  kfree(dev);
}

static int __init init_vexo(void) {
  // Comes first because the windows, the interrupt and the set-up below all depend on the chip
  // type.
  detect_chip();
  struct xovo_dev* dev = (struct xovo_dev*)kzalloc(sizeof *dev, GFP_KERNEL);
  if (!dev) return -ENOMEM;
  dev->var = (struct fb_var_screeninfo*)kzalloc(sizeof *dev->var, GFP_KERNEL);
  if (!dev->var) {
    free_device(dev);
    return -ENOMEM;
  }
  dev->var->xres = dev->var->xres_virtual = 640;
  dev->var->yres = dev->var->yres_virtual = 480;
  dev->var->bits_per_pixel = 16;
  dev->reg_base = late_windows() ? PLANE_WINDOW_LATE_PHYS : PLANE_WINDOW_PHYS;
  dev->fb_phys = FB_phyaddr;
  dev->fb_len = FB_size;
  sema_init(&dev->sem, 1);
  printk("====== Allocate Memory for ge2d Driver from 0x%08lx to 0x%08lx ======\n", dev->fb_phys,
         dev->fb_phys + dev->fb_len - 1);
  if (late_windows()) {
    for (int i = 0; i < PLANES; i++) {
      dev->plane_regs[i] = ioremap_nocache(PLANE_WINDOW_LATE_PHYS + PLANE_WINDOW_LEN * i, PLANE_WINDOW_LEN);
      if (!dev->plane_regs[i]) {
        free_device(dev);
        return -ENOMEM;
      }
    }
    dev->regs = dev->plane_regs[0];
  } else {
    dev->regs = ioremap_nocache(dev->reg_base, PLANE_WINDOW_LEN);
  }
  dev->fb = dev->fb_len ? (u8 __iomem*)ioremap_nocache(dev->fb_phys, dev->fb_len) : 0;
  // Also taken when the frame-buffer size is 0, as no mapping is made then.
  if (!dev->regs || !dev->fb) {
    free_device(dev);
    return -ENOMEM;
  }
  if (late_windows()) {
    int r = request_irq(GE_IRQ, ge_isr, IRQF_SHARED, "ge_dev", dev);
    if (r) {
      free_device(dev);
      return r;
    }
  }
  int r = register_chrdev(BLITTER_MAJOR, BLITTER_NAME, &xovo_fops);
  if (r < 0) {
    // Undone in reverse order: the handler is removed before its device record is freed.
    if (late_windows()) free_irq(GE_IRQ, dev);
    free_device(dev);
    return r;
  }
  // Must be set before the first plane register access below, as the helpers go through it. From
  // here on an open succeeds, which is why the set-up that follows holds the semaphore.
  g_dev = dev;
  Corv_Current_OSDIndexReg_Access_Times = 0;
  plane1_colorkey = plane2_colorkey = plane3_colorkey = plane4_colorkey = 0;

  down(&dev->sem);
  // All planes are hidden first, so nothing is shown while their registers are being set.
  for (unsigned n = 0; n < PLANES; n++) xovo_show_plane(n, 0);
  SetOsdId(0);
  XOVO_SetReg(REG_28, 1, 0x80);
  RestoreOsdId();
  SetOsdId(1);
  XOVO_SetReg(REG_28, 1, 0);
  RestoreOsdId();
  // Each plane starts with its own number as source, the arrangement that XOVO_PUT_OSD_TOP and
  // XOVO_SOURCE_SEL_OSDX change later.
  for (unsigned n = 0; n < PLANES; n++) xovo_set_sourceselosdx(n, n);
  // A frame buffer based at 128 MB or above needs one more bit in this register.
  if (FB_phyaddr >= 0x8000000) phys_writeb(phys_readb(MEM_WINDOW_CTRL_PHYS) | 0x08, MEM_WINDOW_CTRL_PHYS);
  if (late_windows()) {
    const unsigned planes[2] = {2, 1};
    for (unsigned i = 0; i < 2; i++) {
      SetOsdId(planes[i]);
      reg_clear_bits(REG_2C, 0x02);
      RestoreOsdId();
    }
  }
  if (chip_is(36)) {
    for (unsigned n = 0; n < PLANES; n++) {
      SetOsdId(n);
      XOVO_SetReg(REG_33, 1, 0xE4);
      if (n <= 1) reg_clear_bits(REG_2A, 0x80);
      RestoreOsdId();
    }
  }
  if (chip_is(37)) {
    for (unsigned n = 0; n < PLANES; n++) {
      SetOsdId(n);
      XOVO_SetReg(REG_43, 1, 0xE4);
      RestoreOsdId();
    }
    SetOsdId(1);
    XOVO_SetReg(REG_WIDTH, 2, 0);
    reg_set_bits(REG_28, 0x80);
    XOVO_SetReg(REG_29, 1, 0x7F);
    XOVO_SetReg(REG_2B, 1, 0x7F);
    RestoreOsdId();
  }
  up(&dev->sem);
  printk("<6>ge2d: init done Ver: %s\n", BLITTER_DRIVER_VERSION);
  printk("<6>ge2d: use %s mode\n", "Pure Big Endian");
  return 0;
}

static void __exit exit_vexo(void) {
  // The device goes first so that it cannot be opened any more, then the handler, then the
  // mappings and the record. free_irq needs the same pointer that was given to request_irq, so
  // g_dev is cleared last.
  unregister_chrdev(BLITTER_MAJOR, BLITTER_NAME);
  if (late_windows()) free_irq(GE_IRQ, g_dev);
  free_device(g_dev);
  g_dev = 0;
}

module_init(init_vexo);
module_exit(exit_vexo);
