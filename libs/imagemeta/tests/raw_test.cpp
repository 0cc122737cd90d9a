// Raw camera files on small synthetic TIFF files in both byte orders: the camera table, the
// shooting data, the embedded JPEG and a JPEG file written with an EXIF rebuilt from the raw file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "meta_testing.h"

namespace mt {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds small synthetic raw camera files, runs the raw-file functions on them and compares the
// results with the values that went in. RawFile lays out five directories and appends a JPEG, and
// the enum value picks the tags that lead to it. The tests save those bytes under names whose
// extension takes part in the camera check, then locate the JPEG, read the shooting data or write
// a JPEG with a rebuilt EXIF. That EXIF goes back through process_EXIF, whose results are read
// from process-wide variables.
enum class Kind { kIfd0, kStrip, kSubIfd };

// A raw file of the given camera whose embedded JPEG (`jpeg`) follows the TIFF data.
Bytes RawFile(const std::string& make, const std::string& model, Kind kind, bool motorola, const Bytes& jpeg,
              std::vector<Entry> extraIfd0 = {}) {
  // Takes the JPEG's file offset as a parameter because that offset is the size of the TIFF data,
  // known once the TIFF has been laid out. The layout must not depend on `at`: it is stored in a
  // LONG, four bytes whatever its value.
  auto build = [&](uint32_t at) {
    Tiff t;
    t.motorola = motorola;
    std::vector<Entry> ifd0 = {Ascii(0x010E, "raw test"), Ascii(0x010F, make), Ascii(0x0110, model),
                               Ascii(0x0131, "Fw"), Ascii(0x0132, "2023:01:02 03:04:05")};
    const uint32_t len = uint32_t(jpeg.size());
    // Each kind records the same offset and length differently: 0x0201/0x0202 directly in IFD0,
    // the strip tags 0x0111/0x0117 in IFD0, or 0x0201/0x0202 in a directory reached through the
    // SubIFDs pointer 0x014A.
    if (kind == Kind::kIfd0) ifd0.insert(ifd0.end(), {Long(0x0201, {at}), Long(0x0202, {len})});
    if (kind == Kind::kStrip) ifd0.insert(ifd0.end(), {Long(0x0111, {at}), Long(0x0117, {len})});
    if (kind == Kind::kSubIfd) ifd0.push_back(Pointer(0x014A, 2));
    ifd0.push_back(Pointer(0x8769, 1));
    ifd0.insert(ifd0.end(), extraIfd0.begin(), extraIfd0.end());
    // Pointer entries and `next` name directories by index, so this order matters: 0 IFD0, 1 Exif,
    // 2 SubIFD, 3 interoperability, 4 IFD1. Directory 2 is laid out for each kind, but only
    // kSubIfd links to it.
    t.dirs = {ifd0,
              {Rational(0x829A, 1, 125), Rational(0x829D, 56, 10), Short(0x8822, {3}), Short(0x8827, {100}),
               SRational(0x9204, -2, 3), Short(0x9207, {5}), Short(0x9208, {4}), Long(0xA002, {6000}),
               Long(0xA003, {4000}), Undefined(0x927C, Bytes(20, 0x4D)), Pointer(0xA005, 3)},
              {Long(0x0201, {at}), Long(0x0202, {len})},
              {Ascii(0x0001, "R98")},
              {Long(0x0103, {6})}};
    t.next = 4;
    t.thumbnail = {0xFF, 0xD8, 0xAB, 0xCD, 0xFF, 0xD9};
    return Build(t);
  };
  // The first pass, with a dummy offset of 0, measures the TIFF data; the second stores the real
  // offset. If the first pass gives 600 bytes, the JPEG starts at 600.
  const uint32_t at = uint32_t(build(0).size());
  Bytes file = build(at);
  file.insert(file.end(), jpeg.begin(), jpeg.end());
  return file;
}

class RawTest : public MetaTest {};

TEST_F(RawTest, CameraTableSelectsTheLocator) {
  const Bytes jpeg = RealJpeg(16, 8, {});
  // The accepted rows show that the extension's letter case does not matter and that the make is
  // not compared in full, since "Canoe Works" passes. The same Sony body is accepted as .arw and
  // refused as .NEF, so the extension has to suit the camera.
  struct Case {
    const char* make;
    const char* model;
    const char* name;
    Kind kind;
    int result;
  } cases[] = {
      {"SONY", "DSLR-A700", "a.arw", Kind::kIfd0, 1},
      {"SONY", "DSC-R1", "a.SR2", Kind::kIfd0, 1},
      {"SONY", "DSLR-A700", "a.NEF", Kind::kIfd0, -1},
      {"SONY", "DSLR-A900", "a.ARW", Kind::kIfd0, -1},
      {"NIKON CORPORATION", "NIKON D80", "a.NEF", Kind::kSubIfd, 1},
      {"NIKON CORPORATION", "NIKON D40X", "a.nef", Kind::kSubIfd, 1},
      {"Canon", "Canon EOS 400D DIGITAL", "a.cr2", Kind::kStrip, 1},
      {"Canoe Works", "Canon EOS 30D", "a.CR2", Kind::kStrip, 1},
      {"Canon", "Canon EOS 5D", "a.CR2", Kind::kStrip, -1},
      {"Canon", "Canon EOS 40D", "a.cr3", Kind::kStrip, -1},
  };
  for (bool motorola : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.model) + " " + c.name + (motorola ? " MM" : " II"));
      const Bytes file = RawFile(c.make, c.model, c.kind, motorola, jpeg);
      const std::string path = WriteFile(c.name, file);
      EXPECT_EQ(SelectJpegLocator(path.c_str()), c.result);
      uint32_t offset = 0, length = 0;
      ASSERT_EQ(Corv_ImageUtil_GetJpegOffset(path.c_str(), &offset, &length), c.result);
      if (c.result == 1) {
        // The JPEG is the last thing in the file, so its offset is the file size less its own
        // size.
        EXPECT_EQ(offset, file.size() - jpeg.size());
        EXPECT_EQ(length, jpeg.size());
      }
    }
  }
}

TEST_F(RawTest, ShootingDataInBothByteOrders) {
  for (bool motorola : {true, false}) {
    SCOPED_TRACE(motorola ? "MM" : "II");
    // Two bytes stand in for the embedded JPEG, as this test reads just the directories.
    const std::string path = WriteFile("shot.NEF", RawFile("NIKON", "NIKON D80", Kind::kSubIfd, motorola, {0xFF, 0xD8}));
    RawMetadata m;
    std::memset(&m, 0, sizeof m);
    ASSERT_EQ(Corv_ImageUtil_ParseRawMetadata(path.c_str(), &m), 1);
    EXPECT_EQ(m.ISO, 100);
    EXPECT_EQ(m.ExposureProgram, 3);
    EXPECT_EQ(m.MeteringMode, 5);
    EXPECT_EQ(m.LightSource, 4);
    EXPECT_EQ(m.ImageWidth, 6000u);
    EXPECT_EQ(m.ImageHeight, 4000u);
    EXPECT_STREQ(m.Make, "NIKON");
    EXPECT_STREQ(m.Model, "NIKON D80");
    EXPECT_STREQ(m.ImageDescription, "raw test");
    EXPECT_STREQ(m.Software, "Fw");  // 3 bytes: held in the entry itself
    EXPECT_STREQ(m.DateTime, "2023:01:02 03:04:05");
    // The stored exposure time is 1/125 s, and the field holds its reciprocal, 125.
    EXPECT_FLOAT_EQ(m.ShutterSpeed, 125);
    EXPECT_FLOAT_EQ(m.FNumber, 5.6f);
    // Needs a signed read of the numerator: -2 taken as unsigned would be 4294967294, giving a
    // huge positive bias.
    EXPECT_FLOAT_EQ(m.ExposureBias, -2.0f / 3);
  }
  RawMetadata m;
  // An eight-byte header whose order mark is neither "II" nor "MM".
  const std::string notRaw = WriteFile("x.NEF", {'X', 'Y', 0, 42, 0, 0, 0, 8});
  EXPECT_EQ(Corv_ImageUtil_ParseRawMetadata(notRaw.c_str(), &m), -1);
  EXPECT_EQ(Corv_ImageUtil_ParseRawMetadata((tvtest::Root() + "/none.NEF").c_str(), &m), -1);
}

TEST_F(RawTest, JpegWithRebuiltExif) {
  const Bytes jpeg = RealJpeg(16, 8, {});
  for (bool motorola : {true, false}) {
    SCOPED_TRACE(motorola ? "MM" : "II");
    const std::string raw = WriteFile("cam.nef", RawFile("NIKON", "NIKON D300", Kind::kSubIfd, motorola, jpeg));
    const std::string out = tvtest::Root() + "/out.jpg";
    ASSERT_EQ(Corv_ImageUtil_GetJpegfile(raw.c_str(), out.c_str(), 1), 1);
    const Bytes written = tvtest::ReadFile(out);
    ASSERT_GT(written.size(), 8u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), Bytes({0xFF, 0xD8, 0xFF, 0xE1}));
    // The segment length is big-endian even when the TIFF inside is little-endian. It counts its
    // own two bytes, so the segment ends at 4 + exifLength.
    const size_t exifLength = (written[4] << 8) | written[5];
    // The rest must be the embedded JPEG without its FF D8, which the output already has at its
    // start.
    EXPECT_EQ(Bytes(written.begin() + 4 + exifLength, written.end()), Bytes(jpeg.begin() + 2, jpeg.end()));

    // The rebuilt block as the tag store reads it.
    Bytes section(written.begin() + 4, written.begin() + 4 + exifLength);
    // process_EXIF expects the data to begin at the two length bytes, so the marker FF E1 is left
    // out.
    Capture([&] { process_EXIF(section.data(), unsigned(section.size())); });
    std::vector<uint16_t> tags;
    for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) tags.push_back(n->Tag);
    // The SubIFDs pointer, the interoperability pointer and the maker note are dropped from the
    // rebuilt block.
    for (uint16_t gone : {0x014A, 0xA005, 0x927C}) EXPECT_EQ(std::count(tags.begin(), tags.end(), gone), 0) << gone;
    EXPECT_EQ(Ifd0Count, 6);  // seven entries less the SubIFDs entry
    // Eleven entries go in; without the maker note and the interoperability pointer nine remain.
    EXPECT_EQ(ExifIfdCount, 9);
    EXPECT_EQ(ImageInfo.ISOequivalent, 100);
    EXPECT_STREQ(ImageInfo.CameraModel, "NIKON D300");
    unsigned size = 0;
    const uint8_t* thumb = ExifThumbnail(&size);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(Bytes(thumb, thumb + size), Bytes({0xFF, 0xD8, 0xAB, 0xCD, 0xFF, 0xD9}));

    Section_t exif;
    Corv_ImageUtil_InitSection_t(&exif);
    ASSERT_EQ(Corv_ImageUtil_GetRawMetadata(raw.c_str(), &exif), 1);
    // GetRawMetadata yields the same bytes as the written segment, from the length bytes on,
    // without the marker.
    EXPECT_EQ(Bytes(exif.data, exif.data + exif.size), section);
    Corv_ImageUtil_CleanSection_t(&exif);

    // Without EXIF the embedded JPEG is written as it is.
    ASSERT_EQ(Corv_ImageUtil_GetJpegfile(raw.c_str(), out.c_str(), 0), 1);
    // The previous output at this path was longer by the EXIF segment, so a leftover tail would
    // break the equality.
    EXPECT_EQ(tvtest::ReadFile(out), jpeg);
  }
}

TEST_F(RawTest, WrittenJpegReadsBackWithExiv2) {
  if (!HaveExiv2()) GTEST_SKIP() << "exiv2 is not installed (scripts/setup installs it)";
  const std::string raw = WriteFile("cam.CR2", RawFile("Canon", "Canon EOS 350D", Kind::kStrip, false, RealJpeg(16, 8, {})));
  const std::string out = tvtest::Root() + "/canon.jpg";
  ASSERT_EQ(Corv_ImageUtil_GetJpegfile(raw.c_str(), out.c_str(), 1), 1);
  auto tags = Exiv2Tags(out);
  EXPECT_EQ(tags["Exif.Image.Model"], "Canon EOS 350D");
  EXPECT_EQ(tags["Exif.Photo.ISOSpeedRatings"], "100");
  EXPECT_EQ(tags["Exif.Photo.ExposureTime"], "1/125");
  EXPECT_EQ(tags["Exif.Photo.ExposureBiasValue"], "-2/3");
  EXPECT_EQ(tags["Exif.Thumbnail.JPEGInterchangeFormatLength"], "6");
  // Uses count because operator[] would insert the missing key and return an empty string.
  EXPECT_EQ(tags.count("Exif.Photo.MakerNote"), 0u);
  EXPECT_EQ(tags.count("Exif.Photo.InteroperabilityTag"), 0u);
}

TEST_F(RawTest, BadOrOversizeFilesWriteNothing) {
  const Bytes jpeg = RealJpeg(16, 8, {});
  const std::string out = tvtest::Root() + "/never.jpg";
  // An EXIF that would not fit one segment is refused, not cut.
  const std::string big = WriteFile("big.ARW", RawFile("SONY", "DSLR-A100", Kind::kIfd0, true, jpeg,
                                                       {Undefined(0xC4A5, Bytes(40000, 0x11)),
                                                        Undefined(0xC4A6, Bytes(40000, 0x22))}));
  // Confirms that the output is absent beforehand, so the later checks can blame a file on the
  // call under test.
  EXPECT_EQ(access(out.c_str(), F_OK), -1);
  int r = 7;
  // Each 40000-byte value would fit a segment alone, but together they make 80000 bytes, above the
  // 65535 a 16-bit segment length can hold.
  const Printed p = Capture([&] { r = Corv_ImageUtil_GetJpegfile(big.c_str(), out.c_str(), 1); });
  EXPECT_EQ(r, -1) << p.err;
  EXPECT_EQ(access(out.c_str(), F_OK), -1);
  // A JPEG said to run past the end of the file.
  Bytes file = RawFile("SONY", "DSLR-A100", Kind::kIfd0, false, jpeg);
  // The directory still gives the full length, so the JPEG's stated end lies 10 bytes past the end
  // of the file.
  file.resize(file.size() - 10);
  const std::string cut = WriteFile("cut.ARW", file);
  uint32_t offset = 0, length = 0;
  EXPECT_EQ(Corv_ImageUtil_GetJpegOffset(cut.c_str(), &offset, &length), -1);
  EXPECT_EQ(Corv_ImageUtil_GetJpegfile(cut.c_str(), out.c_str(), 0), -1);
  EXPECT_EQ(access(out.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace mt
