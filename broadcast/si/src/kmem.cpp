// Memory chunks: pools of fixed-size atoms carved from areas, and the library's allocation calls.
#include <cstdlib>
#include <cstring>

#include "k_internal.h"

namespace {

const char kModule[] = "kmem";

// An area: this header, then area_size payload bytes. The header is padded so that the payload
// keeps the host's strictest alignment.
struct KMemArea {
  KMemArea* next;
  KMemArea* prev;
  unsigned long index;     // used bytes: offset of the next fresh atom
  unsigned long free;      // payload bytes not handed out (counting released atoms of a marked area)
  unsigned long allocated; // atoms in use
  unsigned long mark;      // 1: every atom handed out was released ("free")
};
constexpr unsigned long kAreaHeader = (sizeof(KMemArea) + 15) & ~15ul;
// The area header the sizes are computed with (the set's 24-byte header).
constexpr unsigned long kSizingHeader = 24;

uint8_t* Payload(KMemArea* area) { return reinterpret_cast<uint8_t*>(area) + kAreaHeader; }

struct FreeAtom {
  FreeAtom* next;
};

pthread_mutex_t g_chunks_lock = PTHREAD_MUTEX_INITIALIZER;
KMemChunk* g_chunks = nullptr;

// Picks a payload size that, with the 24 sizing bytes added, makes a power of two. For 24-byte
// atoms and 1024 requested, n is 43, wanted 1056, upper 2048 and lower 1024, so the result is
// 1000: 41 atoms with 16 bytes left over.
unsigned long AreaSize(unsigned long atom_size, unsigned long requested) {
  unsigned long n = (requested + atom_size - 1) / atom_size;
  unsigned long wanted = n * atom_size + kSizingHeader;
  unsigned long upper = 16;
  while (upper < wanted) upper <<= 1;
  unsigned long lower = upper >> 1;
  // The smaller power must be strictly nearer and still hold one atom. A single 24-byte atom wants
  // 48, midway between 32 and 64, and so gets 40.
  if (lower >= 16 && wanted - lower < upper - wanted && lower >= atom_size + kSizingHeader) return lower - kSizingHeader;
  return upper - kSizingHeader;
}

}  // namespace

struct KMemChunk {
  char* name;
  int type;
  int num_mem_areas;
  int num_marked_areas;
  unsigned int atom_size;
  unsigned long area_size;
  KMemArea* mem_area;       // current area
  KMemArea* mem_areas;      // every area, newest first
  KMemArea* free_mem_area;  // one spare area
  // Released atoms, last released first, linked through their own first bytes. Atoms of a marked
  // area stay here until AllocLocked or k_mem_chunk_clean takes them off.
  FreeAtom* free_atoms;
  KTree* mem_tree;          // areas by address (alloc-and-free chunks)
  KMemChunk* next;
  KMemChunk* prev;
  pthread_mutex_t lock;
};

namespace {

int AreaCompare(kconstpointer a, kconstpointer b) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

struct AtomSearch {
  const uint8_t* atom;
  unsigned long area_size;
};

// Node key (an area) against an atom: negative when the atom lies below the area.
int AreaSearch(kconstpointer key, kconstpointer data) {
  auto* area = static_cast<KMemArea*>(const_cast<void*>(key));
  auto* s = static_cast<const AtomSearch*>(data);
  const uint8_t* start = Payload(area);
  if (s->atom < start) return -1;
  if (s->atom >= start + s->area_size) return 1;
  return 0;
}

// Null when no payload range of the chunk contains the address. The caller holds the chunk's lock,
// which also guards the tree.
KMemArea* AreaOf(KMemChunk* c, const void* atom) {
  AtomSearch s = {static_cast<const uint8_t*>(atom), c->area_size};
  return static_cast<KMemArea*>(k_tree_search(c->mem_tree, AreaSearch, &s));
}

void Unlink(KMemChunk* c, KMemArea* area) {
  if (area->next) area->next->prev = area->prev;
  if (area->prev) area->prev->next = area->next;
  if (area == c->mem_areas) c->mem_areas = area->next;
  if (area == c->mem_area) c->mem_area = nullptr;
}

// An area whose released atoms have all been taken off the free list: keep it as the spare, or give
// it back to the system.
void ReleaseArea(KMemChunk* c, KMemArea* area) {
  if (area == c->mem_area) c->mem_area = nullptr;
  // Only one empty area is kept. The spare stays in mem_areas and in the tree, so num_mem_areas
  // goes down only on this branch.
  if (c->free_mem_area) {
    c->num_mem_areas--;
    Unlink(c, area);
    if (c->type == K_ALLOC_AND_FREE) k_tree_remove(c->mem_tree, area);
    std::free(area);
  } else {
    c->free_mem_area = area;
  }
  c->num_marked_areas--;
}

// The caller holds the chunk's lock. Released atoms are tried first, then the current area, the
// spare and malloc. A fresh atom is carved only once the free list is empty; by then every marked
// area has been drained and released, so nothing is carved from a marked area.
void* AllocLocked(KMemChunk* c) {
  while (c->free_atoms) {
    FreeAtom* atom = c->free_atoms;
    c->free_atoms = atom->next;
    KMemArea* area = AreaOf(c, atom);
    if (!area) continue;  // cannot happen: only atoms of this chunk are queued
    // area->free stays as it is: the atom's bytes were taken off when it was first carved, and its
    // release did not put them back.
    if (!area->mark) {
      area->allocated++;
      return atom;
    }
    // Atoms of a marked area are dropped, not reused. With three 24-byte atoms carved from 1000
    // bytes, free climbs from 928 to 1000; then no list entry points into the area and it can go.
    area->free += c->atom_size;
    if (area->free == c->area_size) ReleaseArea(c, area);
  }
  // A tail smaller than one atom stays unused: at 1000 bytes and 24-byte atoms, index 984 plus 24
  // exceeds 1000.
  if (!c->mem_area || c->mem_area->index + c->atom_size > c->area_size) {
    KMemArea* area = c->free_mem_area;
    if (area) {
      c->free_mem_area = nullptr;
    } else {
      area = static_cast<KMemArea*>(std::malloc(kAreaHeader + c->area_size));
      if (!area) {
        std::printf("\nfile %s: line %d: assertion `%s' failed!\n", kModule, __LINE__, "rmem_chunk->mem_area != NULL");
        std::fflush(stdout);
        return nullptr;
      }
      c->num_mem_areas++;
      area->next = c->mem_areas;
      area->prev = nullptr;
      if (c->mem_areas) c->mem_areas->prev = area;
      c->mem_areas = area;
      // Tree nodes come from a NodePool whose chunk is alloc-only, so this insert, made under the
      // chunk's lock, cannot come back here through another tree.
      if (c->type == K_ALLOC_AND_FREE) k_tree_insert(c->mem_tree, area, area);
    }
    // A spare still carries the counters and the mark of its last use, so it needs this reset as
    // much as a new area does.
    area->index = 0;
    area->free = c->area_size;
    area->allocated = 0;
    area->mark = 0;
    c->mem_area = area;
  }
  KMemArea* area = c->mem_area;
  void* atom = Payload(area) + area->index;
  area->index += c->atom_size;
  area->free -= c->atom_size;
  area->allocated++;
  return atom;
}

}  // namespace

extern "C" {

kpointer k_malloc(unsigned long size) {
  if (size == 0) return nullptr;
  void* p = std::malloc(size);
  if (!p) std::printf("k_malloc, could not allocate %ld bytes\n", static_cast<long>(size));
  return p;
}

kpointer k_malloc0(unsigned long size) {
  if (size == 0) return nullptr;
  void* p = std::calloc(1, size);
  if (!p) std::printf("k_malloc0, could not allocate %ld bytes\n", static_cast<long>(size));
  return p;
}

// Size 0 frees the block and returns null. When realloc fails the result is null too, but the old
// block stays allocated and still belongs to the caller.
kpointer k_realloc(kpointer mem, unsigned long size) {
  if (size == 0) {
    std::free(mem);
    return nullptr;
  }
  void* p = std::realloc(mem, size);
  if (!p) std::printf("k_realloc, could not reallocate %lu bytes\n", size);
  return p;
}

void k_free(kpointer mem) { std::free(mem); }

char* k_strdup(const char* str) {
  if (!str) return nullptr;
  size_t n = std::strlen(str) + 1;
  char* new_str = static_cast<char*>(k_malloc(n));
  K_RETURN_VAL_IF_FAIL(kModule, new_str != NULL, nullptr);
  std::memcpy(new_str, str, n);
  return new_str;
}

KMemChunk* k_mem_chunk_new(const char* name, int atom_size, unsigned long area_size, int type) {
  K_RETURN_VAL_IF_FAIL(kModule, atom_size > 0, nullptr);
  K_RETURN_VAL_IF_FAIL(kModule, area_size >= (unsigned long)atom_size, nullptr);
  K_RETURN_VAL_IF_FAIL(kModule, type == K_ALLOC_ONLY || type == K_ALLOC_AND_FREE, nullptr);
  auto* c = static_cast<KMemChunk*>(k_malloc0(sizeof(KMemChunk)));
  if (!c) return nullptr;
  // Atoms keep pointer alignment: the free list links live inside released atoms.
  const unsigned int align = sizeof(void*);
  // With 8-byte pointers a request for 20 bytes becomes 24.
  c->atom_size = (static_cast<unsigned int>(atom_size) + align - 1) & ~(align - 1);
  c->area_size = AreaSize(c->atom_size, area_size);
  c->name = k_strdup(name ? name : "");
  c->type = type;
  pthread_mutex_init(&c->lock, nullptr);
  if (type == K_ALLOC_AND_FREE) c->mem_tree = k_tree_new(AreaCompare);
  pthread_mutex_lock(&g_chunks_lock);
  c->next = g_chunks;
  if (g_chunks) g_chunks->prev = c;
  g_chunks = c;
  pthread_mutex_unlock(&g_chunks_lock);
  return c;
}

// Does not take the chunk's own lock, so no other thread may still be using the chunk. All its
// atoms become invalid, whether released or not.
void k_mem_chunk_destroy(KMemChunk* mem_chunk) {
  K_RETURN_IF_FAIL(kModule, mem_chunk != NULL);
  pthread_mutex_lock(&g_chunks_lock);
  if (mem_chunk->next) mem_chunk->next->prev = mem_chunk->prev;
  if (mem_chunk->prev) mem_chunk->prev->next = mem_chunk->next;
  if (mem_chunk == g_chunks) g_chunks = mem_chunk->next;
  pthread_mutex_unlock(&g_chunks_lock);
  for (KMemArea* a = mem_chunk->mem_areas; a;) {
    KMemArea* next = a->next;
    std::free(a);
    a = next;
  }
  if (mem_chunk->mem_tree) k_tree_destroy(mem_chunk->mem_tree);
  pthread_mutex_destroy(&mem_chunk->lock);
  k_free(mem_chunk->name);
  k_free(mem_chunk);
}

kpointer k_mem_chunk_alloc_atom(KMemChunk* mem_chunk) {
  K_RETURN_VAL_IF_FAIL(kModule, mem_chunk != NULL, nullptr);
  pthread_mutex_lock(&mem_chunk->lock);
  void* atom = AllocLocked(mem_chunk);
  pthread_mutex_unlock(&mem_chunk->lock);
  return atom;
}

kpointer k_mem_chunk_alloc0_atom(KMemChunk* mem_chunk) {
  void* atom = k_mem_chunk_alloc_atom(mem_chunk);
  if (atom) std::memset(atom, 0, mem_chunk->atom_size);
  return atom;
}

// Does nothing for alloc-only chunks, whose memory comes back only with k_mem_chunk_destroy.
// Otherwise the list link overwrites the atom's first bytes.
void k_mem_chunk_free_atom(KMemChunk* mem_chunk, kpointer mem) {
  K_RETURN_IF_FAIL(kModule, mem_chunk != NULL);
  K_RETURN_IF_FAIL(kModule, mem != NULL);
  if (mem_chunk->type != K_ALLOC_AND_FREE) return;
  pthread_mutex_lock(&mem_chunk->lock);
  // With 24-byte atoms, offset 36 is refused because it is no multiple of 24, and offset 48 is
  // refused while index is 48 because that atom was not carved yet.
  KMemArea* area = AreaOf(mem_chunk, mem);
  // Only an atom this chunk handed out may go on its free list.
  const bool ours = area && (static_cast<uint8_t*>(mem) - Payload(area)) % mem_chunk->atom_size == 0 &&
                    static_cast<unsigned long>(static_cast<uint8_t*>(mem) - Payload(area)) < area->index &&
                    area->allocated > 0;
  if (!ours) {
    pthread_mutex_unlock(&mem_chunk->lock);
    std::printf("\nfile %s: line %d: assertion `%s' failed!\n", kModule, __LINE__, "temp_area != NULL");
    std::fflush(stdout);
    return;
  }
  auto* atom = static_cast<FreeAtom*>(mem);
  atom->next = mem_chunk->free_atoms;
  mem_chunk->free_atoms = atom;
  if (--area->allocated == 0) {
    area->mark = 1;
    mem_chunk->num_marked_areas++;
  }
  pthread_mutex_unlock(&mem_chunk->lock);
}

// Returns marked areas to the system without waiting for allocations to drain them. Atoms of areas
// still in use stay queued.
void k_mem_chunk_clean(KMemChunk* mem_chunk) {
  K_RETURN_IF_FAIL(kModule, mem_chunk != NULL);
  if (mem_chunk->type != K_ALLOC_AND_FREE) return;
  pthread_mutex_lock(&mem_chunk->lock);
  // link is the pointer that leads to the current atom, so head and middle are removed alike.
  // After a removal it must stay put, as it already leads to the next atom.
  FreeAtom** link = &mem_chunk->free_atoms;
  while (*link) {
    FreeAtom* atom = *link;
    KMemArea* area = AreaOf(mem_chunk, atom);
    if (area && area->mark) {
      *link = atom->next;
      area->free += mem_chunk->atom_size;
      if (area->free == mem_chunk->area_size) {
        if (area == mem_chunk->free_mem_area) mem_chunk->free_mem_area = nullptr;
        if (area == mem_chunk->mem_area) mem_chunk->mem_area = nullptr;
        mem_chunk->num_mem_areas--;
        mem_chunk->num_marked_areas--;
        Unlink(mem_chunk, area);
        k_tree_remove(mem_chunk->mem_tree, area);
        std::free(area);
      }
    } else {
      link = &atom->next;
    }
  }
  pthread_mutex_unlock(&mem_chunk->lock);
}

int k_mem_chunk_get_atomsize(KMemChunk* mem_chunk) {
  return mem_chunk ? static_cast<int>(mem_chunk->atom_size) : 0;
}

unsigned long k_mem_chunk_get_areasize(KMemChunk* mem_chunk) { return mem_chunk ? mem_chunk->area_size : 0; }

void k_mem_chunk_print(KMemChunk* mem_chunk) {
  K_RETURN_IF_FAIL(kModule, mem_chunk != NULL);
  pthread_mutex_lock(&mem_chunk->lock);
  unsigned long in_use = 0;
  for (KMemArea* a = mem_chunk->mem_areas; a; a = a->next) in_use += a->allocated;
  (void)in_use;
  pthread_mutex_unlock(&mem_chunk->lock);
}

int k_mem_chunk_get_num_areas(KMemChunk* mem_chunk) {
  K_RETURN_VAL_IF_FAIL(kModule, mem_chunk != NULL, 0);
  pthread_mutex_lock(&mem_chunk->lock);
  int n = mem_chunk->num_mem_areas;
  pthread_mutex_unlock(&mem_chunk->lock);
  return n;
}

// In an alloc-only chunk this is every atom ever handed out, as frees are ignored there.
unsigned long k_mem_chunk_get_atoms_in_use(KMemChunk* mem_chunk) {
  K_RETURN_VAL_IF_FAIL(kModule, mem_chunk != NULL, 0);
  pthread_mutex_lock(&mem_chunk->lock);
  unsigned long n = 0;
  for (KMemArea* a = mem_chunk->mem_areas; a; a = a->next)
    if (a != mem_chunk->free_mem_area) n += a->allocated;
  pthread_mutex_unlock(&mem_chunk->lock);
  return n;
}

}  // extern "C"

// ------------------------------------------------------------------ shared node pools

namespace kcont {

NodePool::NodePool(const char* name, unsigned int node_size, unsigned long area_size)
    : name_(name), node_size_(node_size), area_size_(area_size) {}

// Reuses the last freed node, else takes an atom from the chunk, which is created on first use.
// Zeroing also wipes the link that Free left in a reused node.
void* NodePool::Alloc() {
  pthread_mutex_lock(&lock_);
  void* node = nullptr;
  if (free_) {
    node = free_;
    free_ = free_->next;
  } else {
    if (!chunk_) chunk_ = k_mem_chunk_new(name_, static_cast<int>(node_size_), area_size_, K_ALLOC_ONLY);
    if (chunk_) node = k_mem_chunk_alloc_atom(chunk_);
  }
  pthread_mutex_unlock(&lock_);
  if (node) std::memset(node, 0, node_size_);
  return node;
}

// The node goes on the pool's own list, never back to the alloc-only chunk. The link overwrites
// the node's start.
void NodePool::Free(void* node) {
  if (!node) return;
  pthread_mutex_lock(&lock_);
  auto* f = static_cast<FreeNode*>(node);
  f->next = free_;
  free_ = f;
  pthread_mutex_unlock(&lock_);
}

// Nodes still in use become invalid along with the free ones. With chunk_ null, a later Alloc
// starts a new chunk.
void NodePool::Destroy() {
  pthread_mutex_lock(&lock_);
  if (chunk_) k_mem_chunk_destroy(chunk_);
  chunk_ = nullptr;
  free_ = nullptr;
  pthread_mutex_unlock(&lock_);
}

}  // namespace kcont
