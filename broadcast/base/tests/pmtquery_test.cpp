// The queries on the current PMT's components and the comparison of other programs' PMTs.
#include <algorithm>
#include <array>

#include "MessageCapture.h"
#include "base_testutil.h"
#include "platform/crc.h"
#include "tvtest/tvtest.h"

namespace basetest {
namespace {

// A current component list of {tag, PID, stream type} as the PMT analysis leaves it.
void SetCurrent(uint16_t program, const std::vector<std::array<uint16_t, 3>>& components) {
  // The content is swapped under its mutex and reset first: fContentNum is the write index of the
  // loop below, so it must start from a fresh AribPmtContent, or components of an earlier call
  // would stay in front of the new ones.
  pthread_mutex_lock(&gSiAribPmtMut);
  gSiAribPmtContent = AribPmtContent{};
  gSiAribPmtContent.program_number = program;
  for (const auto& c : components) {
    // The list must fit the components array. Only tag, PID and stream type are set; active keeps
    // the value of a fresh component.
    AribPmtComponent& e = gSiAribPmtContent.components[gSiAribPmtContent.fContentNum++];
    e.fComponentTag = static_cast<uint8_t>(c[0]);
    e.fPid = c[1];
    e.fStreamType = static_cast<uint8_t>(c[2]);
  }
  pthread_mutex_unlock(&gSiAribPmtMut);
}

// Keeps the order of the entries, so a comparison checks their order as well as their choice.
// Exactly n entries are read, so n must be the count a query handed back, not the room.
std::vector<uint8_t> Tags(const AribPmtComponent* entries, uint32_t n) {
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < n; i++) out.push_back(entries[i].fComponentTag);
  return out;
}

// Each case lists the PMT's tags, the caller's room and the expected tags in output order. The
// output follows the PMT's order and not the tag values: in the third case 0x40 comes before 0x38.
TEST(PmtQueries, TheDefaultContentHoldsEveryVideoAndAudioAndOneComponentOfEachOtherClass) {
  const struct {
    std::vector<uint8_t> tags;
    uint32_t room;
    std::vector<uint8_t> want;
  } cases[] = {
      {{0x00, 0x10, 0x11, 0x30, 0x31}, 8, {0x00, 0x10, 0x11, 0x30}},
      {{0x00, 0x10, 0x31, 0x30}, 8, {0x00, 0x10, 0x30}},        // 0x30 found from 0x31's place, once
      {{0x00, 0x40, 0x41, 0x38, 0x52}, 8, {0x00, 0x40, 0x38}},  // 0x52 has no 0x40 after it
      {{0x81, 0x83, 0x84, 0x85}, 8, {0x81, 0x83, 0x85}},
      {{0x90, 0x00, 0xFF}, 8, {0x00}},                          // tags of no class are ignored
      {{0x00, 0x10, 0x11}, 2, {0x00, 0x10}},                    // the caller's room ends it
      {{0x31, 0x39}, 8, {}},                                    // no representative present
      {{}, 8, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::array<uint16_t, 3>> components;
    // The PIDs run 0x100, 0x101 and so on, and the stream type is the same for each component, so
    // within the table the tag alone can decide the choice.
    for (size_t i = 0; i < c.tags.size(); i++) components.push_back({c.tags[i], static_cast<uint16_t>(0x100 + i), 0x06});
    SetCurrent(0x0400, components);
    // A new array for each case, so the filler checked below cannot stem from the case before.
    AribPmtComponent out[8];
    // count goes in as the caller's room and comes back as the number of entries filled.
    uint32_t count = c.room;
    _si_Arib_PmtGetDefaultContentFromPmt(out, &count);
    EXPECT_EQ(Tags(out, count), c.want) << "case of " << c.tags.size() << " tags";
    // Entries between the returned count and the room must hold the filler values. The second case
    // fills 3 of 8, so entries 3 to 7 are checked; in the case with room 2 the output is full and
    // nothing is left to check.
    for (uint32_t i = count; i < c.room; i++) {
      EXPECT_EQ(out[i].fComponentTag, 0xFF);
      EXPECT_EQ(out[i].fPid, 0xFFFF);
      EXPECT_EQ(out[i].fStreamType, 0xFF);
    }
  }
  // Each entry carries its kind and its component's fields.
  SetCurrent(0x0400, {{0x00, 0x100, 0x02}, {0x10, 0x110, 0x0F}, {0x30, 0x130, 0x06}, {0x38, 0x138, 0x06}, {0x40, 0x140, 0x0D}});
  AribPmtComponent out[8];
  uint32_t count = 8;
  _si_Arib_PmtGetDefaultContentFromPmt(out, &count);
  ASSERT_EQ(count, 5u);
  // In this query's output the field active carries the kind, here 1 to 5 for tags 0x00, 0x10,
  // 0x30, 0x38 and 0x40. In the PMT's own components the same field holds the presentation state.
  for (uint32_t i = 0; i < count; i++) EXPECT_EQ(out[i].active, i + 1) << "kind of entry " << i;
  EXPECT_EQ(out[4].fPid, 0x140);
  EXPECT_EQ(out[4].fStreamType, 0x0D);
  // No room: nothing is touched.
  count = 0;
  // 0x55 is neither the filler 0xFF nor the tag 0x00 left by the query above, so a write to the
  // entry would show.
  out[0].fComponentTag = 0x55;
  _si_Arib_PmtGetDefaultContentFromPmt(out, &count);
  EXPECT_EQ(out[0].fComponentTag, 0x55);
}

TEST(PmtQueries, PidsByTagAndByStreamType) {
  SetCurrent(0x0400, {{0x00, 0x100, 0x02}, {0x10, 0x110, 0x0F}, {0x11, 0x111, 0x0F}, {0x40, 0x140, 0x0D}});
  EXPECT_EQ(_si_Arib_PmtTag2EsPid(0x11), 0x111);
  // A tag that no component has gives -1 rather than a PID.
  EXPECT_EQ(_si_Arib_PmtTag2EsPid(0x30), -1);
  uint32_t pid = 0;
  _si_Arib_PmtGetVideoPidByStreamType(&pid);
  EXPECT_EQ(pid, 0x100u);
  _si_Arib_PmtGetAudioPidByStreamType(&pid);
  // 0x110 and 0x111 both have stream type 0x0F; the first one in the list is the answer.
  EXPECT_EQ(pid, 0x110u);
  SetCurrent(0x0400, {{0x40, 0x140, 0x0D}});
  // pid still holds 0x110 here, so the next check shows that a failed search overwrites the
  // caller's variable with 0xFFFFFFFF.
  _si_Arib_PmtGetVideoPidByStreamType(&pid);
  EXPECT_EQ(pid, 0xFFFFFFFFu);
  SetCurrent(0x0400, {});
  EXPECT_EQ(_si_Arib_PmtTag2EsPid(0x00), -1) << "no PMT content";
}

// ------------------------------------------------------------------ over a received PMT

constexpr uint16_t kPmtPid = 0x01F0;

// Brings a PMT in by the real path: the filter is started, the section injected, its notice taken
// from the selection queue and the analysis called. The tests that compare other programs' PMTs
// use the same board but fill the current list with SetCurrent.
class ReceivedPmt : public ::testing::Test {
 protected:
  ReceivedPmt() {
    InstallSelection();
    g_sel.service_id = 0x0400;
    board_.reset(new BaseBoard());
    RegisterToolkit();
  }
  // Must run in this order: the filter has to be open before the section comes, and the analysis
  // works on what was received. Draining the queue also keeps this notice out of later checks. A
  // failed ASSERT leaves only this helper, not the calling test.
  void Receive(const std::vector<Stream>& streams) {
    ASSERT_EQ(_si_Arib_PmtStart(kPmtPid, 1), 1);
    board_->Inject(kPmtPid, Pmt(0x0400, 1, 0x01FF, streams));
    ASSERT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_PMT}));
    ASSERT_EQ(_si_Arib_PmtAnalize(), 1);
  }
  std::unique_ptr<BaseBoard> board_;
};

TEST_F(ReceivedPmt, TheDataEncodingListHoldsCarouselsWithTheirInformation) {
  AribPmtDataEncode list;
  EXPECT_EQ(_si_Arib_PmtGetDataEncode(&list), 0) << "no PMT received";
  // Only the streams 0x40 and 0x42 make the list. 0x00 has no data component descriptor, 0x41 has
  // one without additional information, and 0x30 is of stream type 0x06 instead of 0x0D.
  Receive({{0x02, 0x0100, {StreamId(0x00)}},
           {0x0D, 0x0140, {StreamId(0x40), DataComponent(0x000C, {0x33, 0x5F, 0xFF})}},
           {0x0D, 0x0141, {StreamId(0x41), DataComponent(0x000C, {})}},
           {0x06, 0x0130, {StreamId(0x30), DataComponent(0x0008, {0x3D})}},
           {0x0D, 0x0142, {StreamId(0x42), DataComponent(0x0007, {0x01})}}});
  ASSERT_EQ(_si_Arib_PmtGetDataEncode(&list), 1);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.entries[0].component_tag, 0x40);
  EXPECT_EQ(list.entries[0].pid, 0x0140);
  EXPECT_EQ(list.entries[0].stream_type, 0x0D);
  // The length counts the additional information alone; the two bytes of the component id 0x000C
  // are not in it.
  EXPECT_EQ(list.entries[0].add_length, 3);
  EXPECT_EQ(Bytes(list.entries[0].additional_info, list.entries[0].additional_info + 3), (Bytes{0x33, 0x5F, 0xFF}));
  EXPECT_EQ(list.entries[0].data_component_id, 0x0C);
  // Streams left out take no place in the list, so 0x42 follows 0x40 directly.
  EXPECT_EQ(list.entries[1].component_tag, 0x42);
}

TEST_F(ReceivedPmt, PresentedComponentsAreTakenOnlyForTheWholeList) {
  Receive({{0x02, 0x0100, {StreamId(0x00)}}, {0x0F, 0x0110, {StreamId(0x10)}}, {0x0F, 0x0111, {StreamId(0x11)}}});
  AribActiveComponentList list = {};
  list.count = 2;
  // The state 0x0101 has bits in both bytes, so the later check can tell that only the low byte
  // 0x01 is kept.
  list.entries[0] = {0x00, 0, 0x0101, {}};
  EXPECT_EQ(_si_Arib_PmtSetActiveComponent(&list), 0) << "a count other than the PMT's";
  EXPECT_EQ(gSiAribPmtContent.components[0].active, 0);
  // The count now equals the PMT's three components, which is enough for acceptance even though
  // one entry names an unknown tag.
  list.count = 3;
  list.entries[1] = {0x11, 0, 0x0001, {}};
  list.entries[2] = {0x77, 0, 0x0001, {}};  // not in the PMT: skipped
  EXPECT_EQ(_si_Arib_PmtSetActiveComponent(&list), 1);
  EXPECT_EQ(gSiAribPmtContent.components[0].active, 0x01) << "the state's low byte";
  // Entries are matched by tag and not by position: entry 1 names 0x11 and so sets component 2,
  // while component 1, tag 0x10, is named by no entry and stays 0.
  EXPECT_EQ(gSiAribPmtContent.components[1].active, 0);
  EXPECT_EQ(gSiAribPmtContent.components[2].active, 1);
}

// ------------------------------------------------------------------ other programs' PMTs

constexpr uint16_t kOtherPid = 0x03F0;

TEST_F(ReceivedPmt, OtherProgramsPmtsAreComparedWithTheCurrentOne) {
  const std::vector<std::array<uint16_t, 3>> current = {{0x00, 0x100, 0x02}, {0x10, 0x110, 0x0F}, {0x30, 0x130, 0x06}};
  const std::vector<Stream> same = {{0x02, 0x100, {StreamId(0x00)}}, {0x0F, 0x110, {StreamId(0x10)}},
                                    {0x06, 0x130, {StreamId(0x30)}}};
  // Copies the matching list and replaces one component, so each "another" case differs in a
  // single place.
  auto with = [&](size_t i, Stream s) {
    std::vector<Stream> v = same;
    v[i] = s;
    return v;
  };
  std::vector<Stream> longer = same;
  longer.push_back({0x0D, 0x140, {StreamId(0x40)}});
  const std::vector<Stream> shorter(same.begin(), same.begin() + 2);
  // With the flag 1 the report is the larger of the two program numbers, with 0 it is the other
  // program's number: the last case reports 0x0406 although the current 0x0407 is larger. A
  // component the other PMT has in addition does not clear the flag, a missing one does.
  const struct {
    const char* name;
    uint16_t current_program;
    uint16_t other_program;
    std::vector<Stream> other;
    uint32_t report;
    uint32_t same_flag;
  } cases[] = {
      {"same components: the larger program number", 0x0400, 0x0401, same, 0x0401, 1},
      {"same components, the current one larger", 0x0405, 0x0401, same, 0x0405, 1},
      {"another PID", 0x0400, 0x0401, with(1, {0x0F, 0x111, {StreamId(0x10)}}), 0x0401, 0},
      {"another tag", 0x0400, 0x0402, with(2, {0x06, 0x130, {StreamId(0x31)}}), 0x0402, 0},
      {"another stream type", 0x0400, 0x0403, with(0, {0x01, 0x100, {StreamId(0x00)}}), 0x0403, 0},
      {"a default tag and PID from a stream without descriptors", 0x0400, 0x0404, with(0, {0x02, 0x100, {}}), 0x0404, 1},
      {"more components than the current program", 0x0400, 0x0406, longer, 0x0406, 1},
      {"fewer components", 0x0407, 0x0406, shorter, 0x0406, 0},
  };
  const uint32_t pids[] = {kOtherPid};
  Corv_Si_Arib_OpmtStart(0x7FE0, pids, 1);
  uint8_t version = 0;
  for (const auto& c : cases) {
    SetCurrent(c.current_program, current);
    g_events.Clear();
    // Each case sends a new version, so the section counts as a change; the mask keeps it in the
    // five bits of the version field.
    const Bytes other = Pmt(c.other_program, version++ & 0x1F, 0x01FF, c.other);
    board_->Inject(kOtherPid, other);
    std::vector<Msg> messages = Drain(SEL_MS_QID);
    ASSERT_EQ(Types(messages), (std::vector<int32_t>{MSGTYPE_SEL_OTHER_PMT})) << c.name;
    // The notice carries only the first six bytes of the section, up to the version byte. The
    // comparison itself happens in the update call below.
    EXPECT_EQ(messages[0].data, Bytes(other.begin(), other.begin() + 6)) << c.name;
    _si_Arib_OpmtUpdate();
    const std::vector<Event> events = g_events.Of(TV_ARIB_NOTIFY_OTHER_PMT_INDEX);
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].words, (std::vector<uint32_t>{c.report, c.same_flag})) << c.name;
  }
}

TEST_F(ReceivedPmt, AMalformedOtherPmtIsDroppedAndTheMonitorMovesOn) {
  const uint32_t pids[] = {kOtherPid};
  Corv_Si_Arib_OpmtStart(0x7FE0, pids, 1);
  SetCurrent(0x0400, {{0x00, 0x100, 0x02}});
  Bytes bad = Pmt(0x0401, 1, 0x01FF, {{0x02, 0x100, {StreamId(0x00)}}});
  // Bytes 10 and 11 hold the program info length; the low four bits of 0xF3 make it at least
  // 0x300, or 768 bytes.
  bad[10] = 0xF3;  // program info far past the section
  // The old CRC is cut off and a new one appended, high byte first. With a wrong CRC the section
  // could be refused on reception and would not reach the update that has to drop it.
  bad.resize(bad.size() - 4);
  const uint32_t crc = plat::Crc32Mpeg2(bad.data(), bad.size());
  for (int shift = 24; shift >= 0; shift -= 8) bad.push_back(static_cast<uint8_t>(crc >> shift));
  board_->Inject(kOtherPid, bad);
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_OTHER_PMT}));
  _si_Arib_OpmtUpdate();
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_OTHER_PMT_INDEX), 0u);
  _si_Arib_OpmtUpdate();  // nothing held any more
  EXPECT_EQ(g_events.Count(TV_ARIB_NOTIFY_OTHER_PMT_INDEX), 0u);
  // A sound section with another version on the same PID must come through again, which shows that
  // the dropped one does not block the monitor.
  board_->Inject(kOtherPid, Pmt(0x0401, 2, 0x01FF, {{0x02, 0x100, {StreamId(0x00)}}}));
  EXPECT_EQ(Types(Drain(SEL_MS_QID)), (std::vector<int32_t>{MSGTYPE_SEL_OTHER_PMT}));
  _si_Arib_OpmtUpdate();
  ASSERT_EQ(g_events.Count(TV_ARIB_NOTIFY_OTHER_PMT_INDEX), 1u);
  EXPECT_EQ(g_events.Of(TV_ARIB_NOTIFY_OTHER_PMT_INDEX)[0].words, (std::vector<uint32_t>{0x0401, 1}));
}

}  // namespace
}  // namespace basetest
