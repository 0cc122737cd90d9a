// Inside the graphics engine: process-wide state shared by its source units, the trace line,
// register access, list links and the checks every drawing operation makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Utility.h"
#include "ozmo.h"

namespace ozmo {

// Entry of trace_levels the engine logs under.
constexpr int kTraceModule = 19;

// Engine registers (byte offsets in the register window).
enum : uint32_t {
  kRegExt = 16,
  kRegAltData = 20,
  kRegOffsetVector = 24,
  kRegPaths = 28,
  kRegStatus = 32,
  kRegControl = 36,
  kRegCommand = 40,
  kRegSrcKey1 = 44,
  kRegSrcKey0 = 48,
  kRegDstKey = 52,
  kRegDstPos = 56,
  kRegSrcPos = 60,
  kRegSize = 64,
  kRegLineStyle = 68,
  kRegClipLT = 72,
  kRegClipRB = 76,
  kRegDstBase = 80,
  kRegSrcBase = 84,
  kRegFore = 88,
  kRegBack = 92,
  kRegDstAlpha = 96,
  kRegSrcAlpha = 100,
  kRegResultAlpha = 112,
  kRegScaleCtrl = 116,
  kRegScaleH = 120,
  kRegScaleV = 124,
  kRegPattern = 128,
  kRegMatrix = 128,
  kRegNewMode = 192,
  kRegNewModeOp = 196,
  kDataPort = 0xDB000,
};

// Command word bits.
constexpr uint32_t kCmdDevSource = 1u << 2;
constexpr uint32_t kCmdPatternOn = 1u << 5;
constexpr uint32_t kCmdLine = 1u << 6;
constexpr uint32_t kCmdBlend = 1u << 7;
constexpr uint32_t kCmdOctant = 7u << 8;
constexpr uint32_t kCmdSrcKey = 1u << 12;
constexpr uint32_t kCmdSrcKeyMode = 1u << 13;
constexpr uint32_t kCmdSolid = 1u << 14;
constexpr uint32_t kCmdLineStyle = 1u << 15;
constexpr uint32_t kCmdDstKey = 1u << 16;
constexpr uint32_t kCmdDstKeyMode = 1u << 17;
constexpr uint32_t kCmdPatternIndex = 7u << 18;
constexpr uint32_t kCmdDstHigh = 1u << 28;
constexpr uint32_t kCmdSrcHigh = 1u << 29;
constexpr uint32_t kCmdClip = 1u << 30;
constexpr uint32_t kCmdClipMode = 1u << 31;

// Control word fields.
constexpr uint32_t kCtrlOpRect = 1, kCtrlOpPoint = 2, kCtrlOpLine = 4;
constexpr uint32_t kCtrlAlphaSel = 0xF0;
constexpr uint32_t kCtrlScale = 1u << 14;
constexpr uint32_t kCtrlByteMask = 0x1Fu << 18;

// Feature bits.
constexpr uint32_t kFeatBlend32 = 0x1, kFeatNewMode = 0x2, kFeatScale = 0x8, kFeatConvert = 0x10;

// List poison values of a record that left its list.
inline OzmoListHead* const kPoisonNext = reinterpret_cast<OzmoListHead*>(0x00100100);
inline OzmoListHead* const kPoisonPrev = reinterpret_cast<OzmoListHead*>(0x00200200);

inline void ListInit(OzmoListHead* head) { head->next = head->prev = head; }
inline void ListAddTail(OzmoListHead* item, OzmoListHead* head) {
  item->prev = head->prev;
  item->next = head;
  head->prev->next = item;
  head->prev = item;
}
inline void ListDel(OzmoListHead* item) {
  item->prev->next = item->next;
  item->next->prev = item->prev;
  item->next = kPoisonNext;
  item->prev = kPoisonPrev;
}
template <typename T>
T* Container(OzmoListHead* link, size_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(link) - offset);
}

// --- engine state (engine.cpp) ---
extern __dev_info root_plane;
extern int default_ctxid;
extern int init_imagerc;
bool Initialised();  // Corv_Ozmo_Init ran and the register window is mapped
// The engine starts once per process: after Corv_Ozmo_Destroy a second Corv_Ozmo_Init does
// nothing. This forgets a finished start and shutdown, so that the next Corv_Ozmo_Init starts the
// engine again with no context, pattern or font left over; only the tests call it, which play
// many processes' lives in one. Does nothing while the engine runs.
void ForgetShutdown();

// The register shadows of the current-context copy (a private pair when there is none).
uint32_t& Cmd();
uint32_t& Ctrl();

// Depth code of a bits-per-pixel value (bits / 16).
inline uint32_t DepthCode(int bpp) { return uint32_t(bpp / 16) & 3; }
// Physical address of a record's first pixel.
uint32_t PhysOf(const __dev_info* d);
// Base word of a buffer: ((phys >> 4) & 0x3FFFFF) + (lineLen << 18); `high` when bit 26 is set.
uint32_t BaseWord(const __dev_info* d, bool* high);
// The plane description that shows a record on `plane`: its buffer, line length, depth, planeScale
// (words 5 and 6), size and position.
void PlaneInfoOf(const __dev_info* d, int plane, OsdPlaneInfo* info);
// Registers 80 (destination) with command bit 28, and the depth code of the control word.
void ProgramDestination(__dev_info* d);
// Register 84 (source) with command bit 29.
void ProgramSource(__dev_info* dst, const __dev_info* src);
// Writes one word to the data port of the record's register window.
void DataPortWrite(__dev_info* d, uint32_t word);
// Writes `count` words to the data port one after another, as `count` DataPortWrite calls would,
// in one pass over the register bus.
void DataPortWriteRun(__dev_info* d, const uint32_t* words, size_t count);
// Words for the data port gathered a few hundred at a time and written as runs; the rest go out
// with Flush or when it goes out of scope (before the next register write of its caller).
class DataPortStream {
 public:
  explicit DataPortStream(__dev_info* d) : device_(d) {}
  ~DataPortStream() { Flush(); }
  DataPortStream(const DataPortStream&) = delete;
  DataPortStream& operator=(const DataPortStream&) = delete;
  void Put(uint32_t word) {
    words_[count_++] = word;
    if (count_ == kWords) Flush();
  }
  void Flush() {
    if (count_) DataPortWriteRun(device_, words_, count_);
    count_ = 0;
  }

 private:
  static constexpr size_t kWords = 256;
  __dev_info* device_;
  size_t count_ = 0;
  uint32_t words_[kWords];
};
// The plane driver of the root plane (null before start-up).
const XovoDriver* Driver();

// --- surfaces (surface.cpp) ---
// True for the root plane, a live surface record or a caller's record filled by plane set-up.
bool KnownDev(const __dev_info* d);
// Remembers a caller's record that now copies the surface `id`.
void AddAlias(const __dev_info* d, int id);
void DropAlias(const __dev_info* d);
// Copies a surface into a caller's record and remembers it (plane set-up).
void CopySurfaceTo(const __dev_info* surface, __dev_info* record);
void InitSurfaceList();

// --- contexts and patterns ---
void InitContextList();
// Frees every context, the current-context copy and the id counter (ForgetShutdown).
void ForgetContexts();
// Frees every surface record the engine made (their frame-buffer blocks went with the manager)
// and the id counter (ForgetShutdown).
void ForgetSurfaces();
// Frees every pattern and its id counter (ForgetShutdown).
void ForgetPatterns();
// Writes pattern words (the caller holds the lock); at most 64 words.
void WritePatternWords(__dev_info* d, int count, const uint32_t* words);

// --- blits (blit.cpp) ---
// The copy of Corv_Ozmo_Bitblt / Corv_Ozmo_Bitblt_Ext with a source record the engine built itself
// (pictures); ctx null: the plain copy.
int BlitTrusted(DrawContext* ctx, __dev_info* dst, int x, int y, int width, int height, __dev_info* src, int sx,
                int sy);

// True when a ROP3 code reads the source / the pattern.
inline bool RopUsesSource(uint8_t rop) { return (rop & 0x33) != ((rop >> 2) & 0x33); }
inline bool RopUsesPattern(uint8_t rop) { return (rop & 0x0F) != (rop >> 4); }

// Clips a copy of width x height from (sx, sy) of a source sw x sh to (x, y) of a destination
// dw x dh. False when nothing is left.
bool ClipCopy(int dw, int dh, int sw, int sh, int* x, int* y, int* width, int* height, int* sx, int* sy);
// Clips a rectangle to a destination dw x dh. False when nothing is left.
bool ClipRect(int dw, int dh, int* x, int* y, int* width, int* height);

}  // namespace ozmo

// The engine's trace line: "file:%s [%d] func:%s\t" with the unit's source name, then the text.
#define OZMO_TRACE(level, ...) OZMO_TRACE_AT(level, kSource, __func__, __VA_ARGS__)
// The same for a named source unit and function (operations that share one body).
#define OZMO_TRACE_AT(level, source, function, ...)                                     \
  do {                                                                                  \
    if (MessageEnabled(::ozmo::kTraceModule, (level))) {                                \
      MessageModule(::ozmo::kTraceModule);                                              \
      MessageLevelInfo(level);                                                          \
      Message("file:%s [%d] func:%s\t", (source), __LINE__, (function));                \
      Message(__VA_ARGS__);                                                             \
      MessageFlush();                                                                   \
    }                                                                                   \
  } while (0)

// A coordinate check: prints the assertion line on standard output when `cond` is false.
#define OZMO_CHECK(cond)                                                                          \
  do {                                                                                            \
    if (!(cond)) {                                                                                \
      std::printf("Assert FAILED, File:%s Line:%d Routine:%s \n", kSource, __LINE__, __func__); \
      std::fflush(stdout);                                                                        \
    }                                                                                             \
  } while (0)
