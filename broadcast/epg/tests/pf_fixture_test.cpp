// A real capture's present/following sections through the SI library's store on the simulated
// board, the engine's filters and its update; the copied events compared with tsduck's dump of the
// same sections.
#include <gtest/gtest.h>

#include <fstream>
#include <cstdio>
#include <cstring>
#include <string>

#include "epg_fakes.h"
#include "tvtest/tvtest.h"

namespace epgtest {
namespace {

// One event of tstabdump's "EIT p/f Actual" blocks, the fields this test compares.
struct DumpEvent {
  uint16_t service_id = 0;
  // -1 here and below means the dump did not give the field. The engine's values are single bytes,
  // so a field left at -1 fails its comparison rather than matching by chance.
  int section = -1;
  uint16_t event_id = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int dur_h = 0, dur_m = 0, dur_s = 0;
  std::vector<uint8_t> content;      // content_nibble bytes in order
  int video_type = -1, video_tag = -1;
  std::vector<std::pair<int, int>> audio;  // component type, tag
  int data_entry = -1;
  int short_events = 0, extended_events = 0, event_groups = 0;
};

// The text after `key` on the line, or null.
const char* After(const std::string& line, const char* key) {
  const size_t at = line.find(key);
  return at == std::string::npos ? nullptr : line.c_str() + at + std::strlen(key);
}

// Reads the dump line by line with three pieces of state: pf tells whether the current block is
// wanted, head holds the section and service its events will inherit, and descriptor is the tag
// whose field lines are being read. The tag is needed because one field label can belong to
// different descriptors.
std::vector<DumpEvent> ReadDump(const std::string& path) {
  std::ifstream in(path);
  std::vector<DumpEvent> out;
  bool pf = false;
  int descriptor = -1;
  DumpEvent head;
  for (std::string line; std::getline(in, line);) {
    const char* v = nullptr;
    unsigned x = 0, y = 0;
    if (line.rfind("* ", 0) == 0) {
      pf = line.rfind("* EIT p/f Actual", 0) == 0;
      head = DumpEvent();
      continue;
    }
    if (!pf) continue;
    if ((v = After(line, "  Section: ")) && line.rfind("  Section: ", 0) == 0) {
      head.section = std::atoi(v);
    } else if (line.rfind("  Service Id: 0x", 0) == 0) {
      std::sscanf(line.c_str() + 16, "%x", &x);
      head.service_id = static_cast<uint16_t>(x);
    } else if (line.rfind("  - Event Id: 0x", 0) == 0) {
      out.push_back(head);
      std::sscanf(line.c_str() + 16, "%x", &x);
      out.back().event_id = static_cast<uint16_t>(x);
      descriptor = -1;
    } else if (out.empty() || out.back().service_id != head.service_id || out.back().section != head.section) {
      // Skips lines between a new section's header and its first event. Until then out.back() is
      // still the previous section's event and would take fields that are not its own.
      continue;
    } else if ((v = After(line, "Start JST: "))) {
      DumpEvent& e = out.back();
      std::sscanf(v, "%d/%d/%d %d:%d:%d", &e.year, &e.month, &e.day, &e.hour, &e.minute, &e.second);
    } else if ((v = After(line, "Duration: "))) {
      std::sscanf(v, "%d:%d:%d", &out.back().dur_h, &out.back().dur_m, &out.back().dur_s);
    } else if ((v = After(line, "- Descriptor ")) && (v = std::strstr(v, "(0x"))) {
      std::sscanf(v + 3, "%x", &x);
      descriptor = static_cast<int>(x);
      out.back().short_events += descriptor == 0x4D;
      out.back().extended_events += descriptor == 0x4E;
      out.back().event_groups += descriptor == 0xD6;
      // A placeholder per audio descriptor, filled by the field lines that follow; several tracks
      // keep their order this way.
      if (descriptor == 0xC4) out.back().audio.push_back({-1, -1});
    } else if (descriptor == 0x54 && line.rfind("      Content: 0x", 0) == 0) {
      std::sscanf(line.c_str() + 17, "%x", &x);
      out.back().content.push_back(static_cast<uint8_t>(x));
    } else if (descriptor == 0x50 && (v = After(line, "Content/type: 0x"))) {
      std::sscanf(v, "%x", &x);
      // The dump prints two bytes, and the component type is the low one: 0xF1B3 gives 0xB3.
      out.back().video_type = static_cast<int>(x & 0xFF);
    } else if ((descriptor == 0x50 || descriptor == 0xC4) && (v = After(line, "Component tag: 0x"))) {
      std::sscanf(v, "%x", &y);
      if (descriptor == 0x50)
        out.back().video_tag = static_cast<int>(y);
      else
        out.back().audio.back().second = static_cast<int>(y);
    } else if (descriptor == 0xC4 && (v = After(line, "Component type: 0x"))) {
      std::sscanf(v, "%x", &x);
      out.back().audio.back().first = static_cast<int>(x);
    } else if (descriptor == 0xC7 && (v = After(line, "Entry component: 0x"))) {
      std::sscanf(v, "%x", &x);
      out.back().data_entry = static_cast<int>(x);
    }
  }
  return out;
}

uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }
// Calendar date to Modified Julian Date, with January and February counted as months 13 and 14 of
// the year before. For 2020-04-05: l = 0, 120 * 365.25 = 43830, 5 * 30.6001 cut to 153, and 14956
// + 5 + 43830 + 153 = 58944.
int Mjd(int y, int m, int d) {
  const int l = (m == 1 || m == 2) ? 1 : 0;
  return 14956 + d + static_cast<int>((y - 1900 - l) * 365.25) + static_cast<int>((m + 1 + l * 12) * 30.6001);
}

// The real SI library under the engine: no stand-ins, the store on the board.
class RealPf : public ::testing::Test {
 protected:
  void SetUp() override {
    g_raised.clear();
    epg::SetSiOps(nullptr);
    Corv_Arib_BaseRegistercallback([](uint32_t event, void* data) -> int32_t {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      // The callback is given no length, so it is chosen by event: 240 for the two 120-byte
      // headers, 6 for the common-event notice, 8 for the rest. A notice of another size needs a
      // case here, or the copy takes the wrong span.
      const size_t n = event == TV_ARIB_NOTIFY_EITPF_UPDATE_INDEX ? 240 : event == TV_ARIB_NOTIFY_SERVICE_DISABLE_INDEX ? 6 : 8;
      g_raised.push_back({event, Bytes(p, p + n)});
      return 0;
    });
  }
  void TearDown() override {
    // The callback, stores and status belong to the process and not to the fixture; left as they
    // are, they would show in the next test.
    Corv_Arib_BaseRegistercallback(nullptr);
    epg::PfForgetStores();
    epg::MvForget();
    _prgArib_InitEitStatus();
    g_raised.clear();
  }
};

TEST_F(RealPf, TheCapturedSectionsGiveTheEventsTsduckDumps) {
  TV_REQUIRE_FIXTURE(bin, "tsduck-test/test-062.tstables.bin");
  TV_REQUIRE_FIXTURE(dump, "tsduck-test/test-062.tstabdump.txt");
  const std::vector<DumpEvent> expected = ReadDump(dump);
  ASSERT_EQ(expected.size(), 4u);
  const Bytes sections = tvtest::ReadFile(bin);

  EitStore store(2020, 4, 5, 19);
  g_sel.physical_chan = 15;
  g_sel.original_network = 3;
  for (uint16_t service : {0x4800, 0x4801}) {
    SCOPED_TRACE(service);
    // The engine's own filter of the service's present/following sections.
    Epgpffilter_flag = 0;
    // The filter is built for the current service, so the service is set first; the filter in turn
    // has to stand before the packets are played.
    g_sel.current_service = service;
    _prgArib_EitpfFiltering();
    ASSERT_EQ(Epgpffilter_flag.load(), 1);
    Bytes ts;
    uint8_t cc = 0;
    for (size_t i = 0; i + 3 <= sections.size();) {
      // The file is sections end to end: three bytes up to and including the 12-bit length, then
      // that many more. The start of the next section is known only from this one.
      const size_t length = 3u + (((sections[i + 1] & 0x0F) << 8) | sections[i + 2]);
      const Bytes s(sections.begin() + i, sections.begin() + i + length);
      // Table 0x4E sections of both services go into the stream; picking out the current service's
      // is left to the engine's filter.
      if (s[0] == 0x4E) {
        const Bytes p = tvtest::Packetize(s, 0x0012, &cc);
        ts.insert(ts.end(), p.begin(), p.end());
      }
      i += length;
    }
    store.Play(ts);
    ASSERT_EQ(_prgArib_EitpfafterParse(0x7ED0, service, 0x4E, 0), 0u);
  }
  EXPECT_EQ(RaisedOf(TV_ARIB_NOTIFY_EITPF_UPDATE_INDEX).size(), 2u);
  // The two services' present events are one common event of reference service 0x4800: 0x4800's
  // group lists both, 0x4801's names its reference.
  const auto common = RaisedOf(TV_ARIB_NOTIFY_SERVICE_DISABLE_INDEX);
  ASSERT_EQ(common.size(), 2u);
  for (const Bytes& n : common) {
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(U16(n.data() + 2), 0x4800);
    EXPECT_EQ(U16(n.data() + 4), 0x4801);
  }

  // Read back after both updates, so that an update of the second service that disturbed the first
  // would show.
  for (uint16_t service : {0x4800, 0x4801}) {
    SCOPED_TRACE(service);
    uint8_t info[240];
    ASSERT_EQ(Corv_Base_EitpfGetInfoSize(0x7ED0, service, info), 0u);
    std::vector<uint8_t> area(EPG_STORAGE_SIZE);
    uint32_t size = EPG_STORAGE_SIZE;
    ASSERT_EQ(Corv_Base_EitpfDatacopy(area.data(), &size, service, 1, 1), 0u);
    // The size goes in as the capacity and comes out as the bytes copied: the present event's
    // total plus the following event's, whose header starts 120 bytes into info.
    EXPECT_EQ(size, U32(info + EPG_HDR_TOTAL_SIZE) + U32(info + 120 + EPG_HDR_TOTAL_SIZE));
    uint32_t base = 0;
    for (int section = 0; section < 2; section++) {
      const DumpEvent* want = nullptr;
      for (const DumpEvent& e : expected)
        if (e.service_id == service && e.section == section) want = &e;
      ASSERT_NE(want, nullptr);
      const uint8_t* header = info + 120 * section;
      const uint8_t* items = area.data() + base;
      // The items pointer keeps the old base; the new one is where the following event's info
      // begins. KindOffset counts from the start of its own event, not of the area.
      base += U32(header + EPG_HDR_TOTAL_SIZE);
      EXPECT_EQ(U16(header + EPG_HDR_TSID), 0x7ED0);
      EXPECT_EQ(U16(header + EPG_HDR_SERVICE_ID), service);
      EXPECT_EQ(PairOf(header, EPG_KIND_SHORT_EVENT).num, static_cast<uint32_t>(want->short_events));
      EXPECT_EQ(PairOf(header, EPG_KIND_EXTENDED_EVENT).num, static_cast<uint32_t>(want->extended_events));
      EXPECT_EQ(PairOf(header, EPG_KIND_EVENT_GROUP).num, static_cast<uint32_t>(want->event_groups));
      EXPECT_EQ(PairOf(header, EPG_KIND_AUDIO_COMPONENT).num, want->audio.size());

      const uint8_t* ei = items;
      EXPECT_EQ(U16(ei + EPG_EI_SERVICE_ID), service);
      EXPECT_EQ(U16(ei + EPG_EI_EVENT_ID), want->event_id);
      // The dump's readable date is put back into broadcast form: MJD 58944 is 0xE640, so the
      // first two bytes would be E6 40, with the time in BCD behind.
      const int mjd = Mjd(want->year, want->month, want->day);
      EXPECT_EQ(Bytes(ei + EPG_EI_START_TIME, ei + EPG_EI_START_TIME + 5),
                (Bytes{static_cast<uint8_t>(mjd >> 8), static_cast<uint8_t>(mjd), Bcd(want->hour), Bcd(want->minute),
                       Bcd(want->second)}));
      EXPECT_EQ(Bytes(ei + EPG_EI_DURATION, ei + EPG_EI_DURATION + 3),
                (Bytes{Bcd(want->dur_h), Bcd(want->dur_m), Bcd(want->dur_s)}));

      const uint8_t* video = items + KindOffset(header, EPG_KIND_VIDEO_COMPONENT);
      ASSERT_EQ(PairOf(header, EPG_KIND_VIDEO_COMPONENT).num, 1u);
      EXPECT_EQ(video[EPG_VC_TYPE], want->video_type);
      EXPECT_EQ(video[EPG_VC_TAG], want->video_tag);

      const uint8_t* content = items + KindOffset(header, EPG_KIND_CONTENT);
      ASSERT_EQ(PairOf(header, EPG_KIND_CONTENT).num, 1u);
      ASSERT_EQ(content[EPG_CT_COUNT], want->content.size());
      for (size_t i = 0; i < want->content.size(); i++) {
        // Entries are four bytes with a nibble in each; 0x12 is stored as 1, 2. The two user
        // nibbles behind are not compared.
        EXPECT_EQ(content[EPG_CT_ENTRIES + 4 * i], want->content[i] >> 4) << i;
        EXPECT_EQ(content[EPG_CT_ENTRIES + 4 * i + 1], want->content[i] & 0x0F) << i;
      }

      const uint8_t* audio = items + KindOffset(header, EPG_KIND_AUDIO_COMPONENT);
      for (size_t i = 0; i < want->audio.size(); i++) {
        EXPECT_EQ(audio[EPG_AUDIO_COMPONENT_SIZE * i + EPG_AC_TYPE], want->audio[i].first) << i;
        EXPECT_EQ(audio[EPG_AUDIO_COMPONENT_SIZE * i + EPG_AC_TAG], want->audio[i].second) << i;
      }
      const uint32_t data = PairOf(header, EPG_KIND_DATA_CONTENT).num;
      // A descriptor with tag 0xC7 in the dump means one data content item; none means a count of
      // 0 and nothing to read.
      EXPECT_EQ(data, want->data_entry >= 0 ? 1u : 0u);
      if (data) {
        EXPECT_EQ(items[KindOffset(header, EPG_KIND_DATA_CONTENT) + EPG_DC_ENTRY], want->data_entry);
      }
    }
  }
}

}  // namespace
}  // namespace epgtest
