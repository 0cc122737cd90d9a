// The start document end to end: a carousel tsgen makes (startup.bml as module 0, a DRCS font as
// module 1) plays through the simulated demultiplexer, the SI library, the host's ring and the
// DSM-CC engine; the stand-in browser engine, driven here as the browser task drives it, reads
// startup.bml through the host's module access and draws its boxes and text line through the
// host's graphic plane on the simulated board. The plane holds each box's index exactly; osdshot's
// picture of the screen matches a golden picture within the stated tolerance; each fault in a
// document gives one line and what is valid is still drawn. A remote key through the host's key
// entry moves the engine's focus from box to box on the plane; the counter the engine keeps in the
// broadcaster's memory shows 0 on a fresh set and 1 when the set starts again in a new process.
// A carousel built from a test folder (a compressed multipart/mixed module among plain ones) arrives
// resource by resource with the folder's sizes and CRC-32s; no startup.bml, a corrupt compressed
// module and a missing module each give one line and lose nothing else.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
#include "../../platform/bmlengine/src/engine_keys.h"
#include "graph_fakes.h"
#include "one_shot_server.h"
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

// The transport stream of one service whose carousel tsgen builds from a test folder: `files`
// (path in the folder, bytes), the carousel keys `keys` (carousel_folder = carousel and more).
// `change` may alter the modules as tsgen built them before they go into the stream.
std::vector<uint8_t> FolderStream(const std::string& folder,
                                  const std::vector<std::pair<std::string, std::string>>& files, const std::string& keys,
                                  const std::function<void(std::vector<tsgen::CarouselFile>*)>& change = nullptr) {
  const std::string dir = tvtest::Root() + "/" + folder;
  for (const auto& f : files) {
    const size_t slash = f.first.rfind('/');
    plat::MakeDirs(slash == std::string::npos ? dir : dir + "/" + f.first.substr(0, slash));
    WriteFile(dir + "/" + f.first, f.second);
  }
  const std::string ini =
      "[network]\nid = 0x7FE0\nname = test\nsystem = terrestrial\nstart = 2026-12-14 09:00:00\nduration = 4\n"
      "broadcaster = test\n[ts t1]\nid = 0x7FE0\nname = t1\nremote_key = 1\nchannel = 13\n"
      "[service s1]\nts = t1\nid = 0x0400\npmt_pid = 0x1FC8\ncarousel = 0x0140\neit = none\n" + keys;
  tsgen::Network network;
  std::string error;
  std::vector<uint8_t> ts;
  EXPECT_TRUE(tsgen::ParseDescription(ini, dir, &network, &error)) << error;
  if (network.streams.empty()) return ts;
  if (change) change(&network.streams[0].services[0].carousel);
  EXPECT_TRUE(tsgen::WriteStream(network, network.streams[0], &ts, &error)) << error;
  return ts;
}

// The transport stream of one service whose carousel carries `startup` and `drcs`.
std::vector<uint8_t> Stream(const std::string& startup, const std::string& drcs) {
  return FolderStream("tsgen", {{"startup.bml", startup}, {"carousel/font.drcs", drcs}},
                      "carousel_folder = carousel\ncarousel_start = startup.bml\n");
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
    Corv_BML_ResetRemoteKeys();
    RCS_SetRmtCtlEventSwitchPath(0);
    dtvEvent_SetUsedKeyListPeer(0);
    MessageSetSink(nullptr, nullptr);
    trace_levels[22] = saved_level_;
    EXPECT_EQ(0, chdir(cwd_.c_str()));
  }

  // Plays the stream with the service handed to the engine, then runs the stand-in engine until it
  // has drawn its document. With `memory` the non-volatile memory starts first, as the browser task
  // starts it, and the engine keeps its counter there.
  void PlayAndDraw(const std::vector<uint8_t>& ts, bool memory = false) {
    PlayAndStart(ts, 2, memory);
    if (HasFatalFailure()) return;
    for (int step = 0; step < 100 && !Drawn(); step++) {
      int32_t scratch = 0, record[3] = {};
      ASSERT_EQ(0, BrowseWin_Progress(context_, &scratch, record) & 1);
    }
    ASSERT_TRUE(Drawn()) << Joined(bmlengine::Lines());
  }
  // Plays the stream until the DII's `modules` modules are in the cache, then starts the engine
  // on the service (the event that hands it over is queued).
  void PlayAndStart(const std::vector<uint8_t>& ts, int modules_in_dii, bool memory = false) {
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
    ASSERT_EQ(modules_in_dii, modules) << "the DII's modules; sections read " << Peer_CarouselSectionsRead()
                                       << ", filters " << Peer_CarouselFiltersRunning() << ", stream " << ts.size()
                                       << " bytes";
    ASSERT_TRUE(cached);
    int32_t block[SLIM_DTV_STATUS_WORDS] = {-1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1};
    if (memory) {
      block[SLIM_DTV_STATUS_NVRAM] = dtvNVRAM_InitializePeer();
      ASSERT_EQ(SLIM_E_DTV_OK, block[SLIM_DTV_STATUS_NVRAM]);
    }
    ASSERT_NE(0, BrowseWin_Initialize(context_, block));
    SlimDtvEvent e{};
    e.fMaskId = 1;
    e.fBody[0] = SLIM_DTV_EVENT_SERVICECHANGED;
    e.fBody[3] = 0x0400;
    e.fBody[4] = kTag;
    ASSERT_EQ(1, Peer_EventManagerAddEvent(&e));
  }
  // Runs the engine event by event (each step waits for the next event) until `done` holds.
  template <typename F>
  bool RunEngineUntil(F done) {
    for (int step = 0; step < 20 && !done(); step++) {
      int32_t scratch = 0, record[3] = {};
      if (BrowseWin_Progress(context_, &scratch, record) & 1) return false;
    }
    return done();
  }
  // How many of the engine's lines say exactly `what` (after the engine's name).
  static int CountLines(const std::string& what) {
    const auto lines = bmlengine::Lines();
    const std::string line = "bmlengine: " + what;
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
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

// ---- carousel modules end to end: a folder through tsgen, demux, SI, base, engine and host

// The test folder: the start document (module 0) shows two resources of module 1 (the folder
// res/, multipart/mixed, carried compressed) and one of module 2 (a plain file).
const std::string kResA = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, '\x5a') + "end";
const std::string kResB = "ＡＢＣのテキスト\r\n--not-a-boundary\r\n";
const std::string kResZ(6000, 'z');
std::string ModuleStartup(const std::string& extra = "") {
  return "<bml><body><object data=\"~/0001/a.png\"/><object data=\"~/0001/b.txt\"/>"
         "<object data=\"~/0002/z.txt\"/>" + extra + "</body></bml>\n";
}
std::vector<std::pair<std::string, std::string>> ModuleFolder(const std::string& startup) {
  return {{"startup.bml", startup}, {"carousel/res/a.png", kResA}, {"carousel/res/b.txt", kResB},
          {"carousel/z.txt", kResZ}};
}
const char kModuleKeys[] = "carousel_folder = carousel\ncarousel_start = startup.bml\ncarousel_compress = res\n";

// The line the engine logs for a resource, its size and CRC-32 as zlib computes them.
std::string ResourceLine(const std::string& name, const std::string& bytes) {
  char line[160];
  snprintf(line, sizeof line, "resource %s size %zu crc32 %08lx", name.c_str(), bytes.size(),
           crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return line;
}

class CarouselModulesEndToEnd : public DrawEndToEnd {
 protected:
  // Plays the stream and runs the engine until it has drawn its document or logged `last`; the
  // engine's lines apart from the drawing's.
  std::vector<std::string> Load(const std::vector<uint8_t>& ts, int modules_in_dii, const std::string& last) {
    PlayAndStart(ts, modules_in_dii);
    if (HasFatalFailure()) return {};
    const auto done = [&] {
      const auto lines = bmlengine::Lines();
      return Drawn() || std::find(lines.begin(), lines.end(), "bmlengine: " + last) != lines.end();
    };
    EXPECT_TRUE(RunEngineUntil(done)) << Joined(bmlengine::Lines());
    std::vector<std::string> lines;
    for (const std::string& l : bmlengine::Lines())
      if (l.compare(0, 20, "bmlengine: resource ") == 0 || l.find("module") != std::string::npos ||
          l.find("startup") != std::string::npos)
        lines.push_back(l.substr(11));
    return lines;
  }
};

TEST_F(CarouselModulesEndToEnd, EveryResourceArrivesWithTheFoldersSizeAndCrc) {
  const std::string startup = ModuleStartup();
  const auto lines = Load(FolderStream("modules_whole", ModuleFolder(startup), kModuleKeys), 3, "");
  EXPECT_EQ((std::vector<std::string>{ResourceLine("startup.bml", startup), ResourceLine("a.png", kResA),
                                      ResourceLine("b.txt", kResB), ResourceLine("z.txt", kResZ)}),
            lines);
}

TEST_F(CarouselModulesEndToEnd, AStartModuleWithoutStartupBmlIsOneLine) {
  const auto lines =
      Load(FolderStream("modules_nostart", {{"start/other.bml", ModuleStartup()}, {"carousel/z.txt", kResZ}},
                        "carousel_folder = carousel\ncarousel_start = start\n"),
           2, "no startup.bml in module 0000 of component 40");
  EXPECT_EQ(std::vector<std::string>{"no startup.bml in module 0000 of component 40"}, lines);
}

TEST_F(CarouselModulesEndToEnd, ACorruptCompressedModuleIsOneLineAndTheRestArrives) {
  const std::string startup = ModuleStartup();
  const auto spoil = [](std::vector<tsgen::CarouselFile>* modules) {
    for (tsgen::CarouselFile& m : *modules)
      if (m.compressed)
        for (size_t i = m.bytes.size() / 3; i < m.bytes.size() / 3 + 8; i++) m.bytes[i] ^= 0x5A;
  };
  const auto lines = Load(FolderStream("modules_corrupt", ModuleFolder(startup), kModuleKeys, spoil), 3, "");
  EXPECT_EQ((std::vector<std::string>{ResourceLine("startup.bml", startup),
                                      "module 0001 of component 40: corrupt compressed data",
                                      ResourceLine("z.txt", kResZ)}),
            lines);
}

TEST_F(CarouselModulesEndToEnd, AMissingModuleIsOneLineAndTheRestArrives) {
  const std::string startup = ModuleStartup("<object data=\"~/0003/q.txt\"/>");
  const auto lines = Load(FolderStream("modules_missing", ModuleFolder(startup), kModuleKeys), 3, "");
  ASSERT_EQ(5u, lines.size()) << Joined(lines);
  EXPECT_EQ((std::vector<std::string>{ResourceLine("startup.bml", startup), ResourceLine("a.png", kResA),
                                      ResourceLine("b.txt", kResB), ResourceLine("z.txt", kResZ)}),
            std::vector<std::string>({lines[0], lines[1], lines[2], lines[3]}));
  EXPECT_EQ(0u, lines[4].find("module 0003 of component 40: missing (")) << lines[4];
}

// The start document's boxes in the view and their own indexes.
struct Box {
  int x, y;
  uint32_t index;
};
const Box kBoxes[3] = {{40, 40, 1}, {300, 40, 2}, {560, 40, 4}};

// Whether every corner and the middle of `box` (view x2 on the full-HD panel) hold `index`.
bool BoxHolds(const Box& box, uint32_t index) {
  const __dev_info* plane = dtpgraph::Ctx().graphic_front;
  for (int dy : {0, 50, 99})
    for (int dx : {0, 100, 199})
      if (tvtest::Px(plane, 2 * (box.x + dx), 2 * (box.y + dy)) != index) return false;
  return true;
}

// Whether the box `focused` shows the focus and every other box its own index.
bool FocusOn(int focused) {
  for (int i = 0; i < 3; i++)
    if (!BoxHolds(kBoxes[i], i == focused ? 7u : kBoxes[i].index)) return false;
  return true;
}

TEST_F(DrawEndToEnd, ARemoteKeyMovesTheFocusToTheNextBox) {
  PlayAndDraw(Stream(kStartup, DrcsFont()));
  ASSERT_TRUE(FocusOn(-1));
  // As the browser task does before it runs the engine, and as the set does when it gives keys to
  // the browser: the engine's key groups are used and keys take the browser's path.
  dtvEvent_SetUsedKeyListPeer(3);
  RCS_SetRmtCtlEventSwitchPath(1);
  // The application's codes: the default map with the right cursor (entry 3) on 0x71 and the
  // release (entry 27) on 0x7F.
  std::vector<uint32_t> codes = {18, 19, 20, 21, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41,
                                 65, 32, 43, 23, 27, 52, 29, 24, 25, 26, 50, 58, 59, 1};
  codes[3] = 0x71;
  codes[27] = 0x7F;
  ASSERT_EQ(0, Corv_BML_SetRemoteKeyMap(codes.data()));
  EXPECT_EQ(1, Corv_BML_RemoteKey_Input(21)) << "the right cursor's old code is no key any more";

  // Press and release, four times: the focus goes along the boxes (the text line is no box) and
  // wraps; the box that had it gets its own index back.
  for (int press = 0; press < 4; press++) {
    const int focus = press % 3;
    ASSERT_EQ(0, Corv_BML_RemoteKey_Input(0x71));
    ASSERT_EQ(0, Corv_BML_RemoteKey_Input(0x7F));
    EXPECT_TRUE(RunEngineUntil([&] { return CountLines("event 402") == press + 1; }))
        << "press " << press << "\n" << Joined(bmlengine::Lines());
    EXPECT_EQ(press + 1, CountLines("key 0x1001f"));
    EXPECT_TRUE(FocusOn(focus)) << "press " << press << ": focus on box " << focus;
  }
  // A repeat of a held key moves nothing: after its release the focus is one box on (the second).
  ASSERT_EQ(0, Corv_BML_RemoteKey_Input(0x71));
  ASSERT_EQ(0, Corv_BML_RemoteKey_Input(0x71));
  ASSERT_EQ(0, Corv_BML_RemoteKey_Input(0x7F));
  EXPECT_TRUE(RunEngineUntil([&] { return CountLines("event 402") == 5; })) << Joined(bmlengine::Lines());
  EXPECT_EQ(5, CountLines("key 0x1001f"));
  EXPECT_TRUE(FocusOn(1));
  // The text line and the space between the boxes are untouched by the focus.
  const __dev_info* plane = dtpgraph::Ctx().graphic_front;
  EXPECT_EQ(8u, tvtest::Px(plane, 2 * 240, 2 * 40));
  EXPECT_EQ(7u, tvtest::Px(plane, 2 * (40 + 5 * 36 + 4 * 18), 2 * 200));
}

// ---- the counter in the broadcaster's memory, across a restart of the process

// The counter's box on the plane (view x2): its pixels, one byte each.
std::string CounterPixels() {
  const __dev_info* plane = dtpgraph::Ctx().graphic_front;
  std::string out;
  using bmlengine::kCounterHeight, bmlengine::kCounterLeft, bmlengine::kCounterTop, bmlengine::kCounterWidth;
  for (int y = 2 * kCounterTop; y < 2 * (kCounterTop + kCounterHeight); y++)
    for (int x = 2 * kCounterLeft; x < 2 * (kCounterLeft + kCounterWidth); x++)
      out += char(tvtest::Px(plane, x, y));
  return out;
}

// One start of the set on the folder DBHOST_E2E_SET_ROOT names (the set's root across starts): the
// engine draws the counter DBHOST_E2E_COUNTER says. Run only as a child of the test below.
class CounterStart : public DrawEndToEnd {
 protected:
  void SetUp() override {
    const char* root = std::getenv("DBHOST_E2E_SET_ROOT");
    ASSERT_NE(nullptr, root) << "run by DrawEndToEndRestart only";
    setenv("TV_ROOT", root, 1);
    DrawEndToEnd::SetUp();
  }
};

TEST_F(CounterStart, DISABLED_TheEngineDrawsTheStoredCounter) {
  const char* expected = std::getenv("DBHOST_E2E_COUNTER");
  ASSERT_NE(nullptr, expected);
  // The stream's network is terrestrial: the counter is kept in TRCOMMON.
  graphfake::SetNetworkAndService(0, 0x0400);
  ASSERT_EQ(10, bmlengine::CounterPlaceOf(dtvControl_GetOriginalNetworkPeer()).category);
  PlayAndDraw(Stream(kStartup, DrcsFont()), true);
  graphfake::SetNetworkAndService(1, 0);
  EXPECT_EQ(1, CountLines(std::string("counter ") + expected)) << Joined(bmlengine::Lines());
  // The drawn number: foreground dots on the text's background, nothing else.
  const std::string pixels = CounterPixels();
  EXPECT_GT(std::count(pixels.begin(), pixels.end(), char(7)), 0);
  EXPECT_EQ(pixels.size(), size_t(std::count(pixels.begin(), pixels.end(), char(7)) +
                                   std::count(pixels.begin(), pixels.end(), char(8))));
  WriteFile(tvtest::Root() + "/counter_" + expected + ".px", pixels);
  // The document itself is drawn as without the counter.
  for (const Box& b : kBoxes) EXPECT_TRUE(BoxHolds(b, b.index));
}

// Runs CounterStart in a new process on `set_root`: whether it passed.
bool StartTheSet(const std::string& set_root, int counter) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  // Everything the child needs is made before the fork: only exec and _exit follow it.
  std::vector<std::string> env_text = {"DBHOST_E2E_SET_ROOT=" + set_root, "DBHOST_E2E_COUNTER=" + std::to_string(counter)};
  for (char** e = environ; *e; e++)
    if (std::strncmp(*e, "DBHOST_E2E_", 11) != 0) env_text.push_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(&e[0]);
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=CounterStart.DISABLED_TheEngineDrawsTheStoredCounter";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self, &filter[0], &disabled[0], nullptr};
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    execve(self, argv, env.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DrawEndToEndRestart, TheCounterShowsZeroOnAFreshSetAndOneAfterTheProcessRestarts) {
  // A set folder of this run's own: a repeat of the test starts on a fresh set too.
  std::string set_template = tvtest::Root() + "/setXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(&set_template[0]));
  const std::string set_root = set_template;
  const std::string memory = set_root + "/etc/arib/PeerNVRAM_TRCOMMON";
  ASSERT_TRUE(StartTheSet(set_root, 0));
  std::string bytes = ReadFile(memory);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::string("\0\0\0\1", 4), bytes.substr(0, 4)) << "the counter written back plus one";
  ASSERT_TRUE(StartTheSet(set_root, 1));
  bytes = ReadFile(memory);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::string("\0\0\0\2", 4), bytes.substr(0, 4));
  // The two starts drew different numbers in the counter's box.
  const std::string zero = ReadFile(set_root + "/counter_0.px"), one = ReadFile(set_root + "/counter_1.px");
  ASSERT_FALSE(zero.empty());
  EXPECT_EQ(zero.size(), one.size());
  EXPECT_NE(zero, one);
}

// ---- network objects: an http:// object the start document names, fetched through the host's sockets
TEST_F(DrawEndToEnd, AnHttpObjectOfTheStartDocumentIsFetchedThroughTheHostsSockets) {
  std::string body(70000, '\0');
  uint32_t x = 7;
  for (char& c : body) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  nettest::OneShotServer server("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + body);
  const std::string url = server.Url("/logo.png");
  std::string startup = kStartup;
  const std::string head = "<head>";
  startup.insert(startup.find(head) + head.size(), "<object data=\"" + url + "\"/>");
  PlayAndDraw(Stream(startup, DrcsFont()));
  char line[160];
  std::snprintf(line, sizeof line, "resource %s size %zu crc32 %08lx", url.c_str(), body.size(),
                crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  EXPECT_EQ(1, CountLines(line)) << Joined(bmlengine::Lines());
  const std::string request = server.request();
  EXPECT_EQ("GET /logo.png HTTP/1.0", request.substr(0, request.find("\r\n")));
}

}  // namespace
