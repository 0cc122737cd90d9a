// The factory service pages: the shortcut page (drives, cut-offs, balance, modes, the reset to
// user defaults), the value curves and the white balance, over the recording fake.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "VDL.h"
#include "factory_bench.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tvtest/tvtest.h"

// The display layer's root pointer, which tvshell links from the device layer: this program
// installs its own tables (none until a test sets them).
VDLRoutine_t* pVDL = nullptr;

namespace {

using factorytest::TakeUpdates;

// The fixture shared by these tests: the bench base plus the factory sets, with short accessors
// for the pages under test. HotKeys() and WhiteBalance() dereference global pointers on each call,
// so a test that clears pFacWB has to look at the store itself and not go through WhiteBalance().
class FactoryService : public factorytest::FactoryBench {
 protected:
  void SetUp() override {
    FactoryBench::SetUp();
    MakeFactorySets();
    // Comes last, so that calls made while the bench and the sets are built are not in the list a
    // test compares.
    appfake::Reset();
  }
  DAppFacHotKey& HotKeys() { return *pMPFacHotKey; }
  DAppFactoryWB& WhiteBalance() { return *pFacWB; }
  DAppFactoryValueCurve& Curves() { return *curves_; }
};

// ----------------------------------------------------------------------------- white balance

// A factory store's white balance: gains and offsets as the store keeps them.
struct WhiteBalanceStore {
  int32_t r = 0, g = 0, b = 0, rOffset = 0, gOffset = 0, bOffset = 0;
  int32_t rangeIndex = 0;
  void Install() {
    namespace on = appfake::on;
    // Each handler keeps the address of one member, so the fake reads and writes this very store.
    // The store must therefore stay in place for as long as the handlers can be called.
    auto bind = [](int32_t* v, std::function<int(int32_t*)>& get, std::function<int(int32_t)>& set) {
      get = [v](int32_t* out) {
        *out = *v;
        return 0;
      };
      set = [v](int32_t value) {
        *v = value;
        return 0;
      };
    };
    bind(&r, on::APP_FAC_GetRGain, on::APP_FAC_SetRGain);
    bind(&g, on::APP_FAC_GetGGain, on::APP_FAC_SetGGain);
    bind(&b, on::APP_FAC_GetBGain, on::APP_FAC_SetBGain);
    bind(&rOffset, on::APP_FAC_GetROffset, on::APP_FAC_SetROffset);
    bind(&gOffset, on::APP_FAC_GetGOffset, on::APP_FAC_SetGOffset);
    bind(&bOffset, on::APP_FAC_GetBOffset, on::APP_FAC_SetBOffset);
    // Only the read is served from the store. A write of the index leaves rangeIndex as it was,
    // and the tests see it in the list of calls instead.
    on::APP_FAC_GetVideoMinMaxIndex = [this](int32_t* out) {
      *out = rangeIndex;
      return 0;
    };
  }
};

// Each row seeds the store, reads the field, writes it and reads it back, using a different item
// number each time (0, 3 and 7) to show that the item has no influence. The plain and "Normal"
// fields of a colour lead to the same stored number.
TEST_F(FactoryService, WhiteBalanceFieldsReachTheStore) {
  WhiteBalanceStore store;
  store.Install();
  struct Case {
    int field;
    // A pointer to member, so that one loop can check any of the six stored numbers.
    int32_t WhiteBalanceStore::*value;
    // Added to the stored number on a read and taken off on a write.
    int shift;
  };
  const Case cases[] = {
      {DFactoryWB::kRedGain, &WhiteBalanceStore::r, 0},          {DFactoryWB::kRGainNormal, &WhiteBalanceStore::r, 0},
      {DFactoryWB::kGreenGain, &WhiteBalanceStore::g, 0},        {DFactoryWB::kGGainNormal, &WhiteBalanceStore::g, 0},
      {DFactoryWB::kBlueGain, &WhiteBalanceStore::b, 0},         {DFactoryWB::kBGainNormal, &WhiteBalanceStore::b, 0},
      {DFactoryWB::kRedOffset1, &WhiteBalanceStore::rOffset, 0}, {DFactoryWB::kGreenOffset1, &WhiteBalanceStore::gOffset, 0},
      {DFactoryWB::kBlueOffset1, &WhiteBalanceStore::bOffset, 0},
      {DFactoryWB::kROffsetNormal, &WhiteBalanceStore::rOffset, 127},
      {DFactoryWB::kGOffsetNormal, &WhiteBalanceStore::gOffset, 127},
      {DFactoryWB::kBOffsetNormal, &WhiteBalanceStore::bOffset, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A negative seed shows that the sign survives the read, and it differs from the 127 written
    // next, so a lost write cannot pass.
    store.*c.value = -20;
    EXPECT_EQ(WhiteBalance().GetInteger(0, c.field), -20 + c.shift);
    WhiteBalance().SetInteger(3, c.field, 127);  // the item is not looked at
    // Without a shift the store holds 127; with the shift of 127 it holds 0.
    EXPECT_EQ(store.*c.value, 127 - c.shift);
    EXPECT_EQ(WhiteBalance().GetInteger(7, c.field), 127);
  }
  // Asked once after the loop, so the count covers the writes of all the rows.
  EXPECT_EQ(TakeUpdates(whiteBalanceBench_), 0u);  // gains and offsets redraw nothing
  // The worked values: ROffsetNormal 127 is offset 0; an offset of -20 reads 107 there.
  WhiteBalance().SetInteger(0, DFactoryWB::kROffsetNormal, 127);
  EXPECT_EQ(store.rOffset, 0);
  store.rOffset = -20;
  EXPECT_EQ(WhiteBalance().GetInteger(0, DFactoryWB::kRedOffset1), -20);
  EXPECT_EQ(WhiteBalance().GetInteger(0, DFactoryWB::kROffsetNormal), 107);
}

// The index is read from the video range index alone, but a write goes to two places, the
// white-balance index first. The comparison of the call list fixes that order as well as the
// values.
TEST_F(FactoryService, WhiteBalanceIndexSetsBothPanelIndexesAndRedraws) {
  WhiteBalanceStore store;
  store.rangeIndex = 4;
  store.Install();
  EXPECT_EQ(WhiteBalance().GetInteger(0, DFactoryWB::kWBIndex), 4);
  // Clears the record after the read, so that the next comparison holds only what the write does.
  appfake::Reset();
  WhiteBalance().SetInteger(0, DFactoryWB::kWBIndex, 2);
  EXPECT_EQ(appfake::Calls(), (std::vector<std::string>{"APP_FAC_SetWBIndex(2)", "APP_FAC_SetVideoMinMaxIndex(2)"}));
  EXPECT_EQ(TakeUpdates(whiteBalanceBench_), 1u);
  EXPECT_EQ(WhiteBalance().GetItemCount(), 1);
  // Offsets 2 and fields past the index read 0 and keep nothing.
  appfake::Reset();
  // The last two numbers lie outside the served fields, one above and one below.
  const int unserved[] = {DFactoryWB::kRedOffset2, DFactoryWB::kGreenOffset2, DFactoryWB::kBlueOffset2, 16, -1};
  for (int field : unserved) {
    WhiteBalance().SetInteger(0, field, 9);
    EXPECT_EQ(WhiteBalance().GetInteger(0, field), 0) << field;
  }
  // Covers the reads as well as the writes: an unserved field is answered without asking the
  // store.
  EXPECT_TRUE(appfake::Calls().empty());
}

// ----------------------------------------------------------------------------- shortcut page

TEST_F(FactoryService, DrivesAndCutOffsAreTheWhiteBalanceGainsAndOffsets) {
  WhiteBalanceStore store;
  store.Install();
  const std::pair<int, int> pairs[] = {
      {DFacHotKey::kRDRV, DFactoryWB::kRedGain},     {DFacHotKey::kGDRV, DFactoryWB::kGreenGain},
      {DFacHotKey::kBDRV, DFactoryWB::kBlueGain},    {DFacHotKey::kRCUT, DFactoryWB::kRedOffset1},
      {DFacHotKey::kGCUT, DFactoryWB::kGreenOffset1}, {DFacHotKey::kBCUT, DFactoryWB::kBlueOffset1},
  };
  // Counts up before each use, so the pairs write 11 to 16 one way and 111 to 116 the other. No
  // two pairs share a number, so a shortcut wired to the wrong colour shows up.
  int value = 10;
  for (const auto& [hotKey, whiteBalance] : pairs) {
    SCOPED_TRACE(hotKey);
    HotKeys().SetInteger(0, hotKey, ++value);
    EXPECT_EQ(WhiteBalance().GetInteger(0, whiteBalance), value);
    // The opposite direction: a change made on the white balance page is seen by the shortcut at
    // once, so the shortcut keeps no copy of its own.
    WhiteBalance().SetInteger(0, whiteBalance, value + 100);
    EXPECT_EQ(HotKeys().GetInteger(0, hotKey), value + 100);
  }
}

TEST_F(FactoryService, BeforeTheWhiteBalanceSetExistsTheDrivesReadZero) {
  // The shortcut page is made before the description's start-up, the white balance after it: a
  // start-up script that reads or writes a drive finds no white-balance set yet.
  WhiteBalanceStore store;
  // Not 0 and not the 5 written below, so both a read and a write that reached the store would be
  // noticed.
  store.r = 77;
  store.Install();
  // From here on the shortcut page has no white-balance set to pass the drives to. It has to check
  // the pointer on each access.
  pFacWB = nullptr;
  HotKeys().SetInteger(0, DFacHotKey::kRDRV, 5);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::kRDRV), 0);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::kBCUT), 0);
  EXPECT_EQ(store.r, 77);
  EXPECT_TRUE(appfake::Calls().empty());
}

// The shortcuts for balance and power consumption work through slots found by name. With the slots
// gone a write is dropped and a read answers 0. The sets themselves are still held by the bench,
// which is why their write lists can be looked at.
TEST_F(FactoryService, WithoutTheSoundAndSetupSlotsTheirShortcutsDoNothing) {
  root_->slots.erase("DataAudio");
  root_->slots.erase("DataSetup");
  HotKeys().SetInteger(0, DFacHotKey::khkoptbal, 1);
  HotKeys().SetInteger(0, DFacHotKey::khkAUTO, 1);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkoptbal), 0);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkAUTO), 0);
  EXPECT_TRUE(audio_->writes.empty());
  EXPECT_TRUE(setup_->writes.empty());
}

// A write of 0 gives balance -50, 1 gives 0, and any other number tried gives 50: 7 and -1 both
// end at 50 and read back as 2. The read maps -50, 0 and 50 to 0, 1 and 2.
TEST_F(FactoryService, BalanceShortcutSetsThreePositions) {
  const int kBalance = DAudio::kBalance;
  // The field number used below must be the one the name "Balance" leads to; otherwise the test
  // stops here, since its later checks would look at another field.
  ASSERT_EQ(AudioSlot().GetDataSet()->GetFieldIndex("Balance"), kBalance);
  struct Case {
    int written, balance, readBack;
  };
  const Case cases[] = {{1, 0, 1}, {7, 50, 2}, {0, -50, 0}, {2, 50, 2}, {-1, 50, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    HotKeys().SetInteger(0, DFacHotKey::khkoptbal, c.written);
    EXPECT_EQ(AudioSlot().GetInteger(0, kBalance), c.balance);
    EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkoptbal), c.readBack);
    // Taken in each round, so every write must redraw the shortcut page exactly once, also when
    // the balance stays at 50.
    EXPECT_EQ(TakeUpdates(hotKeyBench_), 1u);
  }
  // A balance set in the sound menu that is none of the three reads 0.
  AudioSlot().SetInteger(0, kBalance, -20);
  // The same answer as for -50, so a reader of this field cannot tell the two apart.
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkoptbal), 0);
}

// Writes are checked by the calls they make, reads by what the field answers afterwards. The two
// mode fields pass on only the low byte of a write: 0x101 becomes 1 and 0x200 becomes 0. On a read
// any non-zero mode counts as 1.
TEST_F(FactoryService, ModesOptionAndAgeingColour) {
  uint8_t factoryMode = 0, ageing = 0;
  appfake::on::APP_FAC_GetFacMMode = [&factoryMode](uint8_t* out) {
    *out = factoryMode;
    return 0;
  };
  appfake::on::APP_FAC_GetAgingMode = [&ageing](uint8_t* out) {
    *out = ageing;
    return 0;
  };
  struct Case {
    int field;
    int value;
    // The exact calls expected from the write; an empty list means that it must reach none.
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {DFacHotKey::khkgreenM, 0x101, {"APP_FAC_SetFacMMode(1)"}},
      {DFacHotKey::khkredM, 0x200, {"APP_FAC_SetAgingMode(0)"}},
      {DFacHotKey::khkS2, 3, {"APP_FAC_ShowAgingColor(3)"}},
      {DFacHotKey::khkoptav, 9, {}},
      {DFacHotKey::kIsFalsePowerOff, 1, {}},
      {DFacHotKey::kKEYM, 1, {}},
      {DFacHotKey::ktest, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Each row starts with an empty record, and the two mode readers are set again after the
    // reset, in that order.
    appfake::Reset();
    appfake::on::APP_FAC_GetFacMMode = [&factoryMode](uint8_t* out) {
      *out = factoryMode;
      return 0;
    };
    appfake::on::APP_FAC_GetAgingMode = [&ageing](uint8_t* out) {
      *out = ageing;
      return 0;
    };
    HotKeys().SetInteger(0, c.field, c.value);
    EXPECT_EQ(appfake::Calls(), c.calls);
  }
  // These two were written in the loop and read back unchanged after further resets of the fake,
  // so their values do not depend on its record.
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkS2), 3);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkoptav), 9);
  // A 1 was written to both of these fields in the loop, yet they read 0: the write is not kept.
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::kKEYM), 0);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::ktest), 0);
  // A mode other than 1, to show that the field answers yes or no and not the raw byte.
  factoryMode = 0x40;
  ageing = 0;
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkgreenM), 1);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkredM), 0);
  ageing = 2;
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkredM), 1);
  appfake::on::APP_SYS_IsSystemInFalsePowerOffMode = [] { return 1; };
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::kIsFalsePowerOff), 1);
}

// The value passes unchanged in both directions, 2 on the read and 1 on the write, and lives in
// the setup set.
TEST_F(FactoryService, PowerConsumptionIsTheSetupField) {
  ASSERT_EQ(SetupSlot().GetDataSet()->GetFieldIndex("PowerConsumption"), DSetup::kPowerConsumption);
  SetupSlot().SetInteger(0, DSetup::kPowerConsumption, 2);
  EXPECT_EQ(HotKeys().GetInteger(0, DFacHotKey::khkAUTO), 2);
  HotKeys().SetInteger(0, DFacHotKey::khkAUTO, 1);
  EXPECT_EQ(SetupSlot().GetInteger(0, DSetup::kPowerConsumption), 1);
}

// OnEvent has two answers: its return value tells whether the event stops here, and the result is
// set only for some events. Only the first event tried sets a result, which follows the path the
// system reports.
TEST_F(FactoryService, ShortcutEvents) {
  struct Case {
    unsigned int event;
    int cs1;
    int returns, result;
  };
  const Case cases[] = {
      {0xF1000002, 1, 1, 1},   // CS path 1
      {0xF1000002, 0, 1, 0},   // CS path 2: answers 0 and still stops the event
      {0xF1000006, 0, 1, -7},  // stops the event, nothing else
      {0xF1000005, 0, 0, -7},  {0xF0000041, 0, 0, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    appfake::Reset();
    appfake::on::APP_Win_IsCS1TV = [&c] { return c.cs1; };
    // Neither 0 nor 1, so a result that the page left untouched can be told from one it set.
    int result = -7;
    EXPECT_EQ(HotKeys().OnEvent(c.event, &result), c.returns);
    EXPECT_EQ(result, c.result);
  }
}

// The display layer as the reset sees it: Misc Power records its mode and the moment.
struct PowerRecord {
  // One entry for each call, so the list shows how often the function ran as well as with which
  // mode.
  std::vector<uint32_t> modes;
  uint64_t monotonicMs = 0;
  // The length of the fake's call list at that moment. If it equals the final length, no
  // application call came later.
  size_t callsBefore = 0;
  int resultSeen = 0;  // the event's result when the records are written
  // Points at the result variable of the test that is running, or is null when nobody wants it
  // recorded.
  const int* result = nullptr;
};
// Global because the display table takes a plain function, which has no argument through which a
// test could pass its own record.
PowerRecord g_power;
VDL_RESULT RecordPower(uint32_t mode) {
  g_power.modes.push_back(mode);
  g_power.monotonicMs = plat::GetClock().MonotonicMs();
  g_power.callsBefore = appfake::Calls().size();
  if (g_power.result) g_power.resultSeen = *g_power.result;
  return 0;
}

// The order is checked in three ways: by the list of application calls, by the number of calls
// already made when a set is written, and by the clock. The waiting time is simulated, so the test
// can ask for the exact millisecond.
TEST_F(FactoryService, ResetToUserDefaultsRunsItsStepsInOrderAndWaitsBeforeWriting) {
  plat::JumpingClock clock;  // the settle time passes at once, in order
  plat::SetClock(&clock);
  // Everything but the Power entry stays null, so this is the only display function the reset can
  // use here.
  VDLMisc_t misc = {};
  misc.Power = RecordPower;
  VDLRoutine_t vdl = {};
  vdl.Misc = &misc;
  VDLRoutine_t* const saved = pVDL;
  pVDL = &vdl;
  // The record is global and may hold entries of an earlier test.
  g_power = PowerRecord{};

  const std::string flag = plat::Path("/etc/backup/VolumeFlag.txt");
  // The file has to exist first, or its absence at the end would prove nothing.
  tvtest::WriteFile(flag, "1");
  // The volume, the language and the factory option start away from their reset values (80 against
  // 30, 1 against 0, 0 against 1), so each step has something to change.
  AudioSlot().SetInteger(0, DAudio::kLSVolume, 80);
  SetupSlot().SetInteger(0, DSetup::kMenuLanguage, 1);
  factoryBench_.slot().GetDataSet()->SetInteger(0, DFactory::kFacOption_Fac, 0);
  appfake::Reset();

  // The preparation above wrote to these sets too; only the writes of the reset may remain in the
  // lists.
  audio_->writes.clear();
  setup_->writes.clear();
  int result = -7;
  g_power.result = &result;
  uint64_t restoredAt = 0;
  // Notes the time of the first step, which shows below that the wait does not come before it.
  appfake::on::APP_SYS_RestoreUserSetting = [&restoredAt] {
    restoredAt = plat::GetClock().MonotonicMs();
    return 0;
  };
  const uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(HotKeys().OnEvent(0xF1000004, &result), 1);
  EXPECT_EQ(result, 1);

  // 1. the user settings first, then 2. the toolkit configuration, 4. the factory option,
  // 5. the factory mode off through the page's own field.
  EXPECT_EQ(appfake::Calls(), (std::vector<std::string>{"APP_SYS_RestoreUserSetting()", "APP_CFG_Reset()",
                                                         "APP_FAC_SetFacOption(1)", "APP_FAC_SetFacMMode(0)"}));
  // 3. the speaker volume after the configuration (2 calls) and before the factory option;
  // 6. the menu language after the factory mode (4 calls).
  using AudioWrite = factorytest::Noting<DAudio>::Write;
  using SetupWrite = factorytest::Noting<DSetup>::Write;
  // The third number of a write is the count of application calls made before it. Here it is 2,
  // for the restore and the configuration reset.
  EXPECT_TRUE(audio_->writes == (std::vector<AudioWrite>{{DAudio::kLSVolume, 30, 2}}));
  EXPECT_TRUE(setup_->writes == (std::vector<SetupWrite>{{DSetup::kMenuLanguage, 0, 4}}));
  EXPECT_EQ(AudioSlot().GetInteger(0, DAudio::kLSVolume), 30);
  EXPECT_EQ(SetupSlot().GetInteger(0, DSetup::kMenuLanguage), 0);
  // 7. the volume flag is gone; 8. the wait of 3000 ms; 10. every changed record written after it.
  struct stat st;
  EXPECT_NE(stat(flag.c_str(), &st), 0);
  // No time has passed before the first step; the whole wait lies after it.
  EXPECT_EQ(restoredAt, start);
  // Exactly one call, with mode 1.
  EXPECT_EQ(g_power.modes, std::vector<uint32_t>{1});
  EXPECT_EQ(g_power.resultSeen, 1);  // 9. the answer is set before the records are written
  EXPECT_EQ(g_power.monotonicMs - start, DAppFacHotKey::kResetSettleMs);
  // The comparison above would hold for any settle time, so the number itself is fixed here.
  EXPECT_EQ(DAppFacHotKey::kResetSettleMs, 3000u);
  // All the application calls were made before the records are written, none after.
  EXPECT_EQ(g_power.callsBefore, appfake::Calls().size());

  // The result variable and the clock end with this test while the globals that point at them live
  // on, so both pointers are cleared and the display table is put back.
  g_power.result = nullptr;
  pVDL = saved;
  plat::SetClock(nullptr);
}

// Neither the missing file nor the missing Misc table may stop the reset: the event still answers
// 1 and the user settings are still restored once.
TEST_F(FactoryService, ResetWithoutAVolumeFlagOrADisplayLayerStillFinishes) {
  plat::JumpingClock clock;
  plat::SetClock(&clock);
  VDLRoutine_t vdl = {};  // before the display layer's start-up: no Misc table
  VDLRoutine_t* const saved = pVDL;
  pVDL = &vdl;
  // The outcome is ignored, since the file may already be absent.
  unlink(plat::Path("/etc/backup/VolumeFlag.txt").c_str());
  int result = 0;
  EXPECT_EQ(HotKeys().OnEvent(0xF1000004, &result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(appfake::CallsTo("APP_SYS_RestoreUserSetting").size(), 1u);
  pVDL = saved;
  plat::SetClock(nullptr);
}

// ----------------------------------------------------------------------------- value curves

// The factory store's seven curves, five points each.
struct CurveStore {
  // Indexed by curve, then by point. The curve number is the item number of the page.
  int32_t points[7][5] = {};
  std::vector<std::string> writes;
  void Install() {
    namespace on = appfake::on;
    // Both tables follow the item numbers, from volume at 0 to backlight at 6. A change of order
    // in one has to be made in the other, or a curve would be written to one place and read from
    // another.
    std::function<int(int32_t*)>* reads[7] = {&on::APP_FAC_GetVolumeData,    &on::APP_FAC_GetBrightnessData,
                                              &on::APP_FAC_GetContrastData,  &on::APP_FAC_GetColorData,
                                              &on::APP_FAC_GetHueData,       &on::APP_FAC_GetSharpnessData,
                                              &on::APP_FAC_GetBacklightData};
    std::function<int(int32_t*)>* stores[7] = {&on::APP_FAC_SetVolumeData,    &on::APP_FAC_SetBrightnessData,
                                               &on::APP_FAC_SetContrastData,  &on::APP_FAC_SetColorData,
                                               &on::APP_FAC_SetHueData,       &on::APP_FAC_SetSharpnessData,
                                               &on::APP_FAC_SetBacklightData};
    for (int curve = 0; curve < 7; ++curve) {
      *reads[curve] = [this, curve](int32_t* out) {
        // Copies five numbers whatever the caller asked for, so the buffer passed in must have
        // room for a whole curve.
        std::copy(points[curve], points[curve] + 5, out);
        return 0;
      };
      *stores[curve] = [this, curve](int32_t* in) {
        std::copy(in, in + 5, points[curve]);
        return 0;
      };
    }
  }
};

// Brightness and hue (items 1 and 4) are stored as four times the menu value less 511, the others
// as they are. Brightness 200 is stored as 800 - 511 = 289 and reads back as (289 + 511) / 4 =
// 200. Numbers outside the menu range take the same path: -3 is stored as -523.
TEST_F(FactoryService, CurvePointsKeepTheMenuScale) {
  CurveStore store;
  store.Install();
  struct Case {
    int item, field, written;
    int32_t stored;
  };
  const Case cases[] = {
      {0, 0, 12, 12},    {0, 4, 100, 100},  {1, 2, 200, 289}, {1, 0, 0, -511},  {1, 4, -3, -523},
      {2, 3, 70, 70},    {3, 1, 33, 33},    {4, 2, 50, -311}, {5, 4, 90, 90},   {6, 1, 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + "/" + std::to_string(c.field));
    Curves().SetInteger(0 + c.item, c.field, c.written);
    EXPECT_EQ(store.points[c.item][c.field], c.stored);
    EXPECT_EQ(Curves().GetInteger(c.item, c.field), c.written);
  }
  // The wide scale reads back rounding towards minus infinity.
  store.points[1][0] = -600;
  // (-600 + 511) / 4 is -22.25, which gives -23; cutting off the fraction would give -22.
  EXPECT_EQ(Curves().GetInteger(1, 0), -23);
  store.points[4][3] = -510;
  // (-510 + 511) / 4 is a quarter, which rounds down to 0.
  EXPECT_EQ(Curves().GetInteger(4, 3), 0);
  // Points past the curve: the hue curve's stored 0 reads 127, the volume curve's 0.
  EXPECT_EQ(Curves().GetInteger(4, 5), 127);
  EXPECT_EQ(Curves().GetInteger(0, 5), 0);
  EXPECT_EQ(Curves().GetInteger(0, -1), 0);
  // Curves past the seven read 0.
  EXPECT_EQ(Curves().GetInteger(7, 0), 0);
  EXPECT_EQ(Curves().GetInteger(-1, 0), 0);
  // The page reports one item although seven item numbers are served, so the count cannot be used
  // as the limit for a curve number.
  EXPECT_EQ(Curves().GetItemCount(), 1);
}

TEST_F(FactoryService, ExtremeValuesWrapLikeTheStoresWordsInsteadOfOverflowing) {
  // Any value reaches SetInteger (limits only advise the controls); the scale changes must not
  // overflow a signed int on the way (the sanitizers stop the program if they do).
  WhiteBalanceStore wb;
  wb.Install();
  WhiteBalance().SetInteger(0, DFactoryWB::kROffsetNormal, INT32_MIN);
  // The subtraction is done in unsigned arithmetic, where wrapping is defined: the result is
  // 2147483521.
  EXPECT_EQ(wb.rOffset, static_cast<int32_t>(static_cast<uint32_t>(INT32_MIN) - 127u));
  wb.gOffset = INT32_MAX;
  EXPECT_EQ(WhiteBalance().GetInteger(0, DFactoryWB::kGOffsetNormal),
            static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 127u));
  CurveStore curves;
  curves.Install();
  Curves().SetInteger(DAppFactoryValueCurve::kBrightness, 1, INT32_MAX);
  // The product is formed in 64 bits and then cut to its low 32, which leaves -515.
  EXPECT_EQ(curves.points[DAppFactoryValueCurve::kBrightness][1],
            static_cast<int32_t>(static_cast<int64_t>(INT32_MAX) * 4 - 511));
  curves.points[DAppFactoryValueCurve::kHue][0] = INT32_MAX;
  // Here the sum is widened first and the shift brings it back into range, so nothing wraps: the
  // answer is 536871039.
  EXPECT_EQ(Curves().GetInteger(DAppFactoryValueCurve::kHue, 0), static_cast<int>((int64_t{INT32_MAX} + 511) >> 2));
}

TEST_F(FactoryService, AFailedCurveReadAnswersZero) {
  appfake::on::APP_FAC_GetContrastData = [](int32_t* out) {
    // The handler fills the buffer and still reports failure, so a 0 proves that the return code
    // decides and not the buffer.
    out[2] = 66;
    return -1;
  };
  EXPECT_EQ(Curves().GetInteger(DAppFactoryValueCurve::kContrast, 2), 0);
}

// A write to a picture curve first makes the user mode (0) current, copying the custom data if
// another mode was active. Then the curve is read, changed and stored, and last the live setting
// moves to the position of the changed point. The five points stand at 0, 25, 50, 75 and 100.
TEST_F(FactoryService, APictureCurveWriteMovesTheLiveSettingInTheUserMode) {
  CurveStore store;
  store.Install();
  int32_t pictureMode = 2;
  appfake::on::APP_Video_GetPictureMode = [&pictureMode](int, int32_t* out) {
    *out = pictureMode;
    return 0;
  };
  // Answers 40 for a step of 0, which is how the present value is asked for. Point 3 stands at 75,
  // so the second call must carry 75 - 40 = 35, whatever value was written to the point.
  appfake::on::APP_Video_AdjustContrast = [](int, int step, int32_t* out) {
    *out = 40 + step;
    return 0;
  };
  Curves().SetInteger(DAppFactoryValueCurve::kContrast, 3, 80);
  EXPECT_EQ(appfake::Calls(),
            (std::vector<std::string>{"APP_Video_GetPictureMode(0, &)", "APP_Video_ResetCustomData(0)",
                                      "APP_Video_SetPictureMode(0, 0)", "APP_FAC_GetContrastData(&)",
                                      "APP_FAC_SetContrastData(&)", "APP_Video_AdjustContrast(0, 0, &)",
                                      "APP_Video_AdjustContrast(0, 35, &)"}));
  EXPECT_EQ(store.points[DAppFactoryValueCurve::kContrast][3], 80);

  // Already in the user mode: no copy; each picture curve moves its own setting.
  pictureMode = 0;
  struct Case {
    int item, field;
    const char* adjust;
  };
  const Case cases[] = {
      {DAppFactoryValueCurve::kBrightness, 0, "APP_Video_AdjustBrightness(0, -50, &)"},
      {DAppFactoryValueCurve::kColour, 4, "APP_Video_AdjustSaturation(0, 50, &)"},
      {DAppFactoryValueCurve::kHue, 1, "APP_Video_AdjustHue(0, -25, &)"},
      {DAppFactoryValueCurve::kSharpness, 2, "APP_Video_AdjustSharpness(0, 0, &)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adjust);
    appfake::Reset();
    store.Install();
    appfake::on::APP_Video_GetPictureMode = [&pictureMode](int, int32_t* out) {
      *out = pictureMode;
      return 0;
    };
    // The written 10 appears in none of the expected steps: these depend on the point alone. With
    // a present value of 50, point 0 needs -50 and point 4 needs 50.
    Curves().SetInteger(c.item, c.field, 10);
    const std::vector<std::string> calls = appfake::Calls();
    // Guards the call of back() below, which needs at least one entry.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.adjust);  // the fake's present value is 50
    EXPECT_TRUE(appfake::CallsTo("APP_Video_ResetCustomData").empty());
  }
}

// The rows also show the order of the checks. The point is tested first, so a bad one makes no
// call at all. An unknown curve number is noticed only after the picture mode has been handled.
// Backlight point 0 sends its value on as the lower limit as well, and both backlight points set
// the present backlight again.
TEST_F(FactoryService, VolumeAndBacklightCurvesLeaveThePictureModeAlone) {
  CurveStore store;
  struct Case {
    int item, field;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {DAppFactoryValueCurve::kVolume, 2, {"APP_FAC_GetVolumeData(&)", "APP_FAC_SetVolumeData(&)"}},
      {DAppFactoryValueCurve::kBacklight, 0,
       {"APP_FAC_GetBacklightData(&)", "APP_FAC_SetBacklightData(&)", "APP_FAC_SetPWMLowerLimit(64)",
        "APP_Video_GetBacklight(&)", "APP_Video_SetBacklight(0, 70)"}},
      {DAppFactoryValueCurve::kBacklight, 1,
       {"APP_FAC_GetBacklightData(&)", "APP_FAC_SetBacklightData(&)", "APP_Video_GetBacklight(&)",
        "APP_Video_SetBacklight(0, 70)"}},
      // Past the picture curves: only the user mode is made current.
      {7, 0, {"APP_Video_GetPictureMode(0, &)", "APP_Video_ResetCustomData(0)", "APP_Video_SetPictureMode(0, 0)"}},
      {-1, 0, {"APP_Video_GetPictureMode(0, &)", "APP_Video_ResetCustomData(0)", "APP_Video_SetPictureMode(0, 0)"}},
      // Past the five points: nothing.
      {DAppFactoryValueCurve::kBacklight, 5, {}},
      {DAppFactoryValueCurve::kContrast, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + "/" + std::to_string(c.field));
    appfake::Reset();
    store.Install();
    // Differs from the 64 written to the curve, so the expected calls show that the present
    // backlight is set again and not the curve value.
    appfake::on::APP_Video_GetBacklight = [](int32_t* out) {
      *out = 70;
      return 0;
    };
    // Not the user mode, so a row that handled the picture mode would show all three calls for it.
    appfake::on::APP_Video_GetPictureMode = [](int, int32_t* out) {
      *out = 1;
      return 0;
    };
    Curves().SetInteger(c.item, c.field, 64);
    EXPECT_EQ(appfake::Calls(), c.calls);
  }
  // The store keeps its numbers through the resets of the fake, so the writes of the first three
  // rows can be checked together.
  EXPECT_EQ(store.points[DAppFactoryValueCurve::kVolume][2], 64);
  EXPECT_EQ(store.points[DAppFactoryValueCurve::kBacklight][0], 64);
  EXPECT_EQ(store.points[DAppFactoryValueCurve::kBacklight][1], 64);
  EXPECT_EQ(TakeUpdates(curveBench_), 0u);
}

}  // namespace
