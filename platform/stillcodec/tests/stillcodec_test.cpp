// The codec's additions to libjpeg: the reader-fed file source, end of data and geometry.
#include "stillcodec.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// kColour is stored as YCbCr with libjpeg's default halved chroma (4:2:0), kColour444 keeps chroma
// at full size, kGrey has one component and kCmyk four.
enum class Kind { kColour, kColour444, kGrey, kCmyk };

// A small picture encoded with libjpeg's compressor (the reference the decodes are held to).
std::vector<uint8_t> EncodeJpeg(int width, int height, bool progressive, Kind kind = Kind::kColour) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 libjpeg allocates the output itself. `out` and `size` are final
  // only after jpeg_finish_compress, and the buffer is the caller's to free.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = width;
  c.image_height = height;
  const int n = kind == Kind::kGrey ? 1 : kind == Kind::kCmyk ? 4 : 3;
  c.input_components = n;
  c.in_color_space = kind == Kind::kGrey ? JCS_GRAYSCALE : kind == Kind::kCmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  // The defaults sample luma 2x2 against chroma 1x1; bringing luma down to 1x1 makes all three
  // components the same size. This has to follow jpeg_set_defaults, which would overwrite it.
  if (kind == Kind::kColour444) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(n * width);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; x++) {
      const uint8_t samples[4] = {static_cast<uint8_t>(x * 255 / width),
                                  static_cast<uint8_t>(c.next_scanline * 255 / height),
                                  static_cast<uint8_t>((x ^ c.next_scanline) * 8), static_cast<uint8_t>(x * 3)};
      // Colour and CMYK take the samples in order. Grey starts at index 2, so its one channel gets
      // the x ^ y pattern, which varies in both directions.
      for (int i = 0; i < n; i++) row[n * x + i] = samples[(i + (kind == Kind::kGrey ? 2 : 0)) % 4];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

struct Memory {
  const std::vector<uint8_t>* data;
  size_t pos = 0;
  size_t reads = 0;
};

// Stands in for fread with a Memory as its handle. A request past the end is cut to what is left:
// with 100 bytes remaining, a request for 4096 single bytes copies 100 and returns 100, and the
// next call returns 0. Calls that return 0 count in `reads` too.
size_t MemoryRead(void* buffer, size_t size, size_t count, void* handle) {
  auto* m = static_cast<Memory*>(handle);
  m->reads++;
  size_t n = std::min(size * count, m->data->size() - m->pos);
  if (n > 0) std::memcpy(buffer, m->data->data() + m->pos, n);
  m->pos += n;
  return n / size;
}

jmp_buf g_jump;
// Takes the place of libjpeg's error_exit, which would end the process. It must not return to the
// codec, so it jumps to the setjmp in Decode and is usable only while that call is running.
void JumpOut(j_common_ptr c) {
  if (getenv("SHOWMSG")) (*c->err->output_message)(c);
  longjmp(g_jump, 1);
}
// Drops only the text: libjpeg still counts warnings in num_warnings, which Decode reports.
void Quiet(j_common_ptr) {}

struct Decoded {
  bool fatal = false;
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;
  std::vector<int> finish_answers;  // jpeg_finish_read before each row, and once after the last
  // Stays 0 after a fatal error, since it is filled in only once the last row is read.
  int warnings = 0;
  size_t reads = 0;  // calls of the reader
};

struct Options {
  int denom = 1;
  // Null leaves the transform to the codec itself.
  StillBlockFunc block_function = nullptr;
  J_COLOR_SPACE out = JCS_UNKNOWN;  // unknown: libjpeg's default for the picture
  bool fancy = true;
};

// Decodes through the installed reader (memory) or through a memory FILE (fread).
Decoded Decode(const std::vector<uint8_t>& bytes, bool through_reader, const Options& options = Options()) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // jpeg_std_error fills in every handler, so the overrides come after it, and both come before
  // jpeg_create_decompress, which can already raise an error.
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = JumpOut;
  err.output_message = getenv("SHOWMSG") ? err.output_message : Quiet;
  Memory memory{&bytes};
  // Nothing with a destructor is made between setjmp and the codec calls that may jump back.
  static FILE* file;
  static uint8_t row[4 * 4096];
  // Being static, the pointer has a definite value after a longjmp, but it also survives from the
  // previous call. Without this reset the error path could close a file that is already closed.
  file = nullptr;
  if (setjmp(g_jump)) {
    d.fatal = true;
    d.reads = memory.reads;
    jpeg_destroy_decompress(&cinfo);
    if (file) fclose(file);
    JPEGSetReader(nullptr);
    return d;
  }
  jpeg_create_decompress(&cinfo);
  // The reader and the handle must match: MemoryRead casts its handle to Memory, while the default
  // reader expects a FILE. Each exit path puts the default back so that the next user of the codec
  // does not inherit MemoryRead.
  if (through_reader) {
    JPEGSetReader(MemoryRead);
    jpeg_reader_src(&cinfo, &memory);
  } else {
    JPEGSetReader(nullptr);
    file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    jpeg_reader_src(&cinfo, file);
  }
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header sets the defaults that these lines override, and jpeg_start_decompress acts
  // on them, so they belong between the two.
  cinfo.scale_num = 1;
  cinfo.scale_denom = options.denom;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = options.fancy ? TRUE : FALSE;
  if (options.out != JCS_UNKNOWN) cinfo.out_color_space = options.out;
  still_set_block_function(&cinfo, options.block_function);
  jpeg_calc_output_dimensions(&cinfo);
  jpeg_start_decompress(&cinfo);
  d.width = jpeg_get_image_width(&cinfo);
  d.height = jpeg_get_image_height(&cinfo);
  d.components = jpeg_get_component_num(&cinfo);
  JSAMPROW r = row;
  // Asks before each row whether reading is finished, so a picture of 21 rows leaves 22 answers:
  // 21 zeros and the final non-zero one that ends the loop.
  for (;;) {
    d.finish_answers.push_back(jpeg_finish_read(&cinfo));
    if (d.finish_answers.back()) break;
    jpeg_read_scanlines(&cinfo, &r, 1);
    d.pixels.insert(d.pixels.end(), row, row + d.width * d.components);
  }
  d.warnings = static_cast<int>(err.num_warnings);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (file) fclose(file);
  JPEGSetReader(nullptr);
  d.reads = memory.reads;
  if (through_reader) {
    EXPECT_GT(memory.reads, 0u);
  }
  return d;
}

TEST(StillCodec, ReaderSourceDecodesLikeTheStdioSource) {
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(37, 21, progressive);
    const Decoded a = Decode(jpeg, true), b = Decode(jpeg, false);
    ASSERT_FALSE(a.fatal);
    ASSERT_FALSE(b.fatal);
    EXPECT_EQ(a.width, 37);
    EXPECT_EQ(a.height, 21);
    EXPECT_EQ(a.components, 3);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.warnings, 0);
    // 0 before every row, 1 once all 21 are read.
    ASSERT_EQ(a.finish_answers.size(), 22u);
    EXPECT_EQ(a.finish_answers.back(), 1);
    for (size_t i = 0; i + 1 < a.finish_answers.size(); i++) EXPECT_EQ(a.finish_answers[i], 0);
  }
}

TEST(StillCodec, GeometryFollowsTheScale) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(37, 21, false);
  Options half_scale, eighth_scale;
  half_scale.denom = 2;
  eighth_scale.denom = 8;
  const Decoded half = Decode(jpeg, true, half_scale), eighth = Decode(jpeg, true, eighth_scale);
  // Scaled sizes round up: 37/2 = 18.5 gives 19 and 21/2 = 10.5 gives 11; at an eighth, 4.6 gives
  // 5 and 2.6 gives 3.
  EXPECT_EQ(half.width, 19);
  EXPECT_EQ(half.height, 11);
  EXPECT_EQ(eighth.width, 5);
  EXPECT_EQ(eighth.height, 3);
}

TEST(StillCodec, TruncatedFileEndsWithWarningNotFailure) {
  std::vector<uint8_t> jpeg = EncodeJpeg(256, 128, false);
  // Cuts off the last quarter, end-of-image marker included. The header survives, so the full 256
  // x 128 size is still reported and every row must still be delivered.
  jpeg.resize(jpeg.size() - jpeg.size() / 4);
  const Decoded d = Decode(jpeg, true);
  ASSERT_FALSE(d.fatal);
  EXPECT_EQ(d.height, 128);
  EXPECT_EQ(d.pixels.size(), 256u * 128u * 3u);
  EXPECT_GE(d.warnings, 1);
}

TEST(StillCodec, MarkerCutShortEndsAtTheEndOfTheData) {
  // Markers skipped by the codec whose declared length runs past the end of the data: the skip
  // stops at the end (one read more), the picture has no frame. The first declares 0xFFD9, read
  // from the inserted end-of-image marker; the second, a comment after a picture's JFIF segment,
  // declares 0xFFF0 bytes and holds three.
  std::vector<uint8_t> comment = EncodeJpeg(16, 8, false);
  comment.resize(20);  // SOI and the JFIF segment
  comment.insert(comment.end(), {0xFF, 0xFE, 0xFF, 0xF0, 'c', 'u', 't'});
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1}, comment}) {
    const Decoded d = Decode(bytes, true);
    EXPECT_TRUE(d.fatal);
    // A skip that kept refilling until the declared length was used up would call the reader more
    // often than this.
    EXPECT_LE(d.reads, 3u);
  }
}

TEST(StillCodec, EmptyAndForeignInputsAreFatal) {
  EXPECT_TRUE(Decode({}, true).fatal);
  EXPECT_TRUE(Decode({'G', 'I', 'F', '8', '9', 'a', 0, 0}, true).fatal);
}

// Block functions of the tests: each block transformed at once, or all held back until the second
// flush (the way a second CPU's batches arrive).
struct BlockLog {
  // The block function has no argument for caller data, so its results are collected in the global
  // g_blocks, which each test resets before the decode it counts.
  int blocks = 0;
  int flushes = 0;
  // Holds pointers, not copies: the coefficients and the output rows must stay valid and unchanged
  // until the block is transformed.
  struct Held {
    j_decompress_ptr cinfo;
    int component;
    const JCOEF* coefficients;
    JSAMPARRAY rows;
    JDIMENSION column;
  };
  std::vector<Held> held;
};
BlockLog g_blocks;

const UINT16* QuantOf(j_decompress_ptr cinfo, int component) {
  return cinfo->comp_info[component].quant_table->quantval;
}

void AtOnce(j_decompress_ptr cinfo, int component, const JCOEF* coefficients, JSAMPARRAY rows, JDIMENSION column) {
  // A call with null coefficients is a flush, not a block.
  if (!coefficients) {
    g_blocks.flushes++;
    return;
  }
  g_blocks.blocks++;
  still_idct_block(coefficients, QuantOf(cinfo, component), rows, column);
}

void HeldBack(j_decompress_ptr cinfo, int component, const JCOEF* coefficients, JSAMPARRAY rows, JDIMENSION column) {
  if (coefficients) {
    g_blocks.blocks++;
    g_blocks.held.push_back({cinfo, component, coefficients, rows, column});
    return;
  }
  // The first flush leaves all blocks waiting; the second transforms them from the saved pointers.
  // The picture comes out right only if the codec does not use the samples before that.
  if (++g_blocks.flushes < 2) return;
  for (const BlockLog::Held& h : g_blocks.held)
    still_idct_block(h.coefficients, QuantOf(h.cinfo, h.component), h.rows, h.column);
  g_blocks.held.clear();
}

// Blocks a picture has: (8 x 8 blocks of each component).
int BlocksOf(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  int blocks = 0;
  // A 37 x 29 picture in 4:2:0 has 5 x 4 luma blocks and 3 x 2 for each chroma component, 32 in
  // all. Blocks that merely pad the last MCU (luma would be 6 x 4) are not counted.
  for (int ci = 0; ci < cinfo.num_components; ci++)
    blocks += static_cast<int>(cinfo.comp_info[ci].width_in_blocks * cinfo.comp_info[ci].height_in_blocks);
  jpeg_destroy_decompress(&cinfo);
  return blocks;
}

TEST(StillCodecBlocks, BlockTransformGivesLibjpegsPicture) {
  // Held against libjpeg's own transform and upsampling without smoothing: the transforms round
  // differently by a level or so, the colour conversion and chroma replication are the same.
  struct Case {
    const char* name;
    Kind kind;
    bool progressive;
    J_COLOR_SPACE out;
    int components;
  } cases[] = {
      {"4:2:0 to RGB", Kind::kColour, false, JCS_RGB, 3},
      {"4:2:0 progressive to YCbCr", Kind::kColour, true, JCS_YCbCr, 3},
      {"4:4:4 to RGB", Kind::kColour444, false, JCS_RGB, 3},
      {"grey", Kind::kGrey, false, JCS_GRAYSCALE, 1},
      {"grey to RGB", Kind::kGrey, false, JCS_RGB, 3},
      {"grey widened to YCbCr", Kind::kGrey, false, JCS_YCbCr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> jpeg = EncodeJpeg(37, 29, c.progressive, c.kind);
    Options own, blocks;
    own.out = blocks.out = c.out;
    // Only `own` turns smoothing off; `blocks` keeps the default and must replicate chroma all the
    // same.
    own.fancy = false;
    blocks.block_function = AtOnce;
    // The first decode has no block function, so the counts below come from the second alone.
    g_blocks = BlockLog();
    const Decoded a = Decode(jpeg, true, own), b = Decode(jpeg, true, blocks);
    ASSERT_FALSE(a.fatal);
    ASSERT_FALSE(b.fatal);
    EXPECT_EQ(g_blocks.blocks, BlocksOf(jpeg));
    EXPECT_EQ(g_blocks.flushes, 2);
    EXPECT_EQ(b.width, 37);
    EXPECT_EQ(b.height, 29);
    EXPECT_EQ(b.components, c.components);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    int worst = 0;
    long total = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
      const int d = std::abs(a.pixels[i] - b.pixels[i]);
      worst = std::max(worst, d);
      total += d;
    }
    // Two limits: no sample may be off by more than 3, and the average must stay under half a
    // level, which catches a small but widespread shift.
    EXPECT_LE(worst, 3);
    EXPECT_LT(static_cast<double>(total) / a.pixels.size(), 0.5);
    ASSERT_EQ(b.finish_answers.size(), 30u);
    EXPECT_EQ(b.finish_answers.back(), 1);
    if (c.out == JCS_YCbCr && c.kind == Kind::kGrey) {
      // Grey has no colour, so both chroma samples must be the neutral 128; they are packed into
      // one value to be checked together.
      for (size_t i = 0; i < b.pixels.size(); i += 3) ASSERT_EQ(b.pixels[i + 1] << 8 | b.pixels[i + 2], 128 << 8 | 128);
    }
  }
}

TEST(StillCodecBlocks, BlocksHeldUntilTheSecondFlushGiveTheSamePicture) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(64, 40, false);
  Options at_once, held;
  at_once.block_function = AtOnce;
  held.block_function = HeldBack;
  g_blocks = BlockLog();
  const Decoded a = Decode(jpeg, true, at_once);
  // The reset matters to HeldBack itself: with the count left at 2 by the first decode, its first
  // flush would make 3 and release the blocks too early.
  g_blocks = BlockLog();
  const Decoded b = Decode(jpeg, true, held);
  EXPECT_EQ(g_blocks.flushes, 2);
  EXPECT_TRUE(g_blocks.held.empty());
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST(StillCodecBlocks, PicturesTheBlocksCannotServeUseTheCodecsOwnTransform) {
  struct Case {
    const char* name;
    Kind kind;
    int denom;
  } cases[] = {{"scaled", Kind::kColour, 2}, {"CMYK", Kind::kCmyk, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> jpeg = EncodeJpeg(40, 24, false, c.kind);
    Options own, blocks;
    own.denom = blocks.denom = c.denom;
    blocks.block_function = AtOnce;
    g_blocks = BlockLog();
    const Decoded a = Decode(jpeg, true, own), b = Decode(jpeg, true, blocks);
    ASSERT_FALSE(b.fatal);
    // Although a block function is set, it must not be called for these pictures. Both decodes
    // then use the same transform, so the pixels must match exactly, with no tolerance.
    EXPECT_EQ(g_blocks.blocks, 0);
    EXPECT_EQ(a.pixels, b.pixels);
  }
}

}  // namespace
