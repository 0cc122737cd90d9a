// Section filter objects and buffers: one object per hardware filter, built from the driver's pools,
// with a six-slot queue of copied sections (section kinds) and the reads out of them.
#include <algorithm>
#include <cstring>

#include "platform/crc.h"
#include "tablefeed_internal.h"

namespace tablefeed {

// Device state shared with the register layer: it holds the shadows of the interrupt enables,
// changed under g_enable_mutex, and the tsInput value that Corv_Tablefeed_Start looks at.
SecDeviceObject g_device;

namespace {

// Ties an index in the driver's pool table to the filter kind made from it. Each trace string must
// take physical address, size and mapping, in that order, as ObjInit passes them to all.
struct PoolKind {
  int pool;
  uint32_t kind;
  const char* trace;
};

// Filters are numbered in this pool order.
const PoolKind kPoolOrder[] = {
    {DEMUX_POOL_BLOCK4K, SEC_FILTER_KIND_BLOCK4K, "BLOCK4K section filter phyaddr:0x%x,size:0x%x,mmapaddr:0x%lx\n"},
    {DEMUX_POOL_BLOCK1K, SEC_FILTER_KIND_BLOCK1K, "Block1K section filter phyaddr:0x%x,size:0x%x,mmapaddr:0x%lx\n"},
    {DEMUX_POOL_LARGE, SEC_FILTER_KIND_LARGE, " Large section filter phyaddr:0x%x,size:0x%x,mmapaddr:0x%lx\n"},
    {DEMUX_POOL_MEDIUM, SEC_FILTER_KIND_MEDIUM, " Medium section filter phyaddr:0x%x,size:0x%x,mmapaddr:0x%lx\n"},
    {DEMUX_POOL_SMALL, SEC_FILTER_KIND_SMALL, " Small section filter phyaddr:0x%x,size:0x%x,mmapaddr:0x%lx\n"},
};

// Checks only the numbers. Whether the filter has a buffer or is running is left to the caller.
bool Usable(int dev, int id) { return dev == 0 && ValidFilter(id); }

// A section copied out to its reader, with its CRC-32/MPEG-2 taken in the same pass when asked.
void CopySection(uint8_t* buffer, const uint8_t* section, uint32_t length, uint32_t* crc) {
  if (crc)
    *crc = plat::Crc32Mpeg2Copy(buffer, section, length);
  else
    std::memcpy(buffer, section, length);
}

}  // namespace

}  // namespace tablefeed

using namespace tablefeed;

extern "C" {

SecDeviceObject* Corv_Tablefeed_ObjGetHandle(int dev) { return dev == 0 ? &g_device : nullptr; }

// Builds the filters from the pools the driver reported, so IOOpen must come first. Numbers run on
// across pools: with two BLOCK4K buffers, no BLOCK1K and four large ones, filters 0 and 1 are
// block filters and 2 to 5 are large.
int Corv_Tablefeed_ObjInit(int dev) {
  std::memset(&g_device, 0, sizeof g_device);
  g_device.devIndex = static_cast<uint32_t>(dev);
  g_device.initialized = 1;
  int id = 0;
  for (const PoolKind& pk : kPoolOrder) {
    const DemuxPoolEntry& pool = g_io.memInfo.pool[pk.pool];
    // An equal share for each buffer: 0x10000 bytes in 16 buffers give 0x1000 each. The test keeps
    // an empty pool from dividing by zero.
    const uint32_t size = pool.count ? pool.total / pool.count : 0;
    TF_TRACE(5, pk.trace, pool.phyaddr, size, static_cast<unsigned long>(pool.mapaddr));
    // Stops at the chip's filter count, so buffers beyond it in this and later pools get no
    // filter.
    for (uint32_t k = 0; k < pool.count && id < DEMUX_MAX_SECFILTER; k++, id++) {
      SecFilterObject* f = Filter(id);
      f->id = static_cast<uint32_t>(id);
      // The physical address for the hardware and the mapping below use the same k * size, so both
      // name the same bytes. Changing one without the other would make readers look at another
      // filter's data.
      f->bufferAddress = pool.phyaddr + k * size;
      f->bufferSize = size;
      f->bufferMapping = pool.mapaddr ? reinterpret_cast<uint8_t*>(pool.mapaddr) + k * size : nullptr;
      f->kind = pk.kind;
      f->state = SEC_FILTER_STATE_READY;
      f->readOffset = 0;
      pthread_mutex_init(&f->lock, nullptr);
      // Block filters are read straight from the hardware buffer by BlockGetSecData and need
      // neither queue nor copies.
      if (!IsBlockKind(f)) {
        QueueInit(&f->queue, SEC_QUEUE_SLOTS, sizeof(SecQueueElement));
        // The filter's copy buffers in one block: one allocation (and one page touched) a filter,
        // not one a slot. Without it the filter queues nothing (NextCopyBuffer says so).
        auto* block = static_cast<uint8_t*>(
            Corv_Util_Malloc("tablefeed", size_t(size) * SEC_QUEUE_SLOTS, __FILE__, __LINE__));
        // Slot 0 is the start of the allocation, and ObjDestroy frees through it, so it must keep
        // that pointer.
        for (int slot = 0; slot < SEC_QUEUE_SLOTS; slot++)
          f->copyBuffers[slot] = block ? block + size_t(size) * slot : nullptr;
      }
    }
  }
  g_device.bufferFullLow = g_device.bufferFullHigh = g_device.completeLow = g_device.completeHigh = 0;
  return 1;
}

// Frees what ObjInit made. Filters in state NONE are skipped, so a second call does no harm. It
// takes no filter lock, so readers and interrupt handling must have stopped before.
int Corv_Tablefeed_ObjDestroy(int dev) {
  (void)dev;
  for (int id = 0; id < DEMUX_MAX_SECFILTER; id++) {
    SecFilterObject* f = Filter(id);
    if (f->state == SEC_FILTER_STATE_NONE) continue;
    // Same condition as in ObjInit: only these filters had a queue set up.
    if (!IsBlockKind(f)) QueueDestroy(&f->queue);
    Corv_Util_Free(f->copyBuffers[0]);  // the block of them all
    for (uint8_t*& b : f->copyBuffers) b = nullptr;
    f->state = SEC_FILTER_STATE_NONE;
  }
  g_device.initialized = 0;
  return 1;
}

// Locks with op 1 and unlocks with op 0; the caller must pair them. An unusable filter number
// returns without locking and without a sign. The read functions below do not call this
// themselves.
void Corv_Tablefeed_FilterLock(int dev, int id, int op) {
  if (!Usable(dev, id)) return;
  if (op == 1) pthread_mutex_lock(&Filter(id)->lock);
  else if (op == 0) pthread_mutex_unlock(&Filter(id)->lock);
  else TF_TRACE(1, "what is lock=%d\n", op);
}

void Corv_Tablefeed_CallbackFilterLock(void) {}

}  // extern "C"

// Takes the oldest section off the filter's queue: look at it, copy it, then remove it. It returns
// 1 with the element filled in, or 0 when the queue is empty or the element was dropped. The
// buffer must hold 4096 bytes, or a whole half buffer when isCycle is 2. A null crc skips the
// checksum.
int tablefeed::ObjGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer, uint32_t* crc) {
  if (!Usable(dev, id) || !element || !buffer) return 0;
  SecFilterObject* f = Filter(id);
  if (!QueueTail(&f->queue, element)) {
    TF_TRACE(5, "DmxObjGetSecData data filterid:%d queue Empty!Head:%d,Tail:%d\n", id, f->queue.head, f->queue.tail);
    return 0;
  }
  // 4096 bytes is the longest section accepted.
  if (element->length >= 4097 || !element->data) {
    TF_TRACE_LIMITED(0, "section length error caused by HW limitation, filter id: %d, section length: %d\n", id,
             element->length);
    // Whole half buffers are longer than a section; an element without data is never usable.
    if (f->settings.isCycle != 2 || !element->data) {
      // The bad element is removed, otherwise every later read would stop at it again.
      QueueRemove(&f->queue, nullptr);
      return 0;
    }
  }
  TF_TRACE(5, "DmxObjGetSecData get data filter %d from queue:Head:%d,Tail:%d\n", id, f->queue.head, f->queue.tail);
  CopySection(buffer, element->data, element->length, crc);
  // Removed only after the copy, because a freed slot may be filled with a new section.
  QueueRemove(&f->queue, nullptr);
  return 1;
}

extern "C" {

// Like ObjGetSecData, but copies at most maxLength bytes. For a 3000-byte section and a limit of
// 1024, element->length still says 3000, which is how the caller sees the cut; the rest is gone
// with the element. Overlong elements are dropped here even when isCycle is 2.
int Corv_Tablefeed_ObjGetSecDataLen(int dev, int id, SecQueueElement* element, uint8_t* buffer, uint32_t maxLength) {
  if (!Usable(dev, id) || !element || !buffer) return 0;
  SecFilterObject* f = Filter(id);
  if (!QueueTail(&f->queue, element)) return 0;
  if (element->length >= 4097 || !element->data) {
    TF_TRACE_LIMITED(1, "section length error caused by HW limitation\n");
    QueueRemove(&f->queue, nullptr);
    return 0;
  }
  std::memcpy(buffer, element->data, std::min(element->length, maxLength));
  QueueRemove(&f->queue, nullptr);
  return 1;
}

// Looks at the first bytes of the oldest section and leaves it queued, so the next read returns
// the same one. out20 must have room for 20 bytes.
int Corv_Tablefeed_ObjPeerSecData(int dev, int id, SecQueueElement* element, uint8_t* out20) {
  if (!Usable(dev, id) || !element || !out20) return 0;
  if (!QueueTail(&Filter(id)->queue, element) || !element->data) return 0;
  // A section shorter than 20 bytes gives its own bytes and zeros after them.
  const uint32_t n = std::min<uint32_t>(20, element->length);
  std::memcpy(out20, element->data, n);
  std::memset(out20 + n, 0, 20 - n);
  return 1;
}

// Copies a piece of the oldest section without removing it, either the whole range or nothing.
int Corv_Tablefeed_ObjPeerSecDataTmp(int dev, int id, SecQueueElement* element, uint8_t* out, uint32_t offset,
                                     uint32_t length) {
  if (!Usable(dev, id) || !element || !out) return 0;
  if (!QueueTail(&Filter(id)->queue, element) || !element->data) return 0;
  // Subtracting avoids the overflow that offset + length could have. For a 100-byte section,
  // offset 90 and length 20 fail because only 10 bytes remain.
  if (offset > element->length || length > element->length - offset) return 0;
  std::memcpy(out, element->data + offset, length);
  return 1;
}

}  // extern "C"

// Reads one section from the block ring that the hardware fills. readOffset is the software's
// place in the ring, and each block consumed is given back with ReleaseBlocks. The result is 1
// only when a section was copied; a block with a bad length is consumed too but gives 0. The
// buffer needs room for one block, up to 4096 bytes.
int tablefeed::BlockGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer, uint32_t* crc) {
  if (!Usable(dev, id)) return 0;
  if (!element || !buffer) {
    TF_TRACE(0, "ERROR: pElement or pbuffer is null!\n");
    return 0;
  }
  SecFilterObject* f = Filter(id);
  const uint32_t cfg = RegRead(BlockCfgReg(id), 2);
  const uint32_t blocks = cfg & BLOCK_NUM_MASK;
  // Layout A holds the block size as a code, 4 for 4 KB; layout B has a single bit. This mirrors
  // what Corv_Tablefeed_SetFilter writes.
  const bool big = BlockLayoutA() ? ((cfg & BLOCK_LENGTH_MASK) >> 8) == 4 : (cfg & BLOCK_LENGTH_MASK) != 0;
  const uint32_t block = big ? 4096 : 1024;
  const uint32_t occ = BlockOccupancy(id);
  TF_TRACE(1, "####filter%d: read_block num =%d, block_length = %d, total block num = %d\n", id, occ, block / 1024,
           blocks);
  // A full ring may already have cost data, but this only warns and reading goes on. The test for
  // 0 comes first because blocks - 1 would wrap.
  if (blocks == 0 || occ > blocks - 1) TF_TRACE_LIMITED(0, "Warning: read_block num =%d, we may lost block data\n", occ);
  // Set before the checks below, so a non-null data pointer does not mean a section was read; the
  // return value does.
  element->data = buffer;
  if (f->state != SEC_FILTER_STATE_RUN || !Corv_Tablefeed_IsStart(dev, id) || occ == 0) return 0;
  // The blocks must lie inside the filter's buffer before one is read.
  if (!f->bufferMapping || blocks == 0 || static_cast<uint64_t>(blocks) * block > f->bufferSize ||
      f->readOffset > f->bufferSize - block) {
    TF_TRACE_LIMITED(0, "section length error\n");
    f->readOffset = 0;
    return 0;
  }
  // A whole block lies ahead of this pointer: the check above made sure that at least one block
  // fits the buffer, so its bufferSize - block could not wrap.
  const uint8_t* at = f->bufferMapping + f->readOffset;
  // The 12-bit section length of the MPEG-2 section header, which counts the bytes after the first
  // three. Bytes 0xB1 0x2C give 0x12C = 300, so 303 bytes are copied.
  const uint32_t length = ((at[1] & 0x0Fu) << 8) + at[2];
  int result = 0;
  // The section with its three header bytes must fit in one block, so 1021 is the limit for a 1 KB
  // block.
  if (length == 0 || length > block - 3) {
    TF_TRACE_LIMITED(0, "section length error\n");
  } else {
    CopySection(buffer, at, length + 3, crc);
    element->length = element->length2 = length + 3;
    element->flag = 1;
    result = 1;
  }
  // Moves on after a bad section as well, to stay in step with the block released below. With four
  // 1 KB blocks, 3072 steps to 4096 and wraps to 0.
  f->readOffset += block;
  if (f->readOffset >= blocks * block) f->readOffset = 0;
  if (!result) NoteBlockDiscarded();
  // Must follow the copy: once released, the block may be overwritten by the hardware.
  ReleaseBlocks(id, 1);  // the count goes where the layout takes it (layout A: its own register)
  return result;
}

extern "C" {

int Corv_Tablefeed_ObjGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer) {
  return ObjGetSecData(dev, id, element, buffer, nullptr);
}

int Corv_Tablefeed_BlockGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer) {
  return BlockGetSecData(dev, id, element, buffer, nullptr);
}

// A raw byte copy for looking at fields. The lock in it must not be used, and its pointers still
// refer to the live filter's buffers. No lock is taken, so values may be caught in mid-change.
void Corv_Tablefeed_ObjGetInfo(SecFilterObject* out, int id) {
  if (!out || !ValidFilter(id)) return;
  std::memcpy(static_cast<void*>(out), Filter(id), sizeof(SecFilterObject));
}

// Gives the physical address, the size, two zeros and the mapping, which is 0 for an unmapped
// pool. For an unusable filter the array is left as it was, so callers should preset it.
void Corv_Tablefeed_ObjGetHWBufInfo(uintptr_t out[5], int dev, int id) {
  if (!out || !Usable(dev, id)) return;
  const SecFilterObject* f = Filter(id);
  out[0] = f->bufferAddress;
  out[1] = f->bufferSize;
  out[2] = 0;
  out[3] = 0;
  out[4] = reinterpret_cast<uintptr_t>(f->bufferMapping);
}

}  // extern "C"
