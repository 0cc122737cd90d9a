// The board's own UI description (board/ui, compiled by uidesc at build time) under the real
// start-up and engine on the simulated board: every slot is found, the key handling's commands
// open and close the banner, the menu, the channel list and the guide, each screen shows its data
// sets' values, and the menu's keys change the picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "EPGControl.h"
#include "app_fake.h"
#include "epg_page_fake.h"
#include "grid_pages.h"
#include "pelo/osd.h"
#include "pelo/user_control.h"
#include "pelo_app.h"
#include "pelo_startup.h"
#include "tvtest/graphics_board.h"
#include "tvtest/tvtest.h"
#include "ui_bench.h"

namespace {

// Key codes as the key handling passes them on, and the tune's end.
constexpr unsigned kTuneEnded = 0x200026, kInfo = 0x10000f, kMenu = 0x100011, kGuide = 0x100010, kList = 0x100028,
                   kBack = 0x100016, kDown = 0x100006, kRight = 0x100009, kOk = 0x10000b;
// The forms' entries (the application's numbers of these screens).
constexpr int kMenuForm = 242, kGuideForm = 339, kBannerForm = 447;

constexpr int kSourceTerrestrial = 113;

void CopyFile(const std::string& from, const std::string& to) {
  const std::vector<uint8_t> bytes = tvtest::ReadFile(from);
  ASSERT_FALSE(bytes.empty()) << from;
  tvtest::WriteFile(to, bytes.data(), bytes.size());
}

// Pixels of a rectangle brighter than `level` in every channel: the ink of a white text.
int Ink(const simgfx::Image& screen, int x0, int y0, int x1, int y1, unsigned level = 0xC0) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint32_t p = screen.At(x, y);
      if (((p >> 16) & 0xFF) > level && ((p >> 8) & 0xFF) > level && (p & 0xFF) > level) n++;
    }
  return n;
}

class BoardScreens : public apptest::UiBench {
 protected:
  void SetUp() override {
    UiBench::SetUp();
    // The compiled description and the board's font, laid out as on the board.
    for (const char* name : {"resource.rs", "osd.bin", "strings.str", "palette.pal", "text.bin", "label.bin", "row.bin",
                             "meter.bin", "bannerbg.bin", "listbg.bin", "menubg.bin", "guidebg.bin", "cell.bin",
                             "bookbar.bin", "bookicon.bin", "menu.bin", "guide.bin", "banner.bin", "chlist.bin", "pad.bin"})
      ASSERT_NO_FATAL_FAILURE(CopyFile(std::string(BOARD_RES_DIR) + "/" + name, folder_ + "/Res/" + name));
    ASSERT_NO_FATAL_FAILURE(CopyFile(BOARD_FONT, folder_ + "/fonts/ipag.tbf"));
    appfake::on::APP_Input_GetInputSrcID = [](int) { return kSourceTerrestrial; };
    appfake::on::APP_Win_IsDTV = [](int) { return 1; };
  }
  void Boot() {
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    Pelo_AppInitialize(0, 0, 960, 540, 8);
    ASSERT_TRUE(_OSD);
    session_ = _OSD->GetSession("S");
    ASSERT_NE(session_, nullptr);
  }
  // A command of the key handling, then enough engine steps for the screen to settle.
  void Press(unsigned command) {
    Pelo_AppCommand(command);
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 12; i++) {
      Pelo_Update();
      clock_->AdvanceMs(25);
    }
  }
  simgfx::Image Screen() { return tvtest::ComposeScreen(960, 540); }
  peloxx::IForm* Shown() { return session_->GetLevel() ? session_->GetForm(0) : nullptr; }
  // The UI flag bits the description set and cleared, in order ("+0x8000", "-0x8000").
  std::vector<std::string> Flags() {
    std::vector<std::string> out;
    for (const std::string& call : appfake::CallsAmong({"APP_SYS_UI_Flag_Add", "APP_SYS_UI_Flag_Remove"})) {
      const size_t open = call.find('(');
      const unsigned bits = static_cast<unsigned>(std::stoul(call.substr(open + 1)));
      char text[16];
      std::snprintf(text, sizeof text, "%c%#x", call.find("Add") != std::string::npos ? '+' : '-', bits);
      out.push_back(text);
    }
    return out;
  }

  peloxx::ISession* session_ = nullptr;
};

TEST_F(BoardScreens, TheDescriptionLoadsWithEverySlotAndNoScreenUp) {
  ASSERT_NO_FATAL_FAILURE(Boot());
  for (const std::string& line : TakeLog()) {
    EXPECT_EQ(line.find("cannot be loaded"), std::string::npos) << line;
    EXPECT_EQ(line.find("has no data slot"), std::string::npos) << line;
  }
  for (const std::string& name : apptest::kSlotNames) EXPECT_NE(_OSD->GetDataSlot(name.c_str()), nullptr) << name;
  EXPECT_EQ(session_->GetLevel(), 0u);
  Settle();
  EXPECT_EQ(Ink(Screen(), 0, 0, 960, 540, 0x10), 0);  // nothing drawn over the picture
}

TEST_F(BoardScreens, TheBannerComesUpAtTheTunesEndWithTheChannelAndTheEventOnAir) {
  appfake::on::APP_Banner_GetCurEventChan = [](TTK_ChanStruct* channel) {
    std::memset(channel, 0, sizeof *channel);
    channel->chan_3digit_num = 11;
    return 0;
  };
  static const char kEvent[] = "Evening News";
  appfake::on::APP_Banner_GetCurrentEventName = [](uint32_t* length) {
    if (length) *length = sizeof kEvent - 1;
    return kEvent;
  };
  appfake::on::APP_Banner_GetCurrentEventStartTime = [] { return "18:00"; };
  appfake::on::APP_Banner_GetCurrentEventEndTime = [] { return "18:30"; };
  ASSERT_NO_FATAL_FAILURE(Boot());
  Press(kTuneEnded);
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->GetClassID(), static_cast<unsigned>(kBannerForm));
  EXPECT_EQ(Flags(), std::vector<std::string>{"+0x8000"});
  const simgfx::Image screen = Screen();
  // The bar at the foot, the channel number, the title and its times in their places; the upper
  // screen stays clear.
  EXPECT_EQ(Ink(screen, 0, 0, 960, 400, 0x10), 0);
  EXPECT_GT(Ink(screen, 140, 416, 240, 448), 20);  // "011"
  EXPECT_GT(Ink(screen, 60, 470, 680, 502), 60);   // "Evening News"
  EXPECT_GT(Ink(screen, 700, 472, 900, 500, 0x90), 20);  // "18:00-18:30"

  // Without an event the title's place is empty.
  appfake::on::APP_Banner_GetCurrentEventName = [](uint32_t*) -> const char* { return nullptr; };
  Press(kTuneEnded);
  EXPECT_EQ(Ink(Screen(), 60, 470, 680, 502), 0);

  // INFO takes it away, BACK has nothing left to close.
  Press(kInfo);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Flags(), (std::vector<std::string>{"+0x8000", "-0x8000"}));
  EXPECT_EQ(Ink(Screen(), 0, 0, 960, 540, 0x10), 0);
  Press(kBack);
  EXPECT_EQ(Shown(), nullptr);
}

TEST_F(BoardScreens, TheMenuShowsThePictureValuesAndRightRaisesTheFocusedOne) {
  appfake::on::APP_Video_GetContrast = [](int, int32_t* out) {
    *out = 80;
    return 0;
  };
  ASSERT_NO_FATAL_FAILURE(Boot());
  Press(kMenu);
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->GetClassID(), static_cast<unsigned>(kMenuForm));
  simgfx::Image screen = Screen();
  // Bars 280 pixels long at 100 from x 370: brightness (50, the fake's) ends at 510, contrast
  // (80) at 594.
  const uint32_t kBar = 0x40A0FF;
  EXPECT_EQ(screen.At(370 + 138, 160 + 16), kBar);
  EXPECT_NE(screen.At(370 + 142, 160 + 16), kBar);
  EXPECT_EQ(screen.At(370 + 222, 208 + 16), kBar);
  EXPECT_NE(screen.At(370 + 226, 208 + 16), kBar);
  // The focus frame on the first bar only.
  EXPECT_EQ(screen.At(361, 161), 0xE0C000u);
  EXPECT_NE(screen.At(361, 209), 0xE0C000u);
  EXPECT_GT(Ink(screen, 680, 162, 760, 190), 10);  // its value

  // Down to contrast, right: the set is asked for 81.
  Press(kDown);
  Press(kRight);
  EXPECT_EQ(appfake::CallsTo("APP_Video_SetContrast"), std::vector<std::string>{"APP_Video_SetContrast(0, 81)"});
  screen = Screen();
  EXPECT_EQ(screen.At(361, 209), 0xE0C000u);
  EXPECT_NE(screen.At(361, 161), 0xE0C000u);

  Press(kBack);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Flags(), (std::vector<std::string>{"+0x100", "-0x100"}));
}

TEST_F(BoardScreens, TheChannelListTunesTheFocusedRowOnOk) {
  appfake::on::APP_Chan_GetAll = [](int, TTK_ChanStruct* channels, uint32_t* ids, int* count, int) {
    for (int i = 0; i < 3; i++) {
      channels[i] = TTK_ChanStruct{};
      channels[i].ChanType = TV_AIR_DIGITAL;
      channels[i].chan_3digit_num = static_cast<uint16_t>(11 + 10 * i);
      ids[i] = static_cast<uint32_t>(0x400 + i);
    }
    *count = 3;
    return 0;
  };
  ASSERT_NO_FATAL_FAILURE(Boot());
  Press(kList);
  ASSERT_NE(Shown(), nullptr);
  simgfx::Image screen = Screen();
  // Three numbers in the number column, none below them; the first row framed.
  for (int k = 0; k < 3; k++) EXPECT_GT(Ink(screen, 200, 122 + 40 * k, 280, 150 + 40 * k, 0x90), 20) << k;
  EXPECT_EQ(Ink(screen, 200, 242, 280, 270, 0x90), 0);
  EXPECT_EQ(screen.At(281, 117), 0xE0C000u);

  Press(kDown);
  EXPECT_EQ(_OSD->GetDataBinding("BList")->GetCurrentItem(), 1);
  EXPECT_EQ(Screen().At(281, 157), 0xE0C000u);
  EXPECT_NE(Screen().At(281, 117), 0xE0C000u);
  Press(kOk);
  EXPECT_EQ(Shown(), nullptr);
  const std::vector<std::string> tunes = appfake::CallsTo("APP_Chan_TuneChan");
  ASSERT_EQ(tunes.size(), 1u);
  EXPECT_EQ(tunes[0].rfind("APP_Chan_TuneChan(0, ", 0), 0u) << tunes[0];
}

TEST_F(BoardScreens, TheGuideOpensTheGridAndCloses) {
  epgfake::Install(gridpages::Hourly());
  ASSERT_NO_FATAL_FAILURE(Boot());
  Press(kGuide);
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->GetClassID(), static_cast<unsigned>(kGuideForm));
  EXPECT_EQ(Flags(), std::vector<std::string>{"+0x1000000"});
  auto* user = dynamic_cast<peloxx::UserControl*>(Shown()->GetControl(4));
  ASSERT_NE(user, nullptr);
  auto* grid = dynamic_cast<EPGControl*>(user->GetUserControl());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColumnCount(0), 6);
  // The guide's name above the grid.
  EXPECT_GT(Ink(Screen(), 40, 56, 600, 88), 20);
  Press(kBack);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(Flags(), (std::vector<std::string>{"+0x1000000", "-0x1000000"}));
}

}  // namespace
