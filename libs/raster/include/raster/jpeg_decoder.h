/*
 * The JPEG path of libraster: one JPEG picture at a time (id 1) in a process-wide context, decoded
 * by the still-picture codec (stillcodec.h, libjpeg's interface) at a scale that fits the
 * requested size, with its rows scaled into the draw-row function and kept in the image cache;
 * the EXIF thumbnail can be decoded from memory in its place. The generic operations of
 * raster/image_decoder.h reach these whenever the current format is 0.
 *
 * The JPEG layer reports on standard output. Only one JPEG operation may run at a time.
 */
#ifndef RASTER_JPEG_DECODER_H
#define RASTER_JPEG_DECODER_H

#include <setjmp.h>
#include <stdint.h>

#include "raster/image_decoder.h"
#include "stillcodec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One codec run. */
typedef struct JpegDecodeHandle {
  struct jpeg_decompress_struct record;
  struct jpeg_error_mgr errorManager;
  uint8_t* rowBuffer;
  JSAMPROW rowPointer[1];
  int rowsRead;
  int rowCount; /* output height */
  int rowBytes; /* samples per pixel x output width */
  int recordCreated; /* the codec record exists and is destroyed at release */
  int failed;        /* a fatal codec error ended the run */
} JpegDecodeHandle;

/* Set-up request for one codec run. */
typedef struct JpegSourceParam {
  int sourceType; /* 0 a reader file handle, 1 a memory buffer */
  const void* source;
  int reserved;   /* 1 */
  unsigned int sourceLength;
  int outFormat;  /* 0, 1: RGB samples; 2 to 4: YCbCr samples */
  int fitWidth;
  int fitHeight;
  uint32_t hwIdctParam;
} JpegSourceParam;

typedef struct JpegImageContext {
  unsigned char initialized;
  int dispX, dispY, dispWidth, dispHeight;
  int outWidth, outHeight;     /* decoded size at the chosen scale */
  int thumbWidth, thumbHeight; /* decoded size of the EXIF thumbnail */
  int reqWidth, reqHeight;
  gfxShowRowFunc drawRow;
  int dispAttr;
  void* file; /* reader handle */
  char fileName[1024];
  uint8_t* pImageCache;
  int dispAttrCopy; /* the codec's output format */
  JpegDecodeHandle* codec;
  uint32_t hwIdctParam;
} JpegImageContext;

/* Where a fatal codec error resumes. */
extern jmp_buf jmpbuffer;

/* 0; -1 (null argument, fatal codec error, no memory), -2 (bad source type or output format, codec
 * refused to start), -3 (no memory for the row). */
int InitJPEGDecoder(JpegImageContext* context, const JpegSourceParam* param);
/* Level 2 finishes the codec run first, levels 2 and 1 destroy the codec record. */
int DeInitJPEGDecoder(JpegImageContext* context, int level);
int JPEGGetOutput(JpegImageContext* context, uint8_t* destination); /* rowBytes; 1 after a fatal error */
int JPEGFinishDecode(JpegImageContext* context);                    /* 0 while rows remain */
int JPEGGetImageWidth(JpegImageContext* context);
int JPEGGetImageHeight(JpegImageContext* context);
int JPEGGetRowBytes(JpegImageContext* context);

/* The JPEG forms of the generic operations (id 1). */
int Corv_JPEG_ImageDec_Init(ImageDecOpenParam* param); /* 1, or -1 */
int Corv_JPEG_ImageDec_DeInit(int id);
int Corv_JPEG_ImageDec_ShowImage(int id);
int Corv_JPEG_ImageDec_ShowThumbnail(int id);
int Corv_JPEG_ImageDec_GetThumbnailSize(int id, int* width, int* height);
int Corv_JPEG_ImageDec_ZoomRotateImage(int id, int rotation, int xOffset, int yOffset, int width, int height);
int Corv_JPEG_ImageDec_SetDispAttr(int id, int dispAttr, int x, int y, int width, int height);
int Corv_JPEG_ImageDec_SetImageDisSize(int id, int x, int y, int width, int height);
int Corv_JPEG_ImageDec_GetImageDisSize(int id, int* x, int* y, int* width, int* height);
int Corv_JPEG_ImageDec_GetImageSize(int id, int* width, int* height, int full);
int Corv_JPEG_ImageDec_GetRotatedDimension(int id, int width, int height, int* outWidth, int* outHeight,
                                           int rotation);
int Corv_JPEG_ImageDec_RegGfxDrawLineFunc(int id, gfxShowRowFunc func);

/* Inverse DCT on the second CPU around each codec run. Set-up: mode 0 leaves the record to the
 * codec's own transform, 1 or 2 hands its blocks to the second CPU; 0 always (a failure leaves the
 * codec's transform). Release: 0, or -3 when the second CPU could not be stopped. */
int SetHWIdctParameter(j_decompress_ptr record, uint32_t mode);
int DeInitHWIdctParameter(j_decompress_ptr record);
/* The codec's block function while the second CPU transforms (null coefficients: flush). */
void JPEG_SetHWIdctblk(j_decompress_ptr record, int component, const JCOEF* coefficients, JSAMPARRAY rows,
                       JDIMENSION column);
/* Delivers the finished batch of `area` and starts the filled one: 0 when started or nothing was
 * pending, 1 when the start failed. */
int swichbuf_startidct(uint8_t* area);
/* The main CPU's routine the second CPU calls: {count, event, the area's physical address}; event
 * 16 marks the batch done, 17 the set-up. */
void Corv_JpegDecoder_HWIdctNotify(const uint32_t* args, uint32_t* results);

#ifdef __cplusplus
}
#endif

#endif /* RASTER_JPEG_DECODER_H */
