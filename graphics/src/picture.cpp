// Pictures: the engine's layer over the image resource manager (start-up, loading and release
// under the engine lock, and drawing a picture or a region of it onto a surface).
#include <cstring>

#include "imagepool.h"
#include "internal.h"

namespace ozmo {
namespace {

const char kSource[] = "corv_ozmo_picture";

// A device record over a picture's pixels, for the blits.
bool PictureRecord(int id, const __dev_info* destination, __dev_info* out) {
  // The engine's pixel pointer is shared and not copied, so the record built here holds good only
  // while the picture stays loaded. A picture that is listed but has no pixels is refused like an
  // unknown id.
  ImageResource* r = GetImageResource(id);
  if (!r || !r->pixels) return false;
  std::memset(out, 0, sizeof *out);
  out->width = int32_t(r->width);
  out->height = int32_t(r->height);
  out->bpp = int32_t(r->bpp);
  out->buffer = r->pixels;
  out->lineLen = int32_t(r->lineLen);
  clone_dev(&root_plane, out);
  // Set after clone_dev, so the record ends up with the destination's register base rather than
  // whatever the clone left there.
  out->regBase = destination->regBase;
  // A picture is not on the surface list, and -1 matches none of the ids NewSurf hands out from 0
  // upwards.
  out->surfId = -1;
  return true;
}

// Shared body of the two context-optional draw calls. With whole set, the passed width and height
// are ignored and replaced by the picture's own size; otherwise they go to the blit as given.
// Without useContext the blit receives a null context.
int Show(__dev_info* destination, int useContext, int id, int x, int y, int px, int py, int width, int height,
         bool whole) {
  if (!init_imagerc || !destination || !KnownDev(destination)) return -1;
  __dev_info picture;
  if (!PictureRecord(id, destination, &picture)) return -1;
  // A destination must be the root plane itself or carry the id of a live surface, which also lets
  // a caller's copy of a surface record through.
  if (!find_surf(destination->surfId) && destination != &root_plane) return -1;
  if (whole) {
    width = picture.width;
    height = picture.height;
  }
  OZMO_TRACE(6, "\nOzmo_ShowPicture(%x, %x, %x, %x, %x)\n", destination->surfId, useContext, id, x, y);
  DrawContext* ctx = nullptr;
  if (useContext) {
    ctx = find_ctx(default_ctxid);
    if (!ctx) return -1;
  }
  const int r = BlitTrusted(ctx, destination, x, y, width, height, &picture, px, py);
  OZMO_TRACE(6, "\nExit from Ozmo_ShowPicture\n");
  return r;
}

}  // namespace
}  // namespace ozmo

using namespace ozmo;

extern "C" {

// Must succeed once before the other picture calls, which return -1 while init_imagerc is 0. Later
// calls skip the set-up and only switch the image file. A null or empty name sets up the manager
// without choosing a file.
int Corv_Ozmo_LoadPicRes(const char* name, void*, int, int) {
  if (!Initialised()) return -1;
  if (!init_imagerc) {
    if (InitImageResourceManagement(&root_plane, 0) == -1) return -1;
    init_imagerc = 1;
  }
  if (name && *name) {
    set_imagefile(name, int(std::strlen(name)));
    GetPalFromImageFile();
  }
  return 1;
}

int Corv_Ozmo_LoadPicture(const char* path, int flags, int active, int load) {
  OZMO_TRACE(5, "Entering...\n");
  if (!init_imagerc || !path || !*path) return -1;
  GetMutexLock4GE(&root_plane);
  const int id = LoadImageResourceFromFile(path, flags, active, load);
  ReleaseMutexLock4GE(&root_plane);
  return id;
}

int Ozmo_LoadPictureByIndex(int index, int flags, int active, int load) {
  OZMO_TRACE(5, "Entering...\n");
  if (!init_imagerc) return -1;
  GetMutexLock4GE(&root_plane);
  const int id = LoadImageResourceFromIndex(index, flags, active, load);
  ReleaseMutexLock4GE(&root_plane);
  return id;
}

// Turns the manager's 0 for success into this interface's 1; other results become -1.
int Corv_Ozmo_ReleasePicture(int id) {
  if (!init_imagerc) return -1;
  GetMutexLock4GE(&root_plane);
  const int r = DeleteImageResource(id);
  ReleaseMutexLock4GE(&root_plane);
  return r == 0 ? 1 : -1;
}

// Success is 0 here, not 1 as in the load-resource and release calls. Either output pointer may be
// null when the caller wants one dimension.
int Corv_Ozmo_GetPictureInfo_Ext(void*, int id, int* width, int* height) {
  if (!init_imagerc) return -1;
  ImageResource* r = GetImageResource(id);
  if (!r) return -1;
  if (width) *width = int(r->width);
  if (height) *height = int(r->height);
  return 0;
}

int Corv_Ozmo_ShowPicture(__dev_info* destination, int useContext, int id, int x, int y) {
  return Show(destination, useContext, id, x, y, 0, 0, 0, 0, true);
}

int Corv_Ozmo_ShowPictureRegion(__dev_info* destination, int useContext, int id, int x, int y, int pictureX,
                                int pictureY, int width, int height) {
  return Show(destination, useContext, id, x, y, pictureX, pictureY, width, height, false);
}

int Corv_Ozmo_ShowPicture_Ext(int context, __dev_info* destination, int x, int y, int id, int pictureX, int pictureY,
                              int width, int height) {
  if (!init_imagerc || !destination || !KnownDev(destination)) return -1;
  __dev_info picture;
  if (!PictureRecord(id, destination, &picture)) return -1;
  // The region is clipped to the picture by the blit: nothing outside its pixels is read.
  OZMO_CHECK(int64_t(pictureX) + width <= picture.width && int64_t(pictureY) + height <= picture.height);
  if (DrawContext* ctx = find_ctx(context)) BlitTrusted(ctx, destination, x, y, width, height, &picture, pictureX, pictureY);
  return 1;
}

// Unlike the Show path, an unknown context is no error: nothing is drawn and the result is still
// 1. Only a bad destination or picture gives -1.
int Corv_Ozmo_ShowWholePicture_Ext(int context, __dev_info* destination, int id, int x, int y) {
  if (!init_imagerc || !destination || !KnownDev(destination)) return -1;
  __dev_info picture;
  if (!PictureRecord(id, destination, &picture)) return -1;
  if (DrawContext* ctx = find_ctx(context)) BlitTrusted(ctx, destination, x, y, picture.width, picture.height, &picture, 0, 0);
  return 1;
}

}  // extern "C"
