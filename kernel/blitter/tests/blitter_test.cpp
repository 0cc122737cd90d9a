// The OSD plane driver over the simulated board: its control codes, mappings and reads/writes,
// checked on the plane hardware model.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "blitter/blitter.h"
#include "kshim/control.h"
#include "kshim/devcall.h"
#include "sim/board.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace {

// Runs the plane driver inside the simulated board and checks what its control codes, mappings and
// reads or writes leave behind. The fixture attaches the graphics model, sets a chip ID, loads the
// module and opens its device, so each test starts with a live descriptor in fd_. A test then
// sends records through Ioctl() and compares the outcome with the hardware model or with physical
// memory, besides the driver's own answers. A test that needs another chip or module argument must
// call Unload() and then Load() again, since both are fixed at load time.
class Blitter : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simgfx::AttachGraphics());
    Load("");
  }
  // The module goes before the registers are cleared, so nothing it writes while unloading can
  // land on top of the zeros.
  void TearDown() override {
    Unload();
    // The planes' registers are bytes of the board's physical memory, which outlives the test:
    // put the plane bank and the shared window back to their power-on zeros for the next one.
    memset(sim::PhysToVirt(simgfx::kPlaneBankPhys, 0x400), 0, 0x400);
    memset(sim::PhysToVirt(simgfx::kPlaneWindowPhys, 0x100), 0, 0x100);
  }

  // The chip ID must be in its register before Insmod, and the log is emptied first so that a
  // later Contains() sees messages of this load alone. fd_ is overwritten, so call Unload() before
  // a second Load() or the old descriptor is lost. A failed ASSERT here leaves only Load(); the
  // calling test goes on.
  void Load(const std::string& args, uint16_t chip = 0x8900) {
    sim::SetChipIdRegister(chip);
    log_.Clear();
    ASSERT_EQ(kshim::Insmod(kshim_module_blitter(), args), 0);
    fd_ = DevOpen(BLITTER_DEVICE, O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  // Can be called repeatedly and after a failed load: fd_ drops to -1 and the module is removed
  // only when present. That lets a test end unloaded and still pass through TearDown(). The
  // descriptor is closed before the module is removed.
  void Unload() {
    if (fd_ >= 0) DevClose(fd_);
    fd_ = -1;
    if (kshim::ModuleLoaded("blitter")) kshim::Rmmod("blitter");
  }
  // Takes a const pointer for set and get codes alike, although the get codes fill the record in:
  // ChipType() reads its answer from the word it passed. Failures come back as -1 with the reason
  // in errno.
  int Ioctl(unsigned long code, const void* rec) { return DevIoctl(fd_, code, rec); }
  uint32_t ChipType() {
    uint32_t word = 0;
    EXPECT_EQ(Ioctl(XOVO_GET_CHIP_TYPE, &word), 0);
    return word;
  }
  static OsdPlaneInfo Info(uint32_t plane, uint32_t w, uint32_t h, uint32_t dw, uint32_t dh, uint32_t bpp) {
    OsdPlaneInfo i = {};
    i.plane = plane;
    i.startAddress = BLITTER_FB_PHYADDR + 0x1000;
    // Bytes per line, rounded up to a multiple of 16: 960 pixels of 32 bits give 3840, which
    // stays, while 1366 pixels of 8 bits give 1366 and become 1376.
    i.pitch = ((w * bpp) / 8 + 15) & ~15u;
    i.bitsPerPixel = bpp;
    i.width = w;
    i.height = h;
    i.displayWidth = dw;
    i.displayHeight = dh;
    i.x = 16;
    i.y = 8;
    return i;
  }

  kshim::KernelLogCapture log_;
  // -1 while no descriptor is open; Unload() relies on it.
  int fd_ = -1;
};

TEST_F(Blitter, FixedScreenInformation) {
  struct fb_fix_screeninfo fix;
  // The pattern makes the zero checks below meaningful: type and accel read 0 only if the driver
  // wrote them.
  std::memset(&fix, 0xAA, sizeof fix);
  ASSERT_EQ(Ioctl(XOVO_FBIOGET_FSCREENINFO, &fix), 0);
  EXPECT_STREQ(fix.id, "Veltra VEXO 0SD");
  EXPECT_EQ(fix.smem_start, BLITTER_FB_PHYADDR);
  EXPECT_EQ(fix.smem_len, BLITTER_FB_SIZE);
  EXPECT_EQ(fix.type, 0u);
  EXPECT_EQ(fix.visual, 2u);
  EXPECT_EQ(fix.line_length, 3840u);
  EXPECT_EQ(fix.mmio_start, BLITTER_MMIO_START);
  EXPECT_EQ(fix.mmio_len, BLITTER_MMIO_LEN);
  EXPECT_EQ(fix.accel, 0u);
  EXPECT_TRUE(log_.Contains("<6>ge2d: VeltraPRO_Tarq chip found\n"));
  EXPECT_TRUE(log_.Contains("<6>ge2d: init done Ver: 2.0\n"));
  // The printed end is inclusive: 0x01efffff - 0x01800000 + 1 is 0x700000 bytes.
  EXPECT_TRUE(log_.Contains("====== Allocate Memory for ge2d Driver from 0x01800000 to 0x01efffff ======"));
  // Load("") passes no arguments, so this is the default. PaletteLoadAndRead expects the same 12
  // as the alpha of entries set without a transparency table.
  EXPECT_EQ(kshim::ModuleParam("blitter", "Blend_factor"), "12");
  EXPECT_EQ(kshim::ModuleInfo("blitter", "parmdesc:FB_size"), "FB size in bytes");
  // The variable information is not offered; nor are unknown codes; nor bad records.
  EXPECT_EQ(Ioctl(XOVO_FBIOGET_VSCREENINFO, &fix), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(Ioctl(0x4699, &fix), -1);
  EXPECT_EQ(errno, EINVAL);
  // This code needs no record, so a null pointer succeeds here while the codes that copy a record
  // fail with EFAULT.
  EXPECT_EQ(Ioctl(XOVO_NOP, nullptr), 0);
  EXPECT_EQ(Ioctl(XOVO_FBIOGET_FSCREENINFO, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(Ioctl(XOVO_SET_PLANE_INFO, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
}

// Rows with a non-zero chip ID are told apart by that ID; rows with 0x0000 depend on the two
// display ID bytes. The last row matches neither way and must still load, reporting type 99999.
TEST_F(Blitter, ChipDetection) {
  struct Case {
    uint16_t chip;
    uint8_t display_id, display_sub;
    uint32_t type;
    const char* text;
  };
  const Case cases[] = {
      {0x8802, 0, 0, 8, "VeltraPRO_Bexa"},       {0x8900, 0, 0, 30, "VeltraPRO_Tarq"},
      {0x8901, 0, 0, 31, "VeltraPRO_Tarq_revB"}, {0x8A00, 0, 0, 36, "VeltraPRO_Tarq_Ulbi"},
      {0x9100, 0, 0, 37, "VeltraPRO_Tarp"},      {0x9000, 0, 0, 35, "VeltraPRO_Tavu"},
      {0x0000, 0x85, 0x40, 5, "VeltraPRO_Xira"}, {0x0000, 0x86, 0x80, 12, "VeltraPRO_Talq_revC"},
      {0x0000, 0x00, 0x00, 99999, "Unknown VeltraPRO chip!"},
  };
  for (const Case& c : cases) {
    Unload();
    // The bytes have to be in place before Load(). TearDown() does not put them back; the last row
    // leaves both at 0, so a row added after it with other values would leave those behind.
    sim::WritePhys(0x1502171E, 1, c.display_id);
    sim::WritePhys(0x1502171F, 1, c.display_sub);
    Load("", c.chip);
    EXPECT_EQ(ChipType(), c.type) << c.text;
    // The text alone cannot separate all rows, because "VeltraPRO_Tarq" is also the beginning of
    // "VeltraPRO_Tarq_revB"; the type number checked above does.
    EXPECT_TRUE(log_.Contains(c.text)) << c.text;
  }
}

TEST_F(Blitter, LoadHidesPlanesAndSelectsSources) {
  for (int n = 0; n < 4; n++) {
    simgfx::PlaneState s = simgfx::ReadPlane(n);
    EXPECT_FALSE(s.enabled) << n;
    // After a load each slot shows the plane of its own number, the starting point for the
    // reordering in ShowFlipRegistersAndSwitches.
    EXPECT_EQ(s.source, n) << n;
  }
  EXPECT_EQ(simgfx::ReadPlane(0).reg[0x28], 0x80);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x28], 0x00);
}

TEST_F(Blitter, PlaneInfoProgramsTheRegistersAndReadsBack) {
  OsdPlaneInfo in = Info(1, 960, 540, 1920, 1080, 32);
  ASSERT_EQ(Ioctl(XOVO_SET_PLANE_INFO, &in), 0);
  simgfx::PlaneState s = simgfx::ReadPlane(1);
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.bpp, 32);
  EXPECT_EQ(s.start, in.startAddress);
  EXPECT_EQ(s.pitch, 3840u);
  EXPECT_EQ(s.width, 960);
  EXPECT_EQ(s.height, 540);
  EXPECT_EQ(s.display_width, 1920);
  EXPECT_EQ(s.display_height, 1080);
  EXPECT_EQ(s.x, 16);
  EXPECT_EQ(s.y, 8);
  EXPECT_EQ(s.source, 1) << "only bits 0-11 of register 0 take the position";
  EXPECT_EQ(s.reg[0x24], 0x20);

  OsdPlaneInfo out = {};
  out.plane = 1;
  // A marker in a field the driver has no value for: the read-back must return it unchanged. Only
  // the plane number is input; the other fields start at zero, so the values expected below must
  // come from the driver.
  out.reserved1 = 0x1234;
  ASSERT_EQ(Ioctl(XOVO_GET_PLANE_INFO, &out), 0);
  EXPECT_EQ(out.startAddress, in.startAddress);
  EXPECT_EQ(out.pitch, in.pitch);
  EXPECT_EQ(out.bitsPerPixel, 32u);
  EXPECT_EQ(out.width, 960u);
  EXPECT_EQ(out.height, 540u);
  EXPECT_EQ(out.displayWidth, 1920u);
  EXPECT_EQ(out.displayHeight, 1080u);
  EXPECT_EQ(out.x, 16u);
  EXPECT_EQ(out.y, 8u);
  EXPECT_EQ(out.reg24Value, 0x20u);
  EXPECT_EQ(out.reserved1, 0x1234u);

  // Horizontal scale: rounded up unless the quotient is a multiple of 4.
  struct Scale {
    // The register holds display * 1024 / width, so 1024 means unscaled. 1920 over 1366 gives
    // 1439, not a multiple of 4, and becomes 1440; 1004 over 1366 gives 752, which is kept
    // although the division left a remainder.
    uint32_t display, width, reg;
  };
  for (const Scale& c : {Scale{1920, 1366, 1440}, Scale{1004, 1366, 752}, Scale{720, 720, 1024}}) {
    OsdPlaneInfo i = Info(2, c.width, 100, c.display, 100, 8);
    ASSERT_EQ(Ioctl(XOVO_SET_PLANE_INFO, &i), 0);
    const simgfx::PlaneState plane2 = simgfx::ReadPlane(2);
    // The factor is spread over two byte registers, low byte first: 1440 is 0x5A0, so 0xA0 in 0x02
    // and 0x05 in 0x03.
    EXPECT_EQ(uint32_t(plane2.reg[0x02] | plane2.reg[0x03] << 8), c.reg) << c.display << "/" << c.width;
  }
}

TEST_F(Blitter, ZeroWidthOrHeightIsRefusedWithoutTouchingThePlane) {
  OsdPlaneInfo good = Info(0, 720, 480, 720, 480, 16);
  ASSERT_EQ(Ioctl(XOVO_SET_PLANE_INFO, &good), 0);
  const simgfx::PlaneState before = simgfx::ReadPlane(0);
  for (int which = 0; which < 2; which++) {
    // The first pass has width 0, the second height 0. Size on screen and depth differ from the
    // good record, so a driver that wrote some registers before refusing would show up in the
    // comparison of all 256 bytes.
    OsdPlaneInfo bad = Info(0, which ? 720 : 0, which ? 0 : 480, 1920, 1080, 32);
    EXPECT_EQ(Ioctl(XOVO_SET_PLANE_INFO, &bad), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(std::memcmp(simgfx::ReadPlane(0).reg, before.reg, 256), 0);
  }
  // Planes are numbered 0 to 3, so 4 is the first number out of range.
  OsdPlaneInfo far = Info(4, 720, 480, 720, 480, 16);
  EXPECT_EQ(Ioctl(XOVO_SET_PLANE_INFO, &far), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(Blitter, PaletteLoadAndRead) {
  uint16_t red[7], green[7], blue[7], transp[7];
  for (int i = 0; i < 7; i++) {
    // Colour components carry their 8 bits in the high byte of a 16-bit word, while the
    // transparency value sits in the low byte. Entry 250 therefore becomes 0x80102030: alpha, red,
    // green, blue.
    red[i] = uint16_t((0x10 + i) << 8);
    green[i] = uint16_t((0x20 + i) << 8);
    blue[i] = uint16_t((0x30 + i) << 8);
    transp[i] = uint16_t(0x80 + i);
  }
  PlaneCmap pc = {};
  pc.plane = 2;
  // Entries 250 to 255 end exactly at the last of 256; the length of 7 tried later would reach 256
  // and is refused.
  pc.cmap.start = 250;
  pc.cmap.len = 6;
  pc.cmap.red = red;
  pc.cmap.green = green;
  pc.cmap.blue = blue;
  pc.cmap.transp = transp;
  ASSERT_EQ(Ioctl(XOVO_SET_PALETTE, &pc), 0);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(simgfx::PaletteEntry(2, 250 + i), uint32_t(0x80 + i) << 24 | uint32_t(0x10 + i) << 16 |
                                                      uint32_t(0x20 + i) << 8 | uint32_t(0x30 + i));
  // One entry too many: refused, nothing changed.
  pc.cmap.len = 7;
  // Changed so that a driver storing entries before checking the range would put 0xFF into entry
  // 250. The value stays and is what the plane 0 check at the end expects as red.
  red[0] = 0xFF00;
  EXPECT_EQ(Ioctl(XOVO_SET_PALETTE, &pc), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(simgfx::PaletteEntry(2, 250) & 0xFF0000, 0x100000u);
  // Without a transparency table entries take the blend factor.
  pc.cmap.len = 1;
  pc.cmap.start = 7;
  pc.cmap.transp = nullptr;
  ASSERT_EQ(Ioctl(XOVO_SET_PALETTE, &pc), 0);
  EXPECT_EQ(simgfx::PaletteEntry(2, 7) >> 24, 12u);
  // Reading back: components x 256, alpha unshifted (from the driver's copy).
  uint16_t r[6], g[6], b[6], t[6];
  PlaneCmap rd = {};
  rd.plane = 2;
  // Reading starts one entry after the load did, so index n here is index n + 1 of the source
  // tables: g[4] is entry 255, loaded as 0x25.
  rd.cmap.start = 251;
  rd.cmap.len = 5;
  rd.cmap.red = r;
  rd.cmap.green = g;
  rd.cmap.blue = b;
  rd.cmap.transp = t;
  ASSERT_EQ(Ioctl(XOVO_GET_PALETTE, &rd), 0);
  EXPECT_EQ(r[0], 0x1100);
  EXPECT_EQ(g[4], 0x2500);
  EXPECT_EQ(b[2], 0x3300);
  EXPECT_EQ(t[1], 0x82);
  // The standard colour-map codes work on plane 0; a bad table pointer fails with EFAULT.
  struct fb_cmap cm = {};
  cm.start = 0;
  cm.len = 1;
  cm.red = red;
  cm.green = green;
  // Address 8 is not mapped in the process, so copying the blue table fails.
  cm.blue = reinterpret_cast<uint16_t*>(8);
  EXPECT_EQ(Ioctl(XOVO_FBIOPUTCMAP, &cm), -1);
  EXPECT_EQ(errno, EFAULT);
  cm.blue = blue;
  EXPECT_EQ(Ioctl(XOVO_FBIOPUTCMAP, &cm), 0);
  EXPECT_EQ(simgfx::PaletteEntry(0, 0) & 0xFFFFFF, 0xFF2030u);
}

TEST_F(Blitter, ColourKeys) {
  ColorKeyInfo k = {};
  k.plane = 0;
  k.key = 0x123456;
  k.mode = 2;
  ASSERT_EQ(Ioctl(XOVO_SET_COLOR_KEY, &k), 0);
  simgfx::ColorKeyState s0 = simgfx::ReadColorKey(0);
  EXPECT_EQ(s0.rgb, 0x123456u);
  EXPECT_EQ(s0.mode, 2);
  EXPECT_FALSE(s0.enabled) << "setting the key leaves it off until it is switched on";
  k.enable = 1;
  ASSERT_EQ(Ioctl(XOVO_SWITCH_COLOR_KEY, &k), 0);
  EXPECT_TRUE(simgfx::ReadColorKey(0).enabled);

  // Planes 1-3 share one enable bit; each plane's own enable word is re-applied on a set.
  ColorKeyInfo k3 = {};
  k3.plane = 3;
  k3.enable = 1;
  // Plane 3 is switched on, yet planes 1 and 2 report enabled too, because the three share the
  // bit.
  ASSERT_EQ(Ioctl(XOVO_SWITCH_COLOR_KEY, &k3), 0);
  EXPECT_TRUE(simgfx::ReadColorKey(1).enabled);
  EXPECT_TRUE(simgfx::ReadColorKey(2).enabled);
  ColorKeyInfo k2 = {};
  k2.plane = 2;
  k2.key = 0x0A0B0C;
  // Setting a key also rewrites the enable bit from the plane's own word. Plane 2's word is still
  // 0, so this switches the shared bit off again, although plane 3 had turned it on; plane 0 has
  // its own bit and is unaffected.
  ASSERT_EQ(Ioctl(XOVO_SET_COLOR_KEY, &k2), 0);
  EXPECT_FALSE(simgfx::ReadColorKey(2).enabled) << "plane 2's own enable word is 0";
  EXPECT_TRUE(simgfx::ReadColorKey(0).enabled);
  ColorKeyInfo back = {};
  back.plane = 3;
  ASSERT_EQ(Ioctl(XOVO_GET_COLOR_KEY, &back), 0);
  // The key was set through plane 2 and is read through plane 3: planes 1 to 3 share the key
  // colour as well.
  EXPECT_EQ(back.key, 0x0A0B0Cu);
  back.plane = 0;
  ASSERT_EQ(Ioctl(XOVO_GET_COLOR_KEY, &back), 0);
  EXPECT_EQ(back.key, 0x123456u);
  EXPECT_EQ(back.mode, 2);
}

TEST_F(Blitter, ShowFlipRegistersAndSwitches) {
  PlaneValue v = {3, 1};
  ASSERT_EQ(Ioctl(XOVO_SHOW_PLANE, &v), 0);
  EXPECT_TRUE(simgfx::ReadPlane(3).enabled);
  EXPECT_FALSE(simgfx::ReadPlane(0).enabled);
  v = {0, 1};
  ASSERT_EQ(Ioctl(XOVO_SHOW_PLANE, &v), 0);
  v = {3, 0};
  ASSERT_EQ(Ioctl(XOVO_SHOW_PLANE, &v), 0);
  EXPECT_TRUE(simgfx::ReadPlane(0).enabled);
  EXPECT_FALSE(simgfx::ReadPlane(3).enabled);

  PlaneFlip f = {};
  f.plane = 1;
  f.startAddress = 0x1A00040;
  ASSERT_EQ(Ioctl(XOVO_FLIP, &f), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).start, 0x1A00040u);

  // Plane registers are one byte wide, so 0x1E5 is stored as 0xE5.
  PlaneRegister r = {2, 0x33, 0x1E5};
  ASSERT_EQ(Ioctl(XOVO_SET_PLANE_REG, &r), 0);
  EXPECT_EQ(simgfx::ReadPlane(2).reg[0x33], 0xE5);
  r = {2, 0x33, 0};
  ASSERT_EQ(Ioctl(XOVO_GET_PLANE_REG, &r), 0);
  EXPECT_EQ(r.value, 0xE5u);

  // The level is split over two registers: 0x2FF puts its low byte 0xFF in 0x0E, and its bits 8-9,
  // value 2, in bits 2-3 of 0x0D, giving 0x08.
  v = {1, 0x2FF};
  ASSERT_EQ(Ioctl(XOVO_SET_FIFO_LEVEL, &v), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x0E], 0xFF);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x0D] & 0x0C, 0x08);

  v = {1, 1};
  ASSERT_EQ(Ioctl(XOVO_SWITCH_NEW_MODE, &v), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x0B] & 0x40, 0x40);
  ASSERT_EQ(Ioctl(XOVO_ENABLE_VINTERPOLATION, &v), 0);
  ASSERT_EQ(Ioctl(XOVO_ENABLE_BLDF_VPNT, &v), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x2A] & 0xC0, 0xC0);
  // Both bits of register 0x2A are set at this point. Clearing one switch must leave the other,
  // which shows that 0x40 belongs to the interpolation code and 0x80 to the other.
  v = {1, 0};
  ASSERT_EQ(Ioctl(XOVO_ENABLE_VINTERPOLATION, &v), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[0x2A] & 0xC0, 0x80);

  // Put on top: plane 0 moves to the top slot; the other plane to the bottom.
  uint32_t top = 0;
  // From the order 0, 1, 2, 3 set at load, slots 0 and 3 exchange their sources.
  ASSERT_EQ(Ioctl(XOVO_PUT_OSD_TOP, &top), 0);
  EXPECT_EQ(simgfx::ReadPlane(3).source, 0);
  EXPECT_EQ(simgfx::ReadPlane(0).source, 3);
  v = {2, 7};
  ASSERT_EQ(Ioctl(XOVO_SOURCE_SEL_OSDX, &v), 0);
  EXPECT_EQ(simgfx::ReadPlane(2).source, 7);
  // The plane index register is left as it was found.
  EXPECT_EQ(sim::ReadPhys(simgfx::kPlaneWindowPhys + 0x2E, 1) & 0x03, 0u);
}

TEST_F(Blitter, SourceSelectDoesNothingOnBexa) {
  Unload();
  Load("", 0x8800);
  const uint8_t before = simgfx::ReadPlane(2).reg[0x01];
  PlaneValue v = {2, 5};
  // The call reports success even though nothing is written. Register 0x01 is the upper byte of
  // the position word, whose bits above 11 hold the source.
  EXPECT_EQ(Ioctl(XOVO_SOURCE_SEL_OSDX, &v), 0);
  EXPECT_EQ(simgfx::ReadPlane(2).reg[0x01], before);
}

TEST_F(Blitter, PerPlaneWindowsOnTarp) {
  Unload();
  Load("", 0x9100);
  OsdPlaneInfo in = Info(3, 640, 360, 1280, 720, 16);
  ASSERT_EQ(Ioctl(XOVO_SET_PLANE_INFO, &in), 0);
  EXPECT_EQ(simgfx::ReadPlane(3).width, 640);
  // With the index register at 0, a write through the shared window would have landed on plane 0,
  // so its width must still be 0.
  EXPECT_EQ(simgfx::ReadPlane(0).width, 0);
  // Nothing in this test programs plane 2, so this value comes from the load.
  EXPECT_EQ(simgfx::ReadPlane(2).reg[0x43], 0xE4);
  EXPECT_EQ(sim::ReadPhys(simgfx::kPlaneWindowPhys + 0x2E, 1), 0u) << "the shared window is not used";
  PlaneValue v = {3, 1};
  ASSERT_EQ(Ioctl(XOVO_SHOW_PLANE, &v), 0);
  EXPECT_TRUE(simgfx::ReadPlane(3).enabled);
  ColorKeyInfo k = {};
  k.plane = 1;
  k.enable = 1;
  ASSERT_EQ(Ioctl(XOVO_SWITCH_COLOR_KEY, &k), 0);
  EXPECT_TRUE(simgfx::ReadColorKey(1).enabled);
}

TEST_F(Blitter, MmapOfFrameBufferAndEngineRegisters) {
  const size_t fb = BLITTER_FB_SIZE;
  // One device offers two regions by offset: the frame buffer from 0, and the engine registers
  // directly after it, at offset fb.
  auto* pixels = static_cast<uint8_t*>(DevMmap(nullptr, fb, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
  ASSERT_NE(pixels, MAP_FAILED);
  pixels[100] = 0x5A;
  EXPECT_EQ(sim::PhysMemBase()[BLITTER_FB_PHYADDR + 100], 0x5A);
  auto* regs = static_cast<uint8_t*>(
      DevMmap(nullptr, BLITTER_MMIO_LEN, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(fb)));
  ASSERT_NE(regs, MAP_FAILED);
  // A solid fill programmed through the mapped window reaches the engine.
  auto reg = [&](uint32_t off, uint32_t v) { sim::Write32(regs + off, v); };
  // The word joins the destination address in 16-byte units (low 22 bits) with the pitch in the
  // same units above it: 64 / 16 = 4, and 4 << 22 equals 64 << 18.
  reg(80, ((BLITTER_FB_PHYADDR >> 4) & 0x3FFFFF) + (64u << 18));
  reg(56, 0);
  reg(64, (4u << 16) | 2);
  reg(40, 1u << 14);
  reg(88, 0x77777777);
  // This write comes last, after destination, size and colour are set, and the pixels are checked
  // right after it. The fill is 4 pixels by 2 lines, so pixels[67] is its last byte and pixels[4]
  // lies just outside.
  reg(36, 0xF0000000u | 1);
  EXPECT_EQ(pixels[0], 0x77);
  EXPECT_EQ(pixels[64 + 3], 0x77);
  EXPECT_EQ(pixels[4], 0x00);
  // The data port at its window offset.
  reg(40, 0);
  reg(64, (4u << 16) | 1);
  reg(36, 0xCC000000u | 1);
  // The lowest byte goes to the first pixel, so 0x04 arrives at pixels[3].
  sim::Write32(regs + BLITTER_DATA_PORT, 0x04030201);
  EXPECT_EQ(pixels[3], 0x04);
  DevMunmap(regs, BLITTER_MMIO_LEN);
  DevMunmap(pixels, fb);

  // Beyond the register window, and a page offset past the limit: refused.
  EXPECT_EQ(DevMmap(nullptr, BLITTER_MMIO_LEN + 4096, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(fb)), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  // One page of frame buffer plus one page of registers: a mapping may not cross from one region
  // into the other.
  EXPECT_EQ(DevMmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(fb - 4096)), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  // 0x100000 pages are 4 GiB; the cast to off_t comes before the shift so that the offset does not
  // overflow 32 bits.
  EXPECT_EQ(DevMmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, off_t(0x100000) << 12), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  // The same kind of mapping succeeded above, so the EAGAIN below comes from the injected failure.
  kshim::InjectRemapFailure(1);
  EXPECT_EQ(DevMmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, 0), MAP_FAILED);
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(Blitter, ReadAndWriteTheFrameBuffer) {
  Unload();
  // A buffer of 8 KiB lets two writes reach its end.
  Load("FB_size=0x2000");
  const char text[] = "osd pixels";
  EXPECT_EQ(DevWrite(fd_, text, sizeof text), ssize_t(sizeof text));
  EXPECT_EQ(std::memcmp(sim::PhysMemBase() + BLITTER_FB_PHYADDR, text, sizeof text), 0);
  // Clipped at the end of the frame buffer, then nothing more fits.
  char big[0x2000];
  std::memset(big, 'x', sizeof big);
  // The text takes 11 bytes with its terminator, so 8192 - 11 = 8181 bytes still fit.
  EXPECT_EQ(DevWrite(fd_, big, sizeof big), ssize_t(0x2000 - sizeof text));
  EXPECT_EQ(DevWrite(fd_, big, 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  char buf[16];
  // Reads and writes on a descriptor share one position, which the writes above moved to the end.
  EXPECT_EQ(DevRead(fd_, buf, sizeof buf), 0) << "at the end: nothing to read";
  // A fresh descriptor reads from the start.
  int fd2 = DevOpen(BLITTER_DEVICE, O_RDONLY);
  ASSERT_GE(fd2, 0);
  EXPECT_EQ(DevRead(fd2, buf, sizeof text), ssize_t(sizeof text));
  EXPECT_STREQ(buf, text);
  EXPECT_EQ(DevRead(fd2, reinterpret_cast<char*>(8), 4), -1);
  EXPECT_EQ(errno, EFAULT);
  DevClose(fd2);
}

TEST_F(Blitter, OpenFailsWithoutTheDriverAndLoadFailsCleanly) {
  Unload();
  EXPECT_EQ(DevOpen(BLITTER_DEVICE, O_RDWR), -1);
  kshim::InjectKmallocFailure(0, 1);
  // Insmod gives the negative error code directly, unlike the device calls, which return -1 and
  // set errno.
  EXPECT_EQ(kshim::Insmod(kshim_module_blitter()), -ENOMEM);
  EXPECT_FALSE(kshim::ModuleLoaded("blitter"));
  EXPECT_EQ(DevOpen(BLITTER_DEVICE, O_RDWR), -1);
  // A normal load must work afterwards, which shows that the failed one left nothing registered in
  // its way.
  Load("");
}

TEST_F(Blitter, ASetUpPlaneShowsOnTheScreen) {
  // A 16 x 8 plane of 8-bit pixels, doubled on the screen, with a two-entry palette.
  OsdPlaneInfo in = Info(1, 16, 8, 32, 16, 8);
  in.x = 4;
  in.y = 2;
  ASSERT_EQ(Ioctl(XOVO_SET_PLANE_INFO, &in), 0);
  // The pixels go straight into physical memory, past the driver; each line holds 8 pixels of
  // value 1 followed by 8 of value 2.
  uint8_t* fb = sim::PhysMemBase() + in.startAddress;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) fb[y * in.pitch + x] = uint8_t(x < 8 ? 1 : 2);
  uint16_t red[2] = {0xFF00, 0x0000}, green[2] = {0x0000, 0x0000}, blue[2] = {0x0000, 0xFF00}, t[2] = {0xFF, 0xFF};
  PlaneCmap pc = {};
  pc.plane = 1;
  // Starts at entry 1 because the pixels use the values 1 and 2: red and blue, both with alpha
  // 0xFF.
  pc.cmap.start = 1;
  pc.cmap.len = 2;
  pc.cmap.red = red;
  pc.cmap.green = green;
  pc.cmap.blue = blue;
  pc.cmap.transp = t;
  ASSERT_EQ(Ioctl(XOVO_SET_PALETTE, &pc), 0);
  PlaneValue show = {1, 1};
  ASSERT_EQ(Ioctl(XOVO_SHOW_PLANE, &show), 0);
  simgfx::Scene scene;
  scene.width = 40;
  scene.height = 20;
  simgfx::Image img = simgfx::Compose(scene);
  EXPECT_EQ(img.At(3, 2), 0x000000u);
  EXPECT_EQ(img.At(4, 2), 0xFF0000u);
  EXPECT_EQ(img.At(19, 17), 0xFF0000u);
  EXPECT_EQ(img.At(20, 2), 0x0000FFu);
  EXPECT_EQ(img.At(35, 17), 0x0000FFu);
  EXPECT_EQ(img.At(36, 17), 0x000000u);
  EXPECT_EQ(img.At(20, 18), 0x000000u);
}

}  // namespace
