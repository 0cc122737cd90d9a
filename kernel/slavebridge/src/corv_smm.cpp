/*
 * The allocator of the memory both CPUs share (the region ShMemAddr, ShMemSize of slavebridge).
 *
 * The block list lives in the region itself so that the second CPU sees the same layout: the
 * region is tiled by blocks, each a 12-byte head {0x55AAAA55, size, flag}, the user area, and a
 * 12-byte tail {0xAA5555AA, size, flag}; flag 1 is in use. Addresses in and out are physical; the
 * region is reached through the uncached window. The hardware lock keeps the second CPU out of a
 * walk, the semaphore SH_MEM the main CPU's other callers.
 *
 * The words of the list can be written by anyone who maps the region, so every size read from it
 * is checked before it is followed: a block is at least 32 bytes, a multiple of 16, and ends
 * inside the region. A list that fails the check is damaged: Malloc gives 0 and Free refuses,
 * and nothing is read or written outside the region.
 */
#include "corv_smm.h"

#define BLOCK_HEAD_TAG 0x55AAAA55u
#define BLOCK_TAIL_TAG 0xAA5555AAu
#define BLOCK_RECORD 12u
#define BLOCK_MIN 32u
#define SPLIT_MIN 0x58u
#define SMM_FILE "corv_smm"

#define SMM_ERROR(text) printk("file:%s [%d] func:%s  " text, SMM_FILE, __LINE__, __func__)

static u8* pTotalBlockHeader; /* the region's start, uncached */
static u32 TotalBlockPhys;
static u32 TotalBlockSize;
static DECLARE_MUTEX(SH_MEM);

void HwLockTake(void) {
  while (readl(KSEG1ADDR(Spin_Lock_Addr)) == 0) yield();
}

void HwLockRelease(void) { writel(1, KSEG1ADDR(Spin_Lock_Addr)); }

/* Word w of the head or tail record at offset o of the region. */
static u32 RecordWord(u32 o, int w) { return readl(pTotalBlockHeader + o + 4 * w); }
static void SetRecordWord(u32 o, int w, u32 v) { writel(v, pTotalBlockHeader + o + 4 * w); }

static void MM_SetBlockFree(u32 block, u32 size) {
  SetRecordWord(block, 0, BLOCK_HEAD_TAG);
  SetRecordWord(block, 1, size);
  SetRecordWord(block, 2, 0);
  const u32 tail = block + size - BLOCK_RECORD;
  SetRecordWord(tail, 0, BLOCK_TAIL_TAG);
  SetRecordWord(tail, 1, size);
  SetRecordWord(tail, 2, 0);
}

/* A block of this size can start at offset `block`. */
static int SizeFits(u32 block, u32 size) {
  return size >= BLOCK_MIN && size % 16 == 0 && block <= TotalBlockSize && size <= TotalBlockSize - block;
}

/* A head record lies whole inside the region at `o`. */
static int RecordFits(u64 o) { return o + BLOCK_RECORD <= TotalBlockSize; }

static void MM_ShowBlock(u32 block) {
  const u32 size = RecordWord(block, 1);
  printk("buf:%#08x\n", block);
  printk("Tag:%#08x\n", RecordWord(block, 0));
  printk("Size:%#08x\n", size);
  printk("Flag:%#08x\n", RecordWord(block, 2));
  printk("Next:%#08x\n", block + size);
}

/* True when `block` is where a walk of the list from the start arrives. */
static int IsListBlock(u32 block) {
  u32 o = 0;
  while (o < block && RecordFits(o) && RecordWord(o, 0) == BLOCK_HEAD_TAG && SizeFits(o, RecordWord(o, 1)))
    o += RecordWord(o, 1);
  return o == block;
}

static void MM_MergeRight(u32 block) {
  if (RecordWord(block, 2) != 0) {
    SMM_ERROR("Only free block can call this routine\n");
    return;
  }
  const u32 size = RecordWord(block, 1);
  const u32 right = block + size;
  if (!RecordFits(right)) return; /* the last block */
  if (RecordWord(right, 0) != BLOCK_HEAD_TAG || !SizeFits(right, RecordWord(right, 1))) {
    SMM_ERROR("Right block is not valid header\n");
    return;
  }
  const u32 right_size = RecordWord(right, 1);
  if (RecordWord(right, 2) != 0) return;
  const u32 right_tail = right + right_size - BLOCK_RECORD;
  if (RecordWord(right_tail, 0) != BLOCK_TAIL_TAG) {
    SMM_ERROR("Right block is not valid tail\n");
    return;
  }
  if (RecordWord(right_tail, 2) != 0) return;
  MM_SetBlockFree(block, size + right_size);
}

static void MM_MergeLeft(u32 block) {
  if (RecordWord(block, 2) != 0) {
    SMM_ERROR("Only free block can call this routine\n");
    return;
  }
  if (block < BLOCK_RECORD) return; /* the first block has no left neighbour */
  const u32 left_tail = block - BLOCK_RECORD;
  if (RecordWord(left_tail, 0) != BLOCK_TAIL_TAG) {
    SMM_ERROR("Left block is not valid tail\n");
    return;
  }
  if (RecordWord(left_tail, 2) != 0) return;
  const u32 left_size = RecordWord(left_tail, 1);
  if (left_size > block || !SizeFits(block - left_size, left_size)) {
    SMM_ERROR("Left block is not valid header\n");
    return;
  }
  const u32 left = block - left_size;
  if (RecordWord(left, 0) != BLOCK_HEAD_TAG || RecordWord(left, 1) != left_size) {
    SMM_ERROR("Left block is not valid header\n");
    return;
  }
  if (RecordWord(left, 2) != 0) return;
  MM_SetBlockFree(left, left_size + RecordWord(block, 1));
}

int Corv_SMM_Init(unsigned long start, unsigned long length) {
  pTotalBlockHeader = (u8*)KSEG1ADDR(start);
  TotalBlockPhys = (u32)start;
  TotalBlockSize = (u32)length;
  MM_SetBlockFree(0, TotalBlockSize);
  HwLockRelease();
  sema_init(&SH_MEM, 1);
  /* The second CPU learns the region from the start-up descriptor. */
  MasterSpareWrite(8, TotalBlockSize);
  MasterSpareWrite(9, TotalBlockPhys);
  return 0;
}

unsigned long Corv_SMM_Malloc(unsigned long size) {
  /* Size plus head and tail, in 16-byte units; in 64 bits, so no size wraps round to a small one. */
  const u64 need = ((u64)size + 0x27) & ~(u64)0xF;
  if (need > TotalBlockSize) return 0;
  HwLockTake();
  down(&SH_MEM);
  unsigned long result = 0;
  u32 best = 0, best_size = 0;
  int found = 0, damaged = 0;
  for (u32 o = 0; RecordFits(o) && RecordWord(o, 0) == BLOCK_HEAD_TAG;) {
    const u32 block_size = RecordWord(o, 1);
    if (!SizeFits(o, block_size)) {
      damaged = 1;
      break;
    }
    /* The smallest free block that holds the request; the first of equal ones. */
    if (RecordWord(o, 2) == 0 && block_size >= need && (!found || block_size < best_size)) {
      best = o;
      best_size = block_size;
      found = 1;
    }
    o += block_size;
  }
  if (damaged || RecordWord(0, 0) != BLOCK_HEAD_TAG) {
    printk("<3>cpu_comm: shared memory block list is damaged\n");
  } else if (found) {
    const u32 remaining = best_size - (u32)need;
    if (remaining < SPLIT_MIN) {
      const u32 tail = best + best_size - BLOCK_RECORD;
      SetRecordWord(best, 2, 1);
      SetRecordWord(tail, 0, BLOCK_TAIL_TAG);
      SetRecordWord(tail, 1, best_size);
      SetRecordWord(tail, 2, 1);
    } else {
      const u32 tail = best + (u32)need - BLOCK_RECORD;
      SetRecordWord(best, 0, BLOCK_HEAD_TAG);
      SetRecordWord(best, 1, (u32)need);
      SetRecordWord(best, 2, 1);
      SetRecordWord(tail, 0, BLOCK_TAIL_TAG);
      SetRecordWord(tail, 1, (u32)need);
      SetRecordWord(tail, 2, 1);
      MM_SetBlockFree(best + (u32)need, remaining);
    }
    result = TotalBlockPhys + best + BLOCK_RECORD;
  }
  up(&SH_MEM);
  HwLockRelease();
  return result;
}

int Corv_SMM_Free(unsigned long address) {
  if (address == 0) {
    SMM_ERROR("NULL pointer\n");
    return -1;
  }
  /* Only addresses of the region are looked at. */
  if (address < (u64)TotalBlockPhys + BLOCK_RECORD || address - TotalBlockPhys - BLOCK_RECORD >= TotalBlockSize)
    return -1;
  const u32 block = (u32)(address - TotalBlockPhys - BLOCK_RECORD);
  HwLockTake();
  down(&SH_MEM);
  int result = -1;
  const u32 size = RecordFits(block) ? RecordWord(block, 1) : 0;
  if (!RecordFits(block) || RecordWord(block, 0) != BLOCK_HEAD_TAG || !SizeFits(block, size) ||
      !IsListBlock(block)) {
    if (block > 0) SMM_ERROR("Block header is invalid\n");
  } else if (RecordWord(block, 2) == 0) {
    SMM_ERROR("the Block is already free\n");
    MM_ShowBlock(block);
  } else if (RecordWord(block + size - BLOCK_RECORD, 0) != BLOCK_TAIL_TAG) {
    SMM_ERROR("BlockTail is invalid\n");
  } else if (RecordWord(block + size - BLOCK_RECORD, 2) == 0) {
    SMM_ERROR("the Block is already free\n");
  } else {
    SetRecordWord(block, 2, 0);
    SetRecordWord(block + size - BLOCK_RECORD, 2, 0);
    MM_MergeRight(block);
    MM_MergeLeft(block);
    result = 0;
  }
  up(&SH_MEM);
  HwLockRelease();
  return result;
}

int Corv_SMM_Show(void) {
  u32 total = 0;
  int index = 0;
  for (u32 o = 0; RecordFits(o) && RecordWord(o, 0) == BLOCK_HEAD_TAG && SizeFits(o, RecordWord(o, 1));
       o += RecordWord(o, 1)) {
    printk("Index: %d\n", index++);
    MM_ShowBlock(o);
    total += RecordWord(o, 1);
  }
  printk("TotalSize:%#08x\n", total);
  return 0;
}

int Corv_SMM_InUse(unsigned long address, unsigned long length) {
  if (!pTotalBlockHeader || length == 0 || address < TotalBlockPhys) return 0;
  const u64 start = (u64)address - TotalBlockPhys, end = start + length;
  if (end > TotalBlockSize) return 0;
  HwLockTake();
  down(&SH_MEM);
  int found = 0;
  u32 o = 0;
  while (RecordFits(o) && RecordWord(o, 0) == BLOCK_HEAD_TAG && SizeFits(o, RecordWord(o, 1))) {
    const u32 size = RecordWord(o, 1);
    if (start < (u64)o + size) {
      found = RecordWord(o, 2) != 0 && start >= (u64)o + BLOCK_RECORD && end <= (u64)o + size - BLOCK_RECORD;
      break;
    }
    o += size;
  }
  up(&SH_MEM);
  HwLockRelease();
  return found;
}
EXPORT_SYMBOL(Corv_SMM_InUse);
