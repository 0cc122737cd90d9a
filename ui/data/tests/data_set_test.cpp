// Every data set of the programme guide and the programme search through the shared checks, on
// its slot with its item count; then what the pattern promises about change notices and life.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "application_stand_ins.h"
#include "channel_reception_cases.h"
#include "data_set_harness.h"
#include "guide_search_cases.h"
#include "messages_state_cases.h"
#include "settings_factory_cases.h"
#include "pelo/object.h"
#include "pelo_data/DEPGCurSrc.h"
#include "pelo_data/DEPGDate.h"
#include "pelo_data/DEPGHour.h"
#include "pelo_data/DPSResult.h"

namespace datatest {
namespace {

using peloxx::kUpdateData;
using Call = pelotest::RecordingControl::Call;

class DataSetCase : public ::testing::TestWithParam<SetCase> {
 protected:
  // Reports of the bad indices the checks try go to a capture, not to the test's output.
  DebugCapture capture_;
};

TEST_P(DataSetCase, NamesResolveExactlyAndUnknownOnesGiveFieldZeroAsInteger) {
  Subject subject(GetParam());
  ExpectNames(GetParam(), subject.set());
}

TEST_P(DataSetCase, CountsAndLimitsAnswerForAnyItemAndWithNoItems) {
  Subject subject(GetParam());
  ExpectCountsAndLimits(GetParam(), subject);
  SetCase empty = GetParam();
  // The count in the case is what the factory receives, so changing the copy yields a set with no
  // items but the same fields and limits.
  empty.itemCount = 0;
  Subject none(empty);
  ExpectCountsAndLimits(empty, none);
}

TEST_P(DataSetCase, EveryCellKeepsItsOwnValue) {
  Subject subject(GetParam());
  ExpectCellsApart(GetParam(), subject);
}

TEST_P(DataSetCase, TextsAreCutAtTheirCapacityAndKeepTheirEncoding) {
  Subject subject(GetParam());
  ExpectTextRules(GetParam(), subject);
}

TEST_P(DataSetCase, BadIndicesAnswerNothingAndChangeNothing) {
  Subject subject(GetParam());
  ExpectBadIndicesChangeNothing(GetParam(), subject);
}

TEST_P(DataSetCase, RandomOperationsMatchAPlainModel) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    // The model begins empty for each seed, so the set has to be new as well.
    Subject subject(GetParam());
    RunAgainstModel(GetParam(), subject, seed, 4000);
  }
}

TEST_P(DataSetCase, TheSlotHoldsTheOnlyReference) {
  const SetCase& c = GetParam();
  Subject subject(c);
  peloxx::IDataSet& set = subject.set();
  if (subject.bench()) {
    EXPECT_EQ(subject.bench()->slot().GetDataSet(), &set);
    // Hold returns the new count, so 2 proves that exactly one reference existed before, the
    // slot's.
    EXPECT_EQ(set.Hold(), 2);
    EXPECT_EQ(set.Release(), 1);
  } else {
    EXPECT_EQ(set.Hold(), 2);  // the Subject's own reference and this one
    EXPECT_EQ(set.Release(), 1);
  }
}

TEST_P(DataSetCase, AWriteThroughABindingIsStoredAndAnnouncedOnce) {
  const SetCase& c = GetParam();
  // Without an item the last index would be -1, and without a slot there is no binding to write
  // through.
  if (!c.slotName || c.itemCount == 0) GTEST_SKIP() << "needs a slot and an item";
  Subject subject(c);
  SlotBench& bench = *subject.bench();
  // The control has to be bound before the first write, or no notice would reach it.
  bench.Bind();
  const int item = c.itemCount - 1;
  for (const FieldCase& f : c.fields) {
    if (f.type == kNone) continue;
    // Clearing the record before each write lets the comparison with a one-element list show that
    // exactly one notice came, for this cell and no other.
    bench.control().calls.clear();
    if (f.type == kInteger) {
      bench.binding().SetInteger(item, f.index, -7);
      EXPECT_EQ(subject.set().GetInteger(item, f.index), -7);
    } else {
      bench.binding().SetString(item, f.index, "on", 2, peloxx::TextEncodingByte);
      EXPECT_EQ(subject.set().GetChar(item, f.index, 1), 'n');
      EXPECT_EQ(bench.control().calls, (std::vector<Call>{{kUpdateData, item, f.index}})) << f.index;
      bench.control().calls.clear();
      // Changing a single character counts as a write of its own and must be announced again,
      // after the record was cleared above.
      bench.binding().SetChar(item, f.index, 0, 'i');
      EXPECT_EQ(subject.set().GetChar(item, f.index, 0), 'i');
    }
    EXPECT_EQ(bench.control().calls, (std::vector<Call>{{kUpdateData, item, f.index}})) << f.index;
  }
  bench.Unbind();
}

// The prefix of each instantiation keeps its test names apart from those of the other groups;
// within a group CaseName has to give a different name for each case.
INSTANTIATE_TEST_SUITE_P(GuideAndSearch, DataSetCase, ::testing::ValuesIn(GuideAndSearchCases()),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return CaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(ChannelsAndReception, DataSetCase, ::testing::ValuesIn(ChannelAndReceptionCases()),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return CaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(MessagesAndState, DataSetCase, ::testing::ValuesIn(MessagesAndStateCases()),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return CaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(SettingsAndFactory, DataSetCase, ::testing::ValuesIn(SettingsAndFactoryCases()),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return CaseName(info.param); });

// ---------------------------------------------------------------------------------------------

TEST(DataSetLife, ASlotOpensAndClosesItsSetWithItsBoundControlsAndDestroysWhatItLetsGo) {
  SlotBench bench("DataEPGHour");
  bool firstDestroyed = false, secondDestroyed = false;
  // The set attaches itself to the slot in its constructor, and the slot's reference is what keeps
  // it alive, so the test never deletes it.
  auto* first = new HourStandIn(&bench.slot(), &firstDestroyed);
  bench.Bind();
  // Binding the control activates the slot, which opens the set; removing the control closes it
  // again.
  EXPECT_EQ(first->opened, 1);
  bench.Unbind();
  EXPECT_EQ(first->closed, 1);
  // A set constructed on the same slot replaces the first, which nothing else holds.
  auto* second = new HourStandIn(&bench.slot(), &secondDestroyed);
  EXPECT_TRUE(firstDestroyed);
  EXPECT_EQ(bench.slot().GetDataSet(), second);
  EXPECT_FALSE(secondDestroyed);
  {
    SlotBench other("DataEPGHour");
    // This set shares its flag with second, which is still on the outer slot. The flag was false
    // just before, so it is the end of the inner bench that turns it true.
    new HourStandIn(&other.slot(), &secondDestroyed);  // the slot's end destroys it
  }
  EXPECT_TRUE(secondDestroyed);
}

TEST(DataSetLife, WithoutASlotTheCountStaysZeroAndReleasesBeyondItDestroyNothing) {
  bool destroyed = false;
  auto* set = new HourStandIn(nullptr, &destroyed);
  // A release at 0 must not run the count below zero or destroy the set, since nobody has held it
  // yet.
  EXPECT_EQ(set->Release(), 0);  // at 0: nothing happens
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(set->Hold(), 1);
  EXPECT_EQ(set->Hold(), 2);
  EXPECT_EQ(set->Release(), 1);
  EXPECT_FALSE(destroyed);
  // Going from 1 to 0 is what destroys the set, so the pointer must not be used after this line.
  EXPECT_EQ(set->Release(), 0);
  EXPECT_TRUE(destroyed);
}

TEST(DataSetLife, AListeningSetDiesOnlyWhenTheSlotAndTheListenerListBothLetGo) {
  // Both orders are tried because neither holder may destroy the set while the other still refers
  // to it.
  for (bool slotFirst : {true, false}) {
    SCOPED_TRACE(slotFirst ? "slot first" : "listeners first");
    bool destroyed = false;
    auto* slot = peloxx::peloCreateDataSlot("DataEPGDetail");
    slot->Hold();
    peloxx::PELOList<peloxx::IEventListener, true> listeners;  // as the root object keeps them
    auto* detail = new ListeningDetail(slot, &destroyed);
    listeners.AddElement(detail);
    // The slot and the listener list hold one reference each, so this one makes three.
    EXPECT_EQ(detail->Hold(), 3);
    // Released through the other interface on purpose: both bases must share a single count, or
    // the set would never reach zero or would reach it too early.
    EXPECT_EQ(static_cast<peloxx::IEventListener*>(detail)->Release(), 2);
    if (slotFirst) {
      slot->Release();
      EXPECT_FALSE(destroyed);
      listeners.ReleaseElements();
    } else {
      listeners.ReleaseElements();
      EXPECT_FALSE(destroyed);
      slot->Release();
    }
    EXPECT_TRUE(destroyed);
  }
}

TEST(DataSetLife, MoreItemsThanAnIndexCanReachAreRefusedBeforeTheSlotIsTouched) {
  SlotBench bench("DataEPGHour");
  bool destroyed = false;
  auto* kept = new HourStandIn(&bench.slot(), &destroyed);
  // Item indices are signed ints, so the largest usable count is 0x7FFFFFFF. The first value here
  // is one above that, the second the largest an unsigned int can hold.
  for (unsigned int count : {0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_THROW(new DEPGHour(count, &bench.slot()), std::bad_alloc) << count;
    // The refused constructor must not have replaced the set already on the slot, and the flag
    // below confirms that this set is still alive.
    EXPECT_EQ(bench.slot().GetDataSet(), kept);
  }
  EXPECT_FALSE(destroyed);
}

// ---------------------------------------------------------------------------------------------

TEST(DataSetReports, BadIndicesAndUnknownNamesAreReportedInOneLineWithoutContents) {
  DebugCapture capture;
  SlotBench bench("DataDEPGCurSrc");
  auto* set = new DEPGCurSrc(1, &bench.slot());
  // Gives the set some content, so that the exact comparison of the lines below also shows that no
  // stored text gets into a report.
  set->SetString(0, 0, "secret", 6, peloxx::TextEncodingByte);
  struct Row {
    const char* what;
    void (*call)(peloxx::IDataSet&);
    const char* line;  // null: nothing reported
  } rows[] = {
      {"bad item", [](peloxx::IDataSet& s) { s.GetInteger(1, 1); }, "DEPGCurSrc::GetInteger: no item 1 (1 items)"},
      {"negative item", [](peloxx::IDataSet& s) { s.GetString(-1, 0, nullptr, nullptr); },
       "DEPGCurSrc::GetString: no item -1 (1 items)"},
      {"bad field", [](peloxx::IDataSet& s) { s.SetInteger(0, 3, 1); }, "DEPGCurSrc::SetInteger: no field 3 (3 fields)"},
      {"field INT_MIN", [](peloxx::IDataSet& s) { s.GetMaxValue(0, INT_MIN); },
       "DEPGCurSrc::GetMaxValue: no field -2147483648 (3 fields)"},
      {"character at capacity", [](peloxx::IDataSet& s) { s.SetChar(0, 0, 31, 'x'); },
       "DEPGCurSrc::SetChar: character 31 beyond the capacity 31"},
      {"unknown name", [](peloxx::IDataSet& s) { s.GetFieldIndex("cursource"); },
       "DEPGCurSrc::GetFieldIndex: unknown field name \"cursource\""},
      {"unknown type name", [](peloxx::IDataSet& s) { s.GetFieldType("X\"\n"); },
       "DEPGCurSrc::GetFieldType: unknown field name \"X??\""},
      {"null name", [](peloxx::IDataSet& s) { s.GetFieldIndex(nullptr); }, "DEPGCurSrc::GetFieldIndex: no field name (null)"},
      {"long name cut", [](peloxx::IDataSet& s) { s.GetFieldIndex(std::string(300, 'n').c_str()); },
       "DEPGCurSrc::GetFieldIndex: unknown field name \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\""},
      {"a string read of an integer field is no fault", [](peloxx::IDataSet& s) { s.GetString(0, 1, nullptr, nullptr); },
       nullptr},
      {"a known name", [](peloxx::IDataSet& s) { s.GetFieldIndex("IsBook"); }, nullptr},
      {"reading past the text but within the capacity", [](peloxx::IDataSet& s) { s.GetChar(0, 0, 20); }, nullptr},
  };
  for (const Row& row : rows) {
    row.call(*set);
    // Take empties the capture, so each row sees only its own output. The reported rows all differ
    // in wording, so none is held back as a repeat of another.
    const std::vector<std::string> lines = capture.Take();
    if (row.line)
      EXPECT_EQ(lines, std::vector<std::string>{row.line}) << row.what;
    else
      EXPECT_TRUE(lines.empty()) << row.what;
  }
}

TEST(DataSetReports, RepeatsPrintOnlyAtPowersOfTwoAndAnyNameClassesReportNoNames) {
  DebugCapture capture;
  SlotBench bench("DataEPGDate");
  auto* set = new DEPGDate(8, &bench.slot());
  // Nine rounds print on the 1st, 2nd, 4th and 8th occurrence, and the ninth stays silent. The two
  // messages alternate, which shows that each has its own count.
  for (int k = 0; k < 9; ++k) {
    set->GetInteger(8, 0);
    set->GetChar(9, 0, 0);  // another report between the repeats
  }
  const std::vector<std::string> want = {
      "DEPGDate::GetInteger: no item 8 (8 items)",
      "DEPGDate::GetChar: no item 9 (8 items)",
      "DEPGDate::GetInteger: no item 8 (8 items) (seen 2 times)",
      "DEPGDate::GetChar: no item 9 (8 items) (seen 2 times)",
      "DEPGDate::GetInteger: no item 8 (8 items) (seen 4 times)",
      "DEPGDate::GetChar: no item 9 (8 items) (seen 4 times)",
      "DEPGDate::GetInteger: no item 8 (8 items) (seen 8 times)",
      "DEPGDate::GetChar: no item 9 (8 items) (seen 8 times)",
  };
  EXPECT_EQ(capture.Take(), want);
  // This class accepts any name as field 0, so there is no unknown name to report.
  EXPECT_EQ(set->GetFieldIndex("AnyName"), 0);
  EXPECT_TRUE(capture.Take().empty());
}

TEST(DataSetReports, TheShortTextsOfTheScreensComeBackWhole) {
  // The day label: 25 bytes keep 21 although the maximum length is 20.
  DebugCapture capture;
  SlotBench bench("DataEPGDate");
  new DEPGDate(8, &bench.slot());
  const char* label = "15(Mon)xxxxxxxxxxxxxxxxxxx";  // 26 bytes
  // Passes 25 of the label's 26 bytes, which is still 4 more than the field can keep.
  bench.slot().SetString(7, 0, label, 25, peloxx::TextEncodingByte);
  unsigned int bytes = 0;
  peloxx::TextEncoding e;
  const char* got = static_cast<const char*>(bench.slot().GetString(7, 0, &bytes, &e));
  EXPECT_EQ(bytes, 21u);
  // The text is rebuilt from the byte count, because a field filled to capacity has no NUL to end
  // it.
  EXPECT_EQ(std::string(got, bytes), std::string(label, 21));
  // The reported limit stays at 20, one less than what was stored, so it must not be used as the
  // length of the text.
  EXPECT_EQ(bench.slot().GetMaxLength(7, 0), 20);
  // In place: the same storage on every call.
  EXPECT_EQ(bench.slot().GetString(7, 0, nullptr, nullptr), got);
}

}  // namespace
}  // namespace datatest
