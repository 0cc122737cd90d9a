/*
 * Builds the binary files of a small UI description in memory and writes them out under one
 * folder. KeyAt, Rectangle and Text make the pieces that CellAnimation and MarkAnimation assemble,
 * and GridForm makes the form. WriteGuideDescription then creates the folders, writes these files
 * with the OSD file and a system font, and ends with the index. Files are found by their position
 * in that index, so the order in which its entries are added is part of the description's meaning.
 */
#include "guide_screen.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "pelo/text.h"
#include "pelo/types.h"

namespace guidescreen {

using pelotest::AnimationFile;
using pelotest::Animated;
using pelotest::Bytes;
using pelotest::Constant;

const std::vector<unsigned> kGridCommands = {
    0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0x80000005u,  // arrows, OK
    0x100058u,   0x100059u,   0x10005Au,                              // red, green, blue
    0x1100006u,  0x1100007u,  0x1100008u,  0x1100009u,                // held arrows
    152u,        153u,        154u,        0xF0000046u, 0xF00000E3u};  // clock, new guide data

namespace {

// The position of ui.ttf in the resource index, counted from 1 as in WriteGuideDescription.
// Inserting an entry before the font there means changing this number too.
constexpr int kFontEntry = 3;

AnimationFile::Key KeyAt(uint16_t time, int32_t value) {
  AnimationFile::Key k;
  k.time = time;
  k.value = value;
  k.forward = k.backward = 1;
  return k;
}

AnimationFile::Widget Rectangle(uint32_t colour) {
  AnimationFile::Widget w;
  w.classId = 1;
  w.attributes = {Constant(peloxx::AttrWidth, 150), Constant(peloxx::AttrHeight, 68),
                  Constant(peloxx::AttrColor, static_cast<int32_t>(colour))};
  return w;
}

AnimationFile::Widget Text(uint8_t slot, int x, int width) {
  AnimationFile::Widget t;
  t.classId = 4;
  t.slot = slot;
  t.attributes = {Constant(peloxx::AttrX, x),
                  Constant(peloxx::AttrY, 2),
                  Constant(peloxx::AttrWidth, width),
                  Constant(peloxx::AttrHeight, 16),
                  Constant(peloxx::AttrFont, kFontEntry),
                  Constant(peloxx::AttrFontSize, 12),
                  Constant(peloxx::AttrColor, 0xFFFFFF),
                  Constant(peloxx::AttrTextFlags, peloxx::TextAlignLeft | peloxx::TextAlignTop)};
  return t;
}

// An event cell (and the focus pop-up): timeline 0 the focus colour, 1 the genre, 2 shown (0) or
// hidden (1), 3 the pop-up look, 4 the filler look; widget 0 the minute, widget 1 the title.
Bytes CellAnimation() {
  AnimationFile f;
  f.timelines = {0, 0, 0, 0, 0};
  f.widgetSlots = 2;
  f.layerAttributes = {Constant(peloxx::AttrWidth, 150), Constant(peloxx::AttrHeight, 68)};
  // The face starts with a constant colour from Rectangle and then gets an animated entry for the
  // same attribute, so the constant comes first in the list.
  AnimationFile::Widget face = Rectangle(0x303060);
  face.attributes.push_back(Animated(peloxx::AttrColor, 0, {KeyAt(0, 0x303060), KeyAt(1, 0xC0C000)}));
  // Blending goes from 255 at time 0 to 0 at time 1, so moving timeline 2 to 1 makes the face
  // fully transparent.
  face.attributes.push_back(Animated(peloxx::AttrBlending, 2, {KeyAt(0, 255), KeyAt(1, 0)}));
  f.widgets = {face, Text(0, 2, 20), Text(1, 24, 120)};
  return pelotest::BuildAnimationFile(f);
}

// A booking mark: timeline 0 shown (0) or hidden (1).
Bytes MarkAnimation(uint32_t colour) {
  AnimationFile f;
  f.timelines = {0};
  f.layerAttributes = {Constant(peloxx::AttrWidth, 10), Constant(peloxx::AttrHeight, 68)};
  AnimationFile::Widget mark = Rectangle(colour);
  mark.attributes.push_back(Animated(peloxx::AttrBlending, 0, {KeyAt(0, 255), KeyAt(1, 0)}));
  f.widgets = {mark};
  return pelotest::BuildAnimationFile(f);
}

Bytes GridForm() {
  pelotest::FormFile f;
  pelotest::FormFile::Control grid;
  grid.classId = 0;  // the user control
  grid.controlId = 1;
  grid.x = 30;
  grid.y = 100;
  grid.width = 900;
  grid.height = 410;
  // binding (none), item, field, animation (none: a layer of its own), user class, parameter
  grid.parameters = {0xFFFF, 0, 0, 0, 1, 0};
  f.controls = {grid};
  return pelotest::BuildFormFile(f);
}

// A path that cannot be opened gives an empty vector, not an error, so on a machine without this
// font ui.ttf is written with no bytes.
Bytes FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void WriteGuideDescription(const std::string& folder, const std::vector<std::string>& slots) {
  pelotest::OsdFile osd;
  osd.colourMode = 5;
  osd.slots = slots;
  // A binding refers to its slot by position in `slots`: with "DataEPGHour" as the second name,
  // the binding is {"DataEPGHour", 1}. Without either name there are no bindings.
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == "DataEPGHour" || slots[i] == "DataEPGDate")
      osd.bindings.push_back({slots[i], static_cast<uint16_t>(i)});
  osd.globalChunk = pelotest::Text(
      "OSD.Open(1, 0, 0, 960, 540) OSD.Show(1)\n"
      "S = newSession() F = newForm(2, 1) S.Forward(F, 0)");
  // The cast makes codes with the top bit set negative in the script text: 0x80000001 is written
  // as S.Command(-2147483647), while 152 stays 152.
  for (unsigned c : kGridCommands)
    osd.commands.push_back({c, pelotest::Text("S.Command(" + std::to_string(static_cast<int>(c)) + ")")});

  const std::string res = folder + "/Res";
  // mkdir makes one level at a time, so the parent goes first. Its result is not looked at, which
  // lets a folder that already exists be filled again.
  mkdir(folder.c_str(), 0755);
  mkdir(res.c_str(), 0755);
  Write(res + "/osd.bin", pelotest::BuildOsdFile(osd));
  Write(res + "/form.bin", GridForm());
  Write(res + "/ui.ttf", FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  Write(res + "/cell.bin", CellAnimation());
  Write(res + "/bar.bin", MarkAnimation(0xE04040));
  Write(res + "/icon.bin", MarkAnimation(0x40E040));
  Write(res + "/pad.bin", Bytes{0, 0, 0, 0});
  std::vector<pelotest::ResourceEntry> entries = {{"bin", "osd.bin"}, {"bin", "form.bin"}, {"fnt", "ui.ttf"}};
  // `entry` is the 1-based number of the entry about to be added: the loop starts at 4, after the
  // three fixed ones, and ends with 117. The numbers between the animations all point at the same
  // pad.bin.
  while (entries.size() < 117) {
    const size_t entry = entries.size() + 1;
    entries.push_back({"bin", entry == 112 ? "cell.bin" : entry == 115 ? "bar.bin" : entry == 117 ? "icon.bin" : "pad.bin"});
  }
  Write(res + "/resource.rs", pelotest::BuildResourceIndex(entries));
}

}  // namespace guidescreen
