// Real captures played through the whole path (source, demultiplexer model, tsfilter, libtablefeed,
// callbacks) give the same sections, byte for byte, as an independent reading of the file.
#include "board.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace tftest {
namespace {

struct Mode {
  const char* name;
  int kind;
  uint32_t isCycle;
};
void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

// Every section of the given PIDs, taken by one match-all filter per PID.
void ExpectSameSections(const Bytes& ts, const std::vector<uint16_t>& pids, const Mode& mode) {
  auto reference = ReferenceSections(ts);
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  std::map<uint16_t, int> filter;
  for (uint16_t pid : pids) filter[pid] = StartFilter(MatchAll(pid, mode.kind, mode.isCycle));
  board.Play(ts);
  for (uint16_t pid : pids) {
    const std::vector<Bytes>& want = reference[pid];
    ASSERT_FALSE(want.empty()) << "pid " << pid;
    Taken got = TakenBy(filter[pid]);
    ASSERT_EQ(got.sections.size(), want.size()) << mode.name << " pid 0x" << std::hex << pid;
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(plat::Crc32Mpeg2(want[i].data(), want[i].size()), 0u);
      EXPECT_EQ(SectionOf(got.sections[i]), want[i]) << mode.name << " pid 0x" << std::hex << pid << " #" << i;
      // Whole 16-byte units as the hardware wrote them (a block gives the section itself).
      if (mode.kind < SEC_FILTER_KIND_BLOCK4K) {
        EXPECT_EQ(got.sections[i].size(), (want[i].size() + 15) / 16 * 16);
      }
    }
  }
  sim::DemuxStats stats = board.model().Stats();
  EXPECT_EQ(stats.crc_errors + stats.cc_errors + stats.length_errors + stats.overflows, 0u);
}

class FixturesByMode : public testing::TestWithParam<Mode> {};

TEST_P(FixturesByMode, BsStreamPatNitEitPmt) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  // Four PIDs (the test board has two block filters of each size).
  std::vector<uint16_t> pids = {0x0000, 0x0010, 0x0012, 0x0101};
  if (GetParam().kind == SEC_FILTER_KIND_BLOCK4K) pids = {0x0012, 0x0010};
  ExpectSameSections(tvtest::ReadFile(path), pids, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, FixturesByMode,
                         testing::Values(Mode{"single", SEC_FILTER_KIND_LARGE, 0}, Mode{"ring", SEC_FILTER_KIND_MEDIUM, 1},
                                         Mode{"block", SEC_FILTER_KIND_BLOCK4K, 1}),
                         [](const testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

TEST(Fixtures, EitScheduleAcrossFivePackets) {
  TV_REQUIRE_FIXTURE(path, "nak1114-ariblib/test_aa.ts");
  Bytes ts = tvtest::ReadFile(path);
  auto reference = ReferenceSections(ts);
  ASSERT_EQ(reference[0x12].size(), 1u);
  ASSERT_EQ(reference[0x12][0].size(), 870u);
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  // The EIT schedule filter as the EPG engine sets it: table id and service id, dontcare 10.
  FilterSpec desc;
  desc.pid = 0x12;
  desc.isCycle = 1;
  desc.kind = SEC_FILTER_KIND_LARGE;
  SetByte(desc.pattern, 0, 0x50, 0xFF);
  SetByte(desc.pattern, 3, 0x5C, 0xFF);
  SetByte(desc.pattern, 4, 0x68, 0xFF);
  desc.pattern.dontcare = 10;
  int id = StartFilter(desc);
  board.Play(ts);
  Taken got = TakenBy(id);
  ASSERT_EQ(got.sections.size(), 1u);
  EXPECT_EQ(SectionOf(got.sections[0]), reference[0x12][0]);
  uint8_t buffer[4096];
  uint32_t length = 0, flag = 0;
  EXPECT_EQ(Corv_Tablefeed_GetSecData(0, id, buffer, &length, &flag), TABLEFEED_ERR_NO_SECTION);
}

TEST(Fixtures, TerrestrialTablesInjectedAndFilteredByTable) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-062.tstables.bin");
  std::vector<Bytes> tables = SplitSections(tvtest::ReadFile(path));
  ASSERT_EQ(tables.size(), 12u);
  Board board;
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  int all = StartFilter(MatchAll(0x0100, SEC_FILTER_KIND_LARGE, 1));
  FilterSpec eit = MatchAll(0x0100, SEC_FILTER_KIND_MEDIUM, 0);
  SetByte(eit.pattern, 0, 0x4E, 0xFF);
  eit.pattern.dontcare = 19;
  int eit_id = StartFilter(eit);
  // The dump's sections wrapped in packets of one PID, in the dump's order.
  Bytes ts;
  uint8_t cc = 0;
  for (const Bytes& t : tables) {
    Bytes packets = Packetize(t, 0x0100, &cc);
    ts.insert(ts.end(), packets.begin(), packets.end());
  }
  ASSERT_EQ(ReferenceSections(ts)[0x0100], tables);
  board.Play(ts);
  Taken got = TakenBy(all);
  ASSERT_EQ(got.sections.size(), tables.size());
  for (size_t i = 0; i < tables.size(); i++) EXPECT_EQ(SectionOf(got.sections[i]), tables[i]) << i;
  // The delivered PAT reads as the other tool decoded it: TS id 0x7ED0, the NIT on PID 0x0010, and
  // programs 0x4800, 0x4801, 0x4980, 0xFFF0 on PMT PIDs 0x01F0, 0x03F0, 0x1FC8, 0x1CF0.
  Bytes pat = SectionOf(got.sections[0]);
  ASSERT_EQ(pat.size(), 8u + 5 * 4 + 4);
  EXPECT_EQ((pat[3] << 8) | pat[4], 0x7ED0);
  const uint16_t programs[][2] = {{0x0000, 0x0010}, {0x4800, 0x01F0}, {0x4801, 0x03F0}, {0x4980, 0x1FC8},
                                  {0xFFF0, 0x1CF0}};
  for (int k = 0; k < 5; k++) {
    const uint8_t* e = &pat[8 + 4 * k];
    EXPECT_EQ((e[0] << 8) | e[1], programs[k][0]);
    EXPECT_EQ(((e[2] & 0x1F) << 8) | e[3], programs[k][1]);
  }
  std::vector<Bytes> eits;
  for (const Bytes& t : tables)
    if (t[0] == 0x4E) eits.push_back(t);
  ASSERT_EQ(eits.size(), 4u);
  Taken got_eit = TakenBy(eit_id);
  ASSERT_EQ(got_eit.sections.size(), eits.size());
  for (size_t i = 0; i < eits.size(); i++) EXPECT_EQ(SectionOf(got_eit.sections[i]), eits[i]) << i;
}

}  // namespace
}  // namespace tftest
