// The JPEG path: the process-wide JPEG context (id 1), codec runs over the still-picture codec,
// the row loop into the scaler and the draw-row function, the EXIF thumbnail and the redraw from
// the image cache.
//
// A fatal codec error leaves the codec through longjmp to jmpbuffer, so every function that calls
// into the codec arms jmpbuffer in its own frame first, and no C++ object with a destructor lives
// across those calls.
#include "raster/jpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "raster/exif_thumbnail.h"
#include "raster/image_scale.h"
#include "raster_internal.h"

extern "C" {
jmp_buf jmpbuffer;
}

namespace {

JpegImageContext g_ctx;
int g_full_width = 0, g_full_height = 0;

// A thumbnail row and output row hold at least this many bytes.
constexpr size_t kThumbnailRowBytes = 16000;

void FatalExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(jmpbuffer, 1);
}

void PrintFatal() { std::printf("There is a fatal error in JPEG Decoder!\n"); }

// Release level for a failed InitJPEGDecoder result.
int ReleaseLevel(int result) { return result == -3 ? 2 : (result == -2 ? 1 : 0); }

void ReleaseFailedRun(int result) {
  std::printf("Fail to Initialize JPEG decoder.\n");
  if (g_ctx.codec) DeInitJPEGDecoder(&g_ctx, ReleaseLevel(result));
}

bool Ready(int id) {
  if (id != 1 || !g_ctx.initialized) {
    std::printf("Image Decoder is NULL or not initialized!\n");
    return false;
  }
  return true;
}

void GuardedFinish(j_decompress_ptr record) {
  if (setjmp(jmpbuffer)) {
    PrintFatal();
    return;
  }
  jpeg_finish_decompress(record);
}

void GuardedDestroy(j_decompress_ptr record) {
  if (setjmp(jmpbuffer)) {
    PrintFatal();
    return;
  }
  jpeg_destroy_decompress(record);
}

// The most rows read in one call: the codec makes two at once for pictures whose colours are
// halved both ways (and would otherwise make the second into a row of its own and copy it out).
constexpr int kMaxRowGroup = 4;

// Reads up to `count` (1 to kMaxRowGroup) rows, `stride` bytes apart, into `destination` (the
// codec writes only rows it delivers): the number of rows read.
JDIMENSION GuardedReadRows(JpegDecodeHandle* handle, uint8_t* destination, size_t stride, int count) {
  if (setjmp(jmpbuffer)) {
    PrintFatal();
    handle->failed = 1;
    return 0;
  }
  JSAMPROW rows[kMaxRowGroup];
  for (int i = 0; i < count; i++) rows[i] = destination + stride * size_t(i);
  return jpeg_read_scanlines(&handle->record, rows, JDIMENSION(count));
}

// Reads up to `count` rows into `destination` as JPEGGetOutput reads one (rows past the picture,
// or without a destination, go to the run's own row): the number read, or -1 after a fatal error.
int ReadOutputRows(JpegImageContext* context, uint8_t* destination, size_t stride, int count) {
  JpegDecodeHandle* handle = context->codec;
  if (handle->failed) return -1;
  const bool counted = handle->rowsRead < handle->rowCount && destination;
  if (!counted) count = 1;
  const JDIMENSION rows = GuardedReadRows(handle, counted ? destination : handle->rowBuffer, stride, count);
  if (handle->failed) return -1;
  if (counted) handle->rowsRead += int(rows);
  return int(rows);
}

// The memory the codec may take for one picture: what the system has free, less the reserve.
long CodecMemoryLimit() {
  const uint64_t free_bytes = raster::FreeMemoryBytes();
  if (free_bytes <= raster::kMemoryReserve) return 0;  // unknown: no limit
  const uint64_t limit = free_bytes - raster::kMemoryReserve;
  return limit > static_cast<uint64_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(limit);
}

// Scales one codec row into the destination rectangle and hands it to the draw-row function. The
// rectangle is the display rectangle when it has a size, else (dispX, dispY, fallback size).
void DrawRow(const uint8_t* row, int srcX, int srcY, int rowIndex, int srcWidth, int srcHeight, int fallbackWidth,
             int fallbackHeight, uint32_t* output, int* rowCount) {
  if (g_ctx.dispAttr != DISP_ATTR_YCBCR422 && g_ctx.dispAttr != DISP_ATTR_RGBA) return;
  int x = g_ctx.dispX, y = g_ctx.dispY;
  const bool sized = g_ctx.dispWidth != 0 && g_ctx.dispHeight != 0;
  int width = sized ? g_ctx.dispWidth : fallbackWidth;
  int height = sized ? g_ctx.dispHeight : fallbackHeight;
  const int produced = ScaleImageToPixmapByDotSample4JPEG(row, srcX, srcY, rowIndex, srcWidth, srcHeight, 0, &x, &y,
                                                          &width, &height, output, g_ctx.dispAttr);
  if (g_ctx.drawRow && produced > 0) {
    *rowCount += produced;
    g_ctx.drawRow(output, *rowCount == produced, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                  static_cast<uint16_t>(*rowCount & 0xFFFF), static_cast<uint16_t>(width), g_ctx.dispAttr);
  }
}

int DestinationWidth(int fallback) { return g_ctx.dispWidth != 0 && g_ctx.dispHeight != 0 ? g_ctx.dispWidth : fallback; }

// Where the codec makes rows before they are drawn. libjpeg-turbo writes an RGB row that starts on
// a boundary of its vector width (32 bytes with AVX2, else 16) with non-temporal stores, which send
// it to memory past the processor's caches; the draw-row step reads every row straight after, and
// a row read back that way comes from memory (in a 4 MP picture whose cache rows fell on such a
// boundary, a sixth of the decode). Such rows are therefore made in a small block whose rows start
// 8 bytes past a 16-byte boundary, always written through the caches, drawn from there and
// streamed into the image cache; other rows are made in their place in the cache.
struct RowScratch {
  static size_t Stride(int width) { return (3 * static_cast<size_t>(width > 0 ? width : 1) + 15) & ~size_t{15}; }
  // Bytes to allocate (malloc's 16-byte alignment) for kMaxRowGroup rows of `width` pixels.
  static size_t Bytes(int width) { return kMaxRowGroup * Stride(width) + 8; }
  static uint8_t* FirstRow(uint8_t* block) { return block + 8; }
  // True when the codec would write a row starting at `at` past the caches.
  static bool Streamed(const uint8_t* at) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const uintptr_t boundary = (__builtin_cpu_init(), __builtin_cpu_supports("avx2")) ? 31 : 15;
#else
    static const uintptr_t boundary = 15;
#endif
    return (reinterpret_cast<uintptr_t>(at) & boundary) == 0;
  }
};

// Copies a made row into the image cache, which this run does not read again: past the caches
// where the processor can (as libjpeg-turbo stores rows on a 16-byte boundary), so that a picture
// of megabytes neither reads each cache line before writing it nor pushes the codec's working rows
// out. StreamedCopiesDone orders the copies before anything that follows.
void StreamRow(uint8_t* to, const uint8_t* from, size_t n) {
#if defined(__x86_64__)
  size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
  if (head > n) head = n;
  std::memcpy(to, from, head);
  to += head, from += head, n -= head;
  for (; n >= 16; n -= 16, to += 16, from += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
#endif
  std::memcpy(to, from, n);
}
void StreamedCopiesDone() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

// The row loop of a codec run: rows of srcWidth x srcHeight made in `scratch` (RowScratch::Bytes of
// srcWidth) into the scaler, copied into the cache when asked (the codec then makes as many rows at
// once as it makes together). Returns the number of rows read.
int DecodeRows(uint8_t* scratch, uint32_t* output, int srcWidth, int srcHeight, bool cache) {
  raster::ClearCancel();
  const int row_bytes = g_ctx.codec->rowBytes;
  const size_t cache_row = 3 * static_cast<size_t>(srcWidth);
  const size_t scratch_row = RowScratch::Stride(srcWidth);
  uint8_t* const first = RowScratch::FirstRow(scratch);
  const bool into_cache = cache && g_ctx.pImageCache;
  const int group = into_cache ? std::clamp(g_ctx.codec->record.rec_outbuf_height, 1, kMaxRowGroup) : 1;
  int row_index = 0, row_count = 0;
  // RGB samples (output formats 0 and 1) are turned into the library's row order, blue, green,
  // red, as the other decoders deliver them: output format 0 then has red in bits 31-24. A run
  // that delivers them in that order already (StartCodecRun) needs no turning.
  const bool rgb = (g_ctx.dispAttrCopy == DISP_ATTR_RGBA || g_ctx.dispAttrCopy == 1) &&
                   g_ctx.codec->record.out_color_space == JCS_RGB;
  while (row_index < srcHeight && JPEGFinishDecode(&g_ctx) == 0) {
    const int wanted = std::min(group, srcHeight - row_index);
    uint8_t* const in_cache = into_cache ? g_ctx.pImageCache + static_cast<size_t>(row_index) * cache_row : nullptr;
    bool direct = in_cache != nullptr;
    for (int k = 0; k < wanted && direct; k++) direct = !RowScratch::Streamed(in_cache + size_t(k) * cache_row);
    uint8_t* at = direct ? in_cache : first;
    const size_t stride = direct ? cache_row : scratch_row;
    const int rows = ReadOutputRows(&g_ctx, at, stride, wanted);
    if (rows < 0) break;
    // Nothing made: the row drawn is the one the cache holds.
    if (rows == 0 && in_cache) at = in_cache;
    for (int k = 0; k < std::max(rows, 1); k++, at += stride) {
      if (rgb) {
        for (int i = 0; i + 2 < row_bytes; i += 3) std::swap(at[i], at[i + 2]);
      }
      if (in_cache && !direct && k < rows) StreamRow(in_cache + size_t(k) * cache_row, at, cache_row);
      DrawRow(at, 0, 0, row_index, srcWidth, srcHeight, srcWidth, srcHeight, output, &row_count);
      row_index++;
      if (raster::CancelRequested()) return row_index;
    }
  }
  return row_index;
}

bool OpenFileIfNeeded() {
  if (g_ctx.file) return true;
  g_ctx.file = gimage_reader.Open(g_ctx.fileName, "rb");
  if (!g_ctx.file) {
    std::printf("Fail to open %s\n", g_ctx.fileName);
    return false;
  }
  return true;
}

// Starts a codec run on the EXIF thumbnail of the open file. The segment (to be freed by the caller)
// is returned in *segment; 0, or -1 after printing why.
int StartThumbnailRun(const char* readFailure, uint8_t** segment) {
  *segment = nullptr;
  if (!OpenFileIfNeeded()) return -1;
  gimage_reader.Rewind(g_ctx.file);
  ExifReadResult* exif = ReadJpegExif(g_ctx.file);
  if (!exif) {
    std::printf("%s\n", readFailure);
    return -1;
  }
  *segment = exif->exifSegment;
  if (exif->thumbnailLength == 0) {
    std::printf("There is not any Thumbnail image!\n");
    return -1;
  }
  JpegSourceParam param = {1,
                           exif->exifSegment + 8 + exif->thumbnailOffset,
                           1,
                           exif->thumbnailLength,
                           g_ctx.dispAttrCopy,
                           g_ctx.reqWidth,
                           g_ctx.reqHeight,
                           g_ctx.hwIdctParam};
  const int result = InitJPEGDecoder(&g_ctx, &param);
  if (result != 0) {
    ReleaseFailedRun(result);
    return -1;
  }
  return 0;
}

// InitJPEGDecoder; with `bgr`, RGB samples (output formats 0 and 1) come blue, green, red where
// the codec can deliver that order itself (its own transform, libjpeg-turbo's colour spaces).
int StartCodecRun(JpegImageContext* context, const JpegSourceParam* param, bool bgr) {
  if (!context || !param) {
    std::printf("%s:NULL pointer!\n", "InitJPEGDecoder");
    return -1;
  }
  if (setjmp(jmpbuffer)) {
    PrintFatal();
    if (context->codec) context->codec->failed = 1;
    return -1;
  }
  JpegDecodeHandle* handle = static_cast<JpegDecodeHandle*>(std::calloc(1, sizeof(JpegDecodeHandle)));
  if (!handle) {
    std::printf("Fail to malloc for JPG handle!\n");
    return -1;
  }
  context->codec = handle;
  j_decompress_ptr record = &handle->record;
  record->err = jpeg_std_error(&handle->errorManager);
  handle->errorManager.error_exit = FatalExit;
  handle->recordCreated = 1;
  jpeg_CreateDecompress(record, JPEG_LIB_VERSION, sizeof(handle->record));
  record->mem->max_memory_to_use = CodecMemoryLimit();

  if (param->sourceType == 0) {
    jpeg_reader_src(record, const_cast<void*>(param->source));
  } else if (param->sourceType == 1) {
    jpeg_mem_src(record, static_cast<const unsigned char*>(param->source), param->sourceLength);
  } else {
    std::printf("Error Jpeg Source Type(%d) is not correct!\n", param->sourceType);
    return -2;
  }
  jpeg_read_header(record, TRUE);

  record->dct_method = JDCT_IFAST;
  record->do_fancy_upsampling = FALSE;
  record->do_block_smoothing = FALSE;
  record->dither_mode = JDITHER_NONE;
  record->two_pass_quantize = FALSE;
  SetHWIdctParameter(record, param->hwIdctParam);

  if (param->outFormat == 0 || param->outFormat == 1) {
    record->out_color_space = JCS_RGB;
#ifdef JCS_EXTENSIONS
    if (bgr && param->hwIdctParam == 0) record->out_color_space = JCS_EXT_BGR;
#else
    (void)bgr;
#endif
  } else if (param->outFormat >= 2 && param->outFormat <= 4) {
    record->out_color_space = JCS_YCbCr;
  } else {
    std::printf("Invalid output format for JPEG decoder!\n");
    return -2;
  }

  std::printf("Image Width and Height: w%d, h%d\n", static_cast<int>(record->image_width),
              static_cast<int>(record->image_height));
  jpeg_calc_output_dimensions(record);
  const int full_width = jpeg_get_image_width(record), full_height = jpeg_get_image_height(record);
  const int fit_width = param->fitWidth > 0 ? param->fitWidth : 1;
  const int fit_height = param->fitHeight > 0 ? param->fitHeight : 1;
  const float r = (static_cast<float>(full_width) / static_cast<float>(fit_width)) *
                  (static_cast<float>(full_height) / static_cast<float>(fit_height));
  if (r > 40.4496) {
    record->scale_num = 1;
    record->scale_denom = 8;
    record->dct_method = static_cast<J_DCT_METHOD>(JDCT_STILL_REDUCED);
  } else if (r > 10.1124) {
    record->scale_num = 1;
    record->scale_denom = 4;
  } else if (r > 2.5281) {
    record->scale_num = 1;
    record->scale_denom = 2;
  }

  static const char* const kSpaces[] = {"unknown", "GRAYSCALE", "RGB", "YCbCr", "CMYK", "YCCK"};
  const int space = record->jpeg_color_space;
  std::printf("\nThe color space of jpeg image is %s!", kSpaces[space >= 1 && space <= 5 ? space : 0]);
  std::printf("\n");

  if (!jpeg_start_decompress(record)) return -2;
  const int width = jpeg_get_image_width(record), height = jpeg_get_image_height(record);
  const int components = jpeg_get_component_num(record);
  std::printf("Output image Width and Height: w%d, h%d\n", width, height);
  // Rows are three samples a pixel (RGB or YCbCr) everywhere after this.
  if (components != 3) return -2;
  handle->rowBytes = components * width;
  handle->rowBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(handle->rowBytes)));
  if (!handle->rowBuffer) {
    std::printf("Error:Malloc error.\n");
    return -3;
  }
  handle->rowPointer[0] = handle->rowBuffer;
  handle->rowCount = height;
  handle->rowsRead = 0;
  return 0;
}

}  // namespace

extern "C" {

int InitJPEGDecoder(JpegImageContext* context, const JpegSourceParam* param) {
  return StartCodecRun(context, param, false);
}

int DeInitJPEGDecoder(JpegImageContext* context, int level) {
  if (!context) {
    std::printf("%s:NULL pointer!\n", "DeInitJPEGDecoder");
    return -1;
  }
  JpegDecodeHandle* handle = context->codec;
  if (!handle) {
    std::printf("%s:JPEG decoder handle hasn't been initialized!\n", "DeInitJPEGDecoder");
    return -1;
  }
  if (handle->recordCreated) DeInitHWIdctParameter(&handle->record);
  std::free(handle->rowBuffer);
  handle->rowBuffer = nullptr;
  if (handle->recordCreated) {
    // Finishing asks for every row; a run stopped early (or failed) is only destroyed. Whatever the
    // level, a created record is destroyed so that its memory is returned.
    if (level == 2 && !handle->failed && jpeg_finish_read(&handle->record)) GuardedFinish(&handle->record);
    GuardedDestroy(&handle->record);
  }
  std::free(handle);
  context->codec = nullptr;
  return 0;
}

int JPEGGetOutput(JpegImageContext* context, uint8_t* destination) {
  if (!context) {
    std::printf("%s:NULL pointer!\n", "JPEGGetOutput");
    return -1;
  }
  JpegDecodeHandle* handle = context->codec;
  if (!handle) {
    std::printf("%s:JPEG decoder handle hasn't been initialized!\n", "JPEGGetOutput");
    return -1;
  }
  // The codec writes the row straight into the destination (into the run's own row without one).
  return ReadOutputRows(context, destination, 0, 1) < 0 ? 1 : handle->rowBytes;
}

int JPEGFinishDecode(JpegImageContext* context) {
  if (!context) {
    std::printf("%s:NULL pointer!\n", "JPEGFinishDecode");
    return -1;
  }
  if (!context->codec) {
    std::printf("%s:JPEG decoder handle hasn't been initialized!\n", "JPEGFinishDecode");
    return -1;
  }
  if (context->codec->failed) return 1;
  return jpeg_finish_read(&context->codec->record);
}

int JPEGGetImageWidth(JpegImageContext* context) {
  if (!context || !context->codec) return -1;
  return jpeg_get_image_width(&context->codec->record);
}

int JPEGGetImageHeight(JpegImageContext* context) {
  if (!context || !context->codec) return -1;
  return jpeg_get_image_height(&context->codec->record);
}

int JPEGGetRowBytes(JpegImageContext* context) {
  if (!context || !context->codec) return -1;
  return context->codec->rowBytes;
}

int Corv_JPEG_ImageDec_Init(ImageDecOpenParam* param) {
  if (!param) {
    RASTER_LOG("Src/jpeg_decoder", 0, "%s:NULL pointer!\n", "Corv_JPEG_ImageDec_Init");
    return -1;
  }
  JPEGSetReader(gimage_reader.Read);
  // An image still open here is closed first (its file would otherwise stay open).
  if (g_ctx.codec) DeInitJPEGDecoder(&g_ctx, 0);
  if (g_ctx.file) gimage_reader.Close(g_ctx.file);
  std::memset(&g_ctx, 0, sizeof g_ctx);
  g_full_width = g_full_height = 0;
  g_ctx.dispAttr = param->dispAttr;
  g_ctx.hwIdctParam = param->hwIdctParam;

  g_ctx.file = param->fileName ? gimage_reader.Open(param->fileName, "rb") : nullptr;
  if (!g_ctx.file) {
    std::printf("Error:Fail to open %s.\n", param->fileName ? param->fileName : "(null)");
    return -1;
  }
  auto fail = [] {
    gimage_reader.Close(g_ctx.file);
    g_ctx.file = nullptr;
    return -1;
  };
  JpegSourceParam source = {0,         g_ctx.file,      1, 0, param->dispAttr, param->reqWidth, param->reqHeight,
                            param->hwIdctParam};
  const int result = InitJPEGDecoder(&g_ctx, &source);
  if (result != 0) {
    ReleaseFailedRun(result);
    return fail();
  }
  g_ctx.outWidth = JPEGGetImageWidth(&g_ctx);
  g_ctx.outHeight = JPEGGetImageHeight(&g_ctx);
  g_full_width = static_cast<int>(g_ctx.codec->record.image_width);
  g_full_height = static_cast<int>(g_ctx.codec->record.image_height);
  g_ctx.reqWidth = param->reqWidth;
  g_ctx.reqHeight = param->reqHeight;
  g_ctx.dispAttrCopy = param->dispAttr;

  if (!g_ctx.pImageCache) g_ctx.pImageCache = ImageDecodeBuffer();
  const uint64_t need = 3u * static_cast<uint64_t>(g_ctx.outWidth) * static_cast<uint64_t>(g_ctx.outHeight);
  if (g_ctx.pImageCache && ImageDecodeBufferSize() < need) {
    std::printf("The image need 0X%llx bytes buffer\n", static_cast<unsigned long long>(need));
    std::printf("allocate memory failed!\n");
    DeInitJPEGDecoder(&g_ctx, 2);
    g_ctx.pImageCache = nullptr;
    return fail();
  }
  DeInitJPEGDecoder(&g_ctx, 2);
  std::snprintf(g_ctx.fileName, sizeof g_ctx.fileName, "%s", param->fileName);
  g_ctx.initialized = 1;
  return 1;
}

int Corv_JPEG_ImageDec_DeInit(int id) {
  if (!Ready(id)) return -1;
  if (g_ctx.codec) DeInitJPEGDecoder(&g_ctx, 2);
  g_ctx.dispX = g_ctx.dispY = g_ctx.dispWidth = g_ctx.dispHeight = 0;
  g_ctx.outWidth = g_ctx.outHeight = g_ctx.thumbWidth = g_ctx.thumbHeight = 0;
  g_ctx.reqWidth = g_ctx.reqHeight = 0;
  g_ctx.drawRow = nullptr;
  g_ctx.dispAttr = 0;
  g_ctx.pImageCache = nullptr;
  g_ctx.initialized = 0;
  g_ctx.fileName[0] = '\0';
  if (g_ctx.file) gimage_reader.Close(g_ctx.file);
  g_ctx.file = nullptr;
  return 0;
}

int Corv_JPEG_ImageDec_ShowImage(int id) {
  if (!Ready(id)) return -1;
  const int dest_width = DestinationWidth(g_ctx.outWidth);
  uint8_t* row = static_cast<uint8_t*>(std::malloc(RowScratch::Bytes(g_ctx.outWidth)));
  uint32_t* output = static_cast<uint32_t*>(std::malloc(ImageOutputRowBytes(g_ctx.dispAttr, dest_width)));
  if (!row || !output) {
    std::printf("Error! Failed to allocate memory!\n");
    std::free(row);
    std::free(output);
    return -1;
  }
  gimage_reader.Rewind(g_ctx.file);
  JpegSourceParam source = {0,           g_ctx.file,      1, 0, g_ctx.dispAttrCopy, g_ctx.reqWidth, g_ctx.reqHeight,
                            g_ctx.hwIdctParam};
  int result = StartCodecRun(&g_ctx, &source, true);
  // The rows must be those the open measured (the file may have changed under us).
  if (result == 0 && (JPEGGetImageWidth(&g_ctx) != g_ctx.outWidth || JPEGGetImageHeight(&g_ctx) != g_ctx.outHeight ||
                      JPEGGetRowBytes(&g_ctx) != 3 * g_ctx.outWidth)) {
    result = -3;
  }
  if (result != 0) {
    ReleaseFailedRun(result);
    std::free(row);
    std::free(output);
    return -1;
  }
  std::printf("Corv_JPEG_ImageDec_ShowImage: disp_width: %d, disp_height: %d, image_width: %d, image_height: %d\n",
              g_ctx.dispWidth, g_ctx.dispHeight, g_ctx.outWidth, g_ctx.outHeight);
  const int lines = DecodeRows(row, output, g_ctx.outWidth, g_ctx.outHeight, true);
  StreamedCopiesDone();
  std::printf("Corv_JPEG_ImageDec_ShowImage: line_num: %d\n", lines);
  DeInitJPEGDecoder(&g_ctx, 2);
  std::free(row);
  std::free(output);
  raster::ClearCancel();
  return 0;
}

int Corv_JPEG_ImageDec_ShowThumbnail(int id) {
  if (id != 1) {
    std::printf("No input file name!\n");
    return -1;
  }
  uint8_t* segment = nullptr;
  if (StartThumbnailRun("Error, Read EXIF data failed!", &segment) != 0) {
    std::free(segment);
    return -1;
  }
  const int width = JPEGGetImageWidth(&g_ctx), height = JPEGGetImageHeight(&g_ctx);
  size_t row_bytes = RowScratch::Bytes(width);
  if (row_bytes < kThumbnailRowBytes) row_bytes = kThumbnailRowBytes;
  size_t output_bytes = ImageOutputRowBytes(g_ctx.dispAttr, DestinationWidth(width));
  if (output_bytes < kThumbnailRowBytes) output_bytes = kThumbnailRowBytes;
  uint8_t* row = static_cast<uint8_t*>(std::malloc(row_bytes));
  uint32_t* output = static_cast<uint32_t*>(std::malloc(output_bytes));
  int result = -1;
  if (!row || !output) {
    std::printf("Error! Failed to allocate memory!\n");
  } else {
    DecodeRows(row, output, width, height, false);
    result = 0;
  }
  raster::ClearCancel();
  DeInitJPEGDecoder(&g_ctx, 2);
  std::free(row);
  std::free(output);
  std::free(segment);
  return result;
}

int Corv_JPEG_ImageDec_GetThumbnailSize(int id, int* width, int* height) {
  if (!Ready(id)) return -1;
  if (!width || !height) {
    std::printf("pointer NULL !\n");
    return -1;
  }
  uint8_t* segment = nullptr;
  if (StartThumbnailRun("Error, Read thumbnail data failed!", &segment) != 0) {
    std::free(segment);
    return -1;
  }
  g_ctx.thumbWidth = *width = JPEGGetImageWidth(&g_ctx);
  g_ctx.thumbHeight = *height = JPEGGetImageHeight(&g_ctx);
  DeInitJPEGDecoder(&g_ctx, 2);
  std::free(segment);
  return 0;
}

int Corv_JPEG_ImageDec_ZoomRotateImage(int id, int rotation, int xOffset, int yOffset, int width, int height) {
  if (!Ready(id)) return -1;
  if (!g_ctx.pImageCache) {
    std::printf("Image cache buf is NULL or not initialized!\n");
    return -1;
  }
  int turned_width, turned_height;
  get_rotated_dimension(g_ctx.outWidth, g_ctx.outHeight, &turned_width, &turned_height, rotation);
  uint8_t* row = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(turned_width > 0 ? turned_width : 1), 3));
  uint32_t* output = static_cast<uint32_t*>(std::malloc(ImageOutputRowBytes(g_ctx.dispAttr, g_ctx.dispWidth)));
  if (!row || !output) {
    std::printf("Error! failed to allocate the memory!\n");
    std::free(row);
    std::free(output);
    return -1;
  }
  // The region shown stays inside the turned picture.
  if (xOffset < 0) xOffset = 0;
  if (yOffset < 0) yOffset = 0;
  if (width > turned_width - xOffset) width = turned_width - xOffset;
  if (height > turned_height - yOffset) height = turned_height - yOffset;
  raster::ClearCancel();
  int row_count = 0;
  for (int r = yOffset; width > 0 && r < yOffset + height && !raster::CancelRequested(); r++) {
    if (get_rotated_row_buffer(g_ctx.pImageCache, g_ctx.outWidth, g_ctx.outHeight, r, rotation, row) != 0) break;
    DrawRow(row, xOffset, yOffset, r, width, height, 0, 0, output, &row_count);
  }
  std::free(row);
  std::free(output);
  raster::ClearCancel();
  return 0;
}

int Corv_JPEG_ImageDec_SetDispAttr(int id, int dispAttr, int x, int y, int width, int height) {
  if (!Ready(id)) return -1;
  g_ctx.dispAttr = dispAttr;
  g_ctx.dispX = x;
  g_ctx.dispY = y;
  g_ctx.dispWidth = width;
  g_ctx.dispHeight = height;
  return 0;
}

int Corv_JPEG_ImageDec_SetImageDisSize(int id, int x, int y, int width, int height) {
  if (!Ready(id)) return -1;
  if (width <= 0 || height <= 0 || x < 0 || y < 0) {
    std::printf("Parameter is wrong !\n");
    return -1;
  }
  g_ctx.dispX = x;
  g_ctx.dispY = y;
  g_ctx.dispWidth = width;
  g_ctx.dispHeight = height;
  return 0;
}

int Corv_JPEG_ImageDec_GetImageDisSize(int id, int* x, int* y, int* width, int* height) {
  if (!Ready(id)) return -1;
  if (!x || !y || !width || !height) {
    std::printf("pointer NULL !\n");
    return -1;
  }
  *x = g_ctx.dispX;
  *y = g_ctx.dispY;
  *width = g_ctx.dispWidth;
  *height = g_ctx.dispHeight;
  return 0;
}

int Corv_JPEG_ImageDec_GetImageSize(int id, int* width, int* height, int full) {
  if (!Ready(id)) return -1;
  if (!width || !height) {
    std::printf("pointer NULL !\n");
    return -1;
  }
  if (full && g_full_width && g_full_height) {
    *width = g_full_width;
    *height = g_full_height;
  } else {
    *width = g_ctx.outWidth;
    *height = g_ctx.outHeight;
  }
  return 0;
}

int Corv_JPEG_ImageDec_GetRotatedDimension(int id, int width, int height, int* outWidth, int* outHeight,
                                           int rotation) {
  if (!Ready(id)) return -1;
  if (width == 0 && height == 0) {
    width = g_ctx.outWidth;
    height = g_ctx.outHeight;
  }
  get_rotated_dimension(width, height, outWidth, outHeight, rotation);
  return 0;
}

int Corv_JPEG_ImageDec_RegGfxDrawLineFunc(int id, gfxShowRowFunc func) {
  if (!Ready(id)) return -1;
  if (!func) {
    std::printf("graphic draw line function pointer is null!\n");
    return -1;
  }
  g_ctx.drawRow = func;
  return 0;
}

}  // extern "C"
