// A painter on a canvas of the board, and an image of the UI description whose pixels tell where
// they came from.
#pragma once

#include "screen_fixture.h"

namespace screentest {

class Painting : public Screen {
 protected:
  void Make(short width, short height, peloxx::ColorMode mode = peloxx::ColorMode32) {
    canvas_ = peloxx::peloCreateCanvas(width, height, mode);
    ASSERT_NE(canvas_, nullptr);
    device_ = peloxx::AsCanvasBase(canvas_)->GetDevice();
    painter_ = peloxx::peloCreatePainter(canvas_);
    ASSERT_NE(painter_, nullptr);
  }
  peloxx::Painter* P() { return static_cast<peloxx::Painter*>(static_cast<peloxx::IPainter*>(painter_)); }
  uint32_t Px(int x, int y) { return tvtest::Px(device_, x, y); }
  uint32_t Rgb(int x, int y) { return Px(x, y) & 0xFFFFFF; }
  uint32_t Opaque(uint32_t rgb) { return peloxx::PackColour(rgb, 255); }
  // An image of the UI description whose pixel (x, y) is opaque and tells where it came from.
  peloxx::IImage* Image(uint16_t width, uint16_t height) {
    const std::string index = WriteIndex({{"img", "tiles.img"}});
    WriteFile("tiles.img", ImageFile(width, height, [](int x, int y) { return Source(x, y); }));
    resource_ = peloxx::peloOpenResource(index.c_str());
    return resource_ ? resource_->OpenImage(1) : nullptr;
  }
  static uint32_t Source(int x, int y) { return 0xFF000000u | (uint32_t(x) << 16) | (uint32_t(y) << 8) | 0x55; }
  static uint32_t SourceRgb(int x, int y) { return Source(x, y) & 0xFFFFFF; }

  peloxx::PELOObjPtr<peloxx::ICanvas> canvas_;
  peloxx::PELOObjPtr<peloxx::IPainter> painter_;
  peloxx::PELOObjPtr<peloxx::IResource> resource_;
  __dev_info* device_ = nullptr;
};

}  // namespace screentest
