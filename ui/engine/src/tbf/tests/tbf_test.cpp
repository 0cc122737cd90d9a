// The tbf FreeType module: face opening and its header checks, strike choice, glyphs, character map.
// Fonts are laid out by the tbf writer from the small tables below.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tbf/writer.h"

namespace {

// A glyph whose rows are a recognisable pattern of its strike, width and index.
tbf::Glyph Pattern(int width, int height, int seed) {
  tbf::Glyph g;
  g.width = int16_t(width);
  // Rows are padded to whole bytes: 9 pixels give (9 + 7) / 8 = 2 bytes, 16 pixels also 2, and 0
  // pixels none.
  const size_t pitch = (size_t(width) + 7) / 8;
  for (size_t i = 0; i < size_t(height) * pitch; i++) g.rows.push_back(uint8_t(seed * 31 + i * 7 + 1));
  // Bits right of the width stay clear, as a rendered bitmap has them.
  if (width % 8)
    for (int r = 0; r < height; r++) g.rows[size_t(r) * pitch + pitch - 1] &= uint8_t(0xFF << (8 - width % 8));
  return g;
}

// The height is the number of bitmap rows; the nominal size takes part in the strike choice only
// in mode 1.
struct StrikeSpec {
  uint16_t height, nominal;
};

// Codes 'A', 'B', U+3042; each strike's glyphs are 9, 10 and 16 pixels wide.
tbf::Font Font3(std::vector<StrikeSpec> strikes, uint16_t mode = tbf::kByHeight, uint32_t default_code = 'B') {
  tbf::Font font;
  font.selectMode = mode;
  font.defaultCode = default_code;
  font.codes = {'A', 'B', 0x3042};
  // The first two widths leave unused bits in the second byte of a row, while 16 fills both bytes.
  const int widths[] = {9, 10, 16};
  for (const StrikeSpec& desc : strikes) {
    tbf::Strike s;
    s.height = desc.height;
    s.nominal = desc.nominal;
    // With three glyphs a strike, height * 3 + i gives strikes of different heights separate
    // seeds: 36 to 38 for height 12, 39 to 41 for height 13. A glyph taken from the wrong strike
    // or index therefore shows up in the row comparison.
    for (int i = 0; i < 3; i++) s.glyphs.push_back(Pattern(widths[i], desc.height, desc.height * 3 + i));
    font.strikes.push_back(s);
  }
  return font;
}

// Gives each test its own FreeType library and at most one open face. Open replaces the face, and
// the tests then work on face_ directly.
class Tbf : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
  void TearDown() override {
    // The face has to go first, because FT_Done_FreeType also destroys the faces still open in the
    // library and would leave face_ dangling.
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }

  // Opens the bytes as face 0 and returns FreeType's error code, so that tests can expect
  // failures. face_ is null after the old face is released, which keeps TearDown from releasing it
  // a second time when the new opening fails.
  FT_Error Open(const std::vector<uint8_t>& bytes) {
    bytes_ = bytes;
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
    return FT_New_Memory_Face(library_, bytes_.data(), FT_Long(bytes_.size()), 0, &face_);
  }

  // Overwrites a big-endian field in place, most significant byte first: 0x3042 becomes 00 00 30
  // 42. The four bytes must already exist, as the vector is not grown.
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (24 - 8 * i));
  }
  static uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
  }

  // The rows of the loaded glyph (unpadded).
  std::vector<uint8_t> Rows() const {
    // The driver rounds its allocation up to a multiple of 4, so 26 bytes of rows sit in a 28-byte
    // buffer. Taking rows * pitch leaves that tail out, and the result can be compared with the
    // writer's rows.
    const FT_Bitmap& bm = face_->glyph->bitmap;
    return std::vector<uint8_t>(bm.buffer, bm.buffer + size_t(bm.rows) * size_t(bm.pitch));
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  // FreeType reads a memory face from the caller's buffer without copying it, so the bytes are
  // kept here and not in a local of Open.
  std::vector<uint8_t> bytes_;
};

TEST_F(Tbf, OpensThroughTheTbfModuleAfterTrueType) {
  ASSERT_NE(FT_Get_Module(library_, "tbf"), nullptr);
  ASSERT_NE(FT_Get_Module(library_, "truetype"), nullptr);
  ASSERT_EQ(Open(tbf::Write(Font3({{16, 16}}))), 0);
  // A driver record begins with its module record, so the face's driver and the registered module
  // can be compared as pointers.
  EXPECT_EQ(reinterpret_cast<FT_Module>(face_->driver), FT_Get_Module(library_, "tbf"));
  // Three table entries plus index 0, which stands for no entry.
  EXPECT_EQ(face_->num_glyphs, 4);
  EXPECT_EQ(face_->face_flags, FT_FACE_FLAG_FIXED_SIZES | FT_FACE_FLAG_HORIZONTAL);
  EXPECT_EQ(face_->num_fixed_sizes, 0);
  EXPECT_EQ(face_->underline_position, 64);
  EXPECT_EQ(face_->underline_thickness, 64);
  // FreeType selects only Unicode maps by itself. This map has no encoding, so it is current only
  // because the driver assigns it.
  ASSERT_NE(face_->charmap, nullptr);
  EXPECT_EQ(face_->charmap->encoding, FT_ENCODING_NONE);
}

// Every header fault makes the opening fail with a FreeType error and its message; the process
// goes on (nothing ends it).
TEST_F(Tbf, HeaderFaultsGiveFreeTypeErrors) {
  // Two strikes make the strike table 2 * 16 = 32 bytes long, which the strike table case below
  // relies on.
  const std::vector<uint8_t> good = tbf::Write(Font3({{12, 12}, {16, 16}}));
  struct Case {
    const char* name;
    void (*mutate)(std::vector<uint8_t>&);
    FT_Error error;       // 0: any error (FreeType's own fallbacks answer after the module)
    const char* message;  // "" when none is printed
  };
  // The bounds cases sit on the edges of the driver's sums. A strike table at size - 32 ends
  // exactly at the file size, and a map of three codes at size - 12 does too; both are refused
  // because the driver wants the end to lie before the file size. Offset 0xFFFFFFF0 plus 32 would
  // wrap to 16 in 32 bits, and 0x40000000 codes of 4 bytes would wrap to 0, so these two fail only
  // while the sums are done in 64 bits.
  const Case cases[] = {
      {"99 bytes", [](std::vector<uint8_t>& b) { b.resize(99); }, 0, "error stream at line"},
      {"first magic", [](std::vector<uint8_t>& b) { b[0] ^= 1; }, FT_Err_Unknown_File_Format, "read magic fail!\n"},
      {"second magic", [](std::vector<uint8_t>& b) { b[7] ^= 1; }, FT_Err_Unknown_File_Format, "read magic fail!\n"},
      {"size one less", [](std::vector<uint8_t>& b) { Put32(b, tbf::kFileSizeAt, uint32_t(b.size() - 1)); },
       FT_Err_Invalid_File_Format, "unmatch stream size with size defined in head\n"},
      {"no strikes", [](std::vector<uint8_t>& b) { b[tbf::kStrikeCountAt] = 0; }, FT_Err_Invalid_File_Format, ""},
      {"no glyphs", [](std::vector<uint8_t>& b) { Put32(b, tbf::kGlyphCountAt, 0); }, FT_Err_Invalid_File_Format, ""},
      {"strike table ends at the file end",
       [](std::vector<uint8_t>& b) { Put32(b, tbf::kStrikeTableAt, uint32_t(b.size() - 2 * 16)); },
       FT_Err_Invalid_File_Format, "invalid face_info_offset\n"},
      {"strike table offset wraps",
       [](std::vector<uint8_t>& b) { Put32(b, tbf::kStrikeTableAt, 0xFFFFFFF0u); }, FT_Err_Invalid_File_Format,
       "invalid face_info_offset\n"},
      {"character map past the end",
       [](std::vector<uint8_t>& b) { Put32(b, tbf::kCharMapAt, uint32_t(b.size() - 3 * 4)); },
       FT_Err_Invalid_File_Format, "invalid cmap_table_offset\n"},
      {"glyph count beyond the file",
       [](std::vector<uint8_t>& b) { Put32(b, tbf::kGlyphCountAt, 0x40000000u); }, FT_Err_Invalid_File_Format,
       "invalid cmap_table_offset\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so a header carries one fault at a time.
    std::vector<uint8_t> bytes = good;
    c.mutate(bytes);
    testing::internal::CaptureStdout();
    const FT_Error error = Open(bytes);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.error) EXPECT_EQ(error, c.error);
    else EXPECT_NE(error, 0);
    EXPECT_EQ(face_, nullptr);
    // rfind from position 0 is a prefix test, needed because the short-stream message goes on with
    // a line number. An empty prefix would match any output, so cases without a message compare
    // the whole output instead.
    if (*c.message) EXPECT_EQ(out.rfind(c.message, 0), 0u) << out;
    else EXPECT_EQ(out, "");
  }
  EXPECT_EQ(Open(good), 0);  // the library is still usable
}

TEST_F(Tbf, StrikeChoice) {
  struct Case {
    uint16_t mode;
    FT_UInt pixels;
    unsigned rows;        // height of the chosen strike
    // In 26.6 units, this is the value that won the choice: the height in mode 0, the nominal size
    // in mode 1.
    FT_Pos metrics_height;
  };
  // Heights 12, 16 and 24 with nominal sizes 20, 14 and 30.
  const Case cases[] = {
      {tbf::kByHeight, 14, 12, 12 * 64},       // 12 and 16 are both 2 away: the first wins
      {tbf::kByHeight, 20, 16, 16 * 64},       // 16 and 24 are both 4 away
      {tbf::kByHeight, 23, 24, 24 * 64},
      {tbf::kByHeight, 1, 12, 12 * 64},
      {tbf::kByNominalSize, 14, 16, 14 * 64},  // nominal sizes decide
      {tbf::kByNominalSize, 27, 24, 30 * 64},
      {tbf::kByNominalSize, 17, 12, 20 * 64},  // 20 and 14 are both 3 away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.pixels);
    ASSERT_EQ(Open(tbf::Write(Font3({{12, 20}, {16, 14}, {24, 30}}, c.mode))), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, c.pixels), 0);
    EXPECT_EQ(face_->size->metrics.height, c.metrics_height);
    // The ascender comes from the strike's height in both modes. For nominal size 14 the metrics
    // height is 14 * 64, yet the ascender is 16 * 64.
    EXPECT_EQ(face_->size->metrics.ascender, FT_Pos(c.rows) * 64);
    EXPECT_EQ(face_->size->metrics.descender, 0);
    EXPECT_EQ(face_->ascender, FT_Short(c.rows * 64));
    // The load does not reuse the strike found by the size request; it chooses again from
    // metrics.height. A stored 14 * 64 gives key 14, which is at distance 0 from the same strike,
    // so both choices agree.
    ASSERT_EQ(FT_Load_Glyph(face_, 1, FT_LOAD_DEFAULT), 0);
    EXPECT_EQ(face_->glyph->bitmap.rows, c.rows);
  }
}

TEST_F(Tbf, OtherModesAndSingleStrikesUseTheFirstStrike) {
  // Mode 7 is neither by height nor by nominal size. The requested 24 matches the third strike's
  // height exactly, so getting 12 rows shows that no distance was compared.
  ASSERT_EQ(Open(tbf::Write(Font3({{12, 20}, {16, 14}, {24, 30}}, 7))), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 24), 0);
  EXPECT_EQ(face_->size->metrics.ascender, 12 * 64);
  ASSERT_EQ(FT_Load_Glyph(face_, 1, FT_LOAD_DEFAULT), 0);
  EXPECT_EQ(face_->glyph->bitmap.rows, 12u);

  ASSERT_EQ(Open(tbf::Write(Font3({{13, 40}}, tbf::kByNominalSize))), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 40), 0);
  EXPECT_EQ(face_->size->metrics.height, 13 * 64);  // one strike: its height
}

TEST_F(Tbf, GlyphBitmapsAndMetrics) {
  // The strikes are not in height order, so the cases also show that the strike is found by
  // distance and not by sorting.
  const tbf::Font font = Font3({{16, 16}, {13, 13}});
  ASSERT_EQ(Open(tbf::Write(font)), 0);
  // index is FreeType's glyph index and glyph the position in the strike's list, which is one
  // less.
  struct Case {
    FT_UInt pixels, index;
    int strike, glyph;
    int pitch, bytes;
  };
  // 9 wide at height 16: pitch 2, 32 bytes; 10 wide at height 13: pitch 2, 26 bytes.
  const Case cases[] = {{16, 1, 0, 0, 2, 32}, {13, 2, 1, 1, 2, 26}, {16, 3, 0, 2, 2, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, c.pixels), 0);
    ASSERT_EQ(FT_Load_Glyph(face_, c.index, FT_LOAD_DEFAULT), 0);
    // A face has one glyph slot and each load overwrites it, so everything about a glyph is
    // checked before the next load.
    const FT_GlyphSlot slot = face_->glyph;
    const tbf::Glyph& want = font.strikes[size_t(c.strike)].glyphs[size_t(c.glyph)];
    EXPECT_EQ(slot->format, FT_GLYPH_FORMAT_BITMAP);
    EXPECT_EQ(slot->bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
    EXPECT_EQ(int(slot->bitmap.width), want.width);
    EXPECT_EQ(slot->bitmap.pitch, c.pitch);
    EXPECT_EQ(int(slot->bitmap.rows) * c.pitch, c.bytes);
    EXPECT_EQ(Rows(), want.rows);
    EXPECT_EQ(slot->metrics.width, want.width * 64);
    EXPECT_EQ(slot->metrics.horiAdvance, want.width * 64);
    // FreeType fills the slot's advance from horiAdvance after the driver returns; a 9-pixel glyph
    // advances by 576.
    EXPECT_EQ(slot->advance.x, want.width * 64);
    EXPECT_EQ(slot->metrics.height, FT_Pos(slot->bitmap.rows) * 64);
    EXPECT_EQ(slot->metrics.horiBearingY, FT_Pos(slot->bitmap.rows) * 64);
    EXPECT_EQ(slot->metrics.horiBearingX, 0);
    EXPECT_EQ(slot->bitmap_left, 0);
    EXPECT_EQ(slot->bitmap_top, int(slot->bitmap.rows));
  }
}

TEST_F(Tbf, CharacterMap) {
  tbf::Font font = Font3({{16, 16}});
  font.codes = {'A', 0x3042, 'A'};  // a repeated code maps to its first position
  ASSERT_EQ(Open(tbf::Write(font)), 0);
  EXPECT_EQ(FT_Get_Char_Index(face_, 'A'), 1u);
  EXPECT_EQ(FT_Get_Char_Index(face_, 0x3042), 2u);
  // A code the map lacks is the table's first glyph.
  EXPECT_EQ(FT_Get_Char_Index(face_, 'Z'), 1u);
  EXPECT_EQ(FT_Get_Char_Index(face_, 0xFFFFFFFF), 1u);

  FT_UInt index = 0;
  // The walk follows table order, not code order. 'A' is found at position 0, so the next entry is
  // position 1, which is glyph index 2.
  FT_ULong next = FT_Get_Next_Char(face_, 'A', &index);
  EXPECT_EQ(next, 0x3042u);
  EXPECT_EQ(index, 2u);
  // From position 1 the walk reaches the repeated 'A' at position 2. It reports index 3 there,
  // although a lookup of 'A' gives 1.
  next = FT_Get_Next_Char(face_, 0x3042, &index);
  EXPECT_EQ(next, 'A');
  EXPECT_EQ(index, 3u);
  // A code outside the map has no successor, which index 0 signals.
  FT_Get_Next_Char(face_, 'Z', &index);
  EXPECT_EQ(index, 0u);
}

TEST_F(Tbf, GlyphIndexZeroAndIndicesBeyondTheTableLoadTheDefaultCharacter) {
  const tbf::Font font = Font3({{16, 16}}, tbf::kByHeight, 0x3042);
  ASSERT_EQ(Open(tbf::Write(font)), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 16), 0);
  // Three entries make indices 1 to 3 valid, so 4 is the first one past the table.
  for (FT_UInt index : {0u, 4u, 1000u}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT), 0);
    EXPECT_EQ(Rows(), font.strikes[0].glyphs[2].rows);
  }
  // A default code that the map lacks: the first glyph.
  ASSERT_EQ(Open(tbf::Write(Font3({{16, 16}}, tbf::kByHeight, 'Q'))), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 16), 0);
  ASSERT_EQ(FT_Load_Glyph(face_, 0, FT_LOAD_DEFAULT), 0);
  // The lookup of 'Q' falls back to glyph index 1, hence glyphs[0]. The earlier font still serves
  // as the reference because the default code does not affect the bitmaps.
  EXPECT_EQ(Rows(), font.strikes[0].glyphs[0].rows);
}

// Glyph tables and bitmaps that leave the file fail the load; nothing outside the file is read.
TEST_F(Tbf, GlyphFaultsFailTheLoad) {
  const std::vector<uint8_t> good = tbf::Write(Font3({{16, 16}}));
  const size_t strike = Get32(good, tbf::kStrikeTableAt);
  // Within a strike entry, byte 8 holds the width table offset and byte 12 the glyph offset table
  // offset. The first entry of either table belongs to glyph index 1, the one loaded below.
  const size_t widths = Get32(good, strike + 8), offsets = Get32(good, strike + 12);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    bool word;  // 32-bit field, else 16-bit
    const char* message;
  };
  // A glyph of 16 rows and 2 bytes a row takes 32 bytes, so starting it at size - 31 overruns the
  // file by one byte. An offset table at size - 2 holds only half of its first entry. 0xFFF7 reads
  // as -9 in a signed 16-bit width.
  const Case cases[] = {
      {"offset at the file end", offsets, uint32_t(good.size()), true, "glyph offset overflow\n"},
      {"bitmap runs past the end", offsets, uint32_t(good.size() - 31), true, "glyph bitmap overflow\n"},
      {"offset table outside the file", strike + 12, uint32_t(good.size() - 2), true, "glyph offset overflow\n"},
      {"width table outside the file", strike + 8, 0xFFFFFFFFu, true, "glyph width overflow\n"},
      {"negative width", widths, 0xFFF7u, false, "negative glyph width\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    if (c.word) {
      Put32(bytes, c.at, c.value);
    } else {
      // Widths are 16-bit, so only two bytes are written; a 32-bit write would also change the
      // next glyph's width.
      bytes[c.at] = uint8_t(c.value >> 8);
      bytes[c.at + 1] = uint8_t(c.value);
    }
    // Opening still succeeds, because the driver checks widths, glyph offsets and bitmaps only
    // when a glyph is loaded.
    ASSERT_EQ(Open(bytes), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 16), 0);
    testing::internal::CaptureStdout();
    const FT_Error error = FT_Load_Glyph(face_, 1, FT_LOAD_DEFAULT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(error, FT_Err_Invalid_File_Format);
  }
}

TEST_F(Tbf, ZeroWidthGlyph) {
  tbf::Font font = Font3({{16, 16}});
  // A width of 0 gives pitch 0 and an empty row list, so the file holds no bitmap bytes for this
  // glyph and the driver skips its copy.
  font.strikes[0].glyphs[1] = Pattern(0, 16, 0);
  ASSERT_EQ(Open(tbf::Write(font)), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face_, 0, 16), 0);
  // Index 2 is glyphs[1]. The slot already holds a bitmap after the load, so the render flag has
  // no outline to convert, and the empty bitmap must still count as success.
  ASSERT_EQ(FT_Load_Glyph(face_, 2, FT_LOAD_RENDER), 0);
  EXPECT_EQ(face_->glyph->bitmap.width, 0u);
  EXPECT_EQ(face_->glyph->advance.x, 0);
}

}  // namespace
