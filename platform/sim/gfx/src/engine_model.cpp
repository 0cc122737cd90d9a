// The 2D engine: executes rectangles (copies, fills, CPU-fed pixels), points and lines on the
// frame-buffer memory when its control register is written.
#include "engine_model.h"

#include <endian.h>

#include <algorithm>

#include "gfx_internal.h"

namespace simgfx {

namespace {

// Registers (byte offsets in the engine window).
enum : uint32_t {
  kExt = 16,
  kAltData = 20,
  kOffsetVector = 24,
  kPaths = 28,
  kStatus = 32,
  kControl = 36,
  kCommand = 40,
  kKeyMode1 = 44,
  kKeyMode0 = 48,
  kDstKey = 52,
  kDstPos = 56,
  kSrcPos = 60,
  kSize = 64,
  kLineStyle = 68,
  kClipTopLeft = 72,
  kClipBottomRight = 76,
  kDstBase = 80,
  kSrcBase = 84,
  kFore = 88,
  kBack = 92,
  kDstAlpha = 96,
  kSrcAlpha = 100,
  kResultAlpha = 112,
  kScaleControl = 116,
  kScaleH = 120,
  kScaleV = 124,
  kPattern = 128,
  kNewMode = 192,
  kNewModeOp = 196,
};

// Hidden storage beside the data port: the new-mode registers (192 and 196 while register 16 bit
// 30 is set) and the 64 pattern words.
constexpr uint32_t kNewModeBankPhys = kEngineDataPortPhys + 0x100;
constexpr uint32_t kPatternRamPhys = kEngineDataPortPhys + 0x200;

constexpr uint32_t kBusy = 0x80;
constexpr int kMaxSide = 4096;

// Command bits.
constexpr uint32_t kCmdDeviceSource = 1u << 2;
constexpr uint32_t kCmdPixelAlpha = 3u << 3;
constexpr uint32_t kCmdMonoPattern = 1u << 5;
constexpr uint32_t kCmdBlend = 1u << 7;
constexpr uint32_t kCmdYNegative = 1u << 8;
constexpr uint32_t kCmdXNegative = 1u << 9;
constexpr uint32_t kCmdYMajor = 1u << 10;
constexpr uint32_t kCmdSrcKey = 1u << 12;
constexpr uint32_t kCmdSrcKeyMode = 1u << 13;
constexpr uint32_t kCmdSolid = 1u << 14;
constexpr uint32_t kCmdLineStyle = 1u << 15;
constexpr uint32_t kCmdDstKey = 1u << 16;
constexpr uint32_t kCmdDstKeyMode = 1u << 17;
constexpr uint32_t kCmdExpand = 1u << 22;
constexpr uint32_t kCmdDstHigh = 1u << 28;
constexpr uint32_t kCmdSrcHigh = 1u << 29;
constexpr uint32_t kCmdClip = 1u << 30;
constexpr uint32_t kCmdClipOutside = 1u << 31;

// Control bits.
constexpr uint32_t kCtrlConstSrcAlpha = 1u << 4;
constexpr uint32_t kCtrlConstDstAlpha = 1u << 5;
constexpr uint32_t kCtrlOverDst = 1u << 6;
constexpr uint32_t kCtrlScale = 1u << 14;
constexpr uint32_t kCtrlByteMask = 1u << 22;

// Rows of the built-in hatches, leftmost pixel in bit 7.
const uint8_t kHatch[6][8] = {
    {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// The hidden words (new-mode bank, pattern RAM) lie in the physical space, 4-byte aligned; they are
// kept little-endian like the pixels.
uint32_t* HiddenWord(uint32_t phys) { return static_cast<uint32_t*>(sim::PhysToVirt(phys, 4)); }
uint32_t LoadWord(const uint32_t* at) { return le32toh(__atomic_load_n(at, __ATOMIC_RELAXED)); }
uint32_t LoadWord(uint32_t phys) { return LoadWord(HiddenWord(phys)); }
void StoreWord(uint32_t phys, uint32_t v) { __atomic_store_n(HiddenWord(phys), htole32(v), __ATOMIC_RELAXED); }

uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; i++) {
    if (!(rop & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r;
}

uint32_t Channel(uint32_t v, int shift) { return (v >> shift) & 0xFF; }

uint32_t Div255(uint32_t v) { return (v + 127) / 255; }

}  // namespace

struct EngineModel::Op {
  uint32_t reg[64] = {};  // registers 0-252 when the operation started
  uint32_t new_mode = 0, new_mode_op = 0;
  uint32_t pattern[64] = {};
  uint32_t cmd = 0, ctrl = 0;
  int opcode = 0;
  int bpp = 8;
  unsigned bytes = 1;
  uint32_t mask = 0xFF;
  uint8_t rop = 0xCC;
  uint64_t dst = 0, src = 0;
  uint32_t dst_pitch = 0, src_pitch = 0;
  int dx = 0, dy = 0, sx = 0, sy = 0, w = 0, h = 0;
  int alpha_bits = 8;
  // A CPU-fed rectangle.
  enum class Feed { kPixels, kBits, kConvert } feed = Feed::kPixels;
  int row = 0, col = 0;
  uint32_t bit_offset = 0, row_bytes = 0;
  uint32_t in_row = 0;  // the byte of the current row an expansion takes next
  uint64_t byte_index = 0;
  // Whether the ROP reads the brush (else the brush is never worked out).
  bool uses_brush = true;
  // A CPU-fed rectangle whose pixels go straight to memory: every pixel is the ROP of its source
  // alone (no destination key, blending or byte mask, no clipping outside), the whole rectangle in
  // RAM. Pixels are drawn inside [vx0, vx1) x [vy0, vy1) (the rectangle cut by the clip window).
  bool direct = false;
  int vx0 = 0, vx1 = 0, vy0 = 0, vy1 = 0;
  uint8_t* memory = nullptr;  // the physical space (set at the start)
  // Direct expansion: the pixel a 0 (1) bit stores, and whether it is drawn (the source key).
  uint32_t bit_value[2] = {};
  bool bit_drawn[2] = {};

  uint32_t R(uint32_t off) const { return reg[off / 4]; }

  // --- alpha fields ---
  uint32_t A(uint32_t pixel) const {
    return alpha_bits == 8 ? pixel >> 24 : ((pixel >> 24) & 0x0F) * 17;
  }
  uint32_t WithA(uint32_t rgb, uint32_t a255, uint32_t dst) const {
    if (alpha_bits == 8) return (rgb & 0xFFFFFF) | (std::min<uint32_t>(a255, 255) << 24);
    return (rgb & 0xFFFFFF) | (((std::min<uint32_t>(a255, 255) + 8) / 17) << 24) | (dst & 0x10000000);
  }
  uint32_t WithRawA(uint32_t rgb, uint32_t raw, uint32_t dst) const {
    if (alpha_bits == 8) return (rgb & 0xFFFFFF) | ((raw & 0xFF) << 24);
    return (rgb & 0xFFFFFF) | ((raw & 0x0F) << 24) | (dst & 0x10000000);
  }

  bool Clipped(int x, int y) const {
    if (!(cmd & kCmdClip)) return false;
    const int left = int(R(kClipTopLeft) >> 16), top = int(R(kClipTopLeft) & 0xFFFF);
    const int right = int(R(kClipBottomRight) >> 16), bottom = int(R(kClipBottomRight) & 0xFFFF);
    const bool inside = x >= left && x < right && y >= top && y < bottom;
    return (cmd & kCmdClipOutside) ? inside : !inside;
  }

  uint32_t PatternPixel(int x, int y) const {
    const int r = y & 7, c = x & 7;
    if (cmd & kCmdMonoPattern) {
      const unsigned index = (cmd >> 18) & 7;
      uint8_t bits;
      if (index < 6) bits = kHatch[index][r];
      else bits = uint8_t(pattern[r >> 2] >> (24 - 8 * (r & 3)));
      return ((bits >> (7 - c)) & 1) ? R(kFore) : R(kBack);
    }
    const unsigned k = unsigned(r * 8 + c);
    switch (bytes) {
      case 1: return (pattern[k / 4] >> (8 * (k % 4))) & 0xFF;
      case 2: return (pattern[k / 2] >> (16 * (k % 2))) & 0xFFFF;
      default: return pattern[k];
    }
  }

  // The brush at a pixel (line pixel `i` for styled lines).
  uint32_t Brush(int x, int y, int i) const {
    if (opcode == 4 && (cmd & kCmdLineStyle)) return ((R(kLineStyle) >> (15 - (i & 15))) & 1) ? R(kFore) : R(kBack);
    if ((cmd & kCmdSolid) || opcode == 2 || opcode == 4) return R(kFore);
    return PatternPixel(x, y);
  }

  uint32_t ClassicBlend(uint32_t s, uint32_t d) const {
    const uint32_t sc = (cmd & kCmdPixelAlpha) ? s : R(kSrcAlpha);
    const uint32_t as = (ctrl & kCtrlConstSrcAlpha) ? R(kSrcAlpha) >> 24 : A(s);
    uint32_t rgb = 0;
    if (ctrl & kCtrlOverDst) {
      const uint32_t ad = A(d);
      const uint32_t dw = ad * (255 - as);  // destination weight x 255
      const uint32_t ao = Div255(as * 255 + dw);
      for (int sh = 0; sh <= 16; sh += 8) {
        const uint32_t num = Channel(sc, sh) * as * 255 + Channel(d, sh) * dw;
        const uint32_t c = ao ? std::min<uint32_t>(255, (num + ao * 255 / 2) / (ao * 255)) : 0;
        rgb |= c << sh;
      }
      return WithA(rgb, ao, d);
    }
    const uint32_t ad = (ctrl & kCtrlConstDstAlpha) ? R(kDstAlpha) >> 24 : 255 - as;
    for (int sh = 0; sh <= 16; sh += 8)
      rgb |= std::min<uint32_t>(255, Div255(Channel(sc, sh) * as + Channel(d, sh) * ad)) << sh;
    return WithRawA(rgb, R(kResultAlpha), d);
  }

  static uint32_t Scaled(uint32_t a, bool on, uint32_t mode, uint32_t scale, uint32_t constant) {
    if (!on) return a;
    switch (mode & 3) {
      case 0: return Div255(a * scale);
      case 1: return scale;
      default: return constant;
    }
  }

  uint32_t NewModeBlend(uint32_t s, uint32_t d) const {
    const uint32_t sc = (new_mode & (1u << 15)) ? R(kSrcAlpha) : s;
    const uint32_t constant = R(kSrcAlpha) >> 24;
    const uint32_t as =
        Scaled(A(s), (new_mode >> 10) & 1, (new_mode >> 8) & 3, new_mode & 0xFF, constant);
    const uint32_t ad =
        Scaled(A(d), (new_mode >> 26) & 1, (new_mode >> 24) & 3, (new_mode >> 16) & 0xFF, constant);
    uint32_t fs, fd;
    switch (new_mode_op >> 24) {
      case 1: fs = 255, fd = 0; break;
      case 2: fs = 0, fd = 255; break;
      case 3: fs = 255 - ad, fd = 255; break;
      case 4: fs = ad, fd = 0; break;
      case 5: fs = 0, fd = as; break;
      case 6: fs = 255 - ad, fd = 0; break;
      case 7: fs = 0, fd = 255 - as; break;
      case 8: fs = ad, fd = 255 - as; break;
      case 9: fs = 255 - ad, fd = as; break;
      case 10: fs = 255 - ad, fd = 255 - as; break;
      case 11: fs = 0, fd = 0; break;
      default: fs = 255, fd = 255 - as; break;  // 0 and unknown: source over
    }
    const uint32_t ws = as * fs, wd = ad * fd;  // weights x 255
    const uint32_t ao = std::min<uint32_t>(255, Div255(ws + wd));
    uint32_t rgb = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      const uint32_t num = Channel(sc, sh) * ws + Channel(d, sh) * wd;
      const uint32_t c = ao ? std::min<uint32_t>(255, (num + ao * 255 / 2) / (ao * 255)) : 0;
      rgb |= c << sh;
    }
    return WithA(rgb, ao, d);
  }

  // Source conversion of one data-port word through a path.
  uint32_t Convert(uint32_t word, uint32_t path) const {
    const uint32_t ext = R(kExt), alt = R(kAltData), offsets = R(kOffsetVector);
    int64_t in[4];
    for (int k = 0; k < 4; k++) {
      const uint32_t sel = (path >> (3 * k)) & 7;
      const uint32_t byte = sel < 4 ? (word >> (8 * sel)) & 0xFF : (alt >> (8 * (sel - 4))) & 0xFF;
      const int8_t off = int8_t(offsets >> (8 * k));
      if ((ext >> (26 + k)) & 1) in[k] = int64_t(byte) + off;
      else in[k] = int8_t(uint8_t(byte + uint32_t(uint8_t(off))));
    }
    uint32_t out = 0;
    for (int k = 0; k < 4; k++) {
      int64_t sum = 0;
      for (int j = 0; j < 4; j++) sum += int64_t(int32_t(R(kPattern + 4 * ((3 - k) * 4 + (3 - j))))) * in[j];
      const int64_t v = std::clamp<int64_t>((sum + 0x8000) >> 16, 0, 255);
      out |= uint32_t(v) << (8 * k);
    }
    return out & mask;
  }
};

namespace {

// Stores a pixel of `bytes` bytes, least significant first.
inline void PutPixel(uint8_t* at, unsigned bytes, uint32_t value) {
  switch (bytes) {
    case 1: *at = uint8_t(value); break;
    case 2: {
      const uint16_t v = htole16(uint16_t(value));
      std::memcpy(at, &v, 2);
      break;
    }
    default: {
      const uint32_t v = htole32(value);
      std::memcpy(at, &v, 4);
      break;
    }
  }
}

// Draws one pixel of an operation: clipping, colour keys, blending or the ROP, byte mask.
bool Plot(const EngineModel::Op& op, int x, int y, uint32_t s, uint32_t p) {
  if (x < 0 || y < 0 || op.Clipped(x, y)) return false;
  s &= op.mask;
  if (op.cmd & kCmdSrcKey) {
    const uint32_t key = (op.cmd & kCmdSrcKeyMode) ? op.R(kKeyMode1) : op.R(kKeyMode0);
    if (((s ^ key) & op.mask) == 0) return false;
  }
  const uint64_t at = op.dst + uint64_t(y) * op.dst_pitch + uint64_t(x) * op.bytes;
  if (at + op.bytes > kDramEnd) return false;
  uint8_t* const pixel = op.memory + at;
  uint32_t d = 0;
  for (unsigned i = 0; i < op.bytes; i++) d |= uint32_t(pixel[i]) << (8 * i);
  if (op.cmd & kCmdDstKey) {
    const bool equal = ((d ^ op.R(kDstKey)) & op.mask) == 0;
    if ((op.cmd & kCmdDstKeyMode) ? equal : !equal) return false;
  }
  uint32_t out;
  if (op.bpp == 32 && (op.new_mode & (1u << 31))) out = op.NewModeBlend(s, d);
  else if (op.bpp == 32 && (op.cmd & kCmdBlend)) out = op.ClassicBlend(s, d);
  else out = Rop3(op.rop, p, s, d) & op.mask;
  if (op.bpp == 32 && (op.ctrl & kCtrlByteMask)) {
    uint32_t m = 0;
    for (int k = 0; k < 4; k++)
      if ((op.ctrl >> (18 + k)) & 1) m |= 0xFFu << (8 * k);
    out = (out & m) | (d & ~m);
  }
  PutPixel(pixel, op.bytes, out);
  return true;
}

// Whether a ROP's result depends on the source alone (not on the brush or the destination).
bool SourceOnlyRop(uint8_t rop) { return ((rop >> 4) & 0xF) == (rop & 0xF) && ((rop >> 1) & 0x55) == (rop & 0x55); }

// Sets up a CPU-fed rectangle's direct drawing when it can have it (Op::direct).
void PrepareDirect(EngineModel::Op& op) {
  op.uses_brush = ((op.rop >> 4) & 0xF) != (op.rop & 0xF);
  op.direct = false;
  if (op.cmd & kCmdDstKey) return;
  if (op.bpp == 32 && ((op.new_mode & (1u << 31)) || (op.cmd & kCmdBlend) || (op.ctrl & kCtrlByteMask))) return;
  if (!SourceOnlyRop(op.rop)) return;
  const uint64_t last = op.dst + uint64_t(op.dy + op.h - 1) * op.dst_pitch + uint64_t(op.dx + op.w) * op.bytes;
  if (last > kDramEnd) return;
  op.vx0 = op.dx, op.vx1 = op.dx + op.w, op.vy0 = op.dy, op.vy1 = op.dy + op.h;
  if (op.cmd & kCmdClip) {
    if (op.cmd & kCmdClipOutside) return;
    op.vx0 = std::max(op.vx0, int(op.R(kClipTopLeft) >> 16));
    op.vy0 = std::max(op.vy0, int(op.R(kClipTopLeft) & 0xFFFF));
    op.vx1 = std::min(op.vx1, int(op.R(kClipBottomRight) >> 16));
    op.vy1 = std::min(op.vy1, int(op.R(kClipBottomRight) & 0xFFFF));
  }
  for (int b = 0; b < 2; b++) {
    const uint32_t source = op.R(b ? kKeyMode1 : kKeyMode0) & op.mask;
    const uint32_t key = (op.cmd & kCmdSrcKeyMode) ? op.R(kKeyMode1) : op.R(kKeyMode0);
    op.bit_drawn[b] = !(op.cmd & kCmdSrcKey) || ((source ^ key) & op.mask) != 0;
    op.bit_value[b] = Rop3(op.rop, 0, source, 0) & op.mask;
  }
  op.direct = true;
}

// Draws one pixel of a direct operation as Plot would; false when it is not drawn.
inline bool PlotDirect(const EngineModel::Op& op, int x, int y, uint32_t s) {
  if (x < op.vx0 || x >= op.vx1 || y < op.vy0 || y >= op.vy1) return false;
  s &= op.mask;
  if (op.cmd & kCmdSrcKey) {
    const uint32_t key = (op.cmd & kCmdSrcKeyMode) ? op.R(kKeyMode1) : op.R(kKeyMode0);
    if (((s ^ key) & op.mask) == 0) return false;
  }
  const uint32_t out = op.rop == 0xCC ? s : Rop3(op.rop, 0, s, 0) & op.mask;
  PutPixel(op.memory + op.dst + uint64_t(y) * op.dst_pitch + uint64_t(x) * op.bytes, op.bytes, out);
  return true;
}

// Expands one byte of a direct expansion at row `row`, bits from column `first` (the leftmost
// pixel in bit 7); returns the pixels drawn.
inline uint64_t ExpandDirect(const EngineModel::Op& op, int row, int first, uint8_t byte) {
  const int y = op.dy + row;
  if (y < op.vy0 || y >= op.vy1) return 0;
  // Bits b of the byte land at column first + b; those in the drawn columns are [lo, hi).
  const int lo = std::max(0, std::max(0, op.vx0 - op.dx) - first);
  const int hi = std::min(8, std::min(op.w, op.vx1 - op.dx) - first);
  if (lo >= hi) return 0;
  uint8_t* const row_at = op.memory + op.dst + uint64_t(y) * op.dst_pitch + uint64_t(op.dx + first) * op.bytes;
  uint64_t drawn = 0;
  for (int b = lo; b < hi; b++) {
    const int bit = (byte >> (7 - b)) & 1;
    if (!op.bit_drawn[bit]) continue;
    PutPixel(row_at + unsigned(b) * op.bytes, op.bytes, op.bit_value[bit]);
    drawn++;
  }
  return drawn;
}

// Whether every pixel of the operation's destination rectangle is written by the ROP alone: no
// clipping that cuts it, no colour keys, blending or byte mask, the whole rectangle in RAM.
bool PlainRectangle(const EngineModel::Op& op) {
  if (op.cmd & (kCmdSrcKey | kCmdDstKey)) return false;
  if (op.bpp == 32 && ((op.new_mode & (1u << 31)) || (op.cmd & kCmdBlend) || (op.ctrl & kCtrlByteMask))) return false;
  if (op.cmd & kCmdClip) {
    if (op.cmd & kCmdClipOutside) return false;
    const int left = int(op.R(kClipTopLeft) >> 16), top = int(op.R(kClipTopLeft) & 0xFFFF);
    const int right = int(op.R(kClipBottomRight) >> 16), bottom = int(op.R(kClipBottomRight) & 0xFFFF);
    if (op.dx < left || op.dy < top || op.dx + op.w > right || op.dy + op.h > bottom) return false;
  }
  const uint64_t last = op.dst + uint64_t(op.dy + op.h - 1) * op.dst_pitch + uint64_t(op.dx + op.w) * op.bytes;
  return last <= kDramEnd;
}

// A scratch buffer is kept from one operation to the next up to this size.
constexpr size_t kScratchKept = 4u << 20;

template <typename T>
void LetGoOfLarge(std::vector<T>& v) {
  if (v.capacity() * sizeof(T) > kScratchKept) std::vector<T>().swap(v);
}

// Row `j` of the destination rectangle in host memory.
uint8_t* DestinationRow(const EngineModel::Op& op, int j) {
  return sim::PhysMemBase() + op.dst + uint64_t(op.dy + j) * op.dst_pitch + uint64_t(op.dx) * op.bytes;
}

// Fills the rectangle with one pixel value: a value of one repeated byte (clearing) with memset,
// rows that follow each other as one block; others the first pixel, then the row doubled with
// memcpy, then each further row copied from the first.
void FillRectangle(const EngineModel::Op& op, uint32_t value) {
  const size_t row = size_t(op.w) * op.bytes;
  uint8_t* first = DestinationRow(op, 0);
  const uint8_t byte = uint8_t(value);
  if ((value & op.mask) == (byte * 0x01010101u & op.mask)) {
    if (op.dst_pitch == row) {
      std::memset(first, byte, row * size_t(op.h));
    } else {
      for (int j = 0; j < op.h; j++) std::memset(DestinationRow(op, j), byte, row);
    }
    return;
  }
  for (unsigned i = 0; i < op.bytes; i++) first[i] = uint8_t(value >> (8 * i));
  for (size_t filled = op.bytes; filled < row;) {
    const size_t n = std::min(filled, row - filled);
    std::memcpy(first + filled, first, n);
    filled += n;
  }
  for (int j = 1; j < op.h; j++) std::memcpy(DestinationRow(op, j), first, row);
}

}  // namespace

void EngineModel::CopyRows(const Op& op) {
  const size_t row = size_t(op.w) * op.bytes;
  uint8_t* const base = sim::PhysMemBase();
  const uint64_t from = op.src + uint64_t(op.sy) * op.src_pitch + uint64_t(op.sx) * op.bytes;
  const uint64_t to = op.dst + uint64_t(op.dy) * op.dst_pitch + uint64_t(op.dx) * op.bytes;
  const uint64_t from_end = from + uint64_t(op.h - 1) * op.src_pitch + row;
  const uint64_t to_end = to + uint64_t(op.h - 1) * op.dst_pitch + row;
  auto source_row = [&](int j) { return base + from + uint64_t(j) * op.src_pitch; };
  if (from_end <= to || to_end <= from) {
    for (int j = 0; j < op.h; j++) std::memcpy(DestinationRow(op, j), source_row(j), row);
  } else if (op.src_pitch == op.dst_pitch && op.src_pitch >= row) {
    // Rows of one pitch: a row is read before any row written over it when the copy runs away
    // from the overlap (bottom up when the destination lies after the source).
    if (to > from) {
      for (int j = op.h - 1; j >= 0; j--) std::memmove(DestinationRow(op, j), source_row(j), row);
    } else {
      for (int j = 0; j < op.h; j++) std::memmove(DestinationRow(op, j), source_row(j), row);
    }
  } else {
    rows_.resize(row * size_t(op.h));
    for (int j = 0; j < op.h; j++) std::memcpy(rows_.data() + row * j, source_row(j), row);
    for (int j = 0; j < op.h; j++) std::memcpy(DestinationRow(op, j), rows_.data() + row * j, row);
    LetGoOfLarge(rows_);
  }
}

EngineModel::EngineModel()
    : regs_("ge2d", kEngineRegsPhys, 0x100, this, &EngineModel::RegWrite, &EngineModel::RegRead),
      port_("ge2d-port", kEngineDataPortPhys, 4, this, &EngineModel::PortWrite, nullptr, &EngineModel::PortWriteRun),
      reset_("ge2d-reset", kEngineResetPhys, 2, this, &EngineModel::ResetWrite, nullptr),
      op_(std::make_unique<Op>()),
      hidden_(static_cast<const uint32_t*>(sim::PhysToVirt(kNewModeBankPhys, 0x200))) {
}

EngineModel::~EngineModel() = default;

bool EngineModel::Attach() {
  if (!regs_.Attach()) return false;
  if (!port_.Attach()) {
    regs_.Detach();
    return false;
  }
  if (!reset_.Attach()) {
    port_.Detach();
    regs_.Detach();
    return false;
  }
  return true;
}

void EngineModel::Detach() {
  reset_.Detach();
  port_.Detach();
  regs_.Detach();
}

EngineStats EngineModel::Stats() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

void EngineModel::Record(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  recording_ = on;
  writes_.clear();
}

void EngineModel::SetDrawing(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  drawing_ = on;
}

std::vector<EngineWrite> EngineModel::TakeWrites() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<EngineWrite> out;
  out.swap(writes_);
  return out;
}

void EngineModel::RegWrite(uint32_t off, unsigned width, uint32_t value) {
  if (width != 4) {
    regs_.Store(off, width, value);
    return;
  }
  // A register that only keeps its value is stored at once (an atomic store: an operation that
  // starts meanwhile sees it or not, as it would under the lock).
  if (off < kPattern && off != kControl && off != kStatus && !recording_.load(std::memory_order_acquire)) {
    regs_.Store(off, 4, value);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (recording_) writes_.push_back({off, value});
  if (off % 4) {
    regs_.Store(off, width, value);
    return;
  }
  if (off == kStatus) return;  // the engine's own
  if ((off == kNewMode || off == kNewModeOp) && (regs_.Load(kExt, 4) & (1u << 30))) {
    StoreWord(kNewModeBankPhys + (off - kNewMode), value);
    return;
  }
  if (off >= kPattern) {
    const uint32_t i = (off - kPattern) / 4;
    StoreWord(kPatternRamPhys + 4 * (pattern_writes_[i] ? 32 + i : i), value);
    pattern_writes_[i] = 1;
  }
  regs_.Store(off, 4, value);
  if (off == kControl) Start(value);
}

uint32_t EngineModel::RegRead(uint32_t off, unsigned width) {
  if (width == 4 && (off == kNewMode || off == kNewModeOp) && (regs_.Load(kExt, 4) & (1u << 30)))
    return LoadWord(kNewModeBankPhys + (off - kNewMode));
  return regs_.Load(off, width);
}

void EngineModel::ResetWrite(uint32_t off, unsigned width, uint32_t value) {
  reset_.Store(off, width, value);
  if (reset_.Load(0, 2) & 0x04) return;
  std::lock_guard<std::mutex> lock(mutex_);
  stats_.resets++;
  if (pending_) stats_.aborted++;
  pending_ = nullptr;
  std::fill(std::begin(pattern_writes_), std::end(pattern_writes_), 0);
  regs_.ClearBits32(kStatus, kBusy);
}

void EngineModel::Finish() {
  pending_ = nullptr;
  regs_.ClearBits32(kStatus, kBusy);
}

void EngineModel::Start(uint32_t control) {
  stats_.operations++;
  std::fill(std::begin(pattern_writes_), std::end(pattern_writes_), 0);
  if (pending_) {
    stats_.aborted++;
    Finish();
  }
  // Every field the operation reads is set below (the storage is the last operation's).
  Op* op = op_.get();
  const auto* regs = reinterpret_cast<const uint32_t*>(regs_.address());
  for (uint32_t i = 0; i < 64; i++) op->reg[i] = __atomic_load_n(regs + i, __ATOMIC_RELAXED);
  op->new_mode = LoadWord(hidden_);
  op->new_mode_op = LoadWord(hidden_ + 1);
  const uint32_t* pattern = hidden_ + (kPatternRamPhys - kNewModeBankPhys) / 4;
  for (uint32_t i = 0; i < 64; i++) op->pattern[i] = LoadWord(pattern + i);
  op->feed = Op::Feed::kPixels;
  op->row = op->col = 0;
  op->bit_offset = op->row_bytes = op->in_row = 0;
  op->byte_index = 0;
  op->cmd = op->R(kCommand);
  op->memory = sim::PhysMemBase();
  op->ctrl = control;
  op->opcode = int(control & 7);
  op->rop = uint8_t(control >> 24);
  op->alpha_bits = AlphaBits();
  switch ((control >> 8) & 3) {
    case 0: op->bpp = 8, op->bytes = 1, op->mask = 0xFF; break;
    case 1: op->bpp = 16, op->bytes = 2, op->mask = 0xFFFF; break;
    case 2: op->bpp = 32, op->bytes = 4, op->mask = 0xFFFFFFFF; break;
    default: stats_.refused++; return;
  }
  const uint32_t dbase = op->R(kDstBase), sbase = op->R(kSrcBase);
  op->dst = (uint64_t(dbase & 0x3FFFFF) << 4) + ((op->cmd & kCmdDstHigh) ? (1u << 26) : 0);
  op->dst_pitch = (dbase >> 22) * 16;
  op->src = (uint64_t(sbase & 0x3FFFFF) << 4) + ((op->cmd & kCmdSrcHigh) ? (1u << 26) : 0);
  op->src_pitch = (sbase >> 22) * 16;
  op->dx = int(op->R(kDstPos) >> 16);
  op->dy = int(op->R(kDstPos) & 0x1FFF);
  op->sx = int(op->R(kSrcPos) >> 16);
  op->sy = int(op->R(kSrcPos) & 0xFFFF);
  op->w = int(op->R(kSize) >> 16);
  op->h = int(op->R(kSize) & 0xFFFF);

  if (op->opcode == 2) {
    if (drawing_ && Plot(*op, op->dx, op->dy, op->Brush(op->dx, op->dy, 0), op->Brush(op->dx, op->dy, 0))) stats_.pixels++;
    return;
  }
  if (op->opcode == 4) {
    if (!drawing_) return;
    const uint32_t minor = op->R(kSrcPos) & 0xFFFF, major = op->R(kSize) & 0xFFFF;
    const int32_t diff = int16_t(op->R(kSrcPos) >> 16);
    int32_t e = int16_t(op->R(kSize) >> 16);
    const int xs = (op->cmd & kCmdXNegative) ? -1 : 1, ys = (op->cmd & kCmdYNegative) ? -1 : 1;
    const bool y_major = (op->cmd & kCmdYMajor) != 0;
    int x = op->dx, y = op->dy;
    for (uint32_t i = 0; i <= major; i++) {
      const uint32_t b = op->Brush(x, y, int(i));
      if (Plot(*op, x, y, b, b)) stats_.pixels++;
      if (e >= 0) {
        if (y_major) x += xs;
        else y += ys;
        e += 2 * diff;
      } else {
        e += 2 * int32_t(minor);
      }
      if (y_major) y += ys;
      else x += xs;
    }
    return;
  }
  if (op->opcode != 1 || op->w > kMaxSide || op->h > kMaxSide) {
    stats_.refused++;
    return;
  }
  if (op->w == 0 || op->h == 0) return;

  if (op->cmd & kCmdDeviceSource) {
    int sw = op->w, sh = op->h;
    uint32_t hf = 0x10000, vf = 0x10000;
    const uint32_t sc = op->R(kScaleControl);
    const bool scaled = (op->ctrl & kCtrlScale) && (sc & (3u << 30));
    if (scaled) {
      sw = int((sc >> 12) & 0xFFF);
      sh = int(sc & 0xFFF);
      hf = op->R(kScaleH);
      vf = op->R(kScaleV);
      if (sw == 0 || sh == 0) {
        stats_.refused++;
        return;
      }
    }
    if (!drawing_) return;
    const uint64_t source_end = op->src + uint64_t(op->sy + sh - 1) * op->src_pitch + uint64_t(op->sx + sw) * op->bytes;
    if (!scaled && op->rop == 0xCC && PlainRectangle(*op) && source_end <= kDramEnd) {
      // A plain copy: rows moved whole, as if the source were read whole before anything is
      // written (overlapping copies come out right).
      CopyRows(*op);
      stats_.pixels += uint64_t(op->w) * uint64_t(op->h);
      return;
    }
    // The source is read whole before anything is written, so overlapping copies come out right.
    std::vector<uint32_t>& source = source_;
    source.resize(size_t(sw) * size_t(sh));
    for (int j = 0; j < sh; j++)
      for (int i = 0; i < sw; i++) {
        uint32_t v = 0;
        LoadPixel(op->src + uint64_t(op->sy + j) * op->src_pitch + uint64_t(op->sx + i) * op->bytes, op->bytes, &v);
        source[size_t(j) * sw + i] = v;
      }
    for (int j = 0; j < op->h; j++) {
      const int sj = scaled ? int(std::min<uint64_t>(sh - 1, (uint64_t(j) * vf) >> 16)) : j;
      for (int i = 0; i < op->w; i++) {
        const int si = scaled ? int(std::min<uint64_t>(sw - 1, (uint64_t(i) * hf) >> 16)) : i;
        const int x = op->dx + i, y = op->dy + j;
        if (Plot(*op, x, y, source[size_t(sj) * sw + si], op->Brush(x, y, 0))) stats_.pixels++;
      }
    }
    LetGoOfLarge(source_);
    return;
  }
  if (op->cmd & kCmdSolid) {
    if (!drawing_) return;
    // A ROP of the solid brush alone (its result the same over every destination pixel) is one value.
    const uint32_t fore = op->R(kFore) & op->mask;
    const uint32_t over_ones = Rop3(op->rop, fore, fore, 0xFFFFFFFFu) & op->mask;
    if (over_ones == (Rop3(op->rop, fore, fore, 0) & op->mask) && PlainRectangle(*op)) {
      FillRectangle(*op, over_ones);
      stats_.pixels += uint64_t(op->w) * uint64_t(op->h);
      return;
    }
    for (int j = 0; j < op->h; j++)
      for (int i = 0; i < op->w; i++) {
        const int x = op->dx + i, y = op->dy + j;
        if (Plot(*op, x, y, op->R(kFore), op->Brush(x, y, 0))) stats_.pixels++;
      }
    return;
  }
  // Pixels from the data port.
  if (op->cmd & kCmdExpand) {
    op->feed = Op::Feed::kBits;
    op->bit_offset = (op->cmd >> 24) & 7;
    op->row_bytes = (op->bit_offset + uint32_t(op->w) + 7) / 8;
  } else if (op->R(kExt) & (1u << 31)) {
    op->feed = Op::Feed::kConvert;
  }
  PrepareDirect(*op);
  pending_ = op;
  regs_.SetBits32(kStatus, kBusy);
}

void EngineModel::PortWrite(uint32_t, unsigned, uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  TakeWords(&value, 1);
}

void EngineModel::PortWriteRun(const uint32_t* values, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  TakeWords(values, count);
}

void EngineModel::TakeWords(const uint32_t* values, size_t count) {
  if (recording_)
    for (size_t i = 0; i < count; i++) writes_.push_back({kEngineDataPortPhys - kEngineRegsPhys, values[i]});
  size_t i = drawing_ ? 0 : SkipWords(count);
  for (; i < count && pending_; i++) {
    const uint32_t value = values[i];
    stats_.words++;
    Op& op = *pending_;
    auto put = [&](uint32_t s) {
      const int x = op.dx + op.col, y = op.dy + op.row;
      if (op.direct ? PlotDirect(op, x, y, s) : Plot(op, x, y, s, op.uses_brush ? op.Brush(x, y, 0) : 0))
        stats_.pixels++;
    };
    auto next_row = [&] {
      op.col = 0;
      if (++op.row >= op.h) Finish();
    };
    switch (op.feed) {
      case Op::Feed::kPixels: {
        const unsigned per_word = 4 / op.bytes;
        for (unsigned k = 0; k < per_word && op.col < op.w; k++, op.col++) put((value >> (8 * op.bytes * k)) & op.mask);
        if (op.col >= op.w) next_row();
        break;
      }
      case Op::Feed::kConvert: {
        const uint32_t paths = op.R(kPaths);
        const uint32_t path1 = (paths & (1u << 15)) ? (paths & 0xFFF) : 0x688;
        const bool two = (paths & (1u << 15)) && (paths & (1u << 31));
        put(op.Convert(value, path1));
        op.col++;
        if (two && op.col < op.w) {
          put(op.Convert(value, (paths >> 16) & 0xFFF));
          op.col++;
        }
        if (op.col >= op.w) next_row();
        break;
      }
      case Op::Feed::kBits: {
        const uint64_t total = uint64_t(op.row_bytes) * uint64_t(op.h);
        for (int k = 0; k < 4; k++) {
          const uint8_t byte = uint8_t(value >> (8 * k));
          const int first = int(op.in_row * 8) - int(op.bit_offset);  // column of bit 7
          if (op.direct) {
            stats_.pixels += ExpandDirect(op, op.row, first, byte);
          } else {
            for (int b = 0; b < 8; b++) {
              const int col = first + b;
              if (col < 0 || col >= op.w) continue;
              const int x = op.dx + col, y = op.dy + op.row;
              const uint32_t s = ((byte >> (7 - b)) & 1) ? op.R(kKeyMode1) : op.R(kKeyMode0);
              if (Plot(op, x, y, s, op.uses_brush ? op.Brush(x, y, 0) : 0)) stats_.pixels++;
            }
          }
          if (++op.byte_index >= total) {
            Finish();
            break;
          }
          if (++op.in_row == op.row_bytes) {
            op.in_row = 0;
            op.row++;
          }
        }
        break;
      }
    }
  }
  stats_.dropped_words += count - i;
}

size_t EngineModel::SkipWords(size_t count) {
  if (!pending_ || !count) return 0;
  Op& op = *pending_;
  size_t n;
  if (op.feed == Op::Feed::kBits) {
    // Four bytes a word, rows back to back; the word that holds the last byte ends the operation.
    const uint64_t total = uint64_t(op.row_bytes) * uint64_t(op.h);
    n = size_t(std::min<uint64_t>(count, (total - op.byte_index + 3) / 4));
    op.byte_index = std::min<uint64_t>(total, op.byte_index + 4 * uint64_t(n));
    op.row = int(op.byte_index / op.row_bytes);
    op.in_row = uint32_t(op.byte_index % op.row_bytes);
    if (op.byte_index >= total) Finish();
  } else {
    // Whole words a row: a row starts on a new word, and every word but a row's last carries
    // `per_word` pixels.
    unsigned per_word = 4 / op.bytes;
    if (op.feed == Op::Feed::kConvert) {
      const uint32_t paths = op.R(kPaths);
      per_word = (paths & (1u << 15)) && (paths & (1u << 31)) ? 2 : 1;
    }
    const uint64_t row_words = (uint64_t(op.w) + per_word - 1) / per_word;
    const uint64_t taken = uint64_t(op.row) * row_words + uint64_t(op.col) / per_word;
    n = size_t(std::min<uint64_t>(count, row_words * uint64_t(op.h) - taken));
    op.row = int((taken + n) / row_words);
    op.col = int((taken + n) % row_words * per_word);
    if (op.row >= op.h) Finish();
  }
  stats_.words += n;
  return n;
}

}  // namespace simgfx
