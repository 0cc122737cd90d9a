// Data unit loops into unit groups: record layout and padding, the DRCS and bitmap checks, and the
// bounds of loop, unit and block. DRCS patterns and PNG streams are built from readable tables.
#include <gtest/gtest.h>

#include <cstring>

#include "cc_testutil.h"
#include "platform/crc.h"

namespace cctest {
namespace {

// One DRCS code: character code, fonts {mode byte, depth, width, height} with their patterns.
struct Font {
  uint8_t mode = 0x01;  // font id 0, mode 1
  uint8_t depth = 2;
  uint8_t width = 8;
  uint8_t height = 8;
};
// Writes the number of codes, then for each code its two character bytes, a font count and the
// fonts. One default font gives 1 + 3 + 4 + 16 = 24 bytes; `filler` adds zero bytes behind the
// last pattern to reach a wanted size.
Bytes Drcs(std::vector<std::pair<std::pair<uint8_t, uint8_t>, std::vector<Font>>> codes, size_t filler = 0) {
  Bytes d = {static_cast<uint8_t>(codes.size())};
  for (const auto& code : codes) {
    d.push_back(code.first.first);
    d.push_back(code.first.second);
    d.push_back(static_cast<uint8_t>(code.second.size()));
    for (const Font& f : code.second) {
      d.insert(d.end(), {f.mode, f.depth, f.width, f.height});
      // Pattern sizes assume 2 bits a pixel whatever f.depth says, rounded up to bytes: 8 x 8
      // gives 16, 36 x 36 gives 324. A font with a wrong depth thus still has a pattern of the
      // usual length.
      d.insert(d.end(), (f.width * f.height * 2 + 7) / 8, 0x5A);
    }
  }
  d.insert(d.end(), filler, 0);
  return d;
}

// Builds a PNG chunk: big-endian length, type, data, CRC. The length counts the data alone, so a
// chunk takes 12 bytes more than its data. `type` must point to at least 4 characters.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes c;
  const uint32_t n = static_cast<uint32_t>(data.size());
  c.insert(c.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length; the result for the type is passed on as the
  // start value for the data.
  const uint32_t crc = plat::Crc32(plat::Crc32(0, type, 4), data.data(), data.size());
  c.insert(c.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  return c;
}

// A bitmap data unit: position, flashing colours, PNG (8 x 2 pixels) with the given IHDR fields.
struct Png {
  uint8_t depth = 4;
  uint8_t colour = 3;
  uint8_t compression = 0;
  uint8_t filter = 0;
  uint8_t interlace = 0;
  // The two-byte zlib header, kept apart from the compressed data so that a test can spoil it
  // alone.
  Bytes zlib = {0x78, 0x9C};
};
// With no colours the PNG signature starts at offset 5 and the IHDR chunk at 13, offsets the
// bitmap tests use to patch bytes. `iend` false leaves out the closing chunk, and `after` goes
// behind whatever came last.
Bytes Bitmap(size_t colours, const Png& p, bool iend = true, const Bytes& after = {}) {
  Bytes b = {0x00, 0x64, 0x00, 0x32, static_cast<uint8_t>(colours)};
  for (size_t i = 0; i < colours; i++) b.push_back(static_cast<uint8_t>(i));
  b.insert(b.end(), {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
  b = Concat({b, Chunk("IHDR", {0, 0, 0, 8, 0, 0, 0, 2, p.depth, p.colour, p.compression, p.filter, p.interlace}),
              Chunk("PLTE", {0, 0, 0, 255, 255, 255}), Chunk("tRNS", {0, 255})});
  Bytes idat = p.zlib;
  idat.insert(idat.end(), {0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01});
  b = Concat({b, Chunk("IDAT", idat)});
  if (iend) b = Concat({b, Chunk("IEND", {})});
  return Concat({b, after});
}

class Units : public DecoderTest {
 protected:
  // The pools must exist before a decode, since the unit group is allocated from the caption pool.
  void SetUp() override {
    DecoderTest::SetUp();
    Pools();
  }
  // Decodes a loop (copied into a block of exactly its size) for captions; on success parses the
  // unit group and frees it.
  int Decode(const Bytes& loop, std::vector<Record>* records = nullptr, uint32_t* total = nullptr) {
    Bytes copy = loop;
    void* group = nullptr;
    uint32_t length = 0;
    // data() of an empty vector may be null, and a null loop is refused as an argument error. The
    // stand-by byte lets an empty loop arrive as a valid pointer with size 0.
    const int result = _CCDec_Arib_DecodeDataUnitLoop(CC_TYPE_CAPTION, copy.empty() ? kEmpty : copy.data(),
                                                      static_cast<uint32_t>(copy.size()), &group, &length);
    if (result == CC_RESULT_OK) {
      uint32_t first = 0;
      std::memcpy(&first, group, 4);
      // The first word of a group counts the record bytes behind it, not itself, so the reported
      // length is 4 more: 48 bytes of records give a length of 52.
      EXPECT_EQ(length, first + 4);
      if (total) *total = first;
      std::vector<Record> parsed;
      EXPECT_TRUE(ParseUnitGroup(static_cast<const uint8_t*>(group), length, &parsed));
      if (records) *records = parsed;
      // On success the caller owns the group. Freeing it here lets the count at the end expect 0
      // on both paths, so a block leaked by a failed decode shows up.
      EXPECT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_CAPTION, group), CC_RESULT_OK);
    } else {
      EXPECT_EQ(group, nullptr);
      EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(CcPoolBlocksInUse(CC_TYPE_CAPTION), 0u) << "a failed group leaves no block";
    return result;
  }
  static const uint8_t kEmpty[1];
};
const uint8_t Units::kEmpty[1] = {0};

TEST_F(Units, RecordsAndPadding) {
  std::vector<Record> records;
  // Starts at 99 so that the 0 expected below has to come from the decoded group. An empty loop is
  // a success with no records, not an error.
  uint32_t total = 99;
  ASSERT_EQ(Decode({}, &records, &total), CC_RESULT_OK);
  EXPECT_EQ(total, 0u);
  EXPECT_TRUE(records.empty());

  // 24 bytes for one code with one font plus 16 of filler make 40, already a multiple of 4, so the
  // record is 40 + 8 = 48 bytes.
  const Bytes forty = Drcs({{{0x41, 0x21}, {Font()}}}, 16);
  ASSERT_EQ(forty.size(), 40u);
  ASSERT_EQ(Decode(Unit(0x30, forty), &records, &total), CC_RESULT_OK);
  EXPECT_EQ(total, 48u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].parameter, 0x30u);
  EXPECT_EQ(records[0].bytes, forty);

  const Bytes forty_one = Drcs({{{0x41, 0x21}, {Font()}}}, 17);
  ASSERT_EQ(Decode(Unit(0x30, forty_one), &records, &total), CC_RESULT_OK);
  // 41 bytes are padded to 44, and with the 8 bytes in front of the data the record takes 52.
  EXPECT_EQ(total, 52u);

  // Units in stream order, each in its own record.
  const Bytes body = {0x0C};
  const Bytes two_byte = Drcs({{{0x7E, 0x7E}, {Font()}}});
  const Bytes bitmap = Bitmap(2, Png());
  ASSERT_EQ(Decode(Concat({Unit(0x20, body), Unit(0x31, two_byte), Unit(0x35, bitmap)}), &records), CC_RESULT_OK);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].parameter, 0x20u);
  std::vector<Block> blocks;
  // A text unit is stored as decoded blocks, not as its raw bytes, so it needs a second parse.
  // DRCS and bitmap units are compared byte for byte with their input.
  ASSERT_TRUE(ParseBlocks(records[0].bytes.data(), static_cast<uint32_t>(records[0].bytes.size()), &blocks));
  ASSERT_EQ(blocks.size(), 1u);
  // The control code 0x0C sits in bits 16 to 23 of its word.
  EXPECT_EQ(blocks[0].controls, (std::vector<std::vector<uint32_t>>{{0x000C0000}}));
  EXPECT_EQ(records[1].parameter, 0x31u);
  EXPECT_EQ(records[1].bytes, two_byte);
  EXPECT_EQ(records[2].parameter, 0x35u);
  EXPECT_EQ(records[2].bytes, bitmap);
}

TEST_F(Units, LoopsThatFail) {
  // A good unit placed in front, so that the second one fails when a record has already been made
  // and the half-built group has to be released.
  const Bytes ok = Unit(0x20, {0x0C});
  struct {
    const char* what;
    Bytes loop;
    int result;
  } cases[] = {
      {"geometric", Unit(0x28, {0x00}), CC_ERR_INVALID_DATA},
      {"synthesized sound", Unit(0x2C, {0x00}), CC_ERR_INVALID_DATA},
      {"colour map", Unit(0x34, {0x00}), CC_ERR_INVALID_DATA},
      {"second unit without separator", Concat({ok, {0x1E, 0x20, 0, 0, 1, 0x0C}}), CC_ERR_INVALID_DATA},
      {"unit header cut by the loop", Concat({ok, {0x1F, 0x20, 0}}), CC_ERR_INVALID_DATA},
      {"unit past the loop", Concat({ok, {0x1F, 0x20, 0, 0, 9, 0x0C}}), CC_ERR_INVALID_DATA},
      {"unit size above 0x8000", Concat({ok, {0x1F, 0x20, 0, 0x80, 0x01}}), CC_ERR_INVALID_DATA},
      {"body refused", Concat({ok, Unit(0x20, {0x07})}), CC_ERR_INVALID_DATA},
      // Alternating SP and APR: each pair becomes a 20-byte block, more than the unit group holds.
      {"body larger than its unit group", [] {
         Bytes b;
         // 60 pairs are just 120 bytes of input but would need 60 x 20 = 1200 bytes of output.
         for (int i = 0; i < 60; i++) b.insert(b.end(), {0x20, 0x0D});
         return Unit(0x20, b);
       }(), CC_ERR_INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.loop), c.result);
  }
  // Arguments.
  void* group = nullptr;
  uint32_t length = 0;
  const uint8_t loop[1] = {0};
  // The arguments are spoiled one at a time: null loop, null group pointer, type 2, and a length
  // one above 0x8000. The array holds a single byte, so the last call relies on the length being
  // refused before the loop is read.
  EXPECT_EQ(_CCDec_Arib_DecodeDataUnitLoop(1, nullptr, 1, &group, &length), CC_ERR_NULL_POINTER);
  EXPECT_EQ(_CCDec_Arib_DecodeDataUnitLoop(1, loop, 1, nullptr, &length), CC_ERR_NULL_POINTER);
  EXPECT_EQ(_CCDec_Arib_DecodeDataUnitLoop(2, loop, 1, &group, &length), CC_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(_CCDec_Arib_DecodeDataUnitLoop(1, loop, 0x8001, &group, &length), CC_ERR_INVALID_ARGUMENT);
}

TEST_F(Units, DrcsRules) {
  Font f36;
  f36.width = f36.height = 36;
  // Each variant departs from the default font in one field, so a refusal can be put down to that
  // field.
  Font w14 = Font(), d1 = Font(), mode0 = Font(), h7 = Font();
  w14.width = 14;
  d1.depth = 1;
  mode0.mode = 0x10;  // font id 1, mode 0
  h7.height = 7;
  // Character codes are tried on and just beyond their limits: a 1-byte set takes 0x41 and 0x4F as
  // first byte but not 0x40, and 0x7E as second byte but not 0x7F. The zero bytes in "no code" and
  // "no font" bring the unit to 8 bytes, since a shorter one fails earlier with a different error.
  struct {
    const char* what;
    uint8_t parameter;
    Bytes data;
    int result;
  } cases[] = {
      {"1-byte 0x41 0x21", 0x30, Drcs({{{0x41, 0x21}, {Font()}}}), CC_RESULT_OK},
      {"1-byte 0x4F 0x7E", 0x30, Drcs({{{0x4F, 0x7E}, {Font()}}}), CC_RESULT_OK},
      {"1-byte 0x40 0x21", 0x30, Drcs({{{0x40, 0x21}, {Font()}}}), CC_ERR_INVALID_DATA},
      {"1-byte 0x41 0x7F", 0x30, Drcs({{{0x41, 0x7F}, {Font()}}}), CC_ERR_INVALID_DATA},
      {"2-byte 0x7E 0x7E", 0x31, Drcs({{{0x7E, 0x7E}, {Font()}}}), CC_RESULT_OK},
      {"2-byte 0x7F 0x21", 0x31, Drcs({{{0x7F, 0x21}, {Font()}}}), CC_ERR_INVALID_DATA},
      {"2-byte 0x21 0x20", 0x31, Drcs({{{0x21, 0x20}, {Font()}}}), CC_ERR_INVALID_DATA},
      {"36 x 36: 324 pattern bytes", 0x30, Drcs({{{0x41, 0x21}, {f36}}}), CC_RESULT_OK},
      {"two codes, two fonts", 0x30, Drcs({{{0x41, 0x21}, {Font(), f36}}, {{0x42, 0x22}, {f36}}}), CC_RESULT_OK},
      {"width 14", 0x30, Drcs({{{0x41, 0x21}, {w14}}}), CC_ERR_INVALID_DATA},
      {"height 7", 0x30, Drcs({{{0x41, 0x21}, {h7}}}), CC_ERR_INVALID_DATA},
      {"depth 1", 0x30, Drcs({{{0x41, 0x21}, {d1}}}), CC_ERR_INVALID_DATA},
      {"mode 0", 0x30, Drcs({{{0x41, 0x21}, {mode0}}}), CC_ERR_INVALID_DATA},
      {"second font of width 14", 0x30, Drcs({{{0x41, 0x21}, {Font(), w14}}}), CC_ERR_INVALID_DATA},
      {"no code", 0x30, {0, 0, 0, 0, 0, 0, 0, 0}, CC_ERR_INVALID_DATA},
      {"no font", 0x30, {1, 0x41, 0x21, 0, 0, 0, 0, 0}, CC_ERR_INVALID_DATA},
      {"fewer than 8 bytes", 0x30, {1, 0x41, 0x21, 1, 1, 2, 8}, CC_ERR_INVALID_ARGUMENT},
      // NumberOfCode and the pattern sizes are held to the unit.
      {"pattern past the unit", 0x30, [] {
         Bytes d = Drcs({{{0x41, 0x21}, {Font()}}});
         // Leaves 23 bytes, with 15 of the 16 that the 8 x 8 pattern needs.
         d.pop_back();
         return d;
       }(), CC_ERR_INVALID_DATA},
      {"more codes than the unit holds", 0x30, [] {
         Bytes d = Drcs({{{0x41, 0x21}, {Font()}}});
         // The unit ends right after the first code, so nothing is left to read for the second one
         // it claims.
         d[0] = 2;
         return d;
       }(), CC_ERR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Record> records;
    EXPECT_EQ(Decode(Unit(c.parameter, c.data), &records), c.result);
    if (c.result == CC_RESULT_OK) {
      ASSERT_EQ(records.size(), 1u);
      // An accepted unit is stored unchanged, zero padding not included in the comparison size.
      EXPECT_EQ(records[0].bytes, c.data);
    }
  }
}

TEST_F(Units, BitmapRules) {
  Png colour2, adam7, depth3, deflate64k, bad_check;
  colour2.colour = 2;
  adam7.interlace = 1;
  depth3.depth = 3;
  // 0x8898 is 31 x 1128, so the check bits are right and the window size is the one thing wrong
  // with this header.
  deflate64k.zlib = {0x88, 0x98};  // CINFO 8
  // A zlib header read as a 16-bit number must divide by 31: 0x789C is 31 x 996, and 0x789D is one
  // more.
  bad_check.zlib = {0x78, 0x9D};
  // The type field of the first chunk is at 5 bytes of unit header + 8 of signature + 4 of chunk
  // length = offset 17.
  Bytes no_ihdr = Bitmap(0, Png());
  // Swap IHDR for a first chunk of another kind.
  std::memcpy(no_ihdr.data() + 5 + 8 + 4, "IHDX", 4);
  Bytes bad_signature = Bitmap(0, Png());
  // Offset 6 is the second signature byte, the 'P' of "PNG".
  bad_signature[6] = 'Q';
  struct {
    const char* what;
    Bytes data;
    int result;
  } cases[] = {
      {"palette PNG, bit depth 4", Bitmap(0, Png()), CC_RESULT_OK},
      {"16 flashing colours", Bitmap(16, Png()), CC_RESULT_OK},
      {"17 flashing colours", Bitmap(17, Png()), CC_ERR_INVALID_DATA},
      {"true colour", Bitmap(0, colour2), CC_ERR_INVALID_DATA},
      {"Adam7", Bitmap(0, adam7), CC_ERR_INVALID_DATA},
      {"bit depth 3", Bitmap(0, depth3), CC_ERR_INVALID_DATA},
      {"zlib window of 64 KB", Bitmap(0, deflate64k), CC_ERR_INVALID_DATA},
      {"zlib check bits", Bitmap(0, bad_check), CC_ERR_INVALID_DATA},
      {"bytes after IEND", Bitmap(0, Png(), true, {1, 2, 3}), CC_RESULT_OK},
      {"no IEND", Bitmap(0, Png(), false), CC_ERR_INVALID_DATA},
      {"chunk before IHDR", no_ihdr, CC_ERR_INVALID_DATA},
      {"bad signature", bad_signature, CC_ERR_INVALID_DATA},
      {"signature cut short", {0, 0, 0, 0, 0, 0x89, 0x50}, CC_ERR_INVALID_DATA},
      {"fewer than 5 bytes", {0, 0, 0, 0}, CC_ERR_INVALID_ARGUMENT},
      // A chunk length that runs past the unit before IEND.
      {"chunk past the unit", [] {
         Bytes b = Bitmap(0, Png());
         // IHDR takes 12 + 13 = 25 bytes, so PLTE's length starts at offset 38 and its low byte is
         // at 41. Raising it from 6 to 240 puts the chunk's end far beyond the 105 bytes of the
         // unit.
         b[5 + 8 + 25 + 3] = 0xF0;  // PLTE's length
         return b;
       }(), CC_ERR_INVALID_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    utiltest::MessageCapture log;
    std::vector<Record> records;
    EXPECT_EQ(Decode(Unit(0x35, c.data), &records), c.result);
    if (c.result == CC_RESULT_OK) {
      ASSERT_EQ(records.size(), 1u);
      // Bytes behind IEND are kept in the record too, as the comparison is with the whole input.
      EXPECT_EQ(records[0].bytes, c.data);
    }
  }
  utiltest::MessageCapture log;
  // Bytes after IEND do not fail the unit, but they do leave a message in the log, which the case
  // table does not look at.
  ASSERT_EQ(Decode(Unit(0x35, Bitmap(0, Png(), true, {1}))), CC_RESULT_OK);
  EXPECT_TRUE(log.Contains("\"_CCDec_Arib_DecodeBitmapData\" Check(13) Error!"));
}

TEST_F(Units, AFullPoolRefusesTheGroup) {
  void* blocks[127];
  // Takes the full 127 blocks, so that the group would be the 128th.
  for (void*& b : blocks) ASSERT_EQ(CCCom_Arib_AllocPESPtr(CC_TYPE_CAPTION, &b, 4), CC_RESULT_OK);
  void* group = nullptr;
  uint32_t length = 0;
  const Bytes loop = Unit(0x20, {0x0C});
  // Called directly because Decode() expects no block in use at its end. The refusal by the pool
  // reaches the caller as an invalid argument, not as the pool's own error code.
  EXPECT_EQ(_CCDec_Arib_DecodeDataUnitLoop(CC_TYPE_CAPTION, loop.data(), static_cast<uint32_t>(loop.size()), &group,
                                           &length),
            CC_ERR_INVALID_ARGUMENT);
  for (void* b : blocks) ASSERT_EQ(CCCom_Arib_FreePESPtr(CC_TYPE_CAPTION, b), CC_RESULT_OK);
}

}  // namespace
}  // namespace cctest
