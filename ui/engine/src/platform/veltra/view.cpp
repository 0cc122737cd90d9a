// Views: OSD planes of the graphics engine, single- or double-buffered, and their palettes.
#include <algorithm>
#include <new>

#include "pelo/display.h"
#include "platform/veltra/ozmo.h"

namespace peloxx {
namespace {
// Drives one hardware plane through its device record and, for a double-buffered view, a second
// surface. Drawing goes to the device that is not shown, and Flip points the plane at it and swaps
// the roles; with a single buffer both roles fall to the plane's own record. Show may enlarge the
// plane, which can replace its buffer; the view then remembers that the picture is lost until
// someone asks. Palettes go to the hardware entry by entry, optionally scaled.
constexpr char kPeloSource[] = "src/platform/veltra/view";

// The palette most recently loaded into any view.
PELOObjPtr<IPalette> g_currentPalette;

// The scale word that shows a picture of width x height 1:1 (the engine reads it as the picture's
// size).
uint32_t PictureScale(short width, short height) {
  // 1280 x 720 gives 0x02D00500. The casts through uint16_t keep the sign bits of a negative width
  // out of the height's half.
  return (static_cast<uint32_t>(static_cast<uint16_t>(height)) << 16) | static_cast<uint16_t>(width);
}

// What the plane scans out for a record.
uint32_t PhysicalAddress(const __dev_info* record) {
  // The offset of the buffer within the mapped frame memory is the same in physical memory, so it
  // is added to the physical base.
  return static_cast<uint32_t>(record->buffer - record->baseFB) + record->basePhyFB;
}

}  // namespace

View::View(unsigned char plane, short width, short height, ColorMode mode, bool doubleBuffered)
    : mode_(mode), width_(width), height_(height), planeId_(plane + 8u), doubleBuffered_(doubleBuffered) {
  plane_ = new (std::nothrow) __dev_info();
  if (!plane_) {
    PELO_REPORT(EOutOfMemory());
    doubleBuffered_ = false;
    return;
  }
  plane_->width = width;
  plane_->height = height;
  plane_->planeId = static_cast<int32_t>(planeId_);
  plane_->bpp = mode;
  plane_->planeX = 0;
  plane_->planeY = 0;
  plane_->planeScale = PictureScale(width, height);
  plane_->surfId = 0;
  plane_->mapFlags = kPlaneRecordMark;
  const int result = Corv_Ozmo_ReInitHW(plane_);
  // Results 1 and 2 both count as success; any other leaves the view unavailable but still
  // constructed.
  available_ = result == 1 || result == 2;
  if (!available_) PELO_REPORT(EGraphicFailure(result, EGraphicFailure::kAllocateResource));

  if (doubleBuffered_ && !MakeBackSurface()) doubleBuffered_ = false;  // drawn and shown in one buffer
  // From here on back_ is never a separate surface unless doubleBuffered_ is set, which the
  // destructor and Flip rely on.
  if (!doubleBuffered_) back_ = plane_;
}

View::~View() {
  // The second surface is given back by its id and its record is not deleted here; a
  // single-buffered view's back_ is plane_ itself, freed once below.
  if (doubleBuffered_ && backSurfaceId_ >= 0) Corv_Ozmo_FreeSurf(backSurfaceId_);
  delete plane_;
}

bool View::MakeBackSurface() {
  __dev_info* back = nullptr;
  // Sized from the plane's record, which Show may have enlarged, while the scale below stays the
  // view's own picture size.
  const int id = Corv_Ozmo_NewSurf(plane_->width, plane_->height, mode_, &back);
  if (id < 0 || !back) {
    PELO_REPORT(EGraphicFailure(-1, EGraphicFailure::kAllocateResource));
    back_ = nullptr;
    backSurfaceId_ = -1;
    return false;
  }
  back->planeId = static_cast<int32_t>(planeId_);
  back->planeX = 0;
  back->planeY = 0;
  back->planeScale = PictureScale(width_, height_);
  back->mapFlags = kPlaneRecordMark;
  back_ = back;
  backSurfaceId_ = id;
  return true;
}

// The device to draw into: the one the plane is not showing. In a single-buffered view both are
// plane_.
__dev_info* View::GetDevice() { return backShown_ ? plane_ : back_; }

int View::Clear(short x, short y, short width, short height, unsigned int colour, unsigned char blending) {
  __dev_info* device = GetDevice();
  if (!device || width <= 0 || height <= 0) return 0;
  // Blending is packed into the word only in 32-bit mode; in other modes the colour goes through
  // unchanged and blending is ignored.
  const unsigned int word = mode_ == ColorMode32 ? PackColour(colour, blending) : colour;
  // The rectangle's last corner is inclusive: x = 5 with width 10 covers 5 to 14.
  return Corv_Ozmo_DrawRect(device, x, y, x + width - 1, y + height - 1, word);
}

int View::Copy(short x, short y, ICanvas* source, short sourceX, short sourceY, short width, short height) {
  CanvasBase* base = AsCanvasBase(source);
  __dev_info* from = base ? base->GetDevice() : nullptr;
  if (!from || !plane_) return 0;
  return Corv_Ozmo_Bitblt(plane_, x, y, width, height, from, sourceX, sourceY);
}

int View::Show(short x, short y, short width, short height) {
  if (!plane_) return -1;
  // The plane may be shown at the picture's size or larger, never smaller.
  if (width <= 0 || height <= 0 || width < width_ || height < height_) {
    PELO_REPORT(EInvalidSize("showing a view", width, height));
    return -1;
  }
  const uint32_t scale = PictureScale(width_, height_);
  if (x != plane_->planeX || y != plane_->planeY || width != plane_->width || height != plane_->height ||
      scale != plane_->planeScale) {
    // Kept for the comparison after the re-initialization, which may change the buffer or line
    // length in the record.
    const uint8_t* buffer = plane_->buffer;
    const int32_t lineLength = plane_->lineLen;
    plane_->planeX = x;
    plane_->planeY = y;
    plane_->width = width;
    plane_->height = height;
    plane_->planeScale = scale;
    Corv_Ozmo_ReInitHW(plane_);
    if (plane_->buffer != buffer || plane_->lineLen != lineLength) {
      pictureLost_ = true;
      if (doubleBuffered_) {
        // The second surface follows the plane's new line length.
        if (backSurfaceId_ >= 0) Corv_Ozmo_FreeSurf(backSurfaceId_);
        if (!MakeBackSurface()) {
          // MakeBackSurface left back_ null, so the view falls back to one buffer, and plane_
          // becomes the shown one.
          doubleBuffered_ = false;
          back_ = plane_;
          backShown_ = false;
        }
      }
    }
  }
  // Set on each call, so that the plane shows the right buffer even after its surfaces were
  // replaced.
  Corv_Ozmo_SetGDStartAddr(static_cast<int>(planeId_), nullptr, PhysicalAddress(backShown_ ? back_ : plane_));
  return Corv_Ozmo_ShowPlane(static_cast<int>(planeId_));
}

int View::Hide() { return Corv_Ozmo_HidePlane(static_cast<int>(planeId_)); }

void View::Flip() {
  // A view without a second surface draws where it shows: there is nothing to flip to.
  if (!doubleBuffered_ || !back_ || !plane_) return;
  // The address of the hidden buffer goes out before the flag turns; after that GetDevice hands
  // out the buffer that was visible until now.
  Corv_Ozmo_SetGDStartAddr(static_cast<int>(planeId_), nullptr, PhysicalAddress(backShown_ ? plane_ : back_));
  backShown_ = !backShown_;
}

// Reading the flag resets it, so one loss is reported once; Scene::Show turns it into a full
// repaint.
bool View::TakePictureLost() {
  const bool lost = pictureLost_;
  pictureLost_ = false;
  return lost;
}

void View::LoadPalette(IPalette* palette, bool scaled, unsigned short brightness, unsigned short opaqueBlending,
                       unsigned short translucentBlending) {
  if (!palette) return;
  g_currentPalette = palette;
  Corv_Ozmo_InitPallette(nullptr);
  // The highest blending value depends on the hardware features; it marks an entry as opaque below
  // and caps the scaled result.
  const unsigned int maximum = (g_ge_features_inOzmo & 0x10000) ? 0x7F : 0x0F;
  auto component = [&](unsigned char c) -> unsigned char {
    if (!scaled) return c;
    // Brightness is in 256ths: 200 at 128 gives 100, and 200 at 512 gives 400, capped to 255.
    const unsigned int v = (static_cast<unsigned int>(c) * brightness) >> 8;
    return static_cast<unsigned char>(std::min(v, 255u));
  };
  // The count is read again each round; a palette never has more entries than a plane.
  for (unsigned int i = 0; i < palette->GetColorCount() && i < Palette::kColors; i++) {
    const unsigned char index = static_cast<unsigned char>(i);
    OzmoPaletteEntry e;
    e.red = component(palette->GetColorRed(index));
    e.green = component(palette->GetColorGreen(index));
    e.blue = component(palette->GetColorBlue(index));
    unsigned int b = palette->GetColorBlending(index);
    if (scaled) {
      // Opaque entries have their own factor. With a maximum of 15, an entry of 15 at
      // opaqueBlending 128 becomes 7, and an entry of 8 at translucentBlending 512 becomes 16,
      // capped to 15.
      b = (b * (b == maximum ? opaqueBlending : translucentBlending)) >> 8;
      b = std::min(b, maximum);
    }
    e.transparency = static_cast<unsigned char>(b);
    Corv_Ozmo_SetPallette(nullptr, static_cast<int>(planeId_), &e, static_cast<int>(i), 1);
  }
}

// Unscaled: the factors passed here are not used, and blending values reach the hardware without a
// cap.
void View::SetPalette(IPalette* palette) { LoadPalette(palette, false, 256, 256, 256); }

void View::SetPalette(IPalette* palette, unsigned short brightness, unsigned short opaqueBlending,
                      unsigned short translucentBlending) {
  LoadPalette(palette, true, brightness, opaqueBlending, translucentBlending);
}

// Writes the hardware entry only; the palette object remembered as current is not changed, and
// loading a palette again overwrites the entry.
void View::SetPaletteEntry(unsigned char index, unsigned char red, unsigned char green, unsigned char blue,
                           unsigned char blending) {
  OzmoPaletteEntry e;
  e.red = red;
  e.green = green;
  e.blue = blue;
  e.transparency = blending;
  Corv_Ozmo_SetPallette(nullptr, static_cast<int>(planeId_), &e, index, 1);
}

IView* peloCreateView(unsigned char plane, short width, short height, ColorMode mode, bool doubleBuffered) {
  return peloMakeAvailable<View>(kPeloSource, __LINE__, plane, width, height, mode, doubleBuffered);
}

PELOObjPtr<IPalette> peloGetCurrentPalette() { return g_currentPalette; }

}  // namespace peloxx
