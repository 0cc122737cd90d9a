// A real carousel through the demux path: the DSM-CC capture of the fixtures, its DDB sections
// completing modules announced by an ARIB-profile DII built from the capture's own module table.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

#include "dsmevent.h"
#include "engine_testutil.h"
#include "tvtest/tvtest.h"

namespace dsmtest {
namespace {


constexpr uint16_t kPid = 0x76A;
constexpr uint8_t kTag = 0x40;

// The capture's module table (ids, sizes, version 125) with the original sizes in 0xC2
// descriptors, as the test-203 listing gives them.
struct FixtureModule {
  uint16_t id;
  uint32_t size, original;
};
const FixtureModule kModules[] = {{1, 133, 294}, {2, 379138, 756113}, {3, 29806, 31946}};

carousel::Dii FixtureDii() {
  carousel::Dii d;
  d.download_id = 0x0000000A;
  for (const FixtureModule& m : kModules) d.modules.push_back({m.id, m.size, 125, {carousel::Compressed(m.original)}});
  return d;
}

Bytes Inflate(const Bytes& in, size_t expected) {
  Bytes out(expected + 16);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, in.data(), in.size()), Z_OK);
  out.resize(size);
  return out;
}

TEST(Fixture, TheCaptureCompletesItsModulesUnderAnAribDii) {
  TV_REQUIRE_FIXTURE(ts_path, "tsduck-test/test-203.1.ts");
  Service service;
  ASSERT_EQ(service.SetChannel(carousel::Pmt({carousel::Data(kPid, kTag, true)}), kTag), 0);
  ASSERT_TRUE(dsmtest::WaitRecord("filterstart"));
  service.Inject(kPid, carousel::DiiSection(FixtureDii()));
  ASSERT_TRUE(dsmtest::WaitEvent(DSM_EV_SERVICE_CHANGED));
  ASSERT_TRUE(dsmtest::WaitRecord("filterstart", 2)) << "the DDB filter of the carousel";
  EXPECT_EQ(dsmtest::Records("filterstart")[1].args, (std::vector<int64_t>{kPid, 0x3C}));

  service.board().source().SetData(tvtest::ReadFile(ts_path));
  dsmtest::Play(service.board().model(), service.board().source());
  ASSERT_TRUE(dsmtest::WaitUntil([] { return dsmtest::TraceCount("CacheAdd URI[40/") >= 3; }, 60000));
  dsmtest::Sync();

  // The capture's DSI and DVB DII are refused by the check, and the ARIB DII stays in force.
  EXPECT_TRUE(dsmtest::Traced("<DS:FT> DIIError/"));
  EXPECT_EQ(dsmtest::TraceCount("DefaultDII Received"), 1u);
  EXPECT_EQ(dsmtest::EventCount(DSM_EV_SERVICE_CHANGED), 1u);
  EXPECT_TRUE(dsmtest::Traced("<DS:DD> RecDDB is already stored")) << "repeated blocks are refused";

  for (const FixtureModule& m : kModules) {
    const int id = m.id;
    const std::vector<int> sizes = {static_cast<int>(m.size), static_cast<int>(m.original)};
    const int request = DsmccAPI_Request(kTag, id);
    ASSERT_GE(request, 0) << id;
    EXPECT_EQ(DsmccAPI_CheckData(request), 0) << id;
    DSMCCModuleInfo info = {};
    ASSERT_EQ(DsmccAPI_GetInfo(request, &info), 0) << id;
    EXPECT_EQ(info.fModuleType, 2) << "no type descriptor: multipart/mixed";
    EXPECT_EQ(info.fModuleSize, sizes[0]);
    EXPECT_EQ(info.fOriginalModuleSize, sizes[1]);
    EXPECT_EQ(info.fCompressionType, 1);
    Bytes stored(static_cast<size_t>(info.fModuleSize) + 100);
    ASSERT_EQ(DsmccAPI_Read(request, stored.data(), static_cast<int32_t>(stored.size())), info.fModuleSize);
    stored.resize(static_cast<size_t>(info.fModuleSize));
    char name[64];
    std::snprintf(name, sizeof name, "tsduck-test/test-203.1.module_%04d.bin", id);
    TV_REQUIRE_FIXTURE(module_path, name);
    EXPECT_EQ(Inflate(stored, static_cast<size_t>(sizes[1])), tvtest::ReadFile(module_path)) << id;
    EXPECT_EQ(DsmccAPI_Close(request), 0);
  }
  dsmtest::Sync();
}

// The capture's listing by TSDuck: version, blocks, size and original size of each module.
TEST(Fixture, TheCarouselTableAgreesWithTheListingOfTheCapture) {
  TV_REQUIRE_FIXTURE(listing, "tsduck-test/test-203.1.list.log");
  std::ifstream in(listing);
  std::string line;
  std::map<int, std::vector<long>> listed;  // id: version, blocks, size, original size
  int id = -1;
  while (std::getline(in, line)) {
    int v = 0, b = 0;
    long size = 0, original = 0;
    if (std::sscanf(line.c_str(), " - Module 0x%x", &id) == 1) continue;
    if (std::sscanf(line.c_str(), " Version: %d, blocks: %d", &v, &b) == 2) listed[id] = {v, b};
    if (std::sscanf(line.c_str(), " Size: %ld bytes, original size: %ld bytes", &size, &original) == 2) {
      listed[id].push_back(size);
      listed[id].push_back(original);
    }
  }
  ASSERT_EQ(listed.size(), 3u);
  for (const FixtureModule& m : kModules) {
    const long blocks = (static_cast<long>(m.size) + 4065) / 4066;
    EXPECT_EQ(listed[m.id], (std::vector<long>{125, blocks, static_cast<long>(m.size), static_cast<long>(m.original)}))
        << m.id;
  }
}

// aribts (npm) reads the same capture: its DII lists our module table, and its DDBs carry every
// block the engine places (4066 bytes, the last one the rest) with the modules' version.
TEST(Fixture, BlocksAndVersionsAgreeWithAribts) {
  TV_REQUIRE_FIXTURE(ts_path, "tsduck-test/test-203.1.ts");
  struct stat st;
  if (stat(TV_ARIBTS_DIR "/package.json", &st) != 0 || std::system("node --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "aribts (npm) or node not available";
  const std::string command =
      std::string("node ") + TV_ARIBTS_SCRIPT + " " + TV_ARIBTS_DIR + " " + ts_path + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::vector<long>> dii;
  std::map<int, std::map<int, long>> blocks;  // module: block: length
  std::set<int> versions;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) {
    long a = 0, b = 0, c = 0, e = 0;
    if (std::sscanf(buffer, "dii module=%ld size=%ld version=%ld", &a, &b, &c) == 3) dii.insert({a, b, c});
    if (std::sscanf(buffer, "ddb module=%ld version=%ld block=%ld length=%ld", &a, &b, &c, &e) == 4) {
      blocks[static_cast<int>(a)][static_cast<int>(c)] = e;
      versions.insert(static_cast<int>(b));
    }
  }
  ASSERT_EQ(pclose(p), 0);
  const carousel::Dii d = FixtureDii();
  std::set<std::vector<long>> ours;
  for (const carousel::Module& m : d.modules) ours.insert({m.id, static_cast<long>(m.size), m.version});
  EXPECT_EQ(dii, ours);
  EXPECT_EQ(versions, (std::set<int>{125}));
  for (const carousel::Module& m : d.modules) {
    const int count = static_cast<int>((m.size + 4065) / 4066);
    ASSERT_EQ(blocks[m.id].size(), static_cast<size_t>(count)) << m.id;
    for (const auto& [block, length] : blocks[m.id])
      EXPECT_EQ(length, block == count - 1 ? static_cast<long>(m.size) - 4066L * (count - 1) : 4066L) << m.id;
  }
}

}  // namespace
}  // namespace dsmtest
