// Software blending on 8-bit (palette) planes, for the painter's blend mode 2.
//
// The 2D engine cannot blend palette indices, so the UI assumes that an 8-bit plane holds the fixed
// reference palette of 188 colours below, turns true colours into its indices and combines a source
// index with the index already in the frame buffer pixel by pixel:
//
//   index 0          fully transparent black
//   indices 1-48     translucent (about 30 % transparent): 1 + b + 2 r + 8 g, with red r in 0..3
//                    (0x00, 0x55, 0xAA, 0xFF), green g in 0..5 (0x00 to 0xFF by 0x33), blue b in 0..1
//   indices 49-52    opaque greys 0x2A2A2A, 0x555555, 0xAAAAAA, 0xD4D4D4
//   indices 53-187   opaque colour cube: 53 + 27 R + 3 G + B, with R in 0..4 (0x00, 0x3F, 0x7F, 0xBF,
//                    0xFF), G in 0..8 (0x00 to 0xFF by 0x20, 0x1F first), B in 0..2 (0x00, 0x7F, 0xFF)
//
// The two drawing helpers write the device's frame buffer with the CPU (after waiting for the 2D
// engine to go idle) and clip what they draw to the device. They serve 8-bit devices only; any
// other depth is left alone. The colour and blend caches are unprotected: call these on the thread
// that paints the UI.
#pragma once

#include <cstdint>

struct __dev_info;

extern "C" {

// The reference palette's index nearest to a true colour (alpha in bits 24-31, 255 opaque).
unsigned char OSD_FindNearestColourIndex(uint32_t colour);
// Replaces the index at `pixel` with palette colour `source` put over it.
void OSD_BlendPixels(unsigned char* pixel, unsigned char source);
// Blends width x height indices of `bitmap` (rows `rowLength` bytes apart, starting at column
// sourceX of row sourceY) over the device from (x, y).
void MHEG_draw_bitmap(struct __dev_info* device, int x, int y, int rowLength, int width, int height,
                      unsigned char* bitmap, int sourceX, int sourceY);
// Blends index colour & 0xFF over the inclusive rectangle.
void MHEG_displayRectangle(struct __dev_info* device, int left, int top, int right, int bottom, int colour);

}  // extern "C"

namespace peloxx {
// The 32-bit word (transparency in bits 24-31, red, green, blue) the helpers keep for an index of
// the reference palette; 0 for the unused indices 188-255.
uint32_t ReferencePaletteWord(unsigned char index);
}  // namespace peloxx
