// The image resource manager over the frame-buffer block manager and the OSD plane driver on the
// simulated board, with resource files built here from readable tables.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "blitter/blitter.h"
#include "imagepool.h"
#include "kshim/control.h"
#include "kshim/devcall.h"
#include "platform/bytes.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace {

// One row of a test's picture table. The file holds the CRC of the name as the id, never the name
// itself.
struct Picture {
  const char* name;
  uint32_t width, height;
};

uint32_t Crc(const char* name) {
  return uint32_t(imagepool_crc32(0xFFFFFFFFul, reinterpret_cast<const unsigned char*>(name), unsigned(std::strlen(name))));
}
uint32_t LineLen(uint32_t w, uint32_t bpp) { return ((w * bpp) / 8 + 15) & ~15u; }
// Each picture starts its pattern 40 higher and steps by 7, modulo 256, so the three pictures of
// kThree cannot be mistaken for one another.
uint8_t PixelByte(size_t picture, size_t i) { return uint8_t(picture * 40 + i * 7 + 1); }

// A resource file: bits per pixel, N, (P and the palette), the index, then each picture's rows.
std::vector<uint8_t> BuildFile(uint32_t bpp, const std::vector<uint32_t>& palette, const std::vector<Picture>& pics) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.U32(bpp);
  w.U32(uint32_t(pics.size()));
  if (bpp == 8) {
    w.U32(uint32_t(palette.size()));
    for (uint32_t e : palette) w.U32(e);
  }
  // The index is not written yet, so its 16 bytes per picture are added: two palette entries and
  // three pictures put the first pixels at 20 + 48 = 68.
  uint32_t offset = uint32_t(out.size() + 16 * pics.size());
  for (const Picture& p : pics) {
    w.U32(Crc(p.name));
    w.U32(p.width);
    w.U32(p.height);
    w.U32(offset);
    offset += LineLen(p.width, bpp) * p.height;
  }
  for (size_t k = 0; k < pics.size(); k++)
    for (size_t i = 0; i < size_t(LineLen(pics[k].width, bpp)) * pics[k].height; i++) w.U8(PixelByte(k, i));
  return out;
}

// Brings up the stack from the bottom for each test: graphics, blitter module, block manager,
// mapped frame buffer, image manager. TearDown goes the other way. The ASSERTs stop SetUp at the
// first failed step.
class ImagePool : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simgfx::AttachGraphics());
    ASSERT_EQ(kshim::Insmod(kshim_module_blitter(), "FB_size=" + std::to_string(fb_size_)), 0);
    ASSERT_EQ(InitFBManagement(&root_), 1);
    fd_ = DevOpen(BLITTER_DEVICE, O_RDWR);
    ASSERT_GE(fd_, 0);
    void* fb = DevMmap(nullptr, fb_size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    ASSERT_NE(fb, MAP_FAILED);
    root_.baseFB = root_.buffer = static_cast<uint8_t*>(fb);
    ASSERT_EQ(InitImageResourceManagement(&root_, 0), 0);
    // The default resource file, in the board's run folder.
    ASSERT_EQ(chdir(tvtest::Root().c_str()), 0);
    path_ = tvtest::Root() + "/pva.img8";
  }
  void TearDown() override {
    // The resource file's name outlives the stop: back to the default a test may have changed.
    set_imagefile("pva.img8", 8);
    // A test may already have stopped the manager; this second call then just returns -1.
    DestroyImageResourceManagement();
    DestroyFBManagement(&root_);
    DevMunmap(root_.baseFB, fb_size_);
    DevClose(fd_);
    kshim::Rmmod("blitter");
  }
  void UseFile(const std::vector<uint8_t>& bytes) {
    tvtest::WriteFile(path_, bytes.data(), bytes.size());
    // Expected to be 1 for a damaged file as well, since DamagedFilesAreRefusedWhole comes through
    // here. A failed ASSERT leaves only this helper, not the test.
    ASSERT_EQ(GetPalFromImageFile(), 1);
  }
  // Whether the record's pixels are picture `k` of the file.
  static bool HoldsPicture(const ImageResource* r, size_t k) {
    if (!r || !r->pixels) return false;
    // size covers the row padding, which BuildFile fills with the same pattern.
    for (size_t i = 0; i < r->size; i++)
      if (r->pixels[i] != PixelByte(k, i)) return false;
    return true;
  }

  uint32_t fb_size_ = 0x10000;
  FBManagement root_ = {};
  int fd_ = -1;
  std::string path_;
};

// At 8 bits per pixel these take 32 x 10 = 320, 112 x 50 = 5600 and 16 x 8 = 128 bytes.
const std::vector<Picture> kThree = {{"logo", 20, 10}, {"abc", 100, 50}, {"arrow", 8, 8}};

TEST_F(ImagePool, LoadByIndexTwiceKeepsOneRecord) {
  UseFile(BuildFile(8, {0xFF102030, 0x80405060}, kThree));
  const int id = LoadImageResourceFromIndex(0, 0, 1, 1);
  EXPECT_EQ(uint32_t(id), Crc("logo"));
  EXPECT_EQ(LoadImageResourceFromIndex(0, 0, 1, 1), id);
  ImageResource* r = GetImageResource(id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->loadCount, 2u);
  EXPECT_EQ(r->width, 20u);
  EXPECT_EQ(r->height, 10u);
  EXPECT_EQ(r->bpp, 8u);
  EXPECT_EQ(r->lineLen, 32u);
  EXPECT_EQ(r->size, 320u);
  EXPECT_TRUE(HoldsPicture(r, 0));
  EXPECT_EQ(r->flags & IMAGE_FLAG_RESIDENT, IMAGE_FLAG_RESIDENT);
  uint8_t pal[1024];
  ASSERT_EQ(GetRCPallette(pal), 1);
  // 0xFF102030 in the file comes out as the bytes 10 20 30 FF: red first, alpha last. The second
  // entry starts at byte 4.
  EXPECT_EQ(pal[0], 0x10);
  EXPECT_EQ(pal[3], 0xFF);
  EXPECT_EQ(pal[4 + 2], 0x60);
  EXPECT_EQ(pal[4 + 3], 0x80);
  PixmapInfo info;
  EXPECT_EQ(get_pixmap_info_from_rc_by_index(1, &info), 0);
  EXPECT_EQ(info.width, 100);
  // Three pictures end at index 2; a bad index also sets the width to -1.
  EXPECT_EQ(get_pixmap_info_from_rc_by_index(3, &info), -1);
  EXPECT_EQ(info.width, -1);
  EXPECT_EQ(LoadImageResourceFromIndex(3, 0, 1, 1), -1);
  EXPECT_EQ(LoadImageResourceFromIndex(-1, 0, 1, 1), -1);
}

TEST_F(ImagePool, LoadByNameSetsTheTopBit) {
  UseFile(BuildFile(8, {}, kThree));
  const int id = LoadImageResourceFromFile("abc", 0, 1, 1);
  // This is 0x359A672F, the id by index, with bit 31 set.
  EXPECT_EQ(uint32_t(id), 0xB59A672Fu);
  ImageResource* r = GetImageResource(id);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "abc");
  EXPECT_TRUE(HoldsPicture(r, 1));
  // The same picture by index is another record.
  const int by_index = LoadImageResourceFromIndex(1, 0, 1, 1);
  EXPECT_EQ(uint32_t(by_index), 0x359A672Fu);
  EXPECT_NE(GetImageResource(by_index), r);
  // The error goes to the log and the assertion text to stdout, so both are captured.
  utiltest::MessageCapture log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadImageResourceFromFile("nosuch", 0, 1, 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Assert FAILED"), std::string::npos);
  EXPECT_TRUE(log.Contains("Error: I do not know the image in nosuch"));
}

TEST_F(ImagePool, InactivePicturesTakeABlockAtFirstUse) {
  UseFile(BuildFile(8, {}, kThree));
  const uint32_t free_before = QueryFBMaxBlockSize();
  const int id = LoadImageResourceFromIndex(2, 0, 0, 0);
  // search_image_resource only looks the record up; GetImageResource below also gives it a block
  // and pixels.
  ImageResource* r = search_image_resource(uint32_t(id));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pixels, nullptr);
  EXPECT_EQ(QueryFBMaxBlockSize(), free_before);
  r = GetImageResource(id);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(HoldsPicture(r, 2));
  EXPECT_LT(QueryFBMaxBlockSize(), free_before);
  // Active without load: a block now, the pixels at first use.
  const int id2 = LoadImageResourceFromIndex(0, 0, 1, 0);
  ImageResource* r2 = search_image_resource(uint32_t(id2));
  ASSERT_NE(r2, nullptr);
  ASSERT_NE(r2->pixels, nullptr);
  // Resident means the record has a block; invalid means its pixels must still be filled.
  // GetImageResource loads them and clears the invalid flag.
  EXPECT_EQ(r2->flags & (IMAGE_FLAG_RESIDENT | IMAGE_FLAG_INVALID), IMAGE_FLAG_RESIDENT | IMAGE_FLAG_INVALID);
  EXPECT_FALSE(HoldsPicture(r2, 0));
  EXPECT_TRUE(HoldsPicture(GetImageResource(id2), 0));
  EXPECT_EQ(r2->flags & IMAGE_FLAG_INVALID, 0u);
}

TEST_F(ImagePool, LeastRecentlyUsedPictureGivesItsBlockBack) {
  // Four 0x3000-byte pictures; the 64 KiB frame buffer holds five, a big one needs two of them.
  std::vector<Picture> pics = {{"p0", 128, 96}, {"p1", 128, 96}, {"p2", 128, 96}, {"p3", 128, 96}, {"big", 256, 96}};
  UseFile(BuildFile(8, {}, pics));
  int ids[4];
  for (int i = 0; i < 4; i++) ids[i] = LoadImageResourceFromIndex(i, 1, 1, 1);
  GetImageResource(ids[0]);  // p0 is now the most recently used; p1 the least
  // Four times 0x3000 is 0xC000, which leaves 0x4000 of 0x10000, while big takes 256 x 96 =
  // 0x6000. p1 and p2 were used longest ago, so their blocks go.
  const int big = LoadImageResourceFromIndex(4, 1, 1, 1);
  ASSERT_NE(big, -1);
  EXPECT_TRUE(HoldsPicture(GetImageResource(big), 4));
  EXPECT_EQ(search_image_resource(uint32_t(ids[1]))->flags & IMAGE_FLAG_RESIDENT, 0u);
  EXPECT_EQ(search_image_resource(uint32_t(ids[2]))->flags & IMAGE_FLAG_RESIDENT, 0u);
  EXPECT_NE(search_image_resource(uint32_t(ids[0]))->flags & IMAGE_FLAG_RESIDENT, 0u);
  // Using a reclaimed picture reloads it from the file.
  ImageResource* p1 = GetImageResource(ids[1]);
  EXPECT_TRUE(HoldsPicture(p1, 1));
  EXPECT_EQ(p1->loadCount >= 1u, true);
  // The reclaim list's ends are published in the header by id.
  const uint32_t* header = static_cast<const uint32_t*>(imagepool_header);
  // The reload just above made p1 the most recently used, so its id is in this word.
  EXPECT_EQ(header[3], uint32_t(ids[1]));
}

TEST_F(ImagePool, LockedPicturesAreNeverReclaimed) {
  // This style runs the test again in a fresh child process, so the exit expected below ends the
  // child and the parent goes on with its own records.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<Picture> pics = {{"a", 256, 100}, {"b", 256, 100}, {"c", 256, 100}};
  UseFile(BuildFile(8, {}, pics));
  // Loaded without a block. a and b then take 256 x 100 = 25600 bytes each, leaving 14336 of
  // 65536, too little for c.
  const int c = LoadImageResourceFromIndex(2, 1, 0, 0);
  const int a = LoadImageResourceFromIndex(0, 1, 1, 1);
  const int b = LoadImageResourceFromIndex(1, 1, 1, 1);
  ASSERT_EQ(LockImageResource(a), 0);
  ASSERT_EQ(LockImageResource(b), 0);
  EXPECT_EQ(LockImageResource(12345), -1);
  EXPECT_EXIT(GetImageResource(c), testing::ExitedWithCode(255), "There isnot enough memory for image resource");
  // Unlocked, one of them makes room.
  ASSERT_EQ(UnlockImageResource(a), 0);
  EXPECT_TRUE(HoldsPicture(GetImageResource(c), 2));
  EXPECT_EQ(search_image_resource(uint32_t(a))->flags & IMAGE_FLAG_RESIDENT, 0u);
  EXPECT_NE(search_image_resource(uint32_t(b))->flags & IMAGE_FLAG_RESIDENT, 0u);
}

int g_loads = 0;
// Load callback: fills the whole block with the byte arg points at, read anew at each call, and
// counts the call.
void CountingLoad(ImageResource* r, void* arg) {
  g_loads++;
  std::memset(r->pixels, *static_cast<uint8_t*>(arg), r->size);
}

TEST_F(ImagePool, EmptyPicturesAndInvalidation) {
  UseFile(BuildFile(16, {}, kThree));
  uint8_t fill = 0x3C;
  g_loads = 0;
  const int id = NewImageResourceByWH(10, 4, 0, CountingLoad, &fill, 1, 1);
  EXPECT_EQ(id, 2) << "the first empty picture's id";
  EXPECT_EQ(NewImageResourceByWH(3, 3, 0, CountingLoad, &fill, 0, 0), 3);
  EXPECT_EQ(g_loads, 1);
  ImageResource* r = GetImageResource(id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->lineLen, 32u) << "10 pixels at 16 bits: 20 bytes, rounded to 32";
  // size is 32 x 4 = 128, so this is the last padding byte of the last row.
  EXPECT_EQ(r->pixels[r->size - 1], 0x3C);
  EXPECT_EQ(g_loads, 1);
  fill = 0x5A;
  EXPECT_EQ(InvalidPMP(r) & IMAGE_FLAG_INVALID, IMAGE_FLAG_INVALID);
  GetImageResource(id);
  // The first call has cleared the invalid flag, so this one does not load again.
  GetImageResource(id);
  EXPECT_EQ(g_loads, 2);
  EXPECT_EQ(r->pixels[0], 0x5A);
  EXPECT_EQ(NewImageResourceByWH(0, 4, 0, CountingLoad, &fill, 1, 1), -1);
  EXPECT_EQ(NewImageResourceByWH(-3, 4, 0, CountingLoad, &fill, 1, 1), -1);
}

TEST_F(ImagePool, PaletteOfMoreThan256Entries) {
  std::vector<uint32_t> palette(300);
  for (uint32_t i = 0; i < 300; i++) palette[i] = 0xFF000000u | i;
  UseFile(BuildFile(8, palette, kThree));
  uint8_t pal[1024];
  ASSERT_EQ(GetRCPallette(pal), 1);
  // Entry 255 is 0xFF0000FF, the last that fits in 1024 bytes: blue is 255 and green 0. Entry 256
  // in its place would show green 1.
  EXPECT_EQ(pal[4 * 255 + 2], 255);
  EXPECT_EQ(pal[4 * 255 + 1], 0);
  const int id = LoadImageResourceFromIndex(2, 0, 1, 1);
  EXPECT_TRUE(HoldsPicture(GetImageResource(id), 2)) << "the index follows all 300 entries";
}

TEST_F(ImagePool, FileNameRules) {
  EXPECT_EQ(set_imagefile("other.img", 0), -1);
  EXPECT_EQ(set_imagefile(nullptr, 4), -1);
  UseFile(BuildFile(8, {}, kThree));
  EXPECT_NE(LoadImageResourceFromIndex(0, 0, 1, 1), -1) << "the default name pva.img8 was kept";
  // Another file by name (at most the given length is taken).
  tvtest::WriteFile(tvtest::Root() + "/other.img", BuildFile(8, {}, {{"solo", 4, 4}}).data(),
                    BuildFile(8, {}, {{"solo", 4, 4}}).size());
  // Only the first 9 characters count, which spell other.img.
  ASSERT_EQ(set_imagefile("other.img and more", 9), 1);
  ASSERT_EQ(GetPalFromImageFile(), 1);
  EXPECT_EQ(uint32_t(LoadImageResourceFromIndex(0, 0, 1, 1)), Crc("solo"));
  // The earlier file had a picture 1; the new index has replaced it.
  EXPECT_EQ(LoadImageResourceFromIndex(1, 0, 1, 1), -1);
  const std::string long_name(100, 'x');
  EXPECT_EQ(set_imagefile(long_name.c_str(), 100), 1);
  EXPECT_EQ(get_pal_imgheader_from_rc(nullptr), -1) << "no such file: nothing read";
}

TEST_F(ImagePool, DamagedFilesAreRefusedWhole) {
  const std::vector<uint8_t> good = BuildFile(8, {0xFF010203}, kThree);
  UseFile(good);
  uint8_t pal_before[1024];
  ASSERT_EQ(GetRCPallette(pal_before), 1);
  // Copies the good file and overwrites the big-endian word at byte at: with(0, 33) writes 00 00
  // 00 21.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> v = good;
    for (int i = 0; i < 4; i++) v[at + i] = uint8_t(value >> (24 - 8 * i));
    return v;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const size_t index0 = 16;  // bpp, N, P, one palette entry
  // Some huge values would look small in 32-bit sums: 4 x 0x40000000 wraps to 0, and 0xFFFFFF00
  // plus logo's 320 bytes wraps to 0x40. The huge width gives rows of 0x80000000 bytes, and ten of
  // them exceed 32 bits.
  const Case cases[] = {
      {"empty", {}},
      {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"cut in the palette", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
      {"cut in the index", std::vector<uint8_t>(good.begin(), good.begin() + index0 + 20)},
      {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"no bits per pixel", with(0, 0)},
      {"33 bits per pixel", with(0, 33)},
      {"huge picture count", with(4, 0xFFFFFFFF)},
      {"huge palette", with(8, 0x40000000)},
      {"offset past the end", with(index0 + 12, 0xFFFFFF00)},
      {"width past the end", with(index0 + 4, 0x7FFFFFFF)},
  };
  for (const Case& c : cases) {
    // Every round starts from a loaded good file, so what it left behind can be told from what the
    // damaged one brings.
    UseFile(good);
    ASSERT_NE(LoadImageResourceFromIndex(0, 0, 0, 0), -1);
    utiltest::MessageCapture log;
    UseFile(c.bytes);
    // Pictures of the good file must not be served from the old index either.
    EXPECT_EQ(LoadImageResourceFromIndex(1, 0, 1, 1), -1) << c.what;
    EXPECT_EQ(LoadImageResourceFromFile("arrow", 0, 1, 1), -1) << c.what;
    if (!c.bytes.empty()) {
      EXPECT_TRUE(log.Contains("refused")) << c.what;
    }
    uint8_t pal[1024];
    ASSERT_EQ(GetRCPallette(pal), 1);
    EXPECT_EQ(std::memcmp(pal, pal_before, sizeof pal), 0) << c.what;
  }
}

TEST_F(ImagePool, PicturesLargerThanTheFrameBufferAreRefused) {
  UseFile(BuildFile(8, {}, {{"wide", 300, 300}}));
  // Rows of 304 bytes times 300 make 91200, more than the 65536 of the frame buffer.
  EXPECT_EQ(LoadImageResourceFromIndex(0, 0, 1, 1), -1);
  // The callback would read through the null arg, so this also shows that the size is refused
  // before any load.
  EXPECT_EQ(NewImageResourceByWH(4096, 4096, 0, CountingLoad, nullptr, 1, 1), -1);
  // One free block of full size: the refused loads kept nothing.
  EXPECT_EQ(QueryFBMaxBlockSize(), fb_size_);
}

TEST_F(ImagePool, DeleteAndTeardownGiveEverythingBack) {
  UseFile(BuildFile(8, {}, kThree));
  const int a = LoadImageResourceFromIndex(0, 1, 1, 1);
  // Never deleted, so its block can only come back through DestroyImageResourceManagement.
  const int b = LoadImageResourceFromFile("arrow", 0, 1, 1);
  ASSERT_NE(a, -1);
  ASSERT_NE(b, -1);
  EXPECT_LT(QueryFBMaxBlockSize(), fb_size_);
  EXPECT_EQ(DeleteImageResource(a), 0);
  utiltest::MessageCapture log;
  // Raised for one call so that the warning reaches the capture, then set to 0.
  trace_levels[19] = 2;
  EXPECT_EQ(DeleteImageResource(a), -1);
  trace_levels[19] = 0;
  EXPECT_TRUE(log.Contains("warning: cannot find the imageResource"));
  EXPECT_EQ(GetImageResource(a), nullptr);
  EXPECT_EQ(UnlockImageResource(a), -1);
  EXPECT_EQ(DestroyImageResourceManagement(), 0);
  EXPECT_EQ(QueryFBMaxBlockSize(), fb_size_) << "the last user's pictures gave their blocks back";
  EXPECT_EQ(DestroyImageResourceManagement(), -1);
  EXPECT_EQ(GetRCPallette(nullptr), -1);
  EXPECT_EQ(imagepool_header, nullptr);
}

}  // namespace
