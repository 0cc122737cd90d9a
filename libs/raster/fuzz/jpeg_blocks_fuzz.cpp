// Fuzz target of the codec's block path (the inverse DCT handed out block by block, as the second
// CPU gets it): every picture the codec takes that way is decoded to RGB with the blocks
// transformed at once.
#include <csetjmp>
#include <cstdint>
#include <vector>

#include "stillcodec.h"

namespace {

jmp_buf g_jump;
void JumpOut(j_common_ptr) { longjmp(g_jump, 1); }
void Quiet(j_common_ptr) {}

void AtOnce(j_decompress_ptr cinfo, int component, const JCOEF* coefficients, JSAMPARRAY rows, JDIMENSION column) {
  static const UINT16 kNone[DCTSIZE2] = {};
  const JQUANT_TBL* table = cinfo->comp_info[component].quant_table;
  if (coefficients) still_idct_block(coefficients, table ? table->quantval : kNone, rows, column);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static jpeg_decompress_struct cinfo;
  static jpeg_error_mgr err;
  static std::vector<uint8_t>* row = new std::vector<uint8_t>;
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = JumpOut;
  err.output_message = Quiet;
  if (setjmp(g_jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = 64L << 20;
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  // Pictures up to 64 x 64 pixels (4,096, in any shape): every path of the block decoding is reached
  // with them (the largest MCU is 32 x 32 pixels, so rows and columns of several MCUs and cut ones
  // at the edges), and each block's transform, done in full at the start, stays a small cost: a
  // picture of 256 x 256 pixels took milliseconds a run.
  if (uint64_t(cinfo.image_width) * cinfo.image_height > 4096u) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  cinfo.out_color_space = cinfo.jpeg_color_space == JCS_YCbCr ? JCS_YCbCr : JCS_RGB;
  cinfo.do_fancy_upsampling = FALSE;
  still_set_block_function(&cinfo, AtOnce);
  jpeg_start_decompress(&cinfo);
  row->assign(size_t(cinfo.output_width) * 4, 0);
  JSAMPROW r = row->data();
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, &r, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}
