// Fonts of the engine: font creation and font face ids, the font of a drawing context, the current
// font that every text operation makes of its context's font, and the height, metrics and underline
// queries. All font work goes through the font driver (ft2driver.cpp) under the engine semaphore.
#include <cstdio>
#include <cstring>

#include "text_internal.h"

namespace ozmo {
namespace {

// Creates fonts through FT2Driver and keeps one current font, pFontDriverData, that the queries
// read. A drawing context stores only a face id, a height and attributes;
// Ozmo_SetFontByFaceID_NoWait looks the id up, makes that record current and writes the context's
// values into it. Contexts can share a record, which keeps the values applied last. The functions
// ending in _NoWait take no lock and expect the caller to hold the engine semaphore. The
// Corv_Ozmo_SetCtx_ calls change only the context, so a font record sees their values at the next
// Apply.
const char kSource[] = "corv_ozmo_context";

// Font parameters from the default context, or the defaults without one.
FT2FontParam Params(int extra) {
  // The literals stand when there is no default context. `extra` passes through in either case.
  FT2FontParam p = {2, 0, 0x10000, extra};
  if (const DrawContext* c = find_ctx(default_ctxid)) {
    p.edgeAdvanceStep = c->edgeAdvanceStep;
    p.scaleWidthOn = c->scaleFontWidthOn;
    p.scaleWidthFactor = c->scaleFontWidth;
  }
  return p;
}

// Creates (or finds) a font with the driver; the caller holds the semaphore. Null on failure.
FT2DriverRec* Create(const char* name, int height, unsigned int attr, const FT2FontParam& params) {
  // Set even when the creation then fails. pFontDriverData is left alone, so each caller decides
  // whether the new font becomes current: Corv_Ozmo_CreateFont_Ext makes it so,
  // Corv_Ozmo_CreateFontID_Ext does not.
  pFontDriver = &FT2Driver;
  FT2DriverRec* rec = nullptr;
  if (pFontDriver->createfont(name, height, attr, &params, &rec) != 0) return nullptr;
  return rec;
}

// Applies a context's font values to a font record (its edge step, width scaling, attributes and
// size).
void Apply(const DrawContext* c, FT2DriverRec* rec, int height, unsigned int attr) {
  // These values stay in the record after the call, so another context that uses the same font
  // must apply its own again.
  rec->edgeAdvanceStep = c->edgeAdvanceStep;
  rec->scaleWidthOn = c->scaleFontWidthOn;
  rec->scaleWidthFactor = c->scaleFontWidth;
  FT2Driver.SetFontAttr(attr, rec);
  FT2Driver.SetFontSize(height, height, rec);
}

int DestroyFonts() {
  // Having nothing to destroy counts as success.
  if (!pFontDriver || !pFontDriverData) return 1;
  const int r = pFontDriver->DestroyFont(pFontDriverData);
  // Both pointers are cleared even when the driver reports a failure, so that no later call uses
  // the old record; the -1 only tells the caller.
  pFontDriverData = nullptr;
  pFontDriver = nullptr;
  Ozmo_C4C_CacheDestory();
  return r == 0 ? 1 : -1;
}

// Metrics and underline queries: makes `face` current (when given) at a context's values.
FT2DriverRec* QueryFont(int context, int face, int height, unsigned int attr, const char* fn) {
  DrawContext* c = find_ctx(context);
  if (!c) {
    OZMO_TRACE_AT(0, kSource, fn, "Corv_Ozmo_GetFontUnderlineInfoByFaceID:can't find context by ID");
    return nullptr;
  }
  // A face id that names no font is not an error: the query then measures the font that is already
  // current.
  if (FT2DriverRec* rec = FontFromId(face)) pFontDriverData = rec;
  if (!pFontDriverData) {
    OZMO_TRACE_AT(0, kSource, fn, "no valid font driver data");
    return nullptr;
  }
  // The query's height and attributes go into the record and its font stays current afterwards;
  // Corv_Ozmo_GetFontHeight_Ext, by contrast, puts the former font back.
  Apply(c, pFontDriverData, height, attr);
  return pFontDriverData;
}

// Runs `f` on the default context under the engine semaphore: its result, or -1 without one.
template <typename F>
int WithDefaultContext(F f) {
  // `f` runs with the semaphore held, so it must not call a function that locks, such as
  // Corv_Ozmo_CreateFontID; outside a batch that call would wait for this one.
  GetMutexLock4GE_NoWait(&root_plane);
  DrawContext* c = find_ctx(default_ctxid);
  int r = -1;
  if (!c) OZMO_TRACE_AT(0, kSource, "Corv_Ozmo_SetFont", "Ozmo_SetFont:can't find context by ID");
  else r = f(c);
  ReleaseMutexLock4GE_NoWait(&root_plane);
  return r;
}

}  // namespace
}  // namespace ozmo

using namespace ozmo;

extern "C" {

const char* Corv_Ozmo_SetFontDir(const char* directory) { return FT2Driver.SetFontDir(directory); }

int Corv_Ozmo_CreateFont_Ext(const char* name, int height, unsigned int attr, int extra) {
  if (!name) return -1;
  GetMutexLock4GE_NoWait(&root_plane);
  FT2DriverRec* rec = Create(name, height, attr, Params(extra));
  // On failure the former font stays current.
  if (rec) pFontDriverData = rec;
  ReleaseMutexLock4GE_NoWait(&root_plane);
  // The message is printed after the unlock, so slow output does not hold up others waiting for
  // the engine.
  if (!rec) {
    std::printf("***Ozmo_CreateFont:can't create font %s***\n", name);
    std::fflush(stdout);
    return -1;
  }
  return 1;
}

int Corv_Ozmo_CreateFont(const char* name, int height, unsigned int attr) {
  return Corv_Ozmo_CreateFont_Ext(name, height, attr, 0);
}

int Corv_Ozmo_CreateFontID_Ext(const char* name, int height, unsigned int attr, int extra) {
  if (!name) return -1;
  GetMutexLock4GE_NoWait(&root_plane);
  FT2DriverRec* rec = Create(name, height, attr, Params(extra));
  // Read under the lock, since another thread could destroy the record once it is released.
  const int id = rec ? rec->id : -1;
  ReleaseMutexLock4GE_NoWait(&root_plane);
  if (!rec) {
    std::printf("***Ozmo_CreateFontID:can't create font %s***\n", name);
    std::fflush(stdout);
  }
  return id;
}

int Corv_Ozmo_CreateFontID(const char* name, int height, unsigned int attr) {
  return Corv_Ozmo_CreateFontID_Ext(name, height, attr, 0);
}

int Corv_Ozmo_SetFont_Ext(const char* name, int height, unsigned int attr, int extra) {
  return WithDefaultContext([&](DrawContext* c) {
    OZMO_TRACE_AT(6, kSource, "Corv_Ozmo_SetFont_Ext", "Ozmo_SetFont:%s\n", name ? name : "");
    // Stored before the font is made, so the context keeps the new height and attributes even if
    // the creation fails. A null name changes just these two and keeps the face.
    c->fontHeight = height;
    c->fontAttr = attr;
    if (name) {
      FT2DriverRec* rec = Create(name, height, attr, Params(extra));
      if (!rec) {
        OZMO_TRACE_AT(0, kSource, "Corv_Ozmo_SetFont_Ext", "***Ozmo_SetFont:can't set font %s***\n", name);
        return -1;
      }
      pFontDriverData = rec;
      c->fontFace = rec->id;
    }
    // Creation used the default context's parameters; this applies them, with the new size and
    // attributes, to the record, which may have existed already with other values.
    return Ozmo_SetFontByFaceID_NoWait(c) < 0 ? -1 : 1;
  });
}

int Corv_Ozmo_SetFont(const char* name, int height, unsigned int attr) {
  return Corv_Ozmo_SetFont_Ext(name, height, attr, 0);
}

int Corv_Ozmo_SetFontByFaceID(int face, int height, unsigned int attr) {
  return WithDefaultContext([&](DrawContext* c) {
    // The id is stored unchecked. If it names no font the current font is used, and the call still
    // returns 1 as long as there is one.
    c->fontFace = face;
    c->fontHeight = height;
    c->fontAttr = attr;
    return Ozmo_SetFontByFaceID_NoWait(c) < 0 ? -1 : 1;
  });
}

// Fails only for a null context or when no font is current and the context's face names none.
int Ozmo_SetFontByFaceID_NoWait(DrawContext* c) {
  if (!c) {
    OZMO_TRACE(0, "no valid Context");
    return -1;
  }
  // A face id that names no font (none, -1, or one of an ended driver) keeps the current font.
  if (FT2DriverRec* rec = FontFromId(c->fontFace)) pFontDriverData = rec;
  if (!pFontDriverData) {
    OZMO_TRACE(0, "no valid font driver data");
    return -1;
  }
  OZMO_TRACE(6, "face will be set height %x, attr %x", c->fontHeight, c->fontAttr);
  Apply(c, pFontDriverData, c->fontHeight, c->fontAttr);
  OZMO_TRACE(6, "\nSet face sucessfully\n");
  return 1;
}

// For callers that already hold the engine semaphore, such as Corv_Ozmo_Destroy.
int Ozmo_DestroyFont_NoWait(void) {
  if (DestroyFonts() == -1) {
    OZMO_TRACE(0, "***Ozmo_DestroyFont_NoWait:can't destroy font***\n");
    return -1;
  }
  return 1;
}

int Corv_Ozmo_DestroyFont(void) {
  GetMutexLock4GE(&root_plane);
  const int r = DestroyFonts();
  ReleaseMutexLock4GE(&root_plane);
  if (r == -1) {
    OZMO_TRACE(0, "***Ozmo_DestroyFont:can't destroy font***\n");
    return -1;
  }
  return 1;
}

// Returns 1 or 0, not -1. No length is passed to the driver, so the caller's buffer must have room
// for the whole path.
int Ozmo_GetFontFileName(char* path) {
  GetMutexLock4GE_NoWait(&root_plane);
  // The 3 sends a null path or a missing font down the same failure branch as a driver error.
  const int r = (path && pFontDriverData) ? FT2Driver.GetFontInfo(path, nullptr, nullptr, pFontDriverData) : 3;
  ReleaseMutexLock4GE_NoWait(&root_plane);
  if (r != 0) {
    OZMO_TRACE(0, "***Ozmo_GetFontFileName:can't get font info***\n");
    return 0;
  }
  return 1;
}

int Ozmo_GetFontAttr(void) {
  if (!pFontDriverData) {
    OZMO_TRACE(0, "***Ozmo_GetFontHeight:can't get attr***\n");
    return -1;
  }
  return int(pFontDriverData->attributes);
}

// A context of -1 measures the current font as it is. Any other id makes that context's font
// current for the query and then restores the pointer; the size applied to the record stays.
// Returns -1 without a context or font.
int Corv_Ozmo_GetFontHeight_Ext(int context) {
  GetMutexLock4GE_NoWait(&root_plane);
  FT2DriverRec* remembered = pFontDriverData;
  // Early returns go through this, or the semaphore would stay held. `restore` is false where
  // pFontDriverData has not been changed yet.
  auto fail = [&](bool restore) {
    if (restore) pFontDriverData = remembered;
    ReleaseMutexLock4GE_NoWait(&root_plane);
    return -1;
  };
  if (context != -1) {
    DrawContext* c = find_ctx(context);
    if (!c) {
      OZMO_TRACE(0, "Ozmo_GetFontHeight_Ext:can't find context by ID\n");
      return fail(false);
    }
    if (Ozmo_SetFontByFaceID_NoWait(c) < 0) {
      OZMO_TRACE(0, "Ozmo_GetFontHeight_Ext:haven't created font successfully\n");
      return fail(true);
    }
  }
  if (!pFontDriver) {
    OZMO_TRACE(0, "***pFontDriver == NULL***\n");
    return fail(true);
  }
  if (!pFontDriverData) {
    OZMO_TRACE(0, "Ozmo_GetFontHeight_Ext:haven't created font successfully\n");
    return fail(true);
  }
  int height = 0;
  if (pFontDriver->GetFontInfo(nullptr, &height, nullptr, pFontDriverData) != 0) {
    OZMO_TRACE(0, "***Ozmo_GetFontHeight:can't get font info***\n");
    // A failed driver query gives a height of 0, not -1.
    height = 0;
  }
  if (context != -1) pFontDriverData = remembered;
  ReleaseMutexLock4GE_NoWait(&root_plane);
  return height;
}

int Corv_Ozmo_GetFontHeight(void) { return Corv_Ozmo_GetFontHeight_Ext(default_ctxid); }

// Measures the current font without taking the semaphore or applying a context. It returns 0 for
// success, while the height itself goes out through the pointer.
int Corv_Ozmo_GetFontHeight_Slight(int* height, int* ascender, int* descender) {
  if (!pFontDriverData) {
    OZMO_TRACE(0, "Ozmo_GetFontHeight_Ext:haven't created font successfully\n");
    return -1;
  }
  if (FT2Driver.GetFontInfoExt(nullptr, height, nullptr, pFontDriverData, ascender, descender) != 0) {
    OZMO_TRACE(0, "***Ozmo_GetFontHeight:can't get font info***\n");
    return -1;
  }
  return 0;
}

int Corv_Ozmo_GetFontMetricsByFaceID(int context, int face, int height, unsigned int attr, int* leftExtent,
                                     int* maxAdvance, int* ascender) {
  GetMutexLock4GE_NoWait(&root_plane);
  FT2DriverRec* rec = QueryFont(context, face, height, attr, __func__);
  // The values are copied before the unlock, because another caller may resize the shared record.
  // On failure the outputs keep their old contents, and null outputs are skipped.
  if (rec) {
    if (leftExtent) *leftExtent = rec->leftExtent;
    if (maxAdvance) *maxAdvance = rec->maxAdvance;
    if (ascender) *ascender = rec->ascend;
  }
  ReleaseMutexLock4GE_NoWait(&root_plane);
  return rec ? 1 : -1;
}

int Corv_Ozmo_GetFontUnderlineInfoByFaceID(int context, int face, int height, unsigned int attr, int* position,
                                           int* thickness) {
  GetMutexLock4GE_NoWait(&root_plane);
  FT2DriverRec* rec = QueryFont(context, face, height, attr, __func__);
  if (rec) {
    const bool vertical = (attr & OZMO_ATTR_VERTICAL) != 0;
    // Horizontal text gets a distance from the top of the line: ascend 20 and underlinePosition -3
    // give 23. Vertical text uses the record's own offset.
    if (position) *position = vertical ? rec->vertUnderlineOffset : rec->ascend - rec->underlinePosition;
    if (thickness) *thickness = vertical ? rec->strokeThickness : rec->underlineThickness;
  }
  ReleaseMutexLock4GE_NoWait(&root_plane);
  return rec ? 1 : -1;
}

int Corv_Ozmo_GetTextWidth(int encoding, const void* text, int bytelen) {
  return Corv_Ozmo_GetTextWidth_Ext(default_ctxid, encoding, text, bytelen);
}

int Corv_Ozmo_SetCtx_FontInfo(int context, const char* name, int height, unsigned int attr) {
  DrawContext* c = find_ctx(context);
  if (!c) return -1;
  c->fontHeight = height;
  c->fontAttr = attr;
  // Takes and releases the semaphore itself, so this function must not hold it here. A null name
  // comes back as -1.
  const int id = Corv_Ozmo_CreateFontID(name, height, attr);
  c->fontFace = id;
  OZMO_TRACE(6, "\nNew font %s with height %x and attr %x for context %d***\n", name ? name : "", height, attr,
             context);
  if (id == -1) {
    OZMO_TRACE(0, "***Ozmo_CreateFont:can't create font %s***\n", name ? name : "");
    return -1;
  }
  return 1;
}

int Corv_Ozmo_SetCtx_FontInfoByFaceID(int context, int face, int height, unsigned int attr) {
  DrawContext* c = find_ctx(context);
  if (!c) return -1;
  c->fontHeight = height;
  c->fontAttr = attr;
  // -1 keeps the context's face and changes only its size and attributes.
  if (face != -1) c->fontFace = face;
  return 1;
}

int Corv_Ozmo_SetCtx_ScaleFontWidth(int context, int on, int factor) {
  DrawContext* c = find_ctx(context);
  if (!c) return -1;
  // Any nonzero `on` is stored as 1. In the default context these two values also go to fonts
  // created later, through Params.
  c->scaleFontWidthOn = on ? 1 : 0;
  c->scaleFontWidth = factor;
  return 1;
}

int Corv_Ozmo_SetCtx_EdgeFontAdvanceStep(int context, int step) {
  DrawContext* c = find_ctx(context);
  if (!c) return -1;
  c->edgeAdvanceStep = step;
  return 1;
}

}  // extern "C"
