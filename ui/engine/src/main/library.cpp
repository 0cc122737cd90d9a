// Engine start-up and shutdown.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "pelo/object.h"
#include "pelo/text.h"
#include "platform/veltra/ozmo.h"
#include "tick.h"

namespace peloxx {

// The FreeType library on which every engine font opens its face.
FT_Library free_type_library = nullptr;

int peloInitialize() {
  Corv_Ozmo_Init();
  ResetTickCount();
  TextStyles::Reset();
  FT_Init_FreeType(&free_type_library);
  return 1;
}

void peloUninitialize() {
  Corv_Ozmo_Destroy();
  if (free_type_library) {
    FT_Done_FreeType(free_type_library);
    free_type_library = nullptr;
  }
}

}  // namespace peloxx
