// The BS logo download end to end over the real toolkit, selection manager, base library (its SDTT
// and DSM-CC download) and SI library on the simulated board, playing the stream generator's shared
// network: tuned to a BS service, the set sees the stream's BS logo announcement, takes the download
// as the application does, tunes the engineering service, collects its carousel and stores the
// module as the logo module file, telling the application once. The selection task's and the
// download queue's work run on the test's thread.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "aribsat_internal.h"
#include "base_internal.h"
#include "corv_aribsat.h"
#include "corv_ttk.h"
#include "corv_ttk_chan.h"
#include "logo_module_layout.h"
#include "network_play.h"
#include "platform/paths.h"
#include "select_testutil.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"
#include "ttk_sys.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kBsNetwork = 4;
constexpr uint32_t kBsSource = 154;
constexpr uint8_t kBsChannel = 1;  // the transponder of the generated BS stream (BS-1)

// What the application hears from the toolkit.
struct Reason {
  uint32_t reason;
  TTK_UIParam param;
};
std::mutex g_reasons_mutex;
std::vector<Reason> g_reasons;

void Application(uint32_t reason, TTK_UIParam* param) {
  Reason r{reason, {}};
  if (param) r.param = *param;
  std::lock_guard<std::mutex> lock(g_reasons_mutex);
  g_reasons.push_back(r);
}

std::vector<Reason> ReasonsOf(uint32_t reason) {
  std::lock_guard<std::mutex> lock(g_reasons_mutex);
  std::vector<Reason> out;
  for (const Reason& r : g_reasons)
    if (r.reason == reason) out.push_back(r);
  return out;
}

// The base events of a download go to the toolkit's handler (the SDTT's arrival on the SI callback
// thread, the download's end on the thread that runs the download queue); the selection harness
// keeps no record of them.
int32_t BaseEvents(uint32_t code, void* data) {
  if (code == TV_ARIB_NOTIFY_SDTT_INDEX || code == TV_ARIB_NOTIFY_DOWNLOAD_END_INDEX)
    return TTK_SYS_CallbackFunction(code, data);
  return 0;
}

// The display layer's source switch and the tuner's demultiplexer path, which the toolkit sets when
// it switches to the download's source.
VDL_RESULT SetDmxPath(uint32_t, uint32_t) { return VDL_OK; }
VDL_RESULT SelectTVSource(uint32_t, uint32_t) { return VDL_OK; }

class LogoDownloadNetwork : public seltest::NetworkTest {
 protected:
  // The large section buffers the set loads its driver with: a tuned service's tables, the SDTT and
  // the carousel's DII and DDB at once.
  tftest::Pools BoardPools() const override {
    tftest::Pools pools = NetworkTest::BoardPools();
    pools.large_num = 16;
    return pools;
  }
  void SetUp() override {
    NetworkTest::SetUp();
    for (const tsgen::TransportStream& ts : network_.streams)
      if (ts.system == tsgen::System::kBs) bs_ = &ts;
    ASSERT_NE(bs_, nullptr);
    saved_ = std::make_unique<TTK_SysInfo>(sysInfo);
    {
      std::lock_guard<std::mutex> lock(g_reasons_mutex);
      g_reasons.clear();
    }
    ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback(Application), 0u);
    Corv_Arib_BaseRegistercallback(BaseEvents);
    // The set's sources: terrestrial and BS digital.
    sysInfo.nViSrc = 2;
    sysInfo.ViSrc[0].ID = 113;
    sysInfo.ViSrc[1].ID = kBsSource;
    sysInfo.CurSrcID = kBsSource;
    tuner_ = *pVDL->Tuner;
    tuner_.SetDmxPath = SetDmxPath;
    switch_ = VDLSwitch_t{};
    switch_.SelectTVSource = SelectTVSource;
    routine_ = *pVDL;
    routine_.Tuner = &tuner_;
    routine_.Switch = &switch_;
    pVDL = &routine_;
    // BS-1 locks; the BS list a scan of the transponder left: its services as the generated NIT and
    // SDT give them.
    seltest::g_tuner.channels[kBsChannel] = {};
    ASSERT_EQ(Corv_Arib_Satellite_Init(), 0);
    for (const tsgen::Service& s : bs_->services) {
      AribSatService* r = Sat_NewLiveRecord();
      ASSERT_NE(r, nullptr);
      r->valid = 1;
      r->tsid = bs_->id;
      r->serviceid = s.id;
      r->phychan = kBsChannel;
      r->servicetype = s.type;
      r->networkid = r->orignetid = bs_->network_id;
      Sat_InsertRecord(Sat_LiveTable(ARIB_SAT_BS), r);
    }
    ::unlink(plat::Path(LogoFile()).c_str());
  }
  void TearDown() override {
    play_.reset();
    ::unlink(plat::Path(LogoFile()).c_str());
    Corv_Base_dsmccArib_Stop_filter();
    while (Base_DsmccRunOne(false)) {
    }
    Base_DsmccReset();
    Corv_Arib_Satellite_Exit();
    ttk::ResetSdtt();
    ttk::ForgetUICallback();
    ttk::ForgetPendingItems();
    NetworkTest::TearDown();
    Base_SdttReset();
    if (saved_) sysInfo = *saved_;
  }

  // The BS logo module file of the one logo type the network's BS services give.
  std::string LogoFile() const { return logotest::BsLogoModuleFile(logo_type_); }

  // Runs the selection task's and the download queue's work until `done`.
  template <typename F>
  bool Run(F done) {
    return tvtest::WaitFor(
        [&] {
          while (Sel_RunOne(false) || Base_DsmccRunOne(false)) {
          }
          return done();
        },
        120000);
  }

  bool Tuned(uint16_t service_id) {
    return Run([&] {
      return gSelMngInfo.fSelState == SEL_STAT_TUNE_FINISH && gSelMngInfo.fCurService &&
             gSelMngInfo.fCurService->service_id == service_id;
    });
  }

  // The module the set must store, laid out from the description.
  Bytes ExpectedModule() {
    const logotest::LogoModule m = logotest::BsLogoModule(network_);
    EXPECT_EQ(m.logos, 1u) << "one BS logo in the shared network";
    logo_type_ = m.type;
    return m.bytes;
  }

  const tsgen::TransportStream* bs_ = nullptr;
  uint8_t logo_type_ = 0;
  std::unique_ptr<TTK_SysInfo> saved_;
  VDLTuner_t tuner_{};
  VDLSwitch_t switch_{};
  VDLRoutine_t routine_{};
};

TEST_F(LogoDownloadNetwork, TheBsLogoCarouselEndsInItsLogoModuleFileAndOneNotice) {
  const tsgen::Download* announced = nullptr;
  for (const tsgen::Download& d : bs_->downloads)
    if (!d.logo_modules.empty()) announced = &d;
  ASSERT_NE(announced, nullptr);
  const Bytes module = ExpectedModule();
  ASSERT_FALSE(module.empty());
  const tsgen::Service& tv = bs_->services[0];

  // On a BS service, with BS logo monitoring on, the stream's announcement is recorded.
  ASSERT_EQ(Corv_Arib_Sat_TuneChannel(0, ARIB_SAT_BS, Arib_Sat_GetHashKey(bs_->id, tv.id), 0), 0);
  ASSERT_TRUE(Tuned(tv.id));
  ASSERT_EQ(Corv_Ttk_BSCSLogo_StartDownload(1, 1), 0u);
  ASSERT_TRUE(Run([] { return !ReasonsOf(_SDTT_RESULT_INFO_).empty(); }));
  TTK_DownloadInfo info{};
  {
    ttk::SysLock sys;
    TTK_Dld_Decode(TTK_Dld_Record(TTK_DLD_BS_LOGO), &info);
  }
  ASSERT_EQ(info.compatibility.module_count, 1u);
  EXPECT_EQ(info.modules[0].module_id, logo_type_);
  EXPECT_EQ(info.modules[0].module_size, module.size());
  EXPECT_EQ(info.modules[0].maker_id, 0xFF);
  EXPECT_EQ(info.modules[0].model_id, 0xFE);
  EXPECT_EQ(info.modules[0].download_id, announced->download_id);
  EXPECT_EQ(info.ts.original_network_id, kBsNetwork);
  EXPECT_EQ(info.ts.ts_id, bs_->id);
  EXPECT_EQ(info.ts.service_id, announced->service_id);
  EXPECT_EQ(info.source, kBsSource);
  EXPECT_EQ(info.downloadVersion, announced->new_version);
  EXPECT_NE(info.curVersion, announced->new_version);

  // The application takes the download: the engineering service is tuned, its carousel collected,
  // the module stored and the application told.
  ASSERT_EQ(Corv_Ttk_BSCSLogo_Download(1, 1), 0u);
  ASSERT_TRUE(Run([] { return !ReasonsOf(_BSCSLOGO_UPDATE_STATUS).empty(); }));
  // The selection took the end of the download and is back at rest.
  ASSERT_TRUE(Run([] { return gSelMngInfo.fSelState == SEL_STAT_INIT; }));
  const std::vector<Reason> ends = ReasonsOf(_BSCSLOGO_UPDATE_STATUS);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].param.bscslogoUpdateStatus.ret, 0u);
  EXPECT_EQ(ends[0].param.bscslogoUpdateStatus.kind, 1u);
  EXPECT_EQ(gSelMngInfo.fCurService, nullptr);

  // The file holds the carousel's module; the set's own reader checks its trailer.
  Bytes stored(module.size());
  uint32_t size = static_cast<uint32_t>(stored.size());
  ASSERT_EQ(Corv_Base_COMFileRead(stored.data(), &size, LogoFile().c_str()), 0);
  EXPECT_EQ(size, module.size());
  EXPECT_EQ(stored, module);
  // The trailer is the module's CRC-32 without its final complement, most significant byte first.
  EXPECT_EQ(tvtest::ReadFile(plat::Path(LogoFile())), logotest::StoredLogoFile(module));
  // The version is the one in use now: the same announcement asks for nothing more.
  {
    ttk::SysLock sys;
    TTK_Dld_Decode(TTK_Dld_Record(TTK_DLD_BS_LOGO), &info);
  }
  EXPECT_EQ(info.curVersion, announced->new_version);
  EXPECT_EQ(Corv_Ttk_BSCSLogo_Download(1, 1), 1u);
  EXPECT_EQ(ReasonsOf(_BSCSLOGO_UPDATE_STATUS).size(), 1u);
}

}  // namespace
