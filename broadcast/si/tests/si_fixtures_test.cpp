// Real broadcast data through the demux path into the SI library: the tables complete at their
// callbacks and read back byte for byte as an independent reading of the data has them.
#include <map>
#include <set>

#include "MessageCapture.h"
#include "si_testutil.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

// The library gets addresses inside a local copy, so the caller's filter stays unchanged and those
// addresses stop being valid when this returns.
int StartTable(int type, const Filter& f) {
  Filter copy = f;
  return Corv_Si_Arib_StartSecFilter(0, type, &copy.desc, &copy.pattern);
}

// The last section of each number of one table in a list of sections.
std::map<int, Bytes> LastByNumber(const std::vector<Bytes>& sections, uint8_t table_id) {
  std::map<int, Bytes> out;
  // The size check makes bytes 6 and 7 readable for this function and for ExpectStored. Repeats of
  // a section number overwrite each other, and neither version nor table id extension is compared,
  // so a caller with several programs under one table_id must separate them first.
  for (const Bytes& s : sections)
    if (s.size() > 8 && s[0] == table_id) out[s[6]] = s;
  return out;
}

// The fatal check leaves only this helper, not the calling test; it also keeps begin() below from
// being read on an empty map.
void ExpectStored(int type, const std::map<int, Bytes>& want, const char* name) {
  ASSERT_FALSE(want.empty()) << name;
  // Byte 7 is last_section_number, and numbering starts at 0, so a value of 2 means three
  // sections.
  const int last = want.begin()->second[7];
  EXPECT_EQ(static_cast<int>(want.size()), last + 1) << name << ": the capture holds the whole table";
  for (const auto& w : want) EXPECT_EQ(Stored(type, w.first), w.second) << name << " section " << w.first;
}

TEST(Fixtures, ABsCapturePlayedThroughTheDemuxPathCompletesItsPatPmtAndNit) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-101.ts");
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  Bytes ts = tvtest::ReadFile(path);
  auto reference = tftest::ReferenceSections(ts);
  SiBoard si;
  RegisterAll();
  // The capture is played once, so the filters have to be running before Play.
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  ASSERT_EQ(StartTable(SI_NIT, TableFilter(0x0010, 0x40)), SI_OK);
  ASSERT_EQ(StartTable(SI_PMT, TableFilter(0x0101, 0x02)), SI_OK);
  ASSERT_EQ(StartTable(SI_EIT_PF_OTHER, TableFilter(0x0012, 0x4F)), SI_OK);
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(0, 0x0012, 0xFFFF, 0x60), SI_OK);
  si.board().Play(ts);
  si.Drain();

  // The capture may carry a table more than once, hence lower bounds instead of exact counts.
  EXPECT_GE(g_calls.Count("pat"), 1u);
  EXPECT_GE(g_calls.Count("pmt"), 1u);
  EXPECT_TRUE(g_calls.WaitCount("nit", 1));
  EXPECT_EQ(g_calls.Of("pmt")[0].thread, "SITableThrd");
  ExpectStored(SI_PAT, LastByNumber(reference[0x0000], 0x00), "PAT");
  ExpectStored(SI_NIT, LastByNumber(reference[0x0010], 0x40), "NIT");
  ExpectStored(SI_PMT, LastByNumber(reference[0x0101], 0x02), "PMT");
  // The PAT names the TS and, as program 141, the PMT just read.
  Bytes pat = Stored(SI_PAT, 0);
  // Eight header bytes and four of CRC are the least a PAT can have; bytes 3 and 4 are its
  // transport_stream_id.
  ASSERT_GE(pat.size(), 12u);
  EXPECT_EQ((pat[3] << 8) | pat[4], 0x40D0);
  // The present/following sections of the other streams are in the BS EIT store as broadcast.
  std::map<std::vector<int>, Bytes> pf;
  // The key is transport stream, service and section number, so a repeated section leaves its last
  // copy as the expected one. The read below takes the section number before the service, hence
  // the index order 0, 2, 1.
  for (const Bytes& s : reference[0x0012])
    if (s[0] == 0x4F) pf[{(s[8] << 8) | s[9], (s[3] << 8) | s[4], s[6]}] = s;
  ASSERT_FALSE(pf.empty());
  for (const auto& p : pf) {
    uint8_t out[SI_SECTION_MAX];
    uint32_t size = 0;
    ASSERT_EQ(Corv_Si_Arib_GetBSEitPfData(p.first[0], 0x4F, p.first[2], p.first[1], out, &size), SI_OK);
    EXPECT_EQ(Bytes(out, out + size), p.second);
  }
  // So are the schedule sections of the other streams, each in its day and three-hour slot.
  size_t schedules = 0;
  for (const Bytes& s : reference[0x0012]) {
    if (s[0] != 0x60) continue;
    schedules++;
    // A day spans 64 section numbers and a three-hour segment 8, and both results count from 1.
    // Section 80, for example, gives day 80 / 64 + 1 = 2 and time 16 / 8 + 1 = 3.
    const int day = s[6] / 64 + 1, time = (s[6] % 64) / 8 + 1;
    std::vector<uint8_t> slots(SI_EIT_SLOTS * SI_SECTION_MAX);
    uint32_t count = 0;
    // The read asks for table 0x50 although the section was broadcast as 0x60; the byte comparison
    // below shows that the stored section keeps its own table_id.
    ASSERT_EQ(Corv_Si_Arib_GetBSEitData((s[8] << 8) | s[9], (s[3] << 8) | s[4], day, time, 0x50, slots.data(), &count),
              SI_OK);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(Bytes(slots.begin(), slots.begin() + s.size()), s);
  }
  // Without a single 0x60 section the loop above would pass having checked nothing.
  EXPECT_GT(schedules, 0u);
}

TEST(Fixtures, ATerrestrialScheduleSectionAcrossFivePacketsIsStoredIndexedAndReadBack) {
  TV_REQUIRE_FIXTURE(path, "nak1114-ariblib/test_aa.ts");
  Bytes ts = tvtest::ReadFile(path);
  auto reference = tftest::ReferenceSections(ts);
  ASSERT_EQ(reference[0x0012].size(), 1u);
  const Bytes& section = reference[0x0012][0];
  SiBoard si;
  RegisterAll();
  Corv_Si_Arib_SetAribDigitalType(0);
  // A genre search covers only the listed services, so this entry is what lets the search at the
  // end find the events. Its channel, 26, is also the one used by the filter and the read.
  g_services[0] = {{0x5C68, 26}};
  ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(26, 0x0012, 0xFFFF, 0x50), SI_OK);
  si.board().Play(ts);
  si.Drain();
  // Section 16 (segment last 16): today, 06:00 to 08:59.
  std::vector<uint8_t> slots(SI_EIT_SLOTS * SI_SECTION_MAX);
  uint32_t count = 0;
  ASSERT_EQ(Corv_Si_Arib_GetEitData(26, 0x5C68, 1, 3, 0x50, slots.data(), &count), SI_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Bytes(slots.begin(), slots.begin() + section.size()), section);
  // Its five events are indexed: each finds the section, and the two of genre 2/4 (news and
  // reports: information) are found by genre with their start times (MJD 57405).
  for (uint16_t eid = 0x0A5B; eid <= 0x0A5F; eid++) {
    // Kind 1 asks for the basic schedule table, the one the filter above lets in.
    SiSEvent e = {};
    e.original_network_id = 0x7E8D;
    e.service_id = 0x5C68;
    e.event_id = eid;
    e.kind = 1;
    uint8_t out[SI_SECTION_MAX];
    uint32_t size = 0;
    ASSERT_EQ(Corv_Si_Arib_GetEitSection(e, out, &size), SI_OK) << eid;
    EXPECT_EQ(Bytes(out, out + size), section);
  }
  SiSEvent found[8];
  int size = 8;
  ASSERT_EQ(Corv_Si_Arib_EitGetSEvent(2, 4, found, &size, 0), SI_OK);
  ASSERT_EQ(size, 2);
  // MJD 57405 is 0xE03D, and start_time begins with its low byte, 0x3D. Hours, minutes and seconds
  // follow in BCD, so the two events start at 06:30:00 and 08:00:00. Keying by event id makes the
  // order of the results irrelevant.
  std::map<int, Bytes> starts;
  for (int i = 0; i < size; i++) starts[found[i].event_id] = Bytes(found[i].start_time, found[i].start_time + 4);
  EXPECT_EQ(starts, (std::map<int, Bytes>{{0x0A5C, {0x3D, 0x06, 0x30, 0x00}}, {0x0A5F, {0x3D, 0x08, 0x00, 0x00}}}));
}

TEST(Fixtures, RealTerrestrialTablesCompleteAsTheirTables) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-062.tstables.bin");
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  std::vector<Bytes> tables = tftest::SplitSections(tvtest::ReadFile(path));
  ASSERT_EQ(tables.size(), 12u);
  // The PAT gives each program's PMT PID.
  std::map<int, uint16_t> pmt_pid;
  const Bytes& pat = tables[0];
  // Entries of four bytes lie between the 8-byte header and the 4-byte CRC. The mask drops the
  // three reserved bits above the 13-bit PID: bytes 0xE1 0xF0 give 0x01F0.
  for (size_t at = 8; at + 4 <= pat.size() - 4; at += 4)
    pmt_pid[(pat[at] << 8) | pat[at + 1]] = static_cast<uint16_t>(((pat[at + 2] & 0x1F) << 8) | pat[at + 3]);
  ASSERT_EQ(pmt_pid[0x4800], 0x01F0);

  tftest::Pools pools;
  pools.large_num = 6;  // five tables
  SiBoard si(pools);
  RegisterAll();
  Corv_Si_Arib_SetAribDigitalType(0);
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  // The third argument ties the filter to program 0x4800, the one whose PMT is compared below.
  ASSERT_EQ(StartTable(SI_PMT, TableFilter(0x01F0, 0x02, 0x4800)), SI_OK);
  ASSERT_EQ(StartTable(SI_NIT, TableFilter(0x0010, 0x40)), SI_OK);
  ASSERT_EQ(StartTable(SI_SDT, TableFilter(0x0011, 0x42)), SI_OK);
  ASSERT_EQ(StartTable(SI_EIT_PF, TableFilter(0x0012, 0x4E)), SI_OK);
  size_t eit = 0;
  for (const Bytes& t : tables) {
    // 0x1FFF, the null packet PID, marks a table_id that the switch does not list, so an
    // unexpected table fails the test instead of being injected on a wrong PID.
    uint16_t pid = 0x1FFF;
    switch (t[0]) {
      case 0x00: pid = 0x0000; break;
      case 0x01: pid = 0x0001; break;
      case 0x02: pid = pmt_pid[(t[3] << 8) | t[4]]; break;
      case 0x40: pid = 0x0010; break;
      case 0x42: pid = 0x0011; break;
      case 0x4E: pid = 0x0012; eit++; break;
    }
    ASSERT_NE(pid, 0x1FFF) << "table 0x" << std::hex << int(t[0]);
    si.Inject(pid, t);
  }
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 1u);
  EXPECT_EQ(g_calls.Count("pmt"), 1u);
  EXPECT_TRUE(g_calls.WaitCount("nit", 1));
  EXPECT_TRUE(g_calls.WaitCount("sdt", 1));
  ExpectStored(SI_PAT, LastByNumber(tables, 0x00), "PAT");
  ExpectStored(SI_NIT, LastByNumber(tables, 0x40), "NIT");
  ExpectStored(SI_SDT, LastByNumber(tables, 0x42), "SDT");
  // LastByNumber keys on the section number alone, so section 0 of another program's PMT would
  // replace this one's if they were not separated here.
  std::vector<Bytes> pmt_4800;
  for (const Bytes& t : tables)
    if (t[0] == 0x02 && ((t[3] << 8) | t[4]) == 0x4800) pmt_4800.push_back(t);
  ExpectStored(SI_PMT, LastByNumber(pmt_4800, 0x02), "PMT 0x4800");
  // Present and following of both services are stored as broadcast, and each service's table is
  // reported complete once both arrived.
  EXPECT_EQ(eit, 4u);
  for (const Bytes& t : tables) {
    if (t[0] != 0x4E) continue;
    uint8_t out[SI_SECTION_MAX];
    uint32_t size = 0;
    ASSERT_EQ(Corv_Si_Arib_GetEitPfData(0, 0x4E, t[6], (t[3] << 8) | t[4], out, &size), SI_OK);
    EXPECT_EQ(Bytes(out, out + size), t);
  }
  ASSERT_TRUE(g_calls.WaitCount("eit-complete", 2));
  // A set is compared because the two services may complete in either order; each entry is service
  // id and table id.
  std::set<std::vector<int>> complete;
  for (const Call& c : g_calls.Of("eit-complete")) complete.insert(c.args);
  EXPECT_EQ(complete, (std::set<std::vector<int>>{{0x4800, 0x4E}, {0x4801, 0x4E}}));
}

TEST(Fixtures, SinglePsiSectionsFromABsStream) {
  TV_REQUIRE_FIXTURE(pat_path, "sedec-2.0-java/pat_dump_0");
  TV_REQUIRE_FIXTURE(pmt_path, "sedec-2.0-java/pmt_dump_0");
  Bytes pat = tvtest::ReadFile(pat_path), pmt = tvtest::ReadFile(pmt_path);
  SiBoard si;
  RegisterAll();
  ASSERT_EQ(StartTable(SI_PAT, TableFilter(0x0000, 0x00)), SI_OK);
  // A bare section does not carry its PID, so the PID here only has to match the one given to
  // Inject, while 101 has to be the program number in the dump.
  ASSERT_EQ(StartTable(SI_PMT, TableFilter(0x01F0, 0x02, 101)), SI_OK);
  si.Inject(0x0000, pat);
  si.Inject(0x01F0, pmt);
  si.Drain();
  EXPECT_EQ(g_calls.Count("pat"), 1u);
  EXPECT_EQ(g_calls.Count("pmt"), 1u);
  EXPECT_EQ(Stored(SI_PAT, 0), pat);
  EXPECT_EQ(Stored(SI_PMT, 0), pmt);
  EXPECT_EQ(Corv_Si_Arib_GetSectionCRC(pat.data(), static_cast<uint32_t>(pat.size())), 0x01AA7B24u);
}

}  // namespace
}  // namespace sitest
