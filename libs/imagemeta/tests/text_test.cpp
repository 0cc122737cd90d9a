// The metadata as text: the summary lines a picture's values produce, number listings and the
// tag list's listing.
#include <cstring>

#include "meta_testing.h"

namespace mt {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks the text the library prints by capturing standard output and searching it for exact
// lines. The summary tests fill the global ImageInfo by hand, while the listing and trace tests
// first pass a built EXIF block to process_EXIF, which fills the tag list and sets the byte order
// for the number printers. Both kinds of state are process-wide, so each summary case starts from
// Fresh and the others parse their own block before printing.
class TextTest : public MetaTest {};

// ImageInfo as a load leaves it before any EXIF, with a baseline colour frame header.
void Fresh() {
  std::memset(&ImageInfo, 0, sizeof ImageInfo);
  // For these fields -1 means no value was read, since 0 can be a real one; the flash line, for
  // example, is left out at -1.
  ImageInfo.FlashUsed = ImageInfo.Whitebalance = ImageInfo.MeteringMode = -1;
  ImageInfo.Process = 0xC0;
  ImageInfo.IsColor = 1;
}

TEST_F(TextTest, SummaryLinesFollowTheValues) {
  // A row sets global fields through a plain function pointer, which lambdas without captures
  // convert to; a null text skips that check. 0.004 s also prints as 1/250 because 1 / 0.004 =
  // 250, while a full second gets no fraction. Flash values 24 and 25 differ in the lowest bit,
  // which says whether it fired.
  struct Case {
    const char* name;
    void (*set)();
    const char* present;  // a line that must be printed
    const char* absent;   // text that must not be
  } cases[] = {
      {"short exposure", [] { ImageInfo.ExposureTime = 0.004f; }, "Exposure time: 0.0040 s  (1/250)\n", nullptr},
      {"one second", [] { ImageInfo.ExposureTime = 1.0f; }, "Exposure time: 1.000 s \n", "(1/"},
      {"infinite distance", [] { ImageInfo.Distance = -1; }, "Focus dist.  : Infinite\n", nullptr},
      {"flash 16", [] { ImageInfo.FlashUsed = 16; }, "Flash used   : No\n", nullptr},
      {"flash 24", [] { ImageInfo.FlashUsed = 24; }, "Flash used   : No (auto)\n", nullptr},
      {"flash 25", [] { ImageInfo.FlashUsed = 25; }, "Flash used   : Yes (auto)\n", nullptr},
      {"no flash value", [] {}, nullptr, "Flash used"},
      {"orientation 1", [] { ImageInfo.Orientation = 1; }, nullptr, "Orientation"},
      {"orientation 6", [] { ImageInfo.Orientation = 6; }, "Orientation  : rotate 90\n", nullptr},
      {"grey", [] { ImageInfo.IsColor = 0; }, "Color/bw     : Black and white\n", nullptr},
      {"progressive", [] { ImageInfo.Process = 0xC2; }, "Jpeg process : Progressive\n", nullptr},
      {"baseline", [] {}, nullptr, "Jpeg process"},
      {"focal length", [] { ImageInfo.FocalLength = 50; ImageInfo.FocalLength35mmEquiv = 75; },
       "Focal length : 50.0mm  (35mm equivalent: 75mm)\n", nullptr},
      {"ISO", [] { ImageInfo.ISOequivalent = 5000; }, "ISO equiv.   : 5000\n", nullptr},
      {"light", [] { ImageInfo.LightSource = 11; }, "Light Source : Shade\n", nullptr},
      {"program", [] { ImageInfo.ExposureProgram = 2; }, "Exposure     : program (auto)\n", nullptr},
      {"metering", [] { ImageInfo.MeteringMode = 5; }, "Metering Mode: matrix\n", nullptr},
      {"zoom", [] { ImageInfo.DigitalZoomRatio = 2; }, "Digital Zoom : 2.000x\n", nullptr},
      {"comment lines",
       [] { std::strcpy(ImageInfo.Comments, "one\ntwo\n"); },
       "Comment      : one\nComment      : two\n\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row set, which would otherwise still be printed.
    Fresh();
    c.set();
    const Printed p = Capture([] { ShowImageInfo(0); });
    if (c.present) {
      EXPECT_NE(p.out.find(c.present), std::string::npos) << p.out;
    }
    if (c.absent) {
      EXPECT_EQ(p.out.find(c.absent), std::string::npos) << p.out;
    }
    // Shows that the summary really ran, so a row that checks just for absent text cannot pass on
    // empty output.
    EXPECT_NE(p.out.find("Resolution   : 0 x 0\n"), std::string::npos);
  }
}

TEST_F(TextTest, NumberListingsStopAfterSixteenValues) {
  Tiff t;  // sets the byte order the printers use
  t.dirs = {{Short(0x0112, {1})}};
  const Bytes app1 = ExifApp1(Build(t));
  // Skips the marker FF E1, as process_EXIF starts at the length bytes.
  Bytes section(app1.begin() + 2, app1.end());
  process_EXIF(section.data(), unsigned(section.size()));
  Bytes shorts;
  // Each value is a big-endian pair, high byte first, matching the default Motorola order of the
  // block parsed above.
  for (int i = 1; i <= 20; i++) shorts.insert(shorts.end(), {0, uint8_t(i)});
  std::string expected;
  for (int i = 1; i <= 16; i++) expected += std::to_string(i) + ", ";
  // The sixteenth value still gets its separator, so the text ends in "16, ...".
  expected += "...";
  // The last argument counts bytes, not values: 20 shorts take 40.
  EXPECT_EQ(Capture([&] { PrintFormatNumber(shorts.data(), FMT_USHORT, 40); }).out, expected);
  const Bytes floats = {0x3F, 0xC0, 0, 0, 0xC0, 0x20, 0, 0};  // 1.5 and -2.5, big-endian
  EXPECT_EQ(Capture([&] { PrintFormatNumber(floats.data(), FMT_SINGLE, 8); }).out, "1.500000, -2.500000");
  const Bytes rational = {0, 0, 0, 1, 0, 0, 0, 250};
  EXPECT_EQ(Capture([&] { PrintFormatNumber(rational.data(), FMT_URATIONAL, 8); }).out, "1/250");
  // Format 2 is text, which the number printer does not handle; it names the format and prints no
  // value.
  EXPECT_EQ(Capture([&] { PrintFormatNumber(rational.data(), FMT_STRING, 8); }).out, "Unknown format 2:");
}

TEST_F(TextTest, TagListingShowsEveryEntryAndTheTotals) {
  const Bytes app1 = ExifApp1(Build(CameraTiff(false)));
  Bytes section(app1.begin() + 2, app1.end());
  process_EXIF(section.data(), unsigned(section.size()));
  int total = 0;
  const Printed p = Capture([&] { total = PrintTagList(); });
  // The total is the sum of the directory counts on the next line: 6 + 10 + 4 = 20.
  EXPECT_NE(p.out.find("total 20 \n"), std::string::npos);
  EXPECT_NE(p.out.find("IFD0Count 6 - Exif Count 10 - Interop Count 0 - GPS Count 0  Thumb Count 4 \n"),
            std::string::npos);
  EXPECT_NE(p.out.find("\"TestCam\"\n"), std::string::npos);
  // Every entry, the values longer than 4 bytes, 6 bytes a directory and the thumbnail.
  int values = 0;
  // A value of up to 4 bytes sits inside its 12-byte entry and takes no extra room.
  for (ExifTagNode* n = ExifSect.Next; n; n = n->Next) values += n->ByteCount > 4 ? n->ByteCount : 0;
  // 240 bytes of entries, three directories at 6 (a 2-byte count and a 4-byte link) and the
  // 12-byte thumbnail make 270, plus the outside values.
  EXPECT_EQ(total, 12 * 20 + 6 + values + 6 + 6 + 12);
  const Printed tags = Capture([] { ShowAllTags(); });
  EXPECT_NE(tags.out.find("    Orientation = 6\n"), std::string::npos);
  EXPECT_NE(tags.out.find("    ExposureTime = 1/250\n"), std::string::npos);
}

TEST_F(TextTest, TraceLinesOnlyWhileShowTagsIsSet) {
  const Bytes app1 = ExifApp1(Build(CameraTiff(true)));
  Bytes section(app1.begin() + 2, app1.end());
  // SetUp left ShowTags at 0, so parsing must print nothing at all.
  EXPECT_EQ(Capture([&] { process_EXIF(section.data(), unsigned(section.size())); }).out, "");
  // The same block is parsed again, so the added output comes from this flag alone; TearDown sets
  // it back to 0.
  ShowTags = 1;
  const Printed p = Capture([&] { process_EXIF(section.data(), unsigned(section.size())); });
  EXPECT_NE(p.out.find("Exif section in Motorola order\n"), std::string::npos);
  EXPECT_NE(p.out.find("(dir has 6 entries)\n"), std::string::npos);
  EXPECT_NE(p.out.find("    Make = \"TestCam\"\n"), std::string::npos);
  EXPECT_NE(p.out.find("    Exif Dir:"), std::string::npos);
  EXPECT_NE(p.out.find("Thumbnail size: 12 bytes\n"), std::string::npos);
}

}  // namespace
}  // namespace mt
