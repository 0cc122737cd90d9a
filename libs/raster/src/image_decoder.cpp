// The image decoder interface: the open-image list, the decoder registry, the global settings and
// the routing of every operation to the JPEG image or to an opened image of another format.
#include "raster/image_decoder.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/format_decoders.h"
#include "raster/image_scale.h"
#include "raster/jpeg_decoder.h"
#include "raster_internal.h"

namespace {

// Tag passed to the log calls below; it is a fixed string, so it need not match the path of the
// source.
const char kSrc[] = "Src/image_decoder";

// Standard-library stream calls in the reader record's shape.
void* StdOpen(const char* name, const char* mode) { return std::fopen(name, mode); }
int StdClose(void* handle) { return std::fclose(static_cast<FILE*>(handle)); }
void StdRewind(void* handle) { std::rewind(static_cast<FILE*>(handle)); }
int StdSeek(void* handle, long offset, int whence) { return std::fseek(static_cast<FILE*>(handle), offset, whence); }
int StdGetc(void* handle) { return std::fgetc(static_cast<FILE*>(handle)); }
int StdEof(void* handle) { return std::feof(static_cast<FILE*>(handle)); }
size_t StdRead(void* buffer, size_t size, size_t count, void* handle) {
  return std::fread(buffer, size, count, static_cast<FILE*>(handle));
}
long StdTell(void* handle) { return std::ftell(static_cast<FILE*>(handle)); }

// getDecoderInfo indexes this table directly by format, so the rows must stay in the order of the
// format constants. The JPEG row holds no functions because JPEG calls branch off before a lookup.
// The BMP, PNG and GIF rows are filled by the Register functions.
ImageDecoderInfo g_registry[IMAGE_FORMAT_COUNT] = {
    {nullptr, IMAGE_FORMAT_JPEG, nullptr, nullptr, nullptr, nullptr},
    {nullptr, IMAGE_FORMAT_BMP, nullptr, nullptr, nullptr, nullptr},
    {nullptr, IMAGE_FORMAT_PNG, nullptr, nullptr, nullptr, nullptr},
    {nullptr, IMAGE_FORMAT_GIF, nullptr, nullptr, nullptr, nullptr},
    {nullptr, IMAGE_FORMAT_TIFF, nullptr, nullptr, nullptr, nullptr},
};

Image* g_images = nullptr;  // ascending ids

// Borrowed from the caller through Corv_ImageAlocBuf and never freed here. Images that bring no
// cache of their own all point at this one block, so caching rows of one overwrites those of
// another.
uint8_t* g_decode_buffer = nullptr;
unsigned int g_decode_buffer_size = 0;
int g_sys_free_mem_size = 0;
std::atomic<int> g_current_format{IMAGE_FORMAT_JPEG};
std::atomic<uint8_t> g_cancel{0};
std::atomic<int> g_slide_display_mode{2};

// The current format, not the id, decides the route of an operation. An id handed out by LinkImage
// is looked up in g_images only while the current format is something other than JPEG, so a caller
// that switches between images must set the format to match first.
bool IsJpegCurrent() { return Corv_ImageDec_GetCurFmt() == IMAGE_FORMAT_JPEG; }

int FormatFromName(const char* name) {
  // An address has no dependable extension, so the format set beforehand with
  // Corv_ImageDec_SetCurFmt stands.
  if (strncasecmp(name, "http://", 7) == 0) return Corv_ImageDec_GetCurFmt();
  const char* dot = std::strrchr(name, '.');
  if (!dot) return IMAGE_FORMAT_JPEG;
  // Only the text after the last dot counts, without regard to case: "a.b.PNG" is PNG. A name with
  // no dot or an unlisted extension falls back to JPEG.
  const char* ext = dot + 1;
  if (strcasecmp(ext, "png") == 0) return IMAGE_FORMAT_PNG;
  if (strcasecmp(ext, "gif") == 0) return IMAGE_FORMAT_GIF;
  if (strcasecmp(ext, "tif") == 0 || strcasecmp(ext, "tiff") == 0) return IMAGE_FORMAT_TIFF;
  if (strcasecmp(ext, "bmp") == 0) return IMAGE_FORMAT_BMP;
  return IMAGE_FORMAT_JPEG;
}

// Bytes of the image cache at divisor d (64-bit: a picture's own size never wraps it). A picture
// thinner than d still counts one row or column: otherwise a strip of millions of pixels would
// need no cache at all and pass the limit.
uint64_t CacheBytes(int width, int height, int divisor) {
  // A negative height also ends here; converted to unsigned it would become an enormous size.
  if (width <= 0 || height <= 0) return 0;
  const int64_t w = std::max(width / divisor, 1), h = std::max(height / divisor, 1);
  return 3u * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

// Scale rank by the area ratio of the picture to the requested size; thresholds 6.36², 3.18², 1.59².
int ScaleRank(const Image* image) {
  float r = (static_cast<float>(image->width) / static_cast<float>(image->reqWidth)) *
            (static_cast<float>(image->height) / static_cast<float>(image->reqHeight));
  // Picks a starting rank, then raises it until the cache fits the buffer. For 4000x3000 shown at
  // 800x600, r is 5 * 5 = 25, so the rank is 2 and the divisor 4, needing 1000 * 750 * 3 = 2250000
  // bytes. With a buffer of 1000000 bytes the loop moves on to rank 3, divisor 8, which needs
  // 562500.
  int rank = 0;
  if (r > 40.4496) {
    rank = 3;
  } else if (r > 10.1124) {
    rank = 2;
  } else if (r > 2.5281) {
    rank = 1;
  }
  while (rank < 3 && g_decode_buffer_size < CacheBytes(image->width, image->height, 1 - ScaleFactor[rank])) rank++;
  // Rank 3 comes back even when its cache does not fit either; Corv_ImageDec_Init repeats the
  // comparison and refuses the image.
  return rank;
}

// Links the image in with the lowest free id and returns that id.
int LinkImage(Image* image) {
  // Id 0 is free when the list is empty or its first id is above 0; the image then becomes the new
  // head.
  if (!g_images || g_images->id > 0) {
    image->id = 0;
    image->next = g_images;
    g_images = image;
    return 0;
  }
  // Walks the unbroken run of ids and stops before the first gap or at the end. With ids 0, 1, 3
  // it stops at 1, and the new image gets id 2 between them, which keeps the order ascending that
  // this search depends on.
  Image* at = g_images;
  while (at->next && at->next->id < at->id + 2) at = at->next;
  image->id = at->id + 1;
  image->next = at->next;
  at->next = image;
  return image->id;
}

void UnlinkImage(Image* image) {
  // The head has no predecessor to patch. An image that is not in the list leaves the list
  // unchanged.
  if (g_images == image) {
    g_images = image->next;
    return;
  }
  for (Image* at = g_images; at; at = at->next) {
    if (at->next == image) {
      at->next = image->next;
      return;
    }
  }
}

void FreeImage(Image* image) {
  // The colour map belongs to the image. The pixel cache and the file name are not released here:
  // the cache may be the caller's shared buffer.
  std::free(image->colormap);
  std::free(image);
}

}  // namespace

namespace raster {

bool CancelRequested() { return g_cancel.load() != 0; }
void ClearCancel() { g_cancel.store(0); }

}  // namespace raster

extern "C" {

// Corv_ImageDec_SetReader changes this record; opening a non-JPEG image copies it into
// decoder_reader. A change therefore reaches that copy only at the next such open.
ImageReader gimage_reader = {StdOpen, StdClose, StdRewind, StdSeek, StdGetc, StdEof, StdRead, nullptr, StdTell};
ImageReader decoder_reader = {StdOpen, StdClose, StdRewind, StdSeek, StdGetc, StdEof, StdRead, nullptr, StdTell};
// Indexed by rank. One minus the entry is the divisor, giving 1, 2, 4 and 8.
const int ScaleFactor[4] = {0, -1, -3, -7};

ImageDecoderInfo* getDecoderInfo(int format) {
  if (format < 0 || format >= IMAGE_FORMAT_COUNT) {
    RASTER_LOG(kSrc, 0, "invalid imgFmt (%d)\n", format);
    return nullptr;
  }
  return &g_registry[format];
}

// The pointer stays valid only until the image is closed; null means that no listed image has this
// id.
Image* getImageInfo(int id) {
  for (Image* image = g_images; image; image = image->next) {
    if (image->id == id) return image;
  }
  return nullptr;
}

int RegisterBMPImage(void) {
  g_registry[IMAGE_FORMAT_BMP] = {"bmp", IMAGE_FORMAT_BMP, Corv_BMP_ImageDec_ShowImage, Corv_BMP_Image_deInit,
                                  Corv_BMP_Image_Init, nullptr};
  return 0;
}

int RegisterPNGImage(void) {
  g_registry[IMAGE_FORMAT_PNG] = {"png", IMAGE_FORMAT_PNG, Corv_PNG_ImageDec_ShowImage, Corv_PNG_Image_deInit,
                                  Corv_PNG_Image_Init, nullptr};
  return 0;
}

int RegisterGIFImage(void) {
  g_registry[IMAGE_FORMAT_GIF] = {"gif", IMAGE_FORMAT_GIF, Corv_GIF_ImageDec_ShowImage, Corv_GIF_Image_deInit,
                                  Corv_GIF_Image_Init, nullptr};
  return 0;
}

int Corv_ImageDec_Genesis(void) {
  RegisterBMPImage();
  RegisterPNGImage();
  RegisterGIFImage();
  return 0;
}

int Corv_ImageDec_Init(ImageDecOpenParam* param) {
  if (!param) {
    RASTER_LOG(kSrc, 0, "parameters error (NULL).\n");
    return -1;
  }
  if (!param->fileName) {
    RASTER_LOG(kSrc, 0, "parameters error (invalid filename).\n");
    return -1;
  }
  // ScaleRank divides by these, so zero must not get through. A request of 1 makes the area ratio
  // large and so favours a strong reduction. The change is written into the caller's structure.
  if (param->reqWidth == 0) param->reqWidth = 1;
  if (param->reqHeight == 0) param->reqHeight = 1;

  const int format = FormatFromName(param->fileName);
  // Every open, JPEG included, rewrites the BMP, PNG and GIF entries and clears their draw-row
  // functions. Corv_ImageDec_RegGfxDrawLineFunc therefore has to be called after the last open,
  // even for images opened earlier.
  Corv_ImageDec_Genesis();
  Corv_ImageDec_SetCurFmt(format);
  param->format = format;
  if (format == IMAGE_FORMAT_JPEG) return Corv_JPEG_ImageDec_Init(param);

  Image* image = static_cast<Image*>(std::calloc(1, sizeof(Image)));
  if (!image) {
    RASTER_LOG(kSrc, 0, "Cannot malloc for image node!\n");
    return -1;
  }
  decoder_reader = gimage_reader;
  ImageDecoderInfo* info = getDecoderInfo(format);
  if (!info) {
    RASTER_LOG(kSrc, 0, "initial %d failure\n", format);
    FreeImage(image);
    return -1;
  }
  // Only the pointer is kept, so the caller's string must outlive the image; later messages print
  // it.
  image->fileName = param->fileName;
  image->format = format;
  image->reqWidth = param->reqWidth;
  image->reqHeight = param->reqHeight;
  image->dispAttr = param->dispAttr;
  image->background = param->background;
  // Makes InitImageColormap put alpha in the top byte of each entry.
  image->colorLayout = 2;

  ImageHandle handle = {image, 1};
  // Only -1 counts as failure, and deInit is not called then, so a failing Init has to release its
  // own resources. An entry without Init, as TIFF starts out, skips the step.
  if (info->Init && info->Init(&handle, 1) == -1) {
    MSG_TRACE_NAMED(raster::kTraceModule, 0, kSrc, "DecoderInit", "Unable to init image %s\n", image->fileName);
    FreeImage(image);
    return -1;
  }

  // Must follow Init, since the ratio needs the picture's size, which the zeroed node does not
  // have before.
  const int rank = ScaleRank(image);
  image->scale = ScaleFactor[rank];
  const int d = 1 - image->scale;
  const uint64_t need = CacheBytes(image->width, image->height, d);
  // A cache set up by the decoder is kept; otherwise the shared buffer is used, filled from its
  // start.
  if (!image->pImageCache) {
    image->pImageCache = g_decode_buffer;
    image->cacheFill = 0;
  }
  // With no buffer at all the check is skipped and the image opens uncached; CacheImage and
  // ZoomRotateCached then refuse it.
  if (image->pImageCache && g_decode_buffer_size < need) {
    MSG_TRACE_NAMED(raster::kTraceModule, 0, kSrc, "DecoderInit", "The image need (%ld) bytes buffer\n",
                    static_cast<long>(need));
    MSG_TRACE_NAMED(raster::kTraceModule, 0, kSrc, "DecoderInit", "You have to enlarge your cache buffer size.\n");
    if (info->deInit) info->deInit(&handle);
    FreeImage(image);
    return -1;
  }
  // If either side is unset, both are replaced by the reduced size, so a lone preset side does not
  // survive.
  if (image->dispWidth == 0 || image->dispHeight == 0) {
    image->dispWidth = image->width / d;
    image->dispHeight = image->height / d;
  }
  // Linking comes last, so the error paths above can free the node without touching the list.
  return LinkImage(image);
}

int Corv_ImageDec_DeInit(int id) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_DeInit(id);
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "DeInit failure : imgdecID (%d)\n", id);
    return -1;
  }
  ImageDecoderInfo* info = getDecoderInfo(image->format);
  if (!info) {
    RASTER_LOG(kSrc, 0, "DeInit failure : image type (%d)\n", image->format);
    return -1;
  }
  // Taken off the list before it is freed, so no lookup can return a dead node. The decoder's
  // deInit runs while the node still exists.
  UnlinkImage(image);
  ImageHandle handle = {image, 1};
  if (info->deInit) info->deInit(&handle);
  FreeImage(image);
  return 0;
}

void Corv_ImageDec_CloseAll(void) {
  // Removing the head on each pass ends the loop. The current format is not consulted, and JPEG
  // images are not closed here.
  while (Image* image = g_images) {
    UnlinkImage(image);
    ImageDecoderInfo* info = getDecoderInfo(image->format);
    ImageHandle handle = {image, 1};
    if (info && info->deInit) info->deInit(&handle);
    FreeImage(image);
  }
}

int Corv_ImageDec_ShowImage(int id) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_ShowImage(id);
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "Cannot decode %d \n", id);
    return -1;
  }
  ImageDecoderInfo* info = getDecoderInfo(image->format);
  if (!info) {
    RASTER_LOG(kSrc, 0, "Cannot decode %d - %s \n", image->format, image->fileName);
    return -1;
  }
  if (!info->ShowImage) {
    RASTER_LOG(kSrc, 0, "Cannot decode %d - %s (no decoder func)\n", image->format, image->fileName);
    return -1;
  }
  ImageHandle handle = {image, 1};
  // The 0 below says that a decoder was called, not that the picture was decoded.
  info->ShowImage(&handle);
  return 0;
}

int Corv_ImageDec_SetDispAttr(int id, int dispAttr, int x, int y, int width, int height) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_SetDispAttr(id, dispAttr, x, y, width, height);
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "Set Display Attributes failure\n");
    return -1;
  }
  // Negative values become 0 here, whereas Corv_ImageDec_SetImageDisSize rejects them and leaves
  // the image as it was.
  image->dispAttr = dispAttr < 0 ? 0 : dispAttr;
  image->dispX = x < 0 ? 0 : x;
  image->dispY = y < 0 ? 0 : y;
  image->dispWidth = width < 0 ? 0 : width;
  image->dispHeight = height < 0 ? 0 : height;
  return 0;
}

int Corv_ImageDec_SetImageDisSize(int id, int x, int y, int width, int height) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_SetImageDisSize(id, x, y, width, height);
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "SetImageDisSize failure\n");
    return -1;
  }
  if (width <= 0 || height <= 0 || x < 0 || y < 0) {
    RASTER_LOG(kSrc, 0, "Parameter is wrong !\n");
    return -1;
  }
  image->dispX = x;
  image->dispY = y;
  image->dispWidth = width;
  image->dispHeight = height;
  return 0;
}

int Corv_ImageDec_GetImageDisSize(int id, int* x, int* y, int* width, int* height) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_GetImageDisSize(id, x, y, width, height);
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "GetImageDisSize failure\n");
    return -1;
  }
  if (!x || !y || !width || !height) {
    RASTER_LOG(kSrc, 0, "pointer NULL !\n");
    return -1;
  }
  *x = image->dispX;
  *y = image->dispY;
  *width = image->dispWidth;
  *height = image->dispHeight;
  return 0;
}

int Corv_ImageDec_GetImageSize(int id, int* width, int* height, int full) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_GetImageSize(id, width, height, full);
  Image* image = getImageInfo(id);
  if (!image || !width || !height) {
    RASTER_LOG(kSrc, 0, "GetImageSize failure\n");
    return -1;
  }
  // With scale -3 the divisor is 4, so a 4000x3000 picture reports 1000x750, or its own size when
  // full is set.
  const int d = full ? 1 : 1 - image->scale;
  *width = image->width / d;
  *height = image->height / d;
  return 0;
}

int Corv_ImageDec_GetRotatedDimension(int id, int width, int height, int* outWidth, int* outHeight, int rotation) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_GetRotatedDimension(id, width, height, outWidth, outHeight, rotation);
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "GetRotatedDimension failure\n");
    return -1;
  }
  // Two zeros stand for the picture's own size, not the reduced one; a single zero is passed on as
  // given.
  if (width == 0 && height == 0) {
    width = image->width;
    height = image->height;
  }
  return get_rotated_dimension(width, height, outWidth, outHeight, rotation);
}

int Corv_ImageDec_RegGfxDrawLineFunc(int id, gfxShowRowFunc func) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_RegGfxDrawLineFunc(id, func);
  Image* image = getImageInfo(id);
  if (!image) {
    RASTER_LOG(kSrc, 0, "RegRowCb failure\n");
    return -1;
  }
  ImageDecoderInfo* info = getDecoderInfo(image->format);
  if (!info) {
    RASTER_LOG(kSrc, 0, "RegRowCb %d failure\n", image->format);
    return -1;
  }
  if (!func) {
    RASTER_LOG(kSrc, 0, "graphic draw line function pointer is null!\n");
    return -1;
  }
  // Stored in the format's entry rather than in the image, so it serves every open image of that
  // format.
  info->gfxShowRow = func;
  return 0;
}

int Corv_ImageDec_ZoomRotateImage(int id, int rotation, int xOffset, int yOffset, int width, int height) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_ZoomRotateImage(id, rotation, xOffset, yOffset, width, height);
  // Redraws from the cached rows without decoding again, so the picture must have been shown into
  // the cache first and a draw-row function registered.
  return raster::ZoomRotateCached(id, rotation, xOffset, yOffset, width, height);
}

int Corv_ImageDec_GetThumbnailSize(int id, int* width, int* height) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_GetThumbnailSize(id, width, height);
  RASTER_LOG(kSrc, 0, "\n\nNOT IMPLEMENTED FOR IMAGE FORMAT %d!\n\n", Corv_ImageDec_GetCurFmt());
  return -1;
}

int Corv_ImageDec_ShowThumbnail(int id) {
  if (IsJpegCurrent()) return Corv_JPEG_ImageDec_ShowThumbnail(id);
  RASTER_LOG(kSrc, 0, "\n\nNOT IMPLEMENTED FOR IMAGE FORMAT %d!\n\n", Corv_ImageDec_GetCurFmt());
  return -1;
}

int Corv_ImageAlocBuf(void* address, unsigned int size) {
  // Open images keep the pointer they took when opened, while CacheImage checks against the size
  // set here. Close them before changing the buffer.
  g_decode_buffer = static_cast<uint8_t*>(address);
  g_decode_buffer_size = size;
  return 0;
}

int Corv_ImageReleaseBuf(void) {
  // Only forgets the buffer; freeing it stays with the caller, once no open image still points
  // into it.
  g_decode_buffer = nullptr;
  g_decode_buffer_size = 0;
  return 0;
}

uint8_t* ImageDecodeBuffer(void) { return g_decode_buffer; }
unsigned int ImageDecodeBufferSize(void) { return g_decode_buffer_size; }

int Corv_ImageDec_SysFreeMemSize(int bytes) {
  g_sys_free_mem_size = bytes;
  return 0;
}

int Corv_ImageDec_Cancel(void) {
  // The request stays set until it is cleared; opening a non-JPEG image does not reset it here.
  g_cancel.store(1);
  return 0;
}

int Corv_ImageDec_ClearCancel(void) {
  g_cancel.store(0);
  return 0;
}

int Corv_ImageDec_CancelStatus(void) { return g_cancel.load(); }

int Corv_ImageDec_SlideDispMode(int mode) {
  g_slide_display_mode.store(mode);
  return 0;
}

int ImageSlideDisplayMode(void) { return g_slide_display_mode.load(); }

int Corv_ImageDec_SetCurFmt(int format) {
  g_current_format.store(format);
  return 0;
}

int Corv_ImageDec_GetCurFmt(void) { return g_current_format.load(); }

int Corv_ImageDec_SetReader(const ImageReader* reader) {
  // A null record changes nothing and still counts as success. Below, a null function leaves the
  // present one in place, apart from the paired ones.
  if (!reader) return 0;
  if (reader->Open) gimage_reader.Open = reader->Open;
  if (reader->Close) gimage_reader.Close = reader->Close;
  if (reader->Read) gimage_reader.Read = reader->Read;
  // Seek is taken along with Rewind even when it is null, and is ignored when Rewind is null. Eof
  // depends on Getc, and Tell on Unused, in the same way.
  if (reader->Rewind) {
    gimage_reader.Rewind = reader->Rewind;
    gimage_reader.Seek = reader->Seek;
  }
  if (reader->Getc) {
    gimage_reader.Getc = reader->Getc;
    gimage_reader.Eof = reader->Eof;
  }
  if (reader->Unused) {
    gimage_reader.Unused = reader->Unused;
    gimage_reader.Tell = reader->Tell;
  }
  return 0;
}

int InitImageColormap(Image* image, int count) {
  if (!image) {
    RASTER_ASSERT_LINE(kSrc, "image != (Image *) ((void *)0)");
    return -1;
  }
  // Keeps the count within 1 to 256, so the allocation is never empty.
  int entries = count > 256 ? 256 : count;
  if (entries < 1) entries = 1;
  // Resizes an earlier map or allocates the first one. On failure the old map and its count stay
  // valid and still belong to the image.
  void* map = std::realloc(image->colormap, sizeof(uint32_t) * static_cast<size_t>(entries));
  if (!map) {
    RASTER_LOG(kSrc, 0, "[AcquireImageColormap] %s: MemoryAllocationFailed!", image->fileName);
    return -1;
  }
  image->colormap = static_cast<uint32_t*>(map);
  image->colors = entries;
  // Spreads an even grey ramp from 0 to 255: four entries give 0, 85, 170, 255. Entry 1 is then
  // 0xFF555555 in layout 2 and 0x555555FF otherwise. A single entry divides by 1 instead of 0 and
  // is black.
  const int divisor = entries > 1 ? entries - 1 : 1;
  for (int i = 0; i < entries; i++) {
    const uint32_t g = static_cast<uint32_t>(i * 255 / divisor);
    image->colormap[i] = image->colorLayout == 2 ? (0xFF000000u | g << 16 | g << 8 | g) : (g << 24 | g << 16 | g << 8 | 0xFFu);
  }
  image->storageClass = 2;
  return 0;
}

void dump_image_palette(const Image* image) {
  if (!image || !image->colormap) return;
  for (long i = 0; i < image->colors; i++) {
    const uint32_t e = image->colormap[i];
    std::printf("[%s: num-%ld] - R(0x%x) : G(0x%x) : B(0x%x) : A(0x%x)\n", image->fileName, i, e & 0xFF,
                (e >> 8) & 0xFF, (e >> 16) & 0xFF, e >> 24);
  }
}

}  // extern "C"
