// Value types shared across the engine.
#pragma once

#include <cstdint>

namespace peloxx {

// Bits per pixel: 1, 4, 8, 24 and 32 as source formats of peloCreateImage; 8 and 32 for surfaces.
enum ColorMode { ColorMode1 = 1, ColorMode4 = 4, ColorMode8 = 8, ColorMode24 = 24, ColorMode32 = 32 };

// 0 blend, 1 copy, 2 software palette blending on 8-bit devices. A widget's blend mode comes from
// its animation file as any byte: the type holds every such value (other values draw as the
// painters decide for an unknown mode), so reading one is never undefined.
enum BlendMode : unsigned int { BlendModeBlend = 0, BlendModeCopy = 1, BlendModeSoftware = 2 };

// Option bits of a scene (handed through by the root object): see pelo/scene.h.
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

// Widget attribute numbers, read and written through IDynamic::SetAttribute and GetAttribute by
// widgets, modifiers, transforms and controls. Values are int on the interface and narrowed to the
// field they land in (16-bit fields keep the low 16 bits, 8-bit fields the low 8 bits). A class
// ignores an index it does not answer and reads it as 0. Where two names share a number, the
// first is the widget's and the second the name a layer or a modifier gives the same slot. Any int is
// a valid AttrIndex (files and scripts name attributes by number).
enum AttrIndex : int {
  AttrNone = 0,
  AttrX = 1,                    // s16, position in the parent layer
  AttrY = 2,
  AttrZ = 3,                    // s16, depth added to the parent's for the paint order
  AttrDepth = 3,
  AttrWidth = 4,                // s16, size in layer units
  AttrHeight = 5,
  AttrOriginX = 6,              // s16, the hot spot that X and Y place
  AttrPivotX = 6,
  AttrOriginY = 7,
  AttrPivotY = 7,
  AttrXScale = 8,               // u16, 8.8 fixed point (256 = 1.0)
  AttrYScale = 9,
  AttrOffsetX = 10,             // s16, a pattern's tile origin; a layer's scroll position
  AttrScrollX = 10,
  AttrOffsetY = 11,
  AttrScrollY = 11,
  AttrClipLeft = 12,            // s16, a layer's clip window insets (write only)
  AttrClipTop = 13,
  AttrClipRight = 14,
  AttrClipBottom = 15,
  AttrColor = 16,               // u32
  AttrBlending = 17,            // u8, opacity 0 (transparent) to 255 (opaque)
  AttrAlpha = 17,
  AttrBlendMode = 18,           // u8, a BlendMode
  AttrBackColor = 19,           // u32, a layer's background
  AttrBackAlpha = 20,           // u8
  AttrImage = 22,               // u16, image number in the resource index
  AttrFrame = 23,               // u32
  AttrFont = 24,                // u16, font number in the resource index (texts, format widgets)
  AttrFontId = 24,
  AttrFontSize = 25,            // u16
  AttrGlyphScaleNumerator = 26, // u32, texts: glyphs widened by numerator / denominator
  AttrGlyphScaleDenominator = 27,
  AttrLinePitch = 29,           // u16, pixels between the tops of two rows
  AttrStringTable = 30,         // u16, string table in the resource index (0: the current one)
  AttrStringNumber = 31,        // u16, 1-based string number in that table (0: none)
  AttrStringId = 31,
  AttrLineNumber = 32,          // u16, texts: 0 the whole text, n its n-th line
  AttrTextFlags = 33,           // u32, TextFlag (pelo/text.h) or TextFormat (pelo/format.h)
  AttrTextFormat = 33,
  AttrPlacement = 34,           // u32, a sprite's placement (pelo/sprite.h)
  AttrArg1 = 35,                // i32 x 5, a format widget's arguments
  AttrArg2 = 36,
  AttrArg3 = 37,
  AttrArg4 = 38,
  AttrArg5 = 39,
  AttrRatio = 40,               // u16, a move-to modifier's ratio (256 = 1.0)
  AttrDistance = 41,            // s16, a perspective modifier's viewing distance
  AttrBorderWidth = 42,         // s16, a rectangle's border
  AttrBorderColor = 43,         // u32
  AttrBorderBlending = 44,      // u8
  AttrBorderBlendMode = 45,     // u8
  AttrTextValue1 = 46,          // u32, texts: kept for the caller
  AttrTextValue2 = 47,
};

}  // namespace peloxx
