// Fonts of the engine. The font driver over FreeType, font faces and glyph caches belong here; the
// engine's shutdown asks this unit to drop the current font.
#include "internal.h"

extern "C" {

// No font is ever loaded by this build of the engine, so there is nothing to destroy.
int Ozmo_DestroyFont_NoWait(void) { return 1; }

}  // extern "C"
