// The application classes' pattern on the channels' and the reception's sets: what a subclass
// replaces answers through the slot; names, types, limits and everything else stay the set's own,
// over the 0 items the application builds most of them with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "application_stand_ins.h"
#include "channel_reception_stand_ins.h"
#include "data_set_harness.h"
#include "pelo_data/table_data_set.h"

namespace datatest {
namespace {

// The length starts at 99 so that an answer which leaves it unset does not pass for an empty text.
// The string is built from pointer and byte count, without relying on a terminating zero, and it
// suits byte texts only, since the encoding is not asked for.
std::string TextOf(peloxx::IDataSlot& slot, int item, int field) {
  unsigned int bytes = 99;
  const char* p = static_cast<const char*>(slot.GetString(item, field, &bytes, nullptr));
  return std::string(p, bytes);
}

TEST(ChannelAndReceptionStandIns, TheBannerAnswersItsCountTextsAndLogoOverNoItems) {
  DebugCapture capture;
  auto* logo = new LogoStandIn;
  logo->Hold();
  // Written by the banner's destructor, so it has to outlive the block that holds the bench.
  bool destroyed = false;
  {
    SlotBench bench("DataBanner");
    auto* banner = new ListeningBanner(&bench.slot(), logo, &destroyed);
    // Set after construction on purpose: the banner reads this member at each GetString, so the
    // slot answers the new name without being told.
    banner->channelName = "NHK";
    peloxx::DataSlot& slot = bench.slot();
    EXPECT_EQ(slot.GetItemCount(), 1);
    EXPECT_EQ(TextOf(slot, 0, DBanner::kChannelName), "NHK");
    EXPECT_EQ(slot.GetImage(0, DBanner::kServiceLogo), logo);
    EXPECT_EQ(slot.GetImage(0, DBanner::kLCN), nullptr);
    // The set's own: names, types and limits; no storage behind the fields not computed.
    EXPECT_EQ(slot.GetDataSet()->GetFieldIndex("ServiceLogo"), DBanner::kServiceLogo);
    EXPECT_EQ(slot.GetDataSet()->GetFieldType("ChannelName"), 1);
    EXPECT_EQ(slot.GetMaxLength(0, DBanner::kChannelName), 20);
    EXPECT_EQ(slot.GetMaxValue(0, DBanner::kRawData), 10000);
    slot.SetString(0, DBanner::kNextEvent, "news", 4, peloxx::TextEncodingByte);
    // This compares addresses, not contents: with no item in the set the answer is the one shared
    // empty string, and the four bytes just written are dropped.
    EXPECT_EQ(slot.GetString(0, DBanner::kNextEvent, nullptr, nullptr), pelodata::EmptyString());
    slot.SetInteger(0, DBanner::kLCN, 12);
    // The banner does not replace the integer calls, so both go to the set with 0 items: the 12 is
    // not kept and the read gives 0.
    EXPECT_EQ(slot.GetInteger(0, DBanner::kLCN), 0);
    // One count for both faces: the root object's listener list holds it as well as the slot.
    peloxx::PELOList<peloxx::IEventListener, true> listeners;
    // The slot holds one count and the list adds a second. Hold below therefore answers 3, and
    // Release through the listener face answers 2, which shows that both faces work on the same
    // number.
    listeners.AddElement(banner);
    int handled = 1;
    static_cast<peloxx::IEventListener*>(banner)->OnEvent(7, &handled);
    EXPECT_EQ(banner->events, std::vector<unsigned int>{7});
    EXPECT_EQ(banner->Hold(), 3);
    EXPECT_EQ(static_cast<peloxx::IEventListener*>(banner)->Release(), 2);
    // This takes the list's count away and leaves the slot's, so the banner must still be alive
    // here and die only with the bench.
    listeners.ReleaseElements();
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
  logo->Release();
}

TEST(ChannelAndReceptionStandIns, TheChannelListCountsItsCurrentListAndKeepsItsValuesInTheSet) {
  DebugCapture capture;
  SlotBench bench("DataChannel");
  auto* list = new ChannelListStandIn(&bench.slot());
  peloxx::DataSlot& slot = bench.slot();
  EXPECT_EQ(slot.GetItemCount(), 40);
  slot.SetInteger(39, DChannel::kIsFavorite, 1);
  slot.SetString(39, DChannel::kName, "TEST", 4, peloxx::TextEncodingByte);
  EXPECT_EQ(list->DChannel::GetInteger(39, DChannel::kIsFavorite), 1);
  EXPECT_EQ(TextOf(slot, 39, DChannel::kName), "TEST");
  // A longer list later reaches the storage of all 113 channels, and no more.
  list->channels = 113;
  // Item 112 is the last of the 113 channels; 113 is one past it, so its write is ignored and its
  // read gives 0.
  slot.SetInteger(112, DChannel::kPhysicalNum, 62);
  EXPECT_EQ(slot.GetInteger(112, DChannel::kPhysicalNum), 62);
  slot.SetInteger(113, DChannel::kPhysicalNum, 62);
  EXPECT_EQ(slot.GetInteger(113, DChannel::kPhysicalNum), 0);
}

TEST(ChannelAndReceptionStandIns, TheScanAndTheStatusAnswerOneItemOfTheirOwnIntegers) {
  DebugCapture capture;
  struct {
    const char* slotName;
    peloxx::IDataSet* (*make)(peloxx::IDataSlot*);
    int field, value, min, max;
    int textField;
    const char* textName;
  } rows[] = {
      {"DataScan", [](peloxx::IDataSlot* s) -> peloxx::IDataSet* { return new ScanStandIn(s); }, DScan::kAnaFineTune,
       -25, -20, 20, DScan::kAnaBroadcast, "AnaBroadcast"},
      {"DataScan", [](peloxx::IDataSlot* s) -> peloxx::IDataSet* { return new ScanStandIn(s); }, DScan::kISDBChannel,
       27, 1, 113, DScan::kAnaBroadcast, "AnaBroadcast"},
      {"DataStatus", [](peloxx::IDataSlot* s) -> peloxx::IDataSet* { return new StatusStandIn(s); },
       DStatus::kCurrentMPSource, 300, 100, 600, DStatus::kCN, "CN"},
      {"DataStatus", [](peloxx::IDataSlot* s) -> peloxx::IDataSet* { return new StatusStandIn(s); },
       DStatus::kCurrentMPSourceString, 2, 0, 2, DStatus::kTPSDemod, "TPSDemod"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.slotName) + " field " + std::to_string(row.field));
    SlotBench bench(row.slotName);
    peloxx::IDataSet* set = row.make(&bench.slot());
    peloxx::DataSlot& slot = bench.slot();
    EXPECT_EQ(slot.GetItemCount(), 1);
    slot.SetInteger(0, row.field, row.value);
    EXPECT_EQ(slot.GetInteger(0, row.field), row.value);
    EXPECT_EQ(slot.GetInteger(1, row.field), 0);
    EXPECT_EQ(slot.GetMinValue(0, row.field), row.min);
    EXPECT_EQ(slot.GetMaxValue(0, row.field), row.max);
    // The set's text over its 0 items: the shared empty string, whatever is written.
    EXPECT_EQ(set->GetFieldType(row.textName), 1);
    slot.SetString(0, row.textField, "abc", 3, peloxx::TextEncodingByte);
    // Both results start at 9, which is not the expected answer, so the set must really write
    // them.
    unsigned int bytes = 9;
    peloxx::TextEncoding e = static_cast<peloxx::TextEncoding>(9);
    EXPECT_EQ(slot.GetString(0, row.textField, &bytes, &e), pelodata::EmptyString());
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(e, peloxx::TextEncodingByte);
    EXPECT_EQ(slot.GetInteger(0, row.textField), 0);
  }
}

TEST(ChannelAndReceptionStandIns, TheSourceListMadeWithOneEntryBuildsTheSetWithNone) {
  DebugCapture capture;
  SlotBench bench("DataSourceMP");
  auto* sources = new SourceStandIn(1, &bench.slot());
  peloxx::DataSlot& slot = bench.slot();
  EXPECT_EQ(slot.GetItemCount(), 1);
  // The qualified call goes past the replaced count and asks the set itself, which was built with
  // 0 items whatever the entry count.
  EXPECT_EQ(sources->DSource::GetItemCount(), 0);
  EXPECT_EQ(slot.GetInteger(0, DSource::kNameID), 10);
  EXPECT_EQ(slot.GetInteger(0, DSource::kIsValid), 1);
  // The name is computed as 10 plus the item, but item 1 is outside the single entry and gives 0,
  // not 11.
  EXPECT_EQ(slot.GetInteger(1, DSource::kNameID), 0);
  // A store reaches the set, which has no item: nothing changes.
  slot.SetInteger(0, DSource::kNameID, 5);
  EXPECT_EQ(slot.GetInteger(0, DSource::kNameID), 10);
  EXPECT_EQ(sources->DSource::GetInteger(0, DSource::kNameID), 0);
  EXPECT_EQ(slot.GetMaxValue(0, DSource::kNameID), 100);
  // Limits belong to the field, not the item: item 5 exists neither in the list nor in the set,
  // yet the maximum is answered.
  EXPECT_EQ(slot.GetMaxValue(5, DSource::kIsValid), 1);
  EXPECT_EQ(sources->GetFieldIndex("IsValid"), DSource::kIsValid);
  EXPECT_EQ(sources->GetFieldType("IsValid"), 0);
}

}  // namespace
}  // namespace datatest
