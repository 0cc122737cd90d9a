// The main window's covers and still pictures: the colour cover over the video of a window (none,
// black or blue), the factory aging background colour, and the full-window still pictures (no
// channel, radio service, blocked programme) loaded from files into the video frame buffer.
//
// Threads: the background thread changes covers under its window lock, the UI, power, scan and
// channel code call the cover operations directly, the media services show still pictures. The
// cover mutex makes each cover change (compare, set, remember) one step; the screen mutex guards
// the still records and swap times and serialises the loading and swapping of pictures. Order:
// the screen mutex before the cover mutex; neither is held across the other module's calls.
//
// Still files live under still_images/ of the working directory (the board folder the set runs
// in). Each holds one 680 x 384 frame of 2-byte pixels with every 32-bit word byte-swapped; a file
// larger than one frame is refused, and the frame buffer is mapped only as far as the file reaches.
// The register device, the last two mappings and the last two picture files opened stay for the next
// loads (the buffer does not move, and a show loads the same two files each time).
#include "APP_screen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "VDLVideo.h"
#include "app_assert.h"
#include "app_trace.h"
#include "corv_ttk.h"
#include "kshim/devcall.h"
#include "platform/clock.h"
#include "screen_internal.h"

namespace {

constexpr int kWindows = 2;
constexpr uint32_t kCurBlue = 1u << 0;
constexpr uint32_t kCurBlack = 1u << 1;
constexpr uint32_t kCurStill = 1u << 2;

constexpr uint32_t kBufferBytes = 0xFF000;         // asked of the display for both pictures
constexpr uint32_t kSecondPicture = 0x7F800;       // picture 2 after picture 1
constexpr uint32_t kMapAlign = 0x10000;            // the register device maps 64 KiB steps
constexpr uint64_t kSwapIntervalMs = 10000;
constexpr uint64_t kNoSwap = UINT64_MAX;
constexpr uint64_t kClearSettleMs = 50;

// ---- covers (under g_cover_mutex)
std::mutex g_cover_mutex;
uint32_t g_cover[kWindows] = {APP_SCREEN_COVER_BLACK, APP_SCREEN_COVER_BLACK};
uint32_t g_win_state[kWindows] = {0, 0};
int g_temp_cover = -1;  // 0: the temporary cover was put on, 1: the window was covered already

// ---- still pictures (under g_screen_mutex)
struct StillRecord {
  int type;
  uint32_t picture[2];  // physical addresses
  int index;            // on screen, or -1
};
std::mutex g_screen_mutex;
StillRecord g_still[kWindows] = {{_STILL_IMAGE_NONE_, {0, 0}, -1}, {_STILL_IMAGE_NONE_, {0, 0}, -1}};
uint64_t g_next_swap_ms[kWindows] = {kNoSwap, kNoSwap};

struct StillFiles {
  int type;
  const char* first;
  const char* second;
};
constexpr StillFiles kStillFiles[] = {
    {_STILL_IMAGE_NOCHANNEL_, "still_images/unchan1.yuv", "still_images/unchan2.yuv"},
    {_STILL_IMAGE_RADIO_, "still_images/radio1.yuv", "still_images/radio2.yuv"},
    {_STILL_IMAGE_BLOCKED_, "still_images/blocked1.yuv", "still_images/blocked2.yuv"},
};

bool ValidWindow(int window, const char* routine) {
  if (window >= 0 && window < kWindows) return true;
  APP_ASSERT_PRINT_IN(routine, "WinType < _MAX_WIN_");
  return false;
}

uint32_t WinState(int window) {
  std::lock_guard<std::mutex> lock(g_cover_mutex);
  return g_win_state[window];
}

uint64_t NowMs() { return plat::GetClock().MonotonicMs(); }

int StillType(int window) {
  std::lock_guard<std::mutex> lock(g_screen_mutex);
  return g_still[window].type;
}

// Every 32-bit word swapped end for end, from `src` to `dst` (the same place or apart; either may be
// unaligned).
#if defined(__x86_64__)
__attribute__((target("avx2"))) void SwapWordsWide(uint8_t* dst, const uint8_t* src, size_t words) {
  const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                         3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  size_t i = 0;
  for (; i + 16 <= words; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_shuffle_epi8(a, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i + 32), _mm256_shuffle_epi8(b, order));
  }
  for (; i < words; i++) {
    uint32_t w;
    std::memcpy(&w, src + 4 * i, 4);
    w = __builtin_bswap32(w);
    std::memcpy(dst + 4 * i, &w, 4);
  }
}
// 64 bytes a shuffle where the processor has AVX-512BW: the swap's pass over the frame then costs
// about 0.6 of a memcpy of it instead of 1.
__attribute__((target("avx512f,avx512bw"))) void SwapWordsWidest(uint8_t* dst, const uint8_t* src, size_t words) {
  const __m512i order = _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
  size_t i = 0;
  for (; i + 32 <= words; i += 32) {
    const __m512i a = _mm512_loadu_si512(src + 4 * i);
    const __m512i b = _mm512_loadu_si512(src + 4 * i + 64);
    _mm512_storeu_si512(dst + 4 * i, _mm512_shuffle_epi8(a, order));
    _mm512_storeu_si512(dst + 4 * i + 64, _mm512_shuffle_epi8(b, order));
  }
  SwapWordsWide(dst + 4 * i, src + 4 * i, words - i);
}
bool HasAvx2() {
  __builtin_cpu_init();  // this runs among the static constructors
  return __builtin_cpu_supports("avx2");
}
bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
const bool kHasAvx2 = HasAvx2();
const bool kHasAvx512 = HasAvx512();
#endif

void SwapWords(uint8_t* dst, const uint8_t* src, size_t words) {
#if defined(__x86_64__)
  if (kHasAvx512) return SwapWordsWidest(dst, src, words);
  if (kHasAvx2) return SwapWordsWide(dst, src, words);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  // Bytes swapped within each 16-bit half, then the halves swapped; four words a vector, two
  // vectors a step.
  auto swap = [](__m128i v) {
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
  };
  for (; i + 8 <= words; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), swap(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), swap(b));
  }
#endif
  for (; i < words; i++) {
    uint32_t w;
    std::memcpy(&w, src + 4 * i, 4);
    w = __builtin_bswap32(w);
    std::memcpy(dst + 4 * i, &w, 4);
  }
}

// Reads the file from its start straight into the frame in one call, then swaps its words there
// (the partial last word with the frame's own bytes behind the file's end, inside the mapping).
// Returns the bytes read: the file's size unless it shrank meanwhile. (Reading through a small
// buffer that stays in the cache and swapping on the way writes the frame once, but costs a system
// call per piece, which is dearer here than the second pass over a frame the read has just brought
// into the cache; so does reading into the frame in pieces of 64-256 KiB and swapping each while it
// is hot, and a half-and-half read gains nothing either.)
size_t ReadSwapped(int fd, uint8_t* dst, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, dst + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  SwapWords(dst, dst, (done + 3) / 4);
  return done;
}

// The frame buffer as the loads map it through /dev/veltrareg: the device stays open and the last
// two mappings stay (a show loads its two pictures, and shows come again), so a load maps nothing
// new once the buffer is known. Each mapping covers the words of one picture file, from the 64 KiB
// step below its address; under g_load_mutex.
struct FrameMap {
  uint32_t base = 0;
  size_t length = 0;
  uint8_t* map = nullptr;
};
std::mutex g_load_mutex;
int g_reg_fd = -1;
FrameMap g_maps[2];
int g_map_next = 0;  // the entry the next new mapping replaces

// The last two picture files opened, known by device and inode: a load whose path names one of them
// still (its status taken by path for this load) reads it through the descriptor kept, which saves
// the opening and closing, dear system calls on this board. A file replaced under its name is
// another inode and is opened afresh; one rewritten in place is read as it now stands. Under
// g_load_mutex.
struct OpenPicture {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
};
OpenPicture g_files[2];
int g_file_next = 0;  // the entry the next newly opened file replaces

// The address of physical `phys` in a mapping that covers `size` bytes and the partial last word.
uint8_t* MapFrame(uint32_t phys, size_t size) {
  const uint32_t offset = phys & (kMapAlign - 1);
  const uint32_t base = phys - offset;
  const uint64_t span = uint64_t(offset) + (size + 3) / 4 * 4;
  for (const FrameMap& m : g_maps)
    if (m.map && m.base == base && m.length >= span) return m.map + offset;
  if (g_reg_fd < 0) {
    g_reg_fd = DevOpen("/dev/veltrareg", O_RDWR | O_CLOEXEC);
    if (g_reg_fd < 0) {
      APP_TRACE(-1, "\n\033[41m in APP_LoadStillImageFromFile, open '/dev/veltrareg' error!\033[0m\n");
      return nullptr;
    }
  }
  const size_t length = static_cast<size_t>((span + kMapAlign - 1) / kMapAlign * kMapAlign);
  void* map = DevMmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, g_reg_fd, static_cast<off_t>(base));
  if (map == MAP_FAILED) {
    APP_TRACE(-1, "\n\033[41m in APP_LoadStillImageFromFile, mmap 0x%x error!\033[0m\n", phys);
    return nullptr;
  }
  FrameMap& slot = g_maps[g_map_next];
  g_map_next = (g_map_next + 1) % 2;
  if (slot.map) DevMunmap(slot.map, slot.length);
  slot = FrameMap{base, length, static_cast<uint8_t*>(map)};
  return slot.map + offset;
}

// A descriptor of the file `path` names, whose status `st` holds: the one kept for its inode, or the
// file opened now (then `st` becomes the opened file's own status, as the name may have moved on
// meanwhile). -1 when it cannot be opened.
int OpenPictureFile(const char* path, struct stat* st) {
  for (const OpenPicture& f : g_files)
    if (f.fd >= 0 && f.dev == st->st_dev && f.ino == st->st_ino) return f.fd;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, st) != 0) {
    close(fd);
    return -1;
  }
  OpenPicture& slot = g_files[g_file_next];
  g_file_next = (g_file_next + 1) % 2;
  if (slot.fd >= 0) close(slot.fd);
  slot = OpenPicture{st->st_dev, st->st_ino, fd};
  return fd;
}

void ReleaseLoads() {
  std::lock_guard<std::mutex> lock(g_load_mutex);
  for (FrameMap& m : g_maps) {
    if (m.map) DevMunmap(m.map, m.length);
    m = FrameMap();
  }
  g_map_next = 0;
  if (g_reg_fd >= 0) DevClose(g_reg_fd);
  g_reg_fd = -1;
  for (OpenPicture& f : g_files) {
    if (f.fd >= 0) close(f.fd);
    f = OpenPicture();
  }
  g_file_next = 0;
}

}  // namespace

namespace screen {

void Reset() {
  std::lock_guard<std::mutex> lock(g_screen_mutex);
  std::lock_guard<std::mutex> cover(g_cover_mutex);
  for (int w = 0; w < kWindows; w++) {
    g_cover[w] = APP_SCREEN_COVER_BLACK;
    g_win_state[w] = 0;
    g_still[w] = {_STILL_IMAGE_NONE_, {0, 0}, -1};
    g_next_swap_ms[w] = kNoSwap;
  }
  g_temp_cover = -1;
  ReleaseLoads();
}

}  // namespace screen

extern "C" {

// ------------------------------------------------------------------ covers

int APP_Screen_SetScreenCoverColor(int window, uint32_t colour) {
  if (!ValidWindow(window, __func__)) return -1;
  APP_TRACE(3, "\n APP_Screen_SetScreenCoverColor, colorval=0x%x  PID = %d \n", colour, static_cast<int>(getpid()));
  return Corv_Ttk_Disp_SetWindowColor(static_cast<uint32_t>(window), colour) == 0 ? 0 : -1;
}

int APP_Screen_ShowColorCover(int window, uint32_t colour) {
  if (!ValidWindow(window, __func__)) return -1;
  std::lock_guard<std::mutex> lock(g_cover_mutex);
  if (colour == g_cover[window]) {
    APP_TRACE(3, "same covercolor=%d, not set\n", static_cast<int>(colour));
    return 0;
  }
  if (APP_Screen_SetScreenCoverColor(window, colour) != 0) {
    APP_TRACE(-1, "Failed to set blackscreen to %x \n", colour);
    return -1;
  }
  g_win_state[window] &= ~(kCurBlue | kCurBlack);
  if (colour == APP_SCREEN_COVER_BLACK) g_win_state[window] |= kCurBlack;
  if (colour == APP_SCREEN_COVER_BLUE) g_win_state[window] |= kCurBlue;
  g_cover[window] = colour;
  return 0;
}

int APP_Screen_ShowBlackCover(int window) { return APP_Screen_ShowColorCover(window, APP_SCREEN_COVER_BLACK); }
int APP_Screen_ShowBlueCover(int window) { return APP_Screen_ShowColorCover(window, APP_SCREEN_COVER_BLUE); }
int APP_Screen_RemoveBlackCover(int window) { return APP_Screen_ShowColorCover(window, APP_SCREEN_COVER_NONE); }

int APP_Screen_IsBlackCoverOn(int window) {
  if (!ValidWindow(window, __func__)) return 0;
  const uint32_t state = WinState(window);
  APP_TRACE(3, "\n --CurWinState[WinType] = %d -------\n", static_cast<int>(state));
  return (state & kCurBlack) ? 1 : 0;
}

int APP_Screen_IsBlueCoverOn(int window) {
  if (!ValidWindow(window, __func__)) return 0;
  return (WinState(window) & kCurBlue) ? 1 : 0;
}

int APP_Screen_IsCoverClear(int window) {
  if (!ValidWindow(window, __func__)) return 0;
  return WinState(window) == 0 ? 1 : 0;
}

int APP_Screen_SetAgingColor(uint32_t colour) {
  VDL_Ext_Disp_SetScreenColor(colour);
  return 0;
}

int APP_Screen_TempCoverStart(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  if (APP_Screen_IsCoverClear(window)) {
    APP_Screen_ShowBlackCover(window);
    g_temp_cover = 0;
  } else {
    g_temp_cover = 1;
  }
  return 0;
}

int APP_Screen_TempCoverEnd(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  if (g_temp_cover == 0) APP_Screen_RemoveBlackCover(window);
  g_temp_cover = -1;
  return 0;
}

// ------------------------------------------------------------------ still pictures

int APP_LoadStillImageFromFile(uint32_t phys_addr, const char* path) {
  if (!path) {
    APP_ASSERT_PRINT("FileName");
    return -1;
  }
  // The status is taken under the lock: an inode matched in the kept files is then the one it
  // describes (their descriptors held it open all the while). The size is checked before anything
  // is opened (a name that is no picture file, a pipe or a device, is refused without waiting on
  // it) and again for a file opened now.
  auto fits = [](const struct stat& s) {
    return s.st_size > 0 && s.st_size <= static_cast<off_t>(APP_STILL_IMAGE_BYTES);
  };
  std::lock_guard<std::mutex> lock(g_load_mutex);
  struct stat st {};
  const bool named = stat(path, &st) == 0;
  const int file = named && fits(st) ? OpenPictureFile(path, &st) : -1;
  if (!named || (file < 0 && fits(st))) {
    APP_TRACE(-1, "\n\033[41m in APP_LoadStillImageFromFile, fopen %s error!\033[0m\n", path);
    return -1;
  }
  if (!fits(st)) {
    APP_TRACE(-1, "\n\033[41m in APP_LoadStillImageFromFile, %s: %lld bytes is not a picture of at most %u bytes\033[0m\n",
              path, static_cast<long long>(st.st_size), APP_STILL_IMAGE_BYTES);
    return -1;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  uint8_t* frame = MapFrame(phys_addr, size);
  if (!frame) return -1;
  const size_t got = ReadSwapped(file, frame, size);
  if (got != size) {
    APP_TRACE(-1, "\n\033[41m in APP_LoadStillImageFromFile, read %s: %zu of %zu bytes\033[0m\n", path, got, size);
    return -1;
  }
  return 0;
}

int APP_Screen_ClearStillImage(int window);

int APP_Screen_ShowStillImage(int window, int type) {
  if (!ValidWindow(window, __func__)) return -1;
  // Type 0 is no picture: the live picture again.
  if (type == _STILL_IMAGE_NONE_) return APP_Screen_ClearStillImage(window);

  const int black_before = APP_Screen_IsBlackCoverOn(window);
  const int blue_before = APP_Screen_IsBlueCoverOn(window);
  APP_Screen_ShowBlackCover(window);

  if (type != StillType(window)) {
    const StillFiles* files = nullptr;
    for (const StillFiles& f : kStillFiles)
      if (f.type == type) files = &f;
    if (!files) APP_TRACE(-1, "\n\033[41m in APP_Screen_DisplayStillImage, ImageType error: %d \033[0m\n", type);

    std::lock_guard<std::mutex> lock(g_screen_mutex);
    const uint32_t w = static_cast<uint32_t>(window);
    VDL_Ext_Disp_SetImageMode(w, APP_STILL_IMAGE_WIDTH, APP_STILL_IMAGE_HEIGHT, APP_STILL_IMAGE_PITCH);
    uint32_t buffer = 0;
    if (VDL_Ext_Disp_GetBufferAddr(w, kBufferBytes, &buffer, nullptr) != VDL_OK || buffer == 0) {
      APP_TRACE(-1, "\n\033[41m in APP_Screen_DisplayStillImage, no frame buffer\033[0m\n");
      buffer = 0;
    }
    StillRecord& still = g_still[window];
    still.picture[0] = buffer;
    still.picture[1] = buffer ? buffer + kSecondPicture : 0;
    if (buffer && files) {
      APP_LoadStillImageFromFile(still.picture[0], files->first);
      APP_LoadStillImageFromFile(still.picture[1], files->second);
    }
    if (buffer) VDL_Ext_Disp_ShowImage(w, still.picture[0]);
    still.type = type;
    still.index = 0;
    g_next_swap_ms[window] = NowMs() + kSwapIntervalMs;
    {
      // The picture replaces the cover: the remembered colour and the cover bits alike (with the
      // bits left on, the same picture shown again would end under a black cover).
      std::lock_guard<std::mutex> cover(g_cover_mutex);
      g_cover[window] = APP_SCREEN_COVER_NONE;
      g_win_state[window] &= ~(kCurBlue | kCurBlack);
    }
    APP_TRACE(1, "Show StillImage\n");
  }

  if (blue_before) {
    APP_Screen_ShowBlueCover(window);
  } else if (!black_before) {
    APP_Screen_RemoveBlackCover(window);
  }
  std::lock_guard<std::mutex> cover(g_cover_mutex);
  g_win_state[window] |= kCurStill;
  return 0;
}

int APP_Screen_ShowNoChannelStillImage(int window) { return APP_Screen_ShowStillImage(window, _STILL_IMAGE_NOCHANNEL_); }
int APP_Screen_ShowRadioStillImage(int window) { return APP_Screen_ShowStillImage(window, _STILL_IMAGE_RADIO_); }
int APP_Screen_ShowBlockedStillImage(int window) { return APP_Screen_ShowStillImage(window, _STILL_IMAGE_BLOCKED_); }

int APP_Screen_GetCurStillImageType(int window) {
  if (!ValidWindow(window, __func__)) return _STILL_IMAGE_NONE_;
  return StillType(window);
}
int APP_Screen_IsBlockedStillImage(int window) { return APP_Screen_GetCurStillImageType(window) == _STILL_IMAGE_BLOCKED_; }
int APP_Screen_IsRadioStillImage(int window) { return APP_Screen_GetCurStillImageType(window) == _STILL_IMAGE_RADIO_; }
int APP_Screen_IsNoChannelStillImage(int window) {
  return APP_Screen_GetCurStillImageType(window) == _STILL_IMAGE_NOCHANNEL_;
}
int APP_Screen_IsStillImageActive(int window) { return APP_Screen_GetCurStillImageType(window) != _STILL_IMAGE_NONE_; }

int APP_Screen_SwapStillImage(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  std::lock_guard<std::mutex> lock(g_screen_mutex);
  const uint64_t now = NowMs();
  if (now <= g_next_swap_ms[window]) return 0;
  StillRecord& still = g_still[window];
  if (still.type != _STILL_IMAGE_NONE_) {
    still.index = still.index == 0 ? 1 : 0;
    if (still.picture[still.index]) VDL_Ext_Disp_ShowImage(static_cast<uint32_t>(window), still.picture[still.index]);
  } else {
    APP_TRACE(-1, "\n\033[41m in APP_Screen_SwapStillImage, ImageType == _STILL_IMAGE_NONE_\033[0m\n");
  }
  g_next_swap_ms[window] = now + kSwapIntervalMs;
  return 0;
}

int APP_Screen_ClearStillImage(int window) {
  if (!ValidWindow(window, __func__)) return -1;
  if (StillType(window) == _STILL_IMAGE_NONE_) return 0;
  bool covered_here = false;
  {
    std::unique_lock<std::mutex> cover(g_cover_mutex);
    const bool uncovered = g_cover[window] == APP_SCREEN_COVER_NONE;
    cover.unlock();
    if (uncovered) covered_here = APP_Screen_ShowBlackCover(window) == 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_screen_mutex);
    VDL_Ext_Disp_ClearImageMode(static_cast<uint32_t>(window));
    g_still[window].type = _STILL_IMAGE_NONE_;
    g_still[window].index = -1;
    g_next_swap_ms[window] = kNoSwap;
    std::lock_guard<std::mutex> cover(g_cover_mutex);
    g_win_state[window] &= ~kCurStill;
  }
  plat::GetClock().SleepMs(kClearSettleMs);  // the display settles on the live picture
  if (covered_here) APP_Screen_RemoveBlackCover(window);
  APP_TRACE(3, "Clear StillImage\n");
  return 0;
}

}  // extern "C"
