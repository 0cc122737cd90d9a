// The codec's additions to libjpeg: a file source read through the caller's read function, and the
// end-of-data and geometry calls.
#include "stillcodec.h"

#include <atomic>
#include <cstdio>

#include <jerror.h>

namespace {

constexpr size_t kInputBufferSize = 4096;

size_t StdioRead(void* buffer, size_t size, size_t count, void* handle) {
  return std::fread(buffer, size, count, static_cast<FILE*>(handle));
}

std::atomic<StillReadFunc> g_read{&StdioRead};

struct ReaderSource {
  struct jpeg_source_mgr pub;
  void* handle;
  StillReadFunc read;
  JOCTET* buffer;
  bool start_of_file;
};

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<ReaderSource*>(cinfo->src)->start_of_file = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<ReaderSource*>(cinfo->src);
  size_t n = src->read(src->buffer, 1, kInputBufferSize, src->handle);
  if (n == 0 || n > kInputBufferSize) {
    if (src->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A picture cut short ends with an inserted end-of-image marker.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->start_of_file = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes <= 0) return;
  struct jpeg_source_mgr* src = cinfo->src;
  while (num_bytes > static_cast<long>(src->bytes_in_buffer)) {
    num_bytes -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += num_bytes;
  src->bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

void TermSource(j_decompress_ptr) {}

}  // namespace

extern "C" {

void JPEGSetReader(StillReadFunc read) { g_read.store(read ? read : &StdioRead); }

void jpeg_reader_src(j_decompress_ptr cinfo, void* handle) {
  ReaderSource* src;
  if (cinfo->src == nullptr) {
    src = static_cast<ReaderSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(ReaderSource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputBufferSize));
    cinfo->src = &src->pub;
  } else if (cinfo->src->init_source != InitSource) {
    // The record already carries another kind of source whose state is smaller than ours.
    ERREXIT(cinfo, JERR_BUFFER_SIZE);
  }
  src = reinterpret_cast<ReaderSource*>(cinfo->src);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->handle = handle;
  src->read = g_read.load();
}

int jpeg_finish_read(j_decompress_ptr cinfo) { return cinfo->output_scanline >= cinfo->output_height ? 1 : 0; }

int jpeg_get_image_width(j_decompress_ptr cinfo) { return static_cast<int>(cinfo->output_width); }

int jpeg_get_image_height(j_decompress_ptr cinfo) { return static_cast<int>(cinfo->output_height); }

int jpeg_get_component_num(j_decompress_ptr cinfo) { return cinfo->output_components; }

}  // extern "C"
