// A real carousel through the demux path: the DSM-CC capture of the fixtures, its DDB sections
// completing modules announced by an ARIB-profile DII built from the capture's own module table.
#include <zlib.h>

#include <map>

#include "engine_testutil.h"
#include "tvtest/tvtest.h"

namespace dsmtest {
namespace {


constexpr uint16_t kPid = 0x76A;
constexpr uint8_t kTag = 0x40;

// The capture's module table (ids, sizes, version 125) with the original sizes in 0xC2
// descriptors, as the test-203 listing gives them.
carousel::Dii FixtureDii() {
  carousel::Dii d;
  d.download_id = 0x0000000A;
  d.modules = {{1, 133, 125, {carousel::Compressed(294)}},
               {2, 379138, 125, {carousel::Compressed(756113)}},
               {3, 29806, 125, {carousel::Compressed(31946)}}};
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
  ASSERT_TRUE(dsmtest::WaitRecord("servicechanged"));
  ASSERT_TRUE(dsmtest::WaitRecord("filterstart", 2)) << "the DDB filter of the carousel";
  EXPECT_EQ(dsmtest::Records("filterstart")[1].args, (std::vector<int64_t>{kPid, 0x3C}));

  service.board().Play(tvtest::ReadFile(ts_path));
  ASSERT_TRUE(dsmtest::WaitUntil([] { return dsmtest::TraceCount("CacheAdd URI[40/") >= 3; }, 30000));
  dsmtest::Sync();

  // The capture's DSI and DVB DII are refused by the check, and the ARIB DII stays in force.
  EXPECT_TRUE(dsmtest::Traced("<DS:FT> DIIError/"));
  EXPECT_EQ(dsmtest::TraceCount("DefaultDII Received"), 1u);
  EXPECT_EQ(dsmtest::RecordCount("servicechanged"), 1u);
  EXPECT_TRUE(dsmtest::Traced("<DS:DD> RecDDB is already stored")) << "repeated blocks are refused";

  const std::map<int, std::vector<int>> expected = {{1, {133, 294}}, {2, {379138, 756113}}, {3, {29806, 31946}}};
  for (const auto& [id, sizes] : expected) {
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

}  // namespace
}  // namespace dsmtest
