// The memory layer over one System V segment, the boundary-tag heap in it, the chained hash table
// whose buckets and entries live in that heap, and CRC-32.
//
// Heap blocks: a 4-byte header and a 4-byte footer, both the block size (a multiple of 8) with bit 0
// set while allocated; the payload lies between them. A prologue (an allocated 8-byte block) and an
// epilogue header (size 0, allocated) bound the heap. Table links are offsets from the segment
// start, so a table stays valid wherever a process attaches the segment.
#include <errno.h>
#include <string.h>

#include <algorithm>

#include "gfxshm/gfxshm.h"
#include "imagepool.h"

namespace {

const char kSource[] = "corv_ozmo_shmheap";

// --- memory layer state (this process) ---
uint8_t* g_seg = nullptr;
// Invariant: g_heap_start <= g_brk <= g_heap_end, kept by mem_sbrk and mem_setbrk.
uint8_t* g_heap_start = nullptr;
uint8_t* g_brk = nullptr;
uint8_t* g_heap_end = nullptr;
uint32_t g_break_word = 0;
uint32_t g_seg_size = 0;

// --- heap state ---
uint8_t* g_heap_listp = nullptr;

// --- hash state ---
uint8_t* g_shm_start_point = nullptr;
// Set by create_hashtable for the whole process, not per table: the latest table's functions serve
// every lookup.
hashtable_hash_fn g_hash_func = nullptr;
hashtable_equal_fn g_eq_func = nullptr;

uint32_t Get(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
void Put(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
// Sizes are multiples of 8, so bit 0 is free for the flag: Pack(32, 1) is 33, and SizeAt masks it
// back to 32.
uint32_t Pack(uint32_t size, uint32_t alloc) { return size | alloc; }
uint32_t SizeAt(const uint8_t* p) { return Get(p) & ~7u; }
uint32_t AllocAt(const uint8_t* p) { return Get(p) & 1u; }
uint8_t* Hdrp(uint8_t* bp) { return bp - 4; }
// The block starts 4 bytes before bp, so a 32-byte block has its footer at bp + 24. The size comes
// from the header, which must therefore be written first.
uint8_t* Ftrp(uint8_t* bp) { return bp + SizeAt(Hdrp(bp)) - 8; }
uint8_t* NextBlkp(uint8_t* bp) { return bp + SizeAt(bp - 4); }
uint8_t* PrevBlkp(uint8_t* bp) { return bp - SizeAt(bp - 8); }

bool InHeap(const uint8_t* p, size_t len) {
  return g_heap_start && p >= g_heap_start && p <= g_brk && size_t(g_brk - p) >= len;
}

// Merges the free block bp with whichever neighbours are free and returns the merged payload,
// which lies lower than bp when the previous block was free. The prologue and epilogue count as
// allocated, so the heap's ends need no test of their own.
uint8_t* mm_coalesce(uint8_t* bp) {
  const uint32_t prev_alloc = AllocAt(bp - 8);
  const uint32_t next_alloc = AllocAt(Hdrp(NextBlkp(bp)));
  uint32_t size = SizeAt(Hdrp(bp));
  if (prev_alloc && next_alloc) return bp;
  if (prev_alloc) {
    size += SizeAt(Hdrp(NextBlkp(bp)));
    Put(Hdrp(bp), Pack(size, 0));
    Put(Ftrp(bp), Pack(size, 0));
    return bp;
  }
  if (next_alloc) {
    size += SizeAt(bp - 8);
    bp = PrevBlkp(bp);
    Put(Hdrp(bp), Pack(size, 0));
    Put(Ftrp(bp), Pack(size, 0));
    return bp;
  }
  // Both sizes are read before bp moves, since the next block is found from the old bp.
  size += SizeAt(bp - 8) + SizeAt(Hdrp(NextBlkp(bp)));
  bp = PrevBlkp(bp);
  Put(Hdrp(bp), Pack(size, 0));
  Put(Ftrp(bp), Pack(size, 0));
  return bp;
}

// Grows the heap by an even number of 4-byte words, so 5 words become 24 bytes. The new block's
// header overwrites the old epilogue, a new epilogue is written at the end, and a free block
// before it is merged in.
uint8_t* mm_extend_heap(size_t words) {
  const size_t size = (words % 2 ? words + 1 : words) * 4;
  if (size > 0x7FFFFFF8u) return nullptr;
  void* p = mem_sbrk(static_cast<int>(size));
  if (p == reinterpret_cast<void*>(-1)) return nullptr;
  uint8_t* bp = static_cast<uint8_t*>(p);
  Put(Hdrp(bp), Pack(uint32_t(size), 0));
  Put(Ftrp(bp), Pack(uint32_t(size), 0));
  Put(Hdrp(NextBlkp(bp)), Pack(0, 1));
  return mm_coalesce(bp);
}

// First fit: walks from the prologue by block size until the epilogue's size 0 and returns the
// first free block big enough, or null.
uint8_t* mm_find_fit(uint32_t asize) {
  for (uint8_t* bp = g_heap_listp; bp && SizeAt(Hdrp(bp)) > 0; bp = NextBlkp(bp)) {
    if (!InHeap(bp, 4)) return nullptr;
    if (!AllocAt(Hdrp(bp)) && SizeAt(Hdrp(bp)) >= asize) return bp;
  }
  return nullptr;
}

void mm_place(uint8_t* bp, uint32_t asize) {
  const uint32_t csize = SizeAt(Hdrp(bp));
  // The smallest block is 16 bytes, so a shorter remainder stays with the allocation. A 4096-byte
  // block placed for 32 leaves 4064 free; a 40-byte one is used whole.
  if (csize - asize >= 16) {
    Put(Hdrp(bp), Pack(asize, 1));
    Put(Ftrp(bp), Pack(asize, 1));
    bp = NextBlkp(bp);
    Put(Hdrp(bp), Pack(csize - asize, 0));
    Put(Ftrp(bp), Pack(csize - asize, 0));
  } else {
    Put(Hdrp(bp), Pack(csize, 1));
    Put(Ftrp(bp), Pack(csize, 1));
  }
}

void printblock(uint8_t* bp) {
  const uint32_t hsize = SizeAt(Hdrp(bp));
  if (hsize == 0) {
    GFX_TRACE(kSource, 2, "%p: EOL\n", static_cast<void*>(bp));
    return;
  }
  GFX_TRACE(kSource, 6, "%p: header: [%d:%c] footer: [%d:%c]\n", static_cast<void*>(bp), int(hsize),
            AllocAt(Hdrp(bp)) ? 'a' : 'f', int(SizeAt(Ftrp(bp))), AllocAt(Ftrp(bp)) ? 'a' : 'f');
}

void checkblock(uint8_t* bp) {
  if (reinterpret_cast<uintptr_t>(bp) % 8) GFX_TRACE(kSource, 2, "Error: %p is not doubleword aligned\n", static_cast<void*>(bp));
  if (Get(Hdrp(bp)) != Get(Ftrp(bp))) GFX_TRACE(kSource, 2, "Error: header does not match footer\n");
}

// --- hash table record: bucket count, bucket array offset, entries, load limit, prime index ---
enum : uint32_t { kTCount = 0, kTBuckets = 1, kTEntries = 2, kTLimit = 3, kTPrime = 4 };
constexpr size_t kTableBytes = 20;
// Entry: key, value (pointer-sized on the PC), hash, next entry's offset.
constexpr size_t kEKey = 0, kEValue = sizeof(void*), kEHash = 2 * sizeof(void*), kENext = kEHash + 4;
constexpr size_t kEntryBytes = kENext + 4;

const unsigned int kPrimes[] = {53,       97,       193,      389,       769,       1543,     3079,
                                6151,     12289,    24593,    49157,     98317,     196613,   393241,
                                786433,   1572869,  3145739,  6291469,   12582917,  25165843, 50331653,
                                100663319, 201326611, 402653189, 805306457, 1610612741};

uint32_t TW(struct hashtable* t, uint32_t w) { return Get(reinterpret_cast<uint8_t*>(t) + 4 * w); }
void TSet(struct hashtable* t, uint32_t w, uint32_t v) { Put(reinterpret_cast<uint8_t*>(t) + 4 * w, v); }

// Offset 0 stands for no link. Testing off first keeps g_seg_size - off from wrapping.
uint8_t* AtOffset(uint32_t off, size_t len) {
  if (!g_shm_start_point || off == 0 || off > g_seg_size || len > g_seg_size - off) return nullptr;
  return g_shm_start_point + off;
}
uint32_t OffsetOf(const uint8_t* p) { return uint32_t(p - g_shm_start_point); }
void* PtrAt(const uint8_t* p) {
  void* v;
  memcpy(&v, p, sizeof v);
  return v;
}
void PutPtr(uint8_t* p, void* v) { memcpy(p, &v, sizeof v); }

uint8_t* Bucket(struct hashtable* t, uint32_t index) { return AtOffset(TW(t, kTBuckets) + 4 * index, 4); }

// Finds the entry for `key`; `link` receives the word that points at it.
uint8_t* FindEntry(struct hashtable* t, void* key, uint8_t** link) {
  if (!t || !g_eq_func || TW(t, kTCount) == 0) return nullptr;
  const uint32_t h = hash(t, key);
  uint8_t* l = Bucket(t, h % TW(t, kTCount));
  // A chain cannot hold more entries than the table counts, so this limit ends the walk even if
  // the links form a loop.
  const uint32_t limit = TW(t, kTEntries) + 1;
  for (uint32_t n = 0; l && n <= limit; n++) {
    uint8_t* e = AtOffset(Get(l), kEntryBytes);
    if (!e) return nullptr;
    if (Get(e + kEHash) == h && g_eq_func(key, PtrAt(e + kEKey))) {
      if (link) *link = l;
      return e;
    }
    // The next link is this entry's own next field, which lets hashtable_remove unlink from a
    // bucket or an entry in the same way.
    l = e + kENext;
  }
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ memory layer

void* mem_init(uint32_t* size, uint32_t heap_offset, int key, uint32_t break_word_offset) {
  if (!size) return nullptr;
  *size = (*size / 4096 + 1) * 4096;
  // *size is already rounded here, and an exact multiple of 4096 gains a page: 4096 becomes 8192.
  // A process that is attached gets its segment back and the other arguments are ignored.
  if (g_seg) return g_seg;
  if (heap_offset > *size || break_word_offset > *size - 4) return nullptr;
  void* at = gfxshm::CreateAttach(gfxshm::Key(key), *size, kSource, "__allocate_shmem", true, nullptr);
  if (!at) return nullptr;
  g_seg = static_cast<uint8_t*>(at);
  g_seg_size = *size;
  g_heap_start = g_brk = g_seg + heap_offset;
  g_heap_end = g_seg + *size;
  g_break_word = break_word_offset;
  return g_seg;
}

// Moves the break up and returns the old one, where the new space starts. The heap cannot shrink:
// a negative increment fails like a request past g_heap_end, with errno ENOMEM and (void*)-1.
void* mem_sbrk(int increment) {
  if (!g_seg || increment < 0 || size_t(increment) > size_t(g_heap_end - g_brk)) {
    errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  uint8_t* old = g_brk;
  g_brk += increment;
  Put(g_seg + g_break_word, Get(g_seg + g_break_word) + uint32_t(increment));
  return old;
}

// Moves this process's break only; the break word stays as it is. An offset outside the heap is
// ignored.
void mem_setbrk(uint32_t offset) {
  if (g_seg && offset >= uint32_t(g_heap_start - g_seg) && offset <= g_seg_size) g_brk = g_seg + offset;
}

uint32_t mem_get_ptr(uint32_t* heap_start, uint32_t* heap_end, uint32_t* brk) {
  if (!g_seg) return 0;
  if (heap_start) *heap_start = uint32_t(g_heap_start - g_seg);
  if (heap_end) *heap_end = uint32_t(g_heap_end - g_seg);
  if (brk) *brk = uint32_t(g_brk - g_seg);
  return uint32_t(g_brk - g_seg);
}

int mem_destory(void) {
  if (!g_seg) return -1;
  const int r = gfxshm::Detach(g_seg);
  g_seg = g_heap_start = g_brk = g_heap_end = g_heap_listp = nullptr;
  g_seg_size = 0;
  return r;
}

// Table offsets count from this address and AtOffset limits them by g_seg_size. create_hashtable
// fails until it is set.
void set_shm_start_point(void* address) { g_shm_start_point = static_cast<uint8_t*>(address); }

// ------------------------------------------------------------------ heap

int mm_init(void) {
  void* p = mem_sbrk(16);
  if (p == reinterpret_cast<void*>(-1)) return -1;
  uint8_t* b = static_cast<uint8_t*>(p);
  // Four words: padding, the prologue's header and footer, the epilogue. With the padding the
  // first real payload falls 16 bytes in, on an 8-byte boundary if the heap start is on one.
  Put(b, 0);
  Put(b + 4, Pack(8, 1));
  Put(b + 8, Pack(8, 1));
  Put(b + 12, Pack(0, 1));
  g_heap_listp = b + 8;
  if (!mm_extend_heap(4096 / 4)) return -1;
  return 0;
}

void* mm_malloc(size_t size) {
  if (size == 0 || !g_heap_listp || size > 0x7FFFFFF0u) return nullptr;
  // Adds 8 bytes for header and footer and rounds up to 8: 9 bytes give 24, 20 give 32. The least
  // is 16.
  const uint32_t asize = size <= 8 ? 16 : uint32_t((size + 15) & ~size_t(7));
  uint8_t* bp = mm_find_fit(asize);
  if (!bp) {
    bp = mm_extend_heap(std::max<uint32_t>(asize, 4096) / 4);
    if (!bp) return nullptr;
  }
  mm_place(bp, asize);
  return bp;
}

// Frees a block only when the pointer lies past the prologue, the block is marked allocated, and
// its header and footer agree; otherwise the call does nothing. Null is accepted, which
// hashtable_insert relies on.
void mm_free(void* payload) {
  uint8_t* bp = static_cast<uint8_t*>(payload);
  if (!bp || !g_heap_listp || bp <= g_heap_listp || !InHeap(bp, 4) || !AllocAt(Hdrp(bp))) return;
  const uint32_t size = SizeAt(Hdrp(bp));
  if (size < 16 || !InHeap(bp, size - 4) || Get(Hdrp(bp)) != Get(Ftrp(bp))) return;
  Put(Hdrp(bp), Pack(size, 0));
  Put(Ftrp(bp), Pack(size, 0));
  mm_coalesce(bp);
}

void* mm_realloc(void*, size_t) { return nullptr; }

// Only traces what it finds: the prologue, then each block up to the epilogue for alignment and
// matching tags. Nothing is repaired.
void mm_checkheap(int verbose) {
  if (!g_heap_listp) return;
  uint8_t* bp = g_heap_listp;
  if (verbose) GFX_TRACE(kSource, 6, "Heap (%p):\n", static_cast<void*>(g_heap_listp));
  if (SizeAt(Hdrp(bp)) != 8 || !AllocAt(Hdrp(bp))) GFX_TRACE(kSource, 0, "Bad prologue header\n");
  checkblock(bp);
  for (bp = g_heap_listp; SizeAt(Hdrp(bp)) > 0 && InHeap(bp, 4); bp = NextBlkp(bp)) {
    if (verbose) printblock(bp);
    checkblock(bp);
  }
  if (verbose) printblock(bp);
  if (SizeAt(Hdrp(bp)) != 0 || !AllocAt(Hdrp(bp))) GFX_TRACE(kSource, 0, "Bad epilogue header\n");
}

// ------------------------------------------------------------------ hash table

const unsigned int prime_table_length = sizeof kPrimes / sizeof kPrimes[0];

// Scrambles the caller's hash so that close values spread over the buckets. The shift pairs joined
// by | are rotations, as in >> 14 with << 18. An input of 0 comes out as 0.
unsigned int hash(struct hashtable* table, void* key) {
  (void)table;
  uint32_t i = g_hash_func ? g_hash_func(key) : 0;
  i += ~(i << 9);
  i ^= ((i >> 14) | (i << 18));
  i += (i << 4);
  i ^= ((i >> 10) | (i << 22));
  return i;
}

// Picks the first prime above min_size: 50 gives 53, and 53 gives 97. The heap and
// set_shm_start_point must be ready first.
struct hashtable* create_hashtable(unsigned int min_size, hashtable_hash_fn hash_fn, hashtable_equal_fn equal_fn) {
  if (min_size > (1u << 30)) return nullptr;
  uint32_t prime = 0, index = 0;
  for (; index < prime_table_length; index++)
    if (kPrimes[index] > min_size) {
      prime = kPrimes[index];
      break;
    }
  if (!prime || !g_shm_start_point) return nullptr;
  auto* t = static_cast<struct hashtable*>(mm_malloc(kTableBytes));
  if (!t) return nullptr;
  auto* buckets = static_cast<uint8_t*>(mm_malloc(size_t(prime) * 4));
  if (!buckets) {
    mm_free(t);
    return nullptr;
  }
  memset(buckets, 0, size_t(prime) * 4);
  TSet(t, kTBuckets, OffsetOf(buckets));
  TSet(t, kTCount, prime);
  TSet(t, kTPrime, index);
  TSet(t, kTEntries, 0);
  TSet(t, kTLimit, (2 * (prime + 1)) / 3);
  g_hash_func = hash_fn;
  g_eq_func = equal_fn;
  return t;
}

// Puts the new entry at the head of its bucket's chain and returns -1 for success, 0 for failure.
// Duplicates are not looked for: the newest is found first, and removing it uncovers the older
// one. The bucket count never changes here.
int hashtable_insert(struct hashtable* table, void* key, void* value) {
  if (!table || TW(table, kTCount) == 0) return 0;
  TSet(table, kTEntries, TW(table, kTEntries) + 1);
  auto* e = static_cast<uint8_t*>(mm_malloc(kEntryBytes));
  uint8_t* bucket = Bucket(table, hash(table, key) % TW(table, kTCount));
  if (!e || !bucket) {
    mm_free(e);
    TSet(table, kTEntries, TW(table, kTEntries) - 1);
    return 0;
  }
  PutPtr(e + kEKey, key);
  PutPtr(e + kEValue, value);
  Put(e + kEHash, hash(table, key));
  Put(e + kENext, Get(bucket));
  Put(bucket, OffsetOf(e));
  return -1;
}

void* hashtable_search(struct hashtable* table, void* key) {
  uint8_t* e = FindEntry(table, key, nullptr);
  return e ? PtrAt(e + kEValue) : nullptr;
}

// Frees the entry but not what the key or value points to; the value is returned to the caller.
void* hashtable_remove(struct hashtable* table, void* key) {
  uint8_t* link = nullptr;
  uint8_t* e = FindEntry(table, key, &link);
  if (!e) return nullptr;
  Put(link, Get(e + kENext));
  TSet(table, kTEntries, TW(table, kTEntries) - 1);
  void* value = PtrAt(e + kEValue);
  mm_free(e);
  return value;
}

unsigned int hashtable_count(struct hashtable* table) { return table ? TW(table, kTEntries) : 0; }

void hashtable_destroy(struct hashtable* table, int free_values) {
  if (!table) return;
  const uint32_t count = TW(table, kTCount);
  for (uint32_t b = 0; b < count; b++) {
    uint8_t* bucket = Bucket(table, b);
    if (!bucket) break;
    uint32_t off = Get(bucket);
    for (uint32_t n = 0; off && n <= TW(table, kTEntries); n++) {
      uint8_t* e = AtOffset(off, kEntryBytes);
      if (!e) break;
      // Read before the entry is freed, since its bytes then belong to the heap.
      off = Get(e + kENext);
      if (free_values) mm_free(PtrAt(e + kEValue));
      mm_free(e);
    }
  }
  mm_free(AtOffset(TW(table, kTBuckets), 4));
  // Last, because the bucket array's offset is read from this record.
  mm_free(table);
}
