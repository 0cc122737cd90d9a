/*
 * slavebridge: the two-CPU communication driver (/dev/cpu_comm, major 245).
 *
 * Programs on the main CPU call routines of the decoder firmware on the second CPU, and the
 * firmware calls routines of the main CPU, through a hardware mailbox: per direction a register
 * that raises an interrupt on the other CPU and a block of sixteen spare registers that carries
 * the message (calls in words 0-6, returns in words 8-14, six or more parameters in a small
 * buffer whose physical address travels instead). The main CPU's registers are written here; the
 * second CPU's arrive through IRQ 46 (its calls, returns and reset command) and IRQ 47 (its
 * acknowledgements). One master call and one master return are in flight at a time; messages from
 * the second CPU wait in two pools of 20 entries until a program collects them.
 *
 * The module also hands out blocks of the memory both CPUs share (corv_smm.cpp), keeps the shared
 * information area of named status buffers, and runs the reset handshake around a reload of the
 * second CPU. User space: slavebridge/slavebridge.h.
 *
 * Counts and addresses that come from the second CPU or from user space are checked before use:
 * a message carries at most 10 parameter words, and a parameter list the second CPU points at must
 * lie in its parameter area or in the shared region.
 */
#include "corv_smm.h"
#include "slavebridge/slavebridge.h"

KSHIM_MODULE_ANCHOR(slavebridge)

static unsigned long ShMemAddr;
static unsigned long ShMemSize;
static unsigned long SlaveMemAddr;
static unsigned long SlaveMemSize;
module_param(ShMemAddr, ulong, 0444);
MODULE_PARM_DESC(ShMemAddr, "Share Memory for 2CPU communication");
module_param(ShMemSize, ulong, 0444);
MODULE_PARM_DESC(ShMemSize, "Share Memory Size in bytes");
module_param(SlaveMemAddr, ulong, 0444);
MODULE_PARM_DESC(SlaveMemAddr, "Slave Memory Start Physical address");
module_param(SlaveMemSize, ulong, 0444);
MODULE_PARM_DESC(SlaveMemSize, "Slave Memory Size in bytes");
MODULE_DESCRIPTION("VeltraPro 2CPU communicaton driver");
MODULE_LICENSE("GPL");

#define CPU_COMM_NAME "/dev/cpu_comm"
#define CPU_COMM_MAJOR 245

#define CHIP_ID_REG 0x1B00001EUL
#define SLAVE0_CONTROL 0x15024000UL
#define SLAVE1_CONTROL 0x15024028UL
#define SLAVE_CMD_STATUS 0x15024040UL
#define MASTER_CMD 0x15024044UL
#define SLAVE_RESP_STATUS 0x15024048UL
#define MASTER_RESP 0x1502404CUL
#define IRQ_SLAVE_CALL 46
#define IRQ_SLAVE_RESP 47
#define UNCACHED_SPAN 0x20000000UL /* what the uncached window reaches */

#define ACK_PERIOD 768 /* 3 s of 256 Hz ticks */
#define RETURN_SLEEP 128
#define RESET_SLEEP_MS 200
#define REQUEST_POOL 20
#define PARAM_BULK_SIZE 256
#define PARAM_SLAVE_PART 128
#define MAX_PARAMS CPUCOMM_REQUEST_PARAMS
#define REGISTER_PARAMS 5

#define CTRL_IN_MEMORY 0x80000000u
#define CTRL_CALL_FLAG 0x40000000u
#define STATUS_VALID 0x80000000u
#define STATUS_RESET 0x40000000u

enum ChipFamily { FAMILY_NONE, FAMILY_BEXA, FAMILY_TARQ, FAMILY_ULBO, FAMILY_ULBE, FAMILY_ULBA };

unsigned long M_S_Spare_Reg0_Addr = 0x15024080UL;
unsigned long S_M_Spare_Reg0_Addr = 0x150240C0UL;
unsigned long Spin_Lock_Addr = 0x15024060UL;

/* ------------------------------------------------------------------ registers */

static u32 RegRead(unsigned long phys) { return readl(KSEG1ADDR(phys)); }
static void RegWrite(unsigned long phys, u32 v) { writel(v, KSEG1ADDR(phys)); }
static u32 SlaveSpareRead(int w) { return RegRead(S_M_Spare_Reg0_Addr + 4 * w); }
static u32 MasterSpareRead(int w) { return RegRead(M_S_Spare_Reg0_Addr + 4 * w); }
void MasterSpareWrite(int w, u32 value) { RegWrite(M_S_Spare_Reg0_Addr + 4 * w, value); }

/* Reads the chip id and chooses the register set; prints the chip code at load only. */
static enum ChipFamily SelectRegisterSet(int print_code) {
  const u16 id = readw(KSEG1ADDR(CHIP_ID_REG));
  const unsigned family = id >> 8;
  int code = -1;
  enum ChipFamily f = FAMILY_NONE;
  int tarq_set = 0;
  if (family == 0x88) {
    const unsigned rev = id & 0x1F;
    f = FAMILY_BEXA;
    if (rev <= 2) code = 0x400 + (int)rev;
    else {
      printk("Unknown Bexa Revision: %d\n", rev);
      code = 0x403;
    }
  } else if (family == 0x89) {
    const unsigned rev = id & 0x1F;
    f = FAMILY_TARQ;
    tarq_set = 1;
    if (rev <= 1) code = 0x500 + (int)rev;
    else {
      printk("Unknown Tarq Revision: %d\n", rev);
      code = 0x502;
    }
  } else if (family == 0x8A) {
    const unsigned rev = id & 0x07;
    f = FAMILY_ULBO;
    if (rev == 0) code = 0x550;
    else {
      printk("Unknown Ulbo Revision: %d\n", rev);
      code = 0x552;
    }
  } else if (family == 0x90) {
    const unsigned rev = id & 0x07;
    f = FAMILY_ULBE;
    tarq_set = 1;
    if (rev == 0) code = 0x610;
    else {
      printk("Unknown Ulbe Revision: %d\n", rev);
      code = 0x612;
    }
  } else if (family == 0x91) {
    const unsigned rev = id & 0x07;
    f = FAMILY_ULBA;
    if (rev <= 1) code = 0x710 + (int)rev;
    else {
      printk("Unknown Ulba Revision: %d\n", rev);
      code = 0x712;
    }
  } else if (id == 0) {
    printk("Not support chip old than Bexa\n");
  } else {
    printk("Unkown ChipID ID\n");
  }
  if (tarq_set) {
    M_S_Spare_Reg0_Addr = 0x15024080UL;
    S_M_Spare_Reg0_Addr = 0x150240C0UL;
    Spin_Lock_Addr = 0x15024060UL;
  } else {
    M_S_Spare_Reg0_Addr = 0x15024100UL;
    S_M_Spare_Reg0_Addr = 0x15024140UL;
    Spin_Lock_Addr = 0x15024080UL;
  }
  if (print_code) printk("cpu_comm: CorvVeltraChipID = %#x\n", (unsigned)code);
  return f;
}

/* ------------------------------------------------------------------ request pools */

typedef struct CommEntry {
  CommRequest req;
  struct CommEntry* next;
  u32 generation; /* of the pools when the entry was taken */
} CommEntry;

typedef struct CommList {
  CommEntry* first;
  CommEntry* last;
} CommList;

static CommEntry CallArray[REQUEST_POOL];
static CommEntry ReturnArray[REQUEST_POOL];
static CommList FreeCallListRoot, NewCallListRoot, FreeReturnListRoot, NewReturnListRoot;
static struct semaphore CallListSem, ReturnListSem, CallResSem, ReturnResSem;
/* Moves when the pools are filled again at the end of a reset: an entry taken before then is
 * already free again and must not be given back a second time. */
static u32 pool_generation;

static void ListAppend(CommList* l, CommEntry* e) {
  e->next = NULL;
  if (l->last) l->last->next = e;
  else l->first = e;
  l->last = e;
}

/* Takes the first entry for which `match` holds (all when null). */
static CommEntry* ListTake(CommList* l, int (*match)(const CommEntry*, u16), u16 session) {
  CommEntry* prev = NULL;
  for (CommEntry* e = l->first; e; prev = e, e = e->next) {
    if (match && !match(e, session)) continue;
    if (prev) prev->next = e->next;
    else l->first = e->next;
    if (l->last == e) l->last = prev;
    e->next = NULL;
    return e;
  }
  return NULL;
}

static int SessionIs(const CommEntry* e, u16 session) { return e->req.session == session; }

static void FillPools(void) {
  pool_generation++;
  FreeCallListRoot.first = FreeCallListRoot.last = NULL;
  NewCallListRoot.first = NewCallListRoot.last = NULL;
  FreeReturnListRoot.first = FreeReturnListRoot.last = NULL;
  NewReturnListRoot.first = NewReturnListRoot.last = NULL;
  for (int i = 0; i < REQUEST_POOL; i++) {
    ListAppend(&FreeCallListRoot, &CallArray[i]);
    ListAppend(&FreeReturnListRoot, &ReturnArray[i]);
  }
}

/* At the first open: empty pools and fresh locks. */
static void Comm_InitReq(void) {
  FillPools();
  sema_init(&CallListSem, 1);
  sema_init(&ReturnListSem, 1);
  sema_init(&CallResSem, REQUEST_POOL);
  sema_init(&ReturnResSem, REQUEST_POOL);
}

/* At the end of a reset: every queued message is dropped. The locks stay (callers may wait on
 * them); the free counts go back to the whole pool. */
static void Comm_ResetReq(void) {
  down(&CallListSem);
  down(&ReturnListSem);
  FillPools();
  while (down_trylock(&CallResSem) == 0) {
  }
  while (down_trylock(&ReturnResSem) == 0) {
  }
  for (int i = 0; i < REQUEST_POOL; i++) {
    up(&CallResSem);
    up(&ReturnResSem);
  }
  up(&ReturnListSem);
  up(&CallListSem);
}

/* A free entry, or null when the pool is used up: the message is then refused rather than held,
 * so a pool nobody drains never stalls the mailbox. */
static CommEntry* Comm_GetFreeCall(void) {
  if (down_trylock(&CallResSem)) return NULL;
  down(&CallListSem);
  CommEntry* e = ListTake(&FreeCallListRoot, NULL, 0);
  if (e) e->generation = pool_generation;
  up(&CallListSem);
  return e;
}

static CommEntry* Comm_GetFreeReturn(void) {
  if (down_trylock(&ReturnResSem)) return NULL;
  down(&ReturnListSem);
  CommEntry* e = ListTake(&FreeReturnListRoot, NULL, 0);
  if (e) e->generation = pool_generation;
  up(&ReturnListSem);
  return e;
}

static void Comm_AddNewCall(CommEntry* e) {
  down(&CallListSem);
  ListAppend(&NewCallListRoot, e);
  up(&CallListSem);
}

static void Comm_AddNewReturn(CommEntry* e) {
  down(&ReturnListSem);
  ListAppend(&NewReturnListRoot, e);
  up(&ReturnListSem);
}

static CommEntry* Comm_GetCall(void) {
  down(&CallListSem);
  CommEntry* e = ListTake(&NewCallListRoot, NULL, 0);
  up(&CallListSem);
  return e;
}

static CommEntry* Comm_GetReturn(u16 session) {
  down(&ReturnListSem);
  CommEntry* e = ListTake(&NewReturnListRoot, SessionIs, session);
  up(&ReturnListSem);
  return e;
}

static void Comm_FreeCall(CommEntry* e) {
  down(&CallListSem);
  if (e->generation == pool_generation) {
    ListAppend(&FreeCallListRoot, e);
    up(&CallResSem);
  }
  up(&CallListSem);
}

static void Comm_FreeReturn(CommEntry* e) {
  down(&ReturnListSem);
  if (e->generation == pool_generation) {
    ListAppend(&FreeReturnListRoot, e);
    up(&ReturnResSem);
  }
  up(&ReturnListSem);
}

static void Comm_ShowNewReturn(void) {
  down(&ReturnListSem);
  for (CommEntry* e = NewReturnListRoot.first; e; e = e->next)
    printk("Index:%d, SessionID:%#08x\n", (int)(e - ReturnArray), e->req.session);
  up(&ReturnListSem);
}

/* ------------------------------------------------------------------ device state */

typedef struct CpuCommDevice {
  u32 call_refused;     /* bit 3 of the last command acknowledgement, or 1 after a reset */
  u32 ret_refused;      /* the same for return acknowledgements */
  u32 ret_event_count;  /* one per return received and one per reset */
  u32 slave_call_count;
  u8* info_base; /* the shared information area, uncached; null until created */
  u32 info_phys;
  u32 info_len;
  wait_queue_head_t ret_wait;
  struct semaphore pending_calls;
  struct semaphore call_lock;
  struct semaphore ret_lock;
  struct semaphore info_lock;
  struct completion cmd_ack;
  struct completion ret_ack;
  struct completion slave_reset;
  int open_count;
} CpuCommDevice;

static CpuCommDevice* cpu_comm_dev;
static DECLARE_MUTEX(CPUCommDevSem);
static struct semaphore MasterCmdRegSem, MasterRespRegSem;
static struct workqueue_struct* call_wq;
static struct workqueue_struct* ret_wq;
static struct work_struct call_work, ret_work;

static u8* ExtParamBulk; /* uncached */
static u32 ExtParamBulkPhys;
static u8* CallParamStart;
static u8* RetParamStart;

static u16 call_session_id = 1;
static u16 ret_session_id = 1;
static u8 slave_call_session_id;
static u8 slave_ret_session_id;
static long MasterCalls, SlaveReturns, ReadSlaveReturns;
static int bMasterReset;
static int bSlaveReady;

static int Load32(const u32* p) { return (int)__atomic_load_n(p, __ATOMIC_SEQ_CST); }
static void Store32(u32* p, u32 v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

static int IsMasterReset(void) { return __atomic_load_n(&bMasterReset, __ATOMIC_SEQ_CST); }

static int IsSlaveReady(void) {
  if (!__atomic_load_n(&bSlaveReady, __ATOMIC_SEQ_CST) && (SlaveSpareRead(15) & 1))
    __atomic_store_n(&bSlaveReady, 1, __ATOMIC_SEQ_CST);
  return __atomic_load_n(&bSlaveReady, __ATOMIC_SEQ_CST);
}

/* Writes the start-up descriptor for the second CPU into words 8-11 of the master-to-slave block. */
static void WriteStartupDescriptor(void) {
  MasterSpareWrite(8, (u32)ShMemSize);
  MasterSpareWrite(9, (u32)ShMemAddr);
  MasterSpareWrite(10, 0x80);
  MasterSpareWrite(11, ExtParamBulkPhys + PARAM_SLAVE_PART);
}

static void UpdateMailboxRegister(unsigned long reg, struct semaphore* sem, u32 value, int shift) {
  down(sem);
  u32 v = RegRead(reg) & 0x000F000Fu;
  v &= ~(0xFu << shift);
  v |= (value & 0xFu) << shift;
  RegWrite(reg, v | 0x80000000u);
  up(sem);
}

static void CmdIntrSlave(u32 value, int shift) { UpdateMailboxRegister(MASTER_CMD, &MasterCmdRegSem, value, shift); }
static void RespIntrSlave(u32 value, int shift) { UpdateMailboxRegister(MASTER_RESP, &MasterRespRegSem, value, shift); }

/* Reads `count` (at most 10) parameter words of a message from the second CPU: from the spare
 * registers at `first`, or, with `in_memory`, from the physical address in that register, which
 * must lie in the second CPU's parameter area or in the shared region. */
static int ReadSlaveParams(int first, u32 count, int in_memory, u32* out) {
  if (count > MAX_PARAMS) return -1;
  if (!in_memory) {
    if (count > REGISTER_PARAMS) return -1;
    for (u32 i = 0; i < count; i++) out[i] = SlaveSpareRead(first + (int)i);
    return 0;
  }
  const u64 phys = SlaveSpareRead(first), end = phys + 4ull * count;
  const u64 area = ExtParamBulkPhys + PARAM_SLAVE_PART;
  const int in_area = phys >= area && end <= area + PARAM_SLAVE_PART;
  const int in_shared = phys >= ShMemAddr && end <= (u64)ShMemAddr + ShMemSize;
  if (!in_area && !in_shared) return -1;
  for (u32 i = 0; i < count; i++) out[i] = readl(KSEG1ADDR(phys + 4 * i));
  return 0;
}

/* ------------------------------------------------------------------ interrupts and work */

static irqreturn_t cpu_comm_handle_slaveresp(int irq, void* dev_id, struct pt_regs* regs) {
  CpuCommDevice* dev = (CpuCommDevice*)dev_id;
  (void)irq;
  (void)regs;
  const u32 s = RegRead(SLAVE_RESP_STATUS);
  if (!(s & STATUS_VALID)) return IRQ_HANDLED;
  if ((s & 3) == (call_session_id & 3u)) {
    Store32(&dev->call_refused, s & 8);
    call_session_id++;
    complete(&dev->cmd_ack);
  }
  if (((s >> 16) & 3) == (ret_session_id & 3u)) {
    Store32(&dev->ret_refused, (s >> 16) & 8);
    ret_session_id++;
    complete(&dev->ret_ack);
  }
  return IRQ_HANDLED;
}

static irqreturn_t cpu_comm_handle_slavecommand(int irq, void* dev_id, struct pt_regs* regs) {
  CpuCommDevice* dev = (CpuCommDevice*)dev_id;
  (void)irq;
  (void)regs;
  const u32 s = RegRead(SLAVE_CMD_STATUS);
  if (!(s & STATUS_VALID)) return IRQ_HANDLED;
  if (s & STATUS_RESET) {
    printk("Get reset cmd from Slave! status:%#x\n", s);
    complete(&dev->slave_reset);
    return IRQ_HANDLED;
  }
  if ((s & 3) != (slave_call_session_id & 3u)) {
    slave_call_session_id = (u8)(s & 3);
    queue_work(call_wq, &call_work);
  }
  if (((s >> 16) & 3) != (slave_ret_session_id & 3u)) {
    slave_ret_session_id = (u8)((s >> 16) & 3);
    queue_work(ret_wq, &ret_work);
  }
  return IRQ_HANDLED;
}

static void call_action(void* data) {
  CpuCommDevice* dev = (CpuCommDevice*)data;
  const u32 s = SlaveSpareRead(0);
  CommEntry* e = IsMasterReset() ? NULL : Comm_GetFreeCall();
  if (!e) {
    printk("#### CPUComm reset OR no Buffer. Reset:%d, pRequest:%#x, status:%#x\n", IsMasterReset(), 0u, s);
    RespIntrSlave((s & 3) | 8, 0);
    return;
  }
  const u32 count = (s >> 24) & 0xF;
  memset(&e->req, 0, sizeof e->req);
  if (ReadSlaveParams(2, count, (s & CTRL_IN_MEMORY) != 0, e->req.param) != 0) {
    printk("<3>cpu_comm: slave call with %u parameters refused, status:%#x\n", count, s);
    Comm_FreeCall(e);
    RespIntrSlave((s & 3) | 8, 0);
    return;
  }
  e->req.id = SlaveSpareRead(1);
  e->req.count = (u16)count;
  e->req.session = (u16)(s & 0xFFFF);
  e->req.flags = (s & CTRL_CALL_FLAG) ? CPUCOMM_FLAG_CALL : 0;
  Comm_AddNewCall(e);
  __atomic_add_fetch(&dev->slave_call_count, 1, __ATOMIC_SEQ_CST);
  up(&dev->pending_calls);
  RespIntrSlave(s & 3, 0);
}

static void ret_action(void* data) {
  CpuCommDevice* dev = (CpuCommDevice*)data;
  const u32 s = SlaveSpareRead(8);
  const u32 count = (s >> 24) & 0xF;
  CommEntry* e = Comm_GetFreeReturn();
  if (!e) {
    printk("!!!!No Buffer. Get return, status:%#x\n", s);
    wake_up_all(&dev->ret_wait);
    RespIntrSlave((s & 3) | 8, 16);
    return;
  }
  memset(&e->req, 0, sizeof e->req);
  if (count != CPUCOMM_NO_PARAMS && ReadSlaveParams(10, count, (s & CTRL_IN_MEMORY) != 0, e->req.param) != 0) {
    printk("<3>cpu_comm: return with %u parameters refused, status:%#x\n", count, s);
    Comm_FreeReturn(e);
    RespIntrSlave((s & 3) | 8, 16);
    return;
  }
  e->req.count = (u16)count;
  e->req.session = (u16)SlaveSpareRead(9);
  Comm_AddNewReturn(e);
  __atomic_add_fetch(&dev->ret_event_count, 1, __ATOMIC_SEQ_CST);
  __atomic_add_fetch(&SlaveReturns, 1, __ATOMIC_SEQ_CST);
  wake_up_all(&dev->ret_wait);
  RespIntrSlave(s & 3, 16);
}

/* ------------------------------------------------------------------ open and release */

static int cpu_comm_open(struct inode* inode, struct file* file) {
  (void)inode;
  if (down_interruptible(&CPUCommDevSem)) return -ERESTARTSYS;
  if (!cpu_comm_dev) {
    CpuCommDevice* dev = (CpuCommDevice*)kzalloc(sizeof(CpuCommDevice), GFP_KERNEL);
    if (!dev) {
      up(&CPUCommDevSem);
      return -ENOMEM;
    }
    Comm_InitReq();
    init_waitqueue_head(&dev->ret_wait);
    sema_init(&dev->pending_calls, 0);
    sema_init(&dev->call_lock, 1);
    sema_init(&dev->ret_lock, 1);
    sema_init(&dev->info_lock, 1);
    init_completion(&dev->cmd_ack);
    init_completion(&dev->ret_ack);
    init_completion(&dev->slave_reset);
    sema_init(&MasterCmdRegSem, 1);
    sema_init(&MasterRespRegSem, 1);
    call_wq = create_singlethread_workqueue("CPUCommNewCall");
    ret_wq = create_singlethread_workqueue("CPUCommNewRet");
    INIT_WORK(&call_work, call_action, dev);
    INIT_WORK(&ret_work, ret_action, dev);
    /* Both sides start their sessions again, as at the end of a reset. */
    call_session_id = ret_session_id = 1;
    slave_call_session_id = slave_ret_session_id = 0;
    RegWrite(MASTER_CMD, 0);
    RegWrite(MASTER_RESP, 0);
    cpu_comm_dev = dev;
    /* Without its interrupts the device could never hear the second CPU: refuse the open. */
    int r = request_irq(IRQ_SLAVE_CALL, cpu_comm_handle_slavecommand, IRQF_SHARED, "Slave CPU Call Interrupt", dev);
    if (r == 0) {
      r = request_irq(IRQ_SLAVE_RESP, cpu_comm_handle_slaveresp, IRQF_SHARED, "Slave CPU Response Interrupt", dev);
      if (r) free_irq(IRQ_SLAVE_CALL, dev);
    }
    if (r) {
      printk("<3>cpu_comm: cannot get the mailbox interrupts: %d\n", r);
      cpu_comm_dev = NULL;
      destroy_workqueue(call_wq);
      destroy_workqueue(ret_wq);
      kfree(dev);
      up(&CPUCommDevSem);
      return r;
    }
    MasterSpareWrite(15, MasterSpareRead(15) | 1);
  }
  cpu_comm_dev->open_count++;
  file->private_data = cpu_comm_dev;
  up(&CPUCommDevSem);
  return 0;
}

static int cpu_comm_release(struct inode* inode, struct file* file) {
  (void)inode;
  if (down_interruptible(&CPUCommDevSem)) return -ERESTARTSYS;
  CpuCommDevice* dev = cpu_comm_dev;
  if (dev && --dev->open_count == 0) {
    free_irq(IRQ_SLAVE_RESP, dev);
    free_irq(IRQ_SLAVE_CALL, dev);
    destroy_workqueue(call_wq);
    destroy_workqueue(ret_wq);
    call_wq = ret_wq = NULL;
    if (dev->info_base) Corv_SMM_Free(dev->info_phys);
    cpu_comm_dev = NULL;
    kfree(dev);
    MasterSpareWrite(15, MasterSpareRead(15) & ~1u);
  }
  file->private_data = NULL;
  up(&CPUCommDevSem);
  return 0;
}

/* ------------------------------------------------------------------ message flows */

/* Waits for an acknowledgement in periods of 3 s; only the acknowledgement (or a reset, which
 * delivers one) ends it. A pending signal ends each period at once, so the wait then sleeps out the
 * period instead of spinning. */
static void WaitAcknowledgement(struct completion* ack, int is_return, u16 session) {
  for (;;) {
    long r = wait_for_completion_interruptible_timeout(ack, ACK_PERIOD);
    if (r > 0) return;
    if (is_return)
      printk("[H]AVMIPS no reponse, wait ret ACK for ret_session_id:%#x timeout! ret=%d\n", session, (int)r);
    else
      printk("[H]AVMIPS no reponse, wait cmd ACK for call_session_id:%#x timeout! ret=%d\n", session, (int)r);
    if (r < 0 && wait_for_completion_timeout(ack, ACK_PERIOD) > 0) return;
  }
}

/* Puts a message's parameters in the registers from `first`, or in `area` with its address there. */
static u32 WriteMasterParams(const CommRequest* req, int first, u8* area, u32 area_phys) {
  if (req->count < 6) {
    for (u32 i = 0; i < req->count; i++) MasterSpareWrite(first + (int)i, req->param[i]);
    return 0;
  }
  for (u32 i = 0; i < req->count; i++) writel(req->param[i], area + 4 * i);
  MasterSpareWrite(first, area_phys);
  return CTRL_IN_MEMORY;
}

static int MasterCall(CpuCommDevice* dev, unsigned long arg) {
  CommRequest req;
  if (copy_from_user(&req, (void __user*)arg, sizeof req)) return -EFAULT;
  if (req.count > MAX_PARAMS) {
    printk("Invalid param count: %d !!\n", req.count);
    return -EAGAIN;
  }
  if (!IsSlaveReady()) return -EAGAIN;
  if (IsMasterReset()) return -ERESTARTSYS;
  if (down_interruptible(&dev->call_lock)) {
    printk("\nrequest master call sem failed\n");
    return -EAGAIN;
  }
  if (IsMasterReset()) {
    up(&dev->call_lock);
    return -ERESTARTSYS;
  }
  const u16 session = call_session_id;
  req.session = session;
  u32 control = session | ((req.flags & 1) ? CTRL_CALL_FLAG : 0) | ((u32)(req.count & 0xF) << 24);
  MasterSpareWrite(1, req.id);
  control |= WriteMasterParams(&req, 2, CallParamStart, ExtParamBulkPhys);
  MasterSpareWrite(0, control);
  CmdIntrSlave(session & 3, 0);
  WaitAcknowledgement(&dev->cmd_ack, 0, session);
  int result = 0;
  if (Load32(&dev->call_refused)) {
    printk("Send Master Call failed\n");
    result = -EAGAIN;
  } else {
    __atomic_add_fetch(&MasterCalls, 1, __ATOMIC_SEQ_CST);
  }
  up(&dev->call_lock);
  if (result == 0 && copy_to_user((void __user*)arg, &req, sizeof req)) return -EFAULT;
  return result;
}

static int MasterReturn(CpuCommDevice* dev, unsigned long arg) {
  CommRequest req;
  if (copy_from_user(&req, (void __user*)arg, sizeof req)) return -EFAULT;
  if (req.count > MAX_PARAMS && req.count != CPUCOMM_NO_PARAMS) {
    printk("Invalid param count: %d !!\n", req.count);
    return -EAGAIN;
  }
  if (!IsSlaveReady()) return -EAGAIN;
  if (IsMasterReset()) return -ERESTARTSYS;
  if (down_interruptible(&dev->ret_lock)) return -EAGAIN;
  if (IsMasterReset()) {
    up(&dev->ret_lock);
    return -ERESTARTSYS;
  }
  const u16 session = ret_session_id;
  u32 control = session | ((u32)(req.count & 0xF) << 24);
  MasterSpareWrite(9, req.session);
  if (req.count != CPUCOMM_NO_PARAMS) control |= WriteMasterParams(&req, 10, RetParamStart, ExtParamBulkPhys + 64);
  MasterSpareWrite(8, control);
  CmdIntrSlave(session & 3, 16);
  WaitAcknowledgement(&dev->ret_ack, 1, session);
  int result = 0;
  if (Load32(&dev->ret_refused)) {
    printk("Send Master Return failed\n");
    result = -EAGAIN;
  }
  up(&dev->ret_lock);
  return result;
}

static int GetSlaveCall(CpuCommDevice* dev, unsigned long arg) {
  if (down_interruptible(&dev->pending_calls)) return -ERESTARTSYS;
  CommEntry* e = Comm_GetCall();
  if (!e) {
    printk("Find no matched slave call, should not happen\n");
    return -ENODATA;
  }
  const int fault = copy_to_user((void __user*)arg, &e->req, sizeof e->req) != 0;
  Comm_FreeCall(e);
  return fault ? -EFAULT : 0;
}

static int GetReturn(CpuCommDevice* dev, unsigned long arg) {
  CommRequest req;
  if (copy_from_user(&req, (void __user*)arg, sizeof req)) return -EFAULT;
  const u16 session = req.session;
  int budget = 100, attempts = 0;
  for (;;) {
    const u32 seen = (u32)Load32(&dev->ret_event_count);
    CommEntry* e = Comm_GetReturn(session);
    if (e) {
      __atomic_add_fetch(&ReadSlaveReturns, 1, __ATOMIC_SEQ_CST);
      const int fault = copy_to_user((void __user*)arg, &e->req, sizeof e->req) != 0;
      Comm_FreeReturn(e);
      return fault ? -EFAULT : 0;
    }
    if (IsMasterReset()) {
      printk("-ERESTARTSYS=%d\n", -ERESTARTSYS);
      return -ERESTARTSYS;
    }
    if (++attempts >= 9) printk("[H]AVMips no response, wait for sessionID:%#x, %d times\n", session, attempts);
    if ((u32)Load32(&dev->ret_event_count) == seen) {
      long r = wait_event_interruptible_timeout(dev->ret_wait, (u32)Load32(&dev->ret_event_count) != seen, RETURN_SLEEP);
      budget -= r == 0 ? 10 : 5;
    } else {
      budget -= 5;
    }
    if (budget < 0) return -EAGAIN;
  }
}

/* ------------------------------------------------------------------ shared information area */

static int CreateShareInfo(CpuCommDevice* dev, unsigned long arg) {
  CpuCommMemInfo info;
  if (copy_from_user(&info, (void __user*)arg, sizeof info)) return -EFAULT;
  if (down_interruptible(&dev->info_lock)) return -ERESTARTSYS;
  if (!dev->info_base && info.size > 0) {
    const unsigned long phys = Corv_SMM_Malloc(info.size);
    if (phys) {
      dev->info_phys = (u32)phys;
      dev->info_len = info.size;
      dev->info_base = (u8*)KSEG1ADDR(phys);
      for (u32 i = 0; i < info.size; i++) writeb(0, dev->info_base + i);
    }
  }
  info.address = dev->info_base ? dev->info_phys : 0;
  info.size = dev->info_base ? dev->info_len : 0;
  up(&dev->info_lock);
  if (copy_to_user((void __user*)arg, &info, sizeof info)) return -EFAULT;
  return 0;
}

/* Finds or creates entry `id`. The sizes in the area are the second CPU's as much as ours: every
 * step is bounded by the area's length. A new entry's size is rounded up to whole words so the
 * entries after it stay word aligned. */
static u32 FindOrCreateEntry(CpuCommDevice* dev, u32 id, u32 size) {
  const u64 len = dev->info_len;
  u64 o = 0;
  while (o + 8 <= len) {
    const u32 entry_id = readl(dev->info_base + o);
    if (entry_id == 0) break;
    if (entry_id == id) return dev->info_phys + (u32)o + 8;
    o += 8 + (u64)readl(dev->info_base + o + 4);
  }
  const u64 stored = ((u64)size + 3) & ~(u64)3;
  if (id == 0 || o + 8 + stored >= len) {
    printk("Share Buffer is too small\n");
    return 0;
  }
  writel(id, dev->info_base + o);
  writel((u32)stored, dev->info_base + o + 4);
  return dev->info_phys + (u32)o + 8;
}

static int SingleInfo(CpuCommDevice* dev, unsigned long arg) {
  CpuCommSingleInfo info;
  if (copy_from_user(&info, (void __user*)arg, sizeof info)) return -EFAULT;
  if (down_interruptible(&dev->info_lock)) return -ERESTARTSYS;
  info.address = 0;
  if (dev->info_base) {
    HwLockTake();
    info.address = FindOrCreateEntry(dev, info.id, info.size);
    HwLockRelease();
  }
  up(&dev->info_lock);
  if (copy_to_user((void __user*)arg, &info, sizeof info)) return -EFAULT;
  return 0;
}

/* ------------------------------------------------------------------ reset */

static int Reset(CpuCommDevice* dev, unsigned long on) {
  printk("CPU Comm is going to be reset... value=%#x\n", (unsigned)on);
  if (on) {
    const enum ChipFamily family = SelectRegisterSet(0);
    RegWrite(SLAVE0_CONTROL, 0);
    if (family == FAMILY_ULBO || family == FAMILY_ULBA) RegWrite(SLAVE1_CONTROL, 0);
    __atomic_store_n(&bMasterReset, 1, __ATOMIC_SEQ_CST);
    __atomic_store_n(&bSlaveReady, 0, __ATOMIC_SEQ_CST);
    Store32(&dev->call_refused, 1);
    complete(&dev->cmd_ack);
    Store32(&dev->ret_refused, 1);
    complete(&dev->ret_ack);
    msleep(RESET_SLEEP_MS);
    __atomic_add_fetch(&dev->ret_event_count, 1, __ATOMIC_SEQ_CST);
    wake_up_all(&dev->ret_wait);
    msleep(RESET_SLEEP_MS);
    WriteStartupDescriptor();
    INIT_COMPLETION(dev->slave_reset);
    return 0;
  }
  if (!IsMasterReset()) return 0;
  /* No work item touches the pools while they are filled again. */
  flush_workqueue(call_wq);
  flush_workqueue(ret_wq);
  Comm_ResetReq();
  while (down_trylock(&dev->pending_calls) == 0) {
  }
  HwLockRelease();
  INIT_COMPLETION(dev->cmd_ack);
  INIT_COMPLETION(dev->ret_ack);
  call_session_id = ret_session_id = 1;
  slave_call_session_id = slave_ret_session_id = 0;
  MasterCalls = SlaveReturns = ReadSlaveReturns = 0;
  RegWrite(MASTER_CMD, 0);
  RegWrite(MASTER_RESP, 0);
  for (;;) {
    long r = wait_for_completion_interruptible_timeout(&dev->slave_reset, ACK_PERIOD);
    if (r != 0) break;
    printk("[H]AVMIPS no reponse, wait AV MIPS reset command timeout! \n");
  }
  __atomic_store_n(&bMasterReset, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&bSlaveReady, 0, __ATOMIC_SEQ_CST);
  return 0;
}

/* ------------------------------------------------------------------ ioctl */

static int cpu_comm_ioctl(struct inode* inode, struct file* file, unsigned int cmd, unsigned long arg) {
  (void)inode;
  CpuCommDevice* dev = (CpuCommDevice*)file->private_data;
  if (!dev) return -ENODEV;
  switch (cmd) {
    case CPUCOMM_IOC_MASTER_CALL: return MasterCall(dev, arg);
    case CPUCOMM_IOC_MASTER_RETURN: return MasterReturn(dev, arg);
    case CPUCOMM_IOC_GET_SLAVE_CALL: return GetSlaveCall(dev, arg);
    case CPUCOMM_IOC_GET_RETURN: return GetReturn(dev, arg);
    case CPUCOMM_IOC_SHOW_STATUS:
      printk("MasterCalls:%ld, SlaveReturns:%ld, ReadSlaveReturns:%ld, RetFlag:%ld \n", MasterCalls, SlaveReturns,
             ReadSlaveReturns, (long)Load32(&dev->ret_event_count));
      Comm_ShowNewReturn();
      return 0;
    case CPUCOMM_IOC_SMM_MALLOC: {
      CpuCommMemInfo info;
      if (copy_from_user(&info, (void __user*)arg, sizeof info)) return -EFAULT;
      info.address = (u32)Corv_SMM_Malloc(info.size);
      return copy_to_user((void __user*)arg, &info, sizeof info) ? -EFAULT : 0;
    }
    case CPUCOMM_IOC_SMM_FREE: return Corv_SMM_Free(arg) == 0 ? 0 : -EINVAL;
    case CPUCOMM_IOC_SMM_SHOW: return Corv_SMM_Show();
    case CPUCOMM_IOC_GET_SHMEM:
    case CPUCOMM_IOC_GET_SLAVEMEM: {
      CpuCommMemInfo info;
      info.address = (u32)(cmd == CPUCOMM_IOC_GET_SHMEM ? ShMemAddr : SlaveMemAddr);
      info.size = (u32)(cmd == CPUCOMM_IOC_GET_SHMEM ? ShMemSize : SlaveMemSize);
      return copy_to_user((void __user*)arg, &info, sizeof info) ? -EFAULT : 0;
    }
    case CPUCOMM_IOC_GET_STATE: {
      const s32 state = IsMasterReset() ? -1 : IsSlaveReady();
      return copy_to_user((void __user*)arg, &state, sizeof state) ? -EFAULT : 0;
    }
    case CPUCOMM_IOC_RESET: return Reset(dev, arg);
    case CPUCOMM_IOC_CREATE_SHARE_INFO: return CreateShareInfo(dev, arg);
    case CPUCOMM_IOC_SINGLE_INFO: return SingleInfo(dev, arg);
    default: return -ENOTTY;
  }
}

static const struct file_operations cpu_comm_fops = [] {
  struct file_operations ops = {};
  ops.owner = THIS_MODULE;
  ops.open = cpu_comm_open;
  ops.release = cpu_comm_release;
  ops.ioctl = cpu_comm_ioctl;
  return ops;
}();

/* ------------------------------------------------------------------ load and unload */

static int __init cpu_comm_init(void) {
  if (!ShMemAddr || !ShMemSize || !SlaveMemAddr || !SlaveMemSize) {
    printk("Please insmod with share memory buffer for 2CPU communication,"
           "ShMemAddr=? ShMemSize=?,SlaveMemAddr=?,SlaveMemSize=?\n");
    return -1;
  }
  /* The regions must lie where the uncached window reaches, and the block list needs whole
   * 16-byte units. */
  if ((u64)ShMemAddr + ShMemSize > UNCACHED_SPAN || (u64)SlaveMemAddr + SlaveMemSize > UNCACHED_SPAN ||
      ShMemAddr % 16 || ShMemSize % 16 || ShMemSize < 32) {
    printk("<3>cpu_comm: shared memory %#lx (+%#lx) or slave memory %#lx (+%#lx) is not usable\n", ShMemAddr,
           ShMemSize, SlaveMemAddr, SlaveMemSize);
    return -1;
  }
  u8* bulk = (u8*)kzalloc(PARAM_BULK_SIZE, GFP_KERNEL | GFP_DMA);
  if (!bulk) {
    printk("allocate memory failed!\n");
    return -1;
  }
  ExtParamBulkPhys = (u32)virt_to_phys(bulk);
  ExtParamBulk = (u8*)KSEG1ADDR(ExtParamBulkPhys);
  printk("cpu comm: extend param Bulk: %#lx\n", (unsigned long)ExtParamBulkPhys);
  CallParamStart = ExtParamBulk;
  RetParamStart = ExtParamBulk + 64;
  SelectRegisterSet(1);
  call_session_id = ret_session_id = 1;
  slave_call_session_id = slave_ret_session_id = 0;
  MasterCalls = SlaveReturns = ReadSlaveReturns = 0;
  bMasterReset = bSlaveReady = 0;
  MasterSpareWrite(10, 0x80);
  MasterSpareWrite(11, ExtParamBulkPhys + PARAM_SLAVE_PART);
  Corv_SMM_Init(ShMemAddr, ShMemSize);
  sema_init(&CPUCommDevSem, 1);
  if (register_chrdev(CPU_COMM_MAJOR, CPU_COMM_NAME, &cpu_comm_fops) < 0) {
    kfree(bulk);
    ExtParamBulk = NULL;
    return -1;
  }
  return 0;
}

static void __exit cpu_comm_cleanup(void) {
  unregister_chrdev(CPU_COMM_MAJOR, CPU_COMM_NAME);
  if (ExtParamBulk) kfree(phys_to_virt(ExtParamBulkPhys));
  ExtParamBulk = NULL;
}

module_init(cpu_comm_init);
module_exit(cpu_comm_cleanup);
