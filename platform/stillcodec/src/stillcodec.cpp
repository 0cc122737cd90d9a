// The codec's additions to libjpeg: a file source read through the caller's read function, the
// end-of-data and geometry calls, and grey pictures expanded to YCbCr as the set's codec gives them.
#define STILLCODEC_INTERNAL
#include "stillcodec.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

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

// The records whose grey picture is delivered as YCbCr: libjpeg decodes grey, the rows are widened.
std::mutex g_expand_lock;
std::set<j_decompress_ptr> g_expanding;

bool Expanding(j_decompress_ptr cinfo) {
  std::lock_guard<std::mutex> lock(g_expand_lock);
  return g_expanding.count(cinfo) != 0;
}

void Forget(j_decompress_ptr cinfo) {
  std::lock_guard<std::mutex> lock(g_expand_lock);
  g_expanding.erase(cinfo);
}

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

int jpeg_get_component_num(j_decompress_ptr cinfo) { return Expanding(cinfo) ? 3 : cinfo->output_components; }

boolean still_start_decompress(j_decompress_ptr cinfo) {
  const bool expand = cinfo->jpeg_color_space == JCS_GRAYSCALE && cinfo->out_color_space == JCS_YCbCr;
  {
    std::lock_guard<std::mutex> lock(g_expand_lock);
    if (expand) g_expanding.insert(cinfo);
    else g_expanding.erase(cinfo);
  }
  if (expand) cinfo->out_color_space = JCS_GRAYSCALE;
  return jpeg_start_decompress(cinfo);
}

JDIMENSION still_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines) {
  const JDIMENSION rows = jpeg_read_scanlines(cinfo, scanlines, max_lines);
  if (rows && Expanding(cinfo)) {
    // Y at the front of each row; widened from the end so that no sample is overwritten unread.
    for (JDIMENSION r = 0; r < rows; r++) {
      JSAMPROW p = scanlines[r];
      for (JDIMENSION x = cinfo->output_width; x-- > 0;) {
        const JSAMPLE y = p[x];
        p[3 * x] = y;
        p[3 * x + 1] = 128;
        p[3 * x + 2] = 128;
      }
    }
  }
  return rows;
}

boolean still_finish_decompress(j_decompress_ptr cinfo) {
  Forget(cinfo);
  return jpeg_finish_decompress(cinfo);
}

void still_abort_decompress(j_decompress_ptr cinfo) {
  Forget(cinfo);
  jpeg_abort_decompress(cinfo);
}

void still_destroy_decompress(j_decompress_ptr cinfo) {
  Forget(cinfo);
  jpeg_destroy_decompress(cinfo);
}

}  // extern "C"
