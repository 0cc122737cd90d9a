// The image controller, module "hyx.image": a picture output shown as a still image from chip
// memory (image mode), and the picture viewer's transition effects. Operations are in slot order
// after QueryInterface, AddRef and Release. The display client holds the display lock around the
// image-mode operations; the effect operations take it themselves.
#pragma once

#include <stdint.h>

#include "display/device.h"
#include "hyx_system.h"
#include "hyx_window.h"

// The transition effects of the picture viewer.
enum _tagEffect : uint32_t {
  EFFECT_MAZE = 0,       // random block dissolve through an OSD plane
  EFFECT_SEPIA = 1,      // a tint through the colour registers
  EFFECT_MONO = 2,       // saturation ramped down and up
  EFFECT_SLIDESHOW = 3,  // the frame buffer's start scrolled
  EFFECT_FADE = 4,       // saturation and contrast ramped down and up
};

// Slideshow directions: 0 up by lines, 1 down by lines, 2 left and 3 right by 16 bytes a step.
enum _tagSlideShowType : uint32_t {
  SLIDESHOW_UP = 0,
  SLIDESHOW_DOWN = 1,
  SLIDESHOW_LEFT = 2,
  SLIDESHOW_RIGHT = 3,
};

struct TIImageController : TIUnknown {
  // Saves the output's two frame-buffer addresses (window 0x50000: buffers 0 and 1, else 2 and 3)
  // and returns the lower one.
  virtual uint32_t GetImageBufAddr(uint32_t window) = 0;
  // Puts the main (0x50000) or sub (0x50001) picture into image mode with an image of the given
  // size and line pitch: 1 done, 0 refused.
  virtual uint8_t EnterImageMode(uint32_t window, uint16_t width, uint16_t height, uint16_t pitch,
                                 TCustomWindow* customWindow) = 0;
  // Leaves image mode; the saved frame-buffer addresses come back when the window is the one last
  // saved. 1 done, 0 refused.
  virtual uint8_t ExitImageMode(uint32_t window) = 0;
  // Points the output's frame buffers at an image in chip memory and uncovers the output. 1, or 0
  // when the image's address leaves no room for the line before it.
  virtual uint8_t ShowImage(uint32_t window, uint32_t address, uint8_t mask, uint8_t c1, uint8_t c2, uint8_t c3) = 0;
  // A transition: Start (maze, slideshow), Out (the old picture leaves), In (the new one arrives),
  // End (maze, slideshow). The parameters per effect are listed at TPicViewEffectCont. Out answers
  // 1 done, 0 not done; the others 0.
  virtual uint32_t PicViewEffectStart(_tagEffect effect, uint16_t* parameters) = 0;
  virtual uint32_t PicViewEffectOut(_tagEffect effect, uint16_t* parameters) = 0;
  virtual uint32_t PicViewEffectIn(_tagEffect effect, uint16_t* parameters) = 0;
  virtual uint32_t PicViewEffectEnd(_tagEffect effect, uint16_t* parameters) = 0;
  virtual uint8_t GetImageQStatus() = 0;
  virtual void SetImageQStatus(uint8_t flag) = 0;
  // Applies the image-mode window again (the device's style changed). 1.
  virtual uint8_t ChangeImageStyle() = 0;
  ZUNO_DECLARE_IID(IID_TIImageController)
};
