// What the channels' and the reception's sets promise beyond the shared checks: the names as the
// UI description spells them, values stored as given and cut at their capacity, the channel
// list's change notice, and the reports of names (a real name is never reported as unknown).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "channel_reception_cases.h"
#include "data_set_harness.h"
#include "pelo_data/DArea.h"
#include "pelo_data/DBanner.h"
#include "pelo_data/DChannel.h"
#include "pelo_data/DScan.h"
#include "pelo_data/DSource.h"
#include "pelo_data/DStatus.h"

namespace datatest {
namespace {

using peloxx::TextEncoding;

// The class's case with `itemCount` items; with -1 its first case, on the start-up's count.
const SetCase& CaseOf(const char* className, int itemCount = -1) {
  // Cases are searched in table order and the first match wins, so a call without a count depends
  // on the start-up row standing first in its class.
  for (const SetCase& c : ChannelAndReceptionCases())
    if (std::strcmp(c.className, className) == 0 && (itemCount < 0 || c.itemCount == itemCount)) return c;
  // This records a failure without stopping the test. The first case is then returned so that the
  // caller still gets a valid reference, though to a set it did not ask for.
  ADD_FAILURE() << "no case " << className << " " << itemCount;
  return ChannelAndReceptionCases().front();
}

TEST(ChannelsAndReception, NamesAreSpeltAsTheUiDescriptionSpellsThem) {
  DebugCapture capture;  // the unknown names' reports
  struct {
    const char* className;
    const char* name;
    int index, type;
  } rows[] = {
      {"DBanner", "NextDescrption", 16, kString},
      {"DBanner", "NextDescription", 0, kInteger},
      {"DBanner", "nextDescrption", 0, kInteger},
      {"DBanner", "NextDescrptio", 0, kInteger},
      {"DBanner", "InputChannelNumIndex", 35, kInteger},
      {"DBanner", "ChannelName", 1, kString},
      {"DChannel", "IsTvCableAnalog", 17, kInteger},
      {"DChannel", "DTVFocusItem", 15, kInteger},
      {"DChannel", "Broadcast", 11, kString},
      {"DScan", "IsInitialScan", 18, kInteger},
      {"DScan", "AnaBroadcast", 17, kString},
      {"DStatus", "IsSetLastSource", 36, kInteger},
      {"DStatus", "CN", 19, kString},
      {"DStatus", "CurrentMPSourceString", 35, kInteger},
      {"DArea", "Area9", 9, kInteger},
      {"DArea", "Area10", 0, kInteger},
      {"DArea", "Area0", 0, kInteger},
      {"DArea", "area1", 0, kInteger},
      // The sets without texts answer type 0 for every name, a text field's name of another set too.
      {"DArea", "CN", 0, kInteger},
      {"DSource", "IsValid", 1, kInteger},
      {"DSource", "isValid", 0, kInteger},
      {"DSource", "AnaBroadcast", 0, kInteger},
      {"DSource", "", 0, kInteger},
  };
  // A lookup takes the whole name and its exact case. A miss answers index 0 and type 0, the same
  // as a real first field of integers, so index 0 alone does not tell a known name from an unknown
  // one; the next test uses the debug reports for that.
  for (const auto& row : rows) {
    Subject subject(CaseOf(row.className));
    peloxx::IDataSet& set = *subject.bench()->slot().GetDataSet();  // as the engine resolves names
    EXPECT_EQ(set.GetFieldIndex(row.name), row.index) << row.className << " " << row.name;
    EXPECT_EQ(set.GetFieldType(row.name), row.type) << row.className << " " << row.name;
  }
}

TEST(ChannelsAndReception, TheLastNamesAreKnownAndNoNameReachesTheUnnamedChannelField) {
  DebugCapture capture;
  struct {
    const char* className;
    int itemCount;
    const char* name;
    bool reported;
  } rows[] = {
      {"DBanner", 0, "OverlapChanNum", false},
      {"DBanner", 0, "InputChannelNumIndex", false},
      {"DChannel", 113, "DTVFocusItem", false},
      {"DChannel", 113, "Reset", false},
      {"DChannel", 113, "IsTvCableAnalog", false},
      {"DScan", 0, "IsInitialScan", false},
      {"DStatus", 0, "CurrentMPSourceIndex", false},
      {"DStatus", 0, "IsSetLastSource", false},
      // A UI file naming the channel field that has no name is told so, not silently given field 0.
      {"DChannel", 113, "Field7", true},
      {"DChannel", 113, "", true},
  };
  // The checks are shared by all rows, so a row added here must name an integer field, since type
  // 0 is expected throughout, and must not sit at index 7, which is compared for every class.
  for (const auto& row : rows) {
    Subject subject(CaseOf(row.className, row.itemCount));
    peloxx::IDataSet& set = subject.set();
    const int index = set.GetFieldIndex(row.name);
    // Both lookups run before the one Take, because each reports an unknown name by itself and the
    // expected list has the index report first and the type report second.
    const int type = set.GetFieldType(row.name);
    EXPECT_NE(index, DChannel::kUnnamed7);
    EXPECT_EQ(type, 0) << row.name;
    const std::vector<std::string> lines = capture.Take();
    if (row.reported) {
      const std::string tail = std::string("unknown field name \"") + row.name + "\"";
      EXPECT_EQ(lines, (std::vector<std::string>{std::string(row.className) + "::GetFieldIndex: " + tail,
                                                 std::string(row.className) + "::GetFieldType: " + tail}));
    } else {
      EXPECT_TRUE(lines.empty()) << row.className << " " << row.name << ": " << (lines.empty() ? "" : lines[0]);
    }
  }
}

TEST(ChannelsAndReception, TheUnnamedChannelFieldKeepsNothing) {
  DebugCapture capture;
  Subject subject(CaseOf("DChannel", 113));
  peloxx::IDataSlot& slot = subject.bench()->slot();
  // Taken before the writes so that the later comparison covers the whole set: a write to field 7
  // that spilled into a neighbouring field or channel would show there.
  const Snapshot before = Take(CaseOf("DChannel", 113), subject.set());
  // The first, the middle and the last of the 113 channels.
  for (int item : {0, 56, 112}) {
    slot.SetInteger(item, DChannel::kUnnamed7, 5);
    slot.SetString(item, DChannel::kUnnamed7, "x", 1, peloxx::TextEncodingByte);
    EXPECT_EQ(slot.GetInteger(item, DChannel::kUnnamed7), 0);
    EXPECT_EQ(slot.GetMaxValue(item, DChannel::kUnnamed7), 0);
    EXPECT_EQ(slot.GetMaxLength(item, DChannel::kUnnamed7), 0);
  }
  EXPECT_TRUE(Take(CaseOf("DChannel", 113), subject.set()) == before);
  // The unnamed field counts as well: the indices run from 0 to 17.
  EXPECT_EQ(slot.GetFieldCount(), 18);
}

TEST(ChannelsAndReception, IntegersAreStoredAsGivenBeyondTheirLimits) {
  DebugCapture capture;
  struct {
    const char* className;
    int itemCount, item, field, value;
  } rows[] = {
      {"DScan", 1, 0, DScan::kAnaFineTune, -25},     // below the minimum of -20
      {"DScan", 1, 0, DScan::kISDBChannel, 0},       // below the minimum of 1
      {"DArea", 1, 0, DArea::kArea1, 12},            // above the maximum of 6
      {"DStatus", 2, 1, DStatus::kCurrentMPSource, 7},
      {"DStatus", 2, 1, DStatus::kCurrentMPSourceString, 2},
      {"DSource", 3, 0, DSource::kNameID, 500},
      {"DChannel", 113, 112, DChannel::kDTVFocusItem, INT_MIN},
      {"DBanner", 2, 1, DBanner::kInputChannelNumIndex, INT_MAX},
  };
  for (const auto& row : rows) {
    Subject subject(CaseOf(row.className, row.itemCount));
    peloxx::IDataSlot& slot = subject.bench()->slot();
    // The field may hold the expected value from the start. For ISDBChannel with 0, a 1 goes in
    // first, so a second store that did nothing would read back 1 and fail; the other rows get a 0
    // first.
    slot.SetInteger(row.item, row.field, row.value == 0 ? 1 : 0);  // not what comes next
    slot.SetInteger(row.item, row.field, row.value);
    EXPECT_EQ(slot.GetInteger(row.item, row.field), row.value) << row.className << " field " << row.field;
  }
}

// Fills n characters with the alphabet over and over, so character 26 is 'a' again. Neighbouring
// characters differ, which makes a text that was shifted or cut in the wrong place compare
// unequal.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>('a' + k % 26);
  return s;
}

TEST(ChannelsAndReception, TextsKeepTheirCapacityAndNoMore) {
  DebugCapture capture;
  // Where a text is cut, the kept count is the field's maximum length plus one: 9 for CurrentTime
  // with 8, 51 for the channel name with 50, 201 for Description with 200. The rows with equal
  // numbers are texts that fit, among them CurrentTime filled exactly to its 9.
  struct {
    const char* className;
    int itemCount, item, field;
    unsigned int given, kept;
  } rows[] = {
      {"DBanner", 2, 1, DBanner::kCurrentTime, 9, 9},
      {"DBanner", 2, 1, DBanner::kCurrentTime, 12, 9},
      {"DBanner", 2, 0, DBanner::kDescription, 250, 201},
      {"DChannel", 113, 40, DChannel::kName, 26, 26},
      {"DChannel", 113, 40, DChannel::kName, 60, 51},
      {"DChannel", 113, 112, DChannel::kBroadcast, 9, 9},
      {"DScan", 1, 0, DScan::kAnaBroadcast, 8, 8},
      {"DStatus", 2, 1, DStatus::kTPSDemod, 12, 12},
      {"DStatus", 2, 1, DStatus::kCN, 40, 31},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.className) + " field " + std::to_string(row.field) + " given " +
                 std::to_string(row.given));
    const SetCase& c = CaseOf(row.className, row.itemCount);
    Subject subject(c);
    peloxx::IDataSlot& slot = subject.bench()->slot();
    // The set is new in each round, so this holds the tested field while it is still empty; the
    // comparison at the end depends on that.
    const Snapshot before = Take(c, subject.set());
    const std::string text = Pattern(row.given);
    slot.SetString(row.item, row.field, text.data(), row.given, peloxx::TextEncodingByte);
    unsigned int bytes = 0;
    TextEncoding e = static_cast<TextEncoding>(9);
    const char* got = static_cast<const char*>(slot.GetString(row.item, row.field, &bytes, &e));
    EXPECT_EQ(std::string(got, bytes), text.substr(0, row.kept));
    EXPECT_EQ(e, peloxx::TextEncodingByte);
    // For 12 given and 9 kept, index 9 is the first one outside the storage; for 26 given and 26
    // kept, index 26 is inside it but behind the text. Both must read 0, not a neighbour's
    // character.
    EXPECT_EQ(slot.GetChar(row.item, row.field, row.kept), 0);  // at the capacity or past the text
    // Nothing else changed: the other items' same field and this item's other fields.
    slot.SetString(row.item, row.field, "", 0, peloxx::TextEncodingByte);
    // The empty text has put the tested field back to its first state, so any difference left is a
    // character that the long write placed somewhere else.
    EXPECT_TRUE(Take(c, subject.set()) == before);
  }
}

TEST(ChannelsAndReception, ASixteenBitChannelNumberStaysInsideItsStorage) {
  DebugCapture capture;
  const SetCase& c = CaseOf("DChannel", 113);
  Subject subject(c);
  peloxx::IDataSlot& slot = subject.bench()->slot();
  // Neighbours on every side: the item's other texts, the next and the previous channel's number.
  for (int item : {4, 5, 6})
    for (int field : {DChannel::kNumber, DChannel::kName, DChannel::kBroadcast})
      slot.SetString(item, field, "neighbour", 9, peloxx::TextEncodingByte);
  // Taken after the neighbours are filled, so that damage to them shows as a change from
  // "neighbour" and is not lost among empty fields.
  const Snapshot before = Take(c, subject.set());
  std::vector<uint16_t> wide(40);
  for (size_t k = 0; k < wide.size(); ++k) wide[k] = static_cast<uint16_t>(0xFF10 + k);  // full-width digits on
  // The length is passed in bytes, so 40 characters of two bytes each make 80.
  slot.SetString(5, DChannel::kNumber, wide.data(), static_cast<unsigned int>(wide.size() * 2),
                 peloxx::TextEncodingUnicode);
  unsigned int bytes = 0;
  TextEncoding e = peloxx::TextEncodingByte;
  const void* got = slot.GetString(5, DChannel::kNumber, &bytes, &e);
  EXPECT_EQ(e, peloxx::TextEncodingUnicode);
  // The capacity counts characters, not bytes: Number has a maximum length of 20, keeps 21
  // characters and so answers 42 bytes. This check has to stop the test when it fails, because the
  // memory comparison below takes its length from the same value.
  ASSERT_EQ(bytes, 21u * 2);  // the capacity of 21 characters
  EXPECT_EQ(std::memcmp(got, wide.data(), bytes), 0);
  // Index 20 is the last character kept. Each value in the pattern is different, so this also
  // shows that the text was not shifted.
  EXPECT_EQ(slot.GetChar(5, DChannel::kNumber, 20), wide[20]);
  // This puts back the text the field had in the snapshot, in byte encoding again, so the
  // comparison can cover the entire set with the written field included.
  slot.SetString(5, DChannel::kNumber, "neighbour", 9, peloxx::TextEncodingByte);
  EXPECT_TRUE(Take(c, subject.set()) == before);
}

TEST(ChannelsAndReception, AFavouriteMarkWrittenThroughABindingIsAnnouncedOnceForItsChannelAlone) {
  DebugCapture capture;
  const SetCase& c = CaseOf("DChannel", 113);
  Subject subject(c);
  SlotBench& bench = *subject.bench();
  bench.Bind();
  // Taken once the binding is in place, as the state to expect; only the one changed value is
  // edited in below.
  Snapshot want = Take(c, subject.set());
  // Cleared last, so that calls recorded during the binding or the snapshot do not count as
  // announcements of the write.
  bench.control().calls.clear();
  bench.binding().SetInteger(12, DChannel::kIsFavorite, 1);
  // The whole list is compared, so a second notice, or one for another channel or field, fails as
  // well as a missing one.
  EXPECT_EQ(bench.control().calls,
            (std::vector<pelotest::RecordingControl::Call>{{peloxx::kUpdateData, 12, DChannel::kIsFavorite}}));
  // The snapshot lays integers out channel by channel with one place per field, so channel 12 and
  // field 3 are at 12 * 18 + 3 = 219. This needs the case table to have a row for every field, the
  // unnamed one too.
  want.integers[size_t(12) * c.fields.size() + DChannel::kIsFavorite] = 1;
  EXPECT_TRUE(Take(c, subject.set()) == want);
  bench.Unbind();
}

}  // namespace
}  // namespace datatest
