// A root object over a fake resource index whose entry 1 is an OSD binary made by the test.
#pragma once

#include <gtest/gtest.h>

#include "fakes.h"
#include "pelo_testing/ui_files.h"

// Every test starts from a reset fake world whose resource is resource_. Create stores the given
// bytes as entry 1 and only then builds the root object from that entry. It takes a reference and
// keeps the object in osd_ for TearDown to release, so a test that calls Create again must first
// release osd_ itself.
class OsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::ResetWorld();
    resource_ = new fakes::FakeResource();
    resource_->Hold();
    fakes::GetWorld().resource = resource_;
  }
  void TearDown() override {
    if (osd_) osd_->Release();
    osd_ = nullptr;
    resource_->Release();
    fakes::ResetWorld();
  }
  peloxx::OSD* Create(const pelotest::Bytes& file, unsigned char scenes = 4, unsigned short x = 0,
                      unsigned short y = 0, unsigned short w = 960, unsigned short h = 540, unsigned char plane = 8) {
    resource_->SetBinary(1, file);
    peloxx::IOSD* osd = peloxx::peloCreateOSD("Res/resource.rs", 1, scenes, x, y, w, h, 2, plane);
    osd->Hold();
    osd_ = static_cast<peloxx::OSD*>(osd);
    return osd_;
  }
  peloxx::OSD* Create(const pelotest::OsdFile& file, unsigned char scenes = 4) {
    return Create(pelotest::BuildOsdFile(file), scenes);
  }
  fakes::FakeScriptEngine* Script() { return fakes::GetWorld().script; }

  fakes::FakeResource* resource_ = nullptr;
  peloxx::OSD* osd_ = nullptr;
};
