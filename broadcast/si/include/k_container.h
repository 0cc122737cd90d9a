/*
 * The k_ container library: pools of fixed-size memory atoms (KMemChunk), hash tables with a bucket
 * count fixed at creation (KHashTable), a balanced binary tree (KTree) and singly linked lists
 * (KSList). The section library, the EIT store and the satellite service database keep their
 * containers here.
 *
 * Nodes of tables, trees and lists come from shared node pools that recycle released nodes through
 * free lists, so steady operation does not call the system allocator. The pools (memory chunks,
 * node pools, the list allocator and the global chunk list) are guarded by their own mutexes, so
 * containers may be created, filled and emptied on different threads. A single table, tree or list
 * is not locked: its users serialise access to it.
 *
 * Every function checks its pointer arguments: a null one prints
 * "\nfile %s: line %d: assertion `%s' failed!\n" on standard output (with the module name "kmem",
 * "khash", "ktree" or "kslist" and the condition) and returns null, 0 or nothing.
 *
 * Keys and values are pointer-sized; integers travel as KUINT_TO_POINTER / KPOINTER_TO_UINT.
 */
#ifndef K_CONTAINER_H
#define K_CONTAINER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* kpointer;
typedef const void* kconstpointer;

#define KUINT_TO_POINTER(u) ((kpointer)(uintptr_t)(u))
#define KPOINTER_TO_UINT(p) ((unsigned int)(uintptr_t)(p))

/* ------------------------------------------------------------------ allocation */

kpointer k_malloc(unsigned long size);  /* size 0 gives null */
kpointer k_malloc0(unsigned long size); /* zeroed */
kpointer k_realloc(kpointer mem, unsigned long size); /* size 0 frees and gives null */
void k_free(kpointer mem);                            /* null is ignored */
char* k_strdup(const char* str);                      /* null gives null */

/* ------------------------------------------------------------------ memory chunks */

#define K_ALLOC_ONLY 1     /* atoms are never given back one by one */
#define K_ALLOC_AND_FREE 2 /* atoms may be freed; areas whose atoms are all free go back */

typedef struct KMemChunk KMemChunk;

/* A pool of atoms of atom_size bytes (rounded up to the host's pointer size), taken from areas of
 * about area_size bytes (rounded to a power of two with the area header). Null for atom size 0, an
 * area smaller than an atom, or a type other than 1 and 2. */
KMemChunk* k_mem_chunk_new(const char* name, int atom_size, unsigned long area_size, int type);
void k_mem_chunk_destroy(KMemChunk* mem_chunk);
kpointer k_mem_chunk_alloc_atom(KMemChunk* mem_chunk);  /* null when no area can be had */
kpointer k_mem_chunk_alloc0_atom(KMemChunk* mem_chunk); /* zero-filled */
/* Alloc-and-free chunks only; the atom must come from this chunk (anything else is refused with a
 * log line). */
void k_mem_chunk_free_atom(KMemChunk* mem_chunk, kpointer mem);
void k_mem_chunk_clean(KMemChunk* mem_chunk); /* gives fully free areas back to the system */
int k_mem_chunk_get_atomsize(KMemChunk* mem_chunk); /* 0 for null */
void k_mem_chunk_print(KMemChunk* mem_chunk);
/* What the chunk holds: areas allocated (the spare area included) and atoms in use. */
int k_mem_chunk_get_num_areas(KMemChunk* mem_chunk);
unsigned long k_mem_chunk_get_atoms_in_use(KMemChunk* mem_chunk);
/* Payload bytes of one area. */
unsigned long k_mem_chunk_get_areasize(KMemChunk* mem_chunk);

/* The node allocator of the lists: areas of n nodes (1 to 65535; 0 is taken as 1). */
typedef struct KAllocator KAllocator;
KAllocator* k_allocator_new(const char* name, unsigned int n);
void k_allocator_free(KAllocator* allocator);

/* ------------------------------------------------------------------ hash tables */

typedef unsigned int (*KHashFunc)(kconstpointer key);
typedef int (*KEqualFunc)(kconstpointer a, kconstpointer b);
typedef int (*KLongEqualFunc)(kconstpointer a1, kconstpointer a2, kconstpointer b1, kconstpointer b2);
typedef void (*KHFunc)(kpointer key, kpointer value, kpointer user_data);
typedef void (*KHFunc2)(kpointer key, kpointer value, kpointer user_data1, kpointer user_data2);
typedef void (*KHFuncExt)(kpointer key1, kpointer key2, kpointer value, kpointer user_data1, kpointer user_data2);
typedef int (*KHRFunc)(kpointer key, kpointer value, kpointer user_data);

typedef struct KHashTable KHashTable;

/* One-word keys; a null hash is k_direct_hash, a null equality is key identity. Null for 0
 * buckets or when the buckets cannot be allocated. */
KHashTable* k_hash_table_new(unsigned int size, KHashFunc hash_func, KEqualFunc key_equal_func);
/* Two-word keys (hashed on the first word). */
KHashTable* k_hash_table_new_ext(unsigned int size, KHashFunc hash_func, KLongEqualFunc key_equal_func);
void k_hash_table_destroy(KHashTable* hash_table);  /* nodes back to the pool, table freed */
void k_hash_table_destroy2(KHashTable* hash_table); /* nodes back to the pool, table kept empty */
/* An equal key present: its value is replaced. Otherwise a node is appended to the bucket's chain. */
void k_hash_table_insert(KHashTable* hash_table, kpointer key, kpointer value);
void k_hash_table_insert_ext(KHashTable* hash_table, kpointer key1, kpointer key2, kpointer value);
kpointer k_hash_table_lookup(KHashTable* hash_table, kconstpointer key); /* null when absent */
kpointer k_hash_table_lookup_ext(KHashTable* hash_table, kconstpointer key1, kconstpointer key2);
int k_hash_table_remove(KHashTable* hash_table, kconstpointer key); /* 0 removed, 1 absent */
int k_hash_table_remove_ext(KHashTable* hash_table, kconstpointer key1, kconstpointer key2);
/* Every entry, bucket 0 first, each chain in order. */
void k_hash_table_foreach(KHashTable* hash_table, KHFunc func, kpointer user_data);
void k_hash_table_foreach2(KHashTable* hash_table, KHFunc2 func, kpointer user_data1, kpointer user_data2);
void k_hash_table_foreach_ext(KHashTable* hash_table, KHFuncExt func, kpointer user_data1, kpointer user_data2);
/* Removes every entry for which func returns non-zero; returns how many. */
unsigned int k_hash_table_foreach_remove(KHashTable* hash_table, KHRFunc func, kpointer user_data);
unsigned int k_hash_table_size(KHashTable* hash_table);

unsigned int k_direct_hash(kconstpointer key);
int k_direct_equal(kconstpointer a, kconstpointer b);
int k_direct_longequal(kconstpointer a1, kconstpointer a2, kconstpointer b1, kconstpointer b2);

/* ------------------------------------------------------------------ balanced tree */

typedef int (*KCompareFunc)(kconstpointer a, kconstpointer b);
/* Called as (node key, data): 0 found, negative goes left, positive goes right. */
typedef int (*KSearchFunc)(kconstpointer key, kconstpointer data);
/* Called as (key, value, user); non-zero stops the walk. */
typedef int (*KTraverseFunc)(kpointer key, kpointer value, kpointer user_data);
typedef enum KTraverseType { K_IN_ORDER = 0, K_PRE_ORDER = 1, K_POST_ORDER = 2 } KTraverseType;

typedef struct KTree KTree;

KTree* k_tree_new(KCompareFunc key_compare_func);
void k_tree_destroy(KTree* tree);
void k_tree_insert(KTree* tree, kpointer key, kpointer value); /* inserts or replaces */
void k_tree_remove(KTree* tree, kconstpointer key);
kpointer k_tree_lookup(KTree* tree, kconstpointer key);
kpointer k_tree_search(KTree* tree, KSearchFunc search_func, kconstpointer data);
void k_tree_traverse(KTree* tree, KTraverseFunc traverse_func, KTraverseType traverse_type, kpointer user_data);
int k_tree_height(KTree* tree);
int k_tree_nnodes(KTree* tree);

/* ------------------------------------------------------------------ singly linked lists */

typedef struct KSList KSList;
struct KSList {
  kpointer data;
  KSList* next;
};

typedef void (*KFunc)(kpointer data, kpointer user_data);

/* An empty list is null. Functions that change the list return its (possibly new) first node. */
KSList* k_slist_alloc(void);
void k_slist_free(KSList* list); /* every node back to the allocator */
void k_slist_free_1(KSList* node);
KSList* k_slist_append(KSList* list, kpointer data);
KSList* k_slist_prepend(KSList* list, kpointer data);
KSList* k_slist_remove(KSList* list, kconstpointer data); /* the first node holding data */
/* The first node for which func (node data, data) returns 0; a null func gives the list itself. */
KSList* k_slist_find_custom(KSList* list, kconstpointer data, KCompareFunc func);
void k_slist_foreach(KSList* list, KFunc func, kpointer user_data);
KSList* k_slist_sort(KSList* list, KCompareFunc compare_func); /* stable merge sort */
unsigned int k_slist_length(KSList* list);
KSList* k_slist_last(KSList* list);

#ifdef __cplusplus
}
#endif

#endif /* K_CONTAINER_H */
