/*
 * libraster: the picture decoder of the media viewer.
 *
 * A picture is opened by name (the extension chooses the format), decoded row by row into the
 * caller's draw-row function at a chosen output pixel format and kept, at the decoding scale, in the
 * caller's decode buffer (the image cache) so that it can be redrawn rotated, panned and zoomed
 * without decoding again. JPEG pictures take their own path (raster/jpeg_decoder.h) with one image,
 * id 1; BMP, PNG and GIF pictures are opened images of the decoder registry with ids from 0.
 *
 * Calling order for a picture: Corv_ImageAlocBuf (once), Corv_ImageDec_Init,
 * Corv_ImageDec_SetDispAttr, Corv_ImageDec_RegGfxDrawLineFunc, Corv_ImageDec_ShowImage (or
 * Corv_ImageDec_ShowThumbnail), any number of Corv_ImageDec_ZoomRotateImage, Corv_ImageDec_DeInit.
 *
 * One thread opens, shows and closes; another may call Corv_ImageDec_Cancel.
 */
#ifndef RASTER_IMAGE_DECODER_H
#define RASTER_IMAGE_DECODER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Image formats. */
enum {
  IMAGE_FORMAT_JPEG = 0,
  IMAGE_FORMAT_BMP = 1,
  IMAGE_FORMAT_PNG = 2,
  IMAGE_FORMAT_GIF = 3,
  IMAGE_FORMAT_TIFF = 4, /* recognised by name, no decoder */
  IMAGE_FORMAT_COUNT = 5
};

/* Output pixel formats (dispAttr). */
enum {
  DISP_ATTR_RGBA = 0,  /* one word a pixel: red 31-24, green 23-16, blue 15-8, alpha 7-0 */
  DISP_ATTR_YCBCR422 = 2, /* one word a pair of pixels: Y0 31-24, Cb 23-16, Y1 15-8, Cr 7-0 */
  DISP_ATTR_YCBCR444 = 4  /* three words a pixel: Y, Cb, Cr */
};

/* The draw-row function: the output row, 1 on the first call for a picture, the destination x and
 * y, the destination rows produced so far including this call, the destination width in pixels
 * and the output pixel format. Every row counted by one call has the same content; the function
 * writes them below the rows of its previous calls. */
typedef int (*gfxShowRowFunc)(uint32_t* row, int firstCall, uint16_t x, uint16_t y, uint16_t rowCount,
                              uint16_t width, int dispAttr);

/* The open request; `format`, and a reqWidth or reqHeight of 0 (made 1), are written back. */
typedef struct ImageDecOpenParam {
  const char* fileName;
  int format;
  int reqWidth;
  int reqHeight;
  int dispAttr;
  uint32_t background;
  uint32_t hwIdctParam; /* JPEG only: handed to the inverse-DCT set-up of the codec */
} ImageDecOpenParam;

/* An opened BMP, PNG or GIF picture (owned by the open-image list). */
typedef struct Image {
  int id;
  const char* fileName; /* the caller's string, kept alive by the caller until close */
  int format;
  int depth;
  uint32_t background;
  int colors;        /* colormap entries, at most 256 */
  uint32_t* colormap;
  int colorLayout;   /* 2: entry = alpha 31-24, blue 23-16, green 15-8, red 7-0 */
  int storageClass;  /* 1 direct colour, 2 palette */
  int hasAlpha;      /* decoder rows: 1 = blue, green, red, alpha; 0 = blue, green, red */
  int dispX, dispY, dispWidth, dispHeight;
  int width, height;
  int scale;         /* 0, -1, -3, -7: decoding divisor 1 - scale */
  int reqWidth, reqHeight;
  int dispAttr;
  uint8_t* pImageCache; /* 3 bytes a pixel at the decoding scale, not owned */
  size_t cacheFill;     /* bytes written into the cache */
  struct Image* next;
  void* decoderData;
} Image;

/* What the decoders' functions receive. */
typedef struct ImageHandle {
  Image* image;
  int flag; /* 1 */
} ImageHandle;

/* The decoder registry, one entry per format. */
typedef struct ImageDecoderInfo {
  const char* name;
  int format;
  int (*ShowImage)(ImageHandle* handle);
  int (*deInit)(ImageHandle* handle);
  int (*Init)(ImageHandle* handle, int flag); /* -1 on failure */
  gfxShowRowFunc gfxShowRow;                  /* shared by every open image of the format */
} ImageDecoderInfo;

/* The file reader record. Defaults are the standard library's stream calls. */
typedef struct ImageReader {
  void* (*Open)(const char* name, const char* mode);
  int (*Close)(void* handle);
  void (*Rewind)(void* handle);
  int (*Seek)(void* handle, long offset, int whence);
  int (*Getc)(void* handle);
  int (*Eof)(void* handle);
  size_t (*Read)(void* buffer, size_t size, size_t count, void* handle);
  void (*Unused)(void); /* kept for the record's layout; nothing calls it */
  long (*Tell)(void* handle);
} ImageReader;

/* The reader of the whole library, and the copy the BMP, PNG and GIF decoders read through (every
 * non-JPEG open copies the first into the second). */
extern ImageReader gimage_reader;
extern ImageReader decoder_reader;

/* Decoding scale by rank 0..3: {0, -1, -3, -7}. */
extern const int ScaleFactor[4];

/* ------------------------------------------------------------------ operations
 * 0 (or the id, for the open) on success, -1 on failure. While the current format is 0 (JPEG),
 * every operation on an opened image reaches the JPEG image. */
int Corv_ImageDec_Init(ImageDecOpenParam* param);
int Corv_ImageDec_DeInit(int id);
/* Our own addition, the decoder had no way to close everything: ends every BMP, PNG and GIF image
 * still open (as Corv_ImageDec_DeInit does each), so the next open gets id 0 again. For the
 * program's end and for tests; the JPEG decoder's image is closed through its own DeInit. */
void Corv_ImageDec_CloseAll(void);
int Corv_ImageDec_ShowImage(int id);
int Corv_ImageDec_SetDispAttr(int id, int dispAttr, int x, int y, int width, int height);
int Corv_ImageDec_SetImageDisSize(int id, int x, int y, int width, int height);
int Corv_ImageDec_GetImageDisSize(int id, int* x, int* y, int* width, int* height);
int Corv_ImageDec_GetImageSize(int id, int* width, int* height, int full);
int Corv_ImageDec_GetRotatedDimension(int id, int width, int height, int* outWidth, int* outHeight, int rotation);
int Corv_ImageDec_RegGfxDrawLineFunc(int id, gfxShowRowFunc func);
int Corv_ImageDec_ZoomRotateImage(int id, int rotation, int xOffset, int yOffset, int width, int height);
int Corv_ImageDec_GetThumbnailSize(int id, int* width, int* height);
int Corv_ImageDec_ShowThumbnail(int id);

/* Global settings. */
int Corv_ImageAlocBuf(void* address, unsigned int size);
int Corv_ImageReleaseBuf(void);
int Corv_ImageDec_SysFreeMemSize(int bytes);
int Corv_ImageDec_Cancel(void);
int Corv_ImageDec_ClearCancel(void);
int Corv_ImageDec_CancelStatus(void);
int Corv_ImageDec_SlideDispMode(int mode); /* 0 endless, 1 first frame, 2 at most three passes */
int Corv_ImageDec_SetCurFmt(int format);
int Corv_ImageDec_GetCurFmt(void);
int Corv_ImageDec_SetReader(const ImageReader* reader);
int Corv_ImageDec_Genesis(void);

/* ------------------------------------------------------------------ registry and helpers */
ImageDecoderInfo* getDecoderInfo(int format); /* null (logged) for 5 or more */
Image* getImageInfo(int id);                  /* null when no open image has the id */
int RegisterBMPImage(void);
int RegisterPNGImage(void);
int RegisterGIFImage(void);

/* A grey-ramp colormap of min(count, 256) entries; 0, or -1 (logged). Sets storageClass 2. */
int InitImageColormap(Image* image, int count);
void dump_image_palette(const Image* image);

/* The decode buffer set by Corv_ImageAlocBuf (null, 0 when none). */
uint8_t* ImageDecodeBuffer(void);
unsigned int ImageDecodeBufferSize(void);
int ImageSlideDisplayMode(void);

void CopyReaderRecord(ImageReader* destination, const ImageReader* source);
void* AllocCountedArray(size_t count, size_t size); /* null when count is 0 or the size overflows */
void FreeIfSet(void* pointer);

#ifdef __cplusplus
}
#endif

#endif /* RASTER_IMAGE_DECODER_H */
