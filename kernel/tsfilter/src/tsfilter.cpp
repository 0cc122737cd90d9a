/*
 * tsfilter: demux section buffer driver (/dev/demux, major 250).
 *
 * One physically contiguous area reserved for the demultiplexer's section output is cut into five
 * pools whose counts and buffer sizes are module parameters. User space learns the pools with
 * DEMUX_GET_MEMORYINFO, maps them uncached with mmap (offset = the pool's offset in the area), and
 * waits for the section interrupt (IRQ 17) with DEMUX_WAIT_SI_EVENT. The interrupt handler masks the
 * line; the library re-enables it with DEMUX_ENABLE_IRQ when it has served the event, so one
 * interrupt gives exactly one event. The driver programs no demultiplexer register itself, apart
 * from the revision fix-up at load.
 */
#include "kshim/kernel.h"
#include "tsfilter.h"

KSHIM_MODULE_ANCHOR(tsfilter)

static unsigned long tablefeed_phyaddr;
static unsigned long tablefeed_size;
static unsigned long SECOutputL_num;
static unsigned long SECOutputL_size;
static unsigned long SECOutputM_num;
static unsigned long SECOutputM_size;
static unsigned long SECOutputS_num;
static unsigned long SECOutputS_size;
static unsigned long SECBlock4KFilter_num;
static unsigned long SECBlock4KFilter_size;
static unsigned long SECBlock1KFilter_num;
static unsigned long SECBlock1KFilter_size;

module_param(tablefeed_phyaddr, ulong, 0444);
MODULE_PARM_DESC(tablefeed_phyaddr, "Base physical address for demux buffer");
module_param(tablefeed_size, ulong, 0444);
MODULE_PARM_DESC(tablefeed_size, "demux buffer size in bytes");
module_param(SECOutputL_num, ulong, 0444);
MODULE_PARM_DESC(SECOutputL_num, "Large Section output buffer number");
module_param(SECOutputL_size, ulong, 0444);
MODULE_PARM_DESC(SECOutputL_size, "Large Section output buffer size in bytes");
module_param(SECOutputM_num, ulong, 0444);
MODULE_PARM_DESC(SECOutputM_num, "Medium Section output buffer number");
module_param(SECOutputM_size, ulong, 0444);
MODULE_PARM_DESC(SECOutputM_size, "Medium Section output buffer size in bytes");
module_param(SECOutputS_num, ulong, 0444);
MODULE_PARM_DESC(SECOutputS_num, "Small Section output buffer number");
module_param(SECOutputS_size, ulong, 0444);
MODULE_PARM_DESC(SECOutputS_size, "Small Section output buffer size in bytes");
module_param(SECBlock4KFilter_num, ulong, 0444);
MODULE_PARM_DESC(SECBlock4KFilter_num, "Block4k Section output buffer number");
module_param(SECBlock4KFilter_size, ulong, 0444);
MODULE_PARM_DESC(SECBlock4KFilter_size, "Block4k Section output buffer size in bytes");
module_param(SECBlock1KFilter_num, ulong, 0444);
MODULE_PARM_DESC(SECBlock1KFilter_num, "Block1k Section output buffer number");
module_param(SECBlock1KFilter_size, ulong, 0444);
MODULE_PARM_DESC(SECBlock1KFilter_size, "Block1k Section output buffer size in bytes");
MODULE_DESCRIPTION("Demux filter driver");
MODULE_LICENSE("GPL");

#define DEMUX_NAME "/dev/demux"
#define DEMUX_VERSION "v3.0 For PRO_Tarq"
#define DEMUX_ENDIAN "Pure Big Endian"
#define CHIP_ID_REG 0x1B00001E
#define REVISION_FIX_REG 0x15026084

/* The load-time parameters, as given. */
static u32 mem_config[DEMUX_CFG_WORDS];
/* Pool layout computed at load (the mapped-address words stay 0). */
static DemuxPoolEntry pool_layout[DEMUX_POOL_COUNT];

typedef struct DemuxDevice {
  DemuxMemoryInfo info;
  wait_queue_head_t wait;
  u32 event; /* 1 after an interrupt; read and cleared by the wait */
  int opens;
} DemuxDevice;

static DemuxDevice* demux_dev;
/* Serialises first open and last close: the record and the interrupt line come and go with them. */
static DECLARE_MUTEX(demux_open_sem);

static u32 EventTake(DemuxDevice* dev) { return __atomic_exchange_n(&dev->event, 0u, __ATOMIC_SEQ_CST); }
static u32 EventPeek(DemuxDevice* dev) { return __atomic_load_n(&dev->event, __ATOMIC_SEQ_CST); }

static irqreturn_t demux_interrupt(int irq, void* dev_id, struct pt_regs* regs) {
  DemuxDevice* dev = (DemuxDevice*)dev_id;
  (void)regs;
  disable_irq_nosync(irq);
  __atomic_store_n(&dev->event, 1u, __ATOMIC_SEQ_CST);
  wake_up(&dev->wait);
  return IRQ_HANDLED;
}

static int demux_open(struct inode* inode, struct file* file) {
  (void)inode;
  down(&demux_open_sem);
  if (!demux_dev) {
    DemuxDevice* dev = (DemuxDevice*)kzalloc(sizeof(DemuxDevice), GFP_KERNEL);
    if (!dev) {
      up(&demux_open_sem);
      return -ENOMEM;
    }
    for (int i = 0; i < DEMUX_POOL_COUNT; i++) dev->info.pool[i] = pool_layout[i];
    const DemuxPoolEntry* last = &pool_layout[DEMUX_POOL_BLOCK1K];
    printk("=====Allocate Memory For Demux Section from 0x<%x> To 0x<%x>=====\n", mem_config[DEMUX_CFG_BASE],
           last->phyaddr + last->total);
    dev->event = 0;
    init_waitqueue_head(&dev->wait);
    int r = request_irq(DEMUX_SECTION_IRQ, demux_interrupt, IRQF_SHARED | IRQF_DISABLED, DEMUX_NAME, dev);
    if (r) {
      /* Without the line the event wait could never end: refuse the open. */
      kfree(dev);
      up(&demux_open_sem);
      return r;
    }
    disable_irq(DEMUX_SECTION_IRQ);
    demux_dev = dev;
  }
  demux_dev->opens++;
  file->private_data = demux_dev;
  up(&demux_open_sem);
  return 0;
}

static int demux_release(struct inode* inode, struct file* file) {
  (void)inode;
  down(&demux_open_sem);
  DemuxDevice* dev = (DemuxDevice*)file->private_data;
  file->private_data = NULL;
  if (dev && --dev->opens == 0) {
    free_irq(DEMUX_SECTION_IRQ, dev);
    kfree(dev);
    demux_dev = NULL;
  }
  up(&demux_open_sem);
  return 0;
}

static int demux_ioctl(struct inode* inode, struct file* file, unsigned int cmd, unsigned long arg) {
  DemuxDevice* dev = (DemuxDevice*)file->private_data;
  void __user* user = (void __user*)arg;
  u32 value;
  (void)inode;
  switch (cmd) {
    case DEMUX_GET_MEMORYINFO:
      if (copy_to_user(user, &dev->info, sizeof(dev->info))) return -EFAULT;
      return 0;
    case DEMUX_WAIT_SI_EVENT:
      /* Not woken by signals; a signal found pending when the waiter looks again ends the wait. */
      wait_event(dev->wait, EventPeek(dev) != 0 || signal_pending(current));
      value = EventTake(dev);
      if (copy_to_user(user, &value, sizeof(value))) return -EFAULT;
      return 0;
    case DEMUX_ENABLE_IRQ:
    case DEMUX_DISABLE_IRQ:
      if (copy_from_user(&value, user, sizeof(value))) return -EFAULT;
      /* Only the section line is this driver's to switch. */
      if (value != DEMUX_SECTION_IRQ) return -EINVAL;
      if (cmd == DEMUX_ENABLE_IRQ) {
        enable_irq(value);
      } else {
        disable_irq(value);
        /* The waiter looks again: a signal pending for it now ends its wait (so the library can
         * stop its thread); without one it sleeps on. */
        wake_up(&dev->wait);
      }
      return 0;
    case DEMUX_GET_MEMCONFIG:
      if (copy_to_user(user, mem_config, sizeof(mem_config))) return -EFAULT;
      return 0;
    default:
      return -1;
  }
}

static int demux_mmap(struct file* file, struct vm_area_struct* vma) {
  DemuxDevice* dev = (DemuxDevice*)file->private_data;
  if (vma->vm_pgoff > 0xFFFFF) return -EINVAL;
  const unsigned long offset = vma->vm_pgoff << PAGE_SHIFT;
  const unsigned long length = vma->vm_end - vma->vm_start;
  const DemuxPoolEntry* pool = NULL;
  for (int i = 0; i < DEMUX_POOL_COUNT; i++) {
    const DemuxPoolEntry* p = &dev->info.pool[i];
    if (p->total && offset >= p->offset && length <= p->total && offset - p->offset <= p->total - length) {
      pool = p;
      break;
    }
  }
  if (!pool || pool->phyaddr == 0) return -EINVAL;
  const unsigned long phys = pool->phyaddr + (offset - pool->offset);
  vma->vm_flags |= VM_IO | VM_RESERVED;
  vma->vm_page_prot = pgprot_noncached(vma->vm_page_prot);
  if (remap_pfn_range(vma, vma->vm_start, phys >> PAGE_SHIFT, length, vma->vm_page_prot)) {
    printk("disp_mmap:remap erroe\n");
    return -EAGAIN;
  }
  return 0;
}

static const struct file_operations demux_fops = [] {
  struct file_operations ops = {};
  ops.owner = THIS_MODULE;
  ops.open = demux_open;
  ops.release = demux_release;
  ops.ioctl = demux_ioctl;
  ops.mmap = demux_mmap;
  return ops;
}();

static void FatalConfig(void) { printk("<3>#####Fatal Error: demux memory config failed####\n"); }

static int __init demux_init(void) {
  int r = register_chrdev(DEMUX_MAJOR, DEMUX_NAME, &demux_fops);
  if (r < 0) return r;

  const unsigned long params[DEMUX_CFG_WORDS] = {
      tablefeed_phyaddr,    tablefeed_size,        SECOutputL_num,       SECOutputL_size,
      SECOutputM_num,       SECOutputM_size,       SECOutputS_num,       SECOutputS_size,
      SECBlock4KFilter_num, SECBlock4KFilter_size, SECBlock1KFilter_num, SECBlock1KFilter_size};
  for (int i = 0; i < DEMUX_CFG_WORDS; i++) mem_config[i] = (u32)params[i];

  if (tablefeed_phyaddr == 0 || tablefeed_size == 0) {
    printk("<3>======>tablefeed buffer addr and size must be assigned.<======= \n");
    FatalConfig();
    unregister_chrdev(DEMUX_MAJOR, DEMUX_NAME);
    return -EINVAL;
  }

  /* Totals in 64 bits: counts and sizes whose product or sum does not fit the 32-bit area are
   * refused instead of wrapping round to a small figure that would pass the size check. */
  const unsigned long nums[DEMUX_POOL_COUNT] = {SECOutputL_num, SECOutputM_num, SECOutputS_num,
                                                SECBlock4KFilter_num, SECBlock1KFilter_num};
  const unsigned long sizes[DEMUX_POOL_COUNT] = {SECOutputL_size, SECOutputM_size, SECOutputS_size,
                                                 SECBlock4KFilter_size, SECBlock1KFilter_size};
  u64 totals[DEMUX_POOL_COUNT];
  u64 sum = 0;
  bool overflow = false;
  for (int i = 0; i < DEMUX_POOL_COUNT; i++) {
    unsigned __int128 t = (unsigned __int128)nums[i] * sizes[i];
    if (t > 0xFFFFFFFFull) overflow = true;
    totals[i] = overflow ? 0 : (u64)t;
    sum += totals[i];
  }
  if (overflow || sum > tablefeed_size || sum > 0xFFFFFFFFull ||
      (u64)tablefeed_phyaddr + tablefeed_size > 0x100000000ull) {
    printk("<3>\n\n\n======>!!!!demux buffer size has error. !!!!!<=======\n\n\n");
    FatalConfig();
    unregister_chrdev(DEMUX_MAJOR, DEMUX_NAME);
    return -EINVAL;
  }
  printk("<3>=====>section filter start address: 0x%lx, size: 0x%lx \n\n", tablefeed_phyaddr, (unsigned long)sum);

  if (SECBlock4KFilter_size % 4096 || SECBlock1KFilter_size % 1024) {
    printk("<3>\n\n\n======>!!!!BLOCK filter buffer size has error. !!!!!<=======\n\n\n");
    FatalConfig();
    unregister_chrdev(DEMUX_MAJOR, DEMUX_NAME);
    return -EINVAL;
  }

  u32 offset = 0;
  for (int i = 0; i < DEMUX_POOL_COUNT; i++) {
    pool_layout[i].phyaddr = (u32)tablefeed_phyaddr + offset;
    pool_layout[i].total = (u32)totals[i];
    pool_layout[i].offset = offset;
    pool_layout[i].count = (u32)nums[i];
    pool_layout[i].mapaddr = 0;
    offset += (u32)totals[i];
  }
  SECOutputL_size = (unsigned long)totals[DEMUX_POOL_LARGE];
  SECOutputM_size = (unsigned long)totals[DEMUX_POOL_MEDIUM];
  SECOutputS_size = (unsigned long)totals[DEMUX_POOL_SMALL];
  SECBlock4KFilter_size = (unsigned long)totals[DEMUX_POOL_BLOCK4K];
  SECBlock1KFilter_size = (unsigned long)totals[DEMUX_POOL_BLOCK1K];

  /* Registers are kept in host order on the PC: the byte at the chip-id address is its revision. */
  if (readb(KSEG1ADDR(CHIP_ID_REG)) & 1) {
    void __iomem* reg = KSEG1ADDR(REVISION_FIX_REG);
    writel(readl(reg) & ~(1u << 16), reg);
    printk("<3>chip version: Tarq RevB\n");
  }

  printk("<6>demux: init done Ver: %s\n", DEMUX_VERSION);
  printk("<6>demux: use %s mode\n", DEMUX_ENDIAN);
  return 0;
}

static void __exit demux_exit(void) { unregister_chrdev(DEMUX_MAJOR, DEMUX_NAME); }

module_init(demux_init);
module_exit(demux_exit);
