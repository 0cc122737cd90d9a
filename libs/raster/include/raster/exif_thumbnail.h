/*
 * The EXIF thumbnail reader: finds the preview picture a camera stores in the first APP1 (EXIF)
 * segment of a JPEG file. Reads through gimage_reader from the file's start; reports on standard
 * output. Not reentrant: the result record is process-wide and overwritten by the next call.
 */
#ifndef RASTER_EXIF_THUMBNAIL_H
#define RASTER_EXIF_THUMBNAIL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ExifReadResult {
  unsigned int thumbnailOffset; /* from the TIFF header; 0 when none */
  unsigned int thumbnailLength; /* 0 when no thumbnail was found */
  uint8_t* exifSegment;         /* the APP1 segment from its two length bytes; the caller frees it */
  int exifSegmentLength;        /* the segment's length field (it counts its two bytes) */
} ExifReadResult;

/* The result, or null when the file is not a JPEG, has no APP1 segment before the picture data or
 * cannot be read. The thumbnail's bytes start at exifSegment + 8 + thumbnailOffset. */
ExifReadResult* ReadJpegExif(void* handle);

#ifdef __cplusplus
}
#endif

#endif /* RASTER_EXIF_THUMBNAIL_H */
