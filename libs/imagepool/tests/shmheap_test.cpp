// The shared-memory heap, the hash table in it, and CRC-32.
#include <dlfcn.h>
#include <string.h>
#include <errno.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagepool.h"
#include "platform/env.h"
#include "tvtest/tvtest.h"

namespace {

// Drives the allocator through its public calls and checks the results by reading raw 32-bit words
// out of the segment. The fixture attaches a fresh segment for each heap test, and the hash table
// tests run in it too, since their tables and entries are allocated from that heap. A block's
// header sits 4 bytes before its payload and holds the block size, with the low bit set while the
// block is allocated. The CRC tests need no segment: they look functions up at run time and
// compare them with zlib's.
uint32_t Word(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint32_t HeaderOf(void* payload) { return Word(static_cast<uint8_t*>(payload) - 4); }

class Heap : public testing::Test {
 protected:
  void SetUp() override {
    uint32_t size = 16384;
    // The heap starts at offset 1068 of the segment, and offset 28 holds the published break,
    // counted from the heap's start.
    seg_ = static_cast<uint8_t*>(mem_init(&size, 1068, 0x4321, 28));
    ASSERT_NE(seg_, nullptr);
    ASSERT_EQ(size, 20480u) << "a whole page more, even for a multiple of 4096";
    set_shm_start_point(seg_);
    ASSERT_EQ(mm_init(), 0);
  }
  // The segment outlives its detach, its published break with it: removed for the next test.
  void TearDown() override {
    mem_destory();
    // Size 0 with no flags only looks up an existing segment, so nothing is created here if there
    // is none.
    const int id = shmget(plat::IpcKey(0x4321), 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
  }
  uint32_t Break() { return mem_get_ptr(nullptr, nullptr, nullptr); }
  uint8_t* seg_ = nullptr;
};

TEST_F(Heap, BlockSizesAndPayloadAlignment) {
  void* a = mm_malloc(1);
  void* b = mm_malloc(8);
  void* c = mm_malloc(9);
  ASSERT_TRUE(a && b && c);
  // A block takes the request plus 8 bytes, rounded up to a multiple of 8 and at least 16: 1 and 8
  // give 16, 9 gives 24. The added 1 is the allocated bit.
  EXPECT_EQ(HeaderOf(a), 16u | 1);
  EXPECT_EQ(HeaderOf(b), 16u | 1);
  EXPECT_EQ(HeaderOf(c), 24u | 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 4u) << "the heap starts at 1068: payloads are 4 past a multiple of 8";
  EXPECT_EQ(mm_malloc(0), nullptr);
  // Resizing is refused even for a live block.
  EXPECT_EQ(mm_realloc(a, 100), nullptr);
}

TEST_F(Heap, GrowsByTheRequestAndMergesWithTheFreeTail) {
  uint32_t start = 0, end = 0;
  const uint32_t before = mem_get_ptr(&start, &end, nullptr);
  EXPECT_EQ(start, 1068u);
  EXPECT_EQ(end, 20480u);
  EXPECT_EQ(before, 1068u + 16 + 4096);
  EXPECT_EQ(Word(seg_ + 28), 16u + 4096) << "the published break grows with the heap";
  void* big = mm_malloc(4097);
  ASSERT_NE(big, nullptr);
  // 4097 + 8 rounds up to 4112, and the break moves by just that. Joined with the 4096 bytes
  // already free, this makes 8208, so 4096 remain after the allocation.
  EXPECT_EQ(Break() - before, 4112u);
  EXPECT_EQ(HeaderOf(big), 4112u | 1);
  void* rest = mm_malloc(4088);  // exactly the 4096-byte free remainder
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(Break() - before, 4112u);
}

TEST_F(Heap, SplitsOnlyForSixteenSpareBytes) {
  void* a = mm_malloc(100);  // 112-byte block
  // Keeps the freed block from merging with the free tail, which would hide its size.
  void* guard = mm_malloc(16);
  ASSERT_TRUE(a && guard);
  mm_free(a);
  void* whole = mm_malloc(96);  // 104 needed, 8 spare: handed out whole
  EXPECT_EQ(whole, a);
  EXPECT_EQ(HeaderOf(whole), 112u | 1);
  mm_free(whole);
  void* split = mm_malloc(88);  // 96 needed, 16 spare: split
  EXPECT_EQ(split, a);
  EXPECT_EQ(HeaderOf(split), 96u | 1);
  // The 96-byte block's header is at payload - 4, so the next header is at payload + 92.
  EXPECT_EQ(Word(static_cast<uint8_t*>(split) + 92), 16u) << "a free 16-byte block follows";
}

TEST_F(Heap, FreeingTheMiddleOfThreeFreeBlocksMergesThem) {
  void* a = mm_malloc(40);
  void* b = mm_malloc(40);
  void* c = mm_malloc(40);
  void* guard = mm_malloc(40);
  ASSERT_TRUE(a && b && c && guard);
  mm_free(a);
  mm_free(c);
  // Both neighbours are already free, so this one release must join in both directions: 3 blocks
  // of 40 + 8 bytes make 144.
  mm_free(b);
  EXPECT_EQ(HeaderOf(a), 3u * 48);
  EXPECT_EQ(mm_malloc(3 * 48 - 8), a);
  // Releases of things that are not allocated blocks change nothing.
  mm_free(nullptr);
  mm_free(static_cast<uint8_t*>(guard) + 4);
  mm_free(reinterpret_cast<void*>(8));
  mm_free(guard);
  mm_free(guard);
  // The heap's first block starts at 1084: a is allocated again, everything after it is free.
  EXPECT_EQ(HeaderOf(a), 144u | 1);
  // The first release of guard merged it with the tail; the second must leave that size alone.
  // Blocks cover Break() - 1084 bytes in all, and a holds 144 of them.
  EXPECT_EQ(HeaderOf(guard), Break() - 1084 - 144);
}

TEST_F(Heap, BreakCannotPassTheHeapEnd) {
  const uint32_t before = Break();
  errno = 0;
  // One byte more than what is left up to the heap's end.
  EXPECT_EQ(mem_sbrk(int(20480 - before + 1)), reinterpret_cast<void*>(-1));
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(mem_sbrk(-4), reinterpret_cast<void*>(-1));
  EXPECT_EQ(Break(), before);
  // The heap fills up, then refuses.
  int n = 0;
  while (mm_malloc(1000)) n++;
  EXPECT_GT(n, 10);
  EXPECT_LE(Break(), 20480u);
}

unsigned int IntHash(void* key) { return *static_cast<unsigned int*>(key); }
// Puts every key in one chain, so that removal has links to repair.
unsigned int SameHash(void*) { return 7; }
int IntEqual(void* a, void* b) { return *static_cast<unsigned int*>(a) == *static_cast<unsigned int*>(b); }

uint32_t TableWord(struct hashtable* t, int w) { return Word(reinterpret_cast<uint8_t*>(t) + 4 * w); }

TEST_F(Heap, TableSizesFromThePrimeTable) {
  struct hashtable* t = create_hashtable(16, IntHash, IntEqual);
  ASSERT_NE(t, nullptr);
  // Word 0 is the table's length: a minimum of 16 gives the prime 53.
  EXPECT_EQ(TableWord(t, 0), 53u);
  EXPECT_EQ(TableWord(t, 3), 36u);
  EXPECT_EQ(TableWord(t, 4), 0u);
  struct hashtable* u = create_hashtable(53, IntHash, IntEqual);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(TableWord(u, 0), 97u) << "the prime must be greater than the minimum";
  EXPECT_EQ(create_hashtable((1u << 30) + 1, IntHash, IntEqual), nullptr);
  EXPECT_EQ(prime_table_length, 26u);
  hashtable_destroy(u, 0);
  hashtable_destroy(t, 0);
}

TEST_F(Heap, ChainsKeepTheirOtherEntriesOnRemoval) {
  struct hashtable* t = create_hashtable(16, SameHash, IntEqual);
  ASSERT_NE(t, nullptr);
  unsigned int keys[3] = {1, 2, 3};
  int values[3] = {10, 20, 30};
  // Insert returns -1 for success and 0 for failure.
  for (int i = 0; i < 3; i++) EXPECT_EQ(hashtable_insert(t, &keys[i], &values[i]), -1);
  EXPECT_EQ(hashtable_count(t), 3u);
  EXPECT_EQ(hashtable_remove(t, &keys[1]), &values[1]);  // second in its chain (3 -> 2 -> 1)
  EXPECT_EQ(hashtable_search(t, &keys[0]), &values[0]);
  EXPECT_EQ(hashtable_search(t, &keys[2]), &values[2]);
  EXPECT_EQ(hashtable_search(t, &keys[1]), nullptr);
  EXPECT_EQ(hashtable_remove(t, &keys[1]), nullptr);
  EXPECT_EQ(hashtable_count(t), 2u);
  // A key inserted twice: the newer entry is found first.
  int again = 99;
  EXPECT_EQ(hashtable_insert(t, &keys[0], &again), -1);
  EXPECT_EQ(hashtable_search(t, &keys[0]), &again);
  hashtable_destroy(t, 0);
}

TEST_F(Heap, InsertFailsCleanlyWhenTheHeapIsFull) {
  struct hashtable* t = create_hashtable(16, IntHash, IntEqual);
  ASSERT_NE(t, nullptr);
  // The smallest block is 16 bytes, which is what 8 needs, so once this fails no request can be
  // met.
  while (mm_malloc(8)) {
  }
  unsigned int key = 5;
  EXPECT_EQ(hashtable_insert(t, &key, &key), 0);
  EXPECT_EQ(hashtable_count(t), 0u);
  EXPECT_EQ(hashtable_search(t, &key), nullptr);
}

TEST_F(Heap, DestroyFreesEntriesAndHeapValues) {
  struct hashtable* t = create_hashtable(16, IntHash, IntEqual);
  ASSERT_NE(t, nullptr);
  const uint32_t brk = Break();
  // Sized before the first insert, so the key addresses handed to the table stay valid.
  std::vector<unsigned int> keys(40);
  for (unsigned int i = 0; i < keys.size(); i++) {
    keys[i] = i * 1000;
    ASSERT_EQ(hashtable_insert(t, &keys[i], mm_malloc(24)), -1);
  }
  // A second argument of 1 releases the values too; they came from mm_malloc.
  hashtable_destroy(t, 1);
  // Everything went back: one block of the whole heap can be had without growing.
  EXPECT_NE(mm_malloc(Break() - 1084 - 8), nullptr);
  // An unchanged break shows that the large block came from merged free space, not from growth.
  EXPECT_EQ(Break(), brk);
}

TEST(Crc32, AgreesWithZlib) {
  using CrcFn = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);
  void* ours_lib = dlopen("libimagepool.so", RTLD_NOW | RTLD_NOLOAD);
  void* zlib = dlopen("libz.so.1", RTLD_NOW);
  ASSERT_TRUE(ours_lib && zlib);
  auto ours = reinterpret_cast<CrcFn>(dlsym(ours_lib, "imagepool_crc32"));
  auto theirs = reinterpret_cast<CrcFn>(dlsym(zlib, "crc32"));
  ASSERT_TRUE(ours && theirs);
  // Equal addresses would mean comparing zlib with itself.
  ASSERT_NE(reinterpret_cast<void*>(ours), reinterpret_cast<void*>(theirs));
  std::mt19937 rng(29102);
  for (int round = 0; round < 200; round++) {
    std::vector<unsigned char> buf(rng() % 3000);
    for (auto& b : buf) b = static_cast<unsigned char>(rng());
    // Every third round starts a new checksum; the others continue from a random earlier value.
    const unsigned long start = round % 3 == 0 ? 0 : rng();
    ASSERT_EQ(ours(start, buf.data(), unsigned(buf.size())), theirs(start, buf.data(), unsigned(buf.size())))
        << "round " << round;
  }
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(ours(0xFFFFFFFFul, abc, 3), 0x359A672Ful);
  EXPECT_EQ(ours(0, abc, 3), 0x352441C2ul);
  EXPECT_EQ(ours(13398, abc, 0), 13398ul);
  // For a null buffer zlib returns its initial value 0 whatever the start, unlike the empty buffer
  // above.
  EXPECT_EQ(ours(13398, nullptr, 0), theirs(13398, nullptr, 0));
  dlclose(zlib);
  dlclose(ours_lib);
}

// The library exports no symbol of zlib's: in a process that has loaded it, "crc32" is zlib's own
// (zlib's other users, PNG decoding among them, keep it).
TEST(Crc32, ZlibKeepsItsName) {
  ASSERT_NE(dlopen("libimagepool.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
  // RTLD_GLOBAL puts zlib's symbols within reach of the RTLD_DEFAULT search below.
  void* zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(zlib, nullptr);
  Dl_info info;
  void* found = dlsym(RTLD_DEFAULT, "crc32");
  // dladdr tells which loaded object the found address belongs to.
  ASSERT_TRUE(found && dladdr(found, &info));
  EXPECT_NE(std::string(info.dli_fname).find("libz."), std::string::npos) << info.dli_fname;
  EXPECT_EQ(found, dlsym(zlib, "crc32"));
  dlclose(zlib);
}

}  // namespace
