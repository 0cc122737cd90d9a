// The generated network through the set's own demux path: the section-dump tool reads every section
// of every stream with a good CRC and no continuity break, and the SI library's EIT store keeps a
// service's whole 8-day schedule, segment by segment, as it was generated.
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "board.h"
#include "corv_si.h"
#include "dump_run.h"
#include "kshim/control.h"
#include "sectiondump.h"
#include "tables.h"
#include "tsgen.h"
#include "tsgen_testutil.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string RunDump(const std::string& file, bool ring, int* status) {
  sectiondump::Options o;
  o.file = file;
  o.ring = ring;
  FILE* out = std::tmpfile();
  *status = sectiondump::Run(o, out, stderr);
  kshim::Rmmod("tsfilter");
  return dumprun::ReadAll(out);
}

// Plays a stream through the tool and compares what it printed with an independent reading of the
// file: every section of the watched PIDs, each with a good CRC, and no damage counted.
void ExpectEverySection(const tsgen::TransportStream& ts, const std::string& file, bool ring) {
  int status = -1;
  const std::string text = RunDump(file, ring, &status);
  ASSERT_EQ(status, 0) << file;
  std::set<uint16_t> watched = {0x0000, 0x0001, 0x0010, 0x0011, 0x0012, 0x0014, 0x001F,
                                0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029};
  for (const tsgen::Service& s : ts.services) watched.insert(s.pmt_pid);
  const Bytes bytes = tvtest::ReadFile(file);
  std::map<std::pair<unsigned, unsigned>, size_t> want, got;
  size_t total = 0;
  for (const auto& pid : tftest::ReferenceSections(bytes))
    if (watched.count(pid.first))
      for (const Bytes& s : pid.second) want[{pid.first, s[0]}]++, total++;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    unsigned pid, table;
    if (std::sscanf(line.c_str(), "pid=0x%x table_id=0x%x", &pid, &table) != 2) continue;
    got[{pid, table}]++;
    EXPECT_EQ(line.find("crc=bad"), std::string::npos) << file << ": " << line;
  }
  EXPECT_EQ(got, want) << file;
  EXPECT_GT(total, 500u) << file;
  const std::string summary = std::to_string(total) + " sections; packets " + std::to_string(bytes.size() / 188) +
                              ", sync errors 0, transport errors 0, continuity errors 0, scrambled 0, length errors "
                              "0, CRC errors 0, overflows 0";
  EXPECT_NE(text.find(summary), std::string::npos) << file << "\n" << summary;
}

TEST(GeneratedStreams, EverySectionOfEveryStreamIsReadWithAGoodCrcAndNoBreak) {
  const tsgen::Network n = tsgentest::ExampleNetwork();
  for (const tsgen::TransportStream& ts : n.streams)
    ExpectEverySection(ts, std::string(TV_TEST_NETWORK_DIR) + "/" + ts.file, false);
}

TEST(GeneratedStreams, PackedSectionsAreReadWholeByRingFilters) {
  tsgen::Network n = tsgentest::ExampleNetwork();
  n.packed = true;
  const std::string out = tvtest::Root() + "/packed";
  std::string error;
  ASSERT_TRUE(tsgen::Generate(n, out, &error)) << error;
  // Packed: sections start in packets where others end (pointer fields past 0).
  const Bytes bytes = tvtest::ReadFile(out + "/" + n.streams[0].file);
  size_t late_starts = 0;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188)
    late_starts += (bytes[at + 1] & 0x40) && (bytes[at + 3] & 0x30) == 0x10 && bytes[at + 4] != 0 &&
                   ((bytes[at + 1] & 0x1F) << 8 | bytes[at + 2]) < 0x0030;
  EXPECT_GT(late_starts, 0u);
  ExpectEverySection(n.streams[0], out + "/" + n.streams[0].file, true);
}

// ------------------------------------------------------------------------ the EIT store

std::mutex g_mutex;
std::set<std::pair<int, int>> g_complete;  // (service, table)

int OnEitComplete(int service_id, int table_id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_complete.insert({service_id, table_id});
  return 0;
}

bool Complete(int service_id, int table_id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_complete.count({service_id, table_id}) != 0;
}

TEST(GeneratedSchedule, KeepsTheGeneratedEightDayScheduleOfAServiceWhole) {
  const tsgen::Network n = tsgentest::ExampleNetwork();
  const tsgen::TransportStream& ts = n.streams[0];
  const tsgen::Service& service = ts.services[0];
  ASSERT_TRUE(service.eit_schedule);

  tftest::Pools pools;
  pools.large_num = 8;
  tftest::Board board(pools);
  ASSERT_EQ(board.Init(), TABLEFEED_OK);
  Corv_Si_Arib_Init();
  // The library's threads are joined before the board goes, whatever way the test ends.
  struct SiStop {
    ~SiStop() { Corv_Si_Arib_Exit(); }
  } si_stop;
  ASSERT_EQ(Corv_Arib_SiRegistercallback(SI_CB_EIT_COMPLETE, reinterpret_cast<SiCallbackFunc>(OnEitComplete)), SI_OK);
  Corv_Si_Arib_SetAribDigitalType(0);
  struct tm day;
  const time_t start = static_cast<time_t>(n.start);
  gmtime_r(&start, &day);
  Corv_Si_Arib_SetCurrentDate(0, day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, 0, 0);
  const int tables[] = {0x50, 0x51, 0x58, 0x59};
  for (int tid : tables) ASSERT_EQ(Corv_Si_Arib_StartEitSchFilter(0, 0x0012, service.id, tid), SI_OK);

  // The stream plays in a loop, as a channel's repetitions go on, until every table is complete: a
  // filter that takes one section at a time misses the sections that arrive before the software has
  // enabled it again, and a busy machine makes that happen more often.
  board.source().SetData(tvtest::ReadFile(std::string(TV_TEST_NETWORK_DIR) + "/" + ts.file));
  ASSERT_TRUE(board.source().Start(sim::TsSource::Pace::kConsumed, true));
  for (int tid : tables) EXPECT_TRUE(tvtest::WaitFor([&] { return Complete(service.id, tid); }, 120000)) << tid;
  board.source().Stop();
  ASSERT_TRUE(board.Settle());

  // What was generated: the schedule sections of the service by table and section number.
  std::vector<tsgen::Carousel> carousels;
  std::string error;
  ASSERT_TRUE(tsgen::BuildCarousels(n, ts, &carousels, &error)) << error;
  std::map<std::pair<int, int>, Bytes> sent;
  for (const tsgen::Carousel& c : carousels)
    for (const auto& burst : c.bursts)
      for (const Bytes& s : burst)
        if (s[0] >= 0x50 && s[0] <= 0x5F && (s[3] << 8 | s[4]) == service.id) sent[{s[0], s[6]}] = s;

  // Every three-hour segment of the 8 days, read back from the store.
  std::vector<uint8_t> buffer(SI_EIT_SLOTS * SI_SECTION_MAX);
  size_t sections = 0;
  for (int extended = 0; extended < 2; extended++)
    for (int d = 1; d <= 8; d++)
      for (int t = 1; t <= 8; t++) {
        const int tid = (extended ? 0x58 : 0x50) + (d > 4 ? 1 : 0);
        const int segment = (d - 1) % 4 * 8 + (t - 1);
        uint32_t count = 0;
        ASSERT_EQ(Corv_Si_Arib_GetEitData(0, service.id, d, t, tid, buffer.data(), &count), SI_OK)
            << "day " << d << " time " << t << " table " << tid;
        std::vector<Bytes> want;
        for (int k = 0; k < 8; k++)
          if (sent.count({tid, segment * 8 + k})) want.push_back(sent.at({tid, segment * 8 + k}));
        std::vector<Bytes> got;
        for (uint32_t i = 0; i < count; i++) {
          const uint8_t* s = &buffer[i * SI_SECTION_MAX];
          got.emplace_back(s, s + (((s[1] & 0x0F) << 8) | s[2]) + 3);
        }
        EXPECT_TRUE(got == want) << "day " << d << " time " << t << " table " << tid << ": " << got.size()
                                 << " sections, " << want.size() << " sent";
        sections += got.size();
      }
  EXPECT_EQ(sections, sent.size());
  for (int tid : tables) Corv_Si_Arib_StopEitSchFilter(tid < 0x58 ? SI_EIT_SCH : SI_EIT_SCH_EXT);
  Corv_Arib_SiDestroyCallback(SI_CB_EIT_COMPLETE);
}

}  // namespace

// ------------------------------------------------------------------ what the SI library calls, played here

extern "C" {
int Corv_PCR_GetSWSTC(uint64_t* clock) {
  *clock = 0;
  return 0;
}
int Corv_Streamhub_StartPCR(int, int) { return 0; }
int Corv_Base_SELGetServiceList(void*, uint16_t, uint16_t* count) {
  *count = 0;
  return 600;
}
int Corv_Base_GetPhyFromServiceID(uint16_t) { return 0; }
int Corv_Arib_Sat_GetServices(uint32_t, void*, uint32_t* count) {
  *count = 0;
  return 0;
}
}
