// The guide grid in the real engine on the simulated board under the manual clock: the start-up
// loads a description whose form holds a user control, the application's factory puts the grid
// into it, and the description's command scripts, the periodic updates and the root's events
// drive it over the page-store fake.
#include <gtest/gtest.h>

#include <string>

#include "EPGControl.h"
#include "app_fake.h"
#include "app_root.h"
#include "epg_page_fake.h"
#include "grid_pages.h"
#include "guide_screen.h"
#include "pelo/osd.h"
#include "pelo/user_control.h"
#include "pelo_app.h"
#include "pelo_startup.h"
#include "tvtest/graphics_board.h"
#include "ui_bench.h"

namespace {

using gridpages::At;
using gridpages::Hourly;

class GuideEndToEnd : public apptest::UiBench {
 protected:
  // The board's planes and graphics engine under the engine's views.
  void SetUp() override {
    ASSERT_TRUE(tvtest::BringUpGraphics(tvtest::kNexoC));
    UiBench::SetUp();
  }
  void TearDown() override {
    UiBench::TearDown();
    tvtest::TakeDownGraphics();
  }
  void StartGuide(const epgfake::Page& page) {
    epgfake::Install(page);
    appfake::on::APP_SYS_UI_Flag_Exist = [](unsigned) { return 1; };  // the guide is on screen
    guidescreen::WriteGuideDescription(folder_, apptest::kSlotNames);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    Pelo_AppInitialize(0, 0, 960, 540, 8);
    ASSERT_TRUE(_OSD);
    peloxx::ISession* session = _OSD->GetSession("S");
    ASSERT_NE(session, nullptr);
    ASSERT_NE(session->GetForm(0), nullptr);
    control_ = session->GetForm(0)->GetControl(1);
    ASSERT_NE(control_, nullptr);
    auto* user = dynamic_cast<peloxx::UserControl*>(control_);
    ASSERT_NE(user, nullptr);
    grid_ = dynamic_cast<EPGControl*>(user->GetUserControl());
    ASSERT_NE(grid_, nullptr);
  }
  size_t Reloads() { return appfake::CallsTo("EPG_Update_Events_forpage").size(); }

  peloxx::IControl* control_ = nullptr;
  EPGControl* grid_ = nullptr;
};

TEST_F(GuideEndToEnd, TheGridComesUpInTheDescriptionsForm) {
  StartGuide(Hourly());
  EXPECT_EQ(grid_->PageInfo().start_hour_unimin, At(10));
  EXPECT_EQ(grid_->PageInfo().service_num, 6);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(grid_->ColumnCount(k), 6) << k;
  // Every cell is an animation of entry 112 on the control's own layer.
  peloxx::IAnimation* cell = grid_->ColumnEvents(2)[1].anim;
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->GetLayer(), nullptr);
  EXPECT_EQ(cell->GetLayer()->GetLayer(), control_->GetLayer());
  EXPECT_EQ(cell->GetLayer()->GetAttribute(peloxx::AttrX), 310);
  EXPECT_EQ(cell->GetLayer()->GetAttribute(peloxx::AttrY), 68);
  EXPECT_NE(grid_->BookBar(), nullptr);
  EXPECT_NE(grid_->BookIcon(), nullptr);
  EXPECT_EQ(grid_->FocusedCell(), static_cast<peloxx::IAnimation*>(grid_->ColumnEvents(0)[0].anim));
  // The labels through the description's slots and bindings.
  EXPECT_EQ(_OSD->GetDataBinding("DataEPGHour")->GetStartItem(), 10);
  EXPECT_EQ(_OSD->GetDataBinding("DataEPGHour")->GetCurrentItem(), 10);
  EXPECT_EQ(apptest::TextOf(*_OSD->GetDataSlot("DataDEPGCurSrc")->GetDataSet(), 0, 0),
            apptest::Iconv("EUC-JP", "番組表（地上デジタル）"));
  EXPECT_EQ(apptest::TextOf(*_OSD->GetDataSlot("DataEPGSerlist")->GetDataSet(), 1, 2), "S1");
  for (int i = 0; i < 4; ++i) Pelo_Update();  // the engine draws the page
}

TEST_F(GuideEndToEnd, KeysAndTheClockReachTheGridThroughTheScripts) {
  StartGuide(Hourly());
  EXPECT_EQ(Pelo_AppCommand(0x80000002u), 0);  // down
  EXPECT_EQ(grid_->FocusUnimin(), At(11));
  EXPECT_EQ(appfake::CallsTo("InOut_Ioctl").back(), "InOut_Ioctl(368304132, null)");
  epgfake::Current().now = At(11, 0);
  const size_t reloads = Reloads();
  Pelo_UpdateEPG();  // 152, then 154 in the hour's first minute
  EXPECT_EQ(grid_->PageInfo().start_hour_unimin, At(11));
  EXPECT_EQ(Reloads(), reloads + 1);
  Pelo_UpdateEPG();
  EXPECT_EQ(grid_->PageInfo().start_hour_unimin, At(11));
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(_OSD->GetDataBinding("DataEPGHour")->GetStartItem(), 11);
}

TEST_F(GuideEndToEnd, HeldDownLoadsTheEventsAtTheSecondTick) {
  StartGuide(Hourly());
  const size_t reloads = Reloads();
  for (int i = 0; i < 5; ++i) Pelo_AppCommand(0x1100006u);
  EXPECT_EQ(_OSD->GetDataBinding("DataEPGHour")->GetStartItem(), 15);
  EXPECT_EQ(grid_->ColumnCount(0), 0);
  Pelo_UpdateTick();
  EXPECT_EQ(grid_->ColumnCount(0), 0);
  Pelo_UpdateTick();
  EXPECT_EQ(grid_->ColumnCount(0), 6);
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(grid_->PageInfo().start_hour_unimin, At(15));
}

TEST_F(GuideEndToEnd, OkOpensTheDetailOnceAndTheReturnReloads) {
  StartGuide(Hourly());
  Pelo_AppCommand(0x80000004u);  // right
  Pelo_AppCommand(0x80000005u);  // OK: no script of the form takes it
  peloxx::IDataSlot* detail = _OSD->GetDataSlot("DataEPGDetail");
  EXPECT_EQ(detail->GetInteger(0, 17), 1);
  EXPECT_EQ(detail->GetInteger(0, 10), 3);
  const size_t reloads = Reloads();
  _OSD->Event(0xF00000E2u);  // the detail closed
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(grid_->FocusServiceIndex(), 1);
}

TEST_F(GuideEndToEnd, TheEndOfTheUiFreesTheGrid) {
  StartGuide(Hourly());
  testing::internal::CaptureStdout();
  peloapp::ReleaseUiForTest();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("In EPGControl::OnDestroy"), std::string::npos);
  EXPECT_NE(out.find("Calling the ~EPGControl!"), std::string::npos);
}

}  // namespace
