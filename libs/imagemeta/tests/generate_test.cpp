// EXIF generation: a parsed block written out again gives the same entries, directories follow
// each other as laid out, changes land in their place, an oversize block is refused, and what the
// library writes is read by an independent reader (exiv2) with the same tags.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "meta_testing.h"

namespace mt {
namespace {

using Bytes = std::vector<uint8_t>;

// A snapshot of one list entry that owns a copy of its value bytes, so entries taken before a
// second parse can still be compared afterwards.
struct Tag {
  int dir;
  uint16_t tag;
  int format, byteCount;
  Bytes value;
  bool operator==(const Tag& o) const {
    return dir == o.dir && tag == o.tag && format == o.format && byteCount == o.byteCount && value == o.value;
  }
};

// The list's entries; pointer and thumbnail-offset values left out (they move).
std::vector<Tag> ListTags() {
  std::vector<Tag> tags;
  for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) {
    // These are the Exif, GPS and interoperability directory pointers and the thumbnail offset.
    // Their values are left empty on both sides of a comparison, while their directory, tag,
    // format and size are still compared.
    const bool moves = n->Tag == 0x8769 || n->Tag == 0x8825 || n->Tag == 0xA005 || n->Tag == 0x0201;
    // A value shorter than four bytes sits in the entry's four-byte word, so the whole word is
    // compared, padding included: a single short with ByteCount 2 still yields four bytes.
    const int size = n->ByteCount > 4 ? n->ByteCount : 4;
    tags.push_back({n->Dir, n->Tag, n->Format, n->ByteCount, moves ? Bytes() : Bytes(n->Value, n->Value + size)});
  }
  return tags;
}

class GenerateTest : public MetaTest {
 protected:
  // Takes a section that starts at its two length bytes. It is copied into held_ first, so the
  // pointer handed to the parser stays valid after the call, until the next Parse replaces the
  // buffer.
  void Parse(const Bytes& section) {
    held_ = section;
    Capture([&] { process_EXIF(held_.data(), unsigned(held_.size())); });
  }
  void ParseTiff(const Bytes& tiff) {
    const Bytes app1 = ExifApp1(tiff);
    // Drops the marker bytes FF E1, because a section starts at its length field.
    Parse(Bytes(app1.begin() + 2, app1.end()));
  }
  // Returns the generated block as a vector and releases the library's two allocations, the data
  // before the struct that points to it. A refused block comes back as an empty vector, so callers
  // test empty().
  Bytes Generate() {
    Section_t* s = nullptr;
    Capture([&] { s = Generate_EXIF(); });
    if (!s) return {};
    // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns void.
    EXPECT_EQ(s->type, 0xE1u);
    Bytes out(s->data, s->data + s->size);
    std::free(s->data);
    std::free(s);
    return out;
  }
  Bytes held_;
};

Tiff FullTiff(bool motorola) {
  Tiff t = CameraTiff(motorola);
  // The pointers name directories by index. CameraTiff fills 0 to 2, so the GPS directory pushed
  // first below becomes 3 and the interoperability directory 4; changing the push order would swap
  // them.
  t.dirs[0].push_back(Pointer(0x8825, 3));
  t.dirs[1].push_back(Pointer(0xA005, 4));
  t.dirs.push_back({Ascii(0x0001, "N"), Rational(0x0002, 35, 1)});
  t.dirs.push_back({Ascii(0x0001, "R98")});
  return t;
}

// Reads four bytes in the block's own order: 00 00 00 08 in MM and 08 00 00 00 in II both give 8.
// The caller must make sure that at + 3 lies inside the block.
uint32_t Read32(const Bytes& b, size_t at, bool motorola) {
  return motorola ? (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3]
                  : (uint32_t(b[at + 3]) << 24) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 1]) << 8) | b[at];
}
uint16_t Read16(const Bytes& b, size_t at, bool motorola) {
  return motorola ? uint16_t((b[at] << 8) | b[at + 1]) : uint16_t((b[at + 1] << 8) | b[at]);
}

TEST_F(GenerateTest, ParseGenerateParseKeepsEveryEntry) {
  for (bool motorola : {true, false}) {
    SCOPED_TRACE(motorola ? "MM" : "II");
    ParseTiff(Build(FullTiff(motorola)));
    const std::vector<Tag> before = ListTags();
    // Copied now, because the second parse below sets these globals again.
    const int counts[5] = {Ifd0Count, ExifIfdCount, GpsIfdCount, InteropIfdCount, Ifd1Count};
    const Bytes generated = Generate();
    ASSERT_FALSE(generated.empty());
    // Bytes 0 and 1 are the segment length; the six-byte Exif header follows, and the byte order
    // mark stands at 8 and 9.
    EXPECT_EQ(Bytes(generated.begin() + 2, generated.begin() + 10),
              Bytes({'E', 'x', 'i', 'f', 0, 0, uint8_t(motorola ? 'M' : 'I'), uint8_t(motorola ? 'M' : 'I')}));
    EXPECT_EQ(Read32(generated, 12, motorola), 8u);  // IFD0 right after the TIFF header
    // The segment length is big-endian even in an II block, and it counts its own two bytes but
    // not the marker.
    EXPECT_EQ((generated[0] << 8) | generated[1], int(generated.size()));
    EXPECT_EQ(Generate(), generated);  // twice in a row: the same block

    // The generated block already starts at its length field, so it goes to Parse directly,
    // without the wrapping ParseTiff does.
    Parse(generated);
    EXPECT_EQ(ListTags(), before);
    const int after[5] = {Ifd0Count, ExifIfdCount, GpsIfdCount, InteropIfdCount, Ifd1Count};
    EXPECT_TRUE(std::equal(counts, counts + 5, after));
    EXPECT_STREQ(ImageInfo.CameraMake, "TestCam");
    unsigned size = 0;
    const uint8_t* thumb = ExifThumbnail(&size);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(Bytes(thumb, thumb + size), CameraTiff(motorola).thumbnail);
  }
}

TEST_F(GenerateTest, Ifd1FollowsTheMainDirectoriesAndTheThumbnailFollowsIfd1) {
  const bool motorola = false;
  ParseTiff(Build(CameraTiff(motorola)));
  const Bytes g = Generate();
  // Offsets inside the block count from the TIFF header, which comes after two length bytes and
  // the six-byte Exif header.
  const size_t tiff = 8;
  const uint16_t ifd0Entries = Read16(g, tiff + 8, motorola);
  // The link to IFD1 stands after the two-byte entry count and the 12-byte entries. With the six
  // entries of IFD0 that is 8 + 8 + 2 + 72 = 90 in the section.
  const uint32_t ifd1 = Read32(g, tiff + 8 + 2 + 12 * ifd0Entries, motorola);
  ASSERT_NE(ifd1, 0u);
  const uint16_t ifd1Entries = Read16(g, tiff + ifd1, motorola);
  // Two entries come from CameraTiff's table, the other two are the thumbnail offset and length
  // that Build adds.
  EXPECT_EQ(ifd1Entries, 4);
  // Starts at the end of the directory itself, link included, so the check also holds the
  // thumbnail clear of the entries.
  uint32_t thumbAt = 0, thumbLength = 0, lastValueEnd = ifd1 + 2 + 12 * ifd1Entries + 4;
  for (int i = 0; i < ifd1Entries; i++) {
    const size_t e = tiff + ifd1 + 2 + 12 * i;
    const uint16_t tag = Read16(g, e, motorola), format = Read16(g, e + 2, motorola);
    const uint32_t count = Read32(g, e + 4, motorola), value = Read32(g, e + 8, motorola);
    if (tag == 0x0201) thumbAt = value;
    if (tag == 0x0202) thumbLength = value;
    // Format 5 is a rational of eight bytes, the one kind of value in this IFD1 that does not fit
    // into its entry.
    if (format == 5) lastValueEnd = std::max(lastValueEnd, value + 8 * count);
  }
  EXPECT_GE(thumbAt, lastValueEnd);  // after every IFD1 value
  const Bytes thumb = CameraTiff(motorola).thumbnail;
  ASSERT_EQ(thumbLength, thumb.size());
  EXPECT_EQ(Bytes(g.begin() + tiff + thumbAt, g.begin() + tiff + thumbAt + thumbLength), thumb);
  EXPECT_EQ(g.size(), tiff + thumbAt + thumbLength + 8);

  // Without IFD1 the link is 0 and no thumbnail follows.
  Tiff plain = CameraTiff(motorola);
  // The link, the directory and the thumbnail go together: Build appends a thumbnail even when
  // next is -1, which would spoil the size comparison below.
  plain.next = -1;
  plain.dirs.pop_back();
  plain.thumbnail.clear();
  ParseTiff(Build(plain));
  const Bytes p = Generate();
  EXPECT_EQ(Read32(p, tiff + 8 + 2 + 12 * Read16(p, tiff + 8, motorola), motorola), 0u);
  EXPECT_EQ(p.size(), held_.size() + 8);  // the same packing as the built block, plus the spare bytes
}

TEST_F(GenerateTest, ChangesLandInTheirPlace) {
  ParseTiff(Build(CameraTiff(true)));
  const Bytes original = Generate();
  const char software[] = "Viewer 2";
  // sizeof counts the terminating zero, so the text is stored as 9 bytes.
  ExifTag_t add = {0x0131, 2, sizeof software, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(software))};
  uint16_t contrast = 2;
  ExifTag_t addExif = {0xA408, 3, 2, 0, reinterpret_cast<uint8_t*>(&contrast)};
  // Size 0 with a null value asks for the entry to be removed.
  ExifTag_t remove = {0x9003, 0, 0, 0, nullptr};
  Capture([&] {
    EXPECT_EQ(SetTag_L(nullptr, &add), 1);
    EXPECT_EQ(SetTag_L(nullptr, &addExif), 1);
    EXPECT_EQ(SetTag_L(nullptr, &remove), 1);
  });
  const Bytes changed = Generate();
  // One 12-byte entry and 9 bytes of text more, one short entry more, one entry and 20 bytes less.
  EXPECT_EQ(changed.size(), original.size() + 12 + sizeof software + 12 - 12 - 20);
  Parse(changed);
  // IFD0 goes from 6 to 7 entries, while the Exif directory stays at 10, with one added and one
  // removed.
  EXPECT_EQ(Ifd0Count, 7);
  EXPECT_EQ(ExifIfdCount, 10);
  std::vector<uint16_t> tags;
  for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) tags.push_back(n->Tag);
  // The list runs through IFD0 up to the Exif pointer and then through the Exif entries. A new
  // IFD0 entry is therefore expected just before the pointer, and a new Exif entry just after it.
  const auto pointer = std::find(tags.begin(), tags.end(), 0x8769) - tags.begin();
  EXPECT_EQ(tags[pointer - 1], 0x0131);
  EXPECT_EQ(tags[pointer + 1], 0xA408);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), 0x9003), 0);
  char text[16] = {};
  EXPECT_EQ(GetTagValue(0x0131, text, sizeof text), 1);
  EXPECT_STREQ(text, "Viewer 2");
}

TEST_F(GenerateTest, ABlockTooLargeForOneSegmentIsRefused) {
  ParseTiff(Build(CameraTiff(true)));
  // The note alone would fit the 16-bit segment length, whose limit is 65535. The camera block's
  // other 387 bytes push the total past it, so SetTag_L accepts the note and the refusal comes
  // from Generate_EXIF.
  Bytes note(65400, 0x4E);
  ExifTag_t big = {0x927C, 7, int(note.size()), 0, note.data()};
  Capture([&] { ASSERT_EQ(SetTag_L(nullptr, &big), 1); });
  Section_t* s = nullptr;
  const Printed p = Capture([&] { s = Generate_EXIF(); });
  EXPECT_EQ(s, nullptr);
  EXPECT_NE(p.err.find("too large"), std::string::npos);
  // The list is whole: without the note it generates again.
  ExifTag_t drop = {0x927C, 0, 0, 0, nullptr};
  Capture([&] { ASSERT_EQ(SetTag_L(nullptr, &drop), 1); });
  EXPECT_FALSE(Generate().empty());
}

// ------------------------------------------------------------------ read back by exiv2

TEST_F(GenerateTest, WrittenFilesReadBackWithExiv2) {
  if (!HaveExiv2()) GTEST_SKIP() << "exiv2 is not installed (scripts/setup installs it)";
  for (bool motorola : {true, false}) {
    SCOPED_TRACE(motorola ? "MM" : "II");
    const std::string path = WriteFile(motorola ? "mm.jpg" : "ii.jpg", RealJpeg(16, 8, {ExifApp1(Build(FullTiff(motorola)))}));
    Section_t app1;
    Corv_ImageUtil_InitSection_t(&app1);
    ASSERT_EQ(Corv_ImageUtil_getMeta(path.c_str(), &app1), 1);
    const auto before = Exiv2Tags(path);
    ASSERT_EQ(before.at("Exif.Image.Make"), "TestCam");

    const char software[] = "Viewer 2";
    ExifTag_t add = {0x0131, 2, sizeof software, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(software))};
    uint16_t orientation = 3;
    ExifTag_t edit = {0x0112, 3, 2, 0, reinterpret_cast<uint8_t*>(&orientation)};
    Capture([&] {
      ASSERT_EQ(Corv_ImageUtil_SetTag(&app1, &add), 1);
      // The first call passes the section, this one passes null and goes on with the same list, so
      // both changes end up in one generated block.
      ASSERT_EQ(Corv_ImageUtil_SetTag(nullptr, &edit), 1);
    });
    Section_t* generated = nullptr;
    Capture([&] { generated = Generate_EXIF(); });
    ASSERT_NE(generated, nullptr);
    int stored = 0;
    Capture([&] { stored = Corv_ImageUtil_setMeta(path.c_str(), generated); });
    EXPECT_EQ(stored, 1);
    // Cleaning deals with the data only. The struct came from Generate_EXIF and is freed
    // separately, unlike app1, which is a local.
    Corv_ImageUtil_CleanSection_t(generated);
    std::free(generated);
    Corv_ImageUtil_CleanSection_t(&app1);

    auto after = Exiv2Tags(path);
    EXPECT_EQ(after["Exif.Image.Software"], "Viewer 2");
    EXPECT_EQ(after["Exif.Image.Orientation"], "3");
    after.erase("Exif.Image.Software");
    // The edited orientation is put back to its old value, and the added Software tag is removed,
    // so that the two maps can be compared whole.
    after["Exif.Image.Orientation"] = before.at("Exif.Image.Orientation");
    // Offsets move; everything else reads the same.
    for (const char* moved : {"Exif.Image.ExifTag", "Exif.Image.GPSTag", "Exif.Photo.InteroperabilityTag",
                              "Exif.Thumbnail.JPEGInterchangeFormat"}) {
      // The moved tags must still be present; only their values are left out of the comparison.
      EXPECT_EQ(after.count(moved), 1u) << moved;
      after.erase(moved);
    }
    auto expected = before;
    for (const char* moved : {"Exif.Image.ExifTag", "Exif.Image.GPSTag", "Exif.Photo.InteroperabilityTag",
                              "Exif.Thumbnail.JPEGInterchangeFormat"}) {
      expected.erase(moved);
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after["Exif.Photo.ExposureTime"], "1/250");
    EXPECT_EQ(after["Exif.Thumbnail.JPEGInterchangeFormatLength"], "12");
  }
}

}  // namespace
}  // namespace mt
