// BS and CS logos carried by download: the choice of the logo modules of a new version from an
// announcement, and the module files under /etc/arib/logo in the test's TV_ROOT (their CRC-32
// trailers checked with zlib, their modes, a failed write).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "platform/paths.h"
#include "ttk_freqlogo_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"
#include "ttk_sys.h"
#include "tvtest/tvtest.h"

namespace {

using flfake::W;

using Bytes = std::vector<uint8_t>;

// Tests the two halves of the logo download: TTK_BSCSLogo_NotifySDTT picks modules from an
// announcement into a download record, and TTK_BSCSLogo_CompatibilityAnalize writes downloaded
// modules to files. Announcement tests build a plan, pass it through Notify, and look at the BS or
// CS record, the reasons raised to the application and the save mark. File tests skip the
// announcement: they seed the record with module sizes, give the bytes to flfake::Allocate and
// read the result from the logo folder. Records, fakes and folder are shared state, so looped
// cases call SetUp again before each round.
TTK_DownloadRecord& BS() { return sysInfo.UserPref.download[2]; }
TTK_DownloadRecord& CS() { return sysInfo.UserPref.download[3]; }

void SeedModule(TTK_DownloadRecord& r, uint32_t i, uint32_t size) { flfake::SeedModule(r, i, 0, 0, size); }

flfake::ModulePlan Named(uint16_t id, const std::string& name) { return {id, 4096, flfake::NameDescriptor(name)}; }
// Model 0xFE ends up in the BS record and 0xFC in the CS record. The defaults suit an ordinary new
// version: a DII time of 300 is below the cap, and version 7 differs from the kept one after a
// reset.
flfake::AnnouncementPlan LogoAnnouncement(uint8_t model, std::vector<flfake::ModulePlan> modules, uint32_t dii = 300,
                                          uint16_t new_version = 7, uint16_t onid = 4) {
  return {0xFF, model, 0x4010, onid, 0x0929, 0x50, {{1, 0x0006, new_version, {{0x77, dii, std::move(modules)}}}}};
}
// The info passed on holds only the length of the analysis and the maker and model ids. The bytes
// themselves stay in the shared fake state, so they must be set before the call.
void Notify(const flfake::AnnouncementPlan& plan) {
  W().analysis = flfake::Analysis(plan);
  TTK_SDTTResult info{};
  info.word1 = static_cast<uint32_t>(W().analysis.size());
  info.maker_id = plan.maker_id;
  info.model_id = plan.model_id;
  TTK_BSCSLogo_NotifySDTT(&info);
}
std::vector<uint16_t> Recorded(const TTK_DownloadRecord& r) {
  std::vector<uint16_t> ids;
  for (uint32_t i = 0; i < flfake::ModuleCount(r); i++) ids.push_back(flfake::ModuleAt(r, i).module_id);
  return ids;
}

std::string LogoPath(const std::string& name) { return plat::Path("/etc/arib/logo/" + name); }
bool Exists(const std::string& name) { return access(LogoPath(name).c_str(), F_OK) == 0; }

void RemoveLogoFiles() {
  const std::string folder = plat::Path("/etc/arib/logo");
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string path = folder + "/" + e->d_name;
      // unlink fails on a folder, and rmdir then removes it; the failed-write test leaves such a
      // folder in place of a file.
      if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    closedir(d);
  }
  rmdir(folder.c_str());
}

class LogoTest : public ::testing::Test {
 protected:
  // Tests also call this by hand between cases, so it must cope with used state: it forgets the
  // old callback before installing one and empties the logo folder again.
  void SetUp() override {
    flfake::Reset();
    ttk::ForgetUICallback();
    Corv_Ttk_SYS_InstallUICallback(flfake::Application);
    ttk::ForgetPendingItems();
    RemoveLogoFiles();
  }
  void TearDown() override {
    ttk::ForgetUICallback();
    ttk::ForgetPendingItems();
    flfake::Remove();
    RemoveLogoFiles();
  }
  static bool UserPrefMarked() { return (TTK_CFG_PendingItems() >> TTK_CFG_USERPREF) & 1u; }
  flfake::TraceAll trace_;
};

TEST_F(LogoTest, TheNamePrefixesChooseTheLogoModules) {
  // In the second BS row module 1 comes before the first LOGO and is not taken afterwards, while
  // module 3 is taken although its name is DATA.
  const struct Case {
    const char* what;
    uint8_t model;
    std::vector<flfake::ModulePlan> modules;
    std::vector<uint16_t> recorded;
  } cases[] = {
      {"BS: LOGO, then a name beginning with it", 0xFE, {Named(1, "LOGO"), Named(2, "LOGO_HD")}, {1, 2}},
      {"BS: every named module after the first LOGO", 0xFE, {Named(1, "DATA"), Named(2, "LOGO"), Named(3, "DATA")}, {2, 3}},
      {"BS: no module information is never taken", 0xFE, {Named(1, "LOGO"), {2, 4096, {}}}, {1}},
      {"BS: shorter than LOGO", 0xFE, {Named(1, "LOG")}, {}},
      {"BS: the CS name is no BS logo", 0xFE, {Named(1, "CS_LOGO")}, {}},
      {"CS: CS_LOGO with more characters", 0xFC, {Named(5, "CS_LOGO_2")}, {5}},
      {"CS: LOGO alone is no CS logo", 0xFC, {Named(5, "LOGO")}, {}},
      {"CS: shorter than CS_LOGO", 0xFC, {Named(5, "CS_LOG")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Notify(LogoAnnouncement(c.model, c.modules));
    const TTK_DownloadRecord& r = c.model == 0xFE ? BS() : CS();
    EXPECT_EQ(Recorded(r), c.recorded);
    // The application hears of an announcement only when at least one module was chosen.
    EXPECT_EQ(W().reasons.size(), c.recorded.empty() ? 0u : 1u);
  }
}

TEST_F(LogoTest, ThreeHundredLogoModulesRecordTheFirst255) {
  std::vector<flfake::ModulePlan> modules = {Named(0, "LOGO")};
  for (uint16_t m = 1; m < 30; m++) modules.push_back(Named(m, "DATA"));
  flfake::AnnouncementPlan plan = LogoAnnouncement(0xFE, modules);
  // LogoAnnouncement made the first download, and nine more with ids 0x78 to 0x80 follow: 10
  // downloads of 30 modules give 300.
  for (uint32_t d = 1; d < 10; d++) plan.contents[0].downloads.push_back({0x77 + d, 300, modules});
  utiltest::MessageCapture log;
  Notify(plan);
  EXPECT_LT(W().analysis.size(), 4092u) << "the download contents share their module records";
  ASSERT_EQ(flfake::ModuleCount(BS()), 255);
  // Eight full downloads fill indexes 0 to 239, so index 254 is 240 + 14: module 14 of the
  // download with id 0x77 + 8.
  EXPECT_EQ(flfake::ModuleAt(BS(), 254).module_id, 14) << "module 14 of the ninth download content";
  EXPECT_EQ(flfake::ModuleAt(BS(), 254).download_id, 0x77u + 8);
  // Logged once although 45 modules are left over, so the overflow ends the walk through all
  // downloads, not just the current one.
  EXPECT_EQ(log.Count("module number over flow, break."), 1u);
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
}

TEST_F(LogoTest, TheDiiTimeOutOfALogoDownloadIsCappedAt1200) {
  const struct {
    // 1200 is still stored as announced and without a message; 1201 is the first value to be cut
    // and logged.
    uint32_t announced, stored;
  } cases[] = {{100, 100}, {1200, 1200}, {1201, 1200}, {5000, 1200}};
  for (const auto& c : cases) {
    SetUp();
    utiltest::MessageCapture log;
    Notify(LogoAnnouncement(0xFE, {Named(1, "LOGO")}, c.announced));
    EXPECT_EQ(flfake::Dii(BS()), c.stored) << c.announced;
    EXPECT_EQ(log.Contains("Set DII Time Out Value!:20 minutes"), c.announced > 1200) << c.announced;
  }
}

TEST_F(LogoTest, ANewVersionIsRecordedWithItsSourceAndRaises27) {
  // The network id decides the source: 4 gives 154, 6 and 7 give 155. The last row keeps the BS
  // model with network 5 and gets 113, so the model alone does not decide.
  const struct {
    uint8_t model;
    uint16_t onid;
    uint32_t source;
  } cases[] = {{0xFE, 4, 154}, {0xFC, 6, 155}, {0xFC, 7, 155}, {0xFE, 5, 113}};
  for (const auto& c : cases) {
    SetUp();
    Notify(LogoAnnouncement(c.model, {Named(9, c.model == 0xFE ? "LOGO" : "CS_LOGO")}, 300, 7, c.onid));
    const TTK_DownloadRecord& r = c.model == 0xFE ? BS() : CS();
    EXPECT_EQ(r.source, c.source) << c.onid;
    EXPECT_EQ(r.original_network_id, c.onid);
    EXPECT_EQ(r.ts_id, 0x4010);
    EXPECT_EQ(r.service_id, 0x0929);
    // The announced new version goes to received_version, while kept_version is what the next test
    // compares it with.
    EXPECT_EQ(r.received_version, 7);
    EXPECT_EQ(flfake::ComponentTag(r), 0x50);
    const flfake::StoredModule m = flfake::ModuleAt(r, 0);
    EXPECT_EQ(m.version, 0x0006);  // the content's target version
    EXPECT_EQ(m.maker_id, 0xFF);
    EXPECT_EQ(m.model_id, c.model);
    ASSERT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
    EXPECT_EQ(W().reasons[0].sdtt.result, 0u);
    EXPECT_TRUE(UserPrefMarked());
  }
}

TEST_F(LogoTest, TheVersionInUseIsIgnoredButItsTransportStreamKept) {
  // Both versions equal the announced 7, so nothing is raised or recorded, yet ts_id is still
  // updated, and without a save mark.
  BS().kept_version = 7;
  BS().received_version = 7;
  Notify(LogoAnnouncement(0xFE, {Named(1, "LOGO")}));
  EXPECT_TRUE(W().reasons.empty());
  EXPECT_EQ(flfake::ModuleCount(BS()), 0);
  EXPECT_EQ(BS().ts_id, 0x4010);
  EXPECT_FALSE(UserPrefMarked());
  // An announcement of the version already announced is raised again but saves nothing.
  BS().kept_version = 6;
  Notify(LogoAnnouncement(0xFE, {Named(1, "LOGO")}));
  // received_version is still 7, so nothing new needs saving, but the kept version is now 6 and
  // the download is still wanted. The first Notify raised nothing, so this one reason comes from
  // the second.
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
  EXPECT_FALSE(UserPrefMarked());
}

TEST_F(LogoTest, AnotherMakerOrModelIsSkipped) {
  for (uint8_t model : {0xFD, 0xF8}) {
    SetUp();
    // Taken after SetUp and compared as a whole: a foreign model must not even change ts_id, which
    // an ignored version does.
    const TTK_DownloadRecord before = BS();
    Notify(LogoAnnouncement(model, {Named(1, "LOGO")}));
    EXPECT_TRUE(W().reasons.empty());
    EXPECT_EQ(0, std::memcmp(&before, &BS(), sizeof before));
  }
}

TEST_F(LogoTest, ACSModuleBecomesItsFileWithTheBaseLibrarysTrailer) {
  Bytes module(3000);
  for (size_t i = 0; i < module.size(); i++) module[i] = static_cast<uint8_t>(i * 7 + 1);
  // The first byte of a module selects its file: 0x05 becomes CSLogoModule_0005.
  module[0] = 0x05;  // logo type
  Bytes bs_module = {0x02, 9, 8, 7};
  SeedModule(CS(), 0, static_cast<uint32_t>(module.size()));
  SeedModule(BS(), 0, static_cast<uint32_t>(bs_module.size()));
  flfake::Allocate(2, {module});
  flfake::Allocate(1, {bs_module});
  EXPECT_EQ(0u, TTK_BSCSLogo_CompatibilityAnalize(&CS(), 2));
  EXPECT_EQ(0u, TTK_BSCSLogo_CompatibilityAnalize(&BS(), 1));
  const Bytes file = tvtest::ReadFile(LogoPath("CSLogoModule_0005"));
  ASSERT_EQ(file.size(), module.size() + 4);
  EXPECT_TRUE(std::equal(module.begin(), module.end(), file.begin()));
  // The base library's stored form: zlib's crc32 without its final complement, big-endian.
  const uint32_t crc = ~static_cast<uint32_t>(crc32(0L, module.data(), static_cast<uInt>(module.size())));
  EXPECT_EQ(file[module.size()], crc >> 24);
  EXPECT_EQ(file[module.size() + 1], (crc >> 16) & 0xFF);
  EXPECT_EQ(file[module.size() + 2], (crc >> 8) & 0xFF);
  EXPECT_EQ(file[module.size() + 3], crc & 0xFF);
  EXPECT_TRUE(Exists("BSLogoModule_0002"));
  struct stat st;
  // SetUp removed the folder, so these modes are the ones the code under test gave the folder and
  // the file.
  ASSERT_EQ(0, stat(plat::Path("/etc/arib/logo").c_str(), &st));
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(0, stat(LogoPath("CSLogoModule_0005").c_str(), &st));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // A module of the size the announcement gave, not the buffer's room.
  SeedModule(CS(), 0, 10);
  // The buffer still holds 3000 bytes, but the record now says 10, so the file shrinks to 10 bytes
  // plus the 4 of the trailer.
  EXPECT_EQ(0u, TTK_BSCSLogo_CompatibilityAnalize(&CS(), 4));
  EXPECT_EQ(tvtest::ReadFile(LogoPath("CSLogoModule_0005")).size(), 14u);
}

TEST_F(LogoTest, AnUnsupportedTypeWritesNoFile) {
  const Bytes module = {0x01, 2, 3};
  SeedModule(CS(), 0, 3);
  flfake::Allocate(2, {module});
  // Type 0x01 has its own result, 1500, apart from the 1 for an empty buffer or a null record
  // below.
  EXPECT_EQ(1500u, TTK_BSCSLogo_CompatibilityAnalize(&CS(), 3));
  EXPECT_FALSE(Exists("CSLogoModule_0001"));
  EXPECT_FALSE(Exists("BSLogoModule_0001"));
  flfake::Allocate(2, {});
  EXPECT_EQ(1u, TTK_BSCSLogo_CompatibilityAnalize(&CS(), 2));
  EXPECT_EQ(1u, TTK_BSCSLogo_CompatibilityAnalize(nullptr, 2));
}

TEST_F(LogoTest, AFailedWriteStopsTheLoopAndKeepsWhatWasWritten) {
  // Types 3, 6 and 7 in this order: the second write fails, so the first file must exist and the
  // third must never be tried.
  const Bytes first = {0x03, 1}, second = {0x06, 2}, third = {0x07, 3};
  SeedModule(CS(), 0, 2);
  SeedModule(CS(), 1, 2);
  SeedModule(CS(), 2, 2);
  flfake::Allocate(2, {first, second, third});
  // A folder where the second file would go: it cannot be replaced.
  ASSERT_TRUE(plat::MakeDirs(LogoPath("CSLogoModule_0006")));
  utiltest::MessageCapture log;
  EXPECT_NE(0u, TTK_BSCSLogo_CompatibilityAnalize(&CS(), 2));
  EXPECT_TRUE(Exists("CSLogoModule_0003"));
  EXPECT_FALSE(Exists("CSLogoModule_0007"));
  // The message gives the path without the test root that LogoPath puts in front.
  EXPECT_TRUE(log.Contains("Write file /etc/arib/logo/CSLogoModule_0006 error."));
  // The error exit has to release the busy state as well, just as a full run does.
  EXPECT_EQ(TTK_BSCSLogo_FilesBusy(), 0u);
}

}  // namespace
