// The k_ containers: memory chunks, hash tables, the balanced tree and lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "k_container.h"

namespace {

// Checks the k_ containers' chunk allocator, hash tables, balanced tree and singly linked lists,
// each through small cases with fixed numbers. The allocator, both keyed containers' random runs
// and the list sort are also compared with a standard-library model that receives the same
// operations. The random runs use fixed seeds, so a failing step comes back on the next run.
// Failed argument checks are seen through what the containers print: this helper runs a function
// and returns its standard output. It takes a plain function pointer, so a lambda given to it
// can't capture, and tests that need local variables start and end the capture themselves.
std::string CaptureOf(void (*f)()) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// ------------------------------------------------------------------ memory chunks

TEST(KMemChunk, AtomsKeepPointerAlignmentAndBadArgumentsGiveNull) {
  KMemChunk* c = k_mem_chunk_new("x", 44, 352, K_ALLOC_AND_FREE);
  ASSERT_NE(c, nullptr);
  // The expected 48 assumes 8-byte pointers: 44 goes up to the next multiple of 8.
  EXPECT_EQ(k_mem_chunk_get_atomsize(c), 48);  // 44 rounded to the host's pointer size
  EXPECT_GE(k_mem_chunk_get_areasize(c), 48u);
  // With x = area size + 24, this is x & (x - 1), which is 0 only for a power of two (or 0, ruled
  // out by the line above). The usable area is thus 24 bytes short of a power of two.
  EXPECT_EQ((k_mem_chunk_get_areasize(c) + 24) & (k_mem_chunk_get_areasize(c) + 23), 0u);  // a power of two
  void* a = k_mem_chunk_alloc_atom(c);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % sizeof(void*), 0u);
  k_mem_chunk_destroy(c);
  std::string out = CaptureOf([] { EXPECT_EQ(k_mem_chunk_new("x", 0, 352, K_ALLOC_AND_FREE), nullptr); });
  EXPECT_NE(out.find("\nfile kmem: line "), std::string::npos);
  EXPECT_NE(out.find("assertion `atom_size > 0' failed!"), std::string::npos);
  out = CaptureOf([] { EXPECT_EQ(k_mem_chunk_new("x", 64, 32, K_ALLOC_AND_FREE), nullptr); });
  EXPECT_NE(out.find("area_size >= (unsigned long)atom_size"), std::string::npos);
  // A null chunk is answered with 0 and, unlike the bad sizes above, prints nothing.
  out = CaptureOf([] { EXPECT_EQ(k_mem_chunk_get_atomsize(nullptr), 0); });
  EXPECT_TRUE(out.empty());
}

TEST(KMemChunk, FreedAtomsAreReusedBeforeFreshOnesAndAreasStay) {
  KMemChunk* c = k_mem_chunk_new("reuse", 512, 4096, K_ALLOC_AND_FREE);
  std::vector<void*> first;
  for (int i = 0; i < 20; i++) first.push_back(k_mem_chunk_alloc_atom(c));
  const int areas = k_mem_chunk_get_num_areas(c);
  // At most 8 atoms of 512 bytes fit in 4096, so 20 atoms need at least three areas.
  EXPECT_GE(areas, 3);
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(c), 20u);
  // Give back every other one: the next allocations take exactly those.
  std::set<void*> freed;
  // Indexes 0, 2, ... 18 are given back: ten atoms freed, ten still in use.
  for (size_t i = 0; i < first.size(); i += 2) {
    k_mem_chunk_free_atom(c, first[i]);
    freed.insert(first[i]);
  }
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(c), 10u);
  for (size_t i = 0; i < freed.size(); i++) EXPECT_EQ(freed.count(k_mem_chunk_alloc_atom(c)), 1u) << i;
  // The ten new atoms went into the holes, so no area was added.
  EXPECT_EQ(k_mem_chunk_get_num_areas(c), areas);
  k_mem_chunk_destroy(c);
}

// Keeps a map of live atoms with the byte each was filled with. An atom handed out twice shows up
// as a key already present, and a write into a live atom shows up as a changed byte when that atom
// is freed.
TEST(KMemChunk, FullyFreeAreasGoBackAndAtomsNeverOverlap) {
  KMemChunk* c = k_mem_chunk_new("areas", 100, 1000, K_ALLOC_AND_FREE);
  const int atom = k_mem_chunk_get_atomsize(c);
  std::mt19937 rng(7);
  std::map<uint8_t*, uint8_t> live;  // atom -> fill byte
  for (int step = 0; step < 20000; step++) {
    // About two steps in three allocate, so the number of live atoms grows over the run while
    // frees keep leaving holes to reuse. An empty map forces an allocation, which also keeps the
    // modulo below from dividing by zero.
    if (live.empty() || rng() % 3 != 0) {
      auto* a = static_cast<uint8_t*>(k_mem_chunk_alloc0_atom(c));
      ASSERT_NE(a, nullptr);
      // Must come before the fill: a reused atom still carries old bytes unless the allocator
      // clears it.
      for (int i = 0; i < atom; i++) ASSERT_EQ(a[i], 0) << "alloc0 gives zeros";
      ASSERT_EQ(live.count(a), 0u) << "an atom handed out twice";
      const uint8_t fill = static_cast<uint8_t>(rng());
      // Fills the whole rounded atom size, not just the 100 bytes asked for, so an overlap in the
      // padding is noticed too.
      std::memset(a, fill, atom);
      live[a] = fill;
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      for (int i = 0; i < atom; i++) ASSERT_EQ(it->first[i], it->second) << "an atom was overwritten";
      // The free needs the address held by the iterator, so the entry is erased only afterwards.
      k_mem_chunk_free_atom(c, it->first);
      live.erase(it);
    }
  }
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(c), live.size());
  for (auto& a : live) k_mem_chunk_free_atom(c, a.first);
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(c), 0u);
  // Called once no atom is in use, so no area is held back by a live atom.
  k_mem_chunk_clean(c);
  EXPECT_LE(k_mem_chunk_get_num_areas(c), 1);  // at most the spare area stays
  // An address the chunk never gave out is refused.
  uint8_t outside[128];
  testing::internal::CaptureStdout();
  k_mem_chunk_free_atom(c, outside);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("failed!"), std::string::npos);
  // A refused address must not have entered the free atoms either, or this allocation could return
  // it.
  void* a = k_mem_chunk_alloc_atom(c);
  EXPECT_NE(a, static_cast<void*>(outside));
  k_mem_chunk_destroy(c);
}

TEST(KMemChunk, AllocOnlyChunksIgnoreFrees) {
  KMemChunk* c = k_mem_chunk_new("only", 16, 1024, K_ALLOC_ONLY);
  void* a = k_mem_chunk_alloc_atom(c);
  k_mem_chunk_free_atom(c, a);
  EXPECT_NE(k_mem_chunk_alloc_atom(c), a);
  // Both allocations still count: the free in between neither released the atom nor lowered the
  // count.
  EXPECT_EQ(k_mem_chunk_get_atoms_in_use(c), 2u);
  k_mem_chunk_destroy(c);
}

// ------------------------------------------------------------------ hash tables

void CountEntry(kpointer, kpointer value, kpointer user) { static_cast<std::vector<uintptr_t>*>(user)->push_back(reinterpret_cast<uintptr_t>(value)); }
// Non-zero marks the entry for removal by the foreach_remove walk.
int Odd(kpointer key, kpointer, kpointer) { return KPOINTER_TO_UINT(key) & 1; }

TEST(KHashTable, OneEntryPerKeyAndAbsentKeysReportOne) {
  KHashTable* t = k_hash_table_new(66, nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  k_hash_table_insert(t, KUINT_TO_POINTER(5), KUINT_TO_POINTER(100));
  k_hash_table_insert(t, KUINT_TO_POINTER(5), KUINT_TO_POINTER(200));
  EXPECT_EQ(k_hash_table_size(t), 1u);
  EXPECT_EQ(k_hash_table_lookup(t, KUINT_TO_POINTER(5)), KUINT_TO_POINTER(200));
  // With 66 buckets, 71 = 66 + 5 shares the bucket of 5, so the lookup has to compare keys and not
  // just find a filled bucket.
  EXPECT_EQ(k_hash_table_lookup(t, KUINT_TO_POINTER(71)), nullptr);  // same bucket, other key
  EXPECT_EQ(k_hash_table_remove(t, KUINT_TO_POINTER(71)), 1);
  EXPECT_EQ(k_hash_table_remove(t, KUINT_TO_POINTER(5)), 0);
  EXPECT_EQ(k_hash_table_size(t), 0u);
  // Chains keep insertion order; buckets are walked from 0.
  for (unsigned k : {67u, 1u, 133u, 0u, 66u}) k_hash_table_insert(t, KUINT_TO_POINTER(k), KUINT_TO_POINTER(k));
  std::vector<uintptr_t> seen;
  k_hash_table_foreach(t, CountEntry, &seen);
  // Keys 0 and 66 fall in bucket 0, and 67, 1 and 133 in bucket 1. Within a bucket they come in
  // the order inserted, hence 67 before 1.
  EXPECT_EQ(seen, (std::vector<uintptr_t>{0, 66, 67, 1, 133}));
  // Removes 67, 1 and 133, leaving 0 and 66.
  EXPECT_EQ(k_hash_table_foreach_remove(t, Odd, nullptr), 3u);
  EXPECT_EQ(k_hash_table_size(t), 2u);
  // Unlike k_hash_table_destroy, this empties the table but leaves it usable, as the insert below
  // shows.
  k_hash_table_destroy2(t);
  EXPECT_EQ(k_hash_table_size(t), 0u);
  k_hash_table_insert(t, KUINT_TO_POINTER(9), KUINT_TO_POINTER(9));
  EXPECT_EQ(k_hash_table_lookup(t, KUINT_TO_POINTER(9)), KUINT_TO_POINTER(9));
  k_hash_table_destroy(t);
  EXPECT_EQ(k_hash_table_new(0, nullptr, nullptr), nullptr);
}

TEST(KHashTable, TwoWordKeysAgreeWithAMapUnderRandomOperations) {
  KHashTable* t = k_hash_table_new_ext(66, nullptr, k_direct_longequal);
  std::map<std::pair<unsigned, unsigned>, unsigned> model;
  std::mt19937 rng(3);
  for (int step = 0; step < 20000; step++) {
    // 200 by 4 gives 800 possible pairs in 66 buckets, so chains grow long and many keys differ
    // only in the second word. Setting the low bit keeps values non-zero, so a null lookup can
    // only mean an absent key.
    unsigned k1 = rng() % 200, k2 = rng() % 4, v = rng() | 1;
    switch (rng() % 3) {
      case 0:
        k_hash_table_insert_ext(t, KUINT_TO_POINTER(k1), KUINT_TO_POINTER(k2), KUINT_TO_POINTER(v));
        model[{k1, k2}] = v;
        break;
      case 1:
        // The map's erase returns the number removed, 1 or 0, while the table returns 0 for
        // removed and 1 for absent, hence the inversion.
        ASSERT_EQ(k_hash_table_remove_ext(t, KUINT_TO_POINTER(k1), KUINT_TO_POINTER(k2)), model.erase({k1, k2}) ? 0 : 1);
        break;
      default: {
        auto it = model.find({k1, k2});
        ASSERT_EQ(k_hash_table_lookup_ext(t, KUINT_TO_POINTER(k1), KUINT_TO_POINTER(k2)),
                  it == model.end() ? nullptr : KUINT_TO_POINTER(it->second));
      }
    }
    ASSERT_EQ(k_hash_table_size(t), model.size());
  }
  k_hash_table_destroy(t);
  // Without its equality a two-word table says so and still matches both words exactly.
  KHashTable* bare = k_hash_table_new_ext(8, nullptr, nullptr);
  testing::internal::CaptureStdout();
  k_hash_table_insert_ext(bare, KUINT_TO_POINTER(1), KUINT_TO_POINTER(2), KUINT_TO_POINTER(3));
  // Same first word, other second word: a match on the first alone would return 3.
  kpointer v = k_hash_table_lookup_ext(bare, KUINT_TO_POINTER(1), KUINT_TO_POINTER(9));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(v, nullptr);
  EXPECT_NE(out.find("+++++++++++khash.c shall have compare function"), std::string::npos);
  k_hash_table_destroy(bare);
}

// ------------------------------------------------------------------ tree

int CompareUint(kconstpointer a, kconstpointer b) {
  unsigned x = KPOINTER_TO_UINT(a), y = KPOINTER_TO_UINT(b);
  // Compares instead of subtracting, since an unsigned difference wraps: 0 - 3000000000 gives
  // 1294967296, which would order 0 after the larger key.
  return x < y ? -1 : x > y ? 1 : 0;
}

// Returning 0 lets the walk go on.
int Collect(kpointer key, kpointer value, kpointer user) {
  static_cast<std::vector<std::pair<unsigned, unsigned>>*>(user)->push_back({KPOINTER_TO_UINT(key), KPOINTER_TO_UINT(value)});
  return 0;
}

// Inserts are twice as frequent as removals over 3000 keys, so the tree settles near 2000 nodes,
// with overwrites and removals of absent keys mixed in.
TEST(KTree, AgreesWithAMapUnderRandomOperationsAndStaysBalanced) {
  KTree* tree = k_tree_new(CompareUint);
  std::map<unsigned, unsigned> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 30000; step++) {
    unsigned k = rng() % 3000, v = rng();
    switch (rng() % 4) {
      case 0:
      case 1:
        k_tree_insert(tree, KUINT_TO_POINTER(k), KUINT_TO_POINTER(v));
        model[k] = v;
        break;
      case 2:
        k_tree_remove(tree, KUINT_TO_POINTER(k));
        model.erase(k);
        break;
      default: {
        auto it = model.find(k);
        ASSERT_EQ(k_tree_lookup(tree, KUINT_TO_POINTER(k)), it == model.end() ? nullptr : KUINT_TO_POINTER(it->second));
      }
    }
    if (step % 1000 == 0) {
      std::vector<std::pair<unsigned, unsigned>> walk;
      k_tree_traverse(tree, Collect, K_IN_ORDER, &walk);
      const std::vector<std::pair<unsigned, unsigned>> want(model.begin(), model.end());
      // The map iterates in key order, so equality proves both the contents and the sorted order
      // of the walk.
      ASSERT_EQ(walk, want);
      ASSERT_EQ(k_tree_nnodes(tree), static_cast<int>(model.size()));
      // An AVL tree of n nodes is at most 1.44 log2(n + 2) high.
      ASSERT_LE(k_tree_height(tree), 1.4405 * std::log2(model.size() + 2.0)) << model.size();
    }
  }
  k_tree_destroy(tree);
}

int SearchRange(kconstpointer key, kconstpointer data) {
  // Keys are the starts of ranges of 10; data is a value inside one.
  unsigned start = KPOINTER_TO_UINT(key), v = KPOINTER_TO_UINT(data);
  // The sign steers the descent: negative when the value lies below the range, positive when
  // above. For key 40, the value 47 gives 0 and 50 gives 1.
  return v < start ? -1 : v >= start + 10 ? 1 : 0;
}

int StopAtThree(kpointer key, kpointer, kpointer user) {
  static_cast<std::vector<unsigned>*>(user)->push_back(KPOINTER_TO_UINT(key));
  // Non-zero ends the walk. The key is stored first, so 3 itself is in the result.
  return KPOINTER_TO_UINT(key) == 3;
}

TEST(KTree, SearchAndTheThreeWalks) {
  KTree* tree = k_tree_new(CompareUint);
  for (unsigned k = 1; k <= 7; k++) k_tree_insert(tree, KUINT_TO_POINTER(k * 10), KUINT_TO_POINTER(k));
  EXPECT_EQ(k_tree_search(tree, SearchRange, KUINT_TO_POINTER(47)), KUINT_TO_POINTER(4));
  // 5 lies below the lowest range, 10 to 19, so the search runs out of nodes.
  EXPECT_EQ(k_tree_search(tree, SearchRange, KUINT_TO_POINTER(5)), nullptr);
  k_tree_destroy(tree);
  // Keys 1..7 inserted in order make the perfect tree 4 (2 (1 3) 6 (5 7)).
  tree = k_tree_new(CompareUint);
  for (unsigned k = 1; k <= 7; k++) k_tree_insert(tree, KUINT_TO_POINTER(k), nullptr);
  // Height counts levels, so seven nodes in a perfect tree give 3. Without rebalancing, ascending
  // inserts would give a chain of 7.
  EXPECT_EQ(k_tree_height(tree), 3);
  std::vector<unsigned> pre, post, stopped;
  k_tree_traverse(tree, [](kpointer k, kpointer, kpointer u) {
    static_cast<std::vector<unsigned>*>(u)->push_back(KPOINTER_TO_UINT(k));
    return 0;
  }, K_PRE_ORDER, &pre);
  k_tree_traverse(tree, [](kpointer k, kpointer, kpointer u) {
    static_cast<std::vector<unsigned>*>(u)->push_back(KPOINTER_TO_UINT(k));
    return 0;
  }, K_POST_ORDER, &post);
  k_tree_traverse(tree, StopAtThree, K_IN_ORDER, &stopped);
  EXPECT_EQ(pre, (std::vector<unsigned>{4, 2, 1, 3, 6, 5, 7}));
  EXPECT_EQ(post, (std::vector<unsigned>{1, 3, 2, 5, 7, 6, 4}));
  EXPECT_EQ(stopped, (std::vector<unsigned>{1, 2, 3}));
  k_tree_destroy(tree);
  std::string out = CaptureOf([] { EXPECT_EQ(k_tree_new(nullptr), nullptr); });
  EXPECT_NE(out.find("assertion `key_compare_func != NULL' failed!"), std::string::npos);
}

// ------------------------------------------------------------------ lists

struct Item {
  // Sort key; the order field holds the original position, which tells items of equal key apart.
  int key;
  int order;
};

int ByKey(kconstpointer a, kconstpointer b) {
  // Subtraction can't overflow here, as the keys are 0 to 9.
  return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
}

TEST(KSList, SortIsStableAndAgreesWithStableSort) {
  std::mt19937 rng(5);
  for (int n : {0, 1, 2, 3, 17, 1000}) {
    std::vector<Item> items(n);
    for (int i = 0; i < n; i++) items[i] = {static_cast<int>(rng() % 10), i};
    KSList* list = nullptr;
    // The nodes point into the items vector, which must not be resized while the list lives. The
    // reference sort therefore works on a copy.
    for (Item& it : items) list = k_slist_append(list, &it);
    list = k_slist_sort(list, ByKey);
    std::vector<Item> want = items;
    std::stable_sort(want.begin(), want.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    // Checked before the walk so that the index into the reference stays in range.
    ASSERT_EQ(k_slist_length(list), static_cast<unsigned>(n));
    int i = 0;
    for (KSList* node = list; node; node = node->next, i++) {
      const Item* got = static_cast<const Item*>(node->data);
      ASSERT_EQ(got->key, want[i].key) << n << " #" << i;
      ASSERT_EQ(got->order, want[i].order) << n << " #" << i;
    }
    k_slist_free(list);
  }
}

// 0 means a match, as in a comparison function.
int SameInt(kconstpointer data, kconstpointer wanted) { return KPOINTER_TO_UINT(data) == KPOINTER_TO_UINT(wanted) ? 0 : 1; }

TEST(KSList, FindRemoveAndTheEnds) {
  EXPECT_EQ(k_slist_find_custom(nullptr, KUINT_TO_POINTER(1), SameInt), nullptr);
  KSList* list = nullptr;
  for (unsigned v : {1u, 2u, 3u}) list = k_slist_append(list, KUINT_TO_POINTER(v));
  list = k_slist_prepend(list, KUINT_TO_POINTER(0));
  EXPECT_EQ(k_slist_length(list), 4u);
  EXPECT_EQ(k_slist_last(list)->data, KUINT_TO_POINTER(3));
  EXPECT_EQ(k_slist_find_custom(list, KUINT_TO_POINTER(2), SameInt)->data, KUINT_TO_POINTER(2));
  // Without a comparison function the search returns the first node, whatever the wanted value.
  EXPECT_EQ(k_slist_find_custom(list, KUINT_TO_POINTER(2), nullptr), list);
  // Saved before the removal, since the first node must not be read once it is released. Removing
  // the head changes the list's start, so the returned pointer has to be kept.
  KSList* second = list->next;
  list = k_slist_remove(list, KUINT_TO_POINTER(0));
  EXPECT_EQ(list, second);
  list = k_slist_remove(list, KUINT_TO_POINTER(9));  // absent: unchanged
  EXPECT_EQ(k_slist_length(list), 3u);
  unsigned sum = 0;
  // The lambda can't capture, so the sum travels through the user pointer: 1 + 2 + 3.
  k_slist_foreach(list, [](kpointer d, kpointer u) { *static_cast<unsigned*>(u) += KPOINTER_TO_UINT(d); }, &sum);
  EXPECT_EQ(sum, 6u);
  k_slist_free(list);
  // Released nodes are handed out again.
  KSList* a = k_slist_alloc();
  // From here the pointer is only compared as an address.
  k_slist_free_1(a);
  EXPECT_EQ(k_slist_alloc(), a);
}

}  // namespace
