// Data-broadcast filters, DSM-CC download filters and the other-PMT monitor over the demux path.
#include <cstring>
#include <set>

#include "MessageCapture.h"
#include "si_testutil.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace sitest {
namespace {

tftest::Pools ManyBlockFilters() {
  tftest::Pools p;
  p.block4k_num = 20;
  p.large_num = 4;
  p.medium_num = 4;
  p.small_num = 4;
  return p;
}

uint32_t FilterPid(int id) {
  SecFilterSettings settings = {};
  EXPECT_EQ(Corv_Tablefeed_GetSecFilterInfo(0, id, &settings, nullptr), TABLEFEED_OK);
  return settings.pid;
}

int SlotsOf(int type) {
  int n = 0;
  for (int id = 0; id < SI_MAX_FILTERS; id++) n += SiFilterType[id] == type;
  return n;
}

// ------------------------------------------------------------------ data broadcasting

TEST(DataBroadcast, EighteenFiltersAtMostAndTheirNumbersAreTheirFilterIds) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si(ManyBlockFilters());
  RegisterAll();
  // A start the section-filter library refuses gives back what it booked.
  Filter f = TableFilter(0x0400, 0x3C);
  int number = -1;
  g_refuse_filter_start = true;
  EXPECT_EQ(Corv_Si_Arib_StartBrowserFilter(&f.desc, &f.pattern, &number), TABLEFEED_ERR_CANNOT_START);
  g_refuse_filter_start = false;

  std::vector<int> numbers;
  for (int i = 0; i < SI_BROWSER_FILTERS; i++) {
    Filter g = TableFilter(0x0400 + i, 0x3C);
    ASSERT_EQ(Corv_Si_Arib_StartBrowserFilter(&g.desc, &g.pattern, &number), SI_OK) << i;
    SecFilterObject info;
    Corv_Tablefeed_ObjGetInfo(&info, number);
    EXPECT_EQ(info.kind, static_cast<uint32_t>(SEC_FILTER_KIND_BLOCK4K));
    EXPECT_EQ(FilterPid(number), 0x0400u + i);  // the number is the filter's own id
    numbers.push_back(number);
  }
  EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size());
  Filter extra = TableFilter(0x0480, 0x3C);
  EXPECT_EQ(Corv_Si_Arib_StartBrowserFilter(&extra.desc, &extra.pattern, &number), SI_ERR_NO_FILTER);
  EXPECT_TRUE(log.Contains("Cannot get Filter for Browser"));

  // A section on the sixth filter's PID: the callback names that filter, which reads it out.
  Bytes s = Section(0x3C, 0x0012, 0, 0, 0, 700, 4);
  si.Inject(0x0405, s);
  ASSERT_TRUE(g_calls.WaitCount("browser", 1));
  Call c = g_calls.Of("browser")[0];
  EXPECT_EQ(c.args, std::vector<int>{numbers[5]});
  EXPECT_EQ(c.thread, "SiBrowserThrd");
  uint8_t buffer[SI_SECTION_MAX];
  uint32_t size = 0;
  EXPECT_EQ(Corv_Si_Arib_GetBrowserData(numbers[5], buffer, 100, &size), SI_ERR_BAD_ARGUMENT);
  ASSERT_EQ(Corv_Si_Arib_GetBrowserData(numbers[5], buffer, sizeof buffer, &size), SI_OK);
  EXPECT_EQ(Bytes(buffer, buffer + size), s);
  EXPECT_EQ(Corv_Si_Arib_GetBrowserData(numbers[5], buffer, sizeof buffer, &size), TABLEFEED_ERR_NO_SECTION);
  // The read with the CRC taken as it copies: the same bytes, and the CRC of those bytes (0 over a
  // whole section with its CRC field).
  Bytes s2 = Section(0x3C, 0x0013, 0, 0, 0, 3000, 5);
  si.Inject(0x0405, s2);
  ASSERT_TRUE(g_calls.WaitCount("browser", 2));
  uint32_t crc = 1;
  ASSERT_EQ(Corv_Si_Arib_GetBrowserDataCrc(numbers[5], buffer, sizeof buffer, &size, &crc), SI_OK);
  EXPECT_EQ(Bytes(buffer, buffer + size), s2);
  EXPECT_EQ(crc, plat::Crc32Mpeg2(s2.data(), s2.size()));
  EXPECT_EQ(crc, 0u);
  EXPECT_EQ(Corv_Si_Arib_GetBrowserDataCrc(numbers[5], buffer, sizeof buffer, &size, &crc), TABLEFEED_ERR_NO_SECTION);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Si_Arib_GetBrowserDataCrc(numbers[5], buffer, sizeof buffer, &size, nullptr), SI_ERR_BAD_ARGUMENT);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Si_Arib_GetBrowserData(SI_MAX_FILTERS, buffer, sizeof buffer, &size), SI_ERR_BAD_ARGUMENT);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("assertion `filterid<SI_MAX_FILTERS' failed!"),
            std::string::npos);

  // Stopping by the number frees the filter; a number that runs nothing is refused.
  EXPECT_EQ(Corv_Si_Arib_StopBrowserFilter(numbers[5]), SI_OK);
  EXPECT_EQ(Corv_Si_Arib_StopBrowserFilter(numbers[5]), SI_ERR_NO_FILTER);
  EXPECT_EQ(Corv_Si_Arib_StopBrowserFilter(99), SI_ERR_NO_FILTER);
  EXPECT_TRUE(log.Contains("brw filterid=99"));
  EXPECT_EQ(Corv_Si_Arib_StartBrowserFilter(&extra.desc, &extra.pattern, &number), SI_OK);
  EXPECT_EQ(FilterPid(number), 0x0480u);
}

// ------------------------------------------------------------------ download carousel

TEST(Dsmcc, DdbFiltersTakeWhatIsFreeAndGiveTheirModuleBack) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 1;
  SiBoard si;  // two filters of kind 3
  Filter ddb = TableFilter(0x0500, 0x3C, 0x0012);
  ASSERT_EQ(Corv_Si_Arib_StartDsmccFilter(SI_DDB, &ddb.desc, &ddb.pattern), SI_OK);
  EXPECT_EQ(SlotsOf(SI_DDB), 2);
  EXPECT_EQ(Corv_Si_Arib_StopDsmccFilter(SI_DDB), 0);
  EXPECT_EQ(SlotsOf(SI_DDB), 0);
  // Each stop gives the module's entry back: far more starts than the 48 entries succeed.
  for (int i = 0; i < 60; i++) {
    ASSERT_EQ(Corv_Si_Arib_StartDsmccFilter(SI_DDB, &ddb.desc, &ddb.pattern), SI_OK) << i;
    ASSERT_EQ(Corv_Si_Arib_StopDsmccFilter(SI_DDB), 0);
  }
  // With no filter free a start fails, and gives its entry back as well.
  std::vector<int> held;
  for (int i = 0; i < 2; i++) {
    Filter b = TableFilter(0x0600 + i, 0x3C);
    int n = -1;
    ASSERT_EQ(Corv_Si_Arib_StartBrowserFilter(&b.desc, &b.pattern, &n), SI_OK);
    held.push_back(n);
  }
  for (int i = 0; i < 60; i++) ASSERT_EQ(Corv_Si_Arib_StartDsmccFilter(SI_DDB, &ddb.desc, &ddb.pattern), SI_ERR_NO_DDB);
  EXPECT_TRUE(log.Contains("No one Filter get!"));
  for (int n : held) ASSERT_EQ(Corv_Si_Arib_StopBrowserFilter(n), SI_OK);
  EXPECT_EQ(Corv_Si_Arib_StartDsmccFilter(SI_DDB, &ddb.desc, &ddb.pattern), SI_OK);
}

int ReadDsmcc(int type) {
  uint8_t buffer[SI_SECTION_MAX];
  uint32_t size = 0;
  int r = Corv_Si_Arib_GetDsmccData(type, buffer, sizeof buffer, &size);
  g_calls.Add({"dsmcc-data", {type, r}, ThreadName(), Bytes(buffer, buffer + (r == SI_OK ? size : 0))});
  return 0;
}

TEST(Dsmcc, DiiSectionsAreReadInsideTheirCallback) {
  SiBoard si;
  ASSERT_EQ(Corv_Arib_SiRegistercallback(SI_CB_DSMCC, reinterpret_cast<SiCallbackFunc>(ReadDsmcc)), SI_OK);
  Filter dii = TableFilter(0x0501, 0x3B);
  ASSERT_EQ(Corv_Si_Arib_StartDsmccFilter(SI_DII, &dii.desc, &dii.pattern), SI_OK);
  ASSERT_EQ(SlotsOf(SI_DII), 1);
  Bytes s = Section(0x3B, 0x0001, 2, 0, 0, 120, 8);
  si.Inject(0x0501, s);
  ASSERT_TRUE(g_calls.WaitCount("dsmcc-data", 1));
  Call c = g_calls.Of("dsmcc-data")[0];
  EXPECT_EQ(c.args, (std::vector<int>{SI_DII, SI_OK}));
  EXPECT_EQ(tftest::SectionOf(c.bytes), s);
  EXPECT_EQ(c.thread, "SIIntrThrd");
  uint8_t buffer[SI_SECTION_MAX];
  uint32_t size = 0;
  EXPECT_EQ(Corv_Si_Arib_GetDsmccData(SI_DII, buffer, sizeof buffer, &size), SI_ERR_NO_DATA);
  EXPECT_EQ(Corv_Si_Arib_GetDsmccData(SI_DII, buffer, 64, &size), SI_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Corv_Si_Arib_StopDsmccFilter(SI_DII), 0);
  EXPECT_EQ(SlotsOf(SI_DII), 0);
}

// ------------------------------------------------------------------ other-PMT monitor

// The base library's handler: read the section, mark it consumed, move to the next PID. The call is
// recorded once the filter has moved, so a test that waits for it may send the next PID's section.
int HandleOpmt(uint8_t* section, int length) {
  uint8_t* data = nullptr;
  int index = -1;
  EXPECT_EQ(Corv_Si_Arib_OpmtGetData(&data, &index), 1);
  EXPECT_EQ(data, section);
  Call call = {"opmt", {(section[3] << 8) | section[4], length}, ThreadName(), Bytes(section, section + length)};
  Corv_Si_Arib_OpmtResetData(index);
  Corv_Si_Arib_OpmtRestart(index);
  g_calls.Add(std::move(call));
  return 0;
}

int OpmtFilter() { return FilterOf(SI_OTHER_PMT); }

TEST(OtherPmt, ThePmtsOfTheStreamAreWatchedInTurn) {
  SiBoard si;
  ASSERT_EQ(Corv_Arib_SiRegistercallback(SI_CB_OTHER_PMT, reinterpret_cast<SiCallbackFunc>(HandleOpmt)), SI_OK);
  const uint32_t pids[] = {0x0101, 0x0102};
  Corv_Si_Arib_OpmtStart(0x40D0, pids, 2);
  ASSERT_GE(OpmtFilter(), 0);
  EXPECT_EQ(FilterPid(OpmtFilter()), 0x0101u);
  // Each section caught moves the filter on: first, second, first.
  const uint32_t order[] = {0x0101, 0x0102, 0x0101};
  for (size_t i = 0; i < 3; i++) {
    Bytes pmt = Section(0x02, static_cast<uint16_t>(order[i] & 0xFF), 0, 0, 0, 30, static_cast<uint8_t>(i));
    si.Inject(static_cast<uint16_t>(order[i]), pmt);
    ASSERT_TRUE(g_calls.WaitCount("opmt", i + 1)) << i;
    Call c = g_calls.Of("opmt")[i];
    EXPECT_EQ(c.args[0], static_cast<int>(order[i] & 0xFF));
    EXPECT_EQ(c.bytes, pmt);
    EXPECT_EQ(c.thread, "SITableThrd");
  }
  // The same transport stream again changes nothing.
  const int id = OpmtFilter();
  Corv_Si_Arib_OpmtStart(0x40D0, pids, 2);
  EXPECT_EQ(OpmtFilter(), id);
  EXPECT_EQ(FilterPid(id), 0x0102u);
}

TEST(OtherPmt, RestartsCycleThroughAtMostThirtyTwoPids) {
  SiBoard si;
  const uint32_t two[] = {0x0201, 0x0202};
  Corv_Si_Arib_OpmtStart(1, two, 2);
  std::vector<uint32_t> seen = {FilterPid(OpmtFilter())};
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(Corv_Si_Arib_OpmtRestart(0), TABLEFEED_OK);
    seen.push_back(FilterPid(OpmtFilter()));
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x0201, 0x0202, 0x0201, 0x0202}));

  std::vector<uint32_t> forty;
  for (uint32_t i = 0; i < 40; i++) forty.push_back(0x0300 + i);
  Corv_Si_Arib_OpmtStart(2, forty.data(), 40);
  EXPECT_EQ(FilterPid(OpmtFilter()), 0x0300u);
  for (int i = 1; i < 32; i++) {
    ASSERT_EQ(Corv_Si_Arib_OpmtRestart(0), TABLEFEED_OK);
    EXPECT_EQ(FilterPid(OpmtFilter()), 0x0300u + i);
  }
  ASSERT_EQ(Corv_Si_Arib_OpmtRestart(0), TABLEFEED_OK);
  EXPECT_EQ(FilterPid(OpmtFilter()), 0x0300u);  // the 33rd PID is not kept: back to the first

  Corv_Si_Arib_OpmtStop();
  EXPECT_EQ(OpmtFilter(), -1);
  EXPECT_EQ(Corv_Si_Arib_OpmtRestart(0), SI_ERR_BAD_ARGUMENT);
  const uint32_t none[] = {0};
  Corv_Si_Arib_OpmtStart(3, none, 1);  // no PID to watch
  EXPECT_EQ(OpmtFilter(), -1);
}

TEST(OtherPmt, TheOneSlotHoldsOneSectionWithinItsBuffer) {
  utiltest::MessageCapture log;
  trace_levels[SI_TRACE_MODULE] = 2;
  SiBoard si;
  Bytes a = Section(0x02, 1, 0, 0, 0, 40, 1), b = Section(0x02, 2, 0, 0, 0, 40, 2);
  Corv_Si_Arib_OpmtHandle(0, a.data(), static_cast<uint32_t>(a.size()));
  uint8_t* data = nullptr;
  int index = -1;
  ASSERT_EQ(Corv_Si_Arib_OpmtGetData(&data, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Bytes(data, data + a.size()), a);
  Corv_Si_Arib_OpmtHandle(0, b.data(), static_cast<uint32_t>(b.size()));
  EXPECT_TRUE(log.Contains("already has data, index=0"));
  EXPECT_EQ(Bytes(data, data + a.size()), a);
  Corv_Si_Arib_OpmtResetData(0);
  EXPECT_EQ(Corv_Si_Arib_OpmtGetData(&data, &index), 0);
  Bytes big = Section(0x02, 3, 0, 0, 0, SI_OPMT_BUFFER, 3);
  Corv_Si_Arib_OpmtHandle(0, big.data(), static_cast<uint32_t>(big.size()));
  EXPECT_TRUE(log.Contains("larger than its buffer, dropped"));
  EXPECT_EQ(Corv_Si_Arib_OpmtGetData(&data, &index), 0);
}

}  // namespace
}  // namespace sitest
