// Canvases: off-screen surfaces of the graphics engine, and the chip's colour words.
#include <new>

#include "pelo/display.h"
#include "platform/veltra/ozmo.h"

namespace peloxx {
namespace {
constexpr char kPeloSource[] = "src/platform/veltra/canvas";
}  // namespace

// The colour keeps its low 24 bits and the blending value goes into the top byte. With feature bit
// 0x10000 that byte holds the blending value with its lowest bit cleared; otherwise it holds the
// value shifted down to 0-15. A blending value of 0xFF becomes 0xFE in the first form and 0x0F in
// the second.
unsigned int PackColour(unsigned int colour, unsigned char blending) {
  if (g_ge_features_inOzmo & 0x10000) return (colour & 0x00FFFFFFu) | (static_cast<unsigned int>(blending & 0xFE) << 24);
  return (colour & 0x00FFFFFFu) | (static_cast<unsigned int>(blending >> 4) << 24);
}

// Context and surface are acquired independently, and a failure is reported without stopping
// construction. A null device_ then marks the canvas as having no surface, which makes Clear and
// Copy return 0.
Canvas::Canvas(short width, short height, ColorMode mode) : mode_(mode), width_(width), height_(height) {
  context_ = Corv_Ozmo_NewContext(nullptr);
  if (context_ == -1) PELO_REPORT(EGraphicFailure(-1, EGraphicFailure::kAllocateResource));
  surfaceId_ = Corv_Ozmo_NewSurf(width, height, mode, &device_);
  if (surfaceId_ == -1) {
    PELO_REPORT(EGraphicFailure(-1, EGraphicFailure::kAllocateResource));
    device_ = nullptr;
  }
}

Canvas::~Canvas() {
  if (surfaceId_ != -1) {
    Corv_Ozmo_FreeSurf(surfaceId_);
    device_ = nullptr;
    surfaceId_ = -1;
  }
  if (context_ != -1) Corv_Ozmo_FreeContext(context_);
}

int Canvas::Clear(short x, short y, short width, short height, unsigned int colour, unsigned char blending) {
  if (!device_ || width <= 0 || height <= 0) return 0;
  // The blending value takes part at 32 bits a pixel; in other modes the colour goes to the
  // rectangle unchanged.
  const unsigned int word = mode_ == ColorMode32 ? PackColour(colour, blending) : colour;
  // DrawRect takes inclusive corners, hence the -1: x = 10 with width 5 fills columns 10 to 14.
  return Corv_Ozmo_DrawRect(device_, x, y, x + width - 1, y + height - 1, word);
}

int Canvas::Copy(short x, short y, ICanvas* source, short sourceX, short sourceY, short width, short height) {
  if (!device_ || !source) return 0;
  CanvasBase* base = AsCanvasBase(source);
  __dev_info* from = base ? base->GetDevice() : nullptr;
  if (!from) return 0;
  return Corv_Ozmo_Bitblt_Ext(context_, device_, x, y, width, height, from, sourceX, sourceY);
}

bool peloMoveArea(ICanvas* canvas, short x, short y, short w, short h, short fromX, short fromY) {
  CanvasBase* base = AsCanvasBase(canvas);
  __dev_info* device = base ? base->GetDevice() : nullptr;
  if (!device || w <= 0 || h <= 0) return false;
  // Source and destination are the same surface, so the two areas may overlap. A negative result
  // of the blit becomes false.
  return Corv_Ozmo_Bitblt(device, x, y, w, h, device, fromX, fromY) >= 0;
}

void peloBeginDrawing() { Corv_Ozmo_BeginBatch(); }
void peloEndDrawing() { Corv_Ozmo_EndBatch(); }

ICanvas* peloCreateCanvas(short width, short height, ColorMode mode) {
  return peloMakeAvailable<Canvas>(kPeloSource, __LINE__, width, height, mode);
}

}  // namespace peloxx
