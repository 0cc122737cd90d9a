// Writes the seed files of the fuzz targets: OSD binaries, image files, resource indexes, string
// tables and palettes made by the file writers.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pelo_testing/ui_files.h"

namespace {
// Fills one folder per format under the folder given on the command line. Most files are described
// in a struct or list, turned into bytes by a builder and passed to Write, which reports success
// only if all bytes went out and fclose, which flushes the rest, succeeded. The results are
// gathered in one flag that becomes the exit code. Ordinary files stand beside edge cases such as
// empty and cut-off ones.
bool Write(const std::string& path, const pelotest::Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string osd = std::string(argv[1]) + "/osd", image = std::string(argv[1]) + "/image";
  const std::string resource = std::string(argv[1]) + "/resource", strings = std::string(argv[1]) + "/strings";
  const std::string palette8 = std::string(argv[1]) + "/palette", animation = std::string(argv[1]) + "/animation";
  // Makes one level only, so the corpus folder itself must exist. The result is not needed: a
  // folder that is already there will do, and one that could not be made shows when Write fails to
  // open its file.
  for (const std::string& folder : {osd, image, resource, strings, palette8, animation}) mkdir(folder.c_str(), 0755);
  bool ok = true;

  pelotest::OsdFile empty;
  // With &= the call on the right runs even after a failure, which && would skip, so the remaining
  // seeds are still written.
  ok &= Write(osd + "/empty.bin", pelotest::BuildOsdFile(empty));
  pelotest::OsdFile full;
  full.commands = {{0x80000001u, pelotest::Text("return 1")}, {7, pelotest::Text("x=1")}, {8, {}}};
  full.slots = {"DataTime", "DataBanner", "Data"};
  // The numbers index the slots above and must stay below their count of 3, a rule the OSD binary
  // target checks on the files the reader accepts.
  full.bindings = {{"BTime", 0}, {"BBanner", 1}, {"B", 2}};
  full.globalChunk = pelotest::Text("start()");
  ok &= Write(osd + "/full.bin", pelotest::BuildOsdFile(full));

  pelotest::ImageFile small;
  small.width = 4;
  small.height = 2;
  small.frameCount = 2;
  // 4 x 2 pixels, 2 frames and 4 bytes a pixel make 64.
  for (int i = 0; i < 64; i++) small.frames.push_back(static_cast<uint8_t>(i % 5));
  ok &= Write(image + "/small32.img", pelotest::BuildImageFile(small));
  pelotest::ImageFile palette;
  palette.width = 40;
  palette.height = 30;
  palette.bitsPerPixel = 8;
  // 40 x 30 pixels of one byte make 1,200. The value holds for seven pixels, 0 for indexes 0 to 6
  // and 1 for 7 to 13, so the data has runs and repeats.
  for (int i = 0; i < 1200; i++) palette.frames.push_back(static_cast<uint8_t>((i / 7) % 3));
  ok &= Write(image + "/palette8.img", pelotest::BuildImageFile(palette));
  // 1920 x 1920 at 32 bits (14.7 MB) declared by a 74-byte file whose stream breaks at once: the
  // reader refuses it before it takes the frame buffer.
  pelotest::Bytes declared = {0x07, 0x80, 0x07, 0x80, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00};
  declared.resize(74, 0x00);
  ok &= Write(image + "/declared_large.img", declared);
  const std::vector<pelotest::ResourceEntry> entries = {
      {"bin", "osd.bin"}, {"img", "logo.img"}, {"fnt", "font.ttf"}, {"str", "ja.str"}, {"pal", "menu.pal"}, {"xyz", "x"}};
  ok &= Write(resource + "/lf.rs", pelotest::BuildResourceIndex(entries));
  ok &= Write(resource + "/crlf.rs", pelotest::BuildResourceIndex(entries, "\r\n"));

  // The doubled backslashes are C++ escapes: the second string holds a backslash and an n, not a
  // line end, and the last one ends in a lone backslash with nothing after it to escape.
  ok &= Write(strings + "/plain.str", pelotest::BuildStringTable({u"Hello", u"Wor\\nld", u"", u"a\\\\b\\"}));
  ok &= Write(strings + "/crlf.str", pelotest::BuildStringTable({u"\u756a\u7d44", u"x"}, u"\r\n"));

  std::vector<pelotest::PaletteColour> colours;
  // The casts keep the low byte, so i * 7 wraps: 37 gives 259, stored as 3.
  for (int i = 0; i < 256; i++)
    colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i < 128 ? 127 : 64)});
  ok &= Write(palette8 + "/ramp.pal", pelotest::BuildPaletteFile(colours));
  pelotest::Bytes shortFile = pelotest::BuildPaletteFile(colours);
  // 401 is not a multiple of four: 100 whole records and one byte left over.
  shortFile.resize(401);
  ok &= Write(palette8 + "/short.pal", shortFile);
  pelotest::AnimationFile moving;
  moving.timelines = {0, 6};
  // Covers the slots 0 and 1 that rect and inner take below.
  moving.widgetSlots = 2;
  moving.modifierSlots = 1;
  moving.plays = {{0x4000, 0, 0, 0, 4, 3}, {0x4000, 0, 0, 1, 0, 5}, {0x4002, 0x8000, 0x8000, 1, -2, 0}};
  moving.layerAttributes = {pelotest::Constant(1, 5), pelotest::FromParameter(4, 1)};
  moving.layerModifiers = {{6, 0, {pelotest::Constant(1, 3)}}};
  pelotest::AnimationFile::Key a, b;
  a.forward = a.backward = 2;
  a.forwardEasing[0] = 64;
  a.backwardEasing[2] = 128;
  b.time = 4;
  b.value = 50;
  b.forward = 3;
  pelotest::AnimationFile::Widget rect, inner, child;
  rect.slot = 0;
  rect.attributes = {pelotest::Constant(16, 0xFF0000), pelotest::Animated(1, 0, {a, b}), {3, 2, 0, 0, {}}};
  inner.classId = 0;
  inner.slot = 1;
  child.classId = 2;
  child.attributes = {pelotest::Animated(23, 1, {a, b})};
  // Stored by value, so child must be complete here, and inner before it goes into moving.widgets;
  // a later change to either would not reach the file.
  inner.children = {child, child};
  moving.widgets = {rect, inner};
  ok &= Write(animation + "/moving.bin", pelotest::BuildAnimationFile(moving));
  ok &= Write(animation + "/empty.bin", pelotest::BuildAnimationFile(pelotest::AnimationFile()));
  // A campaign's find: rectangles whose blend mode attribute is 66, painted.
  const pelotest::Bytes blendMode66 = {
      0x00, 0x02, 0x0B, 0x09, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x04, 0x00, 0x03, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0xB0, 0x02, 0xFF, 0x00, 0x00, 0x35, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x17, 0x00, 0x01, 0x00, 0x02, 0x80, 0x00,
      0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x04,
      0x03, 0x00, 0x00, 0x00, 0x00, 0x12, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x17, 0x00, 0x01, 0x00, 0x02, 0x80, 0x00,
      0x02, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,
      0x80, 0x04, 0x03, 0x00, 0x00, 0x00, 0x00, 0x32, 0xC0, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB0,
      0x02, 0xFF, 0x00, 0x00, 0x35, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00,
      0x40, 0x00, 0x00, 0x17, 0x00, 0x01, 0x00, 0x02, 0x80, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00,
      0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x04, 0x03, 0x00, 0x00, 0x00, 0x00, 0x12,
      0x02, 0xFF, 0x00, 0x42, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x40, 0x00, 0x00, 0x17, 0x00, 0x01, 0x00, 0x02, 0x80, 0x00, 0x02, 0x2C, 0x00, 0x00, 0x00, 0x00,
      0x40, 0x00, 0x08, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x7F, 0xFB, 0x03, 0x00, 0x00, 0x00, 0x00, 0x32,
  };
  // Written byte for byte, without a builder, so a change to the builders cannot alter this case.
  ok &= Write(animation + "/blend_mode_66.bin", blendMode66);

  return ok ? 0 : 1;
}
