// Hash tables with a fixed bucket count; nodes from one pool shared by every table.
#include <cstdio>

#include "k_internal.h"

namespace {

// Implements chained hash tables keyed by one pointer-sized word or by a pair of them. Lookup
// returns the link that points at the matching node, or the empty link ending the chain, and
// insert, lookup and remove all work through that link, so the head of a bucket needs no special
// case. The plain functions use key_equal_func and the _ext ones key_longequal_func, so a table
// should be used with the family that made it. Tables do no locking of their own and do not free
// keys or values.
const char kModule[] = "khash";

// key2 is null for nodes inserted with a single key.
struct KHashNode {
  kpointer key;
  kpointer key2;
  kpointer value;
  KHashNode* next;
};

// The pool is made on first use and held by pointer, so no destructor runs for it at exit while
// tables may still hold nodes.
kcont::NodePool& Nodes() {
  static kcont::NodePool* pool = new kcont::NodePool("hash node mem chunk", sizeof(KHashNode), 1024);
  return *pool;
}

}  // namespace

// size is fixed at creation because nodes are placed by hash modulo size; changing it would strand
// them in the wrong buckets. nnodes follows Insert, Remove and FreeAll.
struct KHashTable {
  unsigned int size;
  unsigned int nnodes;
  unsigned int reserved;
  KHashNode** nodes;
  KHashFunc hash_func;
  KLongEqualFunc key_longequal_func;
  KEqualFunc key_equal_func;
};

namespace {

void NoCompare() {
  std::printf("+++++++++++khash.c shall have compare function\n");
  std::fflush(stdout);
}

// The link that holds the node of the key, or the end link of its bucket's chain.
KHashNode** LookupNode(KHashTable* t, kconstpointer key) {
  // A hash of 19 in a table of 8 buckets starts at bucket 3.
  KHashNode** node = &t->nodes[t->hash_func(key) % t->size];
  if (t->key_equal_func) {
    while (*node && !t->key_equal_func((*node)->key, key)) node = &(*node)->next;
  } else {
    while (*node && (*node)->key != key) node = &(*node)->next;
  }
  return node;
}

// Only key1 is hashed, so pairs that share key1 sit in the same chain and are told apart by the
// comparison with key2. Many pairs under one key1 make that chain long.
KHashNode** LookupNodeExt(KHashTable* t, kconstpointer key1, kconstpointer key2) {
  KHashNode** node = &t->nodes[t->hash_func(key1) % t->size];
  // A two-word table is always made with its equality; without one both words must be identical.
  KLongEqualFunc equal = t->key_longequal_func;
  // A table made by k_hash_table_new also arrives here when it is used through the _ext functions.
  if (!equal) {
    NoCompare();
    equal = k_direct_longequal;
  }
  while (*node && !equal((*node)->key, (*node)->key2, key1, key2)) node = &(*node)->next;
  return node;
}

// Returns null when size is 0, which would break the modulo in the lookups, or when memory runs
// out. The equality functions, nnodes and the bucket heads are not set here and rely on k_malloc0
// returning zeroed memory.
KHashTable* NewTable(unsigned int size, KHashFunc hash_func) {
  K_RETURN_VAL_IF_FAIL(kModule, size > 0, nullptr);
  auto* t = static_cast<KHashTable*>(k_malloc0(sizeof(KHashTable)));
  if (!t) return nullptr;
  t->nodes = static_cast<KHashNode**>(k_malloc0(sizeof(KHashNode*) * size));
  if (!t->nodes) {
    std::printf("allocate nodes for hashtable, fail!\n");
    k_free(t);
    return nullptr;
  }
  t->size = size;
  t->hash_func = hash_func ? hash_func : k_direct_hash;
  return t;
}

// For a key already present only the value changes: the stored key stays and the old value is not
// freed, so the caller must release it if needed.
void Insert(KHashTable* t, KHashNode** node, kpointer key1, kpointer key2, kpointer value) {
  if (*node) {
    (*node)->value = value;
    return;
  }
  // The pool's nodes come zero-filled, so next is already null and the node correctly ends the
  // chain it is linked to.
  auto* n = static_cast<KHashNode*>(Nodes().Alloc());
  // Without memory the entry is dropped and the caller gets no sign of it.
  if (!n) return;
  n->key = key1;
  n->key2 = key2;
  n->value = value;
  *node = n;
  t->nnodes++;
}

// Returns 0 when a node was removed and 1 when the key was absent. The link passed in then holds
// the successor, which k_hash_table_foreach_remove depends on.
int Remove(KHashTable* t, KHashNode** node) {
  if (!*node) return 1;
  KHashNode* dead = *node;
  *node = dead->next;
  Nodes().Free(dead);
  t->nnodes--;
  return 0;
}

void FreeAll(KHashTable* t) {
  for (unsigned int i = 0; i < t->size; i++) {
    for (KHashNode* n = t->nodes[i]; n;) {
      // Read before the node is freed, because the pool may reuse its memory for the free list.
      KHashNode* next = n->next;
      Nodes().Free(n);
      n = next;
    }
    t->nodes[i] = nullptr;
  }
  t->nnodes = 0;
}

}  // namespace

extern "C" {

// Where pointers are wider than unsigned int the upper bits are cut: 0x100000005 hashes to 5. Such
// keys share a bucket with 5 but still compare as different.
unsigned int k_direct_hash(kconstpointer key) { return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(key)); }
int k_direct_equal(kconstpointer a, kconstpointer b) { return a == b; }
int k_direct_longequal(kconstpointer a1, kconstpointer a2, kconstpointer b1, kconstpointer b2) {
  return a1 == b1 && a2 == b2;
}

KHashTable* k_hash_table_new(unsigned int size, KHashFunc hash_func, KEqualFunc key_equal_func) {
  KHashTable* t = NewTable(size, hash_func);
  if (t) t->key_equal_func = key_equal_func;
  return t;
}

KHashTable* k_hash_table_new_ext(unsigned int size, KHashFunc hash_func, KLongEqualFunc key_equal_func) {
  KHashTable* t = NewTable(size, hash_func);
  if (t) t->key_longequal_func = key_equal_func;
  return t;
}

// Gives the nodes back to the shared pool, then frees the bucket array and the table, so the
// handle is invalid afterwards.
void k_hash_table_destroy(KHashTable* hash_table) {
  K_RETURN_IF_FAIL(kModule, hash_table != NULL);
  FreeAll(hash_table);
  k_free(hash_table->nodes);
  k_free(hash_table);
}

// Empties the table but keeps its bucket array and functions, so it can be filled again.
void k_hash_table_destroy2(KHashTable* hash_table) {
  K_RETURN_IF_FAIL(kModule, hash_table != NULL);
  FreeAll(hash_table);
}

void k_hash_table_insert(KHashTable* hash_table, kpointer key, kpointer value) {
  K_RETURN_IF_FAIL(kModule, hash_table != NULL);
  Insert(hash_table, LookupNode(hash_table, key), key, nullptr, value);
}

void k_hash_table_insert_ext(KHashTable* hash_table, kpointer key1, kpointer key2, kpointer value) {
  K_RETURN_IF_FAIL(kModule, hash_table != NULL);
  Insert(hash_table, LookupNodeExt(hash_table, key1, key2), key1, key2, value);
}

// Null means either that the key is absent or that null was stored for it.
kpointer k_hash_table_lookup(KHashTable* hash_table, kconstpointer key) {
  K_RETURN_VAL_IF_FAIL(kModule, hash_table != NULL, nullptr);
  KHashNode* node = *LookupNode(hash_table, key);
  return node ? node->value : nullptr;
}

kpointer k_hash_table_lookup_ext(KHashTable* hash_table, kconstpointer key1, kconstpointer key2) {
  K_RETURN_VAL_IF_FAIL(kModule, hash_table != NULL, nullptr);
  KHashNode* node = *LookupNodeExt(hash_table, key1, key2);
  return node ? node->value : nullptr;
}

int k_hash_table_remove(KHashTable* hash_table, kconstpointer key) {
  K_RETURN_VAL_IF_FAIL(kModule, hash_table != NULL, 1);
  return Remove(hash_table, LookupNode(hash_table, key));
}

int k_hash_table_remove_ext(KHashTable* hash_table, kconstpointer key1, kconstpointer key2) {
  K_RETURN_VAL_IF_FAIL(kModule, hash_table != NULL, 1);
  return Remove(hash_table, LookupNodeExt(hash_table, key1, key2));
}

// func must not remove the node it is called for, since next is read from that node after the
// call; k_hash_table_foreach_remove serves that purpose. Order follows buckets, not insertion.
void k_hash_table_foreach(KHashTable* hash_table, KHFunc func, kpointer user_data) {
  K_RETURN_IF_FAIL(kModule, hash_table != NULL);
  K_RETURN_IF_FAIL(kModule, func != NULL);
  for (unsigned int i = 0; i < hash_table->size; i++)
    for (KHashNode* n = hash_table->nodes[i]; n; n = n->next) func(n->key, n->value, user_data);
}

void k_hash_table_foreach2(KHashTable* hash_table, KHFunc2 func, kpointer user_data1, kpointer user_data2) {
  K_RETURN_IF_FAIL(kModule, hash_table != NULL);
  K_RETURN_IF_FAIL(kModule, func != NULL);
  for (unsigned int i = 0; i < hash_table->size; i++)
    for (KHashNode* n = hash_table->nodes[i]; n; n = n->next) func(n->key, n->value, user_data1, user_data2);
}

// Passes both words of the key, where the other walks pass the first one alone.
void k_hash_table_foreach_ext(KHashTable* hash_table, KHFuncExt func, kpointer user_data1, kpointer user_data2) {
  K_RETURN_IF_FAIL(kModule, hash_table != NULL);
  K_RETURN_IF_FAIL(kModule, func != NULL);
  for (unsigned int i = 0; i < hash_table->size; i++)
    for (KHashNode* n = hash_table->nodes[i]; n; n = n->next) func(n->key, n->key2, n->value, user_data1, user_data2);
}

// A nonzero result from func removes the node just shown to it; the return value is the number
// removed.
unsigned int k_hash_table_foreach_remove(KHashTable* hash_table, KHRFunc func, kpointer user_data) {
  K_RETURN_VAL_IF_FAIL(kModule, hash_table != NULL, 0);
  K_RETURN_VAL_IF_FAIL(kModule, func != NULL, 0);
  unsigned int removed = 0;
  for (unsigned int i = 0; i < hash_table->size; i++) {
    KHashNode** link = &hash_table->nodes[i];
    while (*link) {
      if (func((*link)->key, (*link)->value, user_data)) {
        // The link is not advanced here because it now holds the following node. For a chain A, B,
        // C, removing A leaves the link at B, which is tested next.
        Remove(hash_table, link);
        removed++;
      } else {
        link = &(*link)->next;
      }
    }
  }
  return removed;
}

unsigned int k_hash_table_size(KHashTable* hash_table) {
  K_RETURN_VAL_IF_FAIL(kModule, hash_table != NULL, 0);
  return hash_table->nnodes;
}

}  // extern "C"
