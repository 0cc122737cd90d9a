// The application classes' pattern on the guide's sets: what a subclass replaces answers through
// the slot, everything else is still the set's own.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "application_stand_ins.h"
#include "data_set_harness.h"

namespace datatest {
namespace {

TEST(ApplicationStandIns, TheServiceColumnAnswersItsOwnRowsAndLogosAndKeepsTheSetsTexts) {
  DebugCapture capture;
  SlotBench bench("DataEPGSerlist");
  auto* logo = new LogoStandIn;
  // The test takes its own count on the logo and gives it back on the last line, so the pointer
  // stays good for the comparisons in between.
  logo->Hold();
  auto* serlist = new SerlistStandIn(&bench.slot(), logo);
  serlist->SetRows(3);
  peloxx::DataSlot& slot = bench.slot();
  EXPECT_EQ(slot.GetItemCount(), 3);
  struct {
    int item, field;
    bool logo;
  } images[] = {{0, 3, true}, {2, 3, true}, {3, 3, false}, {-1, 3, false}, {0, 2, false}};
  // With three rows the logo belongs to field 3 of items 0 to 2. Item 3 is one past the end, -1
  // lies before the start and field 2 is another field, so those three must give null.
  for (const auto& row : images)
    EXPECT_EQ(slot.GetImage(row.item, row.field), row.logo ? logo : nullptr) << row.item << "," << row.field;
  // The set's own storage still has six rows for the texts.
  slot.SetString(5, DEPGSerlist::kSerName, "NHK", 3, peloxx::TextEncodingByte);
  unsigned int bytes = 0;
  const char* text = static_cast<const char*>(slot.GetString(5, DEPGSerlist::kSerName, &bytes, nullptr));
  EXPECT_EQ(std::string(text, bytes), "NHK");
  EXPECT_EQ(slot.GetDataSet()->GetFieldIndex("SerLogo"), DEPGSerlist::kSerLogo);
  logo->Release();
}

TEST(ApplicationStandIns, TheHourAxisReadsItemsModulo24ThroughTheSetsOwnRead) {
  DebugCapture capture;
  SlotBench bench("DataEPGHour");
  new HourStandIn(&bench.slot(), nullptr);
  peloxx::DataSlot& slot = bench.slot();
  // Each hour stores its own number, so a read tells which item it landed on: 24005 gives 5, and
  // INT_MAX, 2147483647, gives 7. Negative items are not wrapped but answer 0.
  for (int hour = 0; hour < 24; ++hour) slot.SetInteger(hour, 0, hour);
  struct {
    int item, want;
  } rows[] = {{0, 0}, {23, 23}, {24, 0}, {25, 1}, {24 * 1000 + 5, 5}, {INT_MAX, INT_MAX % 24}, {-1, 0}, {INT_MIN, 0}};
  for (const auto& row : rows) EXPECT_EQ(slot.GetInteger(row.item, 0), row.want) << row.item;
  slot.SetInteger(24, 0, 99);  // the set's own write: item 24 does not exist
  // Reads wrap, writes do not. Item 24 reads item 0, which still holds 0; had the write wrapped as
  // well, 99 would come back.
  EXPECT_EQ(slot.GetInteger(24, 0), 0);
}

TEST(ApplicationStandIns, TheListeningDetailHearsEventsAndKeepsTheSetsFields) {
  DebugCapture capture;
  // Declared outside the block because it is set when the detail is destroyed, which happens as
  // the bench goes out of scope.
  bool destroyed = false;
  {
    SlotBench bench("DataEPGDetail");
    auto* detail = new ListeningDetail(&bench.slot(), &destroyed);
    peloxx::IEventListener* listener = detail;
    int handled = 1;
    listener->OnEvent(0x1234, &handled);
    EXPECT_EQ(detail->events, std::vector<unsigned int>{0x1234});
    bench.slot().SetInteger(0, DEPGDetail::kEvent_Time, 99999999);
    EXPECT_EQ(bench.slot().GetInteger(0, DEPGDetail::kEvent_Time), 99999999);
    EXPECT_EQ(detail->GetFieldIndex("Rating"), DEPGDetail::kRating);
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace datatest
