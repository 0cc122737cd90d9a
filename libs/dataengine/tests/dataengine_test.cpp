// Shared-memory data items, the data engine and the function manager.
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "dataengine.h"
#include "platform/env.h"
#include "tvtest/tvtest.h"

extern "C" {
// Defined in the test function library, where present_value and present_other write them. The
// engine reaches those functions through a library path and a name, so these variables show here
// that a looked-up function really ran.
extern int testfuncs_calls;
extern intptr_t testfuncs_value;
extern intptr_t testfuncs_size;
// Counted by present_other alone, so a test can tell which of the two library functions was
// called.
extern int testfuncs_other_calls;
}

namespace {

// Computes the id under which the store files a name: the checksum runs over the characters only,
// without the terminating zero.
uint32_t Id(const char* name) {
  return uint32_t(dataengine_crc32(DATAITEM_SEED, reinterpret_cast<const unsigned char*>(name), unsigned(std::strlen(name))));
}

// ParamEngine resets only the count between tests; the value and size keep the last call's
// arguments, so they mean something only next to a check of the count.
int g_calls = 0;
intptr_t g_value = 0, g_size = 0;
// Presentation function inside the test program, registered by pointer. For a block item the value
// is an address: the caller's buffer after a whole-block set, the block in the store after a write
// inside it.
void Watch(intptr_t value, intptr_t size) {
  g_calls++;
  g_value = value;
  g_size = size;
}

// The item segments outlive their last user's release (another program of the board may join
// them later), and a larger one left by an earlier test would be taken as it is: each test that
// made them removes them.
void RemoveItemSegments() {
  for (int key : {DATAITEM_SHM_KEY, DATAITEM_BIN_KEY}) {
    // Size 0 and no flags make this a pure lookup: a missing segment gives -1 and is skipped
    // instead of being created, as happens when a test asked for no binary segment.
    const int id = shmget(plat::IpcKey(key), 0, 0);
    // IPC_RMID lets the segment go once its last attachment is gone, so the fixtures release their
    // store or engine before calling this.
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
  }
}

// --- the item store ---

class ItemStore : public testing::Test {
 protected:
  // s_ is null when the test released the store itself, which keeps it from being released twice.
  void TearDown() override {
    if (s_) s_->release(s_);
    RemoveItemSegments();
  }
  // Allocates first and attaches as a user last. The new store replaces s_ without releasing the
  // old one, so a test that calls this twice must release the first store in between. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value.
  ShmDataItem* Make(uint32_t items, uint32_t bin) {
    s_ = new_shm_dataitem();
    EXPECT_NE(s_->__do_allocate_shmem(s_, items), nullptr);
    if (bin) {
      EXPECT_NE(s_->__do_allocate_shmembin(s_, bin), nullptr);
    }
    EXPECT_EQ(s_->attach_user(s_), 1);
    return s_;
  }
  // The store's setters name an item by its distance in bytes from the start of the segment,
  // header included, not by pointer or index.
  uint32_t OffsetOf(ShmItem* item) {
    return uint32_t(reinterpret_cast<uint8_t*>(item) - reinterpret_cast<uint8_t*>(s_->shmem));
  }
  ShmDataItem* s_ = nullptr;
};

// The library exports no symbol of zlib's: loaded before zlib, it leaves "crc32" to zlib.
TEST(DataEngineLibrary, ZlibKeepsItsName) {
  // RTLD_GLOBAL puts zlib's symbols into the scope that RTLD_DEFAULT searches. That search goes in
  // load order, so a "crc32" exported by a library loaded earlier would be found first.
  void* zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(zlib, nullptr);
  Dl_info info;
  void* found = dlsym(RTLD_DEFAULT, "crc32");
  // dladdr names the object that holds the address, which tells whose "crc32" won the lookup.
  ASSERT_TRUE(found && dladdr(found, &info));
  EXPECT_NE(std::string(info.dli_fname).find("libz."), std::string::npos) << info.dli_fname;
  dlclose(zlib);
}

TEST_F(ItemStore, NameIdsAndSegmentSizes) {
  EXPECT_EQ(dataengine_crc32(13398, reinterpret_cast<const unsigned char*>(""), 0), 13398ul);
  ShmDataItem* s = Make(100, 0);
  // Sizes are rounded up to whole pages: 48 header bytes and 100 items of 12 bytes make 1248,
  // which takes one page of 4096.
  EXPECT_EQ(s->shmem->shmem_size, 4096u);
  EXPECT_EQ(s->shmem->header_size, 48u);
  EXPECT_EQ(s->shmem->signature, DATAITEM_SIGNATURE);
  EXPECT_EQ(s->shmem->nr_user, 1u);
  EXPECT_EQ(s->shmem->lock, 1u);
  EXPECT_EQ(s->has_bin(s), 0);
  ShmItem* empty = s->append_item(s, "", DE_TYPE_32BIT, 4);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->id, 0xFFFFFFFFu);
  s->release(s);
  s_ = nullptr;
  ShmDataItem* big = Make(400, 0);
  // 48 + 400 * 12 = 4848 bytes, more than one page, so the segment takes two.
  EXPECT_EQ(big->shmem->shmem_size, 8192u);
}

TEST_F(ItemStore, AppendCountFindAndScalarStores) {
  ShmDataItem* s = Make(10, 100);
  ShmItem* a = s->append_item(s, "volume", DE_TYPE_BYTE, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(s->item_count(s), 0u) << "appending does not count";
  // Appending fills the next slot and counting makes it part of the store; the lookups below rely
  // on both steps having been done.
  s->count_item(s);
  ShmItem* b = s->append_item(s, "text", DE_TYPE_BINARY, 40);
  s->count_item(s);
  // Two items of 12 bytes each; the block's 40 bytes are accounted for separately in top_bin.
  EXPECT_EQ(s->shmem->top_mem, 24u);
  EXPECT_EQ(s->shmem->top_bin, 40u);
  EXPECT_EQ(s->shmem->binitem_number, 1u);
  // A binary item's value is the offset of its block in the binary segment, and the first block
  // starts at 0.
  EXPECT_EQ(b->value, 0u);
  EXPECT_EQ(s->find_item_by_name(s, "volume"), a);
  EXPECT_EQ(s->find_item_by_id(s, Id("text")), b);
  EXPECT_EQ(s->item_by_index(s, 1), b);
  EXPECT_EQ(s->find_item_by_name(s, "nothing"), nullptr);

  const uint32_t off = OffsetOf(a);
  EXPECT_EQ(s->SetByteValue(s, off, -2), 1);
  EXPECT_EQ(a->value, 0xFFFFFFFEu) << "sign-extended";
  EXPECT_EQ(a->size, 1u);
  // A wrong size planted as a marker: if the next store wrote the item again, it would put back 1.
  a->size = 7;
  EXPECT_EQ(s->SetByteValue(s, off, -2), 1);
  EXPECT_EQ(a->size, 7u) << "the same byte again changes nothing, not even the size";
  // The item was appended as a byte, yet the wider setters accept it: the stores do not hold an
  // item to its declared type.
  EXPECT_EQ(s->Set16BitValue(s, off, 0x1234), 1);
  EXPECT_EQ(a->value, 0x1234u);
  EXPECT_EQ(s->Set32BitValue(s, off, -100000), 1);
  EXPECT_EQ(int32_t(a->value), -100000);

  const uint32_t boff = OffsetOf(b);
  const char text[] = "hello, items";
  EXPECT_EQ(s->CopyBlock(s, boff, text, sizeof text), 1);
  EXPECT_STREQ(static_cast<char*>(s->block_address(s, b->value)), text);
  EXPECT_EQ(s->SetByteInBlock(s, boff, 4, 0x41), 1);
  // Stored low byte first: 0x43 'C' goes to offset 8 and 0x44 'D' to offset 9, over the "te" of
  // "items".
  EXPECT_EQ(s->Set16BitInBlock(s, boff, 8, 0x4443), 1);
  EXPECT_EQ(std::string(static_cast<char*>(s->block_address(s, b->value))), "hellA, iCDms");
  // The last place where a word fits: 36 + 4 = 40, the size of the block. One byte further would
  // end at 41.
  EXPECT_EQ(s->SetWordInBlock(s, boff, 36, 0x01020304), 1);
  // Bytes outside the item's block, or offsets that are not items: refused.
  EXPECT_EQ(s->SetWordInBlock(s, boff, 37, 1), 0);
  // The source array has only 13 bytes, so the length has to be refused before anything is read
  // from it.
  EXPECT_EQ(s->CopyBlock(s, boff, text, 41), 0);
  // Offset 4 lies inside the 48-byte header, and 1 << 20 lies far behind the end of the segment.
  EXPECT_EQ(s->SetByteValue(s, 4, 1), 0);
  EXPECT_EQ(s->SetByteValue(s, 1 << 20, 1), 0);
  EXPECT_EQ(s->append_item(s, "huge", DE_TYPE_BINARY, 4096), nullptr);
  // Takes back the count of the last item, after which its name is no longer found.
  s->uncount_item(s);
  EXPECT_EQ(s->item_count(s), 1u);
  EXPECT_EQ(s->find_item_by_name(s, "text"), nullptr);
}

TEST_F(ItemStore, CapacityIsEnforced) {
  ShmDataItem* s = Make(1, 0);
  // (4096 - 48) / 12 = 337 items, with 4 bytes left over. The limit comes from the rounded segment
  // size, not from the single item asked for.
  const uint32_t capacity = (4096 - 48) / 12;
  for (uint32_t i = 0; i < capacity; i++) {
    ASSERT_NE(s->append_item(s, ("n" + std::to_string(i)).c_str(), DE_TYPE_32BIT, 4), nullptr);
    s->count_item(s);
  }
  EXPECT_EQ(s->append_item(s, "one too many", DE_TYPE_32BIT, 4), nullptr);
}

TEST_F(ItemStore, PrintsStayInsideTheBlock) {
  ShmDataItem* s = Make(4, 64);
  ShmItem* b = s->append_item(s, "raw", DE_TYPE_BINARY, 4);
  s->count_item(s);
  const char bytes[4] = {'a', 'b', 'c', 'd'};  // no terminating zero
  s->CopyBlock(s, OffsetOf(b), bytes, 4);
  // Fills the bytes right behind the 4-byte block, so a print that runs on past the block would
  // show "abcdz".
  std::memset(static_cast<char*>(s->block_address(s, 4)), 'z', 16);
  // Raised so that the prints produce output, and set back to 0 below because the array is shared
  // with the other tests.
  trace_levels[19] = 6;
  utiltest::MessageCapture log;
  s->PrintShmItemByOffset(s, DE_TYPE_BINARY, OffsetOf(b));
  s->print_shm_header(s);
  s->print_shm_items(s);
  trace_levels[19] = 0;
  EXPECT_TRUE(log.Contains("value: abcd"));
  EXPECT_FALSE(log.Contains("abcdz"));
  EXPECT_TRUE(log.Contains("nr_user:1"));
  EXPECT_TRUE(log.Contains("item 0th,size:4,value:0"));
}

// --- the data engine ---

DeConnectRequest Request(const std::vector<DeParamDef>& defs, uint32_t items, uint32_t bin) {
  // Turns a list of definitions into a connect request; a binary size of 0 means that no binary
  // segment is wanted.
  DeConnectRequest r = {};
  r.itemCount = items;
  r.wantBin = bin ? 1 : 0;
  r.binSize = bin;
  // Borrowed, not copied: the vector must outlive each use of the request.
  r.params = defs.data();
  r.paramCount = uint32_t(defs.size());
  return r;
}

class ParamEngine : public testing::Test {
 protected:
  void SetUp() override {
    // The counters are globals that outlive a test, so each test starts them from zero.
    g_calls = 0;
    testfuncs_calls = testfuncs_other_calls = 0;
  }
  void TearDown() override {
    // The engine lets go of its store first; only then are the segments removed.
    if (de_) de_->destroy(de_);
    RemoveItemSegments();
  }
  // For one call in a test: de_ holds a single engine, and TearDown destroys only that one. A
  // temporary list may be passed, since it lives until the call returns.
  DataEngine* Connect(const std::vector<DeParamDef>& defs, uint32_t items = 16, uint32_t bin = 256) {
    de_ = new_data_engine();
    const DeConnectRequest r = Request(defs, items, bin);
    EXPECT_EQ(de_->__do_connect_de(de_, &r), 1);
    return de_;
  }
  DataEngine* de_ = nullptr;
};

// Fifteen characters and the terminating zero fill the 16 bytes exactly.
const char kBlock[16] = "0123456789abcde";
// A function is given either directly by pointer, as here, or by name and library path, as in the
// next two tables.
const DeFuncDef kWatch[] = {{nullptr, nullptr, Watch}};
const DeFuncDef kByName[] = {{"present_value", TESTFUNCS_PATH, nullptr}};
// The first entry fails on its library, the second on its function name, and the third can be
// resolved.
const DeFuncDef kBadThenGood[] = {{"present_value", "/no/such/library.so", nullptr},
                                  {"no_such_function", TESTFUNCS_PATH, nullptr},
                                  {"present_other", TESTFUNCS_PATH, nullptr}};

// The last number of a definition is the length of its function table. The tables and strings have
// static storage, so the returned copies stay valid.
std::vector<DeParamDef> Definitions() {
  return {
      {"brightness", DE_TYPE_BYTE, 40, nullptr, 0, kWatch, 1},
      {"channel", DE_TYPE_16BIT, 1024, nullptr, 0, kByName, 1},
      {"frequency", DE_TYPE_32BIT, 557142857, nullptr, 0, kBadThenGood, 3},
      {"banner", DE_TYPE_BINARY, 0, kBlock, 16, kWatch, 1},
  };
}

TEST_F(ParamEngine, ConnectRegistersTheDefinitionsWithTheirInitialValues) {
  testing::internal::CaptureStderr();
  DataEngine* de = Connect(Definitions());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/no/such/library.so"), std::string::npos) << "the loader's error goes to standard error";
  EXPECT_EQ(de->get_byte(de, "brightness"), 40);
  EXPECT_EQ(de->get_16bit(de, "channel"), 1024);
  EXPECT_EQ(de->get_32bit(de, "frequency"), 557142857);
  char buf[16];
  // Success returns the caller's own buffer, failure returns null.
  EXPECT_EQ(de->get_block(de, "banner", buf, sizeof buf), buf);
  EXPECT_EQ(std::memcmp(buf, kBlock, 16), 0);
  EXPECT_EQ(de->get_block(de, "banner", buf, 15), nullptr) << "a buffer one byte short";
  EXPECT_EQ(de->store->item_count(de->store), 4u);
  EXPECT_EQ(de->count, 4u);
  // A failed library and a missing function are skipped; the next entry is registered.
  DeLocalItem* freq = de->find_local_item(de, "frequency");
  ASSERT_NE(freq, nullptr);
  int entries = 0;
  // The list is circular with its head inside the local item, so the walk ends on coming back to
  // the head; an empty list would point to itself.
  for (DeList* l = freq->funcs.next; l != &freq->funcs; l = l->next) entries++;
  EXPECT_EQ(entries, 1);
  int type = -1;
  // The banner is the only binary item, so its block starts at offset 0 of the binary segment.
  EXPECT_EQ(de->value_address(de, "banner", &type), de->store->block_address(de->store, 0));
  EXPECT_EQ(type, DE_TYPE_BINARY);
  EXPECT_EQ(de->value_address(de, "none", &type), nullptr);
}

TEST_F(ParamEngine, SettersNotifyThePresentationFunctions) {
  DataEngine* de = Connect(Definitions());
  de->set_byte_notify(de, "brightness", -7);
  // Exactly one call, although Watch has been registered since connecting: registering an initial
  // value does not notify.
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_value, -7);
  EXPECT_EQ(de->get_byte(de, "brightness"), -7);
  de->set_byte(de, "brightness", 9);
  EXPECT_EQ(g_calls, 1) << "the plain setter does not notify";
  EXPECT_EQ(de->get_byte(de, "brightness"), 9);
  de->set_16bit_notify(de, "channel", 0x0123);
  // Both notifying variants reach the function; the second uses another value so that its own call
  // can be recognised.
  de->set_16bit_notify2(de, "channel", 0x0124);
  EXPECT_EQ(testfuncs_calls, 2);
  EXPECT_EQ(testfuncs_value, 0x0124);
  de->set_32bit_notify(de, "frequency", -5);
  de->set_32bit(de, "frequency", 77);
  // Only the notifying setter counts; the plain store of 77 changes the value silently.
  EXPECT_EQ(testfuncs_other_calls, 1);
  EXPECT_EQ(de->get_32bit(de, "frequency"), 77);
  const char text[16] = "new banner text";
  de->set_block_notify(de, "banner", text, 16);
  EXPECT_EQ(g_calls, 2);
  // The function receives the caller's buffer itself, not the address of the stored copy.
  EXPECT_EQ(g_value, reinterpret_cast<intptr_t>(text));
  EXPECT_EQ(g_size, 16);
  de->set_block_notify2(de, "banner", text, 17);  // longer than the block: refused
  EXPECT_EQ(g_calls, 2);
  // Words inside the block.
  de->set_word_in_block_notify(de, "banner", 0xA1B2C3D4, 4);
  EXPECT_EQ(g_calls, 3);
  // After a write inside the block the function gets the whole block as stored, with its full size
  // of 16, not just the changed word.
  EXPECT_EQ(g_value, reinterpret_cast<intptr_t>(de->store->block_address(de->store, 0)));
  EXPECT_EQ(g_size, 16);
  EXPECT_EQ(uint32_t(de->get_word_in_block(de, "banner", 4)), 0xA1B2C3D4u);
  // The word is stored as D4 C3 B2 A1, so the lower half is read at the same offset. Reads inside
  // a block are not sign-extended: 0xD4 comes back as 212, while get_byte above returned -7.
  EXPECT_EQ(de->get_16bit_in_block(de, "banner", 4), 0xC3D4);
  EXPECT_EQ(de->get_byte_in_block(de, "banner", 4), 0xD4);
  de->set_byte_in_block_notify(de, "banner", 0x11, 4);
  de->set_16bit_in_block_notify(de, "banner", 0x2233, 8);
  // Only the lowest byte, at offset 4, was replaced: 0xD4 became 0x11.
  EXPECT_EQ(uint32_t(de->get_word_in_block(de, "banner", 4)), 0xA1B2C311u);
  EXPECT_EQ(de->get_16bit_in_block(de, "banner", 8), 0x2233);
  // 13 + 4 = 17 passes the 16 bytes of the block.
  EXPECT_EQ(de->get_word_in_block(de, "banner", 13), -1) << "a word past the block's end";
  EXPECT_EQ(g_calls, 5);
  // Realising an item calls its functions with the current value.
  g_calls = 0;
  EXPECT_EQ(de->__do_realize_prsntfunc_byitem(de, "brightness"), 1);
  // 9 came from the plain setter, so realising reads the store and not the last value that was
  // notified.
  EXPECT_EQ(g_value, 9);
  EXPECT_EQ(de->__do_realize_prsntfunc_byitem(de, "banner"), 1);
  EXPECT_EQ(g_size, 16);
  EXPECT_EQ(de->__do_realize_prsntfunc_byitem(de, "none"), 0);
  EXPECT_EQ(g_calls, 2);
}

TEST_F(ParamEngine, UnknownNamesAndRegisteringTwice) {
  DataEngine* de = Connect(Definitions());
  EXPECT_EQ(de->get_byte(de, "missing"), -1);
  EXPECT_EQ(de->get_16bit(de, "missing"), -1);
  EXPECT_EQ(de->get_32bit(de, "missing"), -1);
  EXPECT_EQ(de->get_byte_in_block(de, "missing", 0), -1);
  de->set_32bit_notify(de, "missing", 5);
  de->set_block_notify(de, "missing", kBlock, 4);
  // Setting an unknown name is ignored and does not create an item.
  EXPECT_EQ(de->store->item_count(de->store), 4u);
  EXPECT_EQ(de->attach_function(de, "missing", Watch), 0);
  EXPECT_EQ(de->__do_reg_prsntfunc_byname(de, "missing", TESTFUNCS_PATH, "present_value"), 0);
  ShmItem* first = de->store->find_item_by_name(de->store, "channel");
  // Registering a known name again gives back the existing shared item.
  EXPECT_EQ(de->__do_reg_param(de, "channel", DE_TYPE_16BIT, 2), first);
  EXPECT_EQ(de->count, 4u) << "no second local item";
  ShmItem* added = de->__do_reg_param(de, "volume", DE_TYPE_BYTE, 1);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(de->count, 5u);
  EXPECT_EQ(de->__do_reg_param_withinitvalue(de, "mode", 7, 0, 4), nullptr) << "no such type";
  EXPECT_EQ(de->free(de, nullptr), 1);
}

TEST_F(ParamEngine, BinaryParametersNeedTheBinarySegment) {
  std::vector<DeParamDef> defs = {{"a", DE_TYPE_32BIT, 1, nullptr, 0, nullptr, 0},
                                  {"blob", DE_TYPE_BINARY, 0, kBlock, 16, nullptr, 0},
                                  {"b", DE_TYPE_32BIT, 2, nullptr, 0, nullptr, 0}};
  utiltest::MessageCapture log;
  // With no binary segment "blob" cannot be registered, yet the connection itself still reports
  // success, as Connect checks. Definitions before the failure stay usable.
  DataEngine* de = Connect(defs, 8, 0);
  EXPECT_TRUE(log.Contains("Sth. wrong when register parameter blob"));
  EXPECT_EQ(de->get_32bit(de, "a"), 1);
  EXPECT_EQ(de->get_32bit(de, "b"), -1) << "registering stops at the failure";
}

TEST(FunctionManager, DispatchTable) {
  FuncManager* fm = new_module();
  ASSERT_NE(fm, nullptr);
  EXPECT_EQ(fm->find_library(fm, TESTFUNCS_PATH), -1);
  // Loads the library on demand, which then takes the first slot, index 0.
  void* f = fm->load_func(fm, "present_value", TESTFUNCS_PATH);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fm->find_library(fm, TESTFUNCS_PATH), 0);
  EXPECT_EQ(fm->find_function(fm, "present_val", TESTFUNCS_PATH), f) << "names compare over the given length";
  EXPECT_EQ(fm->load_func(fm, "present_value", TESTFUNCS_PATH), f);
  // A library that is already loaded keeps its slot; loading it again returns the same index.
  EXPECT_EQ(fm->load_library(fm, TESTFUNCS_PATH), 0);
  EXPECT_EQ(fm->load_func(fm, "not_there", TESTFUNCS_PATH), nullptr);
  reinterpret_cast<DePresentFunc>(f)(5, 6);
  EXPECT_EQ(testfuncs_value, 5);
  EXPECT_EQ(fm->unload_library(fm, TESTFUNCS_PATH), 1);
  EXPECT_EQ(fm->find_function(fm, "present_value", TESTFUNCS_PATH), nullptr) << "its addresses are forgotten";
  // The slot still remembers the path but has no open library, which gives -1; a path that was
  // never loaded gives 1, as checked further down.
  EXPECT_EQ(fm->unload_library(fm, TESTFUNCS_PATH), -1) << "no handle any more";
  EXPECT_EQ(fm->load_func(fm, "present_value", TESTFUNCS_PATH), f) << "loaded again in its slot";
  // Loading again reused the old slot, so the number of slots in use did not grow.
  EXPECT_EQ(fm->used, 1);
  EXPECT_EQ(fm->unload_library(fm, "/not/loaded.so"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fm->load_library(fm, "/no/such/library.so"), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(fm->free(fm), 1);
}

TEST(FunctionManager, RefusesA129thLibrary) {
  // 129 names of the one test library (symbolic links), each a library of its own to the manager.
  FuncManager* fm = new_module();
  std::vector<std::string> paths;
  // Runs up to and including FM_LIBRARIES, which makes one path more than the table has slots.
  for (int i = 0; i <= FM_LIBRARIES; i++) {
    paths.push_back(tvtest::Root() + "/lib" + std::to_string(i) + "_.so");
    ASSERT_EQ(symlink(TESTFUNCS_PATH, paths.back().c_str()), 0);
  }
  // Slots are handed out in order and keyed by path, so links to the same file still take one
  // each.
  for (int i = 0; i < FM_LIBRARIES; i++) ASSERT_EQ(fm->load_library(fm, paths[size_t(i)].c_str()), i);
  EXPECT_EQ(fm->load_library(fm, paths[FM_LIBRARIES].c_str()), -1);
  EXPECT_EQ(fm->load_func(fm, "present_value", paths[FM_LIBRARIES].c_str()), nullptr);
  // A full table refuses new libraries only; functions of those already loaded can still be looked
  // up.
  EXPECT_NE(fm->load_func(fm, "present_value", paths[7].c_str()), nullptr);
  EXPECT_EQ(fm->used, FM_LIBRARIES);
  fm->free(fm);
}

// A second program connects to the same items: it sees the first one's values, and its updates are
// seen in turn; leaving lowers the user count.
TEST(TwoPrograms, ShareTheItems) {
  DataEngine* de = new_data_engine();
  const std::vector<DeParamDef> defs = {
      {"brightness", DE_TYPE_BYTE, 40, nullptr, 0, nullptr, 0},
      {"frequency", DE_TYPE_32BIT, 0, nullptr, 0, nullptr, 0},
      {"banner", DE_TYPE_BINARY, 0, kBlock, 16, nullptr, 0},
  };
  const DeConnectRequest r = Request(defs, 8, 64);
  ASSERT_EQ(de->__do_connect_de(de, &r), 1);
  // Stored before the fork, so that the child has a value to find which differs from the initial 0
  // in the definitions.
  de->set_32bit(de, "frequency", 12345);
  // One pipe for each direction: the child reports its results on one and waits for permission to
  // leave on the other.
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child builds an engine of its own and leaves the inherited one alone, so it joins the
    // segments as a separate user.
    DataEngine* other = new_data_engine();
    int32_t result[4] = {0, 0, 0, 0};
    if (other && other->__do_connect_de(other, &r) == 1) {
      result[0] = other->get_32bit(other, "frequency");
      result[1] = other->get_byte(other, "brightness");
      result[2] = int32_t(other->store->shmem->nr_user);
      other->set_32bit_notify(other, "frequency", 777);
      // Fifteen characters and the terminating zero, exactly the 16 bytes of the block.
      other->set_block_notify(other, "banner", "from the child!", 16);
      other->__do_reg_param_withinitvalue(other, "added", DE_TYPE_16BIT, 31, 2);
      result[3] = int32_t(other->store->item_count(other->store));
      char go;
      ssize_t n = write(to_parent[1], result, sizeof result);
      n += read(to_child[0], &go, 1);  // stay attached until the parent has looked
      other->destroy(other);
      // _exit skips the exit handlers and buffered output inherited from the parent's test run.
      // The sum is 16 bytes written and 1 read, so 17 means both transfers succeeded.
      _exit(n == sizeof result + 1 ? 0 : 1);
    }
    _exit(2);
  }
  int32_t result[4];
  // Blocks until the child has made all its updates, since it writes its results only after them;
  // the checks below depend on this order.
  ASSERT_EQ(read(to_parent[0], result, sizeof result), ssize_t(sizeof result));
  EXPECT_EQ(result[0], 12345);
  EXPECT_EQ(result[1], 40);
  EXPECT_EQ(result[2], 2) << "the child joined as a second user";
  EXPECT_EQ(result[3], 4);
  EXPECT_EQ(de->get_32bit(de, "frequency"), 777);
  char buf[16];
  ASSERT_NE(de->get_block(de, "banner", buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "from the child!");
  ShmItem* added = de->store->find_item_by_name(de->store, "added");
  ASSERT_NE(added, nullptr) << "the child's new item is in the shared store";
  EXPECT_EQ(added->value, 31u);
  // Releases the child, which has stayed attached until now.
  ASSERT_EQ(write(to_child[1], "g", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  // Zero means a normal exit with code 0, so the child's connection and both its transfers worked.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(de->store->shmem->nr_user, 1u) << "the child left";
  EXPECT_EQ(de->store->shmem->signature, DATAITEM_SIGNATURE);
  de->destroy(de);
  // The last user took the items down: a new program starts afresh.
  DataEngine* fresh = new_data_engine();
  const DeConnectRequest empty = Request({}, 8, 0);
  ASSERT_EQ(fresh->__do_connect_de(fresh, &empty), 1);
  EXPECT_EQ(fresh->store->item_count(fresh->store), 0u);
  EXPECT_EQ(fresh->store->shmem->nr_user, 1u);
  fresh->destroy(fresh);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

}  // namespace
