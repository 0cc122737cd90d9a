// The CS bulletin-board store: batches dropping the oldest messages, hostile counts and lengths,
// other networks refused, titles and texts converted to EUC-JP (the stream generator's coder in,
// iconv as the judge), titles cut on whole characters within the caller's buffer, deletions, stored
// counts beyond a list refused, the stored bytes at their offsets and appends from another thread
// while the UI reads and deletes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "APP_Information.h"
#include "APP_config.h"
#include "Utility.h"
#include "arib_text.h"
#include "iconv_text.h"
#include "mail_fakes.h"
#include "mail_internal.h"
#include "platform/bytes.h"
#include "tvtest/tvtest.h"

namespace {

constexpr size_t kHeader = 4;  // the configuration store's header before the record

const std::string& BoardPath() {
  static const std::string path = tvtest::Root() + APP_CSBOARD_FILE;
  return path;
}

// ARIB 8-unit text of UTF-8 text, by the stream generator's coder.
std::vector<uint8_t> Arib(const std::string& utf8) {
  std::vector<uint8_t> coded;
  std::string error;
  // EXPECT, not ASSERT: an ASSERT returns without a value and cannot be used in a function that
  // returns one.
  EXPECT_TRUE(tsgen::EncodeAribText(utf8, &coded, &error)) << error;
  return coded;
}

// A batch as the toolkit hands it over (heap: the record is 22 KB).
std::unique_ptr<NetworkBoardInfo> Batch(uint16_t network) {
  auto batch = std::make_unique<NetworkBoardInfo>();
  // Clears every byte, so the message count starts at zero and Add fills from the first slot.
  std::memset(batch.get(), 0, sizeof *batch);
  batch->original_network_id = network;
  return batch;
}

// Adds a message with raw title and text bytes.
void Add(NetworkBoardInfo* batch, const std::vector<uint8_t>& title, const std::vector<uint8_t>& text) {
  // Takes the next free slot and counts it. The batch has 50 slots, so no more than 50 messages
  // may be added.
  AribBoardEntry& e = batch->InfomationData[batch->info_num++];
  // The lengths are stored as given, cut to eight bits, while the copies below are limited to the
  // arrays.
  e.title_len = static_cast<uint8_t>(title.size());
  e.text_len = static_cast<uint8_t>(text.size());
  std::memcpy(e.title, title.data(), std::min(title.size(), sizeof e.title));
  std::memcpy(e.text, text.data(), std::min(text.size(), sizeof e.text));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Appends messages first..last named "m<k>" (raw bytes, read back through the store).
void AppendNamed(uint16_t network, int first, int last) {
  // One call makes one batch, so a range may span at most 50 messages. The ASSERT at the end
  // leaves only this helper, not the test that called it.
  auto batch = Batch(network);
  for (int k = first; k <= last; k++) Add(batch.get(), Bytes("m" + std::to_string(k)), Bytes("text " + std::to_string(k)));
  ASSERT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), 0);
}

// Messages count from 1. A missing one gives a text that no message bears, so comparisons fail
// instead of reading an unset record.
std::string NameOf(uint32_t network, uint32_t n) {
  APP_CSBoardMessage m;
  if (CSBoard_CFG_GetCSBoardInfo(network, n, &m) != 0) return "<none>";
  return std::string(reinterpret_cast<const char*>(m.title), m.title_len);
}

std::vector<uint8_t> StoredBytes() {
  std::vector<uint8_t> file = tvtest::ReadFile(BoardPath());
  // A missing or too short file gives an empty vector; tests check the size before they index into
  // it.
  if (file.size() < kHeader) return {};
  return std::vector<uint8_t>(file.begin() + kHeader, file.end());
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Fresh(); }
  // The stored file and the store in memory must both go, or a later restore would bring back an
  // earlier test's messages. Static and separate, so a test can also call it between its cases.
  static void Fresh() {
    ::unlink(BoardPath().c_str());
    appmail::ClearForTest();
    mailfake::Reset();
  }
};

TEST_F(BoardTest, ABatchOfTenOnFortyFiveDropsTheFiveOldest) {
  AppendNamed(APP_CSBOARD_CS1, 1, 45);
  ASSERT_EQ(CSBoard_CFG_GetNumberOfBoardInfo(APP_CSBOARD_CS1), 45);
  AppendNamed(APP_CSBOARD_CS1, 46, 55);
  EXPECT_EQ(CSBoard_CFG_GetNumberOfBoardInfo(APP_CSBOARD_CS1), 50);
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS1BoardMessage(), 50);
  // 45 + 10 is 55, five over the limit of 50, so position 1 now holds m6 and position 50 holds
  // m55.
  for (uint32_t n = 1; n <= 50; n++) EXPECT_EQ(NameOf(APP_CSBOARD_CS1, n), "m" + std::to_string(n + 5)) << n;
  // The other list is untouched.
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS2BoardMessage(), 0);
}

TEST_F(BoardTest, HostileBatchCountsAndLengthsStayWithinTheLists) {
  // These 20 must be gone afterwards, since the batch alone fills the list.
  AppendNamed(APP_CSBOARD_CS2, 1, 20);
  // A count beyond the batch's 50 messages: the 50 it holds fill the list.
  auto batch = Batch(APP_CSBOARD_CS2);
  for (int k = 1; k <= 50; k++) Add(batch.get(), Bytes("b" + std::to_string(k)), Bytes("x"));
  // Set only after the messages are in, because Add uses this count as its index.
  batch->info_num = 0xFFFF;
  ASSERT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), 0);
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS2BoardMessage(), 50);
  EXPECT_EQ(NameOf(APP_CSBOARD_CS2, 1), "b1");
  EXPECT_EQ(NameOf(APP_CSBOARD_CS2, 50), "b50");

  // Lengths beyond the message's title and text are cut to them.
  batch = Batch(APP_CSBOARD_CS1);
  Add(batch.get(), Bytes(std::string(40, 'T')), Bytes(std::string(255, 'X')));
  // The title has 40 bytes but claims 255. The stored length must come back as 40, while the text
  // length of 255 fits and stays.
  batch->InfomationData[0].title_len = 255;
  ASSERT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), 0);
  APP_CSBoardMessage m;
  ASSERT_EQ(CSBoard_CFG_GetCSBoardInfo(APP_CSBOARD_CS1, 1, &m), 0);
  EXPECT_EQ(m.title_len, 40u);
  EXPECT_EQ(m.text_len, 255u);

  // Empty batches and null are refused.
  batch = Batch(APP_CSBOARD_CS1);
  EXPECT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), -1);
  EXPECT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(nullptr), -1);
  // The refused batches changed nothing: the one message stored above is still there.
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS1BoardMessage(), 1);
}

TEST_F(BoardTest, OtherNetworksAreRefused) {
  for (uint16_t network : {0, 4, 5, 8, 0xFFFF}) {
    SCOPED_TRACE(network);
    auto batch = Batch(network);
    Add(batch.get(), Bytes("t"), Bytes("x"));
    EXPECT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), -1);
    // The count of a refused network reads as an empty list, not as an error; reading and deleting
    // return -1.
    EXPECT_EQ(CSBoard_CFG_GetNumberOfBoardInfo(network), 0);
    APP_CSBoardMessage m;
    EXPECT_EQ(CSBoard_CFG_GetCSBoardInfo(network, 1, &m), -1);
    EXPECT_EQ(CSBoard_CFG_DeleteCSBoardInfo(network, 1), -1);
  }
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS1BoardMessage(), 0);
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS2BoardMessage(), 0);
}

TEST_F(BoardTest, TextsComeBackInEucJpAsIconvWritesThem) {
  struct Case {
    const char* title;
    const char* text;
  } cases[] = {
      {"お知らせ", "本日の放送は午前二時で終了します。"},
      {"番組変更", "カタカナとひらがなと漢字、記号「」・ー"},
      {"メンテナンス", "衛星の保守作業のため\n一部のチャンネルが休止します"},
  };
  auto batch = Batch(APP_CSBOARD_CS2);
  for (const Case& c : cases) Add(batch.get(), Arib(c.title), Arib(c.text));
  ASSERT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), 0);
  for (int n = 1; n <= 3; n++) {
    const Case& c = cases[n - 1];
    SCOPED_TRACE(c.title);
    char title[100];
    // In and out: the buffer's size going in, the bytes of converted text coming out, without the
    // zero byte.
    int title_length = sizeof title;
    ASSERT_EQ(APP_CSBoard_GetCS2BoardInfoTitleByIndex(n, title, &title_length), 0);
    // Titles must match iconv byte for byte. The longer texts below are decoded first and compared
    // as characters.
    EXPECT_EQ(std::string(title, static_cast<size_t>(title_length)), apptest::Encode(c.title, "EUC-JP"));
    EXPECT_EQ(title[title_length], '\0');
    char text[800];
    int text_length = sizeof text;
    ASSERT_EQ(APP_CSBoard_GetCS2BoardInfoContentByIndex(n, text, &text_length), 0);
    EXPECT_EQ(apptest::Decode(std::string(text, static_cast<size_t>(text_length)), "EUC-JP"),
              apptest::Decode(c.text, "UTF-8"));
    EXPECT_EQ(text[text_length], '\0');
  }
}

TEST_F(BoardTest, TitlesLongerThanTheBufferAreCutOnWholeCharacters) {
  const std::string utf8 = "衛星放送のお知らせ";  // 9 characters: 18 bytes of EUC-JP
  const std::string euc = apptest::Encode(utf8, "EUC-JP");
  // Guards the table below, whose numbers rest on two bytes for each character.
  ASSERT_EQ(euc.size(), 18u);
  auto batch = Batch(APP_CSBOARD_CS1);
  Add(batch.get(), Arib(utf8), Arib("本文"));
  ASSERT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), 0);
  struct Case {
    int capacity;
    size_t kept;      // bytes of text before the zero byte
    // A cut title reports the capacity, not the bytes kept: with 11 bytes the text has 10 and the
    // length stays 11. Only the zero byte marks the end of a cut title.
    int length_after; // the capacity as reported back
  } cases[] = {
      {11, 10, 11},  // capacity - 1 bytes: five characters
      {10, 8, 10},   // capacity - 1 would split the fifth character: four
      {18, 16, 18},  // the whole title needs 19 with its zero byte
      {19, 18, 18},  // fits: the converted length
      {1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    // Four extra bytes behind the stated capacity show whether anything is written past it.
    std::vector<char> out(static_cast<size_t>(c.capacity) + 4, '#');
    int length = c.capacity;
    ASSERT_EQ(APP_CSBoard_GetCS1BoardInfoTitleByIndex(1, out.data(), &length), 0);
    EXPECT_EQ(length, c.length_after);
    EXPECT_EQ(std::string(out.data(), c.kept), euc.substr(0, c.kept));
    EXPECT_EQ(out[c.kept], '\0');
    EXPECT_EQ(out[static_cast<size_t>(c.capacity)], '#');  // nothing written past the buffer
  }
}

TEST_F(BoardTest, GettersOfMessagesThatAreNotThereReportNothing) {
  AppendNamed(APP_CSBOARD_CS1, 1, 2);
  char out[64];
  // Two messages are stored and positions start at 1, so 0 and 3 are the nearest misses on either
  // side.
  for (int n : {0, -1, 3, 1000}) {
    SCOPED_TRACE(n);
    // A failed getter sets the length to zero, so the size has to be given again before each call.
    int length = sizeof out;
    EXPECT_EQ(APP_CSBoard_GetCS1BoardInfoTitleByIndex(n, out, &length), -1);
    EXPECT_EQ(length, 0);
    length = sizeof out;
    EXPECT_EQ(APP_CSBoard_GetCS1BoardInfoContentByIndex(n, out, &length), -1);
    EXPECT_EQ(length, 0);
  }
  int length = sizeof out;
  EXPECT_EQ(APP_CSBoard_GetCS1BoardInfoTitleByIndex(1, nullptr, &length), -1);
  EXPECT_EQ(APP_CSBoard_GetCS1BoardInfoTitleByIndex(1, out, nullptr), -1);
  // No room even for the zero byte.
  length = 0;
  EXPECT_EQ(APP_CSBoard_GetCS1BoardInfoTitleByIndex(1, out, &length), -1);
  EXPECT_EQ(CSBoard_CFG_GetCSBoardInfo(APP_CSBOARD_CS1, 1, nullptr), -1);
}

TEST_F(BoardTest, DeletionsMoveTheLaterMessagesAndSave) {
  AppendNamed(APP_CSBOARD_CS2, 1, 50);
  // Puts all 50 messages in the file, so the 48 read back further down show that deleting saves by
  // itself.
  ASSERT_EQ(CSBoard_CFG_SaveInfo(), 0);
  EXPECT_EQ(APP_CSBoard_DelCS2BoardInfoByIndex(50), 0);  // the last: only the count
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS2BoardMessage(), 49);
  EXPECT_EQ(APP_CSBoard_DelCS2BoardInfoByIndex(1), 0);
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS2BoardMessage(), 48);
  // Removing the first message moves the others up by one. m50 went before it, so m2 to m49 remain
  // at 1 to 48.
  EXPECT_EQ(NameOf(APP_CSBOARD_CS2, 1), "m2");
  EXPECT_EQ(NameOf(APP_CSBOARD_CS2, 48), "m49");
  const std::vector<uint8_t> stored = StoredBytes();
  ASSERT_EQ(stored.size(), APP_CSBOARD_INFO_SIZE);
  // Byte 5 of the record is the count of the second list.
  EXPECT_EQ(stored[5], 48);
  // The second list starts at 22408, and 8 skips the message's two length fields to reach its
  // title.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[22408 + 8]), 2), "m2");

  EXPECT_EQ(APP_CSBoard_DelCS2BoardInfoByIndex(0), -1);
  // One past the 48 left. Refusals leave the count as it was.
  EXPECT_EQ(APP_CSBoard_DelCS2BoardInfoByIndex(49), -1);
  EXPECT_EQ(APP_CSBoard_DelCS1BoardInfoByIndex(1), -1);  // an empty list
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS2BoardMessage(), 48);
}

TEST_F(BoardTest, AStoredCountBeyondAListGivesTheDefaults) {
  struct Case {
    uint8_t cs1, cs2;
    bool taken;
  } cases[] = {{0, 0, true}, {50, 50, true}, {51, 0, false}, {0, 51, false}, {255, 255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cs1) + "/" + std::to_string(c.cs2));
    // Removes what the previous case left in memory and on disk, so the result comes from this
    // record alone.
    Fresh();
    // Only the leading word and the counts are set; the messages stay zero, as the counts alone
    // decide the outcome.
    std::vector<uint8_t> record(APP_CSBOARD_INFO_SIZE, 0);
    plat::ByteWriter w(record.data(), record.size());
    w.U32(APP_CSBOARD_WORD);
    w.U8(c.cs1);
    w.U8(c.cs2);
    ASSERT_EQ(Corv_Util_WriteConfig(APP_CSBOARD_FILE, record.data(), APP_CSBOARD_INFO_SIZE), 0);
    // Succeeds either way: a refused record is replaced by the defaults and not reported.
    EXPECT_EQ(CSBoard_CFG_Init(), 0);
    EXPECT_EQ(APP_CSBoard_GetNumberOfCS1BoardMessage(), c.taken ? c.cs1 : 0);
    EXPECT_EQ(APP_CSBoard_GetNumberOfCS2BoardMessage(), c.taken ? c.cs2 : 0);
    const std::vector<uint8_t> stored = StoredBytes();
    ASSERT_EQ(stored.size(), APP_CSBOARD_INFO_SIZE);
    // The defaults are written back too: a stored 51 has become 0 in the file.
    EXPECT_EQ(stored[4], c.taken ? c.cs1 : 0);
    EXPECT_EQ(stored[5], c.taken ? c.cs2 : 0);
  }
}

TEST_F(BoardTest, TheStoredBytesStandAtTheirOffsets) {
  auto batch = Batch(APP_CSBOARD_CS1);
  Add(batch.get(), Bytes("one"), Bytes("first text"));
  Add(batch.get(), Bytes("two"), Bytes("second"));
  ASSERT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), 0);
  batch = Batch(APP_CSBOARD_CS2);
  Add(batch.get(), Bytes("cs2"), Bytes(std::string(200, 'z')));
  ASSERT_EQ(CSBoard_CFG_SaveNewCSBoardInfo(batch.get()), 0);
  ASSERT_EQ(CSBoard_CFG_SaveInfo(), 0);

  const std::vector<uint8_t> file = tvtest::ReadFile(BoardPath());
  // 8 bytes of head and two lists of 50 messages at 448 bytes each: 8 + 2 * 50 * 448 = 44808.
  ASSERT_EQ(file.size(), kHeader + 44808u);
  const uint8_t* r = file.data() + kHeader;
  // The leading word, then one byte for each list's count, here 2 and 1, then two zero bytes.
  EXPECT_EQ(std::vector<uint8_t>(r, r + 8), (std::vector<uint8_t>{0x16, 0x81, 0x68, 0x68, 2, 1, 0, 0}));
  // A message takes 448 bytes: two 4-byte lengths, 40 bytes of title and 400 of text. The second
  // one thus starts at 8 + 448 = 456.
  const uint8_t* second = r + 8 + 448;
  // Both lengths are big-endian, title first: 3 for "two" and 6 for "second".
  EXPECT_EQ(std::vector<uint8_t>(second, second + 11), (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 6, 't', 'w', 'o'}));
  // The text stands at 8 + 40 = 48 however short the title is.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 48), 6), "second");
  // Behind the head and the whole first list, used or not: 8 + 50 * 448 = 22408.
  const uint8_t* cs2 = r + 22408;
  EXPECT_EQ(std::vector<uint8_t>(cs2, cs2 + 11), (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 200, 'c', 's', '2'}));
  EXPECT_EQ(cs2[48 + 199], 'z');
  // The first byte after the 200 of the text is zero.
  EXPECT_EQ(cs2[48 + 200], 0);
}

TEST_F(BoardTest, ASavedStoreRestoresAsItWas) {
  AppendNamed(APP_CSBOARD_CS1, 1, 13);
  AppendNamed(APP_CSBOARD_CS2, 1, 50);
  ASSERT_EQ(CSBoard_CFG_SaveInfo(), 0);
  // Snapshots are copies, kept on the heap because the store holds 100 messages.
  const auto before = std::make_unique<appmail::BoardStore>(appmail::BoardSnapshot());
  const int writes = appmail::BoardWrites();
  ASSERT_EQ(CSBoard_CFG_SaveInfo(), 0);
  // Saving a store that has not changed since the last save succeeds without writing.
  EXPECT_EQ(appmail::BoardWrites(), writes);

  // Empties the memory but leaves the file, so all that follows comes from the restore.
  appmail::ClearForTest();
  ASSERT_EQ(CSBoard_CFG_RestoreInfo(), 0);
  const auto after = std::make_unique<appmail::BoardStore>(appmail::BoardSnapshot());
  // Compares every byte, unused message slots included, not just the counts and titles.
  EXPECT_EQ(std::memcmp(before.get(), after.get(), sizeof *before), 0);
  // A restore of no stored copy leaves the store alone.
  ::unlink(BoardPath().c_str());
  EXPECT_EQ(CSBoard_CFG_RestoreInfo(), -1);
  EXPECT_EQ(APP_CSBoard_GetNumberOfCS1BoardMessage(), 13);
}

TEST_F(BoardTest, AppendsFromTheToolkitThreadWhileTheUiReadsAndDeletes) {
  constexpr int kBatches = 60;
  std::thread toolkit([] {
    for (int b = 0; b < kBatches; b++) {
      // Three messages a batch with numbers running on: m1 to m3 first, m178 to m180 last.
      AppendNamed(APP_CSBOARD_CS1, b * 3 + 1, b * 3 + 3);
      CSBoard_CFG_SaveInfo();
    }
  });
  for (int i = 0; i < kBatches * 2; i++) {
    // Holds at any moment, so a reader must not see the list between growing past 50 and dropping
    // its oldest.
    EXPECT_LE(APP_CSBoard_GetNumberOfCS1BoardMessage(), APP_CSBOARD_MAX);
    // Room for the longest name, "m180", so no title is cut and the length is that of the text.
    char title[16];
    int length = sizeof title;
    // May fail while the list is still empty; that is no error here.
    if (APP_CSBoard_GetCS1BoardInfoTitleByIndex(1, title, &length) == 0) {
      ASSERT_LT(length, static_cast<int>(sizeof title));
      EXPECT_EQ(title[length], '\0');
    }
    // Removes the oldest message in every fifth of the 120 rounds, 24 times at most.
    if (i % 5 == 0) APP_CSBoard_DelCS1BoardInfoByIndex(1);
  }
  // From here on nothing else touches the store, so the count and the names below belong together.
  toolkit.join();
  const int count = APP_CSBoard_GetNumberOfCS1BoardMessage();
  // Cannot be empty: 180 messages fill the list, and even if all 24 deletions came last, 26 would
  // remain.
  ASSERT_GT(count, 0);
  EXPECT_EQ(NameOf(APP_CSBOARD_CS1, static_cast<uint32_t>(count)), "m" + std::to_string(kBatches * 3));
  int previous = 0;
  for (int n = 1; n <= count; n++) {
    const int k = std::stoi(NameOf(APP_CSBOARD_CS1, static_cast<uint32_t>(n)).substr(1));
    // Numbers must rise strictly, so no message is doubled or out of place. The first may be any
    // number, as both deletions and full lists take from the front.
    EXPECT_GT(k, previous);
    previous = k;
  }
}

}  // namespace
