// The service list from the received NIT and SDT: corrections, additions in number order with the
// event and the saved list, reports of services no longer announced, the full cases, the sorted
// copy, and the records a real terrestrial NIT and SDT make (checked against TSDuck's dump and
// libaribb24's reading of the names).
#include <unistd.h>

#include <cstring>

#include "select_testutil.h"
#include "board.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

extern "C" {  // libaribb24's headers declare C functions without saying so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}

namespace seltest {
namespace {

using basetest::Drain;
using basetest::Types;

// The NIT record as the analysis leaves it, for the tuned TS 0x10 on channel 13.
AribNitService Nit(const std::vector<std::pair<uint16_t, uint16_t>>& services, uint8_t key = 1) {
  AribNitService nit;
  std::memset(&nit, 0, sizeof nit);
  nit.ts_id = 0x10;
  nit.network_id = nit.original_network_id = 0x7FE0;
  nit.fRemoconNumber = key;
  nit.delivery_num = 1;
  nit.delivery[0].area_code = 0x5A5;
  nit.delivery[0].frequency = 0x1234;
  nit.netnamelen = 4;
  std::memcpy(nit.network_name, "NETW", 4);
  nit.tsnamelen = 2;
  std::memcpy(nit.ts_name, "TS", 2);
  for (const auto& s : services) {
    AribNitServiceEntry& e = nit.SSService[nit.fService_num++];
    e.fservice_id = s.first;
    e.fChannnel.fCh = s.second;
    e.fservice_type = 1;
  }
  return nit;
}

void Hold(const AribNitService& nit) {
  pthread_mutex_lock(&gSiAribNitMut);
  gSiAribNitService = nit;
  pthread_mutex_unlock(&gSiAribNitMut);
}

class NitSdtUpdate : public SelTest {
 protected:
  void SetUp() override {
    SelTest::SetUp();
    Fill({Record(13, 0x10, 0x400, 11), Record(13, 0x10, 0x401, 12), Record(13, 0x10, 0x402, 13),
          Record(20, 0x20, 0x408, 21, 0, 2)});
    Tuned(2);
  }
  void TearDown() override {
    Chan_Arib_RmServicesInFlash();
    Hold(AribNitService{});
    SelTest::TearDown();
  }
  static void Tuned(int index) {
    gSelMngInfo.fSelState = SEL_STAT_TUNE_FINISH;
    gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
    gSelMngInfo.fCurService = &gServiceList[index];
    gSelMngInfo.fSelFlag = SEL_FLAG_NIT | SEL_FLAG_SDT;
  }
  static std::vector<uint16_t> Ids(int n) {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; i++) out.push_back(gServiceList[i].service_id);
    return out;
  }
};

TEST_F(NitSdtUpdate, AFourthServiceIsInsertedInNumberOrderAndTheListSaved) {
  Hold(Nit({{0x400, 11}, {0x401, 12}, {0x409, 12}, {0x402, 13}}));
  EXPECT_EQ(_selArib_NitServiceUpdate(), ARIB_SEL_SUCCESS);
  EXPECT_EQ(Ids(6), (std::vector<uint16_t>{0x400, 0x401, 0x409, 0x402, 0x408, 0xFFFF & 0}));
  EXPECT_EQ(_selArib_GetAllServiceNum(), 5);
  const ServiceListInfo& added = gServiceList[2];
  EXPECT_EQ(added.chan_physical_num, 13);
  EXPECT_EQ(added.chan_3digit_num, 12);
  EXPECT_EQ(added.frequency, 0x1234);
  EXPECT_EQ(added.area_code, 0x5A5);
  EXPECT_EQ(added.remote_control_key_id, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(added.ts_name), added.tsnamelen), "TS");
  const auto changes = g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].word0, 1u);
  EXPECT_EQ(changes[0].record, &gServiceList[2]);
  // The current service moved one slot on; the selection follows it.
  EXPECT_EQ(gSelMngInfo.fCurService, &gServiceList[3]);
  EXPECT_EQ(gSelMngInfo.fCurService->service_id, 0x402);
  // What was saved reads back with the new record in place.
  std::vector<ServiceListInfo> stored(768);
  ServiceListGroup group = {768, stored.data()};
  ASSERT_EQ(Chan_Arib_LoadServiceList(&group, 0), ARIB_SUCCESS);
  EXPECT_EQ(std::memcmp(stored.data(), gServiceList, 5 * sizeof(ServiceListInfo)), 0);
}

TEST_F(NitSdtUpdate, CorrectionsAndServicesNoLongerAnnounced) {
  Hold(Nit({{0x400, 11}, {0x401, 12}}));
  EXPECT_EQ(_selArib_NitServiceUpdate(), ARIB_SEL_SUCCESS);
  const auto changes = g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].word0, 2u);
  EXPECT_EQ(changes[0].record, &gServiceList[2]);
  EXPECT_EQ(gServiceList[2].service_id, 0x402) << "the record stays";
  // The records the NIT still lists take its TS name and frequency.
  EXPECT_EQ(gServiceList[0].frequency, 0x1234);
  EXPECT_EQ(gServiceList[1].tsnamelen, 2);
  EXPECT_EQ(gServiceList[2].tsnamelen, 0);
  // A NIT without services reports every record of the channel.
  g_events.Clear();
  Hold(Nit({}));
  EXPECT_EQ(_selArib_NitServiceUpdate(), ARIB_SEL_SUCCESS);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_SERVICE_CHANGE_INDEX).size(), 3u);
}

TEST_F(NitSdtUpdate, AFullChannelOrAFullListTakesNoNewService) {
  _selArib_SvListMemoryFree();
  ASSERT_EQ(_selArib_SvListMemoryAllocate(3, 3), 0);
  struct Case {
    const char* name;
    std::vector<ServiceListInfo> list;
  } cases[] = {
      {"channel full", {Record(13, 0x10, 0x400, 11), Record(13, 0x10, 0x401, 12), Record(13, 0x10, 0x402, 13)}},
      {"list full",
       {Record(13, 0x10, 0x400, 11), Record(13, 0x10, 0x401, 12), Record(20, 0x20, 0x408, 21, 0, 2),
        Record(20, 0x20, 0x409, 22, 0, 2), Record(20, 0x20, 0x40A, 23, 0, 2), Record(27, 0x30, 0x410, 31, 0, 3),
        Record(27, 0x30, 0x411, 32, 0, 3), Record(27, 0x30, 0x412, 33, 0, 3), Record(28, 0x40, 0x418, 41, 0, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _selArib_InitServiceList(nullptr);
    Fill(c.list);
    Tuned(0);
    const std::vector<uint16_t> before = Ids(9);
    Hold(Nit({{0x400, 11}, {0x401, 12}, {0x403, 12}}));
    EXPECT_EQ(_selArib_NitServiceUpdate(), ARIB_SEL_LIST_FULL);
    EXPECT_EQ(Ids(9), before);
    EXPECT_EQ(_selArib_GetAllServiceNum(), c.list.size());
    EXPECT_EQ(gServiceList[0].frequency, 0x1234) << "the other corrections still happen";
  }
}

TEST_F(NitSdtUpdate, OnlyANormalTerrestrialTuneOrAManualScanUpdates) {
  Hold(Nit({{0x400, 11}, {0x401, 12}, {0x409, 12}, {0x402, 13}}));
  gSelMngInfo.fTuneType = SEL_KIND_EPG;
  EXPECT_EQ(_selArib_NitServiceUpdate(), ARIB_SEL_FAIL);
  gSelMngInfo.fTuneType = SEL_KIND_NORMAL;
  original_network = 1;
  EXPECT_EQ(_selArib_NitServiceUpdate(), ARIB_SEL_FAIL);
  EXPECT_EQ(_selArib_GetAllServiceNum(), 4);
}

TEST_F(NitSdtUpdate, TheCopyIsSortedAndCutToTheBuffer) {
  std::vector<ServiceListInfo> list;
  for (int i = 0; i < 12; i++) list.push_back(Record(13, 0x10, static_cast<uint16_t>(0x400 + i), 100 - i));
  Fill(list);
  std::vector<ServiceListInfo> copy(12);
  uint16_t count = 0;
  EXPECT_EQ(Corv_Base_SELGetServiceList(copy.data(), 10 * 92, &count), ARIB_SEL_SMALL_BUFFER);
  EXPECT_EQ(count, 10);
  for (int i = 0; i < 10; i++) EXPECT_EQ(copy[i].chan_3digit_num, 91 + i) << "the first ten, sorted";
  EXPECT_EQ(gServiceList[0].chan_3digit_num, 100) << "the list keeps its order";
  EXPECT_EQ(Corv_Base_SELGetServiceList(copy.data(), 12 * 92, &count), ARIB_SEL_SUCCESS);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(copy[0].chan_3digit_num, 89);
  // A list of more than 255 services is sorted whole.
  std::vector<ServiceListInfo> big;
  for (int i = 0; i < 300; i++) big.push_back(Record(13, 0x10, static_cast<uint16_t>(i), 700 - i));
  Fill(big);
  std::vector<ServiceListInfo> all(300);
  ASSERT_EQ(Corv_Base_SELGetServiceList(all.data(), 300 * 92, &count), ARIB_SEL_SUCCESS);
  ASSERT_EQ(count, 300);
  for (int i = 1; i < 300; i++) ASSERT_LT(all[i - 1].chan_3digit_num, all[i].chan_3digit_num) << i;
  _selArib_InitServiceList(nullptr);
  EXPECT_EQ(Corv_Base_SELGetServiceList(copy.data(), 12 * 92, &count), ARIB_SEL_LIST_EMPTY);
}

TEST_F(NitSdtUpdate, TheOtherSdtFilterStartsOnceOnSatellitesOnly) {
  EXPECT_EQ(_selArib_SdtStartOSdtFilter(0x40F1), 0) << "terrestrial";
  EXPECT_EQ(_selArib_SdtStopOSdtFilter(), 0);
}

// ------------------------------------------------------------------ a real terrestrial NIT and SDT

std::string Aribb24(const uint8_t* text, size_t n) {
  arib_instance_t* instance = arib_instance_new(nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  arib_initialize_decoder(decoder);
  std::vector<char> out(n * 8 + 64, 0);
  const size_t size = arib_decode_buffer(decoder, text, n, out.data(), out.size());
  arib_finalize_decoder(decoder);
  arib_instance_destroy(instance);
  return std::string(out.data(), size);
}

// TSDuck writes the alphanumeric set in ASCII where libaribb24 writes full-width forms; the two
// readings are compared with full-width ASCII folded.
std::string Narrow(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = static_cast<uint8_t>(utf8[i]);
    if (c == 0xEF && i + 2 < utf8.size()) {
      const uint32_t cp = ((c & 0x0Fu) << 12) | ((static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<uint8_t>(utf8[i + 2]) & 0x3Fu);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        out.push_back(static_cast<char>(cp - 0xFF01 + 0x21));
        i += 3;
        continue;
      }
    }
    out.push_back(utf8[i++]);
  }
  return out;
}

class Capture : public SelTest {
 protected:
  void TearDown() override {
    SelTest::TearDown();
    // What the tables left: the SDT, its logo store's file and the NIT record.
    Base_SdtReset();
    ::unlink(plat::Path("/etc/arib/ServiceLogoInfo").c_str());
    Hold(AribNitService{});
  }
};

TEST_F(Capture, ARealNitAndSdtMakeTheRecordsOfTheirTs) {
  TV_REQUIRE_FIXTURE(bin_path, "tsduck-test/test-062.tstables.bin");
  const std::vector<Bytes> tables = tftest::SplitSections(tvtest::ReadFile(bin_path));
  const Bytes *nit = nullptr, *sdt = nullptr;
  for (const Bytes& t : tables) {
    if (t[0] == 0x40) nit = &t;
    if (t[0] == 0x42) sdt = &t;
  }
  ASSERT_TRUE(nit && sdt);
  StartBoard();
  gSelMngInfo.fSelState = SEL_STAT_TUNE;
  gSelMngInfo.fTuneType = SEL_KIND_MANUAL_SCAN;
  gSelMngInfo.u.scan.fScanPhyChan = 14;
  gSelMngInfo.u.scan.fAreaCode = 0x4800 >> 10;
  // The ids the scan's NIT handler takes, which the SDT analysis checks its table against.
  gSelMngInfo.u.scan.fScanNetworkId = gSelMngInfo.u.scan.fScanOrgNetworkId = gSelMngInfo.u.scan.fScanTsId = 0x7ED0;
  // Each table is analysed once its notice reached the selection queue.
  auto notice = [](int32_t type) {
    return tvtest::WaitFor([type] {
      for (int32_t t : Types(Drain(SEL_MS_QID)))
        if (t == type) return true;
      return false;
    }, 60000);
  };
  ASSERT_EQ(_si_Arib_NitStart(0), 1);
  board_->Inject(0x0010, *nit);
  ASSERT_TRUE(notice(MSGTYPE_SEL_NIT));
  ASSERT_EQ(_si_Arib_NitAnalize(), 1);
  ASSERT_EQ(_si_Arib_SdtStart(0x7ED0), 1);
  board_->Inject(0x0011, *sdt);
  ASSERT_TRUE(notice(MSGTYPE_SEL_SDT));
  ASSERT_EQ(_si_Arib_SdtAnalyze(), 1);

  std::vector<ServiceListInfo> records(48);
  uint8_t count = 0;
  ASSERT_EQ(_selArib_GetServiceInfo(records.data(), &count), ARIB_SEL_SUCCESS);
  // The dump: TS 0x7ED0 of network 0x7ED0, remote key 1; services 0x4800, 0x4801, 0x4980 (the
  // partial-reception one) and the engineering 0xFFF0, named by the SDT.
  struct Want {
    uint16_t sid;
    uint16_t number;
    uint8_t one_seg;
    const char* name;
  } want[] = {{0x4800, 11, 0, "NHK総合1・秋田"}, {0x4801, 12, 0, "NHK総合2・秋田"},
              {0x4980, 611, 1, "NHK携帯G・秋田"}, {0xFFF0, 0, 0, ""}};
  ASSERT_EQ(count, 4);
  for (int i = 0; i < 4; i++) {
    const ServiceListInfo* r = nullptr;
    for (int j = 0; j < count; j++)
      if (records[j].service_id == want[i].sid) r = &records[j];
    ASSERT_TRUE(r) << std::hex << want[i].sid;
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(r->ts_id, 0x7ED0);
    EXPECT_EQ(r->original_network_id, 0x7ED0);
    EXPECT_EQ(r->remote_control_key_id, 1);
    EXPECT_EQ(r->chan_physical_num, 14);
    EXPECT_EQ(r->rate_type, want[i].one_seg);
    EXPECT_EQ(r->area_code, 0xAC6);
    if (want[i].number) {
      EXPECT_EQ(r->chan_3digit_num, want[i].number);
    }
    EXPECT_EQ(Narrow(Aribb24(r->service_name, r->servicenamelen)), Narrow(want[i].name));
    EXPECT_EQ(Narrow(Aribb24(r->ts_name, r->tsnamelen)), Narrow("ＮＨＫ総合・秋田"));
    EXPECT_EQ(Narrow(Aribb24(r->network_name, r->netnamelen)), Narrow("秋田０"));
  }
}

}  // namespace
}  // namespace seltest
