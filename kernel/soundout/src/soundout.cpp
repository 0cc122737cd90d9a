/*
 * soundout: the audio output driver (major 238, "/dev/vexo_audio").
 *
 * Lip sync on path 0: at every lip-sync interrupt the Buf1 blocks the video processor completed go
 * to the second CPU's input ring, and what the second CPU put in its output ring goes to Buf2,
 * whose output starts once a start threshold is queued. Positions are 24-bit addresses in 16-byte
 * units; ring positions are physical byte addresses in the shared descriptors.
 *
 * The rings are reached only when their descriptors and their data lie inside blocks of shared
 * memory that slavebridge handed out, with start < end and positions inside; the lip buffers only
 * when their lengths hold at least one block. Anything else leaves lip sync stopped, so no
 * position or length from outside reaches a division or an unchecked copy.
 */
#include "soundout/soundout.h"

#include "chipcode/chipcode.h"
#include "kshim/kernel.h"
#include "slavebridge/slavebridge.h"

// Sets up lip sync from ioctl calls and then does the copying inside the interrupt handler. User
// space stores four ring addresses, has them checked and mapped, has the lip layout read, and only
// then can start; until both the rings and the layout are known, a start does nothing yet still
// returns 0. From then on each path 0 data interrupt runs kdIntToSOC, kdIntToVEXO and
// kdEraseReadBlock in that order. Both sides share s_AudioLipsInfoArray[0] and s_rings, so the
// start command holds the interrupt line off while it resets them.
KSHIM_MODULE_ANCHOR(soundout)

MODULE_DESCRIPTION("VeltraPro audio output and lip sync driver");
MODULE_LICENSE("GPL");

static int vexo_audio_bufbase = 0;
static int vexo_audio_buflength = 0;
module_param(vexo_audio_bufbase, int, 0444);
MODULE_PARM_DESC(vexo_audio_bufbase, "Output Buffer Base address");
module_param(vexo_audio_buflength, int, 0444);
MODULE_PARM_DESC(vexo_audio_buflength, "Output Buffer Length");

#define VEXO_AUDIO_VERSION "2.0.1"
#define PATHS 4
#define _LIP_INT_LENGTH_ VEXO_AUDIO_BLOCK_UNITS
#define _LIP_BLK_LENGTH_ VEXO_AUDIO_BLOCK_UNITS
#define LIP_ACK_PHYS 0x1B000062UL
#define BUF2_POSITION_PHYS 0x15024258UL
#define UNIT VEXO_AUDIO_UNIT

// Column numbers into a row of s_lipRegArray. The START, LEN, POS and PTR entries are the first of
// three neighbouring columns, high byte first, which is why these numbers step by three. The two
// RESET columns hold bit masks for register 0x0A, not register numbers.
enum {
  E_BUF1_START = 0, E_BUF1_LEN = 3, E_INT_LEN = 6, E_BUF1_ENABLE = 7, E_BUF1_CTRL = 8, E_BUF1_POS = 9,
  E_BUF2_START = 12, E_BUF2_LEN = 15, E_BUF2_PTR = 18, E_BUF2_ENABLE = 21, E_BUF2_CTRL = 22, E_BUF2_POS = 23,
  E_RESET_A = 26, E_RESET_B = 27
};

static const u8 s_lipRegArray[PATHS][28] = {
    {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x1C, 0x10, 0x1D, 0x40, 0x41, 0x42, 0x81, 0x82,
     0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x80, 0x8D, 0xC0, 0xC1, 0xC2, 0x01, 0x10},
    {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0C, 0x00, 0x0D, 0x43, 0x44, 0x45, 0x91, 0x92,
     0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x90, 0x9D, 0xC3, 0xC4, 0xC5, 0x02, 0x20},
    {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x20, 0x2D, 0x46, 0x47, 0x48, 0xA1, 0xA2,
     0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xA0, 0xAD, 0xC6, 0xC7, 0xC8, 0x04, 0x40},
    {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x3C, 0x30, 0x3D, 0x49, 0x4A, 0x4B, 0xB1, 0xB2,
     0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xB0, 0xBD, 0xC9, 0xCA, 0xCB, 0x08, 0x80},
};

typedef struct AudioLipsInfo {
  u8 started;
  // Both ends are inclusive, in 16-byte units, so a length is end - start + 1.
  u32 buf1_start, buf1_end, buf2_start, buf2_end;
  // The valid ranges are a snapshot taken at start. kdIntToSOC checks the hardware positions
  // against them before it computes anything from those positions.
  u32 buf1_valid_start, buf1_valid_end, int_length;
  u32 buf2_valid_start, buf2_valid_end;
  u32 buf2_hw, buf2_write, erase_pos, buf1_hw;
  u8* buf1; /* uncached kernel addresses */
  u8* buf2;
  // last_block is the first Buf1 block not yet sent to the input ring. warmup counts up to
  // VEXO_AUDIO_WARMUP and then stays there.
  u8 output_running, buf2_wraps, warmup, last_block;
  u8 lip_known, rings_known;
  // Holds the tail of the output data that is shorter than one 16-byte unit until later bytes
  // complete it, because Buf2 is written in whole units.
  u8 staged[UNIT];
  unsigned staged_bytes;
} AudioLipsInfo;

/* A second-CPU ring: its shared descriptor and a kernel copy of the four words. */
typedef struct SocRing {
  u8* desc;                 /* the descriptor, uncached */
  // end is exclusive here, unlike the lip buffers. start and end are read from shared memory once,
  // when they are checked, and later code uses these copies, so a later change in the descriptor
  // cannot move the bounds.
  u32 start, end, read, write;
  u8* data;                 /* the ring's start, uncached */
} SocRing;

// One object serves all open files; open_count decides when release frees it.
typedef struct AudioDevice {
  unsigned long buf_base, buf_length;
  volatile u32 arrived[PATHS];
  wait_queue_head_t queue[PATHS];
  int open_count;
} AudioDevice;

static int g_VeltraChipID = -1;
static int vexo_audio_irq_number[PATHS] = {23, 0, 0, 0};
static int s_irq_count = 1;
static AudioDevice* s_device;
static AudioLipsInfo s_AudioLipsInfoArray[PATHS];
// Set by commands 5 to 8, with zero meaning not given. A new address has no effect until command 9
// maps the rings.
static u32 t_AudPhyAddr[4];
// The two information rings must pass the same checks as the others, but no data is moved through
// them here.
static SocRing s_rings[4]; /* input, input information, output, output information */
static u32 g_data_format;
static unsigned long kdAudWatchDog[8];
static unsigned kdAudWatchDogIndex;
static DEFINE_MUTEX(s_open_lock);

#define t_VirInput (&s_rings[0])
#define t_VirOutput (&s_rings[2])

static int ulbo_family(void) { return g_VeltraChipID >= 0x550 && g_VeltraChipID <= 0x552; }
static int ulba_family(void) { return g_VeltraChipID >= 0x710 && g_VeltraChipID <= 0x712; }

/* ------------------------------------------------------------------ register access */

static u32 hyxReadVelxReg(int width, unsigned long phys) {
  switch (width) {
    case 1: return readb(KSEG1ADDR(phys));
    case 2: return readw(KSEG1ADDR(phys));
    case 4: return readl(KSEG1ADDR(phys));
    default: return 0;
  }
}

static void hyxWriteVelxReg(int width, unsigned long phys, u32 v) {
  switch (width) {
    case 1: writeb((u8)v, KSEG1ADDR(phys)); break;
    case 2: writew((u16)v, KSEG1ADDR(phys)); break;
    case 4: writel(v, KSEG1ADDR(phys)); break;
    default: break;
  }
}

// Bits outside the mask are written back as read, and bits of v outside the mask are ignored.
static void hyxWriteVelxRegMask(int width, unsigned long phys, u32 mask, u32 v) {
  if (width != 1 && width != 2 && width != 4) return;
  hyxWriteVelxReg(width, phys, (hyxReadVelxReg(width, phys) & ~mask) | (v & mask));
}

/* Index/data ports of the audio pages (0x550 family), at 0x15021300 + port. */
static int s_AudioPageIndexData(u8 page, unsigned* index) {
  static const u8 pages[] = {0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C};
  static const u8 ports[] = {0xA0, 0xA2, 0xA6, 0xA8, 0xAA, 0xAC, 0xAE};
  for (unsigned i = 0; i < sizeof pages; i++)
    if (pages[i] == page) {
      *index = ports[i];
      return 1;
    }
  return 0;
}

/* Direct byte windows of the audio pages (0x710 family). */
static unsigned long s_AudioTarpPageData(u8 page) {
  switch (page) {
    case 0x36: return 0x1550F100UL;
    case 0x37: return 0x1550F200UL;
    case 0x38: return 0x1550F500UL;
    case 0x39: return 0x1550F000UL;
    default: return 0;
  }
}

// Goes through an index/data port pair on one chip family and a direct byte window on the other.
// Any other chip or page reads as 0, so the lip lengths read there are 0 and kdReadLipMemAlloc
// refuses the layout.
static u8 kdAudioReadReg(u8 page, u8 reg) {
  unsigned port;
  if (ulbo_family() && s_AudioPageIndexData(page, &port)) {
    const unsigned long index = 0x15021300UL + port;
    preempt_disable();
    // The old index is put back afterwards because the interrupt handler uses the same port. If it
    // breaks in between the two accesses, it restores the index chosen here and the data access
    // still hits the right register.
    const u8 saved = readb(KSEG1ADDR(index));
    writeb(reg, KSEG1ADDR(index));
    const u8 v = readb(KSEG1ADDR(index + 1));
    writeb(saved, KSEG1ADDR(index));
    preempt_enable();
    return v;
  }
  if (ulba_family() && s_AudioTarpPageData(page)) return readb(KSEG1ADDR(s_AudioTarpPageData(page) + reg));
  return 0;
}

static void kdAudioWriteReg(u8 page, u8 reg, u8 value) {
  unsigned port;
  if (ulbo_family() && s_AudioPageIndexData(page, &port)) {
    const unsigned long index = 0x15021300UL + port;
    preempt_disable();
    const u8 saved = readb(KSEG1ADDR(index));
    writeb(reg, KSEG1ADDR(index));
    writeb(value, KSEG1ADDR(index + 1));
    writeb(saved, KSEG1ADDR(index));
    preempt_enable();
    return;
  }
  if (ulba_family() && s_AudioTarpPageData(page)) writeb(value, KSEG1ADDR(s_AudioTarpPageData(page) + reg));
}

static void kdAudioWriteMask(u8 page, u8 reg, u8 mask, u8 value) {
  kdAudioWriteReg(page, reg, (u8)((kdAudioReadReg(page, reg) & ~mask) | (value & mask)));
}

/* A 24-bit value in three lip registers (high, middle, low). */
static u32 lip_read24(int path, int entry) {
  const u8* r = s_lipRegArray[path];
  return (u32)kdAudioReadReg(0x38, r[entry]) << 16 | (u32)kdAudioReadReg(0x38, r[entry + 1]) << 8 |
         kdAudioReadReg(0x38, r[entry + 2]);
}

static void lip_write24(int path, int entry, u32 v) {
  const u8* r = s_lipRegArray[path];
  kdAudioWriteReg(0x38, r[entry], (u8)(v >> 16));
  kdAudioWriteReg(0x38, r[entry + 1], (u8)(v >> 8));
  kdAudioWriteReg(0x38, r[entry + 2], (u8)v);
}

// The line that carries path 0's data interrupt: 30 on the 0x710 family, 39 on the 0x550 family
// and, as the fallback, on other chips.
static int mask_irq(void) { return ulba_family() ? 30 : 39; }

/* ------------------------------------------------------------------ rings and layout */

static u32 desc_word(const SocRing* r, int w) { return readl(r->desc + 4 * w); }
static void desc_set(SocRing* r, int w, u32 v) { writel(v, r->desc + 4 * w); }
static int in_ring(const SocRing* r, u32 pos) { return pos >= r->start && pos < r->end; }

// Checks all four descriptors and publishes them together. rings_known is cleared first, so a
// failure at any ring leaves lip sync unable to start.
static void kdReadSOCMemAlloc(int path) {
  (void)path;
  s_AudioLipsInfoArray[0].rings_known = 0;
  for (int i = 0; i < 4; i++)
    if (!t_AudPhyAddr[i]) return;
  // Filled locally, so that s_rings keeps its old contents unless all four rings pass.
  SocRing rings[4];
  for (int i = 0; i < 4; i++) {
    /* Only memory slavebridge handed out, descriptor and ring alike, is mapped and written. */
    if (!Corv_SMM_InUse(t_AudPhyAddr[i], 16)) {
      printk(KERN_ERR "vexo_audio: ring descriptor %d at %#x is not shared memory\n", i, t_AudPhyAddr[i]);
      return;
    }
    SocRing* r = &rings[i];
    r->desc = (u8*)KSEG1ADDR(t_AudPhyAddr[i]);
    r->start = desc_word(r, 0);
    r->end = desc_word(r, 1);
    // The order matters: start >= end is ruled out first, so the subtraction cannot wrap to a huge
    // length.
    if (r->start >= r->end || !Corv_SMM_InUse(r->start, r->end - r->start)) {
      printk(KERN_ERR "vexo_audio: ring %d [%#x, %#x) is not shared memory\n", i, r->start, r->end);
      return;
    }
    r->read = desc_word(r, 2);
    r->write = desc_word(r, 3);
    // A position outside the ring is replaced by the ring's start in the kernel copy only; the
    // shared descriptor is not corrected.
    if (!in_ring(r, r->read)) r->read = r->start;
    if (!in_ring(r, r->write)) r->write = r->start;
    r->data = (u8*)KSEG1ADDR(r->start);
  }
  memcpy(s_rings, rings, sizeof rings);
  s_AudioLipsInfoArray[0].rings_known = 1;
}

static void kdReadLipMemAlloc(int path) {
  AudioLipsInfo* p = &s_AudioLipsInfoArray[path];
  const u32 s1 = lip_read24(path, E_BUF1_START), l1 = lip_read24(path, E_BUF1_LEN);
  const u32 s2 = lip_read24(path, E_BUF2_START), l2 = lip_read24(path, E_BUF2_LEN);
  /* Buf1 holds whole blocks and Buf2 at least one unit, or there is nothing to run on. */
  if (l1 < _LIP_BLK_LENGTH_ || l2 == 0) {
    printk(KERN_ERR "vexo_audio: lip buffers of path %d have no room\n", path);
    p->lip_known = 0;
    return;
  }
  // Start 0x200000 with length 512 ends at 0x2001FF, and times 16 the start is byte address
  // 0x02000000.
  const u32 e1 = s1 + l1 - 1, e2 = s2 + l2 - 1;
  if (s1 != p->buf1_start || e1 != p->buf1_end || s2 != p->buf2_start || e2 != p->buf2_end) {
    p->buf1_start = s1;
    p->buf1_end = e1;
    p->buf2_start = s2;
    p->buf2_end = e2;
    p->buf1 = (u8*)KSEG1ADDR((unsigned long)s1 * UNIT);
    p->buf2 = (u8*)KSEG1ADDR((unsigned long)s2 * UNIT);
  }
  p->lip_known = 1;
}

/* ------------------------------------------------------------------ start and stop */

static void kdStartLipSync(int path) {
  AudioLipsInfo* p = &s_AudioLipsInfoArray[path];
  if (!p->lip_known || !s_AudioLipsInfoArray[0].rings_known) return;
  const u8* r = s_lipRegArray[path];
  p->buf1_valid_start = p->buf1_start;
  p->buf1_valid_end = p->buf1_end;
  p->buf2_valid_start = p->buf2_start;
  p->buf2_valid_end = p->buf2_end;
  p->int_length = _LIP_INT_LENGTH_;
  p->buf2_write = p->buf2_hw = p->erase_pos = p->buf2_start;
  p->output_running = p->buf2_wraps = p->warmup = 0;
  p->staged_bytes = 0;
  p->last_block = 0;
  lip_write24(path, E_BUF2_START, p->buf2_start);
  // The register takes the interrupt length less 16, so 128 units are written as 112.
  kdAudioWriteReg(0x38, r[E_INT_LEN], (u8)(p->int_length - 16));
  kdAudioWriteMask(0x38, r[E_BUF1_CTRL], 0x06, 0x06);
  kdAudioWriteMask(0x38, r[E_BUF1_CTRL], 0x04, 0x00);
  // After these two writes bit 0x08 is still clear. kdToRLBBuf sets it once enough audio is
  // queued, and that is what starts the output.
  kdAudioWriteMask(0x38, r[E_BUF2_CTRL], 0x1E, 0x16);
  kdAudioWriteMask(0x38, r[E_BUF2_CTRL], 0x04, 0x00);
  // For path 0 this writes 0x1000 and clears the rest of the high byte while the path is being
  // programmed; the write after the buffers are cleared replaces it with 0x0100.
  hyxWriteVelxRegMask(2, LIP_ACK_PHYS, 0xFF00, 0x10u << (path + 8));
  static const u8 source_shift[PATHS] = {4, 0, 4, 0};
  static const u8 source_value[PATHS] = {0, 3, 1, 2};
  // Two paths share one register, each with a three-bit field: path 0 uses mask 0x70 and path 1
  // uses 0x07.
  kdAudioWriteMask(0x37, path < 2 ? 0x80 : 0x81, (u8)(7 << source_shift[path]),
                   (u8)(source_value[path] << source_shift[path]));
  // Both buffers are switched off before the reset bits are set and cleared, and switched on again
  // only after that.
  kdAudioWriteMask(0x38, r[E_BUF2_ENABLE], 0xC0, 0x00);
  kdAudioWriteMask(0x38, r[E_BUF1_ENABLE], 0x80, 0x00);
  const u8 reset = (u8)(r[E_RESET_A] | r[E_RESET_B]);
  kdAudioWriteMask(0x38, 0x0A, reset, reset);
  kdAudioWriteMask(0x38, 0x0A, reset, 0x00);
  kdAudioWriteMask(0x38, r[E_BUF2_ENABLE], 0xC0, 0x80);
  kdAudioWriteMask(0x38, r[E_BUF1_ENABLE], 0x80, 0x80);
  memset(p->buf1, 0, (size_t)(p->buf1_end - p->buf1_start + 1) * UNIT);
  memset(p->buf2, 0, (size_t)(p->buf2_end - p->buf2_start + 1) * UNIT);
  hyxWriteVelxRegMask(2, LIP_ACK_PHYS, 0xFF00, 1u << (path + 8));
  // Set last, because the handler copies nothing while it is zero.
  p->started = 1;
}

static void kdStopLipSync(int path) {
  AudioLipsInfo* p = &s_AudioLipsInfoArray[path];
  const u8* r = s_lipRegArray[path];
  // Cleared before the registers are touched, so that an interrupt arriving from here on starts no
  // new copy; command 12 gets here without masking the line.
  p->started = 0;
  kdAudioWriteMask(0x37, r[E_BUF1_ENABLE], 0x80, 0x00);
  kdAudioWriteMask(0x37, r[E_BUF2_ENABLE], 0x80, 0x00);
  hyxWriteVelxRegMask(2, LIP_ACK_PHYS, 0xFF00, 0x10u << (path + 8));
}

/* ------------------------------------------------------------------ copies */

static u32 buf1_blocks(const AudioLipsInfo* p) { return (p->buf1_end - p->buf1_start + 1) / _LIP_BLK_LENGTH_; }
static u32 buf2_units(const AudioLipsInfo* p) { return p->buf2_end - p->buf2_start + 1; }

/* Copies n bytes into the ring at its write position, wrapping at its end; returns the new write
 * position. */
static u32 ring_put(SocRing* ring, u32 write, const u8* src, u32 n) {
  const u32 length = ring->end - ring->start;
  while (n) {
    const u32 room = ring->end - write;
    const u32 piece = n < room ? n : room;
    memcpy(ring->data + (write - ring->start), src, piece);
    src += piece;
    n -= piece;
    write += piece;
    if (write >= ring->end) write -= length;
  }
  return write;
}

// Sends the blocks completed since the last interrupt. The block the hardware is now in is left
// for a later interrupt, as it is still being filled.
static void kdIntToSOC(int path) {
  if (path != 0) return;
  AudioLipsInfo* p = &s_AudioLipsInfoArray[0];
  p->buf1_hw = lip_read24(0, E_BUF1_POS);
  p->buf2_hw = lip_read24(0, E_BUF2_POS);
  if (p->buf1_hw < p->buf1_valid_start || p->buf1_hw > p->buf1_valid_end) return;
  if (p->buf2_hw < p->buf2_valid_start || p->buf2_hw > p->buf2_valid_end) return;
  const u32 blocks = buf1_blocks(p);
  // The modulo folds a position in an unused tail back to block 0: with 600 units, offset 520
  // gives 520 / 128 = 4, and 4 % 4 = 0.
  const u32 b = ((p->buf1_hw - p->buf1_start) / p->int_length) % blocks;
  if (p->warmup < VEXO_AUDIO_WARMUP) {
    p->warmup++;
    // Following the hardware during warm-up means that the first real copy begins at the current
    // block and not at stale ones.
    p->last_block = (u8)b;
    return;
  }
  SocRing* ring = t_VirInput;
  // Taken from the descriptor each time; the kernel copy stands in when the shared value lies
  // outside the ring.
  u32 write = desc_word(ring, 3);
  if (!in_ring(ring, write)) write = ring->write;
  // With 4 blocks, last_block 3 and b 2, this copies blocks 3, 0 and 1. When b has not changed, it
  // copies nothing.
  for (u32 k = p->last_block; k != b; k = (k + 1) % blocks) {
    write = ring_put(ring, write, p->buf1 + (size_t)k * _LIP_BLK_LENGTH_ * UNIT, _LIP_BLK_LENGTH_ * UNIT);
  }
  ring->write = write;
  // Published once, after all the blocks are in place, so the second CPU is not told of data that
  // is still being copied.
  desc_set(ring, 3, write);
  p->last_block = (u8)b;
}

// Appends whole units to Buf2. While output runs, it first compares the write position with the
// hardware's read position and moves it if the queue length makes no sense; before that it simply
// fills the buffer.
static void kdAudioLipWriteBuf2(int path, const u8* data, u32 bytes) {
  AudioLipsInfo* p = &s_AudioLipsInfoArray[path];
  const u32 size = buf2_units(p);
  if (p->output_running) {
    // Bits 24 to 26 select whose position the register shows, path + 4, so the selection must come
    // before the read of the low 24 bits.
    hyxWriteVelxRegMask(4, BUF2_POSITION_PHYS, 0x07000000, (u32)(path + 4) << 24);
    const u32 hw = hyxReadVelxReg(4, BUF2_POSITION_PHYS) & 0xFFFFFF;
    // Without a usable hardware position the queue length is unknown, so the data is dropped.
    if (hw < p->buf2_start || hw > p->buf2_end) return;
    u32 queued = (p->buf2_write + size - hw) % size;
    // More queued than Buf1 can hold is taken to mean that the hardware has overtaken the writer.
    // With a 1024-unit Buf2 and a 512-unit Buf1, a writer 10 units behind shows 1014 queued, and
    // writing resumes at the hardware position.
    if (queued > buf1_blocks(p) * _LIP_BLK_LENGTH_) {
      p->buf2_write = hw;
      queued = 0;
    }
    // Can apply only when Buf1 holds more than 768 units. A queue of 800 units is then cut to 320
    // by moving the write position back.
    if (queued > 6 * _LIP_BLK_LENGTH_) p->buf2_write = p->buf2_start + (hw - p->buf2_start + 320) % size;
  }
  u32 units = bytes / UNIT;
  while (units) {
    const u32 room = p->buf2_end + 1 - p->buf2_write;
    const u32 piece = units < room ? units : room;
    memcpy(p->buf2 + (size_t)(p->buf2_write - p->buf2_start) * UNIT, data, (size_t)piece * UNIT);
    data += (size_t)piece * UNIT;
    units -= piece;
    p->buf2_write += piece;
    if (p->buf2_write > p->buf2_end) {
      p->buf2_write = p->buf2_start;
      // Stops at 255, because wrapping to 0 would look as if Buf2 had never been filled.
      if (p->buf2_wraps < 255) p->buf2_wraps++;
    }
  }
}

// Turns byte counts of any size into whole units for Buf2. With 10 bytes staged and 40 arriving, 6
// complete a unit, 32 go straight on and 2 stay staged.
static void kdToRLBBuf(int path, const u8* data, u32 bytes) {
  AudioLipsInfo* p = &s_AudioLipsInfoArray[path];
  if (p->staged_bytes) {
    const u32 fill = UNIT - p->staged_bytes < bytes ? UNIT - p->staged_bytes : bytes;
    memcpy(p->staged + p->staged_bytes, data, fill);
    p->staged_bytes += fill;
    data += fill;
    bytes -= fill;
    if (p->staged_bytes < UNIT) return;
    kdAudioLipWriteBuf2(path, p->staged, UNIT);
    p->staged_bytes = 0;
  }
  const u32 whole = bytes & ~(u32)(UNIT - 1);
  if (whole) kdAudioLipWriteBuf2(path, data, whole);
  memcpy(p->staged, data + whole, bytes - whole);
  p->staged_bytes = bytes - whole;

  // Output starts only after Buf2 has been filled round once and the write position lies strictly
  // between s and m units. If it steps over that window, the start waits for a later round; a Buf2
  // shorter than s units does not start at all.
  if (!p->output_running && p->buf2_wraps) {
    const u32 s = g_data_format == 1 ? 960 : 320, m = g_data_format == 1 ? 1344 : 448;
    const u32 size = buf2_units(p);
    if (s <= size && p->buf2_write > p->buf2_start + s && p->buf2_write < p->buf2_start + m) {
      if (p->buf2_write != p->buf2_start + s) {
        /* The newest S units end at the write position; they may wrap. */
        const u32 from = (p->buf2_write - p->buf2_start + size - s) % size;
        const u32 first = size - from < s ? size - from : s;
        // This runs in the interrupt handler, where an allocation must not sleep. If it fails,
        // output stays off and a later call tries again.
        u8* tmp = (u8*)kmalloc((size_t)s * UNIT, GFP_ATOMIC);
        if (!tmp) return;
        memcpy(tmp, p->buf2 + (size_t)from * UNIT, (size_t)first * UNIT);
        memcpy(tmp + (size_t)first * UNIT, p->buf2, (size_t)(s - first) * UNIT);
        memcpy(p->buf2, tmp, (size_t)s * UNIT);
        kfree(tmp);
      }
      p->buf2_write = p->buf2_start + s;
      kdAudioWriteMask(0x38, s_lipRegArray[path][E_BUF2_CTRL], 0x08, 0x08);
      p->output_running = 1;
    }
  }
}

static void kdIntToVEXO(int path) {
  AudioLipsInfo* p = &s_AudioLipsInfoArray[path];
  SocRing* ring = t_VirOutput;
  const u32 read = desc_word(ring, 2), write = desc_word(ring, 3);
  if (!read || !write || read == write || !in_ring(ring, read) || !in_ring(ring, write)) return;
  const u32 length = ring->end - ring->start;
  // Works across the wrap in unsigned arithmetic: in a 4096-byte ring, read at offset 4000 and
  // write at 100 give 196.
  const u32 amount = (write - read + length) % length;
  ring->read = write;
  // Moved up before the size test, so an oversized amount is consumed and not met again at the
  // next interrupt.
  desc_set(ring, 2, write);
  if (amount > buf2_units(p) * UNIT) {
    printk("[K] audio Large size data counterd(%d)!\n", (int)amount);
    return;
  }
  if (write > read) {
    kdToRLBBuf(path, ring->data + (read - ring->start), amount);
  } else {
    // The tail must go before the head, because kdToRLBBuf joins a split unit from consecutive
    // calls: in the 196-byte case, 96 bytes and then 100.
    kdToRLBBuf(path, ring->data + (read - ring->start), ring->end - read);
    kdToRLBBuf(path, ring->data, write - ring->start);
  }
}

// Clears Buf1 from the last erased position up to the block the hardware is in. It must run after
// kdIntToSOC, which reads buf1_hw and copies those blocks out first.
static void kdEraseReadBlock(int path) {
  AudioLipsInfo* p = &s_AudioLipsInfoArray[path];
  const u32 blocks = buf1_blocks(p);
  const u32 current = p->buf1_start + ((p->buf1_hw - p->buf1_start) / p->int_length % blocks) * p->int_length;
  // A start leaves Buf2's start in erase_pos; when that lies outside Buf1, this test makes the
  // first erase begin at Buf1's start.
  if (p->erase_pos < p->buf1_start || p->erase_pos > p->buf1_end) p->erase_pos = p->buf1_start;
  if (current >= p->erase_pos) {
    memset(p->buf1 + (size_t)(p->erase_pos - p->buf1_start) * UNIT, 0, (size_t)(current - p->erase_pos) * UNIT);
  } else {
    memset(p->buf1 + (size_t)(p->erase_pos - p->buf1_start) * UNIT, 0, (size_t)(p->buf1_end + 1 - p->erase_pos) * UNIT);
    memset(p->buf1, 0, (size_t)(current - p->buf1_start) * UNIT);
  }
  p->erase_pos = current;
}

/* ------------------------------------------------------------------ interrupt */

static irqreturn_t vexo_audio_int(int irq, void* dev_id, struct pt_regs* regs) {
  (void)regs;
  AudioDevice* dev = (AudioDevice*)dev_id;
  // The nosync form is needed because disable_irq would wait for this very handler to finish.
  disable_irq_nosync(irq);
  kdAudWatchDog[kdAudWatchDogIndex++ % 8] = jiffies;
  int path = -1, data = 0;
  // Each path owns two neighbouring lines, and one of them signals data: 39 gives path 0 with data
  // set here, and so does 30 on the other family.
  if (ulbo_family() && irq >= 38 && irq <= 45) {
    path = (irq - 38) / 2;
    data = irq & 1;
  } else if (ulba_family() && irq >= 29 && irq <= 36) {
    path = (irq - 29) / 2;
    data = !(irq & 1);
  }
  const int flag = path < 0 ? 0 : path;
  // Chips outside both families report on path 0's queue, so a waiter there wakes although no lip
  // sync runs.
  dev->arrived[flag] = 1;
  wake_up_interruptible(&dev->queue[flag]);
  if (path >= 0) {
    /* Lip sync runs on path 0 only: the other paths' layouts are never read. */
    if (path == 0 && s_AudioLipsInfoArray[0].started && data) {
      kdIntToSOC(0);
      kdIntToVEXO(0);
      kdEraseReadBlock(0);
    }
    // The path's bit is cleared and set again after the copies, giving the register a low-to-high
    // edge for each interrupt.
    hyxWriteVelxRegMask(2, LIP_ACK_PHYS, 1u << (path + 8), 0);
    hyxWriteVelxRegMask(2, LIP_ACK_PHYS, 1u << (path + 8), 1u << (path + 8));
  }
  enable_irq(irq);
  return IRQ_HANDLED;
}

/* ------------------------------------------------------------------ file operations */

static int vexo_audio_open(struct inode* inode, struct file* file) {
  (void)inode;
  mutex_lock(&s_open_lock);
  if (!s_device) {
    AudioDevice* dev = (AudioDevice*)kzalloc(sizeof(AudioDevice), GFP_KERNEL);
    if (!dev) {
      mutex_unlock(&s_open_lock);
      return -ENOMEM;
    }
    // Going through unsigned keeps an address with its top bit set from being sign-extended where
    // long is 64 bits wide.
    dev->buf_base = (unsigned long)(unsigned)vexo_audio_bufbase;
    dev->buf_length = (unsigned long)(unsigned)vexo_audio_buflength;
    for (int i = 0; i < PATHS; i++) init_waitqueue_head(&dev->queue[i]);
    s_device = dev;
    int rc = 0;
    for (int i = 0; i < s_irq_count; i++) {
      rc = request_irq(vexo_audio_irq_number[i], vexo_audio_int, IRQF_SHARED, "VEXO Audio Interrupt", dev);
      if (s_irq_count == 1 && rc == 0) disable_irq(vexo_audio_irq_number[i]);
    }
    // Failing to get an interrupt is only logged; the open still succeeds.
    if (rc) printk("<7>vexo_audio: Cannot install audio ISR\n");
    else printk("<7>vexo_audio: audio ISR installed success\n");
  }
  s_device->open_count++;
  file->private_data = s_device;
  mutex_unlock(&s_open_lock);
  return 0;
}

static int vexo_audio_release(struct inode* inode, struct file* file) {
  (void)inode;
  mutex_lock(&s_open_lock);
  AudioDevice* dev = (AudioDevice*)file->private_data;
  file->private_data = 0;
  if (dev && --dev->open_count == 0) {
    // free_irq waits for a running handler, so it must come before the device that the handler
    // uses is freed.
    for (int i = 0; i < s_irq_count; i++) free_irq(vexo_audio_irq_number[i], dev);
    s_AudioLipsInfoArray[0].started = 0;
    s_device = 0;
    kfree(dev);
  }
  mutex_unlock(&s_open_lock);
  printk("<7>vexo_audio: vexo_audio_release end\n");
  return 0;
}

static int vexo_audio_ioctl(struct inode* inode, struct file* file, unsigned int cmd, unsigned long arg) {
  (void)inode;
  AudioDevice* dev = (AudioDevice*)file->private_data;
  switch (cmd) {
    case VEXO_AUDIO_GET_BUFFER: {
      VexoAudioBuffer b = {(uint32_t)dev->buf_base, (uint32_t)dev->buf_length};
      return copy_to_user((void __user*)arg, &b, sizeof b) ? -EFAULT : 0;
    }
    case 1: case 2: case 3: case 4: {
      const int path = (int)cmd - 1;
      const unsigned long start = jiffies;
      // The flag is sticky: an interrupt that came before the call makes it return at once, and
      // several of them count as one. A signal ends the wait and leaves the flag alone.
      if (!dev->arrived[path] && wait_event_interruptible(dev->queue[path], dev->arrived[path] != 0))
        return -ERESTARTSYS;
      if (jiffies - start >= 11) printk("[K1:%lu, K2:%lu\n", start, (unsigned long)jiffies);
      disable_irq(mask_irq());
      dev->arrived[path] = 0;
      enable_irq(mask_irq());
      return 0;
    }
    case 5: case 6: case 7: case 8:
      t_AudPhyAddr[cmd - 5] = (u32)arg;
      return 0;
    case VEXO_AUDIO_MAP_RINGS:
      kdReadSOCMemAlloc(0);
      return 0;
    case VEXO_AUDIO_START_LIPSYNC:
      // A format with any of bits 24 to 31 set changes nothing and still returns 0.
      if (arg >> 24) return 0;
      g_data_format = (u32)arg & 0xFFFFFF;
      // disable_irq also waits for a running handler, so the positions are not reset in the middle
      // of a copy.
      disable_irq(mask_irq());
      kdStartLipSync(0);
      enable_irq(mask_irq());
      return 0;
    case VEXO_AUDIO_STOP_LIPSYNC_MASKED:
      if (arg) return 0;
      disable_irq(mask_irq());
      kdStopLipSync(0);
      enable_irq(mask_irq());
      return 0;
    case VEXO_AUDIO_STOP_LIPSYNC:
      if (arg) return 0;
      kdStopLipSync(0);
      return 0;
    case VEXO_AUDIO_READ_LIP_LAYOUT:
      if (arg) return 0;
      kdReadLipMemAlloc(0);
      return 0;
    case VEXO_AUDIO_NOP:
      return 0;
    default:
      printk("<7>vexo_audio: ioctl unknown command\n");
      return -ENOTTY;
  }
}

static int vexo_audio_mmap(struct file* file, struct vm_area_struct* vma) {
  AudioDevice* dev = (AudioDevice*)file->private_data;
  // The mmap offset is a physical address, since vm_pgoff is passed on as the page frame. The
  // 64-bit type keeps offset + length from wrapping: for a window at 0x2400000 of 0x10000 bytes,
  // 0x240F000 + 0x2000 ends at 0x2411000 and is refused.
  const u64 offset = (u64)vma->vm_pgoff << PAGE_SHIFT;
  const u64 length = vma->vm_end - vma->vm_start;
  /* Exactly the window: [base, base + length), nothing past its end. */
  if (length == 0 || offset < dev->buf_base || offset + length > (u64)dev->buf_base + dev->buf_length) {
    printk("<7>vexo_audio: mmap area out of range\n");
    return -EINVAL;
  }
  vma->vm_flags |= VM_IO | VM_RESERVED;
  vma->vm_page_prot = pgprot_noncached(vma->vm_page_prot);
  if (remap_pfn_range(vma, vma->vm_start, vma->vm_pgoff, length, vma->vm_page_prot)) {
    printk("<7>vexo_audio: remap_page_range error\n");
    return -EAGAIN;
  }
  printk("<7>vexo_audio: veltra_audio_mmap done\n");
  return 0;
}

// The initialisers are positional, so their order must match the fields of struct file_operations.
static const struct file_operations vexo_audio_fops = {
    THIS_MODULE, 0, 0, 0, 0, vexo_audio_ioctl, 0, vexo_audio_mmap, vexo_audio_open, vexo_audio_release,
};

static int __init vexo_audio_init(void) {
  g_VeltraChipID = VeltraChipCode(VeltraChipIdRegister());
  const unsigned chip = VeltraChipIdRegister() >> 8;
  // Only the data line of each path is listed, so the other line of each pair is not requested.
  static const int ulbi[PATHS] = {39, 41, 43, 45}, tarp[PATHS] = {30, 32, 34, 36};
  if (chip == 0x8A) {
    memcpy(vexo_audio_irq_number, ulbi, sizeof ulbi);
    printk("<3>vexo_audio: chip version ProUlbi\n");
  } else if (chip == 0x91) {
    memcpy(vexo_audio_irq_number, tarp, sizeof tarp);
    printk("<3>vexo_audio: chip version ProTarp\n");
  } else if (chip == 0x90) {
    vexo_audio_irq_number[0] = 24;
    printk("<3>vexo_audio: chip version ProTarq2\n");
  } else {
    vexo_audio_irq_number[0] = 23;
    printk("<3>vexo_audio: chip version ProTarq\n");
  }
  s_irq_count = (ulbo_family() || ulba_family()) ? PATHS : 1;
  // State is cleared before the device is registered, because an open can follow at once.
  memset(s_AudioLipsInfoArray, 0, sizeof s_AudioLipsInfoArray);
  memset(t_AudPhyAddr, 0, sizeof t_AudPhyAddr);
  memset(s_rings, 0, sizeof s_rings);
  const int rc = register_chrdev(VEXO_AUDIO_MAJOR, VEXO_AUDIO_DEVICE, &vexo_audio_fops);
  if (rc < 0) return rc;
  printk("<6>vexo_audio: init done Ver: %s\n", VEXO_AUDIO_VERSION);
  printk("<6>vexo_audio: use %s mode\n", "Pure Big Endian");
  return 0;
}

static void __exit vexo_audio_exit(void) { unregister_chrdev(VEXO_AUDIO_MAJOR, VEXO_AUDIO_DEVICE); }

module_init(vexo_audio_init);
module_exit(vexo_audio_exit);
