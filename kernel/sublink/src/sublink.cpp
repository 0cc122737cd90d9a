/*
 * sublink: the microcontroller mailbox driver (major 247, "/dev/mcu_comm").
 *
 * Outgoing packages are cut into fragments of up to 14 bytes; each fragment is written to the
 * mailbox, announced by toggling control bit 3 and answered by the microcontroller's response
 * interrupt (IRQ 22) before the next one goes. Incoming fragments raise IRQ 21; the handler copies
 * each into a fragment record and acknowledges it (control bit 4), and the receive tasklet joins
 * the fragments into packages that read and MCUCOMM_IOC_RECEIVE hand out.
 *
 * Locking: `s_lists` (taken with interrupts off) guards every list, since the interrupt handler,
 * the tasklet and process context all reach them. The send lock keeps one package's fragments
 * together on the mailbox; the transmit lock keeps one fragment in flight.
 */
#include "sublink/sublink.h"

#include <fcntl.h>

#include "kshim/kernel.h"

KSHIM_MODULE_ANCHOR(sublink)

MODULE_DESCRIPTION("VeltraPro MCU communicaton driver");
MODULE_LICENSE("GPL");

#define MCU_IRQ_INTR 21
#define MCU_IRQ_RESP 22

#define MBOX_CONTROL 0x15000000UL
#define MBOX_TX_HEADER 0x15000010UL
#define MBOX_TX_LENGTH 0x15000011UL
#define MBOX_TX_DATA 0x15000012UL
#define MBOX_RX_HEADER 0x15000030UL
#define MBOX_RX_LENGTH 0x15000031UL
#define MBOX_RX_DATA 0x15000032UL

#define CONTROL_TX_TOGGLE 0x08
#define CONTROL_RX_TOGGLE 0x10

#define TRANS_ENTRIES 20
// Also sizes `taken` in mcu_comm_read, which can never hold more packages than this pool has.
#define RECV_ENTRIES 20
// One record more than the 15 fragments of the largest package, so a full package fits even if the
// tasklet has not yet run.
#define PACK_ENTRIES 16

// One received fragment. The header byte packs `count` into its high four bits and `number` into
// its low four, which limits a package to 15 fragments, and 15 * 14 gives the 210-byte maximum.
typedef struct McuCommPacket {
  u8 count;
  u8 number;
  u8 length;
  u8 data[MCUCOMM_FRAGMENT_DATA];
} McuCommPacket;

/* A pool entry: a package or a fragment with its list link. */
typedef struct McuPackageEntry {
  // Must stay the first member: the list functions cast an entry to McuLink and write through this
  // field. An entry can be on one list at a time, since there is only one link.
  struct McuPackageEntry* next;
  McuCommPackage package;
} McuPackageEntry;

typedef struct McuPacketEntry {
  struct McuPacketEntry* next;
  McuCommPacket packet;
} McuPacketEntry;

/* A first-in first-out list. */
typedef struct McuList {
  // Either both pointers are null or both are set; mcu_list_add_tail tests `tail` alone to detect
  // an empty list.
  void* head;
  void* tail;
} McuList;

// State shared by every open file, allocated on the first open and freed on the last release.
typedef struct McuCommDevice {
  struct semaphore transmit_lock;
  // `response` starts at 0 and counts response interrupts not yet consumed, so a sender blocks on
  // it until the handler for IRQ 22 has run.
  struct semaphore response;
  wait_queue_head_t recv_wait;
  // Changed only under s_open_lock.
  int open_count;
} McuCommDevice;

// The pools are static, so the interrupt handler and the tasklet take entries from a free list
// instead of allocating memory. An entry that is on no list belongs to the code that took it,
// which must put it back.
static McuPackageEntry TransmitArray[TRANS_ENTRIES];
static McuPackageEntry ReceiveArray[RECV_ENTRIES];
static McuPacketEntry PackageArray[PACK_ENTRIES];
static McuList FreeTransListRoot, NewTransListRoot;
static McuList FreeRecvListRoot, NewRecvListRoot;
static McuList FreePackListRoot, NewPackListRoot;
static DEFINE_SPINLOCK(s_lists);
static DEFINE_MUTEX(s_open_lock);
static DEFINE_MUTEX(s_send_lock);
// Null while no file is open; read and set under s_open_lock.
static McuCommDevice* s_device;
// Lives across tasklet runs, because the fragments of one package may arrive spread over several
// of them.
static McuPackageEntry* pMcuRequest; /* the package being collected, or null */
static struct tasklet_struct RecvTask;

/* ------------------------------------------------------------------ lists (callers hold s_lists) */

/* Every entry type starts with its `next` link. */
typedef struct McuLink {
  struct McuLink* next;
} McuLink;

// The `next` link is cleared first because the entry becomes the end of the list.
static void mcu_list_add_tail(McuList* l, void* entry) {
  McuLink* e = (McuLink*)entry;
  e->next = 0;
  if (l->tail) ((McuLink*)l->tail)->next = e;
  else l->head = e;
  l->tail = e;
}

// Puts back an entry that was taken but not delivered, so that it is the next one out again.
static void mcu_list_add_head(McuList* l, void* entry) {
  McuLink* e = (McuLink*)entry;
  e->next = (McuLink*)l->head;
  l->head = e;
  if (!l->tail) l->tail = e;
}

static void* mcu_list_take(McuList* l) {
  McuLink* e = (McuLink*)l->head;
  if (!e) return 0;
  l->head = e->next;
  // Taking the last entry must clear `tail` too; otherwise the next mcu_list_add_tail would link
  // behind an entry that has left the list.
  if (!l->head) l->tail = 0;
  e->next = 0;
  return e;
}

// Evaluates `expr` once with s_lists held and yields its value. The value is stored in a variable,
// so it cannot be void; callers that only add an entry write `(call, 0)` for that reason. `expr`
// must not take s_lists itself.
#define LOCKED(expr)                          \
  ({                                          \
    unsigned long kflags;                     \
    spin_lock_irqsave(&s_lists, kflags);      \
    __typeof__(expr) kresult = (expr);        \
    spin_unlock_irqrestore(&s_lists, kflags); \
    kresult;                                  \
  })

// Rebuilds all six lists from the pools, which discards whatever an earlier session left queued or
// half collected. It must run before the interrupts are requested, and while no entry is in use
// elsewhere.
static void McuComm_InitReq(void) {
  unsigned long flags;
  spin_lock_irqsave(&s_lists, flags);
  // The roots are zeroed before any entry is added, since a stale `tail` would make the first add
  // link behind an old entry.
  memset(&FreeTransListRoot, 0, sizeof(McuList));
  memset(&NewTransListRoot, 0, sizeof(McuList));
  memset(&FreeRecvListRoot, 0, sizeof(McuList));
  memset(&NewRecvListRoot, 0, sizeof(McuList));
  memset(&FreePackListRoot, 0, sizeof(McuList));
  memset(&NewPackListRoot, 0, sizeof(McuList));
  for (int i = 0; i < TRANS_ENTRIES; i++) mcu_list_add_tail(&FreeTransListRoot, &TransmitArray[i]);
  for (int i = 0; i < RECV_ENTRIES; i++) mcu_list_add_tail(&FreeRecvListRoot, &ReceiveArray[i]);
  for (int i = 0; i < PACK_ENTRIES; i++) mcu_list_add_tail(&FreePackListRoot, &PackageArray[i]);
  pMcuRequest = 0;
  spin_unlock_irqrestore(&s_lists, flags);
}

static McuPackageEntry* McuComm_GetFreeTrans(void) { return (McuPackageEntry*)LOCKED(mcu_list_take(&FreeTransListRoot)); }
static McuPackageEntry* McuComm_GetTrans(void) { return (McuPackageEntry*)LOCKED(mcu_list_take(&NewTransListRoot)); }
static void McuComm_AddNewTrans(McuPackageEntry* e) { LOCKED((mcu_list_add_tail(&NewTransListRoot, e), 0)); }
static void McuComm_FreeTrans(McuPackageEntry* e) { LOCKED((mcu_list_add_tail(&FreeTransListRoot, e), 0)); }

static McuPackageEntry* McuComm_GetRecv(void) { return (McuPackageEntry*)LOCKED(mcu_list_take(&NewRecvListRoot)); }
// Goes to the head, not the tail, to keep the packages in arrival order.
static void McuComm_RestoreRecv(McuPackageEntry* e) { LOCKED((mcu_list_add_head(&NewRecvListRoot, e), 0)); }
static void McuComm_FreeRecv(McuPackageEntry* e) { LOCKED((mcu_list_add_tail(&FreeRecvListRoot, e), 0)); }
static int McuComm_IsRecvDataReady(void) { return LOCKED(NewRecvListRoot.head != 0); }

/* Number of completed packages; *bytes the sum of (length + 1) over them. */
static int McuComm_FetchRecvDataSize(unsigned* bytes) {
  unsigned long flags;
  int n = 0;
  *bytes = 0;
  // The lock is held for the whole walk, so no entry can be taken and relinked under the loop. The
  // result is a snapshot that may be out of date once the lock is released.
  spin_lock_irqsave(&s_lists, flags);
  for (McuPackageEntry* e = (McuPackageEntry*)NewRecvListRoot.head; e; e = e->next) {
    *bytes += e->package.length + 1;
    n++;
  }
  spin_unlock_irqrestore(&s_lists, flags);
  return n;
}

/* ------------------------------------------------------------------ mailbox */

static u8 mbox_read(unsigned long phys) { return readb(KSEG1ADDR(phys)); }
// KSEG1 is the uncached MIPS segment, so each access goes to the mailbox registers and not to the
// data cache.
static void mbox_write(unsigned long phys, u8 v) { writeb(v, KSEG1ADDR(phys)); }
static void mbox_toggle(u8 bit) { mbox_write(MBOX_CONTROL, mbox_read(MBOX_CONTROL) ^ bit); }

/* Sends one package; -EINVAL when it is too large. */
static int McuComm_SendPackage(McuCommDevice* dev, const McuCommPackage* p) {
  const u32 length = p->length;
  /* The fragment count is taken modulo 256 on the wire; a length past 210 never fits 15 fragments
   * and is refused whole instead of being sent cut short. */
  if (length > MCUCOMM_MAX_DATA) {
    printk("task data is too large! len:%d\n", (int)length);
    return -EINVAL;
  }
  // Rounds up: 15 bytes give (15 + 13) / 14 = 2 fragments and 210 give 15. A length of 0 gives 0,
  // so an empty package sends nothing and still succeeds.
  const unsigned count = (length + MCUCOMM_FRAGMENT_DATA - 1) / MCUCOMM_FRAGMENT_DATA;
  for (unsigned k = 1; k <= count; k++) {
    const unsigned offset = MCUCOMM_FRAGMENT_DATA * (k - 1);
    // Every fragment but the last is full. For 40 bytes, the third has offset 28 and n = 12. The
    // subtraction cannot wrap, because `offset` is below `length` for each k up to `count`.
    const unsigned n = length - offset < MCUCOMM_FRAGMENT_DATA ? length - offset : MCUCOMM_FRAGMENT_DATA;
    down(&dev->transmit_lock);
    // Fragment 2 of 3 goes out as 0x32. Both values are at most 15 after the length check, so
    // neither spills into the other half.
    mbox_write(MBOX_TX_HEADER, (u8)((count << 4) | k));
    mbox_write(MBOX_TX_LENGTH, (u8)n);
    for (unsigned i = 0; i < n; i++) mbox_write(MBOX_TX_DATA + i, p->data[offset + i]);
    // Must follow the header, length and data writes, since it tells the microcontroller that the
    // fragment is complete.
    mbox_toggle(CONTROL_TX_TOGGLE);
    // Sleeps until mcu_comm_handle_resp posts the semaphore; the next fragment would otherwise
    // overwrite the registers. Neither a signal nor a timeout ends this wait.
    down(&dev->response);
    up(&dev->transmit_lock);
  }
  return 0;
}

static int mcu_transmit(McuCommDevice* dev, const void __user* arg) {
  McuPackageEntry* e = McuComm_GetFreeTrans();
  if (!e) return -ENOMEM;
  // The length arrives unchecked here; McuComm_SendPackage tests it before it touches the data.
  if (copy_from_user(&e->package, arg, sizeof(McuCommPackage))) {
    McuComm_FreeTrans(e);
    return -EFAULT;
  }
  McuComm_AddNewTrans(e);
  int result = 0;
  mutex_lock(&s_send_lock);
  // Drains the whole queue, including packages that other callers added. Entries leave this list
  // only under s_send_lock, so a caller that finds it empty knows its own package has already been
  // handled by the previous holder.
  while ((e = McuComm_GetTrans()) != 0) {
    result = McuComm_SendPackage(dev, &e->package);
    McuComm_FreeTrans(e);
  }
  mutex_unlock(&s_send_lock);
  return result;
}

/* ------------------------------------------------------------------ interrupts and joining */

static irqreturn_t mcu_comm_handle_intr(int irq, void* dev_id, struct pt_regs* regs) {
  (void)irq;
  (void)dev_id;
  (void)regs;
  unsigned long flags;
  spin_lock_irqsave(&s_lists, flags);
  // A record is secured before the mailbox is read, so a fragment is acknowledged only if there
  // was somewhere to store it.
  McuPacketEntry* e = (McuPacketEntry*)mcu_list_take(&FreePackListRoot);
  spin_unlock_irqrestore(&s_lists, flags);
  /* No room: the fragment stays in the mailbox unacknowledged. */
  if (!e) return IRQ_HANDLED;
  const u8 header = mbox_read(MBOX_RX_HEADER);
  e->packet.count = header >> 4;
  e->packet.number = header & 0x0F;
  e->packet.length = mbox_read(MBOX_RX_LENGTH) & 0x0F;
  // The four-bit mask still allows 15, one more than `data` holds, hence the clamp to 14.
  const unsigned n = e->packet.length < MCUCOMM_FRAGMENT_DATA ? e->packet.length : MCUCOMM_FRAGMENT_DATA;
  for (unsigned i = 0; i < n; i++) e->packet.data[i] = mbox_read(MBOX_RX_DATA + i);
  e->packet.length = (u8)n;
  spin_lock_irqsave(&s_lists, flags);
  mcu_list_add_tail(&NewPackListRoot, e);
  spin_unlock_irqrestore(&s_lists, flags);
  // The record is queued and the tasklet scheduled before the acknowledgement, which invites the
  // next fragment; this keeps the records in arrival order.
  tasklet_schedule(&RecvTask);
  mbox_toggle(CONTROL_RX_TOGGLE);
  return IRQ_HANDLED;
}

static irqreturn_t mcu_comm_handle_resp(int irq, void* dev_id, struct pt_regs* regs) {
  (void)irq;
  (void)regs;
  up(&((McuCommDevice*)dev_id)->response);
  return IRQ_HANDLED;
}

// Drains the fragment list and appends each payload to pMcuRequest. `data` is the device pointer
// given to tasklet_init.
static void RecvPackageAction(unsigned long data) {
  McuCommDevice* dev = (McuCommDevice*)data;
  unsigned long flags;
  int completed = 0;
  spin_lock_irqsave(&s_lists, flags);
  McuPacketEntry* f;
  while ((f = (McuPacketEntry*)mcu_list_take(&NewPackListRoot)) != 0) {
    // Only fragment number 1 starts a package. If no receive entry is free, pMcuRequest stays null
    // and the later fragments of that package are dropped as well.
    if (!pMcuRequest && f->packet.number == 1) {
      pMcuRequest = (McuPackageEntry*)mcu_list_take(&FreeRecvListRoot);
      if (pMcuRequest) pMcuRequest->package.length = 0;
    }
    if (pMcuRequest) {
      McuCommPackage* p = &pMcuRequest->package;
      // Keeps the copy inside `data` and the length within what the one-byte prefix of read() can
      // express.
      if (p->length + f->packet.length <= MCUCOMM_MAX_DATA) {
        memcpy(p->data + p->length, f->packet.data, f->packet.length);
        p->length += f->packet.length;
        if (f->packet.number == f->packet.count) {
          mcu_list_add_tail(&NewRecvListRoot, pMcuRequest);
          pMcuRequest = 0;
          completed = 1;
        }
      }
    }
    // Joined or dropped, the record returns to the pool for the interrupt handler.
    mcu_list_add_tail(&FreePackListRoot, f);
  }
  spin_unlock_irqrestore(&s_lists, flags);
  // One wake-up serves all packages completed in this run; each woken waiter checks the queue
  // again for itself.
  if (completed) wake_up_interruptible(&dev->recv_wait);
}

/* ------------------------------------------------------------------ file operations */

/* Waits until a package is queued: 0, -EAGAIN (non-blocking), -ERESTARTSYS (signal). */
static int mcu_wait_package(McuCommDevice* dev, struct file* file) {
  // Success means a package was queued at the moment of the check. The lock is not held on return,
  // so another reader may take it first.
  while (!McuComm_IsRecvDataReady()) {
    if (file->f_flags & O_NONBLOCK) return -EAGAIN;
    if (wait_event_interruptible(dev->recv_wait, McuComm_IsRecvDataReady())) return -ERESTARTSYS;
  }
  return 0;
}

static int mcu_receive(McuCommDevice* dev, struct file* file, void __user* arg) {
  const int rc = mcu_wait_package(dev, file);
  if (rc) return rc;
  McuPackageEntry* e = McuComm_GetRecv();
  if (!e) return 0;
  // The entry is off the list during the copy, which may sleep and so cannot run under the s_lists
  // spinlock.
  if (copy_to_user(arg, &e->package, sizeof(McuCommPackage))) {
    /* Not delivered: it stays the oldest package. */
    McuComm_RestoreRecv(e);
    return -EFAULT;
  }
  McuComm_FreeRecv(e);
  return 0;
}

static ssize_t mcu_comm_read(struct file* file, char __user* buf, size_t count, loff_t* pos) {
  (void)pos;
  McuCommDevice* dev = (McuCommDevice*)file->private_data;
  const int rc = mcu_wait_package(dev, file);
  if (rc) return rc;
  unsigned bytes = 0;
  McuComm_FetchRecvDataSize(&bytes);
  // With packages of 3, 20 and 1 bytes queued, `bytes` is 4 + 21 + 2 = 27. A `count` of 26 then
  // gives n = 26: the first two fill 25 bytes, the third would need 27 and goes back, and the call
  // returns 25.
  const size_t n = bytes < count ? bytes : count;
  u8* out = (u8*)kzalloc(n ? n : 1, GFP_KERNEL);
  if (!out) {
    printk("Kernel malloc failed!\n");
    return -ENOMEM;
  }
  size_t offset = 0;
  // Taken entries are kept until the copy to user space has succeeded, so that a failure can
  // requeue them.
  McuPackageEntry* taken[RECV_ENTRIES];
  int ntaken = 0;
  McuPackageEntry* e;
  while ((e = McuComm_GetRecv()) != 0) {
    if (offset + e->package.length + 1 > n) {
      printk("little buffer, cant read all data!\n");
      McuComm_RestoreRecv(e);
      break;
    }
    out[offset] = (u8)e->package.length;
    memcpy(out + offset + 1, e->package.data, e->package.length);
    offset += e->package.length + 1;
    taken[ntaken++] = e;
  }
  if (offset && copy_to_user(buf, out, offset)) {
    printk("copy to user failed!\n");
    /* Nothing was delivered: the packages go back, oldest first. */
    while (ntaken > 0) McuComm_RestoreRecv(taken[--ntaken]);
    kfree(out);
    return -EFAULT;
  }
  while (ntaken > 0) McuComm_FreeRecv(taken[--ntaken]);
  kfree(out);
  return (ssize_t)offset;
}

static unsigned int mcu_comm_poll(struct file* file, poll_table* wait) {
  McuCommDevice* dev = (McuCommDevice*)file->private_data;
  // Registers on the wait queue before testing readiness, so a package completed in between still
  // wakes the poller.
  poll_wait(file, &dev->recv_wait, wait);
  return McuComm_IsRecvDataReady() ? (POLLIN | POLLRDNORM) : 0;
}

static int mcu_comm_ioctl(struct inode* inode, struct file* file, unsigned int cmd, unsigned long arg) {
  (void)inode;
  McuCommDevice* dev = (McuCommDevice*)file->private_data;
  switch (cmd) {
    case MCUCOMM_IOC_TRANSMIT: return mcu_transmit(dev, (const void __user*)arg);
    case MCUCOMM_IOC_RECEIVE: return mcu_receive(dev, file, (void __user*)arg);
    default: return -ENOTTY;
  }
}

static int mcu_comm_open(struct inode* inode, struct file* file) {
  (void)inode;
  mutex_lock(&s_open_lock);
  if (!s_device) {
    printk("init device\n");
    McuCommDevice* dev = (McuCommDevice*)kzalloc(sizeof(McuCommDevice), GFP_KERNEL);
    if (!dev) {
      mutex_unlock(&s_open_lock);
      return -ENOMEM;
    }
    // Lists, semaphores, wait queue and tasklet must all be ready before request_irq, since a
    // handler may run as soon as it is installed.
    McuComm_InitReq();
    sema_init(&dev->transmit_lock, 1);
    sema_init(&dev->response, 0);
    init_waitqueue_head(&dev->recv_wait);
    tasklet_init(&RecvTask, RecvPackageAction, (unsigned long)dev);
    s_device = dev;
    // `dev` is the cookie of these shared interrupts: the response handler gets it as dev_id, and
    // free_irq uses it to find the right handler.
    if (request_irq(MCU_IRQ_INTR, mcu_comm_handle_intr, IRQF_SHARED, "MCU INTR Interrupt", dev) ||
        request_irq(MCU_IRQ_RESP, mcu_comm_handle_resp, IRQF_SHARED, "MCU Response Interrupt", dev))
      printk(KERN_ERR "mcu_comm: cannot install the mailbox interrupts\n");
  }
  s_device->open_count++;
  file->private_data = s_device;
  mutex_unlock(&s_open_lock);
  return 0;
}

static int mcu_comm_release(struct inode* inode, struct file* file) {
  (void)inode;
  mutex_lock(&s_open_lock);
  McuCommDevice* dev = (McuCommDevice*)file->private_data;
  file->private_data = 0;
  if (dev && --dev->open_count == 0) {
    printk("free device memory\n");
    // The order matters: once the interrupts are freed nothing schedules the tasklet any more,
    // tasklet_kill then waits out a pending run, and only after that can the device it uses be
    // freed.
    free_irq(MCU_IRQ_INTR, dev);
    free_irq(MCU_IRQ_RESP, dev);
    tasklet_kill(&RecvTask);
    s_device = 0;
    kfree(dev);
  }
  mutex_unlock(&s_open_lock);
  return 0;
}

// Initialised by position, so the entries must follow the member order of struct file_operations;
// a 0 leaves that operation unset.
static const struct file_operations mcu_comm_fops = {
    THIS_MODULE, 0, mcu_comm_read, 0, mcu_comm_poll, mcu_comm_ioctl, 0, 0, mcu_comm_open, mcu_comm_release,
};

// Registers only the character device; memory and interrupts are claimed by the first open.
static int __init mcu_comm_init(void) {
  const int rc = register_chrdev(MCUCOMM_MAJOR, MCUCOMM_DEVICE, &mcu_comm_fops);
  if (rc < 0) {
    printk(KERN_ERR "mcu_comm: cannot register major %d\n", MCUCOMM_MAJOR);
    return rc;
  }
  return 0;
}

static void __exit mcu_comm_cleanup(void) { unregister_chrdev(MCUCOMM_MAJOR, MCUCOMM_DEVICE); }

module_init(mcu_comm_init);
module_exit(mcu_comm_cleanup);
