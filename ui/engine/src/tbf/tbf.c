/*
 * tbf: the set's bitmap-font driver module inside FreeType.
 *
 * A tbf file holds one face: one or more strikes (1-bit glyph bitmaps at one pixel height) that
 * share one character map of 32-bit codes. All numbers are big-endian and all offsets count from
 * the start of the file:
 *
 *   header (100 bytes)  0 magic "CORV", 4 magic 0x464E541A, 8 glyph count N, 14 strike selection
 *                       mode (0 by height, 1 by nominal size, else the first strike), 16 file size,
 *                       84 default character code, 91 strike count S, 92 strike table offset,
 *                       96 character map offset
 *   strike table        S entries of 16 bytes: 0 height (rows of every glyph), 6 nominal size,
 *                       8 width table offset (N signed 16-bit widths), 12 glyph offset table
 *                       offset (N 32-bit offsets of the bitmaps)
 *   character map       N 32-bit codes; entry i is the code of glyph index i + 1
 *   glyph bitmap        height rows of (width + 7) / 8 bytes, most significant bit leftmost
 *
 * The face keeps a copy of the whole file. Every offset, count and width taken from the file is
 * checked against the copy before it is used: a damaged file makes the face opening or the glyph
 * load fail with a FreeType error, and nothing is read outside the copy.
 */
#include <ft2build.h>
#include <freetype/internal/ftdebug.h>
#include <freetype/internal/ftdrv.h>
#include <freetype/internal/ftobjs.h>
#include <freetype/internal/ftstream.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define TBF_SOURCE "src/tbf/tbf.c"
#define TBF_HEADER_SIZE 100
#define TBF_MAGIC1 0x434F5256UL
#define TBF_MAGIC2 0x464E541AUL

typedef struct TbfStrikeRec_ {
  FT_UShort height;
  FT_UShort reserved1;
  FT_UShort reserved2;
  FT_UShort nominal;
  FT_ULong widths;  /* offset of the width table */
  FT_ULong offsets; /* offset of the glyph offset table */
} TbfStrikeRec, *TbfStrike;

/* A character code and its table position, sorted by code then position: the character map's
 * lookups are binary searches, and the first position of a code wins as in a linear scan. */
typedef struct TbfCodeRec_ {
  FT_UInt32 code;
  FT_UInt32 position;
} TbfCodeRec;

typedef struct TbfFaceRec_ {
  FT_FaceRec root;
  FT_ULong magic1;
  FT_ULong magic2;
  FT_ULong glyph_count;
  FT_UShort field12;
  FT_UShort select_mode;
  FT_ULong file_size;
  FT_Byte reserved[60];
  FT_Byte field80;
  FT_Byte field82;
  FT_ULong default_code;
  FT_Byte strike_count;
  TbfStrike strikes;
  FT_ULong cmap_offset;
  FT_Byte* file;
  TbfCodeRec* codes; /* glyph_count entries, or null when the map is unusable */
} TbfFaceRec, *TbfFace;

static FT_ULong tbf_u32(const FT_Byte* p) { return FT_PEEK_ULONG(p); }
static FT_UShort tbf_u16(const FT_Byte* p) { return FT_PEEK_USHORT(p); }

/* True when [offset, offset + length) lies inside the file copy. */
static int tbf_inside(const TbfFace face, FT_UInt64 offset, FT_UInt64 length) {
  return offset <= face->file_size && length <= face->file_size - offset;
}

/* The character map is usable when its N entries end before the file's last byte. */
static int tbf_cmap_valid(const TbfFace face) {
  return face->glyph_count != 0 && face->file != NULL &&
         (FT_UInt64)face->cmap_offset + 4 * (FT_UInt64)face->glyph_count < face->file_size;
}

static int tbf_code_compare(const void* a, const void* b) {
  const TbfCodeRec* x = (const TbfCodeRec*)a;
  const TbfCodeRec* y = (const TbfCodeRec*)b;
  if (x->code != y->code) return x->code < y->code ? -1 : 1;
  if (x->position != y->position) return x->position < y->position ? -1 : 1;
  return 0;
}

/* The table position of the first map entry equal to `code`, or -1. */
static FT_Long tbf_find_code(const TbfFace face, FT_UInt32 code) {
  FT_ULong low = 0, high = face->glyph_count;
  if (!face->codes) return -1;
  while (low < high) {
    FT_ULong mid = low + (high - low) / 2;
    if (face->codes[mid].code < code) low = mid + 1;
    else high = mid;
  }
  if (low < face->glyph_count && face->codes[low].code == code) return (FT_Long)face->codes[low].position;
  return -1;
}

/* Glyph index of a code: its first table position + 1; 1 (the first glyph) for a code that is not
 * in the map or when the map is unusable. */
static FT_UInt tbf_char_index(const TbfFace face, FT_UInt32 code) {
  FT_Long position;
  if (!tbf_cmap_valid(face)) return 1;
  position = tbf_find_code(face, code);
  return position < 0 ? 1 : (FT_UInt)position + 1;
}

/* The strike for a pixel size key k; *value receives the height or nominal size that chose it. */
static FT_UInt tbf_choose_strike(const TbfFace face, FT_Long k, FT_Long* value) {
  FT_UInt best = 0, i;
  FT_Long best_distance;
  const int by_nominal = face->select_mode == 1;
  if (face->strike_count == 1 || (face->select_mode != 0 && face->select_mode != 1)) {
    if (value) *value = face->strikes[0].height;
    return 0;
  }
  best_distance = k - (by_nominal ? face->strikes[0].nominal : face->strikes[0].height);
  if (best_distance < 0) best_distance = -best_distance;
  for (i = 1; i < face->strike_count; i++) {
    FT_Long d = k - (by_nominal ? face->strikes[i].nominal : face->strikes[i].height);
    if (d < 0) d = -d;
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  if (value) *value = by_nominal ? face->strikes[best].nominal : face->strikes[best].height;
  return best;
}

/* ------------------------------------------------------------------ character map */

static FT_Error Tbf_CMap_Init(FT_CMap cmap, FT_Pointer init_data) {
  FT_UNUSED(cmap);
  FT_UNUSED(init_data);
  return FT_Err_Ok;
}

static FT_UInt Tbf_CMap_Char_Index(FT_CMap cmap, FT_UInt32 char_code) {
  return tbf_char_index((TbfFace)cmap->charmap.face, char_code);
}

/* The glyph index of the code that follows *char_code in the map (*char_code becomes that code),
 * or 0 when *char_code is the last entry or not in the map. */
static FT_UInt Tbf_CMap_Char_Next(FT_CMap cmap, FT_UInt32* char_code) {
  const TbfFace face = (TbfFace)cmap->charmap.face;
  FT_Long position;
  if (!tbf_cmap_valid(face)) return 0;
  position = tbf_find_code(face, *char_code);
  if (position < 0 || (FT_ULong)position + 1 >= face->glyph_count) return 0;
  *char_code = (FT_UInt32)tbf_u32(face->file + face->cmap_offset + 4 * ((FT_ULong)position + 1));
  return (FT_UInt)position + 2;
}

static const FT_CMap_ClassRec tbf_cmap_class = {
    sizeof(FT_CMapRec), Tbf_CMap_Init, NULL, Tbf_CMap_Char_Index, Tbf_CMap_Char_Next, NULL, NULL, NULL, NULL, NULL};

/* ------------------------------------------------------------------ face */

static void Tbf_Face_Done(FT_Face tbfface) {
  TbfFace face = (TbfFace)tbfface;
  FT_Memory memory;
  if (!face) return;
  memory = FT_FACE_MEMORY(face);
  FT_FREE(face->strikes);
  FT_FREE(face->file);
  FT_FREE(face->codes);
}

static FT_Error tbf_font_load(FT_Stream stream, FT_Face tbfface, FT_Int face_index, FT_Int num_params,
                              FT_Parameter* params) {
  TbfFace face = (TbfFace)tbfface;
  FT_Memory memory = FT_FACE_MEMORY(face);
  FT_Error error;
  const FT_Byte* h;
  FT_ULong i;
  FT_UNUSED(face_index);
  FT_UNUSED(num_params);
  FT_UNUSED(params);

  if (stream->size < TBF_HEADER_SIZE) {
    printf("error stream at line %d, in func: %s, (file: %s)", __LINE__, "tbf_font_load", TBF_SOURCE);
    fflush(stdout);
    return FT_THROW(Unknown_File_Format);
  }
  if (FT_QALLOC(face->file, stream->size)) {
    printf("error malloc size = %d, at line %d, in func: %s, (file: %s)", (int)stream->size, __LINE__, "tbf_font_load",
           TBF_SOURCE);
    fflush(stdout);
    return error;
  }
  face->file_size = stream->size;
  if ((error = FT_Stream_Seek(stream, 0)) != 0 || (error = FT_Stream_Read(stream, face->file, stream->size)) != 0)
    goto Fail;

  h = face->file;
  face->magic1 = tbf_u32(h);
  face->magic2 = tbf_u32(h + 4);
  if (face->magic1 != TBF_MAGIC1 || face->magic2 != TBF_MAGIC2) {
    puts("read magic fail!");
    error = FT_THROW(Unknown_File_Format);
    goto Fail;
  }
  if (tbf_u32(h + 16) != stream->size) {
    puts("unmatch stream size with size defined in head");
    error = FT_THROW(Invalid_File_Format);
    goto Fail;
  }
  face->glyph_count = tbf_u32(h + 8);
  face->field12 = tbf_u16(h + 12);
  face->select_mode = tbf_u16(h + 14);
  memcpy(face->reserved, h + 20, sizeof face->reserved);
  face->field80 = h[81];
  face->field82 = h[83];
  face->default_code = tbf_u32(h + 84);
  face->strike_count = h[91];
  face->cmap_offset = tbf_u32(h + 96);
  if (face->strike_count == 0 || face->glyph_count == 0) {
    error = FT_THROW(Invalid_File_Format);
    goto Fail;
  }
  {
    const FT_ULong strike_table = tbf_u32(h + 92);
    if (16 * (FT_UInt64)face->strike_count + strike_table >= face->file_size) {
      puts("invalid face_info_offset");
      error = FT_THROW(Invalid_File_Format);
      goto Fail;
    }
    if (!tbf_cmap_valid(face)) {
      puts("invalid cmap_table_offset");
      error = FT_THROW(Invalid_File_Format);
      goto Fail;
    }
    if (FT_QNEW_ARRAY(face->strikes, face->strike_count)) {
      printf("error malloc size = %d, at line %d, in func: %s, (file: %s)", 16 * face->strike_count, __LINE__,
             "tbf_font_load", TBF_SOURCE);
      fflush(stdout);
      goto Fail;
    }
    for (i = 0; i < face->strike_count; i++) {
      const FT_Byte* s = h + strike_table + 16 * i;
      face->strikes[i].height = tbf_u16(s);
      face->strikes[i].reserved1 = tbf_u16(s + 2);
      face->strikes[i].reserved2 = tbf_u16(s + 4);
      face->strikes[i].nominal = tbf_u16(s + 6);
      face->strikes[i].widths = tbf_u32(s + 8);
      face->strikes[i].offsets = tbf_u32(s + 12);
    }
  }
  /* The sorted code index (the map is inside the file, checked above). */
  if (FT_QNEW_ARRAY(face->codes, face->glyph_count)) goto Fail;
  for (i = 0; i < face->glyph_count; i++) {
    face->codes[i].code = (FT_UInt32)tbf_u32(h + face->cmap_offset + 4 * i);
    face->codes[i].position = (FT_UInt32)i;
  }
  qsort(face->codes, face->glyph_count, sizeof(TbfCodeRec), tbf_code_compare);

  tbfface->num_faces = 1;
  tbfface->face_flags = FT_FACE_FLAG_FIXED_SIZES | FT_FACE_FLAG_HORIZONTAL;
  tbfface->num_fixed_sizes = 0;
  tbfface->available_sizes = NULL;
  {
    FT_CharMapRec charmap;
    charmap.face = tbfface;
    charmap.encoding = FT_ENCODING_NONE;
    charmap.platform_id = 0;
    charmap.encoding_id = 0;
    if ((error = FT_CMap_New((FT_CMap_Class)&tbf_cmap_class, NULL, &charmap, NULL)) != 0) goto Fail;
    if (tbfface->num_charmaps > 0) tbfface->charmap = tbfface->charmaps[0];
  }
  /* N + 1 glyphs: index 0 is no table entry. The count fits the face's field only when N does. */
  if (face->glyph_count >= 0x7FFFFFFFUL) {
    error = FT_THROW(Invalid_File_Format);
    goto Fail;
  }
  tbfface->num_glyphs = (FT_Long)face->glyph_count + 1;
  tbfface->underline_position = 64;
  tbfface->underline_thickness = 64;
  return FT_Err_Ok;

Fail:
  /* FreeType also calls Tbf_Face_Done on a failed face; the pointers are cleared here already. */
  FT_FREE(face->file);
  FT_FREE(face->strikes);
  FT_FREE(face->codes);
  return error;
}

/* ------------------------------------------------------------------ sizes and glyphs */

static FT_Error Tbf_Size_Request(FT_Size size, FT_Size_Request req) {
  TbfFace face = (TbfFace)size->face;
  FT_Long h = req->height;
  FT_Long value = 0;
  FT_UInt strike;
  if (req->vertResolution) h = (FT_Long)(((FT_Int64)req->height * req->vertResolution + 36) / 72);
  if (face->strike_count == 0 || !face->strikes) {
    puts("internal tbf font file error in Tbf_Size_Request! ");
    return FT_THROW(Invalid_File_Format);
  }
  strike = tbf_choose_strike(face, (h + 32) / 64, &value);
  if (face->strike_count == 1 || face->select_mode == 0 || face->select_mode == 1) size->metrics.height = value * 64;
  size->metrics.y_scale = 1;
  size->metrics.ascender = (FT_Pos)face->strikes[strike].height * 64;
  size->metrics.descender = 0;
  {
    const FT_Long ascender = (FT_Long)face->strikes[strike].height * 64;
    size->face->ascender = (FT_Short)(ascender > 0x7FFF ? 0x7FFF : ascender);
  }
  return FT_Err_Ok;
}

static FT_Error Tbf_Load_Glyph(FT_GlyphSlot slot, FT_Size size, FT_UInt glyph_index, FT_Int32 load_flags) {
  TbfFace face;
  FT_ULong position;
  const TbfStrikeRec* strike;
  FT_ULong offset, rows, pitch, bytes, rounded;
  FT_Long width;
  FT_Error error;
  FT_UNUSED(load_flags);

  if (!size || !size->face) return FT_THROW(Invalid_Argument);
  face = (TbfFace)size->face;
  position = (FT_ULong)glyph_index - 1;
  if (glyph_index == 0 || position >= face->glyph_count)
    position = (FT_ULong)tbf_char_index(face, (FT_UInt32)face->default_code) - 1;
  if (face->strike_count == 0 || !face->strikes || !face->file) {
    puts("internal tbf font file error in Tbf_Load_Glyph! ");
    return FT_THROW(Invalid_File_Format);
  }
  strike = &face->strikes[tbf_choose_strike(face, (FT_UShort)((size->metrics.height + 32) / 64), NULL)];

  if (!tbf_inside(face, (FT_UInt64)strike->offsets + 4 * (FT_UInt64)position, 4)) {
    puts("glyph offset overflow");
    return FT_THROW(Invalid_File_Format);
  }
  offset = tbf_u32(face->file + strike->offsets + 4 * position);
  if (offset >= face->file_size) {
    puts("glyph offset overflow");
    return FT_THROW(Invalid_File_Format);
  }
  if (!tbf_inside(face, (FT_UInt64)strike->widths + 2 * (FT_UInt64)position, 2)) {
    puts("glyph width overflow");
    return FT_THROW(Invalid_File_Format);
  }
  width = (FT_Short)tbf_u16(face->file + strike->widths + 2 * position);
  if (width < 0) {
    puts("negative glyph width");
    return FT_THROW(Invalid_File_Format);
  }
  rows = strike->height;
  pitch = ((FT_ULong)width + 7) >> 3;
  bytes = rows * pitch;
  if (!tbf_inside(face, offset, bytes)) {
    puts("glyph bitmap overflow");
    return FT_THROW(Invalid_File_Format);
  }
  rounded = (bytes + 3) & ~(FT_ULong)3;

  slot->bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  slot->bitmap.rows = (unsigned int)rows;
  slot->bitmap.width = (unsigned int)width;
  slot->bitmap.pitch = (int)pitch;
  /* The slot owns the bitmap (FreeType frees it at the next load or with the slot). */
  if ((error = ft_glyphslot_alloc_bitmap(slot, rounded)) != 0) return error;
  if (bytes) memcpy(slot->bitmap.buffer, face->file + offset, bytes);
  if (rounded > bytes) memset(slot->bitmap.buffer + bytes, 0, rounded - bytes);

  slot->format = FT_GLYPH_FORMAT_BITMAP;
  slot->metrics.width = width * 64;
  slot->metrics.horiAdvance = width * 64;
  slot->metrics.height = (FT_Pos)rows * 64;
  slot->metrics.horiBearingY = (FT_Pos)rows * 64;
  slot->metrics.horiBearingX = 0;
  slot->bitmap_left = 0;
  slot->bitmap_top = (FT_Int)rows;
  return FT_Err_Ok;
}

FT_CALLBACK_TABLE_DEF
const FT_Driver_ClassRec tbf_driver_class = {
    {
        FT_MODULE_FONT_DRIVER | FT_MODULE_DRIVER_NO_OUTLINES,
        sizeof(FT_DriverRec),
        "tbf",
        0x10000L,
        0x20000L,
        NULL, /* module interface */
        NULL, /* init */
        NULL, /* done */
        NULL, /* get_interface */
    },
    sizeof(TbfFaceRec),
    sizeof(FT_SizeRec),
    sizeof(FT_GlyphSlotRec),
    tbf_font_load,
    Tbf_Face_Done,
    NULL, /* init_size */
    NULL, /* done_size */
    NULL, /* init_slot */
    NULL, /* done_slot */
    Tbf_Load_Glyph,
    NULL, /* get_kerning */
    NULL, /* attach_file */
    NULL, /* get_advances */
    Tbf_Size_Request,
    NULL, /* select_size */
};
