// The graphics hardware of the simulated board: the four OSD planes, the 2D engine, and the
// compositor that shows the visible planes over a video layer (as a PNG file).
//
// Like every model, these live in the board's physical space (sim/physmem.h): plane registers,
// palettes, colour keys and engine registers are bytes of the shared physical-memory file, so any
// process of the board (the screenshot tool included) sees what the drivers programmed. A process
// that drives the hardware (the blitter driver, the graphics engine) attaches the models to its own
// register bus first, with AttachGraphics(); without them, register writes are plain stores and
// nothing is drawn.
//
// ---------------------------------------------------------------- OSD planes
// Plane n's 256-byte register window is at kPlaneBankPhys + 0x100 n (the chips with per-plane
// windows reach it there directly). The other chips share the window at kPlaneWindowPhys: its byte
// 0x2E is the plane index register (bits 0-2 select the plane whose registers the rest of the
// window shows; selections 4-7 show plain storage). Palette data port: writing register 0x20 sets
// the palette index; each byte written to 0x21 fills red, green, blue, alpha of that entry in turn,
// then the index moves on (the byte order within an entry is kept per process). Register 0x22 (the
// handshake) reads 0. Palettes are kept at kPaletteRamPhys + 0x400 n, four bytes an entry
// {R, G, B, A}. The colour-key block: index port kKeyIndexPhys, data port kKeyIndexPhys + 1;
// register i is kept at kKeyRegsPhys + i (0x70 control, 0x71-0x74 mode and colour of planes 1-3,
// 0x75-0x78 those of plane 0).
//
// Attribute palettes (the captions' flashing colours). With bit 0 of plane register 0x27 set, the
// fourth byte of each of that plane's palette entries is an attribute byte instead of an alpha:
// bits 0-6 the opacity in 128ths (0x7F opaque, 0x40 half, 0 transparent), bit 7 flashing. A
// flashing entry holds two 4-bit colours in each of red, green and blue: the low nibbles are the
// first colour (its opacity the entry's own), the high nibbles the second, each widened to 8 bits
// by repeating it (v x 17). The second colour's opacity is the entry's own too unless bit 4 of
// plane register 0x28 is set; then it is the 7-bit value of register 0x28 bits 0-3 (high bits) and
// register 0x2A bits 3-5 (low bits), as the Tarq family's plane driver keeps it. The plane flashes
// between the two colours; Compose shows the phase the scene asks for (Scene::flash_phase).
//
// ---------------------------------------------------------------- the 2D engine
// Registers at kEngineRegsPhys (byte offsets, 32-bit accesses); writing the control register (36)
// runs the operation it names, at once, on the frame-buffer memory. Command word (40), control word
// (36) and the other registers are as the graphics engine programs them; where the engine leaves a
// detail to the hardware, this model does:
//   - depth code (control bits 8-9): 0 = 8, 1 = 16, 2 = 32 bits per pixel; pixels little-endian.
//   - base words (80, 84): ((phys >> 4) & 0x3FFFFF) + (pitch << 18), the pitch a multiple of 16:
//     bits 0-21 address 16-byte units, bits 22-31 hold the pitch in 16-byte units (at most 16368
//     bytes). Command bit 28 (29) adds 64 MiB to the destination (source).
//   - operations: 1 rectangle, 2 point, 4 line. A rectangle takes its source from device memory
//     (command bit 2), from the solid foreground colour (bit 14: register 88 is then both source and
//     brush), or from the pixel data port (neither): the operation then waits (status bit 7 busy)
//     until it has received its pixels, and words written with no operation waiting are dropped.
//   - data-port streams: pixels at the destination depth, packed from bit 0 of each word (8 bpp:
//     four a word, first in bits 0-7; 16 bpp: two, first in bits 0-15); every row starts a new word.
//     With 1-bit expansion (command bit 22) the words carry bytes, first byte in bits 0-7, rows of
//     (bit offset + width + 7) / 8 bytes back to back, leftmost pixel in bit 7, the bit offset in
//     command bits 24-26; 1 bits take register 44, 0 bits register 48. With source conversion
//     (register 16 bit 31) every word is one pixel through path 1, or two (path 1, then path 2)
//     when both paths are on. A run of words written to the port at once (sim::WriteRep32) is
//     taken as that many single writes, under one lock.
//   - source conversion: a 3-bit selector 0-3 takes that byte of the word, 4-7 byte (selector - 4)
//     of the alternative data (20); an off path 1 selects bytes 3, 2, 1, 0. The offset vector's
//     bytes (24) are signed. Byte-sign flag k (register 16 bit 26 + k) set: input k is the byte plus
//     its offset, unclipped; clear: the byte plus its offset wrapped to a signed byte (so 0x80
//     centres chroma). Result byte k = (sum over j of M[k][j] x input j + 0x8000) >> 16, clipped to
//     0-255, with M[k][j] in register 128 + 4 ((3 - k) 4 + 3 - j); result byte k lands in pixel
//     bits 8k-8k+7.
//   - brush: line style (command bit 15; register 68 bit 15 - (i mod 16) for the i-th pixel of a
//     line: 1 = register 88, 0 = register 92), else the solid foreground (bit 14, and points and
//     lines), else a mono pattern (bit 5; index in bits 18-20: 0-5 built-in hatches, 7 the user
//     pattern in pattern words 0-1), else a colour pattern from the pattern words at the
//     destination depth (8 x 8 pixels packed like the data port). Mono rows: row r is bits
//     31 - 8 (r mod 4) downwards of word r / 4, leftmost pixel first; 1 = register 88, 0 = register
//     92. Patterns align to destination x, y modulo 8. Pattern words 0-31 are registers 128-252; a
//     register written again before the next operation fills word 32 + i (the second pass of a
//     32-bit colour pattern).
//     Built-in hatches: 0 horizontal, 1 vertical, 2 forward diagonal (\), 3 backward diagonal (/),
//     4 cross, 5 diagonal cross.
//   - clipping (command bit 30): rectangle left, top (72) to right, bottom (76) with right and
//     bottom exclusive; mode bit 31 clear draws inside, set draws outside.
//   - source colour key (bit 12): a source pixel equal to the key (register 48, or register 44 with
//     mode bit 13) is not drawn. Destination colour key (bit 16): only pixels whose destination
//     equals register 52 are drawn (mode bit 17: only those that differ).
//   - ROP3 (control bits 24-31) on brush, source and destination, unless blending is on.
//   - alpha (32-bit destinations only; an alpha field is bits 24-31, or bits 24-27 on the chips
//     whose engine keeps a 4-bit alpha). Command bit 7: source colour from the source pixel when
//     command bits 3-4 are set, else register 100 bits 0-23; source alpha register 100 bits 24-31
//     with control bit 4, else the source pixel's. Destination factor: register 96 bits 24-31 with
//     control bit 5, else 255 - source alpha; result (S As + D Ad + 127) / 255 per channel, result
//     alpha register 112. Control bit 6: source over the destination with its own alpha (colour
//     and alpha composed). New mode (register 192 bit 31, reached with register 16 bit 30):
//     operation register 196 bits 24-31: 0 source-over, 1 source, 2 destination, 3 destination-over,
//     4 source-in, 5 destination-in, 6 source-out, 7 destination-out, 8 source-atop, 9
//     destination-atop, 10 xor, 11 clear; colour from register 100 with bit 15; alpha scales
//     (mode 0 multiply, 1 replace with the scale, 2-3 the constant alpha of register 100).
//   - byte mask (control bit 22, 32-bit destinations): bytes k with bit 18 + k set are written.
//   - scaling (control bit 14 with register 116 bit 30 or 31, device sources): the destination
//     size is register 64, the source size register 116 (bits 12-23 width, 0-11 height); pixel i
//     takes source column (i x factor 120) >> 16, nearest neighbour.
//   - lines: start 56, 60 = (minor - major) << 16 + minor, 64 = error << 16 + major, octant in
//     command bits 8-10; major + 1 pixels.
//   - rectangles wider or taller than 4096 are refused; pixels outside DRAM are never touched.
//   - the engine reset (bit 2 of the 16-bit register kEngineResetPhys going to 0) drops a waiting
//     operation and clears the busy bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simgfx {

constexpr uint32_t kPlaneWindowPhys = 0x15021200;
constexpr uint32_t kPlaneBankPhys = 0x1550C000;
constexpr uint32_t kPaletteRamPhys = 0x1550E000;
constexpr uint32_t kKeyIndexPhys = 0x1502107E;
constexpr uint32_t kKeyRegsPhys = 0x1550D000;
constexpr uint32_t kPlaneEnablePhys = 0x15021404;
constexpr uint32_t kPlaneEnableLatePhys = 0x15508104;
constexpr uint32_t kEngineRegsPhys = 0x15025000;
constexpr uint32_t kEngineDataPortPhys = 0x15100000;
constexpr uint32_t kEngineResetPhys = 0x1B000038;

// ---------------------------------------------------------------- the logo plane
// The video processor's own picture plane that the boot-logo program fills: shown below the OSD
// planes when bit 6 (kLogoEnableBit) of the plane-enable register is set. Its frame buffer is
// frame buffer 0 (kLogoFbAddrPhys: three bytes, high first, the address in 16-byte units), its
// place and size window 0 (registers 5-10 of the register page kLogoWindowPhys where the display
// layer writes them: x in 5 and 6 bits 0-3, right edge in 6 bits 4-7 and 7, y in 8 and 9 bits 0-3,
// bottom edge in 9 bits 4-7 and 10). Pixels are 4:2:2 YCbCr, two pixels in four
// bytes U Y0 V Y1, lines of width x 2 bytes, converted with the BT.601 studio-range matrix.
constexpr uint8_t kLogoEnableBit = 0x40;
constexpr uint32_t kLogoFbAddrPhys = 0x150210A1;
constexpr uint32_t kLogoWindowPhys = 0x15021000;

// Attaches the plane and engine models to this process's register bus (once; later calls return
// true at once). False when a block cannot be attached (another model holds its registers).
bool AttachGraphics();
void DetachGraphics();

struct EngineStats {
  uint64_t operations = 0;     // operations started
  uint64_t pixels = 0;         // pixels written
  uint64_t words = 0;          // data-port words taken by an operation
  uint64_t dropped_words = 0;  // data-port words with no operation waiting
  uint64_t refused = 0;        // operations refused (unknown operation or depth, too large)
  uint64_t aborted = 0;        // waiting operations ended by a new start or a reset
  uint64_t resets = 0;
};
EngineStats GetEngineStats();

// The register writes the engine saw, for register-level tests: 32-bit writes to the register
// window (byte offset) and to the data port (offset 0xDB000, its place in the driver's mapping),
// in order, while recording is on. Turning recording on empties the log.
struct EngineWrite {
  uint32_t offset;
  uint32_t value;
};
void RecordEngineWrites(bool on);
std::vector<EngineWrite> TakeEngineWrites();

// Whether the engine writes its operations' pixels into memory (on until turned off). Off, every
// operation is started, checked, refused or aborted and takes its data-port words as when on, and
// its busy bit and counters but `pixels` move the same; memory is left as it was. For a program
// that drives the whole drawing path but never looks at a picture.
void SetEngineDrawing(bool on);

// A plane as its registers describe it.
struct PlaneState {
  bool enabled = false;  // the plane's bit in the plane-enable register
  bool on = false;       // plane register 0x1F bit 0
  int bpp = 0;           // 1, 4, 8, 16 or 32
  uint32_t start = 0;    // physical address of the first pixel
  uint32_t pitch = 0;    // bytes per line
  int width = 0, height = 0;                  // source size
  int x = 0, y = 0;                            // position on the screen
  int display_width = 0, display_height = 0;  // size on the screen
  int source = 0;        // source select (the plane the slot shows) on the chips that have it
  uint8_t reg[256] = {};
};
PlaneState ReadPlane(int plane);
// Palette entry as 0xAARRGGBB.
uint32_t PaletteEntry(int plane, int index);

struct ColorKeyState {
  bool enabled = false;
  uint32_t rgb = 0;  // 0x00RRGGBB
  uint8_t mode = 0;
};
ColorKeyState ReadColorKey(int plane);

// Alpha bits of 32-bit pixels on this board's chip: 8 (bits 24-31) or 4 (bits 24-27).
int AlphaBits();

// 8-bit RGB picture, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {  // 0xRRGGBB
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
};

// What the screen shows: the video layer (a picture of the screen's size, or one colour), then
// the four plane slots from bottom to top. On the chips with source select, slot n shows the plane
// its register 0x00 bits 12-15 name (a plane named by several slots is drawn once, in the highest);
// on the others slot n shows plane n. A plane is drawn when it is enabled and on, scaled to its
// display size (nearest neighbour); pixels matching its enabled colour key are transparent. Pixel
// alpha: 16 bpp bit 15 (1 opaque), 32 bpp the alpha field, palettes their alpha byte (its low four
// bits on the 4-bit-alpha chips) or, on a plane with an attribute palette, the attribute's
// opacity (x 255 / 127) and colour of the flash phase shown; alpha 254 and 255 are opaque, lower values mix value / 255 of the
// plane. Sub-byte pixels: 4 bpp high nibble first, 1 bpp bit 7 first.
struct Scene {
  int width = 720;
  int height = 480;
  uint32_t video_rgb = 0x000000;
  const Image* video = nullptr;  // used when it has the scene's size
  int flash_phase = 0;           // flashing palette entries: 0 the first colour, 1 the second
};
Image Compose(const Scene& scene);

// PNG files (8-bit RGB). False on failure.
bool WritePng(const std::string& path, const Image& image);
bool ReadPng(const std::string& path, Image* image);

}  // namespace simgfx
