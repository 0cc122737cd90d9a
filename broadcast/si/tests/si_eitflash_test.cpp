// The EIT store in flash on the manual clock: items written and read back, the days kept, the
// alternating index files and what survives a failed save or a damaged index, recycling, the day
// cleanup, cleans, the fast handler and the save of all sections before stand-by.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "si_eit.h"
#include "si_testutil.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

std::string Store() { return plat::Path("/etc/arib/eit/eit"); }
std::string IndexFile(int n) { return Store() + "/IndexTable." + std::to_string(n); }

struct Item {
  uint16_t sid;
  uint8_t kind;
  int year, month, day;
  uint8_t hour, index;
  std::string Path(int network = 0) const {
    char name[64];
    std::snprintf(name, sizeof name, "/%04d%02d%02d/%02d_%04x_%d_%02d_%d", year, month, day, network, sid, kind, hour,
                  index);
    return Store() + name;
  }
};

Bytes SectionFor(const Item& it, uint16_t onid = 0x7FE0, uint16_t event = 1) {
  EitHead h;
  h.table_id = it.kind == 2 ? 0x58 : 0x50;
  h.service_id = it.sid;
  h.secno = static_cast<uint8_t>(it.hour / 3 * 8 + it.index);
  h.seglast = h.secno | 7;
  h.onid = onid;
  return Eit(h, {{event, {}}});
}

int Write(const Item& it, const Bytes& s) {
  return Corv_Sem_WriteEitData(it.sid, it.kind, static_cast<uint32_t>(it.year), static_cast<uint8_t>(it.month),
                               static_cast<uint8_t>(it.day), it.hour, it.index, s.data(), static_cast<uint16_t>(s.size()));
}

int Read(const Item& it, Bytes* out, uint16_t capacity = SI_SECTION_MAX) {
  Bytes buffer(SI_SECTION_MAX);
  uint16_t length = capacity;
  const int r = Corv_Sem_ReadEitData(it.sid, it.kind, static_cast<uint32_t>(it.year), static_cast<uint8_t>(it.month),
                                     static_cast<uint8_t>(it.day), it.hour, it.index, buffer.data(), &length);
  if (out) out->assign(buffer.begin(), buffer.begin() + (r == 0 ? length : 0));
  return r;
}

bool Readable(const Item& it) { return Read(it, nullptr) == 0; }

struct IndexHead {
  uint32_t sequence = 0, count = 0;
  bool ok = false;
};
IndexHead ReadIndex(int n) {
  std::vector<uint8_t> f;
  IndexHead h;
  if (!plat::ReadWholeFile(IndexFile(n), f)) return h;
  plat::ByteReader r(f.data(), f.size());
  r.Skip(4);
  h.sequence = r.U32();
  r.Skip(4);
  h.count = r.U32();
  h.ok = r.ok();
  return h;
}

// The newer of the two index files.
IndexHead NewestIndex() {
  const IndexHead a = ReadIndex(0), b = ReadIndex(1);
  return a.sequence > b.sequence ? a : b;
}

// An index file as the set writes it: header, then one 16-byte entry per item.
void WriteIndex(int n, uint32_t sequence, const std::vector<Item>& items) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.U8(0x20);
  w.U8(8);
  w.U16(1);
  w.U32(sequence);
  w.U32(20);
  w.U32(static_cast<uint32_t>(items.size()));
  w.U32(static_cast<uint32_t>(16 * items.size()));
  for (const Item& it : items) {
    const Bytes s = SectionFor(it);
    w.Bytes(&s[s.size() - 4], 4);
    w.U8(0);
    w.U8(it.kind);
    w.U16(it.sid);
    w.U32(static_cast<uint32_t>(it.year));
    w.U8(static_cast<uint8_t>(it.month));
    w.U8(static_cast<uint8_t>(it.day));
    w.U8(it.hour);
    w.U8(it.index);
  }
  ASSERT_TRUE(plat::WriteFileAtomic(IndexFile(n), out.data(), out.size()));
}

void Put(const std::string& path, const Bytes& bytes) { tvtest::WriteFile(path, bytes.data(), bytes.size()); }

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class EitFlash : public ::testing::Test {
 protected:
  EitFlash() : clock_(new plat::ManualClock) { plat::SetClock(clock_); }
  // The library stops, then the watchdog's monitor thread (which waits on the manual clock), then
  // the clock goes; the store on flash goes with the test.
  ~EitFlash() override {
    board_.reset();
    Corv_Utility_Mont_Stop();
    plat::SetClock(nullptr);
    delete clock_;
    nftw(plat::Path("/etc/arib/eit").c_str(),
         [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 8, FTW_DEPTH | FTW_PHYS);
  }

  void SetUp() override {
    board_.reset(new SiBoard());
    RegisterAll();
    Corv_Si_Arib_SetAribDigitalType(0);
    Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 27, 10, 0);
    WaitReady();
  }

  void WaitReady() {
    ASSERT_TRUE(tvtest::WaitFor([&] {
      clock_->AdvanceMs(500);
      return Corv_Sem_IsReady() == 1;
    }));
  }

  void Restart() {
    Corv_Sem_Exit();
    ASSERT_EQ(Corv_Sem_IsReady(), 0);
    ASSERT_EQ(Corv_Sem_Init(), 1);
    WaitReady();
  }

  // Writes a marker item and waits until it can be read: every write queued before it is done.
  void Barrier() {
    const Item marker = {static_cast<uint16_t>(0xB000 + markers_++), 1, 2011, 2, 27, 0, 0};
    ASSERT_GT(Write(marker, SectionFor(marker)), 1);
    ASSERT_TRUE(tvtest::WaitFor([&] { return Readable(marker); }));
  }

  bool Stored(const Item& it, const Bytes& s) {
    if (Write(it, s) <= 1) return false;
    return tvtest::WaitFor([&] {
      Bytes got;
      return Read(it, &got) == 0 && got == s;
    });
  }

  plat::ManualClock* clock_;
  std::unique_ptr<SiBoard> board_;
  int markers_ = 0;
};

TEST_F(EitFlash, AnItemIsWrittenAsOneFileAndReadBackWhole) {
  const Item it = {0x0400, 1, 2011, 2, 27, 9, 2};
  const Bytes s = SectionFor(it);
  ASSERT_EQ(Write(it, s), static_cast<int>(s.size()));
  ASSERT_TRUE(tvtest::WaitFor([&] { return Readable(it); }));
  Bytes got;
  ASSERT_EQ(Read(it, &got), 0);
  EXPECT_EQ(got, s);
  EXPECT_EQ(tvtest::ReadFile(it.Path()), s);
  EXPECT_EQ(Mode(it.Path()), 0644u);
  EXPECT_EQ(Mode(Store() + "/20110227"), 0755u);
  EXPECT_EQ(Mode(Store()), 0755u);
  EXPECT_EQ(Mode(IndexFile(0)), 0644u);

  // Arguments: no room gives 5; a buffer smaller than the item gives 1 and keeps it.
  uint16_t zero = 0;
  uint8_t small[16];
  EXPECT_EQ(Corv_Sem_ReadEitData(0x0400, 1, 2011, 2, 27, 9, 2, small, &zero), 5);
  EXPECT_EQ(Corv_Sem_ReadEitData(0x0400, 1, 2011, 2, 27, 9, 2, nullptr, &zero), 5);
  EXPECT_EQ(Read(it, nullptr, 16), 1);
  EXPECT_TRUE(Readable(it));
  EXPECT_EQ(Corv_Sem_WriteEitData(0x0400, 1, 2011, 2, 27, 9, 2, s.data(), 4), 0);
  EXPECT_EQ(Corv_Sem_WriteEitData(0x0400, 1, 2011, 2, 27, 9, 2, nullptr, 100), 0);

  // A BS section is filed under network 01 and read while the set receives BS.
  const Item bs = {0x0101, 2, 2011, 2, 28, 21, 7};
  const Bytes b = SectionFor(bs, 4);
  ASSERT_GT(Write(bs, b), 1);
  Barrier();
  EXPECT_EQ(tvtest::ReadFile(bs.Path(1)), b);
  EXPECT_FALSE(Readable(bs));
  Corv_Si_Arib_SetAribDigitalType(1);
  EXPECT_TRUE(Readable(bs));
}

TEST_F(EitFlash, TheSameCrcIsWrittenOnceAndANewOneReplacesTheFile) {
  const Item it = {0x0401, 1, 2011, 2, 28, 0, 1};
  const Bytes a = SectionFor(it, 0x7FE0, 1), b = SectionFor(it, 0x7FE0, 2);
  ASSERT_TRUE(Stored(it, a));
  const ino_t first = Inode(it.Path());
  ASSERT_GT(Write(it, a), 1);
  Barrier();
  EXPECT_EQ(Inode(it.Path()), first);
  ASSERT_TRUE(Stored(it, b));
  EXPECT_NE(Inode(it.Path()), first);
}

TEST_F(EitFlash, OnlyTodayAndTheNextSevenDaysAreKept) {
  struct Case {
    int month, day;
    bool kept;
  } cases[] = {{2, 26, false}, {2, 27, true}, {3, 6, true}, {3, 7, false}, {1, 31, false}};
  uint16_t sid = 0x0410;
  std::vector<std::pair<Item, bool>> items;
  for (const Case& c : cases) {
    const Item it = {sid++, 1, 2011, c.month, c.day, 3, 0};
    ASSERT_GT(Write(it, SectionFor(it)), 1);
    items.push_back({it, c.kept});
  }
  Barrier();
  for (const auto& i : items) EXPECT_EQ(Readable(i.first), i.second) << i.first.month << "-" << i.first.day;
}

TEST_F(EitFlash, IndexFilesAlternateAndAFailedSaveKeepsTheOlderCopy) {
  // A fresh store: IndexTable.0 (2) is newer than IndexTable.1 (1).
  EXPECT_EQ(ReadIndex(0).sequence, 2u);
  EXPECT_EQ(ReadIndex(1).sequence, 1u);
  const Item a = {0x0420, 1, 2011, 2, 27, 12, 0}, b = {0x0421, 1, 2011, 2, 27, 12, 1},
             c = {0x0422, 1, 2011, 2, 27, 12, 2}, d = {0x0423, 1, 2011, 2, 27, 12, 3};
  ASSERT_TRUE(Stored(a, SectionFor(a)));
  ASSERT_EQ(Corv_Sem_SaveIndexTable(), 1);
  EXPECT_EQ(ReadIndex(1).sequence, 3u);
  EXPECT_EQ(ReadIndex(1).count, 1u);
  ASSERT_TRUE(Stored(b, SectionFor(b)));
  ASSERT_EQ(Corv_Sem_SaveIndexTable(), 1);
  EXPECT_EQ(ReadIndex(0).sequence, 4u);
  EXPECT_EQ(ReadIndex(0).count, 2u);
  EXPECT_EQ(Corv_Sem_SaveIndexTable(), 1);  // nothing changed: nothing written
  EXPECT_EQ(ReadIndex(1).sequence, 3u);

  // The next save goes to IndexTable.1; its rename fails (a folder stands in the way).
  ASSERT_EQ(unlink(IndexFile(1).c_str()), 0);
  ASSERT_EQ(mkdir(IndexFile(1).c_str(), 0755), 0);
  ASSERT_TRUE(Stored(c, SectionFor(c)));
  EXPECT_EQ(Corv_Sem_SaveIndexTable(), 0);
  EXPECT_EQ(ReadIndex(0).sequence, 4u);
  EXPECT_EQ(ReadIndex(0).count, 2u);

  // Power comes back: the older copy is what the store knows; nothing on flash was lost.
  Restart();
  EXPECT_TRUE(Readable(a));
  EXPECT_TRUE(Readable(b));
  EXPECT_FALSE(Readable(c));
  EXPECT_TRUE(Exists(c.Path()));
  // The copy that was in the way is written anew, newer than the one that was loaded.
  ASSERT_EQ(rmdir(IndexFile(1).c_str()), 0);
  ASSERT_TRUE(Stored(d, SectionFor(d)));
  ASSERT_EQ(Corv_Sem_SaveIndexTable(), 1);
  EXPECT_EQ(ReadIndex(1).sequence, 5u);
  Restart();
  EXPECT_TRUE(Readable(a));
  EXPECT_TRUE(Readable(d));
}

TEST_F(EitFlash, TheNewerIndexIsLoadedAndTheNextSaveWritesTheOther) {
  const Item e0 = {0x0430, 1, 2011, 2, 27, 15, 0}, e1 = {0x0431, 1, 2011, 2, 27, 15, 1};
  for (const Item& it : {e0, e1}) {
    const Bytes s = SectionFor(it);
    ASSERT_TRUE(plat::WriteFileAtomic(it.Path(), s.data(), s.size()));
  }
  WriteIndex(0, 5, {e0});
  WriteIndex(1, 6, {e1});
  Restart();
  EXPECT_FALSE(Readable(e0));
  EXPECT_TRUE(Readable(e1));
  const Item more = {0x0432, 1, 2011, 2, 27, 15, 2};
  ASSERT_TRUE(Stored(more, SectionFor(more)));
  ASSERT_EQ(Corv_Sem_SaveIndexTable(), 1);
  EXPECT_EQ(ReadIndex(0).sequence, 7u);
  EXPECT_EQ(ReadIndex(0).count, 2u);
}

TEST_F(EitFlash, AReloadReadsTheIndexFilesAgainWithoutARestart) {
  const Item e0 = {0x0434, 1, 2011, 2, 27, 15, 0}, e1 = {0x0435, 1, 2011, 2, 27, 15, 1};
  for (const Item& it : {e0, e1}) {
    const Bytes s = SectionFor(it);
    ASSERT_TRUE(plat::WriteFileAtomic(it.Path(), s.data(), s.size()));
  }
  WriteIndex(0, 5, {e0});
  WriteIndex(1, 6, {e1});
  ASSERT_EQ(Corv_Sem_ReloadIndex(), 1);
  EXPECT_FALSE(Readable(e0));
  EXPECT_TRUE(Readable(e1));
  // The entries of the copy loaded before go with it.
  WriteIndex(0, 9, {e0});
  ASSERT_EQ(Corv_Sem_ReloadIndex(), 1);
  EXPECT_TRUE(Readable(e0));
  EXPECT_FALSE(Readable(e1));
  // Both copies damaged: both written fresh, nothing indexed.
  const Bytes junk = {0x20, 0x08, 0x00};
  Put(IndexFile(0), junk);
  Put(IndexFile(1), junk);
  ASSERT_EQ(Corv_Sem_ReloadIndex(), 1);
  EXPECT_FALSE(Readable(e0));
  EXPECT_EQ(ReadIndex(0).sequence, 2u);
  EXPECT_EQ(ReadIndex(1).sequence, 1u);
  // A stopped store reloads nothing.
  Corv_Sem_Exit();
  EXPECT_EQ(Corv_Sem_ReloadIndex(), 0);
  ASSERT_EQ(Corv_Sem_Init(), 1);
  WaitReady();
}

TEST_F(EitFlash, ADamagedIndexFileIsWrittenAnewAndNothingElseIsLost) {
  const Item kept = {0x0440, 1, 2011, 2, 27, 18, 0}, other = {0x0441, 1, 2011, 2, 27, 18, 1};
  for (const Item& it : {kept, other}) {
    const Bytes s = SectionFor(it);
    ASSERT_TRUE(plat::WriteFileAtomic(it.Path(), s.data(), s.size()));
  }
  WriteIndex(0, 9, {kept});
  struct Damage {
    const char* what;
    Bytes bytes;
  } damages[] = {
      {"cut short", {0x20, 0x08, 0x00}},
      {"version 0", {0x20, 0x08, 0x00, 0x00, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"sequence 0", {0x20, 0x08, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"negative count", {0x20, 0x08, 0x00, 0x01, 0, 0, 0, 10, 0, 0, 0, 20, 0x80, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Damage& d : damages) {
    Put(IndexFile(1), d.bytes);
    Restart();
    EXPECT_TRUE(Readable(kept)) << d.what;
    EXPECT_FALSE(Readable(other)) << d.what;
    EXPECT_TRUE(Exists(other.Path())) << d.what;
  }
  // The next save replaces the damaged copy with a newer one.
  const Item more = {0x0442, 1, 2011, 2, 27, 18, 2};
  ASSERT_TRUE(Stored(more, SectionFor(more)));
  ASSERT_EQ(Corv_Sem_SaveIndexTable(), 1);
  EXPECT_EQ(ReadIndex(1).sequence, 10u);
  EXPECT_EQ(ReadIndex(1).count, 2u);

  // Both damaged: both are made fresh; the item files stay where they are.
  Put(IndexFile(0), Bytes{1, 2, 3});
  Put(IndexFile(1), Bytes{});
  Restart();
  EXPECT_EQ(ReadIndex(0).sequence, 2u);
  EXPECT_EQ(ReadIndex(1).sequence, 1u);
  EXPECT_FALSE(Readable(kept));
  EXPECT_TRUE(Exists(kept.Path()));
  // An index that claims more entries than it holds gives what it holds.
  WriteIndex(0, 20, {kept, other});
  std::vector<uint8_t> f;
  ASSERT_TRUE(plat::ReadWholeFile(IndexFile(0), f));
  f.resize(f.size() - 8);
  Put(IndexFile(0), f);
  Restart();
  EXPECT_TRUE(Readable(kept));
  EXPECT_FALSE(Readable(other));
}

TEST_F(EitFlash, RecyclingRemovesThePastDayFirstThenTheLatestAndKeepsFewerDays) {
  // Items of 25 February, written while that was today, then two days later.
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 25, 10, 0);
  const Item past = {0x0450, 1, 2011, 2, 25, 0, 0}, older = {0x0451, 1, 2011, 2, 26, 0, 0};
  ASSERT_TRUE(Stored(past, SectionFor(past)));
  ASSERT_TRUE(Stored(older, SectionFor(older)));
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 27, 10, 0);
  const Item today = {0x0452, 1, 2011, 2, 27, 0, 0}, later = {0x0453, 1, 2011, 3, 5, 0, 0};
  ASSERT_TRUE(Stored(today, SectionFor(today)));
  ASSERT_TRUE(Stored(later, SectionFor(later)));
  Put(Store() + "/20110225/stray", Bytes{1});

  utiltest::MessageCapture log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Debug_Online_Server_RunLine("sem rc"), 0);
  EXPECT_FALSE(Exists(Store() + "/20110225"));
  EXPECT_FALSE(Readable(past));
  EXPECT_TRUE(Readable(older));
  EXPECT_EQ(Corv_Sem_Recycle(), 1);
  EXPECT_FALSE(Exists(Store() + "/20110226"));
  // No past day left: the latest goes and one day fewer is kept.
  EXPECT_EQ(Corv_Sem_Recycle(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("the EIT save max date decrease to 7"), std::string::npos);
  EXPECT_FALSE(Exists(Store() + "/20110305"));
  EXPECT_FALSE(Readable(later));
  EXPECT_TRUE(Readable(today));
  const Item plus7 = {0x0454, 1, 2011, 3, 6, 0, 0}, plus6 = {0x0455, 1, 2011, 3, 5, 0, 1};
  ASSERT_GT(Write(plus7, SectionFor(plus7)), 1);
  ASSERT_TRUE(Stored(plus6, SectionFor(plus6)));
  EXPECT_FALSE(Readable(plus7));
  // The index knows only what is left.
  ASSERT_EQ(Corv_Sem_SaveIndexTable(), 1);
  EXPECT_EQ(NewestIndex().count, 2u);
}

TEST_F(EitFlash, AFailedWriteRecyclesAndLosesOnlyThatItem) {
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 26, 10, 0);
  const Item past = {0x0460, 1, 2011, 2, 26, 0, 0};
  ASSERT_TRUE(Stored(past, SectionFor(past)));
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 27, 10, 0);
  // The day folder of the next item cannot be made: a file has its name.
  Put(Store() + "/20110301", Bytes{1});
  const Item blocked = {0x0461, 1, 2011, 3, 1, 0, 0};
  ASSERT_GT(Write(blocked, SectionFor(blocked)), 1);
  Barrier();
  EXPECT_FALSE(Readable(blocked));
  EXPECT_FALSE(Exists(Store() + "/20110226"));
}

TEST_F(EitFlash, AMissingOrDamagedItemFileLeavesTheIndex) {
  const Item gone = {0x0470, 1, 2011, 2, 27, 6, 0}, bad = {0x0471, 1, 2011, 2, 27, 6, 1};
  ASSERT_TRUE(Stored(gone, SectionFor(gone)));
  ASSERT_TRUE(Stored(bad, SectionFor(bad)));
  ASSERT_EQ(unlink(gone.Path().c_str()), 0);
  Bytes damaged = SectionFor(bad);
  damaged[20] ^= 0xFF;
  Put(bad.Path(), damaged);
  EXPECT_EQ(Read(gone, nullptr), 1);
  EXPECT_EQ(Read(bad, nullptr), 1);
  Barrier();
  EXPECT_FALSE(Exists(bad.Path()));
  ASSERT_EQ(Corv_Sem_SaveIndexTable(), 1);
  EXPECT_EQ(ReadIndex(1).count, static_cast<uint32_t>(markers_));
}

TEST_F(EitFlash, TheDayCleanupRemovesAPastDayOnceAMinute) {
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 26, 10, 0);
  const Item past = {0x0480, 1, 2011, 2, 26, 0, 0};
  ASSERT_TRUE(Stored(past, SectionFor(past)));
  Corv_Si_Arib_SetCurrentDate(0, 2011, 2, 27, 0, 1);
  ASSERT_TRUE(Exists(Store() + "/20110226"));
  ASSERT_TRUE(tvtest::WaitFor([&] {
    clock_->AdvanceMs(10000);
    return !Exists(Store() + "/20110226");
  }));
  EXPECT_FALSE(Readable(past));
  // The index was saved with it.
  EXPECT_TRUE(tvtest::WaitFor([&] { return ReadIndex(1).sequence == 3u; }));
}

TEST_F(EitFlash, CleansEmptyTheStoreQueuedOrAtOnce) {
  const Item it = {0x0490, 1, 2011, 2, 27, 0, 0};
  ASSERT_TRUE(Stored(it, SectionFor(it)));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Debug_Online_Server_RunLine("sem clean"), 0);  // queued
  ASSERT_TRUE(tvtest::WaitFor([&] { return !Exists(Store() + "/20110227"); }));
  ASSERT_TRUE(tvtest::WaitFor([&] { return ReadIndex(0).sequence == 2u; }));
  EXPECT_FALSE(Exists(IndexFile(1)));
  EXPECT_FALSE(Readable(it));
  ASSERT_TRUE(Stored(it, SectionFor(it)));
  EXPECT_EQ(Debug_Online_Server_RunLine("sem CLEAN"), 0);  // at once
  EXPECT_FALSE(Exists(it.Path()));
  EXPECT_EQ(ReadIndex(0).sequence, 2u);
  EXPECT_EQ(ReadIndex(1).sequence, 1u);
  EXPECT_FALSE(Readable(it));
  EXPECT_EQ(Debug_Online_Server_RunLine("sem wt 2011-2-27"), 0);
  EXPECT_EQ(Debug_Online_Server_RunLine("sem nothing"), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("sem rd $Y-$M-$D:read a item from flash"), std::string::npos);
}

TEST_F(EitFlash, TheFastHandlerWritesEveryNewSectionToFlashAndCompletesFromTheDuplicateList) {
  ASSERT_EQ(Corv_Si_Arib_CreateFlaglist(), 1);
  Corv_Si_Arib_SetFastEITParse(1);
  // Table 0x51 of a service: two segments of two sections each.
  std::vector<Bytes> sections;
  for (uint8_t secno : {0, 1, 8, 9}) {
    EitHead h;
    h.table_id = 0x51;
    h.service_id = 0x04A0;
    h.secno = secno;
    h.last = 9;
    h.seglast = static_cast<uint8_t>((secno & 0xF8) | 1);
    sections.push_back(Eit(h, {{static_cast<uint16_t>(secno + 1), {}}}));
  }
  for (size_t i = 0; i < sections.size(); i++) {
    Si_Arib_TableEITFastHandle(-1, SI_EIT_SCH, sections[i].data(), 7);
    EXPECT_EQ(Si_Arib_TableIsDupEitSection(sections[i].data()), 1);
    SettleCallbacks();
    EXPECT_EQ(EitCalls("eit-complete").size(), i + 1 == sections.size() ? 1u : 0u) << i;
  }
  // Repeats are skipped; table 0x51 of 27 February is day 5: 3 March.
  Si_Arib_TableEITFastHandle(-1, SI_EIT_SCH, sections[0].data(), 7);
  Barrier();
  const Item first = {0x04A0, 1, 2011, 3, 3, 0, 0}, last = {0x04A0, 1, 2011, 3, 3, 3, 1};
  Bytes got;
  ASSERT_EQ(Read(first, &got), 0);
  EXPECT_EQ(got, sections[0]);
  ASSERT_EQ(Read(last, &got), 0);
  EXPECT_EQ(got, sections[3]);
  uint8_t slots[SI_EIT_SLOTS * SI_SECTION_MAX];
  uint32_t count = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitData(7, 0x04A0, 5, 2, 0x51, slots, &count), SI_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(Bytes(slots + SI_SECTION_MAX, slots + SI_SECTION_MAX + sections[3].size()), sections[3]);
  // Present/following is not the fast handler's.
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 1;
  EitHead pf;
  pf.table_id = 0x4E;
  Si_Arib_TableEITFastHandle(-1, SI_EIT_PF, Eit(pf).data(), 7);
  EXPECT_TRUE(log.Contains(" skip EIT tableid=0x4e"));
  // A section the flash store cannot take is neither flagged nor stored.
  Corv_Sem_Exit();
  EitHead h;
  h.table_id = 0x51;
  h.service_id = 0x04A1;
  const Bytes refused = Eit(h, {{1, {}}});
  Si_Arib_TableEITFastHandle(-1, SI_EIT_SCH, refused.data(), 7);
  EXPECT_TRUE(log.Contains("Corv_Sem_WriteEitData() fail!!!"));
  EXPECT_EQ(Si_Arib_TableIsDupEitSection(refused.data()), 0);
  Corv_Si_Arib_SetFastEITParse(0);
  EXPECT_EQ(Si_Arib_TableIsDupEitSection(sections[0].data()), 0);  // only while fast
  Corv_Si_Arib_DestroyFlaglist();
}

TEST_F(EitFlash, BeforeStandbyEverySectionGoesToFlashAndComesBackForItsDay) {
  // 28 February, 03:00-05:59 (day 2, segment 1) of table 0x50, and its extended twin.
  EitHead h;
  h.service_id = 0x04B0;
  h.secno = 0x48;
  h.last = 0xF8;
  h.seglast = 0x48;
  const Bytes basic = Eit(h, {{0x21, {0x40}}});
  h.table_id = 0x58;
  const Bytes extended = Eit(h, {{0x21, {}}});
  Si_Arib_TableEITHandle(-1, SI_EIT_SCH, basic.data(), 7);
  Si_Arib_TableEITHandle(-1, SI_EIT_SCH_EXT, extended.data(), 7);
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(7, 0x12, 0xFFFF, 0x50), SI_OK);

  auto save = std::async(std::launch::async, [] { return Corv_Si_Arib_SaveAllEitData(); });
  while (save.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) clock_->AdvanceMs(20);
  ASSERT_EQ(save.get(), 0);
  EXPECT_EQ(FilterOf(SI_EIT_SCH), -1);
  EXPECT_EQ(ReadIndex(1).sequence, 3u);  // the index was saved
  const Item at = {0x04B0, 1, 2011, 2, 28, 3, 0}, twin = {0x04B0, 2, 2011, 2, 28, 3, 0};
  ASSERT_TRUE(tvtest::WaitFor([&] { return Readable(at) && Readable(twin); }));
  Bytes got;
  ASSERT_EQ(Read(at, &got), 0);
  EXPECT_EQ(got, basic);

  // Memory is empty; the getter takes the section from flash and keeps it.
  uint8_t slots[SI_EIT_SLOTS * SI_SECTION_MAX];
  uint32_t count = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitData(7, 0x04B0, 2, 2, 0x50, slots, &count), SI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Bytes(slots, slots + basic.size()), basic);

  // A day later it is today's: renumbered to day 1 with a fresh CRC, its extended twin too.
  DayChange(2011, 2, 28, 1);
  ASSERT_EQ(Corv_Si_Arib_GetEitData(7, 0x04B0, 1, 2, 0x50, slots, &count), SI_OK);
  ASSERT_EQ(count, 1u);
  Bytes today(slots, slots + basic.size());
  EXPECT_EQ(today[6], 0x08);
  EXPECT_EQ(today[12], 0x08);
  EXPECT_EQ(Si_Arib_CheckCRC(today.data(), static_cast<uint32_t>(today.size())), 0u);
  EXPECT_EQ(Bytes(today.begin() + 13, today.end() - 4), Bytes(basic.begin() + 13, basic.end() - 4));
  ASSERT_EQ(Corv_Si_Arib_GetEitData(7, 0x04B0, 1, 2, 0x58, slots, &count), SI_OK);
  EXPECT_EQ(count, 1u);
  // The event is indexed again from the reloaded section.
  SiSEvent ev = {};
  ev.original_network_id = 0x7FE0;
  ev.service_id = 0x04B0;
  ev.event_id = 0x21;
  ev.kind = 1;
  uint8_t out[SI_SECTION_MAX];
  uint32_t size = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitSection(ev, out, &size), SI_OK);
  EXPECT_EQ(Bytes(out, out + size), today);
}

// Thousands of sections, more than the store's queue holds, on a slow flash: the save waits for room
// instead of dropping, and saves the index after the last section was written.
TEST_F(EitFlash, BeforeStandbyThousandsOfSectionsReachASlowFlashBeforeTheIndex) {
  const uint16_t kServices = 12;
  std::vector<Item> items;
  for (uint16_t sid = 0x0500; sid < 0x0500 + kServices; sid++) {
    for (int secno = 0; secno < 256; secno++) {
      EitHead h;
      h.service_id = sid;
      h.secno = static_cast<uint8_t>(secno);
      h.last = 0xF8;
      h.seglast = static_cast<uint8_t>(secno | 7);
      const Bytes s = Eit(h, {{static_cast<uint16_t>(secno + 1), {}}});
      Si_Arib_TableEITHandle(-1, SI_EIT_SCH, s.data(), 7);
      // 27 February 2011 and the three days after it.
      const int day = 27 + secno / 64;
      items.push_back({sid, 1, 2011, day > 28 ? 3 : 2, day > 28 ? day - 28 : day, static_cast<uint8_t>((secno % 64) / 8 * 3),
                       static_cast<uint8_t>(secno % 8)});
    }
  }
  ASSERT_GT(items.size(), 3000u);
  Corv_Sem_SetWriteDelayForTest(200);
  auto save = std::async(std::launch::async, [] { return Corv_Si_Arib_SaveAllEitData(); });
  while (save.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) clock_->AdvanceMs(20);
  Corv_Sem_SetWriteDelayForTest(0);
  ASSERT_EQ(save.get(), 0);
  // The index saved on return names every section, and every one of them can be read.
  EXPECT_EQ(NewestIndex().count, items.size());
  size_t readable = 0;
  for (const Item& it : items) readable += Readable(it);
  EXPECT_EQ(readable, items.size());
}

TEST(EitSave, WithoutTheDateNothingIsSavedAndNoFilterStops) {
  SiBoard si;
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(7, 0x12, 0xFFFF, 0x50), SI_OK);
  EXPECT_EQ(Corv_Si_Arib_SaveAllEitData(), 1);
  EXPECT_GE(FilterOf(SI_EIT_SCH), 0);
  // Nor does the store take anything before its index is loaded.
  const uint8_t section[20] = {0x50};
  EXPECT_EQ(Corv_Sem_WriteEitData(1, 1, 2011, 2, 27, 0, 0, section, sizeof section), 1);
  uint8_t out[64];
  uint16_t length = sizeof out;
  EXPECT_EQ(Corv_Sem_ReadEitData(1, 1, 2011, 2, 27, 0, 0, out, &length), 1);
  EXPECT_EQ(Corv_Sem_SaveIndexTable(), 0);
}

}  // namespace
}  // namespace sitest
