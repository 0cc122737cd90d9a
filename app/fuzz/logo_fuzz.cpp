// Fuzz target: the logo service's readers of broadcast data. First byte: bit 0 chooses the logo
// module walk (the rest is a module; byte 1 and 2 the wanted service id) or the PNG decode (the rest
// is the file). The walk must answer inside the module; a decode must leave either nothing or an
// image of at most 4096 pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "APP_logo.h"
#include "corv_ttk_chan.h"

// What the logo service calls of application control and the toolkit, outside the readers: nothing.
extern "C" {
int ACGLogoSysMem2FBCopy(void*, int, int, int) { return 0; }
uint32_t Corv_Ttk_Logo_GetIdByServID(uint16_t, uint16_t*) { return 1; }
uint32_t Corv_Ttk_Logo_GetInfo(TTK_LogoRequest*) { return 1; }
uint32_t Corv_Ttk_Chan_GetServiceList_Arib(ServiceListInfo*, uint32_t, uint32_t*) { return 1; }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 0x10000) return 0;
  if (data[0] & 1) {
    const uint16_t service = static_cast<uint16_t>(data[1] << 8 | data[2]);
    const std::vector<uint8_t> module(data + 3, data + size);
    const uint8_t* logo = nullptr;
    uint32_t logo_size = 0;
    if (APP_Logo_BSCSFind(module.data(), static_cast<uint32_t>(module.size()), service, &logo, &logo_size) == 0 &&
        (logo < module.data() || logo + logo_size > module.data() + module.size()))
      __builtin_trap();
    return 0;
  }
  const std::vector<uint8_t> file(data + 1, data + size);
  APP_PNG_ClearLogoInfo();
  APP_put_png_data(file.data(), static_cast<uint32_t>(file.size()));
  APP_decode_draw_png(0, 0);
  static uint8_t image[APP_LOGO_IMAGE_SIZE], palette[APP_LOGO_PALETTE_SIZE];
  int height = 0, width = 0;
  if (APP_PNG_GetImageInfo(image, &height, &width, palette) == 1 &&
      (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > APP_LOGO_IMAGE_SIZE))
    __builtin_trap();
  return 0;
}
