// The carousel dump on the fixtures' DSM-CC capture, with an ARIB-profile DII built from the
// capture's module table: the modules written are the fixture's module files byte for byte.
#include "carouseldump.h"

#include <zlib.h>

#include <cstdio>
#include <string>

#include "carousel.h"
#include "tvtest/tvtest.h"

namespace {

using carousel::Bytes;

std::string Capture(const carouseldump::Options& options, int* status) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  *status = carouseldump::Run(options, out, stderr);
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(CarouselDump, TheCapturesModulesAreWrittenInflated) {
  TV_REQUIRE_FIXTURE(ts, "tsduck-test/test-203.1.ts");
  carousel::Dii d;
  d.download_id = 0x0000000A;
  d.modules = {{1, 133, 125, {carousel::Compressed(294)}},
               {2, 379138, 125, {carousel::Compressed(756113)}},
               {3, 29806, 125, {carousel::Compressed(31946)}}};
  const std::string dii = tvtest::Root() + "/dii.sec";
  const Bytes section = carousel::DiiSection(d);
  tvtest::WriteFile(dii, section.data(), section.size());

  carouseldump::Options options;
  options.file = ts;
  options.pid = 0x76A;
  options.tag = 0x40;
  options.dii = dii;
  options.out_dir = tvtest::Root() + "/modules";
  int status = -1;
  const std::string listing = Capture(options, &status);
  EXPECT_EQ(status, 0) << listing;
  EXPECT_NE(listing.find("3 modules written"), std::string::npos) << listing;
  const struct {
    int id;
    const char* line;
  } modules[] = {{1, "component=0x40 module=0x0001 version=125 data_event=0 size=133 original=294 compressed=yes"},
                 {2, "component=0x40 module=0x0002 version=125 data_event=0 size=379138 original=756113 "
                     "compressed=yes"},
                 {3, "component=0x40 module=0x0003 version=125 data_event=0 size=29806 original=31946 "
                     "compressed=yes"}};
  for (const auto& m : modules) {
    EXPECT_NE(listing.find(m.line), std::string::npos) << m.line << "\n" << listing;
    char name[64];
    std::snprintf(name, sizeof name, "tsduck-test/test-203.1.module_%04d.bin", m.id);
    TV_REQUIRE_FIXTURE(expected_path, name);
    const Bytes expected = tvtest::ReadFile(expected_path);
    char file[32];
    std::snprintf(file, sizeof file, "/40_%04X.bin", m.id);
    EXPECT_EQ(tvtest::ReadFile(options.out_dir + file), expected) << m.id;
    char crc[32];
    std::snprintf(crc, sizeof crc, "crc32=0x%08lx", crc32(0, expected.data(), static_cast<uInt>(expected.size())));
    EXPECT_NE(listing.find(crc), std::string::npos) << "zlib's CRC of the fixture file, module " << m.id;
  }
}

TEST(CarouselDump, ArgumentsAreChecked) {
  carouseldump::Options options;
  const char* bad[][3] = {{"carouseldump", "--pid", "0x2000"}, {"carouseldump", "--tag", "300"},
                          {"carouseldump", "--bogus", "x"}};
  for (auto& args : bad) EXPECT_FALSE(carouseldump::ParseArguments(3, const_cast<char**>(args), &options, stderr));
  const char* none[] = {"carouseldump"};
  EXPECT_FALSE(carouseldump::ParseArguments(1, const_cast<char**>(none), &options, stderr));
  options = carouseldump::Options();
  options.file = tvtest::Root() + "/missing.ts";
  int status = 0;
  Capture(options, &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
