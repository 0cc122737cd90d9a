// CDT logo reception over the SI library and the demux path: the download data id the SDT names,
// the collection of a table's sections, the chain of analysed logos and their retrieval by type.
#include <unistd.h>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/paths.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {

// Carries logo tables from built sections to the toolkit's logo request. An analysed SDT gives
// _prgArib_CdtStart the download data id to filter on; CDT sections are then injected, and the
// update handler posts MSGTYPE_SEL_CDT once the table is complete. _prgArib_SiCdtSecdata turns the
// collected sections into the chain of logos and raises the logo event, after which
// _prgArib_SiGetCdtLogoData serves them by type. The steps depend on that order and share globals
// such as download_data_id and logo_type_info. Some tests skip the filter and hand sections
// straight to Base_CdtAnalyzeLocked.
struct SdtService {
  uint16_t id;
  Bytes descriptors;
  bool eit_schedule = false;
};
Bytes Sdt(uint16_t tsid, uint16_t onid, uint8_t version, const std::vector<SdtService>& services, uint8_t number,
          uint8_t last);
Bytes LogoDesc(uint8_t type, const Bytes& rest);

// A CDT section carrying one logo module.
Bytes Cdt(uint16_t ddid, uint8_t version, uint8_t number, uint8_t last, const Bytes& logo, const Bytes& descriptors = {},
          uint16_t logo_id = 0x123, uint16_t logo_version = 0x456) {
  Bytes body = {0x7F, 0xE0, 0x01, static_cast<uint8_t>(0xF0 | (descriptors.size() >> 8)),
                static_cast<uint8_t>(descriptors.size())};
  body.insert(body.end(), descriptors.begin(), descriptors.end());
  // The section number doubles as the logo type, so section 2 carries the logo of type 2. The logo
  // id has 9 bits, the version 12 and the size 16. Without descriptors the module starts at byte
  // 13 of the section, 8 header bytes and 5 body bytes in, and its size at byte 18.
  body.insert(body.end(), {number, static_cast<uint8_t>(0xFE | (logo_id >> 8)), static_cast<uint8_t>(logo_id),
                           static_cast<uint8_t>(0xF0 | (logo_version >> 8)), static_cast<uint8_t>(logo_version),
                           static_cast<uint8_t>(logo.size() >> 8), static_cast<uint8_t>(logo.size())});
  body.insert(body.end(), logo.begin(), logo.end());
  return tvtest::LongSection(0xC8, ddid, version, number, last, body);
}

namespace {

// Type 1 names both the logo and the download data id, with logo version 1.
Bytes Type1(uint16_t logo_id, uint16_t ddid) {
  return LogoDesc(1, {static_cast<uint8_t>(0xFE | (logo_id >> 8)), static_cast<uint8_t>(logo_id), 0xF0, 0x01,
                      static_cast<uint8_t>(ddid >> 8), static_cast<uint8_t>(ddid)});
}
// Type 2 carries only a logo id, so the download data id has to come from a type 1 descriptor with
// the same logo id.
Bytes Type2(uint16_t logo_id) { return LogoDesc(2, {static_cast<uint8_t>(0xFE | (logo_id >> 8)), static_cast<uint8_t>(logo_id)}); }

// The SDT and CDT callbacks are removed once the board has registered them, so a test decides when
// the update handlers run and finds their messages on the queue at once. The SDT records and the
// download data id outlive a board, so they are cleared on both sides of each test.
class CdtTest : public ::testing::Test {
 protected:
  CdtTest() {
    Base_SdtReset();
    InstallSelection();
    board_.reset(new BaseBoard());
    RegisterToolkit();
    Corv_Arib_SiDestroyCallback(SI_CB_SDT);
    Corv_Arib_SiDestroyCallback(SI_CB_CDT);
    download_data_id = 0;
  }
  ~CdtTest() override {
    _si_Arib_CdtStop();
    board_.reset();
    Base_SdtReset();
    ::unlink(plat::Path("/etc/arib/ServiceLogoInfo").c_str());
    download_data_id = 0;
  }
  // The SDT of the tuned stream, analysed.
  void TakeSdt(const std::vector<SdtService>& services) {
    // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(_si_Arib_SdtStart(0x7FE0), 1);
    board_->Inject(0x0011, Sdt(0x7FE0, 0x7FE0, 1, services, 0, 0));
    Si_Arib_NotifySdtUpdate(SI_SDT);
    ASSERT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_SDT}));
    ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);
    // Dropping the events raised by the SDT lets later counts cover the logo alone.
    g_events.Clear();
  }
  // The handler is called once, after the whole batch. An empty batch just calls it again, and an
  // empty result means that no message was posted.
  std::vector<int32_t> Deliver(const std::vector<Bytes>& sections) {
    for (const Bytes& s : sections) board_->Inject(0x0029, s);
    Si_Arib_NotifyCdtUpdate(SI_CDT);
    return Types(Drain(SEL_MS_QID));
  }

  std::unique_ptr<BaseBoard> board_;
};

// The cases run in order and share download_data_id. The third expects 0x3333 from the second
// case, not the 0x4444 of the service whose logo id differs.
TEST_F(CdtTest, TheDownloadDataIdComesFromTheCurrentServicesEntry) {
  const struct {
    const char* what;
    std::vector<SdtService> services;
    int result;
    uint16_t ddid;
  } cases[] = {
      {"its own type 1", {{0x0400, Type1(0x10, 0x1111)}, {0x0401, Type1(0x11, 0x2222)}}, 0, 0x2222},
      {"type 2 through another's type 1", {{0x0400, Type1(0x77, 0x3333)}, {0x0401, Type2(0x77)}}, 0, 0x3333},
      {"type 2 without a match keeps the last", {{0x0400, Type1(0x10, 0x4444)}, {0x0401, Type2(0x99)}}, 0, 0x3333},
      {"a simple logo starts nothing", {{0x0401, LogoDesc(3, {'A', 'B'})}}, 1, 0x3333},
      {"no entry of the current service", {{0x0400, Type1(0x10, 0x5555)}}, 0, 0x3333},
  };
  g_sel.service_id = 0x0401;
  for (const auto& c : cases) {
    TakeSdt(c.services);
    EXPECT_EQ(_prgArib_CdtStart(), c.result) << c.what;
    EXPECT_EQ(download_data_id, c.ddid) << c.what;
    // Both filters are stopped so that the next case can start them afresh and have its SDT, which
    // has the same version, taken.
    _si_Arib_CdtStop();
    _si_Arib_SdtStop();
  }
  EXPECT_EQ(_prgArib_CdtStart(), 0) << "the SDT records stay after its stop";
}

TEST_F(CdtTest, ATableOfThreeLogosIsCollectedAnalysedAndServedByType) {
  g_sel.service_id = 0x0400;
  TakeSdt({{0x0400, Type1(0x123, 0x0ABC)}});
  ASSERT_EQ(_prgArib_CdtStart(), 0);
  const Bytes logos[3] = {tvtest::CountingBytes(301, 0x10), tvtest::CountingBytes(7, 0x80), tvtest::CountingBytes(1000, 0)};
  EXPECT_TRUE(Deliver({Cdt(0x0ABC, 4, 0, 2, logos[0]), Cdt(0x0ABC, 4, 1, 2, logos[1])}).empty()) << "section 2 missing";
  EXPECT_EQ(Deliver({Cdt(0x0ABC, 4, 2, 2, logos[2])}), (std::vector<int32_t>{MSGTYPE_SEL_CDT}));
  ASSERT_EQ(_prgArib_SiCdtSecdata(), 0);
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFYLOGO_INDEX), 1u);
  // One bit for each logo type received: types 0, 1 and 2 give 1 + 2 + 4 = 7.
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFYLOGO_INDEX)[0].raw, Bytes{0x07});
  for (uint8_t type = 0; type < 3; type++) {
    // The fill value makes a write beyond data_size visible.
    Bytes buffer(ARIB_CDT_LOGO_MAX, 0xEE);
    TTK_LogoRequest request = {};
    request.logo_type = type;
    request.data = buffer.data();
    ASSERT_EQ(_prgArib_SiGetCdtLogoData(&request), 0) << int(type);
    EXPECT_EQ(request.original_network_id, 0x7FE0);
    EXPECT_EQ(request.logo_id, 0x123);
    EXPECT_EQ(request.logo_version, 0x456);
    ASSERT_EQ(request.data_size, logos[type].size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(request.data_size)), logos[type]);
    EXPECT_EQ(buffer[request.data_size], 0xEE) << "nothing past the logo";
  }
  Bytes buffer(16, 0xEE);
  TTK_LogoRequest request = {};
  request.logo_type = 4;
  request.data = buffer.data();
  // No logo of type 4 was sent, so the request fails, the size stays 0 and the buffer is
  // untouched.
  EXPECT_EQ(_prgArib_SiGetCdtLogoData(&request), 1);
  EXPECT_EQ(buffer, Bytes(16, 0xEE));
  EXPECT_EQ(request.data_size, 0u);

  // The filter now waits for another version: the next version is collected again.
  EXPECT_EQ(Deliver({Cdt(0x0ABC, 5, 0, 0, logos[1])}), (std::vector<int32_t>{MSGTYPE_SEL_CDT}));
  ASSERT_EQ(_prgArib_SiCdtSecdata(), 0);
  // The new table has section 0 alone. A mask of 1 instead of 7 shows that the chain was rebuilt,
  // not extended.
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFYLOGO_INDEX).back().raw, Bytes{0x01});
}

TEST_F(CdtTest, ATableOfSevenSectionsIsNeverComplete) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  g_sel.service_id = 0x0400;
  TakeSdt({{0x0400, Type1(0x123, 0x0ABC)}});
  ASSERT_EQ(_prgArib_CdtStart(), 0);
  std::vector<Bytes> sections;
  for (uint8_t n = 0; n <= 6; n++) sections.push_back(Cdt(0x0ABC, 1, n, 6, {1, 2, 3}));
  EXPECT_TRUE(Deliver(sections).empty());
  EXPECT_TRUE(log.Contains("buffer overflow"));
  // Calling the handler again without new sections must not complete the table either.
  EXPECT_TRUE(Deliver({}).empty());
}

TEST_F(CdtTest, ARefusedSectionLeavesTheChainAsItWas) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  Base_CdtBeginChain();
  const Bytes first = Cdt(0x0ABC, 1, 0, 4, Bytes(1500, 0xA0));
  ASSERT_EQ(Base_CdtAnalyzeLocked(first.data(), static_cast<uint32_t>(first.size())), 0);
  Bytes no_syntax = Cdt(0x0ABC, 1, 1, 3, {1});
  // Clears the top bit of byte 1, section_syntax_indicator.
  no_syntax[1] &= 0x7F;
  Bytes next = Cdt(0x0ABC, 1, 1, 3, {1});
  // Clears the lowest bit of byte 5, current_next_indicator.
  next[5] &= 0xFE;
  const struct {
    const char* what;
    Bytes section;
    const char* log;
  } cases[] = {
      {"section_syntax_indicator 0", no_syntax, "CDT:section_syntax_indicator ERROR!"},
      {"not current", next, "CDT:current_next_indicator ERROR!"},
      {"a section number past the last", Cdt(0x0ABC, 1, 4, 3, {1}), "CDT:section_number ERROR!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base_CdtAnalyzeLocked(c.section.data(), static_cast<uint32_t>(c.section.size())), 1) << c.what;
    EXPECT_TRUE(log.Contains(c.log)) << c.what;
  }
  // A logo size past the section.
  Bytes past = Cdt(0x0ABC, 1, 1, 3, {1, 2, 3, 4});
  // Raises the size from 4 to 0x1004, or 4100 bytes. The CRC is left as it was, since the section
  // goes directly to the analysis.
  past[13 + 5] = 0x10;
  EXPECT_EQ(Base_CdtAnalyzeLocked(past.data(), static_cast<uint32_t>(past.size())), 1);
  // The arena of 6200 bytes takes four logos of 1500 bytes with their records and refuses a fifth.
  for (uint8_t n = 1; n <= 3; n++) {
    // Four logos take 6000 bytes and leave 200 for their records; a fifth would need 7500 for the
    // data alone.
    const Bytes s = Cdt(0x0ABC, 1, n, 4, Bytes(1500, n));
    EXPECT_EQ(Base_CdtAnalyzeLocked(s.data(), static_cast<uint32_t>(s.size())), 0) << int(n);
  }
  const Bytes fifth = Cdt(0x0ABC, 1, 4, 4, Bytes(1500, 4));
  EXPECT_EQ(Base_CdtAnalyzeLocked(fifth.data(), static_cast<uint32_t>(fifth.size())), 1);
  // Section 4 was refused twice, once for its number and once for lack of room, so bit 4 must be
  // clear.
  EXPECT_EQ(logo_type_info, 0x0F) << "sections 0 to 3 taken";
}

TEST_F(CdtTest, ACorruptTableStartsTheReceptionOverFromTheSdt) {
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  g_sel.service_id = 0x0400;
  TakeSdt({{0x0400, Type1(0x123, 0x0ABC)}});
  ASSERT_EQ(_prgArib_CdtStart(), 0);
  Bytes past = Cdt(0x0ABC, 1, 0, 0, {1, 2, 3, 4});
  past[13 + 5] = 0x10;  // a logo larger than its section
  // This section travels the demux path, so it is rebuilt from its body, without the 8 header
  // bytes and the 4 CRC bytes, to get a CRC that matches the changed size.
  past = tvtest::LongSection(0xC8, 0x0ABC, 1, 0, 0, Bytes(past.begin() + 8, past.end() - 4));
  // Completeness depends on the section numbers, so the message is posted even for this table; the
  // bad size shows up only in the analysis.
  EXPECT_EQ(Deliver({past}), (std::vector<int32_t>{MSGTYPE_SEL_CDT}));
  EXPECT_EQ(_prgArib_SiCdtSecdata(), 1);
  EXPECT_TRUE(log.Contains("CDT:CDT data parse error!"));
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFYLOGO_INDEX), 0u);
  TTK_LogoRequest request = {};
  EXPECT_EQ(_prgArib_SiGetCdtLogoData(&request), 1);
  // The filter runs again for the same download data id.
  EXPECT_EQ(Deliver({Cdt(0x0ABC, 2, 0, 0, {9})}), (std::vector<int32_t>{MSGTYPE_SEL_CDT}));
  // No second _prgArib_CdtStart is needed, because the failed analysis has already restarted the
  // reception.
  EXPECT_EQ(_prgArib_SiCdtSecdata(), 0);
}

TEST_F(CdtTest, SyntheticTablesOfAnotherToolAreRefusedWithoutALogoModule) {
  TV_REQUIRE_FIXTURE(bin_path, "tsduck-test/test-063.compile.bin");
  utiltest::MessageCapture log;
  trace_levels[BASE_TRACE_MODULE] = 2;
  std::vector<Bytes> cdts;
  for (const Bytes& t : tftest::SplitSections(tvtest::ReadFile(bin_path)))
    if (t[0] == 0xC8) cdts.push_back(t);
  ASSERT_EQ(cdts.size(), 2u);
  // test-063.tstabdump.txt: download data ids 0x1234 and 0xDEAD, networks 0x5678 and 0xBEEF, data
  // types 0x9A and 0xF0; the first has no data module, the second 24 arbitrary bytes whose size
  // field (0xABCD) lies past the section.
  const struct {
    uint16_t ddid, onid;
    uint8_t data_type;
  } dump[] = {{0x1234, 0x5678, 0x9A}, {0xDEAD, 0xBEEF, 0xF0}};
  for (size_t i = 0; i < cdts.size(); i++) {
    const Bytes& c = cdts[i];
    // Bytes 3 and 4 are the table id extension, which holds the download data id. The network id
    // and the data type are the first body bytes, from byte 8 on.
    EXPECT_EQ((c[3] << 8) | c[4], dump[i].ddid);
    EXPECT_EQ((c[8] << 8) | c[9], dump[i].onid);
    EXPECT_EQ(c[10], dump[i].data_type);
    // A new chain for each section lets the type mask be checked for that section alone.
    Base_CdtBeginChain();
    EXPECT_EQ(Base_CdtAnalyzeLocked(c.data(), static_cast<uint32_t>(c.size())), 1) << i;
    EXPECT_EQ(logo_type_info, 0);
  }
  EXPECT_TRUE(log.Contains("buffer overflow"));
}

}  // namespace
}  // namespace basetest
