// The stand-in engine over fake porting functions: a carousel of modules in memory and an event
// queue the test fills. What it logs of each resource is compared with zlib's CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>

#include "bmlengine.h"
#include "fake_porting.h"
#include "slim_dtv_peer.h"
#include "tvtest/tvtest.h"

namespace {

using namespace bmlfake;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
  // compressBound gives the worst case for the buffer; compress then sets `size` to the length
  // really used, and the resize drops the rest.
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, in.data(), static_cast<uLong>(in.size()));
  out.resize(size);
  return out;
}

// Builds a module body of named parts. The blank line after each part's headers starts its
// content, and the line break after the content belongs to the next boundary, not to the resource.
std::string Multipart(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string m = "Content-Type: multipart/mixed; boundary=\"b0undary\"\r\n\r\n";
  for (const auto& p : parts)
    m += "--b0undary\r\nContent-Type: application/octet-stream\r\nContent-Location: " + p.first + "\r\n\r\n" +
         p.second + "\r\n";
  return m + "--b0undary--\r\n";
}

// Places a module in the fake carousel and replaces one already there under the same component and
// module numbers.
void PutModule(int32_t c, int32_t m, const std::string& content, int32_t type, bool compressed = false) {
  FakeModule f;
  f.type = type;
  // The length before compression, also when the stored bytes are compressed.
  f.original = static_cast<int32_t>(content.size());
  f.stored = compressed ? Deflate(Bytes(content)) : Bytes(content);
  f.compression = compressed ? 1 : 0;
  g_carousel[{c, m}] = f;
}

std::string Crc(const std::string& s) {
  char text[16];
  // Eight digits with leading zeros, the form in which the engine's resource lines are expected.
  std::snprintf(text, sizeof text, "%08lx", crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  return text;
}

std::string ResourceLine(const std::string& name, const std::string& content) {
  return "bmlengine: resource " + name + " size " + std::to_string(content.size()) + " crc32 " + Crc(content);
}

// The parameters are named after their byte offsets in the event: word12 is fBody[3], word16 is
// fBody[4], and half4 fills two bytes at offset 4, inside fBody[1].
void Post(int32_t type, int32_t word12 = 0, int32_t word16 = 0, int16_t half4 = 0) {
  SlimDtvEvent e{};
  e.fBody[0] = type;
  std::memcpy(reinterpret_cast<uint8_t*>(e.fBody) + 4, &half4, 2);
  e.fBody[3] = word12;
  e.fBody[4] = word16;
  g_events.push_back(e);
}

// Picks the logged lines that begin with the prefix, in the order they were logged, so a test can
// compare one kind of line and ignore the rest.
std::vector<std::string> Only(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : bmlengine::Lines())
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// Gives each test an initialized engine over emptied fakes. Tests put modules in g_carousel, queue
// events with Post, drive the engine with Run and then compare its lines and the recorded host
// calls.
class Engine : public testing::Test {
 protected:
  void SetUp() override {
    // The fakes, the log lines, the scenario and the module wait are not members of the fixture,
    // so they have to be put back here or one test would see what another left.
    bmlfake::Reset();
    bmlengine::ClearLines();
    bmlengine::SetScenario("");
    bmlengine::SetModuleWaitMs(20000);
    const int32_t block[SLIM_DTV_STATUS_WORDS] = {-1, -1, 0, 0, 0, -1, -1, 0, -1, 0, -1, -1, -1};
    ASSERT_NE(0, BrowseWin_Initialize(context_, block));
  }
  // Runs steps until the engine stops or `steps` have passed: the exit code, or 99 still running.
  int Run(int steps = 50) {
    for (int i = 0; i < steps; i++) {
      int32_t scratch = 0;
      int32_t record[3] = {};
      // The low bit of the result says that the engine has stopped; the exit code is then the
      // first 16 bits of the record, read as signed so that -1 comes through.
      if (BrowseWin_Progress(context_, &scratch, record) & 1) {
        int16_t code;
        std::memcpy(&code, record, 2);
        return code;
      }
    }
    return 99;
  }
  uint8_t context_[SLIM_DTV_CONTEXT_BYTES] = {};
};

// The values SetUp passed must come back unchanged, and initializing must make exactly one
// recorded host call.
TEST_F(Engine, KeepsTheBlockAndAsksForServiceChanges) {
  EXPECT_EQ((std::vector<int>{-1, -1, 0, 0, 0, -1, -1, 0, -1, 0, -1, -1, -1}), bmlengine::ReadinessBlock());
  EXPECT_EQ(std::vector<std::string>{"mask 1 11002"}, g_calls);
}

TEST_F(Engine, LoadsStartupAndEveryReferencedResource) {
  // Covers three ways to write a reference: with the component, with the module number only and
  // with "~/". The reference to a.png appears twice, yet one resource line is expected for it.
  const std::string startup =
      "<bml><object data=\"/40/0001/a.png\"/><img src='0001/b.txt'/><object data=\"~/0002/c.bin\"/>"
      "<img src=\"/40/0001/a.png\"/></bml>";
  const std::string a = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x07');
  const std::string b = "text resource";
  const std::string c(5000, 'c');
  PutModule(0x40, 0, Multipart({{"startup.bml", startup}}), 2);
  // Both parts travel in one compressed module, so the expected sizes and CRCs hold only if the
  // module is inflated before it is split.
  PutModule(0x40, 1, Multipart({{"a.png", a}, {"b.txt", b}}), 2, true);
  // Type 1 has no multipart wrapping: the whole module is the resource, and its name comes from
  // the reference.
  PutModule(0x40, 2, c, 1);
  // The middle one of the three answers is would-block, and both resources of the module are still
  // expected.
  g_carousel[{0x40, 1}].checks = {1, SLIM_E_DTV_WOULDBLOCK, 1};
  Post(SLIM_DTV_EVENT_SERVICECHANGED, 0x0400, 0x40);
  // 99 means that the engine is still running, so loading a document must not end it.
  EXPECT_EQ(99, Run(3));
  EXPECT_EQ((std::vector<std::string>{ResourceLine("startup.bml", startup), ResourceLine("a.png", a),
                                      ResourceLine("b.txt", b), ResourceLine("c.bin", c)}),
            Only("bmlengine: resource"));
  EXPECT_TRUE(g_requests.empty()) << "every request closed";
  EXPECT_TRUE(Only("bmlengine: module").empty());
}

// The document loads inside status 8 (the host shows its data-receiving indication meanwhile).
TEST_F(Engine, DocumentLoadsInsideStatusEight) {
  PutModule(0x40, 0, Multipart({{"startup.bml", "<bml/>"}}), 2);
  Post(SLIM_DTV_EVENT_SERVICECHANGED, 0x0400, 0x40);
  Post(SLIM_DTV_EVENT_SERVICECHANGED, 0x0400, 0x41);  // no such component: entered and left too
  EXPECT_EQ(99, Run(3));
  // The failed load of component 41 must leave the status as well, and the first pair must close
  // before the second opens.
  EXPECT_EQ((std::vector<std::string>{"status enter 8", "status leave 8", "status enter 8", "status leave 8"}),
            g_line_calls);
}

TEST_F(Engine, EachFailureGivesOneLineAndLosesNothingElse) {
  // Each case starts from the same sound carousel, spoils one thing in `arrange` and names the one
  // line this must log.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string line;
  } cases[] = {
      {"no startup.bml", [] { PutModule(0x40, 0, Multipart({{"other.bml", "x"}}), 2); },
       "bmlengine: no startup.bml in module 0000 of component 40"},
      {"corrupt compressed module",
       [] {
         PutModule(0x40, 1, Multipart({{"a.png", "AAAA"}}), 2, true);
         // Flipping all bits of one stored byte is sure to change it, while the lengths stay
         // right.
         g_carousel[{0x40, 1}].stored[5] ^= 0xFF;
       },
       "bmlengine: module 0001 of component 40: corrupt compressed data"},
      {"missing module", [] { g_carousel.erase({0x40, 1}); }, "bmlengine: module 0001 of component 40: missing (-1)"},
      {"missing resource", [] { PutModule(0x40, 1, Multipart({{"z.png", "Z"}}), 2); },
       "bmlengine: resource a.png missing from module 0001 of component 40"},
  };
  // Names two resources in two modules, so that d.txt can show that a fault in module 1 does not
  // stop the rest.
  const std::string startup = "<bml><object data=\"/40/0001/a.png\"/><img src=\"/40/0002/d.txt\"/></bml>";
  for (const Case& c : cases) {
    // The fixture runs SetUp once for the whole test, so it is repeated for each case; otherwise
    // lines and modules of earlier cases would be counted too.
    SetUp();
    PutModule(0x40, 0, Multipart({{"startup.bml", startup}}), 2);
    PutModule(0x40, 1, Multipart({{"a.png", "AAAA"}}), 2);
    PutModule(0x40, 2, "dddd", 1);
    c.arrange();
    Post(SLIM_DTV_EVENT_SERVICECHANGED, 0x0400, 0x40);
    EXPECT_EQ(99, Run(2)) << c.what;
    const std::vector<std::string> lines = bmlengine::Lines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), c.line)) << c.what;
    // Without startup.bml nothing refers to d.txt, so that case expects no line for it, while the
    // other three expect exactly one.
    const bool has_startup = c.line.find("no startup.bml") == std::string::npos;
    EXPECT_EQ(has_startup ? 1 : 0, std::count(lines.begin(), lines.end(), ResourceLine("d.txt", "dddd"))) << c.what;
    EXPECT_TRUE(g_requests.empty()) << c.what;
  }
}

TEST_F(Engine, QuitRestartAndHaltByEvent) {
  // The halt is queued ahead of the restart, and the exit code 5 shows that the engine went on to
  // the next event.
  Post(SLIM_DTV_EVENT_HALT);
  // The 5 is stored in the half word at byte 4 and is expected as the exit code.
  Post(SLIM_DTV_EVENT_RESTART, 0, 0, 5);
  EXPECT_EQ(5, Run());
  Post(SLIM_DTV_EVENT_QUIT);
  // The same context is run again after the restart's exit, without a new initialization; a quit
  // gives -1.
  EXPECT_EQ(-1, Run());
}

TEST_F(Engine, KeepsOnlyTheNewestLinesInMemory) {
  // The event numbers run from 20000 to 24999, more events than the 4096 lines allowed, so the
  // oldest lines have to go and 24999 must be the last one.
  for (int i = 0; i < 5000; i++) Post(20000 + i);
  EXPECT_EQ(99, Run(5000));
  const std::vector<std::string> lines = bmlengine::Lines();
  EXPECT_LE(lines.size(), 4096u);
  EXPECT_EQ("bmlengine: event 24999", lines.back());
}

TEST_F(Engine, ScenarioStepsRunWhenIdle) {
  const std::string path = tvtest::Root() + "/scenario.txt";
  // The comment line takes no step number, so the tune call is step 1. Step 4 expects a wrong
  // value on purpose and step 10 is an unknown call; neither may stop the steps after it. The line
  // after "exit 6" must not run.
  tvtest::WriteFile(path,
                    "# guide and registers\n"
                    "dtvEPG_TunePeer 7 0x6020 0xF1 = 0\n"
                    "dtvGreg_WritePeer 3 hello = 5\n"
                    "dtvGreg_ReadPeer 3 = hello\n"
                    "dtvCC_GetDisplayStatusPeer 9 = 0\n"
                    "dtvVote_ConnectPeer 0120123456 = 0\n"
                    "dtvVote_IsConnectedPeer = 1\n"
                    "dtvSystem_NotifyErrorPeer -1 = 0\n"
                    "dtvNet_GetConnectionTypePeer = 403\n"
                    "dtvPPP_GetStatusPeer = 0\n"
                    "frobnicate 1 = 2\n"
                    "exit 6\n"
                    "dtvCC_GetDisplayStatusPeer 9 = 1\n");
  bmlengine::SetScenario(path);
  const int32_t block[SLIM_DTV_STATUS_WORDS] = {};
  // The scenario is set before this second initialization; SetUp had already started the engine
  // with an empty one.
  ASSERT_NE(0, BrowseWin_Initialize(context_, block));
  EXPECT_EQ(6, Run());
  EXPECT_EQ((std::vector<std::string>{"bmlengine: scenario 1: dtvEPG_TunePeer -> 0 ok",
                                      "bmlengine: scenario 2: dtvGreg_WritePeer -> 5 ok",
                                      "bmlengine: scenario 3: dtvGreg_ReadPeer -> hello ok",
                                      "bmlengine: scenario 4: dtvCC_GetDisplayStatusPeer -> 1 MISMATCH (expected 0)",
                                      "bmlengine: scenario 5: dtvVote_ConnectPeer -> 0 ok",
                                      "bmlengine: scenario 6: dtvVote_IsConnectedPeer -> 1 ok",
                                      "bmlengine: scenario 7: dtvSystem_NotifyErrorPeer -> 0 ok",
                                      "bmlengine: scenario 8: dtvNet_GetConnectionTypePeer -> 403 ok",
                                      "bmlengine: scenario 9: dtvPPP_GetStatusPeer -> 0 ok",
                                      "bmlengine: scenario 10: not understood: frobnicate 1 = 2",
                                      "bmlengine: scenario 11: exit 6"}),
            Only("bmlengine: scenario"));
  // The mask call appears twice because the engine was initialized twice. The hexadecimal
  // arguments arrive as numbers: 0x6020 is 24608 and 0xF1 is 241.
  EXPECT_EQ(std::vector<std::string>({"mask 1 11002", "mask 1 11002", "tune 7 24608 241"}), g_calls);
}

// ---- network objects: the time and socket steps (no network in these fakes)
TEST_F(Engine, TimeAndSocketStepsRunWhenIdle) {
  const std::string path = tvtest::Root() + "/scenario.txt";
  // Expected values are single words, so the reasons for a failed fetch are written with
  // underscores for spaces, as RunNetStep returns them.
  tvtest::WriteFile(path,
                    "slimGetTZOffsetPeer = -540\n"
                    "slimGetCurrentDatePeer = 2011-0-1-9-0-0-0\n"
                    "slimTCPFetch http://127.0.0.1:8080/a.png = no_socket\n"
                    "slimTCPFetch http://example.com/a.png = not_an_http://address:port/_reference\n"
                    "exit 1\n");
  bmlengine::SetScenario(path);
  const int32_t block[SLIM_DTV_STATUS_WORDS] = {};
  ASSERT_NE(0, BrowseWin_Initialize(context_, block));
  EXPECT_EQ(1, Run());
  EXPECT_EQ((std::vector<std::string>{"bmlengine: scenario 1: slimGetTZOffsetPeer -> -540 ok",
                                      "bmlengine: scenario 2: slimGetCurrentDatePeer -> 2011-0-1-9-0-0-0 ok",
                                      "bmlengine: scenario 3: slimTCPFetch -> no_socket ok",
                                      "bmlengine: scenario 4: slimTCPFetch -> not_an_http://address:port/_reference ok",
                                      "bmlengine: scenario 5: exit 1"}),
            Only("bmlengine: scenario"));
  // Two fetches but one socket: the host name is refused while the reference is parsed, before a
  // socket is asked for.
  EXPECT_EQ(1, std::count(g_calls.begin(), g_calls.end(), "tcp open"));
}

}  // namespace
