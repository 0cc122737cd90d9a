// The start-up agreement of the three digital channel tables with the service stores: table files
// written by the configuration store, service lists and satellite services answered by fakes of
// the channel module, the selection manager and the satellite database.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "platform/paths.h"
#include "ttk_fakes.h"
#include "ttk_internal.h"
#include "tvtest/tvtest.h"

namespace {

using Calls = std::vector<std::string>;

// What the stores hold and what the table files say.
struct World {
  std::vector<ServiceListInfo> list;  // in three-digit order; handed over reversed
  std::vector<TTK_ChanEntry> air;     // table entries 1..n
  std::vector<uint16_t> bs_services, bs_table, cs_services, cs_table;
  bool air_file = true, bs_file = true, cs_file = true;
  bool air_count_200 = false;  // a terrestrial file of 200 channels instead
};

ServiceListInfo Service(int i) {
  ServiceListInfo s{};
  s.chan_3digit_num = static_cast<uint16_t>(100 + 10 * i);
  s.service_id = static_cast<uint16_t>(0x0400 + 8 * i);
  s.chan_physical_num = static_cast<uint8_t>(13 + i / 2);
  s.network_id = s.ts_id = s.original_network_id = static_cast<uint16_t>(0x7FE0 + i / 2);
  s.rate_type = (i == 2 || i == 7) ? 1 : 0;  // partial reception
  s.service_type = 1;
  return s;
}

TTK_ChanEntry EntryOf(const ServiceListInfo& s) {
  TTK_ChanEntry e{};
  e.keynum = s.chan_3digit_num;
  e.branch_num = s.branch_num;
  e.ChanNo = s.chan_physical_num;
  e.service_id = s.service_id;
  e.network_id = s.network_id;
  e.ts_id = s.ts_id;
  e.original_network_id = s.original_network_id;
  e.flags = TTK_CHAN_VALID | TTK_CHAN_BSKIP;  // a user's setting the file keeps
  return e;
}

// Ten terrestrial services, two of them partial reception, and a table of the other eight; twelve
// BS and five CS services with tables that match.
World Baseline() {
  World w;
  for (int i = 0; i < 10; i++) {
    w.list.push_back(Service(i));
    if (w.list.back().rate_type != 1) w.air.push_back(EntryOf(w.list.back()));
  }
  for (uint16_t k = 0; k < 12; k++) w.bs_services.push_back(static_cast<uint16_t>(101 + 2 * k));
  for (uint16_t k = 0; k < 5; k++) w.cs_services.push_back(static_cast<uint16_t>(0x200 + 3 * k));
  w.bs_table = w.bs_services;
  w.cs_table = w.cs_services;
  return w;
}

class ServiceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_level_ = trace_levels[TTK_TRACE_MODULE];
    trace_levels[TTK_TRACE_MODULE] = 5;
    Clean();
  }
  void TearDown() override {
    Clean();
    trace_levels[TTK_TRACE_MODULE] = saved_level_;
  }
  static void Clean() {
    for (const char* f : {ttk::kIsdbtFile, ttk::kBsFile, ttk::kCsFile}) unlink(plat::Path(f).c_str());
    ttk::ForgetPendingItems();
    std::memset(&sysInfo, 0, sizeof sysInfo);
    ttkfake::Scripted() = ttkfake::Script{};
    ttkfake::Reset();
  }
  // Writes the table files of the world and hands its services to the fakes; the record is then
  // empty again, as at start-up.
  static void Install(const World& w) {
    std::memset(&sysInfo, 0, sizeof sysInfo);
    for (size_t k = 0; k < w.air.size(); k++) sysInfo.AirChan[k + 1] = w.air[k];
    sysInfo.AirChanTotal = static_cast<uint32_t>(w.air.size());
    for (size_t k = 0; k < w.bs_table.size(); k++) sysInfo.BSChan[k + 1].service_id = w.bs_table[k];
    sysInfo.BSChanTotal = static_cast<uint16_t>(w.bs_table.size());
    for (size_t k = 0; k < w.cs_table.size(); k++) sysInfo.CSChan[k + 1].service_id = w.cs_table[k];
    sysInfo.CSChanTotal = static_cast<uint16_t>(w.cs_table.size());
    if (w.air_file) {
      ASSERT_EQ(0u, TTK_CFG_SaveChanISDBTInfo());
    }
    if (w.bs_file) {
      ASSERT_EQ(0u, TTK_CFG_SaveChanBSInfo());
    }
    if (w.cs_file) {
      ASSERT_EQ(0u, TTK_CFG_SaveChanCSInfo());
    }
    if (w.air_count_200) {
      // The terrestrial magic with 200 channels: more than the table holds.
      std::vector<uint8_t> image(8 + 40 * 201, 0);
      const uint8_t head[8] = {0x06, 0x66, 0x66, 0x66, 0, 0, 0, 200};
      std::copy(head, head + 8, image.begin());
      ASSERT_EQ(0, Corv_Util_WriteConfig(ttk::kIsdbtFile, image.data(), static_cast<unsigned>(image.size())));
    }
    std::memset(&sysInfo, 0, sizeof sysInfo);
    ttkfake::Script& s = ttkfake::Scripted();
    s.service_list.assign(w.list.rbegin(), w.list.rend());
    s.sat_service_ids[0] = w.bs_services;
    s.sat_service_ids[1] = w.cs_services;
  }
  static Calls Rebuilds() {
    Calls rebuilds;
    for (const std::string& c : ttkfake::Calls())
      if (c.rfind("Add", 0) == 0) rebuilds.push_back(c);
    return rebuilds;
  }
  int saved_level_ = 0;
};

TEST_F(ServiceListTest, TablesKeptOnlyWhileTheyMatchTheirStores) {
  struct Case {
    const char* what;
    void (*change)(World&);
    uint32_t result;
    Calls rebuilds;
    uint32_t air, bs, cs;  // the counts afterwards
    const char* logged;    // a line that must be logged, or null
    const char* not_logged;
  };
  const Case cases[] = {
      {"all match", [](World&) {}, 0, {}, 8, 12, 5, "Load ISDBT channel success.", "Need reload"},
      {"mobile services have no entry", [](World&) {}, 0, {}, 8, 12, 5, "Mobile service.", nullptr},
      {"a ninth entry is not checked", [](World& w) { w.air.push_back(EntryOf(Service(20))); }, 0, {}, 9, 12, 5,
       "Load ISDBT channel success.", nullptr},
      {"seven entries", [](World& w) { w.air.pop_back(); }, 0, {"AddAllAirDigital"}, 7, 12, 5,
       "base service > air digital channel, need reload.", "Load ISDBT channel success."},
      {"five services, six entries",
       [](World& w) {
         w.list.resize(5);
         w.air.resize(6);
       },
       0, {"AddAllAirDigital"}, 6, 12, 5, "Need reload air digital channel.", "Mobile service."},  // no walk
      {"entry 3 on another transport stream", [](World& w) { w.air[2].ts_id ^= 1; }, 0, {"AddAllAirDigital"}, 8, 12, 5,
       "AribDigitalService[3].service_id:1048,AirChanServiceID(3):1048.", "Load ISDBT channel success."},
      {"entry 5 with another three-digit number", [](World& w) { w.air[4].keynum++; }, 0, {"AddAllAirDigital"}, 8, 12,
       5, "AirChanServiceID(5)", nullptr},
      {"one three-digit number, two branches",
       [](World& w) {
         w.list[4].chan_3digit_num = w.list[3].chan_3digit_num;
         w.list[4].branch_num = 1;
         w.air[3] = EntryOf(w.list[4]);  // entries 3 and 4 hold branches 0 and 1
       },
       0, {}, 8, 12, 5, "Load ISDBT channel success.", nullptr},
      {"no terrestrial table file", [](World& w) { w.air_file = false; }, 0, {"AddAllAirDigital"}, 0, 12, 5,
       "Need reload air digital channel.", "servicenum=10"},
      {"a terrestrial file of 200 channels",
       [](World& w) {
         w.air_file = false;
         w.air_count_200 = true;
       },
       0, {"AddAllAirDigital"}, 0, 12, 5, "Need reload air digital channel.", "servicenum=10"},
      {"terrestrial store not loaded", [](World&) { ttkfake::Scripted().load_service_list_result = 4004; }, 0, {}, 0,
       12, 5, "load ISDBT fail!", "servicenum=10"},
      {"terrestrial list not had", [](World&) { ttkfake::Scripted().get_service_list_result = 1501; }, 0, {}, 0, 12, 5,
       "Load from BASE service failure.", nullptr},
      {"no services, empty table",
       [](World& w) {
         w.list.clear();
         w.air.clear();
       },
       0, {}, 0, 12, 5, "Load ISDBT channel success.", nullptr},
      {"BS: twelve entries, eleven services", [](World& w) { w.bs_services.pop_back(); }, 0, {"AddBSCSDigital 1"}, 8,
       12, 5, "Need reload BS channel.", "Load BS channel success."},
      {"BS: service 4 replaced", [](World& w) { w.bs_services[4] = 999; }, 0, {"AddBSCSDigital 1"}, 8, 12, 5,
       "Service[4].serviceid:999,BSChanServiceID(5):109.", nullptr},
      {"BS: query fails, CS goes on", [](World&) { ttkfake::Scripted().sat_query_result[0] = 1015; }, 0, {}, 8, 0, 5,
       "Load from SAT service failure.", "Need reload"},
      {"BS: store not loaded", [](World&) { ttkfake::Scripted().load_bscs_result[0] = 1016; }, 0, {}, 8, 0, 5,
       "load BS fail!", "servicenum=12,BSChanTotal"},
      {"BS: no table file", [](World& w) { w.bs_file = false; }, 0, {"AddBSCSDigital 1"}, 8, 0, 5,
       "Need reload BS channel.", "servicenum=12,BSChanTotal"},
      {"BS: no services, empty table",
       [](World& w) {
         w.bs_services.clear();
         w.bs_table.clear();
       },
       0, {}, 8, 0, 5, "Load BS channel success.", nullptr},
      {"CS: service 0 replaced", [](World& w) { w.cs_services[0] = 1; }, 0, {"AddBSCSDigital 2"}, 8, 12, 5,
       "Need reload CS channel.", "Service[0]"},
      {"CS: more services than entries", [](World& w) { w.cs_services.push_back(0x300); }, 0, {"AddBSCSDigital 2"},
       8, 12, 5, "Need reload CS channel.", "Load CS channel success."},
      {"CS: store not loaded", [](World&) { ttkfake::Scripted().load_bscs_result[1] = 1016; }, 1016, {}, 8, 12, 0,
       "load CS fail!", nullptr},
      {"CS: query fails", [](World&) { ttkfake::Scripted().sat_query_result[1] = 1006; }, 1006, {}, 8, 12, 0,
       "Load from SAT service failure.", nullptr},
      {"everything rebuilt",
       [](World& w) {
         w.air_file = w.bs_file = w.cs_file = false;
       },
       0, {"AddAllAirDigital", "AddBSCSDigital 1", "AddBSCSDigital 2"}, 0, 0, 0, nullptr, "success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clean();
    World w = Baseline();
    c.change(w);
    Install(w);
    utiltest::MessageCapture log;
    EXPECT_EQ(c.result, TTK_CFG_LoadServiceInfo(13, 3));
    EXPECT_EQ(c.rebuilds, Rebuilds());
    EXPECT_EQ(c.air, sysInfo.AirChanTotal);
    EXPECT_EQ(c.bs, sysInfo.BSChanTotal);
    EXPECT_EQ(c.cs, sysInfo.CSChanTotal);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    if (c.not_logged) {
      EXPECT_FALSE(log.Contains(c.not_logged)) << c.not_logged;
    }
    // A kept table is the file's, with the user's flags.
    if (c.rebuilds.empty() && c.air > 0) {
      EXPECT_EQ(w.air[c.air - 1].service_id, sysInfo.AirChan[c.air].service_id);
      EXPECT_EQ(TTK_CHAN_VALID | TTK_CHAN_BSKIP, sysInfo.AirChan[1].flags);
    }
  }
}

TEST_F(ServiceListTest, TheStoresAreAskedInOrderWithTheStartUpsDimensions) {
  Install(Baseline());
  ASSERT_EQ(0u, TTK_CFG_LoadServiceInfo(13, 3));
  EXPECT_EQ((Calls{"LoadServiceList 13 3", "SortServiceList 4 10", "LoadBSCSChannel 8", "LoadBSCSChannel 9"}),
            ttkfake::Calls());
}

}  // namespace
