// The EXIF tag store: what a parse takes into ImageInfo in both byte orders, how it meets damaged
// blocks (each with its message, never reading outside the block), and the tag-list changes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "meta_testing.h"

namespace mt {
namespace {

using Bytes = std::vector<uint8_t>;

// A parse of the TIFF bytes as an APP1 section; keeps the section alive for the table's pointers.
class ExifStoreTest : public MetaTest {
 protected:
  // The two bytes before the length are dropped, so section_ starts where process_EXIF expects it.
  // Messages come back in the returned Printed. ImageInfo is not cleared here, so a test that
  // compares fields an earlier parse may have filled clears them first.
  Printed Parse(const Bytes& tiff) {
    const Bytes app1 = ExifApp1(tiff);
    section_.assign(app1.begin() + 2, app1.end());  // from the length bytes
    return Capture([&] { process_EXIF(section_.data(), unsigned(section_.size())); });
  }
  // Each Parse replaces these bytes, so a pointer got from one parse, such as the thumbnail's,
  // must not be used after the next.
  Bytes section_;
};

// Starts at ExifSect.Next because ExifSect itself is the list's head and holds no entry. The tags
// come in list order, which the neighbour checks below rely on.
std::vector<uint16_t> ListTags() {
  std::vector<uint16_t> tags;
  for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) tags.push_back(n->Tag);
  return tags;
}

// The same content is built in both byte orders and must give the same values. The counts add up
// as 6 + 10 + 4 = 20, so the total covers all the directories here.
TEST_F(ExifStoreTest, CameraBlockFillsImageInfoInBothByteOrders) {
  for (bool motorola : {true, false}) {
    SCOPED_TRACE(motorola ? "MM" : "II");
    const Tiff t = CameraTiff(motorola);
    const Printed p = Parse(Build(t));
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(ExifIsBigEndian(), motorola ? 1 : 0);
    EXPECT_STREQ(ImageInfo.CameraMake, "TestCam");
    EXPECT_STREQ(ImageInfo.CameraModel, "TC-100 Model");
    EXPECT_EQ(ImageInfo.Orientation, 6);
    EXPECT_STREQ(ImageInfo.DateTime, "2024:05:06 07:08:09");
    EXPECT_EQ(ImageInfo.numDateTimeTags, 2);
    EXPECT_FLOAT_EQ(ImageInfo.ExposureTime, 0.004f);
    EXPECT_FLOAT_EQ(ImageInfo.ApertureFNumber, 2.8f);
    EXPECT_EQ(ImageInfo.ISOequivalent, 200);
    EXPECT_FLOAT_EQ(ImageInfo.ExposureBias, -1.0f / 3);
    EXPECT_EQ(ImageInfo.MeteringMode, 5);
    EXPECT_EQ(ImageInfo.FlashUsed, 1);
    EXPECT_FLOAT_EQ(ImageInfo.FocalLength, 50);
    EXPECT_EQ(Ifd0Count, 6);
    EXPECT_EQ(ExifIfdCount, 10);
    EXPECT_EQ(Ifd1Count, 4);
    EXPECT_EQ(ExifSect.Count, 20);
    unsigned size = 0;
    const uint8_t* thumb = ExifThumbnail(&size);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(Bytes(thumb, thumb + size), t.thumbnail);
    EXPECT_EQ(ImageInfo.ThumbnailSize, t.thumbnail.size());
    // Known tags read natively through the table.
    uint16_t orientation = 0;
    ASSERT_EQ(GetTagValue(0x0112, &orientation, sizeof orientation), 1);
    EXPECT_EQ(orientation, 6);
    // A rational is handed out as two 32-bit numbers, numerator first: 1 and 250, the same 0.004
    // that ExposureTime holds.
    uint32_t exposure[2] = {0, 0};
    ASSERT_EQ(GetTagValue(0x829A, exposure, sizeof exposure), 1);
    EXPECT_EQ(exposure[0], 1u);
    EXPECT_EQ(exposure[1], 250u);
    EXPECT_EQ(GetTagValue(0x8298, exposure, sizeof exposure), 0);  // not in the file
    // Without this, values left from the MM turn could satisfy the checks of the II turn.
    ClearImageInfo();
  }
}

// A directory of the given entries whose TIFF data ends `cut` bytes before its link would.
Bytes CutDirectory(int cut) {
  // The data shrinks by exactly `cut` bytes. The 4-byte link comes last, so 4 removes it whole, 2
  // leaves half of it, and 5 also takes the final byte of the second entry.
  Tiff t;
  t.dirs = {{Short(0x0112, {3}), Short(0x8827, {100})}};
  Bytes tiff = Build(t);
  tiff.resize(tiff.size() - 4 + 4 - cut);
  return tiff;
}

// `depth` counts directories, so the deepest level is depth - 1. Each one stores its level as the
// metering mode, which shows how far a parse got. All but the last add a pointer, giving 2 * depth
// - 1 entries: 9 for depth 5. For depth 6 the sixth directory is refused, so 10 of the 11 entries
// are linked and the mode stays 4.
Tiff NestedChain(int depth) {
  Tiff t;
  for (int level = 0; level < depth; level++) {
    t.dirs.push_back({Short(0x9207, {uint32_t(level)})});
    if (level + 1 < depth) t.dirs.back().push_back(Pointer(level % 2 ? 0xA005 : 0x8769, level + 1));
  }
  return t;
}

TEST_F(ExifStoreTest, DamagedBlocksGiveTheirMessageAndKeepWhatCameBefore) {
  Tiff first26 = CameraTiff(true);
  first26.firstIfd = 26;
  // A bad format ends its directory: the maker before it is kept and the orientation after it is
  // not read. With the one entry of the next directory that makes 2 linked entries.
  Tiff format13;
  format13.dirs = {{Ascii(0x010F, "Maker"), RawEntry(0x9999, 13, 1, 0), Short(0x0112, {3})}, {Short(0x0103, {6})}};
  format13.next = 1;
  // A bad value pointer, unlike a bad format, costs only its own entry; the orientation behind it
  // is still read.
  Tiff pastEnd;
  pastEnd.dirs = {{RawEntry(0x010E, 2, 9, 0x0FF0), Short(0x0112, {8})}};
  // Both sums overflow 32 bits: 0xFFFFFFFC + 9 becomes 5, and 8 + 0xFFFFFFFF becomes 7. A bounds
  // check made on the wrapped sum would accept them.
  Tiff wraps;
  wraps.dirs = {{RawEntry(0x010E, 2, 9, 0xFFFFFFFC), RawEntry(0x9286, 7, 0xFFFFFFFF, 8), Short(0x0112, {8})}};
  // The directory points to itself twice, through its Exif pointer and through its link. Its two
  // entries must be linked once only.
  Tiff loop;
  loop.dirs = {{Short(0x0112, {2}), Pointer(0x8769, 0)}};
  loop.next = 0;
  Tiff badLink;
  badLink.dirs = {{Short(0x0112, {2}), RawEntry(0x8769, 4, 1, 0x7FFFFFFF)}};
  Tiff iso25;
  iso25.dirs = {{Short(0x8827, {25})}};
  Tiff comment;
  comment.dirs = {{Undefined(0x9286, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'w', 'o', 'r', 'd', ' ', ' '})}};
  // Both entries are linked, but the valid 3 does not replace the result of the rejected 9: the
  // orientation stays 0.
  Tiff orientation9;
  orientation9.dirs = {{Short(0x0112, {9}), Short(0x0112, {3})}};
  Tiff longThumb;
  longThumb.dirs = {{Short(0x0112, {1})}, {Long(0x0201, {40}), Long(0x0202, {5000})}};
  longThumb.next = 1;

  // `entries` includes pointer entries whose directory was refused, which is why the loop and the
  // bad link still count 2.
  struct Case {
    const char* name;
    Bytes tiff;
    const char* error;  // "" for none
    int entries;        // linked
    int orientation;
    int meteringMode;
  } cases[] = {
      {"first directory at 26", Build(first26), "Suspicious offset of first IFD value", 20, 6, 5},
      {"ends at the data's end", CutDirectory(4), "", 2, 3, -1},
      {"ends 2 bytes before it", CutDirectory(2), "", 2, 3, -1},
      {"ends 1 byte beyond it", CutDirectory(5), "Illegally sized directory", 0, 0, -1},
      {"format 13", Build(format13), "Illegal number format 13 for tag 9999", 2, 0, -1},
      {"value past the end", Build(pastEnd), "Illegal value pointer for tag 010e", 1, 8, -1},
      {"offset and count wrap", Build(wraps), "Illegal value pointer for tag 9286", 1, 8, -1},
      {"nesting depth 5", Build(NestedChain(6)), "Maximum directory nesting exceeded (corrupt exif header)", 10, 0, 4},
      {"nesting depth 4", Build(NestedChain(5)), "", 9, 0, 4},
      {"directory loops", Build(loop), "Directory loop in exif header", 2, 2, -1},
      {"pointer past the end", Build(badLink), "Illegal exif  offset directory link", 2, 2, -1},
      {"ISO 25", Build(iso25), "", 1, 0, -1},
      {"ASCII comment", Build(comment), "", 1, 0, -1},
      {"orientation 9", Build(orientation9), "Undefined rotation value 9", 2, 0, -1},
      {"thumbnail past the end", Build(longThumb), "", 3, 1, -1},
      {"bad header", Bytes{'M', 'M', 0, 43, 0, 0, 0, 8}, "Invalid Exif start (1)", 0, 0, -1},
      {"bad byte order", Bytes{'X', 'X', 0, 42, 0, 0, 0, 8}, "Invalid Exif alignment marker.", 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearImageInfo();
    // A mode of 0 is a real value in the nested chains, so -1 marks a block that set none. It has
    // to come after ClearImageInfo and before the parse.
    ImageInfo.MeteringMode = -1;
    const Printed p = Parse(c.tiff);
    // An expected message is searched for within the output, so other text may surround it; a case
    // without one must print nothing at all.
    if (*c.error) {
      EXPECT_NE(p.err.find(c.error), std::string::npos) << p.err;
    } else {
      EXPECT_EQ(p.err, "");
    }
    EXPECT_EQ(ExifSect.Count, c.entries);
    EXPECT_EQ(ImageInfo.Orientation, c.orientation);
    EXPECT_EQ(ImageInfo.MeteringMode, c.meteringMode);
    // Whatever was skipped, the counts per directory must still add up to the length of the list.
    EXPECT_EQ(Ifd0Count + ExifIfdCount + GpsIfdCount + InteropIfdCount + Ifd1Count, ExifSect.Count);
  }
  // The ones whose effect is not in the columns above.
  ClearImageInfo();
  Parse(Build(iso25));
  // The stored 25 is scaled by 200, while the 200 of the camera block above is kept as it is.
  EXPECT_EQ(ImageInfo.ISOequivalent, 5000);
  Parse(Build(comment));
  // The 8-byte character code in front and the two spaces at the end are both dropped.
  EXPECT_STREQ(ImageInfo.Comments, "word");
  Parse(Build(format13));
  EXPECT_STREQ(ImageInfo.CameraMake, "Maker");
  EXPECT_EQ(Ifd1Count, 1);  // the next directory is still reached
  Parse(Build(longThumb));
  unsigned size = 0;
  ASSERT_NE(ExifThumbnail(&size), nullptr);
  // 40 is the thumbnail's offset in longThumb, so what remains from there to the end of the block
  // replaces the claimed 5000.
  EXPECT_EQ(size, Build(longThumb).size() - 40);  // cut to the block
}

TEST_F(ExifStoreTest, FloatingPointValuesAreReadInTheBlocksByteOrder) {
  float f = 1.5f;
  uint32_t fbits;
  std::memcpy(&fbits, &f, 4);
  double d = 35.25;
  uint64_t dbits;
  std::memcpy(&dbits, &d, 8);
  for (bool motorola : {true, false}) {
    SCOPED_TRACE(motorola);
    Tiff t;
    t.motorola = motorola;
    // The float travels as its 32-bit pattern through the LONG helper, which stores it in the
    // block's order; only the format is then changed to 11.
    Entry distance = Long(0x9206, {fbits});
    distance.format = 11;
    Entry focal = Undefined(0x920A, {});
    focal.format = 12;
    focal.count = 1;
    // The double's bytes are laid out by hand: the first one is bits 56 to 63 for MM and bits 0 to
    // 7 for II.
    for (int i = 0; i < 8; i++) focal.bytes.push_back(uint8_t(dbits >> (8 * (motorola ? 7 - i : i))));
    t.dirs = {{distance, focal}};
    Parse(Build(t));
    EXPECT_FLOAT_EQ(ImageInfo.Distance, 1.5f);
    EXPECT_FLOAT_EQ(ImageInfo.FocalLength, 35.25f);
  }
}

TEST_F(ExifStoreTest, ASecondParseStartsFromNothing) {
  Parse(Build(CameraTiff(false)));
  ASSERT_EQ(Ifd1Count, 4);
  Tiff plain;
  // This block has neither a thumbnail nor a maker, so anything found of them below would be left
  // over from the first parse.
  plain.dirs = {{Short(0x0112, {3}), Pointer(0x8769, 1)}, {Short(0x8827, {100})}};
  Parse(Build(plain));
  EXPECT_EQ(Ifd1Count, 0);
  EXPECT_EQ(Ifd0Count, 2);
  EXPECT_EQ(ExifIfdCount, 1);
  EXPECT_EQ(ExifThumbnail(nullptr), nullptr);
  uint8_t make[8];
  EXPECT_EQ(GetTagValue(0x010F, make, sizeof make), 0);  // the first block's row is gone
}

TEST_F(ExifStoreTest, TextReadsStopAtTheCallersBuffer) {
  Tiff t;
  t.dirs = {{Ascii(0x010F, "A long camera maker name")}};
  Parse(Build(t));
  // The 0xAA filling shows which bytes were written. All four are text: a cut value gets no
  // terminator, and the call still returns 1.
  Bytes out(4, 0xAA);
  ASSERT_EQ(GetTagValue(0x010F, out.data(), unsigned(out.size())), 1);
  EXPECT_EQ(out, Bytes({'A', ' ', 'l', 'o'}));
  uint16_t shorts[2] = {0, 0};
  Tiff many;
  many.dirs = {{Short(0x0102, {8, 9, 10, 11})}};
  Parse(Build(many));
  // Four numbers are stored but only two fit; the read succeeds with the first two.
  ASSERT_EQ(GetTagValue(0x0102, shorts, sizeof shorts), 1);
  EXPECT_EQ(shorts[0], 8);
  EXPECT_EQ(shorts[1], 9);
}

TEST_F(ExifStoreTest, ModifyTagChangesTheHeldBlockInPlace) {
  for (bool motorola : {true, false}) {
    Parse(Build(CameraTiff(motorola)));
    const uint16_t eight = 8;
    EXPECT_EQ(ModifyTag(0x0112, &eight), 1);
    EXPECT_EQ(FileModified, 1);
    // The held bytes are parsed again directly. Parse would overwrite them with a freshly built
    // block and lose the change.
    Capture([&] { process_EXIF(section_.data(), unsigned(section_.size())); });
    EXPECT_EQ(ImageInfo.Orientation, 8);
    EXPECT_EQ(ModifyTag(0x8298, &eight), 0);
    // The flag is global, so it is reset for the next turn's check to mean anything.
    FileModified = 0;
  }
}

TEST_F(ExifStoreTest, TagListChangesKeepTheDirectoryCounts) {
  Tiff t = CameraTiff(true);
  // Index 3 is the directory appended on the next line. The pointer and its two GPS entries bring
  // the list from 20 to 23.
  t.dirs[0].push_back(Pointer(0x8825, 3));
  t.dirs.push_back({Ascii(0x0001, "N"), Rational(0x0002, 35, 1)});
  Parse(Build(t));
  ASSERT_EQ(GpsIfdCount, 2);
  const int ifd0 = Ifd0Count, exif = ExifIfdCount;

  ExifTag_t tag = {0x8825, 4, 4, 0, nullptr};
  uint32_t zero = 0;
  tag.Value = reinterpret_cast<uint8_t*>(&zero);
  EXPECT_EQ(SetTag_L(nullptr, &tag), 0);  // pointers are not for callers
  EXPECT_EQ(ExifSect.Count, 23);

  // An entry with no value and no size asks for the tag to be deleted; a second request finds
  // nothing and returns 0.
  ExifTag_t del = {0x0001, 0, 0, 0, nullptr};
  Capture([&] { EXPECT_EQ(SetTag_L(nullptr, &del), 1); });
  EXPECT_EQ(GpsIfdCount, 1);
  EXPECT_EQ(SetTag_L(nullptr, &del), 0);  // gone

  const char software[] = "Viewer 2";
  // The third field is a size in bytes, not a count of components; here it is 9, including the
  // terminator.
  ExifTag_t add = {0x0131, 2, sizeof software, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(software))};
  const Printed p = Capture([&] { EXPECT_EQ(SetTag_L(nullptr, &add), 1); });
  EXPECT_EQ(p.out, "Add new tag...\n");
  EXPECT_EQ(Ifd0Count, ifd0 + 1);
  uint16_t contrast = 2;
  ExifTag_t addExif = {0xA408, 3, 2, 0, reinterpret_cast<uint8_t*>(&contrast)};
  Capture([&] { EXPECT_EQ(SetTag_L(nullptr, &addExif), 1); });
  EXPECT_EQ(ExifIfdCount, exif + 1);
  const std::vector<uint16_t> tags = ListTags();
  // The flat list keeps the Exif directory's entries right behind their pointer, so the pointer
  // marks where IFD0's additions end and Exif's begin.
  const auto pointer = std::find(tags.begin(), tags.end(), 0x8769) - tags.begin();
  EXPECT_EQ(tags[pointer - 1], 0x0131);  // last of IFD0's entries before the pointer
  EXPECT_EQ(tags[pointer + 1], 0xA408);  // first entry of the Exif directory

  // Edit, then read back natively.
  uint32_t exposure[2] = {1, 60};
  // The rational is passed in native order although the block is MM, and must come back in native
  // order too.
  ExifTag_t edit = {0x829A, 5, 8, 0, reinterpret_cast<uint8_t*>(exposure)};
  Capture([&] { EXPECT_EQ(SetTag_L(nullptr, &edit), 1); });
  ExifTag_t got = {0x829A, 0, 0, 0, nullptr};
  ASSERT_EQ(GetTag_L(nullptr, &got), 1);
  // Asserted because the copy below reads 8 bytes from the returned buffer, which the caller owns
  // and frees.
  ASSERT_EQ(got.ByteCount, 8);
  uint32_t back[2];
  std::memcpy(back, got.Value, 8);
  EXPECT_EQ(back[0], 1u);
  EXPECT_EQ(back[1], 60u);
  std::free(got.Value);

  // A binary value keeps its zero bytes through a get and a set.
  const Bytes binary = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'};
  // Treated as a string, this value would end at its first zero, after 5 of its 10 bytes.
  ExifTag_t user = {0x9286, 7, int(binary.size()), 0, const_cast<uint8_t*>(binary.data())};
  Capture([&] { EXPECT_EQ(SetTag_L(nullptr, &user), 1); });
  ExifTag_t userBack = {0x9286, 0, 0, 0, nullptr};
  ASSERT_EQ(GetTag_L(nullptr, &userBack), 1);
  EXPECT_EQ(Bytes(userBack.Value, userBack.Value + userBack.ByteCount), binary);
  std::free(userBack.Value);

  // IFD1's entries are not reached; a tag nobody has and no value is refused.
  ExifTag_t compression = {0x0103, 0, 0, 0, nullptr};
  EXPECT_EQ(GetTag_L(nullptr, &compression), 0);
  ExifTag_t none = {0x9999, 0, 0, 0, nullptr};
  EXPECT_EQ(SetTag_L(nullptr, &none), 0);
}

TEST_F(ExifStoreTest, AddingNeedsAnExifPointer) {
  Tiff t;
  t.dirs = {{Short(0x0112, {1})}};
  Parse(Build(t));
  uint16_t v = 1;
  ExifTag_t add = {0xA401, 3, 2, 0, reinterpret_cast<uint8_t*>(&v)};
  // The block has no 0x8769 entry to place the new tag by, so the call is refused and the list and
  // its count stay as they were.
  EXPECT_EQ(SetTag_L(nullptr, &add), 0);
  EXPECT_EQ(ExifSect.Count, 1);
  EXPECT_EQ(Ifd0Count, 1);
}

}  // namespace
}  // namespace mt
