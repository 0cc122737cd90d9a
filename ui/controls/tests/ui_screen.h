// A whole UI description on the simulated board under the manual clock, for the screens' tests:
// its files written under the test's root, the root object made from them with a data set on its
// one slot, engine steps, and the golden pictures the composed screens are held against.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pelo/creators.h"
#include "pelo/osd.h"
#include "pelo_testing/ui_files.h"
#include "platform/clock.h"
#include "recorders.h"
#include "tvtest/graphics_board.h"

namespace controltest {

class UiScreen : public ::testing::Test {
 protected:
  using Files = std::vector<std::pair<pelotest::ResourceEntry, pelotest::Bytes>>;

  void SetUp() override { peloSetAnimationMode(AnimationModeStep); }  // one timeline step per engine step
  void TearDown() override {
    if (osd_) osd_->Release();
    osd_ = nullptr;
    for (int plane = 8; plane <= 11; plane++) Corv_Ozmo_HidePlane(plane);
  }

  // The OSD description of a `width` x `height` screen (at most 200 x 120) with one slot and one
  // binding on it, whose global chunk shows scene 1 and forwards a session S to the form F of
  // resource entry 2. The commands are the caller's.
  static pelotest::OsdFile OneFormOsd(short width, short height, const char* slotName, const char* bindingName) {
    pelotest::OsdFile osd;
    osd.layoutWidth = osd.canvasWidth = static_cast<uint16_t>(width);
    osd.layoutHeight = osd.canvasHeight = static_cast<uint16_t>(height);
    osd.colourMode = 5;
    osd.slots = {slotName};
    osd.bindings = {{bindingName, 0}};
    osd.globalChunk = pelotest::Text(
        "OSD.Open(1, 0, 0, 200, 120) OSD.SetSceneBackground(1, 0x102030, 255) OSD.Show(1)\n"
        "S = newSession() F = newForm(2, 1) S.Forward(F, 0)");
    return osd;
  }
  // Writes `files` and their resource index (in that order: the first is the OSD description)
  // under Res, makes the root object of a `width` x `height` screen and attaches `data` to its
  // slot `slotName`.
  void MakeOsd(const Files& files, short width, short height, const char* slotName, IDataSet* data) {
    const std::string folder = tvtest::Root() + "/Res";
    std::vector<pelotest::ResourceEntry> index;
    for (const auto& file : files) {
      tvtest::WriteFile(folder + "/" + file.first.file, file.second.data(), file.second.size());
      index.push_back(file.first);
    }
    const pelotest::Bytes rs = pelotest::BuildResourceIndex(index);
    tvtest::WriteFile(folder + "/resource.rs", rs.data(), rs.size());
    IOSD* made = peloCreateOSD((folder + "/resource.rs").c_str(), 1, 4, 0, 0, width, height, 0, 8);
    ASSERT_NE(made, nullptr);
    osd_ = made;
    osd_->Hold();
    IDataSlot* slot = osd_->GetDataSlot(slotName);
    ASSERT_NE(slot, nullptr);
    slot->SetDataSet(data);
  }
  // `count` engine steps, 25 ms apart.
  void Steps(int count) {
    for (int i = 0; i < count; i++) {
      osd_->Update(false, false);
      clock_->AdvanceMs(25);
    }
  }
  static pelotest::Bytes FileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return pelotest::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static pelotest::Bytes Font() { return FileBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"); }
  static std::string Golden(const std::string& name) {
    return std::string(PELO_CONTROLS_GOLDEN_DIR) + "/" + name + "-NexoC.png";
  }

  plat::ScopedManualClock clock_;
  IOSD* osd_ = nullptr;
};

}  // namespace controltest
