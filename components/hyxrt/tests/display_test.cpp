// Display memory layout: frame-buffer addresses, pitches, windows, palettes, line filling,
// coefficient conversion and register groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tvtest/board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "sim/regbus.h"

namespace {

using hyxtest::Board;
using hyxtest::IndexPortModel;

// Reads the bus by physical address, without the paged access, so a wrong page selection shows up
// as a wrong byte.
uint8_t Phys8(uint32_t a) { return uint8_t(sim::ReadPhys(a, 1)); }

TEST_F(Board, FrameBufferStartAddresses) {
  ASSERT_EQ(1, hyxSetFBAddr(4, 0x01234560));  // logical page 7: physical page 3, low byte first
  // The address is stored in 16-byte units: 0x01234560 >> 4 is 0x123456, lowest byte at the lowest
  // register.
  EXPECT_EQ(0x56, Phys8(0x15021208));
  EXPECT_EQ(0x34, Phys8(0x15021209));
  EXPECT_EQ(0x12, Phys8(0x1502120A));
  EXPECT_EQ(0x40, Phys8(0x15021417) & 0x40);  // latched
  EXPECT_EQ(0x01, Phys8(0x1502121F) & 0x01);
  uint32_t address = 0;
  EXPECT_EQ(1, hyxGetFBAddr(4, &address));
  EXPECT_EQ(0x01234560u, address);

  // No shift for this selector, so even the low four bits of the address are kept.
  ASSERT_EQ(1, hyxSetFBAddr(8, 0x89ABCDEF));  // a byte address in 32 bits
  EXPECT_EQ(0xEF, Phys8(0x150210C0));
  EXPECT_EQ(0xCD, Phys8(0x150210C1));
  EXPECT_EQ(0xAB, Phys8(0x150210C2));
  EXPECT_EQ(0x89, Phys8(0x150210C3));

  ASSERT_EQ(1, hyxSetFBAddr(0, 0x00ABCDE0));  // high byte first, in 16-byte units
  // 0x00ABCDE0 >> 4 is 0x0ABCDE, stored here from the top byte down.
  EXPECT_EQ(0x0A, Phys8(0x150210A1));
  EXPECT_EQ(0xBC, Phys8(0x150210A2));
  EXPECT_EQ(0xDE, Phys8(0x150210A3));
  EXPECT_EQ(1, kdGetFBAddr(0, &address));  // the kd form reads the same registers
  EXPECT_EQ(0x00ABCDE0u, address);
  EXPECT_EQ(0, hyxSetFBAddr(21, 0));
  EXPECT_EQ(0, kdGetFBAddr(21, &address));
}

TEST_F(Board, PitchesInSixteenByteUnits) {
  IndexPortModel port(0x15021000, 0x99, 0x9A);  // plane 12 sits behind logical page 39's port
  // Index 6 holds the high byte and 7 the low byte: 0x0140 units of 16 bytes make a pitch of
  // 0x1400.
  port.hidden[6] = 0x01;
  port.hidden[7] = 0x40;
  EXPECT_EQ(0x1400, hyxGetRowByte(12));
  EXPECT_EQ(1, hyxSetRowByte(0, 0x5A0));
  EXPECT_EQ(0x5A0, hyxGetRowByte(0));
  EXPECT_EQ(0x5A0, kdGetRowByte(0));
  EXPECT_EQ(8, hyxSetRowByte(8, 0x100));  // plane 8 is left alone
}

TEST_F(Board, Windows) {
  ASSERT_EQ(1, hyxSetWindow(2, 100, 50, 720, 480));  // logical page 5: physical page 3
  EXPECT_EQ(100, Phys8(0x15021253));
  // The width 720 is 0x02D0 and takes two registers, low byte first; the height 480, 0x01E0, is
  // stored the same way.
  EXPECT_EQ(0xD0, Phys8(0x15021254));
  EXPECT_EQ(0x02, Phys8(0x15021255));
  EXPECT_EQ(50, Phys8(0x15021256));
  EXPECT_EQ(0xE0, Phys8(0x15021257));
  EXPECT_EQ(0x01, Phys8(0x15021258));

  IndexPortModel port(0x15021000, 0x99, 0x9A);
  struct Case {
    uint32_t selector;
    uint16_t x, y, w, h;
    uint16_t w_back;  // the hyx form writes plane widths plus one
  } cases[] = {
      {0, 10, 20, 700, 400, 700},  {1, 0x123, 0x45, 0x200, 0x100, 0x200}, {2, 100, 50, 720, 480, 720},
      {4, 0x321, 0x10, 300, 200, 301}, {8, 0x512, 0x34, 0x100, 0x80, 0x100}, {9, 0x0AB, 0x0CD, 0x5E0, 0x2D0, 0x5E0},
  };
  // Each window is written and read back through the same selector. Positions such as 0x512 need
  // more than eight bits, so a lost high part would show. Only selector 4 returns a different
  // width, 301 for 300.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    ASSERT_EQ(1, hyxSetWindow(c.selector, c.x, c.y, c.w, c.h));
    uint16_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(1, hyxGetWindow(c.selector, &x, &y, &w, &h));
    EXPECT_EQ(c.x, x);
    EXPECT_EQ(c.y, y);
    EXPECT_EQ(c.w_back, w);
    EXPECT_EQ(c.h, h);
  }
  EXPECT_EQ(0, hyxSetWindow(11, 0, 0, 1, 1));
}

TEST_F(Board, SixteenColourPaletteLandsOnEverySixteenthSlot) {
  std::vector<std::pair<uint8_t, uint8_t>> writes;  // (register, value) of plane 4's page
  // Covers the registers of physical page 3, so the handlers see the palette writes in the order
  // they are made.
  sim::RegisterBlock block("plane", 0x15021200, 0x100);
  for (uint8_t reg : {0x20, 0x21})
    block.SetWriteHandler(reg, 1, [&writes, &block, reg](uint32_t, unsigned, uint32_t v) {
      writes.push_back({reg, uint8_t(v)});
      // A handler replaces the plain store, so the value is stored explicitly to keep the register
      // readable.
      block.Store(reg, 1, v);
    });
  ASSERT_TRUE(block.Attach());
  // One leading byte, then 16 colours of three bytes. Each byte holds its own index, so colour 3
  // is found at bytes 10 to 12.
  std::vector<uint8_t> palette(1 + 48);
  palette[0] = 4;
  for (int i = 0; i < 48; i++) palette[1 + i] = uint8_t(i + 1);
  EXPECT_EQ(256, hyxSetPlanePalette(4, palette.data()));
  block.Detach();
  // Colour 3 (bytes 10, 11, 12) follows the slot selection 48.
  auto at = std::find(writes.begin(), writes.end(), std::make_pair(uint8_t(0x20), uint8_t(48)));
  // Slot 48 is 3 * 16. The value 48 also occurs as the last palette byte, but that one goes to
  // register 0x21, so searching for the pair with 0x20 finds the slot selection.
  ASSERT_NE(writes.end(), at);
  // Makes sure that three data writes follow before at[1] and at[3] are read.
  ASSERT_LE(at + 4, writes.end());
  EXPECT_EQ(std::make_pair(uint8_t(0x21), uint8_t(10)), at[1]);
  EXPECT_EQ(std::make_pair(uint8_t(0x21), uint8_t(12)), at[3]);
}

TEST_F(Board, FillingFrameBufferLines) {
  const uint32_t base = 0x15028000;
  // The marker 0xEE shows which bytes the fill left untouched; 400 bytes are four lines at a pitch
  // of 100.
  for (uint32_t i = 0; i < 400; i++) sim::WritePhys(base + i, 1, 0xEE);
  EXPECT_EQ(0, hyxClearFBLines(0, base, 100, 0, 0));
  EXPECT_EQ(4, hyxClearFBLines(0, base, 100, 2, 1));  // lines 0 and 2
  for (uint32_t i = 0; i < 100; i++) {
    EXPECT_EQ(i % 2 ? 0x80 : 16, Phys8(base + i)) << i;
    EXPECT_EQ(0xEE, Phys8(base + 100 + i)) << i;
    EXPECT_EQ(i % 2 ? 0x80 : 16, Phys8(base + 200 + i)) << i;
  }
  EXPECT_EQ(0xEE, Phys8(base + 300));
  // The expected result is 16560 >> 3 = 2070.
  EXPECT_EQ((720 * 23) >> 3, hyxSetBlueScreen(0, base, 100, 0, 0, 720, 0, 0));
}

// The expected bytes match halving with halves rounded away from zero: 3 gives 2, and -3 gives -2,
// which is 0xFE. Large inputs are limited: 300 ends at 0x80 like 256, and -300 at 0x81 like -254.
TEST(Display, Convert2Coef) {
  struct Case {
    int in;
    uint8_t out;
  } cases[] = {{-300, 0x81}, {300, 0x80}, {-3, 0xFE}, {3, 2}, {0, 0}, {256, 0x80}, {-254, 0x81}, {-1, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(c.out, Convert2Coef(c.in)) << c.in;
}

TEST(Display, RegisterGroupBlob) {
  HYX_RegGroup* g = nullptr;
  ASSERT_EQ(1, hyxRegGroupCreate(&g));
  // The add calls return the index of the new entry, so the first gives 0 and that is not a
  // failure.
  EXPECT_EQ(0, hyxRegGroupAddByte(g, 0x15021010, 0x12));
  EXPECT_EQ(1, hyxRegGroupAddDwordMask(g, 0x15021020, 0xAABBCCDD, 0xFFFF0000));
  // 5 bytes of header, 7 for the byte entry and 14 for the masked dword. An entry has its width, a
  // mask flag, four address bytes, the value and, if flagged, a mask as wide as the value. Numbers
  // are stored high byte first.
  ASSERT_EQ(26u, hyxRegGroupBuildSize(g));
  std::vector<uint8_t> blob(26);
  ASSERT_EQ(1, hyxRegGroupBuild(g, blob.data()));
  const std::vector<uint8_t> expected = {0x47, 0, 0, 0, 2,  1, 0, 0x15, 0x02, 0x10, 0x10, 0x12,
                                         4, 1, 0x15, 0x02, 0x10, 0x20, 0xAA, 0xBB, 0xCC, 0xDD, 0xFF, 0xFF, 0, 0};
  EXPECT_EQ(expected, blob);

  HYX_RegGroup* h = nullptr;
  hyxRegGroupCreate(&h);
  // This entry must disappear: loading replaces the content of the group, so the count below is 2
  // and not 3.
  hyxRegGroupAddWord(h, 1, 2);
  EXPECT_EQ(1, hyxRegGroupLoad(h, blob.data(), 26));
  ASSERT_EQ(2u, hyxRegGroupRegCount(h));
  HYX_RegGroupEntry e;
  ASSERT_EQ(1, hyxRegGroupGet(h, 1, &e));
  EXPECT_EQ(4u, e.width);
  EXPECT_EQ(1u, e.masked);
  EXPECT_EQ(0xAABBCCDDu, e.value);
  EXPECT_EQ(0xFFFF0000u, e.mask);
  EXPECT_EQ(0, hyxRegGroupGet(h, 2, &e));

  // A wrong magic or a blob that ends inside an entry leaves the group as it was.
  std::vector<uint8_t> bad = blob;
  bad[0] = 0x48;
  EXPECT_EQ(0, hyxRegGroupLoad(h, bad.data(), 26));
  // One byte short, which cuts the last mask. The direct write below ends inside the second entry,
  // which starts at byte 12, and is refused as well.
  EXPECT_EQ(0, hyxRegGroupLoad(h, blob.data(), 25));
  EXPECT_EQ(0, hyxRegGroupWriteDirect(blob.data(), 20));
  EXPECT_EQ(2u, hyxRegGroupRegCount(h));
  hyxRegGroupDelete(g);
  hyxRegGroupDelete(h);
}

TEST_F(Board, RegisterGroupWrite) {
  const std::vector<uint8_t> blob = {0x47, 0, 0, 0, 2, 1, 0, 0x15, 0x02, 0x10, 0x10, 0x12,
                                     1, 1, 0x15, 0x02, 0x10, 0x11, 0x0F, 0x0F};
  // The second entry has value 0x0F and mask 0x0F, so the upper half of 0xA0 stays and the
  // register ends as 0xAF.
  sim::WritePhys(0x15021011, 1, 0xA0);
  EXPECT_EQ(1, hyxRegGroupWriteDirect(blob.data(), uint32_t(blob.size())));
  EXPECT_EQ(0x12, Phys8(0x15021010));
  EXPECT_EQ(0xAF, Phys8(0x15021011));
}

}  // namespace
