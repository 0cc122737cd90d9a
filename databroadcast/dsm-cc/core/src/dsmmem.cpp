// The handle memory manager: relocatable blocks in the engine's one area. Blocks of up to 2040
// bytes are power-of-two chunks carved from chunk pages; larger ones are runs of whole pages that
// compaction may move. Handles are master pointer slots in locked master blocks; every pointer the
// heap keeps inside the area is a 32-bit offset from the area's start.
#include <cstdint>
#include <cstring>

#include "dsm_internal.h"

namespace {

constexpr uint32_t kPage = 4096;
// A 2048-byte chunk less its 8-byte header.
constexpr uint32_t kChunkMax = 2040;
// A master block is one page: a link word, a count of free slots and 1022 slots, 8 + 1022 * 4 =
// 4096 bytes.
constexpr uint32_t kSlots = 1022;
// Marks a slot nobody holds; 0 instead means a slot that is taken but has no block yet.
constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;

// Page-table entry: its words mean different things for free runs, page runs and chunk pages.
struct PageEntry {
  // Free run: length in pages, next run, previous run. Page run: 0, lock count, master slot,
  // length in pages. Chunk page: size class, sum of its chunks' locks, 0, number of free chunks,
  // index of the first free one. Word 0 is nonzero for free runs and chunk pages alike, so only
  // the free list tells those two apart.
  uint32_t w[5];
};

struct Heap {
  uint8_t* area = nullptr;
  uint32_t size = 0;
  uint32_t table = 0;  // offset of page 1 (the table's own first page)
  uint32_t entries = 0;
  // Start and length of the part of the area never handed out; it is not counted in freeBytes.
  uint32_t tailNext = 0, tailLeft = 0;
  // One past the highest page handed out so far; it never goes down, and compaction and the check
  // stop there.
  uint32_t endPage = 0;
  uint32_t bucket[12] = {};  // first free chunk (offset), 0 none
  uint32_t used = 0, freeBytes = 0, largest = 0, rover = 0;
  // Set only while AllocChunk asks for a page, which makes AllocPages search from the high end.
  bool chunkPage = false;
  uint32_t firstMaster = 0, currentMaster = 0, slotIndex = 0;
  DsmMemNewHandler newHandler = nullptr;
  DsmMemReleaseHandler releaseHandler = nullptr;
  DsmMemErrorNotify errorNotify = nullptr;
};
Heap g;

int DefaultNew(int32_t) { return 0; }
void DefaultRelease() {}
void DefaultNotify(int32_t) {}

// Entry 0 stands for no page: it is the head of the circular list of free runs, with the first run
// in word 1 and the last in word 2.
inline PageEntry& E(uint32_t page) { return reinterpret_cast<PageEntry*>(g.area + g.table)[page]; }
inline uint32_t PageOff(uint32_t page) { return g.table + (page - 1) * kPage; }
inline uint32_t PageOf(uint32_t off) { return (off - g.table) / kPage + 1; }
inline uint32_t& W(uint32_t off) { return *reinterpret_cast<uint32_t*>(g.area + off); }
inline uint32_t Pages(uint32_t n) { return (n + kPage - 1) / kPage; }

// For example, 8 bytes give 15, four bits, so a 16-byte chunk; 9 bytes give 16, five bits, so 32.
// The largest request, 2040, gives class 11.
int ClassOf(uint32_t n) {
  const int k = 32 - __builtin_clz(n + 7);  // the smallest 2^k of at least n + 8
  return k < 4 ? 4 : k;
}

// ------------------------------------------------------------------ free runs

void RecalcLargest() {
  uint32_t best = 0;
  for (uint32_t p = E(0).w[1]; p != 0; p = E(p).w[1])
    if (E(p).w[0] * kPage > best) best = E(p).w[0] * kPage;
  // Chunks count only when no free run exists, since any run of a page or more is larger than the
  // 2040 bytes of the biggest chunk.
  if (best == 0 && E(0).w[1] == 0) {
    for (int k = 11; k >= 4; k--)
      if (g.bucket[k]) {
        best = (1u << k) - 8;
        break;
      }
  }
  g.largest = best;
}

// Needs no test for the ends of the list, because a neighbour of 0 is the head entry itself.
void Unlink(uint32_t p) {
  const uint32_t next = E(p).w[1], prev = E(p).w[2];
  E(prev).w[1] = next;
  E(next).w[2] = prev;
}

void LinkAfter(uint32_t prev, uint32_t p) {
  const uint32_t next = E(prev).w[1];
  E(p).w[1] = next;
  E(p).w[2] = prev;
  E(prev).w[1] = p;
  E(next).w[2] = p;
}

// Takes `pages` pages from the untouched tail; 0 when it has too few.
uint32_t GrowPages(uint32_t pages) {
  // The table may end inside a page, so the first growth skips to the next page boundary. With a
  // table of 1300 bytes the pad is 2796; later growths start aligned and need none.
  const uint32_t pad = (kPage - (g.tailNext - g.table) % kPage) % kPage;
  // Computed in 64 bits so that a huge request cannot wrap round and appear to fit.
  const uint64_t need = uint64_t(pad) + uint64_t(pages) * kPage;
  if (need > g.tailLeft) return 0;
  const uint32_t off = g.tailNext + pad;
  g.tailNext += static_cast<uint32_t>(need);
  g.tailLeft -= static_cast<uint32_t>(need);
  const uint32_t end = PageOf(off) + pages;
  if (end > g.endPage) g.endPage = end;
  return off;
}

uint32_t AllocPages(uint32_t pages) {
  uint32_t choice = 0;
  for (uint32_t p = E(0).w[1]; p != 0; p = E(p).w[1]) {
    if (E(p).w[0] < pages) continue;
    // Movable runs take the lowest fitting place and chunk pages the highest. Chunk pages can
    // never move, so gathering them at the top keeps them from splitting the space that compaction
    // can join.
    if (!choice || (g.chunkPage ? p > choice : p < choice)) choice = p;
  }
  uint32_t block;
  if (!choice) {
    const uint32_t off = GrowPages(pages);
    if (!off) return 0;
    block = PageOf(off);
  } else {
    const uint32_t length = E(choice).w[0];
    // Must be noted before the run is cut, because its length is overwritten below.
    const bool wasLargest = length * kPage == g.largest;
    if (length == pages) {
      g.rover = E(choice).w[1];
      Unlink(choice);
      block = choice;
    } else if (!g.chunkPage) {
      // The low part is handed out and the rest takes over the run's place in the list. Three
      // pages from a run of 10 at page 20 give block 20 and a free run of 7 at page 23.
      const uint32_t rest = choice + pages;
      E(rest).w[0] = length - pages;
      E(rest).w[1] = E(choice).w[1];
      E(rest).w[2] = E(choice).w[2];
      E(E(rest).w[2]).w[1] = rest;
      E(E(rest).w[1]).w[2] = rest;
      g.rover = rest;
      block = choice;
    } else {
      // The last pages are cut off, so the run keeps its start and its links. One page from a run
      // of 10 at page 20 gives block 29.
      E(choice).w[0] = length - pages;
      g.rover = choice;
      block = choice + length - pages;
    }
    // Only for pages from a free run; pages from the tail were never counted as free.
    g.freeBytes -= pages * kPage;
    if (wasLargest) {
      E(block) = PageEntry{};
      RecalcLargest();
    }
  }
  E(block) = PageEntry{{0, 0, 0, pages, 0}};
  g.used += pages * kPage;
  return PageOff(block);
}

// Needs the block's length in word 3 of its entry. The list stays in page order and neighbouring
// runs are always joined, which the search for the lowest run and DsmMem_Check both rely on. Only
// table entries change; the bytes in the pages stay as they were, and Realloc and DsmMem_Compact
// depend on that.
void FreePages(uint32_t block) {
  const uint32_t pages = E(block).w[3];
  g.used -= pages * kPage;
  g.freeBytes += pages * kPage;
  // The free run before the block in page order (0: the head).
  uint32_t prev = 0;
  for (uint32_t p = E(0).w[1]; p != 0 && p < block; p = E(p).w[1]) prev = p;
  uint32_t run;
  if (prev && prev + E(prev).w[0] == block) {
    E(prev).w[0] += pages;
    run = prev;
    E(block) = PageEntry{};
  } else {
    E(block) = PageEntry{{pages, 0, 0, 0, 0}};
    LinkAfter(prev, block);
    run = block;
  }
  const uint32_t next = E(run).w[1];
  // After a join with the run before, this can join the run behind too: freeing pages 5 and 6
  // between runs 3-4 and 7-9 leaves one run of 7 pages at page 3.
  if (next && run + E(run).w[0] == next) {
    E(run).w[0] += E(next).w[0];
    Unlink(next);
    E(next) = PageEntry{};
  }
  if (E(run).w[0] * kPage > g.largest) g.largest = E(run).w[0] * kPage;
  g.rover = run;
}

// ------------------------------------------------------------------ chunks

void BucketUnlink(int k, uint32_t first, uint32_t last) {
  const uint32_t prev = W(first + 4), next = W(last);
  if (prev) W(prev) = next;
  else g.bucket[k] = next;
  if (next) W(next + 4) = prev;
}

void BucketInsertAfter(uint32_t at, uint32_t chunk) {
  const uint32_t next = W(at);
  W(chunk) = next;
  W(chunk + 4) = at;
  W(at) = chunk;
  if (next) W(next + 4) = chunk;
}

void BucketPush(int k, uint32_t chunk) {
  const uint32_t next = g.bucket[k];
  W(chunk) = next;
  W(chunk + 4) = 0;
  if (next) W(next + 4) = chunk;
  g.bucket[k] = chunk;
}

// Keeps the free chunks of a page next to each other in the bucket, with the one named by word 4
// of the page entry in front. FreeChunk needs this to remove a whole page at once.
uint32_t AllocChunk(uint32_t n) {
  const int k = ClassOf(n);
  const uint32_t size = 1u << k, m = kPage / size;
  uint32_t chunk;
  if (!g.bucket[k]) {
    g.chunkPage = true;
    const uint32_t page = AllocPages(1);
    g.chunkPage = false;
    if (!page) return 0;
    const uint32_t p = PageOf(page);
    // Chunk 0 goes to the caller and the others are pushed, so the last one, m - 1, ends up in
    // front.
    for (uint32_t i = 1; i < m; i++) BucketPush(k, page + i * size);
    E(p) = PageEntry{{static_cast<uint32_t>(k), 0, 0, m - 1, m - 1}};
    if (size - 8 > g.largest) g.largest = size - 8;
    // AllocPages charged the whole page as used; only one chunk of it is. For 64-byte chunks 4032
    // bytes go back to the free count.
    g.used -= kPage - size;
    g.freeBytes += kPage - size;
    chunk = page;
  } else {
    chunk = g.bucket[k];
    BucketUnlink(k, chunk, chunk);
    PageEntry& e = E(PageOf(chunk));
    e.w[3]--;
    // The chunk taken was the first of its page's group, so the next of the group now heads the
    // bucket.
    if (e.w[3] > 0) e.w[4] = (g.bucket[k] - PageOff(PageOf(chunk))) / size;
    else if (size - 8 == g.largest) RecalcLargest();
    g.used += size;
    g.freeBytes -= size;
  }
  // Clears the old list links, since these words now mean no locks and no master.
  W(chunk) = 0;
  W(chunk + 4) = 0;
  return chunk + 8;
}

void FreeChunk(uint32_t chunk, uint32_t p) {
  PageEntry& e = E(p);
  const int k = static_cast<int>(e.w[0]);
  const uint32_t size = 1u << k, m = kPage / size, page = PageOff(p);
  // Must come before the chunk's first word is reused as a link, or its locks would stay in the
  // page's sum.
  e.w[1] -= W(chunk);
  W(chunk) = 0;
  g.used -= size;
  g.freeBytes += size;
  // Every other chunk of the page is free already, so the whole page can go back to the free runs.
  if (e.w[3] == m - 1) {
    if (m > 1) {
      const uint32_t first = page + e.w[4] * size;
      uint32_t last = first;
      // The group has m - 1 free chunks in a row, so m - 2 steps lead from the first to the last.
      for (uint32_t i = 1; i < m - 1; i++) last = W(last);
      BucketUnlink(k, first, last);
    }
    E(p) = PageEntry{{0, 0, 0, 1, 0}};
    // All 4096 bytes are counted as free at this point, and FreePages will count them again; this
    // takes them back first.
    g.used += kPage;
    g.freeBytes -= kPage;
    FreePages(p);
  } else if (e.w[3] > 0) {
    // Placed behind the group's first chunk, so the group stays together and word 4 stays right.
    BucketInsertAfter(page + e.w[4] * size, chunk);
    e.w[3]++;
  } else {
    // A full page has no group in the bucket, so this chunk starts a new one at the front.
    BucketPush(k, chunk);
    e.w[4] = (chunk - page) / size;
    e.w[3] = 1;
  }
}

// ------------------------------------------------------------------ raw blocks

bool IsChunk(uint32_t off) { return E(PageOf(off)).w[0] != 0; }

// A chunk's offset points behind its header, while a page run starts right on a page boundary.
// Returns 0 when there is no room, and does not compact by itself.
uint32_t Alloc(uint32_t n) { return n <= kChunkMax ? AllocChunk(n) : AllocPages(Pages(n)); }

void Free(uint32_t off) {
  if (!off) return;
  const uint32_t p = PageOf(off);
  if (E(p).w[0] != 0) {
    FreeChunk(off - 8, p);
  } else {
    E(p).w[1] = 0;
    FreePages(p);
  }
}

// Gives the room in the block, not the size asked for: 20 bytes sit in a 32-byte chunk and report
// 24, and 5000 bytes report 8192.
uint32_t BlockSize(uint32_t off) {
  const PageEntry& e = E(PageOf(off));
  return e.w[0] ? (1u << e.w[0]) - 8 : e.w[3] * kPage;
}

// The way back from a block to its handle slot; compaction needs it to correct the slot after a
// move.
void SetMaster(uint32_t off, uint32_t slot) {
  if (IsChunk(off)) W(off - 8 + 4) = slot;
  else E(PageOf(off)).w[2] = slot;
}
uint32_t GetMaster(uint32_t off) { return IsChunk(off) ? W(off - 8 + 4) : E(PageOf(off)).w[2]; }

// A chunk's locks are counted twice, in its header and in the sum of its page. A delta of -1 works
// through unsigned wrap-round.
void AddLock(uint32_t off, int32_t delta) {
  const uint32_t p = PageOf(off);
  if (E(p).w[0]) {
    W(off - 8) += static_cast<uint32_t>(delta);
    E(p).w[1] += static_cast<uint32_t>(delta);
  } else {
    E(p).w[1] += static_cast<uint32_t>(delta);
  }
}

// Returns the block's new offset, and the caller must store it in the handle. A return of 0 for a
// nonzero n means the size could not be had and the handle still owns a block with the old
// contents.
uint32_t Realloc(uint32_t off, uint32_t n) {
  if (n == 0) {
    Free(off);
    return 0;
  }
  if (!off) return Alloc(n);
  const uint32_t p = PageOf(off);
  if (E(p).w[0]) {
    const int k = static_cast<int>(E(p).w[0]);
    // Stays put only if the same class still fits: a 64-byte chunk is kept for 25 to 56 bytes, and
    // smaller requests move to a smaller chunk.
    if ((1u << (k - 1)) < n + 8 && n + 8 <= (1u << k)) return off;
    const uint32_t fresh = Alloc(n);
    if (!fresh) return 0;
    SetMaster(fresh, GetMaster(off));
    const uint32_t keep = n < (1u << k) - 8 ? n : (1u << k) - 8;
    std::memmove(g.area + fresh, g.area + off, keep);
    Free(off);
    return fresh;
  }
  const uint32_t pages = E(p).w[3];
  if (n <= kChunkMax) {
    const uint32_t fresh = AllocChunk(n);
    // Shrinking may do without a new chunk, so the larger block is simply kept.
    if (!fresh) return off;
    SetMaster(fresh, GetMaster(off));
    std::memmove(g.area + fresh, g.area + off, n);
    Free(off);
    return fresh;
  }
  const uint32_t q = Pages(n);
  if (q < pages) {
    E(p).w[3] = q;
    // The surplus pages get an entry of their own as a page run, the form FreePages expects.
    E(p + q) = PageEntry{{0, 0, 0, pages - q, 0}};
    g.used += 0;
    FreePages(p + q);
    return off;
  }
  if (q == pages) return off;
  const uint32_t master = GetMaster(off), locks = E(p).w[1];
  E(p).w[1] = 0;
  // Freed before the new run is sought, so the block can grow into its own pages and free
  // neighbours. The contents survive, because freeing touches only the table.
  FreePages(p);
  uint32_t fresh = AllocPages(q);
  if (!fresh) {
    fresh = AllocPages(pages);  // always fits where the block was
    // Source and target may overlap, so this has to be memmove.
    if (fresh != off) std::memmove(g.area + fresh, g.area + off, pages * kPage);
    E(PageOf(fresh)).w[1] = locks;
    E(PageOf(fresh)).w[2] = master;
    // Even a failed growth may have moved the block, so the slot is corrected here; the caller
    // must read the handle again before another try.
    if (master) W(master) = fresh;
    return 0;
  }
  if (fresh != off) std::memmove(g.area + fresh, g.area + off, pages * kPage);
  E(PageOf(fresh)).w[1] = locks;
  E(PageOf(fresh)).w[2] = master;
  return fresh;
}

// The first free run at or after a page (0 none).
uint32_t RunAtOrAfter(uint32_t page) {
  for (uint32_t p = E(0).w[1]; p != 0; p = E(p).w[1])
    if (p + E(p).w[0] > page) return p;
  return 0;
}

// ------------------------------------------------------------------ master blocks

uint32_t NewMasterBlock() {
  uint32_t block = Alloc(kPage);
  if (!block) {
    DsmMem_Compact(kPage);
    block = Alloc(kPage);
  }
  if (!block) return 0;
  // Handles are the offsets of slots in this block, so it must never move; the lock keeps
  // compaction away from it.
  AddLock(block, 1);
  // The link word is left for the caller, which must put the block into the ring.
  W(block + 4) = kSlots;
  for (uint32_t i = 0; i < kSlots; i++) W(block + 8 + i * 4) = kFreeSlot;
  return block;
}

// Searches the current master block from the last slot used, then the others round the ring, and
// adds a new block behind the current one when all are full. Returns 0 if there is no room for
// one.
uint32_t TakeSlot() {
  uint32_t block = g.currentMaster;
  do {
    if (W(block + 4) > 0) {
      const uint32_t start = block == g.currentMaster ? g.slotIndex : 0;
      for (uint32_t n = 0; n < kSlots; n++) {
        const uint32_t i = (start + n) % kSlots;
        if (W(block + 8 + i * 4) == kFreeSlot) {
          W(block + 4)--;
          g.currentMaster = block;
          g.slotIndex = i;
          W(block + 8 + i * 4) = 0;
          return block + 8 + i * 4;
        }
      }
    }
    block = W(block);
  } while (block != g.currentMaster);
  const uint32_t fresh = NewMasterBlock();
  if (!fresh) return 0;
  W(fresh) = W(g.currentMaster);
  W(g.currentMaster) = fresh;
  g.currentMaster = fresh;
  g.slotIndex = 0;
  W(fresh + 4)--;
  W(fresh + 8) = 0;
  return fresh + 8;
}

void ReleaseHandleSlot(uint32_t slot) {
  W(slot) = kFreeSlot;
  const uint32_t block = PageOff(PageOf(slot));
  W(block + 4)++;
  // The first master block stays even when empty, so the ring always has a member; any other empty
  // one is unlinked, unlocked and freed.
  if (W(block + 4) == kSlots && block != g.firstMaster) {
    uint32_t prev = g.firstMaster;
    while (W(prev) != block) prev = W(prev);
    W(prev) = W(block);
    AddLock(block, -1);
    Free(block);
    g.currentMaster = prev;
    g.slotIndex = 0;
  } else {
    g.currentMaster = block;
    // The next search starts at the slot just released: one at block + 20 has index (20 - 8) / 4 =
    // 3.
    g.slotIndex = (slot - block - 8) / 4;
  }
}

}  // namespace

// ------------------------------------------------------------------ interface

int DsmMem_Initialize(void) {
  g = Heap();
  void* area = nullptr;
  int32_t size = 0;
  // At least 64 pages, 262144 bytes, are required.
  if (DsmccPeer_Memory_Initialize(&area, &size) != 0 || !area || size < int32_t(64 * kPage)) {
    g = Heap();
    return -1;
  }
  g.area = static_cast<uint8_t*>(area);
  g.size = static_cast<uint32_t>(size);
  // Pages are aligned by real address, so up to 4095 bytes at the start of the area may go unused.
  g.table = static_cast<uint32_t>((kPage - reinterpret_cast<uintptr_t>(area) % kPage) % kPage);
  // One more than the number of pages, because entry 0 is the list head.
  g.entries = g.size / kPage + 1;
  const uint32_t tableBytes = g.entries * sizeof(PageEntry);
  std::memset(g.area + g.table, 0, tableBytes);
  g.tailNext = g.table + tableBytes;
  g.tailLeft = g.size - g.tailNext;
  // Allocating and freeing nearly the whole tail turns it into one free run. A page is held back
  // because the alignment pad must fit as well: an aligned area of 262144 bytes has 260844 left
  // after its table, which gives a run of 62 pages.
  const uint32_t first = (g.tailLeft - kPage) / kPage * kPage;
  const uint32_t run = Alloc(first);
  Free(run);
  g.firstMaster = g.currentMaster = NewMasterBlock();
  // A single block linked to itself forms the ring that TakeSlot walks.
  W(g.firstMaster) = g.firstMaster;
  g.slotIndex = 0;
  g.newHandler = DefaultNew;
  g.releaseHandler = DefaultRelease;
  g.errorNotify = DefaultNotify;
  return 0;
}

int DsmMem_Ready(void) { return g.area != nullptr && g.firstMaster != 0; }

void DsmMem_Finalize(void) {
  if (g.area && g.firstMaster) {
    uint32_t block = g.firstMaster;
    do {
      const uint32_t next = W(block);
      AddLock(block, -1);
      Free(block);
      block = next;
    } while (block != g.firstMaster);
  }
  if (g.area) DsmccPeer_Memory_Finalize();
  g = Heap();
}

DsmHandle DsmMem_AllocHandle(int32_t size) {
  if (!DsmMem_Ready()) return 0;
  const uint32_t n = size < 1 ? 1u : static_cast<uint32_t>(size);
  // The slot comes first because taking one may compact the heap; a block without a master could
  // be moved then, with nobody told of its new place.
  const uint32_t slot = TakeSlot();
  if (!slot) {
    g.errorNotify(size);
    return 0;
  }
  uint32_t block = Alloc(n);
  if (!block) {
    // When room is short, the release handler runs, the heap is compacted, and then the new
    // handler is asked again and again until it returns 0 or the block fits.
    g.releaseHandler();
    DsmMem_Compact(static_cast<int32_t>(n));
    block = Alloc(n);
  }
  while (!block && g.newHandler(static_cast<int32_t>(n))) block = Alloc(n);
  if (!block) {
    ReleaseHandleSlot(slot);
    g.errorNotify(size);
    return 0;
  }
  SetMaster(block, slot);
  W(slot) = block;
  return slot;
}

void DsmMem_FreeHandle(DsmHandle handle) {
  if (!handle || !DsmMem_Ready()) return;
  const uint32_t block = W(handle);
  // A handle whose slot is already free is ignored, so the slot is not counted as free twice.
  if (block == kFreeSlot) return;
  if (block) {
    const uint32_t p = PageOf(block);
    if (E(p).w[0]) {
      E(p).w[1] -= W(block - 8);
      W(block - 8) = 0;
    } else {
      E(p).w[1] = 0;
    }
    Free(block);
  }
  ReleaseHandleSlot(handle);
}

// The handle must own a block. A page run can be moved by compaction while its count is 0, so the
// pointer should be used only until the matching unlock.
uint8_t* DsmMem_LockHandle(DsmHandle handle) {
  const uint32_t block = W(handle);
  AddLock(block, 1);
  return g.area + block;
}

void DsmMem_UnlockHandle(DsmHandle handle) { AddLock(W(handle), -1); }

// The address must be the start of a block, as DsmMem_LockHandle returns it, because a chunk's
// header is looked up 8 bytes before it.
void DsmMem_MemBlock_Lock(uint8_t* address, int32_t delta) {
  AddLock(static_cast<uint32_t>(address - g.area), delta);
}

int DsmMem_ReallocHandle(DsmHandle handle, int32_t size) {
  const uint32_t n = size < 1 ? 1u : static_cast<uint32_t>(size);
  const uint32_t old = W(handle);
  uint32_t fresh = Realloc(old, n);
  if (!fresh) {
    g.releaseHandler();
    DsmMem_Compact(static_cast<int32_t>(n));
    // The slot is read afresh, since both the compaction and the failed try may have moved the
    // block.
    fresh = Realloc(W(handle), n);
  }
  while (!fresh && g.newHandler(static_cast<int32_t>(n) - DsmMem_GetHandleSize(handle))) fresh = Realloc(W(handle), n);
  if (!fresh) {
    g.errorNotify(size);
    return 0;
  }
  W(handle) = fresh;
  SetMaster(fresh, handle);
  return 1;
}

int32_t DsmMem_GetHandleSize(DsmHandle handle) { return static_cast<int32_t>(BlockSize(W(handle))); }

int32_t DsmMem_GetFreeArea(void) {
  DSM_TRACE("Cache Free Area:%d\n", static_cast<int>(g.freeBytes));
  return static_cast<int32_t>(g.freeBytes);
}

// A null handler restores the default, so the calls through these pointers need no test. The
// former handler is returned; the two setters below work the same way.
DsmMemNewHandler DsmMem_SetNewHandler(DsmMemNewHandler fn) {
  DsmMemNewHandler old = g.newHandler;
  g.newHandler = fn ? fn : DefaultNew;
  return old;
}
DsmMemReleaseHandler DsmMem_SetReleaseHandler(DsmMemReleaseHandler fn) {
  DsmMemReleaseHandler old = g.releaseHandler;
  g.releaseHandler = fn ? fn : DefaultRelease;
  return old;
}
DsmMemErrorNotify DsmMem_SetMemErrorNotifyProc(DsmMemErrorNotify fn) {
  DsmMemErrorNotify old = g.errorNotify;
  g.errorNotify = fn ? fn : DefaultNotify;
  return old;
}

// Slides unlocked page runs down into lower free space. It stops once more than target bytes are
// free in one piece; -1 compacts everything.
void DsmMem_Compact(int32_t target) {
  const uint32_t first = E(0).w[1];
  if (!first) return;
  // Blocks below the first free run have nowhere lower to go, so the walk starts behind it.
  uint32_t page = first + E(first).w[0];
  while (page < g.endPage) {
    const uint32_t run = RunAtOrAfter(page);
    if (run && run <= page) {  // inside a free run: go on after it
      page = run + E(run).w[0];
      continue;
    }
    // A copy, because FreePages rewrites the entry while its values are still needed.
    const PageEntry e = E(page);
    if (e.w[0] != 0) {  // chunks never move
      page++;
      continue;
    }
    const uint32_t pages = e.w[3];
    if (e.w[1] != 0) {  // locked
      page += pages;
      continue;
    }
    const uint32_t master = e.w[2], off = PageOff(page);
    // Freeing joins the block with the hole before it. With pages 10 to 12 free and a block on 13
    // and 14, the run becomes 10 to 14, the block returns at 10, and 12 to 14 are free.
    FreePages(page);
    g.rover = 0;
    const uint32_t fresh = AllocPages(pages);  // the lowest fitting run starts at or below it
    E(PageOf(fresh)).w[2] = master;
    if (fresh != off) std::memmove(g.area + fresh, g.area + off, pages * kPage);
    if (master) W(master) = fresh;
    if (target != -1) {
      RecalcLargest();
      const uint32_t tail = g.tailLeft / kPage * kPage;
      // A large enough untouched tail also ends the work, since AllocPages can grow into it.
      if (static_cast<uint32_t>(target) < (g.largest > tail ? g.largest : tail)) return;
    }
    page = PageOf(fresh) + pages;
  }
}

DsmMemStats DsmMem_Stats(void) {
  DsmMemStats s = {};
  if (!g.area) return s;
  s.used = g.used;
  s.free = g.freeBytes;
  s.largest = g.largest;
  s.end_page = g.endPage;
  s.tail_left = g.tailLeft;
  s.area_size = g.size;
  s.table_pages = Pages(g.entries * sizeof(PageEntry));
  if (g.firstMaster) {
    uint32_t b = g.firstMaster;
    do {
      s.master_blocks++;
      b = W(b);
    } while (b != g.firstMaster);
  }
  return s;
}

// Takes no lock, so a later compaction may make the pointer stale. Gives null for a free slot or
// one without a block.
uint8_t* DsmMem_Peek(DsmHandle handle) {
  const uint32_t block = W(handle);
  return block == kFreeSlot || !block ? nullptr : g.area + block;
}

int32_t DsmMem_LockCount(DsmHandle handle) {
  const uint32_t block = W(handle);
  return static_cast<int32_t>(IsChunk(block) ? W(block - 8) : E(PageOf(block)).w[1]);
}

// Walks the whole heap and returns the first broken rule as text, or an empty string when all
// hold.
const char* DsmMem_Check(void) {
  if (!g.area) return "no area";
  // Free runs: ordered, apart, linked both ways.
  uint32_t prev = 0, freeRun = 0;
  for (uint32_t p = E(0).w[1]; p != 0; p = E(p).w[1]) {
    if (E(p).w[2] != prev) return "free-run back link";
    // Touching runs are an error too, because FreePages always joins them.
    if (prev && prev + E(prev).w[0] >= p) return "free runs touch or overlap";
    if (E(p).w[0] == 0) return "empty free run";
    freeRun += E(p).w[0] * kPage;
    prev = p;
  }
  if (E(0).w[2] != prev) return "free-run list end";
  // Every page below the end page is in exactly one run, block or chunk page.
  const uint32_t firstHeap = Pages(g.entries * sizeof(PageEntry)) + 1;
  uint32_t page = firstHeap, run = E(0).w[1];
  uint32_t freeChunks = 0;
  while (page < g.endPage) {
    if (run && page == run) {
      page += E(run).w[0];
      run = E(run).w[1];
      continue;
    }
    if (run && page > run) return "a block inside a free run";
    const PageEntry& e = E(page);
    if (e.w[0]) {
      const uint32_t size = 1u << e.w[0];
      // Free chunks count with their headers, as in freeBytes, so the sums can be compared at the
      // end.
      freeChunks += e.w[3] * size;
      page++;
    } else {
      if (e.w[3] == 0) return "page without a block";
      page += e.w[3];
    }
  }
  if (page != g.endPage && g.endPage) return "blocks beyond the end page";
  if (freeRun + freeChunks != g.freeBytes) return "free byte count";
  return "";
}
