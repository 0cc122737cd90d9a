// Inside libcaptiondraw: the graphics layer (ACG*), the text state of each caption type, the one
// lock, the conversion table and the diagnostics. The layer functions are exported for the tests;
// no other deliverable calls them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <thread>

#include "aribcc.h"
#include "ozmo.h"
#include "platform/clock.h"

extern "C" {

// 83 rows of 94 UCS-2 values (0: no character); generated at build time.
extern const uint16_t arib_unicode_map[83][94];

// ------------------------------------------------------------------ graphics layer

// One screen's scale between logical caption coordinates and physical plane pixels (16.16).
typedef struct CaptionScreenScale {
  int logical_width, logical_height;
  int physical_width, physical_height;
  int32_t x_factor, y_factor;        // physical x 65536 / logical
  int32_t x_inverse, y_inverse;      // logical x 65536 / physical
} CaptionScreenScale;

// The screen as the plane shows it: the caption's view of the plane record (its width rounded up
// to 16, the horizontal scale factor 1024 or 863 in scale_factor with 1024 << 16 vertically).
typedef struct CaptionScreenDevice {
  int xres, yres, plane, bpp;
  uint32_t flags;
  int start_x, start_y;
  uint32_t scale_factor;
} CaptionScreenDevice;

int ACGInit(int plane0, int x0, int y0, int width0, int height0, int plane1, int x1, int y1, int width1, int height1);
int ACGCreateScreen(int screen, int width, int height);
int ACGDestroyScreen(int screen);
int ACGSetResolution(int format);
int ACGSetScaleFactor(int screen, int vertical, int horizontal, int fifo_level);
int ACGNewWindow(int screen, int width, int height);
int ACGDelWindow(int screen);
int ACGSetAribPalette(int screen);
// For the display fuzz target, which starts and stops the library for every input: with `once` set,
// ACGSetAribPalette writes the caption palette (193 entries, 772 register writes on the board, the
// same every time) to the board once and takes later loads as done. What else writes the plane's
// palette (flash colours, bitmap palettes) is written as always. 0 writes every load (the default).
void ACGSetAribPaletteOnce(int once);
int ACGSetPalette(int screen, const OzmoPaletteEntry* entries, int first, int count);
int ACGFillRect(int screen, int x, int y, int width, int height, CaptionColour colour);
int ACGFillWindow(int screen, int x, int y, int width, int height, CaptionColour colour);
int ACGShowWindow(int screen, int x, int y, int width, int height, int source_x, int source_y, int keyed);
int ACGBlockMove(int screen, int source_x, int source_y, int width, int height, int x, int y);
int ACGRollupStart(int screen);
int ACGRollup(int screen, int x, int width, int destination_y, int source_y, int height, CaptionColour colour,
              int speed);
int ACGRollLeft(int screen, int x, int y, int width, int height, int distance, CaptionColour fill, int speed);
int ACGDrawLine(int screen, int x1, int y1, int x2, int y2, CaptionColour colour);
int ACGSetFGColor(int screen, CaptionColour colour, int flash, int unused);
int ACGSetBGColor(int screen, CaptionColour colour);
int ACGSetMidColor(int screen, CaptionColour half_fg, CaptionColour half_bg);
int ACGSetEdgeColor(int screen, CaptionColour colour);
int ACGSetFlashBGColor(int screen, CaptionColour fg, CaptionColour bg);
int ACGSetFlashOpaqu(int screen, int same_opacity, int alpha);
int ACGSetUnderline(int screen, int on);
int ACGSetOrnament(int screen, int kind);
int ACGSetPrintDirection(int screen, int vertical);
int ACGSetFontScale(int screen, int size);
int ACGSetFontSize(int screen, int dots);
int ACGTextOut(int screen, int x, int y, const uint16_t* characters, int count, int target, int spacing);
int ACGTextOutEUC(int screen, int x, int y, const char* text, int length);
int ACGGetTextSize(int screen, int* width, int* height);
int ACGSysMem2FBCopy(int screen, const uint8_t* pixels, int width, int height, int bpp, int pitch, int x, int y);
int ACGDrawFontBitmap(void);
int AribColor2Index(CaptionColour colour, int flash);
int RGB2Index(int red, int green, int blue, int alpha);
int ACGGetAribPalette(int index, CaptionColour* out);
int print_ozmo_dev(const __dev_info* device);

// Ends the layer (windows, context) so that ACGInit may run again.
void ACGExit(void);

// For the tests and the text layer: the screen's scale and device record, its plane record and
// window surface (null when none).
const CaptionScreenScale* ACGScreenScale(int screen);
const CaptionScreenDevice* ACGScreenDevice(int screen);
__dev_info* ACGScreenSurface(int screen);
__dev_info* ACGWindowSurface(int screen);
// The caption palette as loaded (193 entries).
void ACGAribPaletteEntries(OzmoPaletteEntry out[193]);

// The font file the captions draw with.
extern const char* const kCaptionFontFile;

// ------------------------------------------------------------------ bitmaps and sounds

void* horizontal_scroll_thread_func(void* argument);

// Draws the picture set with put_png_data into a screen's window at (x, y): 0, or -1 when the
// picture or the copy failed (no window).
int decode_draw_png(int screen, int x, int y);
void put_png_data(const uint8_t* data, uint32_t length);
void put_png_flash_color(const uint8_t* list, int count);
int AribCC_PlayRomSound(int number, int unused);
int AribCC_RomSoundReadCallback(uint8_t* buffer, int length);
void AirbCC_RomSoundStopCallback(int status);

}  // extern "C"

namespace aribcc {

// The lock over both text states, the graphics layer and the scroll hand-over. Operations nest
// (a text run presents, which rolls up), so a thread may hold it several times; waits release every
// hold of the calling thread and take them back afterwards. While a thread holds it, it holds the
// graphics engine's semaphore from its first engine operation on (a lazy batch,
// Corv_Ozmo_BeginLazyBatch): taken after the lock, given back before it, and given up during the
// waits, so the scroll thread and other processes draw while the lock's holder waits. Nothing under
// the lock may end the engine (Corv_Ozmo_Destroy).
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};
// Sleeps on the platform clock with the caller's holds of the lock released.
void SleepUnlocked(uint64_t us);
// Waits at a point (up to `us`) with the caller's holds released; see plat::Clock::Wait.
void WaitUnlocked(plat::WaitPoint& point, uint64_t seen, uint64_t us);

// Diagnostics to standard output.
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintError(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));


// ------------------------------------------------------------------ text state

struct ScrollCell {
  uint16_t character;
  uint8_t flash, underline, ornament, size;
  CaptionColour fg_colour, half_fg_colour, bg_colour, half_bg_colour, edge_colour;
};

struct DrcsPattern {
  uint8_t code1, code2, depth, width, height;
  uint8_t* pattern;
  DrcsPattern* next;
};

constexpr int kDrcsGroups = 2;
constexpr int kDrcsSets = 16;
constexpr int kDrcsMaxDots = 36;

struct CaptionTextState {
  uint8_t flash, underline, ornament, char_spacing, line_spacing, dot_height, dot_width, size, polarity, repeat,
      scroll_mode, scroll_speed, rollup_count, rollup, code_set;
  CaptionColour fg_colour, half_fg_colour, bg_colour, half_bg_colour, edge_colour;
  uint8_t enclosure[4];  // bottom, right, top, left
  uint16_t pos_x, pos_y, rows_per_window;
  uint16_t text[256];
  uint16_t text_len;
  uint32_t gr_set, gl_set;
  uint32_t g_sets[4];
  ScrollCell scroll_cells[64];
  uint16_t scroll_count;
  int16_t bitmap_x, bitmap_y;
  CaptionColour screen_colour, raster_colour;
  uint16_t win_x, win_y, win_width, win_height, screen_width, screen_height;
  uint32_t direction;
  uint8_t window_moved, has_content, scroll_done;
  std::thread scroll_thread;
  DrcsPattern* drcs[kDrcsGroups][kDrcsSets];
  int drcs_count[kDrcsGroups];
};

// The state of a caption type, or null (with the error line) for a bad type.
CaptionTextState* GetAribText(int type);
// Sets a state to the defaults of CC_Arib_text_init (keeps its DRCS lists).
void ResetTextState(CaptionTextState* s);

// Library-wide state.
extern volatile uint8_t g_scroll_cancel[2];  // stop the horizontal scroll of a type
extern bool g_presentation;   // something was drawn or cleared since the last presentation
extern int g_last_swf_type;   // -1: none yet

// Text layer.
struct Cell {
  int width, height;
};
// The character cell of a type at its size (or at `size` when given); false when the size gives
// none.
bool get_char_cell(const CaptionTextState* s, bool with_spacing, Cell* cell, int size = -1);
void reset_active_position(CaptionTextState* s);
void FreeDrcs(CaptionTextState* s, int group);
// Cancels a running horizontal scroll of a type and waits for its thread (the lock held by the
// caller is released while waiting). `message` is printed at each 30 ms step.
void CancelScroll(int type, const char* message);
// Joins the scroll thread of a type once it has ended (called with the lock not held).
void JoinScrollThreads();
void StopRomSound();

// Converts one run of bytes by the type's designations into UCS-2 (exposed for the tests and the
// fuzz target): the characters, and for each the code set it came from.
int ConvertAribText(CaptionTextState* s, const uint8_t* bytes, int length, uint16_t* out, uint8_t* code_sets,
                    int capacity);

// Bitmap decoding without drawing (the fuzz target's door): 8-bit pixels of the PNG at `data`, or
// false (with its line) when the picture is refused. `flash` maps palette pixels to flashing
// entries.
struct DecodedPicture {
  int width = 0, height = 0, pitch = 0, bpp = 8;
  uint8_t* pixels = nullptr;  // malloc'd
};
bool DecodeCaptionPng(const uint8_t* data, uint32_t length, const uint8_t* flash, int flash_count,
                      DecodedPicture* out, OzmoPaletteEntry* palette, int* palette_count);

}  // namespace aribcc
