// The channel service over the real toolkit, selection manager, base and SI libraries on the
// simulated board, playing the stream generator's shared network: a tune through APP_Chan_TuneChan
// becomes the toolkit's tune request, the selection task (run on the test's thread) tunes the
// front end to the stream of the service and ends in Fin on that service; the banner then shows the
// present event the generator broadcast for that service.
extern "C" {  // libaribb24's headers declare C functions without saying so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "APP_channel.h"
#include "APP_cc.h"
#include "APP_channel_banner.h"
#include "APP_epg_pf.h"
#include "APP_logo.h"
#include "app_services_fake.h"
#include "Demux.h"
#include "Utility.h"
#include "arib_text.h"
#include "aribcc.h"
#include "corv_base_cc.h"
#include "corv_epg.h"
#include "channel_internal.h"
#include "epg_pf.h"
#include "iconv_text.h"
#include "network_play.h"
#include "pelo_app.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "png_builders.h"
#include "select_testutil.h"
#include "tvtest/pes_filters.h"
#include "ttk_neighbours.h"
#include "ttk_sys.h"
#include "tvtest/tvtest.h"

namespace {

using apptest::Decode;

std::u32string Utf32(const std::string& utf8) {
  std::u32string text;
  EXPECT_TRUE(tsgen::DecodeUtf8(utf8, &text)) << utf8;
  return text;
}

// A generated text as the set reads it off the air: the generator's broadcast bytes of the text,
// read back by libaribb24 (which, as the set, draws the alphanumeric set full width). The set writes
// the broadcast space SP as an ASCII space where libaribb24 gives an ideographic one, which is also
// the kanji set's space: spaces are compared as spaces (SpacesAsOne).
std::u32string AsBroadcast(const std::string& utf8) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tsgen::EncodeAribText(utf8, &bytes, &error)) << error;
  arib_instance_t* instance = arib_instance_new(nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  arib_initialize_decoder(decoder);
  std::vector<char> out(bytes.size() * 8 + 64, 0);
  const size_t n = arib_decode_buffer(decoder, bytes.data(), bytes.size(), out.data(), out.size());
  arib_finalize_decoder(decoder);
  arib_instance_destroy(instance);
  return Utf32(std::string(out.data(), n));
}

std::u32string SpacesAsOne(std::u32string text) {
  for (char32_t& c : text)
    if (c == U'\u3000') c = U' ';
  return text;
}

// The banner's present event name (EUC-JP) as Unicode; empty when the banner has none.
std::u32string BannerEventName() {
  uint32_t length = 0;
  const char* name = APP_Banner_GetCurrentEventName(&length);
  return name ? Decode(std::string(name, length), "EUC-JP") : U"";
}

// The banner's clock text of a broadcast time (GB2312 as the banner writes it).
std::u32string ClockText(tsgen::JstTime t) {
  const int64_t in_day = ((t % 86400) + 86400) % 86400;
  const int hour = static_cast<int>(in_day / 3600);
  const int minute = static_cast<int>(in_day / 60 % 60);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", hour < 12 ? hour : hour - 12, minute);
  return (hour < 12 ? U"\u5348\u524D" : U"\u5348\u5F8C") + Utf32(text);
}

// The event of the service the generator broadcasts as present at a time (null when none).
const tsgen::Event* PresentAt(const tsgen::Service& s, tsgen::JstTime at) {
  for (const tsgen::Event& e : s.events)
    if (e.start <= at && at < e.start + static_cast<tsgen::JstTime>(e.duration)) return &e;
  return nullptr;
}

class ChanNetwork : public seltest::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    appsvc::Reset();
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
    ASSERT_GE(terrestrial_.size(), 2u);
    // The list a scan of the first two streams left, and the toolkit's terrestrial table from it.
    std::vector<ServiceListInfo> records;
    for (size_t i = 0; i < 2; ++i)
      for (const tsgen::Service& s : terrestrial_[i]->services) records.push_back(seltest::NetworkRecord(*terrestrial_[i], s));
    seltest::Fill(records);
    ASSERT_EQ(Corv_Ttk_Chan_AddAllAirDigital(), 0u);
    saved_ = std::make_unique<TTK_SysInfo>(sysInfo);
    sysInfo.CurSrcID = 113;  // the main window on terrestrial digital (no input table is loaded here)
    Corv_Ttk_SYS_Set_Arib_Network(0);
  }
  void TearDown() override {
    appchan::ResetFastSwitch();
    appchan::ResetSwitchWindow();
    ttk::ForgetUICallback();  // the toolkit takes one application routine; a later test installs its own
    NetworkTest::TearDown();
    if (saved_) sysInfo = *saved_;
  }

  TTK_ChanStruct ChannelOf(uint16_t service_id) {
    TTK_ChanStruct c{};
    EXPECT_EQ(Corv_Ttk_Chan_Get_ChanByServiceID(0, service_id, &c), 0u) << service_id;
    return c;
  }

  std::unique_ptr<TTK_SysInfo> saved_;

};

// The banner over the EPG engine's present/following: the engine's base hooks installed before the
// board starts, and no present/following of an earlier test left in its stores.
class ChanNetworkBanner : public ChanNetwork {
 protected:
  // The large section buffers the set loads its driver with: a tuned service's tables and the
  // event tables at once.
  tftest::Pools BoardPools() const override {
    tftest::Pools pools = NetworkTest::BoardPools();
    pools.large_num = 16;
    return pools;
  }
  // The EPG engine's base hooks: the SI library's EIT notices reach it once the board is up.
  void BeforeBoard() override {
    AribEpgHooks hooks = {};
    Corv_Epg_FillBaseHooks(&hooks);
    Corv_Base_SetEpgHooks(&hooks);
    _prgArib_InitEitStatus();
  }
  void SetUp() override {
    ChanNetwork::SetUp();
    epg::PfForgetStores();
  }
  void TearDown() override {
    play_.reset();
    _prgArib_InitEitStatus();
    ChanNetwork::TearDown();
    Corv_Base_SetEpgHooks(nullptr);
    epg::PfForgetStores();
  }

  // What the toolkit does at the end of a tune for the present/following (its tune-end notice comes
  // to the test's recorder here): the collection of the tuned stream's present/following starts.
  static void StartPfCollection() { ASSERT_EQ(TTK_Arib_StartCollectEitInfo(1), 0u); }

  // Plays the network until the present/following the banner reads has a present event of each
  // service of `services` (the selection task's work run on the way).
  bool PfArrived(const tsgen::TransportStream& ts, std::vector<uint16_t> services) {
    return tvtest::WaitFor(
        [&] {
          while (Sel_RunOne(false)) {
          }
          for (uint16_t id : services) {
            APP_BannerEvent events[2];
            APP_BannerText texts[2];
            uint32_t count = 0;
            if (APP_BANNER_GetEventInfo(id, ts.id, events, texts, 0, &count) != 0 || count == 0) return false;
          }
          return true;
        },
        120000);
  }

  // The set's clock at the generated stream's start (its TOT's time), as the time service gives it.
  void SetClockToStreamStart() {
    const time_t t = static_cast<time_t>(network_.start);
    struct tm tm {};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    auto l = appsvc::Lock();
    l.state.time_updated = 1;
    l.state.now = AribDateTime{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                               static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_wday == 0 ? 7 : tm.tm_wday),
                               static_cast<uint8_t>(tm.tm_hour), static_cast<uint8_t>(tm.tm_min),
                               static_cast<uint8_t>(tm.tm_sec)};
  }

  // The banner shows the generated present event of the service: its name and its times.
  void ExpectBannerShows(const tsgen::Service& s) {
    const tsgen::Event* e = PresentAt(s, network_.start);
    ASSERT_NE(e, nullptr) << s.label;
    TTK_ChanStruct chan{};
    ASSERT_EQ(APP_Banner_GetCurEventChan(&chan), 0);
    uint16_t shown = 0;
    EXPECT_EQ(Corv_Ttk_Get_ServiceID(&chan, &shown), 0u);
    EXPECT_EQ(shown, s.id);
    EXPECT_EQ(SpacesAsOne(BannerEventName()), SpacesAsOne(AsBroadcast(e->name))) << e->name;
    EXPECT_FALSE(BannerEventName().empty());
    const char* start = APP_Banner_GetCurrentEventStartTime();
    EXPECT_EQ(start ? Decode(start, "GB2312") : U"", ClockText(e->start));
    const char* end = APP_Banner_GetCurrentEventEndTime();
    EXPECT_EQ(end ? Decode(end, "GB2312") : U"", ClockText(e->start + e->duration));
  }
};

TEST_F(ChanNetwork, ATuneThroughTheChannelServiceReachesAnotherServiceOfTheNetwork) {
  const tsgen::TransportStream& first = *terrestrial_[0];
  const tsgen::TransportStream& second = *terrestrial_[1];
  ASSERT_GE(second.services.size(), 2u);

  TTK_ChanStruct a = ChannelOf(first.services[0].id);
  ASSERT_EQ(APP_Chan_TuneChan(0, &a), 0);
  ASSERT_TRUE(Tuned(first.services[0].id));
  EXPECT_EQ(seltest::g_tuner.tuned, static_cast<uint32_t>(seltest::PhysicalChannel(first.frequency_khz)));
  EXPECT_EQ(APP_Chan_GetServiceId(), first.services[0].id);

  // To the other stream, then to another service of that stream.
  for (const tsgen::Service* s : {&second.services[0], &second.services[1]}) {
    SCOPED_TRACE(s->label);
    TTK_ChanStruct next = ChannelOf(s->id);
    ASSERT_EQ(APP_Chan_TuneChan(0, &next), 0);
    ASSERT_TRUE(Tuned(s->id));
    EXPECT_EQ(seltest::g_tuner.tuned, static_cast<uint32_t>(seltest::PhysicalChannel(second.frequency_khz)));
    EXPECT_EQ(APP_Chan_GetServiceId(), s->id);
    EXPECT_EQ(APP_Chan_GetCurrentPhyNum(), static_cast<uint32_t>(seltest::PhysicalChannel(second.frequency_khz)));
  }
  EXPECT_EQ(APP_Chan_GetChanNumberByServiceID(0, second.services[1].id), seltest::ThreeDigit(second, second.services[1].id));

  // The channel now current again: the banner only, no request reaches the selection task. The
  // stream plays on, so its table notices (the TOT's) may wait on the queue: they are run, and the
  // selection stays finished on the service with the tuner untouched.
  TTK_ChanStruct again = ChannelOf(second.services[1].id);
  const size_t sets = seltest::g_tuner.sets.size();
  const size_t banners = appsvc::CountNotify(0x200004);
  ASSERT_EQ(APP_Chan_TuneChan(0, &again), 0);
  while (Sel_RunOne(false)) {
  }
  EXPECT_EQ(gSelMngInfo.fSelState, SEL_STAT_TUNE_FINISH);
  ASSERT_NE(gSelMngInfo.fCurService, nullptr);
  EXPECT_EQ(gSelMngInfo.fCurService->service_id, second.services[1].id);
  EXPECT_EQ(seltest::g_tuner.sets.size(), sets);
  EXPECT_EQ(appsvc::CountNotify(0x200004), banners + 1);
}

TEST_F(ChanNetworkBanner, TheBannerShowsTheGeneratedEventAtOnceInTheStreamAndAfterTheFirstPfOfAnother) {
  const tsgen::TransportStream& first = *terrestrial_[0];
  const tsgen::TransportStream& second = *terrestrial_[1];
  ASSERT_GE(first.services.size(), 2u);
  SetClockToStreamStart();

  // Both services of the first stream tuned in turn, each shown once its present/following is in
  // (the collection filters the tuned service's sections only).
  for (const tsgen::Service* s : {&first.services[0], &first.services[1]}) {
    SCOPED_TRACE(s->label);
    TTK_ChanStruct chan = ChannelOf(s->id);
    ASSERT_EQ(APP_Chan_TuneChan(0, &chan), 0);
    ASSERT_TRUE(Tuned(s->id));
    StartPfCollection();
    ASSERT_TRUE(PfArrived(first, {s->id}));
    ASSERT_EQ(APP_Banner_ShowCurEventInfo(nullptr, 0), 0);  // the refresh the banner screen asks for
    ExpectBannerShows(*s);
  }

  // Back to the other service of the same stream: its event at once, before the selection task
  // runs and before any new present/following.
  TTK_ChanStruct back = ChannelOf(first.services[0].id);
  const size_t banners = appsvc::CountNotify(0x200004);
  ASSERT_EQ(APP_Chan_TuneChan(0, &back), 0);
  EXPECT_EQ(appsvc::CountNotify(0x200004), banners + 1);
  {
    SCOPED_TRACE(first.services[0].label);
    ExpectBannerShows(first.services[0]);
  }
  ASSERT_TRUE(Tuned(first.services[0].id));

  // A service of another stream: nothing to show until that stream's first present/following.
  TTK_ChanStruct c = ChannelOf(second.services[0].id);
  ASSERT_EQ(APP_Chan_TuneChan(0, &c), 0);
  EXPECT_EQ(APP_Banner_GetCurrentEventName(nullptr), nullptr);
  EXPECT_EQ(APP_Banner_GetCurrentEventStartTime(), nullptr);
  ASSERT_TRUE(Tuned(second.services[0].id));
  StartPfCollection();
  ASSERT_TRUE(PfArrived(second, {second.services[0].id}));
  ASSERT_EQ(APP_Banner_ShowCurEventInfo(nullptr, 0), 0);
  {
    SCOPED_TRACE(second.services[0].label);
    ExpectBannerShows(second.services[0]);
  }
  EXPECT_EQ(APP_Chan_GetCurEventRemainSec(),
            static_cast<int>(PresentAt(second.services[0], network_.start)->start +
                             PresentAt(second.services[0], network_.start)->duration - network_.start));
}

}  // namespace

// ---- broadcaster logos: the CDT logo of the shared network through the toolkit's report 28
namespace {

// The application's handling of the report (the callback of application control hands the logo
// types of the report to the logo service).
void LogoReports(uint32_t reason, TTK_UIParam* param) {
  if (reason == _ISDB_T_LOGO_ && param) APP_Logo_NotifyLogo(param->ISDBTLogo);
}

// The base library's logo notice to the toolkit's handler, which raises the report (the test's
// recorder of the other notices is not needed here).
int32_t LogoNotices(uint32_t code, void* data) {
  return code == TV_ARIB_NOTIFYLOGO_INDEX ? TTK_SYS_CallbackFunction(code, data) : 0;
}

TEST_F(ChanNetwork, TheCdtLogoReachesItsFileThroughReport28AndGivesItsIndices) {
  ASSERT_EQ(Corv_Ttk_SYS_InstallUICallback(LogoReports), 0u);  // forgotten on tear-down
  Corv_Arib_BaseRegistercallback(LogoNotices);
  const tsgen::TransportStream& ts = *terrestrial_[0];
  const tsgen::Service* with_logo = nullptr;
  for (const tsgen::Service& s : ts.services)
    if (s.has_logo && !with_logo) with_logo = &s;
  ASSERT_NE(with_logo, nullptr) << "the shared network's first stream carries a CDT logo";
  const tsgen::Logo& logo = with_logo->logo;
  char name[64];
  std::snprintf(name, sizeof name, "%s/%04x_%04x_%02x", APP_LOGO_FOLDER, ts.network_id, logo.id, logo.type);
  const std::string path = plat::Path(name);
  ::unlink(path.c_str());

  TTK_ChanStruct chan = ChannelOf(with_logo->id);
  ASSERT_EQ(APP_Chan_TuneChan(0, &chan), 0);
  ASSERT_TRUE(Tuned(with_logo->id));
  std::vector<uint8_t> file;
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        while (Sel_RunOne(false)) {
        }
        return plat::ReadWholeFile(path, file) && !file.empty();
      },
      120000))
      << "no logo file " << path;
  ASSERT_EQ(file.size(), size_t(APP_LOGO_FILE_SIZE));
  const std::vector<uint8_t> header = {logo.type, 0, uint8_t(ts.network_id >> 8), uint8_t(ts.network_id),
                                       uint8_t(logo.id >> 8), uint8_t(logo.id), uint8_t(logo.version >> 8),
                                       uint8_t(logo.version), uint8_t(logo.png.size() >> 8), uint8_t(logo.png.size())};
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 10), header);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 10, file.begin() + 10 + long(logo.png.size())), logo.png);

  // The request of the banner: the service's logo id from the SDT, its file, its picture.
  std::vector<uint8_t> image(APP_LOGO_IMAGE_SIZE), palette(APP_LOGO_PALETTE_SIZE);
  int height = 0, width = 0;
  ASSERT_EQ(1, APP_Logo_GetImageInfo(113, with_logo->id, image.data(), &height, &width, palette.data(), logo.type));
  uint32_t png_width = 0, png_height = 0;
  const std::vector<uint8_t> rgba = pngtest::SimplifiedRgba(logo.png, &png_width, &png_height);
  ASSERT_EQ(width, int(png_width));
  ASSERT_EQ(height, int(png_height));
  for (uint32_t i = 0; i < png_width * png_height; i++)
    for (int c = 0; c < 3; c++)
      ASSERT_EQ(rgba[i * 4 + c], palette[image[i] * 4 + 1 + c]) << "pixel " << i;
  // A service without a logo: none.
  for (const tsgen::Service& s : ts.services)
    if (!s.has_logo) {
      EXPECT_EQ(0, APP_Logo_GetImageInfo(113, s.id, image.data(), &height, &width, palette.data(), logo.type));
    }
}

// ---- captions: the shared network's caption PES through the real caption decoder

// The caption PES packets of a PID in a transport stream file, whole, in their order.
std::vector<std::vector<uint8_t>> PesOf(const std::string& path, uint16_t pid) {
  std::vector<uint8_t> ts;
  EXPECT_TRUE(plat::ReadWholeFile(path, ts, 256u << 20)) << path;
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> current;
  for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
    const uint8_t* p = &ts[at];
    if (p[0] != 0x47 || ((p[1] & 0x1F) << 8 | p[2]) != pid || !(p[3] & 0x10)) continue;
    size_t start = 4;
    if (p[3] & 0x20) start += 1 + p[4];
    if (start >= 188) continue;
    if (p[1] & 0x40) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    }
    current.insert(current.end(), p + start, p + 188);
  }
  if (!current.empty()) out.push_back(current);
  // Each packet to its PES length (the last TS packet's stuffing off).
  for (std::vector<uint8_t>& pes : out)
    if (pes.size() >= 6) {
      const size_t length = 6 + (size_t(pes[4]) << 8 | pes[5]);
      if (length <= pes.size()) pes.resize(length);
    }
  return out;
}

// The decoder's threads over the board (installed before it starts, as tvshell does), the second
// CPU's PES filters played by the test; the display thread is the decoder's own, over the real
// renderer, which draws nothing while captions are hidden and has no plane here.
class ChanNetworkCaptions : public ChanNetwork {
 protected:
  void BeforeBoard() override {
    ASSERT_EQ(Corv_Util_CPUComm_Init(0), 0);
    ASSERT_TRUE(tvtest::pes::Install());
    ASSERT_EQ(Corv_Demux_Init(0), 0);
    for (uint32_t type = 0; type < CC_TYPE_COUNT; type++) CCDec_Arib_InitializeCaption(type);
    CCDec_Arib_InstallCaptionHooks(CCDisp_Arib_Start);
  }
  // The decode and display threads of both types (the base library's task rows 2 to 5; its other
  // rows, the selection task among them, stay with the test's thread).
  void SetUp() override {
    ChanNetwork::SetUp();
    CC_Arib_Show_Enable(0);
    for (int32_t type = 0; type < int32_t(CC_TYPE_COUNT); type++) {
      args_[type] = AribTaskArgs{type, 0};
      threads_.emplace_back(CCDec_Arib_DecodeCaption, &args_[type]);
      threads_.emplace_back(CCDisp_Arib_Start, &args_[type]);
    }
  }
  void TearDown() override {
    CCDec_Arib_StopCaption(0, CC_TYPE_CAPTION);
    CCDec_Arib_StopCaption(0, CC_TYPE_SUPERIMPOSE);
    play_.reset();
    COM_Arib_Free_message(ARIB_QUEUE_COUNT);  // the threads leave with their queues
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    ChanNetwork::TearDown();
    Corv_Base_SetCaptionHooks(nullptr);
    CC_Arib_Show_Enable(0);
    Corv_Demux_Exit(0);
    tvtest::pes::Release();
  }
  AribTaskArgs args_[CC_TYPE_COUNT] = {};
  std::vector<std::thread> threads_;
};

TEST_F(ChanNetworkCaptions, TheBroadcastCaptionsLetTheCaptionServiceShowThePlanes) {
  const tsgen::TransportStream& ts = *terrestrial_[0];
  const tsgen::Service* with_captions = nullptr;
  for (const tsgen::Service& s : ts.services)
    if (!s.caption_text.empty() && !with_captions) with_captions = &s;
  ASSERT_NE(with_captions, nullptr) << "the shared network's first stream carries captions";
  appsvc::Lock().state.cc_setting = 1;
  TTK_ChanStruct chan = ChannelOf(with_captions->id);
  ASSERT_EQ(APP_Chan_TuneChan(0, &chan), 0);
  ASSERT_TRUE(Tuned(with_captions->id));
  uint16_t cc_pid = 0, sd_pid = 0;
  ASSERT_EQ(0u, Corv_Ttk_CC_GetPid(&cc_pid, &sd_pid));
  ASSERT_EQ(0, APP_CC_SetCCDecoder(1));
  const int filter = tvtest::pes::FilterOf(cc_pid);
  ASSERT_GE(filter, 0) << "no PES filter on the caption PID";
  // Nothing to show before the decoder has the programme's management data and a caption.
  EXPECT_EQ(0, APP_CC_DoesCurEventHaveCC());
  ASSERT_EQ(0, APP_CC_ShowEnable());
  EXPECT_EQ(0, APP_CC_GetShowStatus());

  const std::vector<std::vector<uint8_t>> packets = PesOf(std::string(TV_TEST_NETWORK_DIR) + "/" + ts.file, cc_pid);
  ASSERT_FALSE(packets.empty()) << "no caption PES in " << ts.file;
  uint32_t offset = 0;
  size_t sent = 0;
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        if (sent < packets.size()) {
          const std::vector<uint8_t>& pes = packets[sent++];
          EXPECT_TRUE(tvtest::pes::Announce(uint32_t(filter), cc_pid, pes.data(), pes.size(), offset));
          offset = static_cast<uint32_t>((offset + pes.size() + 0xFFF) & ~0xFFFu) % tvtest::pes::kRingSize;
        }
        return APP_CC_DoesCurEventHaveCC() == 1;
      },
      60000))
      << "the broadcast's captions did not reach the decoder (" << sent << " of " << packets.size() << " sent)";
  EXPECT_EQ(1, APP_CC_IfHasCCLanguage());
  ASSERT_EQ(0, APP_CC_ShowEnable());
  EXPECT_EQ(1, APP_CC_GetShowStatus());
  EXPECT_EQ(1, gIs_CCShow_Enable);
  ASSERT_EQ(0, APP_CC_ShowDisable());
  EXPECT_EQ(0, gIs_CCShow_Enable);
  EXPECT_EQ(0, APP_CC_GetShowStatus());
}

}  // namespace

// The OSD switch of the UI, which this program does not link: the caption service's calls succeed
// with nothing to show.
int Pelo_DisableOSD() { return 0; }
// The data-broadcast host's note of the caption language (data broadcasting is not linked here).
extern "C" int Peer_GetCCLanguage(uint32_t) { return 0; }
