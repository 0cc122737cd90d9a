// The current PMT's default content and emergency information, and the PAT's temporary services,
// read from the base library's records after real sections went through the simulated
// demultiplexer, the section library and the base library's table handlers. The default content
// of TSDuck's terrestrial capture test-062 is compared with what its table dump shows.
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "board.h"
#include "corv_select.h"
#include "corv_si.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The section and base libraries over the simulated demultiplexer, with the real selection
// manager's record of the tuned service (program number = service id) so the PAT and PMT
// handlers take the tables.
class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.reset(new tftest::Board());
    ASSERT_EQ(TABLEFEED_OK, board_->Init());
    Corv_Si_Arib_Init();
    ASSERT_EQ(ARIB_SUCCESS, COM_Arib_Initilze_msg());
    _selArib_InstallHooks();
    Corv_Arib_BaseCbInialize();
    ASSERT_EQ(0, _selArib_SvListMemoryAllocate(16, 48));
  }
  void TearDown() override {
    _si_Arib_PatStop();
    _si_Arib_PmtStop();
    gSelMngInfo.fCurService = nullptr;
    COM_Arib_Del_Msg_Thread();
    Corv_Si_Arib_Exit();
    for (int index = 0; index < SI_CALLBACK_SLOTS; index++) Corv_Arib_SiDestroyCallback(index);
    Corv_Arib_BaseRegistercallback(nullptr);
    _selArib_SvListMemoryFree();
    board_.reset();
  }
  // The tuned service: program `program` on a physical channel.
  void Tune(uint16_t program) {
    ServiceListInfo s{};
    s.service_id = program;
    s.service_type = 1;
    s.chan_physical_num = 27;
    gServiceList[0] = s;
    _selArib_SetAllServiceNum();
    gSelMngInfo.fCurService = &gServiceList[0];
  }
  void Feed(uint16_t pid, const Bytes& section) {
    board_->model().InjectSection(pid, section.data(), section.size());
    ASSERT_TRUE(board_->Settle());
    ASSERT_EQ(SI_OK, Corv_Si_Arib_FlushSectionData(0, SI_BAD_TABLE));
    Drain();
  }
  // The PMT on `pid` analysed as the selection task would on its message.
  void TakePmt(uint16_t pid, const Bytes& section) {
    ASSERT_EQ(1, _si_Arib_PmtStart(pid, 1));
    Feed(pid, section);
    ASSERT_EQ(1, _si_Arib_PmtAnalize());
  }
  static void Drain() {
    int32_t type = 0, size = ARIB_MSG_MAX_DATA;
    uint8_t data[ARIB_MSG_MAX_DATA];
    while (Arib_MessageReceive_Async(SEL_MS_QID, &type, data, &size) == ARIB_SUCCESS) size = ARIB_MSG_MAX_DATA;
  }

 private:
  std::unique_ptr<tftest::Board> board_;
};

// ------------------------------------------------------------------ sections written here

struct Stream {
  uint8_t type;
  uint16_t pid;
  int tag;  // -1: no stream identifier descriptor
};

Bytes Pmt(uint16_t program, const std::vector<Stream>& streams, const Bytes& program_info = {}) {
  Bytes body = {0xE1, 0xFF, static_cast<uint8_t>(0xF0 | (program_info.size() >> 8)),
                static_cast<uint8_t>(program_info.size())};
  body.insert(body.end(), program_info.begin(), program_info.end());
  for (const Stream& s : streams) {
    Bytes es;
    if (s.tag >= 0) es = {0x52, 1, static_cast<uint8_t>(s.tag)};
    body.push_back(s.type);
    body.push_back(static_cast<uint8_t>(0xE0 | (s.pid >> 8)));
    body.push_back(static_cast<uint8_t>(s.pid));
    body.push_back(static_cast<uint8_t>(0xF0 | (es.size() >> 8)));
    body.push_back(static_cast<uint8_t>(es.size()));
    body.insert(body.end(), es.begin(), es.end());
  }
  return tvtest::LongSection(0x02, program, 1, 0, 0, body);
}

// An emergency information descriptor for one service and its 12-bit area codes.
Bytes Ews(uint16_t service_id, bool start, bool level, const std::vector<uint16_t>& areas) {
  Bytes d = {0xFC, 0, static_cast<uint8_t>(service_id >> 8), static_cast<uint8_t>(service_id),
             static_cast<uint8_t>((start ? 0x80 : 0) | (level ? 0x40 : 0) | 0x3F),
             static_cast<uint8_t>(areas.size() * 2)};
  for (uint16_t a : areas) {
    d.push_back(static_cast<uint8_t>(a >> 4));
    d.push_back(static_cast<uint8_t>(((a & 0xF) << 4) | 0xF));
  }
  d[1] = static_cast<uint8_t>(d.size() - 2);
  return d;
}

std::vector<std::vector<int>> Content() {
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  uint8_t count = 0xEE;
  if (Corv_Ttk_Arib_GetDefaultContent(entries, &count) != 0) return {{-1}};
  std::vector<std::vector<int>> out;
  for (int i = 0; i < count; i++)
    out.push_back({entries[i].kind, entries[i].component_tag, entries[i].pid, entries[i].stream_type});
  return out;
}

TEST_F(TablesTest, NoPmtYetGivesOneAndLeavesTheCountAlone) {
  TTK_DefaultContentEntry entries[TTK_DEFAULT_CONTENT_MAX];
  uint8_t count = 0xEE;
  utiltest::MessageCapture log;
  ttkfake::TraceLevel trace(2);
  EXPECT_EQ(1u, Corv_Ttk_Arib_GetDefaultContent(entries, &count));
  EXPECT_EQ(0xEE, count);
  EXPECT_TRUE(log.Contains("receive PMT error"));
  TTK_EWSInfoRecord ews;
  EXPECT_EQ(1u, TTK_EWS_GetEWSInfo(&ews));
  EXPECT_EQ(1u, TTK_EWS_GetEWSInfo(nullptr));
}

TEST_F(TablesTest, StreamTypesDecideVideoAndAudioAndTheListHoldsAtMostFifteen) {
  Tune(0x0401);
  // Twenty audio streams each with its own tag, behind a video stream: sixteen candidates.
  std::vector<Stream> streams = {{0x1B, 0x100, 0x00}};
  for (int i = 0; i < 20; i++) streams.push_back({0x0F, static_cast<uint16_t>(0x110 + i), 0x10 + i});
  TakePmt(0x1F0, Pmt(0x0401, streams));
  const auto content = Content();
  ASSERT_EQ(15u, content.size());
  EXPECT_EQ((std::vector<int>{1, 0x00, 0x100, 0x1B}), content[0]);
  EXPECT_EQ((std::vector<int>{2, 0x1D, 0x11D, 0x0F}), content[14]);

  // An MPEG-2 video stream under an audio tag is video; AAC under a caption tag is audio.
  TakePmt(0x1F0, Pmt(0x0401, {{0x02, 0x120, 0x10}, {0x0F, 0x130, 0x30}, {0x06, 0x138, 0x38}}));
  EXPECT_EQ((std::vector<std::vector<int>>{{1, 0x10, 0x120, 0x02}, {2, 0x30, 0x130, 0x0F}, {4, 0x38, 0x138, 0x06}}),
            Content());
}

TEST_F(TablesTest, EmergencyInformationNeedsAreaCodes) {
  Tune(0x0401);
  TakePmt(0x1F0, Pmt(0x0401, {{0x02, 0x100, 0x00}}, Ews(0x0401, true, false, {0x123, 0xABC})));
  TTK_EWSInfoRecord ews;
  std::memset(&ews, 0, sizeof ews);
  ASSERT_EQ(0u, TTK_EWS_GetEWSInfo(&ews));
  EXPECT_EQ(0x0401, ews.service_id);
  EXPECT_EQ(1, ews.start_end_flag);
  EXPECT_EQ(0, ews.signal_level);
  ASSERT_EQ(2, ews.area_count);
  EXPECT_EQ(0x123, ews.area_code[0]);
  EXPECT_EQ(0xABC, ews.area_code[1]);

  // A service id but no area code: refused, the record untouched.
  TakePmt(0x1F0, Pmt(0x0401, {{0x02, 0x100, 0x00}}, Ews(0x0401, true, true, {})));
  std::memset(&ews, 0x5A, sizeof ews);
  EXPECT_EQ(1u, TTK_EWS_GetEWSInfo(&ews));
  EXPECT_EQ(0x5A5A, ews.service_id);
}

// TSDuck's dump: per PMT its program and, per elementary stream, type, PID and component tag.
struct DumpStream {
  int type, pid, tag = -1;
};
std::map<int, std::vector<DumpStream>> ReadPmtDump(const std::string& path) {
  std::ifstream in(path);
  std::map<int, std::vector<DumpStream>> pmts;
  std::string line, table;
  int program = -1;
  while (std::getline(in, line)) {
    if (line.rfind("* ", 0) == 0) {
      table = line.substr(2, line.find(',') - 2);
      program = -1;
    } else if (table == "PMT" && line.find("Program: 0x") != std::string::npos) {
      program = std::stoi(line.substr(line.find("Program: 0x") + 11), nullptr, 16);
    } else if (program >= 0 && line.find("Elementary stream: type 0x") != std::string::npos) {
      DumpStream s;
      s.type = std::stoi(line.substr(line.find("type 0x") + 7), nullptr, 16);
      s.pid = std::stoi(line.substr(line.find("PID: 0x") + 7), nullptr, 16);
      pmts[program].push_back(s);
    } else if (program >= 0 && line.find("Component tag: 0x") != std::string::npos && !pmts[program].empty()) {
      pmts[program].back().tag = std::stoi(line.substr(line.find("Component tag: 0x") + 17), nullptr, 16);
    }
  }
  return pmts;
}

// What the dump's streams give as default content: in PMT order, the streams that carry a default
// component tag of ARIB's operation (full service: video 0x00, audio 0x10, captions 0x30,
// superimposed text 0x38, data 0x40; partial reception: video 0x81, audio 0x83 and 0x85); MPEG
// video and AAC stream types decide the kind over the tag.
std::vector<std::vector<int>> Expected(const std::vector<DumpStream>& streams) {
  const std::map<int, int> defaults = {{0x00, 1}, {0x10, 2}, {0x30, 3}, {0x38, 4},
                                       {0x40, 5}, {0x81, 1}, {0x83, 2}, {0x85, 2}};
  std::vector<std::vector<int>> out;
  for (const DumpStream& s : streams) {
    auto d = defaults.find(s.tag);
    if (d == defaults.end()) continue;
    const int kind = (s.type == 1 || s.type == 2) ? 1 : s.type == 0x0F ? 2 : d->second;
    out.push_back({kind, s.tag, s.pid, s.type});
  }
  return out;
}

TEST_F(TablesTest, TheTerrestrialCapturesPmtsGiveTheDefaultContentItsDumpShows) {
  TV_REQUIRE_FIXTURE(bin_path, "tsduck-test/test-062.tstables.bin");
  TV_REQUIRE_FIXTURE(dump_path, "tsduck-test/test-062.tstabdump.txt");
  const std::vector<Bytes> tables = tftest::SplitSections(tvtest::ReadFile(bin_path));
  const auto dump = ReadPmtDump(dump_path);
  std::map<int, uint16_t> pmt_pids;  // from the capture's PAT
  for (const Bytes& t : tables)
    if (t[0] == 0x00)
      for (size_t at = 8; at + 4 + 4 <= t.size(); at += 4) {
        const int program = (t[at] << 8) | t[at + 1];
        if (program != 0) pmt_pids[program] = static_cast<uint16_t>(((t[at + 2] & 0x1F) << 8) | t[at + 3]);
      }
  int checked = 0;
  for (const Bytes& t : tables) {
    if (t[0] != 0x02) continue;
    const int program = (t[3] << 8) | t[4];
    if (!dump.count(program) || !pmt_pids.count(program)) continue;
    SCOPED_TRACE("program " + std::to_string(program));
    Tune(static_cast<uint16_t>(program));
    TakePmt(pmt_pids[program], t);
    // The engineering service's PMT carries no default component: an empty list, result 0.
    const auto expected = Expected(dump.at(program));
    EXPECT_EQ(expected, Content());
    ASSERT_EQ(1, _si_Arib_PmtStop());
    if (!expected.empty()) checked++;
  }
  EXPECT_GE(checked, 3) << "the full service (two PMT versions) and the partial-reception service";
}

TEST_F(TablesTest, TemporaryServicesComeFromTheReceivedPat) {
  AribPatSpecial services;
  std::memset(&services, 0x5A, sizeof services);
  EXPECT_EQ(1u, Corv_Ttk_Arib_GetTemporaryServiceInfo(&services)) << "no PAT";
  Tune(0x0401);
  ASSERT_EQ(1, _si_Arib_PatStart());
  const Bytes pat = tvtest::LongSection(0x00, 0x7FE1, 1, 0, 0, {0x00, 0x00, 0xE0, 0x10, 0x04, 0x01, 0xE1, 0xF0});
  Feed(0x0000, pat);
  ASSERT_EQ(1, _si_Arib_PatAnalize());
  {
    // What the PAT handling found when it listed a temporary service (written here as it writes it).
    pthread_mutex_lock(&gSiAribPatMut);
    gSiAribPatSpecial = AribPatSpecial{};
    pthread_mutex_unlock(&gSiAribPatMut);
  }
  EXPECT_EQ(1u, Corv_Ttk_Arib_GetTemporaryServiceInfo(&services)) << "none listed";
  EXPECT_EQ(0x5A, services.fnum);
  pthread_mutex_lock(&gSiAribPatMut);
  gSiAribPatSpecial.fnum = 2;
  gSiAribPatSpecial.entries[0] = {283, 1, 0x0405, 0xA1};
  gSiAribPatSpecial.entries[1] = {284, 2, 0x0406, 0xA2};
  pthread_mutex_unlock(&gSiAribPatMut);
  ASSERT_EQ(0u, Corv_Ttk_Arib_GetTemporaryServiceInfo(&services));
  EXPECT_EQ(2, services.fnum);
  EXPECT_EQ(0x0406, services.entries[1].service_id);
  EXPECT_EQ(0xA2, services.entries[1].service_type);
}

TEST_F(TablesTest, NewProgrammesComeFromTheReceivedPatsOfTheStream) {
  pthread_mutex_lock(&gSiAribPatMut);
  gSiAribPatListData = AribPatListData{};  // no earlier PAT
  pthread_mutex_unlock(&gSiAribPatMut);
  AribPatNewProgram programs;
  std::memset(&programs, 0x5A, sizeof programs);
  const AribPatNewProgram untouched = programs;
  EXPECT_EQ(1u, Corv_Ttk_Arib_GetNewProgram(&programs)) << "no PAT";
  Tune(0x0401);
  ASSERT_EQ(1, _si_Arib_PatStart());
  Feed(0x0000, tvtest::LongSection(0x00, 0x7FE1, 1, 0, 0, {0x00, 0x00, 0xE0, 0x10, 0x04, 0x01, 0xE1, 0xF0}));
  ASSERT_EQ(1, _si_Arib_PatAnalize());
  EXPECT_EQ(1u, Corv_Ttk_Arib_GetNewProgram(&programs)) << "the first PAT: nothing new";
  EXPECT_EQ(0, std::memcmp(&programs, &untouched, sizeof programs));

  // The next version of the stream's PAT adds two programmes.
  ASSERT_EQ(1, _si_Arib_PatStop());
  ASSERT_EQ(1, _si_Arib_PatStart());
  Feed(0x0000, tvtest::LongSection(0x00, 0x7FE1, 2, 0, 0,
                                   {0x00, 0x00, 0xE0, 0x10, 0x04, 0x03, 0xE1, 0xF2, 0x04, 0x01, 0xE1, 0xF0,
                                    0x04, 0x02, 0xE1, 0xF1}));
  ASSERT_EQ(1, _si_Arib_PatAnalize());
  ASSERT_EQ(0u, Corv_Ttk_Arib_GetNewProgram(&programs));
  ASSERT_EQ(2, programs.count);
  EXPECT_EQ(0x0403, programs.program_numbers[0]);
  EXPECT_EQ(0x0402, programs.program_numbers[1]);

  // A channel change stops the PAT: nothing to read until the next one.
  ASSERT_EQ(1, _si_Arib_PatStop());
  EXPECT_EQ(1u, Corv_Ttk_Arib_GetNewProgram(&programs));
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_Arib_GetNewProgram(nullptr));
  testing::internal::GetCapturedStdout();
}

// ------------------------------------------------------------------ the area code

TEST(AreaCode, AChangeIsStoredOnceAndMarksTheUserPreferences) {
  const uint16_t saved = sysInfo.UserPref.ews_area_code;
  uint16_t code = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(1501u, Corv_Ttk_EWS_Get_AreaCode(nullptr));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("pAreaCode!=((void *)0)"));
  sysInfo.UserPref.ews_area_code = 13;
  ttk::ForgetPendingItems();
  EXPECT_EQ(0u, Corv_Ttk_EWS_Set_AreaCode(13));
  EXPECT_EQ(0u, TTK_CFG_PendingItems() & (1u << TTK_CFG_USERPREF)) << "unchanged: nothing to save";
  EXPECT_EQ(0u, Corv_Ttk_EWS_Set_AreaCode(27));
  EXPECT_NE(0u, TTK_CFG_PendingItems() & (1u << TTK_CFG_USERPREF));
  EXPECT_EQ(0u, Corv_Ttk_EWS_Get_AreaCode(&code));
  EXPECT_EQ(27, code);
  sysInfo.UserPref.ews_area_code = saved;
  ttk::ForgetPendingItems();
}

}  // namespace
