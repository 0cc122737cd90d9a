/*
 * The BMP, PNG and GIF decoders of the registry (formats 1, 2 and 3). Each takes the image handle
 * of an opened picture; Init fills the picture's size, depth, alpha and colormap and returns 0 or
 * -1; ShowImage decodes every row into the image cache and the row output; deInit releases the
 * decoder's record and closes the file.
 */
#ifndef RASTER_FORMAT_DECODERS_H
#define RASTER_FORMAT_DECODERS_H

#include "raster/image_decoder.h"

#ifdef __cplusplus
extern "C" {
#endif

int Corv_BMP_Image_Init(ImageHandle* handle, int flag);
int Corv_BMP_ImageDec_ShowImage(ImageHandle* handle);
int Corv_BMP_Image_deInit(ImageHandle* handle);

int Corv_PNG_Image_Init(ImageHandle* handle, int flag);
int Corv_PNG_ImageDec_ShowImage(ImageHandle* handle);
int Corv_PNG_Image_deInit(ImageHandle* handle);

/* GIF animations play by the slide-show mode (Corv_ImageDec_SlideDispMode): 0 until cancelled,
 * 1 the first frame only, 2 at most three passes by the file's loop count. */
int Corv_GIF_Image_Init(ImageHandle* handle, int flag);
int Corv_GIF_ImageDec_ShowImage(ImageHandle* handle);
int Corv_GIF_Image_deInit(ImageHandle* handle);

/* Free memory in kilobytes as /proc/meminfo reports it (0 when it cannot be read). /proc is the
 * host's: the file is never looked for under the run root (TV_ROOT). */
unsigned long get_free_memory(void);
/* For tests: read free memory from `path` instead (null: /proc/meminfo again). */
void set_meminfo_file(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* RASTER_FORMAT_DECODERS_H */
