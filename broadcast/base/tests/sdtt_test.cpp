// SDTT handling over the SI library and the demux path: the layout of the analysis in the caller's
// buffer (records linked by offsets), the result length, the time-out, the filter on the maker and
// model, and another tool's synthetic tables against its own dump of them.
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "base_testutil.h"
#include "tsgen.h"
#include "tvtest/section.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// One entry of the descriptor's module loop. DldDescriptor writes the length of info as a single
// byte, so a test must keep info to 255 bytes or fewer.
struct Module {
  uint16_t id;
  uint32_t size;
  Bytes info;
};
// Source values for one download content descriptor. The tests fill it by position in braces, so
// reordering the fields changes what every such initialiser means. The flags are not derived from
// the other fields: each test has to set the bits that match the parts it fills in.
struct Dld {
  uint8_t flags;  // reboot 0x80, add_on 0x40, compatibility 0x20, module info 0x10, text info 0x08
  uint32_t component_size, download_id, time_out;
  uint32_t leak;  // 22 bits
  uint8_t component_tag;
  // Written as it stands, whatever flag 0x20 says, so a test sets both together. {0x00, 0x03,
  // 0x01, 0x02, 0x03} is a length of 3 and its three bytes.
  Bytes compatibility;  // with its 2-byte length
  std::vector<Module> modules;
  Bytes private_data;
  std::string text;
};
// Source values for one content of the table, also filled by position. Sdtt packs them without
// masking, so they must fit their fields: group and timeshift 4 bits, target and next 12 bits,
// level and indicator 2 bits.
struct Content {
  uint8_t group;
  uint16_t target, next;
  uint8_t level, indicator, timeshift;
  Bytes schedules;
  std::vector<Dld> dlds;
  Bytes other;  // descriptors after the download content descriptors
};

// Appends the low `bytes` bytes of v, most significant first, and drops anything above them:
// Put(b, 0x7FE2, 2) adds 0x7F, 0xE2.
void Put(Bytes& b, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Serialises the fixed part first, then the optional parts in the order a parser has to walk them.
// Nothing but the lengths and flags says where a part begins, so one wrong length shifts
// everything after it.
Bytes DldDescriptor(const Dld& d) {
  Bytes b;
  b.push_back(d.flags);
  Put(b, d.component_size, 4);
  Put(b, d.download_id, 4);
  Put(b, d.time_out, 4);
  // The 22-bit rate sits above two low bits that are set to 1. 0x12345 becomes 0x048D17, written
  // as 04 8D 17.
  Put(b, (d.leak << 2) | 3, 3);
  b.push_back(d.component_tag);
  b.insert(b.end(), d.compatibility.begin(), d.compatibility.end());
  // Without the flag not even the module count is written, and modules given in d.modules are left
  // out.
  if (d.flags & 0x10) {
    Put(b, d.modules.size(), 2);
    for (const Module& m : d.modules) {
      Put(b, m.id, 2);
      Put(b, m.size, 4);
      b.push_back(static_cast<uint8_t>(m.info.size()));
      b.insert(b.end(), m.info.begin(), m.info.end());
    }
  }
  // This length has no flag of its own and is written even when it is 0; the text that may follow
  // is found by stepping over it.
  b.push_back(static_cast<uint8_t>(d.private_data.size()));
  b.insert(b.end(), d.private_data.begin(), d.private_data.end());
  // The language code and the length byte go in even for an empty text, which lets a test send the
  // text flag with a length of 0.
  if (d.flags & 0x08) {
    b.insert(b.end(), {'j', 'p', 'n', static_cast<uint8_t>(d.text.size())});
    b.insert(b.end(), d.text.begin(), d.text.end());
  }
  return Desc(0xC9, b);
}

// Builds one complete section. The maker and model travel in the table id extension, maker in the
// high byte, and number and last let a test build a table of several sections or one with a
// section missing.
Bytes Sdtt(uint16_t maker_model, uint8_t number, uint8_t last, const std::vector<Content>& contents,
           uint16_t service_id = 0x0418, uint8_t version = 1) {
  Bytes body;
  Put(body, 0x7FE2, 2);  // transport_stream_id
  Put(body, 0x7FE0, 2);  // original_network_id
  Put(body, service_id, 2);
  body.push_back(static_cast<uint8_t>(contents.size()));
  for (const Content& c : contents) {
    Bytes descriptors;
    for (const Dld& d : c.dlds) {
      const Bytes x = DldDescriptor(d);
      descriptors.insert(descriptors.end(), x.begin(), x.end());
    }
    descriptors.insert(descriptors.end(), c.other.begin(), c.other.end());
    // Counts the schedules and the descriptors, but not the 8 header bytes of the content written
    // next.
    const size_t content_length = c.schedules.size() + descriptors.size();
    // The two 12-bit versions straddle byte borders. With next 0x021, level 1 and indicator 0, the
    // third byte is 0x02 and the fourth is 0x10 | 0x04 = 0x14.
    body.push_back(static_cast<uint8_t>((c.group << 4) | (c.target >> 8)));
    body.push_back(static_cast<uint8_t>(c.target));
    body.push_back(static_cast<uint8_t>(c.next >> 4));
    body.push_back(static_cast<uint8_t>(((c.next & 0x0F) << 4) | (c.level << 2) | c.indicator));
    // The length takes the upper 12 bits and the low four are set to 1: a length of 16 gives 01
    // 0F.
    Put(body, (content_length << 4) | 0x0F, 2);
    // Same split, but the low four bits carry the timeshift: 16 bytes of schedules with timeshift
    // 5 give 01 05.
    Put(body, (c.schedules.size() << 4) | c.timeshift, 2);
    body.insert(body.end(), c.schedules.begin(), c.schedules.end());
    body.insert(body.end(), descriptors.begin(), descriptors.end());
  }
  return tvtest::LongSection(0xC3, maker_model, version, number, last, body);
}

// Reads a record in place at an offset counted from the start of the buffer. There is no bounds
// check, so the tests assert the result length, and often the offset itself, before they follow
// it. An offset of 0 in a link field means the block is absent.
template <typename T>
const T& At(const Bytes& buffer, uint32_t offset) {
  return *reinterpret_cast<const T*>(buffer.data() + offset);
}

class SdttTest : public ::testing::Test {
 protected:
  SdttTest() {
    Base_SdttReset();
    InstallSelection();
    board_.reset(new BaseBoard());
    RegisterToolkit();
    // The arrival is called by the test, not by the SI callback thread.
    Corv_Arib_SiDestroyCallback(SI_CB_SDTT);
  }
  // Stops the SDTT handling while the board still exists, then resets the module state so that
  // nothing carries over into the next test.
  ~SdttTest() override {
    _si_Arib_SdttStop();
    board_.reset();
    Base_SdttReset();
  }
  // The table delivered on `pid` after a fresh start: the length event 15 reported (-1 none).
  int32_t Take(const std::vector<Bytes>& sections, uint16_t pid = 0x0023, uint16_t maker_model = 0x1234) {
    // Stopping first lets one test call Take repeatedly, each time with a new PID or filter.
    _si_Arib_SdttStop();
    // The filter is passed as two bytes: 0x1234 becomes maker 0x12 and model 0x34.
    EXPECT_EQ(_si_Arib_SdttStart(pid, maker_model >> 8, maker_model & 0xFF), 1);
    // All sections go in before the arrival is signalled, so a table of several sections is
    // already complete when it is looked at.
    for (const Bytes& s : sections) board_->Inject(pid, s);
    // Cleared as late as possible, so the count below covers the arrival alone. The event stays in
    // g_events after the return, and callers read its other fields from there.
    g_events.Clear();
    Si_Arib_NotifySdttUpdate(SI_SDTT, pid);
    const std::vector<Event> events = g_events.Of(TV_ARIB_NOTIFY_SDTT_INDEX);
    EXPECT_EQ(events.size(), 1u);
    // -2 keeps "no event at all" apart from the -1 of an event that reports no result.
    if (events.empty()) return -2;
    const SdttNotifyInfo info = Info(events[0]);
    return info.result == 0 ? info.length : -1;
  }
  // Copies the raw event bytes into a local structure, which avoids any demand on their alignment.
  // The event must carry at least sizeof info bytes.
  static SdttNotifyInfo Info(const Event& e) {
    SdttNotifyInfo info;
    std::memcpy(&info, e.raw.data(), sizeof info);
    return info;
  }
  // The analysis into a buffer of exactly the result length (plus guard bytes, which stay 0xEE).
  Bytes Analyse(int32_t length) {
    // length has to be a real result length; callers check what Take returned before they come
    // here, since -1 would not give a usable buffer.
    Bytes buffer(static_cast<size_t>(length) + 16, 0xEE);
    // Success is the caller's own pointer handed back; a refusal is nullptr.
    EXPECT_EQ(_si_Arib_SdttAnalyze(buffer.data(), length), buffer.data());
    for (size_t i = static_cast<size_t>(length); i < buffer.size(); i++) EXPECT_EQ(buffer[i], 0xEE) << i;
    return buffer;
  }

  std::unique_ptr<BaseBoard> board_;
};

// The first two bytes are the Modified Julian Date, 0xC079 = 49273; the start time and the
// duration follow as three BCD bytes each.
const Bytes kSchedule = {0xC0, 0x79, 0x03, 0x00, 0x00, 0x01, 0x30, 0x00};  // 1993-10-13 03:00, 1:30

// Pins every offset of the layout. The running sum is: record 0, ids 16, content 24, schedules 48,
// download info 64, modules 100, module infos 148 and 156, gap 160, text 164, end 172.
TEST_F(SdttTest, OneSectionOneContentIsLaidOutRecordByRecord) {
  Dld dld{0x80 | 0x10 | 0x08, 1048576, 0x42, 30000, 0x12345, 0x40, {}, {}, {}, "update"};
  dld.modules = {{0x0001, 5000, {1, 2, 3, 4}}, {0x0002, 6000, {5, 6, 7}}, {0x0003, 7000, {}}};
  Content c{1, 0x001, 0x002, 1, 2, 5, Cat({kSchedule, kSchedule}), {dld}, {}};
  const int32_t length = Take({Sdtt(0x1234, 0, 0, {c})});
  // 16 record, 8 ids, 24 content, 16 schedules, 36 download info, 3 x 16 modules, 8 + 4 + 0 info,
  // 4 gap, 8 text ("update": 6 bytes).
  ASSERT_EQ(length, 16 + 8 + 24 + 16 + 36 + 48 + 12 + 4 + 8);
  const Bytes b = Analyse(length);

  const auto& table = At<SdttDldAnaTable>(b, 0);
  EXPECT_EQ(table.maker_id, 0x12);
  EXPECT_EQ(table.model_id, 0x34);
  EXPECT_EQ(table.ids_valid, 1);
  ASSERT_EQ(table.selection, 16u);
  EXPECT_EQ(At<SdttSelectionInfo>(b, 16).transport_stream_id, 0x7FE2);
  EXPECT_EQ(At<SdttSelectionInfo>(b, 16).original_network_id, 0x7FE0);
  EXPECT_EQ(At<SdttSelectionInfo>(b, 16).service_id, 0x0418);
  EXPECT_EQ(table.component_tag, 0x40);
  ASSERT_EQ(table.group_num, 1);
  ASSERT_EQ(table.groups, 24u);
  const auto& g = At<SdttGroupInfo>(b, 24);
  EXPECT_EQ(g.group, 1);
  EXPECT_EQ(g.target_version, 0x001);
  EXPECT_EQ(g.new_version, 0x002);
  EXPECT_EQ(g.download_level, 1);
  EXPECT_EQ(g.version_indicator, 2);
  EXPECT_EQ(g.schedule_timeshift_information, 5);
  ASSERT_EQ(g.schedule_num, 2);
  ASSERT_EQ(g.schedules, 48u);
  // The schedules are expected byte for byte as broadcast, not decoded.
  EXPECT_EQ(Bytes(b.begin() + 48, b.begin() + 64), Cat({kSchedule, kSchedule}));
  ASSERT_EQ(g.dld_num, 1);
  ASSERT_EQ(g.dlds, 64u);
  const auto& d = At<SdttDldInfo>(b, 64);
  EXPECT_EQ(d.download_id, 0x42u);
  EXPECT_EQ(d.reboot, 1);
  EXPECT_EQ(d.add_on, 0);
  EXPECT_EQ(d.time_out_value_DII, 30000u);
  EXPECT_EQ(d.component_size, 1048576u);
  EXPECT_EQ(d.leak_rate, 0x12345u);
  ASSERT_EQ(d.num_of_modules, 3);
  ASSERT_EQ(d.modules, 100u);
  const auto* m = &At<SdttModuleInfo>(b, 100);
  EXPECT_EQ(m[0].module_id, 1);
  EXPECT_EQ(m[0].module_size, 5000u);
  ASSERT_EQ(m[0].module_info, 148u) << "after the three module records";
  EXPECT_EQ(Bytes(b.begin() + 148, b.begin() + 152), (Bytes{1, 2, 3, 4}));
  // A block of n bytes takes n + 1 rounded up to a multiple of 4: 4 gives 8, 3 gives 4, and the
  // 6-byte text gives 8. An empty block takes no room and has offset 0.
  EXPECT_EQ(m[1].module_info, 156u) << "an info block of 4 takes 8";
  EXPECT_EQ(m[1].module_info_length, 3);
  EXPECT_EQ(m[2].module_info, 0u) << "an info block of 3 takes 4; none takes nothing";
  EXPECT_EQ(m[2].module_info_length, 0);
  // A 4-byte gap at 160, then the text.
  EXPECT_EQ(d.text_length, 6);
  // The code is three characters with no terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.ISO_639_language_code), 3), "jpn");
  ASSERT_EQ(d.text, 164u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[164]), 6), "update");
}

// Checks that records of one kind lie side by side, that absent parts have offset 0, and that each
// section gets a record of its own.
TEST_F(SdttTest, TwoContentsAndTwoSections) {
  Dld plain{0x00, 100, 1, 0, 0, 0x41, {}, {}, {}, ""};
  // The flag is set but the text is empty, so the descriptor still carries "jpn" and a length of
  // 0.
  Dld text_without_text{0x08, 200, 2, 0, 0, 0x42, {}, {}, {}, ""};
  Content first{2, 0x010, 0x011, 0, 1, 0, kSchedule, {plain, text_without_text}, {}};
  Content second{3, 0x020, 0x021, 1, 0, 0, {}, {plain}, Desc(0xFB, {0x10, 0x00})};
  Content third{4, 0x030, 0x031, 1, 0, 0, {}, {}, {}};
  // Section 0: two contents; section 1: one.
  const int32_t length = Take({Sdtt(0x1234, 0, 1, {first, second}), Sdtt(0x1234, 1, 1, {third})});
  // Section 0: 16 + 8 + 2 x 24; first content: 8 schedule + 2 x 36 + 2 x 4 gaps; second: 36 + 4.
  // Section 1: 16 + 24.
  const int32_t first_section = 16 + 8 + 48 + 8 + 72 + 8 + 36 + 4;
  ASSERT_EQ(length, first_section + 16 + 24);
  const Bytes b = Analyse(length);
  const auto& table = At<SdttDldAnaTable>(b, 0);
  ASSERT_EQ(table.group_num, 2);
  // Indexing g as an array relies on the content records being contiguous and 24 bytes each.
  const auto* g = &At<SdttGroupInfo>(b, table.groups);
  EXPECT_EQ(g[0].group, 2);
  EXPECT_EQ(g[0].target_version, 0x010);
  EXPECT_EQ(g[0].schedule_num, 1);
  ASSERT_EQ(g[0].dld_num, 2);
  EXPECT_EQ(g[1].group, 3);
  EXPECT_EQ(g[1].new_version, 0x021);
  EXPECT_EQ(g[1].schedule_num, 0);
  EXPECT_EQ(g[1].schedules, 0u);
  EXPECT_EQ(g[1].dld_num, 1) << "the descriptor of another tag is not a download";
  const auto* d = &At<SdttDldInfo>(b, g[0].dlds);
  EXPECT_EQ(d[0].download_id, 1u);
  EXPECT_EQ(d[0].num_of_modules, 0);
  EXPECT_EQ(d[0].modules, 0u);
  EXPECT_EQ(d[1].download_id, 2u);
  EXPECT_EQ(d[1].text_length, 0) << "a text flag with no text";
  EXPECT_EQ(d[1].text, 0u);
  // The section did carry "jpn"; with no text the code is not passed on and stays zero.
  EXPECT_EQ(Bytes(d[1].ISO_639_language_code, d[1].ISO_639_language_code + 3), Bytes(3, 0));
  EXPECT_EQ(At<SdttDldInfo>(b, g[1].dlds).download_id, 1u);
  // The second section's record follows the first section's last block.
  const auto& later = At<SdttDldAnaTable>(b, static_cast<uint32_t>(first_section));
  EXPECT_EQ(later.group_num, 1);
  EXPECT_EQ(later.groups, static_cast<uint32_t>(first_section + 16));
  // Only the first section's record is followed by the 8 bytes of ids. Here selection points at
  // the same place as groups, so it must not be read as ids.
  EXPECT_EQ(later.selection, later.groups);
  EXPECT_EQ(At<SdttGroupInfo>(b, later.groups).group, 4);
}

// The three private bytes add nothing to the result, which is 88 bytes long. If they were not
// stepped over, the language and text would be read from the wrong place.
TEST_F(SdttTest, PrivateDataComesBeforeTheText) {
  Dld dld{0x08, 1, 7, 0, 0, 0x40, {}, {}, {0xAA, 0xBB, 0xCC}, "abc"};
  const int32_t length = Take({Sdtt(0x1234, 0, 0, {Content{1, 1, 2, 0, 0, 0, {}, {dld}, {}}})});
  ASSERT_EQ(length, 16 + 8 + 24 + 36 + 4 + 4);
  const Bytes b = Analyse(length);
  const auto& d = At<SdttDldInfo>(b, At<SdttGroupInfo>(b, 24).dlds);
  ASSERT_EQ(d.text_length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[d.text]), 3), "abc");
}

// If the block were not skipped, its leading 00 03 would be taken for the module count. The one
// module adds 16 bytes, and the 4-byte gap is there even though there is no text.
TEST_F(SdttTest, ACompatibilityDescriptorIsSkipped) {
  Dld dld{0x20 | 0x10, 1, 7, 0, 0, 0x40, {0x00, 0x03, 0x01, 0x02, 0x03}, {{0x0009, 10, {}}}, {}, ""};
  const int32_t length = Take({Sdtt(0x1234, 0, 0, {Content{1, 1, 2, 0, 0, 0, {}, {dld}, {}}})});
  ASSERT_EQ(length, 16 + 8 + 24 + 36 + 16 + 4);
  const Bytes b = Analyse(length);
  const auto& d = At<SdttDldInfo>(b, At<SdttGroupInfo>(b, 24).dlds);
  ASSERT_EQ(d.num_of_modules, 1);
  EXPECT_EQ(At<SdttModuleInfo>(b, d.modules).module_id, 9);
}

TEST_F(SdttTest, RefusalsWriteNothing) {
  Dld dld{0x10, 1, 7, 0, 0, 0x40, {}, {{1, 10, {1, 2, 3, 4, 5}}}, {}, ""};
  const int32_t length = Take({Sdtt(0x1234, 0, 0, {Content{1, 1, 2, 0, 0, 0, kSchedule, {dld}, {}}})});
  ASSERT_GT(length, 0);
  Bytes buffer(static_cast<size_t>(length), 0xEE);
  EXPECT_EQ(_si_Arib_SdttAnalyze(buffer.data(), length - 1), nullptr) << "one byte short";
  // The buffer is untouched, so the size is checked before the first byte is written.
  EXPECT_EQ(buffer, Bytes(static_cast<size_t>(length), 0xEE));
  EXPECT_EQ(_si_Arib_SdttAnalyze(nullptr, length), nullptr);
  // Pointer and length are both good here, which leaves the missing channel as the only ground for
  // refusal.
  g_sel.physical_chan = -1;
  EXPECT_EQ(_si_Arib_SdttAnalyze(buffer.data(), length), nullptr) << "no channel";
  EXPECT_EQ(_si_Arib_SdttGetResultLength(), 0);
  // Restored so that the cases below fail because of their sections and not for want of a channel.
  g_sel.physical_chan = 0;

  // A table that gives no result: 4514 with -1.
  struct Case {
    const char* what;
    Bytes section;
  } cases[] = {
      {"service 0xFFFF", Sdtt(0x1234, 0, 0, {}, 0xFFFF)},
      {"a missing second section", Sdtt(0x1234, 0, 1, {})},
      {"a content running past the section",
       [] {
         Bytes s = Sdtt(0x1234, 0, 0, {Content{1, 1, 2, 0, 0, 0, {}, {}, {}}});
         // 8 section header bytes and 7 of ids and count put the content at 15, and its length
         // field is 4 bytes in. The field turns from 00 0F into 7F 0F, a length of 0x7F0 = 2032.
         s[15 + 4] = 0x7F;  // content_description_length far past the end
         // The old CRC is replaced by one over the altered bytes; otherwise the section could be
         // turned down for its CRC and the length would never be tested. The section keeps its
         // size, so section_length still holds.
         s.resize(s.size() - 4);
         const uint32_t crc = plat::Crc32Mpeg2(s.data(), s.size());
         for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
         return s;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take({c.section}), -1) << c.what;
    // Take returns -1 for any non-zero result, so the exact code is read again from the event it
    // left behind.
    const SdttNotifyInfo info = Info(g_events.Of(TV_ARIB_NOTIFY_SDTT_INDEX)[0]);
    EXPECT_EQ(info.result, static_cast<uint32_t>(TV_SDTT_NODATA)) << c.what;
    EXPECT_EQ(info.length, -1) << c.what;
    EXPECT_EQ(Base_SdttState(), 99u) << c.what;
  }
}

// Two rounds show that the count starts afresh after a time-out: 6800 ticks stay silent and the
// next one reports, both times.
TEST_F(SdttTest, ATimeoutEvery6801Ticks) {
  ASSERT_EQ(_si_Arib_SdttStart(0x0023, 0x12, 0x34), 1);
  g_events.Clear();
  for (int round = 1; round <= 2; round++) {
    for (int i = 0; i < 6800; i++) _si_Arib_SdttCycle();
    // Still only the events of the earlier rounds: 0 in the first, 1 in the second.
    EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_SDTT_INDEX), static_cast<size_t>(round - 1));
    _si_Arib_SdttCycle();
    const std::vector<Event> events = g_events.Of(TV_ARIB_NOTIFY_SDTT_INDEX);
    ASSERT_EQ(events.size(), static_cast<size_t>(round));
    EXPECT_EQ(Info(events.back()).result, static_cast<uint32_t>(TV_SDTT_TIMEOUT));
    EXPECT_EQ(Info(events.back()).length, -1);
    EXPECT_EQ(Base_SdttState(), 99u);
  }
  ASSERT_EQ(_si_Arib_SdttStop(), 1);
  EXPECT_EQ(Base_SdttTime(), -1);
  // 7000 ticks are more than the 6801 of a round, so a counter still running would have reported
  // by now.
  for (int i = 0; i < 7000; i++) _si_Arib_SdttCycle();
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_SDTT_INDEX), 2u) << "stopped: no more time-outs";
}

TEST_F(SdttTest, OnlyPid0x28FiltersTheMakerAndModel) {
  const Bytes other = Sdtt(0x5678, 0, 0, {});
  EXPECT_EQ(Take({other}, 0x0028, 0x1234), -1) << "another maker and model on 0x28";
  // The start still asks for 0x1234, yet the table of 0x5678 is accepted, and the event names the
  // maker and model found in the table, not those asked for.
  EXPECT_GT(Take({other}, 0x0023, 0x1234), 0) << "any maker and model elsewhere";
  const SdttNotifyInfo info = Info(g_events.Of(TV_ARIB_NOTIFY_SDTT_INDEX)[0]);
  EXPECT_EQ(info.maker_id, 0x56);
  EXPECT_EQ(info.model_id, 0x78);
  // The counterpart to the first check: a matching table passes on 0x28, so the -1 above came from
  // the filter and not from the PID.
  EXPECT_GT(Take({Sdtt(0x1234, 0, 0, {})}, 0x0028, 0x1234), 0);
}

// ------------------------------------------------------------------ another tool's tables

std::string ReadText(const std::string& path) {
  // A file that cannot be opened gives an empty string, which then fails at the caller's first
  // search.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes each table through the normal path, formats the analysed values the way the dump words
// them, and looks for those lines in the part of the dump that belongs to the table.
TEST_F(SdttTest, SyntheticTablesOfAnotherToolAgreeWithItsDump) {
  TV_REQUIRE_FIXTURE(bin_path, "tsduck-test/test-063.compile.bin");
  TV_REQUIRE_FIXTURE(dump_path, "tsduck-test/test-063.tstabdump.txt");
  const std::string dump = ReadText(dump_path);
  std::vector<Bytes> sdtts;
  for (const Bytes& t : tftest::SplitSections(tvtest::ReadFile(bin_path)))
    if (t[0] == 0xC3) sdtts.push_back(t);
  // Fixes the count, so the loop below cannot pass by having nothing to check.
  ASSERT_EQ(sdtts.size(), 2u);
  // The dump's lines of each table, in order: ids, then per content its header and schedules.
  size_t at = 0;
  for (const Bytes& s : sdtts) {
    at = dump.find("* SDTT", at);
    ASSERT_NE(at, std::string::npos);
    // A table's text runs to the next line that starts with "* ", or to the end of the dump for
    // the last one. Cutting it out keeps a value from matching in a neighbouring table.
    const size_t end = dump.find("\n* ", at + 1);
    const std::string table = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The search for the next table resumes here, so sections and dump must be in the same order.
    at = end;
    const int32_t length = Take({s}, 0x0023);
    ASSERT_GT(length, 0);
    const Bytes b = Analyse(length);
    const auto& t = At<SdttDldAnaTable>(b, 0);
    const auto& sel = At<SdttSelectionInfo>(b, t.selection);
    char line[160];
    std::snprintf(line, sizeof line, "Table extension id: 0x%04X", t.maker_id << 8 | t.model_id);
    EXPECT_NE(table.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof line, "Transport stream id: 0x%04X", sel.transport_stream_id);
    EXPECT_NE(table.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof line, "Original network id: 0x%04X", sel.original_network_id);
    EXPECT_NE(table.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof line, "Service id: 0x%04X", sel.service_id);
    EXPECT_NE(table.find(line), std::string::npos) << line;
    std::snprintf(line, sizeof line, "Number of download contents: %d", t.group_num);
    EXPECT_NE(table.find(line), std::string::npos) << line;
    size_t from = 0;
    for (int i = 0; i < t.group_num; i++) {
      const auto& g = At<SdttGroupInfo>(b, t.groups + 24u * static_cast<uint32_t>(i));
      std::snprintf(line, sizeof line, "Download content #%d:\n    Group: %d, target version: %d, new version: %d", i,
                    g.group, g.target_version, g.new_version);
      // The content's heading and its group line are matched as one string, and from then marks
      // where this content starts for the searches below.
      from = table.find(line, from);
      ASSERT_NE(from, std::string::npos) << line;
      std::snprintf(line, sizeof line, "Download level: %d", g.download_level);
      // Comparing positions ties the value to this content: the full line must be found exactly
      // where the label next occurs. A wrong value would match further on or not at all, and the
      // positions would differ.
      EXPECT_EQ(table.find(line, from), table.find("Download level", from)) << line;
      std::snprintf(line, sizeof line, "Version indicator: %d", g.version_indicator);
      EXPECT_EQ(table.find(line, from), table.find("Version indicator", from)) << line;
      std::snprintf(line, sizeof line, "Schedule timeshift: %d", g.schedule_timeshift_information);
      EXPECT_EQ(table.find(line, from), table.find("Schedule timeshift", from)) << line;
      // Schedules: as many as the dump lists for this content.
      const size_t next = table.find("Download content #", from + 1);
      const std::string content = table.substr(from, next == std::string::npos ? std::string::npos : next - from);
      size_t schedules = 0;
      for (size_t p = content.find("Schedule #"); p != std::string::npos; p = content.find("Schedule #", p + 1)) schedules++;
      EXPECT_EQ(g.schedule_num, schedules) << i;
      EXPECT_EQ(g.dld_num, 0) << "the dump's descriptors are no downloads";
    }
  }
}

// Every SDTT of the generated test network (examples/network.ini) is taken whole: each maker's and
// model's table gives the contents its downloads announce, with their ids, sizes and texts where the
// download content descriptor puts them.
TEST_F(SdttTest, TheTestNetworksAnnouncementsAreTaken) {
  tsgen::Network n;
  std::string error;
  ASSERT_TRUE(tsgen::LoadDescription(TSGEN_EXAMPLES_DIR "/network.ini", &n, &error)) << error;
  std::set<uint16_t> tables;  // the stream repeats each table
  for (const tsgen::TransportStream& ts : n.streams) {
    if (ts.downloads.empty()) continue;
    SCOPED_TRACE(ts.label);
    // Sections are grouped by PID; 0x0023 must be present in a stream that announces downloads.
    const auto sections = tftest::ReferenceSections(tvtest::ReadFile(std::string(TV_TEST_NETWORK_DIR) + "/" + ts.file));
    ASSERT_TRUE(sections.count(0x0023));
    for (const Bytes& s : sections.at(0x0023)) {
      if (s[0] != 0xC3) continue;
      // Bytes 3 and 4 are the table id extension, the same place Sdtt puts the maker and model.
      const uint16_t maker_model = static_cast<uint16_t>(s[3] << 8 | s[4]);
      // insert reports false for a pair already seen, so each maker and model is checked once over
      // all streams.
      if (!tables.insert(maker_model).second) continue;
      // Kept in the order of the description, because content i of the table is compared with
      // announced[i] below.
      std::vector<const tsgen::Download*> announced;
      for (const tsgen::Download& d : ts.downloads)
        if ((d.maker << 8 | d.model) == maker_model) announced.push_back(&d);
      // A single section is handed in, so each table has to fit in one; a table with a section
      // missing yields -1.
      const int32_t length = Take({s}, 0x0023, maker_model);
      ASSERT_GT(length, 0) << "maker and model " << maker_model;
      const Bytes b = Analyse(length);
      const auto& t = At<SdttDldAnaTable>(b, 0);
      EXPECT_EQ(t.maker_id << 8 | t.model_id, maker_model);
      EXPECT_EQ(At<SdttSelectionInfo>(b, t.selection).transport_stream_id, ts.id);
      ASSERT_EQ(t.group_num, announced.size());
      for (size_t i = 0; i < announced.size(); i++) {
        const tsgen::Download& want = *announced[i];
        const auto& g = At<SdttGroupInfo>(b, t.groups + 24u * static_cast<uint32_t>(i));
        EXPECT_EQ(g.target_version, want.target_version);
        EXPECT_EQ(g.new_version, want.new_version);
        ASSERT_EQ(g.dld_num, 1);
        const auto& d = At<SdttDldInfo>(b, g.dlds);
        EXPECT_EQ(d.download_id, want.download_id);
        EXPECT_EQ(d.time_out_value_DII, 0xFFFFFFFFu);
        EXPECT_EQ(d.leak_rate, 0u);
        // A download without logo modules is described by size and text; one with them is
        // described by its module list.
        if (want.logo_modules.empty()) {
          EXPECT_EQ(d.component_size, want.size);
          EXPECT_EQ(d.num_of_modules, 0);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.ISO_639_language_code), 3), "jpn");
          EXPECT_GT(d.text_length, 0);
        } else {
          // One module per logo type, each named by the download.
          ASSERT_GT(d.num_of_modules, 0);
          uint32_t sizes = 0;
          for (uint16_t m = 0; m < d.num_of_modules; m++) {
            const auto& module = At<SdttModuleInfo>(b, d.modules + 16u * m);
            sizes += module.module_size;
            ASSERT_EQ(module.module_info_length, 2 + want.logo_modules.size());
            // The name starts after the first two bytes of the info, which is also why the length
            // is the name's plus 2.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[module.module_info + 2]), want.logo_modules.size()),
                      want.logo_modules);
          }
          // A size given in the description wins; a size of 0 there means the sum of the module
          // sizes is expected.
          EXPECT_EQ(d.component_size, want.size ? want.size : sizes);
        }
      }
    }
  }
  // Guards against a network whose streams gave no tables, where the loops above would have
  // checked nothing.
  EXPECT_EQ(tables.size(), 2u) << "the terrestrial download and the BS logo download";
}

}  // namespace
}  // namespace basetest
