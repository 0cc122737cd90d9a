// Pictures from the image resource manager drawn at 1:1 and scaled.
#include <unistd.h>

#include "fixture.h"
#include "imagepool.h"
#include "platform/bytes.h"

namespace ozmotest {
namespace {

// A resource file of 32-bit pictures: bits per pixel, count, the index {name CRC, width, height,
// offset}, then each picture's rows (pixels little-endian, as the frame buffer holds them).
std::vector<uint8_t> ResourceFile(const std::vector<std::pair<std::string, std::vector<std::vector<uint32_t>>>>& pics) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.U32(32);
  w.U32(uint32_t(pics.size()));
  // Pixel data starts after the 8-byte header and 16 bytes for each index entry, so with one
  // picture the first rows sit at offset 24.
  uint32_t offset = uint32_t(8 + 16 * pics.size());
  for (const auto& p : pics) {
    // The first row sets the width for the whole picture, so a picture needs at least one row and
    // its rows must be equally long, or the offsets of later pictures go wrong.
    const uint32_t width = uint32_t(p.second[0].size()), height = uint32_t(p.second.size());
    w.U32(uint32_t(imagepool_crc32(0xFFFFFFFFul, reinterpret_cast<const unsigned char*>(p.first.data()), unsigned(p.first.size()))));
    w.U32(width);
    w.U32(height);
    w.U32(offset);
    // Rows are padded to a multiple of 16 bytes: 3 pixels take 12 bytes, stored as 16, so a 3 x 2
    // picture moves the next offset on by 32.
    offset += ((width * 4 + 15) & ~15u) * height;
  }
  for (const auto& p : pics)
    for (const auto& row : p.second) {
      // Must round exactly as the offsets above do, because the index is written before any row.
      const size_t line = (row.size() * 4 + 15) & ~size_t(15);
      for (size_t i = 0; i < line / 4; i++) {
        const uint32_t v = i < row.size() ? row[i] : 0;
        for (int b = 0; b < 4; b++) w.U8(uint8_t(v >> (8 * b)));
      }
    }
  return out;
}

// Runs each test from the test root, where the resource file is written, so that its bare relative
// name can be opened there, and returns to the starting directory afterwards.
class Pictures : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    ASSERT_NE(getcwd(here_, sizeof here_), nullptr);
    ASSERT_EQ(chdir(tvtest::Root().c_str()), 0);
    // A 3 x 2 picture: distinct opaque colours.
    const std::vector<std::vector<uint32_t>> logo = {{0xFF110000, 0xFF002200, 0xFF000033},
                                                     {0xFF440000, 0xFF005500, 0xFF000066}};
    const std::vector<uint8_t> file = ResourceFile({{"logo", logo}});
    tvtest::WriteFile(tvtest::Root() + "/pva.img8", file.data(), file.size());
  }
  void TearDown() override {
    set_imagefile("pva.img8", 8);  // the resource file's name outlives the engine
    Engine::TearDown();
    if (*here_) {
      EXPECT_EQ(chdir(here_), 0);
    }
  }

  // Zeroed so that TearDown changes directory only when SetUp has recorded one.
  char here_[4096] = {};
};

TEST_F(Pictures, NothingBeforeTheManagerStarts) {
  // The fixture only writes the file. Without a Corv_Ozmo_LoadPicRes call, loading, releasing and
  // querying all fail.
  EXPECT_EQ(Corv_Ozmo_LoadPicture("logo", 0, 1, 1), -1);
  EXPECT_EQ(Ozmo_LoadPictureByIndex(0, 0, 1, 1), -1);
  EXPECT_EQ(Corv_Ozmo_ReleasePicture(1), -1);
  int w = 0, h = 0;
  EXPECT_EQ(Corv_Ozmo_GetPictureInfo_Ext(nullptr, 1, &w, &h), -1);
}

TEST_F(Pictures, DrawnAtOneToOneAndScaled) {
  ASSERT_EQ(Corv_Ozmo_LoadPicRes(nullptr, nullptr, 0, 0), 1);
  ASSERT_EQ(GetPalFromImageFile(), 1);
  EXPECT_EQ(Corv_Ozmo_LoadPicture("", 0, 1, 1), -1);
  const int id = Ozmo_LoadPictureByIndex(0, 0, 1, 1);
  ASSERT_NE(id, -1);
  int w = 0, h = 0;
  EXPECT_EQ(Corv_Ozmo_GetPictureInfo_Ext(nullptr, id, &w, &h), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  __dev_info* d = Surface(8, 6, 32);
  Fill(d, 0);
  // Placed at (1, 1), the picture covers columns 1 to 3 and rows 1 to 2, so (0, 0) and (4, 1)
  // below must keep the fill.
  EXPECT_EQ(Corv_Ozmo_ShowPicture(d, 0, id, 1, 1), 1);
  const uint32_t want[2][3] = {{0xFF110000, 0xFF002200, 0xFF000033}, {0xFF440000, 0xFF005500, 0xFF000066}};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(Px(d, 1 + x, 1 + y), want[y][x]);
  EXPECT_EQ(Px(d, 0, 0), 0u);
  EXPECT_EQ(Px(d, 4, 1), 0u);
  // A region of it, then a region that leaves the picture: only the picture's pixels are read.
  Fill(d, 0);
  // Two pixels starting at (1, 1) of the picture go to (0, 0) of the surface.
  EXPECT_EQ(Corv_Ozmo_ShowPictureRegion(d, 1, id, 0, 0, 1, 1, 2, 1), 1);
  EXPECT_EQ(Px(d, 0, 0), 0xFF005500u);
  EXPECT_EQ(Px(d, 1, 0), 0xFF000066u);
  EXPECT_EQ(Px(d, 2, 0), 0u);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Fill(d, 0);
  // The 4 x 4 region starts at column 2, the picture's last, so just one column of two pixels
  // exists to be drawn.
  EXPECT_EQ(Corv_Ozmo_ShowPicture_Ext(ctx, d, 0, 0, id, 2, 0, 4, 4), 1);
  EXPECT_EQ(Px(d, 0, 0), 0xFF000033u);
  EXPECT_EQ(Px(d, 0, 1), 0xFF000066u);
  EXPECT_EQ(Px(d, 1, 0), 0u);
  EXPECT_EQ(Px(d, 0, 2), 0u);
  EXPECT_EQ(Corv_Ozmo_ShowPicture_Ext(99, d, 0, 0, id, 0, 0, 1, 1), 1);  // unknown context: nothing
  EXPECT_EQ(Corv_Ozmo_ShowPicture(d, 0, 12345, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_ReleasePicture(id), 1);
  EXPECT_EQ(Corv_Ozmo_ReleasePicture(id), -1);
}

class ScaledPictures : public Pictures {
 public:
  // Set in the constructor because googletest calls SetUp after construction.
  ScaledPictures() { chip_ = kNexoC; }
};

TEST_F(ScaledPictures, DrawnScaled) {
  ASSERT_EQ(Corv_Ozmo_LoadPicRes("pva.img8", nullptr, 0, 0), 1);
  const int id = Corv_Ozmo_LoadPicture("logo", 0, 1, 1);
  ASSERT_NE(id, -1);
  __dev_info* d = Surface(6, 4, 32);
  Fill(d, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_ScalingSwitch(ctx, 1, 0);
  // A 3 x 2 source shown at 6 x 4 doubles both directions.
  Corv_Ozmo_SetCtx_ScalingSrcDimension(ctx, 3, 2);
  EXPECT_EQ(Corv_Ozmo_ShowPicture_Ext(ctx, d, 0, 0, id, 0, 0, 6, 4), 1);
  const uint32_t pic[2][3] = {{0xFF110000, 0xFF002200, 0xFF000033}, {0xFF440000, 0xFF005500, 0xFF000066}};
  // Each source pixel must fill a 2 x 2 block unblended: (5, 3) reads pic[1][2], 0xFF000066.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(Px(d, x, y), pic[y / 2][x / 2]) << x << "," << y;
}

}  // namespace
}  // namespace ozmotest
