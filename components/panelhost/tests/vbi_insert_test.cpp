// VBI insertion through the demux driver: the start and stop requests with their plain argument,
// the teletext buffer mapped from the driver (once, then reused; refused when the driver's answer
// is bad), what happens without a driver and against the landed demux driver, which has no VBI
// requests; and the composite-output agent message.
#include <gtest/gtest.h>

#include <string.h>

#include "client_fixture.h"
#include "display/component_common.h"
#include "fake_demux/fake_demux.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_log.h"
#include "hyxrt/hyx_os.h"
#include "kshim/control.h"
#include "sim/regbus.h"
#include "tsfilter.h"

namespace paneltest {
namespace {

const uint32_t kDataInsertion = 0x15028C13;
const uint32_t kWSSInserter = 0x15028E00;
const uint32_t kBuffer = 0x02400000;  // in the board's memory

const char kNoDriver[] = "Client DisplayAPI FATAL: can't get demux handler!!!!";
const char kNoBuffer[] = "Client DisplayAPI FATAL: can't get vbi buffer!!!!";

// The records of a call at INFO and above.
template <class Call>
std::vector<std::string> LogOf(Call call) {
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_INFO;
  LogCapture logs;
  call();
  std::vector<std::string> records = logs.Stop();
  HYX_LogManager::GetLogger("DisplayAPI")->level = HYX_LOG_FATAL;
  return records;
}

class VBIInsert : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_TRUE(demux.Installed());
    hyxDemuxTerm();  // the board's connection found no driver; open the fake
    ASSERT_GE(hyxDemuxInit(), 0);
    ASSERT_EQ(1, Start());
    ClearTrace();
  }
  void TearDown() override {
    Client::TearDown();
    hyxDemuxTerm();
  }
  FakeDemux demux;
};

TEST_F(VBIInsert, StartAndStopPassThePlainValueSix) {
  VexoStartVBIInsert();
  VexoStopVBIInsert();
  EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{0xC0015D06, 6}, {0xC0015D07, 6}}), demux.Requests());
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(VBIInsert, TheTeletextBufferOfTenEntriesIsMappedOnceAndReachesTheBoardsMemory) {
  demux.SetBuffer(10, kBuffer);
  TVexoTTBufferInfo info = {0, nullptr};
  EXPECT_EQ((std::vector<std::string>{"Client DisplayAPI INFO: Kernel Space 0x2400000",
                                      "Client DisplayAPI INFO: Total Size is 7720"}),
            LogOf([&] { VexoGetTTOutInfo(&info); }));
  EXPECT_EQ(10u, info.dwCount);
  ASSERT_NE(nullptr, info.pBuffer);
  // 7720 bytes, in whole pages as the driver sees them.
  EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{kBuffer, 8192}}), demux.Mappings());
  ASSERT_EQ(1u, demux.Requests().size());
  EXPECT_EQ(0x40085D0Cu, demux.Requests()[0].first);
  // Insertion was set up first: teletext, then WSS, then both on.
  EXPECT_EQ((std::vector<uint32_t>{0x01, 0x01}), ValuesAt(kDataInsertion));
  EXPECT_EQ((std::vector<uint32_t>{0x04, 0x05}), ValuesAt(kWSSInserter));

  // The mapping is the board's memory: the last byte of entry 9 lands at its physical address.
  static_cast<uint8_t*>(info.pBuffer)[9 * 772 + 771] = 0xA7;
  EXPECT_EQ(0xA7u, sim::ReadPhys(kBuffer + 9 * 772 + 771, 1));

  // The same answer again: the same mapping.
  TVexoTTBufferInfo again = {0, nullptr};
  VexoGetTTOutInfo(&again);
  EXPECT_EQ(info.pBuffer, again.pBuffer);
  EXPECT_EQ(10u, again.dwCount);
  EXPECT_EQ(1u, demux.Mappings().size());

  // A buffer of another size is mapped anew.
  demux.SetBuffer(12, kBuffer);
  VexoGetTTOutInfo(&again);
  EXPECT_EQ(12u, again.dwCount);
  EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{kBuffer, 8192}, {kBuffer, 12288}}), demux.Mappings());
}

TEST_F(VBIInsert, ABadAnswerOrAFailedMappingLeavesTheDescription) {
  const struct {
    const char* name;
    uint32_t count, address;
    bool failMapping;
    const char* record;  // the FATAL record
    size_t mappings;
  } cases[] = {
      {"no buffer", 10, 0, false, kNoBuffer, 0},
      {"no entries", 0, kBuffer, false, "Client DisplayAPI FATAL: bad vbi buffer entry count 0", 0},
      {"too many entries", 4097, kBuffer, false, "Client DisplayAPI FATAL: bad vbi buffer entry count 4097", 0},
      {"a size past 32 bits", 0x00560000, kBuffer, false,
       "Client DisplayAPI FATAL: bad vbi buffer entry count 5636096", 0},
      {"mapping fails", 10, kBuffer, true, "Client DisplayAPI FATAL: can't map vbi buffer!!!!", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    demux.SetBuffer(c.count, c.address);
    demux.FailMappings(c.failMapping);
    const size_t before = demux.Mappings().size();
    char marker = 0;
    TVexoTTBufferInfo info = {0x5A5A, &marker};
    std::vector<std::string> records = LogOf([&] { VexoGetTTOutInfo(&info); });
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(c.record, records.back());
    EXPECT_EQ(0x5A5Au, info.dwCount);
    EXPECT_EQ(&marker, info.pBuffer);
    EXPECT_EQ(before + c.mappings, demux.Mappings().size());
  }
}

TEST_F(VBIInsert, WithoutTheDriverEachEntryLogsOnceAndInsertionIsNotSetUp) {
  hyxDemuxTerm();
  ASSERT_LT(hyxGetDemuxHandle(), 0);
  char marker = 0;
  TVexoTTBufferInfo info = {7, &marker};
  EXPECT_EQ(std::vector<std::string>{kNoDriver}, LogOf([&] { VexoGetTTOutInfo(&info); }));
  EXPECT_EQ(std::vector<std::string>{kNoDriver}, LogOf([] { VexoStartVBIInsert(); }));
  EXPECT_EQ(std::vector<std::string>{kNoDriver}, LogOf([] { VexoStopVBIInsert(); }));
  EXPECT_EQ(7u, info.dwCount);
  EXPECT_EQ(&marker, info.pBuffer);
  EXPECT_TRUE(Trace().empty());  // no inserter was touched
  EXPECT_TRUE(demux.Requests().empty());
  uint32_t result = 1;
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI INFO: Error when open DEMUX driver!"},
            LogOf([&] { result = VexoVBI625OutInit(); }));
  EXPECT_EQ(0u, result);
}

TEST_F(VBIInsert, TheCompositeOutputAgentIsToldItRuns) {
  struct Recorder : TIEventHandler {
    ZuResult QueryInterface(uint32_t, void** out) override {
      if (out) *out = nullptr;
      return ZU_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    ZuResult ProcessEvent(TTMessage* m) override {
      flags.push_back(uint32_t(m->Word(1)) & 0xFF);
      locked = locked && hyx_vexo_sem_held();
      return ZU_OK;
    }
    std::vector<uint32_t> flags;
    bool locked = true;
  } recorder;
  void* out = nullptr;
  ASSERT_EQ(ZU_OK, GetModuleService()->GetModule("hyx.messagemanager", IID_TIMessageManager, &out));
  auto* messages = static_cast<TIMessageManager*>(out);
  messages->RegisterHandler(MSG_CVBSOUT_AGENT, &recorder);
  VexoInitCVBSOutInternel(0);
  EXPECT_EQ(std::vector<uint32_t>{1}, recorder.flags);
  EXPECT_TRUE(recorder.locked);
  // Without a source manager nothing is posted.
  ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule("hyx.sourcemanager", 1));
  EXPECT_EQ(std::vector<std::string>{"Client DisplayAPI FATAL: GetModule hyx.sourcemanager failed"},
            LogOf([] { VexoInitCVBSOutInternel(0); }));
  ASSERT_EQ(ZU_OK, ServiceTest()->BlockModule("hyx.sourcemanager", 0));
  EXPECT_EQ(1u, recorder.flags.size());
  messages->UnregisterHandler(MSG_CVBSOUT_AGENT, &recorder);
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

// The landed demux driver has no teletext buffer: it refuses the query and the client says so.
class VBIInsertLandedDriver : public Client {
 protected:
  void SetUp() override {
    Client::SetUp();
    ASSERT_EQ(0, kshim::Insmod(kshim_module_tsfilter(), kDemuxArgs));
    loaded = true;
    hyxDemuxTerm();
    ASSERT_GE(hyxDemuxInit(), 0);
    ASSERT_EQ(1, Start());
  }
  void TearDown() override {
    Client::TearDown();
    hyxDemuxTerm();
    if (loaded) kshim::Rmmod("tsfilter");
  }
  static constexpr const char* kDemuxArgs =
      "tablefeed_phyaddr=0x02000000 tablefeed_size=0x100000 SECOutputL_num=4 SECOutputL_size=0x10000 "
      "SECOutputM_num=8 SECOutputM_size=0x4000 SECOutputS_num=16 SECOutputS_size=0x1000 "
      "SECBlock4KFilter_num=2 SECBlock4KFilter_size=0x8000 SECBlock1KFilter_num=0 SECBlock1KFilter_size=0x1000";
  bool loaded = false;
};

TEST_F(VBIInsertLandedDriver, TheBufferQueryIsRefusedAndTheDescriptionLeft) {
  char marker = 0;
  TVexoTTBufferInfo info = {3, &marker};
  EXPECT_EQ((std::vector<std::string>{"Client DisplayAPI INFO: Kernel Space 0x0", kNoBuffer}),
            LogOf([&] { VexoGetTTOutInfo(&info); }));
  EXPECT_EQ(3u, info.dwCount);
  EXPECT_EQ(&marker, info.pBuffer);
  VexoStartVBIInsert();  // refused by the driver, not logged
  VexoStopVBIInsert();
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

}  // namespace
}  // namespace paneltest
