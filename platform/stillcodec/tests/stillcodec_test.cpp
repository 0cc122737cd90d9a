// The codec's additions to libjpeg: the reader-fed file source, end of data and geometry.
#include "stillcodec.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

// A small RGB picture encoded with libjpeg's compressor (the reference the decodes are held to).
std::vector<uint8_t> EncodeJpeg(int width, int height, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(3 * width);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; x++) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / width);
      row[3 * x + 1] = static_cast<uint8_t>(c.next_scanline * 255 / height);
      row[3 * x + 2] = static_cast<uint8_t>((x ^ c.next_scanline) * 8);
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

size_t MemoryRead(void* buffer, size_t size, size_t count, void* handle) {
  auto* m = static_cast<Memory*>(handle);
  m->reads++;
  size_t n = std::min(size * count, m->data->size() - m->pos);
  if (n > 0) std::memcpy(buffer, m->data->data() + m->pos, n);
  m->pos += n;
  return n / size;
}

jmp_buf g_jump;
void JumpOut(j_common_ptr c) {
  if (getenv("SHOWMSG")) (*c->err->output_message)(c);
  longjmp(g_jump, 1);
}
void Quiet(j_common_ptr) {}

struct Decoded {
  bool fatal = false;
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;
  std::vector<int> finish_answers;  // jpeg_finish_read before each row, and once after the last
  int warnings = 0;
};

// Decodes through the installed reader (memory) or through a memory FILE (fread).
Decoded Decode(const std::vector<uint8_t>& bytes, bool through_reader, int denom = 1) {
  Decoded d;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = JumpOut;
  err.output_message = getenv("SHOWMSG") ? err.output_message : Quiet;
  Memory memory{&bytes};
  // Nothing with a destructor is made between setjmp and the codec calls that may jump back.
  static FILE* file;
  static uint8_t row[3 * 4096];
  file = nullptr;
  if (setjmp(g_jump)) {
    d.fatal = true;
    jpeg_destroy_decompress(&cinfo);
    if (file) fclose(file);
    JPEGSetReader(nullptr);
    return d;
  }
  jpeg_create_decompress(&cinfo);
  if (through_reader) {
    JPEGSetReader(MemoryRead);
    jpeg_reader_src(&cinfo, &memory);
  } else {
    JPEGSetReader(nullptr);
    file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    jpeg_reader_src(&cinfo, file);
  }
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  jpeg_calc_output_dimensions(&cinfo);
  jpeg_start_decompress(&cinfo);
  d.width = jpeg_get_image_width(&cinfo);
  d.height = jpeg_get_image_height(&cinfo);
  d.components = jpeg_get_component_num(&cinfo);
  JSAMPROW r = row;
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
  const Decoded half = Decode(jpeg, true, 2), eighth = Decode(jpeg, true, 8);
  EXPECT_EQ(half.width, 19);
  EXPECT_EQ(half.height, 11);
  EXPECT_EQ(eighth.width, 5);
  EXPECT_EQ(eighth.height, 3);
}

TEST(StillCodec, TruncatedFileEndsWithWarningNotFailure) {
  std::vector<uint8_t> jpeg = EncodeJpeg(256, 128, false);
  jpeg.resize(jpeg.size() - jpeg.size() / 4);
  const Decoded d = Decode(jpeg, true);
  ASSERT_FALSE(d.fatal);
  EXPECT_EQ(d.height, 128);
  EXPECT_EQ(d.pixels.size(), 256u * 128u * 3u);
  EXPECT_GE(d.warnings, 1);
}

TEST(StillCodec, EmptyAndForeignInputsAreFatal) {
  EXPECT_TRUE(Decode({}, true).fatal);
  EXPECT_TRUE(Decode({'G', 'I', 'F', '8', '9', 'a', 0, 0}, true).fatal);
}

}  // namespace
