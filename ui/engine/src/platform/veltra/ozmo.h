// The 2D graphics engine calls that the UI engine makes, and the device record it reads.
//
// These are the graphics engine's own plain-C entry points; the engine's library provides them
// (libozmo's code built into tvshell). The record keeps the graphics engine's field order.
#pragma once

#include <cstdint>

extern "C" {

struct __dev_info {
  unsigned int width;
  unsigned int height;
  unsigned int planeId;
  unsigned int bpp;
  unsigned int lineLen;  // bytes from one row to the next
  unsigned int size;
  unsigned int mapFlags;
  unsigned char* buffer;  // first pixel
  unsigned int attached;
  uintptr_t regBase;
  unsigned int regLen;
  uintptr_t baseFB;
  unsigned int fbLen;
  uintptr_t basePhyFB;
  int surfId;
  void* link[2];
  int planeX;
  int planeY;
  unsigned int planeScale;
  void* ops;
};

// Feature bits of the graphics engine: 0x2 new-mode alpha blend, 0x10000 7-bit alpha in colour words.
extern unsigned int g_ge_features_inOzmo;

int Corv_Ozmo_Init(void);
int Corv_Ozmo_Destroy(void);
int Corv_Ozmo_NewSurf(int width, int height, int bitsPerPixel, struct __dev_info** description);
int Corv_Ozmo_FreeSurf(int id);
int Corv_Ozmo_DrawRect(struct __dev_info* surface, int left, int top, int right, int bottom, unsigned int colour);
int Corv_Ozmo_Bitblt_Ext(int context, struct __dev_info* target, int x, int y, int width, int height,
                         struct __dev_info* source, int sourceX, int sourceY);
int Corv_Ozmo_SetCtx_SrcColorKey(int context, int enable, int mode, unsigned int key);
int Corv_Ozmo_SetCtx_ScalingSwitch(int context, unsigned char on, int mode);
int Corv_Ozmo_SetCtx_ScalingSrcDimension(int context, int width, int height);
int Corv_Ozmo_ShmToDevCopy(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                           struct __dev_info* target, int x, int y);
int Corv_Ozmo_ShmToDevCopyWithByteSwitching(unsigned int* pixels, int width, int height, int bitsPerPixel, int pitch,
                                            struct __dev_info* target, int x, int y);

// The engine's colour-lookup helper that draws memory pixels onto a surface (buffer-mode images).
void MHEG_draw_bitmap(struct __dev_info* target, int x, int y, int pitch, int width, int height,
                      unsigned char* pixels, int sourceX, int sourceY);

}  // extern "C"
