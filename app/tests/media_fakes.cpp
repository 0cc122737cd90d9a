// The media player's recording fakes (media_fakes.h).
#include "media_fakes.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "APP_audio.h"
#include "APP_background.h"
#include "APP_input.h"
#include "APP_screen.h"
#include "APP_settings.h"
#include "VDLVideo.h"
#include "corv_ttk.h"
#include "streamhub_audio.h"

namespace mediafake {
namespace {

// Stands in for the clip player, timer, display and application calls: the fakes log their calls
// as text and take their variable answers from the settings given to Reset(). One mutex guards the
// log, the settings and the clip state, and one condition variable works both ways: a play wakes
// the clip thread, and the end of a clip wakes a waiting test. With the clip thread on, a play
// hands over its reader, the thread drains it and then calls the registered player callback.
// Without that thread a play is only recorded. StopClipThread() has to run before the program
// exits, because destroying a joinable std::thread terminates the process.
std::mutex g_mutex;
std::condition_variable g_changed;
Settings g_settings;
std::vector<std::string> g_calls;
std::vector<uint32_t> g_notes;

// The clip thread.
std::thread g_clip;
// A default id matches no running thread, so the count of stops on the clip thread stays 0 when
// there is none.
std::thread::id g_clip_id;
bool g_clip_quit = false;
// A flag, not a counter: two plays made before the thread wakes give one run, with the later
// reader.
bool g_clip_wake = false;
TTK_AudioClipReader g_clip_reader = nullptr;
TTK_AudioPlayerCallback g_player = nullptr;
uint64_t g_clip_bytes = 0;
int g_clip_ends = 0;
int g_stops_on_clip = 0;

// Takes the mutex itself, and std::mutex is not recursive, so the fakes call it before taking
// their own lock. Window 0 and source 113 in APP_Input_SetSource() give "SetSource 0 113".
void Record(std::string call, std::initializer_list<long long> args = {}) {
  for (long long a : args) call += " " + std::to_string(a);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back(call);
}

// Holds the lock only to read or write shared state. The reader and the callback run unlocked
// because they may call the fakes, which lock the same mutex.
void ClipLoop() {
  std::unique_lock<std::mutex> lock(g_mutex);
  for (;;) {
    g_changed.wait(lock, [] { return g_clip_quit || g_clip_wake; });
    // Quit is looked at only between clips, so a reader has to return 0 or less at some point for
    // the join to finish.
    if (g_clip_quit) return;
    g_clip_wake = false;
    const TTK_AudioClipReader reader = g_clip_reader;
    const int chunk = g_settings.chunk;
    lock.unlock();
    // Keeps at least one byte of buffer when the chunk is 0 or negative; the reader is still given
    // the chunk as set.
    std::vector<uint8_t> buffer(size_t(chunk > 0 ? chunk : 1));
    uint64_t total = 0;
    for (;;) {
      const int got = reader ? reader(buffer.data(), chunk) : 0;
      if (got <= 0) break;
      total += uint64_t(got);
    }
    lock.lock();
    // Stored before the callback so that the callback can already read it: reads of 4096, 4096,
    // 100 and 0 give 8292.
    g_clip_bytes = total;
    const TTK_AudioPlayerCallback player = g_player;
    lock.unlock();
    if (player) player(101, 0);
    lock.lock();
    // Counted after the callback has returned, so a test released by WaitClipEnds() sees its
    // effects.
    g_clip_ends++;
    g_changed.notify_all();
  }
}

}  // namespace

void Reset(const Settings& settings) {
  // Joined before the lock is taken: the loop needs the mutex to see the quit flag, so joining
  // under it would deadlock.
  StopClipThread();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings = settings;
  g_calls.clear();
  g_notes.clear();
  g_clip_reader = nullptr;
  g_player = nullptr;
  g_clip_bytes = 0;
  g_clip_ends = 0;
  g_stops_on_clip = 0;
  g_clip_quit = false;
  g_clip_wake = false;
  if (settings.clip_thread) {
    // The new thread blocks on the mutex held here until its id is stored, so no callback runs
    // before stops can be matched to it.
    g_clip = std::thread(ClipLoop);
    g_clip_id = g_clip.get_id();
  }
}

void StopClipThread() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_clip_quit = true;
    g_changed.notify_all();
  }
  if (g_clip.joinable()) g_clip.join();
  g_clip_id = std::thread::id();
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

std::vector<std::string> CallsTo(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> out;
  for (const std::string& c : g_calls) {
    // Matches the bare name or the name followed by a space, so "StillImage" does not also return
    // "StillImageType 0 1".
    if (c == name || c.compare(0, name.size() + 1, name + " ") == 0) out.push_back(c);
  }
  return out;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  g_notes.clear();
}

std::vector<uint32_t> Notifications() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_notes;
}

uint64_t ClipBytes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_clip_bytes;
}

// The count runs from the last Reset(), not from the last wait, and there is no timeout.
void WaitClipEnds(int count) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_changed.wait(lock, [count] { return g_clip_ends >= count; });
}

int StopsOnClipThread() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_stops_on_clip;
}

}  // namespace mediafake

using mediafake::Record;

extern "C" {

// ---- the toolkit's clip player and background services
uint32_t Corv_TTK_AV_AudioClipPlay(TTK_AudioClipReader reader, int type) {
  // Logs whether a reader was given, not its address, which could differ from run to run.
  Record("ClipPlay", {type, reader ? 1 : 0});
  std::lock_guard<std::mutex> lock(mediafake::g_mutex);
  mediafake::g_clip_reader = reader;
  mediafake::g_clip_wake = true;
  mediafake::g_changed.notify_all();
  return 0;
}
uint32_t Corv_TTK_AV_AudioClipPause(void) {
  Record("ClipPause");
  return 0;
}
uint32_t Corv_TTK_AV_AudioClipResume(void) {
  Record("ClipResume");
  return 0;
}
uint32_t Corv_TTK_AV_AudioClipStop(void) {
  Record("ClipStop");
  std::lock_guard<std::mutex> lock(mediafake::g_mutex);
  if (std::this_thread::get_id() == mediafake::g_clip_id) mediafake::g_stops_on_clip++;
  return 0;
}
uint32_t Corv_TTK_AV_AudioClipRegisterCallback(TTK_AudioPlayerCallback callback) {
  Record("ClipRegisterCallback");
  std::lock_guard<std::mutex> lock(mediafake::g_mutex);
  mediafake::g_player = callback;
  return 0;
}
uint32_t Corv_Ttk_BG_PauseAllService(void) {
  Record("BGPauseAll");
  return 0;
}
uint32_t Corv_Ttk_BG_ResumeAllService(void) {
  Record("BGResumeAll");
  return 0;
}

// ---- the A/V core's timer
int Corv_Streamhub_TimerGetMode(int* mode) {
  Record("TimerGetMode");
  if (!mode) return 2;
  std::lock_guard<std::mutex> lock(mediafake::g_mutex);
  *mode = mediafake::g_settings.timer_mode;
  return 0;
}
int Corv_Streamhub_TimerSetMode(int mode) {
  Record("TimerSetMode", {mode});
  return 0;
}
int Corv_Streamhub_TimerSetTime(uint32_t time) {
  Record("TimerSetTime", {time});
  return 0;
}

// ---- the display layer
VDL_RESULT VDL_Ext_Disp_SetDisplayMode(uint32_t window, uint32_t mode) {
  Record("SetDisplayMode", {window, mode});
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Disp_GetBufferAddr(uint32_t window, uint32_t size, uint32_t* address, uint32_t* second) {
  Record("GetBufferAddr", {window, size});
  if (!address) return VDL_NULL_POINTER;
  std::lock_guard<std::mutex> lock(mediafake::g_mutex);
  *address = mediafake::g_settings.buffer_phys;
  if (second) *second = 0;
  // With buffer_phys at 0 the caller gets address 0 together with the failure code.
  return *address ? VDL_OK : VDL_FAILED;
}
VDL_RESULT VDL_Ext_Disp_SetImageMode(uint32_t window, uint32_t width, uint32_t height, uint32_t pitch) {
  Record("SetImageMode", {window, width, height, pitch});
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Disp_ShowImage(uint32_t window, uint32_t address) {
  Record("ShowImage", {window, address});
  return VDL_OK;
}
VDL_RESULT VDL_Ext_Disp_ClearImageMode(uint32_t window) {
  Record("ClearImageMode", {window});
  return VDL_OK;
}

// ---- application control
int APP_Audio_SetInternalMute(int window, int on) {
  Record("InternalMute", {window, on});
  return 0;
}
int APP_Audio_SetNoVideoMute(int window, int on) {
  Record("NoVideoMute", {window, on});
  return 0;
}
int APP_Screen_ShowColorCover(int window, uint32_t colour) {
  Record("ColorCover", {window, colour});
  return 0;
}
int APP_Screen_ShowStillImage(int window, int type) {
  Record("StillImage", {window, type});
  return 0;
}
int APP_BG_UpdateStillImageType(int window, int type) {
  Record("StillImageType", {window, type});
  return 0;
}
int APP_Input_GetInputSrcID(int window) {
  Record("GetInputSrcID", {window});
  std::lock_guard<std::mutex> lock(mediafake::g_mutex);
  return mediafake::g_settings.input_source;
}
int APP_Input_SetSource(int window, int source_id) {
  Record("SetSource", {window, source_id});
  // Source 900 is the one refused, which lets a test drive the failure path.
  return source_id == 900 ? -1 : 0;
}
int APP_SYS_SendNotify(uint32_t code) {
  Record("Notify", {code});
  std::lock_guard<std::mutex> lock(mediafake::g_mutex);
  mediafake::g_notes.push_back(code);
  return 0;
}

}  // extern "C"
