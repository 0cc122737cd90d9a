// splashset: its arguments, the logo-and-panel choice, the centred window, the copy into the frame
// buffer and the power-on question.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "simgfx/gfx.h"
#include "splashset_fixture.h"

namespace {

using splashtest::kFrameBuffer;
using splashtest::Splash;
using Bytes = std::vector<uint8_t>;

volatile uint16_t* BoardReg(uint32_t offset) {
  return reinterpret_cast<volatile uint16_t*>(REG1b00BASE + offset);
}
// Output level of a GPIO port (bank data register bits 0-7).
int GpioLevel(int port) { return (*BoardReg(0x5502 + 0x20 * (port / 8)) >> (port % 8)) & 1; }

TEST(SplashsetArguments, SizesAreChecked) {
  struct Case {
    const char* width;
    const char* height;
    int result;
  } const cases[] = {
      {"1360", "768", 0}, {"1920", "1080", 0}, {"8", "1", 0},
      {"1365", "768", -2},  // not a multiple of 8
      {"1921", "768", -2}, {"1928", "768", -2}, {"0", "768", -2}, {"1360", "0", -2}, {"1360", "1081", -2},
      {"-8", "768", -2}, {"13a0", "768", -2}, {"", "768", -2}, {"1360", "", -2}, {"00000000001360", "768", -2},
  };
  for (const Case& c : cases) {
    uint32_t w = 7, h = 7;
    EXPECT_EQ(splashset_CheckSize(c.width, c.height, &w, &h), c.result) << c.width << "x" << c.height;
    if (c.result == 0) {
      EXPECT_EQ(w, uint32_t(std::atoi(c.width)));
      EXPECT_EQ(h, uint32_t(std::atoi(c.height)));
    }
  }
}

// A refused size ends the program before any register is written: the GPIO lines keep their
// levels and modes and the frame buffer stays as it was.
TEST_F(Splash, BadSizeRefusedBeforeAnyRegisterWrite) {
  ASSERT_EQ(0, CorVeltraRegMap());
  WriteStore(0, 0, 0, 3);
  WriteLogo("/opt/logo1.yuv", 1360 * 768 * 2);
  for (const char* width : {"1365", "1921"}) {
    for (uint32_t bank : {5u, 7u}) {
      *BoardReg(0x5500 + 0x20 * bank) = 0xA5A5;
      *BoardReg(0x5502 + 0x20 * bank) = 0x5A5A;
    }
    ClearFrameBuffer(4096);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Main({"splashset", "x", width, "768"}), -2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Parameter value isn't right -------\n\n"), std::string::npos);
    EXPECT_EQ(out.find("splashset Open TCON!"), std::string::npos);
    for (uint32_t bank : {5u, 7u}) {
      EXPECT_EQ(*BoardReg(0x5500 + 0x20 * bank), 0xA5A5) << width;
      EXPECT_EQ(*BoardReg(0x5502 + 0x20 * bank), 0x5A5A) << width;
    }
    EXPECT_EQ(FrameBuffer(4096), Bytes(4096, 0));
  }
}

TEST_F(Splash, WrongArgumentCountEndsAfterTheDisplaySetUp) {
  WriteStore(0, 0, 0, 3);
  WriteLogo("/opt/logo1.yuv", 1360 * 768 * 2);
  ClearFrameBuffer(4096);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Main({"splashset", "x", "1360"}), -2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Parameter format isn't right!!!\n"), std::string::npos);
  EXPECT_NE(out.find("Init Display End\n"), std::string::npos);
  EXPECT_EQ(out.find("Final setup logo name"), std::string::npos);
  EXPECT_EQ(FrameBuffer(4096), Bytes(4096, 0));
}

TEST_F(Splash, HotelModeDecidesWhetherTheChosenLogoShows) {
  struct Case {
    bool store;
    uint8_t hotel_mode, hotel_logo;
    bool enabled;
  } const cases[] = {
      {false, 0, 0, true}, {true, 0, 0, true}, {true, 0, 1, true}, {true, 1, 0, true}, {true, 1, 1, false},
      {true, 2, 7, false},
  };
  for (const Case& c : cases) {
    std::remove(plat::Path("/etc/arib/FacInfo").c_str());
    if (c.store) WriteStore(c.hotel_mode, c.hotel_logo, 4, 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(splashset_IsEnable(), c.enabled) << c.store << int(c.hotel_mode) << int(c.hotel_logo);
    testing::internal::GetCapturedStdout();
  }
}

// The logo name and size by store and board description.
TEST_F(Splash, LogoAndPanelTable) {
  struct Case {
    int store;        // -1: none; else the logo index in the store
    int store_panel;  // the store's panel id
    int short_store;  // the store ends before the panel id
    const char* config;
    const char* name;
    uint32_t width, height;
  } const cases[] = {
      {0, 3, 0, "", "/opt/logo1.yuv", 1360, 768},
      {5, 0, 0, "", "/opt/logo5.yuv", 1920, 1080},
      {2, 11, 0, "", "/opt/logo2.yuv", 1920, 1080},
      {3, 1, 0, "", "logo3.yuv", 640, 480},  // no fixed size: the command line's, no directory
      {-1, 0, 0, "[Display]\nPanelType = 8\nLogoSelect = 0\n", "/opt/logo3.yuv", 1920, 1080},
      {-1, 0, 0, "[Display]\nPanelType = 8\nLogoSelect = 2\n", "/opt/logo1.yuv", 1920, 1080},
      {-1, 0, 0, "[Display]\nPanelType = 8\n", "/opt/logo3.yuv", 1920, 1080},
      {-1, 0, 0, "[Display]\nPanelType = 5\n", "/opt/logo3.yuv", 1920, 1080},
      {-1, 0, 0, "[Display]\nPanelType = 4\n", "/opt/logo4.yuv", 1360, 768},
      {-1, 0, 0, "[Display]\nPanelType = 10\n", "/opt/logo4.yuv", 1360, 768},
      {-1, 0, 0, "[Display]\nPanelType = 9\n", "logo1.yuv", 640, 480},
      {-1, 0, 0, "[Display]\nPanelType = 2\n", "logo1.yuv", 640, 480},
      {-1, 0, 0, "[Display]\nPanelType = 12\n", "logo1.yuv", 640, 480},
      {-1, 0, 0, "", "logo1.yuv", 640, 480},  // no panel anywhere
      // A store too short for the fields is not read past its end: the board description decides.
      {4, 3, 1, "[Display]\nPanelType = 0\n", "/opt/logo3.yuv", 1920, 1080},
  };
  for (const Case& c : cases) {
    std::remove(plat::Path("/etc/arib/FacInfo").c_str());
    std::remove("Misc/system.cfg");
    if (c.store >= 0) WriteStore(0, 0, uint8_t(c.store), uint8_t(c.store_panel), c.short_store ? 200 : 512);
    if (*c.config) WriteConfig(c.config);
    testing::internal::CaptureStdout();
    EXPECT_EQ(splashset_Init("x", 640, 480), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(pLogoFileName, c.name) << c.store << " " << c.config;
    EXPECT_EQ(g_LogoParam.width, c.width) << c.name;
    EXPECT_EQ(g_LogoParam.height, c.height) << c.name;
    EXPECT_EQ(g_LogoParam.format, 2u);
  }
}

// The logo window sits in the middle of the output timing window (9 lines higher), the frame
// window around it.
TEST_F(Splash, LogoWindowIsCentred) {
  struct Case {
    uint16_t x, y, width, height;  // output timing window
    uint16_t total;                // horizontal total (bits 0-10 of the word at register 6)
    uint8_t flags;                 // register 7 bits 3-7 (bit 3 of the word at register 7)
    uint16_t want_x, want_y;
  } const cases[] = {
      {0x100, 0x20, 1920, 1080, 0, 0, 0x100 + 280, 0x20 + 156 - 9},
      {0x0C0, 0x29, 1366, 768, 0, 0, 0x0C0 + 3, 0x29 - 9},
      // The flag with a wide horizontal total widens the window by the total.
      {0x40, 0x10, 0x200, 1080, 0x500, 0x08, uint16_t(0x40 + (0x200 + 0x500 - 1 - 1360) / 2), 0x10 + 156 - 9},
      // Without the flag a wide total leaves the width.
      {0x40, 0x10, 1920, 1080, 0x500, 0x00, 0x40 + 280, 0x10 + 156 - 9},
      // A total of 1024 or less leaves the width.
      {0x40, 0x10, 1920, 1080, 0x400, 0x08, 0x40 + 280, 0x10 + 156 - 9},
  };
  WriteStore(0, 0, 0, 3);
  for (const Case& c : cases) {
    ASSERT_EQ(1, kdSetWindow(8, c.x, c.y, c.width, c.height));
    kdSetPage(1);  // the words at registers 6 and 7 share register 7
    kdWriteReg(6, uint8_t(c.total));
    kdWriteReg(7, uint8_t(c.total >> 8) | c.flags);
    testing::internal::CaptureStdout();
    splashset_Init("x", 1360, 768);
    testing::internal::GetCapturedStdout();
    uint16_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(1, hyxGetWindow(0, &x, &y, &w, &h));
    EXPECT_EQ(x, c.want_x) << c.width;
    EXPECT_EQ(y, c.want_y) << c.width;
    EXPECT_EQ(w, 1360);
    EXPECT_EQ(h, 768);
    ASSERT_EQ(1, hyxGetWindow(9, &x, &y, &w, &h));
    EXPECT_EQ(x, c.want_x);
    EXPECT_EQ(y, c.want_y + 5);
    EXPECT_EQ(w, 1360 + 12);
    EXPECT_EQ(h, 768 + 4);
    uint16_t zh = 0, zv = 0;
    ASSERT_EQ(1, kdGetWindowZoom(0, &zh, &zv));
    EXPECT_EQ(zh, 1024);
    EXPECT_EQ(zv, 1024);
  }
  kdSetPage(1);
  kdWriteReg(6, 0);
  kdWriteReg(7, 0);
}

// The whole program: store logo index 0 on panel 3 shows /opt/logo1.yuv byte for byte in plane 0's
// frame buffer, the panel and backlight switched on (no power-on reply: mode 0).
TEST_F(Splash, ShowsTheLogoInTheFrameBuffer) {
  struct Case {
    uint8_t hotel_mode, hotel_logo, logo_index;
  } const cases[] = {
      {0, 0, 0},  // index 0: logo1
      {1, 1, 5},  // hotel logo: logo1 whatever the index
  };
  for (const Case& c : cases) {
    WriteStore(c.hotel_mode, c.hotel_logo, c.logo_index, 3);
    const size_t size = 1360 * 768 * 2;
    WriteLogo("/opt/logo5.yuv", 4096);  // must not be the one shown
    const Bytes logo = WriteLogo("/opt/logo1.yuv", size);
    ClearFrameBuffer(size + 4096);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Main({"splashset", "x", "1360", "768"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Final setup logo name is [/opt/logo1.yuv]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("s_SysPowerOnMode = 0\n"), std::string::npos);
    EXPECT_NE(out.find("Exit\n"), std::string::npos);
    const Bytes fb = FrameBuffer(size + 4096);
    EXPECT_TRUE(std::equal(logo.begin(), logo.end(), fb.begin())) << "logo not in the frame buffer";
    EXPECT_EQ(Bytes(fb.begin() + size, fb.end()), Bytes(4096, 0)) << "copied past the logo";
    EXPECT_EQ(GpioLevel(SPLASHSET_GPIO_TCON), 1);
    EXPECT_EQ(GpioLevel(SPLASHSET_GPIO_BACKLIGHT), 0);
    EXPECT_EQ(GpioLevel(40), 1);
    EXPECT_EQ(GpioLevel(46), 1);
  }
}

// The screen the board composes shows the logo in the middle of the output window: every pixel
// as ffmpeg decodes the same 4:2:2 file, black around it.
TEST_F(Splash, LogoOnTheComposedScreen) {
  WriteStore(0, 0, 1, 3);
  const int w = 1360, h = 768;
  // Colour blocks of 16 x 16 pixels (chroma even across each block), luma varying within.
  Bytes logo(size_t(w) * h * 2);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 2) {
      uint8_t* q = &logo[(size_t(y) * w + x) * 2];
      const int block = (y / 16) * (w / 16) + x / 16;
      q[0] = uint8_t(16 + (block * 37) % 225);         // U
      q[1] = uint8_t(16 + (x * 3 + y) % 220);          // Y0
      q[2] = uint8_t(16 + (block * 71 + 50) % 225);    // V
      q[3] = uint8_t(16 + (x * 3 + 1 + y) % 220);      // Y1
    }
  Write(plat::Path("/opt/logo1.yuv"), logo);
  ASSERT_EQ(1, kdSetWindow(8, 0, 0, 1920, 1080));
  kdSetPage(1);
  kdWriteReg(6, 0);
  kdWriteReg(7, 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(Main({"splashset", "x", "1360", "768"}), 0);
  testing::internal::GetCapturedStdout();

  const std::string rgb = plat::Path("/opt/logo1.rgb");
  const std::string command = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt uyvy422 -s 1360x768 -i " +
                              plat::Path("/opt/logo1.yuv") +
                              " -sws_flags neighbor+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 " + rgb;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(rgb, std::ios::binary);
  const Bytes want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(rgb.c_str());
  ASSERT_EQ(want.size(), size_t(w) * h * 3);

  simgfx::Scene scene;
  scene.width = 1920;
  scene.height = 1080;
  const simgfx::Image screen = simgfx::Compose(scene);
  const int x0 = (1920 - w) / 2, y0 = (1080 - h) / 2 - 9;
  int worst = 0, mismatched = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = 0; k < 3; k++) {
        const int d = std::abs(int(screen.rgb[(size_t(y0 + y) * 1920 + x0 + x) * 3 + k]) -
                               int(want[(size_t(y) * w + x) * 3 + k]));
        worst = std::max(worst, d);
        if (d > 2) mismatched++;
      }
  EXPECT_EQ(mismatched, 0) << "largest difference " << worst;
  // Nothing drawn outside the window.
  for (int x : {x0 - 1, x0 + w})
    for (int y : {y0, y0 + h / 2, y0 + h - 1}) EXPECT_EQ(screen.At(x, y), 0u) << x << "," << y;
  for (int y : {y0 - 1, y0 + h})
    for (int x : {x0, x0 + w / 2, x0 + w - 1}) EXPECT_EQ(screen.At(x, y), 0u) << x << "," << y;
}

TEST_F(Splash, OversizeOrMissingLogoRefused) {
  WriteStore(0, 0, 0, 3);
  const size_t size = 1360 * 768 * 2;
  for (size_t file : {size + 1, size * 2, size_t(0)}) {
    std::remove(plat::Path("/opt/logo1.yuv").c_str());
    if (file) WriteLogo("/opt/logo1.yuv", file);
    ClearFrameBuffer(4096);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Main({"splashset", "x", "1360", "768"}), -2) << file;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("splashset_LoadFile  failed[/opt/logo1.yuv]"), std::string::npos) << out;
    EXPECT_EQ(out.find("Exit\n"), std::string::npos);
    EXPECT_EQ(FrameBuffer(4096), Bytes(4096, 0)) << file;
  }
}

// A frame buffer outside the board's memory is refused by the register device: nothing copied.
TEST_F(Splash, UnmappableFrameBufferRefused) {
  WriteStore(0, 0, 0, 3);
  WriteLogo("/opt/logo1.yuv", 4096);
  testing::internal::CaptureStdout();
  splashset_Init("x", 1360, 768);
  EXPECT_EQ(splashset_LoadFile("/opt/logo1.yuv", 0x1FFF0000), -1);
  testing::internal::GetCapturedStdout();
}

// The power-on question goes to the bridge's socket as {0x31, 0, 0, 0, 0}; byte 1 of the reply is
// the mode, a reply too short to hold it leaves mode 0.
TEST(SplashsetPowerOn, ModeFromTheReply) {
  struct Case {
    Bytes reply;
    int mode;
  } const cases[] = {
      {{0x73, 1, 0, 0, 0}, 1}, {{0x73, 2}, 2}, {{0x73, 3, 9, 9, 9, 9}, 3}, {{0x73}, 0}, {{}, 0},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const int cmd = SocketComm_Start("kq_cmd_handler", 64);
    const int bridge = SocketComm_Start("kq_rs232_server", 64);
    ASSERT_GE(cmd, 0);
    ASSERT_GE(bridge, 0);
    if (!c.reply.empty()) {
      ASSERT_EQ(SocketComm_Sendto(bridge, c.reply.data(), int(c.reply.size()), "kq_cmd_handler", 0),
                int(c.reply.size()));
    }
    const int mode = splashset_GetPowerOnMode(cmd);
    uint8_t question[64];
    const ssize_t n = recv(bridge, question, sizeof question, MSG_DONTWAIT);
    close(cmd);
    close(bridge);
    SocketComm_Unlink("kq_cmd_handler");
    SocketComm_Unlink("kq_rs232_server");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mode, c.mode);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(Bytes(question, question + 5), (Bytes{0x31, 0, 0, 0, 0}));
  }
}

}  // namespace
