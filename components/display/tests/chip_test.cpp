// The custom container's sub-modules by name, and the chip module's reset sequences as the
// simulated video processor sees them.
#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "hyxrt/hyx_conn.h"

namespace displaytest {
namespace {

using VP = sim::VideoProcessorModel;
using Writes = std::vector<VP::Access>;

class Chip : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    // The chip ID is set outside the fixture object, so it would carry over into later tests if
    // TearDown did not put it back.
    savedChipId = hyxGetChipIDDirect();
  }
  void TearDown() override {
    hyxSetChipIDDirect(savedChipId);
    Chain::TearDown();
  }
  // Only fetches the chip module; no register is reset until the test calls VEXOReset or PCLKReset
  // on it.
  TIChip* Reset() { return Get<TIChip>("hyx.custom.chip"); }
  // Register contents that show which bits each write keeps.
  void Preset() {
    // A reset leaves some registers changed (page 16 register 0x17 ends at 0x41, not 0x01), so
    // this has to run before each case. For example, 0xFF in page 47 register 0x80 must come back
    // as 0xDF: bit 5 cleared, the other seven kept.
    vp->Set(32, 0xB5, 0x81);
    vp->Set(16, 0x1C, 0x01);
    vp->Set(16, 0x17, 0x01);
    vp->Set(47, 0x80, 0xFF);
    vp->Set(52, 0x3F, 0x80);
    vp->Set(16, 0x3F, 0x80);
    vp->Set(12, 0x8E, 0x10);
    vp->Set(13, 0x3F, 0x02);
    vp->Set(16, 0xD0, 0xFF);
    vp->Set(16, 0x02, 0x21);
    vp->Set(16, 0x12, 0x41);
    vp->Set(16, 0xB0, 0x01);
    // Empties the log so that Writes() holds only what the code under test does next.
    vp->ClearLog();
  }
  uint8_t savedChipId = 0;
};

// The start-up reset before the sub picture's window: steps that every chip runs, registers 2
// and 3 on the families 0xE0 and 0xF0, then the rest on the page those leave selected.
Writes ResetSequence(bool pulseRegisters2And3) {
  Writes w = {
      VP::Write(32, 0xB5, 0x81), VP::Write(32, 0xB5, 0xA1), VP::Write(32, 0xB5, 0x81),  // reset pulse
      VP::Write(16, 0x1C, 0x01), VP::Write(16, 0x1C, 0x05),                             // clock reset
      VP::Write(16, 0x17, 0x01), VP::Write(16, 0x17, 0x81), VP::Write(16, 0x17, 0x01),
      VP::Write(16, 0x1C, 0x01),
      VP::WriteIndexed(47, 0x80, 0xDF),
  };
  if (pulseRegisters2And3) {
    // Each pass writes both registers before the next value, six writes in all, and leaves both at
    // 0x00.
    for (uint8_t v : {0x00, 0xFF, 0x00}) {
      w.push_back(VP::Write(16, 0x02, v));
      w.push_back(VP::Write(16, 0x03, v));
    }
    // The direct writes just above left page 16 selected, so register 0x3F is reached there.
    // Preset puts 0x80 on both candidate pages, so bit 0 is seen being set on either path.
    w.push_back(VP::Write(16, 0x3F, 0x80));
    w.push_back(VP::Write(16, 0x3F, 0x81));
  } else {
    // Still on logical page 0x2F: its direct registers are those of its physical page (52).
    w.push_back(VP::Write(52, 0x3F, 0x80));
    w.push_back(VP::Write(52, 0x3F, 0x81));
  }
  // The later pulse of bit 4 builds on what register 2 holds by then: 0x00, 0x10, 0x00 after the
  // family pulses, or 0x21, 0x31, 0x21 from the preset value.
  const uint8_t r2 = pulseRegisters2And3 ? 0x00 : 0x21;
  const Writes rest = {
      VP::Write(12, 0x8E, 0x10), VP::Write(12, 0x8E, 0x11), VP::Write(12, 0x8E, 0x10),
      VP::Write(13, 0x3F, 0x02),
      VP::Write(16, 0xD0, 0xDF),
      VP::Write(16, 0x02, r2), VP::Write(16, 0x02, uint8_t(r2 | 0x10)), VP::Write(16, 0x02, r2),
      VP::Write(16, 0x17, 0x41),
      VP::Write(16, 0xB0, 0x81), VP::Write(16, 0x12, 0x03), VP::Write(16, 0x12, 0x41), VP::Write(16, 0xB0, 0x01),
  };
  w.insert(w.end(), rest.begin(), rest.end());
  return w;
}

TEST_F(Chip, VEXOResetPerChipFamilyAndSubPictureWindow) {
  // Windows 1 to 3 each add one write of 0x01 to register 0x1F, on page 7, 9 or 10, and window 0
  // adds none. For 4 or a missing value the call fails, yet the whole reset sequence is still
  // expected, because the window is looked at last.
  struct Window {
    int value;  // -1: the named value is absent
    ZuResult result;
    Writes tail;
  } windows[] = {
      {0, ZU_OK, {}},
      {1, ZU_OK, {VP::Write(7, 0x1F, 0x01)}},
      {2, ZU_OK, {VP::Write(9, 0x1F, 0x01)}},
      {3, ZU_OK, {VP::Write(10, 0x1F, 0x01)}},
      {4, ZU_E_FAIL, {}},
      {-1, ZU_E_FAIL, {}},
  };
  // The low digits differ from zero to show that the upper four bits decide: 0xE9 counts as family
  // 0xE0 and gets the pulses, 0xB8 does not.
  struct Family {
    uint8_t chipId;
    bool pulses;
  } families[] = {{0xF8, true}, {0xE9, true}, {0xB8, false}, {0x08, false}};
  for (const Family& f : families) {
    for (const Window& w : windows) {
      SCOPED_TRACE(testing::Message() << "chip 0x" << std::hex << int(f.chipId) << " window " << std::dec << w.value);
      // A present value is simply overwritten in the running service; an absent one takes a new
      // service built without it.
      if (w.value < 0) {
        values.erase("PIPDisplayWindow");
        Rebuild();
      } else {
        service->SetDwordValue("PIPDisplayWindow", uint32_t(w.value));
      }
      hyxSetChipIDDirect(f.chipId);
      Preset();
      EXPECT_EQ(w.result, Reset()->VEXOReset());
      Writes expected = ResetSequence(f.pulses);
      expected.insert(expected.end(), w.tail.begin(), w.tail.end());
      EXPECT_EQ(expected, vp->Writes()) << VP::Describe(vp->Writes());
      if (w.value < 0) {
        // Put back so that the next family starts from a service that has the value again.
        values["PIPDisplayWindow"] = 3;
        Rebuild();
      }
    }
  }
}

TEST_F(Chip, PixelClockResetWritesRegister12OnlyWhenItsBitsAskForIt) {
  // In these cases a set bit 1 or bit 6 leads to two writes: first with bit 6 cleared and bit 1
  // set, then the old value, so 0x41 gives 0x03 and 0x41. With neither bit set, as in 0x81, the
  // value is written back once. A nonzero hold encloses this in setting and clearing bit 7 of
  // register 0xB0.
  struct Case {
    uint8_t hold, before;
    Writes writes;
  } cases[] = {
      {0, 0x41, {VP::Write(16, 0x12, 0x03), VP::Write(16, 0x12, 0x41)}},
      {0, 0x00, {VP::Write(16, 0x12, 0x00)}},
      {0, 0x02, {VP::Write(16, 0x12, 0x02), VP::Write(16, 0x12, 0x02)}},
      {0, 0x40, {VP::Write(16, 0x12, 0x02), VP::Write(16, 0x12, 0x40)}},
      {0, 0x81, {VP::Write(16, 0x12, 0x81)}},
      {1, 0x41, {VP::Write(16, 0xB0, 0x80), VP::Write(16, 0x12, 0x03), VP::Write(16, 0x12, 0x41), VP::Write(16, 0xB0, 0x00)}},
  };
  TIChip* chip = Reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hold " << int(c.hold) << " register 0x" << std::hex << int(c.before));
    vp->Set(16, 0x12, c.before);
    vp->Set(16, 0xB0, 0x00);
    vp->ClearLog();
    EXPECT_EQ(ZU_OK, chip->PCLKReset(c.hold));
    EXPECT_EQ(c.writes, vp->Writes()) << VP::Describe(vp->Writes());
  }
}

TEST_F(Chip, TheContainerMakesEachSubModuleOnceAndKnowsOnlyItsNames) {
  TIModule* container = Get<TIModule>("hyx.custom");
  ASSERT_NE(nullptr, container);
  TIModule* first = nullptr;
  TIModule* second = nullptr;
  ASSERT_EQ(ZU_OK, container->GetSubModule("chip", IID_TIModule, reinterpret_cast<void**>(&first)));
  ASSERT_EQ(ZU_OK, container->GetSubModule("chip", IID_TIModule, reinterpret_cast<void**>(&second)));
  EXPECT_EQ(first, second);
  TIChip* chip = nullptr;
  ASSERT_EQ(ZU_OK, container->GetSubModule("chip", IID_TIChip, reinterpret_cast<void**>(&chip)));
  EXPECT_EQ(chip, Reset());  // the module service's instance is the container's
  void* identityA = nullptr;
  void* identityB = nullptr;
  // Interface pointers of one object may differ, but asking for IID_TIUnknown must give the same
  // pointer each time, so equal results prove that both belong to one object.
  first->QueryInterface(IID_TIUnknown, &identityA);
  chip->QueryInterface(IID_TIUnknown, &identityB);
  EXPECT_EQ(identityA, identityB);
  static_cast<TIUnknown*>(identityA)->Release();
  static_cast<TIUnknown*>(identityB)->Release();
  EXPECT_EQ(ZU_E_FAIL, first->DeActivate());
  first->Release();
  second->Release();
  chip->Release();

  for (const char* name : {"Chip", "custom", "chip ", "", "hyx.custom.chip"}) {
    // Starts as a non-null value so that the check below proves the failing call itself cleared
    // it. The names differ from "chip" by case, a trailing space or the full module path, so the
    // match must be exact.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ZU_E_FAIL, container->GetSubModule(name, IID_TIModule, &out)) << name;
    EXPECT_EQ(nullptr, out) << name;
  }
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, container->GetSubModule(nullptr, IID_TIModule, &out));
  EXPECT_EQ(ZU_E_FAIL, container->GetSubModule("chip", IID_TIDevice, &out));  // not its interface
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(ZU_E_FAIL, service->GetModule("hyx.custom.Chip", IID_TIChip, &out));
}

TEST_F(Chip, ASubModuleWhoseActivationFailsIsMadeAgainNextTime) {
  // The source-change handler needs "PIPDisplayWindow".
  values.erase("PIPDisplayWindow");
  // The values are applied when a service is built, so erasing one takes effect only through a new
  // service.
  Rebuild();
  TIModule* container = Get<TIModule>("hyx.custom");
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, container->GetSubModule("sourcechangehandler", IID_TIEventHandler, &out));
  service->SetDwordValue("PIPDisplayWindow", 2);
  // The same container is asked again, so this succeeds only if it did not keep the instance that
  // failed or remember the failure.
  ASSERT_EQ(ZU_OK, container->GetSubModule("sourcechangehandler", IID_TIEventHandler, &out));
  static_cast<TIEventHandler*>(out)->Release();
  values["PIPDisplayWindow"] = 3;
}

}  // namespace
}  // namespace displaytest
