// The display port: everything the engine draws reaches the screen through these classes.
//
// A Canvas is an off-screen surface of the graphics engine (a scene's back buffer); a View is one
// OSD plane (plane 8 + n for scene n + 1), optionally with a second surface for double buffering;
// a Palette is a table of 256 colours that an 8-bit view loads into its plane. Each drawing target
// has two faces: the counted interface scenes hold (ICanvas, IView, pelo/interfaces.h) and the
// plain CanvasBase through which painters and copies reach the graphics engine's device record.
//
// Colour words: on 8-bit targets the palette index; on 32-bit targets the low 24 bits are the
// colour and the top bits the alpha in the chip's format (7 bits in bits 25-31 with feature bit
// 0x10000 of g_ge_features_inOzmo, else 4 bits in bits 24-27). PackColour makes one.
//
// Plane records on this board. The graphics engine takes a plane record's width and height as the
// size shown on the screen (and of the plane's surface) and its scale word as the size of the
// picture read from the surface: (height << 16) | width shows it 1:1. A view keeps its picture at
// its own width x height and shows it 1:1 until Show asks for another screen size; it can enlarge
// its picture but not shrink it (the plane's surface is the shown size). The records a view hands
// the engine for its plane carry kPlaneRecordMark in mapFlags (set-up then copies the plane's
// surface record over the plane record).
//
// Used on the UI thread, inside the engine critical section.
#pragma once

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/types.h"

struct __dev_info;

namespace peloxx {

// What a view's plane records carry in their mapFlags word (beside the surface size).
constexpr int kPlaneRecordMark = 16384;

// A 32-bit colour word for the chip: `colour`'s low 24 bits with `blending` (255 opaque) as alpha.
unsigned int PackColour(unsigned int colour, unsigned char blending);

// The device record behind a drawing target.
class CanvasBase {
 public:
  virtual bool IsAvailable() = 0;
  // The record to draw into, or null.
  virtual __dev_info* GetDevice() = 0;

 protected:
  ~CanvasBase() = default;
};

// The device face of an engine canvas or view (null for anything else).
inline CanvasBase* AsCanvasBase(ICanvas* canvas) { return dynamic_cast<CanvasBase*>(canvas); }

// One colour as Palette copies it from memory.
struct PaletteEntry {
  unsigned char red = 0, green = 0, blue = 0, blending = 0;
};

class Canvas : public CanvasBase, public PELOObject<ICanvas, Canvas> {
 public:
  Canvas(short width, short height, ColorMode mode);
  ~Canvas();

  bool IsAvailable() override { return device_ != nullptr; }
  __dev_info* GetDevice() override { return device_; }
  ColorMode GetColorMode() override { return mode_; }
  short GetWidth() override { return width_; }
  short GetHeight() override { return height_; }
  int Clear(short x, short y, short width, short height, unsigned int colour, unsigned char blending) override;
  int Copy(short x, short y, ICanvas* source, short sourceX, short sourceY, short width, short height) override;
  void SetBlendMode(BlendMode mode) override { blendMode_ = mode; }

 private:
  ColorMode mode_;
  short width_, height_;
  __dev_info* device_ = nullptr;
  BlendMode blendMode_ = BlendModeBlend;
  int surfaceId_ = -1;
  int context_ = -1;
};

class View : public CanvasBase, public PELOObject<IView, View> {
 public:
  // `plane` is the scene's plane index (0 for plane 8).
  View(unsigned char plane, short width, short height, ColorMode mode, bool doubleBuffered);
  ~View();

  bool IsAvailable() override { return available_; }
  // The buffer that is not on the screen (the plane's own buffer for a single-buffered view).
  __dev_info* GetDevice() override;
  ColorMode GetColorMode() override { return mode_; }
  short GetWidth() override { return width_; }
  short GetHeight() override { return height_; }
  int Clear(short x, short y, short width, short height, unsigned int colour, unsigned char blending) override;
  // Copies onto the plane's own buffer.
  int Copy(short x, short y, ICanvas* source, short sourceX, short sourceY, short width, short height) override;
  void SetBlendMode(BlendMode mode) override { blendMode_ = mode; }
  // The plane is set up again only when the position or the shown size changed. A size of 0, or
  // one smaller than the picture, is reported and changes nothing (-1).
  int Show(short x, short y, short width, short height) override;
  int Hide() override;
  void Flip() override;
  void SetPalette(IPalette* palette) override;
  void SetPalette(IPalette* palette, unsigned short brightness, unsigned short opaqueBlending,
                  unsigned short translucentBlending) override;
  void SetPaletteEntry(unsigned char index, unsigned char red, unsigned char green, unsigned char blue,
                       unsigned char blending) override;
  // The display offers no scan position: returns at once.
  void WaitVSync() override {}

  // True once after Show set the plane up on another surface or another line length: what the
  // view showed is gone and must be drawn again (the scene repaints everything).
  bool TakePictureLost();

  unsigned int GetPlaneId() const { return planeId_; }
  bool IsDoubleBuffered() const { return doubleBuffered_; }
  bool IsBackShown() const { return backShown_; }
  const __dev_info* GetPlaneRecord() const { return plane_; }
  const __dev_info* GetBackDevice() const { return back_; }

 private:
  void LoadPalette(IPalette* palette, bool scaled, unsigned short brightness, unsigned short opaqueBlending,
                   unsigned short translucentBlending);
  // A second surface for the plane's current size; false (reported) when none can be had.
  bool MakeBackSurface();

  ColorMode mode_;
  short width_, height_;
  BlendMode blendMode_ = BlendModeBlend;
  unsigned int planeId_;
  __dev_info* plane_;        // the plane's record, owned
  __dev_info* back_ = nullptr;
  int backSurfaceId_ = -1;  // the second surface, -1 for none
  bool doubleBuffered_;
  bool backShown_ = false;
  bool available_ = false;
  bool pictureLost_ = false;
};

class Palette : public PELOObject<IPalette, Palette> {
 public:
  static constexpr unsigned int kColors = 256;
  static constexpr unsigned int kFileSize = kColors * 4;

  // From a palette file: 256 records of blending, red, green, blue. A file that cannot be opened
  // gives a palette of 0 colours (not available); a short file is reported and the entries it
  // does not hold are 0.
  explicit Palette(const char* path);
  // From 256 entries in memory (null: every entry 0).
  explicit Palette(const PaletteEntry* entries);
  ~Palette();

  bool IsAvailable() const { return count_ > 0; }
  unsigned int GetColorCount() override { return count_; }
  unsigned char GetColorRed(unsigned char index) override { return index < count_ ? entries_[index].red : 0; }
  unsigned char GetColorGreen(unsigned char index) override { return index < count_ ? entries_[index].green : 0; }
  unsigned char GetColorBlue(unsigned char index) override { return index < count_ ? entries_[index].blue : 0; }
  unsigned char GetColorBlending(unsigned char index) override {
    return index < count_ ? entries_[index].blending : 0;
  }

 private:
  PaletteEntry entries_[kColors];
  unsigned int count_ = 0;
};

// Reads a palette file's bytes into 256 entries; the records past the end of `data` are 0. The
// number of whole records found.
unsigned int ReadPaletteFile(const unsigned char* data, unsigned int size, PaletteEntry* entries);

// Creators: the object with a reference count of 0, or null when its surface or plane could not
// be set up.
ICanvas* peloCreateCanvas(short width, short height, ColorMode mode);
// Copies w x h pixels of the canvas from (fromX, fromY) to (x, y) unblended; the two areas may
// overlap (the engine reads the source before it writes). False when the canvas has no surface or
// the engine refused.
bool peloMoveArea(ICanvas* canvas, short x, short y, short w, short h, short fromX, short fromY);
// While a drawing batch of this thread lasts, its draws take the 2D engine once rather than one
// at a time; other threads and programs draw when it ends. Batches nest.
void peloBeginDrawing();
void peloEndDrawing();
IView* peloCreateView(unsigned char plane, short width, short height, ColorMode mode, bool doubleBuffered);
// The palette most recently loaded into any view (held once more), or null.
PELOObjPtr<IPalette> peloGetCurrentPalette();

}  // namespace peloxx
