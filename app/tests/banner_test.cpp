// The channel banner over the scripted toolkit: its time texts read back by iconv, whether the
// present event runs now, names cut to the caller's room, the mode-0 refresh during fast switching,
// and a real capture's present/following events compared with tsduck's dump of the same sections.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "APP_channel_banner.h"
#include "APP_epg_pf.h"
#include "app_services_fake.h"
#include "broadcast_texts.h"
#include "corv_epg.h"
#include "iconv_text.h"
#include "tvservices_double.h"
#include "tvtest/tvtest.h"

namespace {

constexpr uint32_t kBannerRefresh = 0x200004;
// Modified Julian Date of the day SetNow uses by default, so a scripted event and the clock fall
// on the same date.
constexpr uint16_t kMjd20200405 = 58944;

using apptest::Decode;

// Packs two decimal digits into one byte, tens in the high half: 59 becomes 0x59. Meant for 0 to
// 99.
uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// The items of one present event as the engine copies them: event information, then short event.
struct PfEvent {
  // Matches the service of the fixture's chan_, so a default event belongs to the channel the
  // tests show.
  uint16_t service_id = 0x0400;
  uint16_t event_id = 1;
  uint16_t mjd = kMjd20200405;
  int hour = 0, minute = 0, second = 0;
  // Three BCD bytes for hours, minutes and seconds, copied unchanged. All 0xFF stands for an
  // undefined duration.
  uint8_t duration[3] = {0, 0, 0};
  std::vector<uint8_t> name;
};

// Builds both blocks of one event and puts them into the toolkit double, where the next banner
// refresh reads them. A test must call it before APP_Banner_ShowCurEventInfo.
void Script(const PfEvent& e) {
  uint8_t info[EPG_EVENT_INFO_SIZE] = {};
  // The ids go in host byte order, unlike the start time below, which keeps its broadcast form.
  std::memcpy(info + EPG_EI_SERVICE_ID, &e.service_id, 2);
  std::memcpy(info + EPG_EI_EVENT_ID, &e.event_id, 2);
  // The date is big-endian and the clock BCD: 58944 is 0xE640, so 19:00:00 gives E6 40 19 00 00.
  const uint8_t start[5] = {static_cast<uint8_t>(e.mjd >> 8), static_cast<uint8_t>(e.mjd), Bcd(e.hour), Bcd(e.minute),
                            Bcd(e.second)};
  std::memcpy(info + EPG_EI_START_TIME, start, 5);
  std::memcpy(info + EPG_EI_DURATION, e.duration, 3);
  uint8_t short_event[EPG_SHORT_EVENT_SIZE] = {};
  // The length has one byte, and the name must fit in the block behind EPG_SE_NAME. The tests keep
  // to one two-byte character or none.
  short_event[EPG_SE_NAME_LEN] = static_cast<uint8_t>(e.name.size());
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (!e.name.empty()) std::memcpy(short_event + EPG_SE_NAME, e.name.data(), e.name.size());
  // Held to the end of the function, so the item bytes and the headers describing them change
  // together.
  auto locked = tvdouble::Lock();
  locked.script.pf_items.assign(info, info + sizeof info);
  locked.script.pf_items.insert(locked.script.pf_items.end(), short_event, short_event + sizeof short_event);
  EpgEvent& h = locked.script.pf_headers[0];
  h = EpgEvent{};
  h.service_id = e.service_id;
  // The two sizes are those of the blocks appended above, so together they cover the copy exactly.
  h.event_info = {1, {}, EPG_EVENT_INFO_SIZE};
  h.short_event = {1, {}, EPG_SHORT_EVENT_SIZE};
  locked.script.pf_headers[1] = h;  // the following event's blocks lie past the present copy
}

// Marks the system time as set and gives it a value. Until this runs after a Reset, the banner has
// no time to judge an event by and shows the channel alone.
void SetNow(int hour, int minute, int second, uint16_t day = 5) {
  auto locked = appsvc::Lock();
  locked.state.time_updated = 1;
  locked.state.now = AribDateTime{2020, 4, static_cast<uint8_t>(day), 0, static_cast<uint8_t>(hour),
                                  static_cast<uint8_t>(minute), static_cast<uint8_t>(second)};
}

class BannerTest : public ::testing::Test {
 protected:
  // Both fakes start empty, which also leaves the system time unset. The no-time test relies on
  // that.
  void SetUp() override {
    appsvc::Reset();
    tvdouble::Reset();
    chan_ = tvdouble::DigitalChan(11, 0x0400);
  }
  void TearDown() override {
    // The banner is the process's: leave it holding no channel.
    TTK_ChanStruct none{};
    APP_Banner_ShowCurEventInfo(&none, 1);
  }
  TTK_ChanStruct chan_;
};

TEST_F(BannerTest, TimeTextsAreTheTwelveHourClockInGB2312) {
  struct Case {
    int hour, minute;
    uint8_t duration[3];
    const char32_t* start;
    const char32_t* end;
  };
  // Ends are start plus duration, modulo a day, with seconds dropped from the text: 23:30 + 1:15
  // wraps to 00:45, and 0:30 + 29:59 ends at 00:59:59, shown as 00:59. An undefined duration gives
  // a fixed text in place of an end time.
  const Case cases[] = {
      {23, 30, {0x01, 0x15, 0x00}, U"午後11:30", U"午前00:45"},
      {13, 5, {0x00, 0x55, 0x00}, U"午後01:05", U"午後02:00"},
      {0, 30, {0x00, 0x29, 0x59}, U"午前00:30", U"午前00:59"},
      {11, 59, {0x00, 0x00, 0x61}, U"午前11:59", U"午後00:00"},  // 61 s carries; noon counts from 0
      {19, 0, {0xFF, 0xFF, 0xFF}, U"午後07:00", U"未定"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour * 100 + c.minute);
    PfEvent e;
    e.hour = c.hour;
    e.minute = c.minute;
    std::memcpy(e.duration, c.duration, 3);
    Script(e);
    SetNow(c.hour, c.minute, 0);  // the event starts now: it runs
    ASSERT_EQ(APP_Banner_ShowCurEventInfo(&chan_, 1), 0);
    const char* start = APP_Banner_GetCurrentEventStartTime();
    const char* end = APP_Banner_GetCurrentEventEndTime();
    // Stops here on null, since the decoding below reads the strings.
    ASSERT_NE(start, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(Decode(start, "GB2312"), std::u32string(c.start));
    EXPECT_EQ(Decode(end, "GB2312"), std::u32string(c.end));
  }
}

TEST_F(BannerTest, TheEventRunsFromItsStartToItsEndBothIncluded) {
  PfEvent e;
  e.hour = 19;
  e.duration[1] = 0x30;  // 19:00:00 to 19:30:00
  e.name = {0x41, 0x42};
  Script(e);
  struct Case {
    int hour, minute, second;
    bool runs;
    int left;
  };
  // Seconds left are the end minus now: 1800 at the start, 1 at 19:29:59 and 0 at 19:30:00, which
  // still counts as running. One second before the start or after the end the event is off and the
  // answer is -1.
  const Case cases[] = {{18, 59, 59, false, -1}, {19, 0, 0, true, 1800}, {19, 29, 59, true, 1},
                        {19, 30, 0, true, 0},    {19, 30, 1, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour * 10000 + c.minute * 100 + c.second);
    SetNow(c.hour, c.minute, c.second);
    // Drops the refresh posted by the previous case, so the count of one below belongs to this
    // case alone. The clock goes with it and has to be set again.
    appsvc::Reset();
    SetNow(c.hour, c.minute, c.second);
    EXPECT_EQ(APP_Banner_ShowCurEventInfo(&chan_, 1), 0);
    // The banner shows the channel alone when the event does not run: still posted.
    EXPECT_EQ(appsvc::CountNotify(kBannerRefresh), 1u);
    EXPECT_EQ(APP_Banner_GetChanCurEventInformation() == 0, c.runs);
    EXPECT_EQ(APP_Banner_CheckEventTime() == 0, c.runs);
    EXPECT_EQ(APP_Banner_GetCurrentEventStartTime() != nullptr, c.runs);
    EXPECT_EQ(APP_Banner_GetCurrentEventEndTime() != nullptr, c.runs);
    // A value no case expects, so the zero for an event that does not run must have been written
    // by the getter.
    uint32_t length = 99;
    EXPECT_EQ(APP_Banner_GetCurrentEventName(&length) != nullptr, c.runs);
    EXPECT_EQ(length, c.runs ? 2u : 0u);  // one kanji (G0 by default), two EUC-JP bytes
    EXPECT_EQ(APP_Chan_GetCurEventRemainSec(), c.left);
  }
}

TEST_F(BannerTest, NoTimeYetOrNoServiceLeavesTheBannerWithTheChannelAlone) {
  PfEvent e;
  e.hour = 19;
  e.duration[1] = 0x30;
  // The event is in place and valid, so the missing time is the sole reason for the null start
  // time below.
  Script(e);
  EXPECT_EQ(APP_Banner_ShowCurEventInfo(&chan_, 1), 0);  // the system time is not set
  EXPECT_EQ(APP_Banner_GetCurrentEventStartTime(), nullptr);
  TTK_ChanStruct shown{};
  ASSERT_EQ(APP_Banner_GetCurEventChan(&shown), 0);
  EXPECT_EQ(shown.chan_3digit_num, 11);

  SetNow(19, 10, 0);
  TTK_ChanStruct analog{};
  // This channel type gets no present/following read, as the call count below shows. It is still
  // shown and posted.
  analog.ChanType = 3;
  analog.chan_3digit_num = 4;
  EXPECT_EQ(APP_Banner_ShowCurEventInfo(&analog, 1), 0);
  EXPECT_EQ(APP_Banner_GetChanCurEventInformation(), -1);
  // The single read came from the first call, so the digital channel is read even while the time
  // is unset.
  EXPECT_TRUE(tvdouble::CallsTo("Corv_Ttk_Arib_GetEitpf").size() == 1u);  // only the digital channel read
  EXPECT_EQ(appsvc::CountNotify(kBannerRefresh), 2u);
  // With mode 1 a null channel is an error, and it also clears the channel shown before: the
  // getter then fails too.
  EXPECT_EQ(APP_Banner_ShowCurEventInfo(nullptr, 1), -1);
  EXPECT_EQ(APP_Banner_GetCurEventChan(&shown), -1);
}

TEST_F(BannerTest, ModeZeroFollowsTheCurrentChannelUnlessFastSwitchingHoldsATarget) {
  SetNow(19, 10, 0);
  // Mode 1 puts channel 11 on the banner first, so the steps below can tell a kept channel from a
  // replaced one.
  ASSERT_EQ(APP_Banner_ShowCurEventInfo(&chan_, 1), 0);
  {
    auto locked = tvdouble::Lock();
    // The current channel now differs from the shown one. Channel 21 may appear only once the
    // fast-switch target is gone.
    locked.script.current = tvdouble::DigitalChan(21, 0x0408);
    locked.script.fast_switch_target = true;
  }
  // Forgets the refresh posted by the first call. The clock is lost as well, but the rest of this
  // test looks only at the channel and the refresh count.
  appsvc::Reset();
  // Holding back counts as success: 0 is returned, channel 11 stays and nothing is posted.
  EXPECT_EQ(APP_Banner_ShowCurEventInfo(nullptr, 0), 0);
  TTK_ChanStruct shown{};
  ASSERT_EQ(APP_Banner_GetCurEventChan(&shown), 0);
  EXPECT_EQ(shown.chan_3digit_num, 11);
  EXPECT_EQ(appsvc::CountNotify(kBannerRefresh), 0u);

  // The lock is a temporary that ends with this statement, so it is released before the banner is
  // called.
  tvdouble::Lock().script.fast_switch_target = false;
  EXPECT_EQ(APP_Banner_ShowCurEventInfo(nullptr, 0), 0);
  ASSERT_EQ(APP_Banner_GetCurEventChan(&shown), 0);
  EXPECT_EQ(shown.chan_3digit_num, 21);
  EXPECT_EQ(appsvc::CountNotify(kBannerRefresh), 1u);

  tvdouble::Lock().script.current = TTK_ChanStruct{};  // a current channel without a number
  // Failing here also empties the banner: channel 21 is no longer reported.
  EXPECT_EQ(APP_Banner_ShowCurEventInfo(nullptr, 0), -1);
  EXPECT_EQ(APP_Banner_GetCurEventChan(&shown), -1);
}

TEST_F(BannerTest, ChannelNamesAreCutToTheRoomLessOne) {
  struct Case {
    uint32_t room;
    const char* expected;
    int result;
  };
  {
    auto locked = tvdouble::Lock();
    // Names are scripted by three-digit channel number, while the map below leads from a service
    // id to the channel. Both lookups must therefore end at the same name.
    locked.script.names[11] = "ABCDEFGH";
    locked.script.by_service[0x0400] = chan_;
  }
  // One byte of the room is kept for the zero byte: room 5 leaves "ABCD", room 9 just fits all
  // eight letters, room 1 gives an empty string. Room 0 cannot hold even the zero byte and is
  // refused.
  const Case cases[] = {{5, "ABCD", 0}, {9, "ABCDEFGH", 0}, {64, "ABCDEFGH", 0}, {1, "", 0}, {0, nullptr, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    char buffer[64];
    // Filled with letters so that a missing zero byte would show up in the string comparison.
    std::memset(buffer, 'x', sizeof buffer);
    // In and out: the room on the way in, the length of the name without its zero byte on the way
    // out.
    uint32_t length = c.room;
    uint8_t coding = 9;
    EXPECT_EQ(APP_Chan_GetChanName(&chan_, buffer, &length, &coding), c.result);
    // With room 0 there is no text to compare.
    if (!c.expected) continue;
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(length, std::strlen(c.expected));
    EXPECT_EQ(coding, 0);
    // The first call replaced the room with the name's length, so it is given again.
    length = c.room;
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(APP_Chan_GetChanNameByServiceID(0, 0x0400, buffer, &length, &coding), c.result);
    EXPECT_STREQ(buffer, c.expected);
  }
  char buffer[16];
  uint32_t length = sizeof buffer;
  uint8_t coding = 0;
  // An unknown service fails and sets the length to zero.
  EXPECT_EQ(APP_Chan_GetChanNameByServiceID(0, 0x0999, buffer, &length, &coding), -1);
  EXPECT_EQ(length, 0u);
  TTK_ChanStruct temporary = chan_;
  // Channels with these service types have no name to show: the call succeeds with length zero,
  // although channel 11 has a scripted name.
  for (uint32_t type : {161u, 162u, 163u}) {
    temporary.serviceType = type;
    // Each round leaves zero here, and a room of zero would be refused in the next one.
    length = sizeof buffer;
    EXPECT_EQ(APP_Chan_GetChanName(&temporary, buffer, &length, &coding), 0);
    EXPECT_EQ(length, 0u);
  }
  EXPECT_EQ(APP_Chan_GetChanName(nullptr, buffer, &length, &coding), -1);
  EXPECT_EQ(APP_Chan_GetChanName(&chan_, buffer, &length, nullptr), -1);
}

TEST_F(BannerTest, ItemSizesPastTheCopyOrAtTheLimitAreNotRead) {
  PfEvent e;
  e.hour = 19;
  e.duration[1] = 0x30;
  e.name = {0x41, 0x42};
  Script(e);
  {
    auto locked = tvdouble::Lock();
    // The present short event is read only as far as the copy goes, so its two-byte name still
    // comes out. The following event, placed after these 4000 bytes, has nothing left to read.
    locked.script.pf_headers[0].short_event.data_size = 4000;  // past the copy's end
    locked.script.pf_headers[1].event_info.data_size = APP_EPG_PF_ITEM_SIZE_LIMIT;
  }
  APP_BannerEvent events[2];
  APP_BannerText texts[2];
  // Preset to a number no call returns, so the counts checked below must have been written.
  uint32_t count = 7;
  ASSERT_EQ(APP_BANNER_GetEventInfo(0x0400, 0x7ED0, events, texts, 0, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(events[0].service_id, 0x0400);
  EXPECT_EQ(texts[0].name_length, 2);
  EXPECT_EQ(events[1].service_id, 0);  // read past the copy: nothing; a size at the limit: nothing
  EXPECT_EQ(APP_BANNER_GetEventInfo(0x0400, 0x7ED0, events, texts, 0, nullptr), -1);
  // Another network reads nothing and gives no entries.
  ASSERT_EQ(APP_BANNER_GetEventInfo(0x0400, 0x7ED0, events, texts, 3, &count), 0);
  EXPECT_EQ(count, 0u);
  // A non-zero result of the engine is handed through to the caller unchanged.
  tvdouble::Lock().script.pf_result = 1;
  EXPECT_EQ(APP_BANNER_GetEventInfo(0x0400, 0x7ED0, events, texts, 1, &count), 1);
  // The requests for networks 0 and 1 both reached the engine, yet just one BS/CS read is
  // recorded: the network decides which engine function is asked.
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Arib_GetBSCSEitpf").size(), 1u);
}

// ---- a real capture: NHK Akita's present/following sections (test-062), tsduck's dump as oracle

struct DumpEvent {
  std::string name;  // UTF-8
  std::string start, duration;
};

// "Event name" of the first p/f event of service 0x4800 in each section (0 present, 1 following).
std::vector<DumpEvent> ReadDump(const std::string& path) {
  // A file that cannot be opened yields no lines and an empty list, which the caller's check for
  // two events catches.
  std::ifstream in(path);
  std::vector<DumpEvent> out;
  bool pf = false, service = false;
  for (std::string line; std::getline(in, line);) {
    // An unindented "* " line opens a new table. It ends the current service and decides whether
    // the lines up to the next one count at all.
    if (line.rfind("* ", 0) == 0) {
      pf = line.rfind("* EIT p/f Actual", 0) == 0;
      service = false;
    } else if (pf && line.rfind("  Service Id: 0x4800", 0) == 0) {
      service = true;
    } else if (service && line.rfind("  - Event Id:", 0) == 0) {
      // Starts an entry that the lines after it fill in, through out.back().
      out.push_back({});
    } else if (service && !out.empty()) {
      const size_t at = line.find("Event name: \"");
      // 13 is the length of the searched text including its opening quote. The closing quote is
      // looked for from the end, so quotes inside a name are kept.
      if (at != std::string::npos) out.back().name = line.substr(at + 13, line.rfind('"') - at - 13);
      if (line.find("Start JST: ") != std::string::npos) out.back().start = line.substr(line.find("JST: ") + 5);
      if (line.find("Duration: ") != std::string::npos) out.back().duration = line.substr(line.find("on: ") + 4);
    }
  }
  return out;
}

// The engine's items of the first event of a p/f section of the service: event information and
// short event, with the header's pairs.
bool ItemsOfSection(const apptest::Bytes& s, uint16_t service_id, std::vector<uint8_t>* items, EpgEvent* header) {
  // 18 bytes are the 14 before the first event plus the 4 of the CRC. Table id 0x4E is
  // present/following of the actual stream, and bytes 3 and 4 hold the service id, high byte
  // first. A section that does not match leaves the outputs alone.
  if (s.size() < 18 || s[0] != 0x4E || (s[3] << 8 | s[4]) != service_id) return false;
  const size_t at = 14;
  uint8_t info[EPG_EVENT_INFO_SIZE] = {};
  // Offsets inside the event: id at 0, start at 2, duration at 7, descriptor length at 10,
  // descriptors from 12.
  const uint16_t event_id = static_cast<uint16_t>(s[at] << 8 | s[at + 1]);
  std::memcpy(info + EPG_EI_SERVICE_ID, &service_id, 2);
  std::memcpy(info + EPG_EI_EVENT_ID, &event_id, 2);
  std::memcpy(info + EPG_EI_START_TIME, &s[at + 2], 5);
  std::memcpy(info + EPG_EI_DURATION, &s[at + 7], 3);
  // Only the low 12 bits are the length; the high four bits hold status flags. Bytes F0 64 mean
  // 100.
  const size_t loop = ((s[at + 10] & 0x0F) << 8) | s[at + 11];
  uint8_t short_event[EPG_SHORT_EVENT_SIZE] = {};
  bool has_short = false;
  // A descriptor's two header bytes must lie inside the loop and before the CRC. Each step moves
  // at least two bytes, so the walk ends.
  for (size_t d = at + 12; d + 2 <= at + 12 + loop && d + 2 <= s.size() - 4;) {
    const uint8_t tag = s[d], len = s[d + 1];
    // Tag 0x4D is the short event descriptor: three language bytes follow its header, then the
    // name length at 5 and the name at 6. Only the first one is taken.
    if (tag == 0x4D && !has_short) {
      const uint8_t name_length = s[d + 5];
      short_event[EPG_SE_NAME_LEN] = name_length;
      std::memcpy(short_event + EPG_SE_NAME, &s[d + 6], name_length);
      has_short = true;
    }
    d += 2 + len;
  }
  items->insert(items->end(), info, info + sizeof info);
  // Without a short event neither block nor size is added, so the header still describes the copy
  // exactly.
  if (has_short) items->insert(items->end(), short_event, short_event + sizeof short_event);
  *header = EpgEvent{};
  header->service_id = service_id;
  header->event_info = {1, {}, EPG_EVENT_INFO_SIZE};
  if (has_short) header->short_event = {1, {}, EPG_SHORT_EVENT_SIZE};
  return true;
}

// Halfwidth and fullwidth alphanumerics read alike; the additional symbols (no EUC-JP code) aside.
std::u32string Comparable(const std::u32string& text) {
  std::u32string out;
  for (char32_t c : text) {
    if (c >= 0x1F100 && c <= 0x1F2FF) continue;
    // Fullwidth forms lie 0xFEE0 above ASCII: U+FF21 becomes U+0041, the letter A.
    out.push_back(c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c);
  }
  return out;
}

TEST_F(BannerTest, ACapturesPresentEventShowsAsTsduckDumpsIt) {
  const std::string tables = tvtest::FixturePath("tsduck-test/test-062.tstables.bin");
  if (tables.empty()) GTEST_SKIP() << "fixtures not available";
  const apptest::Bytes bytes = tvtest::ReadFile(tables);
  const std::vector<DumpEvent> dump = ReadDump(tvtest::FixturePath("tsduck-test/test-062.tstabdump.txt"));
  // One event in each of the two sections: present, then following.
  ASSERT_EQ(dump.size(), 2u);
  ASSERT_EQ(dump[0].start, "2020/04/05 19:00:00");

  std::vector<uint8_t> present_items;
  EpgEvent headers[2] = {};
  int found = 0;
  for (const apptest::Bytes& s : apptest::SectionsOfDump(bytes)) {
    std::vector<uint8_t> items;
    EpgEvent header;
    if (!ItemsOfSection(s, 0x4800, &items, &header)) continue;
    // Byte 6 is the section number, 0 for the present and 1 for the following event. The check
    // below keeps it a valid index into headers.
    const int section = s[6];
    ASSERT_LT(section, 2);
    headers[section] = header;
    if (section == 0) present_items = items;  // the copy holds the present event only
    found++;
  }
  // Both sections must turn up, and neither twice.
  ASSERT_EQ(found, 2);
  {
    auto locked = tvdouble::Lock();
    locked.script.pf_items = present_items;
    locked.script.pf_headers[0] = headers[0];
    locked.script.pf_headers[1] = headers[1];
  }
  // Five minutes before the 19:30 end, which gives the 300 seconds checked below.
  SetNow(19, 25, 0);
  const TTK_ChanStruct nhk = tvdouble::DigitalChan(11, 0x4800);
  ASSERT_EQ(APP_Banner_ShowCurEventInfo(&nhk, 1), 0);

  uint32_t length = 0;
  const char* name = APP_Banner_GetCurrentEventName(&length);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(length, std::strlen(name));
  const std::u32string ours = Comparable(Decode(name, "EUC-JP", true));
  const std::u32string theirs = Decode(dump[0].name, "UTF-8");
  // Comparable drops the symbols and maps every other character one to one. As the symbols stand
  // at the end, the shortened length is the position of the first of them; the next check confirms
  // it.
  const std::u32string symbols = theirs.substr(Comparable(theirs).size());  // the name's last cells
  ASSERT_EQ(symbols, U"\U0001F214\U0001F211");
  // The additional symbols aside (EUC-JP has no code for them): the same text.
  ASSERT_GE(ours.size(), Comparable(theirs).size());
  EXPECT_EQ(ours.substr(0, Comparable(theirs).size()), Comparable(theirs));
  EXPECT_LE(ours.size(), Comparable(theirs).size() + symbols.size());
  EXPECT_EQ(Decode(APP_Banner_GetCurrentEventStartTime(), "GB2312"), U"午後07:00");
  EXPECT_EQ(Decode(APP_Banner_GetCurrentEventEndTime(), "GB2312"), U"午後07:30");
  EXPECT_EQ(dump[0].duration, "00:30:00");
  EXPECT_EQ(APP_Chan_GetCurEventRemainSec(), 300);
  // 18432 is service 0x4800 in decimal.
  EXPECT_EQ(tvdouble::CallsTo("Corv_Ttk_Arib_GetEitpf").front(), "Corv_Ttk_Arib_GetEitpf(8200, 18432, 1, 0)");
  EpgEvent kept[2];
  ap_epg_get_pfinfo(kept);
  // The following event's header is kept although the copy holds none of its blocks.
  EXPECT_EQ(kept[1].service_id, 0x4800);
}

}  // namespace
