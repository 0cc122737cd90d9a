/*
 * Tests chip identification, the mapped register blocks and the board queries against the
 * simulated board. The chip tests set the simulated chip-id register, then compare the code, name
 * and capabilities the library reports for it. Their fixture puts the default register value back
 * after each test, because a changed value would otherwise carry over into the next one. Where a
 * complaint in the log is expected, a MessageCapture is created before the call and its lines are
 * searched afterwards. The register and memory tests repeat a call to show that the second one
 * keeps the first one's result.
 */
#include <gtest/gtest.h>
#include <sys/times.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "MessageCapture.h"
#include "Utility.h"
#include "sim/board.h"

namespace {

class ChipId : public testing::Test {
 protected:
  void TearDown() override { sim::SetChipIdRegister(sim::kDefaultChipIdRegister); }
};

TEST_F(ChipId, TheSimulatedBoardCarriesATarq) {
  EXPECT_EQ(Corv_Util_ChipID_Detect(), 0x500);
  EXPECT_STREQ(Corv_Util_ChipID_GetName(Corv_Util_ChipID_Detect()), "CORV_VELTRAPRO_TARQ_REVA");
  EXPECT_TRUE(Corv_Util_ChipID_IsTarqSerial(0x500));
  // Capability 301 is present on this chip while 400 and 401 are not; 12345 shows that an unlisted
  // number gives 0 as well.
  EXPECT_NE(Corv_Util_ChipCap_Check(301), 0);
  EXPECT_EQ(Corv_Util_ChipCap_Check(400), 0);
  EXPECT_EQ(Corv_Util_ChipCap_Check(401), 0);
  EXPECT_EQ(Corv_Util_ChipCap_Check(12345), 0);
}

TEST_F(ChipId, EveryCodeBelongsToAtMostOneSeries) {
  struct Case {
    int code;
    const char* series;
  } cases[] = {
      {0x050, "Mure"}, {0x300, "Rusk2"}, {0x303, "Rusk2"}, {0x320, "Nexo"},  {0x323, "Nexo"},
      {0x400, "Bexa"}, {0x403, "Bexa"},  {0x500, "Tarq"},  {0x502, "Tarq"},  {0x550, "Ulbo"},
      {0x552, "Ulbo"}, {0x610, "Ulbe"},  {0x612, "Ulbe"},  {0x710, "Ulba"},  {0x712, "Ulba"},
      {0x100, ""},     {0x200, ""},      {0x310, ""},      {0, ""},          {-1, ""},
  };
  for (const Case& c : cases) {
    // Each predicate that accepts the code appends its series name. A code claimed by both Rusk2
    // and Nexo would give "Rusk2Nexo" and fail, and a code outside all series must leave the
    // string empty.
    std::string found;
    if (Corv_Util_ChipID_IsMureSerial(c.code)) found += "Mure";
    if (Corv_Util_ChipID_IsRusk2Serial(c.code)) found += "Rusk2";
    if (Corv_Util_ChipID_IsNexoSerial(c.code)) found += "Nexo";
    if (Corv_Util_ChipID_IsBexaSerial(c.code)) found += "Bexa";
    if (Corv_Util_ChipID_IsTarqSerial(c.code)) found += "Tarq";
    if (Corv_Util_ChipID_IsUlboSerial(c.code)) found += "Ulbo";
    if (Corv_Util_ChipID_IsUlbeSerial(c.code)) found += "Ulbe";
    if (Corv_Util_ChipID_IsUlbaSerial(c.code)) found += "Ulba";
    EXPECT_EQ(found, c.series) << std::hex << c.code;
  }
}

TEST_F(ChipId, NamesAreThoseTheBoardToolsPrint) {
  EXPECT_STREQ(Corv_Util_ChipID_GetName(0x50), "CORV_VELTRAPRO_MURE_");
  EXPECT_STREQ(Corv_Util_ChipID_GetName(0x303), "CORV_VELTRAPRO_RUSK_REVC1");
  EXPECT_STREQ(Corv_Util_ChipID_GetName(0x321), "CORV_VELTRAPRO_NEXO_REVB");
  EXPECT_STREQ(Corv_Util_ChipID_GetName(0x401), "CORV_VELTRAPRO_BEXA_REVB");
  EXPECT_STREQ(Corv_Util_ChipID_GetName(0x501), "CORV_VELTRAPRO_TARQ_REVB");
  // 0x610 counts as Ulbe in the series test above, yet it has no name of its own and shares the
  // fallback with -1.
  EXPECT_STREQ(Corv_Util_ChipID_GetName(0x610), "CORV_VELTRAPRO_UNKNOW");
  EXPECT_STREQ(Corv_Util_ChipID_GetName(-1), "CORV_VELTRAPRO_UNKNOW");
}

TEST_F(ChipId, TheBoardsChipIdRegisterChoosesTheChip) {
  sim::SetChipIdRegister(0x9101);  // Ulba, revision B
  // The register is changed within one test and the result must follow, so detection may not keep
  // an earlier answer.
  EXPECT_EQ(Corv_Util_ChipID_Detect(), 0x711);
  EXPECT_NE(Corv_Util_ChipCap_Check(301), 0);
  EXPECT_NE(Corv_Util_ChipCap_Check(400), 0);
  EXPECT_NE(Corv_Util_ChipCap_Check(401), 0);
  utiltest::MessageCapture log;
  sim::SetChipIdRegister(0x0000);  // a chip older than any family
  EXPECT_EQ(Corv_Util_ChipID_Detect(), -1);
  // 301 was present on both chips checked before, so the 0 here comes from the failed detection.
  EXPECT_EQ(Corv_Util_ChipCap_Check(301), 0);
  EXPECT_TRUE(log.Contains("unknown chip"));
}

// Log lines name their source file from the repository's top, never by the build machine's folders
// (absolute, or relative to the build folder): a library's line and a line of this test.
TEST_F(ChipId, LogLinesNameTheSourceFileFromTheRepositorysTop) {
  utiltest::MessageCapture log;
  sim::SetChipIdRegister(0x0000);
  EXPECT_EQ(Corv_Util_ChipID_Detect(), -1);
  MSG_TRACE(8, -1, "a line of the test\n");
  const auto lines = log.Lines();
  // Exactly two lines are expected: the failed detection logs one, and the trace call above logs
  // the other.
  ASSERT_EQ(lines.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(lines[0].text.rfind("file:platform/utility/src/chip.cpp [", 0), 0u) << lines[0].text;
  EXPECT_EQ(lines[1].text.rfind("file:platform/utility/tests/chip_test.cpp [", 0), 0u) << lines[1].text;
}

TEST(RegisterMap, BlocksAreZeroedWritableAndMappedOnce) {
  // Holds only while nothing else in this process has mapped the registers, so no earlier test may
  // call CorVeltraRegMap.
  EXPECT_EQ(REG1b00BASE, 0u);
  ASSERT_EQ(CorVeltraRegMap(), 0);
  ASSERT_NE(REG1b00BASE, 0u);
  ASSERT_NE(REG1502BASE, 0u);
  auto* gpio = reinterpret_cast<volatile uint16_t*>(REG1b00BASE + 0x55E6);
  EXPECT_EQ(*gpio, 0);
  *gpio = 0x1234;
  // The last 32-bit word of the block; reading it shows that the mapping reaches the full block
  // size.
  auto* last = reinterpret_cast<volatile uint32_t*>(REG1502BASE + CORV_REG_BLOCK_SIZE - 4);
  EXPECT_EQ(*last, 0u);
  uintptr_t a = REG1b00BASE, b = REG1502BASE;
  ASSERT_EQ(CorVeltraRegMap(), 0);
  EXPECT_EQ(REG1b00BASE, a);
  EXPECT_EQ(REG1502BASE, b);
  // The value written before the second call is still there, so that call neither moved nor
  // cleared the block.
  EXPECT_EQ(*gpio, 0x1234);
}

// Offsets are in seconds: 32400 is 9 hours, 28800 is 8 and 36000 is 10. An index outside 0 to 2
// falls back to 32400 and is logged.
TEST(BoardInfo, TimeZones) {
  EXPECT_EQ(Corv_Util_GetTimeZoneOffset(0), 32400);
  EXPECT_EQ(Corv_Util_GetTimeZoneOffset(1), 28800);
  EXPECT_EQ(Corv_Util_GetTimeZoneOffset(2), 36000);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Util_GetTimeZoneOffset(3), 32400);
  EXPECT_EQ(Corv_Util_GetTimeZoneOffset(-1), 32400);
  EXPECT_TRUE(log.Contains("unknown time zone 3"));
}

TEST(BoardInfo, ExtraMemoryIsOneFixedRegion) {
  void* a = nullptr;
  unsigned int size = 0;
  ASSERT_EQ(Corv_Util_Getextramem(&a, &size), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(size, CORV_EXTRA_MEM_SIZE);
  // Writes the last byte, to show that the region is writable up to the size it reports.
  static_cast<uint8_t*>(a)[size - 1] = 1;
  void* b = nullptr;
  unsigned int size2 = 0;
  ASSERT_EQ(Corv_Util_Getextramem(&b, &size2), 0);
  EXPECT_EQ(b, a);
  EXPECT_EQ(Corv_Util_Getextramem(nullptr, &size2), -1);
}

TEST(BoardInfo, StartStampAndSlaveTraceLevel) {
  unsigned long start = Corv_Util_Dbg_GetStartTime();
  // Both values are clock ticks from times(), so the stamp can't be later than a reading taken
  // now.
  EXPECT_LE(start, static_cast<unsigned long>(times(nullptr)));
  EXPECT_EQ(Corv_Util_Dbg_GetStartTime(), start);
  EXPECT_EQ(Corv_Util_Dbg_GetSlaveLevel(1), 0);
  // The variable is set after a first call has returned 0, so it must be read anew on each call. 4
  // is accepted, while 9 gives 0, the same as when it is unset.
  setenv("TV_SLAVE_TRACE", "4", 1);
  EXPECT_EQ(Corv_Util_Dbg_GetSlaveLevel(1), 4);
  setenv("TV_SLAVE_TRACE", "9", 1);
  EXPECT_EQ(Corv_Util_Dbg_GetSlaveLevel(1), 0);
  // The environment belongs to the whole process, so the variable is removed for the tests that
  // follow.
  unsetenv("TV_SLAVE_TRACE");
}

}  // namespace
