// The picture viewer (APP_jpegview.h): the mapped frame, the command record, the worker
// "APP_ImageThr" and the view geometry of zoom, rotation and panning.
//
// The frame: the display layer's video capture buffer for the main window lies in the board's RAM:
// the chip keeps frame-buffer addresses as 24-bit counts of 16 bytes, all below 256 MiB, inside the
// "dram" region of the board's memory map, which the register device /dev/veltrareg maps as it
// maps the declared register blocks; nothing more needs declaring. An address outside the declared
// regions is refused by the device's mmap, and the enter fails. The 64 KiB-aligned range that covers
// line length × height bytes from the buffer's address is mapped shared; the frame starts at the
// address's offset inside it.
//
// The worker is fed through a pipe made with pipe2() (private to the process, no named pipes in
// /tmp): the caller fills the command record while the state is idle, sets state 1 and writes the
// start word; the worker answers on a second pipe when the command is done. The state word is
// atomic; its store and load order the record between the two threads. The worker ends on a stop
// word (APP_JPEG_StopWorker) or on a word other than the start word; when it ends it closes its
// reply end, so a caller waiting for an answer sees the end of the pipe and returns.
#include "APP_jpegview.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "APP_screen.h"
#include "APP_settings.h"
#include "APP_thread_start.h"
#include "Utility.h"
#include "VDLVideo.h"
#include "app_assert.h"
#include "app_trace.h"
#include "jpegview_internal.h"
#include "kshim/devcall.h"
#include "raster/image_decoder.h"

namespace {

constexpr int kMainWindow = 0;
constexpr uint32_t kMapAlign = 0x10000;  // 64 KiB
constexpr int kFormatYCbCr422 = DISP_ATTR_YCBCR422;
constexpr int kNullRow = 0x600001;
constexpr int kBadFormat = 0x600000;
constexpr uint32_t kStartWord = APP_JPEG_STATE_START;
constexpr uint32_t kStopWord = 0;  // ends the worker quietly
constexpr uint32_t kViewBackground = 0xfe000000u;
constexpr int kMinZoom = 50;
constexpr int kMaxZoom = 5000;
constexpr size_t kMeminfoBytes = 8 * 199;

enum Command : uint32_t { kView = 1, kRotate = 2, kZoom = 3, kMove = 4, kThumbnail = 5 };

struct CommandRecord {
  uint32_t command = 0;
  std::string name;  // a copy: the caller's text need not outlive the command
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t move_x = 0, move_y = 0;
  int32_t zoom = 0;
  uint32_t rotation = 0;
};

// ---- shared by the caller and the worker (see the file's head for the order between them)
std::atomic<uint32_t> gImageDecState{APP_JPEG_STATE_IDLE};
std::atomic<bool> g_reply_owed{false};  // a command was queued and its answer not yet read
CommandRecord g_record;

// The view geometry.
int g_panel_w = 0, g_panel_h = 0;
int g_pic_w = 0, g_pic_h = 0;
int g_zoom_w = 0, g_zoom_h = 0;  // unrotated; 0 until fetched from the display rectangle
int g_xc = 0, g_yc = 0;
int g_zoom_step_x = 0, g_zoom_step_y = 0, g_move_step = 0;
uint32_t g_rotation = 0;

// The frame: written by the row function (the decoding thread) and by the blanking, never at once.
struct Frame {
  uint32_t width = 0, height = 0, pitch = 0;
  uint32_t phys = 0;
  void* map = nullptr;
  size_t map_length = 0;
  uint8_t* base = nullptr;
  uint32_t lines_filled = 0;  // lines of the current picture the row function has filled
};
Frame g_frame;

std::atomic<int> g_image_id{-1};
std::string g_open_name;  // the open picture's name, alive while the decoder keeps the picture

// ---- the worker and its pipes (the caller's thread makes and ends them)
std::mutex g_worker_mutex;
int g_cmd_read = -1, g_cmd_write = -1, g_reply_read = -1;
std::atomic<int> g_reply_write{-1};
pthread_t g_worker{};
bool g_worker_started = false;
std::atomic<bool> g_worker_alive{false};

std::atomic<APP_JPEG_MeminfoReader> g_meminfo_reader{nullptr};

// ------------------------------------------------------------------ helpers

int ReadProcMeminfo(char* buffer, size_t size) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return -1;
  const size_t got = std::fread(buffer, 1, size, f);
  std::fclose(f);
  return static_cast<int>(got);
}

// Reads exactly 4 bytes; EINTR is retried. False at the end of the pipe or on an error.
bool ReadWord(int fd, uint32_t* word, bool log_errors) {
  size_t have = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(word);
  while (have < sizeof *word) {
    const ssize_t got = read(fd, bytes + have, sizeof *word - have);
    if (got > 0) {
      have += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      if (log_errors) APP_TRACE(1, "ERR:%d\n", errno);
    } else {
      if (log_errors && got < 0) APP_TRACE(1, "ERR:%d\n", errno);
      return false;
    }
  }
  return true;
}

bool WriteWord(int fd, uint32_t word) {
  for (;;) {
    const ssize_t put = write(fd, &word, sizeof word);
    if (put == static_cast<ssize_t>(sizeof word)) return true;
    if (put < 0 && errno == EINTR) continue;
    return false;
  }
}

void Blank() {
  if (!g_frame.base) return;
  const size_t words = size_t(g_frame.pitch) * g_frame.height / 4;
  auto* p = reinterpret_cast<uint32_t*>(g_frame.base);
  std::fill(p, p + words, APP_JPEG_BLANK_WORD);
}

void Unmap() {
  if (g_frame.map) DevMunmap(g_frame.map, g_frame.map_length);
  g_frame.map = nullptr;
  g_frame.map_length = 0;
  g_frame.base = nullptr;
  g_frame.lines_filled = 0;
}

void CloseImage() {
  const int id = g_image_id.exchange(-1);
  if (id >= 0) Corv_ImageDec_DeInit(id);
}

// Opens a picture with the frame's size as target and output format 2; the id or -1.
int OpenImage(const std::string& name, bool view) {
  CloseImage();
  g_open_name = name;
  ImageDecOpenParam param = {};
  param.fileName = g_open_name.c_str();
  param.reqWidth = static_cast<int>(g_frame.width);
  param.reqHeight = static_cast<int>(g_frame.height);
  param.dispAttr = kFormatYCbCr422;
  if (view) param.background = kViewBackground;
  const int id = Corv_ImageDec_Init(&param);
  g_image_id = id;
  return id;
}

// Queues the record: state 1 and the start word.
void Queue(bool log_written) {
  g_reply_owed = true;
  gImageDecState = APP_JPEG_STATE_START;
  if (!jpegview::PostWord(kStartWord)) {
    g_reply_owed = false;
    gImageDecState = APP_JPEG_STATE_IDLE;
    APP_TRACE(1, "cannot write cmd to Image Thread\n");
    return;
  }
  if (log_written) APP_TRACE(-1, "writed cmd to Image Thread\n");
}

// A fresh record for a picture command (view or thumbnail).
void PictureRecord(Command command, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
  g_record = CommandRecord();
  g_record.command = command;
  g_record.name = name ? name : "";
  g_record.x = x;
  g_record.y = y;
  g_record.width = width;
  g_record.height = height;
}

bool Idle() { return gImageDecState.load() == APP_JPEG_STATE_IDLE && g_cmd_write >= 0; }

void Rotated(int id, int w, int h, int* out_w, int* out_h) {
  *out_w = w;
  *out_h = h;
  Corv_ImageDec_GetRotatedDimension(id, w, h, out_w, out_h, static_cast<int>(g_rotation));
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Scale(int64_t a, int64_t b, int64_t c) { return c ? static_cast<int>(a * b / c) : 0; }

// The display and source rectangles of a zoom, a move or a rotation (see the header of
// RedrawZoomed and RedrawRotated), handed to the decoder and drawn from its cache.
void FetchZoomedSize(int id) {
  if (g_zoom_w != 0 && g_zoom_h != 0) return;
  int x = 0, y = 0, w = 0, h = 0;
  Corv_ImageDec_GetImageDisSize(id, &x, &y, &w, &h);
  g_zoom_w = w;
  g_zoom_h = h;
}

// Zoom and move: the display rectangle is the zoomed picture cut to the panel and centred; the
// source rectangle is the part of the rotated picture that the panel shows around the centre.
void RedrawZoomed(int id, int zoom_w, int zoom_h) {
  int wrot = 0, hrot = 0, wz = 0, hz = 0;
  Rotated(id, 0, 0, &wrot, &hrot);
  Rotated(id, zoom_w, zoom_h, &wz, &hz);
  if (wz <= 0 || hz <= 0 || wrot <= 0 || hrot <= 0) return;
  const int wdisp = std::min(g_panel_w, wz), hdisp = std::min(g_panel_h, hz);
  const int xdisp = (g_panel_w - wdisp) / 2, ydisp = (g_panel_h - hdisp) / 2;
  int wsrc = Scale(wdisp, wrot, wz), hsrc = Scale(hdisp, hrot, hz);
  if (wsrc < 2) wsrc = 1;
  if (hsrc < 2) hsrc = 1;
  const int xoff = Clamp(xdisp - (g_xc - wz / 2), 0, std::max(0, wz - g_panel_w));
  const int yoff = Clamp(ydisp - (g_yc - hz / 2), 0, std::max(0, hz - g_panel_h));
  const int xsrc = Clamp(Scale(xoff, wrot, wz), 0, wrot - 1);
  const int ysrc = Clamp(Scale(yoff, hrot, hz), 0, hrot - 1);
  wsrc = std::min(wsrc, wrot - xsrc);
  hsrc = std::min(hsrc, hrot - ysrc);
  APP_JPEG_SetDispRect(xdisp, ydisp, wdisp, hdisp);
  if (wz < g_panel_w || hz < g_panel_h) Blank();
  Corv_ImageDec_ZoomRotateImage(id, static_cast<int>(g_rotation), xsrc, ysrc, wsrc, hsrc);
}

// Rotation: the display start clamped to the panel's first half, the source centred in the
// rotated picture; the centre returns to the panel's.
void RedrawRotated(int id) {
  FetchZoomedSize(id);
  int wrot = 0, hrot = 0, wz = 0, hz = 0;
  Rotated(id, 0, 0, &wrot, &hrot);
  Rotated(id, g_zoom_w, g_zoom_h, &wz, &hz);
  std::printf("curWidth: %d, curHeight: %d\n", wrot, hrot);
  std::printf("tmpWidth: %d, tmpHeight: %d\n", wz, hz);
  if (wz > 0 && hz > 0 && wrot > 0 && hrot > 0) {
    const int wdisp = std::min(g_panel_w, wz), hdisp = std::min(g_panel_h, hz);
    const int xdisp = Clamp((g_panel_w - wdisp) / 2, 0, g_panel_w / 2);
    const int ydisp = Clamp((g_panel_h - hdisp) / 2, 0, g_panel_h / 2);
    const int wsrc = Clamp(Scale(wdisp, wrot, wz), 1, wrot);
    const int hsrc = Clamp(Scale(hdisp, hrot, hz), 1, hrot);
    const int xsrc = Clamp((wrot - wsrc) / 2, 0, wrot / 2);
    const int ysrc = Clamp((hrot - hsrc) / 2, 0, hrot / 2);
    std::printf("tmpX: %d,  tmpY: %d\n", xsrc, ysrc);
    std::printf("dispX: %d, dispY: %d\n", xdisp, ydisp);
    std::printf("dispWidth: %d, dispheight: %d\n", wdisp, hdisp);
    APP_JPEG_SetDispRect(xdisp, ydisp, wdisp, hdisp);
    Corv_ImageDec_ZoomRotateImage(id, static_cast<int>(g_rotation), xsrc, ysrc, wsrc, hsrc);
  }
  g_xc = g_panel_w / 2;
  g_yc = g_panel_h / 2;
}

// One axis of a zoom's re-centring: a picture wider than the panel keeps no edge inside it.
int Recentre(int centre, int zoomed, int panel) {
  if (zoomed <= panel) return panel / 2;
  const int left = centre - zoomed / 2, right = left + zoomed;
  if (right > panel && left > 0) return centre - left;
  if (right < panel && left < 0) return centre + (panel - right);
  return centre;
}

// ------------------------------------------------------------------ the worker's commands

void DoView(const CommandRecord& r) {
  APP_TRACE(3, "Show jpeg file %s:startX %d, startY: %d,DisplayWidth %d, DisplayHeight %d", r.name.c_str(), r.x, r.y,
            r.width, r.height);
  if (r.width == 0 || r.height == 0) {
    APP_TRACE(1, "Invalid Width or Height for view JPEG\n");
    return;
  }
  const int id = OpenImage(r.name, true);
  if (id < 0) return;
  Corv_ImageDec_SetDispAttr(id, kFormatYCbCr422, r.x, r.y, r.width, r.height);
  Corv_ImageDec_RegGfxDrawLineFunc(id, APP_JPEG_DrawRow);
  Corv_ImageDec_ShowImage(id);
}

void DoThumbnail(const CommandRecord& r) {
  APP_TRACE(3, "Show Thumbnail file %s:startX %d, startY: %d,DisplayWidth %d, DisplayHeight %d", r.name.c_str(), r.x,
            r.y, r.width, r.height);
  if (r.width == 0 || r.height == 0 || r.name.empty()) {
    APP_TRACE(1, "Invalid input for view JPEG\n");
    APP_ASSERT_PRINT("0");
    return;
  }
  const int id = OpenImage(r.name, false);
  if (id < 0) return;
  Corv_ImageDec_SetDispAttr(id, kFormatYCbCr422, r.x, r.y, r.width, r.height);
  Corv_ImageDec_RegGfxDrawLineFunc(id, APP_JPEG_DrawRow);
  if (Corv_ImageDec_ShowThumbnail(id) != 0) APP_TRACE(1, "Failed to show thumbnail!\n");
}

void DoZoom(int steps) {
  const int id = g_image_id.load();
  if (steps == 0 || id < 0) return;
  FetchZoomedSize(id);
  const int w = g_zoom_w + steps * g_zoom_step_x, h = g_zoom_h + steps * g_zoom_step_y;
  if (w < kMinZoom || h < kMinZoom || w > kMaxZoom || h > kMaxZoom) return;
  int wz = 0, hz = 0;
  Rotated(id, w, h, &wz, &hz);
  g_xc = Recentre(g_xc, wz, g_panel_w);
  g_yc = Recentre(g_yc, hz, g_panel_h);
  RedrawZoomed(id, w, h);
  g_zoom_w = w;
  g_zoom_h = h;
}

void DoMove(int dx, int dy) {
  const int id = g_image_id.load();
  if ((dx == 0 && dy == 0) || id < 0) return;
  FetchZoomedSize(id);
  int wz = 0, hz = 0;
  Rotated(id, g_zoom_w, g_zoom_h, &wz, &hz);
  int xc = g_xc, yc = g_yc;
  if (dx != 0 && wz > g_panel_w) {
    const int c = g_xc + dx * g_move_step, left = c - wz / 2;
    if (left <= 0 && left + wz >= g_panel_w) xc = c;
  }
  if (dy != 0 && hz > g_panel_h) {
    const int c = g_yc + dy * g_move_step, top = c - hz / 2;
    if (top <= 0 && top + hz >= g_panel_h) yc = c;
  }
  if (xc == g_xc && yc == g_yc) return;
  g_xc = xc;
  g_yc = yc;
  RedrawZoomed(id, g_zoom_w, g_zoom_h);
  Corv_ImageDec_RegGfxDrawLineFunc(id, APP_JPEG_DrawRow);
  Corv_ImageDec_ShowImage(id);
}

void Execute(const CommandRecord& r) {
  switch (r.command) {
    case kView:
      DoView(r);
      break;
    case kThumbnail:
      DoThumbnail(r);
      break;
    case kRotate:
      g_rotation = r.rotation;
      if (g_image_id.load() >= 0) RedrawRotated(g_image_id.load());
      break;
    case kZoom:
      DoZoom(r.zoom);
      break;
    case kMove:
      DoMove(r.move_x, r.move_y);
      break;
    default:
      APP_TRACE(1, "Input cmmond is not supported!!!\n");
      break;
  }
}

void* APP_Image_Thread(void*) {
  APP_TRACE(1, "Image thread start, PID:%d!\n", static_cast<int>(getpid()));
  for (;;) {
    uint32_t word = 0;
    if (!ReadWord(g_cmd_read, &word, false)) break;
    if (word != kStartWord) {
      if (word != kStopWord) APP_ASSERT_PRINT("myImageState == _IMAGE_STATE_START_");
      break;
    }
    // A cancel that came while the command waited keeps state 3.
    uint32_t queued = APP_JPEG_STATE_START;
    gImageDecState.compare_exchange_strong(queued, APP_JPEG_STATE_RUNNING);
    const CommandRecord& r = g_record;
    APP_TRACE(-1, "Image View start\n");
    APP_TRACE(-1, "FileName: %s\n", r.name.c_str());
    APP_TRACE(-1, "StartX: %d\n", r.x);
    APP_TRACE(-1, "StartY: %d\n", r.y);
    APP_TRACE(-1, "Width: %d\n", r.width);
    APP_TRACE(-1, "Height: %d\n", r.height);
    Execute(r);
    const bool nothing_to_do = (r.command == kZoom && r.zoom == 0) ||
                               (r.command == kMove && r.move_x == 0 && r.move_y == 0);
    if (nothing_to_do || gImageDecState.load() != APP_JPEG_STATE_CANCELLED) APP_SYS_SendNotify(APP_JPEG_DONE_NOTIFY);
    gImageDecState = APP_JPEG_STATE_FINISHED;
    APP_TRACE(1, "Image View Finished\n");
    WriteWord(g_reply_write.load(), APP_JPEG_STATE_FINISHED);
  }
  // Whoever waits for an answer sees the end of the pipe.
  close(g_reply_write.exchange(-1));
  g_worker_alive = false;
  return nullptr;
}

void ClosePipes() {
  for (int* fd : {&g_cmd_read, &g_cmd_write, &g_reply_read}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  const int reply = g_reply_write.exchange(-1);
  if (reply >= 0) close(reply);
}

// Joins a worker that has ended and forgets its pipes. Under g_worker_mutex.
void ReapWorker() {
  if (g_worker_started && !g_worker_alive.load()) {
    pthread_join(g_worker, nullptr);
    g_worker_started = false;
    ClosePipes();
  }
}

// The pipes and the worker, once. -1 when either cannot be had.
int StartWorker() {
  std::lock_guard<std::mutex> lock(g_worker_mutex);
  ReapWorker();
  if (g_cmd_write < 0) {
    int cmd[2], reply[2];
    if (pipe2(cmd, O_CLOEXEC) != 0) {
      APP_ASSERT_PRINT("CmdRfd >= 0");
      return -1;
    }
    if (pipe2(reply, O_CLOEXEC) != 0) {
      close(cmd[0]);
      close(cmd[1]);
      APP_ASSERT_PRINT("ReplyRfd >= 0");
      return -1;
    }
    g_cmd_read = cmd[0];
    g_cmd_write = cmd[1];
    g_reply_read = reply[0];
    g_reply_write = reply[1];
  }
  if (!g_worker_started) {
    g_worker_alive = true;
    if (appthread::Start(&g_worker, "APP_ImageThr", APP_Image_Thread, nullptr) != 0) {
      g_worker_alive = false;
      APP_TRACE(1, "create app_image_thread thread failed!\n");
      APP_ASSERT_PRINT("0");
      ClosePipes();
      return -1;
    }
    g_worker_started = true;
  }
  return 0;
}

// Picture sizes (14): only while idle, the picture opened and closed again.
int PictureSize(const char* name, int* width, int* height, bool thumbnail) {
  if (!name) {
    APP_ASSERT_PRINT("sFileName!=((void *)0)");
    return 2;
  }
  if (!width) {
    APP_ASSERT_PRINT("pWidth!=((void *)0)");
    return 2;
  }
  if (!height) {
    APP_ASSERT_PRINT("pHeight!=((void *)0)");
    return 2;
  }
  if (gImageDecState.load() != APP_JPEG_STATE_IDLE) return -1;
  const int id = OpenImage(name, false);
  if (id < 0) return -1;
  const int result = thumbnail ? Corv_ImageDec_GetThumbnailSize(id, width, height)
                               : Corv_ImageDec_GetImageSize(id, width, height, 1);
  CloseImage();
  return result == 0 ? 0 : -1;
}

}  // namespace

namespace jpegview {

bool PostWord(uint32_t word) { return g_cmd_write >= 0 && WriteWord(g_cmd_write, word); }

}  // namespace jpegview

extern "C" {

int APP_JPEG_EnterMode(uint32_t width, uint32_t height, uint32_t pitch) {
  if (!width || !height || !pitch) {
    APP_TRACE(1, "Invalid input for start JPEG\n");
    return -1;
  }
  g_panel_w = static_cast<int>(width);
  g_panel_h = static_cast<int>(height);
  APP_TRACE(1, "PanelWidth: %d, PanelHeight: %d\n", g_panel_w, g_panel_h);

  VDL_Ext_Disp_SetDisplayMode(kMainWindow, 1);
  const uint64_t frame_bytes = uint64_t(pitch) * height;
  uint32_t phys = 0, second = 0;
  if (frame_bytes > UINT32_MAX ||
      VDL_Ext_Disp_GetBufferAddr(kMainWindow, static_cast<uint32_t>(frame_bytes), &phys, &second) != VDL_OK ||
      phys == 0) {
    APP_TRACE(1, "No capture buffer for the frame\n");
    return -1;
  }
  gImageDecState = APP_JPEG_STATE_IDLE;
  g_record = CommandRecord();
  if (StartWorker() != 0) return -1;

  const int fd = DevOpen("/dev/veltrareg", O_RDWR);
  if (fd < 0) {
    APP_TRACE(1, "Can not open veltrareg\n");
    return -1;
  }
  APP_TRACE(1, "Addr:0x%x\n", phys);
  Unmap();
  const uint32_t offset = phys & (kMapAlign - 1);
  const uint64_t length = (frame_bytes + offset + kMapAlign - 1) / kMapAlign * kMapAlign;
  void* map = DevMmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(phys - offset));
  if (map == MAP_FAILED) {
    APP_TRACE(1, "Can not map the frame at 0x%x\n", phys);
    DevClose(fd);
    return -1;
  }
  g_frame.width = width;
  g_frame.height = height;
  g_frame.pitch = pitch;
  g_frame.phys = phys;
  g_frame.map = map;
  g_frame.map_length = length;
  g_frame.base = static_cast<uint8_t*>(map) + offset;

  VDL_Ext_Disp_SetImageMode(kMainWindow, width, height, pitch);
  Blank();
  VDL_Ext_Disp_ShowImage(kMainWindow, phys);
  APP_Screen_ShowColorCover(kMainWindow, APP_SCREEN_COVER_NONE);

  void* extra = nullptr;
  unsigned int extra_size = 0;
  if (Corv_Util_Getextramem(&extra, &extra_size) != 0 || !extra) {
    APP_TRACE(1, "No extra memory for the image decoder\n");
    DevClose(fd);
    return -1;
  }
  Corv_ImageAlocBuf(extra, extra_size);

  static char meminfo[kMeminfoBytes];
  const APP_JPEG_MeminfoReader reader = g_meminfo_reader.load();
  const int got = (reader ? reader : ReadProcMeminfo)(meminfo, sizeof meminfo);
  Corv_ImageDec_SysFreeMemSize(
      jpegview::FreeMemAllowance(got > 0 ? meminfo : nullptr, got > 0 ? std::min<size_t>(size_t(got), sizeof meminfo) : 0));

  DevClose(fd);
  return 0;
}

int APP_JPEG_ExitMode(void) {
  if (g_reply_owed.load()) APP_JPEG_Finish(1);
  APP_Screen_ShowColorCover(kMainWindow, APP_SCREEN_COVER_BLACK);
  CloseImage();
  Blank();
  VDL_Ext_Disp_ClearImageMode(kMainWindow);
  Unmap();
  Corv_ImageReleaseBuf();
  return 0;
}

int APP_JPEG_View(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!name) {
    std::printf("APP_JPEG_View: invalid file name!!");
    return -1;
  }
  int w = 0, h = 0;
  if (APP_JPEG_GetImageSize(name, &w, &h) != 0) {
    std::printf("APP_JPEG_View: cannot get image width/height!!");
    return -1;
  }
  if (g_panel_w && w > g_panel_w) w = g_panel_w;
  if (g_panel_h && h > g_panel_h) h = g_panel_h;
  if (!Idle()) return 0;
  g_pic_w = w;
  g_pic_h = h;
  g_xc = g_panel_w / 2;
  g_yc = g_panel_h / 2;
  g_zoom_w = g_zoom_h = 0;
  g_rotation = 0;
  g_zoom_step_x = static_cast<int>(static_cast<float>(w) * 0.1f) & ~1;
  g_zoom_step_y = static_cast<int>(static_cast<float>(h) * 0.1f) & ~1;
  g_move_step = static_cast<int>(static_cast<double>(w) * 0.02);
  PictureRecord(kView, name, x, y, width, height);
  Blank();
  Queue(false);
  return 0;
}

int APP_JPEG_ShowThumbnail(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!Idle()) return 0;
  PictureRecord(kThumbnail, name, x, y, width, height);
  Queue(true);
  return 0;
}

int APP_JPEG_Rotate(uint32_t rotation) {
  if (!Idle()) return 0;
  g_record = CommandRecord();
  g_record.command = kRotate;
  g_record.rotation = rotation;
  g_rotation = rotation;
  Blank();
  Queue(true);
  return 0;
}

int APP_JPEG_ZoomImage(int32_t steps) {
  if (!Idle()) return 0;
  APP_TRACE(1, "Before writed cmd to Image Thread\n");
  g_record = CommandRecord();
  g_record.command = kZoom;
  g_record.zoom = steps;
  std::printf("before send zoom cmd++++++");
  Queue(true);
  std::printf("after send zoom cmd++++++");
  return 0;
}

int APP_JPEG_Move(int32_t move_x, int32_t move_y) {
  if (!Idle()) return 0;
  APP_TRACE(1, "Before writed cmd to Image Thread\n");
  g_record = CommandRecord();
  g_record.command = kMove;
  g_record.move_x = move_x;
  g_record.move_y = move_y;
  std::printf("before send move cmd++++++");
  Queue(true);
  std::printf("after send move cmd++++++");
  return 0;
}

int APP_JPEG_Finish(uint8_t mode) {
  if (mode != 0) {
    uint32_t state = gImageDecState.load();
    while ((state == APP_JPEG_STATE_START || state == APP_JPEG_STATE_RUNNING) &&
           !gImageDecState.compare_exchange_weak(state, APP_JPEG_STATE_CANCELLED)) {
    }
    if (state == APP_JPEG_STATE_START || state == APP_JPEG_STATE_RUNNING) Corv_ImageDec_Cancel();
  } else if (gImageDecState.load() == APP_JPEG_STATE_IDLE) {
    return 0;
  }
  if (g_reply_owed.exchange(false)) {
    uint32_t word = 0;
    if (!ReadWord(g_reply_read, &word, true)) APP_TRACE(1, "the image thread has ended\n");
  }
  gImageDecState.exchange(APP_JPEG_STATE_IDLE);
  return 0;
}

int APP_JPEG_Is_Running(void) {
  const uint32_t state = gImageDecState.load();
  APP_TRACE(3, "gImageDecState = %d\n", static_cast<int>(state));
  return state == APP_JPEG_STATE_START || state == APP_JPEG_STATE_RUNNING ? 1 : 0;
}

uint32_t APP_JPEG_GetState(void) { return gImageDecState.load(); }

int APP_JPEG_GetImageSize(const char* name, int* width, int* height) {
  return PictureSize(name, width, height, false);
}

int APP_JPEG_GetThumbnailSize(const char* name, int* width, int* height) {
  return PictureSize(name, width, height, true);
}

int APP_JPEG_ClearMP(void) {
  Blank();
  return 0;
}

int APP_JPEG_CloseImage(void) {
  CloseImage();
  return 0;
}

int APP_JPEG_GetDispRect(int* x, int* y, int* width, int* height) {
  return Corv_ImageDec_GetImageDisSize(g_image_id.load(), x, y, width, height) == 0 ? 0 : -1;
}

int APP_JPEG_SetDispRect(int x, int y, int width, int height) {
  return Corv_ImageDec_SetImageDisSize(g_image_id.load(), x, y, width, height) == 0 ? 0 : -1;
}

int APP_JPEG_DrawRow(uint32_t* row, int first, uint16_t x, uint16_t y, uint16_t lines, uint16_t width, int format) {
  if (!row) return kNullRow;
  if (format != kFormatYCbCr422) return kBadFormat;
  if (!g_frame.base) return 0;
  if (first) g_frame.lines_filled = 0;
  const uint32_t from = uint32_t(y) + g_frame.lines_filled;
  const uint32_t to = std::min<uint32_t>(uint32_t(y) + lines, g_frame.height);
  g_frame.lines_filled = std::max<uint32_t>(g_frame.lines_filled, lines);
  const uint32_t byte_x = uint32_t(x & ~3u) * 2;
  if (byte_x >= g_frame.pitch) return 0;
  const size_t words = std::min<size_t>(width / 2, (g_frame.pitch - byte_x) / 4);
  for (uint32_t line = from; line < to; line++) {
    std::memcpy(g_frame.base + size_t(line) * g_frame.pitch + byte_x, row, words * 4);
  }
  return 0;
}

void APP_JPEG_StopWorker(void) {
  if (g_reply_owed.load()) APP_JPEG_Finish(1);
  std::lock_guard<std::mutex> lock(g_worker_mutex);
  if (g_worker_started) {
    if (g_worker_alive.load()) jpegview::PostWord(kStopWord);
    pthread_join(g_worker, nullptr);
    g_worker_started = false;
  }
  ClosePipes();
  gImageDecState = APP_JPEG_STATE_IDLE;
}

void APP_JPEG_SetMeminfoReader(APP_JPEG_MeminfoReader reader) { g_meminfo_reader = reader; }

}  // extern "C"
