// Value types shared across the engine.
#pragma once

#include <cstdint>

namespace peloxx {

// Bits per pixel: 1, 4, 8, 24 and 32 as source formats of peloCreateImage; 8 and 32 for surfaces.
enum ColorMode { ColorMode1 = 1, ColorMode4 = 4, ColorMode8 = 8, ColorMode24 = 24, ColorMode32 = 32 };

// 0 blend, 1 copy, 2 software palette blending on 8-bit devices.
enum BlendMode { BlendModeBlend = 0, BlendModeCopy = 1, BlendModeSoftware = 2 };

// Option bits of a scene (handed through by the root object).
using SceneOption = unsigned int;

// 0: an image keeps its frames in graphics-engine surfaces; any other value: in a memory buffer.
using ImageBufferMode = unsigned int;

// 0 one byte per character; 1 16-bit characters; 2 to 25 multi-byte sets the graphics engine converts.
enum TextEncoding : uint32_t { TextEncodingByte = 0, TextEncodingUnicode = 1 };

// Command codes of sessions, forms and controls (top bit set for the engine's own).
using ControlCommand = unsigned int;
// Animation plays that controls request (0x4000 show, 0x4001 hide, ...).
using AnimationPlay = unsigned int;
// Bit set passed to IControl::Update by a data binding.
using ControlUpdateMode = unsigned int;
// Link types between controls: 1 focus box, 2 scroll bar.
using ControlLink = unsigned int;

// Update modes of IControl::Update.
constexpr ControlUpdateMode kUpdateCurrentItem = 1;
constexpr ControlUpdateMode kUpdateCurrentField = 2;
constexpr ControlUpdateMode kUpdateStartItem = 4;
constexpr ControlUpdateMode kUpdateStartField = 8;
constexpr ControlUpdateMode kUpdateData = 16;
constexpr ControlUpdateMode kUpdateAll = 23;

// A control's data item or field of this value follows the binding's current item or field.
constexpr int kRelativeCurrent = static_cast<int>(0x80000000u);

// Widget attribute numbers.
enum AttrIndex {
  AttrNone = 0,
  AttrX = 1,
  AttrY = 2,
  AttrZ = 3,
  AttrWidth = 4,
  AttrHeight = 5,
  AttrOriginX = 6,
  AttrOriginY = 7,
  AttrXScale = 8,
  AttrYScale = 9,
  AttrAlpha = 17,
  AttrBlendMode = 18,
  AttrImage = 22,
};

}  // namespace peloxx
