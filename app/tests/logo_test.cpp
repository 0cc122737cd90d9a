// Broadcaster logos: the announced terrestrial logos stored as files, and the logo of a service
// found in its file or in the BS and CS logo modules (stored by the real base library).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "APP_logo.h"
#include "captionlogo_double.h"
#include "corv_base.h"
#include "png_builders.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string LogoPath(const std::string& name) { return plat::Path(std::string(APP_LOGO_FOLDER) + "/" + name); }

// The read's result is dropped, so a missing file shows up as empty bytes; the tests of refused
// logos rely on that.
Bytes ReadAll(const std::string& path) {
  Bytes out;
  plat::ReadWholeFile(path, out);
  return out;
}

// A small palette PNG whose first pixel is `marker`, so a test sees which logo was decoded.
Bytes Png(uint8_t marker, uint32_t w = 6, uint32_t h = 4) {
  // Every pixel but the first is 3, which lets a test tell the marker from its neighbours. The
  // palette has all 256 entries, so any marker value is a valid index.
  std::vector<uint16_t> pixels(w * h, 3);
  pixels[0] = marker;
  std::vector<pngtest::Rgb> colours(256, pngtest::Rgb{1, 2, 3});
  return pngtest::Write(w, h, PNG_COLOR_TYPE_PALETTE, 8, pixels, colours);
}

struct ModuleLogo {
  uint16_t logo_id;
  std::vector<uint16_t> services;
  Bytes data;
};

// Builds module bytes: type, logo count, then per logo its id, a one-byte service count, six bytes
// per service, a data length and the data, with 16-bit fields high byte first. `announced`
// replaces only the count in the header, so a module can promise more logos than it holds: 60000
// is written as 0xEA 0x60 whatever the list's size. The default -1 writes the true count.
Bytes Module(uint8_t type, const std::vector<ModuleLogo>& logos, int announced = -1) {
  Bytes m = {type, 0, 0};
  const uint16_t n = static_cast<uint16_t>(announced < 0 ? logos.size() : announced);
  m[1] = uint8_t(n >> 8);
  m[2] = uint8_t(n);
  for (const ModuleLogo& l : logos) {
    m.push_back(uint8_t(l.logo_id >> 8));
    m.push_back(uint8_t(l.logo_id));
    m.push_back(uint8_t(l.services.size()));
    for (uint16_t s : l.services) {
      // Network id, stream id and service id. The first two are the same for every entry, so only
      // the service id tells entries apart.
      const uint16_t fields[3] = {4, 0x4010, s};
      for (uint16_t f : fields) {
        m.push_back(uint8_t(f >> 8));
        m.push_back(uint8_t(f));
      }
    }
    m.push_back(uint8_t(l.data.size() >> 8));
    m.push_back(uint8_t(l.data.size()));
    m.insert(m.end(), l.data.begin(), l.data.end());
  }
  return m;
}

// Stores through the base library's writer, which adds a four-byte trailer after the module. The
// ASSERT leaves only this helper when it fails; the calling test runs on.
void StoreModule(const std::string& name, const Bytes& module) {
  plat::MakeDirs(plat::Path(APP_LOGO_FOLDER), 0755);
  uint32_t size = static_cast<uint32_t>(module.size());
  ASSERT_EQ(0, Corv_Base_COMFileWrite(module.data(), &size, (std::string(APP_LOGO_FOLDER) + "/" + name).c_str()));
}

// Each request starts with zeroed stores, so a marker seen in the image cannot come from an
// earlier request.
struct Got {
  int result = 0;
  int width = 0, height = 0;
  Bytes image = Bytes(APP_LOGO_IMAGE_SIZE);
  Bytes palette = Bytes(APP_LOGO_PALETTE_SIZE);
};
Got Request(int source, int service, int type) {
  Got g;
  // The height goes before the width in this call; both are ints, so the compiler would not notice
  // a swap.
  g.result = APP_Logo_GetImageInfo(source, service, g.image.data(), &g.height, &g.width, g.palette.data(), type);
  return g;
}

class LogoTest : public ::testing::Test {
 protected:
  void SetUp() override { ccdouble::Reset(); }
  static ccdouble::Logo Announced(uint16_t onid, uint16_t logo_id, uint16_t version, Bytes data) {
    ccdouble::Logo l;
    l.original_network_id = onid;
    l.logo_id = logo_id;
    l.logo_version = version;
    l.data = std::move(data);
    return l;
  }
  // Puts a service in the list that the terrestrial lookup searches. The lookup also needs an
  // entry in logo_ids, which each test sets itself.
  static void Service(uint16_t service_id, uint16_t onid) {
    ServiceListInfo s{};
    s.service_id = service_id;
    s.original_network_id = onid;
    ccdouble::S().services.push_back(s);
  }
};

TEST_F(LogoTest, Mask41StoresTheCdtLogoAndTheSimpleLogoAsTheirFiles) {
  ccdouble::S().logos[0] = Announced(0x7fe1, 0x0102, 3, {0x89, 'P', 'N', 'G', 5});
  ccdouble::S().logos[255] = Announced(0x7fe1, 0x0a0b, 0x1234, Bytes(1024, 0x5a));
  ccdouble::S().logos[1].result = 1;
  // 0x43 is bits 0, 1 and 6. Bit 6 asks for type 255, not type 6, as the recorded calls show.
  APP_Logo_NotifyLogo(0x43);  // types 0, 1 (failing) and 255
  EXPECT_EQ(ccdouble::CallsTo("Corv_Ttk_Logo_GetInfo"),
            (std::vector<std::string>{"Corv_Ttk_Logo_GetInfo(0)", "Corv_Ttk_Logo_GetInfo(1)", "Corv_Ttk_Logo_GetInfo(255)"}));
  // A ten-byte header: type, a zero byte, then network id, logo id, version and data length, each
  // high byte first. The length here is 5.
  Bytes golden0 = {0x00, 0x00, 0x7f, 0xe1, 0x01, 0x02, 0x00, 0x03, 0x00, 0x05, 0x89, 'P', 'N', 'G', 5};
  // The file has a fixed size of 1034 bytes, the header plus 1024 for data, and a shorter logo is
  // padded with zeros.
  golden0.resize(1034, 0);
  EXPECT_EQ(golden0, ReadAll(LogoPath("7fe1_0102_00")));
  // This logo fills the data area exactly: 0x0400 is 1024, so there is no padding.
  Bytes golden255 = {0xff, 0x00, 0x7f, 0xe1, 0x0a, 0x0b, 0x12, 0x34, 0x04, 0x00};
  golden255.resize(1034, 0x5a);
  EXPECT_EQ(golden255, ReadAll(LogoPath("7fe1_0a0b_ff")));
  struct stat st;
  ASSERT_EQ(0, stat(LogoPath("7fe1_0102_00").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(plat::Path(APP_LOGO_FOLDER).c_str(), &st));
  EXPECT_EQ(0755u, st.st_mode & 0777);
  // A later announcement replaces the file whole.
  ccdouble::S().logos[0] = Announced(0x7fe1, 0x0102, 4, {1});
  APP_Logo_NotifyLogo(0x01);
  // One byte of data now stands where five did. The zeros after it prove that nothing of the
  // longer logo stays behind.
  Bytes again = {0x00, 0x00, 0x7f, 0xe1, 0x01, 0x02, 0x00, 0x04, 0x00, 0x01, 1};
  again.resize(1034, 0);
  EXPECT_EQ(again, ReadAll(LogoPath("7fe1_0102_00")));
}

TEST_F(LogoTest, ALogoLongerThanItsFileIsNotStored) {
  ccdouble::S().logos[2] = Announced(0x7fe1, 7, 1, Bytes(ARIB_CDT_LOGO_MAX, 0x11));
  // 1025 is one byte more than the data area holds, the smallest length that must be refused.
  ccdouble::S().logos[3] = Announced(0x7fe1, 7, 1, Bytes(1025, 0x11));
  // 0x0c is bits 2 and 3, the two types set up above.
  APP_Logo_NotifyLogo(0x0c);
  EXPECT_TRUE(ReadAll(LogoPath("7fe1_0007_02")).empty());
  EXPECT_TRUE(ReadAll(LogoPath("7fe1_0007_03")).empty());
}

// The terrestrial path goes from service id to list entry, then to logo id, and from network id,
// logo id and type to the file name. The test first makes the whole chain work, then breaks one
// link at a time.
TEST_F(LogoTest, ATerrestrialLogoIsDecodedFromItsFileAndLengthZeroDrawsNothing) {
  Service(0x0400, 0x7fe1);
  ccdouble::S().logo_ids[0x0400] = 0x0102;
  const Bytes png = Png(42);
  ccdouble::S().logos[2] = Announced(0x7fe1, 0x0102, 1, png);
  APP_Logo_NotifyLogo(0x04);
  Got g = Request(113, 0x0400, 2);
  ASSERT_EQ(1, g.result);
  EXPECT_EQ(6, g.width);
  EXPECT_EQ(4, g.height);
  EXPECT_EQ(42, g.image[0]);
  EXPECT_EQ(3, g.image[1]);

  // An announcement without data still replaces the file, so the earlier picture must not be drawn
  // any more.
  ccdouble::S().logos[2] = Announced(0x7fe1, 0x0102, 2, {});
  APP_Logo_NotifyLogo(0x04);
  EXPECT_EQ(0, Request(113, 0x0400, 2).result);
  // A file that claims more than its data: nothing read past it.
  Bytes file(1034, 0);
  // The length field becomes 0x0401, or 1025, one more than the 1024 bytes that follow the header.
  file[8] = 0x04;
  file[9] = 0x01;
  ASSERT_EQ(0, APP_Logo_WriteFile(file.data(), 1034, APP_LOGO_FOLDER "/7fe1_0102_02", O_RDWR | O_CREAT));
  EXPECT_EQ(0, Request(113, 0x0400, 2).result);
  // Not in the list, another source, service id 0, no logo id.
  EXPECT_EQ(0, Request(113, 0x0401, 2).result);
  EXPECT_EQ(0, Request(111, 0x0400, 2).result);
  EXPECT_EQ(0, Request(154, 0, 2).result);
  // The service is still in the list here; without a logo id no file name can be formed.
  ccdouble::S().logo_ids.clear();
  EXPECT_EQ(0, Request(113, 0x0400, 2).result);
}

TEST_F(LogoTest, BsFallsBackToTheSecondModuleAndCsReadsItsOwn) {
  StoreModule("BSLogoModule_0002", Module(2, {{1, {101, 103}, Png(11)}, {2, {141}, Png(12)}}));
  StoreModule("BSLogoNHK_0002", Module(2, {{9, {211}, Png(21)}}));
  StoreModule("CSLogoModule_0002", Module(2, {{5, {55, 211}, Png(31)}}));
  // Service 211 is in both the second BS module and the CS module with different markers, so 21 or
  // 31 tells which file the source led to. Service 103 is the second service of its logo, and 141
  // belongs to the second logo. Marker 0 means that no logo may be found.
  struct Case {
    int source, service, marker;
  } cases[] = {{154, 103, 11}, {154, 141, 12}, {154, 211, 21}, {154, 999, 0}, {155, 211, 31}, {155, 103, 0}};
  for (const Case& c : cases) {
    const Got g = Request(c.source, c.service, 2);
    EXPECT_EQ(c.marker ? 1 : 0, g.result) << c.source << " " << c.service;
    if (c.marker) {
      EXPECT_EQ(c.marker, g.image[0]) << c.source << " " << c.service;
    }
  }
  // A second module of another type gives nothing.
  StoreModule("BSLogoNHK_0002", Module(5, {{9, {211}, Png(21)}}));
  EXPECT_EQ(0, Request(154, 211, 2).result);
}

// Each file is rewritten with a new marker between two requests. An unchanged marker shows that
// the cached module answered, a changed one that the file was read again.
TEST_F(LogoTest, TypeZeroSearchesTheCachedModulesAndOtherTypesReadTheFilesAgain) {
  StoreModule("CSLogoModule_0000", Module(0, {{5, {55}, Png(31)}}));
  EXPECT_EQ(31, Request(155, 55, 0).image[0]);
  StoreModule("CSLogoModule_0000", Module(0, {{5, {55}, Png(32)}}));
  EXPECT_EQ(31, Request(155, 55, 0).image[0]);  // the module already read
  StoreModule("CSLogoModule_0005", Module(5, {{5, {55}, Png(35)}}));
  EXPECT_EQ(35, Request(155, 55, 5).image[0]);
  StoreModule("CSLogoModule_0005", Module(5, {{5, {55}, Png(36)}}));
  EXPECT_EQ(36, Request(155, 55, 5).image[0]);
}

TEST_F(LogoTest, AModuleOf250LogosIsWalkedForItsFirst200) {
  std::vector<ModuleLogo> logos;
  // Logo i serves only service 1000 + i, and its first data byte is i, so the logo found can be
  // checked by its number.
  for (uint16_t i = 0; i < 250; i++) logos.push_back({i, {uint16_t(1000 + i)}, Bytes{uint8_t(i), 0xEE}});
  const Bytes module = Module(2, logos);
  const uint8_t* logo = nullptr;
  uint32_t size = 0;
  // Service 1199 belongs to logo 199, the 200th and last one walked. Service 1200 is one further
  // and is not found, though the module holds it.
  ASSERT_EQ(0, APP_Logo_BSCSFind(module.data(), uint32_t(module.size()), 1000 + 199, &logo, &size));
  EXPECT_EQ(2u, size);
  EXPECT_EQ(199, logo[0]);
  EXPECT_EQ(1, APP_Logo_BSCSFind(module.data(), uint32_t(module.size()), 1000 + 200, &logo, &size));
  EXPECT_EQ(1, APP_Logo_BSCSFind(module.data(), uint32_t(module.size()), 1000 + 249, &logo, &size));
  // Only the service id counts, and a logo's services are walked to their end.
  const Bytes shared = Module(2, {{1, {7, 8, 9}, {0xA1}}, {2, {9}, {0xA2}}});
  ASSERT_EQ(0, APP_Logo_BSCSFind(shared.data(), uint32_t(shared.size()), 9, &logo, &size));
  EXPECT_EQ(0xA1, logo[0]);
  // A null module has its own result, 1501, apart from the 1 for a service that is not found.
  EXPECT_EQ(1501, APP_Logo_BSCSFind(nullptr, 0, 9, &logo, &size));
}

TEST_F(LogoTest, ACutModuleOrABadTrailerReadsNothingPastItsBytes) {
  // The service searched for is in the last logo, whose data ends the module, so every cut, even
  // by one byte, must make the search fail.
  const Bytes module = Module(2, {{1, {101}, Png(11)}, {2, {102}, Png(12)}});
  // Every cut, in a buffer of exactly its size: found only when the logo's data is whole.
  const size_t second_end = module.size();
  for (size_t n = 0; n <= module.size(); n++) {
    // The heap block is as long as the cut, so a memory checker can catch a read past it. One byte
    // is allocated for the empty cut.
    std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
    std::copy(module.begin(), module.begin() + n, cut.get());
    const uint8_t* logo = nullptr;
    uint32_t size = 0;
    const int r = APP_Logo_BSCSFind(cut.get(), uint32_t(n), 102, &logo, &size);
    ASSERT_EQ(n == second_end ? 0 : 1, r) << n;
  }
  // Counts that promise more than the module holds.
  const Bytes liar = Module(2, {{1, {101}, {1, 2, 3}}}, 60000);
  const uint8_t* logo = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(1, APP_Logo_BSCSFind(liar.data(), uint32_t(liar.size()), 555, &logo, &size));

  // A file whose trailer does not match is not used.
  StoreModule("CSLogoModule_0002", module);
  const std::string path = LogoPath("CSLogoModule_0002");
  Bytes stored = ReadAll(path);
  ASSERT_EQ(module.size() + 4, stored.size());
  // The intact file has to work first; otherwise the refusals below would prove nothing. Type 2 is
  // read from the file at each request, so no cached copy hides the damage.
  EXPECT_EQ(1, Request(155, 102, 2).result);
  stored[stored.size() - 1] ^= 1;
  ASSERT_TRUE(plat::WriteFileAtomic(path, stored.data(), stored.size()));
  EXPECT_EQ(0, Request(155, 102, 2).result);
  // Nor one cut short.
  stored[stored.size() - 1] ^= 1;
  stored.resize(stored.size() - 10);
  ASSERT_TRUE(plat::WriteFileAtomic(path, stored.data(), stored.size()));
  EXPECT_EQ(0, Request(155, 102, 2).result);
  // A module file too long to be one is not read.
  Bytes big(APP_LOGO_MODULE_SIZE + 1, 0);
  StoreModule("CSLogoModule_0002", big);
  EXPECT_EQ(0, Request(155, 102, 2).result);
}

TEST_F(LogoTest, FilesAreReadAndWrittenWhole) {
  // The filler is not zero, so the zeros expected after the three bytes read show that the reader
  // clears the buffer beyond the data.
  Bytes buffer(16, 0xCC);
  uint32_t got = 0;
  EXPECT_EQ(1, APP_Logo_ReadFile(buffer.data(), 16, APP_LOGO_FOLDER "/none", &got));
  const Bytes data = {1, 2, 3};
  ASSERT_EQ(0, APP_Logo_WriteFile(data.data(), 3, APP_LOGO_FOLDER "/three", O_RDWR | O_CREAT));
  EXPECT_EQ(0, APP_Logo_ReadFile(buffer.data(), 16, APP_LOGO_FOLDER "/three", &got));
  EXPECT_EQ(3u, got);
  EXPECT_EQ(Bytes({1, 2, 3, 0, 0}), Bytes(buffer.begin(), buffer.begin() + 5));
  // Writing zero bytes succeeds, but reading the empty file back fails just as a missing file
  // does.
  ASSERT_EQ(0, APP_Logo_WriteFile(data.data(), 0, APP_LOGO_FOLDER "/empty", O_RDWR | O_CREAT));
  EXPECT_EQ(1, APP_Logo_ReadFile(buffer.data(), 16, APP_LOGO_FOLDER "/empty", &got));
  // The null checks print a line naming the argument they refuse, so the output is captured to see
  // that each call stopped at its own check.
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, APP_Logo_WriteFile(nullptr, 3, APP_LOGO_FOLDER "/x", 0));
  EXPECT_EQ(1, APP_Logo_ReadFile(buffer.data(), 3, nullptr, nullptr));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("ptr failed"));
  EXPECT_NE(std::string::npos, out.find("filename failed"));
}

}  // namespace
