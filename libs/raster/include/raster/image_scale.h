/*
 * Row output of libraster: caching decoded rows at the decoding scale, mapping a source row onto
 * the destination rectangle by dot sampling (nearest neighbour, 16.16 fixed point), converting it
 * to the output pixel format and calling the draw-row function; quarter-turn rotation of cached
 * rows.
 *
 * Source rows hold blue, green, red (and alpha when hasAlpha) bytes per pixel; the JPEG path hands
 * its codec's samples unchanged.
 */
#ifndef RASTER_IMAGE_SCALE_H
#define RASTER_IMAGE_SCALE_H

#include <stddef.h>
#include <stdint.h>

#include "raster/image_decoder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Colour conversion tables (ITU-R BT.601 studio range): Y by luma 0..255; Cb by B - Y + 255;
 * Cr by R - Y + 255. */
extern const uint16_t y_from_ey[256];
extern const uint16_t cb_from_bey[512];
extern const uint16_t cr_from_rey[512];

/* Bytes of an output row of `width` pixels in the output pixel format (the largest a row takes). */
size_t ImageOutputRowBytes(int dispAttr, int width);

/* Stores row `rowIndex` of the picture into the image cache at the decoding scale: 0, or -1. */
int CacheImage(Image* image, const uint8_t* row, int pixelCount, int rowIndex);

/* Where CacheImage would put row `rowIndex` of `pixelCount` pixels when it keeps the row whole (full
 * scale, blue, green, red rows, room in the buffer), so that a decoder can write the row there
 * itself; CacheImage then takes it without a copy. Null when the row is not kept whole. */
uint8_t* ImageCacheRow(const Image* image, int pixelCount, int rowIndex);

/* Fills `output` with the destination row that source row `rowIndex` maps to and returns how many
 * destination rows take it (0 or more); -1 for an output format other than 0, 2 and 4. Writes back
 * dstX (even for format 2), dstWidth and dstHeight. */
int ScaleImageToPixmapByDotSample(const uint8_t* row, int srcX, int srcY, int rowIndex, int srcWidth, int srcHeight,
                                  int hasAlpha, int* dstX, int* dstY, int* dstWidth, int* dstHeight,
                                  uint32_t* output, int format);

/* The same for the JPEG path: samples packed without conversion; formats 0, 1, 2 and 4. */
int ScaleImageToPixmapByDotSample4JPEG(const uint8_t* row, int srcX, int srcY, int rowIndex, int srcWidth,
                                       int srcHeight, int hasAlpha, int* dstX, int* dstY, int* dstWidth,
                                       int* dstHeight, uint32_t* output, int format);

/* Outputs one source row of `image` into its display rectangle: 1 while more destination rows are
 * expected, 0 when the picture is complete (rowCount reset to 0), 2 for an output format not
 * drawn. */
int corv_show_scanline(int rowIndex, int srcX, int srcY, int srcWidth, int srcHeight, Image* image, int* rowCount,
                       uint32_t* output, const uint8_t* row, gfxShowRowFunc drawRow);

/* Width and height swapped for rotation 1 and 3: 0, or -1 (logged) for a null pointer. */
int get_rotated_dimension(int width, int height, int* outWidth, int* outHeight, int rotation);

/* Row `rowIndex` of the cached picture (width x height, 3 bytes a pixel) turned by `rotation`
 * quarter turns clockwise: 0, or -1 for a null pointer or a row outside the turned picture. */
int get_rotated_row_buffer(const uint8_t* cache, int width, int height, int rowIndex, int rotation, uint8_t* output);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace raster {

/* How whole rows become format-0 words (red, green, blue, alpha from the highest byte): the plain
 * loop any processor runs, and vector loops for processors with SSSE3, AVX2, or AVX-512 with VBMI.
 * The unscaled row output takes the widest the processor has; the others stay reachable so that
 * each can be held to the plain loop. */
enum class RowPacking { kPlain, kSsse3, kAvx2, kAvx512Vbmi };

/* Whether this processor runs `way`. */
bool RowPackingAvailable(RowPacking way);

/* Packs `pixels` pixels of blue, green, red bytes (alpha 0xFE), or with `alpha` of blue, green,
 * red, alpha bytes (the alpha ANDed with alphaMask), the way asked (the plain loop where this
 * processor does not have it). Reads and writes nothing past the row. */
void PackFormat0Row(RowPacking way, const uint8_t* row, int pixels, bool alpha, uint32_t alphaMask, uint32_t* out);

/* The colours of a palette picture's 256 indices (black where not set), kept both ways the lookup
 * wants them: blue, green, red and a spare byte by index, and the blues, greens and reds apart. */
struct ColourTable {
  uint8_t words[256][4];
  uint8_t planes[3][256];
  void Set(int index, uint8_t blue, uint8_t green, uint8_t red);
};

/* Writes the blue, green, red bytes of `pixels` colour indices to `out` (3 x pixels bytes, nothing
 * past them), the way asked where the processor has it (the vector loop needs AVX-512 with VBMI;
 * every other way is the plain loop), or the widest it has. */
void LookUpColourRow(RowPacking way, const uint8_t* indices, int pixels, const ColourTable& table, uint8_t* out);
void LookUpColourRow(const uint8_t* indices, int pixels, const ColourTable& table, uint8_t* out);

}  // namespace raster
#endif

#endif /* RASTER_IMAGE_SCALE_H */
