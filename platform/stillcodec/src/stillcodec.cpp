// The codec's additions to libjpeg: a file source read through the caller's read function, the
// end-of-data and geometry calls, grey pictures expanded to YCbCr as the set's codec gives them, and
// the inverse DCT handed out block by block.
#define STILLCODEC_INTERNAL
#include "stillcodec.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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
  bool ended;  // the data ran out: the buffer holds the inserted end-of-image marker
};

void InitSource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<ReaderSource*>(cinfo->src);
  src->start_of_file = true;
  src->ended = false;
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
    src->ended = true;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->start_of_file = false;
  return TRUE;
}

// A skip past the end of the data stops at the end: what is left is the inserted end-of-image
// marker. (Refilling it two bytes at a time made a marker that declares 64 KB in a file cut short
// cost some 32,000 reads.)
void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes <= 0) return;
  struct jpeg_source_mgr* src = cinfo->src;
  while (num_bytes > static_cast<long>(src->bytes_in_buffer)) {
    num_bytes -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
    if (reinterpret_cast<ReaderSource*>(cinfo->src)->ended) return;
  }
  src->next_input_byte += num_bytes;
  src->bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

void TermSource(j_decompress_ptr) {}

// What the codec keeps per record beyond libjpeg's own: whether a grey picture is delivered as
// YCbCr, and the block path (see the header).
struct BlockPath {
  int components = 0;
  int max_h = 1, max_v = 1;
  int h[MAX_COMPONENTS] = {}, v[MAX_COMPONENTS] = {};
  JDIMENSION stride[MAX_COMPONENTS] = {};
  std::vector<JSAMPLE> plane[MAX_COMPONENTS];
  std::vector<JSAMPROW> rows[MAX_COMPONENTS];
};

struct RecordState {
  bool expand = false;
  StillBlockFunc block_function = nullptr;
  std::unique_ptr<BlockPath> path;  // set while a picture is decoded through the block function
};

std::mutex g_state_lock;
std::map<j_decompress_ptr, RecordState> g_states;

// The record's state, or null. The pointer stays valid until Forget (one decoding thread a record).
RecordState* Find(j_decompress_ptr cinfo) {
  std::lock_guard<std::mutex> lock(g_state_lock);
  auto it = g_states.find(cinfo);
  return it == g_states.end() ? nullptr : &it->second;
}

RecordState& Get(j_decompress_ptr cinfo) {
  std::lock_guard<std::mutex> lock(g_state_lock);
  return g_states[cinfo];
}

bool Expanding(j_decompress_ptr cinfo) {
  const RecordState* state = Find(cinfo);
  return state && state->expand;
}

// Ends the picture's block path; the block function stays set for the record.
void EndPicture(j_decompress_ptr cinfo) {
  std::lock_guard<std::mutex> lock(g_state_lock);
  auto it = g_states.find(cinfo);
  if (it == g_states.end()) return;
  it->second.expand = false;
  it->second.path.reset();
  if (!it->second.block_function) g_states.erase(it);
}

void Forget(j_decompress_ptr cinfo) {
  std::lock_guard<std::mutex> lock(g_state_lock);
  g_states.erase(cinfo);
}

// Whether this picture can go through the block function (the header says which cannot).
bool BlockPathFits(j_decompress_ptr cinfo) {
  if (cinfo->scale_num != cinfo->scale_denom) return false;
  const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE && cinfo->num_components == 1;
  const bool ycc = cinfo->jpeg_color_space == JCS_YCbCr && cinfo->num_components == 3;
  if (!grey && !ycc) return false;
  if (grey && cinfo->out_color_space != JCS_GRAYSCALE && cinfo->out_color_space != JCS_RGB) return false;
  if (ycc && cinfo->out_color_space != JCS_RGB && cinfo->out_color_space != JCS_YCbCr) return false;
  size_t bytes = 0;
  for (int ci = 0; ci < cinfo->num_components; ci++) {
    const jpeg_component_info& comp = cinfo->comp_info[ci];
    if (comp.h_samp_factor <= 0 || comp.v_samp_factor <= 0) return false;
    if (cinfo->max_h_samp_factor % comp.h_samp_factor || cinfo->max_v_samp_factor % comp.v_samp_factor)
      return false;
    if (comp.quant_tbl_no < 0 || comp.quant_tbl_no >= NUM_QUANT_TBLS) return false;
    bytes += static_cast<size_t>(comp.width_in_blocks) * comp.height_in_blocks * DCTSIZE2;
  }
  const long limit = cinfo->mem->max_memory_to_use;
  return bytes <= (limit > 0 ? static_cast<size_t>(limit) : size_t{64} << 20);
}

// Gives every block of the picture to the block function. No C++ object with a destructor may be
// alive across the libjpeg calls here: an error leaves through the error manager's long jump.
boolean StartBlockPath(j_decompress_ptr cinfo, RecordState* state) {
  jpeg_calc_output_dimensions(cinfo);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(cinfo);
  BlockPath* path = new BlockPath;
  {
    std::lock_guard<std::mutex> lock(g_state_lock);
    state->path.reset(path);
  }
  path->components = cinfo->num_components;
  path->max_h = cinfo->max_h_samp_factor;
  path->max_v = cinfo->max_v_samp_factor;
  for (int ci = 0; ci < path->components; ci++) {
    const jpeg_component_info& comp = cinfo->comp_info[ci];
    path->h[ci] = comp.h_samp_factor;
    path->v[ci] = comp.v_samp_factor;
    path->stride[ci] = comp.width_in_blocks * DCTSIZE;
    const size_t height = static_cast<size_t>(comp.height_in_blocks) * DCTSIZE;
    path->plane[ci].assign(path->stride[ci] * height, 0);
    path->rows[ci].resize(height);
    for (size_t y = 0; y < height; y++) path->rows[ci][y] = path->plane[ci].data() + y * path->stride[ci];
  }
  const StillBlockFunc function = state->block_function;
  for (int ci = 0; ci < path->components; ci++) {
    const jpeg_component_info& comp = cinfo->comp_info[ci];
    for (JDIMENSION by = 0; by < comp.height_in_blocks; by++) {
      JBLOCKARRAY row = (*cinfo->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                          coefficients[ci], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < comp.width_in_blocks; bx++)
        function(cinfo, ci, row[0][bx], &path->rows[ci][by * DCTSIZE], bx * DCTSIZE);
    }
  }
  function(cinfo, 0, nullptr, nullptr, 0);
  function(cinfo, 0, nullptr, nullptr, 0);
  cinfo->output_scanline = 0;
  return TRUE;
}

inline JSAMPLE Clamp(int value) {
  return static_cast<JSAMPLE>(value < 0 ? 0 : value > MAXJSAMPLE ? MAXJSAMPLE : value);
}

// libjpeg's YCbCr to RGB conversion, in its fixed point, so that both transforms' rows agree.
constexpr int kScaleBits = 16;
constexpr long kOneHalf = 1L << (kScaleBits - 1);
constexpr long Fix(double x) { return static_cast<long>(x * (1L << kScaleBits) + 0.5); }

struct ColourTables {
  int cr_r[MAXJSAMPLE + 1], cb_b[MAXJSAMPLE + 1];
  long cr_g[MAXJSAMPLE + 1], cb_g[MAXJSAMPLE + 1];
  ColourTables() {
    for (int i = 0, x = -CENTERJSAMPLE; i <= MAXJSAMPLE; i++, x++) {
      cr_r[i] = static_cast<int>((Fix(1.40200) * x + kOneHalf) >> kScaleBits);
      cb_b[i] = static_cast<int>((Fix(1.77200) * x + kOneHalf) >> kScaleBits);
      cr_g[i] = -Fix(0.71414) * x;
      cb_g[i] = -Fix(0.34414) * x + kOneHalf;
    }
  }
};

const ColourTables& Colours() {
  static const ColourTables tables;
  return tables;
}

// Output row `y` of a picture decoded through the block function.
void MakeRow(j_decompress_ptr cinfo, const BlockPath& path, bool expand, JDIMENSION y, JSAMPROW out) {
  const JSAMPLE* line[MAX_COMPONENTS];
  for (int ci = 0; ci < path.components; ci++)
    line[ci] = path.rows[ci][y * path.v[ci] / path.max_v];
  const JDIMENSION width = cinfo->output_width;
  if (path.components == 1) {
    if (expand) {
      for (JDIMENSION x = 0; x < width; x++) {
        out[3 * x] = line[0][x];
        out[3 * x + 1] = CENTERJSAMPLE;
        out[3 * x + 2] = CENTERJSAMPLE;
      }
    } else if (cinfo->out_color_space == JCS_RGB) {
      for (JDIMENSION x = 0; x < width; x++) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = line[0][x];
    } else {
      std::memcpy(out, line[0], width);
    }
    return;
  }
  const ColourTables& t = Colours();
  const bool rgb = cinfo->out_color_space == JCS_RGB;
  for (JDIMENSION x = 0; x < width; x++) {
    const int y0 = line[0][x * path.h[0] / path.max_h];
    const int cb = line[1][x * path.h[1] / path.max_h];
    const int cr = line[2][x * path.h[2] / path.max_h];
    if (rgb) {
      out[3 * x] = Clamp(y0 + t.cr_r[cr]);
      out[3 * x + 1] = Clamp(y0 + static_cast<int>((t.cb_g[cb] + t.cr_g[cr]) >> kScaleBits));
      out[3 * x + 2] = Clamp(y0 + t.cb_b[cb]);
    } else {
      out[3 * x] = static_cast<JSAMPLE>(y0);
      out[3 * x + 1] = static_cast<JSAMPLE>(cb);
      out[3 * x + 2] = static_cast<JSAMPLE>(cr);
    }
  }
}

// The inverse DCT's basis: cosine[x][u] = C(u) / 2 * cos((2x + 1) u pi / 16).
struct IdctBasis {
  double cosine[DCTSIZE][DCTSIZE];
  IdctBasis() {
    const double pi = 3.14159265358979323846;
    for (int x = 0; x < DCTSIZE; x++)
      for (int u = 0; u < DCTSIZE; u++)
        cosine[x][u] = (u == 0 ? 0.35355339059327376220 : 0.5) * std::cos((2 * x + 1) * u * pi / 16);
  }
};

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
  src->start_of_file = true;
  src->ended = false;
}

int jpeg_finish_read(j_decompress_ptr cinfo) { return cinfo->output_scanline >= cinfo->output_height ? 1 : 0; }

int jpeg_get_image_width(j_decompress_ptr cinfo) { return static_cast<int>(cinfo->output_width); }

int jpeg_get_image_height(j_decompress_ptr cinfo) { return static_cast<int>(cinfo->output_height); }

int jpeg_get_component_num(j_decompress_ptr cinfo) { return Expanding(cinfo) ? 3 : cinfo->output_components; }

void still_set_block_function(j_decompress_ptr cinfo, StillBlockFunc function) {
  if (!cinfo) return;
  std::lock_guard<std::mutex> lock(g_state_lock);
  if (function) {
    g_states[cinfo].block_function = function;
    return;
  }
  auto it = g_states.find(cinfo);
  if (it == g_states.end()) return;
  it->second.block_function = nullptr;
  if (!it->second.expand && !it->second.path) g_states.erase(it);
}

void still_idct_block(const JCOEF* coefficients, const UINT16* quant, JSAMPARRAY output_rows,
                      JDIMENSION output_column) {
  static const IdctBasis basis;
  double rows[DCTSIZE][DCTSIZE];  // [v][x]: the transform along each row of frequencies
  for (int v = 0; v < DCTSIZE; v++) {
    const JCOEF* c = coefficients + v * DCTSIZE;
    const UINT16* q = quant + v * DCTSIZE;
    for (int x = 0; x < DCTSIZE; x++) {
      double sum = 0;
      for (int u = 0; u < DCTSIZE; u++) sum += basis.cosine[x][u] * c[u] * q[u];
      rows[v][x] = sum;
    }
  }
  for (int y = 0; y < DCTSIZE; y++) {
    JSAMPROW out = output_rows[y] + output_column;
    for (int x = 0; x < DCTSIZE; x++) {
      double sum = 0;
      for (int v = 0; v < DCTSIZE; v++) sum += basis.cosine[y][v] * rows[v][x];
      out[x] = Clamp(static_cast<int>(std::floor(sum + 0.5)) + CENTERJSAMPLE);
    }
  }
}

boolean still_start_decompress(j_decompress_ptr cinfo) {
  const bool expand = cinfo->jpeg_color_space == JCS_GRAYSCALE && cinfo->out_color_space == JCS_YCbCr;
  RecordState* state = nullptr;
  if (expand) {
    state = &Get(cinfo);
  } else {
    state = Find(cinfo);
  }
  if (state) {
    std::lock_guard<std::mutex> lock(g_state_lock);
    state->expand = expand;
    state->path.reset();
  }
  if (expand) cinfo->out_color_space = JCS_GRAYSCALE;
  if (state && state->block_function && BlockPathFits(cinfo)) return StartBlockPath(cinfo, state);
  return jpeg_start_decompress(cinfo);
}

JDIMENSION still_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines) {
  RecordState* state = Find(cinfo);
  if (state && state->path) {
    JDIMENSION rows = 0;
    while (rows < max_lines && cinfo->output_scanline < cinfo->output_height) {
      MakeRow(cinfo, *state->path, state->expand, cinfo->output_scanline, scanlines[rows]);
      cinfo->output_scanline++;
      rows++;
    }
    return rows;
  }
  const JDIMENSION rows = jpeg_read_scanlines(cinfo, scanlines, max_lines);
  if (rows && state && state->expand) {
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
  EndPicture(cinfo);
  return jpeg_finish_decompress(cinfo);
}

void still_abort_decompress(j_decompress_ptr cinfo) {
  EndPicture(cinfo);
  jpeg_abort_decompress(cinfo);
}

void still_destroy_decompress(j_decompress_ptr cinfo) {
  Forget(cinfo);
  jpeg_destroy_decompress(cinfo);
}

}  // extern "C"
