// Fuzz target of the tbf FreeType module: opens the input as a face (as it is, and with its file
// size field made to match, so mutations reach past the header check), then asks for sizes,
// character indices and glyphs. The sanitizers catch any read outside the file.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

namespace {

void Exercise(FT_Library library, const uint8_t* data, size_t size) {
  FT_Face face;
  if (FT_New_Memory_Face(library, data, FT_Long(size), 0, &face) != 0) return;
  for (FT_UInt pixels : {1u, 12u, 14u, 20u, 100u, 4000u}) {
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) continue;
    for (FT_Long i = 0; i < face->num_glyphs && i < 48; i++) FT_Load_Glyph(face, FT_UInt(i), FT_LOAD_DEFAULT);
    for (FT_ULong code : {0x20ul, 0x41ul, 0x3042ul, 0xFFFFFFFFul}) {
      const FT_UInt index = FT_Get_Char_Index(face, code);
      FT_Load_Glyph(face, index, FT_LOAD_RENDER);
    }
  }
  FT_UInt index = 0;
  FT_ULong code = FT_Get_First_Char(face, &index);
  for (int i = 0; i < 64 && index != 0; i++) code = FT_Get_Next_Char(face, code, &index);
  FT_Done_Face(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  if (!library) return 0;
  Exercise(library, data, size);
  if (size >= 20 && size <= 0xFFFFFFFFu) {
    std::vector<uint8_t> fixed(data, data + size);
    for (int i = 0; i < 4; i++) fixed[16 + i] = uint8_t(size >> (24 - 8 * i));
    Exercise(library, fixed.data(), fixed.size());
  }
  return 0;
}
