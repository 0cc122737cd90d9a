// The backlight item through the module service: its operations reach the backlight control with
// the backlight mask, on the simulated video processor.
#include <gtest/gtest.h>

#include "pq_backlight.h"
#include "pq_dci4.h"
#include "quality_fixture.h"

namespace qualitytest {
namespace {

using BacklightItem = Quality;

TEST_F(BacklightItem, InitLoadsThePanelsRecordAndTheClientsRoadsWork) {
  TIPQDynam* item = Item<TIPQDynam>("backlight");
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(ZU_OK, item->Init(nullptr));
  // Period 119904 (0x01D460) on output 1, inverted: the whole period is a count of 0.
  EXPECT_EQ(119904u, gUserPWMOption.dwPeriod);
  EXPECT_EQ(0x60, vp->Get(16, 0xC0));
  EXPECT_EQ(0xD4, vp->Get(16, 0xC1));
  EXPECT_EQ(0x01, vp->Get(16, 0xC2));
  for (uint8_t reg : {0xC3, 0xC4, 0xC5}) EXPECT_EQ(0, vp->Get(16, reg));
  EXPECT_EQ(0, memcmp(gUserDCIOption.ucPWM, s_TDCI4_Param + 52, kPWMOptionSize));

  // The client's dynamic switch: SetLevel (only the low byte counts), then the fixed level.
  EXPECT_EQ(ZU_OK, item->SetLevel(256));
  EXPECT_EQ(0, kdPQGetPWMSatus());
  uint32_t percent = 50;
  EXPECT_EQ(ZU_OK, item->Set(1213, &percent));
  EXPECT_EQ(512, gPWMGblData.wDuty);
  uint32_t read = 0;
  EXPECT_EQ(ZU_OK, item->Get(1213, &read));
  EXPECT_EQ(50u, read);
  EXPECT_EQ(ZU_OK, item->Get(1200, &read));
  EXPECT_EQ(119904u, read);
  EXPECT_EQ(ZU_OK, item->Set(1213, nullptr));  // nothing
  EXPECT_EQ(512, gPWMGblData.wDuty);

  // Write(0, v): on or off, and the upper limit.
  EXPECT_EQ(ZU_OK, item->Write(0, 80));
  EXPECT_EQ(1, kdPQGetPWMSatus());
  EXPECT_EQ(80, gUserPWMOption.wMaxPercent);
  EXPECT_EQ(ZU_E_FAIL, item->Write(1, 0));
  EXPECT_EQ(1, kdPQGetPWMSatus());
  uint32_t untouched = 7;
  EXPECT_EQ(1, item->Read(0, &untouched));
  EXPECT_EQ(7u, untouched);
  int8_t text[4] = {1, 2, 3, 4};
  EXPECT_EQ(ZU_OK, item->GetVerInfo(text, sizeof text));  // no version for the backlight mask
  EXPECT_EQ(1, text[0]);
}

TEST_F(BacklightItem, TheCurvePointIsTooLongForTheItemsValue) {
  TIPQDynam* item = Item<TIPQDynam>("backlight");
  ASSERT_NE(nullptr, item);
  uint32_t value = 2;  // a u32, where the point needs three u16
  EXPECT_EQ(ZU_OK, item->Set(1214, &value));
  EXPECT_EQ(0xFFFF, gUserPWMOption.wAplX[2]);
  EXPECT_EQ(72, gUserPWMOption.wAplX[1]);
}

}  // namespace
}  // namespace qualitytest
