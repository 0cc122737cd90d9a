// The screenshot command against a board whose plane a test programmed.
#include <cstdlib>
#include <string>

#include "sim/physmem.h"
#include "sim/regbus.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace {

// Each plane has 0x100 bytes of registers, so register 0x0F of plane 2 sits at the bank's base +
// 0x20F.
void Reg(int plane, uint32_t reg, uint32_t value) {
  sim::WritePhys(simgfx::kPlaneBankPhys + 0x100 * plane + reg, 1, value);
}

TEST(Osdshot, WritesTheScreenOfTheBoard) {
  // Plane 0: 16 bpp, 4 x 2 at (2, 1), opaque red; the other slots show nothing.
  for (int n = 0; n < 4; n++) Reg(n, 0x01, uint32_t(n) << 4);
  const uint32_t fb = 0x1800000;
  for (int i = 0; i < 8; i++) {
    // Rows lie 16 bytes apart though four pixels fill only 8, which must agree with the pitch set
    // below: pixel 5 is row 1, column 1, at fb + 18.
    sim::PhysMemBase()[fb + 16 * (i / 4) + 2 * (i % 4)] = 0x00;
    sim::PhysMemBase()[fb + 16 * (i / 4) + 2 * (i % 4) + 1] = 0xFC;  // 0xFC00: opaque, red 31
  }
  Reg(0, 0x00, 2);
  Reg(0, 0x04, 1);
  Reg(0, 0x0F, 4);
  Reg(0, 0x11, 2);
  Reg(0, 0x02, 0x00), Reg(0, 0x03, 0x04);  // 1:1
  Reg(0, 0x06, 0x00), Reg(0, 0x07, 0x04);
  Reg(0, 0x0C, 1);                         // pitch 16 bytes
  // The address goes in as 16-byte units, low byte first: 0x1800000 / 16 = 0x180000 gives 0x00,
  // 0x00, 0x18.
  Reg(0, 0x08, (fb / 16) & 0xFF), Reg(0, 0x09, (fb / 16) >> 8 & 0xFF), Reg(0, 0x0A, (fb / 16) >> 16);
  Reg(0, 0x1F, 0x01 | (2 << 3));
  sim::WritePhys(simgfx::kPlaneEnablePhys, 1, 0x04);

  const std::string out = tvtest::Root() + "/shot.png";
  const std::string cmd = std::string(OSDSHOT_PATH) + " -w 8 -h 4 --video 102030 --info " + out + " > " +
                          tvtest::Root() + "/shot.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  simgfx::Image img;
  ASSERT_TRUE(simgfx::ReadPng(out, &img));
  ASSERT_EQ(img.width, 8);
  ASSERT_EQ(img.height, 4);
  EXPECT_EQ(img.At(0, 0), 0x102030u);
  // The plane covers columns 2 to 5 and rows 1 to 2, so its first and last pixels are red, while
  // one column right or one row down shows the video colour.
  EXPECT_EQ(img.At(2, 1), 0xFF0000u);
  EXPECT_EQ(img.At(5, 2), 0xFF0000u);
  EXPECT_EQ(img.At(6, 2), 0x102030u);
  EXPECT_EQ(img.At(2, 3), 0x102030u);
  const std::vector<uint8_t> text = tvtest::ReadFile(tvtest::Root() + "/shot.txt");
  EXPECT_NE(std::string(text.begin(), text.end()).find("plane 0: enabled, 16 bpp, 4x2"), std::string::npos);
  // A zero width must end in a failing exit status.
  EXPECT_NE(std::system((std::string(OSDSHOT_PATH) + " -w 0 x.png 2>/dev/null").c_str()), 0);
}

}  // namespace
