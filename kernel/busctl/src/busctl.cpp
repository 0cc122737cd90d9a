/*
 * busctl: the I2C bus driver of the SoC's three master controllers (/dev/i2c-0 .. /dev/i2c-2).
 *
 * A controller transfer is a sequence of steps (START with the address and one data byte, NEXT
 * for each further byte, STOP), each started by a write to the control register and ended by the
 * controller's interrupt; the bus lock admits one transfer at a time. A step whose interrupt does
 * not come recovers the bus (by hand on the lines when the busy bit sticks). The software path
 * drives SCL and SDA through the line-control register for address probes and for writes that
 * ignore acknowledgements; it takes the bus lock too, so the two paths never share the lines.
 */
#include "kshim/kernel.h"
#include "busctl.h"

KSHIM_MODULE_ANCHOR(busctl)

MODULE_DESCRIPTION("Veltra Master I2C Driver");
MODULE_LICENSE("GPL");

#define I2C_VERSION "2.0"
#define I2C_ENDIAN "Pure Big Endian"
#define I2C_IRQ_NAME "VELTRA I2C"

#define SYSTEM_REG_PHYS 0x1502207C
#define CHIP_A_PHYS 0x15021F1E
#define CHIP_B_PHYS 0x15021F1F

/* Controller registers (byte registers, offsets from the bus's base). */
#define REG_CONTROL 0x00
#define REG_ADDRESS 0x04
#define REG_DATA 0x08
#define REG_STATUS 0x0C
#define REG_DIVIDER_LOW 0x10
#define REG_DIVIDER_HIGH 0x11
#define REG_LINE 0x14
#define REG_BUSY 0x18
#define REG_TIMING 0x1C
#define REG_BLOCK_SIZE 0x20

#define CONTROL_ENABLE 0x01
#define CONTROL_START 0x02
#define CONTROL_STOP 0x04
#define CONTROL_NEXT 0x08
#define STATUS_DONE 0x01
#define STATUS_ERRORS 0x0C
#define LINE_SOFT 0x01
#define LINE_SCL 0x02
#define LINE_SDA 0x04
#define LINE_SDA_IN 0x10
#define BUSY_BIT 0x08

typedef struct I2cJobWait {
  wait_queue_head_t wait;
  u32 done; /* set by the interrupt, taken by the step wait */
  struct semaphore lock;
} I2cJobWait;

typedef struct I2cBus {
  unsigned long phys;
  void __iomem* base;
  unsigned int irq;
  unsigned int major;
  int opens;
  int irq_enabled; /* 0 or 1 */
  const char* name;
  I2cJobWait* job;
  const struct file_operations* fops;
  spinlock_t irq_lock; /* the counted enable and disable of the line */
  int set_up;          /* registered with its interrupt: to be undone at unload */
} I2cBus;

/* The open file's state: the slave address of read and write. */
typedef struct I2cOpen {
  u8 slave;
} I2cOpen;

static I2cJobWait i2c_dev_1, i2c_dev_2, i2c_dev_3;
static I2cBus i2c_dev_class_1, i2c_dev_class_2, i2c_dev_class_3;
/* First open and last close switch the controller and its line. */
static DECLARE_MUTEX(i2c_open_sem);

/* ------------------------------------------------------------------ registers and the line */

static u8 reg_read(I2cBus* bus, unsigned reg) { return readb((u8 __iomem*)bus->base + reg); }
static void reg_write(I2cBus* bus, unsigned reg, u8 value) { writeb(value, (u8 __iomem*)bus->base + reg); }

static void irq_enable(I2cBus* bus) {
  unsigned long flags;
  spin_lock_irqsave(&bus->irq_lock, flags);
  if (bus->irq_enabled == 0) {
    enable_irq(bus->irq);
    bus->irq_enabled = 1;
  }
  spin_unlock_irqrestore(&bus->irq_lock, flags);
}

static void irq_disable(I2cBus* bus) {
  unsigned long flags;
  spin_lock_irqsave(&bus->irq_lock, flags);
  if (bus->irq_enabled == 1) {
    disable_irq_nosync(bus->irq);
    bus->irq_enabled = 0;
  }
  spin_unlock_irqrestore(&bus->irq_lock, flags);
}

static void i2clumo_enable(I2cBus* bus) { reg_write(bus, REG_CONTROL, reg_read(bus, REG_CONTROL) | CONTROL_ENABLE); }
static void i2clumo_disable(I2cBus* bus) {
  reg_write(bus, REG_CONTROL, reg_read(bus, REG_CONTROL) & (u8)~CONTROL_ENABLE);
}

static void ten_nops(void) {
  for (int i = 0; i < 10; i++) __asm__ __volatile__("nop");
}

/* Frees a bus the controller left busy: clears the busy bit, and when it sticks, drives a STOP on
 * the lines by hand. */
static void i2clumo_clear_busy(I2cBus* bus) {
  reg_write(bus, REG_BUSY, reg_read(bus, REG_BUSY) & (u8)~BUSY_BIT);
  if (!(reg_read(bus, REG_BUSY) & BUSY_BIT)) return;
  static const u8 sequence[] = {0x05, 0x01, 0x03, 0x07, 0x00};
  for (unsigned i = 0; i < ARRAY_SIZE(sequence); i++) {
    reg_write(bus, REG_LINE, sequence[i]);
    ten_nops();
  }
}

static irqreturn_t i2clumo_handler(int irq, void* dev_id, struct pt_regs* regs) {
  I2cBus* bus = (I2cBus*)dev_id;
  (void)irq;
  (void)regs;
  irq_disable(bus);
  __atomic_store_n(&bus->job->done, 1u, __ATOMIC_SEQ_CST);
  wake_up(&bus->job->wait);
  return IRQ_HANDLED;
}

static int job_done(I2cBus* bus) { return __atomic_load_n(&bus->job->done, __ATOMIC_SEQ_CST) != 0; }

/* The wait that ends a step: 0 when the step succeeded, -1 otherwise. */
static int i2clumo_wait_job_done(I2cBus* bus) {
  if (!job_done(bus)) wait_event_interruptible_timeout(bus->job->wait, job_done(bus), BUSCTL_STEP_TIMEOUT);
  const u8 status = reg_read(bus, REG_STATUS);
  reg_write(bus, REG_STATUS, 0x0F);
  if (job_done(bus)) {
    __atomic_store_n(&bus->job->done, 0u, __ATOMIC_SEQ_CST);
  } else {
    /* no interrupt (time-out or signal): recover the bus */
    i2clumo_disable(bus);
    i2clumo_clear_busy(bus);
    i2clumo_enable(bus);
  }
  irq_enable(bus);
  return (status & STATUS_DONE) && !(status & STATUS_ERRORS) ? 0 : -1;
}

static int i2clumo_step(I2cBus* bus, u8 bit) {
  reg_write(bus, REG_CONTROL, reg_read(bus, REG_CONTROL) | bit);
  return i2clumo_wait_job_done(bus);
}

/* ------------------------------------------------------------------ controller transfers */

static int bus_lock(I2cBus* bus) { return down_interruptible(&bus->job->lock) ? -ERESTARTSYS : 0; }
static void bus_unlock(I2cBus* bus) { up(&bus->job->lock); }

/* Under the bus lock, with the address register set: `n` bytes written, the first with a START step
 * when `start` is set, the others with NEXT steps. The bytes sent before the first failed step (n
 * when none failed). */
static u32 steps_write(I2cBus* bus, const u8* bytes, u32 n, int start) {
  for (u32 i = 0; i < n; i++) {
    reg_write(bus, REG_DATA, bytes[i]);
    if (i2clumo_step(bus, i == 0 && start ? CONTROL_START : CONTROL_NEXT)) return i;
  }
  return n;
}

/* Under the bus lock: a START reading from `addr` (the step brings the first byte), then NEXT steps
 * for the others. The bytes received before the first failed step, or -1 when the START failed. */
static int steps_read(I2cBus* bus, u8 addr, u8* buf, u32 n) {
  reg_write(bus, REG_ADDRESS, (u8)(addr << 1 | 1));
  if (i2clumo_step(bus, CONTROL_START)) return -1;
  for (u32 i = 0; i < n; i++) {
    if (i > 0 && i2clumo_step(bus, CONTROL_NEXT)) return (int)i;
    buf[i] = reg_read(bus, REG_DATA);
  }
  return (int)n;
}

/* The STOP step ends a transfer; its result is not looked at. */
static int stop_and_unlock(I2cBus* bus, int result) {
  i2clumo_step(bus, CONTROL_STOP);
  bus_unlock(bus);
  return result;
}

static int fail_and_unlock(I2cBus* bus) {
  bus_unlock(bus);
  return -EFAULT;
}

static int i2clumo_write_continuous_bytes(I2cBus* bus, u8 addr, const u8* buf, u32 n) {
  if (bus_lock(bus)) return -ERESTARTSYS;
  reg_write(bus, REG_ADDRESS, (u8)(addr << 1));
  const u32 count = n ? n : 1; /* buf[0] goes out with the START even for n = 0 */
  if (steps_write(bus, buf, count, 1) < count) return fail_and_unlock(bus);
  return stop_and_unlock(bus, (int)n);
}

static int i2clumo_read_continuous_bytes(I2cBus* bus, u8 addr, u8* buf, u32 n) {
  if (bus_lock(bus)) return -ERESTARTSYS;
  if (steps_read(bus, addr, buf, n) != (int)n) return fail_and_unlock(bus);
  return stop_and_unlock(bus, (int)n);
}

/* Sub-address bytes, a repeated START, then n bytes read. A failure after the first step gives the
 * bytes read so far (0 before any). */
static int i2clumo_readdata(I2cBus* bus, u8 addr, const u8* sub, u32 sublen, u8* buf, u32 n) {
  if (bus_lock(bus)) return -ERESTARTSYS;
  if (sublen > 0) {
    reg_write(bus, REG_ADDRESS, (u8)(addr << 1));
    const u32 sent = steps_write(bus, sub, sublen, 1);
    if (sent == 0) return fail_and_unlock(bus);
    if (sent < sublen) return stop_and_unlock(bus, 0);
  }
  const int got = steps_read(bus, addr, buf, n);
  return stop_and_unlock(bus, got < 0 ? 0 : got);
}

/* One sub-address byte, a repeated START, n bytes read. */
static int i2clumo_readbytes(I2cBus* bus, u8 addr, u8 sub, u8* buf, u32 n) {
  if (bus_lock(bus)) return -ERESTARTSYS;
  reg_write(bus, REG_ADDRESS, (u8)(addr << 1));
  if (steps_write(bus, &sub, 1, 1) < 1 || steps_read(bus, addr, buf, n) != (int)n) return fail_and_unlock(bus);
  return stop_and_unlock(bus, (int)n);
}

static int i2clumo_sendbytes(I2cBus* bus, u8 addr, u8 sub, const u8* buf, u32 n) {
  if (bus_lock(bus)) return -ERESTARTSYS;
  reg_write(bus, REG_ADDRESS, (u8)(addr << 1));
  if (steps_write(bus, &sub, 1, 1) < 1 || steps_write(bus, buf, n, 0) < n) return fail_and_unlock(bus);
  return stop_and_unlock(bus, (int)n);
}

/* ------------------------------------------------------------------ software path */

#define T() udelay(3)

static void line_set(I2cBus* bus, u8 bit, int high) {
  const u8 v = reg_read(bus, REG_LINE);
  reg_write(bus, REG_LINE, high ? (u8)(v | bit) : (u8)(v & ~bit));
}
static void scl(I2cBus* bus, int high) { line_set(bus, LINE_SCL, high); }
static void sda(I2cBus* bus, int high) { line_set(bus, LINE_SDA, high); }
static int sda_in(I2cBus* bus) { return (reg_read(bus, REG_LINE) & LINE_SDA_IN) != 0; }

static void i2clumo_softctrl_enable(I2cBus* bus) { line_set(bus, LINE_SOFT, 1); }
static void i2clumo_softctrl_disable(I2cBus* bus) { line_set(bus, LINE_SOFT, 0); }

static void i2clumo_softctrl_start(I2cBus* bus) {
  scl(bus, 0), T();
  sda(bus, 1), T();
  scl(bus, 1), T();
  sda(bus, 0), T();
  scl(bus, 0), T();
}

static void i2clumo_softctrl_stop(I2cBus* bus) {
  sda(bus, 0), T();
  scl(bus, 1), T();
  sda(bus, 1), T();
}

/* 0 when the device acknowledged, -1 when not. */
static int i2clumo_softctrl_sendbyte(I2cBus* bus, u8 byte) {
  for (int bit = 7; bit >= 0; bit--) {
    sda(bus, (byte >> bit) & 1), T();
    scl(bus, 1), T();
    scl(bus, 0), T();
  }
  sda(bus, 1), T();
  scl(bus, 1), T();
  const int nack = sda_in(bus);
  T();
  scl(bus, 0), T();
  return nack ? -1 : 0;
}

static u8 i2clumo_softctrl_receivebyte(I2cBus* bus) {
  u8 byte = 0;
  sda(bus, 1);
  for (int i = 0; i < 8; i++) {
    scl(bus, 1), T();
    byte = (u8)(byte << 1 | sda_in(bus));
    scl(bus, 0), T();
  }
  return byte;
}

/* The master's acknowledge clock: SDA low (ACK) or released (NOACK). */
static void acknowledge_clock(I2cBus* bus, int release) {
  sda(bus, release), T();
  scl(bus, 1), T();
  scl(bus, 0), T();
}
static void i2clumo_softctrl_ack(I2cBus* bus) { acknowledge_clock(bus, 0); }
static void i2clumo_softctrl_noack(I2cBus* bus) { acknowledge_clock(bus, 1); }

/* STOP and software control off; gives `result`. */
static int softctrl_done(I2cBus* bus, int result) {
  i2clumo_softctrl_stop(bus);
  i2clumo_softctrl_disable(bus);
  return result;
}

/* Sends bytes until one is not acknowledged: 0, or -1. */
static int softctrl_send(I2cBus* bus, const u8* bytes, u32 n) {
  for (u32 i = 0; i < n; i++)
    if (i2clumo_softctrl_sendbyte(bus, bytes[i])) return -1;
  return 0;
}

static int i2clumo_softctrl_write(I2cBus* bus, u8 addr, const u8* sub, u32 sublen, const u8* data, u32 n) {
  const u8 address = (u8)(addr << 1);
  i2clumo_softctrl_enable(bus);
  i2clumo_softctrl_start(bus);
  if (softctrl_send(bus, &address, 1)) return softctrl_done(bus, -1);
  if (sublen == 0 && n == 0) return softctrl_done(bus, 0);
  if (softctrl_send(bus, sub, sublen) || softctrl_send(bus, data, n)) return softctrl_done(bus, -1);
  return softctrl_done(bus, (int)(sublen + n));
}

static int i2clumo_softctrl_read(I2cBus* bus, u8 addr, const u8* sub, u32 sublen, u8* data, u32 n) {
  const u8 write_address = (u8)(addr << 1), read_address = (u8)(addr << 1 | 1);
  i2clumo_softctrl_enable(bus);
  i2clumo_softctrl_start(bus);
  if (softctrl_send(bus, &write_address, 1)) return softctrl_done(bus, -1);
  if (sublen == 0 && n == 0) return softctrl_done(bus, 0);
  if (softctrl_send(bus, sub, sublen)) return softctrl_done(bus, -1);
  i2clumo_softctrl_start(bus);
  if (softctrl_send(bus, &read_address, 1)) return softctrl_done(bus, -1);
  for (u32 i = 0; i < n; i++) {
    data[i] = i2clumo_softctrl_receivebyte(bus);
    if (i + 1 < n) i2clumo_softctrl_ack(bus);
    else i2clumo_softctrl_noack(bus);
  }
  return softctrl_done(bus, (int)n);
}

/* The variants that do not read acknowledgements. */
static void i2clumo_softctrl_start_noack(I2cBus* bus) {
  scl(bus, 1), udelay(1);
  sda(bus, 1), udelay(1);
  sda(bus, 0), udelay(1);
  scl(bus, 0);
}

static void i2clumo_softctrl_stop_noack(I2cBus* bus) {
  scl(bus, 1), udelay(1);
  sda(bus, 0), udelay(1);
  sda(bus, 1);
}

static void i2clumo_softctrl_sendbyte_no_ack(I2cBus* bus, u8 byte) {
  scl(bus, 0);
  for (int bit = 7; bit >= 0; bit--) {
    udelay(1);
    sda(bus, (byte >> bit) & 1), udelay(1);
    scl(bus, 1), T();
    scl(bus, 0);
  }
  sda(bus, 1), udelay(1);
  scl(bus, 1), T();
  scl(bus, 0);
}

static int i2clumo_softctrl_write_no_ack(I2cBus* bus, u8 addr, const u8* sub, u32 sublen, const u8* data, u32 n) {
  i2clumo_softctrl_enable(bus);
  i2clumo_softctrl_start_noack(bus);
  i2clumo_softctrl_sendbyte_no_ack(bus, (u8)(addr << 1));
  for (u32 i = 0; i < sublen; i++) i2clumo_softctrl_sendbyte_no_ack(bus, sub[i]);
  for (u32 i = 0; i < n; i++) i2clumo_softctrl_sendbyte_no_ack(bus, data[i]);
  i2clumo_softctrl_stop_noack(bus);
  i2clumo_softctrl_disable(bus);
  return (int)(sublen + n);
}

/* ------------------------------------------------------------------ buffers */

/* A transfer's bytes: on the stack up to BUSCTL_INLINE_BUFFER, else a kernel buffer. */
typedef struct KernelBuffer {
  u8 small[BUSCTL_INLINE_BUFFER];
  u8* bytes;
} KernelBuffer;

static int buffer_get(KernelBuffer* b, size_t n) {
  b->bytes = b->small;
  if (n > BUSCTL_MAX_TRANSFER) return -EINVAL;
  if (n <= sizeof b->small) return 0;
  b->bytes = (u8*)kmalloc(n, GFP_KERNEL);
  return b->bytes ? 0 : -ENOMEM;
}

static void buffer_put(KernelBuffer* b) {
  if (b->bytes && b->bytes != b->small) kfree(b->bytes);
  b->bytes = NULL;
}

/* ------------------------------------------------------------------ control codes */

/* A transfer's sub-address and data in one buffer. */
static int transfer_in(const I2cTransfer* t, KernelBuffer* b, int with_sub) {
  const u32 sublen = with_sub ? t->subLength : 0;
  if ((u64)sublen + t->dataLength > BUSCTL_MAX_TRANSFER) return -EINVAL;
  int r = buffer_get(b, sublen + t->dataLength);
  if (r) return r;
  if ((sublen && copy_from_user(b->bytes, t->sub, sublen)) ||
      (t->dataLength && copy_from_user(b->bytes + sublen, t->data, t->dataLength))) {
    buffer_put(b);
    return -EFAULT;
  }
  return 0;
}

/* An address-only probe on the lines: 0 when the device acknowledged. */
static long probe(I2cBus* bus, u8 addr, int read) {
  if (bus_lock(bus)) return -EFAULT;
  int r = read ? i2clumo_softctrl_read(bus, addr, NULL, 0, NULL, 0) : i2clumo_softctrl_write(bus, addr, NULL, 0, NULL, 0);
  bus_unlock(bus);
  return r == 0 ? 0 : -EFAULT;
}

static long ioctl_dread(I2cBus* bus, I2cOpen* of, const I2cTransfer* t) {
  of->slave = t->address;
  if (t->subLength == 0 && t->dataLength == 0) return probe(bus, t->address, 1);
  if ((u64)t->subLength + t->dataLength > BUSCTL_MAX_TRANSFER) return -EINVAL;
  u8 sub[256];
  if (t->subLength && copy_from_user(sub, t->sub, t->subLength)) return -EFAULT;
  KernelBuffer data;
  int r = buffer_get(&data, t->dataLength);
  if (r) return r;
  r = i2clumo_readdata(bus, t->address, sub, t->subLength, data.bytes, t->dataLength);
  long result = -EFAULT;
  if (r >= 0 && (u32)r == t->dataLength && !(t->dataLength && copy_to_user(t->data, data.bytes, t->dataLength)))
    result = (long)t->dataLength;
  buffer_put(&data);
  return result;
}

static long ioctl_dwrite(I2cBus* bus, I2cOpen* of, const I2cTransfer* t, int with_sub) {
  KernelBuffer b;
  int r = transfer_in(t, &b, with_sub);
  if (r) return r;
  const u32 total = (with_sub ? t->subLength : 0) + t->dataLength;
  of->slave = t->address;
  long result;
  if (total == 0) {
    result = probe(bus, t->address, 0);
  } else {
    r = i2clumo_write_continuous_bytes(bus, t->address, b.bytes, total);
    result = r >= 0 && (u32)r == total ? (long)total : -EFAULT;
  }
  buffer_put(&b);
  return result;
}

static long ioctl_dwrite_nostop(I2cBus* bus, I2cOpen* of, const I2cTransfer* t) {
  const u32 total = t->subLength + t->dataLength;
  if (total == 0) return -EINVAL; /* the controller cannot send an address without a byte */
  KernelBuffer b;
  int r = transfer_in(t, &b, 1);
  if (r) return r;
  of->slave = t->address;
  long result = -EFAULT;
  if (bus_lock(bus) == 0) {
    reg_write(bus, REG_ADDRESS, (u8)(t->address << 1));
    if (steps_write(bus, b.bytes, total, 1) == total) result = (long)total;
    bus_unlock(bus);
  }
  buffer_put(&b);
  return result;
}

static long ioctl_dwrite_noack(I2cBus* bus, I2cOpen* of, const I2cTransfer* t) {
  KernelBuffer b;
  int r = transfer_in(t, &b, 1);
  if (r) return r;
  of->slave = t->address;
  long result = -EFAULT;
  if (bus_lock(bus) == 0) {
    result = i2clumo_softctrl_write_no_ack(bus, t->address, b.bytes, t->subLength, b.bytes + t->subLength,
                                           t->dataLength);
    bus_unlock(bus);
  }
  buffer_put(&b);
  return result;
}

static long ioctl_reg_read(I2cBus* bus, const I2cRegAccess* a) {
  if ((a->address & 0xFF) > 0x7F) return -EINVAL;
  KernelBuffer b;
  int r = buffer_get(&b, a->length);
  if (r) return r;
  r = i2clumo_readbytes(bus, (u8)a->address, (u8)a->reg, b.bytes, a->length);
  long result = -EFAULT;
  if (r >= 0 && (u32)r == a->length && !(a->length && copy_to_user(a->data, b.bytes, a->length)))
    result = (long)a->length;
  buffer_put(&b);
  return result;
}

static long ioctl_multi_write(I2cBus* bus, I2cOpen* of, const I2cRegAccess* a) {
  if ((a->address & 0xFF) > 0x7F) return -EINVAL;
  if (a->length % 2) return -EINVAL; /* (register, value) pairs only: never a byte past the data */
  KernelBuffer b;
  int r = buffer_get(&b, a->length);
  if (r) return r;
  if (a->length && copy_from_user(b.bytes, a->data, a->length)) {
    buffer_put(&b);
    return -EFAULT;
  }
  of->slave = (u8)a->address;
  long result = -EFAULT;
  if (bus_lock(bus) == 0) {
    reg_write(bus, REG_ADDRESS, (u8)(of->slave << 1));
    u32 i = 0;
    while (i < a->length && steps_write(bus, b.bytes + i, 2, 1) == 2) i += 2; /* a START for each pair */
    if (i == a->length) result = stop_and_unlock(bus, (int)a->length);
    else bus_unlock(bus);
  }
  buffer_put(&b);
  return result;
}

static long i2clumo_ioctl(I2cBus* bus, struct file* file, unsigned int cmd, unsigned long arg) {
  I2cOpen* of = (I2cOpen*)file->private_data;
  switch (cmd) {
    case I2C_SET_SLAVE:
      if (arg >= 128) return -EINVAL;
      of->slave = (u8)arg;
      return 0;
    case I2C_SET_SPEED:
      reg_write(bus, REG_DIVIDER_LOW, (u8)(arg & 0xFF));
      reg_write(bus, REG_DIVIDER_HIGH, (u8)((arg >> 8) & 0xFF));
      return 0;
    case I2C_DREAD:
    case I2C_DWRITE:
    case I2C_DWRITE_NOACK:
    case I2C_DWRITE_NOSTOP:
    case I2C_DWRITE_DATA: {
      I2cTransfer t;
      if (copy_from_user(&t, (const void __user*)arg, sizeof t)) return -EFAULT;
      if (t.address > 0x7F) return -EINVAL;
      if (cmd == I2C_DREAD) return ioctl_dread(bus, of, &t);
      if (cmd == I2C_DWRITE) return ioctl_dwrite(bus, of, &t, 1);
      if (cmd == I2C_DWRITE_DATA) return ioctl_dwrite(bus, of, &t, 0);
      if (cmd == I2C_DWRITE_NOSTOP) return ioctl_dwrite_nostop(bus, of, &t);
      return ioctl_dwrite_noack(bus, of, &t);
    }
    case I2C_REG_READ:
    case I2C_MULTI_WRITE: {
      I2cRegAccess a;
      if (copy_from_user(&a, (const void __user*)arg, sizeof a)) return -EFAULT;
      return cmd == I2C_REG_READ ? ioctl_reg_read(bus, &a) : ioctl_multi_write(bus, of, &a);
    }
    default: return -ENOTTY;
  }
}

/* ------------------------------------------------------------------ file operations */

static int i2clumo_open(I2cBus* bus, struct inode* inode, struct file* file) {
  (void)inode;
  I2cOpen* of = (I2cOpen*)kmalloc(sizeof(I2cOpen), GFP_KERNEL);
  if (!of) return -1;
  down(&i2c_open_sem);
  if (bus->opens == 0) {
    irq_enable(bus);
    i2clumo_enable(bus);
  }
  bus->opens++;
  up(&i2c_open_sem);
  of->slave = 0;
  file->private_data = of;
  return 0;
}

static int i2clumo_release(I2cBus* bus, struct inode* inode, struct file* file) {
  (void)inode;
  kfree(file->private_data);
  file->private_data = NULL;
  down(&i2c_open_sem);
  if (--bus->opens == 0) {
    i2clumo_disable(bus);
    irq_disable(bus);
  }
  up(&i2c_open_sem);
  return 0;
}

static ssize_t i2clumo_read(I2cBus* bus, struct file* file, char __user* user, size_t count) {
  const I2cOpen* of = (const I2cOpen*)file->private_data;
  KernelBuffer b;
  int r = buffer_get(&b, count);
  if (r) return r;
  r = i2clumo_read_continuous_bytes(bus, of->slave, b.bytes, (u32)count);
  if (r > 0 && copy_to_user(user, b.bytes, (unsigned long)r)) r = -EFAULT;
  buffer_put(&b);
  return r;
}

static ssize_t i2clumo_write(I2cBus* bus, struct file* file, const char __user* user, size_t count) {
  const I2cOpen* of = (const I2cOpen*)file->private_data;
  if (count < 2) return -EFAULT;
  KernelBuffer b;
  int r = buffer_get(&b, count);
  if (r) return r;
  if (copy_from_user(b.bytes, user, count)) {
    buffer_put(&b);
    return -EFAULT;
  }
  r = i2clumo_sendbytes(bus, of->slave, b.bytes[0], b.bytes + 1, (u32)count - 1);
  buffer_put(&b);
  return r < 0 ? r : (ssize_t)count;
}

/* Each node's operations pass its bus record to the shared ones. */
#define BUS_OPERATIONS(n, bus)                                                                                 \
  static int i2c_open_ops_##n(struct inode* i, struct file* f) { return i2clumo_open(&(bus), i, f); }         \
  static int i2c_release_ops_##n(struct inode* i, struct file* f) { return i2clumo_release(&(bus), i, f); }   \
  static ssize_t i2c_read_ops_##n(struct file* f, char __user* u, size_t c, loff_t*) {                         \
    return i2clumo_read(&(bus), f, u, c);                                                                      \
  }                                                                                                            \
  static ssize_t i2c_write_ops_##n(struct file* f, const char __user* u, size_t c, loff_t*) {                  \
    return i2clumo_write(&(bus), f, u, c);                                                                     \
  }                                                                                                            \
  static int i2c_ioctl_ops_##n(struct inode*, struct file* f, unsigned int cmd, unsigned long arg) {          \
    return (int)i2clumo_ioctl(&(bus), f, cmd, arg);                                                            \
  }                                                                                                            \
  static const struct file_operations i2c_fops_##n = [] {                                                      \
    struct file_operations ops = {};                                                                           \
    ops.owner = THIS_MODULE;                                                                                   \
    ops.open = i2c_open_ops_##n;                                                                               \
    ops.release = i2c_release_ops_##n;                                                                         \
    ops.read = i2c_read_ops_##n;                                                                               \
    ops.write = i2c_write_ops_##n;                                                                             \
    ops.ioctl = i2c_ioctl_ops_##n;                                                                             \
    return ops;                                                                                                \
  }();

BUS_OPERATIONS(1, i2c_dev_class_1)
BUS_OPERATIONS(2, i2c_dev_class_2)
BUS_OPERATIONS(3, i2c_dev_class_3)

/* ------------------------------------------------------------------ load and unload */

static void bus_record(I2cBus* bus, unsigned long phys, unsigned irq, unsigned major, const char* name,
                       I2cJobWait* job, const struct file_operations* fops) {
  bus->phys = phys;
  bus->base = NULL;
  bus->irq = irq;
  bus->major = major;
  bus->opens = 0;
  bus->irq_enabled = 0;
  bus->name = name;
  bus->job = job;
  bus->fops = fops;
  bus->set_up = 0;
  spin_lock_init(&bus->irq_lock);
}

static int i2clumo_init(I2cBus* bus) {
  printk("i2clumo_init enter pi2c_dev_class %p\n", (void*)bus);
  bus->opens = 0;
  bus->irq_enabled = 0;
  if (register_chrdev(bus->major, bus->name, bus->fops) < 0) {
    printk("<3>i2c-lumo.o: unable to get major %d for i2c bus\n", bus->major);
    return -5;
  }
  bus->job->done = 0;
  bus->base = ioremap_nocache(bus->phys, REG_BLOCK_SIZE);

  void __iomem* system = KSEG1ADDR(SYSTEM_REG_PHYS);
  writel(readl(system) | (1u << 2), system);
  const u8 a = readb(KSEG1ADDR(CHIP_A_PHYS));
  const u8 b = readb(KSEG1ADDR(CHIP_B_PHYS));
  reg_write(bus, REG_DIVIDER_LOW, 0xD0);
  reg_write(bus, REG_DIVIDER_HIGH, 0x01);
  u8 timing = 0x0E;
  if (a == 0x81 || (a == 0x83 && (b & 0x0F) == 0)) timing = 0x4E;
  else if (a == 0x83 || a == 0x84) timing = 0x2E;
  reg_write(bus, REG_TIMING, timing);

  sema_init(&bus->job->lock, 1);
  init_waitqueue_head(&bus->job->wait);

  if (request_irq(bus->irq, i2clumo_handler, IRQF_SHARED, I2C_IRQ_NAME, bus)) {
    /* the bus is left as it was: its major goes again */
    iounmap(bus->base);
    bus->base = NULL;
    unregister_chrdev(bus->major, bus->name);
    return -1;
  }
  disable_irq(bus->irq); /* enabled only while the node is open */
  bus->set_up = 1;
  printk("<6>%s: init done Ver: %s\n", bus->name, I2C_VERSION);
  printk("<6>%s: use %s mode\n", bus->name, I2C_ENDIAN);
  return 0;
}

static void i2clumo_cleanup(I2cBus* bus) {
  if (!bus->set_up) return;
  free_irq(bus->irq, bus);
  iounmap(bus->base);
  bus->base = NULL;
  bus->set_up = 0;
  if (unregister_chrdev(bus->major, bus->name) < 0) printk("<3>i2c-lumo.o: unable to release major %d for i2c bus\n", bus->major);
  else printk("<6>Veltra master %s driver exit\n", bus->name);
}

static I2cBus* const buses[BUSCTL_BUSES] = {&i2c_dev_class_1, &i2c_dev_class_2, &i2c_dev_class_3};

static int __init i2clumo_module_init(void) {
  bus_record(&i2c_dev_class_1, 0x15027100, 32, BUSCTL_MAJOR_0, "/dev/i2c-0", &i2c_dev_1, &i2c_fops_1);
  bus_record(&i2c_dev_class_2, 0x15027200, 33, BUSCTL_MAJOR_1, "/dev/i2c-1", &i2c_dev_2, &i2c_fops_2);
  bus_record(&i2c_dev_class_3, 0x15027400, 34, BUSCTL_MAJOR_2, "/dev/i2c-2", &i2c_dev_3, &i2c_fops_3);
  for (int i = 0; i < BUSCTL_BUSES; i++) {
    int r = i2clumo_init(buses[i]);
    if (r) {
      /* a load that fails leaves nothing registered */
      for (int j = i - 1; j >= 0; j--) i2clumo_cleanup(buses[j]);
      return r;
    }
  }
  return 0;
}

static void __exit i2clumo_module_exit(void) {
  for (int i = 0; i < BUSCTL_BUSES; i++) i2clumo_cleanup(buses[i]);
}

module_init(i2clumo_module_init);
module_exit(i2clumo_module_exit);
