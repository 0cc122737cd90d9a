// What the screen tests share: a UI description written under the test root, the root object
// made from it on the simulated board under the manual clock, engine steps, and an end that
// hides the planes the scenes used.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pelo/osd.h"
#include "pelo/timeline.h"
#include "pelo_testing/ui_files.h"
#include "platform/clock.h"
#include "tvtest/graphics_board.h"

namespace controltest {

// A solid rectangle widget (class 1) at x, y of width x height in `colour`, fully opaque.
inline pelotest::AnimationFile::Widget SolidRectangle(int x, int y, int width, int height, uint32_t colour) {
  using pelotest::Constant;
  pelotest::AnimationFile::Widget w;
  w.classId = 1;
  w.attributes = {Constant(AttrX, x), Constant(AttrY, y), Constant(AttrWidth, width), Constant(AttrHeight, height),
                  Constant(AttrColor, static_cast<int32_t>(colour)), Constant(AttrBlending, 255)};
  return w;
}

using pelotest::Bytes;

inline Bytes FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A font for the descriptions' texts.
inline Bytes UiFont() { return FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }

class UiScreenTest : public ::testing::Test {
 protected:
  struct File {
    std::string kind;  // of its resource entry: bin, fnt, str, ...
    std::string name;
    Bytes bytes;
  };
  // An OSD description of a width x height screen whose global chunk opens scene 1 over it in
  // the colour 0x102030, makes session S and form F of the form description in entry 2 and
  // forwards the session to F. Tests add their commands, slots and bindings.
  static pelotest::OsdFile SessionOsd(short width, short height) {
    pelotest::OsdFile osd;
    osd.layoutWidth = osd.canvasWidth = static_cast<uint16_t>(width);
    osd.layoutHeight = osd.canvasHeight = static_cast<uint16_t>(height);
    osd.colourMode = 5;
    osd.globalChunk = pelotest::Text("OSD.Open(1, 0, 0, " + std::to_string(width) + ", " + std::to_string(height) +
                                     ") OSD.SetSceneBackground(1, 0x102030, 255) OSD.Show(1)\n"
                                     "S = newSession() F = newForm(2, 1) S.Forward(F, 0)");
    return osd;
  }
  // Writes `files` into Res/ of the test root with a resource index that lists them in order
  // (entry 1 the first, the OSD description), and makes the root object of a width x height
  // screen on plane 8 from it, with one timeline step per engine step.
  void OpenOsd(const std::vector<File>& files, short width, short height) {
    peloSetAnimationMode(AnimationModeStep);
    const std::string folder = tvtest::Root() + "/Res";
    std::vector<pelotest::ResourceEntry> entries;
    for (const File& f : files) {
      tvtest::WriteFile(folder + "/" + f.name, f.bytes.data(), f.bytes.size());
      entries.push_back({f.kind, f.name});
    }
    const Bytes index = pelotest::BuildResourceIndex(entries);
    tvtest::WriteFile(folder + "/resource.rs", index.data(), index.size());
    IOSD* made = peloCreateOSD((folder + "/resource.rs").c_str(), 1, 4, 0, 0, width, height, 0, 8);
    ASSERT_NE(made, nullptr);
    osd_ = made;
    osd_->Hold();
  }
  // A session OSD as above with one slot and one binding on it.
  static pelotest::OsdFile OneFormOsd(short width, short height, const char* slotName, const char* bindingName) {
    pelotest::OsdFile osd = SessionOsd(width, height);
    osd.slots = {slotName};
    osd.bindings = {{bindingName, 0}};
    return osd;
  }
  // OpenOsd, then `data` attached to the root object's slot `slotName`.
  void OpenOsdWithData(const std::vector<File>& files, short width, short height, const char* slotName,
                       IDataSet* data) {
    OpenOsd(files, width, height);
    if (!osd_) return;
    IDataSlot* slot = osd_->GetDataSlot(slotName);
    ASSERT_NE(slot, nullptr);
    slot->SetDataSet(data);
  }
  void TearDown() override {
    if (osd_) osd_->Release();
    osd_ = nullptr;
    for (int plane = 8; plane <= 11; plane++) Corv_Ozmo_HidePlane(plane);
  }
  // Engine steps, 25 ms of the manual clock each.
  void Step(int steps) {
    for (int i = 0; i < steps; i++) {
      osd_->Update(false, false);
      clock_->AdvanceMs(25);
    }
  }
  static std::string Golden(const std::string& name) {
    return std::string(PELO_CONTROLS_GOLDEN_DIR) + "/" + name + "-NexoC.png";
  }

  plat::ScopedManualClock clock_;
  IOSD* osd_ = nullptr;
};

}  // namespace controltest
