// The file-level interface: sections and tags read from a file and changed in it (the rest of the
// file kept byte for byte), marker fields, and the frame-size probe.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "MessageCapture.h"
#include "meta_testing.h"

namespace mt {
namespace {

using Bytes = std::vector<uint8_t>;

class ImageUtilTest : public MetaTest {
 protected:
  // Writes a 32 x 16 JPEG holding CameraTiff's block, in MM order unless the caller asks for II.
  std::string CameraFile(const std::string& name, bool motorola = true) {
    return WriteFile(name, RealJpeg(32, 16, {ExifApp1(Build(CameraTiff(motorola)))}));
  }
};

// The bytes from the start of scan on: what no metadata change may touch.
Bytes ScanPart(const Bytes& file) {
  // Starts after the two-byte start of image and takes the first FF DA pair it meets, without
  // stepping over segments by their length. The contents of test segments must therefore not hold
  // that pair.
  for (size_t i = 2; i + 1 < file.size(); i++) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) return Bytes(file.begin() + i, file.end());
  }
  return {};
}

TEST_F(ImageUtilTest, GetMetaAndGetSectionCopyTheSegment) {
  const Bytes app1 = ExifApp1(Build(CameraTiff(true)));
  // An APP1 segment that is not EXIF, listed ahead of the real one: getMeta has to go by the
  // content, since the marker is the same for both.
  const Bytes xmp = Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/'});
  const std::string path = WriteFile("meta.jpg", RealJpeg(32, 16, {xmp, app1}));
  Section_t record;
  Corv_ImageUtil_InitSection_t(&record);
  ASSERT_EQ(Corv_ImageUtil_getMeta(path.c_str(), &record), 1);
  EXPECT_EQ(record.type, 225u);
  // The record holds the segment from its length field on, so it is two marker bytes shorter than
  // the segment in the file.
  EXPECT_EQ(record.size, app1.size() - 2);
  EXPECT_EQ(Bytes(record.data, record.data + record.size), Bytes(app1.begin() + 2, app1.end()));

  // GetSection takes the wanted section from the record's type; 0xDB is the quantization table.
  record.type = 0xDB;  // the caller's buffer is replaced
  ASSERT_EQ(Corv_ImageUtil_GetSection(path.c_str(), &record), 1);
  const Bytes file = tvtest::ReadFile(path);
  // The length 0x43 is 67: two length bytes, one byte of table number and 64 table values.
  const Bytes dqtMarker = {0xFF, 0xDB, 0x00, 0x43};
  const auto dqt = std::search(file.begin(), file.end(), dqtMarker.begin(), dqtMarker.end());
  ASSERT_NE(dqt, file.end());
  // The record is compared from just after the marker, and the next check ties its size to the
  // big-endian length field found there.
  EXPECT_EQ(Bytes(record.data, record.data + record.size), Bytes(dqt + 2, dqt + 2 + record.size));
  EXPECT_EQ(record.size, uint32_t((dqt[2] << 8) | dqt[3]));
  Corv_ImageUtil_CleanSection_t(&record);
  EXPECT_EQ(record.data, nullptr);

  // A file without EXIF leaves the record as it was.
  const std::string plain = WriteFile("plain.jpg", RealJpeg(8, 8, {}));
  // The 7 and 9 are arbitrary marks that show whether a failed call wrote to the record.
  Section_t untouched = {nullptr, 7, 9};
  EXPECT_EQ(Corv_ImageUtil_getMeta(plain.c_str(), &untouched), 0);
  EXPECT_EQ(untouched.type, 7u);
  EXPECT_EQ(untouched.size, 9u);
  Capture([&] { EXPECT_EQ(Corv_ImageUtil_getMeta((tvtest::Root() + "/missing.jpg").c_str(), &untouched), 0); });
}

TEST_F(ImageUtilTest, RawTagsAreReadNativelyAndChangedInTheFile) {
  for (bool motorola : {true, false}) {
    SCOPED_TRACE(motorola);
    const std::string path = CameraFile("tags.jpg", motorola);
    const Bytes before = tvtest::ReadFile(path);
    uint16_t orientation = 0;
    ASSERT_EQ(Corv_ImageUtil_getRawTag(path.c_str(), 0x0112, &orientation, sizeof orientation), 1);
    // The same 6 is expected from the MM and the II file, so the value arrives in the machine's
    // own byte order whatever the file uses.
    EXPECT_EQ(orientation, 6);
    // CameraTiff has no 0x8298 entry, so this covers a missing tag in a file that does have EXIF;
    // the plain file at the end covers a missing block.
    EXPECT_EQ(Corv_ImageUtil_getRawTag(path.c_str(), 0x8298, &orientation, sizeof orientation), 0);

    const uint16_t eight = 8;
    int changed = 0;
    Capture([&] { changed = Corv_ImageUtil_setRawTag(path.c_str(), 0x0112, &eight); });
    ASSERT_EQ(changed, 1);
    ASSERT_EQ(Corv_ImageUtil_getRawTag(path.c_str(), 0x0112, &orientation, sizeof orientation), 1);
    EXPECT_EQ(orientation, 8);
    const Bytes after = tvtest::ReadFile(path);
    // Fatal on a mismatch, because the loop below indexes both files by the same position.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(ScanPart(after), ScanPart(before));
    size_t differing = 0;
    for (size_t i = 0; i < after.size(); i++) differing += after[i] != before[i];
    // Going from 6 to 8 touches only the low byte: 00 06 becomes 00 08 in MM, and 06 00 becomes 08
    // 00 in II.
    EXPECT_EQ(differing, 1u);  // the orientation's one byte
  }
  const std::string plain = WriteFile("plain.jpg", RealJpeg(8, 8, {}));
  uint16_t v = 0;
  EXPECT_EQ(Corv_ImageUtil_getRawTag(plain.c_str(), 0x0112, &v, sizeof v), 0);
}

TEST_F(ImageUtilTest, SetMetaKeepsOtherSegmentsAndRefusesMalformedRecords) {
  const Bytes xmp = Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/'});
  const std::string path = WriteFile("set.jpg", RealJpeg(32, 16, {ExifApp1(Build(CameraTiff(true))), xmp}));
  const Bytes before = tvtest::ReadFile(path);

  Tiff other;
  other.dirs = {{Ascii(0x010F, "Other")}};
  const Bytes replacement = ExifApp1(Build(other));
  Bytes body(replacement.begin() + 2, replacement.end());
  // The record borrows body's buffer, so it must not be passed to CleanSection_t.
  Section_t record = {body.data(), 0xE1, uint32_t(body.size())};
  // The first two bytes of body still give the full length, so the record contradicts itself. The
  // call must return 0 and leave the file as it was.
  record.size -= 1;  // the length field no longer matches
  EXPECT_EQ(Corv_ImageUtil_setMeta(path.c_str(), &record), 0);
  EXPECT_EQ(tvtest::ReadFile(path), before);

  record.size += 1;
  Capture([&] { EXPECT_EQ(Corv_ImageUtil_setMeta(path.c_str(), &record), 1); });
  const Bytes after = tvtest::ReadFile(path);
  // The search uses the whole segment with its marker, so it also shows that the marker in front
  // of the new data is intact.
  EXPECT_NE(std::search(after.begin(), after.end(), replacement.begin(), replacement.end()), after.end());
  EXPECT_NE(std::search(after.begin(), after.end(), xmp.begin(), xmp.end()), after.end());
  EXPECT_EQ(ScanPart(after), ScanPart(before));

  // A section type the file does not hold.
  Bytes comment = {0, 4, 'h', 'i'};
  // The record itself is well formed, as its length of 4 covers the two length bytes and the two
  // letters. The refusal can then only come from the missing section type.
  Section_t com = {comment.data(), 0xFE, 4};
  const Bytes now = tvtest::ReadFile(path);
  EXPECT_EQ(Corv_ImageUtil_SetSection(path.c_str(), &com), 0);
  EXPECT_EQ(tvtest::ReadFile(path), now);
}

TEST_F(ImageUtilTest, MarkersAreBoundToTheJfifAndFrameHeaders) {
  const std::string path = WriteFile("marker.jpg", RealJpeg(40, 24, {}));  // libjpeg writes JFIF, density 1:1
  uint16_t width = 0, height = 0, density = 0;
  // Starts at a value the file does not hold, so that reading 0 below proves the call wrote it.
  uint8_t units = 9;
  ASSERT_EQ(Corv_ImageUtil_GetMarker(path.c_str(), MARKER_SOF_WIDTH, &width), 1);
  ASSERT_EQ(Corv_ImageUtil_GetMarker(path.c_str(), MARKER_SOF_HEIGHT, &height), 1);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 24);
  ASSERT_EQ(Corv_ImageUtil_GetMarker(path.c_str(), MARKER_APP_UNITS, &units), 1);
  EXPECT_EQ(units, 0);
  // 11 is no valid marker field, and the call must report 0.
  EXPECT_EQ(Corv_ImageUtil_GetMarker(path.c_str(), 11, &units), 0);

  // The fields are passed by untyped address, so the variable's width has to match the field: 16
  // bits for sizes and densities, 8 bits for the units and the component count.
  const uint16_t dpi = 300;
  const uint8_t inch = 1;
  Capture([&] {
    EXPECT_EQ(Corv_ImageUtil_SetMarker(path.c_str(), MARKER_APP_XDENSITY, &dpi), 1);
    EXPECT_EQ(Corv_ImageUtil_SetMarker(path.c_str(), MARKER_APP_UNITS, &inch), 1);
  });
  ASSERT_EQ(Corv_ImageUtil_GetMarker(path.c_str(), MARKER_APP_XDENSITY, &density), 1);
  EXPECT_EQ(density, 300);
  // The changed header is read again through LoadImageInfo, so the check does not rest on
  // GetMarker alone.
  ASSERT_EQ(LoadImageInfo(path.c_str()), 1);
  EXPECT_EQ(ImageInfo.DensityUnit, 1);
  EXPECT_EQ(ImageInfo.XDensity, 300);
  EXPECT_EQ(ImageInfo.Width, 40);
  // The component count is read only.
  const uint8_t one = 1;
  // The call returns 1 even though nothing changes, so its result does not tell whether a value
  // was stored; the count read back is still 3.
  Capture([&] { EXPECT_EQ(Corv_ImageUtil_SetMarker(path.c_str(), MARKER_SOF_NCOMPONENT, &one), 1); });
  uint8_t components = 0;
  ASSERT_EQ(Corv_ImageUtil_GetMarker(path.c_str(), MARKER_SOF_NCOMPONENT, &components), 1);
  EXPECT_EQ(components, 3);
}

TEST_F(ImageUtilTest, TagListCallsWorkOnTheCallersSection) {
  const std::string path = CameraFile("list.jpg");
  Section_t app1;
  Corv_ImageUtil_InitSection_t(&app1);
  ASSERT_EQ(Corv_ImageUtil_getMeta(path.c_str(), &app1), 1);
  // A mark that is never dereferenced. It shows that the refused call leaves the caller's pointer
  // alone.
  ExifTagList* list = reinterpret_cast<ExifTagList*>(0x1);
  app1.type = 0xE0;
  // The result has two meanings: for a wrong section type it is the type that was wanted, 0xE1 or
  // 225, and on success it is the list's address as an integer.
  EXPECT_EQ(Corv_ImageUtil_GetTagList(&app1, &list), 225u);
  EXPECT_EQ(list, reinterpret_cast<ExifTagList*>(0x1));
  app1.type = 0xE1;
  EXPECT_EQ(Corv_ImageUtil_GetTagList(&app1, &list), reinterpret_cast<uintptr_t>(&ExifSect));
  // 6 entries in IFD0, 10 in the Exif directory and 4 in IFD1, where the last two describe the
  // thumbnail.
  EXPECT_EQ(list->Count, 20);
  ExifTag_t model = {0x0110, 0, 0, 0, nullptr};
  ASSERT_EQ(Corv_ImageUtil_GetTag(nullptr, &model), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(model.Value), "TC-100 Model");
  // GetTag filled in the null Value with a buffer that belongs to the caller.
  std::free(model.Value);
  app1.type = 0xE0;
  EXPECT_EQ(Corv_ImageUtil_SetTag(&app1, &model), 0);
  Corv_ImageUtil_CleanSection_t(&app1);
}

TEST_F(ImageUtilTest, FrameProbeReportsSizeOrWhyNot) {
  std::vector<uint8_t> progressive = RealJpeg(8, 8, {});
  const std::string baseline = WriteFile("vga.jpg", RealJpeg(640, 480, {ExifApp1(Build(CameraTiff(true)))}));
  const std::string png = WriteFile("pic.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  // Only a start and an end of image, so the file is a JPEG without any frame.
  const std::string noFrame = WriteFile("noframe.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
  // The frame header announces 17 bytes, but the file ends after four of them, before the size is
  // complete.
  const std::string cut = WriteFile("cut.jpg", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 1});
  const std::string missing = tvtest::Root() + "/none.jpg";
  int w = 0, h = 0;
  // One probe call and what it must give. A null logged means that messages are not checked for
  // that case. The paths point into the strings above, which have to outlive the table.
  struct Case {
    const char* name;
    const char* path;
    int* width;
    int result;
    const char* logged;
  } cases[] = {
      {"640 x 480", baseline.c_str(), &w, 0, nullptr},
      {"a PNG", png.c_str(), &w, 1, "Not Jpeg File"},
      {"no frame", noFrame.c_str(), &w, 1, "No image in jpeg!"},
      {"cut frame header", cut.c_str(), &w, 1, "Premature end of file?"},
      {"missing file", missing.c_str(), &w, 5, "Open file error"},
      {"null path", nullptr, &w, 5, nullptr},
      {"null width", baseline.c_str(), nullptr, 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so a message from an earlier case cannot satisfy a later one.
    utiltest::MessageCapture log;
    int result = -1;
    Capture([&] { result = Corv_ImageUtil_GetResFromSections(c.path, c.width, &h); });
    EXPECT_EQ(result, c.result);
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
      EXPECT_TRUE(log.Contains("func:Corv_ImageUtil_GetResFromSections"));
    }
  }
  // The cases share w and h, so the good file is probed once more before the numbers are checked.
  ASSERT_EQ(Corv_ImageUtil_GetResFromSections(baseline.c_str(), &w, &h), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

}  // namespace
}  // namespace mt
