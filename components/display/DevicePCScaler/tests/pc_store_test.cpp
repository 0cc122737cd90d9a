// The PC auto-position store and its file: the byte layout (big-endian, items and chains), the
// chain of frame rates of one signal, the files it refuses (foreign header, short, broken chains)
// and keeps refusing, a full ExtItem table, a failed write that keeps the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "pc_auto_pos_store.h"
#include "tvtest/tvtest.h"

namespace pctest {
namespace {

const size_t kSize = TPCAutoPosStore::kSize;

size_t SignalAt(uint32_t n) { return 8 + 16 * n; }
size_t ExtAt(uint32_t n) { return 8 + 16 * 512 + 16 * n; }
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] << 8 | b[at + 1]); }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return uint32_t(Be16(b, at)) << 16 | Be16(b, at + 2); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v >> 16));
  Put16(b, at + 2, uint16_t(v));
}
// An item as the file holds it: window, frame rate, next.
void PutItem(std::vector<uint8_t>& b, size_t at, int16_t hs, int16_t he, int16_t vs, int16_t ve, uint32_t rate,
             int16_t next) {
  Put16(b, at, uint16_t(hs));
  Put16(b, at + 2, uint16_t(he));
  Put16(b, at + 4, uint16_t(vs));
  Put16(b, at + 6, uint16_t(ve));
  Put32(b, at + 8, rate);
  Put16(b, at + 12, uint16_t(next));
}

class PcStore : public testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  void Clean() {
    rmdir(TempName().c_str());
    unlink(File().c_str());
  }
  std::string File() { return tvtest::Root() + "/etc/arib/PCInfo"; }
  std::string TempName() { return File() + ".tmp" + std::to_string(getpid()); }
  std::vector<uint8_t> OnDisk() { return tvtest::ReadFile(File()); }
  void Write(const std::vector<uint8_t>& bytes) { tvtest::WriteFile(File(), bytes.data(), bytes.size()); }
  static std::vector<uint8_t> Valid() {
    std::vector<uint8_t> b(kSize, 0);
    Put32(b, 0, 0x00010003);
    return b;
  }
  static TCustomTiming Lookup(const TPCAutoPosStore& store, uint32_t signal, uint32_t rate, uint8_t* found) {
    TCustomTiming t = {};
    *found = store.GetAutoPosCustomTiming(&t, signal, rate);
    return t;
  }
};

TEST_F(PcStore, FrameRatesOfOneSignalChainFromItsSignalItemInBigEndianFile) {
  TPCAutoPosStore store;
  EXPECT_EQ(0, store.ReadAutoPosWin());  // no file yet
  const TWindow first = {-3, 641, 30, 509}, second = {5, 700, 2, 600}, third = {1, 640, 35, 514};
  ASSERT_EQ(1, store.SaveAutoPosWin(&first, 0x20040, 0x3000B, 0x10003));
  std::vector<uint8_t> file = OnDisk();
  ASSERT_EQ(kSize, file.size());
  EXPECT_EQ(0x00010003u, Be32(file, 0));
  EXPECT_EQ(0, Be16(file, 4));
  const std::vector<uint8_t> item64(file.begin() + SignalAt(64), file.begin() + SignalAt(65));
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFD, 0x02, 0x81, 0x00, 0x1E, 0x01, 0xFD, 0x00, 0x03, 0x00, 0x0B, 0, 0, 0, 0}),
            item64);

  // Another frame rate takes ExtItem 1, linked from SignalItem 64.
  ASSERT_EQ(1, store.SaveAutoPosWin(&second, 0x20040, 0x30007, 0x10003));
  file = OnDisk();
  EXPECT_EQ(1, Be16(file, 4));
  EXPECT_EQ(1, Be16(file, SignalAt(64) + 12));
  EXPECT_EQ(0x30007u, Be32(file, ExtAt(1) + 8));
  EXPECT_EQ(700, Be16(file, ExtAt(1) + 2));
  EXPECT_EQ(0, Be16(file, ExtAt(1) + 12));

  // The first frame rate again overwrites SignalItem 64 and keeps the link.
  ASSERT_EQ(1, store.SaveAutoPosWin(&third, 0x20040, 0x3000B, 0x10003));
  file = OnDisk();
  EXPECT_EQ(1, Be16(file, 4));
  EXPECT_EQ(1, Be16(file, SignalAt(64)));
  EXPECT_EQ(1, Be16(file, SignalAt(64) + 12));
  ASSERT_EQ(0, memcmp(file.data(), store.Image(), kSize));

  // A new store reads the same image back and turns its windows into timings.
  TPCAutoPosStore again;
  ASSERT_EQ(1, again.ReadAutoPosWin());
  EXPECT_EQ(0, memcmp(again.Image(), store.Image(), kSize));
  uint8_t found = 0;
  TCustomTiming t = Lookup(again, 0x20040, 0x30007, &found);
  ASSERT_EQ(1, found);
  EXPECT_EQ(5, t.wHSToHDE);
  EXPECT_EQ(696, t.wHActive);
  EXPECT_EQ(2, t.wVSToVDE);
  EXPECT_EQ(599, t.wVActive);
  EXPECT_EQ(0, t.wHTotal);
  EXPECT_EQ(100, t.ucHResPercentage);
  EXPECT_EQ(100, t.ucVResPercentage);
  t = Lookup(again, 0x20040, 0x3000B, &found);
  EXPECT_EQ(1, found);
  EXPECT_EQ(640, t.wHActive);
  Lookup(again, 0x20040, 0x3000F, &found);
  EXPECT_EQ(0, found);
  Lookup(again, 0x20045, 0x3000B, &found);
  EXPECT_EQ(0, found);
}

TEST_F(PcStore, UnusableWindowsAndNoSignalCodesGiveNoTiming) {
  TPCAutoPosStore store;
  const TWindow flat = {100, 100, 0, 480}, good = {0, 639, 0, 479};
  ASSERT_EQ(1, store.SaveAutoPosWin(&flat, 0x20041, 0x3000B, 0x10003));
  ASSERT_EQ(1, store.SaveAutoPosWin(&good, 0x20000, 0x3000B, 0x10003));
  ASSERT_EQ(1, store.SaveAutoPosWin(&good, 0x20001, 0x3000B, 0x10003));
  uint8_t found = 1;
  Lookup(store, 0x20041, 0x3000B, &found);
  EXPECT_EQ(0, found);
  Lookup(store, 0x20000, 0x3000B, &found);
  EXPECT_EQ(0, found);
  Lookup(store, 0x20001, 0x3000B, &found);
  EXPECT_EQ(0, found);
  EXPECT_EQ(0, store.GetAutoPosCustomTiming(nullptr, 0x20041, 0x3000B));
  EXPECT_EQ(0, store.SaveAutoPosWin(nullptr, 0x20041, 0x3000B, 0x10003));
  // A code outside the table places nothing but the file is written all the same.
  const std::vector<uint8_t> before(store.Image(), store.Image() + kSize);
  ASSERT_EQ(1, store.SaveAutoPosWin(&good, 0x20200, 0x3000B, 0x10003));
  EXPECT_EQ(before, std::vector<uint8_t>(store.Image(), store.Image() + kSize));
}

TEST_F(PcStore, FilesThatAreNotAWholeConsistentStoreLeaveItEmpty) {
  std::vector<uint8_t> chain = Valid();
  Put16(chain, 4, 2);
  PutItem(chain, SignalAt(64), 0, 639, 0, 479, 0x3000B, 1);
  PutItem(chain, ExtAt(1), 0, 639, 0, 479, 0x30007, 2);
  PutItem(chain, ExtAt(2), 0, 639, 0, 479, 0x3000F, 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t taken;
  };
  std::vector<Case> cases;
  cases.push_back({"consistent", chain, 1});
  std::vector<uint8_t> b = chain;
  b.resize(30000, 0xAB);
  cases.push_back({"30,000 bytes: the first 24,584 are the store", b, 1});
  b = chain;
  b.resize(100);
  cases.push_back({"100 bytes", b, 0});
  b = chain;
  b.resize(kSize - 1);
  cases.push_back({"one byte short", b, 0});
  b = chain;
  Put32(b, 0, 0);
  cases.push_back({"header 0", b, 0});
  b = chain;
  Put16(b, ExtAt(2) + 12, 1);
  cases.push_back({"a chain that loops", b, 0});
  b = chain;
  Put16(b, ExtAt(2) + 12, 2);
  cases.push_back({"an item linked to itself", b, 0});
  b = chain;
  Put16(b, 4, 1024);
  Put16(b, ExtAt(2) + 12, 1024);
  cases.push_back({"a link above 1023", b, 0});
  b = chain;
  Put16(b, ExtAt(2) + 12, 3);
  cases.push_back({"a link past the ExtItem count", b, 0});
  b = chain;
  Put16(b, ExtAt(2) + 12, 0xFFFF);
  cases.push_back({"a negative link", b, 0});
  b = chain;
  Put16(b, SignalAt(65) + 12, 2);
  cases.push_back({"two chains sharing an ExtItem", b, 0});
  b = chain;
  Put16(b, ExtAt(0) + 12, 1);
  cases.push_back({"ExtItem 0 in a chain", b, 0});
  for (const Case& c : cases) {
    Write(c.bytes);
    TPCAutoPosStore store;
    EXPECT_EQ(c.taken, store.ReadAutoPosWin()) << c.what;
    if (c.taken) {
      EXPECT_EQ(0, memcmp(c.bytes.data(), store.Image(), kSize)) << c.what;
    } else {
      EXPECT_EQ(std::vector<uint8_t>(kSize, 0), std::vector<uint8_t>(store.Image(), store.Image() + kSize)) << c.what;
    }
  }

  // A save made while the device had no channel writes header 0: the next reader discards it.
  {
    TPCAutoPosStore store;
    const TWindow w = {0, 639, 0, 479};
    ASSERT_EQ(1, store.SaveAutoPosWin(&w, 0x20040, 0x3000B, 0));
  }
  TPCAutoPosStore later;
  EXPECT_EQ(0, later.ReadAutoPosWin());
}

TEST_F(PcStore, AFullExtItemTableRefusesTheSaveAndKeepsTheFile) {
  std::vector<uint8_t> full = Valid();
  Put16(full, 4, 1023);
  PutItem(full, SignalAt(73), 0, 639, 0, 479, 0x30000, 1);
  for (uint16_t i = 1; i <= 1023; i++)
    PutItem(full, ExtAt(i), 0, 639, 0, 479, 0x30000u + i, int16_t(i < 1023 ? i + 1 : 0));
  Write(full);
  TPCAutoPosStore store;
  ASSERT_EQ(1, store.ReadAutoPosWin());
  const TWindow w = {1, 2, 3, 4};
  // A rate already in the chain (ExtItem 11) is saved in place.
  EXPECT_EQ(1, store.SaveAutoPosWin(&w, 0x20049, 0x3000B, 0x10003));
  EXPECT_EQ(1, Be16(OnDisk(), ExtAt(11)));
  // A new rate would need ExtItem 1024: refused, file and store unchanged.
  const std::vector<uint8_t> before = OnDisk();
  EXPECT_EQ(0, store.SaveAutoPosWin(&w, 0x20049, 0x3FFFF, 0x10003));
  EXPECT_EQ(before, OnDisk());
  EXPECT_EQ(0, memcmp(before.data(), store.Image(), kSize));
  // A free SignalItem still takes a window.
  EXPECT_EQ(1, store.SaveAutoPosWin(&w, 0x20040, 0x3FFFF, 0x10003));
  EXPECT_EQ(0x3FFFFu, Be32(OnDisk(), SignalAt(64) + 8));
}

TEST_F(PcStore, AFailedWriteReturnsZeroAndKeepsTheOldFile) {
  TPCAutoPosStore store;
  const TWindow w = {0, 639, 0, 479}, moved = {8, 647, 0, 479};
  ASSERT_EQ(1, store.SaveAutoPosWin(&w, 0x20040, 0x3000B, 0x10003));
  const std::vector<uint8_t> before = OnDisk();
  // The file is written beside the store's and renamed over it: a folder in the way fails it.
  ASSERT_EQ(0, mkdir(TempName().c_str(), 0755));
  EXPECT_EQ(0, store.SaveAutoPosWin(&moved, 0x20040, 0x3000B, 0x10003));
  EXPECT_EQ(before, OnDisk());
  // The change stays in memory and reaches the file with the next save that succeeds.
  uint8_t found = 0;
  EXPECT_EQ(8, Lookup(store, 0x20040, 0x3000B, &found).wHSToHDE);
  ASSERT_EQ(0, rmdir(TempName().c_str()));
  EXPECT_EQ(1, store.WriteAutoPosWin());
  EXPECT_EQ(8, Be16(OnDisk(), SignalAt(64)));
  struct stat st;
  ASSERT_EQ(0, stat(File().c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
}

}  // namespace
}  // namespace pctest
