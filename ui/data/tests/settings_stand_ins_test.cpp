// The application classes' pattern on the settings' and the factory's sets: what a subclass
// replaces answers through the slot, the names, limits and everything else stay the set's.
#include <gtest/gtest.h>

#include <string>

#include "data_set_harness.h"
#include "settings_stand_ins.h"

namespace datatest {
namespace {

using peloxx::kUpdateData;
using Call = pelotest::RecordingControl::Call;

struct OneItemCase {
  const char* slotName;
  peloxx::IDataSet* (*make)(peloxx::IDataSlot* slot);
  int field;      // a field the stand-in answers
  int min, max;   // its limits, the set's
};

template <class S>
peloxx::IDataSet* MakeOn(peloxx::IDataSlot* slot) {
  return new S(slot);
}

TEST(SettingsStandIns, OneItemOfTheirOwnComesThroughTheSlotOverASetOfNone) {
  const OneItemCase cases[] = {
      {"DataAudio", &MakeOn<AudioStandIn>, DAudio::kBalance, -50, 50},
      {"DataScreen", &MakeOn<ScreenStandIn>, DScreen::kVZoom, 0, 20},
      {"DataVideo", &MakeOn<VideoStandIn>, DVideo::kValueStep, 1, 10},
      {"DataTime", &MakeOn<TimeStandIn>, DTime::kYear, 1950, 2100},
      {"DataFactoryWB", &MakeOn<WhiteBalanceStandIn>, DFactoryWB::kRedGain, -255, 255},
  };
  DebugCapture capture;
  for (const OneItemCase& c : cases) {
    SCOPED_TRACE(c.slotName);
    SlotBench bench(c.slotName);
    peloxx::IDataSet* set = c.make(&bench.slot());
    peloxx::DataSlot& slot = bench.slot();
    bench.Bind();
    EXPECT_EQ(slot.GetItemCount(), 1);
    // -42 is inside the limits of the audio row (-50 to 50) but below those of the time row (1950
    // to 2100). It reads back unchanged in both, so limits are reported to callers and not applied
    // to the write.
    bench.binding().SetInteger(0, c.field, -42);
    EXPECT_EQ(slot.GetInteger(0, c.field), -42);
    // The vector must match in full: one update for item 0 and this field, so a second
    // notification fails as surely as a missing one.
    EXPECT_EQ(bench.control().calls, (std::vector<Call>{{kUpdateData, 0, c.field}}));
    EXPECT_EQ(slot.GetMinValue(0, c.field), c.min);
    EXPECT_EQ(slot.GetMaxValue(0, c.field), c.max);
    // The set below has no items: what the stand-in leaves to it is neutral.
    EXPECT_EQ(slot.GetInteger(1, c.field), 0);
    EXPECT_EQ(set->GetFieldIndex("NoSuchField"), 0);
    // Starts at 9 so that the 0 below proves GetString wrote the size.
    unsigned int bytes = 9;
    slot.GetString(0, 0, &bytes, nullptr);
    EXPECT_EQ(bytes, 0u);
    bench.Unbind();
  }
}

TEST(SettingsStandIns, TheSetupAnswersNoItemsAndFallsBackToTheSetsIntegers) {
  DebugCapture capture;
  SlotBench bench("DataSetup");
  new SetupStandIn(&bench.slot());
  peloxx::DataSlot& slot = bench.slot();
  EXPECT_EQ(slot.GetItemCount(), 0);
  // An item count of zero does not keep the slot from asking the set, so the country code still
  // comes through for item 0.
  EXPECT_EQ(slot.GetInteger(0, DSetup::kCountry), SetupStandIn::kCountryCode);
  slot.SetInteger(0, DSetup::kParentalRating, 12);  // the set's own write: no item to keep it
  EXPECT_EQ(slot.GetInteger(0, DSetup::kParentalRating), 0);
  EXPECT_EQ(slot.GetMaxValue(0, DSetup::kParentalRating), 15);
  EXPECT_EQ(slot.GetMaxLength(0, DSetup::kSuperPIN), 4);
  EXPECT_EQ(slot.GetDataSet()->GetFieldType("SuperPIN"), 1);
}

TEST(SettingsStandIns, TheFactoryBuildsItsVersionTextWhileCharactersReachTheStoredOne) {
  DebugCapture capture;
  SlotBench bench("DataFactory");
  auto* factory = new ListeningFactory(&bench.slot());
  peloxx::DataSlot& slot = bench.slot();
  unsigned int bytes = 0;
  const char* text = static_cast<const char*>(slot.GetString(0, DFactory::kSoftwareVersion, &bytes, nullptr));
  EXPECT_EQ(std::string(text, bytes), "V3.07");
  EXPECT_EQ(slot.GetChar(0, DFactory::kSoftwareVersion, 0), 0);  // the stored string is empty
  // Goes to the stored string, six bytes at indexes 0 to 5. GetString keeps answering the built
  // text, so it takes GetChar to show what was stored.
  slot.SetString(0, DFactory::kSoftwareVersion, "stored", 6, peloxx::TextEncodingByte);
  slot.SetChar(0, DFactory::kSoftwareVersion, 0, 'S');
  EXPECT_EQ(slot.GetChar(0, DFactory::kSoftwareVersion, 0), 'S');
  EXPECT_EQ(slot.GetChar(0, DFactory::kSoftwareVersion, 5), 'd');
  factory->minor = 8;
  text = static_cast<const char*>(slot.GetString(0, DFactory::kSoftwareVersion, &bytes, nullptr));
  EXPECT_EQ(std::string(text, bytes), "V3.08");
  // Other texts are the set's.
  slot.SetString(0, DFactory::kJW, "JW-1", 4, peloxx::TextEncodingByte);
  text = static_cast<const char*>(slot.GetString(0, DFactory::kJW, &bytes, nullptr));
  EXPECT_EQ(std::string(text, bytes), "JW-1");
  int handled = 1;
  static_cast<peloxx::IEventListener*>(factory)->OnEvent(0x77, &handled);
  EXPECT_EQ(factory->events, std::vector<unsigned int>{0x77});
  EXPECT_EQ(handled, 0);
}

TEST(SettingsStandIns, AValueCurvesItemChoosesTheQuantity) {
  DebugCapture capture;
  SlotBench bench("DataFactoryValueCurve");
  new ValueCurveStandIn(&bench.slot());
  peloxx::DataSlot& slot = bench.slot();
  EXPECT_EQ(slot.GetItemCount(), 1);
  // All cells are written before any is read, so two cells sharing storage would show. With points
  // below 5, quantity * 10 + point is unique: quantity 3, point 4 gives 34.
  for (int quantity = 0; quantity < ValueCurveStandIn::kQuantities; ++quantity)
    for (int point = 0; point < 5; ++point) slot.SetInteger(quantity, point, quantity * 10 + point);
  for (int quantity = 0; quantity < ValueCurveStandIn::kQuantities; ++quantity)
    for (int point = 0; point < 5; ++point) EXPECT_EQ(slot.GetInteger(quantity, point), quantity * 10 + point);
  // Beyond the quantities: the set's five items, then nothing.
  slot.SetInteger(7, 0, 5);
  EXPECT_EQ(slot.GetInteger(7, 0), 0);
  EXPECT_EQ(slot.GetInteger(0, 5), 0);
  EXPECT_EQ(slot.GetMaxValue(6, 4), 255);
}

TEST(SettingsStandIns, TheHotKeysReachTheWhiteBalanceThroughItsSet) {
  DebugCapture capture;
  SlotBench wbBench("DataFactoryWB");
  SlotBench hotBench("DataFacHotKey");
  auto* wb = new WhiteBalanceStandIn(&wbBench.slot());
  new ListeningHotKey(&hotBench.slot(), wb);
  peloxx::DataSlot& hot = hotBench.slot();
  peloxx::DataSlot& balance = wbBench.slot();
  hotBench.Bind();
  struct Row {
    int hotKey, whiteBalance;
  } rows[] = {
      {DFacHotKey::kRDRV, DFactoryWB::kRedGain},     {DFacHotKey::kGDRV, DFactoryWB::kGreenGain},
      {DFacHotKey::kBDRV, DFactoryWB::kBlueGain},    {DFacHotKey::kRCUT, DFactoryWB::kRedOffset1},
      {DFacHotKey::kGCUT, DFactoryWB::kGreenOffset1}, {DFacHotKey::kBCUT, DFactoryWB::kBlueOffset1},
  };
  int value = -300;  // below every minimum: stored as given
  for (const Row& row : rows) {
    hotBench.control().calls.clear();
    hotBench.binding().SetInteger(0, row.hotKey, value);
    EXPECT_EQ(balance.GetInteger(0, row.whiteBalance), value) << row.hotKey;
    EXPECT_EQ(hot.GetInteger(0, row.hotKey), value) << row.hotKey;
    EXPECT_EQ(hotBench.control().calls, (std::vector<Call>{{kUpdateData, 0, row.hotKey}}));
    // The other direction: a write to the white balance shows in the hot key at once, so the hot
    // key keeps no stale copy.
    balance.SetInteger(0, row.whiteBalance, value + 1);
    EXPECT_EQ(hot.GetInteger(0, row.hotKey), value + 1) << row.hotKey;
    // Gives each row its own number, -300, -263, -226 and on to -115, so a hot key wired to
    // another row's field would read the wrong one.
    value += 37;
  }
  // The other fields are the hot-key set's own.
  hot.SetInteger(0, DFacHotKey::kIsFalsePowerOff, 1);
  EXPECT_EQ(hot.GetInteger(0, DFacHotKey::kIsFalsePowerOff), 1);
  EXPECT_EQ(balance.GetInteger(0, DFactoryWB::kWBIndex), 0);
  EXPECT_EQ(hot.GetMinValue(0, DFacHotKey::kBCUT), -255);
  hotBench.Unbind();
}

}  // namespace
}  // namespace datatest
