/*
 * screenout: the video display driver (major 251, "/dev/disp_video").
 *
 * Waits for the display and capture interrupts of the display block, changes the sync lock and
 * resets the display PLL at a safe vertical position, and mutes the HDMI input on its own when the
 * receiver reports a disturbance: picture and sound at once from the interrupt, the picture back 500
 * ticks after the disturbance ended, the sound 200 ticks after that.
 */
#include "screenout/screenout.h"

#include "chipcode/chipcode.h"
#include "kshim/kernel.h"

KSHIM_MODULE_ANCHOR(screenout)

MODULE_DESCRIPTION("VeltraPro video display driver");
MODULE_LICENSE("GPL");

#define DISP_VERSION "2.0"
#define DISP_IRQ 20

/* Interrupt bits of the status and enable bytes. */
#define INT_DISPLAY 0x02
#define INT_CAPTURE 0x08
#define INT_HDMI 0x10

/* Display timing registers (offsets from the block's base). */
#define REG_LATCH 0x00
#define REG_LINE_LO 0x42
#define REG_LINE_HI 0x43
#define REG_SAFE_LO 0x104
#define REG_SAFE_HI 0x105
#define REG_VTOTAL_LO 0x108
#define REG_VTOTAL_HI 0x109
#define REG_SYNC_MODE 0x10F
#define REG_PLL_A 0x404
#define REG_PLL_B 0x40A
#define REG_PLL_RESET 0x5B5

/* HDMI receiver: index/data pairs, mode byte, input format, path bytes. */
#define PAIR_A_INDEX 0x683
#define PAIR_A_DATA 0x680
#define PAIR_B_INDEX 0x6A6
#define PAIR_B_DATA 0x6A7
#define PAIR_C_INDEX 0x6A8
#define PAIR_C_DATA 0x6A9
#define REG_HDMI_MODE 0x682
#define REG_FORMAT_SEL 0x240
#define REG_FORMAT 0x241
#define PATH1_FIRST 0x418
#define PATH1_SECOND 0x42D
#define PATH2_FIRST 0x400
#define PATH2_SECOND 0x429

// Register numbers reached through a pair's index register, not offsets from the block's base. The
// leading letter tells which pair they belong to.
#define A_DISTURBANCE 0x31
#define A_HOLD 0x44
#define B_SOURCES 0x1D
#define B_MUTE1 0x2A
#define B_MUTE2 0x2B
#define C_SOUND 0x08

#define RESTORE_PICTURE_TICKS 500
#define RESTORE_SOUND_TICKS 200
#define WAIT_TICKS 5

// One record serves every open file. The interrupt handler sets the arrived flags and
// disp_wait_int clears them, so they are volatile and must be read afresh on each check.
typedef struct DispDevice {
  unsigned long base; /* physical base of the display block */
  wait_queue_head_t display_queue;
  volatile u32 display_arrived;
  wait_queue_head_t capture_queue;
  volatile u32 capture_arrived;
  u32 open_count;
} DispDevice;

// Offsets from the block's base, despite the names. disp_open sets both on the first open, because
// the position depends on the chip: 0x15500000 + 0x80EE gives 0x155080EE, while chips 0x89 and
// 0x8A use 0x15021000 + 0xEE, which is 0x150210EE.
static unsigned long VIDEO_DISPLAY_INTSTA_REG = 0x80EE;
static unsigned long VIDEO_DISPLAY_INTEN_REG = 0x80ED;
static DispDevice* s_device;   /* the one record, from the first open to the last close */
static DispDevice* s_pdevice;  /* the record the HDMI timers work on */
// Set to 1 by every HDMI interrupt, whether or not it muted anything, and taken back to 0 by
// DISP_GET_HDMI_MUTE. Interrupt and process context both touch it, hence the atomic accesses.
static u32 s_MuteInISR;
// 1 from the muting until the picture is restored. The sound is still off for another 200 ticks
// after it returns to 0.
static u8 s_bMute;
// 1 while the picture timer is pending, so that further interrupts do not push the restore back.
static u8 s_timeEnabled;
static u8 currentHDMI_Format[8];
static struct timer_list timerclk;
static struct timer_list timermute;
// Held across the whole of open and release, so the first open's setup, the last close's teardown
// and the open count cannot interleave.
static DEFINE_MUTEX(s_open_lock);

/* ------------------------------------------------------------------ register access */

/* Physical register access, uncached. Width 2 at an odd address: -1, nothing accessed; widths
 * other than 1, 2 and 4: 0, nothing accessed. */
static int DISP_REG_READ(unsigned long address, u32* out, int width) {
  switch (width) {
    case 1: *out = readb(KSEG1ADDR(address)); return 0;
    case 2:
      if (address & 1) return -1;
      *out = readw(KSEG1ADDR(address));
      return 0;
    case 4: *out = readl(KSEG1ADDR(address)); return 0;
    default: return 0;
  }
}

// Follows the same width and alignment rules as DISP_REG_READ. Bits of the value above the width
// are dropped.
static int DISP_REG_WRITE(unsigned long address, u32 value, int width) {
  switch (width) {
    case 1: writeb((u8)value, KSEG1ADDR(address)); return 0;
    case 2:
      if (address & 1) return -1;
      writew((u16)value, KSEG1ADDR(address));
      return 0;
    case 4: writel(value, KSEG1ADDR(address)); return 0;
    default: return 0;
  }
}

static u8 rd(DispDevice* dev, unsigned long off) {
  u32 v = 0;
  DISP_REG_READ(dev->base + off, &v, 1);
  return (u8)v;
}
static void wr(DispDevice* dev, unsigned long off, u8 v) { DISP_REG_WRITE(dev->base + off, v, 1); }
// Changes only the bits in mask and ignores bits of v outside it: old 0xFF with mask 0x1C and v
// 0x04 becomes 0xE3 | 0x04 = 0xE7. The read and the write are separate accesses, not one atomic
// step.
static void wr_mask(DispDevice* dev, unsigned long off, u8 mask, u8 v) {
  wr(dev, off, (u8)((rd(dev, off) & ~mask) | (v & mask)));
}

/* The receiver needs 64 instruction times after every byte written to its pairs. */
static void hdmi_settle(void) {
  // The empty asm with its memory clobber keeps the compiler from removing a loop that has no
  // other effect.
  for (int i = 0; i < 64; i++) __asm__ __volatile__("" ::: "memory");
}

// The index register is left pointing at reg, which is why the interrupt handler saves and
// restores all three index registers around its own accesses.
static u8 pair_read(DispDevice* dev, unsigned long index, unsigned long data, u8 reg) {
  wr(dev, index, reg);
  hdmi_settle();
  return rd(dev, data);
}
static void pair_write(DispDevice* dev, unsigned long index, unsigned long data, u8 reg, u8 v) {
  wr(dev, index, reg);
  hdmi_settle();
  wr(dev, data, v);
  hdmi_settle();
}
static void pair_mask(DispDevice* dev, unsigned long index, unsigned long data, u8 reg, u8 mask, u8 v) {
  const u8 old = pair_read(dev, index, data, reg);
  pair_write(dev, index, data, reg, (u8)((old & ~mask) | (v & mask)));
}

#define A_READ(dev, r) pair_read(dev, PAIR_A_INDEX, PAIR_A_DATA, r)
#define A_MASK(dev, r, m, v) pair_mask(dev, PAIR_A_INDEX, PAIR_A_DATA, r, m, v)
#define B_READ(dev, r) pair_read(dev, PAIR_B_INDEX, PAIR_B_DATA, r)
#define B_MASK(dev, r, m, v) pair_mask(dev, PAIR_B_INDEX, PAIR_B_DATA, r, m, v)
#define C_MASK(dev, r, m, v) pair_mask(dev, PAIR_C_INDEX, PAIR_C_DATA, r, m, v)

/* Bits 2-4 of a path byte. */
static void path_field(DispDevice* dev, unsigned long off, u8 value) { wr_mask(dev, off, 0x1C, (u8)(value << 2)); }

/* ------------------------------------------------------------------ HDMI mute */

static void HDMI_INTR_HANDLER(DispDevice* dev, u8 status) {
  (void)status;
  // Must be set before a timer is armed, because the timer callbacks get the record from here and
  // not from their argument.
  s_pdevice = dev;
  // The interrupt can land between another user's index write and its data access. Putting the
  // indexes back at the end lets that access still reach the register it had selected.
  const u8 save_a = rd(dev, PAIR_A_INDEX), save_b = rd(dev, PAIR_B_INDEX), save_c = rd(dev, PAIR_C_INDEX);
  const u8 save_mode = rd(dev, REG_HDMI_MODE);
  wr(dev, REG_HDMI_MODE, save_mode & ~0x01);
  __atomic_store_n(&s_MuteInISR, 1u, __ATOMIC_SEQ_CST);

  // Bit 0 of the select register is set only around the format read, and the old byte goes back at
  // once.
  const u8 sel = rd(dev, REG_FORMAT_SEL);
  wr(dev, REG_FORMAT_SEL, sel | 0x01);
  const u8 format = rd(dev, REG_FORMAT) & 0x3F;
  wr(dev, REG_FORMAT_SEL, sel);
  // Bit 0 of the byte at offset 0x00 is set just for the writes to 0x01 and 0x02, then the saved
  // byte is restored. That offset is also REG_LATCH.
  if (format == 54) {
    const u8 r0 = rd(dev, 0x00);
    wr(dev, 0x00, r0 | 0x01);
    wr(dev, 0x01, 9);
    wr_mask(dev, 0x02, 0x40, 0x40);
    wr(dev, 0x00, r0);
  }

  // The low nibble belongs to path 1 and bits 4-6 to path 2, and a path is handled here only when
  // its field is 0. For example, 0x30 selects path 1 alone, 0x05 path 2 alone, and 0x80 both,
  // since bit 7 is ignored.
  const u8 sources = B_READ(dev, B_SOURCES);
  const int path1 = (sources & 0x0F) == 0, path2 = (sources & 0x70) == 0;
  if (path1 || path2) {
    const u8 disturbance = A_READ(dev, A_DISTURBANCE);
    // Muting happens once, on the first interrupt that finds a disturbance. When already muted, an
    // interrupt that finds none starts the restore: seen at tick 1000, the picture timer is due at
    // 1500, and its callback then sets the sound timer for about 1700.
    if (!s_bMute) {
      if (disturbance) {
        C_MASK(dev, C_SOUND, 0x80, 0x80);
        if (path1) {
          B_MASK(dev, B_MUTE1, 0x01, 0x01);
          path_field(dev, PATH1_FIRST, 1);
          path_field(dev, PATH1_SECOND, 1);
        }
        if (path2) {
          B_MASK(dev, B_MUTE2, 0x80, 0x80);
          path_field(dev, PATH2_FIRST, 1);
          path_field(dev, PATH2_SECOND, 1);
        }
        A_MASK(dev, A_HOLD, 0x80, 0x80);
        s_bMute = 1;
      }
    } else if (!disturbance && !s_timeEnabled) {
      s_timeEnabled = 1;
      mod_timer(&timerclk, jiffies + RESTORE_PICTURE_TICKS);
    }
  }

  wr(dev, PAIR_A_INDEX, save_a);
  wr(dev, PAIR_B_INDEX, save_b);
  wr(dev, PAIR_C_INDEX, save_c);
  wr(dev, REG_HDMI_MODE, save_mode);
}

/* Picture back on (timerclk). */
static void WakeUpFunction(unsigned long data) {
  (void)data;
  DispDevice* dev = s_pdevice;
  if (!dev) return;
  /* The sound follows 200 ticks after the picture. */
  mod_timer(&timermute, jiffies + RESTORE_SOUND_TICKS);
  const u8 sources = B_READ(dev, B_SOURCES);
  if ((sources & 0x0F) == 0) {
    B_MASK(dev, B_MUTE1, 0x01, 0x00);
    // The path fields get fixed values, not saved ones: 3 and 4 stand in the bytes as 0x0C and
    // 0x10, where muting had put 1, or 0x04, in both.
    path_field(dev, PATH1_FIRST, 3);
    path_field(dev, PATH1_SECOND, 4);
  }
  if ((sources & 0x70) == 0) {
    B_MASK(dev, B_MUTE2, 0x80, 0x00);
    path_field(dev, PATH2_FIRST, 3);
    path_field(dev, PATH2_SECOND, 4);
  }
  A_MASK(dev, A_HOLD, 0x80, 0x00);
  // Clearing both flags lets the next disturbance mute again and the next restore arm the timer.
  s_bMute = 0;
  s_timeEnabled = 0;
}

/* Sound back on (timermute). */
static void WakeUpUnMute(unsigned long data) {
  (void)data;
  DispDevice* dev = s_pdevice;
  if (dev) C_MASK(dev, C_SOUND, 0x80, 0x00);
}

static void HDMI_INTR_INIT(void) {
  setup_timer(&timerclk, WakeUpFunction, 0);
  setup_timer(&timermute, WakeUpUnMute, 0);
}

// The picture timer has to go first, because its callback arms the sound timer; in the other order
// a callback still running could arm the sound timer after it was deleted. del_timer_sync also
// waits for a running callback, so neither one uses the record afterwards.
static void HDMI_INTR_STOP(void) {
  del_timer_sync(&timerclk);
  del_timer_sync(&timermute);
  s_bMute = 0;
  s_timeEnabled = 0;
}

/* ------------------------------------------------------------------ interrupt and waits */

static irqreturn_t display_isr(int irq, void* dev_id, struct pt_regs* regs) {
  (void)regs;
  DispDevice* dev = (DispDevice*)dev_id;
  // The variant without waiting is needed here: disable_irq would wait for this very handler to
  // finish and never return.
  disable_irq_nosync(irq);
  // Only causes that are both raised and enabled count: status 0x1A with enable 0x12 leaves 0x12,
  // so display and HDMI are served and capture is not.
  const u8 pending = rd(dev, VIDEO_DISPLAY_INTSTA_REG) & rd(dev, VIDEO_DISPLAY_INTEN_REG);
  if (pending & INT_HDMI) HDMI_INTR_HANDLER(dev, pending);
  if (pending & INT_DISPLAY) {
    // The flag is set before the wake-up, since the woken waiter checks it and would otherwise go
    // back to sleep.
    dev->display_arrived = 1;
    wake_up_interruptible(&dev->display_queue);
  }
  if (pending & INT_CAPTURE) {
    dev->capture_arrived = 1;
    wake_up_interruptible(&dev->capture_queue);
  }
  enable_irq(irq);
  return IRQ_HANDLED;
}

/* Waits for the next interrupt of `bit` (display or capture), 5 ticks at most, or a signal. */
static void disp_wait_int(DispDevice* dev, u8 bit, wait_queue_head_t* queue, volatile u32* arrived) {
  // The enable bit stays on after the wait, so an interrupt between two calls is recorded and the
  // next call returns without sleeping. Arrival, time limit and signal all end alike, with no
  // result for the caller.
  wr_mask(dev, VIDEO_DISPLAY_INTEN_REG, bit, bit);
  if (!*arrived) wait_event_interruptible_timeout(*queue, *arrived != 0, WAIT_TICKS);
  *arrived = 0;
}

static void disp_wait_display(DispDevice* dev) {
  disp_wait_int(dev, INT_DISPLAY, &dev->display_queue, &dev->display_arrived);
}

static unsigned disp_line(DispDevice* dev) {
  const unsigned lo = rd(dev, REG_LINE_LO);
  return lo | ((unsigned)(rd(dev, REG_LINE_HI) & 0x0F) << 8);
}

/* Polls the line counter until low < line < high, or more than 5 ticks after `start`. */
static void disp_poll_line(DispDevice* dev, unsigned long start, unsigned low, unsigned high) {
  for (;;) {
    const unsigned line = disp_line(dev);
    if (low < line && line < high) return;
    if (time_after(jiffies, start + WAIT_TICKS)) return;
    yield();
  }
}

// Replaces the upper nibble of the sync mode and keeps the lower one: 0x35 with mode 0x60 becomes
// 0x65. The write also happens when the poll ran out of time.
static void disp_WaitVcountSetLock(DispDevice* dev, u8 mode, unsigned low, unsigned high) {
  const unsigned long start = jiffies;
  const u8 lock = rd(dev, REG_SYNC_MODE);
  wr(dev, REG_LATCH, 1);
  disp_poll_line(dev, start, low, high);
  wr(dev, REG_SYNC_MODE, (u8)((lock & 0x0F) | (mode & 0xF0)));
}

// Works in two passes, each after a display interrupt: mode 0x60 inside the caller's window, then
// the new vertical total, then mode 0x70. The second window runs up to the new total minus one
// instead of s->high.
static void setdisplay_synclock(DispDevice* dev, const DispSyncLock* s) {
  disp_wait_display(dev);
  disp_WaitVcountSetLock(dev, 0x60, s->low, s->high);
  wr(dev, REG_VTOTAL_LO, (u8)s->total);
  // A total of 1125 is 0x465, written as 0x65 and 0x04. Bits above the 14th are dropped.
  wr(dev, REG_VTOTAL_HI, (u8)((s->total >> 8) & 0x3F));
  disp_wait_display(dev);
  disp_WaitVcountSetLock(dev, 0x70, s->low, s->total - 1);
}

/* A busy wait of the display hardware's timing: until more than `ticks` ticks have passed. */
static void busy_ticks(unsigned long ticks) {
  const unsigned long start = jiffies;
  while (!time_after(jiffies, start + ticks)) yield();
}

static void disp_wait_safe_line(DispDevice* dev, unsigned low, unsigned high) {
  disp_wait_display(dev);
  // Taken after the interrupt wait, so the line poll has its full 5 ticks however long that wait
  // took.
  const unsigned long start = jiffies;
  wr(dev, REG_LATCH, 1);
  disp_poll_line(dev, start, low, high);
}

static void setdisplay_resetpll(DispDevice* dev) {
  // The window comes from the timing already programmed: bytes 0x04 and 0x65 in the total give an
  // upper bound of 1124.
  const unsigned low = (unsigned)(rd(dev, REG_SAFE_HI) & 0x0F) * 256 + rd(dev, REG_SAFE_LO);
  const unsigned high = (unsigned)(rd(dev, REG_VTOTAL_HI) & 0x3F) * 256 + rd(dev, REG_VTOTAL_LO) - 1;
  // The later writes build on these saved bytes. At the end REG_PLL_A is back as it was, while
  // REG_PLL_B is left with bit 7 clear and REG_PLL_RESET with bit 5 clear.
  const u8 pll_a = rd(dev, REG_PLL_A), pll_b = rd(dev, REG_PLL_B), reset = rd(dev, REG_PLL_RESET);
  disp_wait_safe_line(dev, low, high);
  wr(dev, REG_PLL_A, pll_a & ~0x80);
  busy_ticks(12);
  wr(dev, REG_PLL_B, pll_b | 0x80);
  wr(dev, REG_PLL_RESET, reset | 0x20);
  busy_ticks(5);
  wr(dev, REG_PLL_RESET, reset & ~0x20);
  busy_ticks(12);
  disp_wait_safe_line(dev, low, high);
  wr(dev, REG_PLL_B, pll_b & ~0x80);
  wr(dev, REG_PLL_A, pll_a);
}

/* ------------------------------------------------------------------ file operations */

static int disp_open(struct inode* inode, struct file* file) {
  (void)inode;
  mutex_lock(&s_open_lock);
  // Only the first open sets up the hardware; later ones share the record and raise its count.
  if (!s_device) {
    DispDevice* dev = (DispDevice*)kzalloc(sizeof(DispDevice), GFP_KERNEL);
    if (!dev) {
      mutex_unlock(&s_open_lock);
      return -ENOMEM;
    }
    const u16 id = VeltraChipIdRegister();
    const int code = VeltraChipCode(id);
    printk("cpu_comm: CorvVeltraChipID = %#x\n", (unsigned)code);
    const unsigned chip = id >> 8;
    if (chip == 0x89 || chip == 0x8A) {
      dev->base = 0x15021000UL;
      VIDEO_DISPLAY_INTSTA_REG = 0xEE;
      VIDEO_DISPLAY_INTEN_REG = 0xED;
      DISP_REG_WRITE(0x150260C0UL, 0, 4);
    } else {
      dev->base = 0x15500000UL;
      VIDEO_DISPLAY_INTSTA_REG = 0x80EE;
      VIDEO_DISPLAY_INTEN_REG = 0x80ED;
      if (chip != 0x90) {
        u32 v = 0;
        DISP_REG_READ(0x15026114UL, &v, 4);
        DISP_REG_WRITE(0x15026114UL, v | (1u << 21), 4);
      }
    }
    // Queues, flags and timers must be ready before request_irq, because the handler can run as
    // soon as it is installed.
    init_waitqueue_head(&dev->display_queue);
    init_waitqueue_head(&dev->capture_queue);
    dev->display_arrived = 0;
    dev->capture_arrived = 0;
    HDMI_INTR_INIT();
    s_device = dev;
    if (request_irq(DISP_IRQ, display_isr, IRQF_SHARED, DISP_DEVICE, dev) != 0)
      printk(KERN_ERR "display dev: cannot install the display interrupt\n");
    wr(dev, VIDEO_DISPLAY_INTEN_REG, 0);
  }
  s_device->open_count++;
  file->private_data = s_device;
  mutex_unlock(&s_open_lock);
  return 0;
}

static int disp_release(struct inode* inode, struct file* file) {
  (void)inode;
  mutex_lock(&s_open_lock);
  DispDevice* dev = (DispDevice*)file->private_data;
  file->private_data = 0;
  if (dev && --dev->open_count == 0) {
    // The order matters: free_irq ends the handler, which could arm the picture timer, then the
    // timers stop, and only then is the record they use freed.
    free_irq(DISP_IRQ, dev);
    HDMI_INTR_STOP();
    s_pdevice = 0;
    s_device = 0;
    kfree(dev);
  }
  mutex_unlock(&s_open_lock);
  return 0;
}

static int disp_ioctl(struct inode* inode, struct file* file, unsigned int cmd, unsigned long arg) {
  (void)inode;
  DispDevice* dev = (DispDevice*)file->private_data;
  switch (cmd) {
    case DISP_WAIT_DISPLAY_INT:
      disp_wait_display(dev);
      return 0;
    case DISP_WAIT_CAPTURE_INT:
      disp_wait_int(dev, INT_CAPTURE, &dev->capture_queue, &dev->capture_arrived);
      return 0;
    case DISP_SET_SYNC_LOCK: {
      DispSyncLock s;
      /* Acting on a record that could not be read would program the timing from garbage. */
      if (copy_from_user(&s, (const void __user*)arg, sizeof s)) return -EFAULT;
      setdisplay_synclock(dev, &s);
      return 0;
    }
    case DISP_RESET_PLL:
      setdisplay_resetpll(dev);
      return 0;
    case DISP_GET_HDMI_MUTE: {
      // Reading and clearing in one step means an interrupt arriving at the same moment is kept
      // for the next call.
      u32 v = __atomic_exchange_n(&s_MuteInISR, 0u, __ATOMIC_SEQ_CST);
      if (copy_to_user((void __user*)arg, &v, sizeof v)) {
        /* Not delivered: the caller asks again and still learns of the interrupt. */
        if (v) __atomic_store_n(&s_MuteInISR, v, __ATOMIC_SEQ_CST);
        return -EFAULT;
      }
      return 0;
    }
    case DISP_SET_HDMI_FORMAT: {
      // Copied through a local buffer, so a failed copy leaves the kept format unchanged.
      u8 format[8];
      if (copy_from_user(format, (const void __user*)arg, sizeof format)) return -EFAULT;
      memcpy(currentHDMI_Format, format, sizeof format);
      return 0;
    }
    default:
      return -EPERM;
  }
}

// Initialised by position: ioctl is the sixth member, open the ninth and release the tenth, so
// these must match the order in struct file_operations.
static const struct file_operations disp_fops = {
    THIS_MODULE, 0, 0, 0, 0, disp_ioctl, 0, 0, disp_open, disp_release,
};

// Loading only registers the node; no display register is touched until the first open.
static int __init disp_init(void) {
  const int rc = register_chrdev(DISP_MAJOR, DISP_DEVICE, &disp_fops);
  if (rc < 0) {
    printk(KERN_ERR "display dev: cannot register major %d\n", DISP_MAJOR);
    return rc;
  }
  printk(KERN_INFO "display dev: init done Ver: %s\n", DISP_VERSION);
  printk(KERN_INFO "dispaly dev: use %s mode\n", "Pure Big Endian");
  return 0;
}

static void __exit disp_exit(void) {
  unregister_chrdev(DISP_MAJOR, DISP_DEVICE);
  del_timer_sync(&timerclk);
  del_timer_sync(&timermute);
}

module_init(disp_init);
module_exit(disp_exit);
