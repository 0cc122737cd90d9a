// The video module: the display client's start on its own thread and the binding of the Video
// table's picture, screen, aspect and colour slots to the sub-tables; the poll of a window's
// signal and the settings a change re-applies; input selection; the data-broadcast video window
// and still plane; and the thin slots that pass image, freeze, picture-in-picture and debug
// requests to the client.
#include <pthread.h>
#include <sched.h>
#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "VDLGpio.h"
#include "VDLVideo.h"
#include "platform/env.h"
#include "vdl_display_client.h"
#include "vdl_video_record.h"

extern "C" {
// Fills the Video function table and keeps the state behind it, passing most requests to the
// display client through gSockfd. Disp_Init runs the client's start on a thread that also copies
// sub-table entries into VDLVideo, and joins that thread before returning. A signal poll goes from
// Disp_GetSignalInfo through vdl::ReadSignal to the saved signal, and a difference there runs
// Disp_ApplySetting. Start state, broadcast and poll state, and saved signals each have their own
// mutex, released before calls to the client.
int gSockfd = 0;

// The application's notice around an automatic PC adjustment (0 before, 1 after); the application
// gives its own.
__attribute__((weak)) void APP_VDLCallbackHandler(uint32_t) {}

}

namespace {

const char kSource[] = "Src/VDL_Video";

// Atomic because VDL_SetBMLStatusQuery takes no lock. While it is null, SetBMLVideoWindow takes
// the status as true. vdl::ResetVideo leaves it alone.
std::atomic<VDLBMLStatusQuery> bml_status_query{nullptr};

// ------------------------------------------------------------------ module state

std::mutex& StartMutex() {
  // Guards panel_id, init_thread, start_pending, joined and init_policy.
  static std::mutex m;
  return m;
}
std::mutex& JoinMutex() {
  // Held for the whole of pthread_join, because joining one thread twice is undefined. It is taken
  // before StartMutex, and that order must stay.
  static std::mutex m;
  return m;
}
uint32_t panel_id = 0;
pthread_t init_thread;
// Cleared by the first Disp_Init and set again only by vdl::ResetVideo, so the start is tried once
// between resets.
bool start_pending = true;
bool joined = true;  // nothing to join until a thread is made
// The policy the start thread found itself running with, -1 until it has run; it can differ from
// the SCHED_FIFO asked for.
int init_policy = -1;

std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}
bool bml_video = false;
bool cover_colour_set = false;
uint32_t polls = 0;

// The saved signal of each window; read and written whole under this lock.
std::mutex& SignalMutex() {
  static std::mutex m;
  return m;
}

double NowMs() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

void Measure(const char* what) {
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "%s\n", what);
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "measure: currTime = %f\n", NowMs());
}

// The device's signal ids and their codes, searched in this order.
const uint16_t kSignalIds[][2] = {
    {0x7F, 0},   {0x00, 2},   {0x01, 4},   {0xD0, 201}, {0xFC, 202}, {0xD8, 203}, {0xEC, 204}, {0x90, 205},
    {0xBC, 206}, {0x98, 207}, {0x83, 208}, {0x85, 209}, {0x87, 210}, {0x81, 211}, {0xA1, 212}, {0x9F, 213},
    {0x97, 214}, {0x8F, 215}, {0xC1, 301}, {0xC3, 302}, {0xC5, 303}, {0xC7, 304}, {0xC9, 305}, {0xCB, 306},
    {0xCD, 307}, {0xCF, 308}, {0xD1, 309}, {0xD3, 310}, {0xD5, 311}, {0xD7, 312}, {0xD9, 313}, {0xDB, 314},
    {0xDD, 315}, {0xDF, 316}, {0xE3, 318}, {0xE1, 319}, {0xE7, 400}, {0xE9, 501}, {0xEB, 502}, {0xED, 503},
    {0xEF, 320}, {0xF1, 321}, {0xF3, 323}, {0xF5, 324}, {0xF7, 325}, {0xF9, 326}, {0xFB, 327}, {0xFD, 328},
    {0xFF, 329},
};

// The signal code of a decoded MPEG picture.
uint32_t DigitalCode(uint32_t h, uint32_t w, bool p) {
  // Height picks the family, then width and the scan flag: 720x480 gives 115 progressive and 107
  // interlaced, 1440x1080 interlaced gives 121. At 576 and 720 lines the width is not looked at.
  // Apart from the fallbacks 2 and 3, results lie in 101 to 129, the range SetBMLVideoWindow tests
  // for.
  switch (h) {
    case 240: return w == 352 ? (p ? 109 : 101) : 2;
    case 480:
      if (w == 720 || w == 704) return p ? 115 : 107;
      if (w == 544) return p ? 113 : 105;
      if (w == 352) return p ? 111 : 103;
      if (w == 480) return p ? 128 : 129;
      return 2;
    case 576: return p ? 118 : 117;
    case 720: return p ? 119 : 3;
    // MPEG codes pictures in 16-line macroblock rows, so a 1080-line picture may be reported as
    // 1088; both take the same codes.
    case 1080: case 1088: return w == 1440 ? (p ? 123 : 121) : (p ? 122 : 120);
    default: return 3;
  }
}

void* display_init_thread(void* arg) {
  Measure("measure : Begin display_init_thread");
  {
    int policy = -1;
    sched_param param = {};
    pthread_getschedparam(pthread_self(), &policy, &param);
    std::lock_guard<std::mutex> lock(StartMutex());
    init_policy = policy;
    // arg is the pointer given to Disp_Init, which joins this thread before it returns, so the
    // value need not outlive that call. Null keeps the current panel_id.
    if (arg) panel_id = *static_cast<const uint32_t*>(arg);
    VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "s_nPanelID = %d\n", static_cast<int>(panel_id));
  }
  VexoClientInit("./Misc/database.Mvb", 1, static_cast<int32_t>(panel_id), 0);
  VexoSetParvoDetectSignal(gSockfd, 0xFF);
  VideoExt_SetNoSignalScreen(1);
  VideoExt_SyncLockEnable(0);
  for (VDL_RESULT (*init)(void*) : {VDLVideoPM.Head.Init, VDLVideoMinMax.Head.Init, VDLVideoMisc.Head.Init})
    if (init) init(nullptr);
  if (VDLVideoExt.Slot[0]) VDLVideoExt.Slot[0](0, 0, 0, 0, 0);
  // The dynamic slots, from the sub-tables.
  VDLVideo_t& v = VDLVideo;
  // The index is an entry number less 5, so 7 - 5 reads Slot[2]. The pointers are copied once
  // here: replacing a sub-table entry later does not change VDLVideo, whereas Disp_SetPictureMode
  // looks its entry up at each call.
  v.SetContrast = VDLVideoPM.Slot[7 - 5];
  v.GetContrast = VDLVideoPM.Slot[8 - 5];
  v.SetBrightness = VDLVideoPM.Slot[5 - 5];
  v.GetBrightness = VDLVideoPM.Slot[6 - 5];
  v.SetSaturation = VDLVideoPM.Slot[11 - 5];
  v.GetSaturation = VDLVideoPM.Slot[12 - 5];
  v.SetSharpness = VDLVideoPM.Slot[13 - 5];
  v.GetSharpness = VDLVideoPM.Slot[14 - 5];
  v.SetHue = VDLVideoPM.Slot[9 - 5];
  v.GetHue = VDLVideoPM.Slot[10 - 5];
  v.SetNoiseReduction = VDLVideoMisc.Slot[7 - 5];
  v.GetNoiseReduction = VDLVideoMisc.Slot[8 - 5];
  v.SetBlackLevel = VDLVideoMisc.Slot[5 - 5];
  v.GetBlackLevel = VDLVideoMisc.Slot[6 - 5];
  v.SetAspectRatio = VDLVideoMisc.Slot[9 - 5];
  v.GetAspectRatio = VDLVideoMisc.Slot[10 - 5];
  v.SetScreen = VDLVideoSM.Slot[6 - 5];
  v.GetScreen = VDLVideoSM.Slot[7 - 5];
  // VDLVideoExt is indexed directly, without the offset of 5. The numbers follow the list in that
  // table's Pristine (3 is VideoExt_SetWindowColor), so reordering that list would misbind these
  // entries.
  v.SetWindowColor = VDLVideoExt.Slot[3];
  v.SetScreenColor = VDLVideoExt.Slot[1];
  v.SetDisplayEnable = VDLVideoExt.Slot[9];
  v.SetDTVMode = VDLVideoExt.Slot[10];
  v.GetDispInfoUpdate = VDLVideoExt.Slot[12];
  Measure("measure : End display_init_thread");
  return nullptr;
}

// ------------------------------------------------------------------ thin slots

VDL_RESULT GetBufferAddr(uint32_t window, uint32_t index, uintptr_t* out) {
  // The address goes to out even when it is 0, so a failed call also overwrites the caller's
  // value.
  const uintptr_t address = VexoGetBufferAddr(gSockfd, window & 0xFF, index & 0xFF);
  if (out) *out = address;
  return address ? VDL_OK : VDL_FAILED;
}
VDL_RESULT LoadImage(uintptr_t a, uintptr_t b, uintptr_t c) {
  VexoLoadImage(gSockfd, a, b, c);
  return VDL_OK;
}
VDL_RESULT SetImageMode(uint32_t window, uint32_t width, uint32_t height, uint32_t pitch) {
  VexoSetImageMode(gSockfd, window & 0xFF, width & 0xFFFF, height & 0xFFFF, pitch & 0xFFFF);
  return VDL_OK;
}
VDL_RESULT ClearImageMode(uint32_t window) {
  VexoClearImageMode(gSockfd, window & 0xFF);
  return VDL_OK;
}
VDL_RESULT ShowImage(uint32_t window, uintptr_t buffer) {
  VexoShowImage(gSockfd, window & 0xFF, uint32_t(buffer));  // a chip address
  return VDL_OK;
}
VDL_RESULT SetPOP(uint32_t on, uint32_t layout) {
  VexoSetPOP(gSockfd, on & 0xFF, 0, layout & 0xFF);
  return VDL_OK;
}
VDL_RESULT SetPIPLoc(uint32_t location) {
  VexoSetPIPLocation(gSockfd, location & 0xFF);
  return VDL_OK;
}
VDL_RESULT SetDebug(uint32_t mode) {
  VexoSetDebug(gSockfd, mode);
  return VDL_OK;
}
VDL_RESULT SetFreeze(uint32_t window, uint32_t freeze) {
  VexoSetVideoFreeze(gSockfd, window & 0xFF, freeze & 0xFF);
  return VDL_OK;
}
VDL_RESULT SetLVDS(uint32_t format) {
  uint32_t panel;
  {
    std::lock_guard<std::mutex> lock(StartMutex());
    panel = panel_id & 0xFF;
  }
  VexoSetLVDS(gSockfd, panel, format);
  return VDL_OK;
}
VDL_RESULT SwapDisplay() {
  VexoSetDisplaySwap(gSockfd, 0, 0);
  return VDL_OK;
}
VDL_RESULT ShowBMLStillImage(uintptr_t a, uint32_t b, uint32_t c, uint32_t d) {
  VexoShowMaskImage(gSockfd, 1, uint32_t(a), b & 0xFF, c & 0xFF, d & 0xFF);  // a chip address
  return VDL_OK;
}
VDL_RESULT HideBMLStillImage() {
  VexoClearImageMode(gSockfd, 1);
  return VDL_OK;
}

VDL_RESULT SetBMLStillPlaneMode(uint32_t width, uint32_t height, uint32_t pitch, uint32_t mode) {
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "%x, %x, %x, %x\n", width, height, pitch, mode);
  bool first;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    // Tested and set in one locked step, so of several concurrent callers just one sends the cover
    // colour.
    first = !cover_colour_set;
    cover_colour_set = true;
  }
  if (first) VexoSetScreenCoverColor(gSockfd, 1, 0xFF000000u);
  // The plane is 960x540 whatever size is passed; width and height serve only the log and the test
  // below.
  VexoSetImageMode(gSockfd, 1, 960, 540, pitch);
  VexoWindowPosition capture = {};
  capture.Selector = 8;
  VexoGetWindowPosition(gSockfd, &capture);
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "MPCapWin.wWidth=%d\n", capture.Width);
  // Concerns a 720x480 plane only. A capture width of 1280 takes the narrow values, 1920 the
  // others, and 1400 to 1900 inclusive writes none of the four registers.
  if (width == 720 && height == 480 && (capture.Width < 1400 || capture.Width > 1900)) {
    const bool narrow = capture.Width < 1400;
    VexoWriteRegister(gSockfd, 10, 15, 0xFF, narrow ? 27 : 127);
    VexoWriteRegister(gSockfd, 10, 16, 0x3F, narrow ? 2 : 1);
    VexoWriteRegister(gSockfd, 10, 17, 0xFF, narrow ? 128 : 198);
    VexoWriteRegister(gSockfd, 10, 18, 0x3F, narrow ? 2 : 1);
  }
  return VDL_OK;
}

VDL_RESULT SetBMLVideoWindow(uint32_t window, const VexoBMLArea* area, uint32_t aspect) {
  if (!area) return VDL_NULL_POINTER;
  window &= 0xFF;
  aspect &= 0xFF;
  const bool full = area->Right == area->ViewWidth && area->Bottom == area->ViewHeight;
  if (full) {
    // A full area drops the caller's aspect for the main window's own setting; the caller's value
    // stands if the getter writes nothing.
    uint32_t requested = aspect;
    VideoMisc_GetAspectRatio(VDL_MAIN_WIN, &requested);
    aspect = requested & 0xFF;
  }
  uint8_t video_status = 0;
  // Loaded once, so the null test and the call use the same pointer even if the query is replaced
  // in between.
  const VDLBMLStatusQuery query = bml_status_query.load();
  const bool status = query ? query(&video_status) != 0 : true;
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "bmlstatus=%d, bmlvideostatus=%d, bCurrentAspectRatio=%d\n", status ? 1 : 0,
          video_status, static_cast<int>(aspect));
  if (window == 0) return VDL_OK;
  if (!area->ViewWidth || !area->ViewHeight || !area->Right || !area->Bottom) return VDL_BAD_PARAMETER;
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "FULL:(%dX%d), Logical Win:(%d, %d)-(%d, %d)\n", area->ViewHeight,
          area->ViewWidth, area->Left, area->Top, area->Right, area->Bottom);
  bool on;
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    // A partial area switches on. A full area does so only if the status is true and the last
    // choice was off: starting from off with a true status, two full calls give on, then off.
    // Reading and storing the flag under one lock keeps two callers from deciding on the same old
    // value.
    on = !full || (status && !bml_video);
    bml_video = on;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, on ? "Set BML on\n" : "Set BML off\n");
  VexoBMLOnOff(gSockfd, on ? 1 : 0);
  const uint32_t code = vdl::LoadSavedSignal(VDL_MAIN_WIN).VideoFormat;
  // DigitalCode gives 101 to 129 for decoded pictures. The codes in kSignalIds are 0, 2, 4 or 201
  // and up, so none of them match.
  const bool digital = code >= 101 && code <= 129;
  uint32_t kept = 0;
  if (digital) {
    // The main window is covered while the logical window changes. VideoExt_SetWindowColor
    // overwrites the recorded colour, so the old one has to be read before covering and put back
    // afterwards.
    VideoExt_GetWindowColor(VDL_MAIN_WIN, &kept);
    VideoExt_SetWindowColor(VDL_MAIN_WIN, 0xFF000000u);
  }
  VexoSetDisplayLogicalWindow(gSockfd, window, aspect, area);
  if (digital) VideoExt_SetWindowColor(VDL_MAIN_WIN, kept);
  return VDL_OK;
}

VDLVideo_t Pristine() {
  using vdl::Slot;
  // Zeroing leaves the contrast, screen, aspect and similar entries null until display_init_thread
  // binds them.
  VDLVideo_t v = {};
  v.SetPictureMode = Slot<Disp_SetPictureMode>;
  v.GetPictureMode = Slot<Disp_GetPictureMode>;
  v.SetColorTemp = Slot<Disp_SetColorTemp>;
  v.GetColorTemp = Slot<Disp_GetColorTemp>;
  v.GetBufferAddr = Slot<GetBufferAddr>;
  v.LoadImage = Slot<LoadImage>;
  v.SetImageMode = Slot<SetImageMode>;
  v.ClearImageMode = Slot<ClearImageMode>;
  v.ShowImage = Slot<ShowImage>;
  v.SetPOP = Slot<SetPOP>;
  v.SetPIPLoc = Slot<SetPIPLoc>;
  v.SetWinOnOff = Slot<Disp_SetWinOnOff>;
  v.SetDebug = Slot<SetDebug>;
  v.SetFreeze = Slot<SetFreeze>;
  v.GetSignalInfo = Slot<Disp_GetSignalInfo>;
  v.SetBMLStillPlaneMode = Slot<SetBMLStillPlaneMode>;
  v.ShowBMLStillImage = Slot<ShowBMLStillImage>;
  v.HideBMLStillImage = Slot<HideBMLStillImage>;
  v.SetBMLVideoWindow = Slot<SetBMLVideoWindow>;
  v.SetLVDS = Slot<SetLVDS>;
  v.Init = Slot<Disp_Init>;
  v.ApplySetting = Slot<Disp_ApplySetting>;
  v.SetInput = Slot<Disp_SetInput>;
  v.SwapDisplay = Slot<SwapDisplay>;
  return v;
}

}  // namespace

VDLVideo_t VDLVideo = Pristine();

extern "C" {

// A linear search, so the first match wins. An id outside the table gives 2, the same code as id
// 0x00.
uint32_t Disp_SignalCode(uint8_t id) {
  for (const auto& row : kSignalIds)
    if (row[0] == id) return row[1];
  return 2;
}

VDL_RESULT Disp_Init(const uint32_t* panel) {
  {
    std::lock_guard<std::mutex> lock(StartMutex());
    if (!start_pending) return VDL_OK;
    start_pending = false;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Without PTHREAD_EXPLICIT_SCHED the thread would inherit its creator's scheduling, and the
  // policy and priority set here would be ignored.
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  sched_param param = {};
  param.sched_priority = 50;
  pthread_attr_setschedparam(&attr, &param);
  Measure("measure : Begin create a thread to init VexoClient");
  // Real-time scheduling refused (TV_NO_RT, or EPERM from the host): the start runs at normal priority.
  pthread_t thread;
  const int rc = plat::CreateThread(&thread, &attr, display_init_thread, const_cast<uint32_t*>(panel));
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    VDL_ASSERT_TEXT("Disp_Init", "Error in create InitVexoClient thread");
  } else {
    std::lock_guard<std::mutex> lock(StartMutex());
    init_thread = thread;
    joined = false;
  }
  // Makes the start synchronous: once the thread has been created, the HDMI callbacks below are
  // registered only after it has ended.
  VDLVideo_Wait_init_thread_finish();
  VexoSetHDMIHotPlug(HDMISwtich_SetHotPlug);
  VexoSetHDMIEQToggle(HDMISwtich_ToggleEQ);
  Measure("measure : End create a thread to init VexoClient");
  return VDL_OK;
}

void VDLVideo_Wait_init_thread_finish(void) {
  // One waiter joins; the others wait for it here and then find the thread joined.
  std::lock_guard<std::mutex> join_lock(JoinMutex());
  pthread_t thread;
  {
    // StartMutex must be free during pthread_join. The start thread takes it to store its policy
    // and panel, so holding it across the join would deadlock. The start thread must not call this
    // function either, as it would be waiting for its own end.
    std::lock_guard<std::mutex> lock(StartMutex());
    if (joined) return;
    thread = init_thread;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "Begin VDLVideo_Wait_init_thread_finish\n");
  void* result = nullptr;
  const int rc = pthread_join(thread, &result);
  {
    std::lock_guard<std::mutex> lock(StartMutex());
    joined = true;
  }
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "End VDLVideo_Wait_init_thread_finish\n");
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "Init VEXO Done!\n");
  if (rc != 0) VDL_ASSERT_TEXT("VDLVideo_Wait_init_thread_finish", "rc == 0");
  if (result) VDL_LOG(VDL_TRACE_DISPLAY, -1, kSource, "\n");
}

VDL_RESULT Disp_GetSignalInfo(uint32_t window, VDLSignalInfo* info, uint32_t* aspect) {
  if (!info || !aspect) return VDL_NULL_POINTER;
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  vdl::ReadSignal(window, info, aspect);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(SignalMutex());
    VDLSavedSignal& saved = SavedSignal[window];
    // Only code and rate count as a change; a new size or aspect with the same code and rate
    // applies nothing.
    if (saved.VideoFormat != info->Code || saved.RefreshRate != info->FrameRate) {
      VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, " ---cur  signal = 0x%x, saved = 0x%x  ----  cur rate = %d   saved = %d\n",
              info->Code, saved.VideoFormat, info->FrameRate, saved.RefreshRate);
      saved.VideoFormat = info->Code;
      saved.RefreshRate = info->FrameRate;
      changed = true;
    }
  }
  // Runs after SignalMutex is released: the mutex is not recursive, and vdl::LoadSavedSignal locks
  // it. The new values are already stored, so settings that read the saved signal see the new one.
  if (changed) Disp_ApplySetting(window);
  if (window == VDL_MAIN_WIN) {
    uint32_t before;
    {
      std::lock_guard<std::mutex> lock(StateMutex());
      before = polls++;
    }
    // Tests the count before the increment, so the source check runs on main-window polls 1, 6, 11
    // and so on after a reset.
    if (before % 5 == 0 && VDLSwitch.DetectDVIHDMISource) VDLSwitch.DetectDVIHDMISource();
  }
  return VDL_OK;
}

VDL_RESULT Disp_ApplySetting(uint32_t window) {
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  VideoMinMax_SelectRange(window);
  PM_Apply(window);
  VideoMisc_Apply(window);
  VideoExt_ApplyCalib();
  if (window == VDL_MAIN_WIN) {
    // 1 is the value passed to WB_Select if the getter writes nothing.
    uint32_t temp = 1;
    VideoMisc_GetColorTemp(&temp);
    SM_Update();
    WB_Select(temp);
  }
  return VDL_OK;
}

VDL_RESULT Disp_SetInput(uint32_t window, uint32_t device, uint32_t channel) {
  if (window > VDL_SUB_WIN) return VDL_BAD_PARAMETER;
  VDL_LOG(VDL_TRACE_DISPLAY, 1, kSource, "\033[31m Disp_SetInput in! InputDevID: %d, InputChannel: %d\033[0m\n",
          static_cast<int>(device), static_cast<int>(channel));
  uint32_t applied = 1;
  VideoMisc_GetRealAspectRatio(window, &applied);
  // Indexed by channel: 0 gives 9 and 6 gives 0x20. Channel 7 and anything larger give 0, so no
  // channel reads past the table.
  static const uint32_t kCodes[8] = {9, 1, 2, 4, 5, 7, 0x20, 0};
  const uint32_t code = channel < 8 ? kCodes[channel] : 0;
  if (window == VDL_MAIN_WIN) {
    VexoSetMPSource(gSockfd, code, 0, 1);
  } else {
    uint32_t panel;
    {
      std::lock_guard<std::mutex> lock(StartMutex());
      panel = panel_id & 0xFF;
    }
    VexoSetPIPSource(gSockfd, code, applied & 0xFF, panel);
  }
  std::lock_guard<std::mutex> lock(SignalMutex());
  // Makes the next poll see a change for any code but 2, so settings are applied to the new input
  // even when its signal equals the old one.
  SavedSignal[window].VideoFormat = 2;
  return VDL_OK;
}

VDL_RESULT Disp_SetPictureMode(uint32_t window, uint32_t mode) {
  return VDLVideoPM.Slot[15 - 5] ? VDLVideoPM.Slot[15 - 5](window, mode, 0, 0, 0) : VDL_FAILED;
}

VDL_RESULT Disp_GetPictureMode(uint32_t window, uint32_t* mode) {
  if (!mode) return VDL_NULL_POINTER;
  // The slot writes through a pointer passed as an integer. The caller's mode is set whatever the
  // result, so a null slot gives VDL_FAILED and 0.
  uint32_t word = 0;
  const VDL_RESULT result =
      VDLVideoPM.Slot[16 - 5] ? VDLVideoPM.Slot[16 - 5](window, reinterpret_cast<uintptr_t>(&word), 0, 0, 0) : VDL_FAILED;
  *mode = word;
  return result;
}

VDL_RESULT Disp_SetColorTemp(uint32_t window, uint32_t value) {
  if (window != VDL_MAIN_WIN) return VDL_NOT_SUPPORTED;
  return VideoMisc_SetColorTemp(value);
}

VDL_RESULT Disp_GetColorTemp(uint32_t window, uint32_t* value) {
  if (window != VDL_MAIN_WIN) return VDL_NOT_SUPPORTED;
  if (!value) return VDL_NULL_POINTER;
  uint32_t word = 0;
  const VDL_RESULT result = VideoMisc_GetColorTemp(&word);
  *value = word;
  return result;
}

VDL_RESULT Disp_SetWinOnOff(uint32_t window, uint32_t on) {
  // Switching the main window off selects source 0. Other combinations send nothing and still
  // return VDL_OK.
  if (window == VDL_MAIN_WIN && !on) VexoSetMPSource(gSockfd, 0, 0, 0);
  return VDL_OK;
}

}  // extern "C"

namespace vdl {

// Indexed by groups 0 to 5. vdl::VideoGroup can also return 7 or -1, which must be ruled out
// before indexing.
const char* const kVideoGroupNames[6] = {"AV", "ATV", "DTV", "VGA", "YPBPR", "HDMI"};

const uint8_t* DefaultsLeaf(void* container, const char* name, unsigned int need) {
  unsigned int size = 0;
  void* item = Corv_Util_DM_GetItemSize(container, name, &size);
  // An item larger than need passes, so a caller may read need bytes but not assume an exact size.
  // The result is the container's own pointer, not a copy.
  if (!item || size < need) return nullptr;
  return static_cast<const uint8_t*>(item);
}

int32_t VideoGroup(uint32_t window) {
  const int32_t group = VDL_Comm_GetVideoGrpID(window);
  if (group == 7 || (group >= 0 && group <= 5)) return group;
  return -1;
}

void ReadSignal(uint32_t window, VDLSignalInfo* info, uint32_t* aspect) {
  // Group 2 is described by the record VideoExt_SetDTVMode stored; other groups ask the client and
  // report aspect 0.
  if (VDL_Comm_GetVideoGrpID(window) != 2) {
    InputerSignalInfo sig = {};
    VexoGetInputerSignal(gSockfd, window, &sig);
    *info = {Disp_SignalCode(sig.bSignal), sig.wHSize, sig.wVSize, sig.wRefreshRate, sig.bProgressive};
    *aspect = 0;
    return;
  }
  uint8_t decoding = 0;
  tagMpegFormat f = {};
  VideoExt_GetDTVMode(&decoding, &f);
  // The format record outlives decoding, so it is ignored here and code 1 goes out with zero
  // sizes.
  if (!decoding) {
    *info = {1, 0, 0, 0, 0};
    return;
  }
  const bool p = f.ProgressiveSeq() != 0;
  *info = {DigitalCode(f.VSize, f.HSize, p), static_cast<uint16_t>(f.HSize), static_cast<uint16_t>(f.VSize),
           static_cast<uint16_t>(f.Framerate), static_cast<uint16_t>(p ? 1 : 0)};
  *aspect = static_cast<uint32_t>(f.AspectCode);
}

VDLSavedSignal LoadSavedSignal(uint32_t window) {
  std::lock_guard<std::mutex> lock(SignalMutex());
  // Copied under the lock, so code and rate belong together. A window out of range reads the main
  // window's entry.
  return SavedSignal[window <= VDL_SUB_WIN ? window : VDL_MAIN_WIN];
}

void StoreSavedSignal(uint32_t window, uint32_t code, uint16_t rate) {
  std::lock_guard<std::mutex> lock(SignalMutex());
  VDLSavedSignal& s = SavedSignal[window <= VDL_SUB_WIN ? window : VDL_MAIN_WIN];
  s.VideoFormat = code;
  s.RefreshRate = rate;
}

int InitThreadPolicy() {
  std::lock_guard<std::mutex> lock(StartMutex());
  return init_policy;
}

void ResetVideo() {
  // The start thread writes panel_id and VDLVideo, so it has to end before either is reset.
  VDLVideo_Wait_init_thread_finish();
  VDLVideo = Pristine();
  {
    std::lock_guard<std::mutex> lock(StartMutex());
    panel_id = 0;
    start_pending = true;
    joined = true;
    init_policy = -1;
  }
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    bml_video = false;
    cover_colour_set = false;
    polls = 0;
  }
  ResetValueRanges();
  ResetPictureModes();
  ResetScreenModes();
  ResetWhiteBalance();
  ResetVideoMisc();
  ResetVideoExt();
}

}  // namespace vdl

extern "C" void VDL_SetBMLStatusQuery(VDLBMLStatusQuery query) { bml_status_query.store(query); }
