// The system information record and its configuration files, against byte tables written here by
// hand and the recording fakes of the channel module and the stores.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Utility.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both the clean-up and the check that nothing was written walk this list, so a file left out of
// it would survive from one test into the next.
const char* const kFiles[8] = {ttk::kAnalogFile, ttk::kUserPrefFile, ttk::kDynamicFile, ttk::kSourceFile,
                               ttk::kBookingFile, ttk::kIsdbtFile,    ttk::kBsFile,      ttk::kCsFile};

// Writes the value most significant byte first: Put(b, 2, 0x0105, 2) sets b[2] to 0x01 and b[3] to
// 0x05. A value wider than the width loses its high bytes. The vector must already reach offset +
// width, because nothing here grows it.
void Put(Bytes& b, size_t offset, uint64_t value, int width) {
  for (int i = 0; i < width; i++) b[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

// The record bytes as the store keeps them; empty when there is no file.
Bytes Stored(const char* path) {
  // The first call passes no buffer and only learns the length; the second fills a vector of that
  // size. A file of length zero and a failed read also come back empty, so use Exists to tell
  // whether a file is there.
  unsigned size = 0;
  if (Corv_Util_ReadConfigLength(path, nullptr, &size) != 0) return {};
  Bytes b(size);
  if (size && Corv_Util_ReadConfigLength(path, b.data(), &size) != 0) return {};
  return b;
}

// Goes through the store's own writer, so a hand-made file gets whatever treatment the store gives
// to a saved one. A failed assertion leaves this helper, not the calling test.
void Store(const char* path, const Bytes& b) {
  ASSERT_EQ(0, Corv_Util_WriteConfig(path, b.data(), static_cast<unsigned>(b.size())));
}

// Asks the file system and not the store, so a file with foreign or truncated content still counts
// as present.
bool Exists(const char* path) { return access(plat::Path(path).c_str(), F_OK) == 0; }

class SysInfoFileTest : public ::testing::Test {
 protected:
  // The marks of items waiting to be saved are kept outside sysInfo, so clearing the record does
  // not clear them. Cleaning before as well as after each test also removes what an aborted run
  // left on disk.
  void SetUp() override {
    ttk::ForgetPendingItems();
    Clean();
  }
  void TearDown() override {
    ttk::ForgetPendingItems();
    Clean();
  }
  // Tests with several cases call this between cases to start again from no files and a zeroed
  // record. It leaves pending marks alone; those are dropped in SetUp and TearDown.
  static void Clean() {
    for (const char* f : kFiles) unlink(plat::Path(f).c_str());
    std::memset(&sysInfo, 0, sizeof sysInfo);
    std::memset(BookProgramGroup, 0, sizeof BookProgramGroup);
    Total_Booked_Event = 0;
    ttkfake::Reset();
  }
};

TEST_F(SysInfoFileTest, AnalogFileKeepsOnlyItsStoredFieldsAndBits) {
  // The entry is filled with more than the file keeps: index, picture mode, service id and some
  // flag bits are set here and must come out as zero bytes in the comparison below.
  TTK_ChanEntry& e = sysInfo.AnalogChan[5];
  e.index = 9;
  e.ChanNo = 5;
  e.keynum = 0x0105;
  // The extra 0xFF sets the whole low byte of the flags, so the test also shows that low bits are
  // masked out on the way to the file.
  e.flags = TTK_CHAN_BSKIP | TTK_CHAN_AFT | TTK_CHAN_LOCKED | TTK_CHAN_VALID | TTK_CHAN_CABLE | 0xFF;
  e.FineTune = -2;
  e.AnalogPictureMode = 7;
  e.AnalogChanAudioMode = 13;
  e.service_id = 0x1234;
  ASSERT_EQ(0u, TTK_CFG_SaveChanInfo());

  // 4564 bytes are the 4-byte magic and 114 entries of 40 bytes, numbers 0 to 113. Comparing the
  // complete image means a stray byte in an unused entry fails the test too.
  Bytes want(4564, 0);
  Put(want, 0, 0x01111111, 4);
  // Entry 5 starts at 4 + 200 = 204; the offsets that follow are relative to that.
  size_t at = 4 + 40 * 5;
  Put(want, at + 1, 5, 1);
  Put(want, at + 2, 0x0105, 2);
  Put(want, at + 4, 0x23000000, 4);  // bskip, valid and cable; not lock, fine tuning or low bits
  // Fine tuning of -2 is stored as a 32-bit two's complement number.
  Put(want, at + 8, 0xFFFFFFFE, 4);
  Put(want, at + 16, 13, 4);
  EXPECT_EQ(want, Stored(ttk::kAnalogFile));

  // Restoring keeps the lock and fine-tuning bits that the file does not hold.
  std::memset(&sysInfo, 0, sizeof sysInfo);
  // These flags are in memory before the restore. The favourite bit is set here and absent from
  // the expected result: unlike the lock and fine-tuning bits, it is taken from the file, where it
  // is zero.
  sysInfo.AnalogChan[5].flags = TTK_CHAN_AFT | TTK_CHAN_LOCKED | TTK_CHAN_FAVOURITE;
  ASSERT_EQ(0u, TTK_CFG_RestoreChanInfo());
  EXPECT_EQ(TTK_CHAN_AFT | TTK_CHAN_LOCKED | TTK_CHAN_BSKIP | TTK_CHAN_VALID | TTK_CHAN_CABLE,
            sysInfo.AnalogChan[5].flags);
  EXPECT_EQ(0x0105, sysInfo.AnalogChan[5].keynum);
  EXPECT_EQ(-2, sysInfo.AnalogChan[5].FineTune);
  EXPECT_EQ(13u, sysInfo.AnalogChan[5].AnalogChanAudioMode);
  EXPECT_EQ(0u, sysInfo.AnalogChan[5].AnalogPictureMode);
}

TEST_F(SysInfoFileTest, DynamicFilePlacesEachChannelAtItsOffset) {
  sysInfo.CurSrcID = 154;
  sysInfo.PrevSrcID = 113;
  sysInfo.CurrentChan = TTK_ChanStruct{8, 1, 0x0103, 2, 0, 0x4010, 0, 7, 0};
  sysInfo.LastAirATV = TTK_ChanStruct{3, 0, 12, 0, 0, 0, 0, 12, 0};
  sysInfo.LastAirDTV[3] = TTK_ChanStruct{4, 192, 0x0021, 0, 0, 0x7FE0, 0, 3, 0};
  sysInfo.LastBSDTV[0] = TTK_ChanStruct{8, 1, 0x0101, 0, 0, 0x4010, 0, 1, 0};
  // The index with all bits set checks that the file keeps the full 32 bits and does not narrow
  // the number.
  sysInfo.LastCSDTV[2] = TTK_ChanStruct{9, 1, 0x0055, 0, 0, 0x6020, 0, 0xFFFFFFFF, 0};
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC));  // written at once
  EXPECT_EQ(0u, TTK_CFG_PendingItems());

  // Starts as zeros, so the parts of the record that were not set, such as the word at 8, must
  // also be zero in the file.
  Bytes want(428, 0);
  Put(want, 0, 0x03333333, 4);
  Put(want, 4, 154, 4);
  Put(want, 12, 113, 4);
  // Lays out one 24-byte channel record at offset o. Bytes 11, 14, 15 and 20 to 23 are left at
  // zero, so the saved file must hold zeros there as well.
  auto chan = [&](size_t o, uint32_t type, uint32_t service, uint16_t num, uint8_t branch, uint16_t tsid,
                  uint32_t index) {
    Put(want, o, type, 4);
    Put(want, o + 4, service, 4);
    Put(want, o + 8, num, 2);
    Put(want, o + 10, branch, 1);
    Put(want, o + 12, tsid, 2);
    Put(want, o + 16, index, 4);
  };
  chan(20, 8, 1, 0x0103, 2, 0x4010, 7);
  chan(68, 3, 0, 12, 0, 0, 12);
  // Entry 3 of the terrestrial list lands at 164 + 48 = 212 and ends at 236, exactly where the
  // first BS record begins.
  chan(164 + 2 * 24, 4, 192, 0x0021, 0, 0x7FE0, 3);
  chan(236, 8, 1, 0x0101, 0, 0x4010, 1);
  // 356 + 48 = 404, and 24 more bytes reach 428, the end of the file.
  chan(356 + 2 * 24, 9, 1, 0x0055, 0, 0x6020, 0xFFFFFFFF);
  EXPECT_EQ(want, Stored(ttk::kDynamicFile));
}

TEST_F(SysInfoFileTest, SourceFileHoldsTheCountAndTheUsedEntries) {
  ASSERT_EQ(0u, TTK_CFG_RestoreDefaultTVSourceInfo());
  ASSERT_EQ(16, sysInfo.nViSrc);
  // All sixteen default entries stay in memory; only the count is lowered. The save must therefore
  // go by the count and leave slots 2 and up as zeros.
  sysInfo.nViSrc = 2;
  ASSERT_EQ(0u, TTK_CFG_SaveTVSourceInfo());

  // The length does not shrink with the count: 8 header bytes and twenty slots of 64 bytes make
  // 1288.
  Bytes want(1288, 0);
  Put(want, 0, 0x04444444, 4);
  Put(want, 4, 2, 4);
  Put(want, 8, 0, 4);
  Put(want, 12, 113, 4);
  // Copies the 13 letters without a terminator, as the vector is already zero. The name field runs
  // from 20 to 67, and the enable byte follows at 68.
  std::memcpy(&want[20], "DTV Air Tuner", 13);
  want[68] = 1;
  // Slot 1 begins at 8 + 64 = 72 and repeats the layout of slot 0.
  Put(want, 72, 1, 4);
  Put(want, 76, 154, 4);
  std::memcpy(&want[84], "DTV BS Tuner", 12);
  want[132] = 1;
  EXPECT_EQ(want, Stored(ttk::kSourceFile));
}

TEST_F(SysInfoFileTest, SourceCountIsTheLowByteAndMoreThanTwentyIsForeign) {
  struct Case {
    uint32_t count_word;
    uint32_t result;
    uint8_t sources;
  } cases[] = {{0x00000105, 0, 5}, {0x00000014, 0, 20}, {0x00000015, 1, 3}, {0x000000FF, 1, 3}};
  for (const Case& c : cases) {
    Bytes file(1288, 0);
    Put(file, 0, 0x04444444, 4);
    Put(file, 4, c.count_word, 4);
    // Gives each slot an ID that tells its number, so that slot 4 must read back as 304. A wrong
    // slot size or start offset would bring up another value.
    for (int k = 0; k < 20; k++) Put(file, 8 + 64 * k + 4, 300 + k, 4);
    Store(ttk::kSourceFile, file);
    // A known count from before the restore: a refused file must leave this 3 in place.
    sysInfo.nViSrc = 3;
    EXPECT_EQ(c.result, TTK_CFG_RestoreTVSourceInfo()) << std::hex << c.count_word;
    EXPECT_EQ(c.sources, sysInfo.nViSrc) << std::hex << c.count_word;
    if (c.result == 0) {
      EXPECT_EQ(304u, sysInfo.ViSrc[4].ID);
    }
  }
}

TEST_F(SysInfoFileTest, EmptyTerrestrialTableIsFortyEightBytes) {
  sysInfo.AirChan[0].index = 0;
  sysInfo.AirChan[0].service_id = 0x0400;
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ISDBT));  // written at once
  // With no channels the file still carries entry 0, hence 8 + 40 = 48 bytes. The service id sits
  // at byte 26 of an entry, here at offset 34.
  Bytes want(48, 0);
  Put(want, 0, 0x06666666, 4);
  Put(want, 8 + 26, 0x0400, 2);
  EXPECT_EQ(want, Stored(ttk::kIsdbtFile));
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
}

TEST_F(SysInfoFileTest, DigitalEntryRoundTripsEveryField) {
  TTK_ChanEntry& e = sysInfo.BSChan[2];
  // Nearly every stored field gets its own non-zero value, so two swapped fields or a wrong width
  // show up in the byte comparison.
  e = TTK_ChanEntry{2, 15, 0x0103, TTK_CHAN_VALID | TTK_CHAN_RADIO, 11727, 0, 0, 1, 0, 4, 0x4031, 0x0067,
                    1, 3, 0, {0, 0, 0}, 4, 0x0D01, 0x5A, 0};
  sysInfo.BSChanTotal = 2;
  ASSERT_EQ(0u, TTK_CFG_SaveChanBSInfo());
  Bytes stored = Stored(ttk::kBsFile);
  // Channels are numbered from 1 and entry 0 is stored as well, so a total of 2 gives three
  // entries.
  ASSERT_EQ(8u + 40 * 3, stored.size());
  Bytes want(40, 0);
  Put(want, 0, 2, 1);
  Put(want, 1, 15, 1);
  Put(want, 2, 0x0103, 2);
  Put(want, 4, 0x42000000, 4);
  Put(want, 8, 11727, 4);
  Put(want, 20, 1, 1);
  Put(want, 22, 4, 2);
  Put(want, 24, 0x4031, 2);
  Put(want, 26, 0x0067, 2);
  Put(want, 28, 1, 1);
  Put(want, 29, 3, 1);
  Put(want, 34, 4, 2);
  Put(want, 36, 0x0D01, 2);
  Put(want, 38, 0x5A, 1);
  // Entry 2 begins at 8 + 2 * 40 = 88 and is the last one, so the rest of the file is exactly this
  // entry.
  EXPECT_EQ(want, Bytes(stored.begin() + 88, stored.end()));
  EXPECT_EQ(2u, plat::LoadBe32(&stored[4]));

  // The copy is needed because e refers into sysInfo, which the next step wipes; without it the
  // comparison would be made against the restored entry itself.
  TTK_ChanEntry saved = e;
  std::memset(&sysInfo, 0, sizeof sysInfo);
  ASSERT_EQ(0u, TTK_CFG_RestoreDigitalChanInfo(1));
  EXPECT_EQ(2, sysInfo.BSChanTotal);
  EXPECT_EQ(0, std::memcmp(&saved, &sysInfo.BSChan[2], sizeof saved));
}

// A file is accepted when its length is exactly 8 + 40 * (count + 1) and the count is at most 199.
// A count of 3 thus needs 168 bytes; 128 and 208 are both refused.
TEST_F(SysInfoFileTest, DigitalFileWithCountOrLengthOutsideTheTableIsForeign) {
  struct Case {
    uint32_t magic, count;
    size_t size;
  } cases[] = {
      {0x08888888, 199, 8 + 40 * 200},  // the largest table: read
      {0x08888888, 200, 8 + 40 * 201},  // one channel too many
      {0x08888888, 3, 8 + 40 * 3},      // short
      {0x08888888, 3, 8 + 40 * 5},      // longer than its count
      {0x07777777, 3, 8 + 40 * 4},      // the BS magic in the CS file
  };
  for (const Case& c : cases) {
    Bytes file(c.size, 0);
    Put(file, 0, c.magic, 4);
    Put(file, 4, c.count, 4);
    Store(ttk::kCsFile, file);
    // The 7 stands for a table already in memory. A refused file must not change it.
    sysInfo.CSChanTotal = 7;
    // The first case is the only one with 199 channels, so the count alone tells which result to
    // expect.
    bool good = c.count == 199;
    EXPECT_EQ(good ? 0u : 1u, TTK_CFG_RestoreDigitalChanInfo(2)) << c.count << " " << c.size;
    EXPECT_EQ(good ? 199 : 7, sysInfo.CSChanTotal);
  }
}

TEST_F(SysInfoFileTest, UserPreferenceFieldsAndDownloadRecordsAtTheirOffsets) {
  TTK_UserPref& p = sysInfo.UserPref;
  p.time_mode = 1;
  p.time_zone = 2;
  p.audio_pref = 0xA1B2C3D4;
  p.ews_area_code = 0x0ABC;
  p.parental_rating = 12;
  p.caption_on = 1;
  p.download_time = AribDateTime{2026, 12, 15, 2, 3, 4, 5};
  p.download[2].compatibility[0] = 1;
  p.download[2].modules[254][19] = 0x77;
  p.download[2].service_id = 0x0123;
  p.download[2].source = 0x01020304;
  p.download[2].kept_version = 9;
  ASSERT_EQ(0u, TTK_CFG_SaveUserPerfInfo());
  // 20568 bytes are 4 for the magic, 36 for the preferences and four download records of 5132
  // bytes each.
  Bytes want(20568, 0);
  Put(want, 0, 0x02222222, 4);
  Put(want, 4, 1, 4);
  Put(want, 8, 2, 4);
  Put(want, 20, 0xA1B2C3D4, 4);
  Put(want, 24, 0x0ABC, 2);
  want[26] = 12;
  want[27] = 1;
  Put(want, 30, 2026, 2);
  want[32] = 12;
  want[33] = 15;
  want[34] = 2;
  want[35] = 3;
  want[36] = 4;
  want[37] = 5;
  // Download record 2 starts at 40 + 10264 = 10304.
  size_t rec = 4 + 36 + 2 * 5132;
  want[rec] = 1;
  // Modules of 20 bytes follow the 16 compatibility bytes. Byte 19 of module 254 is at 16 + 5080 +
  // 19 = 5115, just before the service id at 5120, so a wrong module size would be caught here.
  want[rec + 16 + 254 * 20 + 19] = 0x77;
  Put(want, rec + 5120, 0x0123, 2);
  Put(want, rec + 5124, 0x01020304, 4);
  Put(want, rec + 5130, 9, 2);
  EXPECT_EQ(want, Stored(ttk::kUserPrefFile));

  // Taken by value before the record is wiped, since p refers to the very memory that is cleared
  // and then restored.
  TTK_UserPref saved = p;
  std::memset(&sysInfo, 0, sizeof sysInfo);
  ASSERT_EQ(0u, TTK_CFG_RestoreUserPerfInfo());
  EXPECT_EQ(0, std::memcmp(&saved, &sysInfo.UserPref, sizeof saved));
}

TEST_F(SysInfoFileTest, BookingFileHoldsTheUsedRecordsAndMoreThanTenIsForeign) {
  Total_Booked_Event = 1;
  BookProgramGroup[0].start = AribDateTime{2026, 12, 24, 4, 20, 0, 0};
  BookProgramGroup[0].chan = TTK_ChanStruct{4, 1, 0x0021, 0, 0, 0x7FE0, 0, 3, 0};
  // The last programme byte used here marks the far end of a record: the programme starts 32 bytes
  // into it, so this byte is number 12435 of the record.
  BookProgramGroup[0].programme[12403] = 0xEE;
  BookProgramGroup[1].start.year = 2027;  // beyond the count: not saved
  ASSERT_EQ(0u, TTK_CFG_SaveBookingInfo());
  // The file has its full length even with one booking; the bytes after the first record stay
  // zero.
  Bytes want(124376, 0);
  Put(want, 0, 0x05555555, 4);
  want[4] = 1;
  Put(want, 8, 2026, 2);
  want[10] = 12;
  want[11] = 24;
  want[12] = 4;
  want[13] = 20;
  Put(want, 16, 4, 4);
  Put(want, 20, 1, 4);
  Put(want, 24, 0x0021, 2);
  Put(want, 28, 0x7FE0, 2);
  Put(want, 32, 3, 4);
  want[8 + 12435] = 0xEE;
  Bytes stored = Stored(ttk::kBookingFile);
  EXPECT_EQ(want, stored);

  // Byte 4 is the booking count. Eleven is one past the limit, and the otherwise good file must be
  // refused for that alone; putting back 1 makes the same bytes acceptable.
  stored[4] = 11;
  Store(ttk::kBookingFile, stored);
  EXPECT_EQ(1u, TTK_CFG_RestoreBookingInfo());
  stored[4] = 1;
  Store(ttk::kBookingFile, stored);
  ASSERT_EQ(0u, TTK_CFG_RestoreBookingInfo());
  EXPECT_EQ(1, Total_Booked_Event);
  // Memory still held 2027 in this record from before the save, so a zero proves that the restore
  // clears and does not merely skip it.
  EXPECT_EQ(0, BookProgramGroup[1].start.year);  // records beyond the count are cleared
  EXPECT_EQ(0xEE, BookProgramGroup[0].programme[12403]);
}

TEST_F(SysInfoFileTest, MissingForeignOrShortFilesGiveDefaultsAndMarkTheirItems) {
  // Each file is broken in turn; the others are absent too, so all five items fall back.
  for (int kind = 0; kind < 3; kind++) {
    // Clean does not drop pending marks, so each round relies on the save pass at the end of the
    // round before having emptied them.
    Clean();
    for (const char* f : {ttk::kAnalogFile, ttk::kUserPrefFile, ttk::kSourceFile, ttk::kBookingFile,
                          ttk::kDynamicFile}) {
      if (kind == 1) Store(f, Bytes{0x09, 0x99, 0x99, 0x99, 0, 0, 0, 0});  // foreign magic
      if (kind == 2) {                                                      // right magic, cut short
        Bytes b(100, 0);
        // Comparing pointers is enough, because f was taken from these same constants in the list
        // above.
        Put(b, 0, f == ttk::kAnalogFile ? 0x01111111 : f == ttk::kUserPrefFile ? 0x02222222
                  : f == ttk::kSourceFile ? 0x04444444 : f == ttk::kBookingFile ? 0x05555555 : 0x03333333, 4);
        Store(f, b);
      }
    }
    // Four bookings in memory must not survive when the booking file cannot be used; the count has
    // to fall to zero.
    Total_Booked_Event = 4;
    ASSERT_EQ(0u, TTK_CFG_Restore());
    SCOPED_TRACE(kind);
    // Four of the five items that fell back wait for the save pass. The dynamic item is number 3,
    // and its file is already on disk with 428 bytes before that pass runs.
    uint32_t marked = (1u << 0) | (1u << 4) | (1u << 9) | (1u << 6);
    EXPECT_EQ(marked, TTK_CFG_PendingItems());  // item 3 was written at once
    EXPECT_EQ(428u, Stored(ttk::kDynamicFile).size());
    EXPECT_EQ(16, sysInfo.nViSrc);
    EXPECT_EQ(0xFF, sysInfo.UserPref.parental_rating);
    EXPECT_EQ(1900, sysInfo.UserPref.download_time.year);
    EXPECT_EQ(0, Total_Booked_Event);
    EXPECT_EQ(113u, sysInfo.CurSrcID);
    EXPECT_EQ(113u, sysInfo.PrevSrcID);
    EXPECT_EQ(12, sysInfo.AnalogChan[12].ChanNo);
    TTK_CFG_Save();
    EXPECT_EQ(0u, TTK_CFG_PendingItems());
    // The full lengths show that the save pass replaced the missing, foreign or truncated files
    // with complete ones.
    EXPECT_EQ(4564u, Stored(ttk::kAnalogFile).size());
    EXPECT_EQ(124376u, Stored(ttk::kBookingFile).size());
  }
}

TEST_F(SysInfoFileTest, DefaultDynamicStepFilesTheLastChannelsInOrder) {
  sysInfo.CSChan[0].network_id = 7;  // the default CS channel is on the CS2 path
  ASSERT_EQ(0u, TTK_CFG_RestoreDefaultDynamicInfo());
  // The whole call list is compared, so a missing, additional or swapped call fails. The
  // terrestrial channel is made current between the terrestrial and the BS steps.
  std::vector<std::string> want = {"SetLastAirATV 3 1", "SetLastAirDTV 4 192", "SetLastAirDTV 4 2",
                                   "SetLastAirDTV 4 1", "Update 4 1",          "SetLastBSDTV 8 192",
                                   "SetLastBSDTV 8 2",  "SetLastBSDTV 8 1",    "SetLastCSDTV 9 1"};
  EXPECT_EQ(want, ttkfake::Calls());
  EXPECT_EQ(0, std::memcmp(&sysInfo.LastCSDTV[1], &sysInfo.LastCSDTV[2], sizeof(TTK_ChanStruct)));
  // Two zeroed records would also compare equal, so the type is checked to show that the CS2
  // record was really filled.
  EXPECT_EQ(9u, sysInfo.LastCSDTV[1].ChanType);
  Bytes stored = Stored(ttk::kDynamicFile);
  ASSERT_EQ(428u, stored.size());
  EXPECT_EQ(113u, plat::LoadBe32(&stored[4]));
  EXPECT_EQ(4u, plat::LoadBe32(&stored[20]));  // the current channel
}

TEST_F(SysInfoFileTest, DynamicRestoreSetsTheCsPathOfTheStoredChannel) {
  struct Case {
    uint32_t current_type, current_index, last_cs_index;
    uint32_t result;
    // The path the fakes last saw: network 7 gives 1 and network 6 gives 0. A value of -2 is what
    // they report when no path was set after their reset.
    int path;
  } cases[] = {
      {9, 4, 1, 0, 1},             // current CS channel: entry 4, network 7
      {4, 4, 1, 0, 0},             // terrestrial current: the last CS channel, entry 1, network 6
      {9, 200, 1, 1, -2},          // an index outside the table: foreign, nothing set
      {4, 0xFFFFFFFF, 250, 1, -2}, // likewise for the last CS channel
  };
  for (const Case& c : cases) {
    Clean();
    sysInfo.CSChan[4].network_id = 7;
    sysInfo.CSChan[1].network_id = 6;
    Bytes file(428, 0);
    Put(file, 0, 0x03333333, 4);
    Put(file, 4, 155, 4);
    Put(file, 12, 154, 4);
    Put(file, 20, c.current_type, 4);
    // A channel's index is 16 bytes into its record: 20 + 16 = 36 for the current channel, and 356
    // + 16 = 372 for the last CS channel.
    Put(file, 36, c.current_index, 4);
    Put(file, 356, 9, 4);
    Put(file, 356 + 16, c.last_cs_index, 4);
    Store(ttk::kDynamicFile, file);
    EXPECT_EQ(c.result, TTK_CFG_RestoreDynamicInfo()) << c.current_type << " " << c.current_index;
    EXPECT_EQ(c.path, ttkfake::LastCsPath());
    // Clean left the source at 0, so reading 0 after a refusal shows that nothing from the file
    // was copied before the index was found to be out of range.
    EXPECT_EQ(c.result == 0 ? 155u : 0u, sysInfo.CurSrcID);
    if (c.result == 0) {
      EXPECT_EQ(c.current_type, sysInfo.CurrentChan.ChanType);
    }
  }
}

TEST_F(SysInfoFileTest, MarkingWaitsForTheSavePassExceptItemsThreeAndTen) {
  // Item 32 lies beyond bits 0 to 31, so it is refused with 1 and leaves no mark.
  EXPECT_EQ(1u, Corv_Ttk_CFG_SaveSingleInfo(32));
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  TTK_CFG_Save();  // nothing marked: nothing written
  for (const char* f : kFiles) EXPECT_FALSE(Exists(f)) << f;

  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG));
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_CS));
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(20));  // no file: only its bit
  EXPECT_FALSE(Exists(ttk::kAnalogFile));
  EXPECT_EQ((1u << 0) | (1u << 12) | (1u << 20), TTK_CFG_PendingItems());
  TTK_CFG_Save();
  EXPECT_TRUE(Exists(ttk::kAnalogFile));
  EXPECT_TRUE(Exists(ttk::kCsFile));
  // A mark is cleared by a successful write. Item 20 has nothing to write, so its bit outlasts the
  // pass while bits 0 and 12 disappear.
  EXPECT_EQ(1u << 20, TTK_CFG_PendingItems());
}

// A directory where the store puts its temporary file makes the write fail while the old file stays.
TEST_F(SysInfoFileTest, FailedWriteKeepsTheItemMarkedAndTheOldFile) {
  // Good files for both items are written first; the failed writes later are measured against
  // these bytes.
  sysInfo.CurSrcID = 113;
  ASSERT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC));
  Bytes old = Stored(ttk::kDynamicFile);
  ASSERT_EQ(428u, old.size());
  sysInfo.AnalogChan[1].ChanNo = 1;
  ASSERT_EQ(0u, TTK_CFG_SaveChanInfo());
  Bytes old_analog = Stored(ttk::kAnalogFile);

  // The names must match the store's temporary names, the path with ".tmp" and the process id.
  // Otherwise the directories block nothing and the writes succeed.
  std::string blockers[2] = {plat::Path(ttk::kDynamicFile) + ".tmp" + std::to_string(getpid()),
                             plat::Path(ttk::kAnalogFile) + ".tmp" + std::to_string(getpid())};
  for (const std::string& b : blockers) ASSERT_EQ(0, mkdir(b.c_str(), 0700));
  sysInfo.CurSrcID = 154;
  sysInfo.AnalogChan[1].ChanNo = 2;
  // Both calls return 0 although nothing reaches the disk: the result says that the item was
  // marked, and a failed write shows only in the pending bits.
  EXPECT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_DYNAMIC));
  EXPECT_EQ(0u, Corv_Ttk_CFG_SaveSingleInfo(TTK_CFG_ANALOG));
  TTK_CFG_Save();
  EXPECT_EQ((1u << 3) | (1u << 0), TTK_CFG_PendingItems());
  EXPECT_EQ(old, Stored(ttk::kDynamicFile));
  EXPECT_EQ(old_analog, Stored(ttk::kAnalogFile));

  // The directories are not in kFiles, so Clean would not remove them. With the way free, the
  // marks that were kept let the next pass write both files without new requests.
  for (const std::string& b : blockers) rmdir(b.c_str());
  TTK_CFG_Save();
  EXPECT_EQ(0u, TTK_CFG_PendingItems());
  EXPECT_EQ(154u, plat::LoadBe32(&Stored(ttk::kDynamicFile)[4]));
}

TEST_F(SysInfoFileTest, DefaultAnalogPlan) {
  // Old flags in an entry the plan rewrites: the skip and favourite bits must go, the fine-tuning
  // bit must stay.
  sysInfo.AnalogChan[12].flags = TTK_CHAN_AFT | TTK_CHAN_BSKIP | TTK_CHAN_FAVOURITE;
  ASSERT_EQ(0u, TTK_CFG_RestoreDefaultChannel());
  struct Case {
    int key, chan;
    uint32_t flags;
  } cases[] = {
      {1, 1, TTK_CHAN_VALID},
      {12, 12, TTK_CHAN_VALID | TTK_CHAN_AFT},  // shown; the fine-tuning bit kept
      {13, 13, TTK_CHAN_VALID | TTK_CHAN_BSKIP},
      {62, 62, TTK_CHAN_VALID | TTK_CHAN_BSKIP},
      {63, 13, TTK_CHAN_VALID | TTK_CHAN_BSKIP | TTK_CHAN_CABLE},
      {113, 63, TTK_CHAN_VALID | TTK_CHAN_BSKIP | TTK_CHAN_CABLE},
  };
  for (const Case& c : cases) {
    const TTK_ChanEntry& e = sysInfo.AnalogChan[c.key];
    EXPECT_EQ(c.chan, e.ChanNo) << c.key;
    EXPECT_EQ(c.chan, e.keynum) << c.key;
    EXPECT_EQ(c.flags, e.flags) << c.key;
    EXPECT_EQ(13u, e.AnalogChanAudioMode) << c.key;
  }
  // Entry 0 is not part of the plan and keeps the zero flags it had.
  EXPECT_EQ(0u, sysInfo.AnalogChan[0].flags);
}

TEST_F(SysInfoFileTest, SourceTableWithoutEndRowLeavesTheListAsItWas) {
  // Twenty-four rows without the end row, more than the twenty slots of the list, so the search
  // has to stop by itself.
  std::vector<TTK_InputSrcRow> rows(24, TTK_InputSrcRow{301, 2, "CVBS", 1});
  sysInfo.nViSrc = 3;
  // The failed assertion prints to standard output; capturing it lets the test check that the
  // message appeared.
  testing::internal::CaptureStdout();
  EXPECT_EQ(1u, ttk::FillSourceList(rows.data(), static_cast<uint32_t>(rows.size())));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("ASSERT corv_failed"));
  EXPECT_EQ(3, sysInfo.nViSrc);
  // 900 is the ID that ends a table. The count becomes 19 because the end row is not a source, yet
  // that row is copied too and occupies the twentieth slot.
  rows[19].ID = 900;  // the end row as the twentieth row
  EXPECT_EQ(0u, ttk::FillSourceList(rows.data(), static_cast<uint32_t>(rows.size())));
  EXPECT_EQ(19, sysInfo.nViSrc);
  EXPECT_EQ(900u, sysInfo.ViSrc[19].ID);
}

TEST_F(SysInfoFileTest, FactoryResetKeepsTheChannelFilesAndClearsEverythingElse) {
  // With no files present, the restore falls back to defaults and the save writes them, so the
  // five files that must disappear do exist before the reset.
  TTK_CFG_Restore();
  TTK_CFG_Save();
  sysInfo.AirChanTotal = 1;
  ASSERT_EQ(0u, TTK_CFG_SaveChanISDBTInfo());
  ASSERT_EQ(0u, TTK_CFG_SaveChanBSInfo());
  ASSERT_EQ(0u, TTK_CFG_SaveChanCSInfo());
  Total_Booked_Event = 1;
  BookProgramGroup[0].start.year = 2026;
  ASSERT_EQ(0u, TTK_CFG_SaveBookingInfo());
  // Drops the calls made while preparing, so the list read later comes from the factory reset
  // alone.
  ttkfake::Reset();

  ASSERT_EQ(0u, Corv_Ttk_CFG_Reset());
  for (const char* f : {ttk::kIsdbtFile, ttk::kBsFile, ttk::kCsFile}) EXPECT_TRUE(Exists(f)) << f;
  for (const char* f : {ttk::kAnalogFile, ttk::kUserPrefFile, ttk::kDynamicFile, ttk::kSourceFile,
                        ttk::kBookingFile})
    EXPECT_FALSE(Exists(f)) << f;
  // Static storage starts as zero bytes including any padding, which a byte comparison of the
  // whole record depends on.
  static const TTK_SysInfo zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &sysInfo, sizeof sysInfo));
  EXPECT_EQ(0, Total_Booked_Event);
  EXPECT_EQ(0, BookProgramGroup[0].start.year);
  std::vector<std::string> calls = ttkfake::Calls();
  // Only the last two calls are pinned, in their order; the reset may make others before them. The
  // list must hold at least two for this range to be valid.
  std::vector<std::string> tail(calls.end() - 2, calls.end());
  EXPECT_EQ((std::vector<std::string>{"Sat_RmServices", "BML_ClearNVRam"}), tail);
  // The lock still works after the record was cleared.
  EXPECT_EQ(0u, TTK_CFG_SaveTVSourceInfo());
}

// The two maintenance operations: the EIT store's clean is queued to its thread (as the factory
// reset queues it); the data-broadcast store loses its files and its copies in memory.
TEST_F(SysInfoFileTest, MaintenanceClearsTheEitAndDataBroadcastStores) {
  EXPECT_EQ(0u, TTK_CFG_CleanEitStore());
  // Separates the two operations, so the list compared below contains the data-broadcast calls
  // alone.
  ttkfake::Reset();
  EXPECT_EQ(0u, TTK_CFG_ClearBMLStore());
  EXPECT_EQ((std::vector<std::string>{"BML_ClearNVRam", "BML_ClearMemoryInfo"}), ttkfake::Calls());
}

TEST_F(SysInfoFileTest, CleanOperationsEmptyOneNetwork) {
  // All three networks get channels and files, so cleaning one can be told apart from cleaning
  // all.
  sysInfo.AirChanTotal = 2;
  sysInfo.AirChan[2].service_id = 5;
  sysInfo.LastAirDTV[1].ChanType = 4;
  sysInfo.BSChanTotal = 1;
  sysInfo.BSChan[1].service_id = 6;
  sysInfo.CSChanTotal = 1;
  sysInfo.CSChan[1].service_id = 7;
  ASSERT_EQ(0u, TTK_CFG_SaveChanISDBTInfo());
  ASSERT_EQ(0u, TTK_CFG_SaveChanBSInfo());
  ASSERT_EQ(0u, TTK_CFG_SaveChanCSInfo());

  ASSERT_EQ(0u, Corv_Ttk_CFG_CleanAirDigitalChaninfo());
  EXPECT_FALSE(Exists(ttk::kIsdbtFile));
  EXPECT_TRUE(Exists(ttk::kBsFile));
  EXPECT_EQ(0u, sysInfo.AirChanTotal);
  EXPECT_EQ(0, sysInfo.AirChan[2].service_id);
  EXPECT_EQ(0u, sysInfo.LastAirDTV[1].ChanType);
  // The BS total of 1 has to survive the terrestrial clean, just as its file does.
  EXPECT_EQ(1, sysInfo.BSChanTotal);
  EXPECT_TRUE(Exists(ttk::kDynamicFile));  // item 3 written at once

  ASSERT_EQ(0u, Corv_Ttk_CFG_CleanBSCSChanInfo());
  EXPECT_FALSE(Exists(ttk::kBsFile));
  EXPECT_FALSE(Exists(ttk::kCsFile));
  EXPECT_EQ(0, sysInfo.BSChanTotal + sysInfo.CSChanTotal);
  EXPECT_EQ(0, sysInfo.BSChan[1].service_id + sysInfo.CSChan[1].service_id);

  sysInfo.LastAirATV.ChanType = 3;
  ASSERT_EQ(0u, Corv_Ttk_CFG_CleanAirAnalogChaninfo());
  EXPECT_EQ(0u, sysInfo.LastAirATV.ChanType);
  // The analog clean does not leave the table empty: entry 12 was zero and now holds channel 12 of
  // the default plan.
  EXPECT_EQ(12, sysInfo.AnalogChan[12].ChanNo);
  // Tests bit 0 alone, because other items may be marked by the clean operations.
  EXPECT_EQ(0u, TTK_CFG_PendingItems() & 1u);  // the analog file waits for its own mark
}

}  // namespace
