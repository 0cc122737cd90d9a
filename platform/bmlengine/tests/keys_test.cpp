// The stand-in engine's focus, counter and halt over the fake porting functions: a key press moves
// the focus box by box, the counter in the broadcaster's memory shows 0 and then 1 after a restart,
// a halt reaches the host, and the scenario's control, memory and audio-video steps.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "bmlengine.h"
#include "fake_porting.h"
#include "slim_dtv_peer.h"
#include "tvtest/tvtest.h"

namespace {

using namespace bmlfake;

// The paragraph sits between the first and the second box in document order, so moving the focus
// from one to the other has to pass over it. Each box has its own background index, which shows in
// the calls which box was painted back.
const std::string kStartup =
    "<bml><body>"
    "<div style=\"left:100px;top:100px;width:200px;height:100px;background-color-index:1\"></div>"
    "<p style=\"left:100px;top:220px;width:400px;height:40px;color-index:7\">\xA5\xC6\xA5\xB9\xA5\xC8</p>"
    "<div style=\"left:350px;top:100px;width:200px;height:100px;background-color-index:2\"></div>"
    "<div style=\"left:600px;top:100px;width:200px;height:100px;background-color-index:4\"></div>"
    "</body></bml>";

// word8, word12 and word16 are named by byte offset in the body and fill fBody[2], [3] and [4].
// The event just waits in g_events until a progress step fetches it, so posting draws nothing.
void Post(int32_t type, int32_t word1 = 0, int32_t word12 = 0, int32_t word16 = 0, int16_t half4 = 0,
          int32_t word8 = 0) {
  SlimDtvEvent e{};
  e.fBody[0] = type;
  e.fBody[1] = word1;
  std::memcpy(reinterpret_cast<uint8_t*>(e.fBody) + 4, &half4, 2);
  e.fBody[2] = word8;
  e.fBody[3] = word12;
  e.fBody[4] = word16;
  g_events.push_back(e);
}

std::vector<std::string> With(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : g_calls)
    if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c.substr(prefix.size()));
  return out;
}

// Reads the engine's own log lines rather than the porting calls, and unlike With it leaves the
// prefix on.
std::vector<std::string> Lines(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : bmlengine::Lines())
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// Gives each test an empty memory, a cleared log and one start document in the carousel. The tests
// then call Start, usually Load, and post events that Run lets the engine handle. The context
// belongs to the fixture, so one that is started again must be finalised first.
class EngineKeys : public testing::Test {
 protected:
  void SetUp() override {
    bmlfake::Reset();
    bmlfake::ResetMemory();
    bmlengine::ClearLines();
    bmlengine::SetScenario("");
    FakeModule m;
    m.stored = std::vector<uint8_t>(kStartup.begin(), kStartup.end());
    m.original = static_cast<int32_t>(m.stored.size());
    // The key has to agree with the 0x40 that Load sends in its event; otherwise the request for
    // the module is refused and nothing is drawn.
    g_carousel[{0x40, 0}] = m;
  }
  // The memory and the scenario are global and would otherwise reach the next test in the process.
  void TearDown() override {
    bmlfake::ResetMemory();
    bmlengine::SetScenario("");
  }
  void Start() {
    const int32_t block[SLIM_DTV_STATUS_WORDS] = {};
    // A failed ASSERT in a helper leaves only the helper; the test body goes on after Start.
    ASSERT_NE(0, BrowseWin_Initialize(context_, block));
  }
  // Stops early with 1 as soon as a progress step returns a result with bit 0 set, and gives 0
  // when all steps ran without it.
  int Run(int steps) {
    for (int i = 0; i < steps; i++) {
      int32_t scratch = 0;
      int32_t record[3] = {};
      if (BrowseWin_Progress(context_, &scratch, record) & 1) return 1;
    }
    return 0;
  }
  // Two steps are enough for the document to be fetched and drawn, and the tests compare the calls
  // right after this.
  void Load() {
    Post(SLIM_DTV_EVENT_SERVICECHANGED, 0, 0x0400, 0x40);
    Run(2);
  }
  uint8_t context_[SLIM_DTV_CONTEXT_BYTES] = {};
};

TEST_F(EngineKeys, TheCounterShowsZeroAndOneAfterARestart) {
  Start();
  Load();
  EXPECT_EQ(std::vector<std::string>{"bmlengine: counter 0"}, Lines("bmlengine: counter"));
  const std::vector<std::string> text = With("gfx text ");
  ASSERT_FALSE(text.empty());
  // The counter is drawn after the document's own text, so it is the last text call: at 40,480 in
  // colour 7 and size 24, with the value as its text.
  EXPECT_EQ("40,480 7 24 0", text.back());
  // Category 10 belongs to the default original network 3. One load makes one read and one write
  // of four bytes.
  EXPECT_EQ((std::vector<std::string>{"read 10 0 0 0 4", "write 10 0 0 0 4"}), With("nvram "));
  // The engine starts again (the memory outlives it, as the files outlive the process).
  BrowseWin_Finalize(context_);
  bmlfake::Reset();
  // Reset emptied the carousel, so the document has to be put back before the second start.
  // ResetMemory is left out on purpose here, as it would bring the counter back to 0.
  FakeModule m;
  m.stored = std::vector<uint8_t>(kStartup.begin(), kStartup.end());
  g_carousel[{0x40, 0}] = m;
  bmlengine::ClearLines();
  Start();
  Load();
  EXPECT_EQ(std::vector<std::string>{"bmlengine: counter 1"}, Lines("bmlengine: counter"));
  EXPECT_EQ("40,480 7 24 1", With("gfx text ").back());
}

TEST_F(EngineKeys, TheCounterLivesInTheBroadcastersAreaOnSatellite) {
  for (int32_t network : {1, 2}) {
    // Only the calls are cleared; a full Reset would also remove the start document that the
    // second pass needs.
    bmlfake::g_calls.clear();
    bmlfake::g_original_network = network;
    Start();
    Load();
    const std::string category = network == 1 ? "2" : "4";
    EXPECT_EQ((std::vector<std::string>{"read " + category + " 0 0 0 4", "write " + category + " 0 0 0 4"}),
              With("nvram "));
    BrowseWin_Finalize(context_);
  }
}

TEST_F(EngineKeys, AKeyPressMovesTheFocusToTheNextBox) {
  Start();
  Load();
  g_calls.clear();
  Post(SLIM_DTV_EVENT_KEYDOWN, 0x1001F);
  Post(SLIM_DTV_EVENT_KEYUP, 0x1001F);
  // Two events, yet one batch is expected below: the key release draws nothing.
  Run(2);
  EXPECT_EQ((std::vector<std::string>{"begin", "fill 100,100 200x100 7", "expose 100,100 200x100", "end"}),
            With("gfx "));
  g_calls.clear();
  Post(SLIM_DTV_EVENT_KEYDOWN, 0x1001F);  // the paragraph is passed over
  Run(1);
  // Moving the focus takes two batches: the box that loses it gets its own background 1 back, then
  // the next one is filled with 7.
  EXPECT_EQ((std::vector<std::string>{"begin", "fill 100,100 200x100 1", "expose 100,100 200x100", "end", "begin",
                                      "fill 350,100 200x100 7", "expose 350,100 200x100", "end"}),
            With("gfx "));
  Post(SLIM_DTV_EVENT_KEYDOWN, 0x1001F);
  Post(SLIM_DTV_EVENT_KEYDOWN, 0x1001F);  // past the last box back to the first
  g_calls.clear();
  Run(2);
  // Each key press gives two fills. The first restores box two and marks box three, the second
  // restores box three with its background 4 and marks box one, so entries 2 and 3 show the wrap.
  const std::vector<std::string> fills = With("gfx fill ");
  ASSERT_EQ(4u, fills.size());
  EXPECT_EQ("600,100 200x100 4", fills[2]);
  EXPECT_EQ("100,100 200x100 7", fills[3]);
}

TEST_F(EngineKeys, AHaltIsReportedToTheHost) {
  Start();
  Load();
  // The status 1 travels in the half word and the parameter 0x30 in word8; the fake prints them in
  // decimal as "1 48".
  Post(SLIM_DTV_EVENT_HALT, 0, 0, 0, 1, 0x30);
  Run(1);
  EXPECT_EQ(std::vector<std::string>{"1 48"}, With("halt "));
  // After the halt no box has the focus: the next key takes the first.
  g_calls.clear();
  // Loads the document again in the same engine run, without a new Start.
  Load();
  g_calls.clear();
  Post(SLIM_DTV_EVENT_KEYDOWN, 0x1001C);
  Run(1);
  EXPECT_EQ("100,100 200x100 7", With("gfx fill ").back());
}

TEST_F(EngineKeys, ScenarioRunsTheControlMemoryAndAudioVideoCalls) {
  const std::string path = tvtest::Root() + "/keys_scenario.txt";
  {
    // The stream lives in a block of its own so that the file is flushed and closed before its
    // path goes to the engine.
    std::ofstream out(path);
    out << "dtvNVRAM_OpenPeer 3 = 0\n"
           "dtvNVRAM_WriteBinaryPeer 10 0 1 2 a1b2c3 = 3\n"
           "dtvNVRAM_ReadBinaryPeer 10 0 1 2 3 = a1b2c3\n"
           "dtvNVRAM_ReadBinaryPeer 10 0 1 2 99 = -3\n"
           "dtvNVRAM_WriteBinaryPeer 10 0 1 2 a1b = 0\n"
           "dtvNVRAM_ClosePeer = 0\n"
           "dtvControl_GetBrowserSupportPeer ARIB APIGroup Ctrl.NPT = 1\n"
           "dtvControl_GetOriginalNetworkPeer = 3\n"
           "dtvControl_GetEventIDPeer = 4660\n"
           "dtvControl_GetProgramRelativeTimePeer = 90\n"
           "dtvControl_PlayRomSoundPeer 13 = 0\n"
           "dtvAudio_OpenPeer 100 12 1 = 0\n"
           "dtvAudio_GetStatusPeer 0 = 1\n"
           "dtvAudio_SetStatusPeer 0 0 = 0\n"
           "dtvAudio_ClosePeer 0 = 0\n"
           "dtvVideoStream_UpdatePeer 1 480 0 480 270 0x11 = 0\n"
           "dtvControl_NotifyHaltPeer 1 0x30 = 0\n";
  }
  bmlengine::SetScenario(path);
  Start();
  Run(20);
  const std::vector<std::string> lines = Lines("bmlengine: scenario");
  // Every scenario line must leave exactly one result line, the rejected one included, so that
  // index i below is line i of the file.
  ASSERT_EQ(17u, lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    // "a1b" has three digits and makes no whole number of bytes. The read of 99 bytes before it
    // does count as ok, because its expected result is the refusal -3.
    if (i == 4) {
      EXPECT_NE(std::string::npos, lines[i].find("not understood")) << lines[i];  // an odd hex length
    } else {
      EXPECT_NE(std::string::npos, lines[i].find(" ok")) << lines[i];
    }
  }
  // Five audio lines and the ROM sound leave four entries, since the status query and the ROM
  // sound differ: the query is answered without a record.
  EXPECT_EQ((std::vector<std::string>{"rom 13", "open 100 12 1", "status 0 0", "close 0"}), With("audio "));
  EXPECT_EQ(std::vector<std::string>{"1 480,0 480x270 17"}, With("video "));
  EXPECT_EQ(std::vector<std::string>{"1 48"}, With("halt "));
}

}  // namespace
