// The smaller porting modules: reservations and event times of the guide, caption status, the
// shared registers and the engine heap.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "dbhost_internal.h"
#include "host_fakes.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace {

// Checks host functions through their return codes and the values they hand back, with hostfake
// standing in for the programme guide and caption sources. The Guide fixture clears the fakes and
// configures the reservation lists before each test. The caption test does its own reset and then
// changes the fake between calls. The Registers fixture opens and closes the register store, which
// is also examined as a file on disk. The heap test needs no fixture, but it sets an allocation
// failure that it has to take back.
class Guide : public testing::Test {
 protected:
  void SetUp() override {
    hostfake::Reset();
    ASSERT_EQ(SLIM_E_DTV_OK, dtvEPG_InitializePeer());
  }
};

// SetUp has already made the first call, so this is the second one and it gets the generic error.
// In a process that runs several Guide tests, hostfake::Reset has to make the first call possible
// again, or SetUp would fail.
TEST_F(Guide, TheListsAreConfiguredOnce) { EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvEPG_InitializePeer()); }

TEST_F(Guide, ReservationsUpToTwentyPerList) {
  SlimDtvDateTime start{2011, 0, 1, 6, 20, 0, 0, 0};
  // The same steps run on both lists. The second list still takes its full twenty after the first
  // is full, so the two do not share entries.
  for (auto reserve : {dtvEPG_ReservePeer, dtvEPG_RecReservePeer}) {
    for (int32_t i = 0; i < 20; i++) {
      // The last number runs from 0x100 to 0x113, which gives twenty different events; 0x105, used
      // further down, is the sixth of them.
      const SlimDtvEventId id{0x7FE0, 0x7FE0, 0x0400, 0x100 + i};
      ASSERT_EQ(SLIM_E_DTV_OK, reserve(&id, &start)) << i;
    }
    const SlimDtvEventId extra{0x7FE0, 0x7FE0, 0x0400, 0x200};
    EXPECT_EQ(SLIM_E_DTV_GENERIC, reserve(&extra, &start));
    // The list is full at this point, yet a null argument gives the illegal-parameter code and not
    // the generic one, so arguments are checked before capacity.
    EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, reserve(nullptr, &start));
    EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, reserve(&extra, nullptr));
  }
  const SlimDtvEventId reserved{0x7FE0, 0x7FE0, 0x0400, 0x105};
  // Differs from the reserved event only in the third number. A lookup that compared just the last
  // number would wrongly find it.
  const SlimDtvEventId other{0x7FE0, 0x7FE0, 0x0401, 0x105};
  EXPECT_EQ(1, dtvEPG_IsReservedPeer(&reserved, &start));
  EXPECT_EQ(0, dtvEPG_IsReservedPeer(&other, &start));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvEPG_IsReservedPeer(nullptr, &start));
  EXPECT_EQ(SLIM_E_DTV_OK, dtvEPG_CancelReservationPeer(&reserved));
  EXPECT_EQ(0, dtvEPG_IsReservedPeer(&reserved, &start));
  EXPECT_EQ(1, dtvEPG_RecIsReservedPeer(&reserved, &start));  // the other list keeps it
  // The entry went with the first cancel, so cancelling an event that is not in the list is an
  // error and not a silent success.
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvEPG_CancelReservationPeer(&reserved));
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvEPG_RecCancelReservationPeer(&other));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvEPG_RecCancelReservationPeer(nullptr));
  EXPECT_EQ(SLIM_E_DTV_OK, dtvEPG_ReservePeer(&other, &start));  // a freed entry takes a new one
}

TEST_F(Guide, EventStartAndDurationFromTheEit) {
  // 1993-10-13 12:45:00 (MJD 0xC079, a Wednesday) for 1 h 30 min.
  const uint8_t start[5] = {0xC0, 0x79, 0x12, 0x45, 0x00};
  // The digits are binary-coded decimal: 0x30 stands for 30 minutes, not 48.
  const uint8_t duration[3] = {0x01, 0x30, 0x00};
  const SlimDtvEventId id{4, 0x4010, 0x0101, 0x2222};
  hostfake::SetEitEvent(id, start, duration);
  SlimDtvDateTime t{};
  // A mark that the call must not overwrite: the start field has no milliseconds to supply.
  t.fMilliSecond = 777;
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEPG_GetEventStartTimePeer(&id, &t));
  EXPECT_EQ(1993, t.fYear);
  // Months count from 0, so October is 9, while the day of the month counts from 1. Weekdays count
  // from Sunday as 0, which makes Wednesday 3.
  EXPECT_EQ(9, t.fMonth);
  EXPECT_EQ(13, t.fDay);
  EXPECT_EQ(3, t.fDayOfWeek);
  EXPECT_EQ(12, t.fHour);
  EXPECT_EQ(45, t.fMinute);
  EXPECT_EQ(0, t.fSecond);
  EXPECT_EQ(777, t.fMilliSecond);  // left as it was
  int32_t seconds = 0;
  ASSERT_EQ(SLIM_E_DTV_OK, dtvEPG_GetEventDurationPeer(&id, &seconds));
  // 1 h 30 min is 3600 + 1800 seconds.
  EXPECT_EQ(5400, seconds);

  // Only the last number differs from the planted event, so the lookup must compare it too.
  const SlimDtvEventId missing{4, 0x4010, 0x0101, 0x2223};
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvEPG_GetEventStartTimePeer(&missing, &t));
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvEPG_GetEventDurationPeer(&missing, &seconds));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvEPG_GetEventStartTimePeer(&id, nullptr));
  EXPECT_EQ(SLIM_E_DTV_ILLEGALPARAMETER, dtvEPG_GetEventDurationPeer(nullptr, &seconds));
}

TEST(CaptionStatus, DisplayAndLanguageByIndex) {
  // There is no fixture here, so languages or selections left by an earlier test have to be
  // cleared by hand.
  hostfake::Reset();
  ASSERT_EQ(SLIM_E_DTV_OK, dtvCC_InitializePeer());
  // With nothing selected yet, index 9 is the one that reports 1. Indexes run from 0 to 9, and
  // those on either side of the range give -1.
  EXPECT_EQ(1, dtvCC_GetDisplayStatusPeer(9));
  EXPECT_EQ(0, dtvCC_GetDisplayStatusPeer(0));
  EXPECT_EQ(-1, dtvCC_GetDisplayStatusPeer(10));
  EXPECT_EQ(-1, dtvCC_GetDisplayStatusPeer(-1));

  hostfake::SetCaptionLanguages({0, 1});
  struct Case {
    int32_t index;
    int32_t expected;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}, {9, 0}, {10, -1}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, dtvCC_GetLanguageStatusPeer(c.index)) << c.index;
  hostfake::SetCaptionLanguages({}, 527);
  // Index 0 is in range, so the -1 does not come from the index check; a failed query is kept
  // apart from an absent language, which gives 0.
  EXPECT_EQ(-1, dtvCC_GetLanguageStatusPeer(0));

  hostfake::SetCaptionLanguages({0, 1});
  EXPECT_EQ(SLIM_E_DTV_OK, dtvCC_SetDisplayStatusPeer(1, 0));  // only status 1 selects
  EXPECT_EQ(SLIM_E_DTV_OK, dtvCC_SetDisplayStatusPeer(1, 1));
  // Two calls returned OK but a single selection was recorded, the one made with status 1.
  EXPECT_EQ(std::vector<uint32_t>{1}, hostfake::SelectedCaptionLanguages());
  EXPECT_EQ(1, dtvCC_GetDisplayStatusPeer(1));
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvCC_SetDisplayStatusPeer(10, 1));
  hostfake::SetCaptionLanguages({0, 1}, 0, 521);
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvCC_SetDisplayStatusPeer(0, 1));
  EXPECT_EQ(1, dtvCC_GetDisplayStatusPeer(1));  // unchanged by the refused selection
}

class Registers : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SLIM_E_DTV_OK, dtvGreg_InitializePeer()); }
  // Also runs after a test that has finalised the registers itself, so a second finalise must do
  // no harm.
  void TearDown() override { dtvGreg_FinalizePeer(); }
};

TEST_F(Registers, WritesAreBoundedByIndexAndLength) {
  uint8_t data[300];
  // The cast wraps at 256, so the first 256 bytes are all different and a shifted copy would show.
  // The array is longer than 257 so that the over-long write still has real memory behind it.
  for (int i = 0; i < 300; i++) data[i] = static_cast<uint8_t>(i);
  struct Case {
    int32_t index, length, result;
  } cases[] = {{3, 256, 256}, {3, 257, -3}, {64, 1, -3}, {-1, 1, -3}, {63, 0, 0}, {0, 1, 1}, {5, -1, -3}};
  for (const Case& c : cases) EXPECT_EQ(c.result, dtvGreg_WritePeer(c.index, data, c.length)) << c.index << "/" << c.length;
  uint8_t back[256] = {};
  EXPECT_EQ(256, dtvGreg_ReadPeer(3, sizeof back, back));
  // Register 3 was written with 256 bytes and then refused 257, so this also shows that the
  // refused write left the contents alone.
  EXPECT_EQ(0, std::memcmp(data, back, 256));
  EXPECT_EQ(0, dtvGreg_ReadPeer(5, sizeof back, back));  // never written
  EXPECT_EQ(-3, dtvGreg_ReadPeer(64, sizeof back, back));
  EXPECT_EQ(-3, dtvGreg_ReadPeer(3, sizeof back, nullptr));
}

TEST_F(Registers, AReadNeverCopiesMoreThanTheBuffer) {
  uint8_t data[256];
  std::memset(data, 0xAB, sizeof data);
  ASSERT_EQ(256, dtvGreg_WritePeer(7, data, 256));
  auto small = std::make_unique<uint8_t[]>(8);  // exactly 8 bytes: a longer copy is caught
  EXPECT_EQ(8, dtvGreg_ReadPeer(7, 8, small.get()));
  EXPECT_EQ(0xAB, small[7]);
}

TEST_F(Registers, TheFileHoldsFixedRecordsOnlyTheSetMayRead) {
  const uint8_t data[3] = {1, 2, 3};
  ASSERT_EQ(3, dtvGreg_WritePeer(2, data, 3));
  const std::string path = plat::Path("/etc/arib/BML.greg");
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
  const std::vector<uint8_t> file = tvtest::ReadFile(path);
  // Each record takes 260 bytes: a 4-byte length and room for 256 bytes of data. Register 2
  // therefore starts at 520, and its length and three data bytes end at 527.
  ASSERT_GE(file.size(), 2u * 260 + 7);
  const std::vector<uint8_t> record(file.begin() + 2 * 260, file.begin() + 2 * 260 + 7);
  // The length is stored with its high byte first, so 3 becomes 0, 0, 0, 3.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 3, 1, 2, 3}), record);
  // A new start empties the registers.
  ASSERT_EQ(SLIM_E_DTV_OK, dtvGreg_InitializePeer());
  uint8_t back[256];
  EXPECT_EQ(0, dtvGreg_ReadPeer(2, sizeof back, back));
  // Without the file nothing is written or read.
  dtvGreg_FinalizePeer();
  // The index and length are valid, so -1 marks the closed store, as distinct from -3 for a bad
  // argument.
  EXPECT_EQ(-1, dtvGreg_WritePeer(2, data, 3));
  EXPECT_EQ(-1, dtvGreg_ReadPeer(2, sizeof back, back));
}

TEST(EngineHeap, TwelveMegabytesOrNothing) {
  void* base = nullptr;
  int32_t size = 0;
  ASSERT_EQ(SLIM_E_DTV_OK, dtvMemory_InitializePeer(&base, &size));
  EXPECT_EQ(0xC00000, size);
  // Touching the last byte shows that the memory really reaches the reported size of 12 * 1048576
  // bytes.
  static_cast<uint8_t*>(base)[size - 1] = 1;
  dtvMemory_FinalizePeer();
  Corv_Util_MallocInjectFailure("dtvMemory", 0, 1);
  EXPECT_EQ(SLIM_E_DTV_GENERIC, dtvMemory_InitializePeer(&base, &size));
  // The size still held 0xC00000 from the first call, so the failing call must have cleared it.
  EXPECT_EQ(0, size);
  // The injected failure is not tied to this test's scope, so it is taken back before other tests
  // allocate.
  Corv_Util_MallocInjectFailure(nullptr, 0, 0);
}

}  // namespace
