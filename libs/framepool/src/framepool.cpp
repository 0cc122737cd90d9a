// The frame-buffer block manager: segregated free lists over the OSD frame buffer, kept in one
// System V segment that every process of the board can attach.
//
// Segment layout (32-bit words in the host's order; every link is a byte offset from the segment
// start, 0 meaning none):
//   header, 45 words: 0 reserved; 1 segment size; 2 user count; 3 descriptors in use; 4 pages laid
//     out; 5-8 page offsets; 9 spare descriptor list; 10 in-use descriptor list; 11-23 the 13 free
//     lists; 24-42 the 19 busy lists; 43 lock word (1 free); 44 initialisation mark.
//   four descriptor pages of 4096 bytes from byte 180, each 113 descriptors of 36 bytes:
//     next descriptor, previous descriptor, then the block record (busyNext, freenext, addrNext,
//     addrPre, addr, size, flag). Block links point at block records (descriptor + 8).
#include "framepool.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "blitter/blitter.h"
#include "gfxshm/gfxshm.h"
#include "kshim/devcall.h"

void* ptr_ozmo_shm = nullptr;
void* ozmo_shm_header = nullptr;

namespace {

const char kSource[] = "corv_ozmo_fbmanage";

constexpr uint32_t kHeaderBytes = 180;
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kPages = 4;
constexpr uint32_t kDescBytes = 36;
// 113 descriptors of 36 bytes take 4068 of a page's 4096 bytes. The last 28 bytes stay unused, so
// no descriptor crosses a page boundary.
constexpr uint32_t kDescsPerPage = 113;
// Four full pages give 452 descriptors. The list walks below stop at this count, so damaged links
// that form a ring cannot keep them running forever.
constexpr uint32_t kDescTotal = kPages * kDescsPerPage;
constexpr uint32_t kUsedEnd = kHeaderBytes + kPages * kPageBytes;  // 16564
constexpr uint32_t kFreeLists = 13;
constexpr uint32_t kBusyLists = 19;
// Block addresses start here instead of at 0, which lets AllocateFB return 0 for failure. A frame
// buffer of fbLen bytes covers the addresses from 4096 up to 4096 + fbLen.
constexpr uint32_t kAddrBias = 4096;

// Header words.
enum : uint32_t {
  kWSize = 1,
  kWUsers = 2,
  kWInUse = 3,
  kWPages = 4,
  kWPage0 = 5,
  kWSpare = 9,
  kWUsed = 10,
  kWFree0 = 11,
  kWBusy0 = 24,
  kWLock = 43,
  kWMark = 44,
};

// Block record fields (word index from the record).
enum : uint32_t { kBusyNext = 0, kFreeNext = 1, kAddrNext = 2, kAddrPre = 3, kAddr = 4, kSize = 5, kFlag = 6 };

// Both are private to the process and hold -1 while unset. The segment id is needed later to ask
// how many attachments exist; the device stays open from a successful start until
// DestroyFBManagement.
int g_shmid = -1;
int g_fd = -1;

// Processes may map the segment at different addresses, so links are stored as offsets and turned
// into pointers here at each use.
uint8_t* Seg() { return static_cast<uint8_t*>(ptr_ozmo_shm); }
uint32_t* HeaderWord(uint32_t w) { return reinterpret_cast<uint32_t*>(Seg()) + w; }
uint32_t& H(uint32_t w) { return *HeaderWord(w); }

// A descriptor or block record offset is valid when it lies on a descriptor of a page in use.
bool ValidDesc(uint32_t off) {
  // This test comes first because the subtractions below would wrap for an offset under 180.
  if (off < kHeaderBytes || off >= kUsedEnd) return false;
  uint32_t page = (off - kHeaderBytes) / kPageBytes;
  uint32_t in_page = (off - kHeaderBytes) % kPageBytes;
  // Offset 216 is 36 bytes into page 0, so it is descriptor 1 and valid once that page is laid
  // out. Offset 4248 also divides evenly by 36 but gives index 113, the unused tail, and is
  // refused.
  return page < H(kWPages) && in_page % kDescBytes == 0 && in_page / kDescBytes < kDescsPerPage;
}
// The lower bound keeps off - 8 from wrapping. Record 188, for example, belongs to the descriptor
// at 180.
bool ValidRec(uint32_t off) { return off >= 8 && ValidDesc(off - 8); }

uint32_t& D(uint32_t desc, uint32_t word) { return reinterpret_cast<uint32_t*>(Seg() + desc)[word]; }
uint32_t& R(uint32_t rec, uint32_t field) { return reinterpret_cast<uint32_t*>(Seg() + rec)[field]; }

// Sizes below 4096 go to list 0 and those from 8 MiB on to list 12; between them each list covers
// one doubling. For 65536 the shifted value is 16, which takes four halvings to reach 1, so the
// result is list 5.
uint32_t FreeListHashCode(uint32_t size) {
  if (size < 4096) return 0;
  if (size >= (8u << 20)) return 12;
  uint32_t c = 0;
  for (uint32_t s = size >> 12; s > 1; s >>= 1) c++;
  return c + 1;  // 2^(c+11) <= size < 2^(c+12)
}
// Split points are multiples of 16, which shares no factor with 19, so block addresses can spread
// over all the lists. The first block, at 4096, lands in list 11.
uint32_t BusyListHashCode(uint32_t address) { return address % kBusyLists; }

void LogBlock(const char* prefix, uint32_t rec) {
  GFX_TRACE(kSource, 6,
            "%sentry: %lx, addr: %lx, size: %lx, flag: %lx, freenext: %lx, addrNext: %lx, busyNext: %lx, addrPre: %lx\n",
            prefix, static_cast<unsigned long>(rec), static_cast<unsigned long>(R(rec, kAddr)),
            static_cast<unsigned long>(R(rec, kSize)), static_cast<unsigned long>(R(rec, kFlag)),
            static_cast<unsigned long>(R(rec, kFreeNext)), static_cast<unsigned long>(R(rec, kAddrNext)),
            static_cast<unsigned long>(R(rec, kBusyNext)), static_cast<unsigned long>(R(rec, kAddrPre)));
}

// --- descriptors ---

uint32_t allocBlock4NewOp() {
  // Pages are laid out one at a time, only when the spare list is empty. After the fourth page the
  // result is 0, and callers must manage without a new descriptor.
  if (H(kWSpare) == 0) {
    const uint32_t k = H(kWPages);
    if (k >= kPages) return 0;
    const uint32_t page = kHeaderBytes + kPageBytes * k;
    H(kWPage0 + k) = page;
    // The page has to count as laid out before its descriptors are used: ValidDesc compares
    // against this word and would refuse the new list head below.
    H(kWPages) = k + 1;
    for (uint32_t i = 0; i < kDescsPerPage; i++) {
      const uint32_t d = page + i * kDescBytes;
      D(d, 0) = i + 1 < kDescsPerPage ? d + kDescBytes : 0;
      D(d, 1) = i > 0 ? d - kDescBytes : 0;
    }
    H(kWSpare) = page;
  }
  const uint32_t d = H(kWSpare);
  if (!ValidDesc(d)) return 0;
  H(kWSpare) = D(d, 0);
  if (H(kWSpare) && ValidDesc(H(kWSpare))) D(H(kWSpare), 1) = 0;
  // The descriptor moves from the head of the spare list to the head of the in-use list, so its
  // old links are replaced on both sides.
  D(d, 1) = 0;
  D(d, 0) = H(kWUsed);
  if (H(kWUsed) && ValidDesc(H(kWUsed))) D(H(kWUsed), 1) = d;
  H(kWUsed) = d;
  H(kWInUse)++;
  // The caller gets the record behind the two descriptor links. Its fields still hold whatever was
  // there before, so every caller zeroes them first.
  return d + 8;
}

// Only the descriptor links change here. The record must already be off its free list and bypassed
// by its neighbours' address links, because its slot can be handed out again at once. The previous
// link lets it leave the middle of the in-use list without a search.
void releaseBlock4NewOp(uint32_t rec) {
  const uint32_t d = rec - 8;
  const uint32_t next = D(d, 0), prev = D(d, 1);
  // No predecessor means the descriptor was the head, so the header word takes over its successor.
  if (prev == 0) H(kWUsed) = next;
  else if (ValidDesc(prev)) D(prev, 0) = next;
  if (next && ValidDesc(next)) D(next, 1) = prev;
  H(kWInUse)--;
  D(d, 1) = 0;
  D(d, 0) = H(kWSpare);
  if (H(kWSpare) && ValidDesc(H(kWSpare))) D(H(kWSpare), 1) = d;
  H(kWSpare) = d;
}

// --- free and busy lists ---

void insert2FreeList(uint32_t rec) {
  const uint32_t size = R(rec, kSize), addr = R(rec, kAddr);
  const uint32_t code = FreeListHashCode(size);
  GFX_TRACE(kSource, 6, "\nblock to freelist, addr :%x, size :%x, hashcode:%x\n", rec, size, code);
  // link points at the word to be rewritten, either the list head in the header or a freenext
  // field, so inserting at the front needs no separate case.
  uint32_t* link = HeaderWord(kWFree0 + code);
  uint32_t prev = 0;
  for (uint32_t n = 0; *link && ValidRec(*link) && n < kDescTotal; n++) {
    const uint32_t other = *link;
    // Lists are kept in ascending size and, for equal sizes, ascending address. AllocateFB relies
    // on this for the tightest fit, and QueryFBMaxBlockSize for finding the largest block at the
    // end.
    if (!(R(other, kSize) < size || (R(other, kSize) == size && R(other, kAddr) < addr))) break;
    prev = other;
    link = &R(other, kFreeNext);
  }
  GFX_TRACE(kSource, 6, "\nfblist2 :%x, fblist :%x, list :%x\n", prev, *link, code);
  R(rec, kFreeNext) = *link;
  *link = rec;
  if (prev == 0) GFX_TRACE(kSource, 6, "\nthe first item of freeFBlist[%x] is %x\n", code, rec);
  // Bit 0 marks the block as free; IsFreeBlock reads it when a neighbour is released.
  R(rec, kFlag) |= 1u;
}

void deleteFromFreeList(uint32_t rec) {
  // The list is derived from the current size, so a block's size must not change while it is on a
  // free list. The free bit is left set here; insert2BusyList clears it.
  uint32_t* link = HeaderWord(kWFree0 + FreeListHashCode(R(rec, kSize)));
  for (uint32_t n = 0; *link && ValidRec(*link) && n < kDescTotal; n++) {
    if (*link == rec) {
      *link = R(rec, kFreeNext);
      R(rec, kFreeNext) = 0;
      return;
    }
    link = &R(*link, kFreeNext);
  }
  GFX_TRACE(kSource, 0, "Error: Cannot find list(deleteFromFreeList)\n");
}

void insert2BusyList(uint32_t rec) {
  const uint32_t code = BusyListHashCode(R(rec, kAddr));
  GFX_TRACE(kSource, 6, "\nlist %x with hashcode %x will be inserted into busy list @ root: %lx\n", rec, code,
            static_cast<unsigned long>(H(kWBusy0 + code)));
  // Busy lists are unsorted and new blocks go to the front. The list depends on the address, so
  // that must stay fixed while the block is busy.
  R(rec, kBusyNext) = H(kWBusy0 + code);
  H(kWBusy0 + code) = rec;
  // With the bit cleared, releasing a neighbour will not merge this block away.
  R(rec, kFlag) &= ~1u;
}

// Unlinks and returns the busy block at `address`, or 0.
uint32_t deleteFromBusyList(uint32_t address) {
  uint32_t* link = HeaderWord(kWBusy0 + BusyListHashCode(address));
  for (uint32_t n = 0; *link && ValidRec(*link) && n < kDescTotal; n++) {
    const uint32_t rec = *link;
    // Only a block's exact start address matches; an address inside a block counts as unknown.
    if (R(rec, kAddr) == address) {
      *link = R(rec, kBusyNext);
      R(rec, kBusyNext) = 0;
      return rec;
    }
    link = &R(rec, kBusyNext);
  }
  GFX_TRACE(kSource, 0, "Error: Cannot find list(deleteFromBusyList)\n");
  return 0;
}

// Offset 0, the end of the address chain, counts as not free, so the first and last blocks need no
// special handling in FreeFB.
bool IsFreeBlock(uint32_t rec) { return rec && ValidRec(rec) && (R(rec, kFlag) & 1u); }

// Length covered by the address chain from its lowest block, or 0 when the chain is damaged.
uint64_t ChainLength() {
  uint32_t rec = 0;
  // Any block will do as a starting point, since free and busy blocks hang on the same address
  // chain. The walk below goes back from it to the lowest one.
  for (uint32_t c = 0; c < kFreeLists && !rec; c++) rec = H(kWFree0 + c);
  for (uint32_t c = 0; c < kBusyLists && !rec; c++) rec = H(kWBusy0 + c);
  if (!rec) return 0;
  for (uint32_t n = 0; ValidRec(rec) && R(rec, kAddrPre) && n < kDescTotal; n++) rec = R(rec, kAddrPre);
  if (!ValidRec(rec) || R(rec, kAddr) != kAddrBias) return 0;
  uint64_t total = 0, expect = kAddrBias;
  for (uint32_t n = 0; rec && n <= kDescTotal; n++) {
    // Each block must begin exactly where the one before it ended. A gap, an overlap or a bad link
    // makes the whole result 0.
    if (!ValidRec(rec) || R(rec, kAddr) != expect) return 0;
    total += R(rec, kSize);
    expect += R(rec, kSize);
    rec = R(rec, kAddrNext);
  }
  // A link still left after the step limit means the chain never ended, so its total is discarded.
  return rec ? 0 : total;
}

void lock_shm() {
  GFX_TRACE(kSource, 6, "Enter lock_shm\n");
  H(kWLock) = 1;
  gfxshm::LockWord(HeaderWord(kWLock));
  GFX_TRACE(kSource, 6, "Exit lock_shm\n");
}

int __setup_fb_management(FBManagement* description) {
  if (!ptr_ozmo_shm || !description) {
    std::printf("Assert FAILED, File:%s Line:%d Routine:%s \n", kSource, __LINE__, __func__);
    return 0;
  }
  // Other processes of the board work on a list set up over this frame buffer: join them rather
  // than hand their blocks out again.
  if (H(kWMark) == FB_SHM_MARK && gfxshm::Attached(g_shmid) > 1 && ChainLength() == description->fbLen) {
    gfxshm::LockWord(HeaderWord(kWLock));
    H(kWUsers)++;
    gfxshm::UnlockWord(HeaderWord(kWLock));
    GFX_TRACE(kSource, 6, "\njoined the block list of %u users\n", H(kWUsers) - 1);
    return 1;
  }
  lock_shm();
  // This clears only the descriptor pages. The list heads and counters lie below them in the
  // header and are reset one by one; the size word keeps its value.
  memset(Seg() + kHeaderBytes, 0, kPages * kPageBytes);
  H(kWUsers) = 1;
  H(kWInUse) = 0;
  H(kWPages) = 0;
  H(kWSpare) = 0;
  H(kWUsed) = 0;
  for (uint32_t k = 0; k < kPages; k++) H(kWPage0 + k) = 0;
  for (uint32_t c = 0; c < kFreeLists; c++) H(kWFree0 + c) = 0;
  for (uint32_t c = 0; c < kBusyLists; c++) H(kWBusy0 + c) = 0;
  // All lists are empty at this point, so this call lays out page 0 and returns its first record.
  // That record becomes one free block spanning the whole frame buffer.
  const uint32_t rec = allocBlock4NewOp();
  if (rec) {
    for (uint32_t f = kBusyNext; f <= kFlag; f++) R(rec, f) = 0;
    R(rec, kAddr) = kAddrBias;
    R(rec, kSize) = description->fbLen;
    insert2FreeList(rec);
  }
  H(kWMark) = FB_SHM_MARK;
  gfxshm::UnlockWord(HeaderWord(kWLock));
  return 1;
}

int __allocate_shmem(key_t key) {
  // A repeated start in the same process keeps its attachment. A second one would raise the attach
  // count and make the process look like two users.
  if (ptr_ozmo_shm) return 1;
  int id = -1;
  void* at = gfxshm::CreateAttach(key, FB_SHM_SIZE, kSource, __func__, true, &id);
  if (!at) return 0;
  g_shmid = id;
  ptr_ozmo_shm = at;
  ozmo_shm_header = at;
  H(kWSize) = FB_SHM_SIZE;
  GFX_TRACE(kSource, 6, "\n shmid is %d,memory size %d is allocated at address %d \n", id, FB_SHM_SIZE,
            static_cast<int>(reinterpret_cast<uintptr_t>(at)));
  return 1;
}

int __init_fb(FBManagement* description) {
  const char* path = BLITTER_DEVICE;
  if (g_fd < 0) {
    g_fd = DevOpen(path, O_RDWR);
    if (g_fd < 0) {
      // errno is saved first, before another call can change it.
      const int e = errno;
      GFX_TRACE(kSource, 0, "Error opening %s: %s. Check kernel config\n", path, strerror(e));
      return 0;
    }
  }
  struct fb_fix_screeninfo fix;
  memset(&fix, 0, sizeof fix);
  int ok = 0;
  if (DevIoctl(g_fd, XOVO_FBIOGET_FSCREENINFO, &fix) != 0) {
    const int e = errno;
    GFX_TRACE(kSource, 0, "Error reading screen info: %s\n", strerror(e));
  } else {
    // The length must be known before the setup routine runs, which compares it with an existing
    // chain or builds the first block from it. Whatever the caller had put there is overwritten.
    description->fbLen = fix.smem_len;
    ok = __set_subdriver(description, &fbVeltra, 1);
    if (!ok) GFX_TRACE(kSource, 0, "Driver initialize failed type %d visual %d bpp %d\n", 0, 0, description->bpp);
  }
  if (ok) return 1;
  GFX_TRACE(kSource, 0, "\nfail to initialize frame buffer management\n");
  // Closing and resetting the descriptor makes the next start open the device again. The segment
  // stays attached until DestroyFBManagement.
  DevClose(g_fd);
  g_fd = -1;
  return 0;
}

void PrintList(const char* first, const char* rest, uint32_t head_word, uint32_t lists, uint32_t field) {
  for (uint32_t c = 0; c < lists; c++) {
    GFX_TRACE(kSource, 6, "-----        %x         -----\n", c);
    uint32_t rec = H(head_word + c);
    for (uint32_t n = 0; rec && ValidRec(rec) && n < kDescTotal; n++) {
      // The head of each list can carry a different prefix from the entries after it.
      LogBlock(n == 0 ? first : rest, rec);
      rec = R(rec, field);
    }
  }
}

void PrintDescList(uint32_t head) {
  // The first number is the record offset, as in the block traces, while next and pre are
  // descriptor offsets, 8 lower than the records they lead to.
  for (uint32_t d = head, n = 0; d && ValidDesc(d) && n < kDescTotal; n++, d = D(d, 0))
    GFX_TRACE(kSource, 6, "fbBlock: %lx, next: %lx, pre: %lx\n", static_cast<unsigned long>(d + 8),
              static_cast<unsigned long>(D(d, 0)), static_cast<unsigned long>(D(d, 1)));
}

}  // namespace

FBSubDriver fbVeltra = {__setup_fb_management};

int __set_subdriver(FBManagement* description, FBSubDriver* driver, int flag) {
  // A flag of 0 counts as success without looking at the driver, so even a null driver passes.
  if (flag == 0) return 1;
  if (!driver || !driver->setup) return 0;
  return driver->setup(description) ? 1 : 0;
}

int InitFBManagement(FBManagement* description) {
  if (!description) return 0;
  const key_t key = gfxshm::FtokKey("/dev", 0);
  // The segment comes first because the setup routine reached through __init_fb works inside it.
  if (!__allocate_shmem(key)) return 0;
  GFX_TRACE(kSource, 6, "\nshared memory with key %x , size %x has been allocated at %x\n", static_cast<unsigned>(key),
            kUsedEnd, static_cast<unsigned>(reinterpret_cast<uintptr_t>(ptr_ozmo_shm)));
  return __init_fb(description);
}

int DestroyFBManagement(FBManagement*) {
  if (!ptr_ozmo_shm) return -1;
  if (H(kWMark) == FB_SHM_MARK) {  // a list that was never set up has no users to count
    gfxshm::LockWord(HeaderWord(kWLock));
    if (H(kWUsers) > 0) H(kWUsers)--;
    // The last user clears the mark, so the next start builds a new list instead of joining this
    // one.
    if (H(kWUsers) == 0) H(kWMark) = 0;
    gfxshm::UnlockWord(HeaderWord(kWLock));
  }
  const int r = gfxshm::Detach(ptr_ozmo_shm);
  ptr_ozmo_shm = nullptr;
  ozmo_shm_header = nullptr;
  g_shmid = -1;
  if (g_fd >= 0) {
    DevClose(g_fd);
    g_fd = -1;
  }
  return r;
}

uint32_t AllocateFB(uint32_t size) {
  if (!ptr_ozmo_shm) return 0;
  // A zero-byte request is served as one byte: a block of its own, never one that shares its
  // address with the free remainder.
  const uint32_t want = size ? size : 1;
  uint32_t rec = 0;
  // The search starts in the request's own size class, where some blocks may still be too small,
  // and moves up. Because lists and classes both ascend, the first block that fits is the smallest
  // that does, at the lowest address among equals.
  for (uint32_t c = FreeListHashCode(want); c < kFreeLists && !rec; c++) {
    uint32_t cur = H(kWFree0 + c);
    for (uint32_t n = 0; cur && ValidRec(cur) && n < kDescTotal; n++, cur = R(cur, kFreeNext)) {
      if (R(cur, kSize) >= want) {
        rec = cur;
        break;
      }
    }
  }
  if (!rec) {
    std::printf("cannot allocate the surface due to its size is too big, the size is %ld\n", static_cast<long>(size));
    return 0;
  }
  // The block must leave its list before a split changes its size, or the wrong list would be
  // searched.
  deleteFromFreeList(rec);
  const uint32_t bsize = R(rec, kSize), baddr = R(rec, kAddr);
  // A leftover of 4096 bytes or less stays with the block. From 65536 bytes, a request for 61440
  // takes everything, while 61439 leaves 4097 and splits.
  if (static_cast<int64_t>(bsize) - static_cast<int64_t>(want) > 4096) {
    // With no descriptor left, the request is still met, by handing out the block whole.
    const uint32_t rest = allocBlock4NewOp();
    if (rest) {
      // The remainder starts at the request's end rounded up to 16: 100 bytes at 4096 end at 4196,
      // so it starts at 4208 and the block keeps 112 bytes. Rounding costs at most 15 bytes, so
      // the remainder cannot become empty.
      const uint32_t raddr = static_cast<uint32_t>((uint64_t(baddr) + want + 15) & ~uint64_t(15));
      for (uint32_t f = kBusyNext; f <= kFlag; f++) R(rest, f) = 0;
      R(rest, kAddr) = raddr;
      R(rest, kSize) = bsize - (raddr - baddr);
      R(rec, kSize) = raddr - baddr;
      R(rest, kAddrPre) = rec;
      // The old successor is read here and on the next line, before rec's own link is redirected
      // to the remainder.
      R(rest, kAddrNext) = R(rec, kAddrNext);
      if (R(rec, kAddrNext) && ValidRec(R(rec, kAddrNext))) R(R(rec, kAddrNext), kAddrPre) = rest;
      R(rec, kAddrNext) = rest;
      insert2FreeList(rest);
    }
  }
  insert2BusyList(rec);
  return R(rec, kAddr);
}

void FreeFB(uint32_t address) {
  if (!ptr_ozmo_shm) return;
  const uint32_t rec = deleteFromBusyList(address);
  if (!rec) return;
  // The block goes on a free list before any merging, so each early return below leaves it
  // properly released.
  insert2FreeList(rec);
  const uint32_t pre = R(rec, kAddrPre), next = R(rec, kAddrNext);
  const bool merge_pre = IsFreeBlock(pre), merge_next = IsFreeBlock(next);
  if (!merge_pre && !merge_next) return;
  const uint32_t nb = allocBlock4NewOp();
  if (!nb) return;  // no descriptor left: the block stays unmerged
  for (uint32_t f = kBusyNext; f <= kFlag; f++) R(nb, f) = 0;
  R(nb, kAddrPre) = pre;
  R(nb, kAddrNext) = next;
  R(nb, kAddr) = R(rec, kAddr);
  R(nb, kSize) = R(rec, kSize);
  // Merging sums the sizes and takes the outer links. With blocks of 0x3000 at 0x1000, 0x4000 and
  // 0x7000, releasing the middle one last gives address 0x1000 and size 0x9000.
  if (merge_next) {
    R(nb, kSize) += R(next, kSize);
    R(nb, kAddrNext) = R(next, kAddrNext);
  }
  if (merge_pre) {
    R(nb, kAddr) = R(pre, kAddr);
    R(nb, kSize) += R(pre, kSize);
    R(nb, kAddrPre) = R(pre, kAddrPre);
  }
  // The outer neighbours must point at the merged record before the old descriptors return to the
  // spare list.
  if (R(nb, kAddrPre) && ValidRec(R(nb, kAddrPre))) R(R(nb, kAddrPre), kAddrNext) = nb;
  if (R(nb, kAddrNext) && ValidRec(R(nb, kAddrNext))) R(R(nb, kAddrNext), kAddrPre) = nb;
  if (merge_pre) {
    deleteFromFreeList(pre);
    releaseBlock4NewOp(pre);
  }
  if (merge_next) {
    deleteFromFreeList(next);
    releaseBlock4NewOp(next);
  }
  deleteFromFreeList(rec);
  releaseBlock4NewOp(rec);
  // The merged size may belong to another class: three blocks of 0x3000 come from list 2, and
  // their 0x9000 total goes to list 4.
  insert2FreeList(nb);
}

uint32_t QueryFBMaxBlockSize(void) {
  if (!ptr_ozmo_shm) return 0;
  for (int c = kFreeLists - 1; c >= 0; c--) {
    uint32_t cur = H(kWFree0 + c), last = 0;
    for (uint32_t n = 0; cur && ValidRec(cur) && n < kDescTotal; n++, cur = R(cur, kFreeNext)) last = cur;
    // The last entry of the highest list in use is the largest free block. The result is 0 both
    // when nothing is free and when no segment is attached.
    if (last) return R(last, kSize);
  }
  return 0;
}

void DestroyT2DEnv(void) {
  if (!ptr_ozmo_shm) return;
  // The mark and user count stay as they are; only the lists and descriptors are forgotten. Until
  // the next setup AllocateFB finds nothing, and ChainLength gives 0.
  for (uint32_t c = 0; c < kFreeLists; c++) H(kWFree0 + c) = 0;
  for (uint32_t c = 0; c < kBusyLists; c++) H(kWBusy0 + c) = 0;
  for (uint32_t k = 0; k < kPages; k++) H(kWPage0 + k) = 0;
  H(kWSpare) = 0;
  H(kWUsed) = 0;
  H(kWInUse) = 0;
  H(kWPages) = 0;
}

void PrintFreeFBBlockList(void) {
  if (ptr_ozmo_shm) PrintList("free ", "free ", kWFree0, kFreeLists, kFreeNext);
}

void PrintBusyFBBlockList(void) {
  if (ptr_ozmo_shm) PrintList("busy ", "busy list ", kWBusy0, kBusyLists, kBusyNext);
}

void PrintFBBlockListOrderedByAddr(void) {
  if (!ptr_ozmo_shm) return;
  uint32_t rec = 0;
  for (uint32_t c = 0; c < kFreeLists && !rec; c++) rec = H(kWFree0 + c);
  for (uint32_t c = 0; c < kBusyLists && !rec; c++) rec = H(kWBusy0 + c);
  // The chain has no stored head, so the walk first goes back to the lowest block and then prints
  // forward.
  for (uint32_t n = 0; rec && ValidRec(rec) && R(rec, kAddrPre) && n < kDescTotal; n++) rec = R(rec, kAddrPre);
  for (uint32_t n = 0; rec && ValidRec(rec) && n < kDescTotal; n++, rec = R(rec, kAddrNext)) LogBlock("", rec);
}

void PrintUsedBlock4NewOp(void) {
  if (ptr_ozmo_shm) PrintDescList(H(kWUsed));
}

void PrintFreeBlock4NewOp(void) {
  if (ptr_ozmo_shm) PrintDescList(H(kWSpare));
}
