// Logo pictures from the application's decoded logos, made over one shared pair of buffers.
#include "logo_picture.h"

#include <cstdint>

#include "app_neighbours.h"
#include "pelo/image.h"

namespace peloapp {

namespace {
constexpr int kIndexBytes = 4096;
constexpr int kPaletteBytes = 1024;
// One pair serves every call, so a new logo overwrites the last and calls must not overlap.
unsigned char g_indices[kIndexBytes];
unsigned char g_palette[kPaletteBytes];
}  // namespace

bool LogoFits(int width, int height, int bufferBytes) {
  // The upper limit keeps both sizes within the short that MakeLogoPicture casts them to.
  if (width <= 0 || height <= 0 || width > 0x7fff || height > 0x7fff) return false;
  // A 65 by 61 picture has 3965 pixels but needs 68 * 61 = 4148 bytes, too many for 4096.
  const int64_t row = (static_cast<int64_t>(width) + 3) / 4 * 4;
  return row * height <= bufferBytes;
}

peloxx::IImage* MakeLogoPicture(int source, int serviceId, int kind) {
  int width = 0, height = 0;
  // The height pointer goes before the width pointer here.
  if (!APP_Logo_GetImageInfo(source, serviceId, g_indices, &height, &width, g_palette, kind)) return nullptr;
  if (!LogoFits(width, height, kIndexBytes)) return nullptr;
  return peloxx::peloCreateImage(peloxx::ColorMode8, static_cast<short>(width), static_cast<short>(height), g_indices,
                                 g_palette, 0xFFFFFFFFu, 0);
}

}  // namespace peloapp
