// The stage of the UI fuzz targets: the simulated board's graphics and the engine, started once per
// process, and the real root object over a UI description written to a folder of the process's
// own (removed at exit): an OSD description of a small screen with one data slot and two
// bindings, an animation with every widget and modifier class, one of layers for the containers,
// a picture, a font and a string table. Scene 1 is open and shown, so engine steps paint. Each
// run uses the real factories (widgets, modifiers, animations, controls) and leaves the stage as
// it found it: the data set is reset before every run.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pelo/creators.h"
#include "pelo/data.h"
#include "pelo/osd.h"
#include "pelo/scene.h"
#include "pelo/timeline.h"
#include "pelo_testing/stand_ins.h"
#include "pelo_testing/ui_files.h"
#include "tvtest/graphics_chips.h"

namespace pelofuzz {

using pelotest::AnimationFile;
using pelotest::Bytes;

// Entries of the stage's resource index.
constexpr unsigned int kOsdEntry = 1, kRichAnimation = 2, kLayerAnimation = 3, kImageEntry = 4, kFontEntry = 5,
                       kStringEntry = 6;
constexpr short kWidth = 160, kHeight = 90;
// Items and fields of the stage's data set: fields 0 and 1 integers, 2 and 3 texts.
constexpr int kItems = 8, kFields = 4;

// The data behind the stage's slot: integers and short texts, every index checked.
class Table : public peloxx::PELOObject<peloxx::IDataSet, Table> {
 public:
  Table() { Reset(); }
  void Reset() {
    for (int i = 0; i < kItems; i++) {
      ints_[i][0] = i;
      ints_[i][1] = i * 7 - 20;
      for (int f = 0; f < 2; f++) texts_[i][f] = u"Ab" + std::u16string(1, char16_t(u'0' + i)) + u"\u3042";
    }
  }
  void Open() override {}
  void Close() override {}
  int GetItemCount() override { return kItems; }
  int GetFieldCount() override { return kFields; }
  int GetMinValue(int, int) override { return -20; }
  int GetMaxValue(int, int) override { return 40; }
  int GetMaxLength(int, int) override { return 6; }
  int GetInteger(int item, int field) override { return IsInt(item, field) ? ints_[item][field] : 0; }
  void SetInteger(int item, int field, int value) override {
    if (IsInt(item, field)) ints_[item][field] = value;
  }
  const void* GetString(int item, int field, unsigned int* bytes, peloxx::TextEncoding* encoding) override {
    if (encoding) *encoding = peloxx::TextEncodingUnicode;
    const std::u16string* text = Text(item, field);
    if (bytes) *bytes = text ? static_cast<unsigned int>(text->size() * 2) : 0;
    return text ? text->c_str() : nullptr;
  }
  void SetString(int item, int field, const void* data, unsigned int bytes, peloxx::TextEncoding encoding) override {
    std::u16string* text = Text(item, field);
    if (!text) return;
    text->clear();
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b) return;
    if (encoding == peloxx::TextEncodingUnicode) {
      for (unsigned int i = 0; i + 1 < bytes && text->size() < 6; i += 2) text->push_back(char16_t(b[i] | b[i + 1] << 8));
    } else {
      for (unsigned int i = 0; i < bytes && text->size() < 6; i++) text->push_back(b[i]);
    }
  }
  unsigned short GetChar(int item, int field, unsigned int index) override {
    const std::u16string* text = Text(item, field);
    return text && index < text->size() ? (*text)[index] : 0;
  }
  void SetChar(int item, int field, unsigned int index, unsigned short ch) override {
    std::u16string* text = Text(item, field);
    if (!text || index >= 6) return;
    if (index >= text->size()) text->resize(index + 1, u' ');
    (*text)[index] = ch;
  }
  peloxx::IImage* GetImage(int, int) override { return nullptr; }
  void SetImage(int, int, peloxx::IImage*) override {}
  int GetFieldType(const char* name) override { return name && (name[0] == 'N' || name[0] == 'T') ? 1 : 0; }
  int GetFieldIndex(const char* name) override {
    if (!name) return 0;
    const std::string n = name;
    return n == "Level" ? 1 : n == "Name" ? 2 : n == "Title" ? 3 : 0;
  }

 private:
  static bool IsInt(int item, int field) { return item >= 0 && item < kItems && (field == 0 || field == 1); }
  std::u16string* Text(int item, int field) {
    return item >= 0 && item < kItems && (field == 2 || field == 3) ? &texts_[item][field - 2] : nullptr;
  }
  int ints_[kItems][2];
  std::u16string texts_[kItems][2];
};

// User controls (class id 0) for the control factory: listeners that do nothing.
class UserControls : public peloxx::PELOObject<peloxx::IUserControlFactory, UserControls> {
 public:
  class Control : public peloxx::PELOObject<pelotest::UserControlStandIn, Control> {};
  peloxx::IUserControl* CreateFromClassID(unsigned int, int) override { return new Control; }
};

// Every widget class with every modifier class, some attributes from the caller's parameter
// words, timelines for the plays; widget slots: 0 layer, 1 text, 2 sprite, 3 format, 4 layer.
inline Bytes RichAnimation() {
  using pelotest::Animated;
  using pelotest::Constant;
  using pelotest::FromParameter;
  AnimationFile f;
  f.timelines = {0, 1, 2, 6};
  f.widgetSlots = 6;
  f.modifierSlots = 5;
  for (int16_t play = 0x4000; play <= 0x4016; play++)
    f.plays.push_back({play, 0, 0, static_cast<uint16_t>(play % 4), static_cast<int16_t>(play % 3 - 1),
                       static_cast<uint16_t>(play % 6)});
  f.layerAttributes = {Constant(peloxx::AttrWidth, kWidth), Constant(peloxx::AttrHeight, kHeight),
                       FromParameter(peloxx::AttrX, 0)};
  AnimationFile::Key a, b, c;
  a.forward = a.backward = 1;
  b.time = 3;
  b.value = 60;
  b.forward = 2;
  b.forwardEasing[1] = 90;
  c.time = 6;
  c.literal = false;
  c.value = 1;
  c.forward = 3;
  auto modifier = [&](uint8_t classId, uint8_t slot) {
    AnimationFile::Modifier m;
    m.classId = classId;
    m.slot = slot;
    m.attributes = {Constant(peloxx::AttrX, 3), Animated(peloxx::AttrBlending, 1, {a, b, c}),
                    FromParameter(peloxx::AttrRatio, 2), Constant(peloxx::AttrDistance, 40)};
    return m;
  };
  AnimationFile::Widget layer, rect, sprite, pattern, text, format, inner;
  layer.classId = 0;
  layer.slot = 0;
  layer.attributes = {Constant(peloxx::AttrWidth, 120), Constant(peloxx::AttrHeight, 60),
                      Constant(peloxx::AttrBackColor, 0x203040), Constant(peloxx::AttrBackAlpha, 200)};
  layer.modifiers = {modifier(6, 0), modifier(7, 1)};
  rect.classId = 1;
  rect.attributes = {Constant(peloxx::AttrWidth, 30), Constant(peloxx::AttrHeight, 20),
                     Constant(peloxx::AttrColor, 0xC08020), Animated(peloxx::AttrX, 0, {a, b, c}),
                     Constant(peloxx::AttrBorderWidth, 2), Constant(peloxx::AttrBlending, 255)};
  rect.modifiers = {modifier(8, 2), modifier(9, 3), modifier(10, 4)};
  sprite.classId = 2;
  sprite.slot = 2;
  sprite.attributes = {Constant(peloxx::AttrImage, kImageEntry), Animated(peloxx::AttrFrame, 2, {a, b}),
                       Constant(peloxx::AttrY, 20), Constant(peloxx::AttrBlending, 255)};
  pattern.classId = 3;
  pattern.attributes = {Constant(peloxx::AttrImage, kImageEntry), Constant(peloxx::AttrWidth, 40),
                        Constant(peloxx::AttrHeight, 12), FromParameter(peloxx::AttrOffsetX, 1)};
  text.classId = 4;
  text.slot = 1;
  text.attributes = {Constant(peloxx::AttrFont, kFontEntry), Constant(peloxx::AttrFontSize, 12),
                     Constant(peloxx::AttrWidth, 80), Constant(peloxx::AttrHeight, 30),
                     Constant(peloxx::AttrStringTable, kStringEntry), Constant(peloxx::AttrStringNumber, 1),
                     Constant(peloxx::AttrColor, 0xFFFFFF), Constant(peloxx::AttrBlending, 255),
                     FromParameter(peloxx::AttrTextFlags, 3)};
  format.classId = 5;
  format.slot = 3;
  format.attributes = {Constant(peloxx::AttrFont, kFontEntry), Constant(peloxx::AttrFontSize, 10),
                       Constant(peloxx::AttrWidth, 60), Constant(peloxx::AttrHeight, 14),
                       Constant(peloxx::AttrColor, 0x80FF80), Constant(peloxx::AttrBlending, 255)};
  inner.classId = 0;
  inner.slot = 4;
  inner.attributes = {Constant(peloxx::AttrWidth, 50), Constant(peloxx::AttrHeight, 40)};
  inner.children = {rect};
  layer.children = {rect, sprite, pattern, text, format, inner};
  f.widgets = {layer};
  return pelotest::BuildAnimationFile(f);
}

// Layers only, for the containers: slots 0 and 1 two layers, 2 a text; timeline 0 moves slot 0.
inline Bytes LayerAnimation() {
  using pelotest::Animated;
  using pelotest::Constant;
  AnimationFile f;
  f.timelines = {0, 1};
  f.widgetSlots = 3;
  f.plays = {{0x4000, 0, 0, 0, 1, 0}, {0x4003, 0, 0, 1, -1, 1}, {0x4011, 0, 0, 0, 2, 2}};
  AnimationFile::Key a, b;
  a.forward = a.backward = 1;
  b.time = 4;
  b.value = 30;
  AnimationFile::Widget first, second, text;
  first.classId = second.classId = 0;
  first.slot = 0;
  second.slot = 1;
  first.attributes = {Constant(peloxx::AttrWidth, 100), Constant(peloxx::AttrHeight, 50),
                      Animated(peloxx::AttrY, 0, {a, b})};
  second.attributes = {Constant(peloxx::AttrWidth, 60), Constant(peloxx::AttrHeight, 30)};
  text.classId = 4;
  text.slot = 2;
  text.attributes = {Constant(peloxx::AttrFont, kFontEntry), Constant(peloxx::AttrFontSize, 11),
                     Constant(peloxx::AttrWidth, 60), Constant(peloxx::AttrHeight, 20),
                     Constant(peloxx::AttrBlending, 255)};
  f.widgets = {first, second, text};
  return pelotest::BuildAnimationFile(f);
}

class Stage {
 public:
  static Stage& Get() {
    static Stage* stage = new Stage;  // lives as long as the process: the engine starts only once
    return *stage;
  }

  peloxx::OSD* osd() const { return osd_; }
  Table* data() const { return data_; }
  peloxx::IDataSlot* slot() const { return slot_; }
  peloxx::IDataBinding* binding(unsigned int index) const { return osd_->GetDataBindingByIndex(index); }

  // Completes every play still under way. A control's times come from the input's words, so a
  // hidden control may still be playing toward a time millions of steps away: its layer stays on
  // the scene until the play ends (the exit animation of a hidden layer), and each such run would
  // leave one more for all the runs after it to update and paint. The next step then drops the
  // finished layers. Completing a play can end another object's last hold on its timelines, so
  // the walk starts again from the first after each.
  void FinishPlays() {
    for (int completed = 0; completed < 4096; completed++) {
      peloxx::Timeline* t = peloxx::Timeline::GetFirstRegistered();
      while (t && !t->IsRunning()) t = t->GetNextRegistered();
      if (!t) return;
      t->Complete();
    }
  }

  // True when nothing is left on the stage's scene: after a run's objects are gone and the plays
  // finished, a widget still there was kept by something that should have let it go.
  bool SceneEmpty() const {
    auto* scene = static_cast<peloxx::Scene*>(osd_->GetScene(1));
    return !scene || !scene->GetFirstPainted();
  }

  // Engine steps: timelines, scrolling texts, scene updates and painting; the tick for timeouts.
  void Step(int steps) {
    for (int i = 0; i < steps; i++) {
      osd_->Update(false, false);
      peloxx::peloUpdateTick(25);
    }
  }

 private:
  Stage() {
    Environment();
    const std::string fault = tvtest::StartGraphicsBoard(tvtest::kNexoC);
    if (!fault.empty()) Fail(fault.c_str());
    if (peloxx::peloInitialize() != 1) Fail("engine not started");
    peloxx::peloSetAnimationMode(peloxx::AnimationModeStep);

    pelotest::OsdFile description;
    description.layoutWidth = description.canvasWidth = kWidth;
    description.layoutHeight = description.canvasHeight = kHeight;
    description.colourMode = 5;
    description.slots = {"Data"};
    description.bindings = {{"B0", 0}, {"B1", 0}};
    Write("osd.bin", pelotest::BuildOsdFile(description));
    Write("rich.bin", RichAnimation());
    Write("layers.bin", LayerAnimation());
    pelotest::ImageFile image;
    // As large as the pattern that tiles it: one block transfer a paint (each goes through the
    // simulated engine's registers, the cost of a run).
    image.width = 40;
    image.height = 12;
    image.frameCount = 3;
    for (int i = 0; i < 40 * 12 * 4 * 3; i++) image.frames.push_back(static_cast<uint8_t>(i * 37));
    Write("picture.img", pelotest::BuildImageFile(image));
    std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    Write("font.ttf", Bytes(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>()));
    Write("strings.str", pelotest::BuildStringTable({u"Menu", u"Two\\nlines of text", u"\u756a\u7d44"}));
    const Bytes index = pelotest::BuildResourceIndex({{"bin", "osd.bin"},
                                                      {"bin", "rich.bin"},
                                                      {"bin", "layers.bin"},
                                                      {"img", "picture.img"},
                                                      {"fnt", "font.ttf"},
                                                      {"str", "strings.str"}});
    Write("resource.rs", index);
    peloxx::IOSD* osd = peloxx::peloCreateOSD((root_ + "/resource.rs").c_str(), kOsdEntry, 2, 0, 0, kWidth,
                                              kHeight, 0, 8);
    if (!osd) Fail("no root object");
    osd->Hold();
    osd_ = static_cast<peloxx::OSD*>(osd);
    osd_->Open(1, 0, 0, kWidth, kHeight);
    osd_->SetSceneBackground(1, 0x102030, 255);
    osd_->Show(1);
    osd_->GetControlFactory()->SetUserControlFactory(new UserControls);
    data_ = new Table;
    data_->Hold();
    slot_ = osd_->GetDataSlot("Data");
    if (!slot_) Fail("no data slot");
    slot_->SetDataSet(data_);
  }

  // The board's files, System V keys and ports of this process, away from everybody else's.
  void Environment() {
    char folder[] = "/tmp/pelo-fuzz-XXXXXX";
    if (!mkdtemp(folder)) Fail("no folder");
    root_ = folder;
    static std::string* removed = nullptr;
    removed = &root_;
    setenv("TV_ROOT", folder, 1);
    setenv("TV_IPC_BASE", std::to_string(0x50000000L + (getpid() % 0x4000) * 0x10000L).c_str(), 1);
    setenv("TV_NO_RT", "1", 1);
    std::atexit([] { std::system(("rm -rf '" + *removed + "'").c_str()); });
  }
  void Write(const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen((root_ + "/" + name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) Fail("write");
  }
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "fuzz stage: %s\n", what);
    std::exit(1);
  }

  std::string root_;
  peloxx::OSD* osd_ = nullptr;
  Table* data_ = nullptr;
  peloxx::IDataSlot* slot_ = nullptr;
};

}  // namespace pelofuzz

// A run makes and lets go of a thousand blocks or more (controls, their widgets and modifiers, the
// script heap); with AddressSanitizer's default quarantine of 256 MB every block comes from pages
// not touched for many runs, and the faults on them cost a quarter of a run. 16 MB still holds the
// blocks of several runs, so a block used after it was let go in the same run is still caught.
// ASAN_OPTIONS set by the caller come after this and win. (The stage is included once a target.)
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
