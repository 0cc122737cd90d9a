// The font driver over FreeType: font files become font records with ready-made metrics, character
// codes become cached glyph bitmaps with their placement and advance. The rest of the engine
// reaches it through the operations table FT2Driver and the current font record pFontDriverData;
// every caller holds the engine semaphore.
//
// Faces and sizes come from FreeType's cache manager (at most 16 faces, 32 sizes); glyphs from the
// engine's own glyph cache (512 KiB), keyed by face, scaler size, load flags and glyph index. The
// engine's synthetic bold and oblique bits live in that key and never reach FreeType, whose load
// flags give those bits other meanings.
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "text_internal.h"

namespace ozmo {

const FT2DriverOps* pFontDriver = nullptr;
FT2DriverRec* pFontDriverData = nullptr;

namespace {

const char kSource[] = "corv_ozmo_freetype2_driver";

constexpr int kMaxHeight = 100;
constexpr uint32_t kEdgedMask = 0x04C01CC0;
constexpr size_t kCacheBytes = 0x80000;

FT_Library g_library = nullptr;
FTC_Manager g_manager = nullptr;
GlyphCache* g_glyphs = nullptr;
const char* freetype2_font_dir = nullptr;
FT2FaceIDRec* g_faces = nullptr;  // newest first
// Font records by id: id = g_id_base + position + 1. Ids of an ended driver are never reused.
std::vector<FT2DriverRec*> g_fonts;
int32_t g_id_base = 0;
// The name last asked of freetype2_createfont_internal and the record it found or made: text
// drawing asks for its context's font at every operation, nearly always by the name before. It
// is forgotten whenever a face leaves the list or the font folder changes, so it always stands
// for what the list would give.
char g_last_name[128];
FT2DriverRec* g_last_font = nullptr;

// Font files mapped into memory, one mapping a file, kept until the library ends: FreeType then
// reads a face's tables from memory instead of by a seek and a read of the file each. A file that
// cannot be mapped is opened by FreeType itself (and fails there as before).
struct MappedFont {
  std::string path;
  const void* bytes;
  size_t size;
};
std::vector<MappedFont> g_mapped_fonts;

const MappedFont* MapFont(const char* path) {
  for (const MappedFont& m : g_mapped_fonts)
    if (m.path == path) return &m;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* bytes = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (bytes == MAP_FAILED) return nullptr;
  g_mapped_fonts.push_back({path, bytes, size_t(st.st_size)});
  return &g_mapped_fonts.back();
}

void UnmapFonts() {
  for (const MappedFont& m : g_mapped_fonts) munmap(const_cast<void*>(m.bytes), m.size);
  g_mapped_fonts.clear();
}

FT_Error freetype2_face_requester(FTC_FaceID face_id, FT_Library library, FT_Pointer, FT_Face* aface) {
  auto* record = static_cast<FT2FaceIDRec*>(face_id);
  if (!record) {
    OZMO_TRACE(0, "can't get font data ID\n");
    return -1;
  }
  if (record->kind == 0) {
    if (const MappedFont* m = MapFont(record->path))
      return FT_New_Memory_Face(library, static_cast<const FT_Byte*>(m->bytes), FT_Long(m->size), 0, aface);
    return FT_New_Face(library, record->path, 0, aface);
  }
  OZMO_TRACE(0, "can't get data from buffer\n");
  return -1;
}

void Unlink(FT2FaceIDRec* record) {
  g_last_font = nullptr;
  for (FT2FaceIDRec** p = &g_faces; *p; p = &(*p)->next) {
    if (*p == record) {
      *p = record->next;
      return;
    }
  }
}

// The scaler size of a height under the attribute word's size mode (halves rounded down).
// `width` is the width of modes 0 (without width scaling) and 7.
void ScalerSize(int height, int width, uint32_t attr, bool scale_on, int32_t factor, int32_t edge_step, int* w,
                int* h) {
  switch ((attr >> 27) & 7) {
    case 0:
      *w = scale_on ? int((uint32_t(height) * uint32_t(factor)) >> 16) : width;
      *h = height;
      break;
    case 1: *w = height / 2, *h = height / 2; break;
    case 2: *w = height, *h = height * 2; break;
    case 3: *w = height / 2, *h = height; break;
    case 4: *w = height * 2, *h = height * 2; break;
    case 5: *w = height, *h = height / 2; break;
    case 6: *w = height * 2, *h = height; break;
    default: *w = width, *h = height; break;
  }
  if ((attr & kEdgedMask) && edge_step < *w) *w -= edge_step;
}

FT_Error LookupSizeOf(FT2FaceIDRec* face, int width, int height, FT_Size* size) {
  if (!g_manager || width < 0 || height < 0) return FT_Err_Invalid_Argument;
  FTC_ScalerRec scaler;
  scaler.face_id = face;
  scaler.width = FT_UInt(width);
  scaler.height = FT_UInt(height);
  scaler.pixel = 1;
  scaler.x_res = 0;
  scaler.y_res = 0;
  return FTC_Manager_LookupSize(g_manager, &scaler, size);
}

// A face whose ascender plus descender equals its scaler height gets a descender one pixel deeper,
// written into the cached size so that every later user of the size sees it.
void ExtendDescender(const FT2DriverRec* rec, FT_Size size) {
  if (!rec->face->extendDescender) return;
  FT_Size_Metrics& m = size->metrics;
  const long d = m.descender >> 6;
  if ((m.ascender >> 6) + std::labs(d) == rec->imagedesc.height) m.descender = (d < 0 ? d - 1 : d + 1) * 64;
}

FT_Error LookupSize(FT2DriverRec* rec, FT_Size* size) {
  const FT_Error error = LookupSizeOf(rec->face, rec->imagedesc.width, rec->imagedesc.height, size);
  if (!error) ExtendDescender(rec, *size);
  return error;
}

void FillMetrics(FT2DriverRec* rec, FT_Size size, int requested_height) {
  ExtendDescender(rec, size);
  const FT_Face face = size->face;
  const FT_Size_Metrics& m = size->metrics;
  rec->ascend = int32_t(m.ascender >> 6);
  rec->descend = int32_t(m.descender >> 6);
  rec->maxAdvance = int32_t(m.max_advance >> 6);
  rec->leftExtent = face->ascender ? int32_t((int64_t(m.ascender) * face->bbox.xMin / face->ascender + 32) >> 6) : 0;
  const int64_t y_scale = m.y_scale ? m.y_scale : 1;
  if (!(rec->attributes & 0x00100000)) {
    if (face->underline_position - face->underline_thickness == face->descender && face->ascender) {
      rec->underlinePosition = int32_t((int64_t(face->underline_position) * m.ascender / face->ascender + 32) >> 6);
      const int64_t t = int64_t(m.ascender) * face->underline_thickness / face->ascender + 32;
      rec->underlineThickness = t < 64 ? 1 : int32_t(t >> 6);
      const int64_t stroke = (t >> 6) * m.x_scale / y_scale;
      rec->strokeThickness = stroke < 1 ? 1 : int32_t(stroke);
    } else {
      rec->underlinePosition = rec->descend + 1;
      rec->underlineThickness = 1;
      rec->strokeThickness = 1;
    }
  } else {
    const int64_t h = int64_t(requested_height) * 64, e = int64_t(face->ascender) - face->descender;
    rec->underlinePosition = e ? int32_t((h * face->underline_position / e + 32) >> 6) : 0;
    rec->underlineThickness = e ? int32_t((h * face->underline_thickness / e + 32) >> 6) : 0;
    rec->strokeThickness = int32_t(int64_t(rec->underlineThickness) * m.x_scale / y_scale);
  }
  OZMO_TRACE(6, "\npFT2DriverRec->ascend = %d\n", rec->ascend);
  OZMO_TRACE(6, "pFT2DriverRec->descend = %d\n", rec->descend);
  OZMO_TRACE(6, "pFT2DriverRec->imagedesc.face_id = %d\n", rec->id);
  OZMO_TRACE(6, "underline_position = %d\n", face->underline_position);
  OZMO_TRACE(6, "underline_thickness = %d\n", face->underline_thickness);
  OZMO_TRACE(6, "ascender = %d\n", face->ascender);
  OZMO_TRACE(6, "descender = %d\n", face->descender);
  OZMO_TRACE(6, "max_advance_width = %d\n", face->max_advance_width);
  OZMO_TRACE(6, "max_advance_height = %d\n", face->max_advance_height);
  OZMO_TRACE(6, "metrics.height = %d\n", int(m.height));
  OZMO_TRACE(6, "metrics.ascender = %d\n", int(m.ascender));
  OZMO_TRACE(6, "metrics.descender = %d\n", int(m.descender));
  OZMO_TRACE(6, "metrics.x_scale = %d\n", int(m.x_scale));
  OZMO_TRACE(6, "metrics.y_scale = %d\n", int(m.y_scale));
}

uint32_t LoadFlags(uint32_t attr, bool synthetic) {
  uint32_t flags = FT_LOAD_RENDER;
  if (!(attr & 0x40000000)) flags |= FT_LOAD_MONOCHROME;
  if (attr & 0x00040000) flags |= FT_LOAD_VERTICAL_LAYOUT;
  if (synthetic && (attr & 0x01000000)) flags |= kLoadBold;
  if (synthetic && (attr & 0x02000000)) flags |= kLoadOblique;
  return flags;
}

// Builds the path of a font name: names with "/" as they stand, others in the font directory; an
// extension other than .ttf, .pfr or .tbf gets ".ttf" behind it. False when it does not fit.
bool FontPath(const char* name, char (&path)[128]) {
  std::memset(path, 0, sizeof path);
  int n = std::strchr(name, '/') ? std::snprintf(path, sizeof path, "%s", name)
                                 : std::snprintf(path, sizeof path, "%s/%s", freetype2_font_dir, name);
  if (n < 0 || size_t(n) >= sizeof path) return false;
  const char* dot = std::strrchr(path, '.');
  if (!dot || (strcasecmp(dot, ".ttf") != 0 && strcasecmp(dot, ".pfr") != 0 && strcasecmp(dot, ".tbf") != 0)) {
    if (size_t(n) + 4 >= sizeof path) return false;
    std::memcpy(path + n, ".ttf", 5);
  }
  return true;
}

// ------------------------------------------------------------------ the operations

int FT2Init(int, int, int, int) {
  if (g_library) return 0;
  if (!freetype2_font_dir) freetype2_font_dir = "./fonts";
  if (FT_Init_FreeType(&g_library) != 0) {
    OZMO_TRACE(0, "Error : initializing FreeType 2\n");
    g_library = nullptr;
    return 3;
  }
  if (FTC_Manager_New(g_library, 16, 32, kCacheBytes, freetype2_face_requester, nullptr, &g_manager) != 0) {
    OZMO_TRACE(0, "Error : initializing FreeType 2 cache system\n");
    FT_Done_FreeType(g_library);
    g_library = nullptr;
    g_manager = nullptr;
    return 3;
  }
  g_glyphs = new (std::nothrow) GlyphCache(kCacheBytes);
  if (!g_glyphs) {
    OZMO_TRACE(0, "Error : initializing FreeType 2 sbit cache system\n");
    FTC_Manager_Done(g_manager);
    FT_Done_FreeType(g_library);
    g_library = nullptr;
    g_manager = nullptr;
    return 3;
  }
  OZMO_TRACE(6, "FreeType2 Init Success!!");
  return 0;
}

int freetype2_createfont_internal(const char* name, int height, uint32_t attr, const FT2FontParam* param,
                                  FT2DriverRec** out) {
  if (!g_library && FT2Init(0, 0, 0, 0) != 0) return 3;
  if (!name || !out) return 3;
  if (g_last_font && std::strncmp(name, g_last_name, sizeof g_last_name) == 0) {
    *out = g_last_font;
    return 0;
  }
  // What the look-up finds or makes is kept for the next call with this name (when it fits).
  auto found = [name, out](FT2DriverRec* rec) {
    *out = rec;
    const size_t n = std::strlen(name);
    if (n < sizeof g_last_name) {
      std::memcpy(g_last_name, name, n + 1);
      g_last_font = rec;
    }
    return 0;
  };
  char path[128];
  if (!FontPath(name, path)) {
    OZMO_TRACE(0, "the font path of %s is too long\n", name);
    return 3;
  }
  for (FT2FaceIDRec* f = g_faces; f; f = f->next) {
    if (strcasecmp(f->path, path) == 0 && f->font) return found(f->font);
  }
  auto* face = new (std::nothrow) FT2FaceIDRec();
  if (!face) return 3;
  face->kind = 0;
  face->extendDescender = (attr & 0x00010000) ? 1 : 0;
  std::memcpy(face->path, path, sizeof path);
  face->next = g_faces;
  g_faces = face;
  auto* rec = static_cast<FT2DriverRec*>(std::calloc(1, sizeof(FT2DriverRec)));
  if (!rec) {
    Unlink(face);
    delete face;
    return 3;
  }
  if (height > kMaxHeight || height < 1) {
    OZMO_TRACE(0, "the font height (%d) is too big, can't get from freetype2\n", height);
    Unlink(face);
    delete face;
    std::free(rec);
    return 3;
  }
  rec->edgeAdvanceStep = param ? param->edgeAdvanceStep : 2;
  int w, h;
  ScalerSize(height, height, attr, param && param->scaleWidthOn, param ? param->scaleWidthFactor : 0,
             rec->edgeAdvanceStep, &w, &h);
  OZMO_TRACE(6, "Scaler.width = %d, Scaler.height = %d\n", w, h);
  rec->face = face;
  rec->imagedesc.face_id = face;
  rec->imagedesc.width = w;
  rec->imagedesc.height = h;
  rec->attributes = attr;
  FT_Size size;
  if (LookupSizeOf(face, w, h, &size) != 0) {
    FTC_Manager_RemoveFaceID(g_manager, face);
    Unlink(face);
    delete face;
    std::free(rec);
    return 3;
  }
  rec->id = g_id_base + int32_t(g_fonts.size()) + 1;
  FillMetrics(rec, size, height);
  rec->imagedesc.flags = LoadFlags(attr, false);
  if (param) {
    rec->scaleWidthOn = param->scaleWidthOn;
    rec->scaleWidthFactor = param->scaleWidthFactor;
  }
  g_fonts.push_back(rec);
  face->font = rec;
  return found(rec);
}

// The fallback faces, in the order they are asked (made at first need; a file that cannot be
// opened is marked missing and never asked again).
std::vector<FT2FaceIDRec*> g_fallbacks;

FT2FaceIDRec* FallbackFace(size_t i) {
  if (g_fallbacks.empty()) {
    for (const char* path : kFallbackFontFiles) {
      auto* face = new (std::nothrow) FT2FaceIDRec();
      if (!face) break;
      face->kind = 0;
      std::snprintf(face->path, sizeof face->path, "%s", path);
      // Kept on the face list (without a font record) so that the driver's end frees it.
      face->next = g_faces;
      g_faces = face;
      g_fallbacks.push_back(face);
    }
  }
  return i < g_fallbacks.size() ? g_fallbacks[i] : nullptr;
}

}  // namespace

bool ResolveGlyph(FT2DriverRec* rec, uint32_t code, FT2FaceIDRec** face_out, FT_Face* ft_out, uint32_t* index_out) {
  if (!rec) return false;
  FT_Size size;
  if (LookupSize(rec, &size) != 0) return false;
  *face_out = rec->face;
  *ft_out = size->face;
  *index_out = FT_Get_Char_Index(size->face, code);
  if (*index_out != 0) return true;
  // The broadcast additional symbols that caption text carries as private-use code points.
  const uint32_t symbol = BroadcastSymbolOf(code);
  if (symbol != 0) {
    const uint32_t index = FT_Get_Char_Index(size->face, symbol);
    if (index != 0) {
      *index_out = index;
      return true;
    }
  }
  // Every face of the chain is opened at the first need, so that what they hold is taken once
  // and early, not at a later, rarer character.
  static_cast<void>(FallbackFace(0));
  for (size_t i = 0; FT2FaceIDRec* fallback = FallbackFace(i); i++) {
    if (fallback->missing || fallback->opened) continue;
    FT_Size opened;
    if (LookupSizeOf(fallback, rec->imagedesc.width, rec->imagedesc.height, &opened) != 0) {
      OZMO_TRACE(2, "fallback font %s cannot be opened\n", fallback->path);
      fallback->missing = true;
    }
    fallback->opened = true;
  }
  for (size_t i = 0; FT2FaceIDRec* fallback = FallbackFace(i); i++) {
    if (fallback->missing) continue;
    FT_Size fallback_size;
    if (LookupSizeOf(fallback, rec->imagedesc.width, rec->imagedesc.height, &fallback_size) != 0) {
      OZMO_TRACE(2, "fallback font %s cannot be opened\n", fallback->path);
      fallback->missing = true;
      continue;
    }
    uint32_t index = FT_Get_Char_Index(fallback_size->face, code);
    if (index == 0 && symbol != 0) index = FT_Get_Char_Index(fallback_size->face, symbol);
    if (index == 0) continue;
    *face_out = fallback;
    *ft_out = fallback_size->face;
    *index_out = index;
    return true;
  }
  // The first face's missing-glyph box (its size looked up again: the fallbacks' may have taken
  // its place in the cache).
  if (LookupSize(rec, &size) != 0) return false;
  *face_out = rec->face;
  *ft_out = size->face;
  *index_out = 0;
  return true;
}

namespace {

int FT2GlyphBitmapLoadFromCache(FT2DriverRec* rec, uint32_t code, FT2GlyphInfo* info, int* advance) {
  if (!rec || !g_glyphs) return 3;
  FT2FaceIDRec* glyph_face = nullptr;
  FT_Face face = nullptr;
  uint32_t index = 0;
  if (!ResolveGlyph(rec, code, &glyph_face, &face, &index)) return 3;
  if (rec->imagedesc.flags & FT_LOAD_VERTICAL_LAYOUT) {
    OZMO_TRACE(6, "curchar = 0x%x before TranslateToVert\n", index);
    index = TranslateToVert(glyph_face, face, uint16_t(index & 0xFFFF));
    OZMO_TRACE(6, "curchar = 0x%x after TranslateToVert\n", index);
  } else if (index == 0xFFFFFFFFu) {
    OZMO_TRACE(2, "Can not get char map index\n");
    return 3;
  }
  const GlyphKey key = {glyph_face, rec->imagedesc.width, rec->imagedesc.height, rec->imagedesc.flags, index};
  const CachedGlyph* glyph = g_glyphs->Find(key);
  if (!glyph) {
    CachedGlyph made;
    if (RenderGlyph(face, index, rec->imagedesc.flags, &made) != 0) {
      OZMO_TRACE(0, "***can't load glyoh internal***\n");
      return 3;
    }
    glyph = g_glyphs->Insert(key, std::move(made));
  }
  if (info) {
    info->left = glyph->left;
    info->top = glyph->top;
    info->xadvance = glyph->xadvance;
    info->yadvance = glyph->yadvance;
    info->width = glyph->width;
    info->height = glyph->height;
    info->buffer = glyph->words.data();
    OZMO_TRACE(6, "\nsbit info buffer=%x,height=%d,width=%d,left=%d,top=%d,xadvance=%d,yadvance=%d\n",
               unsigned(reinterpret_cast<uintptr_t>(info->buffer)), info->height, info->width, info->left, info->top,
               info->xadvance, info->yadvance);
  }
  const int a = (rec->attributes & 0x00040000) ? glyph->yadvance : glyph->xadvance;
  if (advance) *advance = a;
  OZMO_TRACE(6, "\nfor uiCharcode %x, ***width %d***\n", code, glyph->width);
  OZMO_TRACE(6, "***height %d***\n", glyph->height);
  OZMO_TRACE(6, "***horiBearingX %d***\n", glyph->left);
  OZMO_TRACE(6, "***advance %d***\n\n", a);
  return 0;
}

// Font information of a record's size; the log names the operation `fn`.
int FontInfo(char* path, int* height, uint32_t* attr, FT2DriverRec* rec, int* ascender, int* descender,
             const char* fn) {
  if (!rec) return 3;
  FT_Size size;
  if (LookupSize(rec, &size) != 0) return 3;
  const FT_Size_Metrics& m = size->metrics;
  if (height) *height = int((m.ascender >> 6) + std::labs(m.descender >> 6));
  if (attr) *attr = rec->attributes;
  if (path) std::memcpy(path, rec->face->path, sizeof rec->face->path);
  if (ascender && descender) {
    *ascender = int(m.ascender >> 6);
    *descender = int(m.descender >> 6);
  }
  OZMO_TRACE_AT(6, kSource, fn, "Get Font Info: %s \n", rec->face->path);
  return 0;
}

int FT2GetFontInfoExt(char* path, int* height, uint32_t* attr, FT2DriverRec* rec, int* ascender, int* descender) {
  return FontInfo(path, height, attr, rec, ascender, descender, "FT2GetFontInfoExt");
}

int FT2GetFontInfo(char* path, int* height, uint32_t* attr, FT2DriverRec* rec) {
  return FontInfo(path, height, attr, rec, nullptr, nullptr, "FT2GetFontInfo");
}

int FT2SetFontSize(int height, int width, FT2DriverRec* rec) {
  if (height > kMaxHeight || height < 1) {
    OZMO_TRACE(0, "the font height (%d) is too big, can't get from freetype2\n", height);
    return 1;
  }
  if (!rec) return 1;
  int w, h;
  ScalerSize(height, width, rec->attributes, rec->scaleWidthOn != 0, rec->scaleWidthFactor, rec->edgeAdvanceStep,
             &w, &h);
  if (w != rec->imagedesc.width || h != rec->imagedesc.height) {
    rec->imagedesc.width = w;
    rec->imagedesc.height = h;
    FT_Size size;
    if (LookupSizeOf(rec->face, w, h, &size) != 0) return 3;
    FillMetrics(rec, size, height);
  }
  OZMO_TRACE(6, "pFT2DriverRec->imagedesc.width = %d, height = %d\n", rec->imagedesc.width, rec->imagedesc.height);
  OZMO_TRACE(6, "Set Font Size Success \n");
  return 0;
}

int FT2SetFontAttr(uint32_t attr, FT2DriverRec* rec) {
  if (!rec) return 1;
  rec->attributes = attr;
  rec->imagedesc.flags = LoadFlags(attr, true);
  OZMO_TRACE(6, "Set Font Attribute Success \n");
  return 0;
}

// Ends the library and the caches. Face and font records stay (FT2Done) or go (FT2DestroyFont).
void EndLibrary() {
  delete g_glyphs;
  g_glyphs = nullptr;
  if (g_manager) FTC_Manager_Done(g_manager);
  g_manager = nullptr;
  if (g_library) FT_Done_FreeType(g_library);
  g_library = nullptr;
  UnmapFonts();  // after every face is done
}

// Ends the driver: the library, every face and font record, and their ids. A later font creation
// starts it again.
int FT2DestroyFont(FT2DriverRec*) {
  EndLibrary();
  g_last_font = nullptr;
  while (g_faces) {
    FT2FaceIDRec* next = g_faces->next;
    delete g_faces;
    g_faces = next;
  }
  g_fallbacks.clear();
  for (FT2DriverRec* rec : g_fonts) std::free(rec);
  g_id_base += int32_t(g_fonts.size());
  g_fonts.clear();
  pFontDriverData = nullptr;
  return 0;
}

int FT2Done() {
  EndLibrary();
  return 0;
}

int FT2Nop() { return 0; }

const char* FT2SetFontDir(const char* directory) {
  freetype2_font_dir = directory;
  g_last_font = nullptr;
  return directory;
}

}  // namespace

const FT2DriverOps FT2Driver = {FT2Init,        freetype2_createfont_internal,
                                FT2GlyphBitmapLoadFromCache, FT2GetFontInfo,
                                FT2GetFontInfoExt, FT2SetFontSize,
                                FT2SetFontAttr, FT2DestroyFont,
                                FT2Done,        FT2Nop,
                                FT2SetFontDir};

size_t GlyphCacheBytes() { return g_glyphs ? g_glyphs->bytes() : 0; }

FT2DriverRec* FontFromId(int32_t id) {
  if (id == 0 || id == -1) return nullptr;
  const int64_t at = int64_t(id) - g_id_base - 1;
  if (at < 0 || at >= int64_t(g_fonts.size())) return nullptr;
  return g_fonts[size_t(at)];
}

}  // namespace ozmo
