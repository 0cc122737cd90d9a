/*
 * stillcodec: JPEG decompression for the image decoder.
 *
 * The codec offers libjpeg's decompression interface, version 62: the decompression record
 * (struct jpeg_decompress_struct), its error manager and every jpeg_ call of that interface come
 * from jpeglib.h and are used as libjpeg defines them. This header adds what the set's codec offers
 * beyond that:
 *   - a file source read through a caller's read function (JPEGSetReader, jpeg_reader_src), so the
 *     image decoder's file reader (a USB stick, a memory image in tests) feeds the codec;
 *   - the end-of-data test and the output geometry as plain calls.
 *
 * Samples come as libjpeg delivers them: for JCS_RGB output red, green, blue; for JCS_YCbCr output
 * Y, Cb, Cr (full range, as stored in the picture). A grey picture asked for in YCbCr, which libjpeg
 * cannot convert, comes as the set's codec gives it: Y, 128, 128 (three samples a pixel). For that
 * the codec's own start, row reading and release (below) stand in for libjpeg's under libjpeg's
 * names.
 */
#ifndef STILLCODEC_H
#define STILLCODEC_H

#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* DCT method the image decoder asks for at scale 1/8. At that scale libjpeg decodes every block
 * with its reduced transforms (1x1 for luma, at most 4x4 for chroma), which take no method, so the
 * value only records the request. Any other scale refuses it (JERR_NOT_COMPILED). */
#define JDCT_STILL_REDUCED 3

/* A read function with fread's arguments: reads up to size * count bytes into buffer from handle
 * and returns the number of complete items read. */
typedef size_t (*StillReadFunc)(void* buffer, size_t size, size_t count, void* handle);

/* Sets the read function that later jpeg_reader_src sources use (process-wide). Null restores
 * fread, with the handle taken as a FILE pointer. */
void JPEGSetReader(StillReadFunc read);

/* Attaches a file source: the codec reads `handle` through the read function set last. A file
 * that ends before the picture does is finished with an end-of-image marker and a warning, as
 * libjpeg's own file source does. */
void jpeg_reader_src(j_decompress_ptr cinfo, void* handle);

/* 0 while output rows remain to be read, 1 when every row was delivered. */
int jpeg_finish_read(j_decompress_ptr cinfo);

/* Output width and height (after jpeg_calc_output_dimensions or jpeg_start_decompress) and the
 * samples per output pixel. */
int jpeg_get_image_width(j_decompress_ptr cinfo);
int jpeg_get_image_height(j_decompress_ptr cinfo);
int jpeg_get_component_num(j_decompress_ptr cinfo);

/* The inverse DCT done outside the codec, block by block (the set's codec hands its blocks to the
 * second CPU this way).
 *
 * With a block function set on a record, a picture decoded at full scale (scale_num equal to
 * scale_denom) from grey or YCbCr samples (grey to grey, RGB or YCbCr; YCbCr to RGB or YCbCr) does not run libjpeg's transform: the start reads the
 * quantised coefficients (natural order) and gives every 8x8 block of every component to the
 * function, with the component's 8 output rows and the block's first column. The function may
 * hold blocks back; once every block was given the codec calls it twice with null coefficients
 * ("flush": the first hands over what is pending, the second collects it), after which the rows
 * must hold each block's 8x8 samples. Rows are then made by replicating chroma samples and
 * converting colour exactly as libjpeg does without fancy upsampling. CMYK and RGB-coded pictures,
 * scaled decodes and sampling factors that do not divide evenly take libjpeg's own transform, as
 * does a record whose planes would pass its memory limit. A null function restores the codec's
 * own transform. The coefficients, rows and column are valid until the second flush returns. The
 * component's quantisation table is comp_info[component].quant_table; it is null for a component
 * no scan carried (its coefficients are all zero), which the codec's own transform decodes to mid
 * grey. */
typedef void (*StillBlockFunc)(j_decompress_ptr cinfo, int component, const JCOEF* coefficients,
                               JSAMPARRAY output_rows, JDIMENSION output_column);
void still_set_block_function(j_decompress_ptr cinfo, StillBlockFunc function);

/* The transform of one block as a block function (or the second CPU) does it: dequantises the 64
 * coefficients with `quant` (64 values, natural order), runs the inverse DCT, shifts to 0..255 and
 * writes 8 samples into each of output_rows[0..7] from output_column on. */
void still_idct_block(const JCOEF* coefficients, const UINT16* quant, JSAMPARRAY output_rows,
                      JDIMENSION output_column);

/* libjpeg's calls of the same names, with grey pictures expanded to YCbCr. */
boolean still_start_decompress(j_decompress_ptr cinfo);
JDIMENSION still_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines);
boolean still_finish_decompress(j_decompress_ptr cinfo);
void still_abort_decompress(j_decompress_ptr cinfo);
void still_destroy_decompress(j_decompress_ptr cinfo);
#ifndef STILLCODEC_INTERNAL
#define jpeg_start_decompress still_start_decompress
#define jpeg_read_scanlines still_read_scanlines
#define jpeg_finish_decompress still_finish_decompress
#define jpeg_abort_decompress still_abort_decompress
#define jpeg_destroy_decompress still_destroy_decompress
#endif

#ifdef __cplusplus
}
#endif

#endif /* STILLCODEC_H */
