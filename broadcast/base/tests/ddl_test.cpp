// Frequency lists: the relocation module into its record, the files of the areas and their index,
// and the removal of the lists no service needs.
#include <ftw.h>
#include <sys/stat.h>

#include <cstring>

#include <zlib.h>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// ------------------------------------------------------------------ a module, field by field

struct Detail {
  // Module writes a and b through Put24, so just their low 24 bits reach the module. Each byte
  // differs, so a parser that swaps or skips a byte gives another number than 0x010203 or
  // 0x040506.
  uint32_t a = 0x010203, b = 0x040506;
  uint8_t day_offset = 1, hour_offset = 2, c = 7;
  // Neither default channel is 0xFE or 0xFF, so an unchanged Detail parses as change type 2.
  uint8_t old_ch = 0x20, old_power = 1, new_ch = 0x21, new_power = 2;
};
struct Schedule {
  uint16_t mjd = 0xC079;
  uint8_t duration = 3;
  std::vector<Detail> details;
};
struct Network {
  uint16_t network_id = 0x7FE1, ts_id = 0x7FE2;
  uint8_t version = 5;
  uint16_t terrestrial_id = 0x0123;
  // Must stay below 16 entries, because the count is OR-ed into the low four bits of a byte: 16
  // entries would give 0xF0 | 0x10 = 0xF0, a count of 0 followed by 16 bytes.
  Bytes affiliations;
  std::vector<Schedule> schedules;
  // A count of channels, not of bytes: Module writes eight filler bytes for each, so 2 puts 16
  // bytes between the schedules and the text.
  uint16_t unchanged = 0;
  Bytes text;
};

void Put16(Bytes& b, uint16_t v) {
  b.push_back(v >> 8);
  b.push_back(v & 0xFF);
}
void Put24(Bytes& b, uint32_t v) {
  b.push_back((v >> 16) & 0xFF);
  Put16(b, v & 0xFFFF);
}

// area_code, module_len, list_version, the network loop (upper 4 bits of its count set, as a
// broadcaster's reserved bits may be), the networks.
Bytes Module(uint8_t area, uint8_t list_version, const std::vector<Network>& networks) {
  Bytes body;
  body.push_back(list_version);
  // The count lands in bytes 4 and 5 of the finished module, after the area, the two length bytes
  // and the list version. Two networks give 0xF0, 0x02.
  Put16(body, 0xF000 | networks.size());
  for (const Network& n : networks) {
    Put16(body, n.network_id);
    Put16(body, n.ts_id);
    body.push_back(n.version);
    Put16(body, n.terrestrial_id);
    body.push_back(0xF0 | n.affiliations.size());
    body.insert(body.end(), n.affiliations.begin(), n.affiliations.end());
    body.push_back(n.schedules.size());
    for (const Schedule& s : n.schedules) {
      Put16(body, s.mjd);
      body.push_back(s.duration);
      Put16(body, s.details.size());
      for (const Detail& d : s.details) {
        Put24(body, d.a);
        Put24(body, d.b);
        body.insert(body.end(), {d.day_offset, d.hour_offset, d.c, d.old_ch, d.old_power, d.new_ch, d.new_power});
      }
    }
    Put16(body, n.unchanged);
    // The filler is not zero, so a parser that steps over too few bytes reads 0xEE as the text
    // length or as the next network's id, and the second network's checks fail.
    for (int i = 0; i < 8 * n.unchanged; i++) body.push_back(0xEE);
    body.push_back(n.text.size());
    body.insert(body.end(), n.text.begin(), n.text.end());
  }
  Bytes out = {area};
  // The length counts what follows these three bytes, so it can be written only once the body is
  // finished. With no networks the body is 3 bytes and the module is 6 bytes long.
  Put16(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Everything not passed in keeps Detail's default, so two calls with the same arguments give equal
// details. The test of repeated changes depends on that.
Detail Change(uint8_t old_ch, uint8_t new_ch, uint8_t new_power = 2) {
  Detail d;
  d.old_ch = old_ch;
  d.new_ch = new_ch;
  d.new_power = new_power;
  return d;
}

// Returns what the analysis returns: the given record on success, null on refusal. Calls that need
// a null module or a false length go to DDL_FrequencyListAnalyse directly, since Bytes carries its
// own size.
AribFrequencyList* Analyse(const Bytes& module, AribFrequencyList* list, uint32_t capacity = sizeof(AribFrequencyList)) {
  return DDL_FrequencyListAnalyse(module.data(), module.size(), list, capacity);
}

TEST(FrequencyList, EveryFieldOfADetailAndTheScheduleDate) {
  Network n;
  n.affiliations = {0x11, 0x12};
  n.unchanged = 2;
  n.text = {'a', 'b', 'c'};
  n.schedules = {Schedule{0xC079, 9, {Detail{}}}};
  Network second;
  second.network_id = 0x7FE8;
  // The date is one day after the first network's, so day 14 and weekday 4 can't come from the
  // first network's schedule.
  second.schedules = {Schedule{0xC07A, 4, {Change(0x30, 0x31)}}};
  AribFrequencyList list = {};
  ASSERT_EQ(Analyse(Module(0x2A, 6, {n, second}), &list), &list);
  EXPECT_EQ(list.area_code, 0x2Au);
  EXPECT_EQ(list.list_version, 6u);
  ASSERT_EQ(list.entry_num, 2u);
  const AribFrequencyInfo& e = list.entries[0];
  EXPECT_EQ(e.network_id, 0x7FE1);
  EXPECT_EQ(e.ts_id, 0x7FE2);
  EXPECT_EQ(e.terrestrial_id, 0x0123);
  EXPECT_EQ(e.version, 5);
  EXPECT_EQ(e.change_type, 2);
  EXPECT_EQ(e.detail_a, 0x010203u);
  EXPECT_EQ(e.detail_b, 0x040506u);
  // MJD 0xC079 is Wednesday 13 October 1993.
  EXPECT_EQ(e.start_date.year, 1993);
  EXPECT_EQ(e.start_date.month, 10);
  EXPECT_EQ(e.start_date.day, 13);
  EXPECT_EQ(e.start_date.week, 3);
  EXPECT_EQ(e.start_date.hour + e.start_date.min + e.start_date.sec, 0);
  EXPECT_EQ(e.day_offset, 1);
  EXPECT_EQ(e.hour_offset, 2);
  EXPECT_EQ(e.duration, 9);
  EXPECT_EQ(e.detail_c, 7);
  EXPECT_EQ(e.old_phy_ch, 0x20);
  EXPECT_EQ(e.old_transmission_power, 1);
  EXPECT_EQ(e.new_phy_ch, 0x21);
  EXPECT_EQ(e.new_transmission_power, 2);
  // The second network follows the first's unchanged channels and text.
  EXPECT_EQ(list.entries[1].network_id, 0x7FE8);
  EXPECT_EQ(list.entries[1].start_date.day, 14);
  EXPECT_EQ(list.entries[1].start_date.week, 4);
  EXPECT_EQ(list.entries[1].old_phy_ch, 0x30);
}

TEST(FrequencyList, ChangeTypeFollowsTheSpecialChannels) {
  // The rows fix an order of precedence. An old channel of 0xFF gives 1 whatever the new one is;
  // then an old 0xFE gives 4, even with a new 0xFF; then a new 0xFF gives 3 and a new 0xFE gives
  // 4; other pairs, 0 included, give 2.
  const struct {
    uint8_t old_ch, new_ch, type;
  } cases[] = {
      {0xFF, 0x21, 1}, {0xFF, 0xFE, 1}, {0xFF, 0xFF, 1}, {0xFE, 0x21, 4}, {0xFE, 0xFF, 4},
      {0x20, 0xFF, 3}, {0x20, 0xFE, 4}, {0x20, 0x21, 2}, {0x00, 0x00, 2},
  };
  for (const auto& c : cases) {
    Network n;
    n.schedules = {Schedule{0xC079, 1, {Change(c.old_ch, c.new_ch)}}};
    AribFrequencyList list = {};
    ASSERT_EQ(Analyse(Module(1, 1, {n}), &list), &list);
    ASSERT_EQ(list.entry_num, 1u);
    EXPECT_EQ(list.entries[0].change_type, c.type) << int(c.old_ch) << " -> " << int(c.new_ch);
  }
}

TEST(FrequencyList, ARepeatedChangeIsKeptOnlyAsTheFirstDetailOfASchedule) {
  Network n;
  // Schedule 1: X, then X again (dropped), then Y (new). Schedule 2: X first (kept), then Y (dropped).
  const Detail x = Change(0x20, 0x21), y = Change(0x22, 0x23), x_other_power = Change(0x20, 0x21, 9);
  // Schedule 2's y is dropped although its date and duration differ from those of schedule 1, so
  // the comparison reaches back over earlier schedules and leaves both values out. Six details
  // become four entries: x, y, x with power 9, and x again.
  n.schedules = {Schedule{0xC079, 1, {x, x, y, x_other_power}}, Schedule{0xC07A, 2, {x, y}}};
  AribFrequencyList list = {};
  ASSERT_EQ(Analyse(Module(1, 1, {n}), &list), &list);
  ASSERT_EQ(list.entry_num, 4u);
  EXPECT_EQ(list.entries[0].new_phy_ch, 0x21);
  EXPECT_EQ(list.entries[1].new_phy_ch, 0x23);
  EXPECT_EQ(list.entries[2].new_transmission_power, 9);  // a power differs: another change
  EXPECT_EQ(list.entries[3].new_phy_ch, 0x21);
  // Duration 2 belongs to the second schedule and shows that this entry is its first detail, not a
  // leftover of schedule 1.
  EXPECT_EQ(list.entries[3].duration, 2);
}

TEST(FrequencyList, NoNetworksGiveAnEmptyList) {
  AribFrequencyList list;
  // The record starts non-zero, so an entry_num of 0 must have been written by the analysis.
  std::memset(&list, 0x5A, sizeof list);
  ASSERT_EQ(Analyse(Module(3, 2, {}), &list), &list);
  EXPECT_EQ(list.entry_num, 0u);
  EXPECT_EQ(list.area_code, 3u);
}

TEST(FrequencyList, BadCallsAndModulesAreRefusedWithoutTouchingTheRecord) {
  Network n;
  n.schedules = {Schedule{0xC079, 1, {Detail{}, Change(1, 2)}}};
  const Bytes good = Module(1, 1, {n});
  Bytes long_len = good;  // module_len one beyond what arrived
  // Just the low length byte is raised. The body is 46 bytes here, so 46 becomes 47 without a
  // carry into the high byte.
  long_len[2]++;
  Bytes cut = good;  // the module_len matches, but the last detail is cut short
  // The last 8 bytes are the unchanged count (2), the text length (1) and 5 of the last detail's
  // 13 bytes. The module shrinks from 49 to 41 bytes, and the length set below becomes 38.
  cut.resize(cut.size() - 8);
  cut[1] = (cut.size() - 3) >> 8;
  cut[2] = (cut.size() - 3) & 0xFF;
  Bytes more_networks = good;  // the count promises a second network that is not there
  // Byte 5 is the low byte of the network count; the reserved bits in byte 4 stay set.
  more_networks[5] = 2;
  const struct {
    const char* what;
    const uint8_t* module;
    uint32_t len;
    uint32_t capacity;
  } cases[] = {
      {"null module", nullptr, 10, sizeof(AribFrequencyList)},
      {"zero length", good.data(), 0, sizeof(AribFrequencyList)},
      {"capacity below the length", good.data(), uint32_t(good.size()), uint32_t(good.size() - 1)},
      {"capacity below the header", good.data(), 2, 8},
      {"module_len past the received length", long_len.data(), uint32_t(long_len.size()), sizeof(AribFrequencyList)},
      {"entries past module_len", cut.data(), uint32_t(cut.size()), sizeof(AribFrequencyList)},
      {"a network count past the module", more_networks.data(), uint32_t(more_networks.size()),
       sizeof(AribFrequencyList)},
  };
  for (const auto& c : cases) {
    AribFrequencyList list;
    std::memset(&list, 0x5A, sizeof list);
    EXPECT_EQ(DDL_FrequencyListAnalyse(c.module, c.len, &list, c.capacity), nullptr) << c.what;
    // In the cut and the false-count cases at least one detail is complete before the fault, so
    // the analysis may not fill the record as it goes and give up later.
    EXPECT_EQ(list.entry_num, 0x5A5A5A5Au) << c.what;
  }
}

TEST(FrequencyList, EntriesStopAtTheRecordsRoomAndEntryNumCountsThoseWritten) {
  Schedule s;
  // The old channel equals the position in the loop, so an entry's old_phy_ch tells which detail
  // it came from. The module takes 803 bytes and fits the capacity, while its 60 changes exceed
  // the 50 entries.
  for (int i = 0; i < 60; i++) s.details.push_back(Change(i, i + 1));
  Network n;
  n.schedules = {s};
  const Bytes module = Module(1, 1, {n});
  ASSERT_LE(module.size(), sizeof(AribFrequencyList));

  AribFrequencyList list = {};
  ASSERT_EQ(Analyse(module, &list), &list);
  EXPECT_EQ(list.entry_num, 50u);
  EXPECT_EQ(list.entries[49].old_phy_ch, 49);

  // A record with room for three: a five-change module fills three, the bytes after stay.
  Schedule five;
  for (int i = 0; i < 5; i++) five.details.push_back(Change(i, i + 1));
  Network m;
  m.schedules = {five};
  const Bytes short_module = Module(1, 1, {m});
  // The 12 bytes are the three 32-bit fields before the entries. With 32-byte entries this makes
  // 108 bytes.
  const uint32_t capacity = 12 + 3 * sizeof(AribFrequencyInfo);
  // A capacity below the module's length is refused outright. The five-change module has 88 bytes,
  // so it passes that check and meets the limit on entries instead.
  ASSERT_LE(short_module.size(), capacity);
  Bytes room(capacity + 16, 0xA5);
  // The buffer is shorter than a whole AribFrequencyList: just entries 0 to 2 may be read through
  // this pointer.
  auto* small = reinterpret_cast<AribFrequencyList*>(room.data());
  ASSERT_EQ(DDL_FrequencyListAnalyse(short_module.data(), short_module.size(), small, capacity), small);
  EXPECT_EQ(small->entry_num, 3u);
  EXPECT_EQ(small->entries[2].old_phy_ch, 2);
  EXPECT_EQ(Bytes(room.begin() + capacity, room.end()), Bytes(16, 0xA5));
}

// ------------------------------------------------------------------ files

std::string Resolved(const std::string& system_path) { return plat::Path(system_path); }
// Any failure of stat counts as absent, not just a missing file.
bool Exists(const std::string& system_path) {
  struct stat st;
  return stat(Resolved(system_path).c_str(), &st) == 0;
}
Bytes FileOf(const std::string& system_path) { return tvtest::ReadFile(Resolved(system_path)); }
// A non-zero result stops nftw's walk, so one entry that can't be removed leaves the rest in
// place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// /etc/arib starts empty and is left so; the selection hooks go back to none.
class FrequencyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveFiles();
    InstallSelection();
  }
  void TearDown() override {
    RemoveFiles();
    Corv_Base_SetSelectionHooks(nullptr);
  }
  // FTW_DEPTH hands over the contents before their directory, which remove needs because it fails
  // on a directory that isn't empty. FTW_PHYS keeps the walk from following symbolic links. A
  // missing directory just makes nftw fail, and that result is ignored.
  static void RemoveFiles() { nftw(Resolved("/etc/arib").c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }
  // The area is written in decimal: 0x2A is FrequencyList_42.
  static std::string ListFile(int area) { return "/etc/arib/FrequencyList_" + std::to_string(area); }
  // The count is passed apart from the areas, so a test can store one that doesn't match the
  // filled slots, such as 63 with a single area. At most 64 areas fit, and the loop doesn't check
  // this. A failed ASSERT leaves just this helper; the calling test goes on.
  static void SaveIndex(std::vector<uint16_t> areas, uint16_t count) {
    AribFrequencyListIndex index = {};
    index.area_num = count;
    for (size_t i = 0; i < areas.size(); i++) index.area_code[i] = areas[i];
    ASSERT_EQ(DDL_SaveFrequencyListIndex(&index), 0);
  }
  static void SaveList(uint16_t area) {
    AribFrequencyList list = {};
    list.area_code = area;
    ASSERT_EQ(DDL_SaveFrequencyList(&list, area), 0);
  }
};

// The set's trailer: the complement of zlib's CRC-32, most significant byte first.
Bytes WithTrailer(Bytes data) {
  // zlib inverts its result at the end, and the complement takes that back. The trailer covers all
  // bytes before it, so the stored files are 1616 and 134 bytes long.
  const uint32_t crc = ~static_cast<uint32_t>(crc32(0, data.data(), data.size()));
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back((crc >> shift) & 0xFF);
  return data;
}

TEST_F(FrequencyFiles, AnAnalysedListIsStoredAsThe1612ByteRecordOfItsArea) {
  Network n;
  n.schedules = {Schedule{0xC079, 9, {Detail{}, Change(0xFF, 0x31, 4)}}};
  AribFrequencyList list = {};
  const Bytes module = Module(0x2A, 6, {n});
  ASSERT_EQ(Corv_Base_FrequencyListAnalyse(module.data(), static_cast<uint32_t>(module.size()), &list, sizeof list), &list);
  ASSERT_EQ(Corv_Base_SaveFrequencyList(&list, 0x1002A), 0);  // the area is cut to 16 bits

  Bytes expected = {0, 0, 0, 0x2A, 0, 0, 0, 6, 0, 0, 0, 2};
  const Bytes entry0 = {0x7F, 0xE1, 0x7F, 0xE2, 0x01, 0x23, 0x05, 0x02,  // ids, version, change type
                        0x00, 0x04, 0x05, 0x06, 0x00, 0x01, 0x02, 0x03,  // detail_b, detail_a
                        0x07, 0xC9, 0x0A, 0x0D, 0x03, 0x00, 0x00, 0x00,  // 1993-10-13, Wednesday, 00:00:00
                        0x01, 0x02, 0x09, 0x07, 0x20, 0x01, 0x21, 0x02};
  Bytes entry1 = entry0;
  // Offsets within the 32-byte entry: 7 is the change type, 28 the old channel, 30 the new channel
  // and 31 the new power. The old power at 29 stays 1.
  entry1[7] = 0x01;  // a channel that starts
  entry1[28] = 0xFF;
  entry1[30] = 0x31;
  entry1[31] = 0x04;
  expected.insert(expected.end(), entry0.begin(), entry0.end());
  expected.insert(expected.end(), entry1.begin(), entry1.end());
  // The header and two entries make 76 bytes; the other 48 entries are stored as zeros, giving 12
  // + 50 * 32 = 1612.
  expected.resize(1612, 0);
  EXPECT_EQ(FileOf(ListFile(0x2A)), WithTrailer(expected));

  AribFrequencyList back;
  // The load must overwrite the unused entries too, or entries[2] would still hold 0x5A5A.
  std::memset(&back, 0x5A, sizeof back);
  ASSERT_EQ(Corv_Base_LoadFrequencyList(&back, 0x2A), 0);
  EXPECT_EQ(back.entry_num, 2u);
  EXPECT_EQ(std::memcmp(&back.entries[0], &list.entries[0], 2 * sizeof(AribFrequencyInfo)), 0);
  EXPECT_EQ(back.entries[2].network_id, 0);
}

TEST_F(FrequencyFiles, TheIndexIsItsCountAnd64BigEndianSlots) {
  AribFrequencyListIndex saved = {};
  saved.area_num = 2;
  saved.area_code[0] = 5;
  saved.area_code[1] = 0x0102;
  ASSERT_EQ(Corv_Base_SaveFrequencyListInex(&saved), 0);
  Bytes expected = {0, 2, 0, 5, 0x01, 0x02};
  // Two bytes of count and 64 slots of two bytes each; unused slots are stored as zeros.
  expected.resize(130, 0);
  EXPECT_EQ(FileOf("/etc/arib/FrequencyList_Index"), WithTrailer(expected));
  AribFrequencyListIndex index = {};
  ASSERT_EQ(Corv_Base_LoadFrequencyListInex(&index), 0);
  EXPECT_EQ(index.area_num, 2);
  EXPECT_EQ(index.area_code[1], 0x0102);
}

TEST_F(FrequencyFiles, LoadAndSavePassTheFileLayersResults) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(DDL_LoadFrequencyListIndex(nullptr), 2);
  EXPECT_EQ(DDL_SaveFrequencyListIndex(nullptr), 2);
  EXPECT_EQ(DDL_LoadFrequencyList(nullptr, 1), 2);
  // Saving a null list answers 1501, unlike the other three null calls, which answer 2.
  EXPECT_EQ(DDL_SaveFrequencyList(nullptr, 1), 1501);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("assertion `pFreqListAreas!=((void *)0)' failed!"), std::string::npos);
  // The quote after the name matters: without it the search would also match the message about
  // pFreqListAreas.
  EXPECT_NE(out.find("assertion `pFreqList' failed!"), std::string::npos);

  AribFrequencyList list;
  std::memset(&list, 0x5A, sizeof list);
  EXPECT_EQ(DDL_LoadFrequencyList(&list, 7), ARIB_FILE_OPEN_ERROR);
  SaveList(7);
  Bytes file = FileOf(ListFile(7));
  // Byte 20 lies in the first entry, so the file keeps its length and only its CRC no longer fits.
  file[20] ^= 1;
  tvtest::WriteFile(Resolved(ListFile(7)), file.data(), file.size());
  EXPECT_EQ(DDL_LoadFrequencyList(&list, 7), ARIB_FILE_CRC_ERROR);
  EXPECT_EQ(list.entry_num, 0x5A5A5A5Au);  // the record changes only on success
}

TEST_F(FrequencyFiles, RemovalKeepsOnlyTheAreasOfTheServices) {
  for (uint16_t area : {3, 5, 9}) SaveList(area);
  SaveIndex({3, 5, 9}, 3);
  // Area 7 is needed but has no list and isn't in the index; the removal must not add it.
  g_sel.areas = {5, 7};
  EXPECT_EQ(Corv_Base_RemoveFrequencyLists(), 0);
  EXPECT_FALSE(Exists(ListFile(3)));
  EXPECT_TRUE(Exists(ListFile(5)));
  EXPECT_FALSE(Exists(ListFile(9)));
  AribFrequencyListIndex index = {};
  ASSERT_EQ(DDL_LoadFrequencyListIndex(&index), 0);
  EXPECT_EQ(index.area_num, 1);
  EXPECT_EQ(index.area_code[0], 5);
  // Area 5 moves from slot 1 to slot 0 and the freed slots are cleared, so no old area code
  // remains behind the new count.
  EXPECT_EQ(index.area_code[1], 0);
}

TEST_F(FrequencyFiles, WithoutTheServicesAreasEveryListGoes) {
  for (uint16_t area : {3, 5}) SaveList(area);
  SaveIndex({3, 5}, 2);
  g_sel.areas_known = false;
  EXPECT_EQ(DDL_RemoveFrequencyLists(), 0);
  EXPECT_FALSE(Exists(ListFile(3)));
  EXPECT_FALSE(Exists(ListFile(5)));
  EXPECT_FALSE(Exists("/etc/arib/FrequencyList_Index"));
}

TEST_F(FrequencyFiles, AnIndexOf63AreasChangesNothing) {
  SaveList(3);
  SaveIndex({3}, 63);
  const Bytes before = FileOf("/etc/arib/FrequencyList_Index");
  // No service needs area 3, so its list would be removed if the count of 63 didn't stop the
  // removal.
  g_sel.areas = {};
  EXPECT_EQ(DDL_RemoveFrequencyLists(), 0);
  EXPECT_TRUE(Exists(ListFile(3)));
  EXPECT_EQ(FileOf("/etc/arib/FrequencyList_Index"), before);
}

TEST_F(FrequencyFiles, AnUnreadableIndexRemovesNoListButTheIndex) {
  SaveList(3);
  SaveIndex({3}, 1);
  Bytes file = FileOf("/etc/arib/FrequencyList_Index");
  // Byte 3 is the low byte of the first area code, turning 3 into 2 under a CRC that no longer
  // fits. The areas can't be known then, so list 3 stays although no service needs it.
  file[3] ^= 1;
  tvtest::WriteFile(Resolved("/etc/arib/FrequencyList_Index"), file.data(), file.size());
  g_sel.areas = {};
  EXPECT_EQ(DDL_RemoveFrequencyLists(), 0);
  EXPECT_TRUE(Exists(ListFile(3)));
  EXPECT_FALSE(Exists("/etc/arib/FrequencyList_Index"));
}

}  // namespace
}  // namespace basetest
