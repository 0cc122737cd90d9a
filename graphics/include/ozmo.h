/*
 * Ozmo: the 2D graphics engine of the set (libozmo; the same code is built into tvshell).
 *
 * A process calls Corv_Ozmo_Init once, sets up each OSD plane it uses from a __dev_info record
 * (Corv_Ozmo_InitHW or Corv_Ozmo_ReInitHW), shows it, creates surfaces and drawing contexts and then
 * draws; Corv_Ozmo_Destroy ends it. The engine drives the 2D engine's registers (mapped from the
 * blitter driver, /dev/veltra2dge) and allocates surfaces from the shared frame-buffer blocks of
 * libframepool; pictures come from libimagepool.
 *
 * Results are 1 for success and -1 for failure unless a function says otherwise.
 *
 * Every process that uses the engine shares the 2D engine (serialised by the engine semaphore,
 * System V key 1112 through the platform key base), the plane colour-key ioctls (the display
 * semaphore, key 2222) and the frame buffer. Contexts, surfaces and patterns are per process.
 *
 * Device records. Drawing functions take a __dev_info pointer; the engine accepts only records it
 * knows: the root plane, a surface record handed out by Corv_Ozmo_NewSurf, or a caller's record
 * that plane set-up (Corv_Ozmo_InitHW / Corv_Ozmo_ReInitHW) filled with a surface. A record of a
 * freed surface, or any other pointer, is refused like a null record (-1) and never read.
 *
 * Pixels lie in the frame buffer little-endian, in the engine's order. On this host the CPU has the
 * same order, so the set's byte swaps for its big-endian CPU (single pixels, the byte-switching
 * copies) change nothing here; swap_word_bytes itself always swaps.
 */
#ifndef TV_OZMO_H
#define TV_OZMO_H

#include <stdint.h>

#include "blitter/blitter.h"
#include "framepool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ================================================================== engine (start-up, lock) */

/* Chip feature bits, from the chip id the driver reports: 0x1 alpha blending of 32-bit
 * destinations; 0x2 new-mode alpha blend and alpha-scale registers; 0x4 alpha-scale fields worth
 * setting (callers' choice); 0x8 scaled device-to-device blits; 0x10 source colour conversion of
 * CPU-fed copies; 0x10000 8-bit alpha in 32-bit pixels (else 4 bits, bits 24-27). */
extern unsigned int g_ge_features_inOzmo;

int Corv_Ozmo_Init(void);     /* 1 (also on every later call); -1 */
int Corv_Ozmo_Destroy(void);  /* 1 (also when already destroyed); -1 */
__dev_info* get_root_plane(void);
/* Copies regBase, regLen, baseFB, fbLen and basePhyFB. */
void clone_dev(const __dev_info* source, __dev_info* destination);

/* Plane set-up from a record with width, height, bpp, planeId (8-11), planeX, planeY and
 * planeScale. planeScale fills words 5 (high 16 bits) and 6 (low 16 bits) of the plane
 * description, which the plane driver takes as the source height and width it shows, scaled to
 * width x height on the screen: (height << 16) | width shows the surface 1:1. On success the record
 * becomes a copy of the plane's surface record. */
int Corv_Ozmo_InitHW(__dev_info* device);    /* 1; -2 plane already set up (record filled); -1 */
int Corv_Ozmo_ReInitHW(__dev_info* device);  /* 1; -1 */
int Ozmo_InitHW_EXT(__dev_info* device, int reinitialise);
/* Releases the plane and its surface. The record must come from malloc (it is freed); when it is a
 * caller's copy of the plane's surface record, the surface record is freed as well. */
int Corv_Ozmo_DestroyHW(__dev_info* device);

/* Window functions kept for callers: they do nothing and return 1. */
int Corv_Ozmo_CreateWindow(void* ignored);
int Corv_Ozmo_DestoryWindow(void* ignored);
int Corv_Ozmo_ShowWindow(void* ignored);
int Corv_Ozmo_RaiseWindow(void* ignored);
int Corv_Ozmo_LowerWindow(void* ignored);
int Corv_Ozmo_RegSigHandler(void* ignored);

/* The engine lock: takes the engine semaphore, waits for an idle engine, clears the register
 * shadows. 0. The _NoWait forms only take and release the semaphore. */
int GetMutexLock4GE(__dev_info* device);
int ReleaseMutexLock4GE(__dev_info* device);
int GetMutexLock4GE_NoWait(__dev_info* device);
int ReleaseMutexLock4GE_NoWait(__dev_info* device);
void WaitGeIdle(__dev_info* device);  /* null: returns at once */
void SetGERegD(__dev_info* device, uint32_t offset, uint32_t value);
uint32_t GetGERegD(__dev_info* device, uint32_t offset);
uint32_t GEColorVal(uint32_t colour, int bpp);
void ResetGE(void);

int Ozmo_CreateSem(void);         /* 0, or -1 */
int Ozmo_CreateDisplaySem(void);  /* 0, or -1 */
int Ozmo_SemaphoreLock(void);
int Ozmo_SemaphoreUnLock(void);
int Ozmo_DisplaySemaphoreLock(void);
int Ozmo_DisplaySemaphoreUnLock(void);
/* A batch of drawing by the calling thread: Corv_Ozmo_BeginBatch takes the engine semaphore once
 * (when the engine runs), and until the matching Corv_Ozmo_EndBatch the thread's own engine locks
 * and unlocks leave it held; each operation still waits for an idle engine and starts from clear
 * register shadows. Other threads and processes wait for the whole batch. Batches nest; 0, or -1
 * for an end without a begin. A batch must not span Corv_Ozmo_Destroy, nor wait for another
 * thread that draws. */
int Corv_Ozmo_BeginBatch(void);
/* The same batch, but the engine semaphore is taken only at the thread's first engine lock inside
 * it (and then kept to the batch's end): a batch that draws nothing costs nothing. It ends with
 * Corv_Ozmo_EndBatch; batches of either kind nest inside it. 0. */
int Corv_Ozmo_BeginLazyBatch(void);
int Corv_Ozmo_EndBatch(void);
/* Ends this process's use of the semaphore; the last process that uses it removes it. 1. */
int Ozmo_destroy_sem(void);
void Ozmo_destroy_display_sem(void);

/* ================================================================== OSD planes */

/* A plane as this process last set or read it. */
typedef struct PlaneObject {
  int32_t index;       /* driver plane index 0-3 */
  int32_t initialised; /* 1 after Xovo_InitPlane */
  int32_t shown;
  OsdPlaneInfo info;   /* the last description read or written */
  int32_t colorKey;
  uint8_t colorKeyMode;
} PlaneObject;

/* A palette entry as callers give and take it. */
typedef struct OzmoPaletteEntry {
  uint8_t red, green, blue, transparency;
} OzmoPaletteEntry;

/* The plane driver table. Results: 0 success, 1 unknown plane id, 2 (InitPlane) already set up,
 * 3 plane not set up, 4 device node not openable, or the ioctl result. */
typedef struct XovoDriver {
  uint32_t reserved[2];
  int (*GetCapacity)(int32_t* out);
  int (*InitPlane)(int plane);
  int (*DestoryPlane)(int plane);
  int (*Show)(int plane);
  int (*Hide)(int plane);
  int (*SetPlaneInfo)(int plane, OsdPlaneInfo* info);
  int (*GetPlaneInfo)(int plane, OsdPlaneInfo* info);
  int (*SetPalette)(int plane, int first, int count, const OzmoPaletteEntry* entries);
  int (*GetPalette)(int plane, int first, int count, OzmoPaletteEntry* entries);
  int (*SetColorKey)(int plane, uint32_t key, uint8_t mode);
  int (*GetColorKey)(int plane, uint32_t* key, uint8_t* mode);
  int (*SwitchColorKey)(int plane, int on);
  void* spare[2];
  int (*GetPlaneRegValue)(int plane, PlaneRegister* reg);
  int (*SetPlaneRegValue)(int plane, PlaneRegister* reg);
  int (*SetPlaneFIFOLevel)(int plane, int level);
  int (*SwitchPlaneNewMode)(int plane, int mode);
  int (*GEReset)(int plane);
  int (*PutOSDTop)(int plane);
  int (*EnableVInterPolation)(int plane, int on);
  int (*SourceSelOSDx)(int id, int source);
  int (*flip)(int plane, uint32_t physical);
  int (*EnableBLDFVPNT)(int plane, int on);
} XovoDriver;
extern const XovoDriver xovo_tgd;

/* The plane object of plane id 8-11, or null. */
PlaneObject* get_gd_obj(int plane);

int Corv_Ozmo_ShowPlane(int plane);
int Corv_Ozmo_HidePlane(int plane);
int Ozmo_HidPlane(int plane);
int Corv_Ozmo_SwitchPlaneNewMode(int plane, int mode);
int Corv_Ozmo_SetPlaneFIFOLevel(int plane, int level);
int Corv_Ozmo_SetPlnFIFOLvlByInfo(int plane, int a, int b); /* level (a x b + 127) >> 7 */
int Corv_Ozmo_SetPlaneScaleFactor(int plane, int horizontal, int vertical); /* 1 */
int Ozmo_SetPlaneWindow(int plane, int x, int y, int width, int height);   /* 1 */
int Corv_Ozmo_SetStartAddr(int plane, void* buffer);                        /* 1 */
int Corv_Ozmo_SetGDStartAddr(int plane, void* buffer, uint32_t physical);
int Corv_Ozmo_Flip(void* ignored, __dev_info* source, __dev_info* destination); /* 1 */
int Corv_Ozmo_FlipPlane(int plane, uint32_t physical);
int Corv_Ozmo_SetAlpha(void* ignored);      /* 1 */
int Corv_Ozmo_InitPallette(void* ignored);  /* 1 */
/* 1 when the driver took the palette, else 0. At most 256 entries from `first` (below 256). */
int Corv_Ozmo_SetPallette(void* ignored, int plane, const OzmoPaletteEntry* entries, int first, int count);
int Corv_Ozmo_GetPallette(void* ignored, int plane, OzmoPaletteEntry* entries, int first, int count);
/* The resource file's palette (read once per process), 256 entries. 1. */
int Corv_Ozmo_GetDefaultPallette(void* ignored, OzmoPaletteEntry* entries);
/* Key type 2: 24-bit key 0xRRGGBB; type 1: 15-bit key (red 10-14, green 5-9, blue 0-4), each
 * component widened to 8 bits by repeating its top bits; other types -1. */
int Corv_Ozmo_SetOSDPlaneColorKey(int plane, uint32_t key, int mode, int type);
int Corv_Ozmo_GetOSDPlaneColorKey(int plane, uint32_t* key, int* mode, int type);
int Corv_Ozmo_SwitchOSDPlaneColorKey(int plane, int on);
int Corv_Ozmo_PutOSDTop(int plane);
int Corv_Ozmo_EnableVInterPolation(int plane, int on, int ignored);
int Corv_Ozmo_BLDFVInterPolationEnable(int plane, int on, int ignored); /* planes 8, 9; else -1 */
int Corv_Ozmo_SourceSelOSDx(int id, int source);
int Corv_Ozmo_GetVSync(int plane, int* out);  /* 1; -1 */
int Corv_Ozmo_SetARGB8888_NewMode(int plane); /* 0 */
int Corv_Ozmo_SetARGB_NewModeOrder(int plane, int b3, int b2, int b1, int b0); /* 0 */
int Corv_Ozmo_EnableMirror(int plane, int which, int on); /* 0 */
int Corv_Ozmo_SetPlaneFlashOpaque(int plane, int mode, int value);

/* ================================================================== surfaces */

__dev_info* find_surf(int id);
__dev_info* find_surf_4plane(int plane);
/* New surface id (ids count up from 0 and are never reused, a failed attempt uses one); -1. The
 * pixels are not cleared. */
int Corv_Ozmo_NewSurf(int width, int height, int bitsPerPixel, __dev_info** description);
int Corv_Ozmo_FreeSurf(int id);  /* 1; -1 unknown id */
/* Frees the surface the record names (the record itself, or a caller's copy that plane set-up
 * filled: then both). 1; -1 for a record the engine does not know. */
int Ozmo_FreeSurf_By_DevInfo(__dev_info* device);
int Corv_Ozmo_AttachSurf2HWPlane(int plane, __dev_info* device); /* 1; -1 */
int Corv_Ozmo_ShowSurf(int plane, __dev_info* device, int x, int y); /* 2; -1 */

/* Copies height rows of `pitch` bytes from CPU memory into the surface at (x, y) through the
 * engine's data port, clipped to the surface; every row starts a new 32-bit word. */
int Corv_Ozmo_ShmToDevCopy(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                           __dev_info* target, int x, int y);
int Corv_Ozmo_ShmToDevCopyWithByteSwitching(unsigned int* pixels, int width, int height, int bitsPerPixel,
                                            int pitch, __dev_info* target, int x, int y);
int Corv_Ozmo_ShmToDevCopyWithByteSwitchingWithColorKey(unsigned int* pixels, int width, int height,
                                                        int bitsPerPixel, int pitch, __dev_info* target, int x,
                                                        int y, int key);
/* key -1: none; else pixels equal to the key are not drawn. */
int Ozmo_ShmToDevCopy_with_colorkey(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                                    __dev_info* target, int x, int y, int key);
void swap_word_bytes(unsigned int* words, int count);

/* ================================================================== drawing contexts */

typedef struct DrawContext {
  int32_t id;
  uint8_t rop;          /* ROP3: source 0xCC, pattern 0xF0, destination 0xAA */
  uint8_t hatch;        /* 0-5 built-in hatch, 7 none (user pattern by patternId) */
  uint8_t lineStyleOn;
  uint8_t srcKeyMode;
  uint8_t srcKeyOn;
  uint8_t dstKeyMode;
  uint8_t dstKeyOn;
  uint8_t clipMode;     /* 0 draws inside the clip window, 1 outside it */
  uint8_t clipOn;
  uint16_t patternId;
  uint16_t clipLeft, clipTop, clipRight, clipBottom; /* right and bottom exclusive */
  uint32_t lineStyle;
  uint32_t foreColor;
  uint32_t backColor;
  uint32_t patternForeColor;
  uint32_t patternBackColor;
  uint32_t dstColorKey;
  uint32_t srcColorKey;
  uint32_t cmdShadow;   /* register shadows (used in the current-context copy only) */
  uint32_t ctrlShadow;
  int32_t fontFace;
  int32_t fontHeight;
  uint32_t fontAttr;
  uint32_t midColor1, midColor2;
  uint32_t edgeColor;
  int32_t edgeAdvanceStep;
  uint8_t scaleFontWidthOn;
  int32_t scaleFontWidth; /* 16.16 */
  uint8_t resultAlpha;
  int32_t dstAlphaSource;
  uint8_t dstAlphaConst;
  int32_t srcAlphaSource;
  uint8_t srcAlphaConst;
  int32_t pixelSrcFormat;
  int32_t constAlpha;
  uint8_t alphaBlendOn;
  uint8_t byteMaskOn;
  uint8_t byteMask;
  uint8_t scalingOn;
  int32_t scalingMode;
  uint16_t scaleSrcWidth, scaleSrcHeight;
  uint8_t resetBeforeScaleUp;
  uint8_t srcConvertOn;
  uint8_t byteSignFlags;
  uint8_t path1On;
  uint16_t path1;
  uint8_t path2On;
  uint16_t path2;
  uint32_t alternativeData;
  uint32_t offsetVector;
  int32_t matrix[16];   /* 16.16; rows for result bytes 3..0, columns for input bytes 3..0 */
  uint8_t dstAlphaScaleOn;
  int32_t dstAlphaScaleMode;
  uint8_t dstAlphaScale;
  uint8_t srcAlphaScaleOn;
  int32_t srcAlphaScaleMode;
  uint8_t srcAlphaScale;
  uint8_t newModeBlendOn;
  uint8_t constRgbOn;
  uint32_t constRgb;
  int32_t newModeBlendOp;
  uint8_t newModeConstAlpha;
  OzmoListHead link;
} DrawContext;

int Corv_Ozmo_NewContext(void* ignored); /* id; -1 */
int Corv_Ozmo_FreeContext(int id);       /* 1; -1 */
DrawContext* find_ctx(int id);
int Corv_Ozmo_SetContext(int id);        /* 1; -1 (the current copy is then kept) */

/* Setters: 1, or -1 for an unknown context (or a refused value where noted). */
int Corv_Ozmo_SetCtx_Rop(int ctx, int rop);
int Corv_Ozmo_SetCtx_Hatch(int ctx, int hatch);
int Corv_Ozmo_SetCtx_ForeColor(int ctx, uint32_t colour);
int Corv_Ozmo_SetCtx_BackColor(int ctx, uint32_t colour);
int Corv_Ozmo_SetCtx_PatternForeColor(int ctx, uint32_t colour);
int Corv_Ozmo_SetCtx_PatternBackColor(int ctx, uint32_t colour);
int Corv_Ozmo_SetCtx_EdgeColor(int ctx, uint32_t colour);
int Corv_Ozmo_SetCtx_MidColor(int ctx, uint32_t colour1, uint32_t colour2);
int Corv_Ozmo_SetCtx_PatternID(int ctx, int pattern);                 /* -1 for an unknown pattern */
int Corv_Ozmo_SetCtx_LineStyle(int ctx, int a, int b, int pattern);
int Corv_Ozmo_SetCtx_ClipWindow(int ctx, int left, int top, int right, int bottom); /* each < 4096 */
int Corv_Ozmo_SetCtx_ClipSwitch(int ctx, int on, int mode);
int Corv_Ozmo_SetCtx_SrcColorKey(int ctx, int on, int mode, unsigned int key);
int Corv_Ozmo_SetCtx_DstColorKey(int ctx, int on, int mode, unsigned int key);
int Corv_Ozmo_SetCtx_EnableAlphaBlend(int ctx, int on);
int Corv_Ozmo_SetCtx_PxlSrcFmtinAlphaBlend(int ctx, int format, int value);
int Corv_Ozmo_SetCtx_AsSourceinAlphaBlend(int ctx, int source, int alpha);
int Corv_Ozmo_SetCtx_AdSourceinAlphaBlend(int ctx, int source, int alpha);
int Corv_Ozmo_SetCtx_RsltAinAlphaBlend(int ctx, int alpha);
int Corv_Ozmo_SetCtx_NewModeAlphaBlend(int ctx, int operation, int on, int alpha);
int Corv_Ozmo_SetCtx_ConstRGBInNewModeAlphaBlend(int ctx, int on, uint32_t colour);
int Corv_Ozmo_SetCtx_SrcAlphaScale(int ctx, int mode, int scale, int on);
int Corv_Ozmo_SetCtx_DstAlphaScale(int ctx, int mode, int scale, int on);
int Corv_Ozmo_SetCtx_ByteMaskFor32bBitblt(int ctx, int on, int mask);
int Corv_Ozmo_SetCtx_ScalingSwitch(int ctx, unsigned char on, int mode);
int Corv_Ozmo_SetCtx_ScalingSrcDimension(int ctx, int width, int height); /* 16-bit values */
int Corv_Ozmo_SetCtx_ResetGEBeforeScalingUpSwitch(int ctx, int on);
int Corv_Ozmo_SetCtx_SrcConvertSwitch(int ctx, int on);
int Corv_Ozmo_SetCtx_SrcConvertByteSignBeforeFeedingInMatrix(int ctx, int s3, int s2, int s1, int s0);
int Corv_Ozmo_SetCtx_SrcConvertPath1(int ctx, int on, int p, int q, int r, int s);
int Corv_Ozmo_SetCtx_SrcConvertPath2(int ctx, int on, int p, int q, int r, int s);
int Corv_Ozmo_SetCtx_SrcConvertOffsetVector(int ctx, int o3, int o2, int o1, int o0);
int Corv_Ozmo_SetCtx_SrcConvertAlternativeData(int ctx, int d3, int d2, int d1, int d0);
int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte3(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0);
int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte2(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0);
int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte1(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0);
int Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte0(int ctx, int32_t c3, int32_t c2, int32_t c1, int32_t c0);
/* Presets 0 BT.601, 1 BT.709, 2 BT.601 full range, 3 BT.709 full range; -1 above 3. */
int Corv_Ozmo_SetCtx_LoadYUV2RGBMatrix(int ctx, int preset);

/* Drawing mode (1 XOR ... 15 no operation, else copy) to ROP3: with a source, with a pattern. */
uint8_t MapMWMode2ROP3(int mode);
uint8_t MapMWMode2ROP3_2(int mode);

/* Register appliers: program a context's settings for the next operation on `destination`; the
 * caller holds the engine lock. */
void Set_ClipWindow(DrawContext* ctx, __dev_info* destination);
void Set_DestColorKey(DrawContext* ctx, __dev_info* destination);
void Set_SrcColorKey(DrawContext* ctx, __dev_info* destination);
void Set_ByteMaskFor32bBitblt(DrawContext* ctx, __dev_info* destination);
void Set_AlphaBlendingAll(DrawContext* ctx, __dev_info* destination);
void Set_NewModeAlphaBlendWithAlphaScale(DrawContext* ctx, __dev_info* destination);
void Reset_NewModeAlphaBlendWithAlphaScale(DrawContext* ctx, __dev_info* destination);
void Set_Scaling_Dev2Dev(DrawContext* ctx, __dev_info* destination, int width, int height);
void Reset_Scaling_Dev2Dev(DrawContext* ctx, __dev_info* destination);
void Set_SrcConv_Cpu2Dev(DrawContext* ctx, __dev_info* destination);
void Reset_SrcConv_Cpu2Dev(DrawContext* ctx, __dev_info* destination);

/* ================================================================== blits and primitives */

/* Rectangles that leave a surface are clipped to it (and copies to their source); lines and points
 * outside the surface are refused (-1). Coordinate checks also print the assertion line. */
int Corv_Ozmo_Bitblt(__dev_info* destination, int x, int y, int width, int height, __dev_info* source,
                     int sourceX, int sourceY);
int Corv_Ozmo_BitBltFG2Dev(__dev_info* destination, int x, int y, int width, int height, uint32_t colour); /* 0 */
int Ozmo_DrawRect_internal(__dev_info* destination, int left, int top, int right, int bottom, unsigned int colour);
int Corv_Ozmo_DrawRect(__dev_info* surface, int left, int top, int right, int bottom, unsigned int colour);
int Corv_Ozmo_DrawHLine(__dev_info* destination, int x1, int x2, int y, unsigned int colour);
int Corv_Ozmo_DrawVLine(__dev_info* destination, int x, int y1, int y2, unsigned int colour);
int Corv_Ozmo_DrawLine(__dev_info* destination, int x1, int y1, int x2, int y2, unsigned int colour);
int Corv_Ozmo_DrawPoint(__dev_info* destination, int x, int y, unsigned int colour);
int Corv_Ozmo_GetPoint(__dev_info* source, int x, int y);
int Corv_Ozmo_Bitblt_Ext(int context, __dev_info* target, int x, int y, int width, int height, __dev_info* source,
                         int sourceX, int sourceY);
int Corv_Ozmo_BitBltDev2Dev_Ext(int context, __dev_info* surface, int sourceX, int sourceY, int width, int height,
                                int x, int y);
int Corv_Ozmo_BitBltFG2Dev_Ext(int context, __dev_info* destination, int x, int y, int width, int height);
int Corv_Ozmo_FillRect_Ext(int context, __dev_info* destination, int left, int top, int right, int bottom);
int Ozmo_DrawHLine_Ext(int context, __dev_info* destination, int x1, int x2, int y);
int Ozmo_DrawVLine_Ext(int context, __dev_info* destination, int x, int y1, int y2);
int Corv_Ozmo_DrawLine_Ext(int context, __dev_info* destination, int x1, int y1, int x2, int y2);
int Corv_Ozmo_DrawPoint_Ext(int context, __dev_info* destination, int x, int y);

/* ================================================================== colour-converting copies */

/* Source words: plain pixel copies take each 32-bit word in the CPU's order (pixels packed from
 * bit 0); with source conversion on, each word is read as the set's CPU reads it, first memory
 * byte most significant, so conversion byte numbers (and the YUV formats) name memory bytes. */
int Corv_Ozmo_ShmToDevCopy_Ext(int context, const void* source, int sourceX, int sourceY, int width, int height,
                               int rowBytes, int yuv422, __dev_info* destination, int x, int y);
/* Formats 0-11 (memory byte order): 0 X Y Cb Cr, 1 X Cr Cb Y, 2 Y Cb Cr X, 3 Cr Cb Y X (X: alpha
 * with the alpha flag), 4 Y0 Cb Y1 Cr, 5 Cb Y0 Cr Y1, 6 Cr Y0 Cb Y1, 7 Y0 Cr Y1 Cb, 8-11 as 4-7
 * with the two Y samples of each pair swapped. Destination 32 bits per pixel. */
int Corv_Ozmo_YUVCpuSrcToRGBDev_Ext(int context, const void* source, int format, int sourceX, int sourceY,
                                    int width, int height, int rowBytes, __dev_info* destination, int x, int y,
                                    int alpha, int alphaFlag);

/* ================================================================== fill patterns */

typedef struct FillPattern {
  int32_t id;
  uint8_t mono;   /* 1 bit per pixel, drawn with the context's pattern colours */
  uint8_t bpp;    /* colour patterns */
  int32_t patternSize; /* 8 */
  uint32_t* data; /* 2 words (mono) or 2 x bpp words; owned */
  OzmoListHead link;
} FillPattern;

/* Takes ownership of `data` (a malloc'd block) on success. */
int Corv_Ozmo_NewPattern(int mono, int bpp, uint32_t* data);
int Corv_Ozmo_NewPatternFromFile(int mono, int bpp, const char* path);
int Corv_Ozmo_FreePattern(int id);
FillPattern* find_pattern(int id);
FillPattern* Corv_Ozmo_GetPatternByID(int id);
/* The caller holds the engine lock. */
int Corv_Ozmo_SetPattern(__dev_info* destination, FillPattern* pattern);
int Corv_Ozmo_SetPatternByID(__dev_info* destination, int id);
void Set_Pattern(__dev_info* destination, int count, const uint32_t* words);
void Set_CurPattern(DrawContext* ctx, __dev_info* destination);

/* ================================================================== pictures */

int Corv_Ozmo_LoadPicRes(const char* name, void* ignored, int a, int b);
int Corv_Ozmo_LoadPicture(const char* path, int flags, int active, int load);
int Ozmo_LoadPictureByIndex(int index, int flags, int active, int load);
int Corv_Ozmo_ReleasePicture(int id);
int Corv_Ozmo_GetPictureInfo_Ext(void* ignored, int id, int* width, int* height); /* 0; -1 */
int Corv_Ozmo_ShowPicture(__dev_info* destination, int useContext, int id, int x, int y);
int Corv_Ozmo_ShowPictureRegion(__dev_info* destination, int useContext, int id, int x, int y, int pictureX,
                                int pictureY, int width, int height);
/* 1 whatever the blit gives; a region is clipped to the picture. */
int Corv_Ozmo_ShowPicture_Ext(int context, __dev_info* destination, int x, int y, int id, int pictureX, int pictureY,
                              int width, int height);
int Corv_Ozmo_ShowWholePicture_Ext(int context, __dev_info* destination, int id, int x, int y);

/* ================================================================== fonts
 *
 * Fonts come from ".ttf", ".pfr" and ".tbf" files through FreeType (the tbf bitmap fonts through the
 * set's own FreeType module). A font face id names one font file: creating a font for a file that
 * already has one hands back the same id, whatever height and attributes are asked for; 0 and -1 name
 * no font. The height and the attribute word of a drawing come from its context and are applied by
 * every text operation. The current font (the one the font calls last made current) is process-wide.
 */

/* The font attribute word. */
#define OZMO_ATTR_ALIGN_CENTRE     0x00000001u /* bits 0-1: 1 centred, 2 right (TextOut_Ext_Align) */
#define OZMO_ATTR_ALIGN_RIGHT      0x00000002u
#define OZMO_ATTR_VALIGN_MASK      0x0000000Cu /* bits 2-3: line top (TextOut_Ext_Align) */
#define OZMO_ATTR_INK_START        0x00000010u /* ink left of the start point moves right to it */
#define OZMO_ATTR_LAST_INK         0x00000020u /* the last character counts its ink extent */
#define OZMO_ATTR_SHADOW_LEFT      0x00000040u /* edged styles (mask OZMO_ATTR_EDGED) */
#define OZMO_ATTR_SHADOW_RIGHT     0x00000080u
#define OZMO_ATTR_SHADOW_3         0x00000400u
#define OZMO_ATTR_SHADOW_3_REVERSE 0x00000800u
#define OZMO_ATTR_HOLLOW           0x00001000u
#define OZMO_ATTR_FOUR_COLOUR      0x00004000u /* with OZMO_ATTR_ANTIALIAS */
#define OZMO_ATTR_EXTEND_DESCENDER 0x00010000u
#define OZMO_ATTR_VERTICAL         0x00040000u
#define OZMO_ATTR_EM_UNDERLINE     0x00100000u
#define OZMO_ATTR_UNDERLINE        0x00200000u
#define OZMO_ATTR_SHADOW_UP        0x00400000u
#define OZMO_ATTR_SHADOW_3_RIGHT   0x00800000u
#define OZMO_ATTR_BOLD             0x01000000u /* synthetic bold */
#define OZMO_ATTR_OBLIQUE          0x02000000u /* synthetic oblique */
#define OZMO_ATTR_BORDERED         0x04000000u
#define OZMO_ATTR_SIZE_MASK        0x38000000u /* size modes 0-7 */
#define OZMO_ATTR_ANTIALIAS        0x40000000u /* 256 grey levels; clear: monochrome */
#define OZMO_ATTR_EDGED            0x04C01CC0u

/* The font directory for names without "/" ("./fonts" unless set). The string is kept, not copied;
 * returns it. */
const char* Corv_Ozmo_SetFontDir(const char* directory);
/* Creates (or finds) a font and makes it current: 1; -1. `extra` is carried unread. */
int Corv_Ozmo_CreateFont_Ext(const char* name, int height, unsigned int attr, int extra);
int Corv_Ozmo_CreateFont(const char* name, int height, unsigned int attr);
/* Creates (or finds) a font: its face id; -1. The current font stays. */
int Corv_Ozmo_CreateFontID_Ext(const char* name, int height, unsigned int attr, int extra);
int Corv_Ozmo_CreateFontID(const char* name, int height, unsigned int attr);
/* Sets the default context's height and attributes (and, with a name, its font) and makes its font
 * current. 1; -1. */
int Corv_Ozmo_SetFont_Ext(const char* name, int height, unsigned int attr, int extra);
int Corv_Ozmo_SetFont(const char* name, int height, unsigned int attr);
int Corv_Ozmo_SetFontByFaceID(int face, int height, unsigned int attr);
/* Makes a context's font current; the caller holds the engine semaphore. 1; -1. */
int Ozmo_SetFontByFaceID_NoWait(DrawContext* context);
/* End the font driver (engine shutdown). 1; -1. No font operation may follow. */
int Corv_Ozmo_DestroyFont(void);
int Ozmo_DestroyFont_NoWait(void);

/* The current font's file path (at most 128 bytes with the terminating zero): 1, or 0. */
int Ozmo_GetFontFileName(char* path);
int Ozmo_GetFontAttr(void); /* the current font's attribute word; -1 */
/* Font height in pixels (ascender plus the descender's magnitude) of a context's font, of the
 * current font for context -1; -1 on failure. */
int Corv_Ozmo_GetFontHeight_Ext(int context);
int Corv_Ozmo_GetFontHeight(void);
/* The current font's height, ascender and descender, without the semaphore: 0; -1. */
int Corv_Ozmo_GetFontHeight_Slight(int* height, int* ascender, int* descender);
/* Metrics of a font at a height and attribute word (the face becomes current): 1; -1. */
int Corv_Ozmo_GetFontMetricsByFaceID(int context, int face, int height, unsigned int attr, int* leftExtent,
                                     int* maxAdvance, int* ascender);
/* Underline position (pixels down from the line top; 0 for vertical text) and thickness: 1; -1. */
int Corv_Ozmo_GetFontUnderlineInfoByFaceID(int context, int face, int height, unsigned int attr, int* position,
                                           int* thickness);
int Corv_Ozmo_GetTextWidth(int encoding, const void* text, int bytelen);

/* Context font setters (no lock): 1; -1 for an unknown context (or a font that cannot be made:
 * the context then holds no font, -1). */
int Corv_Ozmo_SetCtx_FontInfo(int context, const char* name, int height, unsigned int attr);
int Corv_Ozmo_SetCtx_FontInfoByFaceID(int context, int face, int height, unsigned int attr); /* face -1 kept */
int Corv_Ozmo_SetCtx_ScaleFontWidth(int context, int on, int factor); /* 16.16, size mode 0 */
int Corv_Ozmo_SetCtx_EdgeFontAdvanceStep(int context, int step);

/* The font cache key functions of libozmo (not in the tvshell build): a four-word key; the cache
 * calls pass their arguments to libimagepool's hash tables. */
struct hashtable;
unsigned int hash_from_key_fn(void* key);
int keys_equal_fn(void* a, void* b);
int insert_font_cache(struct hashtable* table, void* key, void* value);
void* search_font_cache(struct hashtable* table, void* key);
void* remove_font_cache(struct hashtable* table, void* key);

/* ================================================================== glyph drawing */

/* A one-byte alpha bitmap (rows of `width` bytes) in the context's foreground colour, 32-bit
 * surfaces only. 1; -1 for an unknown context. */
int Corv_Ozmo_Draw32bitAntiAliasCharGivenAlpha(int context, __dev_info* surface, const unsigned char* alpha,
                                               int width, int height, int x, int y);
/* A one-bit bitmap (rows `pitch` bytes apart, each starting at bit `bitOffset` 0-7 of its first
 * byte, 1 bits foreground, 0 bits background) enlarged by integer factors: horizontal 1-2 (x even),
 * vertical 1-4. 1; the _Ext form -1 for an unknown context. */
int Corv_Ozmo_DrawCharExpand(__dev_info* surface, const unsigned char* bits, int bitOffset, int width, int height,
                             int pitch, uint32_t background, uint32_t foreground, int x, int y, int hFactor,
                             int vFactor);
int Corv_Ozmo_DrawCharExpand_Ext(int context, __dev_info* surface, const unsigned char* bits, int bitOffset,
                                 int width, int height, int pitch, uint32_t background, uint32_t foreground, int x,
                                 int y, int hFactor, int vFactor);
/* One-bit bitmaps as they are, in the context's colours (background -1: 0 bits not drawn): the
 * first takes (height x ((width + 7) / 8) + 3) / 4 words of rows without padding, four bytes a word
 * with the first in the least significant byte; the second rows of (width + 7) / 8 bytes given
 * bottom row first. 1; -1. */
int Corv_Ozmo_DrawCharWithNormalOrderGlyph_Ext(int context, __dev_info* surface, int x, int y, int width,
                                               int height, const uint32_t* words);
int Corv_Ozmo_DrawCharWithGlyph_Ext(int context, __dev_info* surface, int x, int y, int width, int height,
                                    const unsigned char* bytes);

/* ================================================================== text
 *
 * Texts are bytes in one of the encodings of Convert2Unicode with their byte length. Encoding 1 is
 * here 16-bit units in the CPU's order, used in place (the UI engine's strings in memory; surrogate
 * pairs make one character). Output converts at most 256 characters of a text,
 * measuring at most 1024; the rest of a longer text is left out. Glyphs that leave the surface are
 * cut at its edges.
 */

/* Draws at (x, y), y the line top. 1; -1. */
int Corv_Ozmo_TextOut_Ext_2(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                            int bytelen, int spaceWidth);
int Corv_Ozmo_TextOut_Ext(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                          int bytelen);
/* As _2, aligned by the attribute bits 0-3. */
int Corv_Ozmo_TextOut_Ext_Align(int context, __dev_info* surface, int x, int y, int encoding, const void* text,
                                int bytelen, int spaceWidth);
/* One character (its bytes at `character`); the glyph's advance, or -1. */
int Corv_Ozmo_TextOutSingleChar_Ext(int context, __dev_info* surface, int x, int y, int encoding,
                                    const void* character);
/* Zero-terminated bytes as character codes at (x, y), y the baseline, with the default context's
 * font at `height`. 1; -1. */
int Corv_Ozmo_TextOut(__dev_info* surface, int x, int y, uint32_t foreground, uint32_t background, int height,
                      const char* text);
/* Width in pixels with a context's font (-1: the current font); -1 on failure. */
int Corv_Ozmo_GetTextWidth_Ext(int context, int encoding, const void* text, int bytelen);
/* The same inside another operation's hold of the semaphore, with the current font as it is. */
int Corv_Ozmo_GetTextWidth_Ext_NoWait(int context, int encoding, const void* text, int bytelen);
/* Width, and how far ink overhangs the start (left) and the last advance (right). */
int Corv_Ozmo_GetTextWidth_Ext_2(int context, int encoding, const void* text, int bytelen, int* leftOverhang,
                                 int* rightOverhang);
/* Sums advances of 16-bit units until `limit` is passed: the sum reached; *fitting the units that fit
 * (at least 1). -1 on failure. */
int Corv_Ozmo_GetUniCodeText_By_TextWidth(int context, const unsigned short* units, int count, int limit,
                                          int* fitting);

/* Splits a text into characters and control codes for a caller's handlers. */
typedef struct OzmoCharHandlerRec {
  uintptr_t user0, user1;
  int32_t encoding;
  uintptr_t user2;
  void (*character)(struct OzmoCharHandlerRec* record, unsigned char byte);  /* once a byte */
  void (*control)(struct OzmoCharHandlerRec* record, uint32_t code);         /* 0 ends the text */
} OzmoCharHandlerRec;
int Corv_Ozmo_HandleCharacterCode(OzmoCharHandlerRec* record, const void* text, int bytelen);

/* ================================================================== encodings
 *
 * Encoding numbers: 0 one byte a character; 1 UTF-16, high byte first; 2 Big5; 3 GB 2312 (EUC);
 * 4 KS C 5601 (EUC); 5 EUC-JP with the broadcast additions; 6 Japanese two-byte codes passed as
 * they are; 7-17 ISO/IEC 8859-1 to -11; 18 none; 19-22 ISO/IEC 8859-13 to -16; 23 ISO/IEC 6937;
 * 24 UTF-8; 25 EUC-JP.
 */

/* Converts `bytelen` bytes to 16-bit units; `out` holds one unit per byte. The number of units, 0
 * for no bytes, encoding 18 or an encoding above 25. A character cut short by the end of the bytes
 * is decoded with zeros for its missing bytes (never read). A character beyond U+FFFF (broadcast
 * additions) gives a surrogate pair. Encoding 1 units are read high byte first. */
int Convert2Unicode(const void* text, int encoding, unsigned short* out, unsigned int bytelen);
/* 1 when the next character is a control code, 0 when not, -1 on error; *length its bytes
 * (encoding 1: the unit high byte first). */
int IsNextCharControlCode(const void* text, int bytelen, int encoding, int* length);

/* Conversion tables (16-bit Unicode values, 0 no character) and their entry counts. */
extern const unsigned short jis0201tounicode_map[];
extern const int jis0201tounicode_map_size;
extern const unsigned short jis0208tounicode_map[];
extern const int jis0208tounicode_map_size;
/* The cells of jis0208tounicode_map whose character lies beyond U+FFFF (broadcast additional kanji
 * and symbols): the map holds the character's high surrogate there, this list the whole code point,
 * by ascending cell index ((row - 1) x 94 + (cell - 1)). */
typedef struct OzmoSupplementaryCell {
  unsigned short index;
  unsigned int code;
} OzmoSupplementaryCell;
extern const OzmoSupplementaryCell jis0208tounicode_supplement[];
extern const int jis0208tounicode_supplement_size;
extern const unsigned short jis0212toUnicode_map[];
extern const int jis0212toUnicode_map_size;
extern const unsigned short gb2unicode_map[];
extern const int gb2unicode_map_size;
extern const unsigned short ksc2unicode_map[];
extern const int ksc2unicode_map_size;
extern const unsigned short big52unicode_map[];
extern const int big52unicode_map_size;
extern const unsigned short additiontounicode_map[];
extern const int additiontounicode_map_size;

#ifdef __cplusplus
}
#endif

#endif /* TV_OZMO_H */
