// The shared-memory item store: the item segment (a 48-byte header and 12-byte items) and the
// binary segment of the binary items' blocks.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "dataengine.h"
#include "dataengine_internal.h"
#include "gfxshm/gfxshm.h"

namespace {

// Manages two shared segments: one with a header and fixed-size items, the other with the bytes of
// binary items. A scalar sits in its item's value, while a binary item's value is the start of its
// block. Both item and binary segments are joined if a running program has set them up, and
// cleared otherwise. The item segment has to be allocated before the binary one and AttachUser
// called after both, since it writes the signature that marks the items as ready. One lock word in
// the header serves both segments.
const char kSource[] = "corv_ozmo_shmitem";

constexpr size_t kItemBytes = sizeof(ShmItem);

// Adds a page even to an exact multiple: 100 gives 4096 and 4096 gives 8192. The result is at
// least one page, even for 0.
size_t RoundToPages(size_t bytes) { return (bytes / 4096 + 1) * 4096; }

// The caller must have checked that the item segment is attached.
uint32_t* LockWordOf(ShmDataItem* s) { return &s->shmem->lock; }

// The item at `offset`, when it lies inside the item segment.
ShmItem* ItemAt(ShmDataItem* s, uint32_t offset) {
  // The offset must fall on an item boundary: 60 is item 1, 61 is refused. In a 4096-byte segment
  // the last valid offset is 4080, since 4080 + 12 still fits.
  if (!s || !s->shmem || offset < DATAITEM_HEADER_SIZE || (offset - DATAITEM_HEADER_SIZE) % kItemBytes ||
      uint64_t(offset) + kItemBytes > s->shmem->shmem_size)
    return nullptr;
  return reinterpret_cast<ShmItem*>(reinterpret_cast<uint8_t*>(s->shmem) + offset);
}

// Items the segment can hold.
uint32_t Capacity(ShmDataItem* s) {
  // A 4096-byte segment holds (4096 - 48) / 12 = 337 items. Because of the rounding this can be
  // more than the number asked for.
  return s->shmem->shmem_size < DATAITEM_HEADER_SIZE ? 0 : uint32_t((s->shmem->shmem_size - DATAITEM_HEADER_SIZE) / kItemBytes);
}

// The `length` bytes at `at` of an item's block, when they lie inside the binary segment.
uint8_t* BlockBytes(ShmDataItem* s, const ShmItem* item, uint64_t at, uint64_t length) {
  // The range has to fit the item's own size as well as the segment, so that a write cannot run
  // into the next item's block. The 64-bit sums keep large 32-bit positions and lengths from
  // wrapping.
  if (!s->shmembin || !item || at + length > item->size) return nullptr;
  const uint64_t start = uint64_t(item->value) + at;
  if (start + length > s->shmem->bin_allocated_size) return nullptr;
  return s->shmembin + start;
}

// Attaches a segment of `size` bytes for `key`; `joined` tells whether other processes have it.
uint8_t* AttachSegment(int key, size_t size, int* id, bool* joined) {
  // This process is attached by the time the attachments are counted, so a count above 1 means
  // someone else is there too.
  void* at = gfxshm::CreateAttach(gfxshm::Key(key), size, kSource, "__do_allocate_shmem", false, id);
  if (!at) return nullptr;
  *joined = gfxshm::Attached(*id) > 1;
  return static_cast<uint8_t*>(at);
}

ShmItemHeader* DoAllocateShmem(ShmDataItem* s, uint32_t items) {
  if (s->shmem) return s->shmem;
  // Room for 10 items takes 12 * 10 + 48 = 168 bytes, rounded up to 4096.
  const size_t size = RoundToPages(size_t(12) * items + 48);
  bool joined = false;
  uint8_t* at = AttachSegment(DATAITEM_SHM_KEY, size, &s->shmid, &joined);
  if (!at) return nullptr;
  auto* h = reinterpret_cast<ShmItemHeader*>(at);
  // Another program of the board works on these items: join it rather than wipe them.
  if (!(joined && h->signature == DATAITEM_SIGNATURE)) {
    // An existing segment may be larger than asked for, so its real size is cleared and recorded.
    // The clearing also wipes an old signature, which makes Initialised return 0 until AttachUser
    // runs.
    memset(at, 0, std::max(size, gfxshm::SegmentSize(s->shmid)));
    h->shmem_size = uint32_t(std::max(size, gfxshm::SegmentSize(s->shmid)));
    h->header_size = DATAITEM_HEADER_SIZE;
    h->item_number = 0;
  }
  s->shmem = h;
  GFX_TRACE(kSource, 6, "shmid is %d,memory size %d is allocated at address %x \n", s->shmid, int(size),
            unsigned(reinterpret_cast<uintptr_t>(at)));
  return h;
}

uint8_t* DoAllocateShmembin(ShmDataItem* s, uint32_t size) {
  if (s->shmembin) return s->shmembin;
  // The binary segment's sizes and counters are kept in the item header, so that must exist first.
  if (!s->shmem) return nullptr;
  const size_t rounded = RoundToPages(size);
  bool joined = false;
  uint8_t* at = AttachSegment(DATAITEM_BIN_KEY, rounded, &s->binid, &joined);
  if (!at) return nullptr;
  GFX_TRACE(kSource, 6, "the bin shmid = %d\n", s->binid);
  // Joining also needs a recorded binary size. When the running program uses no binary segment
  // that size is 0, and this call sets the segment up.
  if (!(joined && s->shmem->signature == DATAITEM_SIGNATURE && s->shmem->bin_allocated_size)) {
    memset(at, 0, rounded);
    s->shmem->bin_size = size;
    // Bounds checks use this rounded size, not the requested one: a request for 5000 bytes allows
    // 8192.
    s->shmem->bin_allocated_size = uint32_t(rounded);
    s->shmem->top_bin = 0;
    s->shmem->binitem_number = 0;
  }
  s->shmembin = at;
  GFX_TRACE(kSource, 6, "shmid is %d,memory size %d is allocated at address %x for binary \n", s->binid, int(rounded),
            unsigned(reinterpret_cast<uintptr_t>(at)));
  return at;
}

// Clearing the signature tells a later program to set the items up anew. It has to come before the
// detach, after which the header can no longer be reached.
int DetachShmem(ShmDataItem* s) {
  if (!s->shmem) return -1;
  s->shmem->signature = 0;
  const int r = gfxshm::Detach(s->shmem);
  s->shmem = nullptr;
  return r;
}

int DetachShmembin(ShmDataItem* s) {
  if (!s->shmembin) return -1;
  const int r = gfxshm::Detach(s->shmembin);
  s->shmembin = nullptr;
  return r;
}

// Also works on a store that never got a segment; then it just frees the object.
int Release(ShmDataItem* s) {
  if (s->shmem) {
    gfxshm::LockWord(LockWordOf(s));
    if (s->shmem->nr_user > 0) s->shmem->nr_user--;
    // Read under the same lock as the decrement, so that just one of several leaving programs
    // finds itself the last.
    const bool last = s->shmem->nr_user == 0;
    // The lock word lies in the segment itself, so it must be released before the detach.
    gfxshm::UnlockWord(LockWordOf(s));
    // The last user takes the items down; the others only leave them.
    if (last) {
      DetachShmem(s);
    } else {
      gfxshm::Detach(s->shmem);
      s->shmem = nullptr;
    }
  }
  DetachShmembin(s);
  free(s);
  return 1;
}

// The signature decides between joining and starting. A joining program adds itself to the count
// under the lock; the first one sets the count to 1.
int AttachUser(ShmDataItem* s) {
  if (!s->shmem) return 0;
  if (s->shmem->signature == DATAITEM_SIGNATURE) {
    gfxshm::LockWord(LockWordOf(s));
    s->shmem->nr_user++;
    gfxshm::UnlockWord(LockWordOf(s));
  } else {
    // The lock word gets its starting value before the signature is written, since others take the
    // lock once they see the signature.
    s->shmem->lock = 1;
    s->shmem->signature = DATAITEM_SIGNATURE;
    s->shmem->nr_user = 1;
  }
  return 1;
}

// Checks against the segment's size, not item_number, which lets AppendItem reach the free slot
// just past the last item. Index 2 gives 48 + 12 * 2 = offset 72.
ShmItem* ItemByIndex(ShmDataItem* s, uint32_t index) {
  return ItemAt(s, DATAITEM_HEADER_SIZE + uint32_t(kItemBytes) * index);
}

ShmItem* FindById(ShmDataItem* s, uint32_t id) {
  if (!s->shmem) return nullptr;
  // The count comes from shared memory, so it is capped at what the segment can hold.
  const uint32_t n = std::min(s->shmem->item_number, Capacity(s));
  for (uint32_t i = 0; i < n; i++) {
    ShmItem* item = ItemByIndex(s, i);
    // If an id occurs twice, the earlier item wins.
    if (item && item->id == id) return item;
  }
  return nullptr;
}

ShmItem* FindByName(ShmDataItem* s, const char* name) { return FindById(s, dataengine::NameId(name)); }

// The caller must hold the lock and call CountItem afterwards; until then the new item is not
// counted and FindById does not see it.
ShmItem* AppendItem(ShmDataItem* s, const char* name, int type, uint32_t size) {
  if (!s->shmem || s->shmem->item_number >= Capacity(s)) return nullptr;
  ShmItem* item = ItemByIndex(s, s->shmem->item_number);
  if (!item) return nullptr;
  uint32_t value = 0;
  if (type == DE_TYPE_BINARY) {
    if (!s->shmembin || uint64_t(s->shmem->top_bin) + size > s->shmem->bin_allocated_size) return nullptr;
    // Blocks are laid end to end: with an empty segment, blocks of 100 and 28 bytes start at 0 and
    // 100 and leave top_bin at 128. The space check comes before any counter changes, so a refused
    // item leaves the header as it was.
    value = s->shmem->top_bin;
    s->shmem->binitem_number++;
    s->shmem->top_bin += size;
  }
  item->id = dataengine::NameId(name);
  item->size = size;
  item->value = value;
  return item;
}

void PrintHeader(ShmDataItem* s) {
  if (!s->shmem) return;
  const ShmItemHeader* h = s->shmem;
  GFX_TRACE(kSource, 6, "shmem_size:%d\n", int(h->shmem_size));
  GFX_TRACE(kSource, 6, "bin_size:%d\n", int(h->bin_size));
  GFX_TRACE(kSource, 6, "bin_allocated_size:%d\n", int(h->bin_allocated_size));
  GFX_TRACE(kSource, 6, "header_size:%d\n", int(h->header_size));
  GFX_TRACE(kSource, 6, "version:%d\n", int(h->version));
  GFX_TRACE(kSource, 6, "lock:%d\n", int(h->lock));
  GFX_TRACE(kSource, 6, "item_number:%d\n", int(h->item_number));
  GFX_TRACE(kSource, 6, "binitem_number:%d\n", int(h->binitem_number));
  GFX_TRACE(kSource, 6, "top_bin:%d\n", int(h->top_bin));
  GFX_TRACE(kSource, 6, "top_mem:%d\n", int(h->top_mem));
  GFX_TRACE(kSource, 6, "signature:%d\n", int(h->signature));
  GFX_TRACE(kSource, 6, "nr_user:%d\n", int(h->nr_user));
}

void PrintItems(ShmDataItem* s) {
  if (!s->shmem) return;
  GFX_TRACE(kSource, 6, "the content in shared memory as follows:\n");
  const uint32_t n = std::min(s->shmem->item_number, Capacity(s));
  for (uint32_t i = 0; i < n; i++) {
    const ShmItem* item = ItemByIndex(s, i);
    GFX_TRACE(kSource, 6, "item %dth,size:%d,value:%d \n", int(i), int(item->size), int(item->value));
  }
}

// The type has to come from the caller, because the shared item does not record it.
void PrintItemByOffset(ShmDataItem* s, int type, uint32_t offset) {
  const ShmItem* item = ItemAt(s, offset);
  if (!item) return;
  if (type == DE_TYPE_BINARY) {
    // The block as text, never past its end.
    const uint8_t* block = BlockBytes(s, item, 0, item->size);
    // The block need not end in a zero byte, so the length found here limits what the format
    // prints.
    const int n = block ? int(strnlen(reinterpret_cast<const char*>(block), item->size)) : 0;
    GFX_TRACE(kSource, 3, "Item ID: %x, size: %x, value: %.*s\n", item->id, item->size, n,
              block ? reinterpret_cast<const char*>(block) : "");
  } else {
    GFX_TRACE(kSource, 3, "Item ID: %x, size: %x, value: %x\n", item->id, item->size, item->value);
  }
}

// For callers that need several steps under one lock, as RegParam does. Without a segment it does
// nothing.
void Lock(ShmDataItem* s) {
  if (s->shmem) gfxshm::LockWord(LockWordOf(s));
}
void Unlock(ShmDataItem* s) {
  if (s->shmem) gfxshm::UnlockWord(LockWordOf(s));
}
uint32_t ItemCount(ShmDataItem* s) { return s->shmem ? s->shmem->item_number : 0; }
int HasBin(ShmDataItem* s) { return s->shmembin != nullptr; }
// Publishes the item AppendItem has just filled, and has to run under the same lock. top_mem
// counts bytes, so it grows by 12 for each item.
void CountItem(ShmDataItem* s) {
  if (!s->shmem) return;
  s->shmem->top_mem += uint32_t(kItemBytes);
  s->shmem->item_number++;
}
void UncountItem(ShmDataItem* s) {
  if (s->shmem && s->shmem->item_number > 0) s->shmem->item_number--;
}
ShmItemHeader* HeaderOf(ShmDataItem* s) { return s->shmem; }
int Initialised(ShmDataItem* s) { return s->shmem && s->shmem->signature == DATAITEM_SIGNATURE; }

// A scalar store: nothing when the item already holds the value (compared over `mask`), else the
// value (sign-extended) and size 1 under the lock.
int SetScalar(ShmDataItem* s, uint32_t offset, int32_t value, uint32_t mask, const char* what) {
  ShmItem* item = ItemAt(s, offset);
  if (!item) return 0;
  // Bits above the mask do not count: with 0xFFFFFFC8 stored, setting the byte -56 writes nothing.
  // The result is still 1, so the engine notifies as for a real change.
  if ((item->value & mask) == (uint32_t(value) & mask)) return 1;
  gfxshm::LockWord(LockWordOf(s));
  item->value = uint32_t(value);
  item->size = 1;
  gfxshm::UnlockWord(LockWordOf(s));
  GFX_TRACE(kSource, 6, "%s data %x has been set at addr %x\n", what, unsigned(value), offset);
  return 1;
}

int SetByteValue(ShmDataItem* s, uint32_t offset, int8_t value) { return SetScalar(s, offset, value, 0xFF, "Byte"); }
int Set16BitValue(ShmDataItem* s, uint32_t offset, int16_t value) { return SetScalar(s, offset, value, 0xFFFF, "Short"); }
int Set32BitValue(ShmDataItem* s, uint32_t offset, int32_t value) {
  return SetScalar(s, offset, value, 0xFFFFFFFF, "Word");
}

int CopyBlock(ShmDataItem* s, uint32_t offset, const void* data, uint32_t length) {
  ShmItem* item = ItemAt(s, offset);
  // Bounds are checked before the lock is taken, so a refused copy changes nothing. A length
  // shorter than the block is fine and leaves its tail alone.
  uint8_t* block = item ? BlockBytes(s, item, 0, length) : nullptr;
  // Null data is accepted only with length 0, which copies nothing and returns 1.
  if (!block || (length && !data)) return 0;
  gfxshm::LockWord(LockWordOf(s));
  if (length) memcpy(block, data, length);
  gfxshm::UnlockWord(LockWordOf(s));
  return 1;
}

// Replaces the low `bytes` bytes of the 32-bit word at byte `at` of the block.
int SetInBlock(ShmDataItem* s, uint32_t offset, uint32_t at, uint32_t value, unsigned bytes) {
  ShmItem* item = ItemAt(s, offset);
  // The full word must lie in the block even when one byte is replaced, the same limit GetInBlock
  // has.
  uint8_t* word = item ? BlockBytes(s, item, at, 4) : nullptr;
  if (!word) return 0;
  // The read, the change and the write share one lock, so that another program's change to a
  // neighbouring byte through these setters is not lost.
  gfxshm::LockWord(LockWordOf(s));
  uint32_t w;
  memcpy(&w, word, 4);
  // One byte gives the mask 0xFF and two give 0xFFFF. Four is handled apart because shifting a
  // 32-bit value by 32 is undefined. Replacing one byte of 0x11223344 with 0xAB gives 0x112233AB.
  const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  w = (w & ~mask) | (value & mask);
  memcpy(word, &w, 4);
  gfxshm::UnlockWord(LockWordOf(s));
  return 1;
}

int SetByteInBlock(ShmDataItem* s, uint32_t offset, uint32_t at, uint8_t value) { return SetInBlock(s, offset, at, value, 1); }
int Set16BitInBlock(ShmDataItem* s, uint32_t offset, uint32_t at, uint16_t value) {
  return SetInBlock(s, offset, at, value, 2);
}
int SetWordInBlock(ShmDataItem* s, uint32_t offset, uint32_t at, uint32_t value) {
  return SetInBlock(s, offset, at, value, 4);
}

// Programs may map the segment at different addresses, so items hold offsets and the pointer made
// here is good in this process only.
void* BlockAddress(ShmDataItem* s, uint32_t offset) {
  if (!s->shmembin || offset > s->shmem->bin_allocated_size) return nullptr;
  return s->shmembin + offset;
}

}  // namespace

extern "C" unsigned long dataengine_crc32(unsigned long crc, const unsigned char* buf, unsigned int len) {
  return gfxshm::ZlibCrc32(crc, buf, len);
}

namespace dataengine {

uint32_t NameId(const char* name) {
  // Null is treated like the empty name.
  if (!name || !*name) return 0xFFFFFFFFu;
  // The final zero byte is not hashed. Programs sharing the items find them by this id, so the
  // seed and the method must be the same in all of them.
  return uint32_t(dataengine_crc32(DATAITEM_SEED, reinterpret_cast<const unsigned char*>(name), unsigned(strlen(name))));
}

}  // namespace dataengine

// Returns a store with no segments attached. Most functions check for that, but the allocate calls
// have to succeed before items can be used.
ShmDataItem* new_shm_dataitem(void) {
  auto* s = static_cast<ShmDataItem*>(calloc(1, sizeof(ShmDataItem)));
  if (!s) return nullptr;
  s->shmid = s->binid = -1;
  s->__do_allocate_shmem = DoAllocateShmem;
  s->__do_allocate_shmembin = DoAllocateShmembin;
  s->detach_shmem = DetachShmem;
  s->detach_shmembin = DetachShmembin;
  s->release = Release;
  s->attach_user = AttachUser;
  s->find_item_by_name = FindByName;
  s->item_by_index = ItemByIndex;
  s->find_item_by_id = FindById;
  s->append_item = AppendItem;
  s->print_shm_header = PrintHeader;
  s->print_shm_items = PrintItems;
  s->PrintShmItemByOffset = PrintItemByOffset;
  s->lock = Lock;
  s->unlock = Unlock;
  s->item_count = ItemCount;
  s->has_bin = HasBin;
  s->count_item = CountItem;
  s->uncount_item = UncountItem;
  s->header = HeaderOf;
  s->initialised = Initialised;
  s->SetByteValue = SetByteValue;
  s->Set16BitValue = Set16BitValue;
  s->Set32BitValue = Set32BitValue;
  s->CopyBlock = CopyBlock;
  s->SetByteInBlock = SetByteInBlock;
  s->Set16BitInBlock = Set16BitInBlock;
  s->SetWordInBlock = SetWordInBlock;
  s->block_address = BlockAddress;
  return s;
}
