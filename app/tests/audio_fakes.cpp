// The sound service's recording fakes (audio_fakes.h).
#include "audio_fakes.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "APP_audio.h"
#include "APP_background.h"
#include "APP_config.h"
#include "APP_input.h"
#include "APP_settings.h"
#include "InOut.h"
#include "VDLGpio.h"
#include "corv_ttk.h"

namespace audiofake {
namespace {

// One lock covers both the model and the call log, so a fake that records a call and then changes
// the model does it as one step. The mutex is not recursive: code that already holds it must log
// through RecordLocked, because Record would lock it a second time.
std::mutex g_mutex;
State g_state;
std::vector<std::string> g_calls;
// These two counters are atomics outside g_mutex because they have to be touched before the lock
// is taken. Behind the mutex two callers could not be seen side by side.
std::atomic<int> g_lists_in_flight{0};
std::atomic<int> g_overlaps{0};

// The caller holds g_mutex. Arguments widen to long long, so unsigned, signed and byte values all
// print as plain decimals: "SetVolume" with {0, 53} is logged as "SetVolume 0 53".
void RecordLocked(std::string call, std::initializer_list<long long> args) {
  for (long long a : args) call += " " + std::to_string(a);
  g_calls.push_back(call);
}

void Record(const char* call, std::initializer_list<long long> args = {}) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordLocked(call, args);
}

// Marks an audio list call in flight; a second one at the same time counts as an overlap. The
// yields give another thread the chance to come in while this one is inside.
struct ListCall {
  ListCall() {
    // fetch_add returns the count before the increment: 0 means this call is alone. When two calls
    // meet, the first sees 0 and the second sees 1, so the pair adds one overlap, not two.
    if (g_lists_in_flight.fetch_add(1) != 0) g_overlaps++;
    std::this_thread::yield();
  }
  ~ListCall() {
    std::this_thread::yield();
    g_lists_in_flight.fetch_sub(1);
  }
};

// The levels have two outputs while the mutes have VDL_AUDIO_OUTPUTS. Null tells GetLevel and
// SetLevel to refuse the output instead of indexing past the array.
int32_t* LevelOf(int32_t (&levels)[2], uint32_t output) { return output < 2 ? &levels[output] : nullptr; }

// The member pointer picks the array: &State::bass with output 0 reads g_state.bass[0]. The read
// is logged even when the output is refused, and in that case *value is left as it was.
VDL_RESULT GetLevel(const char* name, int32_t (State::*levels)[2], uint32_t output, int32_t* value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordLocked(name, {output});
  int32_t* level = LevelOf(g_state.*levels, output);
  if (!level) return VDL_NOT_SUPPORTED;
  *value = *level;
  return VDL_OK;
}

// The value is stored as it comes, without clamping, so a test that finds 100 in the model knows
// that the service did the limiting.
VDL_RESULT SetLevel(const char* name, int32_t (State::*levels)[2], uint32_t output, int32_t value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordLocked(name, {output, value});
  int32_t* level = LevelOf(g_state.*levels, output);
  if (!level) return VDL_NOT_SUPPORTED;
  *level = value;
  return VDL_OK;
}

// The display layer's audio table slots the service reaches through pVDL: the on/off settings.
VDL_RESULT SetByte(const char* name, uint8_t State::*field, uint8_t on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  RecordLocked(name, {on});
  g_state.*field = on;
  return VDL_OK;
}
// Takes no name because reads of the on/off settings are not logged, unlike their setters and the
// level reads.
VDL_RESULT GetByte(uint8_t State::*field, uint8_t* on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *on = g_state.*field;
  return VDL_OK;
}
VDL_RESULT RestartLipsync() {
  Record("RestartLipsync");
  return VDL_OK;
}
VDL_RESULT Beeper(uint32_t a, uint32_t b) {
  Record("Beeper", {a, b});
  return VDL_OK;
}

// Lambdas without captures convert to the plain function pointers that the slots hold, and each
// one binds a log name and a State field to the shared helper. A slot that the service starts to
// use must be added here.
VDLAudio_t MakeAudioTable() {
  VDLAudio_t table{};
  table.SetSurround = [](uint8_t on) { return SetByte("SetSurround", &State::surround, on); };
  table.GetSurround = [](uint8_t* on) { return GetByte(&State::surround, on); };
  table.SetAVC = [](uint8_t on) { return SetByte("SetAVC", &State::avc, on); };
  table.GetAVC = [](uint8_t* on) { return GetByte(&State::avc, on); };
  table.RestartLipsync = RestartLipsync;
  return table;
}

}  // namespace

// Hands out the model without locking, since a lock released on return would not cover what the
// caller does with the reference.
State& S() { return g_state; }

// Assigning a fresh State brings back the defaults in the header, such as volume 30 and out_mode
// 3. g_lists_in_flight is left out because each ListCall takes back its own increment.
void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = State();
  g_calls.clear();
  g_overlaps = 0;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

// Compares the start of the text, not the whole name: "SetVolume 1" would match "SetVolume 1 70"
// and also "SetVolume 10". The break keeps a call that fits two prefixes from being listed twice.
std::vector<std::string> CallsTo(std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  for (const std::string& call : Calls()) {
    for (const char* prefix : prefixes) {
      if (call.compare(0, std::string(prefix).size(), prefix) == 0) {
        out.push_back(call);
        break;
      }
    }
  }
  return out;
}

// Drops the log but keeps the model, so a test can set up a situation and then look just at the
// calls that follow.
void ClearCalls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

int OverlappingListCalls() { return g_overlaps.load(); }

void SetStreams(const std::vector<uint32_t>& modes, uint16_t playing) {
  TTK_AudioListRecord& info = g_state.audio_info;
  // Starting from an empty record removes the streams of an earlier call and sets count to zero,
  // which then serves as the write index. The playing index is not checked against count, so a
  // test can point past the streams.
  info = TTK_AudioListRecord{};
  for (uint32_t mode : modes) info.entries[info.count++].mode = mode;
  info.current = playing;
}

}  // namespace audiofake

using audiofake::g_mutex;
using audiofake::g_state;

// ---------------------------------------------------------------- display layer

VDLAudio_t VDLAudio = audiofake::MakeAudioTable();
// The members are initialized by position, and the audio table is the only pointer set. The order
// here must follow that of VDLRoutine_t.
VDLRoutine_t VDLRoutine = {nullptr, nullptr, nullptr, nullptr, &VDLAudio, nullptr, nullptr};
VDLRoutine_t* pVDL = &VDLRoutine;
VDLAudioMode_t VDLAudioMode = [] {
  VDLAudioMode_t table{};
  table.Beeper = audiofake::Beeper;
  return table;
}();

extern "C" {

VDL_RESULT VDL_Ext_Audio_SetMute(uint32_t output, uint32_t flag) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Recorded ahead of the range check, so a call with a bad output still shows in the log although
  // the model stays unchanged.
  audiofake::RecordLocked("SetMute", {output, flag});
  if (output >= VDL_AUDIO_OUTPUTS) return VDL_NOT_SUPPORTED;
  g_state.mute[output] = static_cast<uint8_t>(flag);
  return VDL_OK;
}

VDL_RESULT VDL_Ext_Audio_GetMute(uint32_t output, uint8_t* flag) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (output >= VDL_AUDIO_OUTPUTS) return VDL_NOT_SUPPORTED;
  *flag = g_state.mute[output];
  return VDL_OK;
}

// The level calls below differ just in the logged name and the State array they pass. Reads are
// logged as well, which lets a test see whether the service asked again or used a level it already
// held.
VDL_RESULT VDL_Ext_Audio_GetVolume(uint32_t output, int32_t* value) {
  return audiofake::GetLevel("GetVolume", &audiofake::State::volume, output, value);
}
VDL_RESULT VDL_Ext_Audio_SetVolume(uint32_t output, int32_t value) {
  return audiofake::SetLevel("SetVolume", &audiofake::State::volume, output, value);
}
VDL_RESULT VDL_Ext_Audio_GetBalance(uint32_t output, int32_t* value) {
  return audiofake::GetLevel("GetBalance", &audiofake::State::balance, output, value);
}
VDL_RESULT VDL_Ext_Audio_SetBalance(uint32_t output, int32_t value) {
  return audiofake::SetLevel("SetBalance", &audiofake::State::balance, output, value);
}
VDL_RESULT VDL_Ext_Audio_GetTreble(uint32_t output, int32_t* value) {
  return audiofake::GetLevel("GetTreble", &audiofake::State::treble, output, value);
}
VDL_RESULT VDL_Ext_Audio_SetTreble(uint32_t output, int32_t value) {
  return audiofake::SetLevel("SetTreble", &audiofake::State::treble, output, value);
}
VDL_RESULT VDL_Ext_Audio_GetBass(uint32_t output, int32_t* value) {
  return audiofake::GetLevel("GetBass", &audiofake::State::bass, output, value);
}
VDL_RESULT VDL_Ext_Audio_SetBass(uint32_t output, int32_t value) {
  return audiofake::SetLevel("SetBass", &audiofake::State::bass, output, value);
}

VDL_RESULT VDL_Ext_Audio_SetAudioMode(uint32_t window, uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  audiofake::RecordLocked("SetAudioMode", {window, mode});
  // A configured failure leaves the earlier mode in place, as a refused call would.
  if (g_state.sound_mode_result == VDL_OK) g_state.sound_mode = mode;
  return g_state.sound_mode_result;
}

VDL_RESULT VDL_Ext_Audio_GetAudioMode(uint32_t, uint32_t* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *mode = g_state.sound_mode;
  return g_state.sound_mode_result;
}

// The layer has no handler of the equalizer band parameter (type 5).
VDL_RESULT VDL_EXT_GetParameter(VDLParam* param) {
  audiofake::Record("GetParameter", {param->ParamType});
  return VDL_NOT_SUPPORTED;
}
VDL_RESULT VDL_EXT_SetParameter(VDLParam* param) {
  audiofake::Record("SetParameter", {param->ParamType});
  return VDL_NOT_SUPPORTED;
}

VDL_RESULT GPIO_SetAudioLineMute(uint8_t value, uint8_t line) {
  audiofake::Record("LineMute", {value, line});
  return VDL_OK;
}

VDL_RESULT GPIO_HeadPhone_Detect(uint8_t* plugged) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *plugged = g_state.headphone_plugged;
  return VDL_OK;
}

VDL_RESULT Audio_GetMaxBTSCMode(uint32_t* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *mode = g_state.btsc;
  return VDL_OK;
}

VDL_RESULT Audio_SetATVAudioMode(uint32_t menu_mode) {
  audiofake::Record("SetATVAudioMode", {menu_mode});
  return VDL_OK;
}

// ---------------------------------------------------------------- toolkit

uint32_t Corv_Ttk_Audio_SetAudioOutMode(uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  audiofake::RecordLocked("SetAudioOutMode", {mode});
  if (g_state.out_mode_result == 0) g_state.out_mode = mode;
  return g_state.out_mode_result;
}

uint32_t Corv_Ttk_Audio_GetAudioOutMode(uint32_t* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *mode = g_state.out_mode;
  // Succeeds whatever out_mode_result holds; that setting fails only the setter.
  return 0;
}

uint32_t Corv_Ttk_Arib_GetCurrentAllAudioInfo(TTK_AudioListRecord* out_audio_info) {
  // Must be declared before the lock. The other way round, the mutex would hold the second caller
  // back until the first had left, and no overlap could be counted. Destructors run in reverse
  // order, so the mark also outlasts the lock.
  audiofake::ListCall in_flight;
  std::lock_guard<std::mutex> lock(g_mutex);
  audiofake::RecordLocked("GetCurrentAllAudioInfo", {});
  if (g_state.audio_info_result == 0) *out_audio_info = g_state.audio_info;
  return g_state.audio_info_result;
}

uint32_t Corv_Ttk_Arib_SelectCurrentServiceNextAudio(uint32_t* index, uint32_t* count, uint32_t* audio_type,
                                                     uint32_t* dual_mono_mode) {
  audiofake::ListCall in_flight;
  std::lock_guard<std::mutex> lock(g_mutex);
  audiofake::RecordLocked("SelectNextAudio", {});
  // With no answer queued the selection fails and the output arguments are not written.
  if (g_state.next.empty()) return 1;
  // Copied before pop_front, which destroys the queued element. Each selection uses up one answer,
  // so a test queues as many as it expects calls. The stream list in audio_info does not follow
  // the selection.
  const audiofake::NextAudio next = g_state.next.front();
  g_state.next.pop_front();
  *index = next.index;
  *count = next.count;
  *audio_type = next.mode;
  *dual_mono_mode = g_state.dual_mono;
  return next.result;
}

TTK_Result Corv_Ttk_AV_GetConfigureDualMonoMode(uint32_t, uint32_t* mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *mode = g_state.dual_mono;
  return 0;
}

TTK_Result Corv_Ttk_AV_ConfigureDualMonoMode(uint32_t window, uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  audiofake::RecordLocked("ConfigureDualMonoMode", {window, mode});
  // Kept in the model, so later dual-mono reads and stream selections report the new mode.
  g_state.dual_mono = mode;
  return 0;
}

// ---------------------------------------------------------------- application control

int APP_Win_IsDTV(int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.dtv;
}

int APP_Win_IsATV(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.atv;
}

int APP_BG_SignalIsGOOD(int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_state.signal_good;
}

int APP_SYS_SendNotify(uint32_t code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Notifications go to a list of their own and not to the call log, so tests check them through
  // S().notes.
  g_state.notes.push_back(code);
  return 0;
}

int InOut_Ioctl(unsigned int code, void*) {
  audiofake::Record("InOut_Ioctl", {code});
  return 0;
}

int APP_CFG_GetOSDLanguage(int32_t* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_state.osd_language;
  return 0;
}

int APP_CFG_GetATVDualAudio(int32_t* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_state.atv_dual_audio;
  return 0;
}

int APP_CFG_SetATVDualAudio(uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  audiofake::RecordLocked("CFG_SetATVDualAudio", {mode});
  // Written back to the model, so the next APP_CFG_GetATVDualAudio returns what was stored.
  g_state.atv_dual_audio = static_cast<int32_t>(mode);
  return 0;
}

int APP_CFG_GetDTVSPDIFOutMode(int32_t* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = g_state.spdif_stored;
  return 0;
}

int APP_CFG_SetDTVSPDIFOutMode(uint32_t mode) {
  std::lock_guard<std::mutex> lock(g_mutex);
  audiofake::RecordLocked("CFG_SetDTVSPDIFOutMode", {mode});
  g_state.spdif_stored = static_cast<int32_t>(mode);
  return 0;
}

}  // extern "C"
