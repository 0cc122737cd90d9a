// Frequency-list and logo announcements as broadcast: SDTT sections played through the simulated
// demultiplexer into the SI and base libraries, whose own analysis the handlers read; and another
// tool's synthetic SDTTs, which announce no module and leave every record as it was.
#include <cstring>
#include <memory>
#include <vector>

#include "board.h"  // the tablefeed test board: sections of a dump
#include "ttk_freqlogo_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_sdtt_feed.h"
#include "ttk_section_internal.h"
#include "ttk_sys.h"
#include "tvtest/tvtest.h"

namespace {

using flfake::W;
using Bytes = std::vector<uint8_t>;

class FreqLogoFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flfake::Reset();
    ttk::SetSdttCalls(nullptr);  // the base library's own analysis
    W().areas = {23, 24};
    W().own_area = 23;
    ttk::ForgetUICallback();
    Corv_Ttk_SYS_InstallUICallback(flfake::Application);
    ttk::ForgetPendingItems();
    feed_.reset(new ttksdtt::Feed);
  }
  void TearDown() override {
    feed_.reset();
    ttk::ForgetUICallback();
    ttk::ForgetPendingItems();
    flfake::Remove();
  }
  // Delivers one table and hands its notice to both handlers, as the toolkit's callback would
  // for the table's maker and model.
  void Announce(const Bytes& section) {
    const uint32_t length = feed_->Deliver({section});
    ASSERT_GT(length, 0u);
    TTK_SDTTResult n{};
    n.word1 = length;
    n.maker_id = section[3];
    n.model_id = section[4];
    TTK_Freq_NotifySDTT(&n, n.maker_id);
    TTK_BSCSLogo_NotifySDTT(&n);
  }
  std::unique_ptr<ttksdtt::Feed> feed_;
};

ttksdtt::Table Announcement(uint8_t model, std::vector<ttksdtt::Module> modules, uint32_t time_out) {
  ttksdtt::Table t;
  t.maker = 0xFF;
  t.model = model;
  t.original_network_id = 4;
  t.ts_id = 0x4010;
  t.service_id = 0x0929;
  ttksdtt::Content c;
  c.target_version = 3;
  c.new_version = 9;
  ttksdtt::Dld d;
  d.time_out = time_out;
  d.modules = std::move(modules);
  c.dlds = {d};
  t.contents = {c};
  return t;
}

TEST_F(FreqLogoFeedTest, ABroadcastLogoAnnouncementRecordsItsLogoModules) {
  Announce(ttksdtt::Section(Announcement(
      0xFE, {{0x0010, 2048, flfake::NameDescriptor("DATA")}, {0x0011, 4096, flfake::NameDescriptor("LOGO")}}, 3600)));
  ASSERT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
  const TTK_DownloadRecord& bs = sysInfo.UserPref.download[2];
  ASSERT_EQ(flfake::ModuleCount(bs), 1);
  EXPECT_EQ(flfake::ModuleAt(bs, 0).module_id, 0x0011);
  EXPECT_EQ(flfake::ModuleAt(bs, 0).module_size, 4096u);
  EXPECT_EQ(flfake::ModuleAt(bs, 0).version, 3);
  EXPECT_EQ(flfake::Dii(bs), 1200u);
  EXPECT_EQ(bs.source, 154u);
  EXPECT_EQ(bs.received_version, 9);
}

TEST_F(FreqLogoFeedTest, ABroadcastListAnnouncementRecordsTheServedAreasModules) {
  Announce(ttksdtt::Section(Announcement(0xF8,
                                         {{0x57, 900, flfake::ControlDescriptor(4)},
                                          {0x58, 800, flfake::ControlDescriptor(2)},
                                          {0x60, 700, flfake::ControlDescriptor(1)}},
                                         700)));
  ASSERT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
  const TTK_DownloadRecord& lists = sysInfo.UserPref.download[1];
  ASSERT_EQ(flfake::ModuleCount(lists), 2);
  EXPECT_EQ(flfake::ModuleAt(lists, 0).module_id, 0x57);
  EXPECT_EQ(flfake::ModuleAt(lists, 1).module_id, 0x58);
  EXPECT_EQ(flfake::Dii(lists), 600u);
  EXPECT_EQ(lists.received_version, 4);  // the own area's list version
}

TEST_F(FreqLogoFeedTest, AnotherToolsTablesAreReadInsideTheAnalysisAndRecordNothing) {
  TV_REQUIRE_FIXTURE(path, "tsduck-test/test-063.compile.bin");
  const Bytes all = tvtest::ReadFile(path);
  const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(sysInfo.UserPref.download),
                                    reinterpret_cast<const uint8_t*>(sysInfo.UserPref.download + 4));
  int tables = 0;
  for (const Bytes& section : tftest::SplitSections(all)) {
    if (section[0] != 0xC3) continue;
    tables++;
    Announce(section);
  }
  EXPECT_EQ(tables, 2);
  EXPECT_TRUE(W().reasons.empty());
  const std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(sysInfo.UserPref.download),
                                   reinterpret_cast<const uint8_t*>(sysInfo.UserPref.download + 4));
  EXPECT_EQ(before, after);
}

}  // namespace
