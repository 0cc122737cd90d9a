// The guide grid in the real engine on the simulated board under the manual clock: the start-up
// loads a description whose form holds a user control, the application's factory puts the grid
// into it, and the description's command scripts, the periodic updates and the root's events
// drive it over the page-store fake.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DAppEPGSerlist.h"
#include "EPGControl.h"
#include "app_fake.h"
#include "app_root.h"
#include "epg_page_fake.h"
#include "grid_pages.h"
#include "guide_screen.h"
#include "pelo/image.h"
#include "pelo/osd.h"
#include "pelo/user_control.h"
#include "pelo_app.h"
#include "pelo_startup.h"
#include "tvtest/graphics_board.h"
#include "ui_bench.h"

namespace {

using gridpages::At;
using gridpages::Hourly;

// The board's planes and graphics engine, up before the engine starts (once a process, in the first
// start-up of any test of this program) and for the program's whole run.
class Board : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(tvtest::BringUpGraphics(tvtest::kNexoC)); }
  void TearDown() override { tvtest::TakeDownGraphics(); }
};
::testing::Environment* const g_board = ::testing::AddGlobalTestEnvironment(new Board);

class GuideEndToEnd : public apptest::UiBench {
 protected:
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
  // The detail reads the focused service's index back through field 8, the time and the guide's
  // call flag; the guide's records carry no signal data: those fields answer a fixed 0.
  EXPECT_EQ(detail->GetInteger(0, 8), 1);
  EXPECT_EQ(detail->GetInteger(0, 9), At(10));
  EXPECT_EQ(detail->GetInteger(0, 10), 3);
  for (int field : {7, 12, 14, 15, 16}) EXPECT_EQ(detail->GetInteger(0, field), 0) << field;
  const size_t reloads = Reloads();
  _OSD->Event(0xF00000E2u);  // the detail closed
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(grid_->FocusServiceIndex(), 1);
}

// The first pixel of a heading's logo picture as the graphics engine holds it.
uint32_t LogoPixel(int position) {
  auto* picture = dynamic_cast<peloxx::Image*>(pDAppEPGSerlist ? pDAppEPGSerlist->LogoAt(position) : nullptr);
  const peloxx::Image::Frame* frame = picture ? picture->GetFrame(0) : nullptr;
  if (frame && frame->surface) return tvtest::Px(frame->surface, 0, 0);
  // An engine started before the board's graphics keeps the pixels in memory.
  const unsigned char* buffer = picture ? picture->GetBuffer() : nullptr;
  if (!buffer) return 0xDEADBEEFu;
  uint32_t pixel = 0;
  std::memcpy(&pixel, buffer, 4);
  return pixel;
}

TEST_F(GuideEndToEnd, ALogoTooLargeForItsHeadingKeepsTheOldPicture) {
  epgfake::Page page = Hourly();
  page.services[0].logo_width = 57;
  page.services[0].logo_height = 26;
  page.services[0].logo_colour = 0xFF102030u;
  StartGuide(page);
  EXPECT_EQ(LogoPixel(0), 0xFF102030u);
  EXPECT_EQ(LogoPixel(1), 0u);  // no logo: a clear picture
  // 58 x 26 pixels are refused (the conversion answers -2): the old picture stays.
  epgfake::Current().services[0].logo_width = 58;
  epgfake::Current().services[0].logo_colour = 0xFF405060u;
  grid_->UpdateServiceList(0);
  EXPECT_EQ(LogoPixel(0), 0xFF102030u);
  // A logo that fits replaces it.
  epgfake::Current().services[0].logo_width = 57;
  grid_->UpdateServiceList(0);
  EXPECT_EQ(LogoPixel(0), 0xFF405060u);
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
