// The EXIF thumbnail reader on segments built from tables: byte orders, the header checks, the
// directory walk's limits and the marker scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "raster/exif_thumbnail.h"
#include "raster_testing.h"

namespace {

const std::vector<uint8_t> kThumb = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9};

// A JPEG start, the given segment bytes, then a start of scan.
std::vector<uint8_t> File(const std::vector<uint8_t>& segments) {
  std::vector<uint8_t> f = {0xFF, 0xD8};
  f.insert(f.end(), segments.begin(), segments.end());
  f.insert(f.end(), {0xFF, 0xDA, 0x00, 0x02});
  return f;
}

struct Read {
  bool null = true;
  unsigned offset = 0, length = 0;
  std::vector<uint8_t> thumbnail;
  std::string printed;
};

Read ReadExif(const std::vector<uint8_t>& bytes) {
  Read r;
  std::vector<uint8_t> copy = bytes;
  copy.push_back(0);  // fmemopen wants a buffer; the stream is the bytes before it
  FILE* f = fmemopen(copy.data(), bytes.size(), "rb");
  testing::internal::CaptureStdout();
  ExifReadResult* res = ReadJpegExif(f);
  r.printed = testing::internal::GetCapturedStdout();
  fclose(f);
  if (!res) return r;
  r.null = false;
  r.offset = res->thumbnailOffset;
  r.length = res->thumbnailLength;
  if (res->thumbnailLength) {
    const uint8_t* at = res->exifSegment + 8 + res->thumbnailOffset;
    r.thumbnail.assign(at, at + res->thumbnailLength);
  }
  std::free(res->exifSegment);
  return r;
}

// Offsets inside a segment made by rt::ExifSegment (first IFD at 8): IFD1 starts 18 bytes after
// IFD0, its thumbnail-length entry is its second entry, the thumbnail follows 30 bytes later.
constexpr size_t kTiff = 10;                 // from the segment's marker
constexpr size_t kIfd0 = kTiff + 8;
constexpr size_t kIfd0Link = kIfd0 + 2 + 12;
constexpr size_t kIfd1 = kIfd0 + 18;
constexpr size_t kLengthValue = kIfd1 + 2 + 12 + 8;
constexpr size_t kIfd1Link = kIfd1 + 2 + 24;

void Put32(std::vector<uint8_t>& seg, size_t at, uint32_t v, bool motorola) {
  for (int i = 0; i < 4; i++) seg[at + i] = uint8_t(motorola ? v >> (24 - 8 * i) : v >> (8 * i));
}

TEST(ExifReader, BothByteOrdersFindTheSameThumbnail) {
  const Read mm = ReadExif(File(rt::ExifSegment(true, kThumb)));
  const Read ii = ReadExif(File(rt::ExifSegment(false, kThumb)));
  ASSERT_FALSE(mm.null);
  ASSERT_FALSE(ii.null);
  EXPECT_EQ(mm.offset, 8u + 18u + 30u);
  EXPECT_EQ(mm.offset, ii.offset);
  EXPECT_EQ(mm.length, kThumb.size());
  EXPECT_EQ(mm.thumbnail, kThumb);
  EXPECT_EQ(ii.thumbnail, kThumb);
}

TEST(ExifReader, HeaderChecks) {
  const Read not_jpeg = ReadExif({0xFF, 0xD9, 0xFF, 0xE1});
  EXPECT_TRUE(not_jpeg.null);
  EXPECT_NE(not_jpeg.printed.find("Invalide Jpeg file format!"), std::string::npos);

  std::vector<uint8_t> seg = rt::ExifSegment(true, kThumb, 20);
  const Read far = ReadExif(File(seg));
  EXPECT_FALSE(far.null);
  EXPECT_EQ(far.length, 0u);
  EXPECT_NE(far.printed.find("Suspicious offset of first IFD value"), std::string::npos);

  seg = rt::ExifSegment(true, kThumb);
  seg[kTiff] = 'X';
  EXPECT_NE(ReadExif(File(seg)).printed.find("Invalid Exif alignment marker."), std::string::npos);
  seg = rt::ExifSegment(true, kThumb);
  seg[kTiff + 3] = 43;
  EXPECT_NE(ReadExif(File(seg)).printed.find("Invalid Exif start (1)"), std::string::npos);
  seg = rt::ExifSegment(true, kThumb);
  seg[4] = 'e';
  EXPECT_NE(ReadExif(File(seg)).printed.find("Incorrect Exif header"), std::string::npos);
}

TEST(ExifReader, OnlyTheFirstApp1Counts) {
  const std::vector<uint8_t> xmp = {0xFF, 0xE1, 0x00, 0x08, 'h', 't', 't', 'p', ':', '/'};
  std::vector<uint8_t> segs = xmp;
  const std::vector<uint8_t> exif = rt::ExifSegment(true, kThumb);
  segs.insert(segs.end(), exif.begin(), exif.end());
  const Read r = ReadExif(File(segs));
  EXPECT_FALSE(r.null);
  EXPECT_EQ(r.length, 0u);
  // Other segments before it are skipped by their length.
  std::vector<uint8_t> app0 = {0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'};
  app0.insert(app0.end(), exif.begin(), exif.end());
  EXPECT_EQ(ReadExif(File(app0)).thumbnail, kThumb);
  // No APP1 before the scan: nothing.
  EXPECT_TRUE(ReadExif(File({0xFF, 0xE0, 0x00, 0x02})).null);
}

TEST(ExifReader, ThumbnailLengthIsCutToTheSegment) {
  std::vector<uint8_t> seg = rt::ExifSegment(true, kThumb);
  Put32(seg, kLengthValue, uint32_t(kThumb.size() + 100), true);
  const Read r = ReadExif(File(seg));
  EXPECT_EQ(r.length, kThumb.size());
  EXPECT_EQ(r.thumbnail, kThumb);
}

TEST(ExifReader, LoopingLinksEndAtTheNestingLimit) {
  std::vector<uint8_t> seg = rt::ExifSegment(false, kThumb);
  Put32(seg, kIfd1Link, 8, false);  // IFD1 links back to IFD0
  const Read r = ReadExif(File(seg));
  EXPECT_NE(r.printed.find("Maximum directory nesting exceeded (corrupt exif header)"), std::string::npos);
  EXPECT_EQ(r.thumbnail, kThumb);  // still found from a sound IFD1
}

TEST(ExifReader, ManySelfLinksAreBounded) {
  // IFD0 made of 200 EXIF-pointer entries that all point at IFD0 itself.
  std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 200};
  for (int i = 0; i < 200; i++) tiff.insert(tiff.end(), {0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 8});
  tiff.insert(tiff.end(), {0, 0, 0, 0});
  std::vector<uint8_t> seg = {0xFF, 0xE1, uint8_t((tiff.size() + 8) >> 8), uint8_t(tiff.size() + 8), 'E', 'x', 'i', 'f', 0, 0};
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  const Read r = ReadExif(File(seg));
  EXPECT_FALSE(r.null);
  EXPECT_NE(r.printed.find("Too many directories (corrupt exif header)"), std::string::npos);
}

TEST(ExifReader, DirectoryAndValueChecks) {
  std::vector<uint8_t> seg = rt::ExifSegment(true, kThumb);
  seg[kIfd1 + 1] = 0xF0;  // 240 entries: far past the segment
  Read r = ReadExif(File(seg));
  EXPECT_NE(r.printed.find("Illegally sized directory"), std::string::npos);
  EXPECT_EQ(r.length, 0u);

  seg = rt::ExifSegment(true, kThumb);
  Put32(seg, kIfd0Link, 0x10000, true);  // far past the end
  r = ReadExif(File(seg));
  EXPECT_NE(r.printed.find("Illegal subdirectory link"), std::string::npos);

  seg = rt::ExifSegment(true, kThumb);
  seg[kIfd1 + 2 + 3] = 13;  // thumbnail offset entry with format 13
  r = ReadExif(File(seg));
  EXPECT_NE(r.printed.find("Illegal number format 13 for tag 0201"), std::string::npos);
  EXPECT_EQ(r.length, 0u);

  seg = rt::ExifSegment(true, kThumb);
  Put32(seg, kIfd1 + 2 + 4, 3, true);  // three LONG offsets: 12 bytes at offset `data`... of 12 bytes
  Put32(seg, kIfd1 + 2 + 8, 0xFFFFFFF0u, true);
  r = ReadExif(File(seg));
  EXPECT_NE(r.printed.find("Illegal value pointer for tag 0201"), std::string::npos);
}

TEST(ExifReader, PaddingBeforeAMarker) {
  const std::vector<uint8_t> exif = rt::ExifSegment(true, kThumb);
  for (int fill : {6, 7}) {
    std::vector<uint8_t> segs(size_t(fill), 0xFF);  // with the marker's own 0xFF: 7 or 8
    segs.insert(segs.end(), exif.begin(), exif.end());
    const Read r = ReadExif(File(segs));
    if (fill == 6) {
      EXPECT_EQ(r.thumbnail, kThumb);
    } else {
      EXPECT_TRUE(r.null);
      EXPECT_NE(r.printed.find("too many padding bytes"), std::string::npos);
    }
  }
}

TEST(ExifReader, TruncatedSegment) {
  std::vector<uint8_t> f = File(rt::ExifSegment(true, kThumb));
  f.resize(f.size() - 20);
  const Read r = ReadExif(f);
  EXPECT_TRUE(r.null);
  EXPECT_NE(r.printed.find("Premature end of file"), std::string::npos);
  EXPECT_TRUE(ReadExif({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01}).null);  // length below 2
}

}  // namespace
