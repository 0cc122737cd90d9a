// Frequency lists carried by download: the choice of modules from an announcement, the lists stored
// per area through the base library's files in the test's TV_ROOT, the entry procedure (due
// entries applied, the next effective time reported), the relocation of a network after comparing
// reception, the scans and tunes awaited on the platform clock, and the schedule.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "MessageCapture.h"
#include "corv_ttk_chan.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "ttk_announce.h"
#include "ttk_freqlogo_fakes.h"
#include "ttk_internal.h"
#include "ttk_neighbours.h"
#include "ttk_section_internal.h"
#include "ttk_sys.h"
#include "tvtest/tvtest.h"

namespace {

using flfake::W;

using Bytes = std::vector<uint8_t>;
using Calls = std::vector<std::string>;

// The area whose list counts as the own one in these tests; the fixture serves it together with
// the neighbour below. Its files and its index entry use the plain number, as in FrequencyList_23.
constexpr uint16_t kOwnArea = 23;
constexpr uint16_t kNeighbourArea = 24;
// The form in which modules and stored lists name an area: 23 becomes 0x57 and 24 becomes 0x58.
// Mixing it up with the plain number would address another area.
constexpr uint8_t Byte(uint16_t area) { return static_cast<uint8_t>(area + 0x40); }

// A reference into the global sysInfo, so what a test seeds here is what the code under test reads
// and changes. Tests that need a blank record partway through clear it themselves.
TTK_DownloadRecord& Record() { return sysInfo.UserPref.download[1]; }

uint16_t ModuleVersion(const TTK_DownloadRecord& r, uint32_t i) { return flfake::ModuleAt(r, i).version; }
void SeedModule(TTK_DownloadRecord& r, uint32_t i, uint16_t module_id, uint16_t version, uint32_t size = 1000) {
  flfake::SeedModule(r, i, module_id, version, size);
}
using flfake::Dii;

// The module id is the area byte and the list version travels in the control descriptor, so a test
// varies just these two. The size of 1000 comes back in the stored module.
flfake::ModulePlan AreaModule(uint16_t area, uint8_t version) {
  return {Byte(area), 1000, flfake::ControlDescriptor(version)};
}
// One content of group 3 holding one download with id 0x42. The test of the neighbour's new list
// expects these values, the maker 0xFF, the model 0xF8 and the component tag 0x40 back from the
// record.
flfake::AnnouncementPlan ListAnnouncement(std::vector<flfake::ModulePlan> modules, uint32_t dii = 100,
                                          uint16_t onid = 0x7FE0, uint16_t sid = 0x0418) {
  return {0xFF, 0xF8, 0x7FE2, onid, sid, 0x40, {{3, 0x001, 0x002, {{0x42, dii, std::move(modules)}}}}};
}
// Plays one announcement to the code under test. The analysis must lie in W() before the call,
// because the notification itself carries just the ids and a length; a length of 0 here stands for
// the real size.
void Notify(const flfake::AnnouncementPlan& plan, uint32_t length = 0) {
  W().analysis = flfake::Analysis(plan);
  TTK_SDTTResult info{};
  info.word1 = length ? length : static_cast<uint32_t>(W().analysis.size());
  info.maker_id = plan.maker_id;
  info.model_id = plan.model_id;
  TTK_Freq_NotifySDTT(&info, info.maker_id);
}

// ---- frequency-list modules as broadcast (one network and one change each)
struct Change {
  uint16_t network_id;
  uint16_t ts_id;
  int year, month, day;  // the schedule's date
  // An hour offset of 0xFF stands for the end of the day: 2030-06-01 with offsets 0 and 0xFF takes
  // effect on 2030-06-02 at 00:00.
  uint8_t day_offset, hour_offset;
  // The pair decides the type of the stored entry: 20 to 30 gives 2 (relocation), 0xFF to 27 gives
  // 1 (new channel), 0xFE to 30 gives 4 (relay). A new channel of 0xFF goes with type 3 (closed).
  uint8_t old_ch, new_ch;
};
// Modified Julian Date, in which 1970-01-01 is day 40587. For 2000-01-01 timegm gives 10957 whole
// days, so the result is 51544. timegm reads the date as UTC, so the machine's time zone cannot
// shift the day. The 16 bits last into 2038.
uint16_t Mjd(int year, int month, int day) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return static_cast<uint16_t>(timegm(&tm) / 86400 + 40587);
}
// Most significant byte first, so 0x0123 is appended as 01 23. Bits above the low sixteen are
// dropped.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
// Builds the bytes of one module: the area byte, a 16-bit length, then the body. The body takes 3
// bytes plus 30 for each change, so one change gives a body of 33 and a module of 36.
Bytes ListModule(uint8_t area_byte, uint8_t list_version, const std::vector<Change>& changes) {
  Bytes body{list_version};
  // The count shares its 16 bits with four set bits at the top, so it has room for values up to
  // 4095; two changes are written as F0 02.
  Put16(body, 0xF000 | changes.size());
  for (const Change& c : changes) {
    Put16(body, c.network_id);
    Put16(body, c.ts_id);
    body.push_back(5);  // version
    Put16(body, 0x0123);
    body.push_back(0xF0);  // no affiliations
    body.push_back(1);     // one schedule
    Put16(body, Mjd(c.year, c.month, c.day));
    body.push_back(9);  // duration
    Put16(body, 1);     // one detail
    // Thirteen bytes make the detail: the offsets are the seventh and eighth, the old channel the
    // tenth and the new one the twelfth. The remaining values are constants, and a parser that
    // slipped by one byte would pick one of them up.
    body.insert(body.end(), {1, 2, 3, 4, 5, 6, c.day_offset, c.hour_offset, 7, c.old_ch, 1, c.new_ch, 2});
    Put16(body, 0);     // unchanged channels
    body.push_back(0);  // text
  }
  // The header is written last because the length counts the finished body, without the three
  // header bytes themselves.
  Bytes out{area_byte};
  Put16(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// ---- stored lists
AribFrequencyInfo Entry(uint16_t network_id, uint16_t ts_id, int year, int month, int day, uint8_t day_offset,
                        uint8_t hour_offset, uint8_t type, uint8_t old_ch = 20, uint8_t new_ch = 30) {
  AribFrequencyInfo e{};
  e.network_id = network_id;
  e.ts_id = ts_id;
  e.version = 5;
  // The type is stored as given and not derived from the channels, so a test can store 0, which
  // marks an entry as already applied, next to the channels it had.
  e.change_type = type;
  e.start_date.year = static_cast<uint16_t>(year);
  e.start_date.month = static_cast<uint8_t>(month);
  e.start_date.day = static_cast<uint8_t>(day);
  e.day_offset = day_offset;
  e.hour_offset = hour_offset;
  // Comes back from the schedule as simul_duration, where the test of the effective times expects
  // this 4.
  e.detail_c = 4;
  e.old_phy_ch = old_ch;
  e.new_phy_ch = new_ch;
  return e;
}
// Writes a list through the base library, as a download would leave it. A nonzero entry_num
// replaces the true count, which lets a file claim 200 entries while holding 50. The entries are
// copied without a limit, so they must fit the array.
void StoreList(uint16_t area, const std::vector<AribFrequencyInfo>& entries, uint32_t entry_num = 0) {
  AribFrequencyList list{};
  list.area_code = Byte(area);
  list.list_version = 9;
  list.entry_num = entry_num ? entry_num : static_cast<uint32_t>(entries.size());
  for (size_t i = 0; i < entries.size(); i++) list.entries[i] = entries[i];
  // In a helper, a failing ASSERT returns from the helper alone: the test is marked as failed but
  // goes on.
  ASSERT_EQ(0, Corv_Base_SaveFrequencyList(&list, area));
}
// The index holds plain area numbers, not area bytes. A count of 0xFFFF means the true number of
// areas; another value is written as it is, so that a test can store a count that does not match
// the areas.
void StoreIndex(const std::vector<uint16_t>& areas, uint16_t count = 0xFFFF) {
  AribFrequencyListIndex index{};
  index.area_num = count == 0xFFFF ? static_cast<uint16_t>(areas.size()) : count;
  for (size_t i = 0; i < areas.size(); i++) index.area_code[i] = areas[i];
  ASSERT_EQ(0, Corv_Base_SaveFrequencyListInex(&index));
}
AribFrequencyList LoadList(uint16_t area) {
  AribFrequencyList list{};
  // EXPECT and not ASSERT, since ASSERT needs a function that returns nothing. If loading fails,
  // the caller gets the list as the load left it, starting from all zeros.
  EXPECT_EQ(0, Corv_Base_LoadFrequencyList(&list, area));
  return list;
}
// An index that cannot be loaded and one with no areas both give an empty vector, so comparing
// with an empty result does not tell them apart.
std::vector<uint16_t> LoadIndex() {
  AribFrequencyListIndex index{};
  if (Corv_Base_LoadFrequencyListInex(&index) != 0) return {};
  // Limits the copy to 64 numbers whatever count the file claims.
  return std::vector<uint16_t>(index.area_code, index.area_code + std::min<uint16_t>(index.area_num, 64));
}
std::string AribPath(const std::string& name) { return plat::Path("/etc/arib/" + name); }
bool Exists(const std::string& name) { return access(AribPath(name).c_str(), F_OK) == 0; }

// The file's CRC-32 trailer against zlib's crc32 of the bytes before it: the base library stores
// the value without its final complement, most significant byte first.
void ExpectZlibTrailer(const std::string& path) {
  const Bytes b = tvtest::ReadFile(path);
  // Ends the check before the subtraction: with a file shorter than four bytes the unsigned n
  // would wrap to a huge length.
  ASSERT_GT(b.size(), 4u);
  const size_t n = b.size() - 4;
  const uint32_t stored = (uint32_t(b[n]) << 24) | (uint32_t(b[n + 1]) << 16) | (uint32_t(b[n + 2]) << 8) | b[n + 3];
  EXPECT_EQ(stored, ~static_cast<uint32_t>(crc32(0L, b.data(), static_cast<uInt>(n)))) << path;
}

// Uses the same layout as the strftime format in PythonDate, so that the two strings can be
// compared directly.
std::string Text(const AribDateTime& t) {
  char s[32];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.min, t.sec);
  return s;
}
// What Python's datetime makes of a start date plus days and hours.
std::string PythonDate(int year, int month, int day, int days, int hours) {
  // The days and hours are added as plain numbers, so the caller must already have turned an hour
  // offset of 0xFF into one more day. The doubled percent signs survive snprintf as single ones
  // for strftime.
  char command[256];
  std::snprintf(command, sizeof command,
                "python3 -c 'import datetime as d; print((d.datetime(%d,%d,%d)+d.timedelta(days=%d,hours=%d))"
                ".strftime(\"%%Y-%%m-%%d %%H:%%M:%%S\"))'",
                year, month, day, days, hours);
  // popen starts a shell, so a missing python3 shows up as a pipe without output and not as a null
  // pointer. Both cases end in an empty string, which the caller has to check for.
  FILE* p = popen(command, "r");
  if (!p) return "";
  char line[64] = {};
  if (!std::fgets(line, sizeof line, p)) line[0] = 0;
  pclose(p);
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Deletes the lists and the index alike, as both names begin with the 14 characters of
// FrequencyList_. A folder that does not exist yet is no error.
void RemoveStoredFiles() {
  const std::string folder = plat::Path("/etc/arib");
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "FrequencyList_", 14) == 0) unlink((folder + "/" + e->d_name).c_str());
    closedir(d);
  }
}

class FreqListTest : public ::testing::Test {
 protected:
  // Must be safe to run more than once within a test: the relocation test calls it before each
  // case to start from an unchanged state.
  void SetUp() override {
    flfake::Reset();
    W().areas = {kOwnArea, kNeighbourArea};
    W().own_area = kOwnArea;
    ttk::ForgetUICallback();
    Corv_Ttk_SYS_InstallUICallback(flfake::Application);
    ttk::ForgetPendingItems();
    TTK_Freq_UpdateFlagSet(0);
    RemoveStoredFiles();
  }
  // GoogleTest runs this even after a failed ASSERT, so stored files, pending items and the update
  // flag of a broken test do not reach the next one.
  void TearDown() override {
    ttk::ForgetUICallback();
    ttk::ForgetPendingItems();
    TTK_Freq_UpdateFlagSet(0);
    flfake::Remove();
    RemoveStoredFiles();
  }
  // The pending items form a bit mask, and this picks the bit whose number is TTK_CFG_USERPREF.
  // The tests use it to see whether a changed record has been marked.
  static bool UserPrefMarked() { return (TTK_CFG_PendingItems() >> TTK_CFG_USERPREF) & 1u; }
  // With the time standing there, entries dated 2000 are due and those of 2030 and 2031 lie ahead,
  // whatever day the tests run.
  plat::ScopedManualClock clock_;  // 2011-01-01; time moves only when a test moves it
  flfake::TraceAll trace_;
};

// ---------------------------------------------------------------- announcements

TEST_F(FreqListTest, TheDiiTimeOutOfAListDownloadIsCappedAt600) {
  // 600 is the last value kept as announced and 601 the first one cut, so the two middle cases pin
  // down the limit.
  const struct {
    uint32_t announced, stored;
  } cases[] = {{100, 100}, {600, 600}, {601, 600}, {700, 600}};
  for (const auto& c : cases) {
    // Without clearing, the second round would meet version 1 already stored. Such an announcement
    // records nothing, and the time-out of the first round would remain.
    std::memset(&Record(), 0, sizeof Record());
    Notify(ListAnnouncement({AreaModule(kOwnArea, 1)}, c.announced));
    EXPECT_EQ(Dii(Record()), c.stored) << c.announced;
  }
}

TEST_F(FreqListTest, ModulesOfTheStoredVersionsRecordNothing) {
  SeedModule(Record(), 0, Byte(kOwnArea), 3);
  SeedModule(Record(), 1, Byte(kNeighbourArea), 5);
  flfake::SetVersions(Record(), 3, 3);
  // These are the ids that ListAnnouncement uses by default, so the comparison below would also
  // hold if the code wrote the same values again.
  Record().original_network_id = 0x7FE0;
  Record().ts_id = 0x7FE2;
  Record().service_id = 0x0418;
  const TTK_DownloadRecord before = Record();
  Notify(ListAnnouncement({AreaModule(kOwnArea, 3), AreaModule(kNeighbourArea, 5)}));
  EXPECT_EQ(0, std::memcmp(&before, &Record(), sizeof before));
  EXPECT_TRUE(W().reasons.empty());
  EXPECT_FALSE(UserPrefMarked());
}

TEST_F(FreqListTest, ANeighboursNewListIsRecordedAndRaises27WhileTheDownloadVersionStays) {
  SeedModule(Record(), 0, Byte(kOwnArea), 3);
  SeedModule(Record(), 1, Byte(kNeighbourArea), 5);
  flfake::SetVersions(Record(), 3, 3);
  utiltest::MessageCapture log;
  Notify(ListAnnouncement({AreaModule(kOwnArea, 3), AreaModule(kNeighbourArea, 6), AreaModule(30, 9)}));
  ASSERT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
  EXPECT_EQ(W().reasons[0].sdtt.result, 0u);
  EXPECT_EQ(W().reasons[0].sdtt.model_id, 0xF8);
  // Only the neighbour's module: the own area's is unchanged and area 30 is not served.
  ASSERT_EQ(flfake::ModuleCount(Record()), 1);
  // Slot 0 held the own area's module before the announcement. Finding the neighbour's there shows
  // that the modules to fetch replace the earlier ones and are not appended to them.
  const flfake::StoredModule m = flfake::ModuleAt(Record(), 0);
  EXPECT_EQ(m.module_id, Byte(kNeighbourArea));
  EXPECT_EQ(m.version, 6);
  EXPECT_EQ(m.maker_id, 0xFF);
  EXPECT_EQ(m.model_id, 0xF8);
  EXPECT_EQ(m.download_id, 0x42u);
  EXPECT_EQ(m.group_id, 3);
  EXPECT_EQ(m.download_flag, 1);
  EXPECT_EQ(m.module_size, 1000u);
  EXPECT_EQ(flfake::ComponentTag(Record()), 0x40);
  EXPECT_EQ(Record().source, 113u);
  // The received version follows the own area's list alone, so the neighbour's 6 must not show up
  // here. A difference from the kept version would also hold back the schedule.
  EXPECT_EQ(Record().received_version, 3);
  EXPECT_TRUE(log.Contains("no change, other neighbour change"));
  EXPECT_TRUE(UserPrefMarked());
}

TEST_F(FreqListTest, ANewListOfTheOwnAreaBecomesTheDownloadVersion) {
  SeedModule(Record(), 0, Byte(kOwnArea), 3);
  flfake::SetVersions(Record(), 3, 3);
  Notify(ListAnnouncement({AreaModule(kOwnArea, 4)}));
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
  EXPECT_EQ(Record().received_version, 4);
  // Received 4 and kept 3 now differ, and while they do, Corv_Ttk_Freq_GetSchedule answers 1. The
  // schedule test sets the same pair by hand.
  EXPECT_EQ(Record().kept_version, 3);
  EXPECT_EQ(ModuleVersion(Record(), 0), 4);
}

TEST_F(FreqListTest, AnotherModelIsSkippedWithoutTouchingTheRecord) {
  SeedModule(Record(), 0, Byte(kOwnArea), 3);
  const TTK_DownloadRecord before = Record();
  utiltest::MessageCapture log;
  flfake::AnnouncementPlan plan = ListAnnouncement({AreaModule(kOwnArea, 4)});
  plan.model_id = 0xF7;
  Notify(plan);
  EXPECT_EQ(0, std::memcmp(&before, &Record(), sizeof before));
  EXPECT_TRUE(W().reasons.empty());
  EXPECT_TRUE(log.Contains("Not Match!"));
  // With the identity switched to 0xF7 the same announcement is taken.
  ASSERT_EQ(0u, Corv_Ttk_Freq_StartDownload(1, 1));
  // The plan has not changed since it was skipped and its version 4 is still newer than the stored
  // 3, so the identity alone decided the first outcome.
  Notify(plan);
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
}

TEST_F(FreqListTest, ATerrestrialAnnouncementFindsItsEngineeringService) {
  const ServiceListInfo tv = flfake::Service(0x7FE1, 0x7FE1, 0x5C01, 20, 11);
  const ServiceListInfo second = flfake::Service(0x7FE5, 0x7FE6, 0xFFF2, 21, 0, 0xA4);
  const ServiceListInfo third = flfake::Service(0x7FE7, 0x7FE8, 0xFFF1, 22, 0, 0xA4);
  // The ids expected in the record are those of the service found, not the announced 0x7FFF. For
  // 0xFFF0 the search passes over the television service and takes 0xFFF2, as it stands before
  // 0xFFF1 in the list: list order counts, not the lower id.
  const struct {
    uint16_t service_id;
    bool taken;
    uint16_t onid, tsid, sid;
  } cases[] = {
      {0xFFF0, true, 0x7FE5, 0x7FE6, 0xFFF2},  // absent 0xFFF0: the first engineering service of the list
      {0xFFF1, true, 0x7FE7, 0x7FE8, 0xFFF1},  // present: that service
      {0xFFF3, false, 0, 0, 0},                // another absent id: skipped
      {0x5C01, false, 0, 0, 0},                // a television service: skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service_id);
    W().reasons.clear();
    W().services = {tv, second, third};
    // Clearing makes version 1 new again in each round, and leaves the zeros that the skipped
    // cases expect in the ids.
    std::memset(&Record(), 0, sizeof Record());
    Notify(ListAnnouncement({AreaModule(kOwnArea, 1)}, 100, 0x7FFF, c.service_id));
    EXPECT_EQ(W().reasons.size(), c.taken ? 1u : 0u);
    EXPECT_EQ(Record().original_network_id, c.onid);
    EXPECT_EQ(Record().ts_id, c.tsid);
    EXPECT_EQ(Record().service_id, c.sid);
    EXPECT_EQ(flfake::ModuleCount(Record()), c.taken ? 1 : 0);
  }
}

TEST_F(FreqListTest, ThreeHundredNewListsRecordTheFirst255) {
  const std::vector<flfake::ModulePlan> modules(30, AreaModule(kOwnArea, 5));
  flfake::AnnouncementPlan plan = ListAnnouncement(modules);
  // Adds nine downloads to the first one. Ten with 30 modules each make the 300.
  for (uint32_t d = 1; d < 10; d++) plan.contents[0].downloads.push_back({0x42 + d, 100, modules});
  utiltest::MessageCapture log;
  Notify(plan);
  // The notified length is the size of the analysis, and from 4096 on it would not be fetched at
  // all, so the test depends on this staying small.
  EXPECT_LT(W().analysis.size(), 4092u) << "the download contents share their module records";
  // Eight downloads give 240 modules and the ninth fills the last 15 places. The message must then
  // appear once, not again for each of the 45 modules left over.
  EXPECT_EQ(flfake::ModuleCount(Record()), 255);
  EXPECT_EQ(log.Count("module number over flow, break."), 1u);
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_SDTT_RESULT_INFO_});
}

TEST_F(FreqListTest, OnlyNotifiedLengthsFrom1To4095AreFetched) {
  const struct {
    uint32_t length;
    uint32_t fetches;
  } cases[] = {{0, 0}, {1, 1}, {4095, 1}, {4096, 0}, {0xFFFFFFFF, 0}};
  for (const auto& c : cases) {
    W().fetches = 0;
    W().analysis = flfake::Analysis(ListAnnouncement({AreaModule(kOwnArea, 1)}));
    TTK_SDTTResult info{};
    // Set directly, since Notify would replace a length of 0 by the real size. A length of 1 is
    // fetched too, although it is far too short to be read: the range check and the reader are
    // separate steps.
    info.word1 = c.length;
    info.maker_id = 0xFF;
    info.model_id = 0xF8;
    TTK_Freq_NotifySDTT(&info, 0xFF);
    EXPECT_EQ(W().fetches, c.fetches) << c.length;
  }
}

TEST_F(FreqListTest, ABrokenAnalysisIsRejectedWithTheRecordUnchanged) {
  const Bytes good = flfake::Analysis(ListAnnouncement({AreaModule(kOwnArea, 1), AreaModule(kNeighbourArea, 1)}));
  // The length is kept apart from the bytes: in the two cut cases the buffer stays whole and just
  // the notified length shrinks, so the reader has to respect that length.
  struct Case {
    const char* what;
    Bytes analysis;
    uint32_t length;
  };
  Bytes many_contents = good;
  many_contents[9] = 200;  // group_num far beyond the analysis
  Bytes far_modules = good;
  std::vector<Case> cases = {
      {"cut inside the module records", good, static_cast<uint32_t>(good.size() - 12)},
      {"more contents than the analysis holds", many_contents, static_cast<uint32_t>(good.size())},
      {"cut inside the head", good, 10},
  };
  for (const Case& c : cases) {
    // Starting from an empty record, the module count of 0 below shows that the modules read
    // before the break were not recorded either.
    std::memset(&Record(), 0, sizeof Record());
    utiltest::MessageCapture log;
    W().analysis = c.analysis;
    TTK_SDTTResult info{};
    info.word1 = c.length;
    info.maker_id = 0xFF;
    info.model_id = 0xF8;
    TTK_Freq_NotifySDTT(&info, 0xFF);
    EXPECT_TRUE(W().reasons.empty()) << c.what;
    EXPECT_EQ(flfake::ModuleCount(Record()), 0) << c.what;
    EXPECT_TRUE(log.Contains("SDTT analysis rejected")) << c.what;
  }
}

// The counts an analysis claims are not taken on trust: a rejected analysis kept only the records
// it read, and made no room for the rest (65,535 download contents used to be made and cleared).
TEST(AnnouncementReader, ClaimedCountsCostNothingBeforeTheirRecordsAreRead) {
  SdttDldAnaTable head{};
  head.ids_valid = 1;
  head.group_num = 1;
  // Offsets count from the start of the analysis, so the size of the head points at the group that
  // follows it directly.
  head.groups = sizeof head;
  SdttGroupInfo group{};
  group.dld_num = 0xFFFF;
  group.dlds = sizeof head + sizeof group;  // the analysis ends here
  Bytes analysis(sizeof head + sizeof group);
  std::memcpy(analysis.data(), &head, sizeof head);
  std::memcpy(analysis.data() + sizeof head, &group, sizeof group);
  ttk::announce::Announcement an;
  EXPECT_FALSE(ttk::announce::Read(analysis.data(), static_cast<uint32_t>(analysis.size()), &an));
  ASSERT_EQ(an.contents.size(), 1u);
  // Capacity is checked because the size would not reveal memory reserved in advance. The bound of
  // 16 leaves room for the vector's usual growth.
  EXPECT_LT(an.contents[0].downloads.capacity(), 16u);

  // One download content claiming 65,535 modules, none of them there.
  SdttDldInfo download{};
  download.num_of_modules = 0xFFFF;
  // The group now claims the one download that exists. Its offset needs no change, because the
  // download is placed exactly where the analysis ended before.
  group.dld_num = 1;
  download.modules = static_cast<uint32_t>(sizeof head + sizeof group + sizeof download);
  analysis.resize(sizeof head + sizeof group + sizeof download);
  std::memcpy(analysis.data() + sizeof head, &group, sizeof group);
  std::memcpy(analysis.data() + sizeof head + sizeof group, &download, sizeof download);
  // Reads into the same object as before. The single content expected next shows that a new
  // reading replaces the old result and does not add to it.
  EXPECT_FALSE(ttk::announce::Read(analysis.data(), static_cast<uint32_t>(analysis.size()), &an));
  ASSERT_EQ(an.contents.size(), 1u);
  ASSERT_EQ(an.contents[0].downloads.size(), 1u);
  EXPECT_LT(an.contents[0].downloads[0].modules.capacity(), 16u);
}

// ---------------------------------------------------------------- after the download

TEST_F(FreqListTest, DownloadedListsAreStoredPerServedAreaAndIndexed) {
  const Bytes own = ListModule(Byte(kOwnArea), 9,
                               {{0x7FE1, 0x7FE1, 2030, 6, 1, 0, 0xFF, 20, 30}, {0x7FE3, 0x7FE3, 2031, 1, 1, 2, 4, 0xFF, 27}});
  const Bytes foreign = ListModule(Byte(30), 2, {{0x7FE9, 0x7FE9, 2030, 1, 1, 0, 0, 40, 41}});
  SeedModule(Record(), 0, Byte(kOwnArea), 9, static_cast<uint32_t>(own.size()));
  SeedModule(Record(), 1, Byte(30), 2, static_cast<uint32_t>(foreign.size()));
  // The buffers are given in the order of the record's modules, and the recorded sizes above are
  // those of the same buffers.
  flfake::Allocate(0, {own, foreign});
  EXPECT_EQ(0u, TTK_Freq_CompatibilityAnalize(&Record()));
  EXPECT_TRUE(Exists("FrequencyList_23"));
  EXPECT_FALSE(Exists("FrequencyList_30"));
  EXPECT_EQ(LoadIndex(), std::vector<uint16_t>{kOwnArea});
  ExpectZlibTrailer(AribPath("FrequencyList_23"));
  ExpectZlibTrailer(AribPath("FrequencyList_Index"));
  const AribFrequencyList stored = LoadList(kOwnArea);
  EXPECT_EQ(stored.area_code, Byte(kOwnArea));
  EXPECT_EQ(stored.list_version, 9u);
  ASSERT_EQ(stored.entry_num, 2u);
  // The module carries no type; it follows from the channels. 20 to 30 is a relocation (2), and
  // 0xFF to 27 is a new channel (1).
  EXPECT_EQ(stored.entries[0].change_type, 2);
  EXPECT_EQ(stored.entries[1].change_type, 1);
  EXPECT_EQ(stored.entries[1].new_phy_ch, 27);
  // Nothing is due yet: the earliest effective time is reported.
  ASSERT_EQ(flfake::Reasons(), std::vector<uint32_t>{_FREQ_UPDATE_TIME});
  // The first change starts on 1 June with an hour offset of 0xFF, which means the end of that
  // day. The second would follow on 2031-01-03 at 04:00, so it is not the one reported.
  EXPECT_EQ(Text(W().reasons[0].param.freqUpdateTimeParam.time), "2030-06-02 00:00:00");
  EXPECT_EQ(W().reasons[0].param.freqUpdateTimeParam.updateType, 2u);
  // The neighbour's first list adds its area and rewrites the index.
  const Bytes neighbour = ListModule(Byte(kNeighbourArea), 1, {{0x7FE5, 0x7FE5, 2030, 1, 1, 0, 0, 40, 41}});
  std::memset(&Record(), 0, sizeof Record());
  SeedModule(Record(), 0, Byte(kNeighbourArea), 1, static_cast<uint32_t>(neighbour.size()));
  flfake::Allocate(0, {neighbour});
  EXPECT_EQ(0u, TTK_Freq_CompatibilityAnalize(&Record()));
  EXPECT_EQ(LoadIndex(), (std::vector<uint16_t>{kOwnArea, kNeighbourArea}));
  EXPECT_TRUE(Exists("FrequencyList_24"));
}

TEST_F(FreqListTest, TheIndexNeverGrowsToACountItsReadersRefuse) {
  std::vector<uint16_t> full;
  // The numbers 1 to 63 without 23 make exactly 62 areas. Adding the own area would bring the
  // count to 63, which the check refuses as a broken index.
  for (uint16_t a = 1; full.size() < 62; a++)
    if (a != kOwnArea) full.push_back(a);
  StoreIndex(full);
  const Bytes own = ListModule(Byte(kOwnArea), 9, {{0x7FE1, 0x7FE1, 2030, 6, 1, 0, 0, 20, 30}});
  SeedModule(Record(), 0, Byte(kOwnArea), 9, static_cast<uint32_t>(own.size()));
  flfake::Allocate(0, {own});
  utiltest::MessageCapture log;
  EXPECT_EQ(0u, TTK_Freq_CompatibilityAnalize(&Record()));
  EXPECT_EQ(LoadIndex(), full);
  // The list is not written either, so no list file is left behind that the index does not name.
  EXPECT_FALSE(Exists("FrequencyList_23"));
  EXPECT_TRUE(log.Contains("refused"));
  // An index already broken (63) is not built on: the area starts a new one.
  StoreIndex(full, 63);
  EXPECT_EQ(0u, TTK_Freq_CompatibilityAnalize(&Record()));
  EXPECT_EQ(LoadIndex(), std::vector<uint16_t>{kOwnArea});
  EXPECT_TRUE(Exists("FrequencyList_23"));
}

TEST_F(FreqListTest, AModuleWithoutBufferEndsTheAnalysisWithFailure) {
  const Bytes own = ListModule(Byte(kOwnArea), 9, {{0x7FE1, 0x7FE1, 2030, 6, 1, 0, 0, 20, 30}});
  SeedModule(Record(), 0, Byte(kOwnArea), 9, static_cast<uint32_t>(own.size()));
  SeedModule(Record(), 1, Byte(kNeighbourArea), 1);
  // The empty second buffer stands for a module without data. The first one is complete and has
  // been stored and indexed by the time the analysis fails, and that work is kept.
  flfake::Allocate(0, {own, Bytes{}});
  EXPECT_EQ(1u, TTK_Freq_CompatibilityAnalize(&Record()));
  EXPECT_TRUE(Exists("FrequencyList_23"));
  EXPECT_EQ(LoadIndex(), std::vector<uint16_t>{kOwnArea});
  // No module table, or no record: nothing to analyse.
  flfake::Allocate(0, {});
  EXPECT_EQ(1u, TTK_Freq_CompatibilityAnalize(&Record()));
  EXPECT_EQ(1u, TTK_Freq_CompatibilityAnalize(nullptr));
  // No service areas.
  W().area_result = 1;
  EXPECT_EQ(1u, TTK_Freq_CompatibilityAnalize(&Record()));
}

TEST_F(FreqListTest, ADueRelayIsAppliedWhenTheApplicationAllowsIt) {
  for (uint8_t allow : {1, 0}) {
    SCOPED_TRACE(allow);
    W().reasons.clear();
    W().allow_update = allow;
    // An old channel of 0xFE makes this a relay (type 4), which needs no scan or tune, and the
    // year 2000 makes it due at once.
    const Bytes own = ListModule(Byte(kOwnArea), 9, {{0x7FE1, 0x7FE1, 2000, 1, 1, 0, 0, 0xFE, 30}});
    std::memset(&Record(), 0, sizeof Record());
    SeedModule(Record(), 0, Byte(kOwnArea), 9, static_cast<uint32_t>(own.size()));
    flfake::Allocate(0, {own});
    // The result is 0 in both rounds: a refusal by the application is not a failure.
    EXPECT_EQ(0u, TTK_Freq_CompatibilityAnalize(&Record()));
    const AribFrequencyList stored = LoadList(kOwnArea);
    if (allow) {
      ASSERT_EQ(flfake::Reasons(), (std::vector<uint32_t>{_FREQ_UPDATE, _FREQ_UPDATE_STATUS}));
      EXPECT_EQ(W().reasons[0].param.freqListUpdateParam.updateType, 4u);
      EXPECT_EQ(W().reasons[1].param.FreqUpdateStatus.status, 1);
      EXPECT_EQ(W().reasons[1].param.FreqUpdateStatus.value, 4u);
      // Type 0 marks the entry as applied. After a refusal it keeps its 4, and so remains due for
      // a later check.
      EXPECT_EQ(stored.entries[0].change_type, 0);
    } else {
      EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_FREQ_UPDATE});
      EXPECT_EQ(stored.entries[0].change_type, 4);
    }
  }
}

// ---------------------------------------------------------------- the check and the schedule

TEST_F(FreqListTest, EffectiveTimesAgreeWithPythonsDatetime) {
  // Covers the cases that are easy to get wrong: an hour offset of 0xFF, hours past 23, the turn
  // of a year, a day offset of 255 and an entry already applied.
  StoreList(kOwnArea, {Entry(1, 1, 2010, 5, 10, 2, 0xFF, 2), Entry(2, 2, 2010, 5, 10, 2, 6, 2),
                       Entry(3, 3, 2010, 12, 31, 1, 30, 2), Entry(4, 4, 2012, 2, 27, 0xFF, 6, 3, 20, 0xFF),
                       Entry(5, 5, 2010, 5, 10, 0, 0, 0, 0xFF, 33)});
  TTK_FreqUpInfo* info = new TTK_FreqUpInfo;
  // A failing ASSERT returns from the test at once, and the info is still freed.
  std::unique_ptr<TTK_FreqUpInfo> hold(info);
  ASSERT_EQ(0u, Corv_Ttk_Freq_GetSchedule(info));
  ASSERT_EQ(info->area_num, 1);
  const TTK_FreqUpArea& a = info->areas[0];
  EXPECT_EQ(a.area, Byte(kOwnArea));
  EXPECT_EQ(a.list_version, 9);
  ASSERT_EQ(a.entry_num, 5u);
  // The offsets in plain days and hours: 2 and 0xFF become 3 days and 0 hours, while a day offset
  // of 0xFF next to 6 hours counts as 255 real days. Thirty hours simply run on, so the third
  // entry falls on 2011-01-02 at 06:00.
  const struct {
    int days, hours;
  } expected[] = {{3, 0}, {2, 6}, {1, 30}, {255, 6}, {0, 0}};
  const int starts[][3] = {{2010, 5, 10}, {2010, 5, 10}, {2010, 12, 31}, {2012, 2, 27}, {2010, 5, 10}};
  for (int i = 0; i < 5; i++) {
    const std::string python = PythonDate(starts[i][0], starts[i][1], starts[i][2], expected[i].days, expected[i].hours);
    ASSERT_FALSE(python.empty()) << "python3 is needed (scripts/setup)";
    EXPECT_EQ(Text(a.entries[i].effective_time), python) << i;
  }
  EXPECT_EQ(Text(a.entries[0].effective_time), "2010-05-13 00:00:00");
  EXPECT_EQ(Text(a.entries[1].effective_time), "2010-05-12 06:00:00");
  // Applied entries are reported done, with the change their channels make.
  EXPECT_EQ(a.entries[4].done, 1);
  EXPECT_EQ(a.entries[4].change_type, 1);
  EXPECT_EQ(a.entries[3].done, 0);
  EXPECT_EQ(a.entries[3].change_type, 3);
  EXPECT_EQ(a.entries[0].simul_duration, 4);
}

TEST_F(FreqListTest, TheScheduleWaitsForTheAnalysisAndSkipsAreasWithoutList) {
  StoreList(kNeighbourArea, {Entry(1, 1, 2030, 1, 1, 0, 0, 2)});
  std::unique_ptr<TTK_FreqUpInfo> info(new TTK_FreqUpInfo);
  Record().received_version = 4;
  Record().kept_version = 3;
  // A new own list has been received but not yet taken over, so the schedule is withheld. It is
  // given as soon as both versions are equal.
  EXPECT_EQ(1u, Corv_Ttk_Freq_GetSchedule(info.get()));
  Record().kept_version = 4;
  ASSERT_EQ(0u, Corv_Ttk_Freq_GetSchedule(info.get()));
  ASSERT_EQ(info->area_num, 1);
  // The own area comes first among the served ones but has no list. The neighbour takes slot 0, so
  // a skipped area leaves no gap.
  EXPECT_EQ(info->areas[0].area, Byte(kNeighbourArea));
  EXPECT_EQ(1501u, Corv_Ttk_Freq_GetSchedule(nullptr));
  W().area_result = 1;
  EXPECT_EQ(1u, Corv_Ttk_Freq_GetSchedule(info.get()));
}

TEST_F(FreqListTest, TheScheduleClampsAStoredEntryCountTo50) {
  std::vector<AribFrequencyInfo> entries;
  for (uint16_t i = 0; i < 50; i++) entries.push_back(Entry(i, i, 2030, 1, 1, 0, 0, 2));
  // The file holds 50 entries and claims 200. Without a limit the reader would run past the end of
  // the array.
  StoreList(kOwnArea, entries, 200);
  std::unique_ptr<TTK_FreqUpInfo> info(new TTK_FreqUpInfo);
  ASSERT_EQ(0u, Corv_Ttk_Freq_GetSchedule(info.get()));
  EXPECT_EQ(info->areas[0].entry_num, 50u);
  EXPECT_EQ(info->areas[0].entries[49].network_id, 49);
}

TEST_F(FreqListTest, TheCheckAppliesDueEntriesAndReportsTheEarliestFutureOne) {
  StoreList(kOwnArea, {Entry(1, 1, 2000, 1, 1, 0, 0, 4, 0xFE, 30),  // due relay
                       Entry(2, 2, 2000, 1, 1, 0, 0, 0),             // applied before
                       Entry(3, 3, 2031, 1, 1, 0, 0, 2),             // future
                       Entry(4, 4, 2030, 6, 1, 0, 5, 3),             // future, earlier
                       Entry(5, 5, 2030, 6, 1, 0, 5, 2),             // as early: the first stays
                       Entry(6, 6, 2000, 1, 1, 0xFF, 0, 2)});        // no effective time
  StoreIndex({kOwnArea});
  // A start value of 7 proves that the check itself writes the 0.
  uint8_t overdue = 7;
  EXPECT_EQ(0u, Corv_Ttk_Freq_Check(&overdue));
  EXPECT_EQ(overdue, 0);
  // One pass gives three reports in this order: the relay is offered, its success is reported, and
  // the next effective time follows at the end. The entry applied before and the one without an
  // effective time cause none.
  ASSERT_EQ(flfake::Reasons(), (std::vector<uint32_t>{_FREQ_UPDATE, _FREQ_UPDATE_STATUS, _FREQ_UPDATE_TIME}));
  EXPECT_EQ(W().reasons[1].param.FreqUpdateStatus.status, 1);
  EXPECT_EQ(Text(W().reasons[2].param.freqUpdateTimeParam.time), "2030-06-01 05:00:00");
  // Entries 4 and 5 share the same time, and type 3 shows that the earlier one in the list was
  // kept. A comparison that let equal times replace it would give 2.
  EXPECT_EQ(W().reasons[2].param.freqUpdateTimeParam.updateType, 3u);
  EXPECT_EQ(LoadList(kOwnArea).entries[0].change_type, 0);
  // Applied once: the next check offers it no more.
  W().reasons.clear();
  EXPECT_EQ(0u, Corv_Ttk_Freq_Check(&overdue));
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_FREQ_UPDATE_TIME});
}

TEST_F(FreqListTest, AnEntryTheApplicationRefusesStaysDue) {
  StoreList(kOwnArea, {Entry(1, 1, 2000, 1, 1, 0, 0, 4, 0xFE, 30)});
  StoreIndex({kOwnArea});
  // The whole file is compared, trailer included, so a refused entry must leave the stored bytes
  // as they were.
  const Bytes before = tvtest::ReadFile(AribPath("FrequencyList_23"));
  W().allow_update = 0;
  uint8_t overdue = 0;
  EXPECT_EQ(0u, Corv_Ttk_Freq_Check(&overdue));
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_FREQ_UPDATE});
  EXPECT_EQ(tvtest::ReadFile(AribPath("FrequencyList_23")), before);
  W().reasons.clear();
  EXPECT_EQ(0u, Corv_Ttk_Freq_Check(&overdue));
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_FREQ_UPDATE});
}

TEST_F(FreqListTest, AFailedUpdateIsReportedAndTheCheckFails) {
  // The area is the top six bits of the service id: 23 shifted by ten, plus 1, is 0x5C01. This
  // service gives the relocation something to tune.
  W().services = {flfake::Service(0x7FE1, 0x7FE1, (kOwnArea << 10) | 1, 20, 11)};
  W().reports = {{0, 2}};  // the tune on the new channel fails
  StoreList(kOwnArea, {Entry(0x7FE1, 0x7FE1, 2000, 1, 1, 0, 0, 2, 20, 30)});
  StoreIndex({kOwnArea});
  uint8_t overdue = 0;
  EXPECT_EQ(1u, Corv_Ttk_Freq_Check(&overdue));
  ASSERT_EQ(flfake::Reasons(), (std::vector<uint32_t>{_FREQ_UPDATE, _FREQ_UPDATE_STATUS}));
  EXPECT_EQ(W().reasons[1].param.FreqUpdateStatus.status, 0);
  EXPECT_EQ(W().reasons[1].param.FreqUpdateStatus.value, 2u);
  // The entry keeps its type after the failure and is not marked as applied, so a later check can
  // try it again.
  EXPECT_EQ(LoadList(kOwnArea).entries[0].change_type, 2);
}

TEST_F(FreqListTest, TheCheckStopsOnMissingAreasIndexOrABrokenIndex) {
  StoreList(kOwnArea, {Entry(1, 1, 2000, 1, 1, 0, 0, 4, 0xFE, 30)});
  uint8_t overdue = 0;
  EXPECT_EQ(1u, Corv_Ttk_Freq_Check(&overdue));  // no index
  EXPECT_EQ(overdue, 1);
  std::vector<uint16_t> areas(63, kNeighbourArea);
  // The own area stands first and its relay is due, yet nothing is offered: an index with a bad
  // count is refused as a whole, not read up to its limit.
  areas[0] = kOwnArea;
  StoreIndex(areas);  // 63 areas
  overdue = 0;
  EXPECT_EQ(1u, Corv_Ttk_Freq_Check(&overdue));
  EXPECT_EQ(overdue, 1);
  EXPECT_TRUE(W().reasons.empty());
  StoreIndex({kOwnArea});
  W().area_result = 1;
  overdue = 0;
  EXPECT_EQ(1u, Corv_Ttk_Freq_Check(&overdue));
  EXPECT_EQ(overdue, 1);
  EXPECT_EQ(1501u, Corv_Ttk_Freq_Check(nullptr));
}

TEST_F(FreqListTest, AListThatCannotBeLoadedLeavesTheCheckOverdue) {
  StoreList(kOwnArea, {Entry(1, 1, 2030, 1, 1, 0, 0, 2)});
  StoreIndex({kOwnArea, kNeighbourArea});  // no list of the neighbour
  uint8_t overdue = 0;
  EXPECT_EQ(0u, Corv_Ttk_Freq_Check(&overdue));
  // One missing list does not stop the check or change its result of 0. The own list is still
  // evaluated, and overdue alone tells that something was left undone.
  EXPECT_EQ(overdue, 1);
  EXPECT_EQ(flfake::Reasons(), std::vector<uint32_t>{_FREQ_UPDATE_TIME});
}

// ---------------------------------------------------------------- applying one entry

class FreqUpdateTest : public FreqListTest {
 protected:
  // Two services share network 0x7FE1 on channel 20, and a third belongs to 0x7FE3 on channel 25.
  // A relocation must move the first two together and leave the third alone.
  void SetUp() override {
    FreqListTest::SetUp();
    W().services = {flfake::Service(0x7FE1, 0x7FE1, (kOwnArea << 10) | 1, 20, 11),
                    flfake::Service(0x7FE1, 0x7FE1, (kOwnArea << 10) | 2, 20, 12),
                    flfake::Service(0x7FE3, 0x7FE3, (kOwnArea << 10) | 3, 25, 31)};
  }
  uint8_t Physical(size_t i) { return W().services[i].chan_physical_num; }
};

TEST_F(FreqUpdateTest, ANewChannelIsScannedThenTheListSavedAndTheTableRebuilt) {
  const AribFrequencyInfo e = Entry(0x7FE5, 0x7FE5, 2000, 1, 1, 0, 0, 1, 0xFF, 33);
  EXPECT_EQ(0u, TTK_Freq_Update(&e, Byte(kOwnArea)));
  EXPECT_EQ(W().calls, (Calls{"BeforeChange 0", "ManualScan 23 33", "AfterChange 0", "SaveServiceList",
                              "AddAllAirDigital"}));
  W().calls.clear();
  // The outcome 2 makes the scan fail. AfterChange must still follow BeforeChange, but the service
  // list is neither saved nor added to the table again.
  W().reports = {{0, 2}};
  EXPECT_EQ(1u, TTK_Freq_Update(&e, Byte(kOwnArea)));
  EXPECT_EQ(W().calls, (Calls{"BeforeChange 0", "ManualScan 23 33", "AfterChange 0"}));
}

TEST_F(FreqUpdateTest, AScanThatIsNeverReportedFailsAfterElevenSecondsOfTheClock) {
  plat::JumpingClock jumping;  // each wait passes at once, moving the clock on
  plat::SetClock(&jumping);
  W().reports = {{0, 0}};
  const AribFrequencyInfo e = Entry(0x7FE5, 0x7FE5, 2000, 1, 1, 0, 0, 1, 0xFF, 33);
  const uint32_t result = TTK_Freq_Update(&e, Byte(kOwnArea));
  const uint64_t waited = jumping.MonotonicMs();
  // The result and the time are read first and the fixture's clock is put back before the checks,
  // as the pointer to the local clock must not outlive this test.
  plat::SetClock(&*clock_);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(waited, 11000u);
  // The flag has to be cleared on the failing path too, not just after a reported scan.
  EXPECT_EQ(TTK_Freq_UpdateFlagGet(), 0u);
}

TEST_F(FreqUpdateTest, ARelocationFollowsTheReceptionOfBothChannels) {
  // In order: readable, good, bit error rate, strength. Here 10 and 50 beat the old channel's 20
  // and 40 on both counts, which the move needs when both channels can be compared.
  const flfake::Reception good_low_ber{true, 1, 10, 50};
  const struct Case {
    const char* what;
    flfake::Reception fresh, old;
    // One report for each tune, holding the result of sending it and then its outcome: 1 is tuned,
    // 2 is failed, and 0 means that no outcome arrives. With a send result of 5 the tune does not
    // start. An empty list lets the tunes succeed.
    std::vector<flfake::Report> reports;
    uint32_t result;
    bool moved;
  } cases[] = {
      {"new channel better", good_low_ber, {true, 1, 20, 40}, {}, 0, true},
      {"new channel stronger but worse BER", {true, 1, 30, 60}, {true, 1, 10, 40}, {}, 1, false},
      {"old channel stronger", {true, 1, 10, 40}, {true, 1, 10, 45}, {}, 1, false},
      {"new channel not good", {true, 0, 10, 50}, {true, 1, 20, 40}, {}, 1, false},
      {"new channel unreadable", {false, 1, 10, 50}, {true, 1, 20, 40}, {}, 1, false},
      {"old channel weak", good_low_ber, {true, 0, 1, 99}, {}, 0, true},
      {"old channel unreadable", good_low_ber, {false, 1, 1, 99}, {}, 0, true},
      {"old channel not tuned", good_low_ber, {true, 1, 1, 99}, {{0, 1}, {0, 2}}, 0, true},
      {"new channel not tuned", good_low_ber, {true, 1, 20, 40}, {{0, 2}}, 1, false},
      {"tune not sent", good_low_ber, {true, 1, 20, 40}, {{5, 0}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the service list. After an accepted move both services stand on channel 30, and the
    // next case would no longer find them on 20.
    SetUp();
    W().reception = {{30, c.fresh}, {20, c.old}};
    W().reports = c.reports;
    const AribFrequencyInfo e = Entry(0x7FE1, 0x7FE1, 2000, 1, 1, 0, 0, 2, 20, 30);
    EXPECT_EQ(TTK_Freq_Update(&e, Byte(kOwnArea)), c.result);
    EXPECT_EQ(Physical(0), c.moved ? 30 : 20);
    EXPECT_EQ(Physical(1), c.moved ? 30 : 20);
    // The third service belongs to another network and must keep its channel whether the move is
    // accepted or not.
    EXPECT_EQ(Physical(2), 25);
    ASSERT_GE(W().calls.size(), 2u);
    EXPECT_EQ(W().calls[1], "Tune 11 ch30");  // measured on the new channel first
    const bool saved = std::find(W().calls.begin(), W().calls.end(), "SaveServiceList") != W().calls.end();
    EXPECT_EQ(saved, c.moved);
  }
  // The whole road of an accepted move.
  SetUp();
  W().reception = {{30, good_low_ber}, {20, {true, 1, 20, 40}}};
  const AribFrequencyInfo e = Entry(0x7FE1, 0x7FE1, 2000, 1, 1, 0, 0, 2, 20, 30);
  // Both channels are tuned and measured before the list is touched, and the new number is entered
  // before the list is saved. Unlike after a scan, the table is not filled again.
  EXPECT_EQ(0u, TTK_Freq_Update(&e, Byte(kOwnArea)));
  EXPECT_EQ(W().calls, (Calls{"BeforeChange 0", "Tune 11 ch30", "AfterChange 0", "GetStateInfo 0 3 0x15 ch30",
                              "BeforeChange 0", "Tune 11 ch20", "AfterChange 0", "GetStateInfo 0 3 0x15 ch20",
                              "UpdatePhysicalNum 0x7fe1 20 30", "SaveServiceList"}));
}

TEST_F(FreqUpdateTest, ARelocationOutsideTheAreaOrOntoTheSameChannelDoesNothing) {
  // All three entries return 0, which counts as success although nothing was tuned: there is no
  // move to make for the same channel, for a network whose services lie in area 23 when the list
  // is that of 24, or for an unknown network.
  const AribFrequencyInfo same = Entry(0x7FE1, 0x7FE1, 2000, 1, 1, 0, 0, 2, 20, 20);
  const AribFrequencyInfo elsewhere = Entry(0x7FE1, 0x7FE1, 2000, 1, 1, 0, 0, 2, 20, 30);
  const AribFrequencyInfo unknown = Entry(0x7FEE, 0x7FEE, 2000, 1, 1, 0, 0, 2, 20, 30);
  EXPECT_EQ(0u, TTK_Freq_Update(&same, Byte(kOwnArea)));
  EXPECT_EQ(0u, TTK_Freq_Update(&elsewhere, Byte(kNeighbourArea)));
  EXPECT_EQ(0u, TTK_Freq_Update(&unknown, Byte(kOwnArea)));
  EXPECT_TRUE(W().calls.empty());
  EXPECT_EQ(Physical(0), 20);
}

TEST_F(FreqUpdateTest, AClosedChannelIsCheckedByTuningItsService) {
  const AribFrequencyInfo e = Entry(0x7FE3, 0x7FE3, 2000, 1, 1, 0, 0, 3, 25, 0xFF);
  // The meaning of a tune is reversed here: success shows that the channel is still in use, so the
  // update fails with 1, while a failed tune confirms the closing and gives 0.
  W().reports = {{0, 1}};
  EXPECT_EQ(1u, TTK_Freq_Update(&e, Byte(kOwnArea)));  // still on air
  EXPECT_EQ(W().calls, (Calls{"BeforeChange 0", "Tune 31 ch25", "AfterChange 0"}));
  W().reports = {{0, 2}};
  // The earlier update used up its report, so the position goes back to the start of the new list.
  W().report_at = 0;
  EXPECT_EQ(0u, TTK_Freq_Update(&e, Byte(kOwnArea)));  // gone
  // A service on another channel, unless the byte after its channel names the closed one.
  W().calls.clear();
  // The list names channel 26 while the service is on 25, so there is nothing to check and the
  // result is 0 without a tune.
  const AribFrequencyInfo other = Entry(0x7FE3, 0x7FE3, 2000, 1, 1, 0, 0, 3, 26, 0xFF);
  EXPECT_EQ(0u, TTK_Freq_Update(&other, Byte(kOwnArea)));
  EXPECT_TRUE(W().calls.empty());
  W().services[2].new_physical_chan = 26;
  W().reports = {{0, 1}};
  W().report_at = 0;
  EXPECT_EQ(1u, TTK_Freq_Update(&other, Byte(kOwnArea)));
  EXPECT_EQ(W().services[2].chan_physical_num, 25);  // the list is not changed
}

TEST_F(FreqUpdateTest, RelaysOtherTypesAndNull) {
  // A relay succeeds without any work on the tuner. The unknown type 9 also causes no calls, but
  // it fails.
  const AribFrequencyInfo relay = Entry(1, 1, 2000, 1, 1, 0, 0, 4, 0xFE, 30);
  const AribFrequencyInfo odd = Entry(1, 1, 2000, 1, 1, 0, 0, 9);
  EXPECT_EQ(0u, TTK_Freq_Update(&relay, Byte(kOwnArea)));
  EXPECT_EQ(1u, TTK_Freq_Update(&odd, Byte(kOwnArea)));
  EXPECT_EQ(1501u, TTK_Freq_Update(nullptr, Byte(kOwnArea)));
  EXPECT_TRUE(W().calls.empty());
}

// ---------------------------------------------------------------- the files' lock

TEST_F(FreqListTest, TheFilesAreBusyWhileAWriterHoldsTheirLock) {
  // Takes the two locks in turn and looks at both answers each time, which shows that a writer of
  // the lists does not make the logo files busy, nor the other way round.
  for (ttk::FileGuard* files : {&ttk::FreqFiles(), &ttk::LogoFiles()}) {
    std::promise<void> holding, release;
    std::thread writer([&] {
      // The lock is held as long as this object lives, that is until the thread has been released
      // and its function ends.
      ttk::announce::FilesWriting writing(*files);
      holding.set_value();
      release.get_future().wait();
    });
    // Waits until the thread really holds the lock. Without this the questions below could be
    // asked too early and find the files free.
    holding.get_future().wait();
    const bool lists = files == &ttk::FreqFiles();
    EXPECT_EQ(TTK_Freq_FilesBusy(), lists ? 1u : 0u);
    EXPECT_EQ(TTK_BSCSLogo_FilesBusy(), lists ? 0u : 1u);
    release.set_value();
    // After the join the lock object is gone for certain, so the files must read as free. The
    // thread also uses both promises by reference and has to end before they do.
    writer.join();
    EXPECT_EQ(TTK_Freq_FilesBusy(), 0u);
    EXPECT_EQ(TTK_BSCSLogo_FilesBusy(), 0u);
  }
}

}  // namespace
