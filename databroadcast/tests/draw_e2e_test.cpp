// The start document end to end: a carousel tsgen makes (startup.bml as module 0, a DRCS font as
// module 1) plays through the simulated demultiplexer, the SI library, the host's ring and the
// DSM-CC engine; the stand-in browser engine, driven here as the browser task drives it, reads
// startup.bml through the host's module access and draws its boxes and text line through the
// host's graphic plane on the simulated board. The plane holds each box's index exactly; osdshot's
// picture of the screen matches a golden picture within the stated tolerance; each fault in a
// document gives one line and what is valid is still drawn.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Utility.h"
#include "bmlengine.h"
#include "carousel.h"
#include "corv_si.h"
#include "dbhost.h"
#include "demux_play.h"
#include "description.h"
#include "dsmcc_api.h"
#include "../skeleton/browser/peer/dtpgraph_internal.h"
#include "graph_fakes.h"
#include "kshim/control.h"
#include "ozmo.h"
#include "platform/paths.h"
#include "sim/board.h"
#include "sim/demux.h"
#include "sim/ts_source.h"
#include "tablefeed.h"
#include "tsfilter.h"
#include "tsgen.h"
#include "tvtest/graphics_board.h"
#include "tvtest/tvtest.h"

namespace {

constexpr uint8_t kTag = 0x40;
const char* kPools =
    "tablefeed_phyaddr=0x02000000 tablefeed_size=0x1054000 SECOutputL_num=16 SECOutputL_size=0x4000 "
    "SECOutputM_num=16 SECOutputM_size=0x1000 SECOutputS_num=16 SECOutputS_size=0x400 "
    "SECBlock4KFilter_num=8 SECBlock4KFilter_size=0x200000";

// Three boxes (indexes 1, 2, 4) and a text line: "データ放送 ABC" and a DRCS character.
const std::string kStartup =
    "<?xml version=\"1.0\" encoding=\"EUC-JP\" ?>\n<bml><head><object data=\"~/0001/font.drcs\"/></head><body>\n"
    "<div style=\"left:40px;top:40px;width:200px;height:100px;background-color-index:1\"></div>\n"
    "<div style=\"left:300px;top:40px;width:200px;height:100px;background-color-index:2\"></div>\n"
    "<div style=\"left:560px;top:40px;width:200px;height:100px;background-color-index:4\"></div>\n"
    "<p style=\"left:40px;top:200px;width:800px;height:60px;color-index:7;background-color-index:0;font-size:36px\">"
    "\xA5\xC7\xA1\xBC\xA5\xBF\xCA\xFC\xC1\xF7 ABC\xF7\xA1</p>\n</body></bml>\n";

// A 36-dot DRCS font for 0xF7 0xA1: a frame of foreground dots around half-tone ones.
std::string DrcsFont(int fonts = 1) {
  std::string d = {1, 0x77, 0x21, char(fonts)};
  for (int f = 0; f < fonts; f++) {
    d += {char(f << 4), 2, 36, 36};
    for (int y = 0; y < 36; y++)
      for (int x = 0; x < 36; x += 4) {
        uint8_t b = 0;
        for (int k = 0; k < 4; k++) {
          const bool edge = y < 3 || y > 32 || x + k < 3 || x + k > 32;
          b = uint8_t(b << 2 | (edge ? 3 : 1));
        }
        d += char(b);
      }
  }
  return d;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The transport stream of one service whose carousel carries `startup` and `drcs`.
std::vector<uint8_t> Stream(const std::string& startup, const std::string& drcs) {
  const std::string dir = tvtest::Root() + "/tsgen";
  plat::MakeDirs(dir + "/carousel");
  WriteFile(dir + "/startup.bml", startup);
  WriteFile(dir + "/carousel/font.drcs", drcs);
  const std::string ini =
      "[network]\nid = 0x7FE0\nname = test\nsystem = terrestrial\nstart = 2026-12-14 09:00:00\nduration = 4\n"
      "broadcaster = test\n[ts t1]\nid = 0x7FE0\nname = t1\nremote_key = 1\nchannel = 13\n"
      "[service s1]\nts = t1\nid = 0x0400\npmt_pid = 0x1FC8\ncarousel = 0x0140\neit = none\n"
      "carousel_folder = carousel\ncarousel_start = startup.bml\n";
  tsgen::Network network;
  std::string error;
  std::vector<uint8_t> ts;
  EXPECT_TRUE(tsgen::ParseDescription(ini, dir, &network, &error)) << error;
  if (network.streams.empty()) return ts;
  EXPECT_TRUE(tsgen::WriteStream(network, network.streams[0], &ts, &error)) << error;
  return ts;
}

std::mutex& g_trace_mutex = *new std::mutex;
std::vector<std::string>& g_trace = *new std::vector<std::string>;

class DrawEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    graphfake::ClearCalls();
    bmlengine::ClearLines();
    bmlengine::SetScenario("");
    bmlengine::SetModuleWaitMs(20000);
    {
      std::lock_guard<std::mutex> lock(g_trace_mutex);
      g_trace.clear();
    }
    saved_level_ = trace_levels[22];
    trace_levels[22] = 1;
    MessageSetSink(
        [](int, int, const char* line, void*) {
          std::lock_guard<std::mutex> lock(g_trace_mutex);
          g_trace.push_back(line);
        },
        nullptr);
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    cwd_ = cwd;
    ASSERT_EQ(0, chdir(tvtest::Root().c_str()));
    // The board: graphics, then the demultiplexer, its driver and the section libraries.
    ASSERT_TRUE(simgfx::AttachGraphics());
    if (!kshim::ModuleLoaded("blitter")) {
      ASSERT_EQ(0, kshim::Insmod(kshim_module_blitter()));
    }
    plat::MakeDirs("Misc");
    WriteFile("Misc/plane_fulHD.cfg", ReadFile(std::string(DBHOST_BOARD_DIR) + "/Misc/plane_fulHD.cfg"));
    Corv_BML_ConfigGraphicForHD(1, 1);
    ASSERT_EQ(SLIM_E_DTV_OK, dtvGraphic_InitializePeer());
    sim::SetChipIdRegister(0x8900);
    ASSERT_TRUE(model_.Attach());
    ASSERT_EQ(0, kshim::Insmod(kshim_module_tsfilter(), kPools));
    tsfilter_ = true;
    ASSERT_EQ(0, CorVeltraRegMap());
    ASSERT_EQ(TABLEFEED_OK, Corv_Tablefeed_StartTS(0, 0));
    ASSERT_EQ(TABLEFEED_OK, Corv_Tablefeed_Init(0));
    tablefeed_ = true;
    Corv_Si_Arib_Init();
    si_ = true;
    ASSERT_EQ(0, Peer_CarouselStart(1));
    carousel_ = true;
    EQ_InitBMLEventQueue();
    EJC_Initialize();
    BMLEM_Initialize();
  }
  void TearDown() override {
    source_.reset();
    if (carousel_) Peer_CarouselStop();
    if (si_) Corv_Si_Arib_Exit();
    if (tablefeed_) Corv_Tablefeed_Exit(0);
    if (tsfilter_) kshim::Rmmod("tsfilter");
    dtvGraphic_FinalizePeer();
    Corv_BML_ConfigGraphicForHD(1, 0);
    MessageSetSink(nullptr, nullptr);
    trace_levels[22] = saved_level_;
    EXPECT_EQ(0, chdir(cwd_.c_str()));
  }

  // Plays the stream with the service handed to the engine, then runs the stand-in engine until it
  // has drawn its document.
  void PlayAndDraw(const std::vector<uint8_t>& ts) {
    ASSERT_FALSE(ts.empty());
    const std::vector<uint8_t> pmt = carousel::Pmt({carousel::Data(0x0140, kTag, true)});
    const DsmccChannelInfo channel = {0x7FE0, 0x7FE0, 0x0400, 0, 0, 15};
    const DsmccPmtData data = {pmt.data(), static_cast<int32_t>(pmt.size())};
    const int32_t no_current[2] = {-1, 5000};
    ASSERT_EQ(0, DsmccAPI_SetChannel(&channel, kTag, no_current, &data));
    DsmccAPI_CheckData(-0x7F000000);  // a round trip: the service is taken
    source_.reset(new sim::TsSource(model_));
    // The DDB filter starts once the engine has read the DII: the stream plays again (a broadcast
    // repeats its carousel) until every module is in the cache, at most five times.
    DsmccModuleState m{};
    int modules = -1;
    bool cached = false;
    for (int play = 0; play < 5 && !cached; play++) {
      source_->SetData(ts);
      carousel::PlayIdle(model_, *source_);
      // Every section the filters took has reached the engine once it reads nothing new for a while.
      for (uint32_t seen = ~0u; seen != Peer_CarouselSectionsRead();) {
        seen = Peer_CarouselSectionsRead();
        tvtest::WaitFor([&] { return Peer_CarouselSectionsRead() != seen; }, 500);
        DsmccAPI_CheckData(-0x7F000000);
      }
      modules = DsmccAPI_GetModuleState(kTag, 0, &m);
      cached = modules > 0;
      for (int i = 0; i < modules && cached; i++) cached = DsmccAPI_GetModuleState(kTag, i, &m) == modules && m.fCached;
    }
    ASSERT_EQ(2, modules) << "the DII's modules; sections read " << Peer_CarouselSectionsRead() << ", filters "
                          << Peer_CarouselFiltersRunning() << ", stream " << ts.size() << " bytes";
    ASSERT_TRUE(cached);
    const int32_t block[SLIM_DTV_STATUS_WORDS] = {-1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1};
    ASSERT_NE(0, BrowseWin_Initialize(context_, block));
    SlimDtvEvent e{};
    e.fMaskId = 1;
    e.fBody[0] = SLIM_DTV_EVENT_SERVICECHANGED;
    e.fBody[3] = 0x0400;
    e.fBody[4] = kTag;
    ASSERT_EQ(1, Peer_EventManagerAddEvent(&e));
    for (int step = 0; step < 100 && !Drawn(); step++) {
      int32_t scratch = 0, record[3] = {};
      ASSERT_EQ(0, BrowseWin_Progress(context_, &scratch, record) & 1);
    }
    ASSERT_TRUE(Drawn()) << Joined(bmlengine::Lines());
  }
  static bool Drawn() {
    const auto lines = bmlengine::Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.find("document drawn") != std::string::npos; });
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  static std::vector<std::string> TraceWith(const std::string& what) {
    std::lock_guard<std::mutex> lock(g_trace_mutex);
    std::vector<std::string> out;
    for (const std::string& l : g_trace)
      if (l.find(what) != std::string::npos) out.push_back(l);
    return out;
  }
  // The screen as osdshot writes it.
  static simgfx::Image Screenshot() {
    const std::string out = tvtest::Root() + "/screen.png";
    const std::string command = std::string(OSDSHOT_PATH) + " " + out + " > /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    simgfx::Image image;
    EXPECT_TRUE(simgfx::ReadPng(out, &image)) << out;
    return image;
  }

  sim::DemuxModel model_;
  std::unique_ptr<sim::TsSource> source_;
  bool tsfilter_ = false, tablefeed_ = false, si_ = false, carousel_ = false;
  int saved_level_ = 0;
  std::string cwd_;
  uint8_t context_[SLIM_DTV_CONTEXT_BYTES] = {};
};

TEST_F(DrawEndToEnd, TheStartDocumentsBoxesAndTextReachTheGraphicPlane) {
  PlayAndDraw(Stream(kStartup, DrcsFont()));
  const auto lines = bmlengine::Lines();
  EXPECT_EQ(0, std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("outside") != std::string::npos; }));
  // Each box's index, exactly, on the plane the screen shows (view x2 on the full-HD panel).
  const __dev_info* plane = dtpgraph::Ctx().graphic_front;
  struct Box {
    int x, y;
    uint32_t index;
  };
  for (const Box& b : {Box{40, 40, 1}, Box{300, 40, 2}, Box{560, 40, 4}})
    for (int dy : {0, 99})
      for (int dx : {0, 199})
        EXPECT_EQ(b.index, tvtest::Px(plane, 2 * (b.x + dx), 2 * (b.y + dy)))
            << "box at " << b.x << "," << b.y << " corner " << dx << "," << dy;
  EXPECT_EQ(8u, tvtest::Px(plane, 2 * 240, 2 * 40)) << "right of the first box";
  // The DRCS character: after 10 bytes of two-byte characters (5 x 36), a blank and ABC (4 x 18).
  const int drcs_x = 2 * (40 + 5 * 36 + 4 * 18);
  EXPECT_EQ(7u, tvtest::Px(plane, drcs_x, 2 * 200)) << "its frame in the foreground";
  EXPECT_EQ(7u, tvtest::Px(plane, drcs_x + 71, 2 * 200 + 71));
  // The whole screen against the golden picture: boxes and the DRCS exact, glyph edges of another
  // FreeType build may differ (a channel by at most 8, at most 0.2 % of the pixels).
  tvtest::ExpectMatchesGolden(Screenshot(), std::string(DBHOST_TESTS_DIR) + "/golden/start_document.png",
                              tvtest::Tolerance{8, 1920 * 1080 / 500});
}

TEST_F(DrawEndToEnd, EachFaultIsOneLineAndTheValidPartIsDrawn) {
  const std::string faulty =
      "<bml><head><object data=\"~/0001/font.drcs\"/></head><body>\n"
      "<div style=\"left:900px;top:500px;width:100px;height:100px;background-color-index:3\"></div>\n"
      "<div style=\"left:1000px;top:600px;width:10px;height:10px;background-color-index:5\"></div>\n"
      "<p style=\"left:40px;top:200px;width:800px;height:60px;color-index:7;font-size:36px\">A\x85\x85" "B\xF7\xA1</p>\n"
      "</body></bml>\n";
  std::string drcs = DrcsFont(2);
  drcs.resize(drcs.size() - 10);  // the second font's pattern cut short
  PlayAndDraw(Stream(faulty, drcs));
  const auto lines = bmlengine::Lines();
  auto count = [&](const std::string& what) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
  };
  EXPECT_EQ(2, count("outside the view")) << Joined(lines);
  EXPECT_EQ(1, count("DRCS font.drcs: damaged")) << Joined(lines);
  EXPECT_EQ(1u, TraceWith("DRCS: pattern cut short").size());
  EXPECT_EQ(1u, TraceWith("2 bytes outside every character class").size());
  const __dev_info* plane = dtpgraph::Ctx().graphic_front;
  EXPECT_EQ(3u, tvtest::Px(plane, 1919, 1079)) << "the part of the box inside the view";
  EXPECT_EQ(3u, tvtest::Px(plane, 1800, 1000));
  // The first font is kept: its frame is drawn after A, two bytes drawn as they stand and B.
  const int drcs_x = 2 * (40 + 4 * 18);
  EXPECT_EQ(7u, tvtest::Px(plane, drcs_x, 2 * 200));
}

}  // namespace
